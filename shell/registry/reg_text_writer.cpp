/*
 * Formats registry keys and values as .reg text, appending to one byte buffer that the caller
 * empties. A value goes out as quoted text, a dword or a hex list, and the choice depends on its
 * data as well as its type. The Unicode form lays text down as UTF-16LE bytes, while the ANSI form
 * converts it to the code page first. No call checks the order, so the caller has to write the
 * file header first and the file end last. During a long hex list a hook can run between chunks,
 * so the buffer may be drained before the value is complete.
 */
#include "shell/registry/reg_text_writer.h"

#include <cstring>

#include "base/text.h"
#include "shell/registry/registry_store.h"
#include "shell/registry/utf16_units.h"
using namespace base;

namespace shell {

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr size_t kWrapAt = 76;
constexpr int kMaxChunk = 16384;  // bytes of data formatted between hook checks

// The ANSI form holds the string types as the 8-bit page gives them (what the
// registry's ANSI functions return); inner NULs are kept.
std::string UnitsToCodePage(std::u16string_view units, unsigned codePage) {
  std::string out;
  size_t start = 0;
  // Converts the runs between NULs one at a time and puts each NUL back by hand. The bound is <=
  // so that text ending in a NUL takes one last pass over an empty run and leaves through the
  // break.
  while (start <= units.size()) {
    size_t nul = units.find(u'\0', start);
    size_t end = nul == std::u16string_view::npos ? units.size() : nul;
    out += WideToCodePage(FromUtf16Units(units.substr(start, end - start)), codePage);
    if (nul == std::u16string_view::npos) break;
    out.push_back('\0');
    start = nul + 1;
  }
  return out;
}

}  // namespace

// unit_ is the number of bytes per character in the form; it turns buffer sizes into columns and
// back.
RegTextWriter::RegTextWriter(RegTextForm form, unsigned codePage)
    : form_(form), codePage_(codePage), unit_(form == RegTextForm::Unicode ? 2 : 1) {}

// Takes 7-bit text only: the Unicode form widens each byte by adding a zero high byte.
void RegTextWriter::PutAscii(std::string_view s) {
  if (form_ == RegTextForm::Ansi) {
    buf_.append(s);
    return;
  }
  size_t at = buf_.size();
  buf_.resize(at + 2 * s.size());
  char* p = buf_.data() + at;
  for (char c : s) {
    *p++ = c;
    *p++ = 0;
  }
}

void RegTextWriter::PutUnits(std::u16string_view units) {
  if (form_ == RegTextForm::Ansi) {
    buf_ += UnitsToCodePage(units, codePage_);
    return;
  }
  size_t at = buf_.size();
  buf_.resize(at + 2 * units.size());
  char* p = buf_.data() + at;
  for (char16_t u : units) {
    *p++ = static_cast<char>(u & 0xFF);
    *p++ = static_cast<char>(u >> 8);
  }
}

// Escaping comes before the conversion, so that in a double-byte code page a trail byte equal to a
// backslash is not doubled. The length is measured from the growth of the buffer, since conversion
// can change the number of bytes.
size_t RegTextWriter::PutEscaped(std::u16string_view units) {
  std::u16string esc;
  esc.reserve(units.size() + 8);
  for (char16_t u : units) {
    switch (u) {
      case u'\\': esc += u"\\\\"; break;
      case u'"': esc += u"\\\""; break;
      case u'\r': esc += u"\\r"; break;
      case u'\n': esc += u"\\n"; break;
      default: esc.push_back(u);
    }
  }
  size_t before = buf_.size();
  PutUnits(esc);
  return (buf_.size() - before) / unit_;
}

size_t RegTextWriter::PutEscapedLE(std::string_view le) {
  const size_t units = le.size() / 2;
  size_t at = buf_.size();
  buf_.resize(at + units * 4);  // every unit escaped at worst
  char* p = buf_.data() + at;
  size_t chars = units;
  for (size_t i = 0; i < units; ++i) {
    char lo = le[2 * i], hi = le[2 * i + 1];
    // The high byte must be zero for a match: the bytes 5C 00 are a backslash, but 5C 01 is
    // another character and is copied as it is.
    if (hi == 0 && (lo == '\\' || lo == '"' || lo == '\r' || lo == '\n')) {
      p[0] = '\\';
      p[1] = 0;
      p[2] = lo == '\r' ? 'r' : lo == '\n' ? 'n' : lo;
      p[3] = 0;
      p += 4;
      ++chars;
    } else {
      p[0] = lo;
      p[1] = hi;
      p += 2;
    }
  }
  buf_.resize(static_cast<size_t>(p - buf_.data()));
  return chars;
}

