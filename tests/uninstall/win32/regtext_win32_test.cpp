// The .reg export and import against the real registry (the Wine prefix).
#include <windows.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "base/stream.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/reg_text_exporter.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "testkit/registry_names.h"
#include "tests/uninstall/regtext_test_util.h"
#include "uninstall/win32/reg_file.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace {

// Numeric root id that the store's calls take; the plain API calls below pass HKEY_CURRENT_USER
// instead.
constexpr uint32_t HKCU = kRegRootCurrentUser;

// A scratch key under HKCU and a scratch folder, both removed afterwards.
class RegTextWin32 : public ::testing::Test {
 protected:
  // Test name and process id together keep two tests, or two runs at the same time, off each
  // other's key and folder. The tree is also deleted up front, so values left under the same path
  // cannot be mistaken for this test's own.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = L"Software\\TwRegTextTest\\" + Utf8ToWide(info->name()) + L"_" + std::to_wstring(GetCurrentProcessId());
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    dir_ = std::filesystem::path(tmp) /
           (L"twregtext_" + std::to_wstring(GetCurrentProcessId()) + L"_" + Utf8ToWide(info->name()));
    std::filesystem::create_directories(dir_);
    store_.DeleteKeyTree(HKCU, path_);
  }
  void TearDown() override {
    store_.DeleteKeyTree(HKCU, path_);
    std::error_code ec;
    // The error_code overload does not throw, so a file that is still held cannot turn a passed
    // test into a failed one.
    std::filesystem::remove_all(dir_, ec);
  }

  // Stores the bytes exactly as given, through the plain API and not the store under test. An
  // empty sub means the scratch key itself, and missing levels such as Sub in Sub\Deep are created
  // on the way. A failed ASSERT here leaves only this helper, not the calling test.
  void Set(const std::wstring& sub, const std::wstring& name, DWORD type, const std::string& data) {
    HKEY h = nullptr;
    std::wstring p = sub.empty() ? path_ : path_ + L"\\" + sub;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // A non-zero guard after the data, or a string without terminator gets
    // one added (the registry takes a NUL after the data for a forgotten one).
    std::string guarded = data + "\xFF\xFF";
    // The size passed is that of data alone, so the guard is in memory behind the value but is
    // never stored: {'a', 0} goes in as 2 bytes.
    EXPECT_EQ(RegSetValueExW(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(guarded.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }

  // Raw type and bytes through the plain API, "missing" when absent.
  std::string Raw(const std::wstring& sub, const std::wstring& name) {
    HKEY h = nullptr;
    std::wstring p = sub.empty() ? path_ : path_ + L"\\" + sub;
    // A key that cannot be opened and a value that is absent give different texts, so a test can
    // tell which of the two is gone.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "missing key";
    DWORD type = 0, size = 0;
    // Asked without a buffer first to learn the size, then again with one of that size. The type
    // is put in front of the bytes, so a DWORD of 10 reads as "4:" followed by 0A 00 00 00, and a
    // changed type fails the comparison as well as changed data.
    LONG rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (rc == ERROR_SUCCESS)
      rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return "missing";
    return std::to_string(type) + ":" + data.substr(0, size);
  }

  std::wstring File(const wchar_t* name) const { return (dir_ / name).wstring(); }
  std::wstring KeyText() const { return L"HKEY_CURRENT_USER\\" + path_; }

  guard::TRegistryDoorStore store_;
  std::wstring path_;
  std::filesystem::path dir_;
};

TEST_F(RegTextWin32, ExportDeleteImportRestoresEveryByte) {
  // Rows are chosen for what a text form loses easily: a NUL inside a string, an odd count of 3
  // bytes, a missing terminator, a multi-string without its closing NUL, a line break in the data,
  // and zero-length values whose type is all they have.
  struct V {
    const wchar_t* sub;
    const wchar_t* name;
    DWORD type;
    std::string data;
  } values[] = {
      {L"", L"", REG_SZ, SzData(L"C:\\App\\app.exe")},
      {L"", L"inner nul", REG_SZ, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0})},
      {L"", L"odd", REG_SZ, Bytes({'a', 0, 'b'})},
      {L"", L"no terminator", REG_SZ, Bytes({'a', 0})},
      {L"", L"multi without end", REG_MULTI_SZ, Bytes({'a', 0, 0, 0})},
      {L"", L"crlf", REG_SZ, SzData(L"1\r\n2")},
      {L"", L"dword", REG_DWORD, Bytes({10, 0, 0, 0})},
      {L"", L"q", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {L"", L"empty", REG_BINARY, ""},
      {L"", L"none", REG_NONE, ""},
      {L"", L"exp", REG_EXPAND_SZ, SzData(L"%TEMP%\\x")},
      {L"Sub\\Deep", L"m", REG_MULTI_SZ, Bytes({'x', 0, 0, 0, 0, 0})},
  };
  for (const auto& v : values) Set(v.sub, v.name, v.type, v.data);

  TCancelFlag stop;
  RegFileProgress progress;
  // Neither sub nor dir exists yet, so the export has to make both folders before it can write.
  RegExportResult ex = ExportRegistryToFile(KeyText(), File(L"sub\\dir\\backup.reg"), true, nullptr, stop, &progress);
  ASSERT_EQ(ex.status, RegExportStatus::Done) << WideToUtf8(ex.error);
  EXPECT_GT(progress.counter, 0);

  // With the whole tree gone, whatever the import brings back can only have come from the file.
  ASSERT_EQ(store_.DeleteKeyTree(HKCU, path_), ERROR_SUCCESS);
  EXPECT_EQ(Raw(L"", L""), "missing key");

  RegImportResult im = ImportRegFile(File(L"sub\\dir\\backup.reg"), nullptr, &progress);
  EXPECT_TRUE(im.Complete());
  // The scratch key, Sub and Sub\Deep. Sub holds no value of its own and still counts.
  EXPECT_EQ(im.counts.keys, 3);
  EXPECT_EQ(im.counts.values, 12);
  // The same progress object served the export before, so this also shows that the import leaves
  // counter and total matching for its own run.
  EXPECT_EQ(progress.counter, progress.total);
  for (const auto& v : values)
    EXPECT_EQ(Raw(v.sub, v.name), std::to_string(v.type) + ":" + v.data) << WideToUtf8(v.name);
}

TEST_F(RegTextWin32, FailuresAreReported) {
  Set(L"", L"v", REG_DWORD, Bytes({1, 0, 0, 0}));
  TCancelFlag stop;
  // Set beforehand to show that a stale cancel does not stop a new export. The flag is checked
  // after a run that failed, so it has to be cleared on that path too.
  stop = true;  // cleared by the export
  // A folder that cannot be made (its parent is a file) leaves nothing behind.
  { TFileStream f(File(L"plain"), TFileStream::Mode::Create); }
  RegExportResult ex = ExportRegistryToFile(KeyText(), File(L"plain\\x\\b.reg"), true, nullptr, stop);
  EXPECT_EQ(ex.status, RegExportStatus::FileError);
  EXPECT_FALSE(stop);

  // The flag tells a key (true) from a value (false). One item exists, one value is absent and one
  // key is absent.
  std::vector<RegExportItem> items = {
      {KeyText(), false, L"v"}, {KeyText(), false, L"gone"}, {KeyText() + L"\\Missing", true, L""}};
  ex = ExportRegistryToFile(L"-", File(L"items.reg"), true, &items, stop);
  // One exported item out of three is enough for Partial instead of an error. The results keep the
  // order of the list, so a caller can match them by index.
  EXPECT_EQ(ex.status, RegExportStatus::Partial);
  EXPECT_EQ(ex.report.items, (std::vector<RegItemResult>{RegItemResult::Exported, RegItemResult::ValueMissing,
                                                         RegItemResult::KeyMissing}));

  RegImportResult im = ImportRegFile(File(L"no such file.reg"));
  EXPECT_FALSE(im.opened);
  EXPECT_FALSE(im.Complete());
}

TEST_F(RegTextWin32, Regedit4ExpandStringIsConverted) {
  // In the REGEDIT4 form hex(2) holds one byte per character. The 13 bytes here, terminator
  // included, have to become 26 bytes of UTF-16 in the registry.
  std::string file = "REGEDIT4\r\n\r\n[" + WideToUtf8(KeyText()) +
                     "]\r\n\"x\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,00\r\n\"s\"=\"plain\"\r\n";
  {
    // The block ends the stream's life before the import opens the same file.
    TFileStream f(File(L"a4.reg"), TFileStream::Mode::Create);
    f.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  }
  RegImportResult im = ImportRegFile(File(L"a4.reg"));
  EXPECT_TRUE(im.Complete());
  // The variable name is stored as text and not expanded; type 2 is REG_EXPAND_SZ.
  EXPECT_EQ(Raw(L"", L"x"), "2:" + SzData(L"%SystemRoot%"));
  EXPECT_EQ(Raw(L"", L"s"), "1:" + SzData(L"plain"));
}

TEST_F(RegTextWin32, ThirtyTwoBitViewIsExportedFromItsOwnView) {
  HKEY h = nullptr;
  // This key is under HKEY_LOCAL_MACHINE, outside path_, so TearDown does not remove it; the test
  // deletes it itself further down. Creating it needs write access to that root.
  std::wstring p = L"Software\\TwRegTextTest32_" + std::to_wstring(GetCurrentProcessId());
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, p.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &h, nullptr),
      ERROR_SUCCESS);
  // Little-endian bytes of 5, which the export has to write as dword:00000005.
  RegSetValueExW(h, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\x05\0\0\0"), 4);
  RegCloseKey(h);

  TCancelFlag stop;
  RegExportResult in32 =
      ExportRegistryToFile(L"HKLM\\" + p, File(L"v32.reg"), true, nullptr, stop, nullptr, TRegistry::View::Reg32);
  RegExportResult in64 =
      ExportRegistryToFile(L"HKLM\\" + p, File(L"v64.reg"), true, nullptr, stop, nullptr, TRegistry::View::Reg64);
  // Deleted through a store of the same 32-bit view that it was created in, and before the checks,
  // so that a failing one does not leave the key behind.
  guard::TRegistryDoorStore(TRegistry::View::Reg32).DeleteKeyTree(kRegRootLocalMachine, p);
  EXPECT_EQ(in32.status, RegExportStatus::Done);
  // The same path seen from the 64-bit view does not exist, which shows that the view argument
  // reaches the lookup.
  EXPECT_EQ(in64.report.items, std::vector<RegItemResult>{RegItemResult::KeyMissing});
  TMemoryStream m;
  m.LoadFromFile(File(L"v32.reg"));
  std::string text = TextOfUtf16File(std::string(m.Bytes().begin(), m.Bytes().end()));
  EXPECT_NE(text.find("\"v\"=dword:00000005"), std::string::npos);
}

}  // namespace

