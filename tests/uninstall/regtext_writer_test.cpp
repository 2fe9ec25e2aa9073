/*
 * Checks the writer that turns registry values into .reg lines, without a registry behind it.
 * Single lines are compared by type and data, then the wrapping of hex lists, then the header, key
 * and end lines around them in both text forms. The last test drains the buffer from a hook while
 * one large value is still being written.
 */
#include <gtest/gtest.h>

#include "shell/registry/reg_text_writer.h"
#include "shell/registry/registry_store.h"
#include "tests/uninstall/regtext_test_util.h"
using namespace base;
using namespace shell;

namespace {

// Writes one value without a file header. The BOM comes with that header, so the Unicode buffer
// can be decoded from its first byte; the Ansi buffer is returned as raw code page bytes.
std::string ValueLine(std::wstring_view name, uint32_t type, const std::string& data,
                      RegTextForm form = RegTextForm::Unicode) {
  RegTextWriter w(form);
  w.WriteValue(name, type, data);
  if (form == RegTextForm::Ansi) return w.Buffer();
  return WideToUtf8(FromUtf16Units(Utf16UnitsFromBytes(w.Buffer())));
}

struct LineCase {
  const char* what;
  std::wstring name;
  uint32_t type;
  std::string data;
  std::string line;
};

// A REG_SZ is quoted when its data is whole UTF-16 units with one NUL, at the end, or when there
// is no data. Otherwise it becomes hex(1): quoting two NULs as "" would bring back one. In the
// same way a DWORD must have four bytes to be written as dword:.
TEST(RegTextWriter, ValueLinesByType) {
  const LineCase cases[] = {
      {"default value holding a path", L"", kRegTypeSz, SzData(L"C:\\App\\app.exe"), "@=\"C:\\\\App\\\\app.exe\"\r\n"},
      {"quote in the name", L"a\"b", kRegTypeSz, SzData(L"x"), "\"a\\\"b\"=\"x\"\r\n"},
      {"CR LF in data and LF in the name", L"l\nf", kRegTypeSz, SzData(L"one\r\ntwo"),
       "\"l\\nf\"=\"one\\r\\ntwo\"\r\n"},
      {"non-ASCII text stays text", L"n\u00e4me", kRegTypeSz, SzData(L"\u20ac"), "\"n\u00e4me\"=\"\u20ac\"\r\n"},
      {"no data at all", L"e", kRegTypeSz, "", "\"e\"=\"\"\r\n"},
      {"dword 10", L"d", kRegTypeDword, Bytes({10, 0, 0, 0}), "\"d\"=dword:0000000a\r\n"},
      {"dword max", L"d", kRegTypeDword, Bytes({255, 255, 255, 255}), "\"d\"=dword:ffffffff\r\n"},
      {"dword of 2 bytes", L"d", kRegTypeDword, Bytes({1, 2}), "\"d\"=hex(4):01,02\r\n"},
      {"qword", L"q", kRegTypeQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}), "\"q\"=hex(b):01,00,00,00,00,00,00,80\r\n"},
      {"empty binary", L"b", kRegTypeBinary, "", "\"b\"=hex:\r\n"},
      {"empty REG_NONE", L"n", kRegTypeNone, "", "\"n\"=hex(0):\r\n"},
      {"expand string", L"x", kRegTypeExpandSz, SzData(L"%A%"), "\"x\"=hex(2):25,00,41,00,25,00,00,00\r\n"},
      {"multi string", L"m", kRegTypeMultiSz, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}),
       "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"},
      {"type above 0xffff", L"t", 0x20000, Bytes({0xAB}), "\"t\"=hex(20000):ab\r\n"},
      // Kept whole instead of cut at the NUL or the odd byte.
      {"string with an inner NUL", L"s", kRegTypeSz, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0}),
       "\"s\"=hex(1):61,00,00,00,62,00,00,00\r\n"},
      {"string of odd length", L"s", kRegTypeSz, Bytes({'a', 0, 0, 0, 'b'}), "\"s\"=hex(1):61,00,00,00,62\r\n"},
      {"string without NUL", L"s", kRegTypeSz, Bytes({'a', 0}), "\"s\"=hex(1):61,00\r\n"},
      {"string of two NULs", L"s", kRegTypeSz, Bytes({0, 0, 0, 0}), "\"s\"=hex(1):00,00,00,00\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueLine(c.name, c.type, c.data), c.line) << c.what;
}

