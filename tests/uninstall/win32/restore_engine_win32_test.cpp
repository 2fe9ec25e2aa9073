// The restore centre's engine on the real disk and registry, fed hostile
// backups: index lines that would lead outside the set or nowhere, archive
// entries that would land outside a drive's folders, a damaged archive and
// a registry export that imports only in part. Each is reported, the
// backup stays, and nothing else is touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "shell/digest/crc32.h"
#include "testkit/scratch_dir.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/restore/win32/restore_engine.h"
#include "uninstall/win32/win32_registry_store.h"

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Utf16(const std::wstring& text) { return EncodeText(text, TTextEncoding::Utf16LE); }

bool KeptMentions(const TSetRestore& r, const std::wstring& part) {
  for (const auto& k : r.Kept)
    if (k.Path.find(part) != std::wstring::npos) return true;
  return false;
}

// A ZIP archive of stored entries with the names as given.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, uint32_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const auto& [name, data] : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = BufferCRC32(data.data(), data.size());
    const bool folder = !name.empty() && name.back() == '/';
    u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, static_cast<uint32_t>(data.size())), u32(out, static_cast<uint32_t>(data.size()));
    u16(out, static_cast<uint32_t>(name.size())), u16(out, 0);
    out += name + data;
    u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0);
    u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, static_cast<uint32_t>(data.size()));
    u32(central, static_cast<uint32_t>(data.size())), u16(central, static_cast<uint32_t>(name.size()));
    u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0), u32(central, folder ? 0x10 : 0x20);
    u32(central, offset);
    central += name;
  }
  const uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, static_cast<uint32_t>(entries.size()));
  u16(out, static_cast<uint32_t>(entries.size())), u32(out, static_cast<uint32_t>(central.size()));
  u32(out, cdOffset), u16(out, 0);
  return out;
}

