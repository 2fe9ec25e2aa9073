// The service, device and process layer on the real system, under Wine:
// services made for the test, child processes of the test, files of a
// scratch folder, and Hexfell.dll beside the test in bin/.
#include <windows.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <string>

#include "base/job_context.h"
#include "base/text.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "framework/ui_job.h"
#include "guard/win32/process_door_win32.h"
#include "shell/system/manager_rules.h"
#include "shell/system/protected_system.h"
#include "shell/system/win32/hexfell_client.h"
#include "shell/system/win32/process_list.h"
#include "shell/system/win32/service_list.h"
#include "shell/system/win32/setupapi_devices.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
using namespace base;
using namespace shell;

namespace {

// The name is compared without regard to ASCII case. The result points into the list, so it is
// good only until that list is cleared or filled again; nullptr means no such service.
const tAG_ServData* FindService(const TServList& list, const std::wstring& name) {
  for (const tAG_ServData& s : list)
    if (AsciiSameText(s.ServiceName, name)) return &s;
  return nullptr;
}

// A service of the test's own (the stoppable test service), deleted when
// the object goes.
class TestService {
 public:
  // A failure is not reported here: it leaves service_ empty, so a test asserts Made() before it
  // relies on the service.
  explicit TestService(const std::wstring& name) : name_(name) {
    exe_ = testkit::BinFolder() + L"uninstall_test_stuck_service.exe";
    manager_.Reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager_) return;
    // The listing test expects these very settings back: demand start reads as "Manual", the null
    // account means LocalSystem, and the image path keeps its quotes and its argument.
    service_.Reset(::CreateServiceW(manager_.Get(), name.c_str(), (L"Display " + name).c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                    (L"\"" + exe_ + L"\" stoppable").c_str(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr));
  }
  // Cleans up after a test that stopped at a failed assertion too. The stop comes before the
  // delete because a running service that is marked for deletion stays until it stops. Both
  // results are ignored, since the test may have stopped or deleted the service already.
  ~TestService() {
    if (!service_) return;
    SERVICE_STATUS status{};
    ::ControlService(service_.Get(), SERVICE_CONTROL_STOP, &status);
    ::DeleteService(service_.Get());
  }
  // Also false after Close(), which empties the same handle.
  bool Made() const { return static_cast<bool>(service_); }
  // A service deleted while a handle to it is open stays listed until the
  // handle goes.
  void Close() { service_.Reset(); }
  const std::wstring& Exe() const { return exe_; }
  // Gives 0 when the query fails, for instance after Close(). No real state is 0, as
  // SERVICE_STOPPED, the lowest, is 1.
  DWORD State() {
    SERVICE_STATUS status{};
    return ::QueryServiceStatus(service_.Get(), &status) ? status.dwCurrentState : 0;
  }
  // Polls up to 800 times with 25 ms between, so it gives up after about 20 seconds. The answer
  // comes from one more query after the loop, not from the loop's count.
  bool Reaches(DWORD state) {
    for (int i = 0; i < 800 && State() != state; ++i) ::Sleep(25);
    return State() == state;
  }

