// The program itself pressed as a user presses it: real mouse and keys on
// a desktop of the test's own, at the places its --log gives.
#include <windows.h>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

#include "base/text.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
using namespace base;

namespace {

using mwtest::PumpUntil;

// The last "<prefix> x= y= w= h=" line of the log as a rectangle: the
// program logs its places again after the window moved.
bool RectOf(const std::vector<std::string>& lines, const std::string& prefix, RECT& rect) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string& l = *it;
    if (l.rfind(prefix + " x=", 0) != 0) continue;
    long x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(l.c_str() + prefix.size(), " x=%ld y=%ld w=%ld h=%ld", &x, &y, &w, &h) != 4) return false;
    rect = RECT{x, y, x + w, y + h};
    return true;
  }
  return false;
}

// Its centre.
bool CentreOf(const std::vector<std::string>& lines, const std::string& prefix, POINT& centre) {
  RECT r{};
  if (!RectOf(lines, prefix, r)) return false;
  centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

// The program on the test's desktop, up to its painted main window. The
// test process made windows before any test ran (OLE, the application), so
// the presses come from a thread of their own, which can still move to a
// desktop of the test's own.
class MainWndRealInput : public testing::Test {
 protected:
  void OnOwnDesktop(const std::function<void()>& body) {
    std::thread([&] {
      testkit::UseOwnDesktop();
      body();
    }).join();
    if (HasFailure())
      for (const auto& l : Log()) std::printf("log: %s\n", l.c_str());
  }
  // The program of bin/, or a copy of it elsewhere (`exe`); it starts in
  // bin/, where its skins are.
  void Start(const std::wstring& extraArgs = L"", const std::wstring& exe = L"") {
    log_ = scratch_ / L"run.log";
    process_ = testkit::Process::StartPath(exe.empty() ? testkit::BinFolder() + L"TarnwellUninstaller.exe" : exe,
                                           L"\"--log=" + log_ + L"\" " + extraArgs, testkit::BinFolder());
    wnd_ = testkit::WaitForWindow(L"Rorir Ezuveruzeri", 60000, process_.Id());
    ASSERT_NE(wnd_, nullptr) << "the main window never came";
    shot_ = std::make_unique<mwtest::ShotOnFailure>(wnd_, L"mainwnd_real_input");
    ASSERT_TRUE(PumpUntil(
        [&] { return CentreOf(Log(), "closebox", closeBox_) && CentreOf(Log(), "caption item=3", menuButton_); },
        30000))
        << "the caption's geometry was never logged";
    // A first click on a window of a new desktop only activates it, and a
    // menu opened while the activation goes on is closed by it: the user
    // clicks into the window first (an empty spot of the notice board).
    POINT window{};
    ASSERT_TRUE(CentreOf(Log(), "window", window));
    testkit::MouseClickAt(POINT{window.x + 250, window.y - 200});  // the notice board
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == wnd_; }, 10000))
        << "the window never came to the front";
  }
  // A copy of the program in a folder of its own (copy_), where it keeps its
  // settings and looks for its updater; the update check fails at once (a
  // closed port), which leaves the home page's link offering the updater.
  void StartCopy() {
    const std::wstring exe = copy_ / L"TarnwellUninstaller.exe";
    ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"TarnwellUninstaller.exe").c_str(), exe.c_str(), FALSE));
    Start(L"--update-url=http://127.0.0.1:9/UpdateInfo.ini", exe);
  }
  std::vector<std::string> Log() const { return mwtest::ReadLines(log_); }
  bool Topmost() const { return (::GetWindowLongW(wnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  // The caption's menu button, then the last item of its menu by keys.
  void ChooseStayOnTop() {
    const auto menuShown = [] {
      HWND menu = ::FindWindowW(L"#32768", nullptr);
      return menu && ::IsWindowVisible(menu);
    };
    // A press the window takes while still busy with the last one may be
    // lost under load (the user presses again); three must do.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
      CentreOf(Log(), "caption item=3", menuButton_);
      testkit::MouseMoveTo(menuButton_);
      testkit::MouseClickAt(menuButton_);
      shown = PumpUntil(menuShown, 5000);
    }
    ASSERT_TRUE(shown) << "the caption's menu did not open";
    testkit::KeyPress(VK_UP);
    testkit::KeyPress(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return !menuShown(); }, 10000)) << "the menu stayed open";
  }

  void StayOnTopTwiceThenTheCloseBox();
  void UpdateLinkStartsTheUpdater();
  void SettingsApplyTheDisplayModeToTheProgramsPage();
  void DisplayModeChosenOnThePageIsKeptAndShown();
  void DoubleClickedSearchResultIsShownOnThePage();
  // The programs page, once its list has loaded and stays enabled.
  void OpenProgramsPage();
  // Clicks the centre of a logged rectangle, again while `done` does not
  // come (a press taken while the window is busy may be lost under load).
  // The place is read again before each press: the window may have moved.
  bool ClickUntil(const std::string& prefix, const std::function<bool()>& done) {
    POINT at{};
    if (!PumpUntil([&] { return CentreOf(Log(), prefix, at); }, 20000)) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      CentreOf(Log(), prefix, at);
      testkit::MouseMoveTo(at);
      testkit::MouseClickAt(at);
      if (PumpUntil(done, 5000)) return true;
    }
    return false;
  }
  bool Logged(const std::string& prefix) const {
    for (const auto& l : Log())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : Log())
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  testkit::ScratchDir scratch_, copy_;
  std::wstring log_;
  testkit::Process process_;
  HWND wnd_ = nullptr;
  POINT closeBox_{}, menuButton_{};
  std::unique_ptr<mwtest::ShotOnFailure> shot_;
};

