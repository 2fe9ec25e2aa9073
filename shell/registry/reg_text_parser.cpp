#include "shell/registry/reg_text_parser.h"

#include <bit>
#include <cstring>

#include "base/text.h"
#include "shell/registry/registry_store.h"
#include "shell/registry/utf16_units.h"
using namespace base;

namespace shell {

namespace {

constexpr auto kHexTable = [] {
  struct T {
    int8_t v[128];
  } t{};
  for (int i = 0; i < 128; ++i) t.v[i] = -1;
  for (int i = 0; i < 10; ++i) t.v['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) t.v['a' + i] = t.v['A' + i] = static_cast<int8_t>(10 + i);
  return t;
}();

inline int HexValue(char16_t c) { return c < 128 ? kHexTable.v[c] : -1; }

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::u16string_view s, size_t pos, std::string_view ascii) {
  if (s.size() - pos < ascii.size()) return false;
  for (size_t i = 0; i < ascii.size(); ++i) {
    char16_t c = s[pos + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<char16_t>(ascii[i])) return false;
  }
  return true;
}

bool IsFileHeader(std::u16string_view s) { return s == u"REGEDIT4" || s == u"Windows Registry Editor Version 5.00"; }

// Text between the quotes, escapes undone; false on an escape the format
// does not have or an unescaped quote.
bool Unescape(std::u16string_view in, std::u16string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    if (c == u'"') return false;
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
      case u'\\': out.push_back(u'\\'); break;
      case u'"': out.push_back(u'"'); break;
      case u'r': out.push_back(u'\r'); break;
      case u'n': out.push_back(u'\n'); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

RegTextParser::RegTextParser(RegTextEvents& events, unsigned codePage) : events_(events), codePage_(codePage) {}

bool RegTextParser::CheckStop() {
  if (!stopped_ && job_ && job_->Cancelled()) stopped_ = true;
  return stopped_;
}

void RegTextParser::LineDone() {
  if (!job_) return;
  job_->Progress(fed_, inputBytes_);
  job_->PumpEvery(kPumpIntervalMs);
}

std::string RegTextParser::ExcerptUnits(std::u16string_view line) {
  constexpr size_t kQuoted = 200;
  std::string text = WideToUtf8(FromUtf16Units(line.substr(0, kQuoted)));
  return line.size() > kQuoted ? text + "..." : text;
}

std::string RegTextParser::ExcerptUnits(std::string_view line) {
  constexpr size_t kQuoted = 200;
  std::string text = WideToUtf8(CodePageToWide(line.substr(0, kQuoted), codePage_));
  return line.size() > kQuoted ? text + "..." : text;
}

// The reason, and at most 200 characters of the line it was given for: a
// hostile line is never echoed whole.
void RegTextParser::Reject(std::string_view reason) {
  ++rejected_;
  std::string quoted = !lineQuote_.empty() ? lineQuote_ : (line_.empty() ? std::string() : ExcerptUnits(line_));
  if (quoted.empty()) return events_.OnRejected(lineNo_, reason);
  events_.OnRejected(lineNo_, std::string(reason) + ": " + quoted);
}

void RegTextParser::Decide(std::string_view firstTwo) {
  if (firstTwo.size() == 2 && firstTwo[0] == '\xFF' && firstTwo[1] == '\xFE') {
    encoding_ = RegTextEncoding::Utf16LE;
  } else if (firstTwo.size() == 2 && firstTwo[0] == '\xFE' && firstTwo[1] == '\xFF') {
    encoding_ = RegTextEncoding::Utf16BE;
  } else {
    encoding_ = RegTextEncoding::Ansi;
    FeedAnsi(firstTwo);
  }
}

void RegTextParser::Feed(std::string_view bytes) {
  if (finished_ || CheckStop()) return;
  fed_ += static_cast<int64_t>(bytes.size());
  if (encoding_ == RegTextEncoding::Unknown) {
    size_t need = 2 - head_.size();
    head_.append(bytes.substr(0, need));
    bytes.remove_prefix(bytes.size() < need ? bytes.size() : need);
    if (head_.size() < 2) return;
    Decide(head_);
  }
  if (encoding_ == RegTextEncoding::Ansi)
    FeedAnsi(bytes);
  else
    FeedUnits(bytes);
}

void RegTextParser::FeedUnits(std::string_view bytes) {
  if (bytes.empty()) return;
  std::string joined;
  if (!carry_.empty()) {
    joined = carry_ + std::string(bytes);
    carry_.clear();
    bytes = joined;
  }
  if (bytes.size() % 2) {
    carry_.assign(1, bytes.back());
    bytes.remove_suffix(1);
  }
  std::u16string units(bytes.size() / 2, u'\0');
  const bool be = encoding_ == RegTextEncoding::Utf16BE;
  if (!be && std::endian::native == std::endian::little) {
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
  } else {
    for (size_t i = 0; i < units.size(); ++i) {
      auto lo = static_cast<uint8_t>(bytes[2 * i + (be ? 1 : 0)]);
      auto hi = static_cast<uint8_t>(bytes[2 * i + (be ? 0 : 1)]);
      units[i] = static_cast<char16_t>(lo | (hi << 8));
    }
  }
  SplitLines(std::u16string_view(units), partial_);
}

void RegTextParser::FeedAnsi(std::string_view bytes) { SplitLines(bytes, partialAnsi_); }

// CR, LF and CR LF each end a line, in both forms and across pieces: a CR
// that ended a line swallows an LF that comes right after it.
template <typename Char>
void RegTextParser::SplitLines(std::basic_string_view<Char> rest, std::basic_string<Char>& partial) {
  for (;;) {
    if (afterCR_ && !rest.empty()) {
      if (rest.front() == Char('\n')) rest.remove_prefix(1);
      afterCR_ = false;
    }
    size_t end = 0;
    while (end < rest.size() && rest[end] != Char('\n') && rest[end] != Char('\r')) ++end;
    Collect(rest.substr(0, end), partial);
    if (end == rest.size()) return;
    afterCR_ = rest[end] == Char('\r');
    rest.remove_prefix(end + 1);
    EndLine(partial);
    if (stopped_) return;
  }
}

// A line is held whole until it ends, up to the line cap; past the cap only
// its first character is kept (to tell a key line), the rest is dropped.
template <typename Char>
void RegTextParser::Collect(std::basic_string_view<Char> piece, std::basic_string<Char>& partial) {
  if (piece.empty() || longLine_) return;
  if (partial.size() + piece.size() <= maxLine_) {
    partial.append(piece);
    return;
  }
  longLine_ = true;
  partial.append(piece.substr(0, maxLine_ - partial.size()));
  size_t first = 0;
  while (first < partial.size() && (partial[first] == Char(' ') || partial[first] == Char('\t'))) ++first;
  longLineStart_ = first < partial.size() ? static_cast<char16_t>(partial[first]) : u' ';
  longLineHead_ = ExcerptUnits(partial);
  partial.clear();
  partial.shrink_to_fit();
}

void RegTextParser::EndLine(std::u16string& partial) {
  if (LongLineEnded()) return;
  std::u16string whole;
  whole.swap(partial);
  Line(whole);
}

void RegTextParser::EndLine(std::string& partial) {
  if (LongLineEnded()) return;
  std::string whole;
  whole.swap(partial);
  bool ascii = true;
  for (char c : whole)
    if (static_cast<uint8_t>(c) >= 0x80) ascii = false;
  if (ascii)
    Line(std::u16string(whole.begin(), whole.end()));
  else
    Line(ToUtf16Units(CodePageToWide(whole, codePage_)));
}

bool RegTextParser::LongLineEnded() {
  if (!longLine_) return false;
  longLine_ = false;
  if (CheckStop()) return true;
  ++lineNo_;
  lineQuote_ = longLineHead_;
  // What the line was meant to be is unknown: a key line's values must not
  // land in the previous key, and a hex list it belonged to is incomplete.
  if (longLineStart_ == u'[') inKey_ = false;
  const std::string reason = "line longer than " + std::to_string(maxLine_) + " characters, dropped";
  if (continuing_)
    DropPending(reason);
  else
    Reject(reason);
  lineQuote_.clear();
  LineDone();
  return true;
}

void RegTextParser::Finish() {
  if (finished_) return;
  if (encoding_ == RegTextEncoding::Unknown) {
    if (!head_.empty()) Decide(head_);
    head_.clear();
  }
  if (!CheckStop()) {
    if (encoding_ == RegTextEncoding::Ansi) {
      if (!partialAnsi_.empty() || longLine_) EndLine(partialAnsi_);
    } else if (encoding_ != RegTextEncoding::Unknown) {
      if (!partial_.empty() || longLine_) EndLine(partial_);
      if (!carry_.empty()) {
        ++lineNo_;
        Reject("odd byte at the end of UTF-16 text");
        carry_.clear();
      }
    }
  }
  if (continuing_ && !stopped_) DropPending("the file ends inside a hex list");
  continuing_ = false;
  // An empty file, or one without a single key or header line (a device
  // name opened by mistake, some other text), is no registry file; saying so
  // keeps a caller from taking it for a successful restore.
  if (!sawHeader_ && !sawKey_ && !stopped_) {
    ++lineNo_;
    Reject("no registry header and no key line: not a .reg file");
  }
  finished_ = true;
}

void RegTextParser::Line(std::u16string_view line) {
  if (CheckStop()) return;
  ++lineNo_;
  line = TrimBlanks(line);
  line_ = line;
  LineBody(line);
  line_ = {};
  LineDone();
}

void RegTextParser::LineBody(std::u16string_view line) {
  if (line.empty()) return;
  if (line.find(u'\0') != std::u16string_view::npos) {
    if (continuing_) DropPending("hex list cut short by a damaged line");
    // A key line the text cannot carry (a name holding a NUL) is a key line
    // not accepted: its values must not land in the key before it.
    if (line[0] == u'[') inKey_ = false;
    Reject("NUL character in the line");
    return;
  }

  const char16_t c = line[0];
  if (continuing_) {
    // Inside a continued hex list a line is hex data: only ';' makes it a
    // comment; a '#' there is a bad character that drops the value, as the
    // system's own importer does.
    if (c == u';') return;
    if (c != u'[' && c != u'"' && c != u'@') {
      HexList(line, 0);
      return;
    }
    DropPending("hex list cut short by the next item");
  }

  if (c == u'[') {
    KeyLine(line);
  } else if (IsFileHeader(line)) {
    sawHeader_ = true;
  } else if (c == u';' || c == u'#') {
    // a comment
  } else if (!inKey_) {
    Reject("value line outside an accepted key");
  } else if (c == u'"') {
    std::u16string name;
    size_t i = 1;
    for (; i < line.size(); ++i) {
      char16_t ch = line[i];
      if (ch == u'"') break;
      if (ch != u'\\') {
        name.push_back(ch);
        continue;
      }
      if (++i == line.size()) break;
      switch (line[i]) {
        case u'\\': name.push_back(u'\\'); break;
        case u'"': name.push_back(u'"'); break;
        case u'r': name.push_back(u'\r'); break;
        case u'n': name.push_back(u'\n'); break;
        default: return Reject("unknown escape in a value name");
      }
    }
    if (i >= line.size()) return Reject("value name not closed");
    ValueData(name, line, i + 1);
  } else if (c == u'@') {
    ValueData(u"", line, 1);
  } else {
    Reject("not a key or value line");
  }
}

void RegTextParser::KeyLine(std::u16string_view line) {
  inKey_ = false;
  if (line.size() < 2 || line.back() != u']') return Reject("key line without closing bracket");
  std::u16string_view body = line.substr(1, line.size() - 2);
  if (!body.empty() && body[0] == u'-') return Reject("key deletion is not supported");
  uint32_t root = 0;
  std::wstring path;
  if (!SplitRegKeyText(FromUtf16Units(body), root, path, RegRootNames::Long)) return Reject("unknown root key");
  inKey_ = true;
  sawKey_ = true;
  events_.OnKey(root, path);
}

void RegTextParser::ValueData(std::u16string_view name, std::u16string_view line, size_t pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != u'=') return Reject("value without '='");
  ++pos;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  std::u16string_view rest = line.substr(pos);

  if (!rest.empty() && rest[0] == u'"') {
    // An escape takes two characters for one, so the text is at least half
    // as long as its quoted form: a value that long is over the cap whatever
    // it holds, and is not unescaped at all.
    if (rest.size() >= 2 && (rest.size() - 2) / 2 + 1 > maxValue_ / 2) return Reject("value too long, dropped");
    std::u16string text;
    if (rest.size() < 2 || rest.back() != u'"' || !Unescape(rest.substr(1, rest.size() - 2), text))
      return Reject("malformed string value");
    text.push_back(u'\0');
    // Held to the same cap as a hex list: the data is two bytes a character.
    if (text.size() > maxValue_ / 2) return Reject("value too long, dropped");
    events_.OnValue(FromUtf16Units(name), kRegTypeSz, Utf16UnitsToBytes(text));
    return;
  }
  if (StartsWithNoCase(rest, 0, "dword:")) {
    size_t i = 6;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    std::u16string_view digits = rest.substr(i);
    if (digits.empty() || digits.size() > 8) return Reject("dword needs 1 to 8 hex digits");
    uint32_t v = 0;
    for (char16_t d : digits) {
      int h = HexValue(d);
      if (h < 0) return Reject("bad digit in a dword");
      v = (v << 4) | static_cast<uint32_t>(h);
    }
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    events_.OnValue(FromUtf16Units(name), kRegTypeDword, std::string_view(bytes, 4));
    return;
  }
  uint32_t type;
  size_t listAt;
  if (StartsWithNoCase(rest, 0, "hex:")) {
    type = kRegTypeBinary;
    listAt = 4;
  } else if (StartsWithNoCase(rest, 0, "hex(")) {
    size_t i = 4;
    type = 0;
    while (i < rest.size() && i < 12 && HexValue(rest[i]) >= 0) type = (type << 4) | HexValue(rest[i++]);
    if (i == 4 || i + 1 >= rest.size() || rest[i] != u')' || rest[i + 1] != u':') return Reject("malformed hex(type):");
    listAt = i + 2;
  } else if (rest == u"-") {
    return Reject("value deletion is not supported");
  } else {
    return Reject("unknown value data");
  }
  pendingName_.assign(name);
  pendingType_ = type;
  pending_.clear();
  overflow_ = false;
  HexList(rest, listAt);
}

void RegTextParser::HexList(std::u16string_view line, size_t pos) {
  std::u16string_view s = line.substr(pos);
  // A ';' ends a hex list's data: the rest of the line is a comment, and a
  // backslash inside it continues nothing.
  if (const size_t semicolon = s.find(u';'); semicolon != std::u16string_view::npos)
    s = TrimBlanks(s.substr(0, semicolon));
  bool more = false;
  if (!s.empty() && s.back() == u'\\') {
    more = true;
    s.remove_suffix(1);
    s = TrimBlanks(s);
    if (s.empty() || s.back() != u',') return DropPending("line continues without a ','");
  }
  const size_t n = s.size();
  // At most one byte per two characters of the line; written in place.
  const size_t base = pending_.size();
  pending_.resize(base + n / 2 + 1);
  char* out = pending_.data() + base;
  size_t i = 0;
  // The usual shape, "xx," again and again, first.
  while (i + 2 < n) {
    int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    if (hi < 0 || lo < 0 || s[i + 2] != u',') break;
    *out++ = static_cast<char>((hi << 4) | lo);
    i += 3;
  }
  for (;;) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i == n) break;
    int hi = HexValue(s[i]);
    if (hi < 0) return DropPending("bad character in a hex list");
    ++i;
    int b = hi;
    if (i < n) {
      int lo = HexValue(s[i]);
      if (lo >= 0) {
        b = (hi << 4) | lo;
        ++i;
      }
    }
    *out++ = static_cast<char>(b);
    while (i < n && IsBlank(s[i])) ++i;
    if (i == n) break;
    if (s[i] != u',') return DropPending("bad separator in a hex list");
    ++i;
  }
  pending_.resize(static_cast<size_t>(out - pending_.data()));
  if (pending_.size() > maxValue_) {
    // Keep counting the value's lines, not its bytes.
    overflow_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
  }
  continuing_ = more;
  if (!more) EmitPending();
}

