// The complete uninstall as a user does it, with the mouse and the keys
// alone, on the real TarnwellUninstaller.exe started on the test's own
// desktop, in two parts. Removed: the programs page, "Complete Uninstall"
// of "Velmora Notes" from the entry's menu while "Velmora Notes Pro" stands
// beside it, the wizard's scan, "Uninstall", the delete settings, the
// in-use warning for a file a program outside the target's folder holds
// open, naming that program ("Close Open files & Continue": its handle is
// closed, it runs on, and the file goes with its backup), the summary,
// "Go back" to the page with its "Restore". Restored: from the backup set such a removal leaves (made by
// the same removal engine through uninstall-cli, the file held as before),
// the complete-uninstall page's "Restore", the restore centre and its
// restore; afterwards the files and registry values of both programs are
// byte for byte what they were before. The look-alike is never touched.
// Every press goes to a place on the screen, and a press a click would not
// reach (a covered button, one off its page) fails the test. Screenshots of
// each step are kept.
#include <windows.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <shlobj.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/shot_on_failure.h"
#include "tests/uninstall/win32/complete_fixtures.h"
using namespace base;

namespace {

constexpr DWORD kStepMs = 60000;
// The main menu's last row (five entries).
constexpr int kLastMenuRow = 4;
const wchar_t* const kTarget = L"Velmora Notes";
const wchar_t* const kLookAlike = L"Velmora Notes Pro";
const wchar_t* const kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
  return path;
}

void SetValue(const std::wstring& key, const std::wstring& name, DWORD type, const std::string& bytes) {
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
  ::RegCloseKey(k);
}

