// The restore centre's engine on the real disk, registry and service
// manager, fed hostile backups: index lines that would lead outside the set,
// off the drives or onto protected folders, archive entries that would land
// outside a drive's folders or are named like masks, a damaged archive and
// a registry export that imports only in part. Each is reported, the backup
// stays, and nothing else is touched. And a set holding a service brings
// the service back to the service manager; a set restored over a running
// program leaves no copy of it behind.
#include <windows.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/handles.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/digest/crc32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/restore/win32/restore_engine.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace uninstall;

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
  auto u16 = [](std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF);
  };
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

// Lines naming places no backup may go back to: named in the result, kept
// in the index (which then holds them alone, the good line being done), and
// nothing at those places touched, even with every replace agreed to.
TEST(RestoreEngineWin32, IndexLinesLeadingOffTheDrivesOrOntoProtectedFoldersStayInTheIndex) {
  testkit::ScratchDir dir;
  const std::wstring guarded = dir / L"guarded";
  std::wstring admin = guarded;  // the same folder through the drive's administrative share
  admin = L"\\\\127.0.0.1\\" + admin.substr(0, 1) + L"$" + admin.substr(2);
  const std::wstring cases[] = {
      L"\\\\?\\unix\\tmp\\tw-restore-escape.txt",
      L"\\\\?\\" + (dir / L"home\\device.txt"),
      L"\\\\.\\" + (dir / L"home\\device.txt"),
      L"relative\\y.txt",
      dir / L"home\\..\\up.txt",
      guarded,
      admin,
  };
  for (const std::wstring& bad : cases) {
    SCOPED_TRACE(WideToUtf8(bad));
    ::CreateDirectoryW((dir / L"set").c_str(), nullptr);
    ::CreateDirectoryW(guarded.c_str(), nullptr);
    testkit::WriteFileBytes(guarded + L"\\mine.txt", "mine");
    testkit::WriteFileBytes(dir / L"set\\good.dat", "good");
    testkit::WriteFileBytes(dir / L"set\\x", "x");
    const std::wstring good = dir / L"home\\good.dat";
    const std::wstring info = dir / L"set\\set.Info";
    testkit::WriteFileBytes(info, EncodeInfo({{L"good.dat", good}, {L"x", bad}}));

    TJobContext job;
    TRemovalFsWin32 fs;
    RestoreEngine engine(job, fs, dir / L"bk");
    engine.Protect = std::make_shared<const TProtectedTargets>(std::vector<std::wstring>{guarded}, L"");
    engine.AskReplace = [](const TReplaceQuestion&) { return TReplaceAnswer::All; };
    const TSetRestore r = engine.RestoreInfoFiles(info);

    EXPECT_EQ(r.Restored, std::vector<std::wstring>{good});
    ASSERT_EQ(r.Kept.size(), 1u);
    EXPECT_EQ(r.Kept[0].Path, bad);
    EXPECT_FALSE(r.SetRemoved);
    EXPECT_EQ(testkit::ReadFileBytes(info), EncodeInfo({{L"x", bad}}));
    EXPECT_EQ(testkit::ReadFileBytes(dir / L"set\\x"), "x");
    EXPECT_EQ(testkit::ReadFileBytes(guarded + L"\\mine.txt"), "mine");
    EXPECT_FALSE(Exists(L"\\\\?\\unix\\tmp\\tw-restore-escape.txt"));
    EXPECT_FALSE(Exists(dir / L"home\\device.txt"));
    EXPECT_FALSE(Exists(dir / L"up.txt"));
    ::DeleteFileW(good.c_str());
  }
}

// Restores the one uninstall set of a backup tree; every question whether
// to replace is answered No.
TSetRestore RestoreTheOneSet(const std::wstring& backUpDir) {
  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, backUpDir);
  const auto rows = engine.ListRows(kPageUninstall);
  EXPECT_EQ(rows.size(), 1u);
  if (rows.empty()) return {};
  return engine.RestoreBackup(rows[0]);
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
  TSetRestore Restore() { return RestoreTheOneSet(dir / L"bk"); }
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

