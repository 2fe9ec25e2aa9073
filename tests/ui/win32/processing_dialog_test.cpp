// The processing dialog's protocol: the step on the timer (nested ticks
// while it pumps), the WM_PRGR_* messages, Cancel and Alt+F4.
#include "ui/processing_dialog.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "framework/application.h"
using namespace base;
using namespace ui;

// The whole exchange happens inside the step callback, because RunWithProgressDialog returns only
// once the dialog has closed. Values copied into the locals are compared after that return.
TEST(UiProcessingDialog, MessagesSetTextsAndClampThePercent) {
  TCancelFlag cancel;
  std::wstring sender, title, doing;
  int64_t percentAfterStep = -1, percentAfterAll = -1;
  RunWithProgressDialog(
      L"data", 7,
      [&](TfrmDoPubPrgr& d, TTimer& t) {
        // Turning the timer off keeps the step from running again, so the messages below are sent
        // once.
        t.SetEnabled(false);
        EXPECT_EQ(d.Mode, 7);
        EXPECT_EQ(d.DataText, L"data");
        EXPECT_EQ(t.Tag, -1);
        ::SendMessageW(d.Handle(), WM_PRGR_STEP, 250, reinterpret_cast<LPARAM>(L"Working \u00e9"));
        // SendMessageW returns after the message is handled, so the result can be read at once:
        // 250 went in and 100 must come back.
        percentAfterStep = d.Gauge().Progress();
        doing = d.DoingText();
        // The first text is deliberately empty: it has to end up as the sender text, not be
        // skipped as "no change".
        PrgrAllTexts all{L"", L"The title", L"Now this"};
        ::SendMessageW(d.Handle(), WM_PRGR_SETALL, 40, reinterpret_cast<LPARAM>(&all));
        percentAfterAll = d.Gauge().Progress();
        sender = d.SenderText();
        title = d.TitleText();
        ::SendMessageW(d.Handle(), WM_PRGR_SETTITLE, 0, reinterpret_cast<LPARAM>(L"Other title"));
        EXPECT_EQ(d.TitleText(), L"Other title");
        ::SendMessageW(d.Handle(), WM_PRGR_SETTEXT, 0, 0);
        // A null text pointer clears the line.
        EXPECT_EQ(d.DoingText(), L"");
        d.Close();
      },
      cancel, L"Registry Restoror", L"Title", L"Fully backing up your registry");
  EXPECT_EQ(percentAfterStep, 100);
  EXPECT_EQ(doing, L"Working \u00e9");
  EXPECT_EQ(percentAfterAll, 40);
  EXPECT_EQ(sender, L"");
  EXPECT_EQ(title, L"The title");
  // Closing from code is not a cancel, so the flag stays clear.
  EXPECT_FALSE(cancel.IsSet());
}

TEST(UiProcessingDialog, StepIsReenteredWhileItPumpsWithTheTimerOn) {
  TCancelFlag cancel;
  int depth = 0, maxDepth = 0, calls = 0;
  RunWithProgressDialog(
      L"", 0,
      [&](TfrmDoPubPrgr& d, TTimer& t) {
        ++calls;
        // Tag starts at -1, so the first call makes it 0 and enters the pumping branch; a nested
        // call sees 1 or more and returns at once.
        ++t.Tag;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (t.Tag == 0) {
          // The outer call pumps until a nested tick ran.
          const ULONGLONG end = ::GetTickCount64() + 10000;
          while (maxDepth < 2 && ::GetTickCount64() < end) SleepAndPump(nullptr, 20);
          // The timer stays on until here because its ticks cause the nesting. If none arrives
          // within ten seconds, maxDepth stays 1 and the test fails.
          t.SetEnabled(false);
          d.Close();
        }
        --depth;
      },
      cancel, L"", L"", L"");
  // Nested calls never pump, so the depth cannot reach 3.
  EXPECT_EQ(maxDepth, 2);
  EXPECT_GE(calls, 2);
}

TEST(UiProcessingDialog, CancelAndAltF4SetTheCallersFlag) {
  struct Case {
    const char* name;
    std::function<void(TfrmDoPubPrgr&)> act;
  } cases[] = {
      {"Cancel button", [](TfrmDoPubPrgr& d) { d.StopButton().Click(); }},
      {"Alt+F4", [](TfrmDoPubPrgr& d) { ::PostMessageW(d.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Case& c : cases) {
    TCancelFlag cancel;
    cancel.Set();  // cleared when the dialog opens
    bool sawCleared = false;
    int ticks = 0;
    RunWithProgressDialog(
        L"", 0,
        [&](TfrmDoPubPrgr& d, TTimer& t) {
          // Only the first tick acts; later ones just count how long the dialog stays open.
          if (++ticks == 1) {
            sawCleared = !cancel.IsSet();
            c.act(d);
          }
          if (ticks > 100) {  // never closed: stop the test
            t.SetEnabled(false);
            d.Close();
          }
        },
        cancel, L"", L"", L"");
    EXPECT_TRUE(sawCleared) << c.name;
    EXPECT_TRUE(cancel.IsSet()) << c.name;
    // A dialog that ignored the action would run to 101 ticks before being closed, well over this
    // limit.
    EXPECT_LT(ticks, 50) << c.name;
  }
}