std::string Sz(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// Every value below a key of HKCU (type and bytes), by path and name.
void SnapshotKey(const std::wstring& key, std::map<std::wstring, std::string>& out,
                 const wchar_t* onlyValue = nullptr) {
  HKEY k = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return;
  out[key + L"\\"] = "key";
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512, type = 0, size = 0;
    if (::RegEnumValueW(k, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    if (onlyValue && _wcsicmp(name, onlyValue) != 0) continue;
    std::string data(size, '\0');
    nameLength = 512;
    ::RegEnumValueW(k, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    out[key + L"\\" + name] = std::to_string(type) + ":" + data.substr(0, size);
  }
  if (!onlyValue) {
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD nameLength = 256;
      if (::RegEnumKeyExW(k, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      SnapshotKey(key + L"\\" + name, out);
    }
  } else {
    out.erase(key + L"\\");
  }
  ::RegCloseKey(k);
}

void SnapshotFiles(const std::wstring& folder, std::map<std::wstring, std::string>& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  out[folder + L"\\"] = "folder";
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      SnapshotFiles(path, out);
    else
      out[path] = testkit::ReadFileBytes(path);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
}

struct Program {
  std::wstring name, folder, exe, group;
};

struct Snapshot {
  std::map<std::wstring, std::string> files, registry;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const std::vector<Program>& programs) {
  Snapshot s;
  for (const Program& p : programs) {
    SnapshotFiles(p.folder, s.files);
    SnapshotFiles(p.group, s.files);
    SnapshotKey(L"Software\\" + p.name, s.registry);
    SnapshotKey(kUninstallKey + p.name, s.registry);
    SnapshotKey(kRunKey, s.registry, p.name.c_str());
  }
  return s;
}

std::string Differences(const std::map<std::wstring, std::string>& before,
                        const std::map<std::wstring, std::string>& after) {
  std::string text;
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end())
      text += "  missing: " + WideToUtf8(k) + "\n";
    else if (it->second != v)
      text += "  changed: " + WideToUtf8(k) + "\n";
  }
  for (const auto& [k, v] : after)
    if (!before.count(k)) text += "  added: " + WideToUtf8(k) + "\n";
  return text;
}

std::wstring ClassOf(HWND w) {
  wchar_t cls[128] = {};
  ::GetClassNameW(w, cls, 128);
  return cls;
}

std::wstring TextOf(HWND w) {
  wchar_t text[512] = {};
  ::GetWindowTextW(w, text, 512);
  return text;
}

// The visible top-level windows of a process whose title is `title`.
HWND TopWindow(DWORD pid, const std::wstring& title, const std::wstring& cls = L"") {
  struct Search {
    DWORD pid;
    const std::wstring& title;
    const std::wstring& cls;
    HWND found = nullptr;
  } s{pid, title, cls};
  ::EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(w, &owner);
        if (owner != s.pid || !::IsWindowVisible(w)) return TRUE;
        if (!s.title.empty() && TextOf(w) != s.title) return TRUE;
        if (!s.cls.empty() && ClassOf(w) != s.cls) return TRUE;
        s.found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The visible child windows of `parent` of a class (and with a text when
// given), top to bottom.
std::vector<HWND> Children(HWND parent, const std::wstring& cls, const std::wstring& text = L"", bool anyText = true) {
  struct Search {
    const std::wstring& cls;
    const std::wstring& text;
    bool anyText;
    std::vector<HWND> found;
  } s{cls, text, anyText, {}};
  ::EnumChildWindows(
      parent,
      [](HWND w, LPARAM lp) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(lp);
        if (::IsWindowVisible(w) && ClassOf(w) == s.cls && (s.anyText || TextOf(w) == s.text)) s.found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  std::sort(s.found.begin(), s.found.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    ::GetWindowRect(a, &ra);
    ::GetWindowRect(b, &rb);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  return s.found;
}

HWND Button(HWND parent, const std::wstring& caption) {
  const std::vector<HWND> found = Children(parent, L"TwControl", caption, false);
  return found.size() == 1 ? found[0] : nullptr;
}

// Waits, pumping, for `find` to give a window.
HWND WaitFor(const std::function<HWND()>& find, DWORD ms = kStepMs) {
  HWND found = nullptr;
  testkit::PumpUntil([&] { return (found = find()) != nullptr; }, ms);
  return found;
}

std::vector<std::string> LogLines(const std::wstring& file) {
  std::vector<std::string> lines;
  std::string text;
  try {
    text = testkit::ReadFileBytes(file);
  } catch (...) {
    return lines;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool HasLineStarting(const std::wstring& file, const std::string& prefix) {
  for (const std::string& l : LogLines(file))
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// A screen rectangle from the program's --log: "<prefix>x= y= w= h=".
// The last place logged: the program logs its places again after the
// window moved.
RECT LoggedRect(const std::wstring& log, const std::string& prefix) {
  const std::vector<std::string> lines = LogLines(log);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string& l = *it;
    if (l.rfind(prefix, 0) != 0) continue;
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(l.c_str() + prefix.size(), "x=%d y=%d w=%d h=%d", &x, &y, &w, &h) == 4) return {x, y, x + w, y + h};
  }
  return {};
}

RECT MenuRow(const std::wstring& log, int row) { return LoggedRect(log, "menu row=" + std::to_string(row) + " "); }

void Type(const std::wstring& text) {
  for (wchar_t c : text) {
    const SHORT vk = ::VkKeyScanW(c);
    testkit::KeyPress(static_cast<WORD>(vk & 0xFF), (vk & 0x100) != 0);
  }
}

class ScenarioProgram {
 public:
  ScenarioProgram(const std::wstring& name, const std::wstring& shortcutMaker) {
    p.name = name;
    p.folder = SpecialFolder(CSIDL_PROGRAM_FILES) + L"\\" + name;
    p.exe = p.folder + L"\\" + name + L".exe";
    p.group = SpecialFolder(CSIDL_PROGRAMS) + L"\\" + name;
    Remove();
    ::CreateDirectoryW(p.folder.c_str(), nullptr);
    ::CreateDirectoryW((p.folder + L"\\Data").c_str(), nullptr);
    ::CreateDirectoryW(p.group.c_str(), nullptr);
    ::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), p.exe.c_str(), FALSE);
    testkit::WriteFileBytes(p.folder + L"\\uninst.exe", "MZ the uninstaller of " + WideToUtf8(name));
    std::string binary;
    for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) >> 3));
    testkit::WriteFileBytes(p.folder + L"\\Data\\notes.db", binary);
    testkit::WriteFileBytes(p.folder + L"\\Data\\settings.ini", "[Window]\r\nLeft=10\r\n");
    testkit::Process link =
        testkit::Process::StartPath(shortcutMaker, L"\"" + p.group + L"\\" + name + L".lnk\" \"" + p.exe + L"\"");
    DWORD code = 1;
    link.Wait(30000, &code);
    const std::wstring uninstall = kUninstallKey + name;
    SetValue(uninstall, L"DisplayName", REG_SZ, Sz(name));
    SetValue(uninstall, L"UninstallString", REG_SZ, Sz(L"\"" + p.folder + L"\\uninst.exe\""));
    SetValue(uninstall, L"InstallLocation", REG_SZ, Sz(p.folder));
    SetValue(uninstall, L"DisplayIcon", REG_SZ, Sz(p.exe));
    SetValue(uninstall, L"Publisher", REG_SZ, Sz(L"Velmora Software"));
    const std::wstring software = L"Software\\" + name;
    SetValue(software, L"Path", REG_SZ, Sz(p.folder));
    SetValue(software, L"Runs", REG_DWORD, std::string("\x07\x00\x00\x00", 4));
    SetValue(software + L"\\Recent", L"File1", REG_EXPAND_SZ, Sz(L"%USERPROFILE%\\notes.vn"));
    SetValue(software + L"\\Recent", L"Blob", REG_BINARY, std::string("\x00\x01\xfe\xff", 4));
    SetValue(kRunKey, name, REG_SZ, Sz(L"\"" + p.exe + L"\" /tray"));
  }
  ~ScenarioProgram() { Remove(); }
  void Remove() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (kUninstallKey + p.name).c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + p.name).c_str());
    HKEY run = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
      ::RegDeleteValueW(run, p.name.c_str());
      ::RegCloseKey(run);
    }
    testkit::RemoveTree(p.folder);
    testkit::RemoveTree(p.group);
  }
  Program p;
};

