// The skinned message box driven by messages while it runs modally: keys,
// clicks on its buttons and on the never-again box, and its size; and read
// and answered through its windows with real input.
#include "ui/message_box.h"

#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/form.h"
#include "testkit/box_answers.h"
#include "testkit/box_windows.h"
#include "testkit/posted_clicks.h"
#include "testkit/real_input.h"
#include "ui/flat_button.h"
using namespace ui;

namespace {

void PostKey(TForm& box, WORD key) { ::PostMessageW(box.Handle(), WM_KEYDOWN, key, 0); }

// Drives the next boxes; a box still open after 15 s is closed with Escape,
// so a fault fails the test instead of hanging it.
struct Driver {
  explicit Driver(std::function<void(TForm&)> drive)
      : watch([drive = std::move(drive)](TForm& box) {
          ::SetTimer(box.Handle(), 99, 15000, [](HWND wnd, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(wnd, id);
            ::PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
          });
          drive(box);
        }) {}
  testkit::SkinnedBoxWatch watch;
};

}  // namespace

TEST(UiMessageBox, EnterAnswersWithTheFirstButton) {
  std::wstring seenCaption;
  Driver d([&](TForm& box) {
    seenCaption = box.Caption();
    PostKey(box, VK_RETURN);
  });
  EXPECT_EQ(ShowSkinnedMessageBox(L"Remove it?", L"", MsgButton(mbYes) | MsgButton(mbNo), false), 6);
  EXPECT_EQ(seenCaption, L"MessageBox");
  EXPECT_EQ(FocusedFlatButton, nullptr);  // gone with its box
}

TEST(UiMessageBox, ClickOnAButtonGivesItsResult) {
  struct Case {
    TMsgButtons buttons;
    const wchar_t* click;
    int result;
  } cases[] = {
      {MsgButton(mbYes) | MsgButton(mbNo), L"No", 7},
      {MsgButton(mbOk) | MsgButton(mbCancel), L"Ok ", 1},
      {MsgButton(mbYes) | MsgButton(mbNo) | MsgButton(mbCancel) | MsgButton(mbYesToAll), L"YesToAll", 10},
      {MsgButton(mbAbort) | MsgButton(mbRetry) | MsgButton(mbIgnore), L"Retry", 4},
  };
  for (const Case& c : cases) {
    Driver d([&](TForm& box) {
      TMyFlatButton* b = testkit::SkinnedBoxButton(box, c.click);
      ASSERT_NE(b, nullptr);
      testkit::PostClickAt(*b);
    });
    EXPECT_EQ(ShowSkinnedMessageBox(L"Question", L"Notice", c.buttons, false), c.result) << c.click;
  }
}

TEST(UiMessageBox, EscapeAndTheNeverAgainBox) {
  Driver escape([&](TForm& box) { PostKey(box, VK_ESCAPE); });
  EXPECT_EQ(ShowSkinnedMessageBox(L"Text", L"Notice", MsgButton(mbOk), false), 2);

  Driver checkThenYes([&](TForm& box) {
    TMyFlatButton* never = testkit::SkinnedBoxButton(box, L"Never show this message again!");
    ASSERT_NE(never, nullptr);
    testkit::PostClickAt(*never);
    testkit::PostClickAt(*testkit::SkinnedBoxButton(box, L"Yes"));
  });
  EXPECT_EQ(ShowSkinnedMessageBox(L"Text", L"Notice", MsgButton(mbYes) | MsgButton(mbNo), true), -6);

  // Ticking the box leaves Enter answering with the first button.
  Driver checkThenEnter([&](TForm& box) {
    testkit::PostClickAt(*testkit::SkinnedBoxButton(box, L"Never show this message again!"));
    PostKey(box, VK_RETURN);
  });
  EXPECT_EQ(ShowSkinnedMessageBox(L"Text", L"Notice", MsgButton(mbYes) | MsgButton(mbNo), true), -6);

  Driver checkThenEscape([&](TForm& box) {
    testkit::PostClickAt(*testkit::SkinnedBoxButton(box, L"Never show this message again!"));
    PostKey(box, VK_ESCAPE);
  });
  EXPECT_EQ(ShowSkinnedMessageBox(L"Text", L"Notice", MsgButton(mbYes), true), -2);
}

TEST(UiMessageBox, NoneButtonKeepsTheBoxOpen) {
  bool stillOpen = false;
  Driver d([&](TForm& box) {
    testkit::PostClickAt(*testkit::SkinnedBoxButton(box, L"None"));
    // Runs after the click was handled: the box must still be there.
    ::PostMessageW(box.Handle(), WM_NULL, 0, 0);
    ::SetTimer(box.Handle(), 77, 200, [](HWND wnd, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(wnd, id);
      ::PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    stillOpen = true;
  });
  EXPECT_EQ(ShowSkinnedMessageBox(L"Text", L"Notice", MsgButton(mbNone), false), 2);
  EXPECT_TRUE(stillOpen);
}

TEST(UiMessageBox, SizeFollowsTheTextAndStaysOnTheScreen) {
  int width = 0, height = 0, buttonCount = -1;
  Driver d([&](TForm& box) {
    width = box.ClientWidth();
    height = box.ClientHeight();
    buttonCount = 0;
    for (int i = 0; i < box.Client().ControlCount(); ++i)
      if (auto* b = dynamic_cast<TMyFlatButton*>(box.Client().Controls(i)); b && b->Visible()) ++buttonCount;
    PostKey(box, VK_ESCAPE);
  });
  EXPECT_EQ(ShowSkinnedMessageBox(L"Short", L"Notice", 0, false), 2);
  EXPECT_EQ(buttonCount, 0);
  EXPECT_GT(width, 88);

  std::wstring huge;
  for (int i = 0; i < 400; ++i) huge += L"A very long line of text that goes on and on and on and on\r\n";
  EXPECT_EQ(ShowSkinnedMessageBox(huge, L"Notice", MsgButton(mbOk), false), 2);
  RECT work = Screen().WorkArea();
  EXPECT_LE(height, work.bottom - work.top);
  EXPECT_LE(width, work.right - work.left);
}

// What a user (or a screen reader) finds on the screen: the box is a shown
// window with its caption, its message is the window text of a window of
// its own, and its buttons are pressed where they are drawn. A button the
// box does not have is a problem named, and the box is closed (its cancel
// result) rather than left hanging.
TEST(UiMessageBox, TheBoxIsReadAndAnsweredThroughItsWindows) {
  testkit::UseOwnDesktop();
  const std::wstring text = L"C:\\Program Files\\App\r\n\r\nRemove it?\nAll of it?";
  struct Case {
    const wchar_t* press;
    int result;
    bool problem;
  } cases[] = {{L"No", kIdNo, false}, {L"Yes", kIdYes, false}, {L"Retry", kIdCancel, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.press)));
    testkit::BoxWindows boxes({{L"Notice", std::vector<std::wstring>{c.press}}});
    EXPECT_EQ(ShowSkinnedMessageBox(text, L"Notice", MsgButton(mbYes) | MsgButton(mbNo), false), c.result);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Windows()[0].caption, L"Notice");
    EXPECT_EQ(boxes.Windows()[0].text, L"C:\\Program Files\\App\n\nRemove it?\nAll of it?");
    EXPECT_EQ(boxes.Problems().empty(), !c.problem) << boxes.Problems();
  }
}
