// The service, device and process layer's portable rules: texts, the
// process list with its CPU arithmetic on a manual clock, the device list
// and actions over a fake DeviceApi, and the manager's rules.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/text.h"
#include "shell/system/device_data.h"
#include "shell/system/manager_rules.h"
#include "shell/system/process_info.h"
#include "shell/system/protected_system.h"
#include "shell/system/serv_data.h"
#include "tests/tools/fake_devices.h"
using namespace base;
using namespace shell;

namespace {

TEST(SysLayerTexts, FormatKBytesGroupsDigitsByThree) {
  const std::pair<uint64_t, std::wstring> cases[] = {
      {0, L"0 K"},
      {999, L"999 K"},
      {1000, L"1,000 K"},
      {12345, L"12,345 K"},
      {999999, L"999,999 K"},
      {1000000, L"1,000,000 K"},
      {uint64_t{1} << 40, L"1,099,511,627,776 K"},
      {UINT64_MAX, L"18,446,744,073,709,551,615 K"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(FormatKBytes(n), text) << n;
  TProcessInfo p;
  p.Vm.WorkingSetSize = 12345u << 10;
  EXPECT_EQ(MemUsageColumn(p), L"12,345 K");
}

TEST(SysLayerTexts, StartTypesAndAccounts) {
  const std::pair<int32_t, std::wstring> starts[] = {{0, L"Boot"},      {1, L"System"},   {2, L"Auto"},
                                                     {3, L"Manual"},    {4, L"Disabled"}, {9, L"(Unknown)"},
                                                     {-1, L"(Unknown)"}};
  for (const auto& [start, text] : starts) EXPECT_EQ(StartTypeText(start), text) << start;

  const std::pair<std::wstring, std::wstring> accounts[] = {
      {L"LocalSystem", L"Local System"},
      {L"localsystem", L"Local System"},
      {L"LOCALSYSTEM", L"Local System"},
      {L"NT AUTHORITY\\LocalService", L"Local Service"},
      {L"nt authority\\localservice", L"Local Service"},
      {L"NT AUTHORITY\\NetworkService", L"Network Service"},
      {L"NT AUTHORITY\\NETWORKSERVICE", L"Network Service"},
      {L".\\svcuser", L".\\svcuser"},
      {L"NT AUTHORITY\\LocalServiceX", L"NT AUTHORITY\\LocalServiceX"},
      {L"", L""},
  };
  for (const auto& [stored, shown] : accounts) EXPECT_EQ(ServiceAccountText(stored), shown) << WideToUtf8(stored);
}

TEST(SysLayerTexts, ServiceImagePathsBecomeWin32Paths) {
  const std::wstring windows = L"C:\\Windows";
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"\\??\\C:\\Drivers\\a.sys", L"C:\\Drivers\\a.sys"},
      {L"\\SystemRoot\\System32\\drivers\\b.sys", L"C:\\Windows\\System32\\drivers\\b.sys"},
      {L"\\systemroot\\system32\\drivers\\b.sys", L"C:\\Windows\\system32\\drivers\\b.sys"},
      {L"System32\\drivers\\c.sys", L"C:\\Windows\\System32\\drivers\\c.sys"},
      {L"system32\\DRIVERS\\c.sys", L"C:\\Windows\\system32\\DRIVERS\\c.sys"},
      // Left for the command-line path finder: quotes, blanks, arguments.
      {L"\"C:\\Program Files\\A B\\svc.exe\" -k run", L"\"C:\\Program Files\\A B\\svc.exe\" -k run"},
      {L"C:\\Program Files\\A B\\svc.exe", L"C:\\Program Files\\A B\\svc.exe"},
      {L"", L""},
      {L"\\??\\", L""},
  };
  for (const auto& [image, path] : cases) EXPECT_EQ(ServiceImageToWin32Path(image, windows), path) << WideToUtf8(image);
  // A path of the longest length a value may hold comes through whole.
  const std::wstring longPath = L"C:\\" + std::wstring(32764, L'a');
  EXPECT_EQ(ServiceImageToWin32Path(L"\\??\\" + longPath, windows), longPath);
}

TEST(SysLayerTexts, ProcessColumns) {
  EXPECT_EQ(UserNameColumn(L"NT AUTHORITY/SYSTEM"), L"SYSTEM");
  EXPECT_EQ(UserNameColumn(L"bob"), L"bob");
  EXPECT_EQ(UserNameColumn(L"a/b/c"), L"b/c");
  EXPECT_EQ(UserNameColumn(L""), L"");
  EXPECT_EQ(JoinUserName(L"HOST", L"bob"), L"HOST/bob");
  EXPECT_EQ(JoinUserName(L"", L"S-1-5-21-1"), L"S-1-5-21-1");

  EXPECT_EQ(LocationColumn(L"C:\\Windows\\notepad.exe", L"notepad.exe"), L"C:\\Windows");
  EXPECT_EQ(LocationColumn(L"C:\\notepad.exe", L"notepad.exe"), L"C:");
  EXPECT_EQ(LocationColumn(L"x\\notepad.exe", L"notepad.exe"), L"x");
  EXPECT_EQ(LocationColumn(L"", L"System"), L"");
  EXPECT_EQ(LocationColumn(L"ab", L"abc"), L"");
  EXPECT_EQ(LocationColumn(L"\\abc", L"abc"), L"");

  EXPECT_EQ(ProcessImageName(0, L""), L"[System Idle Process]");
  EXPECT_EQ(ProcessImageName(4, L""), L"System");
  EXPECT_EQ(ProcessImageName(9, L""), L"System");
  EXPECT_EQ(ProcessImageName(10, L""), L"");
  EXPECT_EQ(ProcessImageName(4, L"smss.exe"), L"smss.exe");
}

// Answers the per-process questions from a table and counts them.
class FakeProbe : public TProcessProbe {
 public:
  std::map<uint32_t, std::wstring> paths;
  std::map<uint32_t, int> asked;
  std::wstring ImagePath(uint32_t pid, std::wstring_view) override {
    ++asked[pid];
    auto it = paths.find(pid);
    return it == paths.end() ? std::wstring() : it->second;
  }
  std::wstring UserName(uint32_t pid) override { return pid == 0 ? L"" : L"HOST/user" + std::to_wstring(pid); }
};

TProcessSnapshotEntry Entry(uint32_t pid, int64_t cpu100ns, int64_t created = 1, const wchar_t* name = L"p.exe") {
  TProcessSnapshotEntry e;
  e.ProcessId = pid;
  e.ImageName = pid == 0 ? L"" : name;
  e.CreateTime = created;
  e.KernelTime = cpu100ns / 4;
  e.UserTime = cpu100ns - cpu100ns / 4;
  e.Vm.WorkingSetSize = uint64_t{pid} << 20;
  return e;
}

constexpr int64_t kMs = 10000;  // 100-ns units in a millisecond

TEST(SysLayerCpu, ShareOfOneIntervalIsRoundedOnceAndKeptWithin0To100) {
  struct Case {
    int64_t delta;
    uint64_t elapsedMs;
    uint32_t processors;
    int32_t percent;
  } cases[] = {
      {500 * kMs, 1000, 2, 25},
      {488 * kMs, 1000, 2, 24},  // 24.4 %: rounding twice (+0.5, then to nearest) would give 25
      {492 * kMs, 1000, 2, 25},  // 24.6 %
      {1000 * kMs, 1000, 1, 100},
      {5000 * kMs, 1000, 1, 100},  // more than the interval held (timer skew): clamped
      {-30 * kMs, 1000, 1, 0},     // times that went back
      {500 * kMs, 0, 1, 0},        // no interval yet
      {500 * kMs, 1000, 0, 0},
      {1, 1500, 64, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CpuPercentOf(c.delta, c.elapsedMs, c.processors), c.percent)
        << c.delta << " in " << c.elapsedMs << " ms on " << c.processors;
}

TEST(SysLayerCpu, ProcessListKeepsRecordsByIdAndMeasuresBetweenSnapshots) {
  TManualClock clock(50000);
  FakeProbe probe;
  probe.paths = {{100, L"C:\\a\\a.exe"}, {200, L"C:\\b\\b.exe"}, {300, L"C:\\c\\c.exe"}};
  TProcessList list;

  // First snapshot: nothing to measure against, so every share is 0,
  // whatever the processes ran before.
  list.Apply({Entry(0, 0), Entry(4, 90000 * kMs), Entry(100, 700 * kMs), Entry(200, 10 * kMs)}, clock.NowMs(), 2,
             probe);
  ASSERT_EQ(list.Count(), 4u);
  for (size_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i].CpuPercent, 0) << list[i].ProcessId;
  EXPECT_EQ(list[0].ImageName, L"[System Idle Process]");
  EXPECT_EQ(list[1].ImageName, L"p.exe");
  EXPECT_EQ(list[2].ImagePath, L"C:\\a\\a.exe");
  EXPECT_EQ(list[2].UserName, L"HOST/user100");
  EXPECT_EQ(list[2].IconIndex, kIconNotLookedUp);
  const TProcessInfo* a = list.Find(100);
  ASSERT_NE(a, nullptr);

  // 1.5 s later on two processors (3 s of capacity): 100 used 0.75 s (25 %),
  // 4 used 0.3 s (10 %), 200 nothing, 300 is new with a long past and
  // shows 0; 0 shows the rest (65 %).
  clock.Advance(1500);
  list.Apply({Entry(0, 0), Entry(4, 90000 * kMs + 300 * kMs), Entry(100, 700 * kMs + 750 * kMs), Entry(200, 10 * kMs),
              Entry(300, 99999 * kMs)},
             clock.NowMs(), 2, probe);
  ASSERT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.Find(100), a) << "a record found again is updated in place";
  EXPECT_EQ(list.Find(100)->CpuPercent, 25);
  EXPECT_EQ(list.Find(4)->CpuPercent, 10);
  EXPECT_EQ(list.Find(200)->CpuPercent, 0);
  EXPECT_EQ(list.Find(300)->CpuPercent, 0);
  EXPECT_EQ(list.Find(0)->CpuPercent, 65);
  EXPECT_EQ(list.Find(300)->ImagePath, L"C:\\c\\c.exe");
  EXPECT_EQ(list[4].ProcessId, 300u) << "new records come last";
  EXPECT_EQ(list.Find(100)->SnapshotTick, clock.NowMs());
  // Path and user are read once per process, not on every refresh.
  EXPECT_EQ(probe.asked[100], 1);
  EXPECT_EQ(probe.asked[300], 1);

