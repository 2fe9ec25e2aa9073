/*
 * Checks the .reg text exporter and importer against an in-memory registry. Trees are built value
 * by value and exported to a memory stream; the text is then either compared with an exact
 * expected file or imported into a second registry and compared node by node. Other tests look at
 * the report that comes back beside the text: which items were exported, missing or unreadable,
 * and which parts were left out. The last ones hand the engines a job, to see how a cancel ends
 * the file and how often a long run pumps.
 */
#include <gtest/gtest.h>

#include "base/stream.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_text_exporter.h"
#include "shell/registry/reg_text_importer.h"
#include "tests/uninstall/regtext_test_util.h"
using namespace base;
using namespace shell;

namespace {

constexpr uint32_t HKCU = kRegRootCurrentUser;
constexpr uint32_t HKLM = kRegRootLocalMachine;

// Calls for the same path add up, as the key is created or reopened each time. A failed ASSERT
// here returns from this helper, not from the calling test, which goes on with the failure
// recorded.
void Set(MemRegistry& reg, uint32_t root, const std::wstring& path, const std::wstring& name, uint32_t type,
         const std::string& data) {
  RegStoreKeyPtr key;
  ASSERT_EQ(reg.CreateKey(root, path, key), kRegOk);
  ASSERT_EQ(reg.SetValue(*key, name, type, data), kRegOk);
}

// A key holding every kind of value the backups meet, including data that
// the quoted form cannot carry.
void Fill(MemRegistry& reg) {
  const std::wstring k = L"Software\\Round";
  Set(reg, HKCU, k, L"", kRegTypeSz, SzData(L"C:\\App\\app.exe"));
  Set(reg, HKCU, k, L"a\"b", kRegTypeSz, SzData(L"quote \" and \\ slash"));
  Set(reg, HKCU, k, L"d10", kRegTypeDword, Bytes({10, 0, 0, 0}));
  Set(reg, HKCU, k, L"dmax", kRegTypeDword, Bytes({255, 255, 255, 255}));
  // One byte where a DWORD has four: the dword: form would need padding and lose the length, so
  // this has to travel as a hex(4) list.
  Set(reg, HKCU, k, L"dshort", kRegTypeDword, Bytes({7}));
  Set(reg, HKCU, k, L"exp", kRegTypeExpandSz, SzData(L"%SystemRoot%\\x"));
  // UTF-16LE units a, NUL, b, NUL, NUL: two strings, each with its terminator, then the NUL that
  // ends the list.
  Set(reg, HKCU, k, L"multi", kRegTypeMultiSz, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
  Set(reg, HKCU, k, L"q", kRegTypeQword, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  Set(reg, HKCU, k, L"emptybin", kRegTypeBinary, "");
  Set(reg, HKCU, k, L"emptynone", kRegTypeNone, "");
  // Forty bytes do not fit on one line of a hex list, so the importer has to join a continuation
  // line to get them back.
  Set(reg, HKCU, k, L"bin40", kRegTypeBinary, std::string(40, '\x7f'));
  Set(reg, HKCU, k, L"long", kRegTypeSz, SzData(std::wstring(3000, L'z')));
  Set(reg, HKCU, k, L"crlf", kRegTypeSz, SzData(L"line1\r\nline2"));
  Set(reg, HKCU, k, L"name\nwith LF", kRegTypeSz, SzData(L"v"));
  // Units a, NUL, b, NUL. Quoted text would end at the first NUL and lose the b.
  Set(reg, HKCU, k, L"innernul", kRegTypeSz, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0}));
  // Three bytes are one and a half UTF-16 units, so no text can stand for them. The next value has
  // whole units but no terminator, which quoted text would add on import.
  Set(reg, HKCU, k, L"odd", kRegTypeSz, Bytes({'a', 0, 'b'}));
  Set(reg, HKCU, k, L"noterm", kRegTypeSz, Bytes({'a', 0}));
  // U+1F600 lies outside the BMP and takes two UTF-16 units, D83D DE00, so a surrogate pair is
  // tested in both the name and the data.
  Set(reg, HKCU, k, L"astral \U0001F600", kRegTypeSz, SzData(L"\U0001F600"));
  // The type number needs more than 16 bits, so neither side may narrow it.
  Set(reg, HKCU, k, L"bigtype", 0x20000, Bytes({1}));
  // Sub comes into being as a parent without values of its own, and still counts as a key in the
  // export.
  Set(reg, HKCU, k + L"\\Sub\\Deeper", L"x", kRegTypeDword, Bytes({1, 0, 0, 0}));
  // A key without values or subkeys survives the round trip just by its header line.
  RegStoreKeyPtr empty;
  ASSERT_EQ(reg.CreateKey(HKCU, k + L"\\EmptyKey", empty), kRegOk);
}

// Runs one export with a fresh exporter and returns the raw file bytes, BOM included in the
// Unicode form. The code page 1252 matters to the Ansi form. A report passed in is overwritten, so
// one variable can serve several exports.
std::string ExportText(RegistryStore& reg, const std::wstring& key, RegExportReport* report = nullptr,
                       RegTextForm form = RegTextForm::Unicode) {
  TMemoryStream out;
  RegTextExporter ex(reg, out, form, 1252);
  RegExportReport r = ex.ExportKey(key);
  if (report) *report = r;
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Walks both trees in step and compares by position, so a different order of values or subkeys
// fails as well. The names of the two starting nodes are not compared. The path grows with each
// level, so a failure names the key it was found in.
void ExpectSameTree(const MemRegistry::Node& a, const MemRegistry::Node& b, const std::string& where) {
  // Has to be an ASSERT: the loop indexes both lists by the size of the first, and would read past
  // the end of a shorter second one.
  ASSERT_EQ(a.values.size(), b.values.size()) << where;
  for (size_t i = 0; i < a.values.size(); ++i) {
    EXPECT_EQ(a.values[i].name, b.values[i].name) << where;
    EXPECT_EQ(a.values[i].type, b.values[i].type) << where << " " << WideToUtf8(a.values[i].name);
    EXPECT_EQ(a.values[i].data, b.values[i].data) << where << " " << WideToUtf8(a.values[i].name);
  }
  ASSERT_EQ(a.keys.size(), b.keys.size()) << where;
  for (size_t i = 0; i < a.keys.size(); ++i) {
    EXPECT_EQ(a.keys[i]->name, b.keys[i]->name) << where;
    ExpectSameTree(*a.keys[i], *b.keys[i], where + "\\" + WideToUtf8(a.keys[i]->name));
  }
}

TEST(RegTextRoundTrip, UnicodeExportImportsBackByteForByte) {
  MemRegistry src;
  Fill(src);
  RegExportReport report;
  // The short root name is expanded to HKEY_CURRENT_USER in the headers, which is why the later
  // export under the long name can give an identical file.
  std::string file = ExportText(src, L"HKCU\\Software\\Round", &report);
  EXPECT_TRUE(report.Complete());

  MemRegistry dst;
  RegImportCounts counts = dst.LoadRegText(file);
  EXPECT_EQ(counts.rejected, 0);
  EXPECT_EQ(counts.failed, 0);
  // Round, Sub, Sub\Deeper and EmptyKey: one for each header in the file.
  EXPECT_EQ(counts.keys, 4);
  ExpectSameTree(*src.FindKey(HKCU, L"Software\\Round"), *dst.FindKey(HKCU, L"Software\\Round"), "Round");
  // And the second export is the same file.
  EXPECT_EQ(ExportText(dst, L"HKEY_CURRENT_USER\\Software\\Round"), file);
}

// The accented letters used here all exist in code page 1252. Export and import must be given the
// same page, or the bytes would be read back as other characters.
TEST(RegTextRoundTrip, AnsiFormKeepsWhatTheCodePageHolds) {
  MemRegistry src;
  Set(src, HKLM, L"Soft\\Caf\u00e9", L"\u00e9", kRegTypeSz, SzData(L"na\u00efve"));
  Set(src, HKLM, L"Soft\\Caf\u00e9", L"exp", kRegTypeExpandSz, SzData(L"%Windir%\\\u00e9"));
  Set(src, HKLM, L"Soft\\Caf\u00e9", L"multi", kRegTypeMultiSz, Bytes({'a', 0, 0, 0, 0, 0}));
  // DWORD data is little-endian, so these bytes read as the number 04030201 and must come back in
  // the order 1, 2, 3, 4.
  Set(src, HKLM, L"Soft\\Caf\u00e9", L"d", kRegTypeDword, Bytes({1, 2, 3, 4}));
  std::string file = ExportText(src, L"HKLM\\Soft", nullptr, RegTextForm::Ansi);
  // Eight letters plus CR LF make the ten bytes compared. Starting at offset 0 also shows that no
  // BOM comes first in this form.
  EXPECT_EQ(file.substr(0, 10), "REGEDIT4\r\n");
  MemRegistry dst;
  RegImportCounts counts = ImportRegText(dst, file, 1252);
  EXPECT_EQ(counts.rejected, 0);
  ExpectSameTree(*src.FindKey(HKLM, L"Soft"), *dst.FindKey(HKLM, L"Soft"), "Soft");
}

// Values are set as b, A, _ and expected as _, A, b. That is the order of lower-cased names: "_"
// is 5F and "a" is 61, while upper-case "A" (41) would come before "_". Subkeys are written depth
// first, so Sub1\Leaf comes before sub2.
TEST(RegTextExporter, FileLayoutAndEnumerationOrder) {
  MemRegistry reg;
  Set(reg, HKCU, L"T", L"b", kRegTypeDword, Bytes({2, 0, 0, 0}));
  Set(reg, HKCU, L"T", L"A", kRegTypeDword, Bytes({1, 0, 0, 0}));
  Set(reg, HKCU, L"T", L"_", kRegTypeDword, Bytes({3, 0, 0, 0}));
  Set(reg, HKCU, L"T\\sub2", L"", kRegTypeSz, SzData(L"2"));
  Set(reg, HKCU, L"T\\Sub1", L"", kRegTypeSz, SzData(L"1"));
  RegStoreKeyPtr k;
  reg.CreateKey(HKCU, L"T\\Sub1\\Leaf", k);
  // The caller's spelling of the path is kept in the headers.
  EXPECT_EQ(TextOfUtf16File(ExportText(reg, L"HKEY_CURRENT_USER\\t")),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n[HKEY_CURRENT_USER\\t]\r\n"
            "\"_\"=dword:00000003\r\n\"A\"=dword:00000001\r\n\"b\"=dword:00000002\r\n"
            "\r\n[HKEY_CURRENT_USER\\t\\Sub1]\r\n@=\"1\"\r\n"
            "\r\n[HKEY_CURRENT_USER\\t\\Sub1\\Leaf]\r\n"
            "\r\n[HKEY_CURRENT_USER\\t\\sub2]\r\n@=\"2\"\r\n"
            "\r\n");
}

TEST(RegTextExporter, ItemListsBlocksAndResults) {
  MemRegistry reg;
  Set(reg, HKCU, L"Whole", L"w", kRegTypeDword, Bytes({1, 0, 0, 0}));
  Set(reg, HKCU, L"Whole\\Child", L"c", kRegTypeDword, Bytes({2, 0, 0, 0}));
  Set(reg, HKLM, L"Vals", L"one", kRegTypeSz, SzData(L"1"));
  Set(reg, HKLM, L"Vals", L"two", kRegTypeSz, SzData(L"2"));
  Set(reg, HKLM, L"Vals", L"", kRegTypeSz, SzData(L"d"));
  RegStoreKeyPtr k;
  reg.CreateKey(HKLM, L"Locked", k);
  // The key exists but cannot be read, which must be told apart from a key that is not there.
  reg.SetDenied(HKLM, L"Locked", true);

  // Each entry is a key path, a flag for the whole key, and a value name used when the flag is
  // false. An empty name with a false flag means the default value.
  const std::vector<RegExportItem> items = {
      {L"HKEY_CURRENT_USER\\Whole", true, L""},
      {L"HKEY_CURRENT_USER\\Whole", true, L""},  // written once
      {L"HKEY_LOCAL_MACHINE\\Vals", false, L"one"},
      {L"HKEY_LOCAL_MACHINE\\Vals", false, L"two"},  // joins the block above
      {L"HKEY_LOCAL_MACHINE\\Vals", true, L""},      // a whole key: its own block
      {L"HKEY_LOCAL_MACHINE\\Vals", false, L""},     // after a whole key: a new block
      {L"HKEY_LOCAL_MACHINE\\Gone", true, L""},
      {L"HKEY_LOCAL_MACHINE\\Vals", false, L"none"},
      {L"HKEY_LOCAL_MACHINE\\Locked", true, L""},
      {L"HKEY_NOWHERE\\X", true, L""},
  };
  // All names and data are ASCII, so both forms must give the same text after the head line.
  for (RegTextForm form : {RegTextForm::Unicode, RegTextForm::Ansi}) {
    TMemoryStream out;
    RegTextExporter ex(reg, out, form);
    RegExportReport report = ex.ExportItems(items);
    std::string bytes(out.Bytes().begin(), out.Bytes().end());
    std::string text = form == RegTextForm::Unicode ? TextOfUtf16File(bytes) : bytes;
    std::string head = form == RegTextForm::Unicode ? "Windows Registry Editor Version 5.00" : "REGEDIT4";
    EXPECT_EQ(text, head +
                        "\r\n"
                        "\r\n[HKEY_CURRENT_USER\\Whole]\r\n\"w\"=dword:00000001\r\n"
                        "\r\n[HKEY_CURRENT_USER\\Whole\\Child]\r\n\"c\"=dword:00000002\r\n"
                        "\r\n[HKEY_LOCAL_MACHINE\\Vals]\r\n\"one\"=\"1\"\r\n\"two\"=\"2\"\r\n"
                        "\r\n[HKEY_LOCAL_MACHINE\\Vals]\r\n@=\"d\"\r\n\"one\"=\"1\"\r\n\"two\"=\"2\"\r\n"
                        "\r\n[HKEY_LOCAL_MACHINE\\Vals]\r\n@=\"d\"\r\n"
                        "\r\n");
    using R = RegItemResult;
    // One result per item, in list order. The repeated key counts as exported though it adds no
    // text, and an unknown root is reported like a missing key. The four failed items leave no
    // header behind.
    EXPECT_EQ(report.items,
              (std::vector<R>{R::Exported, R::Exported, R::Exported, R::Exported, R::Exported, R::Exported,
                              R::KeyMissing, R::ValueMissing, R::Unreadable, R::KeyMissing}));
    EXPECT_FALSE(report.Complete());
  }
}

TEST(RegTextExporter, UnreadableSubkeyMakesTheItemPartial) {
  MemRegistry reg;
  Set(reg, HKCU, L"P\\Open", L"v", kRegTypeDword, Bytes({1, 0, 0, 0}));
  Set(reg, HKCU, L"P\\Shut", L"v", kRegTypeDword, Bytes({1, 0, 0, 0}));
  reg.SetDenied(HKCU, L"P\\Shut", true);
  RegExportReport report;
  std::string text = TextOfUtf16File(ExportText(reg, L"HKCU\\P", &report));
  // One unreadable subkey marks the whole item, even though P\Open was written.
  EXPECT_EQ(report.items, std::vector<RegItemResult>{RegItemResult::Unreadable});
  EXPECT_EQ(report.unreadableParts, 1);
  ASSERT_EQ(report.unreadable.size(), 1u);
  // An unreadable subkey is recorded as its parent's path plus its own name, not as one joined
  // path.
  EXPECT_EQ(report.unreadable[0].key, L"HKEY_CURRENT_USER\\P");
  EXPECT_EQ(report.unreadable[0].name, L"Shut");
  EXPECT_EQ(report.unreadable[0].error, kRegAccessDenied);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\P\\Open]"), std::string::npos);
  EXPECT_EQ(text.find("Shut"), std::string::npos);

  // A missing key gets no header at all.
  text = TextOfUtf16File(ExportText(reg, L"HKCU\\Missing", &report));
  EXPECT_EQ(text, "Windows Registry Editor Version 5.00\r\n\r\n");
  EXPECT_EQ(report.items, std::vector<RegItemResult>{RegItemResult::KeyMissing});
}

// A name holding a NUL cannot be carried by .reg text (a NUL ends a name
// there): it is named as an unreadable part, the rest of the key is written,
// and no text holds a NUL or a name cut short.
TEST(RegTextExporter, NamesHoldingANulAreReportedNotWritten) {
  using namespace std::string_literals;
  MemRegistry reg;
  Set(reg, HKCU, L"N", L"Victim", kRegTypeDword, Bytes({1, 0, 0, 0}));
  // The s suffix keeps the characters after the NUL. Cut short, this name would be a second
  // "Victim" holding 2, and an import would overwrite the real value 1.
  Set(reg, HKCU, L"N", L"Victim\0x"s, kRegTypeDword, Bytes({2, 0, 0, 0}));
  // The path is joined from pieces with the s suffix because a plain literal would end at the NUL.
  // The middle key's name is a single NUL, so the key below it cannot be written either.
  Set(reg, HKCU, L"N\\"s + L"\0"s + L"\\deep", L"v", kRegTypeDword, Bytes({3, 0, 0, 0}));
  Set(reg, HKCU, L"N\\Kept", L"v", kRegTypeDword, Bytes({4, 0, 0, 0}));
  RegExportReport report;
  const std::string text = TextOfUtf16File(ExportText(reg, L"HKCU\\N", &report));
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n[HKEY_CURRENT_USER\\N]\r\n\"Victim\"=dword:00000001\r\n"
            "\r\n[HKEY_CURRENT_USER\\N\\Kept]\r\n\"v\"=dword:00000004\r\n"
            "\r\n");
  EXPECT_EQ(report.items, std::vector<RegItemResult>{RegItemResult::Unreadable});
  // The value and the subkey, in that order. The key "deep" below the bad name gets no entry of
  // its own.
  ASSERT_EQ(report.unreadable.size(), 2u);
  for (const auto& part : report.unreadable) EXPECT_EQ(part.error, kRegInvalidName);
  EXPECT_EQ(report.unreadable[0].name, L"Victim\0x"s);
  EXPECT_EQ(report.unreadable[1].name, L"\0"s);
}

