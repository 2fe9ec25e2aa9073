// A removal whose backup cannot be made refuses before anything is ended,
// closed or changed: the in-use question (whose answer may end programs)
// is never asked, the program holding a file still runs, every file and
// registry value is as it was, and the result says which backup failed.
#include <windows.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/text.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
using namespace base;
using namespace guard;
using namespace uninstall;
using namespace shell;

namespace {

// Only existence is asked, so no type, data or size is fetched. A key that cannot be opened gives
// false as well, so a deleted key fails the check just like a deleted value.
bool ValueExists(const std::wstring& key, const wchar_t* name) {
  HKEY k = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  const bool found = ::RegQueryValueExW(k, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  ::RegCloseKey(k);
  return found;
}

TEST(RemovalRefusalWin32, ABackupThatCannotBeMadeEndsAndChangesNothing) {
  // The error field holds only the start of the expected message, because the path that follows
  // differs with each scratch folder.
  struct Case {
    const char* what;
    bool backupRegistry, backupFiles, compress;
    bool folderBlocked;  // the backup tree's place is taken by a file
    bool exportFails;
    TBackupRefusal refusal;
    const wchar_t* error;
  } cases[] = {
      {"folder set, no folder", true, true, false, true, false, TBackupRefusal::Folder,
       L"cannot create the backup folder "},
      {"archive, no folder", true, true, true, true, false, TBackupRefusal::Folder,
       L"cannot create the backup folder "},
      {"registry only, no folder", true, false, false, true, false, TBackupRefusal::Folder,
       L"cannot create the backup folder "},
      {"the registry export fails", true, true, false, false, true, TBackupRefusal::Registry,
       L"cannot back up the registry items to "},
  };
  const std::wstring key = L"Software\\TwRefusal" + std::to_wstring(::GetCurrentProcessId());
  // Gives each case a registry key of its own, so nothing left by one case can satisfy the checks
  // of the next.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the holder, so it is destroyed after it, when the program no longer has its
    // files open.
    testkit::ScratchDir dir;
    const std::wstring app = dir / L"app";
    ASSERT_TRUE(::CreateDirectoryW(app.c_str(), nullptr));
    testkit::WriteFileBytes(app + L"\\settings.ini", "[Options]\r\n");
    testkit::WriteFileBytes(app + L"\\held.dat", "held");
    // The program runs from the folder and holds one of its files: the
    // in-use step would offer to end it.
    const std::wstring exe = app + L"\\app.exe";
    ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), exe.c_str(), FALSE));
    Holder running(exe, app + L"\\held.dat", dir / L"ready", dir / L"release");
    // Waits until the file is really held. Started earlier, the removal might find nothing in use,
    // and the unasked question would prove nothing.
    ASSERT_TRUE(running.WaitReady());
    HKEY k = nullptr;
    const std::wstring caseKey = key + L"_" + std::to_wstring(n++);
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, caseKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    ::RegSetValueExW(k, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    ::RegCloseKey(k);
    // The destructor also runs when an ASSERT leaves the test early, so the key does not outlive a
    // failed case.
    struct DropKey {
      std::wstring key;
      ~DropKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }
    } dropKey{caseKey};

    TRegDataList registry, files;
    auto reg = std::make_unique<tAG_RegData>();
    // The lists run in parallel: index 0 of Paths, Roots, KeyFlags and ValueNames together
    // describes one registry item.
    reg->Paths = {caseKey};
    reg->Roots = {0x80000001u};  // HKEY_CURRENT_USER
    reg->KeyFlags = {true};
    reg->ValueNames = {L""};
    registry.push_back(std::move(reg));
    auto folder = std::make_unique<tAG_RegData>();
    folder->Paths = {app};
    files.push_back(std::move(folder));

    // A plain file under the folder's own name makes creating the folder fail.
    if (c.folderBlocked) testkit::WriteFileBytes(dir / L"BackUpDir", "a file where the folder would be");
    TJobContext job;
    guard::TRegistryDoorStore store;
    TRemovalFsWin32 fs;
    RemovalExecutor executor(job, store, fs);
    int asked = 0;
    // Answers Continue, so a question asked too early would let the removal go on and show up in
    // the later checks as well as in the count.
    executor.OnInUse = [&](const std::vector<std::wstring>&) {
      ++asked;
      return TInUseAnswer::Continue;
    };
    if (c.exportFails)
      executor.ExportRegistry = [](const std::vector<TRemovalRegLine>&, const std::wstring&) { return false; };
    TRemovalOptions options;
    options.BackupRegistry = c.backupRegistry;
    options.BackupFiles = c.backupFiles;
    options.CompressBackup = c.compress;
    options.BackUpDir = dir / L"BackUpDir";
    options.ProgramName = L"App";
    // A fixed stamp makes the name of the set predictable: "App (now)", looked for at the end.
    options.Stamp = L"now";
    const TRemovalResult r = executor.Run(registry, files, TProtectedTargets({}, L""), options);

    EXPECT_EQ(r.Refusal, c.refusal);
    // rfind with position 0 matches only at the very start, so this is a prefix test.
    EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << WideToUtf8(r.Error);
    EXPECT_EQ(asked, 0) << "the in-use question came before the refusal";
    // Checked before the release file is written, so a program that has ended by now was ended by
    // the removal.
    EXPECT_TRUE(running.Running()) << "the program holding a file was ended";
    EXPECT_TRUE(r.Removed.empty());
    EXPECT_EQ(r.RegistryRemoved, 0);
    EXPECT_TRUE(testkit::Exists(exe));
    EXPECT_EQ(testkit::ReadFileBytes(app + L"\\settings.ini"), "[Options]\r\n");
    EXPECT_EQ(testkit::ReadFileBytes(app + L"\\held.dat"), "held");
    EXPECT_TRUE(ValueExists(caseKey, L"Path"));
    // Nothing of a set is left behind.
    if (!c.folderBlocked) {
      // Matters for the failed export, where the folder could be made: the refusal must not leave
      // a set that looks like a usable backup.
      EXPECT_FALSE(testkit::Exists(dir / L"BackUpDir\\Smart Scan\\App (now)"));
    }
    // The release file lets the holder end by itself. Waiting for that comes before the scratch
    // folder goes, as Windows does not delete the file of a running program.
    testkit::WriteFileBytes(dir / L"release", "");
    EXPECT_TRUE(running.WaitEnded());
  }
}

}  // namespace