  // 200 has ended and 100's id now belongs to another process (started
  // later): a fresh record with its own path, no CPU share from the old
  // times; the idle line never goes below 0 when the others used it all.
  clock.Advance(1000);
  probe.paths[100] = L"C:\\other\\other.exe";
  list.Apply(
      {Entry(0, 0), Entry(4, 90300 * kMs + 5000 * kMs), Entry(100, 5 * kMs, 2, L"other.exe"), Entry(300, 99999 * kMs)},
      clock.NowMs(), 2, probe);
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_EQ(list.Find(200), nullptr);
  EXPECT_EQ(list.Find(100)->ImagePath, L"C:\\other\\other.exe");
  EXPECT_EQ(list.Find(100)->ImageName, L"other.exe");
  EXPECT_EQ(list.Find(100)->CpuPercent, 0);
  EXPECT_EQ(probe.asked[100], 2);
  EXPECT_EQ(list.Find(4)->CpuPercent, 100);
  EXPECT_EQ(list.Find(0)->CpuPercent, 0);

  // Two snapshots at the same instant measure nothing (no division by 0).
  list.Apply({Entry(0, 0), Entry(4, 99999 * kMs)}, clock.NowMs(), 2, probe);
  EXPECT_EQ(list.Find(4)->CpuPercent, 0);
  EXPECT_EQ(list.Find(0)->CpuPercent, 0);
  EXPECT_EQ(list.Count(), 2u);
}

