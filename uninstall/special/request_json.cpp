/*
 * Reads a help request and optional mail settings from one flat JSON object. TReader checks the
 * syntax and gathers each key with its string or number, then ParseHelpRequestJson matches the
 * keys to fields and checks types and ranges. The caller's output is assigned only when everything
 * passed, so a failure leaves it unchanged and sets an error text. ApplyRequestOverrides
 * afterwards lays the settings that were given over those already loaded. Whether required fields
 * are filled in is not checked here.
 */
#include "uninstall/special/request_json.h"

#include <cmath>
#include <map>

#include "base/number.h"
#include "base/text.h"
using namespace base;

namespace uninstall {

namespace {

// Reads forward through text_ with a single position, pos_, which never passes the end. The view
// does not own the text, so the caller's buffer must outlive the reader.
class TReader {
 public:
  explicit TReader(std::string_view text) : text_(text) {}

  struct Value {
    bool isString = false;
    bool isNumber = false;
    std::wstring text;  // the string, or the number as written
  };

  bool Parse(std::map<std::string, Value>& pairs, std::wstring& error) {
    // A UTF-8 byte order mark is skipped, as some editors write one before the brace.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    SkipBlanks();
    if (!Take('{')) return Fail(error, L"the request must be one JSON object");
    SkipBlanks();
    if (!Take('}')) {
      for (;;) {
        SkipBlanks();
        std::string key;
        // ReadString has set its own error when it fails; the general message is for a missing
        // quote. `error` must therefore come in empty. After a comma a key is required, so
        // {"os":"x",} is refused here.
        if (Peek() != '"' || !ReadString(key, error)) return error.empty() ? Fail(error, L"a key is expected") : false;
        SkipBlanks();
        if (!Take(':')) return Fail(error, L"':' is expected after \"" + Utf8ToWide(key) + L"\"");
        SkipBlanks();
        Value value;
        if (!ReadValue(key, value, error)) return false;
        if (pairs.count(key)) return Fail(error, L"\"" + Utf8ToWide(key) + L"\" is given twice");
        pairs.emplace(key, std::move(value));
        SkipBlanks();
        if (Take(',')) continue;
        if (Take('}')) break;
        return Fail(error, L"',' or '}' is expected");
      }
    }
    SkipBlanks();
    // Only blanks may follow the closing brace.
    if (pos_ != text_.size()) return Fail(error, L"text follows the object");
    return true;
  }

 private:
  // The null returned at the end matches no token, so callers can test the next character without
  // a bounds check.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool Take(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  // Counts from the start of the text, which is affordable because only Fail asks. CR LF counts as
  // one line, since only the LF is counted.
  int Line() const {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line;
    return line;
  }
  bool Fail(std::wstring& error, const std::wstring& what) const {
    error = L"line " + std::to_wstring(Line()) + L": " + what;
    return false;
  }

  // Writes one to four bytes by the size of the code point: U+20AC takes the third branch and
  // gives E2 82 AC. The caller must have replaced lone surrogates already.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // On a bad digit the position has already moved past it, so a caller that wants to go on must
  // restore it, as the surrogate case in ReadString does.
  bool ReadHex4(uint32_t& value) {
    if (text_.size() - pos_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // At the opening quote; `out` receives UTF-8.
  bool ReadString(std::string& out, std::wstring& error) {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return Fail(error, L"a string is not closed");
      const char c = text_[pos_++];
      if (c == '"') return true;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
      // would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail(error, L"a control character inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return Fail(error, L"a string is not closed");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!ReadHex4(cp)) return Fail(error, L"\\u needs four hex digits");
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const size_t back = pos_;
            pos_ += 2;
            uint32_t low = 0;
            if (ReadHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
              // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = back;
            }
          }
          // A surrogate left alone cannot be text.
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          AppendUtf8(out, cp);
          break;
        }
        default: return Fail(error, L"unknown escape in a string");
      }
    }
  }

