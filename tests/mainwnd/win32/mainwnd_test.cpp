// The main window in the test process (pages, tool windows, busy veto,
// tray, private messages, drops, the updater start, painting) and the
// program itself from outside (its self-test, its geometry log).
#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <tlhelp32.h>

#include "base/text.h"
#include "framework/application.h"
#include "framework/com_object.h"
#include "framework/drop_target.h"
#include "framework/graphic.h"
#include "framework/messages.h"
#include "framework/timer.h"
#include "mainwnd/smart_uninstall_frm.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/posted_clicks.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
#include "tools/cleaners/forms/system_cleaner_frm.h"
#include "tools/startup/forms/malware_cleaner_frm.h"
#include "tools/system/forms/service_manager_frm.h"
#include "ui/aa_label.h"
#include "uninstall/forms/tarnwell_uninstaller_frm.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;
using namespace uninstall;
using namespace tools;
using namespace update;
using namespace mainwnd;

namespace {

using mwtest::PumpUntil;

// The form class of an open tool window: a TToolWindow names its own (the
// stand-ins and the forcible remover), the others are asked.
std::wstring ToolClassName(TSkinnedForm* window) {
  // The casts are tried in turn and the first that matches gives the name. A window of no listed
  // type, or a null pointer (on which dynamic_cast yields null), falls through to "?", so the
  // caller's comparison with the tool table fails with a readable value.
  if (auto* named = dynamic_cast<TToolWindow*>(window)) return named->FormClassName();
  if (auto* real = dynamic_cast<Tfrm_ServiceManager*>(window)) return real->ClassName();
  if (auto* real = dynamic_cast<Tfrm_SystemCleaner*>(window)) return real->ClassName();
  if (auto* real = dynamic_cast<Tfrm_MalwareCleaner*>(window)) return real->ClassName();
  return L"?";
}

// One main window, shown and on its home page, per test.
class MainWnd : public testing::Test {
 protected:
  // A fatal assertion in here returns from this function only. Tests therefore wrap the call in
  // ASSERT_NO_FATAL_FAILURE, or they would go on with a half-opened window.
  void Open(Tfrm_SmartUninstall::Options options = {}) {
    if (options.logPath.empty()) options.logPath = scratch_ / L"main.log";
    // The window gets the folder with a closing backslash, while scratch_.Path() has none.
    if (options.appFolder.empty()) options.appFolder = scratch_.Path() + L"\\";
    // These tests report into the window's record themselves.
    options.runUpdateCheck = false;
    // The path is copied before the options are moved into the form on the next line; Log() reads
    // the file through this copy.
    logPath_ = options.logPath;
    form_ = std::make_unique<Tfrm_SmartUninstall>(std::move(options));
    Application().SetMainForm(form_.get());
    // The home page and the geometry lines come while messages are pumped, so the waits below must
    // follow this call.
    form_->Show();
    shot_ = std::make_unique<mwtest::ShotOnFailure>(form_->Handle(),
                                                    std::wstring(L"mainwnd_") + Utf8ToWide(CurrentTestName()));
    ASSERT_TRUE(
        PumpUntil([&] { return static_cast<int>(form_->tlv_MainMenu->GetRootNodeCount()) == kMainMenuEntries; }));
    // The expected suffix is computed afresh on each turn of the pump, so the check follows the
    // row if the layout still moves while the window settles.
    ASSERT_TRUE(PumpUntil([&] { return mwtest::HasLine(Log(), "menu row=4" + RowSuffix(4)); }))
        << "the geometry lines never came";
  }
  void TearDown() override {
    // The failure shot was given the window's handle, so it goes before the form that owns that
    // handle.
    shot_.reset();
    form_.reset();
    // The application object and the busy state outlive the form and are shared by the tests of
    // this process. Without these resets, a test that closed the program or set the busy flag
    // would change how the next one behaves. A second call is harmless, which the settings test
    // relies on.
    Application().SetMainForm(nullptr);
    Application().ResetTerminated();
    BusyState.Flags = kTaskIdle;
  }
  // Joins suite and test name, such as MainWnd_StayOnTopMarkFollowsTheWindow, so that Open() gives
  // each test's picture a name of its own.
  static std::string CurrentTestName() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
  }
  // Builds the tail of the log line for a menu row from the live tree: the row's corner in screen
  // coordinates, then its width and height. A row at client (0, 40) in a tree whose client area
  // starts at screen (100, 200) gives " x=100 y=240".
  std::string RowSuffix(int row) {
    const RECT r = form_->tlv_MainMenu->GetNodeDisplayRect(form_->tlv_MainMenu->RootNodeAt(row), ColumnNone, false);
    const POINT p = form_->tlv_MainMenu->ClientToScreen(POINT{r.left, r.top});
    return " x=" + std::to_string(p.x) + " y=" + std::to_string(p.y) + " w=" + std::to_string(r.right - r.left) +
           " h=" + std::to_string(r.bottom - r.top);
  }
  std::vector<std::string> Log() const { return mwtest::ReadLines(logPath_); }