TEST(SysLayerCpu, OddSnapshotsAndCallerRemovals) {
  TManualClock clock(0);
  FakeProbe probe;
  TProcessList list;
  // One id twice in a snapshot: the first entry stands.
  list.Apply({Entry(100, 10 * kMs, 1, L"first.exe"), Entry(100, 20 * kMs, 1, L"second.exe")}, clock.NowMs(), 1, probe);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].ImageName, L"first.exe");
  // A process that cannot be opened (ended since the snapshot) keeps an
  // empty path.
  EXPECT_EQ(list[0].ImagePath, L"");

  // A picker drops the system's processes; the next snapshot brings them
  // back as new ones.
  clock.Advance(1000);
  list.Apply({Entry(4, 10 * kMs), Entry(100, 10 * kMs)}, clock.NowMs(), 1, probe);
  list.RemoveIf([](const TProcessInfo& p) { return p.ProcessId <= 10; });
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Find(4), nullptr);
  clock.Advance(1000);
  list.Apply({Entry(4, 500 * kMs), Entry(100, 510 * kMs)}, clock.NowMs(), 1, probe);
  EXPECT_EQ(list.Find(4)->CpuPercent, 0);
  EXPECT_EQ(list.Find(100)->CpuPercent, 50);
  EXPECT_EQ(list[1].ProcessId, 4u);

  list.Apply({}, clock.NowMs() + 1000, 1, probe);
  EXPECT_EQ(list.Count(), 0u);
}

