// A service the door lets the removal delete, but which is still there
// after the delete (it failed, was refused at the act, or was not gone when
// the wait was over), keeps its program file as a service the door keeps
// does: the file and the folders on its way stay, reported kept with the
// reason, and everything else found still goes. A service that is gone
// (deleted now, or already missing) takes its program with it. The service
// manager is the executor's seam; files are real, in a scratch folder. And
// a service the real service manager deletes goes whole: key and program.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "guard/door_result.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/mem_registry.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "uninstall/findings/reg_data.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
using namespace base;
using namespace guard;
using namespace uninstall;
using namespace shell;

namespace {

// Where a path really leads is not this test's question, and the judge's
// walk over the prefix's drives would make it share state with other cases.
class PlainFs : public TRemovalFsWin32 {
 public:
  guard::TFinalPathSource* FinalPaths() override { return nullptr; }
};

}  // namespace

TEST(RemovalServiceStays, AServiceStillThereAfterItsDeleteKeepsItsProgramFile) {
  struct Case {
    const char* what;
    TDoorOutcome outcome;
    bool stays;
  } cases[] = {
      {"the delete failed", TDoorOutcome::Failed, true},
      {"still there when the wait was over", TDoorOutcome::Unfinished, true},
      {"refused at the act", TDoorOutcome::Refused, true},
      {"deleted", TDoorOutcome::Done, false},
      {"already gone", TDoorOutcome::NotFound, false},
  };
  const std::wstring service = L"TwStaysSvc";
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchDir dir;
    const std::wstring app = dir / L"app";
    ASSERT_TRUE(::CreateDirectoryW(app.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((app + L"\\bin").c_str(), nullptr));
    const std::wstring image = app + L"\\bin\\svc.exe";
    testkit::WriteFileBytes(image, "service program");
    testkit::WriteFileBytes(app + L"\\bin\\helper.dll", "helper");
    testkit::WriteFileBytes(app + L"\\settings.ini", "[Options]\r\n");

    MemRegistry registry;
    RegStoreKeyPtr k;
    ASSERT_EQ(registry.CreateKey(kRegRootLocalMachine, key, k), 0);
    k.reset();
    TRegDataList registryItems, fileItems;
    registryItems.push_back(MakeRegItem(kRegRootLocalMachine, key, L"", true, scan_label::kService, L""));
    fileItems.push_back(MakeFileItem(app, scan_label::kTargetFolder, 0));

    TJobContext job;
    PlainFs fs;
    RemovalExecutor executor(job, registry, fs);
    executor.ServiceKept = [](const std::wstring&) { return std::wstring(); };
    executor.ServiceImages = [&](const std::wstring& name) {
      return name == service ? std::vector<std::wstring>{image} : std::vector<std::wstring>();
    };
    executor.StopGuardedService = [](const std::wstring&) { return true; };
    std::vector<std::wstring> asked;
    executor.DeleteGuardedService = [&](const std::wstring& name) {
      asked.push_back(name);
      TDoorResult r;
      r.Outcome = c.outcome;
      r.Subject = L"service " + name;
      if (c.outcome == TDoorOutcome::Failed) {
        r.Error = ERROR_ACCESS_DENIED;
        r.Why = L"access denied";
      }
      return r;
    };
    TRemovalOptions options;
    options.BackUpDir = dir / L"bk";
    options.ProgramName = L"App";
    options.Stamp = L"now";
    options.BackupRegistry = false;
    const TProtectedTargets protect({}, L"");
    const TRemovalResult r = executor.Run(registryItems, fileItems, protect, options);

    ASSERT_TRUE(r.Error.empty()) << WideToUtf8(r.Error);
    EXPECT_EQ(asked, std::vector<std::wstring>{service});
    EXPECT_EQ(r.ServicesDeleted.size(), c.outcome == TDoorOutcome::Done ? 1u : 0u);
    // What the service does not need goes either way.
    EXPECT_FALSE(testkit::Exists(app + L"\\settings.ini"));
    EXPECT_FALSE(testkit::Exists(app + L"\\bin\\helper.dll"));
    EXPECT_EQ(testkit::Exists(image), c.stays);
    EXPECT_EQ(testkit::Exists(app), c.stays);
    if (c.stays) {
      if (testkit::Exists(image)) {
        EXPECT_EQ(testkit::ReadFileBytes(image), "service program");
      }
      EXPECT_FALSE(r.AllGone());
      bool imageKept = false, folderKept = false;
      for (const TRemovalKept& kept : r.Kept) {
        EXPECT_NE(kept.Reason.find(L"service " + service), std::wstring::npos) << WideToUtf8(kept.Reason);
        if (AsciiSameText(kept.Path, image)) imageKept = true;
        if (AsciiSameText(kept.Path, app)) folderKept = true;
      }
      EXPECT_TRUE(imageKept);
      EXPECT_TRUE(folderKept);
      // A removal that says it removed everything did not.
      for (const std::wstring& removed : r.Removed) EXPECT_FALSE(AsciiSameText(removed, app)) << "app said removed";
      // Its key stays with it, said so.
      EXPECT_NE(registry.FindKey(kRegRootLocalMachine, key), nullptr);
      ASSERT_EQ(r.RegistryKept.size(), 1u);
      EXPECT_NE(r.RegistryKept[0].Reason.find(L"service " + service), std::wstring::npos);
    } else {
      EXPECT_TRUE(r.AllGone());
      EXPECT_TRUE(r.Kept.empty());
      EXPECT_EQ(registry.FindKey(kRegRootLocalMachine, key), nullptr);
      EXPECT_EQ(r.RegistryRemoved, 1);
    }
  }
}

TEST(RemovalServiceStays, AServiceTheSystemDeletesGoesWithItsKeyAndProgram) {
  testkit::ScratchDir dir;
  const std::wstring app = dir / L"app";
  ASSERT_TRUE(::CreateDirectoryW(app.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((app + L"\\bin").c_str(), nullptr));
  const std::wstring image = app + L"\\bin\\svc.exe";
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_stuck_service.exe").c_str(), image.c_str(), FALSE));
  testkit::WriteFileBytes(app + L"\\settings.ini", "[Options]\r\n");
  const std::wstring name = L"TwGoesSvc" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
  SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE made = ::CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, (L"\"" + image + L"\"").c_str(),
                                    nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  ::CloseServiceHandle(made);  // a service goes once no handle holds it

  TRegDataList registryItems, fileItems;
  registryItems.push_back(MakeRegItem(kRegRootLocalMachine, key, L"", true, scan_label::kService, L""));
  fileItems.push_back(MakeFileItem(app, scan_label::kTargetFolder, 0));
  TJobContext job;
  PlainFs fs;
  guard::TRegistryDoorStore registry;
  RemovalExecutor executor(job, registry, fs);
  TRemovalOptions options;
  options.BackUpDir = dir / L"bk";
  options.ProgramName = L"App";
  options.Stamp = L"now";
  options.BackupRegistry = false;
  const TRemovalResult r = executor.Run(registryItems, fileItems, TProtectedTargets({}, L""), options);

  SC_HANDLE left = ::OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
  if (left) {
    ::DeleteService(left);
    ::CloseServiceHandle(left);
  }
  ::CloseServiceHandle(manager);
  EXPECT_EQ(left, nullptr) << "the service is still there";
  EXPECT_EQ(r.ServicesDeleted, std::vector<std::wstring>{name});
  EXPECT_TRUE(r.AllGone());
  EXPECT_EQ(r.RegistryRemoved, 1);
  EXPECT_FALSE(testkit::Exists(app));
}