  bool ReadValue(const std::string& key, Value& value, std::wstring& error) {
    const char c = Peek();
    if (c == '"') {
      std::string utf8;
      if (!ReadString(utf8, error)) return false;
      value.isString = true;
      value.text = Utf8ToWide(utf8);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t start = pos_;
      Take('-');
      // `digits` doubles as the verdict: a point or exponent with no digits after it sets it back
      // to zero, so "-", "5." and "1e" all end as malformed.
      size_t digits = 0;
      while (Peek() >= '0' && Peek() <= '9') ++pos_, ++digits;
      if (Take('.')) {
        size_t fraction = 0;
        while (Peek() >= '0' && Peek() <= '9') ++pos_, ++fraction;
        if (!fraction) digits = 0;
      }
      if (Peek() == 'e' || Peek() == 'E') {
        ++pos_;
        if (Peek() == '+' || Peek() == '-') ++pos_;
        size_t exponent = 0;
        while (Peek() >= '0' && Peek() <= '9') ++pos_, ++exponent;
        if (!exponent) digits = 0;
      }
      if (!digits) return Fail(error, L"a malformed number for \"" + Utf8ToWide(key) + L"\"");
      value.isNumber = true;
      // The number stays as text because its key decides later whether it is read as an integer or
      // a fraction.
      value.text = Utf8ToWide(text_.substr(start, pos_ - start));
      return true;
    }
    // These values are valid JSON but not accepted here; naming the key tells the user more than
    // the general message below.
    for (const char* word : {"true", "false", "null"}) {
      if (text_.substr(pos_, std::char_traits<char>::length(word)) == word)
        return Fail(error, L"\"" + Utf8ToWide(key) + L"\" must be a string or a number");
    }
    if (c == '{' || c == '[') return Fail(error, L"\"" + Utf8ToWide(key) + L"\" must be a string or a number");
    return Fail(error, L"a value is expected for \"" + Utf8ToWide(key) + L"\"");
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool ParseHelpRequestJson(std::string_view utf8, THelpRequestFile& out, std::wstring& error) {
  std::map<std::string, TReader::Value> pairs;
  TReader reader(utf8);
  if (!reader.Parse(pairs, error)) return false;

  THelpRequestFile file;
  // The table points into `file`, so `file` must stay where it is until the loop is done.
  const std::pair<const char*, std::wstring*> strings[] = {
      {"name", &file.request.UserName},        {"email", &file.request.Email}, {"program", &file.request.ProgramName},
      {"version", &file.request.Version},      {"os", &file.request.OSInfo},   {"detail", &file.request.Details},
      {"attachment", &file.request.Attachment}};
  // The map is sorted, so with several bad entries the first by key is reported, not the first in
  // the text.
  for (const auto& [key, value] : pairs) {
    const std::wstring name = Utf8ToWide(key);
    bool known = false;
    for (const auto& [field, target] : strings) {
      if (key != field) continue;
      if (!value.isString) return (error = L"\"" + name + L"\" must be a string", false);
      *target = value.text;
      known = true;
    }
    if (known) continue;
    if (key == "host" || key == "mailbox" || key == "password") {
      if (!value.isString) return (error = L"\"" + name + L"\" must be a string", false);
      (key == "host" ? file.host : key == "mailbox" ? file.mailbox : file.password) = value.text;
    } else if (key == "port") {
      // A quoted port and a number that is not whole both end as -1, which the range test refuses.
      const int64_t port = value.isNumber ? StrToInt64Def(value.text, -1) : -1;
      if (port < 1 || port > 65535) return (error = L"\"port\" must be a whole number from 1 to 65535", false);
      file.port = static_cast<uint16_t>(port);
    } else if (key == "timeout_s") {
      const double seconds = value.isNumber ? StrToFloatDef(value.text, -1) : -1;
      // Written as a negated comparison so that a NaN is refused as well.
      if (!(seconds > 0) || seconds > 3600)
        return (error = L"\"timeout_s\" must be a number of seconds from 0 to 3600", false);
      // 2.5 gives 2500; a tiny value such as 0.0001 would round to 0 and is raised to 1 ms. The
      // limit of 3600 seconds gives 3,600,000, which fits 32 bits.
      file.replyTimeoutMs = static_cast<uint32_t>(std::max(1.0, std::round(seconds * 1000)));
    } else {
      error = L"unknown key \"" + name + L"\"";
      return false;
    }
  }
  // The same limit as the form's description box applies to text from a file.
  file.request.Details = CutToDetailLimit(file.request.Details);
  out = std::move(file);
  return true;
}

// Only values present in the file replace a setting, and an empty string counts as present. A new
// mailbox does not change the host, which was derived earlier; the file must name a host if it
// should differ. The timeout replaces the reply timeout, not the connect timeout.
void ApplyRequestOverrides(const THelpRequestFile& file, TSupportMailSettings& settings) {
  if (file.mailbox) settings.Mailbox = *file.mailbox;
  if (file.host) settings.Host = *file.host;
  if (file.password) settings.Password = *file.password;
  if (file.port) settings.Port = *file.port;
  if (file.replyTimeoutMs) settings.ReplyTimeoutMs = *file.replyTimeoutMs;
}

}  // namespace uninstall