size_t RegTextWriter::PutEscapedName(std::wstring_view name) {
  if (form_ == RegTextForm::Ansi) return PutEscaped(ToUtf16Units(name));
  char small[256];
  std::string big;
  char* le = small;
  size_t n = 0;
  // Four bytes per character is the worst case, a surrogate pair, so names of up to 64 characters
  // stay on the stack.
  if (name.size() * 4 > sizeof small) {
    big.resize(name.size() * 4);
    le = big.data();
  }
  for (wchar_t wc : name) {
    auto c = static_cast<uint32_t>(wc);
    // Taken only where wchar_t is wider than 16 bits. U+1F600 leaves 0xF600 after the subtraction,
    // which gives the pair D83D DE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      uint32_t a = 0xD800 + (c >> 10), b = 0xDC00 + (c & 0x3FF);
      le[n++] = static_cast<char>(a & 0xFF);
      le[n++] = static_cast<char>(a >> 8);
      le[n++] = static_cast<char>(b & 0xFF);
      le[n++] = static_cast<char>(b >> 8);
    } else {
      le[n++] = static_cast<char>(c & 0xFF);
      le[n++] = static_cast<char>((c >> 8) & 0xFF);
    }
  }
  return PutEscapedLE(std::string_view(le, n));
}

// The hook may empty buf_, so no pointer or offset into it may be kept across this call.
void RegTextWriter::MaybeHook() {
  if (hook_ && buf_.size() >= threshold_) hook_();
}

void RegTextWriter::WriteFileHeader() {
  if (form_ == RegTextForm::Unicode) {
    // Appended raw, because PutAscii would widen these two bytes to four.
    buf_.append("\xFF\xFE", 2);
    PutAscii("Windows Registry Editor Version 5.00\r\n");
  } else {
    PutAscii("REGEDIT4\r\n");
  }
}

void RegTextWriter::WriteKeyHeader(std::wstring_view keyText) {
  PutAscii("\r\n[");
  PutUnits(ToUtf16Units(keyText));
  PutAscii("]\r\n");
}

void RegTextWriter::WriteFileEnd() { PutAscii("\r\n"); }