// An entry named like a mask: the user declined to replace a.txt, and the
// entry "<folder>/*" must not be what brings the backup over it anyway.
TEST(RestoreEngineWin32, AnEntryNamedLikeAMaskCannotReplaceADeclinedFile) {
  LooseSet set;
  ::CreateDirectoryW((set.dir / L"bk").c_str(), nullptr);
  ::CreateDirectoryW(set.smart.c_str(), nullptr);
  const std::wstring app = set.dir / L"app";
  ::CreateDirectoryW(app.c_str(), nullptr);
  testkit::WriteFileBytes(app + L"\\a.txt", "kept by the user");
  std::string folder = WideToUtf8(app);
  for (char& ch : folder)
    if (ch == '\\') ch = '/';
  const std::string archive =
      StoredZip({{folder + "/a.txt", "backup of a"}, {folder + "/*", "star"}, {folder + "/b.txt", "backup of b"}});
  testkit::WriteFileBytes(set.zip, archive);

  const TSetRestore r = set.Restore();  // "do not replace" for a.txt

  EXPECT_EQ(testkit::ReadFileBytes(app + L"\\a.txt"), "kept by the user");
  EXPECT_EQ(testkit::ReadFileBytes(app + L"\\b.txt"), "backup of b");
  EXPECT_EQ(r.Restored, std::vector<std::wstring>{app + L"\\b.txt"});
  bool declined = false, damaged = false;
  for (const auto& k : r.Kept) {
    declined |= k.Path == app + L"\\a.txt" && k.Reason == L"not replaced";
    damaged |= k.Path == Utf8ToWide(folder + "/*") && k.Reason.find(L"damaged") != std::wstring::npos;
  }
  EXPECT_TRUE(declined);
  EXPECT_TRUE(damaged);
  EXPECT_FALSE(r.SetRemoved);
  EXPECT_EQ(testkit::ReadFileBytes(set.zip), archive);
}

// A set whose registry export held a service: restored, the service is
// known to the service manager again, and its key is as the export left it.
TEST(RestoreEngineWin32, AServiceInTheSetsExportIsRegisteredAgain) {
  testkit::ScratchDir dir;
  const std::wstring name = L"TwRestoredSvc" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring display = L"Tw Restored Service " + std::to_wstring(::GetCurrentProcessId());
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(manager);
  guard::TRegistryDoorStore store;
  // No service of this name before the test nor after it, whatever ends it
  // (a process id may come again in a later run of the prefix).
  auto remove = [&] {
    fw::ServiceHandle old(::OpenServiceW(manager.Get(), name.c_str(), DELETE));
    if (old) ::DeleteService(old.Get());
    store.DeleteKeyTree(kRegRootLocalMachine, key);
  };
  remove();
  struct TAtEnd {
    std::function<void()> run;
    ~TAtEnd() { run(); }
  } atEnd{remove};
  {
    fw::ServiceHandle created(::CreateServiceW(manager.Get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                               L"\"C:\\tw\\svc.exe\" /run", nullptr, nullptr, nullptr, nullptr,
                                               nullptr));
    ASSERT_TRUE(created) << ::GetLastError();
  }
  auto values = [&] {
    std::vector<std::string> out;
    RegStoreKeyPtr k;
    if (store.OpenKey(kRegRootLocalMachine, key, k) != kRegOk) return out;
    std::wstring n;
    uint32_t type = 0;
    std::string data;
    for (uint32_t i = 0; store.EnumValue(*k, i, n, type, data) == kRegOk; ++i)
      out.push_back(WideToUtf8(n) + " " + std::to_string(type) + " " + data);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = values();
  ASSERT_FALSE(before.empty());
  const std::wstring smart = dir / L"bk\\Smart Scan";
  const std::wstring reg = smart + L"\\Svc (t).Reg";
  TJobContext job;
  ASSERT_EQ(ExportRegistryToFile(L"HKEY_LOCAL_MACHINE\\" + key, reg, true, nullptr, job).status, RegExportStatus::Done);
  // Removed as the complete uninstall removes it: the key, then the service.
  store.DeleteKeyTree(kRegRootLocalMachine, key);
  {
    fw::ServiceHandle service(::OpenServiceW(manager.Get(), name.c_str(), DELETE));
    ASSERT_TRUE(service);
    ASSERT_TRUE(::DeleteService(service.Get()));
  }
  ASSERT_FALSE(fw::ServiceHandle(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS)));

  const TSetRestore r = RestoreTheOneSet(dir / L"bk");

  EXPECT_EQ(r.Import, TImportOutcome::Complete);
  EXPECT_EQ(r.ServicesRestored, std::vector<std::wstring>{name});
  EXPECT_TRUE(r.ServicesAfterRestart.empty());
  EXPECT_TRUE(r.Kept.empty());
  EXPECT_TRUE(r.SetRemoved);
  fw::ServiceHandle back(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG | DELETE));
  ASSERT_TRUE(back);
  std::vector<BYTE> buffer(8192);
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  ASSERT_TRUE(::QueryServiceConfigW(back.Get(), config, static_cast<DWORD>(buffer.size()), &needed));
  EXPECT_EQ(std::wstring(config->lpBinaryPathName), L"\"C:\\tw\\svc.exe\" /run");
  EXPECT_EQ(std::wstring(config->lpDisplayName), display);
  EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(values(), before);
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
  guard::TRegistryDoorStore store;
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

