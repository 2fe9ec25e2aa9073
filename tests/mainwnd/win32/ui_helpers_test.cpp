// The window-side helpers: the first file of a drop, anti-aliased text in
// its box, and the two faded pictures against the blend formula.
#include "shell/helpers/win32/ui_helpers.h"

#include <windows.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/com_object.h"
#include "framework/drop_target.h"
#include "framework/form.h"
#include "framework/graphic.h"
#include "framework/std_controls.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
using namespace shell;

namespace {

TEST(MainWndHelpers, DroppedFileNameTellsOneSeveralFolderOrNone) {
  testkit::ScratchDir scratch;
  const std::wstring file = scratch / L"a.exe";
  testkit::WriteFileBytes(file, "MZ");
  const std::wstring longName = L"C:\\" + std::wstring(300, L'n') + L"\\setup.exe";
  struct Case {
    const char* name;
    std::vector<std::wstring> files;
    bool offerHdrop;
    int result;
    std::wstring first;
  };
  const Case cases[] = {
      {"one file", {file}, true, dfOneFile, file},
      {"several", {file, scratch.Path()}, true, dfSeveral, file},
      {"a folder", {scratch.Path()}, true, dfFolder, scratch.Path()},
      {"a long path, read whole", {longName}, true, dfOneFile, longName},
      {"no file in the drop", {}, true, dfNone, L""},
      {"no CF_HDROP in the list", {file}, false, dfNone, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = fw::ComPtr<IDataObject>::Attach(new fw::TFileDataObject(c.files));
    std::vector<CLIPFORMAT> formats;
    if (c.offerHdrop) formats = fw::DataObjectFormats(data.Get());
    std::wstring name = L"stale";
    EXPECT_EQ(GetDroppedFileName(data.Get(), formats, name), c.result);
    EXPECT_EQ(name, c.first);
  }
  std::wstring name = L"stale";
  EXPECT_EQ(GetDroppedFileName(nullptr, {CF_HDROP}, name), dfNone);
  EXPECT_TRUE(name.empty());
}

// The bounding box of the pixels that are not white.
RECT InkBox(TBitmap& b) {
  RECT r{b.Width(), b.Height(), -1, -1};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if ((b.Canvas().Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

TEST(MainWndHelpers, DrawTextGdiPlusDrawsIntoTheBoxItMeasured) {
  TFont font;
  font.SetName(L"Tahoma");
  font.SetSize(10);
  font.SetColor(clBlack);
  const std::wstring text = L"Software Uninstall and more words";
  struct Case {
    const char* name;
    RECT rect;  // left, top, width, height
    bool wrap;
  };
  const Case cases[] = {
      {"one line", {20, 10, 380, 60}, false},
      {"wrapped in a narrow box far from the origin", {150, 30, 90, 120}, true},
  };
  RECT oneLine{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b(420, 200);
    b.Canvas().Brush().SetColor(clWhite);
    b.Canvas().FillRect(RECT{0, 0, 420, 200});
    const fw::GdipRect box = DrawTextGdiPlus(b.Canvas(), font, c.rect, c.wrap, text);
    ASSERT_GT(box.width, 0.0f);
    // Right and bottom are sizes: the box starts at left/top and stays
    // within that width, not within right - left.
    EXPECT_GE(box.x, c.rect.left - 0.5f);
    EXPECT_GE(box.y, c.rect.top - 0.5f);
    EXPECT_LE(box.width, c.rect.right + 0.5f);
    const RECT ink = InkBox(b);
    ASSERT_LT(ink.left, ink.right) << "nothing was drawn";
    EXPECT_GE(ink.left, static_cast<LONG>(box.x) - 1);
    EXPECT_GE(ink.top, static_cast<LONG>(box.y) - 1);
    EXPECT_LE(ink.right, static_cast<LONG>(box.x + box.width) + 2);
    EXPECT_LE(ink.bottom, static_cast<LONG>(box.y + box.height) + 2);
    if (!c.wrap) oneLine = ink;
    if (c.wrap) {
      EXPECT_GT(ink.bottom - ink.top, 2 * (oneLine.bottom - oneLine.top)) << "the text did not wrap";
    }
  }
  TBitmap b(50, 50);
  b.Canvas().Brush().SetColor(clWhite);
  b.Canvas().FillRect(RECT{0, 0, 50, 50});
  const fw::GdipRect none = DrawTextGdiPlus(b.Canvas(), font, RECT{0, 0, 50, 50}, false, L"");
  EXPECT_EQ(none.width, 0.0f);
  EXPECT_EQ(InkBox(b).right, -1);
}

int Blend(int src, int dst, int alpha) { return (src * alpha + dst * (255 - alpha)) / 255; }

void ExpectNear(COLORREF got, int r, int g, int b) {
  EXPECT_LE(std::abs(GetRValue(got) - r), 2) << std::hex << got;
  EXPECT_LE(std::abs(GetGValue(got) - g), 2) << std::hex << got;
  EXPECT_LE(std::abs(GetBValue(got) - b), 2) << std::hex << got;
}

TEST(MainWndHelpers, FadeBitmapBlendsTowardsWhite) {
  for (BYTE alpha : {BYTE{0}, BYTE{64}, BYTE{128}, BYTE{255}}) {
    SCOPED_TRACE(static_cast<int>(alpha));
    TBitmap b(16, 8);
    b.Canvas().Brush().SetColor(RGB(0, 100, 200));
    b.Canvas().FillRect(RECT{0, 0, 8, 8});
    b.Canvas().Brush().SetColor(RGB(250, 10, 40));
    b.Canvas().FillRect(RECT{8, 0, 16, 8});
    ASSERT_TRUE(FadeBitmap(b, alpha));
    ExpectNear(b.Canvas().Pixel(3, 3), Blend(0, 255, alpha), Blend(100, 255, alpha), Blend(200, 255, alpha));
    ExpectNear(b.Canvas().Pixel(12, 5), Blend(250, 255, alpha), Blend(10, 255, alpha), Blend(40, 255, alpha));
  }
  TBitmap empty;
  EXPECT_FALSE(FadeBitmap(empty, 128));
}

TEST(MainWndHelpers, SnapshotBehindPanelBlendsTheScreenOntoTheColour) {
  TForm form;
  form.SetCaption(L"snapshot probe");
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  form.SetBounds(40, 40, 200, 120);
  form.SetColor(RGB(200, 40, 0));
  auto* panel = new TPanel(&form.Client());
  panel->SetParent(&form.Client());
  panel->SetBounds(20, 10, 80, 50);
  panel->SetColor(RGB(200, 40, 0));
  form.Show();
  mwtest::ShotOnFailure shot(form.Handle(), L"snapshot_probe");
  ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // The screen shows the panel once its paint reached it.
  ASSERT_TRUE(mwtest::PumpUntil([&] {
    HDC screen = ::GetDC(nullptr);
    const POINT p = panel->ClientToScreen(POINT{40, 25});
    const COLORREF c = ::GetPixel(screen, p.x, p.y);
    ::ReleaseDC(nullptr, screen);
    return c == RGB(200, 40, 0);
  })) << "the panel never reached the screen";

  for (BYTE alpha : {BYTE{0}, BYTE{96}, BYTE{255}}) {
    SCOPED_TRACE(static_cast<int>(alpha));
    TBitmap target;
    ASSERT_TRUE(SnapshotBehindPanel(target, *panel, alpha, RGB(0, 0, 255)));
    EXPECT_EQ(target.Width(), 80);
    EXPECT_EQ(target.Height(), 50);
    ExpectNear(target.Canvas().Pixel(40, 25), Blend(200, 0, alpha), Blend(40, 0, alpha), Blend(0, 255, alpha));
  }
}

}  // namespace