TEST_F(MainWndRealInput, StayOnTopTwiceThenTheCloseBoxEndsTheProgram) {
  OnOwnDesktop([&] { StayOnTopTwiceThenTheCloseBox(); });
}

void MainWndRealInput::StayOnTopTwiceThenTheCloseBox() {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(Topmost());
  ASSERT_NO_FATAL_FAILURE(ChooseStayOnTop());
  EXPECT_TRUE(PumpUntil([&] { return Topmost(); }, 5000)) << "the window did not become topmost";
  ASSERT_NO_FATAL_FAILURE(ChooseStayOnTop());
  EXPECT_TRUE(PumpUntil([&] { return !Topmost(); }, 5000)) << "the window stayed topmost";
  // The window is still the one the user sees and can press.
  EXPECT_TRUE(::IsWindowVisible(wnd_));
  EXPECT_TRUE(::IsWindowEnabled(wnd_));
  CentreOf(Log(), "closebox", closeBox_);
  EXPECT_EQ(testkit::ReachProblemAt(wnd_, closeBox_), "");
  DWORD code = 12345;
  for (int attempt = 0; attempt < 3 && !process_.Wait(0, &code); ++attempt) {
    testkit::MouseClickAt(closeBox_);
    process_.Wait(10000, &code);
  }
  ASSERT_TRUE(process_.Wait(0, &code)) << "the close box did not end the program";
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(mwtest::HasLine(Log(), "exit code=0"));
}

// A check that could not reach the server leaves the home page's link
// offering the updater; a click on it starts the one beside the program.
TEST_F(MainWndRealInput, HomePageUpdateLinkStartsTheUpdater) {
  OnOwnDesktop([&] { UpdateLinkStartsTheUpdater(); });
}

void MainWndRealInput::UpdateLinkStartsTheUpdater() {
  ASSERT_TRUE(
      ::CopyFileW((testkit::BinFolder() + L"sundrel_stub.exe").c_str(), (copy_ / L"Sundrel.exe").c_str(), FALSE));
  ASSERT_NO_FATAL_FAILURE(StartCopy());
  ASSERT_TRUE(PumpUntil(
      [&] { return mwtest::HasLine(Log(), "update label=Click here to check for TU update clickable=1 balloon=0"); },
      30000))
      << "the failed check did not offer the updater";
  POINT link{};
  ASSERT_TRUE(CentreOf(Log(), "control form=Tfrm_SmartUninstall name=lb_UpdateHere", link));
  const std::wstring stubLog = copy_ / L"sundrel_stub.log";
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    CentreOf(Log(), "control form=Tfrm_SmartUninstall name=lb_UpdateHere", link);
    // The text starts at the label's left: press on its first words.
    link.x -= 60;
    testkit::MouseClickAt(link);
    started = PumpUntil([&] { return mwtest::ReadLines(stubLog).size() >= 2; }, 10000);
  }
  ASSERT_TRUE(started) << "the updater did not start";
  EXPECT_EQ(mwtest::ReadLines(stubLog)[0],
            WideToUtf8(L"cmdline=\"" + copy_.Path() + L"\\Sundrel.exe\"  /ProgramName=TarnwellUninstaller"));
}

