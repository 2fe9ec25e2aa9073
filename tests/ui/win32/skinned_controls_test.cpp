// The flat frames of the skinned edit, combo box and date-time picker, read
// back from the windows' own printing.
#include "ui/skinned_controls.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "testkit/shot_on_failure.h"
using namespace ui;

namespace {

// The whole window (frame included) as it prints itself.
testkit::Pixels PrintWindowImage(HWND wnd) {
  RECT r;
  ::GetWindowRect(wnd, &r);
  // The capture is sized from the window rectangle, not the client area, so pixel 0,0 is the
  // frame's outer corner.
  testkit::Capture c(r.right - r.left, r.bottom - r.top);
  ::SendMessageW(wnd, WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  return c.Read();
}

}  // namespace

TEST(UiSkinnedControls, EditHasAFlatOnePixelFrame) {
  TForm form;
  form.SetBounds(40, 40, 300, 200);
  TSkinnedEdit* edit = new TSkinnedEdit(&form.Client());
  edit->SetParent(&form.Client());
  edit->SetBounds(10, 10, 120, 22);
  edit->SetText(L"text");
  form.Show();
  testkit::ShotOnFailure shot(form.Client().Handle(), L"edit");
  const LONG_PTR ex = ::GetWindowLongPtrW(edit->Handle(), GWL_EXSTYLE);
  // The sunken system edge must be absent, or it would take the place of the flat frame.
  EXPECT_FALSE(ex & WS_EX_CLIENTEDGE);
  const testkit::Pixels p = PrintWindowImage(edit->Handle());
  ASSERT_EQ(p.width, 120);
  // Top left corner, middle of the top edge, bottom right corner (120 x 22 ends at 119,21) and a
  // point halfway down the left edge.
  for (POINT at : {POINT{0, 0}, POINT{60, 0}, POINT{119, 21}, POINT{0, 11}})
    EXPECT_EQ(p.At(at.x, at.y), TSkinnedEdit::kFrame) << at.x << "," << at.y;
  // One pixel in from the corner is already background, which proves the frame is a single pixel
  // thick.
  EXPECT_EQ(p.At(1, 1), RGB(255, 255, 255));
  // Row 20 lies directly above the bottom frame row, 21.
  EXPECT_EQ(p.At(60, 20), RGB(255, 255, 255));
}

TEST(UiSkinnedControls, ComboAndDatePickerFrames) {
  TForm form;
  form.SetBounds(40, 40, 400, 200);
  TSkinnedComboBox* plain = new TSkinnedComboBox(&form.Client());
  plain->SetParent(&form.Client());
  plain->SetBounds(10, 10, 150, 21);
  plain->SetItems({L"first", L"second"});
  plain->SetItemIndex(0);
  TSkinnedComboBox* framed = new TSkinnedComboBox(&form.Client());
  // This tag is the only setting that separates the two combo boxes' look; the loop below expects
  // the inner frame here and not on the plain one.
  framed->Tag = -10;
  framed->SetParent(&form.Client());
  framed->SetBounds(10, 40, 150, 21);
  TSkinnedDateTimePicker* date = new TSkinnedDateTimePicker(&form.Client());
  date->SetParent(&form.Client());
  date->SetBounds(10, 70, 150, 21);
  form.Show();
  testkit::ShotOnFailure shot(form.Client().Handle(), L"combo");

  // The date picker carries no tag, yet it is expected to look like the framed combo box.
  for (TWinControl* c : std::initializer_list<TWinControl*>{plain, framed, date}) {
    SCOPED_TRACE(c->ClassName());
    const testkit::Pixels p = testkit::PrintClient(c->Handle());
    const int w = p.width, h = p.height;
    // Keeps the offsets from the right edge, up to w - 18, inside the image.
    ASSERT_GT(w, 30);
    // A COLORREF is laid out 0x00BBGGRR, so this is blue 0xD5, green 0xA5, red 0x54.
    EXPECT_EQ(p.At(0, 0), static_cast<COLORREF>(0xD5A554));
    EXPECT_EQ(p.At(w - 1, h - 1), static_cast<COLORREF>(0xD5A554));
    // The arrow's middle and the white button around it.
    EXPECT_EQ(p.At(w - 10, 7), RGB(0, 0, 0));
    EXPECT_EQ(p.At(w - 16, h - 5), RGB(255, 255, 255));
    const bool isFramed = c != plain;
    // Comparing the match with isFramed checks both directions: framed controls must have the
    // colour at x = 1, and the plain one must not.
    EXPECT_EQ(p.At(1, 5) == static_cast<COLORREF>(0xD5A554), isFramed);
    if (isFramed) {
      // Two columns left of the white button pixel tested above; for w = 150 that is column 132
      // against 134.
      EXPECT_EQ(p.At(w - 18, 5), static_cast<COLORREF>(0xD79E79));
    }
  }
  // The date round-trips through the system control.
  SYSTEMTIME st{};
  // 29 February exists only in leap years such as 2024, so a wrong year or month would not accept
  // this day. The fields left at zero are not compared.
  st.wYear = 2024;
  st.wMonth = 2;
  st.wDay = 29;
  date->SetDate(st);
  const SYSTEMTIME back = date->Date();
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wMonth, 2);
  EXPECT_EQ(back.wDay, 29);
}
