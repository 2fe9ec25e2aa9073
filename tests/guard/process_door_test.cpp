// The door's decisions for processes, handles inside them and services, as
// tables: what it refuses, and that it refuses nothing more.
#include "guard/process_door.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
using namespace base;
using namespace guard;

namespace {

// A fresh copy is returned on each call, so a test can blank a folder or name a shell in its own
// copy without changing what the other checks see. The shell fields stay at their defaults here;
// the test that needs a shell sets them itself.
TDoorSystem System() {
  TDoorSystem s;
  // The first row of the process table uses this same pid, with a program in C:\Apps that would
  // otherwise pass, so the refusal there comes from the pid alone.
  s.OwnPid = 500;
  s.SystemFolder = L"C:\\Windows\\system32";
  s.WindowsFolder = L"C:\\Windows";
  s.ComputerNames = {L"TWHOST", L"twhost.example.org"};
  return s;
}

// Fills in the identity and the paths and leaves the critical mark, the hosted services and the
// read flags at their defaults. Rows expected to pass, such as pid 418, rely on those defaults
// giving no ground for a refusal.
TProcessFacts Process(uint32_t pid, std::wstring name, std::wstring path, std::vector<std::wstring> resolved = {}) {
  TProcessFacts f;
  f.Pid = pid;
  f.ImageName = std::move(name);
  f.ImagePath = std::move(path);
  f.ResolvedImages = std::move(resolved);
  return f;
}

// One flag serves both acts, because ending and closing a handle are expected to agree on each row
// here. Where the two differ, as for the shell, the next test uses a row type with two flags.
struct ProcessCase {
  uint32_t pid;
  const wchar_t* name;
  const wchar_t* path;
  bool refused;
};

TEST(ProcessDoor, RefusesTheSystemsProcessesAndItselfForEndingAndForClosingHandles) {
  const ProcessCase cases[] = {
      {500, L"tarnwell.exe", L"C:\\Apps\\tarnwell.exe", true},  // itself
      {0, L"", L"", true},
      {4, L"System", L"", true},
      {9, L"x.exe", L"C:\\data\\x.exe", true},
      {412, L"csrss.exe", L"C:\\Windows\\system32\\csrss.exe", true},
      {412, L"CSRSS.EXE", L"C:\\WINDOWS\\SYSTEM32\\CSRSS.EXE", true},
      {413, L"services.exe", L"\\\\?\\C:\\Windows\\system32\\services.exe", true},
      // Its program cannot be read: the name decides (fail closed).
      {414, L"lsass.exe", L"", true},
      {415, L"winlogon.exe", L"C:\\Windows\\system32\\winlogon.exe", true},
      // The name alone elsewhere is no system process.
      {416, L"csrss.exe", L"C:\\data\\csrss.exe", false},
      {417, L"csrss.exe", L"C:\\Windows\\system32x\\csrss.exe", false},
      {418, L"notepad.exe", L"C:\\Windows\\system32\\notepad.exe", false},
      {419, L"app.exe", L"", false},
      {10, L"app.exe", L"C:\\Apps\\app.exe", false},
  };
  for (const ProcessCase& c : cases) {
    const TProcessFacts f = Process(c.pid, c.name, c.path);
    for (TProcessAct act : {TProcessAct::End, TProcessAct::CloseHandle}) {
      // An empty answer means the act is allowed and any text is the reason against it, so the
      // checks below turn it into a yes or no before comparing.
      const std::wstring why = ProcessRefusal(f, act, System());
      EXPECT_EQ(!why.empty(), c.refused) << c.pid << " " << WideToUtf8(c.name) << " " << WideToUtf8(c.path);
      // A yes or no would not notice a reason worded for the wrong act, so a refused close must
      // also speak of a handle.
      if (act == TProcessAct::CloseHandle && c.refused) {
        EXPECT_NE(why.find(L"handle"), std::wstring::npos) << WideToUtf8(why);
      }
    }
  }
  // Without its system folder nothing of a protected name is let through.
  TDoorSystem blind = System();
  // The same process, pid 416 in C:\data, passed in the table above. With no system folder to
  // compare against, its path can no longer clear it, and the protected name is enough to refuse.
  blind.SystemFolder.clear();
  EXPECT_FALSE(ProcessRefusal(Process(416, L"csrss.exe", L"C:\\data\\csrss.exe"), TProcessAct::End, blind).empty());
  // Started through a link or a drive mapped onto the system folder: where
  // its program was found to lie decides, beside the name it was started by.
  const TProcessFacts linked =
      Process(420, L"csrss.exe", L"X:\\system32\\csrss.exe", {L"C:\\Windows\\system32\\csrss.exe"});
  // X:\system32 is not the system folder as spelt, so the refusal has to come from the resolved
  // path, and it must hold for both acts.
  for (TProcessAct act : {TProcessAct::End, TProcessAct::CloseHandle})
    EXPECT_FALSE(ProcessRefusal(linked, act, System()).empty());
  // The counterpart of the linked process: it has a resolved path too, but that one lies in
  // C:\data. Having been reached through a link is therefore no reason in itself.
  const TProcessFacts ours = Process(421, L"csrss.exe", L"C:\\wl\\csrss.exe", {L"C:\\data\\csrss.exe"});
  EXPECT_TRUE(ProcessRefusal(ours, TProcessAct::End, System()).empty());
  EXPECT_EQ(ProcessSubject(Process(412, L"csrss.exe", L"")), L"csrss.exe (pid 412)");
  // Without an image name the pid stands alone, with no empty name or brackets around it.
  EXPECT_EQ(ProcessSubject(Process(412, L"", L"")), L"pid 412");
}

// A process is judged by what it runs and what the system says of it, not
// by its name: the services it hosts, the critical mark, being the shell;
// what cannot be read refuses only a program of the Windows folder.
TEST(ProcessDoor, RefusesAProcessByWhatItIsNotByItsName) {
  // Type and start are fixed at a shared service that is no boot- or system-start driver, so the
  // driver rule cannot cause a refusal. What is left to decide is the name, the command line and
  // whether the configuration could be read.
  auto service = [](const wchar_t* name, const wchar_t* line, bool read = true) {
    TServiceFacts f;
    f.Name = name;
    f.ConfigRead = read;
    f.Type = 0x20;
    f.StartType = 2;
    f.BinaryPath = line;
    return f;
  };
  TDoorSystem system = System();
  // The row with this pid runs C:\Shells\myshell.exe, which is not among the shell programs below,
  // so it shows that owning the shell window is enough.
  system.ShellPid = 600;
  // Full paths are compared, not file names: explorer.exe in C:\data matches neither entry and may
  // be ended.
  system.ShellPrograms = {L"C:\\Windows\\system32\\explorer.exe", L"C:\\Windows\\explorer.exe"};
  // Two flags are kept because the shell rows expect ending to be refused and closing a handle to
  // be allowed.
  struct Case {
    const char* what;
    TProcessFacts facts;
    bool endRefused;
    bool closeRefused;
  };
  const std::wstring sys32 = L"C:\\Windows\\system32\\";
  // A process of the table: its program, then what the system says of it.
  struct Facts {
    // A small builder: the constructor sets the identity and each method adds one fact and returns
    // the same object, so a row reads as a chain. The closing .f in a row takes the plain facts
    // out of the temporary builder, which does not outlive the table's initialisation.
    TProcessFacts f;
    Facts(uint32_t pid, std::wstring name, std::wstring path) : f(Process(pid, std::move(name), std::move(path))) {}
    // The comma operator runs the change first and then yields *this, which keeps each of these
    // methods to one return statement.
    Facts& Through(std::wstring resolved) { return f.ResolvedImages.push_back(std::move(resolved)), *this; }
    Facts& Running(TServiceFacts s) { return f.HostedServices.push_back(std::move(s)), *this; }
    // Yes refuses whatever the program is. Unknown refuses when the program lies in the Windows
    // folder or is itself unknown, and lets C:\Apps\app.exe through.
    Facts& Critical(TMark mark) { return f.Critical = mark, *this; }
    Facts& ServicesUnread() { return f.ServicesRead = false, *this; }
    // Pids 708 and 711 show the effect: both have no program path and an unread critical mark, but
    // 708 was opened and is refused, while 711 was not and gets no refusal.
    Facts& NotOpened() { return f.Opened = false, *this; }
  };
  // The checks after the loop pick rows 0, 5 and 14 by position, so a row inserted before one of
  // them shifts the index. Up to row 14 the pid is 700 plus the index, which helps to find them.
  const Case cases[] = {
      {"svchost.exe running RpcSs",
       Facts(700, L"svchost.exe", sys32 + L"svchost.exe").Running(service(L"RpcSs", L"svchost -k rpcss")).f, true,
       true},
      {"a program of any name running a service of the Windows folder",
       Facts(701, L"helper.exe", L"C:\\data\\helper.exe")
           .Running(service(L"TwSvc", L"C:\\Windows\\system32\\tw.exe"))
           .f,
       true, true},
      {"a service whose configuration cannot be read",
       Facts(702, L"helper.exe", L"C:\\data\\helper.exe").Running(service(L"TwSvc", L"", false)).f, true, true},
      {"a service of a protected name among harmless ones",
       Facts(703, L"svchost.exe", sys32 + L"svchost.exe")
           .Running(service(L"Mine", L"C:\\Apps\\mine.exe"))
           .Running(service(L"EventLog", L"C:\\Apps\\mine.exe"))
           .f,
       true, true},
      {"our own service's program",
       Facts(704, L"mine.exe", L"C:\\Apps\\mine.exe").Running(service(L"Mine", L"\"C:\\Apps\\mine.exe\" -run")).f,
       false, false},
      {"marked critical", Facts(705, L"app.exe", L"C:\\data\\app.exe").Critical(TMark::Yes).f, true, true},
      {"critical mark unread, program in the system folder",
       Facts(706, L"notepad.exe", sys32 + L"notepad.exe").Critical(TMark::Unknown).f, true, true},
      {"critical mark unread, program reached by a share of this computer",
       Facts(707, L"notepad.exe", L"\\\\localhost\\C$\\Windows\\notepad.exe").Critical(TMark::Unknown).f, true, true},
      {"critical mark unread, program unknown", Facts(708, L"app.exe", L"").Critical(TMark::Unknown).f, true, true},
      {"critical mark unread, an ordinary program",
       Facts(709, L"app.exe", L"C:\\Apps\\app.exe").Critical(TMark::Unknown).f, false, false},
      {"critical mark unread, started through a link into the Windows folder",
       Facts(710, L"app.exe", L"C:\\Apps\\app.exe").Through(sys32 + L"app.exe").Critical(TMark::Unknown).f, true, true},
      // Nothing is acted on without a handle: the answer is that it is not
      // there, not a refusal.
      {"not opened, nothing known", Facts(711, L"", L"").Critical(TMark::Unknown).NotOpened().f, false, false},
      {"services unread, program in the system folder",
       Facts(712, L"svchost.exe", sys32 + L"svchost.exe").ServicesUnread().f, true, true},
      {"services unread, an ordinary program", Facts(713, L"app.exe", L"C:\\Apps\\app.exe").ServicesUnread().f, false,
       false},
      // The shell is never ended; a handle inside it is a plain holder's.
      {"the shell's program", Facts(714, L"explorer.exe", L"C:\\WINDOWS\\Explorer.EXE").f, true, false},
      {"the shell's program by its long form",
       Facts(715, L"explorer.exe", L"\\\\?\\C:\\Windows\\system32\\explorer.exe").f, true, false},
      {"the shell started through a drive alias",
       Facts(716, L"explorer.exe", L"X:\\explorer.exe").Through(L"C:\\Windows\\explorer.exe").f, true, false},
      {"the process of the shell window", Facts(600, L"myshell.exe", L"C:\\Shells\\myshell.exe").f, true, false},
      {"an explorer.exe of another folder", Facts(717, L"explorer.exe", L"C:\\data\\explorer.exe").f, false, false},
      {"a program of the system folder, all known", Facts(718, L"notepad.exe", sys32 + L"notepad.exe").f, false, false},
  };
  // Both answers are taken from the same facts, so a difference between them can come from the act
  // alone.
  for (const Case& c : cases) {
    const std::wstring end = ProcessRefusal(c.facts, TProcessAct::End, system);
    const std::wstring close = ProcessRefusal(c.facts, TProcessAct::CloseHandle, system);
    EXPECT_EQ(!end.empty(), c.endRefused) << c.what << ": " << WideToUtf8(end);
    EXPECT_EQ(!close.empty(), c.closeRefused) << c.what << ": " << WideToUtf8(close);
  }
  // The reasons name what the process is.
  EXPECT_EQ(ProcessRefusal(cases[0].facts, TProcessAct::End, system),
            L"it runs the service RpcSs, which is never stopped; it is never ended");
  // A reason has two parts, what the process is and what is therefore not done. Here the second
  // part speaks of handles; in the checks on ending, before and after, it says that the process is
  // never ended.
  EXPECT_EQ(ProcessRefusal(cases[5].facts, TProcessAct::CloseHandle, system),
            L"the system marks this process critical: the system stops when it ends; no handle inside it is closed");
  EXPECT_EQ(ProcessRefusal(cases[14].facts, TProcessAct::End, system),
            L"it is the system's shell (the desktop and the taskbar); it is never ended");
}

// A bare name gives two candidates, the system folder first and the Windows folder second, and the
// comparison keeps that order. A missing extension becomes .exe, outer blanks and arguments are
// dropped, and .. is folded, so C:\Shells\..\Kiosk\k.exe /start gives C:\Kiosk\k.exe. A relative
// path with a folder in it is tried below the Windows folder alone, and an empty value gives no
// file.
TEST(ProcessDoor, ShellProgramFilesAsTheSystemFindsThem) {
  using Files = std::vector<std::wstring>;
  const std::pair<const wchar_t*, Files> cases[] = {
      {L"explorer.exe", {L"C:\\Windows\\system32\\explorer.exe", L"C:\\Windows\\explorer.exe"}},
      {L" Explorer ", {L"C:\\Windows\\system32\\Explorer.exe", L"C:\\Windows\\Explorer.exe"}},
      {L"\"C:\\Program Files\\Shell\\s.exe\" /x", {L"C:\\Program Files\\Shell\\s.exe"}},
      {L"C:\\Shells\\..\\Kiosk\\k.exe /start", {L"C:\\Kiosk\\k.exe"}},
      {L"sub\\s.exe", {L"C:\\Windows\\sub\\s.exe"}},
      {L"", {}},
  };
  // One folder is passed with a closing backslash and the other without; the expected paths hold
  // single separators either way.
  for (const auto& [value, files] : cases)
    EXPECT_EQ(ShellProgramFiles(value, L"C:\\Windows\\", L"C:\\Windows\\system32"), files) << WideToUtf8(value);
}

struct ServiceCase {
  const wchar_t* name;
  uint32_t type;
  uint32_t start;
  const wchar_t* line;
  bool refused;
};

// The type changes how a line is read. With an empty line a driver still has a default file, while
// a service has none. A path such as \Apps\svc.exe is accepted for a service (Mine9), but
// \Apps\x.sys is refused for a driver (Rooted2).
constexpr uint32_t kDriver = 1, kOwn = 0x10, kShared = 0x20;

// Svc5 and Svc6 together show that .. is folded in the program's path but not in its arguments.
// C:\data\..\Windows\x.exe becomes C:\Windows\x.exe and is refused, and the dots after -k in Svc6
// must not lead the path back out. Mine2 is the reverse: arguments that mention Windows do not
// make an outside program a system one. Svc10 relies on Windows dropping a trailing dot and blank
// from a folder name.
TEST(ProcessDoor, RefusesTheServicesTheSystemNeedsAndNoOther) {
  const ServiceCase cases[] = {
      // The protected names, whatever their program.
      {L"RpcSs", kShared, 2, L"C:\\Apps\\x.exe", true},
      {L"eventlog", kShared, 3, L"C:\\Apps\\x.exe", true},
      // Boot- and system-start drivers, wherever their file lies.
      {L"MountMgr", kDriver, 1, L"\\SystemRoot\\System32\\drivers\\mountmgr.sys", true},
      {L"OddBoot", kDriver, 0, L"\\??\\C:\\Apps\\odd.sys", true},
      {L"OddSystem", kDriver, 1, L"C:\\Apps\\odd.sys", true},
      // Every way of naming a program below the Windows folder.
      {L"Svc1", kShared, 2, L"C:\\Windows\\system32\\svchost.exe -k netsvcs", true},
      {L"Svc2", kOwn, 3, L"\"C:\\WINDOWS\\System32\\spoolsv.exe\"", true},
      {L"Svc3", kOwn, 3, L"%SystemRoot%\\System32\\x.exe", true},
      {L"Svc4", kOwn, 3, L"%windir%\\x.exe", true},
      {L"Drv1", kDriver, 3, L"system32\\DRIVERS\\x.sys", true},
      {L"Drv2", kDriver, 3, L"\\??\\C:\\Windows\\x.sys", true},
      {L"Drv3", kDriver, 3, L"", true},  // a driver without a line is System32\drivers\Drv3.sys
      {L"Svc5", kOwn, 3, L"\"C:\\data\\..\\Windows\\x.exe\"", true},
      {L"Svc6", kOwn, 3, L"C:\\Windows\\x.exe -k ..\\..\\..\\data", true},
      {L"Svc7", kOwn, 3, L"C:/Windows/x.exe", true},
      {L"Svc8", kOwn, 3, L"\\\\?\\C:\\Windows\\x.exe", true},
      {L"Svc9", kOwn, 3, L"", true},  // a service without a program cannot be told
      {L"Svc10", kOwn, 3, L"\"C:\\Windows. \\x.exe\"", true},
      // Ways into it by a share of this computer, a device or a stream,
      // and places that cannot be told (refused: fail closed).
      {L"Unc1", kOwn, 3, L"\\\\localhost\\C$\\windows\\system32\\x.exe", true},
      {L"Unc2", kOwn, 3, L"\\\\?\\UNC\\localhost\\C$\\windows\\x.exe", true},
      {L"Unc3", kOwn, 3, L"\\\\127.0.0.1\\ADMIN$\\system32\\x.exe", true},
      {L"Unc4", kOwn, 3, L"\"\\\\TWHOST\\c$\\Windows\\x.exe\" -k", true},
      {L"Unc5", kOwn, 3, L"\\\\twhost.example.org\\C$\\Data\\..\\Windows\\x.exe", true},
      {L"Unc6", kOwn, 3, L"\\\\server\\share\\x.exe", true},
      {L"Unc7", kOwn, 3, L"\\\\localhost\\apps\\x.exe", true},
      {L"Dev1", kOwn, 3, L"\\Device\\HarddiskVolume1\\Windows\\x.exe", true},
      {L"Dev2", kDriver, 3, L"\\Device\\HarddiskVolume1\\Apps\\x.sys", true},
      {L"Dev3", kOwn, 3, L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\Windows\\x.exe", true},
      {L"Dev4", kOwn, 3, L"\\\\?\\Volume{8a1c0e2e-0000-0000-0000-100000000000}\\Windows\\x.exe", true},
      {L"Dev5", kOwn, 3, L"\\\\.\\C:\\Windows\\x.exe", true},
      {L"Dev6", kDriver, 3, L"\\DosDevices\\C:\\Windows\\x.sys", true},
      {L"Stream1", kOwn, 3, L"C:\\windows::$INDEX_ALLOCATION\\system32\\x.exe", true},
      {L"Stream2", kOwn, 3, L"\"C:\\windows:$I30:$INDEX_ALLOCATION\\x.exe\"", true},
      {L"Rooted1", kOwn, 3, L"\\Windows\\x.exe", true},
      {L"Rooted2", kDriver, 3, L"\\Apps\\x.sys", true},  // the kernel's names: cannot be told
      {L"DriveRelative", kOwn, 3, L"C:x.exe", true},
      // Programs outside it, spaces and arguments and all.
      {L"Mine1", kOwn, 3, L"\"C:\\Program Files\\App\\svc.exe\" -run", false},
      {L"Mine2", kOwn, 2, L"C:\\Program Files\\App\\svc.exe -k ..\\..\\Windows", false},
      {L"Mine3", kOwn, 4, L"C:\\Windows.old\\svc.exe", false},
      {L"Mine4", kDriver, 3, L"\\??\\C:\\Apps\\mine.sys", false},
      {L"Mine5", kOwn, 3, L"D:\\Windows\\svc.exe", false},
      // The same ways, leading elsewhere.
      {L"Mine6", kOwn, 3, L"\\\\localhost\\D$\\Apps\\svc.exe", false},
      {L"Mine7", kOwn, 3, L"\\\\?\\UNC\\127.0.0.1\\c$\\Apps\\svc.exe -k", false},
      {L"Mine8", kOwn, 3, L"C:\\Apps::$INDEX_ALLOCATION\\svc.exe", false},
      {L"Mine9", kOwn, 3, L"\\Apps\\svc.exe", false},
      {L"Mine10", kDriver, 3, L"\\GLOBAL??\\C:\\Apps\\mine.sys", false},
  };
  for (const ServiceCase& c : cases) {
    TServiceFacts f;
    f.Name = c.name;
    // Set for each row, since an unread configuration is refused by itself and would hide what the
    // name, type, start or line decides.
    f.ConfigRead = true;
    f.Type = c.type;
    f.StartType = c.start;
    f.BinaryPath = c.line;
    for (TServiceAct act : {TServiceAct::Stop, TServiceAct::Delete})
      EXPECT_EQ(!ServiceRefusal(f, act, System()).empty(), c.refused)
          << WideToUtf8(c.name) << " " << WideToUtf8(c.line);
  }

  // One service is changed step by step from here on, so the order matters: it is first shown to
  // be accepted, and each later refusal then comes from the single thing changed.
  TServiceFacts mine;
  mine.Name = L"Mine";
  mine.ConfigRead = true;
  mine.Type = kOwn;
  mine.StartType = 3;
  mine.BinaryPath = L"\"C:\\data\\j\\svc.exe\"";
  EXPECT_EQ(ServiceRefusal(mine, TServiceAct::Delete, System()), L"");
  // Reached through a link into the Windows folder: its final path tells.
  mine.ResolvedImages = {L"\\\\?\\C:\\Windows\\System32\\svc.exe"};
  EXPECT_NE(ServiceRefusal(mine, TServiceAct::Delete, System()), L"");
  // The link must be gone before the next check, or the refusal with an unknown Windows folder
  // could come from the resolved path instead.
  mine.ResolvedImages.clear();
  // Unknown configuration or Windows folder: refused (fail closed).
  TDoorSystem blind = System();
  blind.WindowsFolder.clear();
  EXPECT_NE(ServiceRefusal(mine, TServiceAct::Delete, blind), L"");
  // This comes last because it is not set back; any later check on this service would be refused
  // for it.
  mine.ConfigRead = false;
  EXPECT_NE(ServiceRefusal(mine, TServiceAct::Stop, System()), L"");

  // No command line is set, and a driver without one would lie below the Windows folder and be
  // refused for that as well. The exact text expected shows that the start type is the reason
  // given.
  TServiceFacts mountMgr;
  mountMgr.Name = L"MountMgr";
  mountMgr.ConfigRead = true;
  mountMgr.Type = kDriver;
  mountMgr.StartType = 1;
  EXPECT_EQ(ServiceRefusal(mountMgr, TServiceAct::Delete, System()),
            L"a driver the system loads at its start (system start); it is never deleted");
}

TEST(ProcessDoor, ServiceProgramFileMadeFullAsTheServiceManagerReadsIt) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"\\SystemRoot\\System32\\drivers\\mountmgr.sys", L"C:\\Windows\\System32\\drivers\\mountmgr.sys"},
      {L"System32\\drivers\\x.sys", L"C:\\Windows\\System32\\drivers\\x.sys"},
      {L"  \"C:\\Program Files\\A\\b.exe\" -x", L"C:\\Program Files\\A\\b.exe"},
      {L"C:\\Program Files\\A\\b.exe -x y", L"C:\\Program Files\\A\\b.exe"},
      {L"\\??\\C:\\A\\..\\B\\c.sys", L"C:\\B\\c.sys"},
      {L"%SYSTEMROOT%\\x.exe", L"C:\\Windows\\x.exe"},
      {L"\\\\server\\share\\x.exe", L"\\\\server\\share\\x.exe"},
      {L"C:\\A\\noext", L"C:\\A\\noext"},
  };
  for (const auto& [line, file] : cases)
    EXPECT_EQ(ServiceImageFile(line, L"svc", kOwn, L"C:\\Windows\\"), file) << WideToUtf8(line);
  // The service's name matters here, because an empty driver line takes its file name from it. The
  // same empty line for a service gives an empty answer, which the door treats as a program it
  // cannot tell.
  EXPECT_EQ(ServiceImageFile(L"", L"drv", kDriver, L"C:\\Windows"), L"C:\\Windows\\System32\\drivers\\drv.sys");
  EXPECT_EQ(ServiceImageFile(L"", L"svc", kOwn, L"C:\\Windows"), L"");
}

}  // namespace