  // A click on a menu row, posted as the mouse would send it.
  void ClickEntry(int entry) {
    // The rectangle is in the tree's client coordinates and goes to the tree's own handle, so it
    // needs no conversion. A row from 0 to 200 is hit at x=100.
    const RECT r = form_->tlv_MainMenu->GetNodeDisplayRect(form_->tlv_MainMenu->RootNodeAt(entry), ColumnNone, false);
    testkit::PostClick(form_->tlv_MainMenu->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // ClickEntry() only posts the click, so the entry changes during a later pump. False means that
  // the wait ran out first.
  bool ShowsEntry(int entry) {
    return PumpUntil([&] { return form_->CurrentEntry() == entry; });
  }

  testkit::ScratchDir scratch_;
  std::wstring logPath_;
  std::unique_ptr<Tfrm_SmartUninstall> form_;
  std::unique_ptr<mwtest::ShotOnFailure> shot_;
};

// Walks the menu so that entries 1 and 2 are each visited twice: the first visit must log
// created=1, the second created=0 with the same form object.
TEST_F(MainWnd, EachEntryShowsItsPageAndPageFormsAreMadeOnce) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(form_->CurrentEntry(), 0);
  EXPECT_EQ(form_->ntbk_MainBody->PageIndex(), 0);
  EXPECT_TRUE(mwtest::HasLine(Log(),
                              "profile key=TarnwellUninstaller full=2.5.0.1 "
                              "registry=HKEY_CURRENT_USER\\Software\\TarnwellUninstaller"));

  struct Step {
    int entry;
    // Index of the notebook page. Entries 1 to 3 share page 1, which hosts their page forms, while
    // entries 0 and 4 have a page of their own.
    int page;
    // Null for an entry that is a plain notebook page without a page form.
    const wchar_t* form;
    const char* logLine;
  };
  const Step steps[] = {
      {1, 1, L"Tfrm_TarnwellUninstaller", "page entry=1 notebook=1 form=Tfrm_TarnwellUninstaller created=1"},
      {2, 1, L"Tfrm_RorirEzuveruzeri", "page entry=2 notebook=1 form=Tfrm_RorirEzuveruzeri created=1"},
      {3, 1, L"Tfrm_SpecialUninstaller", "page entry=3 notebook=1 form=Tfrm_SpecialUninstaller created=1"},
      {2, 1, L"Tfrm_RorirEzuveruzeri", "page entry=2 notebook=1 form=Tfrm_RorirEzuveruzeri created=0"},
      {4, 2, nullptr, "page entry=4 notebook=2 form=- created=0"},
      {1, 1, L"Tfrm_TarnwellUninstaller", "page entry=1 notebook=1 form=Tfrm_TarnwellUninstaller created=0"},
      {0, 0, nullptr, "page entry=0 notebook=0 form=- created=0"},
  };
  // Indexed by entry. Four slots are enough because only entries 1 to 3 reach the code that uses
  // them; entry 4 has a null form and is skipped.
  TPageForm* first[4] = {};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.logLine);
    ClickEntry(s.entry);
    ASSERT_TRUE(ShowsEntry(s.entry));
    EXPECT_EQ(form_->ntbk_MainBody->PageIndex(), s.page);
    EXPECT_TRUE(form_->tlv_MainMenu->IsNodeSelected(form_->tlv_MainMenu->RootNodeAt(s.entry)));
    // The display-mode button belongs to the installed-programs entry and must go away again when
    // another entry is chosen.
    EXPECT_EQ(form_->btn_DispMode->Visible(), s.entry == 1);
    EXPECT_TRUE(mwtest::HasLine(Log(), s.logLine));
    if (s.form) {
      TPageForm* page = form_->PageForm(s.entry);
      ASSERT_NE(page, nullptr);
      EXPECT_STREQ(page->ClassName(), s.form);
      EXPECT_TRUE(page->Showing());
      EXPECT_EQ(page->Parent(), &form_->ntbk_MainBody->Pages(1));
      if (!first[s.entry]) first[s.entry] = page;
      EXPECT_EQ(page, first[s.entry]) << "a page form was made again";
      // The pointer comparison alone would miss a form that was freed and made again at the same
      // address; the counter catches that.
      EXPECT_EQ(form_->PageCreations(s.entry), 1);
    }
  }
}