// Help is a web page; in the sandbox no browser opens it, and the program
// says so and where the help is, instead of showing nothing.
TEST_F(MainWndRealInput, HelpSaysSoWhenNoBrowserOpens) {
  std::wstring said;
  OnOwnDesktop([&] {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The program's box "Help", read from its window.
    HWND box = nullptr;
    const auto told = [&] {
      box = testkit::WaitForWindow(L"Help", 1, process_.Id());
      return box &&
             testkit::BoxText(box).find(L"No web browser could be opened to show the help.") != std::wstring::npos;
    };
    // ciHelp: the caption's "Help".
    EXPECT_TRUE(ClickUntil("caption item=2", told)) << "Help showed nothing";
    if (!box) return;
    said = testkit::OneBreak(testkit::BoxText(box));
    // Its "Ok", the button Enter presses (the box of another process is
    // answered by keys: its buttons are drawn on its window).
    EXPECT_EQ(testkit::PressKey(box, VK_RETURN), "");
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(box); }, 10000)) << "the box stayed";
  });
  EXPECT_NE(said.find(L"help.php"), std::wstring::npos) << WideToUtf8(said);
}

// The display mode chosen in Settings reaches a programs page already
// shown, as soon as OK is pressed.
TEST_F(MainWndRealInput, SettingsOkAppliesTheDisplayModeToTheProgramsPage) {
  OnOwnDesktop([&] { SettingsApplyTheDisplayModeToTheProgramsPage(); });
}