// Cancels the export's job once a few values were read, as the Cancel
// button would in the middle of an export.
class StoppingRegistry : public MemRegistry {
 public:
  // The test passes this same job to the exporter, so a cancel made during a read reaches the
  // running export.
  TJobContext job;
  long EnumValue(RegStoreKey& key, uint32_t index, std::wstring& name, uint32_t& type, std::string& data) override {
    // Cancels on the third read but still returns that value, so the exporter gets the cancel
    // together with good data.
    if (++calls_ == 3) job.Cancel();
    return MemRegistry::EnumValue(key, index, name, type, data);
  }

 private:
  int calls_ = 0;
};

TEST(RegTextExporter, StoppedExportStillEndsTheFile) {
  StoppingRegistry reg;
  for (int i = 0; i < 5; ++i) Set(reg, HKCU, L"S\\k" + std::to_wstring(i), L"v", kRegTypeDword, Bytes({1, 0, 0, 0}));
  for (wchar_t c : std::wstring(L"abcdef"))
    Set(reg, HKCU, L"S", std::wstring(1, c), kRegTypeDword, Bytes({1, 0, 0, 0}));
  TMemoryStream out;
  RegTextExporter ex(reg, out, RegTextForm::Unicode, reg.job);
  RegExportReport report = ex.ExportKey(L"HKCU\\S");
  EXPECT_TRUE(report.stopped);
  EXPECT_FALSE(report.Complete());
  std::string text = TextOfUtf16File(std::string(out.Bytes().begin(), out.Bytes().end()));
  // Values a and b were read before the cancel and c along with it, so three lines are written.
  // The values d to f and the subkeys k0 to k4 are missing, yet the closing blank line is there.
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n"
            "\"a\"=dword:00000001\r\n\"b\"=dword:00000001\r\n\"c\"=dword:00000001\r\n\r\n");
}