// For each group the title link makes the window. Groups 0 and 2 then go on to reuse it, close it
// and make it again through another link.
TEST_F(MainWnd, ToolWindowsAreMadeOnFirstUseReusedAndMadeAfreshAfterClosing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The tool links are on this entry's page, so it has to be showing before they are clicked.
  ClickEntry(4);
  ASSERT_TRUE(ShowsEntry(4));
  for (int group = 0; group < 4; ++group) {
    SCOPED_TRACE(group);
    const auto& links = form_->toolLinks[static_cast<size_t>(group)];
    // Links 0, 1 and 2 are used below, so a shorter list has to stop the test here.
    ASSERT_GE(links.size(), 3u);
    testkit::PostClickAt(*links[0]);  // the title
    ASSERT_TRUE(PumpUntil([&] { return form_->ToolWindow(group) != nullptr; }));
    TSkinnedForm* window = form_->ToolWindow(group);
    EXPECT_EQ(ToolClassName(window), ToolTable()[static_cast<size_t>(group)].className);
    EXPECT_TRUE(::IsWindowVisible(window->Handle()));
    if (group % 2 == 1) continue;     // the full cycle for half of them keeps the test short
    testkit::PostClickAt(*links[2]);  // links of the same group
    testkit::PostClickAt(*links[1]);
    // Lets the two posted clicks be handled before the counter is read; otherwise the checks below
    // would pass without the clicks having done anything.
    SleepAndPump(nullptr, 0);
    EXPECT_EQ(form_->ToolWindow(group), window);
    EXPECT_EQ(form_->ToolCreations(group), 1);

    // The handle is kept because the form object is gone after the close, and `window` must not be
    // used from then on.
    const HWND closed = window->Handle();
    ::PostMessageW(closed, WM_CLOSE, 0, 0);
    // Both conditions are needed: the main window must have dropped its pointer, and the real
    // window must be destroyed, not merely hidden.
    ASSERT_TRUE(PumpUntil([&] { return form_->ToolWindow(group) == nullptr && !::IsWindow(closed); }))
        << "the closed tool window was not freed";
    testkit::PostClickAt(*links[1]);
    ASSERT_TRUE(PumpUntil([&] { return form_->ToolWindow(group) != nullptr; }));
    // The counter runs over the life of the main window and is not reset by the close, hence 2 for
    // the second window.
    EXPECT_EQ(form_->ToolCreations(group), 2);
    EXPECT_NE(form_->ToolWindow(group)->Handle(), closed);
  }
}

// Starts on entry 2, marks the program busy and asks for entry 3, which must be refused; then
// shows that either idle value lets changes through again.
TEST_F(MainWnd, BusyStateVetoesPageChangesWithABeep) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ClickEntry(2);
  ASSERT_TRUE(ShowsEntry(2));
  mwtest::BeepRecorder beeps;
  SetTaskState(0, 0, kTaskBusy, 0, L"", 0, 0, 0);
  ClickEntry(3);
  // The beep is the sign that the posted click was handled. Checking the entry without waiting for
  // it would prove nothing, since the entry stays at 2 before the click as well.
  ASSERT_TRUE(PumpUntil([&] { return beeps.count == 1; })) << "the refused change did not beep";
  EXPECT_EQ(form_->CurrentEntry(), 2);
  // The tree must not keep the highlight on the refused row, or menu and page would disagree.
  EXPECT_TRUE(form_->tlv_MainMenu->IsNodeSelected(form_->tlv_MainMenu->RootNodeAt(2)));
  // The refusal has to come before the page form is made, not after.
  EXPECT_EQ(form_->PageForm(3), nullptr);
  EXPECT_TRUE(mwtest::HasLine(Log(), "veto entry=3"));

  for (uint8_t flags : {kTaskIdle, kTaskIdleToo}) {
    SCOPED_TRACE(flags);
    SetTaskState(0, 0, flags, 0, L"", 0, 0, 0);
    // The target differs from the entry showing at that moment, so each round is a real change:
    // from 2 to 3 with the first value, then from 3 to 1 with the second.
    const int target = flags == kTaskIdle ? 3 : 1;
    ClickEntry(target);
    ASSERT_TRUE(ShowsEntry(target));
  }
  EXPECT_EQ(beeps.count, 1);
}

// The job is a timer handler that pumps messages itself, as a long task does. The close request
// arrives at step 10, inside that pump, and must neither cut the job short nor get lost.
TEST_F(MainWnd, TrayCloseDuringAPumpingJobEndsTheLoopOnlyAfterTheJob) {
  ASSERT_NO_FATAL_FAILURE(Open());
  int steps = 0;
  bool windowAliveAfterClose = false;
  bool loopEndedEarly = false;
  TTimer job;
  job.SetInterval(10);
  job.SetOnTimer([&](TTimer& sender) {
    // Switched off first, because the pumping below would otherwise fire the timer again and start
    // the job inside itself.
    sender.SetEnabled(false);
    // The counter is the outer variable, so its final value shows afterwards whether all fifty
    // steps ran.
    for (steps = 0; steps < 50; ++steps) {
      if (steps == 10) form_->tmi_TrayClose->Click();
      SleepAndPump(nullptr, 1);
      // Ten steps after the close request the window must still be there, since the job may go on
      // using it.
      if (steps == 20) windowAliveAfterClose = ::IsWindowVisible(form_->Handle()) != FALSE;
    }
    // True when the terminated flag is still clear after the last step, which means that the close
    // request did not survive the job's own pump.
    loopEndedEarly = !Application().Terminated();
  });
  // The job starts inside this loop, and the call returns only when the close request ends the
  // loop.
  Application().Run();
  EXPECT_EQ(steps, 50) << "the job was cut short";
  EXPECT_TRUE(windowAliveAfterClose);
  EXPECT_FALSE(loopEndedEarly) << "the close request was lost in the job's pump";
  EXPECT_TRUE(Application().Terminated());
}