void MainWndRealInput::SettingsApplyTheDisplayModeToTheProgramsPage() {
  // The copy keeps its Set.ini in its own folder.
  ASSERT_NO_FATAL_FAILURE(StartCopy());
  // The list is disabled while the programs load, and the page loads them
  // again as it shows. A display mode chosen meanwhile is the one the load
  // lays out as it ends; what is tested here is the page taking it at once
  // when the dialog closes, so Settings is pressed once the list is ready.
  ASSERT_NO_FATAL_FAILURE(OpenProgramsPage());
  // Seen once in a full run on a loaded machine: the dialog closed by
  // itself some 70 ms after it showed, before anything was pressed in it.
  // Such a dialog is opened again (and said so), so that what is tested is
  // what OK does.
  size_t opened = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(ClickUntil("caption item=1", [&] { return Count("form class=Tfrm_TUSettings ") > opened; }))
        << "the caption's Settings link opened no dialog";
    opened = Count("form class=Tfrm_TUSettings ");
    PumpUntil([&] { return Count("form-closed class=Tfrm_TUSettings ") == opened; }, 300);
    if (Count("form-closed class=Tfrm_TUSettings ") < opened) break;
    std::fprintf(stderr, "the Settings dialog closed by itself; opened again\n");
  }
  ASSERT_LT(Count("form-closed class=Tfrm_TUSettings "), opened) << "the Settings dialog never stayed open";
  // Details, the last row of the display mode's list, pressed in the list
  // the combo box opens. What the box shows is read from its window; a
  // list that closed on a lost press is opened again.
  POINT comboAt{};
  ASSERT_TRUE(CentreOf(Log(), "control form=Tfrm_TUSettings name=cb_TuRmDispMode", comboAt));
  HWND combo = ::WindowFromPoint(comboAt);
  wchar_t cls[32] = {};
  ::GetClassNameW(combo, cls, 32);
  ASSERT_EQ(std::wstring(cls), L"ComboBox") << "no combo box under the display mode's place";
  const int rows = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  ASSERT_GE(rows, 2);
  const auto chosen = [&] { return ::SendMessageW(combo, CB_GETCURSEL, 0, 0) == rows - 1; };
  const auto dropped = [&] { return ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; };
  // The list the combo box drops is a window of the program's own on top.
  const auto shownList = [&]() -> HWND {
    for (HWND w = ::FindWindowExW(nullptr, nullptr, L"ComboLBox", nullptr); w;
         w = ::FindWindowExW(nullptr, w, L"ComboLBox", nullptr))
      if (::IsWindowVisible(w) && testkit::WindowProcessId(w) == process_.Id()) return w;
    return nullptr;
  };
  for (int attempt = 0; attempt < 3 && !chosen(); ++attempt) {
    ASSERT_LT(Count("form-closed class=Tfrm_TUSettings "), opened) << "the Settings dialog closed before OK";
    ASSERT_TRUE(ClickUntil("control form=Tfrm_TUSettings name=cb_TuRmDispMode", [&] {
      return dropped() && shownList() != nullptr;
    })) << "the display mode's list did not open";
    HWND list = shownList();
    const int top = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    const int height = static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    RECT client{};
    ::GetClientRect(list, &client);
    POINT row{(client.right - client.left) / 2, (rows - 1 - top) * height + height / 2};
    ASSERT_LT(row.y, client.bottom) << "the last row is not in the list's view";
    ::ClientToScreen(list, &row);
    testkit::MouseMoveTo(row);
    testkit::MouseClickAt(row);
    PumpUntil([&] { return chosen() && !dropped(); }, 5000);
  }
  ASSERT_TRUE(chosen()) << "Details was never chosen in the list";
  ASSERT_TRUE(ClickUntil("control form=Tfrm_TUSettings name=btn_Ok", [&] {
    return Count("form-closed class=Tfrm_TUSettings ") == opened;
  })) << "OK did not close the dialog";
  ASSERT_TRUE(PumpUntil([&] { return Logged("programs page display=3"); }, 10000))
      << "the programs page did not take the display mode";
}

// The programs page, its list shown and enabled: the list fills the top of
// the notebook, where the home page shows its own list first.
void MainWndRealInput::OpenProgramsPage() {
  RECT notebook{};
  ASSERT_TRUE(RectOf(Log(), "notebook", notebook));
  const POINT listAt{(notebook.left + notebook.right) / 2, notebook.top + 60};
  HWND home = ::WindowFromPoint(listAt);
  ASSERT_TRUE(ClickUntil("menu row=1", [&] { return Logged("page entry=1 notebook=1"); })) << "no programs page";
  HWND list = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        list = ::WindowFromPoint(listAt);
        return list != nullptr && list != home;
      },
      10000))
      << "the programs list never showed";
  ASSERT_TRUE(testkit::PumpUntilSteady([&] { return ::IsWindowEnabled(list) != 0; }, 500, 30000))
      << "the programs list stayed disabled";
}

TEST_F(MainWndRealInput, DisplayModeChosenOnThePageIsKeptAndShownInSettings) {
  OnOwnDesktop([&] { DisplayModeChosenOnThePageIsKeptAndShown(); });
}