TEST(SysLayerDevices, ListNamesHidesAndStatesDevices) {
  FakeDevices api;
  FakeDevice friendly{.friendly = L"Friendly",
                      .desc = L"Desc",
                      .cls = L"Class",
                      .guid = L"{G}",
                      .image = 3,
                      .classDescription = L"Ports (COM & LPT)"};
  FakeDevice byDesc{.desc = L"Desc only", .cls = L"Class", .image = 4};
  FakeDevice byClass{.problem = kProblemDisabled, .cls = L"Ports", .guid = L"{G}"};
  FakeDevice byGuid{.status = kDnNoShowInDm, .problem = 10, .guid = L"{4d36e978}", .service = L"Serial"};
  FakeDevice unnamed{.noDisplayClass = true, .service = L"legacy"};
  FakeDevice longName{.friendly = std::wstring(300, L'n')};
  FakeDevice unreadable{.statusReadable = false, .friendly = L"after the end"};
  FakeDevice beyond{.friendly = L"never listed"};
  api.devices = {friendly, byDesc, byClass, byGuid, unnamed, longName, unreadable, beyond};

  TDeviceList list(1);
  list[0].Name = L"stale";
  EnumDeviceList(api, list);
  // The listing ends at the first device whose status cannot be read.
  ASSERT_EQ(list.size(), 6u);
  struct Want {
    const wchar_t* name;
    bool hidden;
    bool noShow;
    int state;
    int image;
    const wchar_t* service;
    // The class's description the system gives, else its class's name.
    const wchar_t* description;
  } want[] = {
      {L"Friendly", false, false, -1, 3, L"", L"Ports (COM & LPT)"},
      {L"Desc only", false, false, -1, 4, L"", L"Class"},
      {L"Ports", false, false, 1, -1, L"", L"Ports"},              // disabled; no class image: the window draws one
      {L"{4d36e978}", true, true, 0, -1, L"Serial", L""},          // another problem; hidden by its status
      {L"<Unknown Device>", true, false, -1, -1, L"legacy", L""},  // hidden by its class
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(list[i].DeviceIndex, static_cast<int>(i));
    EXPECT_EQ(list[i].Name, want[i].name) << i;
    EXPECT_EQ(list[i].Hidden, want[i].hidden) << i;
    EXPECT_EQ(list[i].NoShowInDM, want[i].noShow) << i;
    EXPECT_EQ(list[i].State, want[i].state) << i;
    EXPECT_EQ(list[i].ClassImageIndex, want[i].image) << i;
    EXPECT_EQ(list[i].Service, want[i].service) << i;
    EXPECT_EQ(list[i].Description, want[i].description) << i;
  }
  EXPECT_EQ(list[5].Name, std::wstring(256, L'n'));
}

