#include "shell/mail/mail_message.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "base/date_time.h"
#include "base/path_text.h"
#include "base/stream.h"
#include "base/text.h"
#include "shell/mail/base64.h"
using namespace base;

namespace shell {

namespace {

// Lines of a header holding encoded words stay within 76 characters; other
// lines are folded at 78 where a blank allows it and never exceed 998.
constexpr size_t kEncodedLineMax = 76;
constexpr size_t kFoldAt = 78;
constexpr size_t kLineHardMax = 998;
// Longest file name written as it is, and longest percent-encoded piece of
// one on a header line (" filename*12*=UTF-8''" and ';' leave 50 of 78).
constexpr size_t kPlainNameMax = 60;
constexpr size_t kParamPieceMax = 50;

bool IsPlainAscii(std::wstring_view text) {
  for (wchar_t c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::string Ascii(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

// Plain ASCII folded where a line would pass 78 characters: before the
// first blank of a run that more text follows, so no line is left blank.
std::string FoldPlain(const std::string& text, size_t used) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == ' ' && text[i - 1] != ' ' && text.find_first_not_of(' ', i) != std::string::npos) {
      pieces.push_back(text.substr(start, i - start));
      start = i;
    }
  }
  pieces.push_back(text.substr(start));
  std::string out;
  size_t line = used;
  bool lineHasText = false;
  for (const auto& piece : pieces) {
    if (lineHasText && line + piece.size() > kFoldAt) {
      out += "\r\n";
      line = 0;
    }
    out += piece;
    line += piece.size();
    lineHasText = true;
  }
  return out;
}

// A header value: as it is when it is short plain ASCII that cannot be
// mistaken for an encoded word, else as encoded words.
std::string HeaderText(std::wstring_view value, size_t used) {
  const std::wstring clean = RemoveControls(value);
  if (IsPlainAscii(clean) && clean.find(L"=?") == std::wstring::npos && used + clean.size() <= kLineHardMax)
    return FoldPlain(Ascii(clean), used);
  return EncodedWords(clean, used);
}

std::string QuotedString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Mailbox(const TMailAddress& who, const char* header) {
  // Appended, not added: GCC 12 warns falsely on this operator+ chain.
  std::string address = "<";
  address.append(Ascii(who.Address)).append(">");
  const std::wstring name = RemoveControls(who.Name);
  const size_t used = std::char_traits<char>::length(header) + 2;
  if (name.empty()) return address;
  if (IsPlainAscii(name) && name.find(L"=?") == std::wstring::npos && name.size() <= 200) {
    const std::string quoted = QuotedString(Ascii(name));
    return quoted + (used + quoted.size() + 1 + address.size() > kFoldAt ? "\r\n " : " ") + address;
  }
  return EncodedWords(name, used) + "\r\n " + address;
}

bool IsAttrChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '&':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

// The file name parameter: quoted when it is short plain ASCII, otherwise
// percent-encoded UTF-8 (RFC 2231), in numbered pieces when it is long.
std::string FileNameParam(const std::wstring& name) {
  if (IsPlainAscii(name) && name.find_first_of(L"\"\\") == std::wstring::npos && name.size() <= kPlainNameMax)
    return "filename=" + QuotedString(Ascii(name));
  std::vector<std::string> pieces(1);
  for (unsigned char c : WideToUtf8(name)) {
    char unit[4];
    if (IsAttrChar(c)) {
      unit[0] = static_cast<char>(c);
      unit[1] = 0;
    } else {
      std::snprintf(unit, sizeof unit, "%%%02X", c);
    }
    if (pieces.back().size() + std::char_traits<char>::length(unit) > kParamPieceMax) pieces.emplace_back();
    pieces.back() += unit;
  }
  if (pieces.size() == 1) return "filename*=UTF-8''" + pieces[0];
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ";\r\n ";
    out += "filename*" + std::to_string(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i];
  }
  return out;
}

std::string CrLfLines(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out += L"\r\n";
    } else if (text[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += text[i];
    }
  }
  return WideToUtf8(out);
}

std::string RandomHex(int digits) {
  static thread_local std::mt19937_64 generator{
      std::random_device{}() ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  while (static_cast<int>(out.size()) < digits) {
    uint64_t v = generator();
    for (int i = 0; i < 16 && static_cast<int>(out.size()) < digits; ++i, v >>= 4) out += kHex[v & 15];
  }
  return out;
}

// A part's content in base64 lines; an empty one still gets its empty
// line, since the line end before a boundary belongs to the boundary.
std::string PartText(std::string_view bytes) {
  const std::string text = Base64Encode(bytes, 76);
  return text.empty() ? "\r\n" : text;
}

const char* PriorityHeader(TMailPriority priority) {
  switch (priority) {
    case TMailPriority::mpHighest: return "1 (Highest)";
    case TMailPriority::mpHigh: return "2 (High)";
    case TMailPriority::mpLow: return "4 (Low)";
    case TMailPriority::mpLowest: return "5 (Lowest)";
    case TMailPriority::mpNormal: break;
  }
  return nullptr;
}

}  // namespace

