/*
 * Runs timers, forms and the application loop against real Windows messages, then checks the
 * executable's folder, icon and linked resources. The AppTest fixture collects reported exceptions
 * in a vector and restores the global Application state, as the tests share one process and one
 * message queue. Tests wait by pumping messages, because timer ticks and posted messages arrive
 * only while a loop runs. Those that enter Run() also set a 30-second guard timer, so a missed
 * quit shows up as a failure rather than a hang.
 */
#include <windows.h>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "framework/app_folder.h"
#include "framework/application.h"
#include "framework/files.h"
#include "framework/form.h"
#include "framework/resource_stream.h"
#include "framework/timer.h"
#include "framework/utility_window.h"
#include "testkit/gui_wait.h"
using namespace base;

namespace {

// Captures what reaches HandleException instead of showing a box, and
// leaves the application as it found it.
class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    // Terminated belongs to the whole process, so a quit in an earlier test would otherwise still
    // be set here.
    Application().ResetTerminated();
    // The hook captures this fixture, so TearDown has to put the previous one back before the
    // fixture goes away.
    previous_ = Application().SetExceptionHook(
        [this](const std::wstring& message, std::exception_ptr) { reported.push_back(message); });
  }
  void TearDown() override {
    Application().SetExceptionHook(previous_);
    // The main form was a local of the test body and is already destroyed; the application must
    // not keep a pointer to it.
    Application().SetMainForm(nullptr);
    // Drop whatever a test left queued (a WM_QUIT included).
    MSG msg;
    // Messages are removed without being dispatched, so no handler runs during the cleanup.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    Application().ResetTerminated();
  }

  // In the order reported; the tests compare by index.
  std::vector<std::wstring> reported;

 private:
  TApplication::ExceptionHook previous_;
};

TEST_F(AppTest, TimerTicksInsideAPumpingLoopAndStopsWhenDisabled) {
  TTimer timer;
  int ticks = 0;
  timer.SetInterval(10);
  timer.SetOnTimer([&](TTimer& sender) {
    EXPECT_EQ(&sender, &timer);
    ++ticks;
  });
  ASSERT_TRUE(testkit::PumpUntil([&] { return ticks >= 3; }, 30000)) << "timer never ticked";

  timer.SetEnabled(false);
  // Pumps once before the count is taken, so that a tick already queued when the timer was
  // disabled is not mistaken for a new one.
  SleepAndPump(nullptr, 0);
  const int stopped = ticks;
  const ULONGLONG end = ::GetTickCount64() + 100;
  while (::GetTickCount64() < end) SleepAndPump(nullptr, 5);
  EXPECT_EQ(ticks, stopped);
}

TEST_F(AppTest, ATimerMayFreeItselfInItsHandler) {
  // Made with new because the handler deletes it; no owner may free it a second time.
  auto* timer = new TTimer;
  int ticks = 0;
  timer->SetInterval(5);
  timer->SetOnTimer([&](TTimer& sender) {
    ++ticks;
    // Nothing may touch the timer or this handler's captures after this.
    delete &sender;
  });
  ASSERT_TRUE(testkit::PumpUntil([&] { return ticks == 1; }, 30000));
  // Pumps for about twelve more intervals, enough for a stray tick of the freed timer to show.
  const ULONGLONG end = ::GetTickCount64() + 60;
  while (::GetTickCount64() < end) SleepAndPump(nullptr, 5);
  EXPECT_EQ(ticks, 1);
}

TEST_F(AppTest, SleepAndPumpConsumesQuitKeepsPumpingAndSetsTerminate) {
  int userMessages = 0;
  // Counts one private message and passes the rest on, so that the window otherwise behaves like a
  // normal form.
  struct Probe : TForm {
    int* count;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
      if (msg == WM_APP + 1) {
        ++*count;
        return 0;
      }
      return TForm::WndProc(msg, wp, lp);
    }
  } probe;
  probe.count = &userMessages;
  ::PostQuitMessage(7);
  ::PostMessageW(probe.Handle(), WM_APP + 1, 0, 0);

  // This single call has to do both: take the quit with its exit code 7 and still dispatch the
  // other message.
  SleepAndPump(nullptr, 1);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(Application().ExitCode(), 7);
  EXPECT_EQ(userMessages, 1) << "the message behind the quit was not dispatched";
  MSG msg;
  // The quit was consumed, so an outer loop can learn of it only from Terminated().
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "WM_QUIT left in the queue";
}