void RegTextParser::EmitPending() {
  continuing_ = false;
  if (overflow_) {
    overflow_ = false;
    pending_.clear();
    return Reject("value too long, dropped");
  }
  if (encoding_ == RegTextEncoding::Ansi && IsRegStringType(pendingType_)) {
    // The 8-bit form holds these types in the code page; the registry's
    // ANSI functions would convert them the same way.
    std::u16string units;
    size_t start = 0;
    std::string_view data(pending_);
    while (start <= data.size()) {
      size_t nul = data.find('\0', start);
      size_t end = nul == std::string_view::npos ? data.size() : nul;
      units += ToUtf16Units(CodePageToWide(data.substr(start, end - start), codePage_));
      if (nul == std::string_view::npos) break;
      units.push_back(u'\0');
      start = nul + 1;
    }
    pending_ = Utf16UnitsToBytes(units);
  }
  events_.OnValue(FromUtf16Units(pendingName_), pendingType_, pending_);
  // The buffer keeps its size for the next value, unless one huge value
  // would hold on to it.
  pending_.clear();
  if (pending_.capacity() > (size_t{1} << 20)) pending_.shrink_to_fit();
}

void RegTextParser::DropPending(std::string_view reason) {
  continuing_ = false;
  overflow_ = false;
  pending_.clear();
  pending_.shrink_to_fit();
  Reject(reason);
}

}  // namespace shell