// The break comes after the comma of the first byte that takes the line past 76 columns. The name
// part here is 12 wide: 21 bytes reach 75, the 22nd reaches 78, and the line ends there.
TEST(RegTextWriter, HexListsWrapAt76Columns) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty.push_back(static_cast<char>(i));
  EXPECT_EQ(ValueLine(L"abcde", kRegTypeBinary, forty),
            "\"abcde\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
            "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27\r\n");

  // Continuation lines hold 25 bytes; escapes count in the first line; the
  // default value's "@" counts 1; the type number's digits count.
  std::string many(80, '\x11');
  // Two spaces of indent plus 24 bytes make 74 columns, and the 25th byte makes 77, so it is the
  // last on its line.
  std::string cont25 = "  ";
  for (int i = 0; i < 25; ++i) cont25 += "11,";
  std::string got = ValueLine(L"", 0x20000, many);
  std::string first = "@=hex(20000):";
  for (int i = 0; i < 21; ++i) first += "11,";  // 13 + 3*21 = 76: not past 76 yet
  first += "11,\\\r\n";
  EXPECT_EQ(got.substr(0, first.size()), first);
  // The extra 3 are the backslash, CR and LF. After the first 22 of 80 bytes 58 remain, so this
  // line is full and has to wrap too.
  EXPECT_EQ(got.substr(first.size(), cont25.size() + 3), cont25 + "\\\r\n");

  std::string escName = ValueLine(L"\"\"\"", kRegTypeBinary, std::string(30, '\x22'));
  // name part "\"\"\"" quoted = 8, +5 = 13, same as above: 22 bytes on the first line
  EXPECT_EQ(escName.find("\\\r\n"), 13u + 22 * 3);
}

// The backslash at a line end belongs to hex lists. Inside quotes a break would become part of the
// text or cut it off.
TEST(RegTextWriter, LongStringsAreNeverWrapped) {
  std::wstring text(3000, L'x');
  std::string line = ValueLine(L"long", kRegTypeSz, SzData(text));
  EXPECT_EQ(line, "\"long\"=\"" + std::string(3000, 'x') + "\"\r\n");
}

TEST(RegTextWriter, FileFrameInBothForms) {
  RegTextWriter u(RegTextForm::Unicode);
  u.WriteFileHeader();
  u.WriteKeyHeader(L"HKEY_CURRENT_USER\\K");
  u.WriteValue(L"v", kRegTypeDword, Bytes({1, 0, 0, 0}));
  u.WriteFileEnd();
  EXPECT_EQ(TextOfUtf16File(u.Buffer()),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"v\"=dword:00000001\r\n\r\n");
  // The count is in UTF-16 units and includes the BOM. It equals half the buffer size here because
  // nothing has been taken out of the buffer yet.
  EXPECT_EQ(u.CharsWritten() * 2 + 0, static_cast<int64_t>(u.Buffer().size()));

  RegTextWriter a(RegTextForm::Ansi, 1252);
  a.WriteFileHeader();
  a.WriteKeyHeader(L"HKEY_CURRENT_USER\\K\u00e9");
  a.WriteValue(L"\u00e9", kRegTypeSz, SzData(L"caf\u00e9"));
  // The string types are written in the code page in this form.
  a.WriteValue(L"x", kRegTypeExpandSz, SzData(L"%\u00e9%"));
  a.WriteFileEnd();
  // In this form the expandable string is four bytes, one per character and a single NUL; as
  // UTF-16 it would be eight.
  EXPECT_EQ(a.Buffer(),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K\xE9]\r\n\"\xE9\"=\"caf\xE9\"\r\n"
            "\"x\"=hex(2):25,e9,25,00\r\n\r\n");
}

TEST(RegTextWriter, LongDataHookRunsInsideOneValue) {
  RegTextWriter w(RegTextForm::Unicode);
  size_t calls = 0, biggest = 0;
  // The hook runs in the middle of WriteValue once the buffer has grown past the given size. Taken
  // tells the writer that the buffered text has been consumed, so the buffer can start again.
  w.SetLongDataHook(
      [&] {
        ++calls;
        biggest = std::max(biggest, w.Buffer().size());
        w.Taken();
      },
      4096);
  std::string data(200000, '\x5a');
  w.WriteValue(L"big", kRegTypeBinary, data);
  EXPECT_GT(calls, 10u);
  // The limit is 135168 bytes. Without the draining, the 200000 data bytes would pile up as over
  // 1.2 million bytes of UTF-16 text.
  EXPECT_LT(biggest, 4096u + 16384u * 8);
  // Every byte was written: 2 digits each, 1 comma less than bytes, wraps.
  EXPECT_GT(w.CharsWritten(), static_cast<int64_t>(3 * data.size()));
}

}  // namespace