// The tray message is sent, not posted, so its effect can be checked as soon as the call returns.
// Without a modal form each click toggles the window; with one, the window stays and the flash
// counter goes up.
TEST_F(MainWnd, TrayLeftClickHidesAndShowsButOnlyFlashesWhileAModalFormIsUp) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const HWND wnd = form_->Handle();
  ::SendMessageW(wnd, WM_TRAYNOTIFY, 1, WM_LBUTTONDOWN);
  EXPECT_FALSE(::IsWindowVisible(wnd));
  ::SendMessageW(wnd, WM_TRAYNOTIFY, 1, WM_LBUTTONDOWN);
  EXPECT_TRUE(::IsWindowVisible(wnd));

  TForm dialog;
  dialog.SetCaption(L"modal probe");
  bool visibleDuringModal = false;
  TTimer tick;
  tick.SetInterval(20);
  tick.SetOnTimer([&](TTimer& sender) {
    // A tick that comes before the dialog's modal loop is running is passed over, and the timer
    // stays on for the next one.
    if (!dialog.Modal()) return;
    sender.SetEnabled(false);
    ::SendMessageW(wnd, WM_TRAYNOTIFY, 1, WM_LBUTTONDOWN);
    // Noted here and checked later, because ShowModal() does not return until the result set below
    // ends its loop.
    visibleDuringModal = ::IsWindowVisible(wnd) != FALSE;
    dialog.ModalResult = mrOk;
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_TRUE(visibleDuringModal);
  // Exactly one: the two clicks before the dialog must not have flashed.
  EXPECT_EQ(form_->FlashCount(), 1);
  EXPECT_TRUE(::IsWindowVisible(wnd));
}

// The processes of this session whose executable is `exeName`.
int CountProcesses(const wchar_t* exeName) {
  int n = 0;
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  e.dwSize = sizeof(e);
  for (BOOL ok = ::Process32FirstW(snap, &e); ok; ok = ::Process32NextW(snap, &e))
    if (AsciiSameText(e.szExeFile, exeName)) ++n;
  ::CloseHandle(snap);
  return n;
}

TEST_F(MainWnd, UpdateNoticeStartsTheUpdaterFromTheProgramFolderOnce) {
  // The program folder holds the updater; the current folder holds another
  // program of the same name, which must never be the one started.
  testkit::ScratchDir elsewhere;
  // The stub stands in for the updater and logs its command line and current folder, which shows
  // which copy was started and how.
  const std::wstring stub = testkit::BinFolder() + L"sundrel_stub.exe";
  ASSERT_TRUE(::CopyFileW(stub.c_str(), (scratch_ / L"Sundrel.exe").c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(stub.c_str(), (elsewhere / L"Sundrel.exe").c_str(), FALSE));
  // The current folder belongs to the whole process, so it has to be put back for the tests that
  // follow.
  wchar_t previous[MAX_PATH * 2] = {};
  ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(previous)), previous);
  ASSERT_TRUE(::SetCurrentDirectoryW(elsewhere.Path().c_str()));
  // Restores the folder even when an assertion leaves the test early. It is declared after
  // `elsewhere` and so is destroyed before it; Windows does not delete a folder that is still some
  // process's current one.
  struct Restore {
    const wchar_t* dir;
    ~Restore() { ::SetCurrentDirectoryW(dir); }
  } restore{previous};

  ASSERT_NO_FATAL_FAILURE(Open());
  const HWND wnd = form_->Handle();
  // A foreign record is no update result.
  tAG_TotalUpdateInfo foreign;
  // The content is that of a real update notice, so only the record's address can tell the window
  // that it is not its own.
  foreign.State = TUpdateState::Available;
  ::SendMessageW(wnd, WM_UPDATECHECKED, 2, reinterpret_cast<LPARAM>(&foreign));
  ::SendMessageW(wnd, WM_UPDATECHECKED, 2, 0x1234);
  EXPECT_EQ(form_->lb_UpdateHere->Caption(), L"Checking for updates...");
  EXPECT_EQ(form_->PendingBalloon(), 0u);
  // A balloon click with no update notice pending does nothing.
  ::SendMessageW(wnd, WM_TRAYNOTIFY, 1, NIN_BALLOONUSERCLICK);

  // Now the same state is put into the window's own record, and the message carries that record's
  // address.
  form_->UpdateInfo().State = TUpdateState::Available;
  ::SendMessageW(wnd, WM_UPDATECHECKED, 5, reinterpret_cast<LPARAM>(&form_->UpdateInfo()));
  EXPECT_EQ(form_->lb_UpdateHere->Caption(), L"Click here to check for TU update");
  // The tag goes with the clickable caption; it is 0 when there is nothing to update.
  EXPECT_EQ(form_->lb_UpdateHere->Tag, 1);
  EXPECT_EQ(form_->PendingBalloon(), kPendingUpdateBalloon);

  ::SendMessageW(wnd, WM_TRAYNOTIFY, 1, NIN_BALLOONUSERCLICK);
  // The first click uses up the pending notice, so the click after it must start nothing.
  EXPECT_EQ(form_->PendingBalloon(), 0u);
  ::SendMessageW(wnd, WM_TRAYNOTIFY, 1, NIN_BALLOONUSERCLICK);  // nothing pending any more
  const std::wstring log = scratch_ / L"sundrel_stub.log";
  // One run writes two lines. Waiting for the process to end as well leaves time for a second,
  // unwanted copy to show itself and releases the file in the scratch folder.
  ASSERT_TRUE(
      PumpUntil([&] { return mwtest::ReadLines(log).size() >= 2 && CountProcesses(L"Sundrel.exe") == 0; }, 30000))
      << "the updater did not run from the program folder";
  const auto lines = mwtest::ReadLines(log);
  ASSERT_EQ(lines.size(), 2u) << "the updater was started more than once";
  // The full quoted path proves that the program was not looked up by its bare name, which could
  // have found the copy in the current folder.
  EXPECT_EQ(lines[0],
            WideToUtf8(L"cmdline=\"" + scratch_.Path() + L"\\Sundrel.exe\"  /ProgramName=TarnwellUninstaller"));
  // The updater must run in the program folder although this process's current folder is
  // `elsewhere`.
  EXPECT_EQ(lines[1], WideToUtf8(L"cwd=" + scratch_.Path()));
  EXPECT_TRUE(mwtest::ReadLines(elsewhere / L"sundrel_stub.log").empty()) << "the current folder's copy ran";
}