// "Display Mode" / "Details" on the programs page, with the mouse and the
// keys: the choice is written to Set.ini at once (the next start takes it)
// and the Settings dialog shows it.
void MainWndRealInput::DisplayModeChosenOnThePageIsKeptAndShown() {
  ASSERT_NO_FATAL_FAILURE(StartCopy());
  ASSERT_NO_FATAL_FAILURE(OpenProgramsPage());
  const std::wstring ini = copy_ / L"Set.ini";
  HWND button = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        struct Search {
          HWND found = nullptr;
        } search;
        ::EnumChildWindows(
            wnd_,
            [](HWND w, LPARAM lp) -> BOOL {
              wchar_t text[32] = {};
              ::GetWindowTextW(w, text, 32);
              if (::IsWindowVisible(w) && std::wstring(text) == L"Display Mode")
                reinterpret_cast<Search*>(lp)->found = w;
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        button = search.found;
        return button != nullptr;
      },
      10000))
      << "no \"Display Mode\" on the programs page";
  const auto menuShown = [] {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    return menu && ::IsWindowVisible(menu);
  };
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    ASSERT_EQ(testkit::ClickControl(button), "");
    shown = PumpUntil(menuShown, 5000);
  }
  ASSERT_TRUE(shown) << "the display mode's menu did not open";
  // "Details", the fourth item.
  for (int i = 0; i < 4; ++i) testkit::KeyPress(VK_DOWN);
  testkit::KeyPress(VK_RETURN);
  EXPECT_TRUE(
      PumpUntil([&] { return ::GetPrivateProfileIntW(L"General", L"TuRmDispMode", -1, ini.c_str()) == 3; }, 10000))
      << "Details was not kept: " << testkit::ReadFileBytes(ini);

  // The Settings dialog shows the mode in use.
  ASSERT_TRUE(ClickUntil("caption item=1", [&] { return Count("form class=Tfrm_TUSettings ") > 0; }))
      << "the caption's Settings link opened no dialog";
  POINT comboAt{};
  ASSERT_TRUE(
      PumpUntil([&] { return CentreOf(Log(), "control form=Tfrm_TUSettings name=cb_TuRmDispMode", comboAt); }, 10000));
  // Read once the dialog has filled its boxes (its place is logged as it
  // lays them out).
  LRESULT shownMode = -1;
  EXPECT_TRUE(PumpUntil(
      [&] {
        shownMode = ::SendMessageW(::WindowFromPoint(comboAt), CB_GETCURSEL, 0, 0);
        return shownMode == 3;
      },
      5000))
      << "Settings shows mode " << shownMode << ", not Details";
  testkit::KeyPress(VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return Count("form-closed class=Tfrm_TUSettings ") > 0; }, 10000));
}

TEST_F(MainWndRealInput, ADoubleClickedSearchResultIsSelectedAndShownOnThePage) {
  OnOwnDesktop([&] { DoubleClickedSearchResultIsShownOnThePage(); });
}

