#pragma once
// The one JSON writer of the console drivers: string literals (UTF-8,
// control characters escaped) and objects built field by field, in the
// order the fields are added.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// A JSON string literal of a text, quotes included.
std::string JsonStringLiteral(std::wstring_view text);

// An array of already written values, one a line: "[\n" first ",\n" ...
// "\n]", and "[]" when there is none.
std::string JsonArrayLines(const std::vector<std::string>& values);
// The same on one line: "[a,b]".
std::string JsonArrayInline(const std::vector<std::string>& values);

// One object: {"name":value,...}. The value forms are the JSON kinds the
// drivers print; Raw takes an already written value (an array, an object).
class JsonObject {
 public:
  JsonObject& Add(std::string_view name, std::wstring_view text);
  JsonObject& Add(std::string_view name, const wchar_t* text) { return Add(name, std::wstring_view(text)); }
  JsonObject& Add(std::string_view name, int64_t number);
  JsonObject& Add(std::string_view name, int number) { return Add(name, static_cast<int64_t>(number)); }
  JsonObject& Add(std::string_view name, uint32_t number) { return Add(name, static_cast<int64_t>(number)); }
  JsonObject& Add(std::string_view name, bool value);
  JsonObject& AddNull(std::string_view name);
  // A text, or null when `text` is empty.
  JsonObject& AddTextOrNull(std::string_view name, std::wstring_view text);
  JsonObject& AddRaw(std::string_view name, std::string_view json);
  std::string Text() const { return text_ + "}"; }

 private:
  JsonObject& Name(std::string_view name);
  std::string text_ = "{";
};

}  // namespace base
