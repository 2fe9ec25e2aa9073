// The startup cleaner's collectors and removals on the real registry and
// disk, under Wine: a Run value whose name holds a NUL is an entry of its
// own and its removal leaves the value its name would be cut to, and an
// entry's program is found and described whenever it exists.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/win32/registry.h"
#include "tools/startup/win32/startup_win32.h"
#include "guard/protected_targets.h"
using namespace base;
using namespace guard;
using namespace shell;

using namespace tools;

namespace {

std::wstring ProgramFolder() {
  wchar_t buf[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring path = buf;
  return path.substr(0, path.rfind(L'\\'));
}

TEST(StartupWin32, ARunValueHoldingANulIsItsOwnEntryAndOnlyItGoes) {
  using namespace std::string_literals;
  const std::wstring path = L"Software\\TwStartupNul" + std::to_wstring(GetCurrentProcessId()) + L"\\Run";
  const std::wstring victim = L"Victim\0x"s;
  TRegistry reg(TRegistry::View::Reg64);
  reg.SetRootKey(kRegRootCurrentUser);
  ASSERT_TRUE(reg.OpenKey(L"\\" + path, true));
  reg.WriteString(L"Victim", L"C:\\victim.exe");
  reg.WriteString(victim, L"C:\\other.exe /x");
  reg.CloseKey();

  std::vector<StartUpData> list;
  EnumRunKey(kRegRootCurrentUser, path, 11, list);
  std::map<std::wstring, std::wstring> commands;
  for (const StartUpData& e : list) commands[e.Name] = e.CommandLine;
  EXPECT_EQ(commands, (std::map<std::wstring, std::wstring>{{L"Victim", L"C:\\victim.exe"}, {victim, L"C:\\other.exe /x"}}));

  const TProtectedTargets targets({L"C:\\windows"}, L"C:\\Tools\\Tarnwell");
  for (const StartUpData& e : list) {
    if (e.Name != victim) continue;
    std::wstring reason;
    EXPECT_TRUE(RunRemovalPlan(PlanStartupRemoval(e, targets), reason)) << WideToUtf8(reason);
    // Gone already: a second removal says so and touches nothing.
    EXPECT_FALSE(RunRemovalPlan(PlanStartupRemoval(e, targets), reason));
  }
  list.clear();
  EnumRunKey(kRegRootCurrentUser, path, 11, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, L"Victim");
  EXPECT_EQ(list[0].CommandLine, L"C:\\victim.exe");
  EXPECT_TRUE(reg.DeleteKey(L"\\" + path.substr(0, path.rfind(L'\\'))));
}

TEST(StartupWin32, EveryEntryWhoseProgramExistsShowsItAndItsVersion) {
  const std::wstring maker = ProgramFolder() + L"\\uninstall_test_hold_open_maker.exe";
  ASSERT_NE(GetFileAttributesW(maker.c_str()), INVALID_FILE_ATTRIBUTES) << WideToUtf8(maker);
  const std::wstring stem = maker.substr(0, maker.size() - 4);
  struct Case {
    std::wstring command;
    std::wstring exe;
    bool described;
  };
  const Case cases[] = {
      {maker, maker, true},
      {L"\"" + maker + L"\" --now", maker, true},
      {stem + L" --now", maker, true},
      {ProgramFolder() + L"\\tw-no-such-program.exe /x", ProgramFolder() + L"\\tw-no-such-program.exe", false},
  };
  std::vector<StartUpData> list;
  for (const Case& c : cases) {
    StartUpData e;
    e.CommandLine = c.command;
    list.push_back(e);
  }
  FillStartupVersionInfo(list);
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(WideToUtf8(cases[i].command));
    EXPECT_EQ(AsciiUpper(list[i].ExePath), AsciiUpper(cases[i].exe));
    EXPECT_EQ(list[i].Publisher, cases[i].described ? L"Microsoft Corporation" : L"");
    EXPECT_EQ(list[i].Description, cases[i].described ? L"Holding fixture" : L"");
    EXPECT_EQ(list[i].FileVersion, cases[i].described ? L"1.0.0.0" : L"");
  }
}

}  // namespace
