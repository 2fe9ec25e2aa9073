// The complete-uninstall page under Xvfb on a program installed for the
// test (its folder under Program Files, an Uninstall entry, a Start-menu
// group): the wizard, scan, delete settings and in-use warning answered by
// the UI script; everything found is removed after its backup, a file held
// open by a running program is reported and never lost, the set is
// recorded in BackupRecord.ini. Refusals of core processes reach the user as a box.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "framework/form.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "treeview/win/string_tree_list.h"
#include "ui/ui_script.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/scan/ai_scan_task.h"

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool FindBelow(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    const std::wstring entry = data.cFileName;
    if (entry == L"." || entry == L"..") continue;
    if (_wcsicmp(entry.c_str(), name.c_str()) == 0) found = true;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found = FindBelow(folder + L"\\" + entry, name);
  } while (!found && ::FindNextFileW(find, &data));
  ::FindClose(find);
  return found;
}

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

TEST(CompleteUninstallPage, RefusesCoreProcessesWithABox) {
  testkit::ScratchDir dir;
  ScriptSeam seam(dir, "");
  Tfrm_RorirEzuveruzeri page;
  const std::wstring explorer = WindowsFolder() + L"\\..\\" + WindowsFolder().substr(3) + L"\\EXPLORER.exe";
  EXPECT_FALSE(page.CheckUninstallTarget(explorer));
  EXPECT_TRUE(page.CurrentTarget.empty());
  EXPECT_FALSE(page.CheckUninstallTarget(L""));
  const std::string log = seam.Log();
  EXPECT_EQ(log, "box " + WideToUtf8(CurrentProduct.ProductKey) +
                     "|It's not recommended that you uninstall this program, select another\\nprogram you want to "
                     "uninstall and try again.\\n\\n" +
                     WideToUtf8(explorer) + "|mismatch\n");
}

TEST(CompleteUninstallPage, RemovesAnInstalledProgramWithBackupAndReportsAHeldFile) {
  testkit::ScratchDir dir;
  const std::wstring name = L"TwPageApp" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring app = GetSpecialFolder(0x26 /*CSIDL_PROGRAM_FILES*/) + L"\\" + name;
  ASSERT_TRUE(::CreateDirectoryW(app.c_str(), nullptr));
  struct Cleanup {
    std::wstring app, key;
    ~Cleanup() {
      ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
      testkit::RemoveTree(app);
    }
  } cleanup{app, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name};
  const std::wstring exe = app + L"\\" + name + L".exe";
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), exe.c_str(), FALSE));
  testkit::WriteFileBytes(app + L"\\uninst.exe", "MZ uninstaller");
  testkit::WriteFileBytes(app + L"\\settings.ini", "[Options]\r\nTray=1\r\n");
  testkit::WriteFileBytes(app + L"\\held.dat", "held");
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, cleanup.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
            ERROR_SUCCESS);
  SetString(key, L"DisplayName", name);
  SetString(key, L"UninstallString", L"\"" + app + L"\\uninst.exe\"");
  SetString(key, L"InstallLocation", app);
  ::RegCloseKey(key);
  // The program runs and holds one of its files.
  Holder running(exe, app + L"\\held.dat", dir / L"ready", dir / L"release");
  ASSERT_TRUE(running.WaitReady());

  ScriptSeam seam(dir, "choice 1\nsettings 1 1 0\nin-use continue\n");
  TForm host;
  Tfrm_RorirEzuveruzeri page;
  page.BackUpDir = dir / L"BackUpDir";
  host.SetBounds(0, 0, 620, 460);
  page.SetParent(&host.Client());
  page.SetAlign(TAlign::alClient);
  host.Show();
  page.Show();
  ASSERT_TRUE(page.CheckUninstallTarget(app + L"\\uninst.exe"));
  page.btn_UninstallClick();
  ASSERT_EQ(page.ntbk_SmartMain->PageIndex(), 1);
  EXPECT_GT(page.Task().FileItems.size(), 0u);
  EXPECT_GT(page.Task().RegistryItems.size(), 0u);
  EXPECT_EQ(page.tlv_FileFoundLst->GetRootNodeCount(), page.Task().FileItems.size());
  EXPECT_EQ(page.tlv_RegFoundLst->GetRootNodeCount(), page.Task().RegistryItems.size());
  testkit::KeepWindowShot(host.Handle(), L"complete_uninstall_results");

  page.btn_UninstallClick();
  EXPECT_EQ(page.ntbk_SmartMain->PageIndex(), 0);
  EXPECT_TRUE(page.CurrentTarget.empty());
  const TRemovalResult& r = page.LastRemoval();
  EXPECT_TRUE(r.Error.empty()) << WideToUtf8(r.Error);
  EXPECT_FALSE(r.BackupBase.empty());
  EXPECT_FALSE(Exists(app + L"\\uninst.exe"));
  EXPECT_FALSE(Exists(app + L"\\settings.ini"));
  EXPECT_FALSE(KeyExists(cleanup.key));
  // The held file was reported (below) and stays where its program holds
  // it: its folder is taken apart around it, never moved with it inside
  // (which some file systems would allow).
  EXPECT_EQ(testkit::ReadFileBytes(app + L"\\held.dat"), "held");
  EXPECT_FALSE(FindBelow(page.BackUpDir, L"held.dat")) << "the held file went into the backup";
  EXPECT_TRUE(running.Running());
  // The backups exist and the set is recorded for the restore centre.
  EXPECT_TRUE(Exists(r.BackupBase + L".Info"));
  wchar_t value[16] = {};
  ::GetPrivateProfileStringW(L"Smart Deleted File", (r.BackupBase + L".Info").c_str(), L"", value, 16,
                             (page.BackUpDir + L"\\FileDelBk\\BackupRecord.ini").c_str());
  EXPECT_EQ(std::wstring(value), L"1");

  const std::string log = seam.Log();
  EXPECT_NE(log.find("wizard enabled=0,1,2|uninst|choice 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("scan files="), std::string::npos) << log;
  EXPECT_NE(log.find("settings uninst||settings 1 1 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("in-use " + WideToUtf8(app) + "\\held.dat"), std::string::npos) << log;
  EXPECT_NE(log.find("removed set=" + WideToUtf8(r.BackupBase)), std::string::npos) << log;
  testkit::WriteFileBytes(dir / L"release", "");
  EXPECT_TRUE(running.WaitEnded());
}
