/*
 * Runs small .reg texts through the parser and importer into an in-memory registry, then checks
 * both what landed there and the counts the import reports. Whole files go in through LoadRegText
 * or ImportRegText; where piece size, a value cap or a stop flag matters, the test builds the
 * importer and parser itself, sets the options before the first Feed and calls Finish after the
 * last. DumpAll flattens the registry to lines so that the malformed-input table can compare the
 * whole state, which exposes a stray key as well as a missing value. Each case starts from a fresh
 * MemRegistry, so no result depends on an earlier one.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_text_importer.h"
#include "shell/registry/reg_text_parser.h"
#include "tests/uninstall/regtext_test_util.h"
using namespace base;
using namespace shell;

namespace {

constexpr uint32_t HKCU = kRegRootCurrentUser;

// Every key and value of a MemRegistry as text lines, for whole-state checks.
void Dump(const MemRegistry::Node& node, const std::string& path, std::vector<std::string>& out) {
  // The key's own line comes before its values and subkeys, so an empty key still shows in the
  // dump; MalformedInputTable relies on this line being first.
  out.push_back("[" + path + "]");
  for (const auto& v : node.values) {
    std::string hex;
    // High digit first, both appends joined by the comma so they stay in the unbraced loop: 'y'
    // (0x79) gives "79".
    for (unsigned char c : v.data) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    out.push_back(path + " " + WideToUtf8(v.name) + "=" + std::to_string(v.type) + ":" + hex);
  }
  // Takes a stack frame per key level, which suits the shallow trees built here.
  for (const auto& k : node.keys) Dump(*k, path + "\\" + WideToUtf8(k->name), out);
}

// The roots get no bracket line, since they exist even in an empty registry and would be noise in
// each comparison. A value set directly on a root is listed by name alone, without type or data,
// which is enough to show that something landed there.
std::vector<std::string> DumpAll(const MemRegistry& reg) {
  std::vector<std::string> out;
  for (uint32_t root :
       {kRegRootClassesRoot, kRegRootCurrentUser, kRegRootLocalMachine, kRegRootUsers, kRegRootCurrentConfig}) {
    const MemRegistry::Node* n = reg.FindKey(root, L"");
    for (const auto& k : n->keys) Dump(*k, WideToUtf8(RegRootName(root)) + "\\" + WideToUtf8(k->name), out);
    for (const auto& v : n->values) out.push_back(WideToUtf8(RegRootName(root)) + " " + WideToUtf8(v.name));
  }
  return out;
}

std::string Hex(std::string_view data) {
  std::string hex;
  for (unsigned char c : data) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  return hex;
}

// Ends with a line end and leaves Good as the current key, so a case can append its bad lines
// directly. A bad value wrongly accepted then lands in Good, beside "keep", where the dump shows
// it.
const char kHead[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Good]\r\n"
    "\"keep\"=\"yes\"\r\n";

// The expected lines leave out the Good key line and its "keep" value, which the loop adds for all
// cases. The rejected count covers dependent lines too: a refused key line followed by one value
// gives 2.
struct BadCase {
  const char* what;
  std::string file;  // UTF-8, written as UTF-16
  int64_t rejected;
  std::vector<std::string> expected;  // DumpAll after import, apart from the good key
};

// Each malformed input follows a good key; nothing may land in a wrong key,
// and every line not taken is counted.
TEST(RegTextParser, MalformedInputTable) {
  const std::string head = kHead;
  const std::string good = "[HKEY_CURRENT_USER\\Good]";
  // Type 1, then "yes" as little-endian UTF-16 with its NUL: 79 00, 65 00, 73 00, 00 00.
  const std::string keep = "HKEY_CURRENT_USER\\Good keep=1:7900650073000000";
  const BadCase cases[] = {
      {"value before any key line", "\"x\"=\"1\"\r\n" + head, 1, {}},
      {"key deletion line and its values", head + "[-HKEY_CURRENT_USER\\X]\r\n\"a\"=\"1\"\r\n@=\"2\"\r\n", 3, {}},
      {"unknown root", head + "[HKEY_NOWHERE\\X]\r\n\"a\"=\"1\"\r\n", 2, {}},
      {"root name with junk after it", head + "[HKEY_CURRENT_USERX\\Y]\r\n\"a\"=\"1\"\r\n", 2, {}},
      {"key line without bracket", head + "[HKEY_CURRENT_USER\\Y\r\n\"a\"=\"1\"\r\n", 2, {}},
      {"nine-digit dword", head + "\"d\"=dword:000000001\r\n", 1, {}},
      {"dword with a bad digit", head + "\"d\"=dword:0000000g\r\n", 1, {}},
      {"value deletion", head + "\"keep\"=-\r\n", 1, {}},
      {"continuation without comma", head + "\"h\"=hex:01,02\\\r\n  03\r\n", 2, {}},
      {"quote not closed", head + "\"q\"=\"abc\r\n\"r\r\n", 2, {}},
      {"unknown escape", head + "\"q\"=\"a\\qb\"\r\n\"\\q\"=\"1\"\r\n", 2, {}},
      {"unescaped quote inside", head + "\"q\"=\"a\"b\"\r\n", 1, {}},
      {"hex list cut by the next value",
       head + "\"h\"=hex:01,\\\r\n\"n\"=dword:1\r\n",
       1,
       {"HKEY_CURRENT_USER\\Good n=4:01000000"}},
      {"truncated inside a hex list", head + "\"h\"=hex:01,02,\\\r\n  03,\\", 1, {}},
      {"bad bytes in hex lists", head + "\"h\"=hex:01,2g\r\n\"i\"=hex:1 2\r\n\"j\"=hex:123\r\n", 3, {}},
      {"hex(type) without colon", head + "\"h\"=hex(2)01\r\n", 1, {}},
      {"NUL inside the text",
       head + "\"z\"=\"a" + std::string(1, '\0') + "b\"\r\n\"ok\"=dword:2\r\n",
       1,
       {"HKEY_CURRENT_USER\\Good ok=4:02000000"}},
      // A name the text cannot carry: the key line goes, and so do its values
      // (they never land in the key before it).
      {"NUL inside a key name",
       head + "[HKEY_CURRENT_USER\\Good\\a" + std::string(1, '\0') + "b]\r\n\"v\"=dword:3\r\n",
       2,
       {}},
      {"NUL inside a value name", head + "\"a" + std::string(1, '\0') + "b\"=dword:3\r\n", 1, {}},
  };
  for (const auto& c : cases) {
    MemRegistry reg;
    RegImportCounts counts = reg.LoadRegText(Utf16File(c.file));
    EXPECT_EQ(counts.rejected, c.rejected) << c.what;
    EXPECT_EQ(counts.failed, 0) << c.what;
    std::vector<std::string> want = c.expected;
    want.push_back(keep);
    // Sorting makes the comparison independent of the order in which values are enumerated. The
    // bracket line is inserted afterwards because '[' sorts behind the 'H' of the value lines,
    // while the dump has it first.
    std::sort(want.begin(), want.end());
    want.insert(want.begin(), good);
    std::vector<std::string> dump = DumpAll(reg);
    // Skips the leading key line, matching how the expected list was built. The size check keeps
    // begin() + 1 valid if the import left nothing at all; the comparison below then reports the
    // difference.
    if (dump.size() > 1) std::sort(dump.begin() + 1, dump.end());
    EXPECT_EQ(dump, want) << c.what;
  }
}

TEST(RegTextParser, AcceptedForms) {
  // Each line bends one rule: root and type names in another case, blanks around a key line, a
  // closing backslash in a key path, one-digit bytes, an empty line inside a continued list. The
  // "05," line ends in a comma without a backslash, so the list stops there and "@" is read as a
  // new value.
  std::string body =
      "Windows Registry Editor Version 5.00\r\n"
      "; a comment\r\n"
      "[hkey_local_machine]\r\n"
      "\"atroot\"=dword:1\r\n"
      "  [HKEY_LOCAL_MACHINE\\Soft\\App\\]  \r\n"
      "\"e\"=hex:\r\n"
      "\"n\"=HEX(0):\r\n"
      "\"t\"=hex(20000):1,a ,  ff\r\n"
      "\"w\"=hex:01,02,\\\r\n"
      "\r\n"
      "  03 , 4,\\\r\n"
      "  05,\r\n"
      "@ = \"def\"\r\n"
      "\"cr\\rlf\\n\"=\"x\\r\\ny\\\\\\\"\"\r\n"
      "\"d\"= DWORD: ABCDEF01\r\n"
      "\"s\"=\"\"\r\n";
  MemRegistry reg;
  RegImportCounts counts = reg.LoadRegText(Utf16File(body));
  EXPECT_EQ(counts.rejected, 0);
  EXPECT_EQ(counts.keys, 2);
  EXPECT_EQ(counts.values, 9);
  // Gives "type:hex", or "missing" for an absent value, so a failed lookup shows as a readable
  // mismatch instead of a null dereference.
  auto v = [&](const wchar_t* path, const wchar_t* name) {
    const MemRegistry::Value* p = reg.FindValue(kRegRootLocalMachine, path, name);
    return p ? std::to_string(p->type) + ":" + Hex(p->data) : std::string("missing");
  };
  EXPECT_EQ(v(L"", L"atroot"), "4:01000000");
  // An empty list still writes the value, with no bytes, which differs from "missing".
  EXPECT_EQ(v(L"Soft\\App", L"e"), "3:");
  EXPECT_EQ(v(L"Soft\\App", L"n"), "0:");
  // The type in parentheses is hexadecimal: 0x20000 is 131072. The one-digit entries "1" and "a"
  // become 01 and 0a.
  EXPECT_EQ(v(L"Soft\\App", L"t"), "131072:010aff");
  EXPECT_EQ(v(L"Soft\\App", L"w"), "3:0102030405");
  EXPECT_EQ(v(L"Soft\\App", L""), "1:6400650066000000");
  // Escapes are decoded in the name as well as in the data, so the lookup uses a real CR and LF.
  EXPECT_EQ(v(L"Soft\\App", L"cr\rlf\n"), "1:" + Hex(SzData(L"x\r\ny\\\"")));
  // A dword is stored low byte first: ABCDEF01 becomes 01 ef cd ab.
  EXPECT_EQ(v(L"Soft\\App", L"d"), "4:01efcdab");
  // An empty string is stored as its two-byte NUL, not as zero bytes.
  EXPECT_EQ(v(L"Soft\\App", L"s"), "1:0000");
}

TEST(RegTextParser, EncodingsAndDamagedUtf16) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\E]\r\n\"v\"=\"\u00e9\u20ac\"\r\n";
  const std::string le = Utf16File(text);
  std::string be = le;
  // Swapping each byte pair turns the whole file big-endian, its mark included: FF FE becomes FE
  // FF, which the assertion below confirms.
  for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  ASSERT_EQ(be.substr(0, 2), "\xFE\xFF");

  struct Case {
    const char* what;
    std::string file;
    int64_t rejected;
  } cases[] = {
      {"little-endian", le, 0},
      {"big-endian BOM", be, 0},
      {"odd byte at the end", le + "\x41", 1},
      // The last line has no line end: still read, and the odd byte is no
      // reason to read past the end.
      {"no final line end, odd byte", le.substr(0, le.size() - 4) + "\x41", 1},
  };
  for (const auto& c : cases) {
    MemRegistry reg;
    RegImportCounts counts = reg.LoadRegText(c.file);
    EXPECT_EQ(counts.rejected, c.rejected) << c.what;
    const MemRegistry::Value* v = reg.FindValue(HKCU, L"E", L"v");
    // The value must arrive intact even where the odd trailing byte is counted as rejected.
    ASSERT_NE(v, nullptr) << c.what;
    EXPECT_EQ(v->data, SzData(L"\u00e9\u20ac")) << c.what;
  }
}

TEST(RegTextParser, AnsiFormUsesTheCodePage) {
  MemRegistry reg;
  // In this form the string types hex(2) and hex(7) list code page bytes, which are widened on
  // import: the seven bytes of "x" become fourteen, with e9 read as U+00E9. The code page is
  // passed explicitly so that the result is fixed.
  RegImportCounts counts = ImportRegText(reg,
                                         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A\xE9]\r\n"
                                         "\"s\"=\"caf\xE9\"\r\n"
                                         "\"x\"=hex(2):25,53,79,73,e9,25,00\r\n"
                                         "\"m\"=hex(7):61,00,62,00,00\r\n"
                                         "\"b\"=hex:e9\n",
                                         1252);
  EXPECT_EQ(counts.rejected, 0);
  EXPECT_EQ(counts.values, 4);
  EXPECT_EQ(reg.FindValue(HKCU, L"A\u00e9", L"s")->data, SzData(L"caf\u00e9"));
  const MemRegistry::Value* x = reg.FindValue(HKCU, L"A\u00e9", L"x");
  EXPECT_EQ(x->type, kRegTypeExpandSz);
  EXPECT_EQ(x->data, SzData(L"%Sys\u00e9%"));
  EXPECT_EQ(reg.FindValue(HKCU, L"A\u00e9", L"m")->data, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
  // Binary data is never converted.
  EXPECT_EQ(reg.FindValue(HKCU, L"A\u00e9", L"b")->data, "\xE9");
}

TEST(RegTextParser, LongLinesAndPiecewiseInput) {
  // 200 Ki characters take 409600 bytes in the file, so this one line spans about a hundred pieces
  // even at 4096 bytes each.
  std::wstring big(200 * 1024, L'\u00e4');
  std::string body = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\L]\r\n\"big\"=\"" +
                     WideToUtf8(big) + "\"\r\n\"h\"=hex:01,\\\r\n  02\r\n[HKEY_CURRENT_USER\\M]\r\n@=\"m\"\r\n";
  const std::string file = Utf16File(body);
  // Pieces of 1 and 3 bytes split UTF-16 units, the byte order mark and CR LF pairs; 4096 keeps
  // units whole but cuts the long line. The result must be the same for all sizes.
  for (size_t piece : {file.size(), size_t{1}, size_t{3}, size_t{4096}}) {
    MemRegistry reg;
    RegTextImporter importer(reg);
    RegTextParser parser(importer);
    for (size_t at = 0; at < file.size(); at += piece) parser.Feed(std::string_view(file).substr(at, piece));
    parser.Finish();
    EXPECT_EQ(importer.Counts().rejected, 0) << piece;
    EXPECT_EQ(importer.Counts().values, 3) << piece;
    ASSERT_NE(reg.FindValue(HKCU, L"L", L"big"), nullptr) << piece;
    EXPECT_EQ(reg.FindValue(HKCU, L"L", L"big")->data, SzData(big)) << piece;
    EXPECT_EQ(reg.FindValue(HKCU, L"L", L"h")->data, Bytes({1, 2})) << piece;
    // Counts raw input bytes, byte order mark included, not decoded characters.
    EXPECT_EQ(parser.BytesFed(), static_cast<int64_t>(file.size()));
  }
}

TEST(RegTextParser, OversizedValueIsDroppedAndCounted) {
  MemRegistry reg;
  RegTextImporter importer(reg);
  RegTextParser parser(importer);
  // The cap is inclusive: "ok" has exactly four bytes and is kept, while "big" reaches five on its
  // second line and is dropped whole, counted once although it spans two lines.
  parser.SetMaxValueBytes(4);
  parser.Feed(Utf16File("[HKEY_CURRENT_USER\\K]\r\n\"big\"=hex:01,02,\\\r\n 03,04,05\r\n\"ok\"=hex:01,02,03,04\r\n"));
  parser.Finish();
  EXPECT_EQ(importer.Counts().rejected, 1);
  EXPECT_EQ(reg.FindValue(HKCU, L"K", L"big"), nullptr);
  ASSERT_NE(reg.FindValue(HKCU, L"K", L"ok"), nullptr);
}

TEST(RegTextParser, StopFlagEndsTheImport) {
  MemRegistry reg;
  RegTextImporter importer(reg);
  RegTextParser parser(importer);
  TJobContext job;
  parser.SetJob(job);
  parser.Feed(Utf16File("[HKEY_CURRENT_USER\\A]\r\n\"a\"=dword:1\r\n"));
  job.Cancel();
  // This continues the same stream, so the two bytes of the byte order mark, which belongs only at
  // the start, are cut off.
  parser.Feed(Utf16File("[HKEY_CURRENT_USER\\B]\r\n\"b\"=dword:1\r\n").substr(2));
  parser.Finish();
  EXPECT_TRUE(parser.Stopped());
  // What was written before the stop stays; cancelling does not roll the import back.
  EXPECT_NE(reg.FindValue(HKCU, L"A", L"a"), nullptr);
  EXPECT_EQ(reg.FindKey(HKCU, L"B"), nullptr);
}

}  // namespace

namespace {

// Input with neither a header nor a key line costs one rejection of its own, on top of its bad
// lines: two stray lines give 3, and an empty file gives 1 although it has no line to refuse.
// Either a header or a key line is enough to avoid it.
TEST(RegTextParser, InputThatIsNoRegistryFileIsRejected) {
  struct Case {
    const char* what;
    std::string file;
    int64_t rejected;
  } cases[] = {
      {"empty (a device read by mistake)", "", 1},
      {"BOM alone", "\xFF\xFE", 1},
      {"other text: two stray lines, and no registry file", "hello\r\nworld\r\n", 3},
      {"header alone is an empty export", Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"), 0},
      {"key lines without header", "[HKEY_CURRENT_USER\\K]\r\n", 0},
  };
  for (const auto& c : cases) {
    MemRegistry reg;
    EXPECT_EQ(reg.LoadRegText(c.file).rejected, c.rejected) << c.what;
  }
}

}  // namespace

namespace {

// What the exit code of an import rests on: keys that existed before and
// are only opened change nothing; a key made or a value written does.
TEST(RegTextImporter, ChangedOnlyWhenAKeyIsMadeOrAValueWritten) {
  struct Case {
    const char* what;
    const char* lines;
    // The keys count is of key lines taken, not of distinct keys, so naming Old twice gives 2;
    // created counts those that did not exist before.
    int64_t keys, created, values, rejected;
    bool changed;
  } cases[] = {
      {"existing key, rejected value", "[HKEY_CURRENT_USER\\Old]\r\n\"d\"=dword:123456789\r\n", 1, 0, 0, 1, false},
      {"existing key twice, nothing else", "[HKEY_CURRENT_USER\\Old]\r\n[HKEY_CURRENT_USER\\old]\r\n", 2, 0, 0, 0,
       false},
      {"new key, rejected value", "[HKEY_CURRENT_USER\\New]\r\n\"d\"=dword:123456789\r\n", 1, 1, 0, 1, true},
      {"new key below an existing one", "[HKEY_CURRENT_USER\\Old\\Sub]\r\n", 1, 1, 0, 0, true},
      {"existing key, a value written", "[HKEY_CURRENT_USER\\Old]\r\n\"v\"=dword:1\r\nbad\r\n", 1, 0, 1, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemRegistry reg;
    RegStoreKeyPtr key;
    bool created = true;
    // Old is made directly in the registry before the import, so it does not enter the import's
    // counts. Opening it again as OLD must set the flag to false, since names ignore case.
    ASSERT_EQ(reg.CreateKey(HKCU, L"Old", key, &created), kRegOk);
    EXPECT_TRUE(created);
    ASSERT_EQ(reg.CreateKey(HKCU, L"OLD", key, &created), kRegOk);
    EXPECT_FALSE(created);
    const RegImportCounts counts =
        reg.LoadRegText(Utf16File(std::string("Windows Registry Editor Version 5.00\r\n\r\n") + c.lines));
    EXPECT_EQ(counts.keys, c.keys);
    EXPECT_EQ(counts.created, c.created);
    EXPECT_EQ(counts.values, c.values);
    EXPECT_EQ(counts.rejected, c.rejected);
    // A later rejection does not cancel a change: the new key with a refused value still counts as
    // changed, because the key was already made.
    EXPECT_EQ(counts.Changed(), c.changed);
  }
}

}  // namespace