// A dialog is pressed once it is the window in front, as the user sees it.
bool InFront(HWND dialog) {
  return testkit::PumpUntil([&] { return ::GetForegroundWindow() == dialog; }, kStepMs);
}

// Presses a control once it has stopped moving (a dialog takes its frame
// and place after it shows): a click goes where the control is now.
// Pressed once it has stayed in place and within reach: a window that has
// stopped moving may still lie under another one for a moment (a hint
// shown late for the pointer's last place, a window still coming to the
// front), and a click then landed on that other window.
std::string Press(HWND control) {
  RECT last{};
  int still = 0;
  testkit::PumpUntil(
      [&] {
        RECT r{};
        ::GetWindowRect(control, &r);
        still = ::EqualRect(&r, &last) && testkit::ReachProblem(control).empty() ? still + 1 : 0;
        last = r;
        return still >= 30;
      },
      kStepMs);
  return testkit::ClickControl(control);
}

// Keeps a screenshot of a step of the scenario.
void Shot(HWND wnd, const std::wstring& step) { testkit::KeepWindowShot(wnd, L"complete_uninstall_scenario_" + step); }

// What both parts start from: the two programs installed, their files and
// values as they were, one file of the target held open, and the program
// copied into the case's own folder (its backups go beside it).
class CompleteUninstallScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::UseOwnDesktop();
    const std::wstring maker = testkit::BinFolder() + L"uninstall_test_shortcut.exe";
    target = std::make_unique<ScenarioProgram>(kTarget, maker);
    lookAlike = std::make_unique<ScenarioProgram>(kLookAlike, maker);
    before = Take({target->p, lookAlike->p});
    ASSERT_GT(before.files.size(), 10u);
    ASSERT_GT(before.registry.size(), 8u);
    lookAlikeBefore = Take({lookAlike->p});

    // The program holds one of its files open while it is removed.
    held = target->p.folder + L"\\Data\\notes.db";
    holder = std::make_unique<Holder>(testkit::BinFolder() + L"uninstall_test_hold_open.exe", held, dir / L"ready",
                                      dir / L"release");
    ASSERT_TRUE(holder->WaitReady());

    exe = dir / L"TarnwellUninstaller.exe";
    ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"TarnwellUninstaller.exe").c_str(), exe.c_str(), FALSE));
    log = dir / L"window.log";
  }
  void TearDown() override {
    mainShot.reset();  // its screenshot, while the window is there
    program.Kill();
    testkit::WriteFileBytes(dir / L"release", "");
  }

  // Starts the program and waits for its main window, once it has laid out
  // its menu and logged every row: the rows are logged one line at a time,
  // and a row read before its line was there is no place (the click went
  // to the screen's corner).
  HWND StartProgram() { return StartProgram(exe); }
  HWND StartProgram(const std::wstring& from) {
    program = testkit::Process::StartPath(from, L"\"--log=" + log + L"\"", dir.Path());
    pid = program.Id();
    HWND main =
        WaitFor([&] { return MenuRow(log, kLastMenuRow).right > 0 ? TopWindow(pid, L"Rorir Ezuveruzeri") : nullptr; });
    if (main)
      mainShot =
          std::make_unique<testkit::ShotOnFailure>(main, L"complete_uninstall_scenario", testkit::ShotOf::Screen);
    return main;
  }

  // From the main window to the removal: the programs page, "Complete
  // Uninstall" from the target entry's menu, the wizard's scan, the page's
  // "Uninstall" and the delete settings' "Uninstall" (backups as they are
  // ticked by default).
  void ScanAndRemove(HWND main) {
    const RECT programsRow = MenuRow(log, 1);
    const POINT programsAt{(programsRow.left + programsRow.right) / 2, (programsRow.top + programsRow.bottom) / 2};
    // The programs list fills the top of the notebook, where the home page
    // shows its own list first.
    const RECT notebook = LoggedRect(log, "notebook ");
    const POINT listAt{(notebook.left + notebook.right) / 2, notebook.top + 60};
    HWND home = ::WindowFromPoint(listAt);
    testkit::MouseClickAt(programsAt);
    ASSERT_TRUE(testkit::PumpUntil([&] { return HasLineStarting(log, "page entry=1 "); }, kStepMs));
    HWND list = WaitFor([&]() -> HWND {
      HWND at = ::WindowFromPoint(listAt);
      return at != home ? at : nullptr;
    });
    ASSERT_NE(list, nullptr);
    // The list is disabled while the programs load, and the page loads them
    // again as it shows (a posted reload): pressed only once it has stayed
    // enabled for half a second.
    ASSERT_TRUE(testkit::PumpUntilSteady([&] { return ::IsWindowEnabled(list) != 0; }, 500, kStepMs))
        << "the programs list stayed disabled";
    Shot(main, L"1_programs");
    ASSERT_EQ(Press(list), "");
    // Typing the name takes the entry; the menu key opens its menu there.
    Type(L"velmora notes");
    testkit::KeyPress(VK_APPS);
    HWND popup = WaitFor([&] { return TopWindow(pid, L"", L"#32768"); });
    ASSERT_NE(popup, nullptr) << "the entry's menu did not open";
    Shot(popup, L"2_menu");
    testkit::KeyPress(VK_DOWN);
    testkit::KeyPress(VK_DOWN);
    testkit::KeyPress(VK_RETURN);

    // The wizard names the program by its entry, not by its uninstaller.
    HWND wizard = WaitFor([&] { return TopWindow(pid, L"Uninstall Wizard"); });
    ASSERT_NE(wizard, nullptr) << "no wizard";
    const std::vector<HWND> choices = Children(wizard, L"TwControl", L"Uninstall \"Velmora Notes\" by", false);
    ASSERT_EQ(choices.size(), 3u) << "the wizard does not name \"Velmora Notes\"";
    EXPECT_TRUE(InFront(wizard));
    Shot(wizard, L"3_wizard");
    ASSERT_EQ(Press(choices[1]), "");  // scan only

    // The scan's results: the page's "Uninstall" under the lists, once the
    // tip that says the scan is complete has shown.
    bool scanned = false;
    HWND uninstall = WaitFor([&] {
      scanned = scanned || TopWindow(pid, L"Tool Tips Hint Form");
      return scanned && !TopWindow(pid, L"Uninstall Wizard") ? BesideGoBack(main, L"Uninstall") : nullptr;
    });
    ASSERT_NE(uninstall, nullptr) << "no results; buttons " << Children(main, L"TwControl", L"Uninstall", false).size()
                                  << (scanned ? "" : "; the scan's tip never showed");
    Shot(main, L"4_results");
    ASSERT_EQ(Press(uninstall), "");

    HWND settings = WaitFor([&] { return TopWindow(pid, L"Confirm File Delete"); });
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(InFront(settings));
    Shot(settings, L"5_delete_settings");
    HWND go = Button(settings, L"Uninstall");
    ASSERT_NE(go, nullptr);
    ASSERT_EQ(Press(go), "");
  }

  // The page's button of that caption beside its "Go back" (the programs
  // page keeps its own "Uninstall", out of sight).
  static HWND BesideGoBack(HWND main, const std::wstring& caption) {
    HWND back = Button(main, L"Go back");
    if (!back) return nullptr;
    for (HWND b : Children(main, L"TwControl", caption, false))
      if (::GetParent(b) == ::GetParent(back)) return b;
    return nullptr;
  }

  testkit::ScratchDir dir;
  std::unique_ptr<ScenarioProgram> target, lookAlike;
  Snapshot before, lookAlikeBefore;
  std::wstring held;
  std::unique_ptr<Holder> holder;
  std::wstring exe, log;
  testkit::Process program;
  DWORD pid = 0;
  std::unique_ptr<testkit::ShotOnFailure> mainShot;
};

}  // namespace