namespace {

// A key thousands of levels deep in the real registry: the export walks it
// with its keys open one per level (the store's buffers are shared, not per
// key), writes every level, and the key tree is deleted again without
// recursion.
TEST_F(RegTextWin32, KeyThousandsOfLevelsDeepExportsWhole) {
  constexpr int kDepth = 2000;
  HKEY top = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &top, nullptr),
            ERROR_SUCCESS);
  // Holds one handle at a time: each new child replaces its parent here, so the loop does not pile
  // up 2000 open keys.
  fw::RegKey parent(top);
  for (int i = 0; i < kDepth; ++i) {
    HKEY child = nullptr;
    // Each level is created relative to the one above, so no call has to take the whole path of
    // some 4000 characters.
    ASSERT_EQ(RegCreateKeyExW(parent.Get(), L"k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    parent.Reset(child);
  }
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(parent.Get(), L"bottom", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_SUCCESS);
  parent.Reset();

  TCancelFlag stop;
  // Passing false gives text with one byte per character here, so the file can be compared as
  // plain bytes below.
  RegExportResult ex = ExportRegistryToFile(KeyText(), File(L"deep.reg"), false, nullptr, stop);
  EXPECT_EQ(ex.status, RegExportStatus::Done);
  TMemoryStream file;
  file.LoadFromFile(File(L"deep.reg"));
  std::string text(file.Bytes().begin(), file.Bytes().end());
  // Builds the header of the deepest key, the scratch path followed by 2000 times "\k", and the
  // one value under it. That key is written last, so the file must end with exactly this text.
  std::string deepest = WideToUtf8(L"[" + KeyText());
  for (int i = 0; i < kDepth; ++i) deepest += "\\k";
  deepest += "]\r\n\"bottom\"=dword:00000001\r\n\r\n";
  // Without this stop a short file would make the subtraction below wrap around, and substr would
  // throw.
  ASSERT_GE(text.size(), deepest.size());
  EXPECT_EQ(text.substr(text.size() - deepest.size()), deepest);

  EXPECT_EQ(store_.DeleteKeyTree(HKCU, path_), ERROR_SUCCESS);
  EXPECT_EQ(Raw(L"", L"bottom"), "missing key");
}

}  // namespace