TEST_F(MainWnd, NothingToUpdateLeavesTheLabelUnclickable) {
  ASSERT_NO_FATAL_FAILURE(Open());
  form_->UpdateInfo().State = TUpdateState::Nothing;
  ::SendMessageW(form_->Handle(), WM_UPDATECHECKED, 2, reinterpret_cast<LPARAM>(&form_->UpdateInfo()));
  EXPECT_EQ(form_->lb_UpdateHere->Caption(), L"Your TU is already the lastest version");
  EXPECT_EQ(form_->lb_UpdateHere->Tag, 0);
  EXPECT_EQ(form_->PendingBalloon(), 0u);
  testkit::PostClickAt(*form_->lb_UpdateHere);
  // Gives the posted click its turn before the log is looked at.
  SleepAndPump(nullptr, 0);
  EXPECT_TRUE(mwtest::ReadLines(scratch_ / L"sundrel_stub.log").empty());
}

// Covers three ways for the request to arrive: sent by the window's own thread (taken, answer 1),
// sent by another thread (refused, answer 0) and posted (ignored). The message carries a pointer,
// so the window must not read it in the last two cases.
TEST_F(MainWnd, UninstallRequestsAreTakenOnlyWhenSentFromTheWindowsThread) {
  ASSERT_NO_FATAL_FAILURE(Open());
  testkit::BoxWindows boxes;
  const HWND wnd = form_->Handle();
  // The page says the target does not exist (the box is closed with
  // Escape) and goes back to its start page without a target.
  const std::wstring path = L"C:\\Program Files\\Some Program\\unins000.exe";
  // The second round shows that a failed request leaves the page ready for another one, and that
  // the page form is used again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(SendUninstallProgram(wnd, path), 1);
    EXPECT_EQ(form_->CurrentEntry(), 2);
    ASSERT_NE(RorirEzuveruzeriPage, nullptr);
    EXPECT_EQ(form_->PageCreations(2), 1);
    EXPECT_EQ(boxes.Problems(), "");
    // Fatal on a mismatch, because back() below needs at least one recorded box.
    ASSERT_EQ(boxes.Count(), round);
    EXPECT_EQ(boxes.Windows().back().caption, CurrentProduct.ProductKey);
    EXPECT_EQ(boxes.Windows().back().text, L"The program cannot be scanned: it does not exist.\n\n" + path);
    EXPECT_EQ(RorirEzuveruzeriPage->ntbk_SmartMain->PageIndex(), 0);
    EXPECT_TRUE(RorirEzuveruzeriPage->CurrentTarget.empty());
    // A modal box disables its owner, so the main window must be enabled again once the box has
    // closed.
    EXPECT_TRUE(::IsWindowEnabled(wnd));
  }
  ClickEntry(0);
  ASSERT_TRUE(ShowsEntry(0));

  // Sent from another thread: the text is that thread's, never read.
  bool done = false;
  // Starts at a value that is neither the refusal (0) nor the acceptance (1), so an answer that
  // was not set would be noticed.
  LRESULT answer = -1;
  std::thread other([&] {
    answer = SendUninstallProgram(wnd, path);
    done = true;
    ::PostThreadMessageW(0, WM_NULL, 0, 0);
  });
  // A message sent from another thread is handled only while this thread takes messages. Joining
  // without pumping first would leave both threads waiting for each other.
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  other.join();
  EXPECT_EQ(answer, 0);
  // Posted, with the path or with garbage.
  ::PostMessageW(wnd, WM_UNINSTALLPROGRAM, 0, reinterpret_cast<LPARAM>(&path));
  ::PostMessageW(wnd, WM_UNINSTALLPROGRAM, 0, 0x12345678);
  ::PostMessageW(wnd, WM_UNINSTALLPROGRAM, 0, 0);
  SleepAndPump(nullptr, 0);
  EXPECT_EQ(form_->CurrentEntry(), 0);
  // Still the two boxes of the rounds above, so none of the later requests got as far as the page.
  EXPECT_EQ(boxes.Count(), 2);
}