TEST_F(CompleteUninstallScenario, RemovedWithTheMouseAndTheKeysAlone) {
  HWND main = StartProgram();
  ASSERT_NE(main, nullptr) << "no main window";
  ScanAndRemove(main);
  if (HasFatalFailure()) return;

  HWND inUse = WaitFor([&] { return TopWindow(pid, L"Warning: Files are in use"); });
  ASSERT_NE(inUse, nullptr) << "the held file was not reported in use";
  EXPECT_TRUE(InFront(inUse)) << "in front: " << testkit::ReachProblem(::GetForegroundWindow());
  Shot(inUse, L"6_in_use");
  HWND close = Button(inUse, L"Close Open files && Continue");
  ASSERT_NE(close, nullptr);
  ASSERT_EQ(Press(close), "");

  // The holder let go and runs on; the file went, backed up; "Go back"
  // returns. The summary stands where the findings' "Uninstall" was.
  HWND back = WaitFor([&] {
    return !TopWindow(pid, L"Warning: Files are in use") && !BesideGoBack(main, L"Uninstall") ? Button(main, L"Go back")
                                                                                              : nullptr;
  });
  ASSERT_NE(back, nullptr) << "no summary";
  Shot(main, L"7_summary");
  // Gone, so not kept.
  EXPECT_EQ(::GetFileAttributesW(held.c_str()), INVALID_FILE_ATTRIBUTES) << "the held file stayed";
  EXPECT_TRUE(holder->Running()) << "the holder was ended, not freed";
  bool backedUp = false;
  std::error_code walkError;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / L"BackUpDir", walkError))
    backedUp = backedUp || (entry.path().filename() == L"notes.db" &&
                            testkit::ReadFileBytes(entry.path().wstring()) == before.files.at(held));
  EXPECT_TRUE(backedUp) << "no backup of the held file";
  EXPECT_EQ(Differences(lookAlikeBefore.files, Take({lookAlike->p}).files), "");
  EXPECT_EQ(Differences(lookAlikeBefore.registry, Take({lookAlike->p}).registry), "");
  EXPECT_FALSE(::GetFileAttributesW(target->p.exe.c_str()) != INVALID_FILE_ATTRIBUTES) << "the program stayed";
  ASSERT_EQ(Press(back), "");

  // Back on the page, its "Restore" stands beside "Go back" (the restored
  // part presses it).
  HWND restore = WaitFor([&]() -> HWND {
    for (HWND b : Children(main, L"TwControl", L"Restore", false))
      if (::GetParent(b) == ::GetParent(back)) return b;
    return nullptr;
  });
  ASSERT_NE(restore, nullptr);
}