TEST_F(AppTest, AQuitDuringALongJobEndsTheLoopOnceTheJobReturns) {
  TForm main;
  main.SetCaption(L"loop test");
  Application().SetMainForm(&main);
  // Keeps Run() from showing the window. TearDown does not reset this flag, so the test sets it
  // back itself.
  Application().ShowMainForm = false;

  bool jobFinished = false;
  TTimer job;
  job.SetInterval(10);
  job.SetOnTimer([&](TTimer& t) {
    // Disabled first, because the pumping below would otherwise let this timer tick again and
    // start the job inside itself.
    t.SetEnabled(false);
    ::PostQuitMessage(0);  // the user asks to quit while the job pumps
    // One of these calls swallows the WM_QUIT, so Run() has to notice Terminated() once the
    // handler returns.
    for (int i = 0; i < 5; ++i) SleepAndPump(nullptr, 1);
    jobFinished = true;
  });
  // Ends the test if the loop misses the request.
  TTimer guard;
  bool guardFired = false;
  guard.SetInterval(30000);
  guard.SetOnTimer([&](TTimer&) {
    guardFired = true;
    main.Close();
  });

  Application().Run();
  Application().ShowMainForm = true;
  EXPECT_TRUE(jobFinished);
  EXPECT_FALSE(guardFired) << "the quit request was lost";
  EXPECT_TRUE(Application().Terminated());
}

TEST_F(AppTest, ExceptionsInTimerAndWindowHandlersAreReportedAndTheLoopGoesOn) {
  TTimer timer;
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TTimer&) {
    if (++ticks == 1) throw Exception(L"tick failed \x00E9");
  });
  // The first tick throws; reaching a second proves that both the timer and the loop outlived it.
  ASSERT_TRUE(testkit::PumpUntil([&] { return ticks >= 2; }, 30000)) << "the timer died with its exception";
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0], L"tick failed \x00E9");

  TForm form;
  form.OnCloseQuery = [](TForm&, bool&) { throw std::runtime_error("close query failed"); };
  ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
  ASSERT_EQ(reported.size(), 2u);
  // The narrow what() text of a standard exception arrives as wide text, like the message of the
  // library's own type.
  EXPECT_EQ(reported[1], L"close query failed");
  // An exception in the close query must not close the form: its window still exists.
  EXPECT_TRUE(form.HandleAllocated());
  EXPECT_TRUE(::IsWindow(form.Handle()));
}

TEST_F(AppTest, CloseRunsCloseQueryAndCloseWithTheirActions) {
  TForm form;
  form.SetCaption(L"close test");
  form.SetClientSize(300, 200);
  std::vector<std::string> events;
  // The handlers capture allow and action by reference, so each Close() below follows the values
  // set just before it.
  bool allow = false;
  TCloseAction action = TCloseAction::caHide;
  form.OnCreate = [&](TForm&) { events.push_back("create"); };
  form.OnCloseQuery = [&](TForm&, bool& canClose) {
    events.push_back("query");
    canClose = allow;
  };
  form.OnClose = [&](TForm&, TCloseAction& a) {
    events.push_back("close");
    a = action;
  };
  form.OnDestroy = [&](TForm&) { events.push_back("destroy"); };
  form.Show();
  EXPECT_EQ(form.ClientWidth(), 300);
  EXPECT_EQ(form.ClientHeight(), 200);
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));

  form.Close();  // refused
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));
  allow = true;
  form.Close();  // hidden
  EXPECT_TRUE(form.HandleAllocated());
  EXPECT_FALSE(::IsWindowVisible(form.Handle()));
  EXPECT_FALSE(form.Visible());
  action = TCloseAction::caFree;
  form.Close();  // window destroyed
  EXPECT_FALSE(form.HandleAllocated());
  // The refused close gives only "query", the hiding one "query" and "close", and the freeing one
  // adds "destroy". "create" comes once, as hiding keeps the window.
  EXPECT_EQ(events, (std::vector<std::string>{"create", "query", "query", "close", "query", "close", "destroy"}));
  EXPECT_FALSE(Application().Terminated()) << "a form that is not the main form ended the application";
}

TEST_F(AppTest, OnPaintPaintsTheDirtyAreaAndAThrowingHandlerIsReportedOnce) {
  TForm form;
  form.SetCaption(L"paint test");
  form.SetClientSize(200, 100);
  int paints = 0;
  RECT area{};
  bool fail = false;
  form.OnPaint = [&](TForm&, TPaintEvent& e) {
    ++paints;
    area = e.rect;
    EXPECT_NE(e.dc, nullptr);
    if (fail) throw Exception(L"paint failed");
  };
  form.Show();
  ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // RDW_UPDATENOW paints before RedrawWindow returns, so no pumping is needed before this check.
  ASSERT_GE(paints, 1);
  EXPECT_EQ(area.right - area.left, 200);
  EXPECT_EQ(area.bottom - area.top, 100);

  fail = true;
  paints = 0;
  RECT part{10, 10, 20, 20};
  ::InvalidateRect(form.Handle(), &part, FALSE);
  const ULONGLONG end = ::GetTickCount64() + 100;
  while (::GetTickCount64() < end) SleepAndPump(nullptr, 5);
  // Windows keeps sending WM_PAINT while an area stays invalid. One paint in 100 ms shows that the
  // area was validated although the handler threw.
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(area.left, 10);
  EXPECT_EQ(reported, (std::vector<std::wstring>{L"paint failed"}));
}

