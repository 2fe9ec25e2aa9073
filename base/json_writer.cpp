/*
 * Builds JSON text by appending to strings, with no document tree behind it. JsonObject keeps an
 * open "{..." in text_; each field goes through Name, which writes the comma and the quoted name,
 * and the value is appended right after. Text closes a copy with "}", so more fields can still be
 * added afterwards.
 */
#include "base/json_writer.h"

#include "base/text.h"

namespace base {

std::string JsonStringLiteral(std::wstring_view text) {
  static const char kHex[] = "0123456789abcdef";
  const std::string utf8 = WideToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (char ch : utf8) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and fall under the 0x20 test
    // below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string JsonArrayLines(const std::vector<std::string>& values) {
  if (values.empty()) return "[]";
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += values[i];
  }
  return out + "\n]";
}

std::string JsonArrayInline(const std::vector<std::string>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i == 0 ? "" : ",") + values[i];
  return out + "]";
}

JsonObject& JsonObject::Name(std::string_view name) {
  // text_ starts as "{", so a length above 1 means a field is already there.
  if (text_.size() > 1) text_ += ',';
  text_ += '"';
  text_ += name;
  text_ += "\":";
  return *this;
}

JsonObject& JsonObject::Add(std::string_view name, std::wstring_view text) {
  Name(name).text_ += JsonStringLiteral(text);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view name, int64_t number) {
  Name(name).text_ += std::to_string(number);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view name, bool value) {
  Name(name).text_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddNull(std::string_view name) {
  Name(name).text_ += "null";
  return *this;
}

JsonObject& JsonObject::AddTextOrNull(std::string_view name, std::wstring_view text) {
  return text.empty() ? AddNull(name) : Add(name, text);
}

JsonObject& JsonObject::AddRaw(std::string_view name, std::string_view json) {
  Name(name).text_ += json;
  return *this;
}

}  // namespace base