// Calls the home page's drop target directly, without a real mouse drag. The calls are
// synchronous, so beeps and the current entry can be checked right after each drop.
TEST_F(MainWnd, DroppedFilesRequestTheUninstallOfOneFileAndBeepOtherwise) {
  ASSERT_NO_FATAL_FAILURE(Open());
  IDropTarget* target = form_->tlv_WizardList->DropTarget();
  ASSERT_NE(target, nullptr) << "the home page takes no drops";
  const std::wstring file = scratch_ / L"setup.exe";
  const std::wstring other = scratch_ / L"other.exe";
  testkit::WriteFileBytes(file, "MZ");
  testkit::WriteFileBytes(other, "MZ");

  auto drop = [&](std::vector<std::wstring> files) {
    // Attach takes over the reference that the new object starts with, so the object is released
    // at the end of the lambda.
    auto data = fw::ComPtr<IDataObject>::Attach(new fw::TFileDataObject(std::move(files)));
    DWORD effect = DROPEFFECT_COPY;
    POINTL pt{10, 10};
    target->DragEnter(data.Get(), 0, pt, &effect);
    // Hovering is accepted whatever the files are; the choice between request and beep is made at
    // the drop.
    EXPECT_NE(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "dragging over the home page is refused";
    // The effect is an in-out value: DragEnter has written its answer into it, so the allowed
    // effect is set again for the drop.
    effect = DROPEFFECT_COPY;
    target->Drop(data.Get(), 0, pt, &effect);
  };
  mwtest::BeepRecorder beeps;
  struct Case {
    const char* name;
    std::vector<std::wstring> files;
    // The running total, not the beeps of this case alone, since one recorder counts through all
    // of them.
    int beeps;
  };
  const Case refused[] = {
      {"two files", {file, other}, 1},
      {"a folder", {scratch_.Path()}, 2},
      {"no file", {}, 3},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    drop(c.files);
    EXPECT_EQ(beeps.count, c.beeps);
    EXPECT_EQ(form_->CurrentEntry(), 0);
  }
  // No CF_HDROP among the formats at all.
  fw::DragEvent noFiles;
  // Calls the handler itself with an empty event and so bypasses the drop target; this adds the
  // fourth beep.
  form_->tlv_WizardList->OnDragDrop(*form_->tlv_WizardList, noFiles);
  EXPECT_EQ(beeps.count, 4);
  EXPECT_EQ(form_->CurrentEntry(), 0);

  bool aboutSetup = false;
  // The wizard opens inside the drop call, so its answer has to be in place beforehand. The text
  // is checked in the handler, while the window still exists.
  testkit::BoxWindows windows({{L"Uninstall Wizard", [&](HWND w) {
                                  aboutSetup =
                                      testkit::WindowTexts(w).find(L"Uninstall \"setup\" by") != std::wstring::npos;
                                  return testkit::BoxWindows::AltF4(w);
                                }}});
  drop({file});
  // Still four: the accepted file must not beep.
  EXPECT_EQ(beeps.count, 4);
  EXPECT_EQ(form_->CurrentEntry(), 2);
  ASSERT_NE(RorirEzuveruzeriPage, nullptr);
  // The page took the file: its wizard was asked about "setup" (and
  // closed).
  EXPECT_EQ(windows.Problems(), "");
  ASSERT_EQ(windows.Count(), 1);
  EXPECT_EQ(windows.Windows()[0].caption, L"Uninstall Wizard");
  EXPECT_TRUE(aboutSetup) << WideToUtf8(windows.Windows()[0].text);
}

TEST_F(MainWnd, HomePageDrawsItsDottedLine) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TMenuStringTree& list = *form_->tlv_WizardList;
  ::RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Counted from the bottom edge of the client area, so the probed row follows the list's height.
  const int y = list.ClientHeight() - 58;
  HDC dc = ::GetDC(list.Handle());
  struct Probe {
    int x;
    bool dotted;
  };
  // The dots start at x=30 and come at every third pixel: 30, 33 and 36 are set, 31 and 32 are the
  // gap, and 29 lies just before the start.
  const Probe probes[] = {{30, true}, {31, false}, {32, false}, {33, true}, {36, true}, {29, false}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.x);
    const COLORREF c = ::GetPixel(dc, p.x, y);
    if (p.dotted) {
      EXPECT_EQ(c, RGB(192, 192, 192));
    } else {
      EXPECT_NE(c, RGB(192, 192, 192));
    }
  }
  ::ReleaseDC(list.Handle(), dc);
}

// Dark pixels of a control painted on its own into a bitmap: the lowest row
// that has any in the x range, -1 when none.
int LowestInkRow(TWinControl& control, int fromX, int toX, int fromY) {
  TBitmap shot(control.Width(), control.Height());
  ::SendMessageW(control.Handle(), WM_PAINT, reinterpret_cast<WPARAM>(shot.Canvas().Handle()), 0);
  int lowest = -1;
  for (int y = fromY; y < control.Height() - 1; ++y)  // the border row aside
    for (int x = fromX; x < toX && x < control.Width(); ++x) {
      const COLORREF c = ::GetPixel(shot.Canvas().Handle(), x, y);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 150) lowest = y;
    }
  return lowest;
}