// Started as built, from its read-only folder, the program cannot make its
// backup folder beside itself. With the backups ticked, the removal is
// refused before the in-use step: the target's own program, running and
// holding a file, is not ended, nothing changes, and the box names the
// cause and what to do; the findings stay for another try.
TEST_F(CompleteUninstallScenario, RefusedUnchangedFromAReadOnlyProgramFolder) {
  const std::wstring readOnly = testkit::BinFolder() + L"TarnwellUninstaller.exe";
  const std::wstring backUpDir = testkit::BinFolder() + L"BackUpDir";
  ASSERT_EQ(::GetFileAttributesW(backUpDir.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_FALSE(::CreateDirectoryW(backUpDir.c_str(), nullptr)) << "the program's folder is writable here";
  // The target's own program runs and holds another of its files: "Close
  // Open files & Continue" would end it.
  Holder own(target->p.exe, target->p.folder + L"\\Data\\settings.ini", dir / L"own_ready", dir / L"release");
  ASSERT_TRUE(own.WaitReady());
  HWND main = StartProgram(readOnly);
  ASSERT_NE(main, nullptr) << "no main window";
  ScanAndRemove(main);
  if (HasFatalFailure()) return;

  // The refusal's box, or (as before) the in-use warning, answered as the
  // user did: close the open files. The box is the program's window in
  // front whose text is the refusal.
  bool inUseShown = false;
  HWND box = WaitFor([&]() -> HWND {
    if (HWND inUse = TopWindow(pid, L"Warning: Files are in use")) {
      inUseShown = true;
      if (HWND close = Button(inUse, L"Close Open files && Continue")) Press(close);
      return nullptr;
    }
    HWND front = ::GetForegroundWindow();
    DWORD owner = 0;
    ::GetWindowThreadProcessId(front, &owner);
    return owner == pid && front != main &&
                   testkit::BoxText(front).find(L"cannot create the backup folder") != std::wstring::npos
               ? front
               : nullptr;
  });
  ASSERT_NE(box, nullptr) << "no refusal";
  testkit::PumpUntilSteady([&] { return ::IsWindowVisible(box) != 0; }, 500, kStepMs);
  Shot(box, L"r1_refused");
  const std::wstring said = testkit::OneBreak(testkit::BoxText(box));
  testkit::KeyPress(VK_RETURN);
  ASSERT_TRUE(testkit::PumpUntil([&] { return !::IsWindow(box); }, kStepMs)) << "the box stayed";
  EXPECT_NE(said.find(L"cannot create the backup folder " + backUpDir + L"\\Smart Scan."), std::wstring::npos)
      << WideToUtf8(said);
  EXPECT_NE(said.find(L"untick \"Back up registry settings\" and \"Back up all related files\""), std::wstring::npos)
      << WideToUtf8(said);
  EXPECT_NE(said.find(backUpDir + L" must be writable"), std::wstring::npos) << WideToUtf8(said);
  EXPECT_FALSE(inUseShown) << "the in-use warning was shown";

  EXPECT_TRUE(own.Running()) << "the target's running program was ended";
  EXPECT_TRUE(holder->Running());
  const Snapshot after = Take({target->p, lookAlike->p});
  EXPECT_EQ(Differences(before.files, after.files), "");
  EXPECT_EQ(Differences(before.registry, after.registry), "");
  EXPECT_NE(BesideGoBack(main, L"Uninstall"), nullptr) << "the findings gave way to a summary";
  DWORD code = 1;
  EXPECT_TRUE(testkit::CloseAndWait(main, 30000, &code));
}

TEST_F(CompleteUninstallScenario, RestoredWithTheMouseAndTheKeysAlone) {
  // The backup set of the removal above, made by the removal engine the
  // page runs, with its answers: registry and file backup, past the file in
  // use. uninstall-cli says "partly done" (2): the held file was kept.
  {
    testkit::Process cli =
        testkit::Process::StartPath(testkit::BinFolder() + L"uninstall-cli.exe",
                                    L"remove \"" + target->p.exe + L"\" --name \"" + target->p.name +
                                        L"\" --backup-root \"" + (dir / L"BackUpDir") + L"\" --in-use continue",
                                    dir.Path());
    DWORD code = 1;
    ASSERT_TRUE(cli.Wait(kStepMs, &code)) << "the removal did not end";
    ASSERT_EQ(code, 2u) << "the removal did not keep the held file only";
  }
  ASSERT_FALSE(::GetFileAttributesW(target->p.exe.c_str()) != INVALID_FILE_ATTRIBUTES) << "the program stayed";
  ASSERT_EQ(testkit::ReadFileBytes(held), before.files.at(held)) << "the held file changed";

  HWND main = StartProgram();
  ASSERT_NE(main, nullptr) << "no main window";
  // The complete-uninstall page, from its row of the main menu.
  const RECT pageRow = MenuRow(log, 2);
  testkit::MouseClickAt({(pageRow.left + pageRow.right) / 2, (pageRow.top + pageRow.bottom) / 2});
  ASSERT_TRUE(testkit::PumpUntil([&] { return HasLineStarting(log, "page entry=2 "); }, kStepMs));
  HWND restore = WaitFor([&]() -> HWND {
    const std::vector<HWND> found = Children(main, L"TwControl", L"Restore", false);
    return found.size() == 1 ? found[0] : nullptr;
  });
  ASSERT_NE(restore, nullptr) << "no one \"Restore\" on the page";
  ASSERT_EQ(Press(restore), "");
  HWND centre = WaitFor([&] { return TopWindow(pid, L"Restore Center"); });
  ASSERT_NE(centre, nullptr);
  // The one set: a click on the list below its row, Home takes the row.
  // The list, once the window at its place has stayed the same child of the
  // centre: taken at once, it could be a part still being laid out.
  HWND sets = nullptr;
  testkit::PumpUntilSteady(
      [&] {
        HWND at = ::WindowFromPoint(testkit::ClientToScreenPoint(centre, 320, 330));
        const bool same = at == sets && at && ::IsChild(centre, at);
        sets = at;
        return same;
      },
      500, kStepMs);
  ASSERT_TRUE(sets != nullptr && ::IsChild(centre, sets)) << "no list of the centre at its place";
  ASSERT_EQ(Press(sets), "");
  testkit::KeyPress(VK_HOME);
  Shot(centre, L"8_restore_centre");
  HWND restoreSet = Button(centre, L"Restore");
  ASSERT_NE(restoreSet, nullptr);
  ASSERT_EQ(Press(restoreSet), "");
  // "Sure you want to restore ...?": Enter answers Ok.
  HWND sure = WaitFor([&] { return TopWindow(pid, L"Notice"); });
  ASSERT_NE(sure, nullptr) << "no confirmation";
  Shot(sure, L"9_confirm");
  const std::wstring asked = testkit::OneBreak(testkit::BoxText(sure));
  testkit::KeyPress(VK_RETURN);
  // Done when everything came back and the centre is its own again; a box
  // in between tells of what did not.
  std::wstring problems;
  ASSERT_TRUE(testkit::PumpUntil(
      [&] {
        if (HWND box = TopWindow(pid, L"Notice"); box && box != sure) {
          problems += testkit::BoxText(box) + L"\n";
          Shot(box, L"10_problems");
          testkit::KeyPress(VK_RETURN);
          testkit::PumpUntil([&] { return !::IsWindow(box); }, kStepMs);
        }
        if (!::IsWindowEnabled(centre) || TopWindow(pid, L"Notice")) return false;
        const Snapshot now = Take({target->p, lookAlike->p});
        return Differences(before.files, now.files).empty() && Differences(before.registry, now.registry).empty();
      },
      kStepMs))
      << WideToUtf8(problems);
  Shot(centre, L"11_restored");
  EXPECT_EQ(problems, L"") << "the restore reported problems";
  HWND ret = Button(centre, L"Return");
  ASSERT_NE(ret, nullptr);
  ASSERT_EQ(Press(ret), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return TopWindow(pid, L"Restore Center") == nullptr; }, kStepMs));

  const Snapshot after = Take({target->p, lookAlike->p});
  EXPECT_EQ(Differences(before.files, after.files), "");
  EXPECT_EQ(Differences(before.registry, after.registry), "");
  EXPECT_NE(asked.find(L"Sure you want to restore all files and registry information for program"), std::wstring::npos)
      << WideToUtf8(asked);
  DWORD code = 1;
  EXPECT_TRUE(testkit::CloseAndWait(main, 30000, &code));
  EXPECT_EQ(code, 0u);
}
