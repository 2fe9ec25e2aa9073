#include "framework/splitter.h"

#include <gtest/gtest.h>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "gui_test_util.h"

namespace {

using fwtest::PumpFor;

// A 400 x 300 area holding a side-aligned panel of 80 pixels, a 5-pixel
// splitter on the same side and a client-aligned panel taking the rest.
struct SplitScene {
  TForm form;
  TPanel* host;
  TPanel* side;
  TSplitter* bar;
  TPanel* rest;
  int moved = 0;

  explicit SplitScene(TAlign align) {
    form.SetBorderStyle(TFormBorderStyle::bsNone);
    form.SetBounds(0, 0, 400, 300);
    host = new TPanel(&form.Client());
    host->SetParent(&form.Client());
    host->SetAlign(TAlign::alClient);
    side = new TPanel(host);
    side->SetParent(host);
    side->SetAlign(align);
    side->SetBounds(0, 0, 80, 80);
    bar = new TSplitter(host);
    bar->SetParent(host);
    bar->SetAlign(align);
    bar->SetBounds(0, 0, 5, 5);
    bar->OnMoved = [this](TSplitter&) { ++moved; };
    rest = new TPanel(host);
    rest->SetParent(host);
    rest->SetAlign(TAlign::alClient);
    form.Show();
    PumpFor(50);
  }
  bool Vertical() const { return bar->Align() == TAlign::alTop || bar->Align() == TAlign::alBottom; }
  int SideSize() const { return Vertical() ? side->Height() : side->Width(); }
  int RestSize() const { return Vertical() ? rest->Height() : rest->Width(); }
  // Presses on the splitter's middle, moves the pointer `by` pixels along
  // the axis (positive: right or down) and releases there.
  void Drag(int by) {
    const RECT b = bar->BoundsRect();
    POINT p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    auto send = [&](UINT msg, WPARAM keys) { ::SendMessageW(host->Handle(), msg, keys, MAKELPARAM(p.x, p.y)); };
    send(WM_LBUTTONDOWN, MK_LBUTTON);
    (Vertical() ? p.y : p.x) += by / 2;
    send(WM_MOUSEMOVE, MK_LBUTTON);
    (Vertical() ? p.y : p.x) += by - by / 2;
    send(WM_MOUSEMOVE, MK_LBUTTON);
    send(WM_LBUTTONUP, 0);
  }
};

struct SideCase {
  TAlign align;
  int towardsRest;  // the pointer's direction that grows the side panel
};

TEST(Splitter, DraggingResizesTheControlBesideItWithinTheLeastSizeOfBothSides) {
  for (const SideCase& k : {SideCase{TAlign::alBottom, -1}, SideCase{TAlign::alTop, 1}, SideCase{TAlign::alLeft, 1},
                            SideCase{TAlign::alRight, -1}}) {
    SCOPED_TRACE(static_cast<int>(k.align));
    SplitScene s(k.align);
    const int total = s.Vertical() ? 300 : 400;
    ASSERT_EQ(s.bar->ResizedControl(), s.side);
    EXPECT_EQ(s.bar->Cursor, s.Vertical() ? crVSplit : crHSplit);
    ASSERT_EQ(s.SideSize(), 80);

    s.Drag(40 * k.towardsRest);
    EXPECT_EQ(s.SideSize(), 120);
    EXPECT_EQ(s.RestSize(), total - 125);
    EXPECT_EQ(s.moved, 1);
    // The bar still stands right against the panel it resized.
    EXPECT_EQ(s.bar->ResizedControl(), s.side);

    // Far past either end: the rest keeps MinSize, then the panel does.
    s.Drag(1000 * k.towardsRest);
    EXPECT_EQ(s.RestSize(), s.bar->MinSize);
    EXPECT_EQ(s.SideSize(), total - 5 - s.bar->MinSize);
    s.Drag(-1000 * k.towardsRest);
    EXPECT_EQ(s.SideSize(), s.bar->MinSize);
    EXPECT_EQ(s.RestSize(), total - 5 - s.bar->MinSize);
    EXPECT_EQ(s.moved, 3);

    // Pressed and released without a change: no OnMoved.
    s.Drag(0);
    EXPECT_EQ(s.moved, 3);
  }
}

TEST(Splitter, WithNothingBesideItADragChangesNothing) {
  SplitScene s(TAlign::alBottom);
  s.side->SetVisible(false);
  EXPECT_EQ(s.bar->ResizedControl(), nullptr);
  const int rest = s.RestSize();
  s.Drag(-40);
  EXPECT_EQ(s.RestSize(), rest);
  EXPECT_EQ(s.moved, 0);
  // Shown again, the panel is beside the bar once more (the bar stays
  // above it, as it was put there).
  s.side->SetVisible(true);
  EXPECT_EQ(s.bar->ResizedControl(), s.side);
}

}  // namespace