TEST_F(MainWnd, HomeButtonsShowEveryLineAndThePagesAreKeptAsScreenshots) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ::SetWindowPos(form_->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  for (TGlowButton* b : form_->homeButtons) {
    SCOPED_TRACE(b->Tag);
    EXPECT_STREQ(b->ClassName(), L"TGlowButton");
    // The text's last line ends above the border with room to spare: a
    // line cut at the edge leaves ink in the rows next to it.
    const int lowest = LowestInkRow(*b, 55, 435, kHomeButtonCaptionBottom);
    // This also fails for the -1 of a button without any dark pixel in the range.
    EXPECT_GT(lowest, kHomeButtonCaptionBottom) << "no text below the caption";
    // For a button 80 high the lowest ink may be in row 76. Rows 77 and 78 must be free of it, and
    // row 79, the border, was not scanned.
    EXPECT_LE(lowest, b->Height() - 4) << "the text runs into the button's edge";
  }
  ::RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_FALSE(mwtest::SaveWindowShot(form_->Handle(), L"mainwnd_home_page").empty());

  ClickEntry(4);
  ASSERT_TRUE(ShowsEntry(4));
  for (const auto& links : form_->toolLinks) EXPECT_STREQ(links.front()->ClassName(), L"TAALabel");
  ::RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_FALSE(mwtest::SaveWindowShot(form_->Handle(), L"mainwnd_tools_page").empty());
}

