// Bevel and border ring of the tree window: the room it takes from the
// client, its pixels against plain DrawEdge, and the header band inside it.
#include <windows.h>
#include <gtest/gtest.h>

#include "tree_scene.h"
using namespace treeview;

using treetest::Scene;

namespace {

// Puts bevels and borders around a tree window and measures them in three ways: by the client area
// that is left, by the painted ring compared with a DrawEdge reference, and by where the header
// band lands. The kRings table drives most of it: Apply sets one row on the tree, ClientInsets
// measures the room taken, and PrintWindow captures the non-client pixels. Each row carries its
// expected insets as literals, so the control is never checked against its own arithmetic.
constexpr COLORREF kRing = RGB(0, 200, 0);
constexpr int kW = 400, kH = 300;

// Where the client sits inside the window: left, top, right, bottom insets.
RECT ClientInsets(HWND wnd) {
  // GetClientRect reports a rectangle starting at 0,0, so its origin has to be mapped to the
  // screen before it can be compared with the window. With the window's left at 100, the client's
  // at 105 and a client 394 wide, a 400-pixel window gives 500 - (105 + 394) = 1 on the right.
  RECT w, c;
  ::GetWindowRect(wnd, &w);
  ::GetClientRect(wnd, &c);
  POINT o{0, 0};
  ::ClientToScreen(wnd, &o);
  return {o.x - w.left, o.y - w.top, w.right - (o.x + c.right), w.bottom - (o.y + c.bottom)};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One bevel and border setting together with the insets it must produce. The width counts once for
// each cut that is not bvNone, and only on the edges named; the border is added on all four sides.
struct Ring {
  TBevelKind kind;
  TBevelCut inner, outer;
  int width, border;
  TBevelEdges edges;
  RECT insets;
};

// Tests pick rows by index, so new rows belong at the end; row 0 doubles as the bare window to
// return to. Row 4 shows the sum: two cuts of 2 plus a border of 1 make 5 on the left and top,
// while the right and bottom have the border alone. With bkNone, or with both cuts bvNone, the
// bevel takes no room whatever its width.
const Ring kRings[] = {
    {bkNone, TBevelCut::bvRaised, TBevelCut::bvLowered, 3, 0, AllBevelEdges, {0, 0, 0, 0}},
    {bkNone, TBevelCut::bvRaised, TBevelCut::bvLowered, 3, 2, AllBevelEdges, {2, 2, 2, 2}},
    {bkTile, TBevelCut::bvRaised, TBevelCut::bvLowered, 1, 0, AllBevelEdges, {2, 2, 2, 2}},
    {bkFlat, TBevelCut::bvNone, TBevelCut::bvRaised, 3, 0, AllBevelEdges, {3, 3, 3, 3}},
    {bkSoft, TBevelCut::bvLowered, TBevelCut::bvLowered, 2, 1, beLeft | beTop, {5, 5, 1, 1}},
    {bkTile, TBevelCut::bvRaised, TBevelCut::bvNone, 2, 3, beRight | beBottom, {3, 3, 5, 5}},
    {bkFlat, TBevelCut::bvNone, TBevelCut::bvNone, 4, 0, AllBevelEdges, {0, 0, 0, 0}},
};

// Sets all six properties, so nothing of the previous row survives when one scene is used for
// several.
void Apply(TTreeListControl& t, const Ring& r) {
  t.SetBevelEdges(r.edges);
  t.SetBevelInner(r.inner);
  t.SetBevelOuter(r.outer);
  t.SetBevelWidth(r.width);
  t.SetBorderWidth(r.border);
  t.SetBevelKind(r.kind);
}

// Captures the whole window, but asks for the non-client part only. The client's pixels in the
// result therefore mean nothing, and callers must not compare them.
testkit::Pixels PrintWindow(HWND wnd) {
  RECT w;
  ::GetWindowRect(wnd, &w);
  testkit::Capture c(w.right - w.left, w.bottom - w.top);
  ::SendMessageW(wnd, WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
  return c.Read();
}

}  // namespace

TEST(TreeBevel, ClientShrinksByBevelAndBorderAndComesBack) {
  Scene s(2, kW, kH);
  for (const Ring& r : kRings) {
    SCOPED_TRACE(testing::Message() << "kind " << int(r.kind) << " width " << r.width << " border " << r.border
                                    << " edges " << int(r.edges));
    Apply(*s.tree, r);
    EXPECT_TRUE(SameRect(ClientInsets(s.Wnd()), r.insets));
    RECT c;
    ::GetClientRect(s.Wnd(), &c);
    // For row 4 this is 400 - 5 - 1 = 394.
    EXPECT_EQ(c.right, kW - r.insets.left - r.insets.right);
    EXPECT_EQ(c.bottom, kH - r.insets.top - r.insets.bottom);
    // Going back to the bare window shows that the room is returned, and gives the next row a
    // clean start.
    Apply(*s.tree, kRings[0]);
    EXPECT_TRUE(SameRect(ClientInsets(s.Wnd()), RECT{0, 0, 0, 0}));
  }
}

TEST(TreeBevel, WindowSmallerThanItsRingKeepsAnEmptyClient) {
  Scene s(1, 30, 20);
  // Two borders of 40 need 80 pixels where the window has 30 by 20, so the client has to stop at
  // zero instead of turning negative.
  s.tree->SetBorderWidth(40);
  RECT c;
  ::GetClientRect(s.Wnd(), &c);
  EXPECT_EQ(c.right, 0);
  EXPECT_EQ(c.bottom, 0);
  EXPECT_NO_FATAL_FAILURE(PrintWindow(s.Wnd()));
}

// The ring against a reference drawn with DrawEdge and FillRect: the
// rectangles here are literal, not derived from the control's code.
TEST(TreeBevel, RingPixelsMatchPlainDrawEdge) {
  // Pairs a ring with the DrawEdge arguments that should paint the same bevel. ctl3d is part of
  // the case because the flags depend on it: the one case without it expects BF_MONO.
  struct Case {
    Ring ring;
    bool ctl3d;
    UINT style, flags;
    RECT bevelInside;  // where the border colour starts
  };
  // bevelInside moves in only on edges that have a bevel: row 4 has one on the left and top, so it
  // starts at 4,4 and still reaches the window's right and bottom.
  const Case cases[] = {
      {kRings[2], true, BDR_RAISEDINNER | BDR_SUNKENOUTER, BF_RECT, {2, 2, kW - 2, kH - 2}},
      {{bkTile, TBevelCut::bvRaised, TBevelCut::bvLowered, 1, 3, AllBevelEdges, {5, 5, 5, 5}},
       true,
       BDR_RAISEDINNER | BDR_SUNKENOUTER,
       BF_RECT,
       {2, 2, kW - 2, kH - 2}},
      {kRings[4], true, BDR_SUNKENINNER | BDR_SUNKENOUTER, BF_LEFT | BF_TOP | BF_SOFT, {4, 4, kW, kH}},
      {kRings[5], false, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM | BF_MONO, {0, 0, kW - 2, kH - 2}},
      {kRings[3], true, BDR_RAISEDOUTER, BF_RECT | BF_FLAT, {3, 3, kW - 3, kH - 3}},
      {kRings[1], true, 0, 0, {0, 0, kW, kH}},
  };
  Scene s(2, kW, kH);
  s.tree->Colors.SetColor(TTLColors::BorderColor, kRing);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(k.ring.kind) << " border " << k.ring.border);
    s.tree->SetCtl3D(k.ctl3d);
    Apply(*s.tree, k.ring);
    const auto got = PrintWindow(s.Wnd());

    testkit::Capture ref(kW, kH);
    RECT all{0, 0, kW, kH};
    // Without a bevel the reference starts with the border alone.
    if (k.ring.kind != bkNone) ::DrawEdge(ref.DC(), &all, k.style, k.flags);
    const int b = k.ring.border;
    const RECT& in = k.bevelInside;
    HBRUSH ring = ::CreateSolidBrush(kRing);
    // Four strips of the border's width just inside the bevel. They overlap in the corners, which
    // does no harm with one colour, and with a border of 0 they are empty and paint nothing.
    const RECT strips[] = {{in.left, in.top, in.right, in.top + b},
                           {in.left, in.bottom - b, in.right, in.bottom},
                           {in.left, in.top, in.left + b, in.bottom},
                           {in.right - b, in.top, in.right, in.bottom}};
    for (const RECT& r : strips) ::FillRect(ref.DC(), &r, ring);
    ::DeleteObject(ring);
    const auto want = ref.Read();

    const RECT client{k.ring.insets.left, k.ring.insets.top, kW - k.ring.insets.right, kH - k.ring.insets.bottom};
    int compared = 0, wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The capture holds no client painting, so only the ring is compared.
        if (x >= client.left && x < client.right && y >= client.top && y < client.bottom) continue;
        ++compared;
        if (got.At(x, y) != want.At(x, y) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got.At(x, y) << " want " << want.At(x, y);
      }
    EXPECT_EQ(wrong, 0);
    // Guards against a comparison that passes because it looked at no pixels.
    EXPECT_EQ(compared > 0, k.ring.insets.left + k.ring.insets.top > 0);
    testkit::KeepOnFailure(got, "bevel_ring");
  }
}