TEST(RestoreEngineWin32, HostileIndexLinesAreReportedAndLeaveTheBackupAndIndexAsTheyWere) {
  struct Case {
    const char* what;
    std::wstring badLine;  // the second line; {} for a BOM-less file
  };
  const std::wstring pathOutside = L"C:\\tw-never-restored.txt";
  const Case cases[] = {
      {"backup name leaving the set", L"\"..\\x\"=\"" + pathOutside + L"\""},
      {"relative restore path", L"\"x\"=\"relative\\y.txt\""},
      {"restore path with ..", L"\"x\"=\"C:\\tw\\..\\y.txt\""},
      {"missing quotes", L"x=" + pathOutside},
      {"a 1 MB line", L"\"x\"=\"C:\\" + std::wstring(1 << 20, L'a') + L"\""},
      {"BOM-less UTF-16", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchDir dir;
    ::CreateDirectoryW((dir / L"set").c_str(), nullptr);
    testkit::WriteFileBytes(dir / L"set\\good.dat", "good");
    testkit::WriteFileBytes(dir / L"set\\x", "x");
    testkit::WriteFileBytes(dir / L"x", "outside the set");
    const std::wstring good = dir / L"home\\good.dat";
    const std::wstring text = L"\"good.dat\"=\"" + good + L"\"\r\n" + c.badLine + L"\r\n";
    std::string bytes = Utf16(text);
    if (c.badLine.empty()) bytes.erase(0, 2);
    const std::wstring info = dir / L"set\\set.Info";
    testkit::WriteFileBytes(info, bytes);

    TJobContext job;
    TRemovalFsWin32 fs;
    RestoreEngine engine(job, fs, dir / L"bk");
    const TSetRestore r = engine.RestoreInfoFiles(info);

    EXPECT_FALSE(r.SetRemoved);
    EXPECT_FALSE(r.Kept.empty()) << "no report";
    EXPECT_EQ(testkit::ReadFileBytes(info), bytes) << "the index changed";
    EXPECT_EQ(testkit::ReadFileBytes(dir / L"set\\x"), "x");
    EXPECT_EQ(testkit::ReadFileBytes(dir / L"x"), "outside the set");
    EXPECT_FALSE(Exists(pathOutside));
    if (c.badLine.empty()) {
      EXPECT_TRUE(r.Restored.empty());
      EXPECT_TRUE(Exists(dir / L"set\\good.dat"));
    } else {
      EXPECT_TRUE(KeptMentions(r, L"line 2"));
      EXPECT_EQ(r.Restored, std::vector<std::wstring>{good});
      EXPECT_EQ(testkit::ReadFileBytes(good), "good");
    }
  }
}

// A loose set with an archive: `entries` besides one good entry.
struct LooseSet {
  testkit::ScratchDir dir;
  std::wstring smart = dir / L"bk\\Smart Scan";
  std::wstring zip = smart + L"\\App (t).zip";
  std::wstring good = dir / L"home\\ok.txt";
  std::string GoodEntry() const {
    std::string name = WideToUtf8(good);
    for (char& ch : name)
      if (ch == '\\') ch = '/';
    return name;
  }
  TSetRestore Restore() {
    TJobContext job;
    TRemovalFsWin32 fs;
    RestoreEngine engine(job, fs, dir / L"bk");
    const auto rows = engine.ListRows(kPageUninstall);
    EXPECT_EQ(rows.size(), 1u);
    if (rows.empty()) return {};
    return engine.RestoreBackup(rows[0]);
  }
};

TEST(RestoreEngineWin32, ArchiveEntriesOutsideADrivesFoldersAreReportedAndNotExtracted) {
  LooseSet set;
  ::CreateDirectoryW((set.dir / L"bk").c_str(), nullptr);
  ::CreateDirectoryW(set.smart.c_str(), nullptr);
  const std::string archive =
      StoredZip({{set.GoodEntry(), "ok"}, {"../../x", "1"}, {"C:/../x", "2"}, {"x", "3"}, {"C:/a/./x", "4"}});
  testkit::WriteFileBytes(set.zip, archive);

  const TSetRestore r = set.Restore();
  EXPECT_EQ(testkit::ReadFileBytes(set.good), "ok");
  EXPECT_EQ(r.Restored, std::vector<std::wstring>{set.good});
  for (const wchar_t* bad : {L"../../x", L"C:/../x", L"C:/a/./x"}) EXPECT_TRUE(KeptMentions(r, bad)) << WideToUtf8(bad);
  bool plainX = false;
  for (const auto& k : r.Kept) plainX |= k.Path == L"x";
  EXPECT_TRUE(plainX);
  EXPECT_FALSE(r.SetRemoved);
  EXPECT_EQ(testkit::ReadFileBytes(set.zip), archive) << "the archive must stay";
  EXPECT_FALSE(Exists(L"C:\\x"));
  EXPECT_FALSE(Exists(set.smart + L"\\x"));
  EXPECT_FALSE(Exists(set.dir / L"x"));
}

TEST(RestoreEngineWin32, ATruncatedArchiveRestoresNothingAndStays) {
  LooseSet set;
  ::CreateDirectoryW((set.dir / L"bk").c_str(), nullptr);
  ::CreateDirectoryW(set.smart.c_str(), nullptr);
  const std::string whole = StoredZip({{set.GoodEntry(), std::string(4000, 'z')}});
  const std::string cut = whole.substr(0, whole.size() / 2);
  testkit::WriteFileBytes(set.zip, cut);

  const TSetRestore r = set.Restore();
  EXPECT_TRUE(r.Restored.empty());
  EXPECT_TRUE(KeptMentions(r, set.zip));
  EXPECT_FALSE(r.SetRemoved);
  EXPECT_FALSE(Exists(set.good));
  EXPECT_EQ(testkit::ReadFileBytes(set.zip), cut);
}

TEST(RestoreEngineWin32, ARegistryExportThatImportsOnlyInPartKeepsTheSet) {
  testkit::ScratchDir dir;
  const std::wstring key = L"Software\\TwRestorePartial_" + std::to_wstring(::GetCurrentProcessId());
  Win32RegistryStore store;
  store.DeleteKeyTree(kRegRootCurrentUser, key);
  const std::wstring name = L"App (t)";
  const std::wstring folder = dir / (L"bk\\Smart Scan\\" + name);
  ::CreateDirectoryW((dir / L"bk").c_str(), nullptr);
  ::CreateDirectoryW((dir / L"bk\\Smart Scan").c_str(), nullptr);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  testkit::WriteFileBytes(folder + L"\\f.dat", "f");
  const std::wstring target = dir / L"home\\f.dat";
  testkit::WriteFileBytes(folder + L"\\" + name + L".Info", EncodeInfo({{L"f.dat", target}}));
  // The value is written; the key deletion is a form the import rejects.
  const std::wstring reg = folder + L"\\" + name + L".Reg";
  testkit::WriteFileBytes(reg, Utf16(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + key +
                                     L"]\r\n\"v\"=\"1\"\r\n\r\n[-HKEY_CURRENT_USER\\" + key + L"\\Gone]\r\n"));

  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, dir / L"bk");
  const auto rows = engine.ListRows(kPageUninstall);
  ASSERT_EQ(rows.size(), 1u);
  const TSetRestore r = engine.RestoreBackup(rows[0]);

  EXPECT_EQ(r.Import, TImportOutcome::Partial);
  EXPECT_EQ(r.Restored, std::vector<std::wstring>{target});
  EXPECT_FALSE(r.SetRemoved);
  EXPECT_TRUE(Exists(reg)) << "a .Reg not imported whole must stay";
  EXPECT_EQ(engine.ListRows(kPageUninstall).size(), 1u) << "the set is still listed";
  RegStoreKeyPtr k;
  EXPECT_EQ(store.OpenKey(kRegRootCurrentUser, key, k), kRegOk);
  store.DeleteKeyTree(kRegRootCurrentUser, key);
}

}  // namespace