TEST(SysLayerDevices, ActionRulesFollowTheSelectedDevice) {
  FakeDevices api;
  api.devices = {
      {.status = kDnHasProblem, .problem = kProblemDisabled},                          // 0 disabled
      {.status = kDnDisableable},                                                      // 1 can be disabled
      {.status = kDnDisableable | kDnRemovable},                                       // 2 both
      {.status = kDnRemovable},                                                        // 3 removable only
      {.status = kDnDisableable | kDnRemovable, .problem = kProblemHardwareDisabled},  // 4
      {.status = kDnHasProblem | kDnRemovable, .problem = kProblemDisabled},           // 5 disabled, removable
      {.status = 0, .problem = kProblemDisabled},                                      // 6 problem without the flag
      {.statusReadable = false, .status = kDnDisableable},                             // 7
  };
  struct Case {
    int index;
    bool first;
    int tag;
    const wchar_t* caption;
    const wchar_t* button;
    bool second;
  } cases[] = {
      {-1, false, 0, L" - ", L"", false},  // a group row or nothing selected
      {0, true, 0, L"Enable Device", L"Enable Device", false},
      {1, true, 1, L"Disable Device", L"Disable Device", false},
      {2, true, 1, L"Disable Device", L"Disable Device", true},
      {3, false, 0, L" - ", L"", true},
      {4, false, 0, L" - ", L"", false},
      {5, true, 0, L"Enable Device", L"Enable Device", true},
      {6, false, 0, L" - ", L"", false},
      {7, false, 0, L" - ", L"", false},
      {99, false, 0, L" - ", L"", false},
  };
  for (const Case& c : cases) {
    const TActionRule r = DeviceActionRule(api, c.index);
    EXPECT_EQ(r.FirstEnabled, c.first) << c.index;
    EXPECT_EQ(r.FirstTag, c.tag) << c.index;
    EXPECT_EQ(r.FirstCaption, c.caption) << c.index;
    EXPECT_EQ(r.FirstButtonCaption, c.button) << c.index;
    EXPECT_EQ(r.SecondEnabled, c.second) << c.index;
  }
}

