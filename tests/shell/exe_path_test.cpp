#include "shell/helpers/exe_path.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

#include "base/text.h"
using namespace base;
using namespace shell;

namespace {

// A small fake disk: folders and files by exact path, letters compared
// without case as the system does.
TExePathEnv FakeEnv() {
  static const std::map<std::wstring, uint32_t> disk = {
      {L"C:", kAttrDirectory},
      {L"C:\\PROGRAM FILES", kAttrDirectory},
      {L"C:\\PROGRAM FILES\\APP", kAttrDirectory},
      {L"C:\\PROGRAM FILES\\APP\\UNINST.EXE", 0x20},
      {L"C:\\PROGRAM FILES\\APP\\TOOL.EXE", 0x20},
      {L"C:\\PROGRAM FILES (X86)", kAttrDirectory},
      {L"C:\\PROGRAM FILES (X86)\\OLD", kAttrDirectory},
      {L"C:\\PROGRAM FILES (X86)\\OLD\\SETUP.EXE", 0x20},
      {L"C:\\WINDOWS", kAttrDirectory},
      {L"C:\\WINDOWS\\SYSTEM32", kAttrDirectory},
      {L"C:\\WINDOWS\\SYSWOW64", kAttrDirectory},
      {L"C:\\WINDOWS\\SYSWOW64\\LEGACY.DLL", 0x20},
      {L"C:\\WINDOWS\\SYSTEM32\\RUNDLL32.EXE", 0x20},
      {L"C:\\WINDOWS\\NOTEPAD.EXE", 0x20},
      {L"D:", kAttrDirectory},
      {L"D:\\GAMES", kAttrDirectory},
      {L"D:\\GAMES\\PLAY.EXE", 0x20},
  };
  TExePathEnv env;
  env.DriveLetters = L"CcDd";
  env.SpecialFolders = {{L"%SystemRoot%", L"C:\\Windows"},
                        {L"%APPDATA%", L"C:\\Users\\u\\AppData\\Roaming"},
                        {L"%USERPROFILE%", L"C:\\Users\\u"},
                        {L"%ProgramFiles%", L"C:\\Program Files"},
                        {L"%WinDir%", L"C:\\Windows"},
                        {L"%ProgramFiles(x86)%", L"C:\\Program Files (x86)"},
                        {L"%CommonProgramFiles%", L"C:\\Program Files\\Common Files"}};
  env.SpecialFolders32 = env.SpecialFolders;
  env.SpecialFolders32[3].second = L"C:\\Program Files (x86)";
  env.SystemFolder = L"C:\\Windows\\System32";
  env.SysWow64Folder = L"C:\\Windows\\SysWOW64";
  env.Attributes = [](const std::wstring& p) -> uint32_t {
    auto it = disk.find(AsciiUpper(p));
    return it == disk.end() ? kNoFileAttributes : it->second;
  };
  return env;
}

struct ExeCase {
  const wchar_t* text;
  bool allowSecond;
  bool wow64;
  bool invalid;
  int first;
  const wchar_t* path;  // text from first to last, after the call's edits
};

}  // namespace

TEST(shellhelpers_ExtractExePath, Table) {
  const ExeCase cases[] = {
      // A program path with a switch ends at the program's last character.
      {L"C:\\Program Files\\App\\uninst.exe /S", true, false, false, 1, L"C:\\Program Files\\App\\uninst.exe"},
      {L"\"C:\\Program Files\\App\\uninst.exe\" /x", true, false, false, 2, L"C:\\Program Files\\App\\uninst.exe"},
      // The ".Exe" variant: a path without extension finds the program.
      {L"C:\\Program Files\\App\\uninst /S", true, false, false, 1, L"C:\\Program Files\\App\\uninst"},
      // The whole text is an existing path: trailing separators dropped.
      {L"C:\\Program Files\\App\\", true, false, false, 1, L"C:\\Program Files\\App"},
      // A special folder name is replaced by its folder first.
      {L"%ProgramFiles%\\App\\tool.exe -u", true, false, false, 1, L"C:\\Program Files\\App\\tool.exe"},
      {L"%programfiles%\\App\\TOOL.EXE", true, false, false, 1, L"C:\\Program Files\\App\\TOOL.EXE"},
      // 32-bit view: %ProgramFiles% is the x86 folder; System32 also probed as SysWOW64.
      {L"%ProgramFiles%\\Old\\setup.exe /u", true, true, false, 1, L"C:\\Program Files (x86)\\Old\\setup.exe"},
      {L"C:\\Windows\\System32\\legacy.dll,Entry", true, true, false, 1, L"C:\\Windows\\System32\\legacy.dll"},
      {L"C:\\Windows\\System32\\legacy.dll,Entry", true, false, true, 1, L"C:\\Windows\\System32\\legacy.dll,Entry"},
      // Missing program: invalid (True) with the path located.
      {L"C:\\Program Files\\Gone\\x.exe", true, false, true, 1, L"C:\\Program Files\\Gone"},
      // The switch's "/" probes the text before it, blank included.
      {L"D:\\Games\\missing.exe /q", true, false, true, 1, L"D:\\Games\\missing.exe "},
      // Two drive paths without the second-drive flag: False at once.
      {L"C:\\Windows\\System32\\rundll32.exe D:\\Games\\play.exe", false, false, false, 0, L""},
      {L"C:\\Windows\\System32\\rundll32.exe D:\\Games\\play.exe", true, false, false, 1,
       L"C:\\Windows\\System32\\rundll32.exe"},
      // No drive path and no "%": False, first 0.
      {L"msiexec /x {1234}", true, false, false, 0, L""},
      // An unknown "%" name: False, first 1.
      {L"%TEMP%\\x.exe", true, false, false, 1, L""},
      {L"%", true, false, false, 1, L""},
      // A folder before a blank does not end the search for the program ...
      {L"C:\\Program Files (x86)\\Old\\setup.exe /u", true, false, false, 1,
       L"C:\\Program Files (x86)\\Old\\setup.exe"},
      // ... but stands when nothing further is found.
      {L"C:\\Program Files /x", true, false, false, 1, L"C:\\Program Files"},
      // A drive letter the system lacks.
      {L"Q:\\x.exe", true, false, false, 0, L""},
      // A quoted path on a drive the system lacks: nothing located, so no
      // ":\\x.exe\"" taken for a path.
      {L"\"Q:\\x.exe\"", true, false, false, 0, L""},
      // Unbalanced quote: the quote ends the path.
      {L"C:\\Program Files\\App\\uninst.exe\" /S", true, false, false, 1, L"C:\\Program Files\\App\\uninst.exe"},
  };
  TExePathEnv env = FakeEnv();
  for (const auto& c : cases) {
    std::wstring text = c.text;
    int first = -5, last = -5;
    bool invalid = ExtractExePathWith(env, text, first, last, c.allowSecond, c.wow64);
    std::string label = WideToUtf8(c.text);
    EXPECT_EQ(invalid, c.invalid) << label;
    EXPECT_EQ(first, c.first) << label;
    if (c.first == 0) {
      EXPECT_EQ(last, 0) << label;  // nothing a caller could take for a path
    }
    if (*c.path) {
      ASSERT_GE(first, 1) << label;
      ASSERT_GE(last, first) << label;
      ASSERT_LE(last, static_cast<int>(text.size())) << label;
      EXPECT_EQ(WideToUtf8(text.substr(first - 1, last - first + 1)), WideToUtf8(c.path)) << label;
    }
  }
}