TEST(TreeBevel, HeaderBandSitsInsideTheRing) {
  Scene s(2, kW, kH);
  s.tree->Colors.SetColor(TTLColors::BorderColor, kRing);
  auto& h = s.tree->Header();
  h.SetHeight(20);
  h.SetStyle(hsXPStyle);
  h.SetOptions(h.Options() | hoVisible);
  Apply(*s.tree, kRings[4]);  // insets 5, 5, 1, 1
  // The band is given in window coordinates: it starts inside the ring at 5 and is 20 high, hence
  // 25. The client starts below it, so its top inset is 25 as well.
  EXPECT_TRUE(SameRect(s.tree->HeaderRect(), RECT{5, 5, kW - 1, 25}));
  EXPECT_TRUE(SameRect(ClientInsets(s.Wnd()), RECT{5, 25, 1, 1}));
  const auto p = PrintWindow(s.Wnd());
  // The bevel fills rows 0 to 3, which leaves row 4 for the border.
  EXPECT_EQ(p.At(100, 4), kRing);                // border ring above the band
  EXPECT_EQ(p.At(100, 10), RGB(235, 234, 219));  // the band's face
  EXPECT_EQ(p.At(4, 10), kRing);                 // ring left of the band
  EXPECT_EQ(p.At(kW - 1, 10), kRing);            // right: border only, no bevel
  // Hit testing follows the band to its new place.
  RECT w;
  ::GetWindowRect(s.Wnd(), &w);
  // The band belongs to the non-client area and answers HTBORDER; 30 pixels down lies below its
  // end at 25 and is client.
  EXPECT_EQ(::SendMessageW(s.Wnd(), WM_NCHITTEST, 0, MAKELPARAM(w.left + 100, w.top + 10)), HTBORDER);
  EXPECT_EQ(::SendMessageW(s.Wnd(), WM_NCHITTEST, 0, MAKELPARAM(w.left + 100, w.top + 30)), HTCLIENT);
  testkit::KeepOnFailure(p, "bevel_header");
}

