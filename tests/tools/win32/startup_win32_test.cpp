// The startup cleaner's collectors and removals on the real registry and
// disk, under Wine: a Run value whose name holds a NUL is an entry of its
// own and its removal leaves the value its name would be cut to, and an
// entry's program is found and described whenever it exists.
#include "tools/startup/win32/startup_win32.h"

#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "shell/win32/registry.h"
#include "testkit/scratch_dir.h"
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
  EXPECT_EQ(commands,
            (std::map<std::wstring, std::wstring>{{L"Victim", L"C:\\victim.exe"}, {victim, L"C:\\other.exe /x"}}));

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
  EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, path.substr(0, path.rfind(L'\\')).c_str()), ERROR_SUCCESS);
}

// A Run value is a command when its registry type is a string type, and
// only then: the type, not the registry class's data kind, whose numbers
// differ (a REG_MULTI_SZ is text; a big-endian DWORD, whose kind's number
// is REG_MULTI_SZ's, is not).
TEST(StartupWin32, ARunValueIsACommandExactlyWhenItsTypeIsAStringType) {
  using namespace std::string_literals;
  const std::wstring path = L"Software\\TwStartupTypes" + std::to_wstring(GetCurrentProcessId()) + L"\\Run";
  const auto utf16 = [](const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  };
  const struct {
    const wchar_t* name;
    DWORD type;
    std::string bytes;
    std::wstring command;  // empty: shown as a note, not as a command
  } cases[] = {
      {L"sz", REG_SZ, utf16(L"C:\\a.exe\0"s), L"C:\\a.exe"},
      {L"expand", REG_EXPAND_SZ, utf16(L"%SystemRoot%\\b.exe\0"s), L"%SystemRoot%\\b.exe"},
      {L"multi", REG_MULTI_SZ, utf16(L"C:\\c.exe\0second\0\0"s), L"C:\\c.exe"},
      {L"bigendian", REG_DWORD_BIG_ENDIAN, "A\0B\0"s, L""},
      {L"dword", REG_DWORD, "C\0:\0"s, L""},
      {L"binary", REG_BINARY, utf16(L"C:\\d.exe"), L""},
      {L"qword", REG_QWORD, "12345678", L""},
      {L"none", REG_NONE, utf16(L"C:\\e.exe"), L""},
  };
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& c : cases)
    ASSERT_EQ(::RegSetValueExW(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                               static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  ::RegCloseKey(key);

  std::vector<StartUpData> list;
  EnumRunKey(kRegRootCurrentUser, path, 11, list);
  ASSERT_EQ(list.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    const auto e = std::find_if(list.begin(), list.end(), [&](const StartUpData& d) { return d.Name == c.name; });
    ASSERT_NE(e, list.end());
    EXPECT_EQ(e->CommandLine, c.command);
    EXPECT_EQ(e->ValueNote.empty(), !c.command.empty()) << WideToUtf8(e->ValueNote);
  }
  EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, path.substr(0, path.rfind(L'\\')).c_str()), ERROR_SUCCESS);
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

// The plan judges the file's text; the act must judge where the name really
// leads. The deny list keeps a single file only in this program's own
// folder: reached through a folder link, this very test program is refused
// as protected and stays; a file reached plainly goes.
TEST(StartupWin32, AFileRemovalThroughALinkIntoTheProgramsOwnFolderIsRefusedAtTheAct) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring name = std::wstring(self).substr(std::wstring(self).rfind(L'\\') + 1);
  testkit::ScratchDir dir;
  ASSERT_TRUE(testkit::MakeLink(dir / L"j", ProgramFolder()));
  testkit::WriteFileBytes(dir / L"plain.exe", "plain");

  auto removal = [](const std::wstring& path) {
    TStartupRemovalPlan plan;
    TStartupRemovalStep step;
    step.Action = TStartupRemovalAction::RemoveFile;
    step.Path = path;
    plan.Steps.push_back(step);
    return plan;
  };
  std::wstring reason;
  EXPECT_FALSE(RunRemovalPlan(removal(dir / (L"j\\" + name)), reason));
  EXPECT_NE(reason.find(L"protected"), std::wstring::npos) << WideToUtf8(reason);
  EXPECT_NE(::GetFileAttributesW(self), INVALID_FILE_ATTRIBUTES);

  reason.clear();
  EXPECT_TRUE(RunRemovalPlan(removal(dir / L"plain.exe"), reason)) << WideToUtf8(reason);
  EXPECT_EQ(::GetFileAttributesW((dir / L"plain.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}