TEST(SysLayerDevices, StateChangesAndEjectsReportWhyTheyFailed) {
  FakeDevices api;
  api.devices = {{.status = kDnDisableable | kDnRemovable, .friendly = L"Stick", .image = 1}};
  TDeviceList list;
  EnumDeviceList(api, list);
  const TDeviceList before = list;

  std::wstring error;
  EXPECT_FALSE(ChangeDeviceState(api, kDeviceDisable, 5, error));
  EXPECT_EQ(error, L"EnumDeviceInfo Failed");
  EXPECT_TRUE(api.changes.empty()) << "a device that is not there is never asked";

  // A refused change: false with its text, the list as it was.
  api.changeError = L"SetClassInstallParams Failed";
  EXPECT_FALSE(ChangeDeviceState(api, kDeviceDisable, 0, error));
  EXPECT_EQ(error, L"SetClassInstallParams Failed");
  EXPECT_FALSE(DisableDevice(api, 0, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].State, before[0].State);

  // A change that works is listed anew.
  api.changeError.clear();
  EXPECT_TRUE(DisableDevice(api, 0, list));
  EXPECT_EQ(list[0].State, 1);
  EXPECT_TRUE(EnableDevice(api, 0, list));
  EXPECT_EQ(list[0].State, -1);
  EXPECT_EQ(api.changes, (std::vector<std::pair<int, int>>{{0, 2}, {0, 2}, {0, 2}, {0, 1}}));

  TEjectError eject;
  api.ejectCode = kCrRemoveVetoed;
  api.vetoName = L"\\Device\\HarddiskVolume7";
  list = {};
  EXPECT_FALSE(EjectDevice(api, 0, list, eject));
  EXPECT_EQ(eject.Text, L"Failed to eject the Device (Veto: \\Device\\HarddiskVolume7)");
  EXPECT_EQ(eject.Caption, L"Vetoed");
  EXPECT_TRUE(list.empty());

  api.ejectCode = 0x33;
  EXPECT_FALSE(EjectDevice(api, 0, list, eject));
  EXPECT_EQ(eject.Text, L"Failed to eject the Device (message 51)");
  EXPECT_EQ(eject.Caption, L"Failure");

  EXPECT_FALSE(EjectDevice(api, 3, list, eject));
  EXPECT_EQ(eject.Caption, L"Failure");

  api.ejectCode = kCrSuccess;
  EXPECT_TRUE(EjectDevice(api, 0, list, eject));
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(eject.Text, L"");
}

TEST(SysLayerDevices, ResultCodesMapToSystemErrors) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x00, 0}, {0x02, 8}, {0x0D, 1167}, {0x24, 1167}, {0x33, 5}, {0x17, 5}, {0x34, 120}, {0x13, 31}, {0xFFFF, 31},
  };
  for (const auto& [code, error] : cases) EXPECT_EQ(ConfigRetToSystemError(code), error) << code;
}

TEST(SysLayerRules, ServiceAndProcessActions) {
  EXPECT_FALSE(ServiceActionRule(nullptr).FirstEnabled);
  EXPECT_FALSE(ServiceActionRule(nullptr).SecondEnabled);
  EXPECT_EQ(ServiceActionRule(nullptr).FirstCaption, L" - ");
  const std::tuple<int32_t, const wchar_t*, const wchar_t*> states[] = {{1, L"Start", L"Start Service"},
                                                                        {2, L"Stop", L"Stop Service"},
                                                                        {4, L"Stop", L"Stop Service"},
                                                                        {7, L"Stop", L"Stop Service"},
                                                                        {0, L"Stop", L"Stop Service"}};
  for (const auto& [state, caption, button] : states) {
    tAG_ServData s;
    s.CurrentState = state;
    const TActionRule r = ServiceActionRule(&s);
    EXPECT_TRUE(r.FirstEnabled && r.SecondEnabled) << state;
    EXPECT_EQ(r.FirstCaption, caption) << state;
    EXPECT_EQ(r.FirstButtonCaption, button) << state;
  }

  // The process door's answer alone decides: a process it refuses is never
  // offered, whatever its name or id.
  EXPECT_FALSE(ProcessActionRule(nullptr, L"").FirstEnabled);
  for (uint32_t pid : {0u, 4u, 9u, 10u, 4242u}) {
    EXPECT_EQ(IsSystemProcessId(pid), pid <= 9) << pid;
    TProcessInfo p;
    p.ProcessId = pid;
    p.ImageName = L"svchost.exe";
    for (const wchar_t* refusal : {L"", L"it runs the service RpcSs, which is never stopped; it is never ended"}) {
      const TActionRule r = ProcessActionRule(&p, refusal);
      EXPECT_EQ(r.FirstEnabled, *refusal == L'\0') << pid;
      EXPECT_EQ(r.SecondEnabled, *refusal == L'\0') << pid;
      EXPECT_EQ(r.FirstCaption, L"Close Process");
    }
  }
}