// A folder set is listed with its type and its bytes, and once it is gone,
// restored whole or removed, its line in BackupRecord.ini goes with it;
// the line of a set that stays is kept.
TEST(RestoreEngineWin32, AFolderSetGoneLeavesNoLineInTheBackupRecord) {
  testkit::ScratchDir dir;
  const std::wstring backUpDir = dir / L"bk";
  auto makeSet = [&](const std::wstring& name, const std::wstring& target) {
    const std::wstring folder = backUpDir + L"\\Smart Scan\\" + name;
    ::CreateDirectoryW((backUpDir).c_str(), nullptr);
    ::CreateDirectoryW((backUpDir + L"\\Smart Scan").c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    testkit::WriteFileBytes(folder + L"\\data.bin", std::string(1000, 'd'));
    EXPECT_TRUE(AppendInfoLine(folder + L"\\" + name + L".Info", {L"data.bin", target}));
    EXPECT_TRUE(RecordSmartBackup(backUpDir, folder + L"\\" + name + L".Info"));
    return folder + L"\\" + name + L".Info";
  };
  const std::wstring restoredInfo = makeSet(L"Restored (1)", dir / L"home\\data.bin");
  const std::wstring removedInfo = makeSet(L"Removed (2)", dir / L"home2\\data.bin");
  const std::wstring keptInfo = makeSet(L"Kept (3)", dir / L"home3\\data.bin");
  const std::wstring record = backUpDir + L"\\FileDelBk\\BackupRecord.ini";
  auto recorded = [&](const std::wstring& info) {
    wchar_t value[8] = {};
    ::GetPrivateProfileStringW(L"Smart Deleted File", info.c_str(), L"", value, 8, record.c_str());
    return std::wstring(value) == L"1";
  };
  ASSERT_TRUE(recorded(restoredInfo) && recorded(removedInfo) && recorded(keptInfo));

  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, backUpDir);
  const std::vector<TBackupRow> rows = engine.ListRows(kPageUninstall);
  ASSERT_EQ(rows.size(), 3u);
  for (const TBackupRow& row : rows) {
    EXPECT_TRUE(row.IsFolder);
    EXPECT_EQ(row.Kind, L"Files and registry");
    // The backup's bytes and its index line.
    EXPECT_GT(row.Size, 1000);
    EXPECT_LT(row.Size, 1400);
  }
  auto rowNamed = [&](const std::wstring& name) {
    for (const TBackupRow& row : rows)
      if (row.Name == name) return row;
    return TBackupRow{};
  };
  const TSetRestore r = engine.RestoreBackup(rowNamed(L"Restored (1)"));
  EXPECT_TRUE(r.SetRemoved);
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"home\\data.bin"), std::string(1000, 'd'));
  EXPECT_FALSE(recorded(restoredInfo));
  std::wstring error;
  EXPECT_TRUE(engine.RemoveBackup(kPageUninstall, rowNamed(L"Removed (2)"), error)) << WideToUtf8(error);
  EXPECT_FALSE(recorded(removedInfo));
  EXPECT_TRUE(recorded(keptInfo));
}