namespace {

// What a key holds: "k:NAME" per subkey, "v:NAME" per value, names whole.
std::set<std::wstring> Held(const std::wstring& path) {
  // A set makes the order of enumeration irrelevant, and the prefixes keep a key and a value of
  // the same name apart. Only one level is listed, not what lies below the subkeys.
  std::set<std::wstring> out;
  for (const std::wstring& n : testkit::RegNames(HKEY_CURRENT_USER, path, true)) out.insert(L"k:" + n);
  for (const std::wstring& n : testkit::RegNames(HKEY_CURRENT_USER, path, false)) out.insert(L"v:" + n);
  return out;
}

}  // namespace

// The store takes every name whole: the key "<NUL>x" and the value
// "Victim<NUL>x" are themselves in every call, never the parent key or the
// value "Victim". The .reg text cannot carry such a name, so an export of a
// key holding one says so, and no removal would take it for backed up.
TEST_F(RegTextWin32, NamesHoldingANulAreActedOnWholeAndNotExported) {
  using namespace std::string_literals;
  // The s suffix keeps the full length: L"\0x"s has two characters, while the bare literal would
  // end at its NUL and give an empty string.
  const std::wstring nulKey = path_ + L"\\" + L"\0x"s;
  const std::wstring victim = L"Victim\0x"s;
  RegStoreKeyPtr top, nul, sibling;
  ASSERT_EQ(store_.CreateKey(HKCU, path_, top), kRegOk);
  ASSERT_EQ(store_.SetValue(*top, L"Victim", REG_SZ, SzData(L"keep")), kRegOk);
  ASSERT_EQ(store_.SetValue(*top, victim, REG_SZ, SzData(L"other")), kRegOk);
  // Creates a second NUL-named key below the first, so that the tree deletion at the end has to go
  // through such a name as well.
  ASSERT_EQ(store_.CreateKey(HKCU, nulKey + L"\\" + L"\0"s, nul), kRegOk);
  // The key exists by now, so this call opens it, and the handle moves up from its child to nulKey
  // itself. "inner" then lands there.
  ASSERT_EQ(store_.CreateKey(HKCU, nulKey, nul), kRegOk);
  ASSERT_EQ(store_.SetValue(*nul, L"inner", REG_SZ, SzData(L"below")), kRegOk);
  ASSERT_EQ(store_.CreateKey(HKCU, path_ + L"\\sibling", sibling), kRegOk);
  EXPECT_EQ(Held(path_), (std::set<std::wstring>{L"k:" + L"\0x"s, L"k:sibling", L"v:Victim", L"v:" + victim}));

  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(store_.QueryValue(*top, victim, type, data), kRegOk);
  // Cut at the NUL, the name would have found "Victim" and returned "keep".
  EXPECT_EQ(data, SzData(L"other"));
  RegStoreKeyPtr opened, sub;
  ASSERT_EQ(store_.OpenKey(HKCU, nulKey, opened), kRegOk);
  EXPECT_EQ(store_.QueryValue(*opened, L"inner", type, data), kRegOk);
  // "Victim" exists in the parent only, so not finding it proves that the opened key is not the
  // parent.
  EXPECT_EQ(store_.QueryValue(*opened, L"Victim", type, data), kRegNotFound);
  ASSERT_EQ(store_.OpenSubKey(*top, L"\0x"s, sub), kRegOk);
  EXPECT_EQ(store_.QueryValue(*sub, L"inner", type, data), kRegOk);
  EXPECT_EQ(store_.OpenSubKey(*top, L"\0y"s, sub), kRegNotFound);
  // An empty subkey name must not open the key itself, which is what a name cut at a leading NUL
  // would turn into.
  EXPECT_EQ(store_.OpenSubKey(*top, L"", sub), kRegNotFound);
  EXPECT_EQ(store_.OpenKey(HKCU, path_ + L"\\" + L"\0y"s, sub), kRegNotFound);

  // Exported: the key and what it can carry; the rest named as unreadable.
  TMemoryStream out;
  RegTextExporter exporter(store_, out, RegTextForm::Unicode);
  const RegExportReport report = exporter.ExportKey(KeyText());
  EXPECT_FALSE(report.Complete());
  // The key and the value directly under the scratch key. What lies below the NUL-named key adds
  // nothing to the count.
  EXPECT_EQ(report.unreadableParts, 2);
  std::set<std::wstring> parts;
  for (const auto& p : report.unreadable) {
    EXPECT_EQ(p.error, kRegInvalidName);
    parts.insert(p.name);
  }
  EXPECT_EQ(parts, (std::set<std::wstring>{L"\0x"s, victim}));
  const std::wstring text =
      DecodeUtf16LE(std::string(reinterpret_cast<const char*>(out.Memory()) + 2, static_cast<size_t>(out.Size()) - 2));
  EXPECT_EQ(text.find(L'\0'), std::wstring::npos);
  EXPECT_NE(text.find(L"\"Victim\"=\"keep\""), std::wstring::npos);
  // The sibling is still written, so one name that cannot be exported does not end the walk.
  EXPECT_NE(text.find(L"\\sibling]"), std::wstring::npos);
  std::vector<RegExportItem> items = {{RegKeyText(HKCU, nulKey), true, L""}, {KeyText(), false, victim}};
  TMemoryStream out2;
  RegTextExporter itemExporter(store_, out2, RegTextForm::Unicode);
  // Both exist, so the answer has to be Unreadable and not KeyMissing or ValueMissing.
  EXPECT_EQ(itemExporter.ExportItems(items).items,
            (std::vector<RegItemResult>{RegItemResult::Unreadable, RegItemResult::Unreadable}));

  EXPECT_EQ(store_.DeleteValue(*top, victim), kRegOk);
  EXPECT_EQ(store_.DeleteKeyTree(HKCU, nulKey), kRegOk);
  EXPECT_EQ(Held(path_), (std::set<std::wstring>{L"k:sibling", L"v:Victim"}));
  // No such key exists here. Cut at the NUL, the path would name the scratch key itself and the
  // call would delete all of it; the unchanged contents below show that it did not.
  EXPECT_EQ(store_.DeleteKeyTree(HKCU, path_ + L"\\" + L"\0"s), kRegNotFound);
  EXPECT_EQ(Held(path_), (std::set<std::wstring>{L"k:sibling", L"v:Victim"}));
}
