// The complete uninstall's checks on the real system under Wine: the core
// processes refused however their path is spelt; the in-use warning's
// "Close Open files" ending only the processes whose executable is the
// listed file; the running-program picker giving a service's image path as
// stored, arguments included.
#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/handles.h"
#include "shell/system/win32/service_list.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "uninstall/win32/complete_target_win32.h"
#include "uninstall/win32/kill_by_image.h"
#include "uninstall/win32/running_programs.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace {

// Gives back the path unchanged when no short form can be had: the call returns 0 on failure and,
// when the buffer is too small, the size it needs, which is why n is checked at both ends. Where a
// volume keeps no short names, the cases built on this simply repeat the long spelling.
std::wstring ShortForm(const std::wstring& path) {
  wchar_t out[MAX_PATH];
  const DWORD n = ::GetShortPathNameW(path.c_str(), out, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(out, n) : path;
}

}  // namespace

TEST(CompleteUninstallWin32, SystemFilesRefusedThroughAliasesCopiesAccepted) {
  testkit::ScratchDir dir;
  const std::wstring windows = WindowsFolder();
  const std::wstring explorer = windows + L"\\explorer.exe";
  ASSERT_NE(::GetFileAttributesW(explorer.c_str()), INVALID_FILE_ATTRIBUTES);
  // Same name and bytes as the real one but in the scratch folder, so accepting it shows that the
  // place decides, not the name.
  const std::wstring copy = dir / L"explorer.exe";
  ASSERT_TRUE(::CopyFileW(explorer.c_str(), copy.c_str(), TRUE));
  ::CreateDirectoryW((dir / L"Long Folder Name").c_str(), nullptr);
  // Only the folder is shortened; file names are appended afterwards, so those cases need no such
  // file to exist.
  const std::wstring systemShort = ShortForm(SystemFolder());
  struct Case {
    std::wstring path;
    bool refused;
  };
  // The dotted spellings pull in opposite directions. From the system folder, "\..\.\EXPLORER.EXE"
  // climbs one level and lands on the real explorer.exe. From "Long Folder Name", "..\.." climbs
  // to the scratch folder's parent, so with a Windows folder of C:\windows the path ends in
  // <parent>\windows\explorer.exe, which only looks like the system's.
  const Case cases[] = {
      {explorer, true},
      {AsciiUpper(explorer), true},
      {SystemFolder() + L"\\..\\.\\EXPLORER.EXE", true},
      {dir / L"Long Folder Name\\..\\..\\" + windows.substr(windows.find_last_of(L'\\') + 1) + L"\\explorer.exe",
       false},
      {ShortForm(windows) + L"\\explorer.exe", true},
      {systemShort + L"\\SVCHOST.EXE", true},
      {SystemFolder() + L"\\services.exe", true},
      // Nothing of the system's own folders, whatever its name.
      {SystemFolder() + L"\\notepad.exe", true},
      {windows + L"\\notepad.exe", true},
      {SystemFolder() + L"\\winedevice.exe", true},
      {L"\\\\?\\" + windows + L"\\notepad.exe", true},
      {copy, false},
      {ShortForm(copy), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCoreProcessPath(c.path), c.refused) << WideToUtf8(c.path);
  // This program itself, by its short name too.
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  EXPECT_TRUE(IsCoreProcessPath(self));
  EXPECT_TRUE(IsCoreProcessPath(ShortForm(self)));
  // Two spellings of one file, short against upper case, must compare equal; the next check has
  // equal file names in different folders, which must not.
  EXPECT_TRUE(SameFullPath(ShortForm(copy), AsciiUpper(copy)));
  EXPECT_FALSE(SameFullPath(copy, explorer));
  EXPECT_EQ(DescribeTargetWin32(dir.Path()), L"Target Location");
}

TEST(CompleteUninstallWin32, InUseCloseEndsOnlyCopiesOfTheListedExecutable) {
  testkit::ScratchDir dir;
  const std::wstring holdOpen = testkit::BinFolder() + L"uninstall_test_hold_open.exe";
  ::CreateDirectoryW((dir / L"A").c_str(), nullptr);
  ::CreateDirectoryW((dir / L"B").c_str(), nullptr);
  // Both copies share bytes and file name, so only the full path can tell them apart.
  const std::wstring sleeperA = dir / L"A\\sleeper.exe", sleeperB = dir / L"B\\sleeper.exe";
  ASSERT_TRUE(::CopyFileW(holdOpen.c_str(), sleeperA.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(holdOpen.c_str(), sleeperB.c_str(), FALSE));
  for (const wchar_t* f : {L"a1.dat", L"a2.dat", L"b.dat", L"doc.txt"}) testkit::WriteFileBytes(dir / f, "x");
  const std::wstring release = dir / L"release";
  // Declared after dir, the holders are destroyed before it, so none outlives the folder its files
  // lie in.
  Holder a1(sleeperA, dir / L"a1.dat", dir / L"a1.ready", release);
  Holder a2(sleeperA, dir / L"a2.dat", dir / L"a2.ready", release);
  Holder b(sleeperB, dir / L"b.dat", dir / L"b.ready", release);
  Holder doc(holdOpen, dir / L"doc.txt", dir / L"doc.ready", release);
  // Each holder must be up before anything is ended; otherwise an empty result below could merely
  // mean that no process had started yet.
  for (Holder* h : {&a1, &a2, &b, &doc}) ASSERT_TRUE(h->WaitReady());

  // A document held open by a program ends nothing.
  EXPECT_TRUE(KillProcessesByImage(dir / L"doc.txt").empty());
  EXPECT_TRUE(KillProcessesByImage(dir / L"gone.exe").empty());
  // Named in another letter case and through its short form: both copies
  // of A end, the same name in B and the holder stay.
  const std::vector<TEndedProcess> ended = KillProcessesByImage(ShortForm(AsciiUpper(sleeperA)));
  std::vector<uint32_t> pids;
  for (const TEndedProcess& e : ended) pids.push_back(e.Pid);
  // Both lists are sorted because the order of ending does not matter; comparing them whole also
  // catches a process ended in excess.
  std::sort(pids.begin(), pids.end());
  std::vector<uint32_t> want{a1.Pid(), a2.Pid()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(pids, want);
  EXPECT_TRUE(a1.WaitEnded());
  EXPECT_TRUE(a2.WaitEnded());
  // Checked before the release file is written, since after that these two are expected to end by
  // themselves.
  EXPECT_TRUE(b.Running());
  EXPECT_TRUE(doc.Running());
  testkit::WriteFileBytes(release, "");
  EXPECT_TRUE(b.WaitEnded());
  EXPECT_TRUE(doc.WaitEnded());
}

TEST(CompleteUninstallWin32, RunningPickerGivesServiceImagePathWithArguments) {
  // The process id keeps the service names of simultaneous test runs apart.
  const std::wstring name = L"TwPickerSvc" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring imagePath =
      L"\"" + testkit::BinFolder() + L"uninstall_test_stuck_service.exe\" stoppable --picker-test";
  RunningService service(name, imagePath);
  ASSERT_TRUE(service.Running());

  TServList services;
  GetServiceList(services);
  const std::vector<TRunningServiceRow> rows = RunningServiceRows(services, false);
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRunningServiceRow& r) { return r.Name == name; });
  ASSERT_NE(row, rows.end());
  // Compared as exact text, so losing the quotes or either argument fails.
  EXPECT_EQ(row->ImagePath, imagePath);
  EXPECT_FALSE(row->Hidden);
  // Stopped services are not offered.
  for (const tAG_ServData& s : services) {
    // The rows were built from this same list, so a service changing state meanwhile cannot upset
    // the comparison.
    if (s.CurrentState == 4) continue;
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [&](const TRunningServiceRow& r) {
      return r.Name == s.ServiceName;
    })) << WideToUtf8(s.ServiceName);
  }

  // Our own process is listed with its executable, system ids never.
  TProcessList list;
  TJobContext job;
  RefreshPickerProcesses(list, job);
  const std::vector<TRunningProcessRow> procs = RunningProcessRows(list, false);
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto me = std::find_if(procs.begin(), procs.end(),
                               [](const TRunningProcessRow& r) { return r.Pid == ::GetCurrentProcessId(); });
  ASSERT_NE(me, procs.end());
  // Compared as paths, not as text, because the two sources may spell the same file differently.
  EXPECT_TRUE(SameFullPath(me->Image, self));
  // Ids up to and including 10 must be absent: a row with 4 would fail, one with 11 would pass.
  for (const TRunningProcessRow& r : procs) EXPECT_GT(r.Pid, 10u);
}