 private:
  std::wstring name_, exe_;
  // Members go in reverse order, so the service handle is released before the manager handle it
  // was made from.
  fw::ServiceHandle manager_, service_;
};

// Relative to HKEY_LOCAL_MACHINE and without a leading backslash, as the Reg functions called
// below take it.
std::wstring ServiceKey(const std::wstring& name) { return L"SYSTEM\\CurrentControlSet\\Services\\" + name; }

TEST(SysLayerWin32Services, ListsATestServiceThroughItsLife) {
  // The process id in the name keeps two runs at the same time from meeting each other's service.
  const std::wstring name = L"TwSysLayerSvc" + std::to_wstring(::GetCurrentProcessId());
  TestService service(name);
  ASSERT_TRUE(service.Made());

  TServList list;
  GetServiceList(list);
  const tAG_ServData* s = FindService(list, name);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->DisplayName, L"Display " + name);
  EXPECT_EQ(StartTypeText(s->Start), L"Manual");
  EXPECT_EQ(s->User, L"Local System");
  EXPECT_EQ(s->Type, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(s->CurrentState, SERVICE_STOPPED);
  // The image path is the whole command line as registered, quotes and argument included, not a
  // bare file path.
  EXPECT_EQ(s->ImagePath, L"\"" + service.Exe() + L"\" stoppable");
  EXPECT_EQ(ServiceActionRule(s).FirstButtonCaption, L"Start Service");

  ASSERT_TRUE(StartServiceByName(name));
  // A started service passes through a pending state first, so a successful start call does not
  // yet mean it is running; hence the wait.
  ASSERT_TRUE(service.Reaches(SERVICE_RUNNING));
  // From here s points at nothing valid, so the entry is looked up afresh after the refill.
  list.clear();
  GetServiceList(list);
  ASSERT_NE(FindService(list, name), nullptr);
  EXPECT_EQ(FindService(list, name)->CurrentState, SERVICE_RUNNING);

  // The stop waits until the service has stopped.
  EXPECT_TRUE(guard::StopServiceByName(name));
  // One query and no Reaches(): a stop that returned early would show up here as a pending or
  // running state.
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_TRUE(guard::DeleteServiceByName(name));
  // With the handle gone, the destructor returns at once and does not try to stop or delete the
  // service a second time.
  service.Close();
  list.clear();
  GetServiceList(list);
  EXPECT_EQ(FindService(list, name), nullptr);
}

TEST(SysLayerWin32Services, KeysOddOrMissingStillGiveARecord) {
  const std::wstring name = L"TwSysLayerOdd" + std::to_wstring(::GetCurrentProcessId());
  TestService service(name);
  ASSERT_TRUE(service.Made());
  // The longest text a value may hold, and an account in other letters.
  const std::wstring longImage = L"C:\\" + std::wstring(32764, L'x');
  fw::RegKey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(name).c_str(), 0, KEY_SET_VALUE, key.Put()), ERROR_SUCCESS);
  // The text is 3 + 32764 = 32767 characters; with its terminator that is 32768, or 65536 bytes.
  // The listing must hand it back uncut.
  ASSERT_EQ(
      ::RegSetValueExW(key.Get(), L"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(longImage.c_str()),
                       static_cast<DWORD>((longImage.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  const std::wstring account = L"localsystem";
  ASSERT_EQ(::RegSetValueExW(key.Get(), L"ObjectName", 0, REG_SZ, reinterpret_cast<const BYTE*>(account.c_str()),
                             static_cast<DWORD>((account.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  TServList list;
  GetServiceList(list);
  const tAG_ServData* s = FindService(list, name);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ImagePath, longImage);
  EXPECT_EQ(s->User, L"Local System");

  // The key gone: the service manager still lists the service, with
  // nothing read from its key.
  key.Reset();
  // The key is removed behind the service manager's back. The handle in the test object stays
  // open, and the destructor still deletes the service through it.
  ASSERT_EQ(::RegDeleteTreeW(HKEY_LOCAL_MACHINE, ServiceKey(name).c_str()), ERROR_SUCCESS);
  list.clear();
  GetServiceList(list);
  s = FindService(list, name);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->DisplayName, L"Display " + name);
  EXPECT_EQ(s->ImagePath, L"");
  EXPECT_EQ(s->Description, L"");
  EXPECT_EQ(s->User, L"");
  // Zero stands for "not read" here, but it is also the value of SERVICE_BOOT_START, so Start
  // alone cannot tell the two apart.
  EXPECT_EQ(s->Start, 0);
  EXPECT_EQ(s->Type, 0);
}

TEST(SysLayerWin32Services, CompanyOfAnExecutable) {
  // A system file with a company in its version resource, named as a
  // command line and as an NT path; a missing file gives nothing.
  std::wstring file;
  TFileInfo info;
  // Takes the first file that names a company, since not each of them need carry one. The name
  // found stays in file for the checks below.
  for (const wchar_t* name : {L"kernel32.dll", L"shell32.dll", L"cmd.exe", L"notepad.exe"}) {
    file = GetSystemDir() + L"\\" + name;
    if (ReadVersionInfo(file, info) && !info.CompanyName.empty()) break;
    // Clears what a failed or company-less read may have left, so that when no file fits, the
    // assertion after the loop sees an empty name.
    info = TFileInfo();
  }
  ASSERT_FALSE(info.CompanyName.empty()) << "no system file with a company";
  EXPECT_EQ(ExecutableCompanyName(L"\"" + file + L"\" /a b"), info.CompanyName);
  EXPECT_EQ(ExecutableCompanyName(L"\\??\\" + file), info.CompanyName);
  // Unquoted, in a folder with blanks, with arguments.
  testkit::ScratchDir dir;
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Sys Dir").c_str(), nullptr));
  ASSERT_TRUE(::CopyFileW(file.c_str(), (dir / L"Sys Dir\\copy of it.dll").c_str(), FALSE));
  // There are blanks in the folder, in the file name and before the arguments, so cutting at the
  // first blank would end the path at "Sys". The program has to be found by where a file really
  // exists.
  EXPECT_EQ(ExecutableCompanyName(dir / L"Sys Dir\\copy of it.dll -k netsvcs"), info.CompanyName);
  EXPECT_EQ(ExecutableCompanyName(L"C:\\no\\such\\svc.exe -k"), L"");
  EXPECT_EQ(ExecutableCompanyName(L""), L"");
}

TEST(SysLayerWin32Services, ShowAllFiltersBySystemMakersExecutables) {
  // Wine's system files name the system's maker as their company.
  const std::wstring systemFile = GetSystemDir() + L"\\kernel32.dll";
  TFileInfo info;
  ASSERT_TRUE(ReadVersionInfo(systemFile, info));
  // The filter checks below mean something only if this file counts as the system maker's, so that
  // is settled first.
  ASSERT_TRUE(AsciiSameText(info.CompanyName, L"Microsoft Corporation")) << WideToUtf8(info.CompanyName);

  const std::wstring name = L"TwSysLayerDrv" + std::to_wstring(::GetCurrentProcessId());
  fw::RegKey key;
  // A bare registry key is enough: the service manager is never told of this driver, and the
  // device check gets the image path through the key's name.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Put(), nullptr),
            ERROR_SUCCESS);
  const std::wstring image = L"\\??\\" + systemFile;
  ASSERT_EQ(::RegSetValueExW(key.Get(), L"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                             static_cast<DWORD>((image.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  key.Reset();

  tAG_DeviceData device;
  device.Hidden = true;
  device.Service = name;
  // Filtered out because two things hold at once: the device is hidden and its driver's file is
  // the system maker's. The checks that follow change one condition at a time.
  EXPECT_FALSE(IsDeviceShown(device, false));
  EXPECT_TRUE(IsDeviceShown(device, true));
  device.Hidden = false;
  EXPECT_TRUE(IsDeviceShown(device, false)) << "the normal group is always shown";
  device.Hidden = true;
  // None of these leads to a maker: a key that does not exist, an empty name, and a name holding
  // backslashes. A hidden device whose driver's maker is unknown is shown, not dropped.
  for (const wchar_t* other : {L"TwNoSuchDriverKey", L"", L"..\\..\\SOFTWARE"}) {
    device.Service = other;
    EXPECT_TRUE(IsDeviceShown(device, false)) << WideToUtf8(other);
  }

  // This service is registered nowhere: the check works from the record's own ImagePath, unlike
  // the device check, which goes through the registry.
  tAG_ServData service;
  service.ImagePath = L"\"" + systemFile + L"\" -k netsvcs";
  EXPECT_FALSE(IsServiceShown(service, false));
  EXPECT_TRUE(IsServiceShown(service, true));
  service.ImagePath = testkit::BinFolder() + L"tools_test_sleeper.exe";
  EXPECT_TRUE(IsServiceShown(service, false)) << "no version resource: shown";
  EXPECT_EQ(::RegDeleteTreeW(HKEY_LOCAL_MACHINE, ServiceKey(name).c_str()), ERROR_SUCCESS);
}

// The pointer leads into the list; the test reads it only before the next refresh.
const TProcessInfo* FindProcess(TProcessList& list, DWORD pid) { return list.Find(pid); }

TEST(SysLayerWin32Processes, ListsAChildWithPathAndUserAndEndsIt) {
  // The sleeper runs for a minute, far longer than the checks take, and would end by itself after
  // that.
  testkit::Process child = testkit::Process::Start(L"tools_test_sleeper.exe", L"60000");
  ASSERT_TRUE(child.Valid());
  TProcessList list;
  fw::ThreadJob job;
  RefreshProcessList(list, job);
  ::Sleep(50);
  // The second refresh, 50 ms after the first, gives the CPU shares checked below a span of time
  // to be measured over.
  RefreshProcessList(list, job);
  const TProcessInfo* p = FindProcess(list, child.Id());
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AsciiSameText(p->ImageName, L"tools_test_sleeper.exe")) << WideToUtf8(p->ImageName);
  EXPECT_TRUE(AsciiSameText(p->ImagePath, testkit::BinFolder() + L"tools_test_sleeper.exe"))
      << WideToUtf8(p->ImagePath);
  EXPECT_FALSE(p->UserName.empty());
  const TProcessInfo* self = FindProcess(list, ::GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_GT(self->Vm.WorkingSetSize, 0u);
  for (size_t i = 0; i < list.Count(); ++i) {
    EXPECT_GE(list[i].CpuPercent, 0);
    EXPECT_LE(list[i].CpuPercent, 100);
  }

  // The id of the listed process, with the start time of another: not the
  // one listed, left alone.
  ASSERT_NE(p->CreateTime, 0);
  // Windows reuses process ids, so only the id and the start time together name one process. A
  // difference of a single unit, up or down, must already count as another process.
  EXPECT_TRUE(IsSameProcess(child.Id(), p->CreateTime));
  EXPECT_FALSE(IsSameProcess(child.Id(), p->CreateTime + 1));
  EXPECT_EQ(guard::GuardedEndProcess(child.Id(), 5000, p->CreateTime - 1).Outcome, guard::TDoorOutcome::NotFound);
  // The wait has to time out: the child is still running after the refused match.
  EXPECT_FALSE(child.Wait(200));
  EXPECT_EQ(guard::GuardedEndProcess(child.Id(), 5000, p->CreateTime).Outcome, guard::TDoorOutcome::Done);
  // The child object still holds the ended process, so this must be false because the process has
  // ended, not because its id has vanished.
  EXPECT_FALSE(IsSameProcess(child.Id(), p->CreateTime));
  // Starts at a value the sleeper does not return, so the 0 checked below must have come from the
  // ended process.
  DWORD code = 99;
  EXPECT_TRUE(child.Wait(5000, &code));
  EXPECT_EQ(code, 0u);
  RefreshProcessList(list, job);
  EXPECT_EQ(FindProcess(list, child.Id()), nullptr);
}

TEST(SysLayerWin32Processes, RefusesTheSystemsAndItselfAndMissesTheGone) {
  // On Windows 0 is the idle process and 4 the System process. The answer must be a refusal, not
  // merely "not found".
  for (DWORD pid : {0u, 4u, 9u}) EXPECT_TRUE(guard::GuardedEndProcess(pid).Refused()) << pid;
  EXPECT_TRUE(guard::GuardedEndProcess(::GetCurrentProcessId()).Refused());
  testkit::Process child = testkit::Process::Start(L"tools_test_sleeper.exe", L"0");
  ASSERT_TRUE(child.Wait(10000));
  const DWORD gone = child.Id();
  // An ended process can still be reached by its id while a handle to it is open. Dropping the
  // child's handle lets the id lead nowhere, which is why the id was copied first.
  child = testkit::Process();
  EXPECT_EQ(guard::GuardedEndProcess(gone).Outcome, guard::TDoorOutcome::NotFound);
  TProcessList list;
  fw::ThreadJob job;
  RefreshProcessList(list, job);
  EXPECT_EQ(list.Find(gone), nullptr);
  // Wine's service manager is one of the processes the system needs (told
  // by name and folder), and the door says so when asked; the sleeper is
  // not. Nothing is ended here: the run shares that service manager.
  const TProcessInfo* services = nullptr;
  for (size_t i = 0; i < list.Count(); ++i)
    if (AsciiSameText(list[i].ImageName, L"services.exe")) services = &list[i];
  ASSERT_NE(services, nullptr);
  EXPECT_EQ(ProcessSnapshotName(services->ProcessId), L"services.exe");
  guard::TProcessFacts facts;
  // Only asks for the refusal and its text; an empty text, as for the sleeper below, means there
  // is no objection.
  EXPECT_EQ(guard::ProcessEndRefusal(services->ProcessId, &facts), kProtectedProcessText);
  EXPECT_EQ(facts.ImageName, L"services.exe");
  testkit::Process sleeper = testkit::Process::Start(L"tools_test_sleeper.exe", L"60000");
  ASSERT_TRUE(sleeper.Valid());
  EXPECT_EQ(guard::ProcessEndRefusal(sleeper.Id(), &facts), L"");
  // The same facts object is passed twice, so this also shows that the second call replaced the
  // first one's name.
  EXPECT_EQ(facts.ImageName, L"tools_test_sleeper.exe");
}

TEST(SysLayerWin32Processes, UserSidAndPrivileges) {
  std::wstring user, domain;
  ASSERT_TRUE(GetProcessUser(::GetCurrentProcess(), user, domain));
  EXPECT_FALSE(user.empty());
  PSID sid = nullptr;
  // The SID need not belong to an existing account, as only its form is converted. The system
  // allocates it, and LocalFree has to release it.
  ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-21-1004336348-1177238915-682003330-512", &sid));
  EXPECT_EQ(SidToString(sid), L"S-1-5-21-1004336348-1177238915-682003330-512");
  ::LocalFree(sid);
  EXPECT_EQ(SidToString(nullptr), L"");
  // Enabling switches on a privilege the token already holds and cannot add one, so the account
  // running the tests must have this one.
  EXPECT_TRUE(EnablePrivilege(L"SeDebugPrivilege"));
  EXPECT_FALSE(EnablePrivilege(L"SeNoSuchPrivilege"));
}

// True for files and folders alike. Any failure to read the attributes counts as not existing.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(SysLayerWin32Hexfell, KillsAProcessAndDeletesReadOnlyAndRefusesWhatItCannot) {
  testkit::Process child = testkit::Process::Start(L"tools_test_sleeper.exe", L"60000");
  ASSERT_TRUE(child.Valid());
  EXPECT_EQ(HexfellKill(child.Id()), THexfellResult::Done);
  // A wait of zero: the process must have ended by the time HexfellKill returns, with no time
  // allowed afterwards.
  EXPECT_TRUE(child.Wait(0));
  EXPECT_EQ(HexfellKill(::GetCurrentProcessId()), THexfellResult::Failed) << "never the caller itself";

  testkit::ScratchDir dir;
  const std::wstring file = dir / L"read only.txt";
  testkit::WriteFileBytes(file, "x");
  // A plain DeleteFile is denied on a read-only file, so the forced delete has to get past the
  // attribute.
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(ForceDeleteFile(file));
  EXPECT_FALSE(Exists(file));

  // What the remover refuses, the library refuses: a system file.
  const std::wstring kernel = SystemFolder() + L"\\kernel32.dll";
  EXPECT_EQ(HexfellDelete(kernel), THexfellResult::Failed);
  EXPECT_TRUE(Exists(kernel));

  // A folder goes with what is in it.
  const std::wstring folder = dir / L"folder";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  // Makes the folder non-empty, which a plain RemoveDirectory would refuse.
  testkit::WriteFileBytes(folder + L"\\inner.txt", "x");
  EXPECT_EQ(HexfellDelete(folder), THexfellResult::Done);
  EXPECT_FALSE(Exists(folder));

  // A name the ANSI code page cannot carry is never handed over.
  const std::wstring foreign = dir / L"\u4e2d\u6587.txt";
  testkit::WriteFileBytes(foreign, "x");
  std::string ansi;
  // A conversion with loss would put other characters in place of these and could name a different
  // file, so only an exact one counts.
  EXPECT_FALSE(PathToAnsiExactly(foreign, ansi));
  EXPECT_EQ(HexfellDelete(foreign), THexfellResult::NotAnsi);
  EXPECT_TRUE(Exists(foreign));
  // Holds where the ANSI code page has the accented letter, as 1252 does, and the scratch folder's
  // own path converts as well.
  EXPECT_TRUE(PathToAnsiExactly(dir / L"caf\u00e9.txt", ansi));
}

// Wine's device set: whatever it lists carries a name, and a change of
// state fails with its text and changes nothing. Never run on a real
// system, where the change would happen.
TEST(SysLayerWin32Devices, WinesSetListsNamesAndRefusesChanges) {
  // Only Wine exports this function, so a null pointer means real Windows. The check must stay
  // ahead of everything that touches a device.
  if (fw::LateBound().wine_get_unix_file_name == nullptr) GTEST_SKIP() << "changes real devices";
  SetupApiDevices api;
  std::wstring error;
  ASSERT_TRUE(api.OpenSet(error)) << WideToUtf8(error);
  TDeviceList list;
  EnumDeviceList(api, list);
  for (const tAG_DeviceData& d : list) EXPECT_FALSE(d.Name.empty()) << d.DeviceIndex;
  // An empty set is a pass; the lines below need a first device to work on.
  if (list.empty()) return;
  // A copy, because DisableDevice is handed the list itself and could alter it.
  const TDeviceList before = list;
  EXPECT_FALSE(DisableDevice(api, list[0].DeviceIndex, list));
  ASSERT_EQ(list.size(), before.size());
  EXPECT_EQ(list[0].Name, before[0].Name);
  // The same change asked for directly, since this call hands back the error text that
  // DisableDevice does not.
  EXPECT_FALSE(ChangeDeviceState(api, kDeviceDisable, list[0].DeviceIndex, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