TEST(RegTextExporter, WholeRegistryHasUsersThenMachine) {
  MemRegistry reg;
  Set(reg, kRegRootUsers, L".DEFAULT", L"u", kRegTypeDword, Bytes({1, 0, 0, 0}));
  Set(reg, HKLM, L"SOFTWARE", L"m", kRegTypeDword, Bytes({2, 0, 0, 0}));
  // HKEY_CURRENT_USER is a view of one user's key below HKEY_USERS, so a whole export leaves it
  // out instead of writing the same data twice.
  Set(reg, HKCU, L"NotInIt", L"c", kRegTypeDword, Bytes({3, 0, 0, 0}));
  TMemoryStream out;
  RegTextExporter ex(reg, out, RegTextForm::Unicode);
  RegExportReport report = ex.ExportAll();
  EXPECT_TRUE(report.Complete());
  EXPECT_EQ(TextOfUtf16File(std::string(out.Bytes().begin(), out.Bytes().end())),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n[HKEY_USERS]\r\n\r\n[HKEY_USERS\\.DEFAULT]\r\n\"u\"=dword:00000001\r\n"
            "\r\n[HKEY_LOCAL_MACHINE]\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"m\"=dword:00000002\r\n"
            "\r\n");
}

// Export and import pump through their job at most every 40 ms of the job's
// clock, here a manual one that moves 10 ms a step: a window stays alive
// through a long job without the job spending its time pumping.
TEST(RegTextJob, ExportAndImportPumpEveryFortyMillisecondsOfTheJobsClock) {
  MemRegistry reg;
  for (int i = 0; i < 100; ++i) Set(reg, HKCU, L"P", L"v" + std::to_wstring(i), kRegTypeDword, Bytes({1, 0, 0, 0}));
  TMemoryStream exported;
  std::string text;
  // The order matters: the export run fills the text that the import run reads.
  for (const char* engine : {"export", "import"}) {
    SCOPED_TRACE(engine);
    TManualClock clock;
    TJobContext job;
    job.SetClock(clock);
    int64_t steps = 0;
    // Time moves just when progress is reported, 10 ms a step, so the pump times depend on the
    // step count and not on the speed of the machine.
    job.SetProgressSink([&](int64_t, int64_t) {
      ++steps;
      clock.Advance(10);
    });
    std::vector<uint64_t> pumps;
    job.SetPump([&] { pumps.push_back(clock.NowMs()); });
    if (std::string(engine) == "export") {
      RegTextExporter ex(reg, exported, RegTextForm::Unicode, job);
      EXPECT_TRUE(ex.ExportKey(L"HKCU\\P").Complete());
      text.assign(exported.Bytes().begin(), exported.Bytes().end());
    } else {
      MemRegistry target;
      EXPECT_EQ(ImportRegText(target, text, job).values, 100);
    }
    ASSERT_GE(steps, 100);
    // With 100 steps the clock reaches 1000 ms, which gives 25 pumps. The integer division drops a
    // last stretch shorter than 40 ms.
    EXPECT_EQ(static_cast<int64_t>(pumps.size()), steps * 10 / 40);
    for (size_t i = 1; i < pumps.size(); ++i) EXPECT_EQ(pumps[i] - pumps[i - 1], 40u);
  }
}

}  // namespace