namespace {

// A visible child window of `parent` whose text is `text`, or whose size
// is `size` when no text is given.
HWND ChildWindow(HWND parent, const std::wstring& text, SIZE size = {}) {
  struct Search {
    const std::wstring& text;
    SIZE size;
    HWND found = nullptr;
  } search{text, size};
  ::EnumChildWindows(
      parent,
      [](HWND w, LPARAM lp) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(lp);
        if (!::IsWindowVisible(w)) return TRUE;
        wchar_t t[64] = {};
        ::GetWindowTextW(w, t, 64);
        RECT r{};
        ::GetWindowRect(w, &r);
        const bool match =
            s.text.empty() ? r.right - r.left == s.size.cx && r.bottom - r.top == s.size.cy : s.text == t;
        if (match) s.found = w;
        return !match;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

// The programs page's "Search", a name typed and Enter, then a double
// click on the one result, as a user picks it, with the main window kept
// on top: the program becomes the page's current one and stays so, and
// the search window stays. (That the pick leaves the search window active,
// which a window manager that raises the active window needs, is checked
// by ProgramPageWindow.ASearchRowMakesItsProgramCurrent.)
void MainWndRealInput::DoubleClickedSearchResultIsShownOnThePage() {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwSearchPick";
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const std::wstring name = L"TwSearchPick Notes", command = L"C:\\windows\\system32\\cmd.exe /c exit";
  ::RegSetValueExW(k, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  ::RegSetValueExW(k, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(k);
  struct DropKey {
    std::wstring key;
    ~DropKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }
  } drop{key};
  ASSERT_NO_FATAL_FAILURE(Start());
  // The window kept on top, as a user may have it: the search window must
  // still stay in front of it.
  ASSERT_NO_FATAL_FAILURE(ChooseStayOnTop());
  ASSERT_TRUE(PumpUntil([&] { return Topmost(); }, 5000));
  ASSERT_NO_FATAL_FAILURE(OpenProgramsPage());
  // The page's "Uninstall" is enabled exactly while a program is current.
  HWND uninstall = ChildWindow(wnd_, L"Uninstall");
  ASSERT_NE(uninstall, nullptr);
  EXPECT_FALSE(::IsWindowEnabled(uninstall)) << "a program is current before the pick";
  HWND search = ChildWindow(wnd_, L"Search");
  ASSERT_NE(search, nullptr) << "no \"Search\" on the programs page";
  ASSERT_EQ(testkit::ClickControl(search), "");
  HWND find = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        find = testkit::WaitForWindow(L"Find any info in installed programs", 1, process_.Id());
        return find != nullptr && ::IsWindowVisible(find);
      },
      10000))
      << "no search window";
  HWND edit = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        struct Search {
          HWND found = nullptr;
        } s;
        ::EnumChildWindows(
            find,
            [](HWND w, LPARAM lp) -> BOOL {
              wchar_t cls[32] = {};
              ::GetClassNameW(w, cls, 32);
              if (_wcsicmp(cls, L"Edit") != 0 || !::IsWindowVisible(w)) return TRUE;
              // The widest: the search text (the size range's are narrow).
              HWND& found = reinterpret_cast<Search*>(lp)->found;
              RECT r{}, f{};
              ::GetWindowRect(w, &r);
              if (found) ::GetWindowRect(found, &f);
              if (!found || r.right - r.left > f.right - f.left) found = w;
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&s));
        edit = s.found;
        return edit != nullptr;
      },
      5000));
  // Pressed once the window has stopped moving into its place.
  ASSERT_TRUE(testkit::PumpUntilSteady(
      [&] {
        RECT r{};
        ::GetWindowRect(find, &r);
        static RECT last{};
        const bool same = ::EqualRect(&r, &last);
        last = r;
        return same && ::GetForegroundWindow() == find;
      },
      500, 10000))
      << "the search window never settled in front";
  ASSERT_EQ(testkit::ClickControl(edit), "");
  for (wchar_t c : std::wstring(L"TwSearchPick")) {
    const SHORT vk = ::VkKeyScanW(c);
    testkit::KeyPress(static_cast<WORD>(vk & 0xFF), (vk & 0x100) != 0);
  }
  // The result list: 450 x 212 pixels; its first row at the top of its
  // client area (the header lies outside it). The one program of that name
  // is its row once the search has run: its band of the list shows what
  // the empty list did not.
  HWND results = ChildWindow(find, L"", SIZE{450, 212});
  ASSERT_NE(results, nullptr) << "no result list";
  const testkit::Pixels empty = testkit::ScreenPixels(results);
  ASSERT_GE(empty.height, 40);
  testkit::KeyPress(VK_RETURN);
  // The pixels are the window's, its header included: the row's band
  // lies at the client area's top.
  RECT frame{};
  ::GetWindowRect(results, &frame);
  POINT client{0, 0};
  ::ClientToScreen(results, &client);
  const int top = client.y - frame.top, left = client.x - frame.left;
  ASSERT_GT(empty.height, top + 20);
  const auto firstRowShown = [&] {
    const testkit::Pixels now = testkit::ScreenPixels(results);
    if (now.width != empty.width || now.height != empty.height) return false;
    for (int y = top + 2; y < top + 16; ++y)
      for (int x = left + 4; x < now.width / 2; ++x)
        if (now.At(x, y) != empty.At(x, y)) return true;
    return false;
  };
  ASSERT_TRUE(PumpUntil(firstRowShown, 10000)) << "the search listed nothing";
  ASSERT_EQ(testkit::ClickClientPoint(results, 60, 8, testkit::MouseButton::Left, true), "");
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(uninstall) != 0; }, 5000)) << "the pick made nothing current";
  // Whatever the double click's second press did has happened by now.
  PumpUntil([] { return false; }, 700);
  EXPECT_TRUE(::IsWindowVisible(find)) << "the search window went";
  EXPECT_TRUE(::IsWindowVisible(wnd_));
  // Still current: the second press reached nothing that chose another.
  EXPECT_TRUE(::IsWindowEnabled(uninstall)) << "the pick was undone";
  testkit::KeepWindowShot(wnd_, L"mainwnd_search_double_click");
}

}  // namespace
