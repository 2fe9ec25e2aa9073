/*
 * Compares the JSON text built by the string, object and array helpers with the exact output
 * expected. Objects keep their fields in the order of the Add calls, which can be chained.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>
#include <string>
using namespace base;

TEST(JsonWriter, StringLiteralEscapesWhatJsonForbidsAndKeepsTheRestAsUtf8) {
  struct Case {
    std::wstring text;
    std::string json;
  } cases[] = {
      {L"", "\"\""},
      {L"plain", "\"plain\""},
      {L"say \"hi\"", "\"say \\\"hi\\\"\""},
      {L"C:\\Program Files\\x", "\"C:\\\\Program Files\\\\x\""},
      {L"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::wstring(L"nul\0x", 5) + L"\x1f\x7f", "\"nul\\u0000x\\u001f\x7f\""},
      {L"caf\u00e9 \u20ac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      // A character past the basic plane: one four-byte sequence, whatever
      // the width of wchar_t.
      {sizeof(wchar_t) == 2 ? std::wstring(L"\xd83d\xde00") : std::wstring(1, static_cast<wchar_t>(0x1F600)),
       "\"\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonStringLiteral(c.text), c.json);
}

TEST(JsonWriter, ObjectKeepsTheOrderAndKindOfItsFields) {
  JsonObject o;
  o.Add("name", L"x\"y").Add("n", int64_t{-5}).Add("big", int64_t{1} << 40).Add("ok", true).Add("off", false);
  // AddTextOrNull writes null for empty text, where Add would write "". AddRaw inserts its text
  // unquoted, so the caller must pass valid JSON.
  o.AddNull("none").AddTextOrNull("error", L"").AddTextOrNull("text", L"t").AddRaw("list", "[1,2]");
  EXPECT_EQ(o.Text(),
            "{\"name\":\"x\\\"y\",\"n\":-5,\"big\":1099511627776,\"ok\":true,\"off\":false,"
            "\"none\":null,\"error\":null,\"text\":\"t\",\"list\":[1,2]}");
  EXPECT_EQ(JsonObject().Text(), "{}");
  EXPECT_EQ(JsonArrayLines({}), "[]");
  // One element per line, while an empty array stays "[]" without line breaks.
  EXPECT_EQ(JsonArrayLines({"1"}), "[\n1\n]");
  EXPECT_EQ(JsonArrayLines({"{}", "\"a\""}), "[\n{},\n\"a\"\n]");
  EXPECT_EQ(JsonArrayInline({}), "[]");
  EXPECT_EQ(JsonArrayInline({"{}", "\"a\""}), "[{},\"a\"]");
}