namespace {

const wchar_t* const kSessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The lines of the system's list of deletions at its next start.
std::vector<std::wstring> PendingDeletes() {
  std::vector<std::wstring> lines;
  DWORD type = 0, bytes = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, &type,
                     nullptr, &bytes) != ERROR_SUCCESS)
    return lines;
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, L'\0');
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, &type,
                     data.data(), &bytes) != ERROR_SUCCESS)
    return lines;
  for (const wchar_t* p = data.data(); p < data.data() + bytes / sizeof(wchar_t); p += wcslen(p) + 1)
    lines.emplace_back(p);
  return lines;
}

// Takes this test's lines (a name below `folder`, each with the empty
// line after it) out of the list again.
void ForgetPendingDeletesBelow(const std::wstring& folder) {
  const std::vector<std::wstring> lines = PendingDeletes();
  std::wstring kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (AsciiLower(lines[i]).find(AsciiLower(folder)) != std::wstring::npos) {
      ++i;
      continue;
    }
    kept += lines[i] + L'\0';
  }
  fw::RegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, key.Put()) != ERROR_SUCCESS) return;
  kept += L'\0';
  ::RegSetValueExW(key.Get(), L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(kept.data()), static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
}

}  // namespace

// A set restored over a program that runs: its program file steps aside
// (a running program's file may be renamed) and the backup takes its
// place. The aside copy cannot be deleted while the program runs; it is
// not left beside the program as a stray copy, but named to the system
// for its next start, and the item counts as restored, not as kept.
TEST(RestoreEngineWin32, ACopyARunningProgramHoldsIsLeftForTheNextStartAndItsFileCountsAsRestored) {
  testkit::ScratchDir dir;
  const std::wstring app = dir / L"App", runner = dir / L"App\\runner.exe";
  ASSERT_TRUE(::CreateDirectoryW(app.c_str(), nullptr));
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), runner.c_str(), FALSE));
  testkit::WriteFileBytes(dir / L"App\\data.txt", "data");
  const std::wstring set = dir / L"bk\\Smart Scan\\Runner (1)";
  for (const std::wstring& folder : {dir / L"bk", dir / L"bk\\Smart Scan", set})
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  const std::string backup = testkit::ReadFileBytes(testkit::BinFolder() + L"uninstall_test_hold_open_maker.exe");
  testkit::WriteFileBytes(set + L"\\runner.exe", backup);
  const std::wstring info = set + L"\\Runner (1).Info";
  ASSERT_TRUE(AppendInfoLine(info, {L"runner.exe", runner}));
  {
    Holder running(runner, dir / L"App\\data.txt", dir / L"ready", dir / L"release");
    ASSERT_TRUE(running.WaitReady());
    TJobContext job;
    TRemovalFsWin32 fs;
    RestoreEngine engine(job, fs, dir / L"bk");
    engine.AskReplace = [](const TReplaceQuestion&) { return TReplaceAnswer::Yes; };
    const TSetRestore r = engine.RestoreInfoFiles(info);
    EXPECT_EQ(r.Restored, std::vector<std::wstring>{runner});
    EXPECT_EQ(testkit::ReadFileBytes(runner), backup);
    for (const TRemovalKept& k : r.Kept) ADD_FAILURE() << "kept: " << WideToUtf8(k.Path + L": " + k.Reason);
    EXPECT_TRUE(r.SetRemoved);
    // No stray copy beside the program: gone, or named for the next start.
    const std::wstring aside = runner + L".restore-aside";
    if (Exists(aside)) {
      EXPECT_EQ(r.LeftForNextStart, std::vector<std::wstring>{aside});
      const std::vector<std::wstring> pending = PendingDeletes();
      EXPECT_TRUE(std::any_of(pending.begin(), pending.end(), [&](const std::wstring& line) {
        return AsciiLower(line).find(AsciiLower(aside)) != std::wstring::npos;
      })) << "the copy beside the program is not named for the next start";
    }
    EXPECT_TRUE(running.Running());
    testkit::WriteFileBytes(dir / L"release", "");
    EXPECT_TRUE(running.WaitEnded());
  }
  ForgetPendingDeletesBelow(dir.Path());
}