// One list, which the process door asks for every caller, names the
// system's session and security processes (in its folder, or where that
// cannot be told) and the services it cannot run without.
TEST(SysLayerRules, TheProcessesAndServicesTheSystemNeedsAreNeverEndedStoppedOrDeleted) {
  const std::wstring system = L"C:\\Windows\\System32";
  const std::tuple<uint32_t, const wchar_t*, const wchar_t*, bool> processes[] = {
      {4, L"System", L"", true},
      {612, L"csrss.exe", L"C:\\Windows\\System32\\csrss.exe", true},
      {700, L"LSASS.EXE", L"c:\\windows\\system32\\lsass.exe", true},
      {701, L"services.exe", L"\\\\?\\C:\\Windows\\System32\\services.exe", true},
      {702, L"winlogon.exe", L"", true},  // cannot be opened to ask where it runs from
      {703, L"smss.exe", L"C:\\Windows\\System32\\smss.exe", true},
      {704, L"wininit.exe", L"C:\\Windows\\System32\\wininit.exe", true},
      {800, L"explorer.exe", L"C:\\Windows\\explorer.exe", false},
      {801, L"lsass.exe", L"C:\\Games\\lsass.exe", false},  // only the name
      {802, L"lsass.exe", L"C:\\Windows\\System32\\sub\\lsass.exe", false},
      {803, L"svchost.exe", L"C:\\Windows\\System32\\svchost.exe", false},
      {804, L"lsass.exe.exe", L"C:\\Windows\\System32\\lsass.exe.exe", false},
  };
  for (const auto& [pid, name, path, guarded] : processes) {
    EXPECT_EQ(IsProtectedProcess(pid, name, path, system), guarded) << WideToUtf8(name) << " " << WideToUtf8(path);
  }

  for (const wchar_t* name : {L"RpcSs", L"rpcss", L"RpcEptMapper", L"DcomLaunch", L"PlugPlay", L"EventLog", L"LSM",
                              L"Power", L"BrokenInfrastructure", L"SAMSS"}) {
    EXPECT_TRUE(IsProtectedServiceName(name)) << WideToUtf8(name);
    tAG_ServData s;
    s.ServiceName = name;
    s.CurrentState = 4;  // running: neither stopped nor deleted
    EXPECT_FALSE(ServiceActionRule(&s).FirstEnabled) << WideToUtf8(name);
    EXPECT_FALSE(ServiceActionRule(&s).SecondEnabled) << WideToUtf8(name);
    s.CurrentState = 1;  // stopped: may be started, never deleted
    EXPECT_TRUE(ServiceActionRule(&s).FirstEnabled) << WideToUtf8(name);
    EXPECT_FALSE(ServiceActionRule(&s).SecondEnabled) << WideToUtf8(name);
  }
  for (const wchar_t* name : {L"Spooler", L"RpcSs2", L"Power ", L"", L"a\\b"}) {
    EXPECT_FALSE(IsProtectedServiceName(name)) << WideToUtf8(name);
  }
}

TEST(SysLayerRules, CompanyFilterAndGroupCaptions) {
  const std::tuple<bool, const wchar_t*, bool> cases[] = {
      {false, L"Microsoft Corporation", false},
      {false, L"MICROSOFT CORPORATION", false},
      {false, L"microsoft corporation ", false},
      {true, L"Microsoft Corporation", true},
      {false, L"Microsoft", true},
      {false, L"", true},
      {false, L"Tarnwell Software", true},
  };
  for (const auto& [showAll, company, visible] : cases)
    EXPECT_EQ(VisibleByCompany(showAll, company), visible) << WideToUtf8(company) << showAll;
  EXPECT_EQ(DeviceGroupCaption(1, 12), L"Normally Installed Device Driver List  (12)");
  EXPECT_EQ(DeviceGroupCaption(0, 0), L"Hidden System Driver List  (0)");
}