TEST_F(AppTest, ClosingTheMainFormEndsRun) {
  TForm main;
  main.SetCaption(L"main form test");
  Application().SetMainForm(&main);
  TTimer closer;
  closer.SetInterval(20);
  // The close is posted from a timer so that it arrives while Run() is already looping.
  closer.SetOnTimer([&](TTimer& t) {
    t.SetEnabled(false);
    ::PostMessageW(main.Handle(), WM_CLOSE, 0, 0);
  });
  TTimer guard;
  bool guardFired = false;
  guard.SetInterval(30000);
  guard.SetOnTimer([&](TTimer&) {
    guardFired = true;
    Application().Terminate();
  });
  Application().Run();
  EXPECT_FALSE(guardFired);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(::IsWindowVisible(main.Handle()));
}

TEST_F(AppTest, AWorkerWakesTheBlockedLoopToRunThePumpHooks) {
  TForm main;
  Application().SetMainForm(&main);
  Application().ShowMainForm = false;
  // Called on this thread before the worker starts, since a window belongs to the thread that
  // creates it.
  fw::UtilityWindow();
  // Atomic because the worker sets it while the hook reads it on the GUI thread.
  std::atomic<bool> ready{false};
  int ranOnGuiThread = 0;
  const int hook = fw::AddPumpHook([&] {
    // Hooks may also run on earlier passes of the loop; until the worker has set ready they do
    // nothing.
    if (ready && ::GetCurrentThreadId() == Application().GuiThreadId()) {
      ++ranOnGuiThread;
      Application().Terminate();
    }
  });
  TTimer guard;
  bool guardFired = false;
  guard.SetInterval(30000);
  guard.SetOnTimer([&](TTimer&) {
    guardFired = true;
    Application().Terminate();
  });
  std::thread worker([&] {
    ::Sleep(50);  // let the loop block in GetMessage
    ready = true;
    fw::WakeGuiThread();
  });
  Application().Run();
  // Joined before the hook is removed and the locals go, since the worker uses them by reference.
  worker.join();
  fw::RemovePumpHook(hook);
  Application().ShowMainForm = true;
  EXPECT_FALSE(guardFired) << "the wake-up never reached the loop";
  EXPECT_EQ(ranOnGuiThread, 1);
}

TEST(AppFolder, IsTheExecutablesFolderWithATrailingBackslash) {
  const std::wstring folder = AppFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_TRUE(fw::FileExists(folder + L"framework_tests.exe"));
  EXPECT_EQ(fw::ModuleFileName(), folder + L"framework_tests.exe");
}

// The executable's "MAINICON" is the icon its windows' classes carry (and
// its message boxes show): no other resource stands for it.
TEST(ApplicationIcon, IsTheExecutablesMainIconOnItsWindowClasses) {
  const HICON icon = fw::ApplicationIcon();
  ASSERT_NE(icon, nullptr);
  // LoadIconW returns the same shared handle for a resource already loaded, so comparing handles
  // is enough.
  EXPECT_EQ(icon, ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON"));
  TForm form;
  EXPECT_EQ(reinterpret_cast<HICON>(::GetClassLongPtrW(form.Handle(), GCLP_HICON)), icon);
}

TEST(ResourceStream, ReadsTheLinkedBytesAndRefusesAMissingName) {
  TResourceStream byName(::GetModuleHandleW(nullptr), L"TW_TEST_DATA");
  // The length is given because of the NUL inside: 14 + 1 + 10 characters, then 0xFF and the line
  // feed, make 27.
  const std::string expected("resource bytes\0with a NUL\xFF\n", 27);
  ASSERT_EQ(byName.Size(), static_cast<int64_t>(expected.size()));
  std::string got(expected.size(), '\0');
  byName.ReadBuffer(got.data(), static_cast<int64_t>(got.size()));
  EXPECT_EQ(got, expected);

  TResourceStream byId(::GetModuleHandleW(nullptr), 4321);
  EXPECT_EQ(byId.Size(), static_cast<int64_t>(expected.size()));

  EXPECT_TRUE(TResourceStream::Exists(::GetModuleHandleW(nullptr), L"TW_TEST_DATA"));
  EXPECT_FALSE(TResourceStream::Exists(::GetModuleHandleW(nullptr), L"NO_SUCH_THING"));
  // Exists answers false for an absent name, while constructing a stream on it throws.
  EXPECT_THROW(TResourceStream(::GetModuleHandleW(nullptr), L"NO_SUCH_THING"), EResNotFound);
}

}  // namespace
