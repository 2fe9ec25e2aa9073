// The door's decisions for processes, handles inside them and services, as
// tables: what it refuses, and that it refuses nothing more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "guard/process_door.h"
using namespace base;
using namespace guard;

namespace {

TDoorSystem System() {
  TDoorSystem s;
  s.OwnPid = 500;
  s.SystemFolder = L"C:\\Windows\\system32";
  s.WindowsFolder = L"C:\\Windows";
  return s;
}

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
    TProcessFacts f{c.pid, c.name, c.path, {}};
    for (TProcessAct act : {TProcessAct::End, TProcessAct::CloseHandle}) {
      const std::wstring why = ProcessRefusal(f, act, System());
      EXPECT_EQ(!why.empty(), c.refused) << c.pid << " " << WideToUtf8(c.name) << " " << WideToUtf8(c.path);
      if (act == TProcessAct::CloseHandle && c.refused) {
        EXPECT_NE(why.find(L"handle"), std::wstring::npos) << WideToUtf8(why);
      }
    }
  }
  // Without its system folder nothing of a protected name is let through.
  TDoorSystem blind = System();
  blind.SystemFolder.clear();
  EXPECT_FALSE(ProcessRefusal({416, L"csrss.exe", L"C:\\data\\csrss.exe", {}}, TProcessAct::End, blind).empty());
  // Started through a link or a drive mapped onto the system folder: where
  // its program was found to lie decides, beside the name it was started by.
  const TProcessFacts linked{420, L"csrss.exe", L"X:\\system32\\csrss.exe", {L"C:\\Windows\\system32\\csrss.exe"}};
  for (TProcessAct act : {TProcessAct::End, TProcessAct::CloseHandle})
    EXPECT_FALSE(ProcessRefusal(linked, act, System()).empty());
  const TProcessFacts ours{421, L"csrss.exe", L"C:\\wl\\csrss.exe", {L"C:\\data\\csrss.exe"}};
  EXPECT_TRUE(ProcessRefusal(ours, TProcessAct::End, System()).empty());
  EXPECT_EQ(ProcessSubject({412, L"csrss.exe", L"", {}}), L"csrss.exe (pid 412)");
  EXPECT_EQ(ProcessSubject({412, L"", L"", {}}), L"pid 412");
}

struct ServiceCase {
  const wchar_t* name;
  uint32_t type;
  uint32_t start;
  const wchar_t* line;
  bool refused;
};

constexpr uint32_t kDriver = 1, kOwn = 0x10, kShared = 0x20;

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
      // Programs outside it, spaces and arguments and all.
      {L"Mine1", kOwn, 3, L"\"C:\\Program Files\\App\\svc.exe\" -run", false},
      {L"Mine2", kOwn, 2, L"C:\\Program Files\\App\\svc.exe -k ..\\..\\Windows", false},
      {L"Mine3", kOwn, 4, L"C:\\Windows.old\\svc.exe", false},
      {L"Mine4", kDriver, 3, L"\\??\\C:\\Apps\\mine.sys", false},
      {L"Mine5", kOwn, 3, L"D:\\Windows\\svc.exe", false},
  };
  for (const ServiceCase& c : cases) {
    TServiceFacts f;
    f.Name = c.name;
    f.ConfigRead = true;
    f.Type = c.type;
    f.StartType = c.start;
    f.BinaryPath = c.line;
    for (TServiceAct act : {TServiceAct::Stop, TServiceAct::Delete})
      EXPECT_EQ(!ServiceRefusal(f, act, System()).empty(), c.refused) << WideToUtf8(c.name) << " " << WideToUtf8(c.line);
  }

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
  mine.ResolvedImages.clear();
  // Unknown configuration or Windows folder: refused (fail closed).
  TDoorSystem blind = System();
  blind.WindowsFolder.clear();
  EXPECT_NE(ServiceRefusal(mine, TServiceAct::Delete, blind), L"");
  mine.ConfigRead = false;
  EXPECT_NE(ServiceRefusal(mine, TServiceAct::Stop, System()), L"");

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
  EXPECT_EQ(ServiceImageFile(L"", L"drv", kDriver, L"C:\\Windows"), L"C:\\Windows\\System32\\drivers\\drv.sys");
  EXPECT_EQ(ServiceImageFile(L"", L"svc", kOwn, L"C:\\Windows"), L"");
}

}  // namespace
