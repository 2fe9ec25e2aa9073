// The skinned message box's text: lines broken at CR LF, and wrapped at
// the work area's width when a line is wider, the box growing in height.
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "framework/form.h"
#include "testkit/box_windows.h"
#include "ui/message_box.h"
using namespace ui;

namespace {

// Reads the box once it runs, then closes it with Escape.
struct Reader {
  explicit Reader(std::function<void(TForm&)> read)
      : watch([read = std::move(read)](TForm& box) {
          read(box);
          ::PostMessageW(box.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        }) {}
  testkit::SkinnedBoxWatch watch;
};

}  // namespace

// The text breaks at CR LF instead of drawing the two characters, and a
// line wider than the screen is wrapped, the box growing in height instead
// of running off the screen or cutting its text.
TEST(UiMessageBox, TextBreaksAtLineEndsAndWrapsWithinTheWorkArea) {
  struct Seen {
    int boxWidth = 0;
    int textWidth = 0, textHeight = 0;
    int lineHeight = 0;
  };
  auto show = [](const std::wstring& text) {
    Seen seen;
    Reader d([&](TForm& box) {
      seen.boxWidth = box.Width();
      for (int i = 0; i < box.Client().ControlCount(); ++i) {
        TControl* c = box.Client().Controls(i);
        if (c->Caption() != text) continue;
        seen.textWidth = c->Width();
        seen.textHeight = c->Height();
      }
      HDC dc = ::GetDC(nullptr);
      TCanvas canvas(dc);
      canvas.Font().Assign(box.Client().EffectiveFont());
      seen.lineHeight = canvas.TextHeight(L"Xg");
      canvas.SetHandle(nullptr);
      ::ReleaseDC(nullptr, dc);
    });
    ShowSkinnedMessageBox(text, L"Notice", MsgButton(mbOk), false);
    return seen;
  };
  const RECT work = Screen().WorkArea();

  const Seen three = show(L"first line\r\nsecond line\r\n\r\nfourth");
  ASSERT_GT(three.lineHeight, 0);
  EXPECT_GE(three.textHeight, 4 * three.lineHeight);
  EXPECT_LT(three.textHeight, 5 * three.lineHeight);

  // One line of words and one path without a blank, each far wider than
  // the screen.
  std::wstring words;
  for (int i = 0; i < 60; ++i) words += L"StartUp folder refused ";
  std::wstring path = L"C:\\";
  for (int i = 0; i < 40; ++i) path += L"VeryLongFolderName\\";
  for (const std::wstring& text : {words, path}) {
    const Seen wide = show(text);
    EXPECT_LE(wide.boxWidth, work.right - work.left);
    EXPECT_GT(wide.textWidth, 0);
    EXPECT_LE(wide.textWidth, work.right - work.left - 88);
    EXPECT_GE(wide.textHeight, 3 * wide.lineHeight) << "the text was cut, not wrapped";
  }
}
