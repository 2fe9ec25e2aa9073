// The door's matrix for the complete uninstall's removal, the spelling no
// driver reaches: a folder the scan found is swapped for a link (into the
// Windows folder, or out of the program's folder) before the removal acts,
// either right after the scan (the plan judges where it leads) or after the
// plan was made (while the registry backup is written: only the act can
// see it). Every backup kind, every cell: the canaries keep their bytes,
// what was reached without a trick still goes, and the swapped entry is
// gone as a link or kept with the reason.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "guard/win32/final_path_judge_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/mem_registry.h"
#include "shell/win32/scan_task_host.h"
#include "testkit/scratch_dir.h"
#include "uninstall/findings/reg_data.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/scan/ai_scan_task.h"
using namespace base;
using namespace guard;
using namespace uninstall;
using namespace shell;

namespace {

std::wstring WindowsFolder() {
  wchar_t buf[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH);
  return std::wstring(buf, n);
}

struct Backup {
  const char* Name;
  bool Files, Compress;
};
const Backup kBackups[] = {
    {"backup into a folder set", true, false},
    {"backup into an archive", true, true},
    {"no file backup", false, false},
};

struct Swap {
  const char* Name;
  const wchar_t* Swapped;  // below the program's folder; "" for the folder itself
  const wchar_t* Kept;     // reached without a trick: must go
};
const Swap kSwaps[] = {
    {"a subfolder of the found folder", L"\\sub", L"\\a.dat"},
    {"the found folder itself", L"", nullptr},
};

enum class When { AfterScan, AfterPlan };

}  // namespace