// A header click's order: numbers by their value where their texts would
// sort otherwise ("9" after "10", "900 K" after "2,048 K"), texts ignoring
// case first, no column no order.
TEST(SysLayerRules, RowsCompareByTheClickedColumn) {
  const auto process = [](uint32_t pid, const wchar_t* name, int cpu, uint64_t memory, const wchar_t* path) {
    TProcessInfo p;
    p.ProcessId = pid;
    p.ImageName = name;
    p.CpuPercent = cpu;
    p.Vm.WorkingSetSize = memory;
    p.ImagePath = path;
    p.UserName = L"PC/someone";
    return p;
  };
  const TProcessInfo a = process(9, L"b.exe", 10, 900 * 1024, L"C:\\Z\\b.exe");
  const TProcessInfo b = process(10, L"A.exe", 5, 2048 * 1024, L"c:\\y\\A.exe");
  const struct {
    int column;
    int sign;  // of the order of a before b
  } processCases[] = {{-1, 0}, {0, 1}, {1, -1}, {2, 0}, {3, 1}, {4, -1}, {5, 1}};
  const auto sign = [](int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; };
  for (const auto& c : processCases) {
    EXPECT_EQ(sign(CompareProcessRows(a, b, c.column)), c.sign) << "process column " << c.column;
    EXPECT_EQ(sign(CompareProcessRows(b, a, c.column)), -c.sign) << "process column " << c.column;
  }
  tAG_ServData s1, s2;
  s1.DisplayName = L"beta";
  s1.ServiceName = L"Zed";
  s1.Start = 3;  // Manual
  s2.DisplayName = L"Alpha";
  s2.ServiceName = L"yak";
  s2.Start = 2;  // Auto
  const struct {
    int column;
    int sign;
  } serviceCases[] = {{-1, 0}, {0, 1}, {1, 1}, {2, 0}, {3, 1}};
  for (const auto& c : serviceCases)
    EXPECT_EQ(sign(CompareServiceRows(s1, s2, c.column)), c.sign) << "service column " << c.column;
  tAG_DeviceData d1, d2;
  d1.Name = L"usb Stick";
  d2.Name = L"Sound Card";
  for (int column : {0, 1, 2}) EXPECT_GT(CompareDeviceRows(d1, d2, column), 0) << "device column " << column;
  EXPECT_EQ(CompareDeviceRows(d1, d2, -1), 0);
  // Names that differ in letter case alone still have an order.
  d2.Name = L"USB Stick";
  EXPECT_NE(CompareDeviceRows(d1, d2, 0), 0);
}

// Percent-decoding of the query, to prove the term comes back as typed.
std::wstring DecodeQuery(const std::wstring& address) {
  const size_t q = address.find(L"?q=");
  std::string bytes;
  for (size_t i = q + 3; i < address.size(); ++i) {
    if (address[i] == L'%') {
      bytes += static_cast<char>(std::stoi(WideToUtf8(address.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      bytes += static_cast<char>(address[i]);
    }
  }
  return Utf8ToWide(bytes);
}

TEST(SysLayerRules, WebSearchAddressEncodesTheTerm) {
  EXPECT_EQ(WebSearchAddress(L"svchost.exe"), L"https://www.google.com/search?q=svchost.exe");
  EXPECT_EQ(WebSearchAddress(L"a&b #c+d"), L"https://www.google.com/search?q=a%26b%20%23c%2Bd");
  EXPECT_EQ(WebSearchAddress(L"caf\u00e9"), L"https://www.google.com/search?q=caf%C3%A9");

  std::wstring term;
  while (term.size() < 300) term += L"Dev&ice #1 \u00fc\u20ac/?=%";
  term.resize(300);
  const std::wstring address = WebSearchAddress(term);
  const std::wstring query = address.substr(address.find(L"?q=") + 3);
  EXPECT_EQ(query.find_first_of(L"&#?=/ +"), std::wstring::npos);
  for (wchar_t c : query) EXPECT_LT(c, 0x80) << "only ASCII in an address";
  EXPECT_EQ(DecodeQuery(address), term);
}

}  // namespace