// With an auto-resized band in a bevel, only the last cell loses its right
// edge lines.
TEST(TreeBevel, LastHeaderCellLosesItsRightEdgeOnlyWithABevel) {
  Scene s(2, kW, kH);
  auto& h = s.tree->Header();
  h.SetHeight(20);
  h.SetStyle(hsXPStyle);
  h.SetOptions(h.Options() | hoVisible | hoAutoResize);
  // Samples one pixel in each of the two columns, two pixels in from the right edge and 8 below
  // the band's top. The band is read afresh on each call because the bevel moves it and
  // auto-resize changes the column bounds.
  auto edgePixels = [&] {
    const RECT band = s.tree->HeaderRect();
    const auto p = PrintWindow(s.Wnd());
    int l0, r0, l1, r1;
    h.Columns().GetColumnBounds(0, l0, r0);
    h.Columns().GetColumnBounds(1, l1, r1);
    const int y = band.top + 8;
    return std::make_pair(p.At(band.left + r0 - 2, y), p.At(band.left + r1 - 2, y));
  };
  const COLORREF edge = RGB(199, 197, 178);
  auto plain = edgePixels();
  EXPECT_EQ(plain.first, edge);
  EXPECT_EQ(plain.second, edge);
  // Only the kind changes, so the cuts, width and edges are those the tree already had.
  s.tree->SetBevelKind(bkTile);
  auto bevelled = edgePixels();
  EXPECT_EQ(bevelled.first, edge);
  // The first column keeps its line, which shows that the change is confined to the last cell.
  EXPECT_NE(bevelled.second, edge);
}