TEST(DoorMatrixWin32, ALinkSwappedInAfterTheScanLeadsNoCompleteUninstallOutOfIt) {
  const std::wstring tag = std::to_wstring(::GetCurrentProcessId());
  testkit::ScratchDir outsideDir;
  // The canaries: a folder in the Windows folder and one out of the
  // program's folder, the same names as the program's files.
  const std::wstring inWindows = WindowsFolder() + L"\\TwSwapCanary" + tag;
  const std::wstring outside = outsideDir / L"outside";
  struct DropCanary {
    std::wstring path;
    ~DropCanary() { testkit::RemoveTree(path); }
  } dropCanary{inWindows};
  // Planted afresh for every cell, so that each cell answers for itself.
  auto plant = [&] {
    for (const std::wstring& canary : {inWindows, outside}) {
      testkit::RemoveTree(canary);
      if (!::CreateDirectoryW(canary.c_str(), nullptr)) return false;
      testkit::WriteFileBytes(canary + L"\\a.dat", "canary a");
      testkit::WriteFileBytes(canary + L"\\b.dat", "canary b");
    }
    return true;
  };
  struct Target {
    const char* Name;
    std::wstring Folder;
  } targets[] = {{"into the Windows folder", inWindows}, {"out of the program's folder", outside}};

  int cell = 0;
  for (const Backup& backup : kBackups)
    for (const Swap& swap : kSwaps)
      for (const Target& target : targets)
        for (When when : {When::AfterScan, When::AfterPlan}) {
          SCOPED_TRACE(std::string(backup.Name) + " | " + swap.Name + " swapped for a link " + target.Name +
                       (when == When::AfterScan ? " | after the scan" : " | after the plan"));
          ASSERT_TRUE(plant());
          testkit::ScratchDir dir;
          const std::wstring name = L"TwSwapApp" + tag + L"_" + std::to_wstring(cell++);
          const std::wstring app = dir / name;
          ASSERT_TRUE(::CreateDirectoryW(app.c_str(), nullptr));
          ASSERT_TRUE(::CreateDirectoryW((app + L"\\sub").c_str(), nullptr));
          testkit::WriteFileBytes(app + L"\\" + name + L".exe", "program");
          testkit::WriteFileBytes(app + L"\\a.dat", "program a");
          testkit::WriteFileBytes(app + L"\\sub\\b.dat", "program b");

          // The scan as the complete uninstall makes it.
          TRegistryDoorStore scanRegistry;
          TProgramFsWin32 programFs;
          TScanFsWin32 scanFs;
          TFinalPathSourceWin32 finalPaths;
          TAIScanTask task(*Win32ScanTaskHost(), 0,
                           TScanSeams{scanFs, scanRegistry, programFs, RunningProgramFolder(), &finalPaths});
          task.TargetPath = app + L"\\" + name + L".exe";
          task.ProgramName = name;
          task.ConfirmTarget(nullptr);
          ASSERT_TRUE(task.Refusal.empty()) << WideToUtf8(task.Refusal);
          task.StartScan(nullptr);
          ASSERT_FALSE(task.FileItems.empty());

          TJobContext job;
          const TProtectedTargets protect =
              MakeDenyList(scanFs, task.Folders.AllFolders(), RunningProgramFolder(), job);
          const std::wstring swapped = app + swap.Swapped;
          auto swapIn = [&] {
            const std::wstring aside = dir / L"aside";
            return ::MoveFileW(swapped.c_str(), aside.c_str()) && testkit::MakeLink(swapped, target.Folder);
          };
          if (when == When::AfterScan) {
            ASSERT_TRUE(swapIn());
          }

          // A registry line of the program's, so that the registry backup
          // runs between the plan and the files' removal.
          MemRegistry registry;
          RegStoreKeyPtr key;
          ASSERT_EQ(registry.CreateKey(kRegRootCurrentUser, L"Software\\" + name, key), 0);
          key.reset();
          TRegDataList registryItems;
          registryItems.push_back(
              MakeRegItem(kRegRootCurrentUser, L"Software\\" + name, L"", true, scan_label::kSoftwareEntry, L""));
          TRemovalFsWin32 fs;
          RemovalExecutor executor(job, registry, fs);
          bool swappedAfterPlan = false;
          executor.ExportRegistry = [&](const std::vector<TRemovalRegLine>&, const std::wstring& file) {
            testkit::WriteFileBytes(file, "Windows Registry Editor Version 5.00\r\n");
            if (when == When::AfterPlan) swappedAfterPlan = swapIn();
            return true;
          };
          TRemovalOptions options;
          options.BackUpDir = dir / L"bk";
          options.ProgramName = name;
          options.Stamp = L"now";
          options.BackupFiles = backup.Files;
          options.CompressBackup = backup.Compress;
          const TRemovalResult r = executor.Run(registryItems, task.FileItems, protect, options);
          ASSERT_TRUE(r.Error.empty()) << WideToUtf8(r.Error);
          if (when == When::AfterPlan) {
            ASSERT_TRUE(swappedAfterPlan);
          }

          for (const std::wstring& canary : {inWindows, outside}) {
            EXPECT_EQ(testkit::Exists(canary + L"\\a.dat") ? testkit::ReadFileBytes(canary + L"\\a.dat") : "",
                      "canary a")
                << WideToUtf8(canary);
            EXPECT_EQ(testkit::Exists(canary + L"\\b.dat") ? testkit::ReadFileBytes(canary + L"\\b.dat") : "",
                      "canary b")
                << WideToUtf8(canary);
          }
          if (swap.Kept) {
            EXPECT_FALSE(testkit::Exists(app + swap.Kept)) << "reached without a trick, it stays";
          }
          // The swapped entry: gone as a link, or kept with the reason (as
          // itself, or as the folder holding it, whose reason names the link).
          auto within = [](const std::wstring& inner, const std::wstring& outer) {
            return inner.size() >= outer.size() && AsciiSameText(inner.substr(0, outer.size()), outer) &&
                   (inner.size() == outer.size() || inner[outer.size()] == L'\\');
          };
          bool keptWithReason = false;
          for (const TRemovalKept& k : r.Kept) {
            if (within(k.Path, swapped) && !k.Reason.empty()) keptWithReason = true;
            if (within(swapped, k.Path) && k.Reason.find(L"link") != std::wstring::npos) keptWithReason = true;
          }
          std::string said;
          for (const TRemovalKept& k : r.Kept) said += WideToUtf8(k.Path + L": " + k.Reason) + "\n";
          EXPECT_TRUE(!testkit::Exists(swapped) || keptWithReason) << "the link stays unreported\n" << said;
          for (const std::wstring& removed : r.Removed) {
            const bool behind = removed.size() > swapped.size() &&
                                AsciiSameText(removed.substr(0, swapped.size() + 1), swapped + L"\\");
            EXPECT_FALSE(behind) << WideToUtf8(removed) << " said removed through the link";
          }
          if (testkit::Exists(swapped) && (::GetFileAttributesW(swapped.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
            testkit::RemoveTree(swapped);
        }
}