// Entry 1 is the installed-programs page itself; the display-mode menu
// beside the main menu reaches it and its settings record.
TEST_F(MainWnd, ProgramPageOpensFromTheMenuAndFollowsTheDisplayModeMenu) {
  // A key under the current user can be written without administrator rights, and the
  // installed-programs page lists what it finds there.
  const wchar_t* const key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwMainWndPageTest";
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const std::wstring name = L"TwMainWnd Page Program", command = L"C:\\windows\\system32\\cmd.exe /c exit";
  ::RegSetValueExW(k, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  ::RegSetValueExW(k, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(k);
  // Declared before the window opens, so the key is removed even when a later assertion ends the
  // test early.
  struct Cleanup {
    const wchar_t* key;
    ~Cleanup() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key); }
  } cleanup{key};

  ASSERT_NO_FATAL_FAILURE(Open());
  ClickEntry(1);
  ASSERT_TRUE(ShowsEntry(1));
  auto* page = dynamic_cast<Tfrm_TarnwellUninstaller*>(form_->PageForm(1));
  ASSERT_NE(page, nullptr) << "entry 1 is not the installed-programs page";
  // The global pointer and the main window's page form must be the same object.
  EXPECT_EQ(ProgramsPage, page);
  // Looks through the page's records on each call, because the list fills while messages are
  // pumped.
  const auto listed = [&] {
    for (int i = 0; i < page->InstalledPrograms.Count(); ++i)
      if (page->InstalledPrograms.Record(i).DisplayName == name) return true;
    return false;
  };
  ASSERT_TRUE(PumpUntil(listed, 15000)) << "the page did not list the test's program";

  // Each view item of the display-mode menu switches the page.
  for (int tag = 3; tag >= 0; --tag) {
    TMenuItem* item = nullptr;
    // The radio flag is checked along with the tag, so that a plain command with an equal tag is
    // not taken for a view item.
    for (int i = 0; i < form_->pop_DispMode.Items().Count(); ++i)
      if (form_->pop_DispMode.Items()[i].RadioItem && form_->pop_DispMode.Items()[i].Tag == tag)
        item = &form_->pop_DispMode.Items()[i];
    ASSERT_NE(item, nullptr);
    item->Click();
    // The tags run from 3 down to 0, so the picture saved below shows view 0.
    EXPECT_EQ(page->DisplayMode(), tag);
  }
  ::SetWindowPos(form_->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_FALSE(mwtest::SaveWindowShot(form_->Handle(), L"mainwnd_programs_page").empty());
}

TEST_F(MainWnd, StayOnTopMarkFollowsTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Asks the window itself for its style, so the menu mark is compared with the real state and not
  // with another copy of the setting.
  auto topmost = [&] { return (::GetWindowLongW(form_->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  EXPECT_FALSE(topmost());
  EXPECT_FALSE(form_->tmi_StayOnTop->Checked());
  form_->tmi_StayOnTop->Click();
  EXPECT_TRUE(topmost());
  EXPECT_TRUE(form_->tmi_StayOnTop->Checked());
  form_->tmi_StayOnTop->Click();
  EXPECT_FALSE(topmost());
  EXPECT_FALSE(form_->tmi_StayOnTop->Checked());
}

TEST_F(MainWnd, WheelInputGoesOnceToTheWindowUnderTheCursor) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The wheel messages the menu's window receives, whoever handles them.
  static int wheels;
  // The hook procedure must be a plain function, so its lambda cannot capture; the counter and the
  // handle reach it through statics, which are set anew for each run.
  static HWND menuWindow;
  wheels = 0;
  menuWindow = form_->tlv_MainMenu->Handle();
  struct Hook {
    // This kind of hook sees messages sent to windows of this thread before their window
    // procedures do, so a wheel message counts even if the menu ignores it.
    HHOOK h = ::SetWindowsHookExW(
        WH_CALLWNDPROC,
        [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
          const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
          if (code == HC_ACTION && m->hwnd == menuWindow && m->message == WM_MOUSEWHEEL) ++wheels;
          return ::CallNextHookEx(nullptr, code, wp, lp);
        },
        nullptr, ::GetCurrentThreadId());
    // Without this the hook would stay on the thread and go on counting in later tests.
    ~Hook() { ::UnhookWindowsHookEx(h); }
  } hook;
  ASSERT_NE(hook.h, nullptr);
  const POINT over = form_->tlv_MainMenu->ClientToScreen(POINT{50, 50});
  // The redirect asks the desktop which window is under the point. This case
  // runs on a desktop of its own (the environment puts it there): on the
  // shared one another test's window, raised over the menu at any moment,
  // would be the window under the point, and the wheel rightly not ours.
  const HWND menu = form_->tlv_MainMenu->Handle();
  ASSERT_TRUE(PumpUntil([&] {
    const HWND under = ::WindowFromPoint(over);
    return under == menu || ::IsChild(menu, under);
  })) << "another window stays over the menu";
  // The menu leaves the wheel unhandled, so it comes back up to the form:
  // it must not be sent round again.
  ::SendMessageW(form_->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(over.x, over.y));
  EXPECT_EQ(wheels, 1);
  // A point five pixels left of the window, or five pixels right of it when there is no room on
  // the left: a window at x=100 gives 95, one at x=3 gives 8 plus its width.
  const POINT outside{form_->Left() - 5 > 0 ? form_->Left() - 5 : form_->Left() + form_->Width() + 5, 5};
  ::SendMessageW(form_->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(outside.x, outside.y));
  // The count stays at 1, because a wheel turn outside the window must not reach the menu.
  EXPECT_EQ(wheels, 1);
}

// Opens a new window for each settings file. A skin number of 7 or -3 gives skin 0, a missing
// display mode gives 1, and the sound is on only for " 7 ", a non-zero number with spaces around
// it; "x" and "yes" leave it off.
TEST_F(MainWnd, DamagedOrStrangeSettingsFallBackToDefaults) {
  struct Case {
    std::string file;
    int skin;
    int32_t mode;
    bool sound;
  };
  const Case cases[] = {
      {std::string("\xff\xfe[Gen\0eral]\r\nThemes=7\r\nPlaySound=x\r\n", 40), 0, 1, false},
      {"[General]\r\nThemes=1\r\nTuRmDispMode=3\r\nPlaySound=yes\r\n", 1, 3, false},
      {"[General]\r\nThemes=-3\r\nPlaySound= 7 \r\n", 0, 1, true},
      {"", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // An empty text stands for no file at all, so the one left by the case before has to be
    // deleted.
    if (c.file.empty()) {
      ::DeleteFileW((scratch_ / L"Set.ini").c_str());
    } else {
      testkit::WriteFileBytes(scratch_ / L"Set.ini", c.file);
    }
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(form_->SkinIndex(), c.skin);
    EXPECT_EQ(form_->Settings().TuRmDispMode, c.mode);
    EXPECT_EQ(form_->Settings().PlaySound, c.sound);
    // None of the files names this setting, so each case must show its default.
    EXPECT_TRUE(form_->Settings().SoftUninstallHideUpdate);
    // Closes this case's window before the next one opens. The test framework calls it once more
    // at the end, when the pointers are already empty.
    TearDown();
  }
}

// The program itself, started from a copy in a folder of its own with the
// current folder elsewhere and arguments it does not know.
TEST(MainWndProgram, SelfTestClicksThroughEveryEntryAndExitsCleanly) {
  testkit::ScratchDir folder, elsewhere;
  const std::wstring exe = folder / L"TarnwellUninstaller.exe";
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"TarnwellUninstaller.exe").c_str(), exe.c_str(), FALSE));
  const std::wstring log = folder / L"run.log";
  // The unknown arguments must be passed over, and the empty "--log=" at the end must not replace
  // the path given before it, since the lines are read from that path below.
  testkit::Process p =
      testkit::Process::StartPath(exe, L"--bogus /x --selftest \"--log=" + log + L"\" --log=", elsewhere.Path());
  // Starts at a value that cannot be mistaken for success if no exit code is stored.
  DWORD code = 12345;
  ASSERT_TRUE(p.Wait(60000, &code)) << "the self-test did not end";
  EXPECT_EQ(code, 0u);
  const auto lines = mwtest::ReadLines(log);
  EXPECT_TRUE(mwtest::HasLine(lines, "exit code=0"));
  // The second click on entry 2 finds it selected already: nothing changes.
  int entry2 = 0;
  // rfind with position 0 tests for a prefix, and each match adds one. The space after the 2 keeps
  // a longer number from matching.
  for (const auto& l : lines) entry2 += l.rfind("page entry=2 ", 0) == 0;
  EXPECT_EQ(entry2, 1);
  EXPECT_TRUE(mwtest::HasLine(lines, "page entry=2 notebook=1 form=Tfrm_RorirEzuveruzeri created=1"));
  EXPECT_TRUE(mwtest::HasLine(lines, "page entry=3 notebook=1 form=Tfrm_SpecialUninstaller created=1"));
  EXPECT_TRUE(mwtest::HasLine(lines, "page entry=4 notebook=2 form=- created=0"));
  EXPECT_FALSE(mwtest::HasLine(lines, "selftest failed"));
  // Only the beginnings are compared, because the positions that follow depend on the desktop.
  for (const char* prefix : {"window x=", "notebook x=", "wizardlist x=", "closebox x=", "menu row=0 x="}) {
    bool found = false;
    for (const auto& l : lines) found = found || l.rfind(prefix, 0) == 0;
    EXPECT_TRUE(found) << prefix;
  }
}

}  // namespace