TEST(shellhelpers_ExtractExePath, LongAndOddInputsStayInBounds) {
  TExePathEnv env = FakeEnv();
  std::wstring inputs[] = {
      L"C:\\" + std::wstring(10000, L'x'),
      L"C:\\" + std::wstring(5000, L'\\') + L"a",
      L"\"C:\\Program Files\\App\\uninst.exe",
      L"C:\\\\..\\..\\..\\a",
      L"C:\\a\\..\\..\\Program Files\\App\\tool.exe",
      std::wstring(10000, L'%'),
      L"x C:\\" + std::wstring(300, L' '),
  };
  for (auto& in : inputs) {
    std::wstring text = in;
    int first = 0, last = 0;
    ExtractExePathWith(env, text, first, last, true);
    EXPECT_GE(first, 0);
    EXPECT_LE(first, static_cast<int>(text.size()) + 1);
    EXPECT_LE(last, static_cast<int>(text.size()));
  }
  // The scan stops 260 characters after the path's start.
  std::wstring text = L"C:\\" + std::wstring(10000, L'x');
  int first = 0, last = 0;
  EXPECT_TRUE(ExtractExePathWith(env, text, first, last, true));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 261);
}

// ".." steps back over the folder before it, as the system reads the path:
// a command reaching a program that way names that program, and only what
// is really missing is invalid.
TEST(shellhelpers_ExtractExePath, DotDotStepsAreResolved) {
  const struct {
    const wchar_t* text;
    bool invalid;
    const char* edited;
    const char* path;
  } cases[] = {
      {L"C:\\Windows\\System32\\..\\..\\Windows\\notepad.exe", false, "C:\\Windows\\notepad.exe",
       "C:\\Windows\\notepad.exe"},
      {L"\"C:\\Windows\\System32\\..\\notepad.exe\" /p x.txt", false, "\"C:\\Windows\\notepad.exe\" /p x.txt",
       "C:\\Windows\\notepad.exe"},
      {L"C:\\Program Files\\..\\Program Files\\App\\tool.exe /x", false, "C:\\Program Files\\App\\tool.exe /x",
       "C:\\Program Files\\App\\tool.exe"},
      {L"%SystemRoot%\\System32\\..\\notepad.exe", false, "C:\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe"},
      // Never above the drive's root.
      {L"C:\\..\\..\\Windows\\notepad.exe", false, "C:\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe"},
      // What the steps reach is still tested: a program that is not there
      // stays invalid.
      {L"C:\\Windows\\System32\\..\\gone.exe", true, "C:\\Windows\\gone.exe", "C:\\Windows\\gone.exe"},
      {L"C:\\Program Files\\App\\..\\..\\App\\tool.exe", true, "C:\\App\\tool.exe", "C:\\App"},
  };
  TExePathEnv env = FakeEnv();
  for (const auto& c : cases) {
    std::wstring text = c.text;
    int first = 0, last = 0;
    const bool invalid = ExtractExePathWith(env, text, first, last, true);
    const std::string label = WideToUtf8(c.text);
    EXPECT_EQ(invalid, c.invalid) << label;
    EXPECT_EQ(WideToUtf8(text), c.edited) << label;
    ASSERT_GE(first, 1) << label;
    ASSERT_GE(last, first) << label;
    EXPECT_EQ(WideToUtf8(text.substr(first - 1, last - first + 1)), c.path) << label;
  }
}