void RegTextWriter::WriteValue(std::wstring_view name, uint32_t type, std::string_view data) {
  size_t lineLen;
  if (name.empty()) {
    PutAscii("@");
    lineLen = 1;
  } else {
    PutAscii("\"");
    // The 2 counts the quotes. PutHex needs the columns already used to wrap the first line in the
    // right place.
    lineLen = PutEscapedName(name) + 2;
    PutAscii("\"");
  }

  if (type == kRegTypeSz) {
    // Text and exactly one NUL at its end, or no data at all.
    bool quoted = data.size() % 2 == 0;
    // The bytes 61 00 00 00 pass and give "a"; a NUL unit before the last one, or a missing
    // terminator, sends the value to the hex form below. Empty data passes too and is written as
    // empty quotes.
    if (quoted && !data.empty()) {
      const size_t units = data.size() / 2;
      quoted = data[2 * units - 2] == 0 && data[2 * units - 1] == 0;
      for (size_t i = 0; quoted && i + 1 < units; ++i)
        if (data[2 * i] == 0 && data[2 * i + 1] == 0) quoted = false;
    }
    if (quoted) {
      std::string_view text = data.substr(0, data.empty() ? 0 : data.size() - 2);
      PutAscii("=\"");
      if (form_ == RegTextForm::Unicode)
        PutEscapedLE(text);
      else
        PutEscaped(Utf16UnitsFromBytes(text));
      PutAscii("\"\r\n");
      return;
    }
  } else if (type == kRegTypeDword && data.size() == 4) {
    // The data is little-endian, so 0A 00 00 00 is written as 0000000a. A dword value of any other
    // size skips this branch and becomes a hex list.
    uint32_t v = static_cast<uint8_t>(data[0]) | (static_cast<uint8_t>(data[1]) << 8) |
                 (static_cast<uint8_t>(data[2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(data[3])) << 24);
    char text[8];
    for (int i = 7; i >= 0; --i, v >>= 4) text[i] = kDigits[v & 0xF];
    PutAscii("=dword:");
    PutAscii(std::string_view(text, 8));
    PutAscii("\r\n");
    return;
  }

  // Declared out here because data may become a view of it and has to stay valid through PutHex.
  std::string converted;
  if (form_ == RegTextForm::Ansi && IsRegStringType(type)) {
    converted = UnitsToCodePage(Utf16UnitsFromBytes(data), codePage_);
    data = converted;
  }
  PutHex(type, data, lineLen);
  PutAscii("\r\n");
}

void RegTextWriter::PutHex(uint32_t type, std::string_view bytes, size_t lineLen) {
  if (type == kRegTypeBinary) {
    PutAscii("=hex:");
    lineLen += 5;
  } else {
    char text[24];
    int n = 0;
    char digits[8];
    int d = 0;
    uint32_t t = type;
    // Collects the digits lowest first, to be reversed below; do-while gives type 0 its one digit.
    do {
      digits[d++] = kDigits[t & 0xF];
      t >>= 4;
    } while (t);
    std::memcpy(text, "=hex(", 5);
    n = 5;
    while (d) text[n++] = digits[--d];
    text[n++] = ')';
    text[n++] = ':';
    PutAscii(std::string_view(text, n));
    lineLen += n;
  }

  // Pairs of digits for each byte, already in the form's encoding.
  static const auto kPairs = [] {
    struct Pairs {
      char narrow[256][2];
      char wide[256][4];
    } p{};
    for (int i = 0; i < 256; ++i) {
      p.narrow[i][0] = kDigits[i >> 4];
      p.narrow[i][1] = kDigits[i & 0xF];
      p.wide[i][0] = kDigits[i >> 4];
      p.wide[i][2] = kDigits[i & 0xF];
    }
    return p;
  }();

  const bool wide = form_ == RegTextForm::Unicode;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t chunk = bytes.size() - i < static_cast<size_t>(kMaxChunk) ? bytes.size() - i : kMaxChunk;
    // Worst case per byte: two digits and a comma, plus a wrap every 22 bytes.
    size_t at = buf_.size();
    // Grown to the worst case so the loop can write through a bare pointer, then trimmed to what
    // was used. The pointer is fetched anew for each chunk, since the hook or the resize may have
    // changed the buffer.
    buf_.resize(at + (chunk * 3 + (chunk / 8 + 2) * 5) * unit_);
    char* p = buf_.data() + at;
    bool last = false;
    for (size_t end = i + chunk; i < end; ++i) {
      auto b = static_cast<uint8_t>(bytes[i]);
      if (wide) {
        std::memcpy(p, kPairs.wide[b], 4);
        p += 4;
      } else {
        std::memcpy(p, kPairs.narrow[b], 2);
        p += 2;
      }
      // The last byte gets neither comma nor wrap, as a trailing backslash would announce another
      // line.
      if (i + 1 == bytes.size()) {
        last = true;
        break;
      }
      if (wide) {
        p[0] = ',';
        p[1] = 0;
        p += 2;
      } else {
        *p++ = ',';
      }
      lineLen += 3;
      // Checked after the comma is counted. A continued line starts at column 2 and holds 25
      // bytes, as 2 + 25 * 3 = 77 is the first count above 76. After a very long name the first
      // wrap comes right after the first byte.
      if (lineLen > kWrapAt) {
        if (wide) {
          std::memcpy(p, "\\\0\r\0\n\0 \0 \0", 10);
          p += 10;
        } else {
          std::memcpy(p, "\\\r\n  ", 5);
          p += 5;
        }
        lineLen = 2;
      }
    }
    if (last) ++i;  // the last byte left the loop before its increment
    buf_.resize(static_cast<size_t>(p - buf_.data()));
    MaybeHook();
  }
}

}  // namespace shell