std::wstring RemoveControls(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029) continue;
    out += c;
  }
  return out;
}

bool IsValidMailAddress(std::wstring_view address) {
  if (address.empty() || address.size() > 254) return false;
  const size_t at = address.find(L'@');
  if (at == 0 || at == std::wstring_view::npos || at + 1 == address.size()) return false;
  if (address.find(L'@', at + 1) != std::wstring_view::npos) return false;
  for (wchar_t c : address) {
    if (c <= 0x20 || c >= 0x7F) return false;
    if (std::wstring_view(L"<>()[],;:\\\"").find(c) != std::wstring_view::npos) return false;
  }
  const std::wstring_view domain = address.substr(at + 1);
  return domain.front() != L'.' && domain.back() != L'.' && domain.find(L"..") == std::wstring_view::npos;
}

std::string EncodedWords(std::wstring_view text, size_t used) {
  const std::string utf8 = WideToUtf8(text);
  constexpr size_t kOverhead = 12;  // "=?UTF-8?B?" and "?="
  std::string out;
  size_t pos = 0;
  size_t line = used;
  bool first = true;
  auto room = [&] {
    return line + kOverhead + 8 <= kEncodedLineMax ? (kEncodedLineMax - line - kOverhead) / 4 * 3 : 0;
  };
  while (first || pos < utf8.size()) {
    if (!first || room() == 0) {
      // Each further word, and a first one that would not hold even one
      // character after the header's name, begins a folded line.
      out += "\r\n ";
      line = 1;
    }
    size_t end = std::min(utf8.size(), pos + room());
    // Never split a character: back off to the start of a sequence.
    while (end < utf8.size() && end > pos && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    const std::string word = "=?UTF-8?B?" + Base64Encode(std::string_view(utf8).substr(pos, end - pos)) + "?=";
    out += word;
    line += word.size();
    pos = end;
    first = false;
  }
  return out;
}

std::string MailDate(int64_t unixSeconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  TDateTimeParts p;
  if (!TryDecodeDateTime(25569.0 + static_cast<double>(unixSeconds) / 86400.0, p)) p = DecodeDateTime(25569.0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[(p.dayOfWeek + 6) % 7], p.day,
                kMonths[p.month - 1], p.year, p.hour, p.minute, p.second);
  return buf;
}

TAttachmentLoad LoadAttachment(const std::wstring& path, int64_t maxBytes, TMailAttachment& out) {
  try {
    TFileStream file(path, TFileStream::Mode::OpenRead);
    const int64_t size = file.Size();
    if (size > maxBytes) return TAttachmentLoad::TooLarge;
    std::string data(static_cast<size_t>(size), '\0');
    if (size > 0 && file.Read(data.data(), size) != size) return TAttachmentLoad::Unreadable;
    // A file that grew while it was read is sent as it was when measured;
    // one that shrank could not be read whole.
    out.Data = std::move(data);
  } catch (const Exception&) {
    return TAttachmentLoad::Unreadable;
  }
  out.FileName = ExtractFileName(path);
  return TAttachmentLoad::Loaded;
}

std::string TMailMessage::Build() const {
  if (!IsValidMailAddress(From.Address))
    throw EMailError(L"The sender's address is not valid: " + RemoveControls(From.Address));
  if (Recipients.empty()) throw EMailError(L"The message has no recipient.");
  for (const auto& r : Recipients)
    if (!IsValidMailAddress(r)) throw EMailError(L"The recipient's address is not valid: " + RemoveControls(r));

  const int64_t date =
      DateUnixSeconds
          ? DateUnixSeconds
          : std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  const std::string domain = Ascii(From.Address.substr(From.Address.find(L'@') + 1));
  const std::string id = MessageId.empty() ? RandomHex(24) + "." + std::to_string(date) + "@" + domain : MessageId;
  const std::string boundary = Boundary.empty() ? "=_tw_" + RandomHex(32) : Boundary;

  std::string m;
  m += "Date: " + MailDate(date) + "\r\n";
  m += "From: " + Mailbox(From, "From") + "\r\n";
  m += "To: ";
  for (size_t i = 0; i < Recipients.size(); ++i) m += (i ? ",\r\n <" : "<") + Ascii(Recipients[i]) + ">";
  m += "\r\n";
  m += "Subject: " + HeaderText(Subject, 9) + "\r\n";
  m += "Message-ID: <" + id + ">\r\n";
  if (const char* priority = PriorityHeader(Priority)) m += std::string("X-Priority: ") + priority + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  m += "\r\n";
  m += "This is a multi-part message in MIME format.\r\n";
  m += "--" + boundary + "\r\n";
  m += "Content-Type: text/plain; charset=utf-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  m += PartText(CrLfLines(Body));
  for (const auto& a : Attachments) {
    std::wstring name = RemoveControls(a.FileName);
    if (name.empty()) name = L"attachment";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment;\r\n " + FileNameParam(name) + "\r\n\r\n";
    m += PartText(a.Data);
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

}  // namespace shell
