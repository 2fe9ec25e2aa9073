/*
 * Draws the tree's check images, utility glyphs and panning cursors with GDI and hands out their
 * handles. The image lists are built one by one when first asked for and kept in Unit(); the
 * panning cursors are drawn all together by Panning(). Both holders are static and destroy what
 * they own at the end of the program, so callers borrow the handles and must not free them.
 * DrawGlyph and BuildSystemSet have to keep to the same order of 25 images. InitializeTreeUnit
 * stands apart and registers the two splitter cursors.
 */
#include "treeview/win/tree_resources.h"

#include <array>
#include <cmath>
#include <cwchar>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "framework/controls.h"
#include "framework/gdi_handles.h"

namespace treeview {

namespace {

// ImageList_AddMasked turns this colour transparent, so a drawn glyph must not use it for its own
// pixels.
constexpr COLORREF kMask = RGB(255, 0, 255);

// The frame colour draws the outline, face fills it, and mark draws the tick, dot or block.
// Pressed glyphs borrow disabledFace but keep the normal mark.
struct Look {
  COLORREF frame, face, mark, hotFace, disabledFace, disabledMark;
  bool tick;  // a tick instead of a cross-free check mark shape
  bool flat;  // one-pixel frame without the 3-D edge
};

// A kind without a case of its own gets the light look of the default branch.
Look LookOf(TCheckImageKind kind) {
  switch (kind) {
    case ckDarkCheck:
      return {RGB(64, 64, 64),    RGB(224, 224, 224), RGB(0, 0, 0), RGB(240, 240, 240),
              RGB(192, 192, 192), RGB(128, 128, 128), false,        false};
    case ckLightTick:
      return {RGB(128, 128, 128), RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 248, 220),
              RGB(224, 224, 224), RGB(128, 128, 128), true,         false};
    case ckDarkTick:
      return {RGB(64, 64, 64),    RGB(224, 224, 224), RGB(0, 0, 0), RGB(240, 240, 240),
              RGB(192, 192, 192), RGB(128, 128, 128), true,         false};
    case ckFlat:
      return {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255),
              RGB(224, 224, 224), RGB(128, 128, 128), false,        true};
    case ckXP:
      return {RGB(28, 81, 128),
              RGB(244, 244, 240),
              RGB(33, 161, 33),
              RGB(255, 240, 207),
              RGB(240, 240, 234),
              RGB(202, 200, 187),
              true,
              true};
    default:
      return {RGB(128, 128, 128), RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 248, 220),
              RGB(224, 224, 224), RGB(128, 128, 128), false,        false};
  }
}

void Fill(HDC dc, RECT r, COLORREF c) {
  fw::BrushHandle b(::CreateSolidBrush(c));
  ::FillRect(dc, &r, b.Get());
}

// One glyph of the 25-image layout into the 16 x 16 cell at x.
void DrawGlyph(HDC dc, int x, int index, const Look& look) {
  // Image 0 means no check image: the cell keeps the mask colour and becomes wholly transparent.
  if (index == 0) return;
  // Images 1 to 8 are radio buttons, set from 5 on; 9 to 12 are empty boxes, 13 to 16 checked, 17
  // to 20 mixed, and 21 to 24 push buttons. Each group of four runs through the states, so 15 is a
  // checked box with (15 - 1) % 4 = 2, pressed.
  const bool radio = index <= 8;
  const bool button = index >= 21;
  const int state = (index - 1) % 4;  // normal, hot, pressed, disabled
  const bool disabled = state == 3;
  const COLORREF face = disabled     ? look.disabledFace
                        : state == 1 ? look.hotFace
                        : state == 2 ? look.disabledFace
                                     : look.face;
  const COLORREF mark = disabled ? look.disabledMark : look.mark;
  // Twelve pixels square, which leaves a margin of two on each side of the cell.
  RECT box{x + 2, 2, x + 14, 14};
  if (button) {
    Fill(dc, box, face);
    RECT edge = box;
    ::DrawEdge(dc, &edge, state == 2 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    return;
  }
  fw::PenHandle pen(::CreatePen(PS_SOLID, 1, look.frame));
  fw::BrushHandle brush(::CreateSolidBrush(face));
  // The guards are declared after the pen and brush, so they end first: GDI objects should be out
  // of the DC before they are deleted.
  fw::SelectGuard p(dc, pen.Get());
  fw::SelectGuard b(dc, brush.Get());
  if (radio) {
    ::Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (index >= 5) {
      fw::BrushHandle dot(::CreateSolidBrush(mark));
      fw::SelectGuard d(dc, dot.Get());
      ::Ellipse(dc, x + 5, 5, x + 11, 11);
    }
    return;
  }
  ::Rectangle(dc, box.left, box.top, box.right, box.bottom);
  // A dark line inside the left and top edges makes the box look sunken.
  if (!look.flat) {
    fw::PenHandle inner(::CreatePen(PS_SOLID, 1, RGB(64, 64, 64)));
    fw::SelectGuard i(dc, inner.Get());
    ::MoveToEx(dc, box.left + 1, box.bottom - 2, nullptr);
    ::LineTo(dc, box.left + 1, box.top + 1);
    ::LineTo(dc, box.right - 1, box.top + 1);
  }
  const bool checked = index >= 13 && index <= 16;
  const bool mixed = index >= 17 && index <= 20;
  if (checked) {
    fw::PenHandle m(::CreatePen(PS_SOLID, 1, mark));
    fw::SelectGuard s(dc, m.Get());
    // A tick of three pixel rows; the "tick" looks lean it further.
    const int lift = look.tick ? 1 : 0;
    // Three copies of one bent line, each a pixel lower, give the stroke its thickness. They start
    // at rows 7, 8 and 9, or one row higher in the tick looks.
    for (int k = 0; k < 3; ++k) {
      ::MoveToEx(dc, x + 4, 7 + k - lift, nullptr);
      ::LineTo(dc, x + 6, 9 + k - lift);
      ::LineTo(dc, x + 11, 4 + k - lift);
    }
  } else if (mixed) {
    // The mixed state is a solid block of 6 x 6 pixels in the middle of the box.
    Fill(dc, {x + 5, 5, x + 11, 11}, mark);
  }
}

// Draws all glyphs side by side in one strip of 400 x 16 and adds it in one go. The list cuts it
// into cells of its image width, so a glyph's cell number is its image index.
HIMAGELIST BuildDrawnSet(TCheckImageKind kind) {
  const Look look = LookOf(kind);
  HIMAGELIST list = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 25, 0);
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  // Made compatible with the screen, not with the memory DC: a new memory DC holds a monochrome
  // bitmap, and the strip would lose its colours.
  fw::BitmapHandle strip(::CreateCompatibleBitmap(screen.Get(), 16 * 25, 16));
  {
    // The block takes the strip out of the DC before ImageList_AddMasked gets it.
    fw::SelectGuard sel(dc.Get(), strip.Get());
    Fill(dc.Get(), {0, 0, 16 * 25, 16}, kMask);
    for (int i = 0; i < 25; ++i) DrawGlyph(dc.Get(), i * 16, i, look);
  }
  ::ImageList_AddMasked(list, strip.Get(), kMask);
  return list;
}

// The platform's own frame controls, 3-D or flat, 25 images in the layout.
HIMAGELIST BuildSystemSet(bool flat) {
  // The cells follow the system's menu check size plus 3 px, so they differ between systems: a 15
  // px mark gives cells of 18.
  const int w = ::GetSystemMetrics(SM_CXMENUCHECK) + 3, h = ::GetSystemMetrics(SM_CYMENUCHECK) + 3;
  HIMAGELIST list = ::ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 25, 0);
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  fw::BitmapHandle strip(::CreateCompatibleBitmap(screen.Get(), w * 25, h));
  {
    fw::SelectGuard sel(dc.Get(), strip.Get());
    const COLORREF red = RGB(255, 0, 0);
    Fill(dc.Get(), {0, 0, w * 25, h}, red);
    // The counter runs one behind the image index, since cell 0 stays empty. At i = 17 cell 18 is
    // drawn: 17 % 4 = 1 makes it hot, and the checked three-state style makes it mixed.
    for (int i = 0; i < 20; ++i) {
      UINT state = (i % 4 == 1) ? DFCS_HOT : (i % 4 == 2) ? DFCS_PUSHED : (i % 4 == 3) ? DFCS_INACTIVE : 0;
      // Covers the set radio buttons, the checked boxes and the mixed boxes. A three-state box
      // needs the checked flag too, or it would look empty.
      if ((i >= 4 && i <= 7) || i >= 12) state |= DFCS_CHECKED;
      state |= i <= 7 ? DFCS_BUTTONRADIO : i >= 16 ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK;
      if (flat) state |= DFCS_FLAT;
      RECT r{(i + 1) * w + 1, 2, (i + 1) * w + w - 2, h - 1};
      ::DrawFrameControl(dc.Get(), &r, DFC_BUTTON, state);
    }
    Look look = LookOf(flat ? ckFlat : ckDarkCheck);
    for (int i = 21; i < 25; ++i) {
      // Centre a 16 x 16 push-button glyph in the larger cell.
      const int ox = i * w + (w - 16) / 2;
      ::SetViewportOrgEx(dc.Get(), 0, (h - 16) / 2, nullptr);
      // DrawGlyph takes a column but draws at fixed rows, so the vertical centring comes from
      // moving the viewport origin, which is put back after each glyph.
      DrawGlyph(dc.Get(), ox, i, look);
      ::SetViewportOrgEx(dc.Get(), 0, 0, nullptr);
    }
    ::ImageList_AddMasked(list, strip.Get(), red);
  }
  return list;
}

// The nine utility glyphs, drawn in code into one strip.
HIMAGELIST BuildUtilitySet() {
  // Cells 0 and 1 hold the drop marks for the left and right side, 2 and 3 the classic sort glyphs
  // pointing down and up, 4 and 5 the styled ones in the same order, and 6 to 8 the hot strip.
  HIMAGELIST list = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 9, 0);
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  fw::BitmapHandle strip(::CreateCompatibleBitmap(screen.Get(), 16 * 9, 16));
  {
    HDC d = dc.Get();
    fw::SelectGuard sel(d, strip.Get());
    Fill(d, {0, 0, 16 * 9, 16}, kMask);
    // Points are given relative to the cell and shifted by x. Pen and brush share the colour, so
    // the outline belongs to the shape.
    auto polygon = [&](int x, COLORREF c, std::initializer_list<POINT> pts) {
      fw::BrushHandle b(::CreateSolidBrush(c));
      fw::PenHandle p(::CreatePen(PS_SOLID, 1, c));
      fw::SelectGuard sb(d, b.Get());
      fw::SelectGuard sp(d, p.Get());
      // Room for eight points; a longer list would write past the end.
      POINT buf[8];
      int n = 0;
      for (POINT q : pts) buf[n++] = {q.x + x, q.y};
      ::Polygon(d, buf, n);
    };
    // Drop marks: a bar on the side the column will land with arrow heads
    // pointing at it.
    const COLORREF mark = RGB(0, 0, 160);
    Fill(d, {0, 0, 2, 16}, mark);
    polygon(0, mark, {{2, 3}, {6, 0}, {2, 0}});
    polygon(0, mark, {{2, 12}, {6, 15}, {2, 15}});
    Fill(d, {16 + 14, 0, 16 + 16, 16}, mark);
    polygon(16, mark, {{13, 3}, {9, 0}, {13, 0}});
    polygon(16, mark, {{13, 12}, {9, 15}, {13, 15}});
    // Sort glyphs: classic filled triangles, styled flat chevrons.
    const COLORREF shadow = RGB(96, 96, 96), styled = RGB(140, 150, 165);
    polygon(2 * 16, shadow, {{4, 6}, {12, 6}, {8, 10}});
    polygon(3 * 16, shadow, {{4, 10}, {12, 10}, {8, 6}});
    polygon(4 * 16, styled, {{3, 6}, {13, 6}, {8, 9}});
    polygon(5 * 16, styled, {{3, 9}, {13, 9}, {8, 6}});
    // The hot strip, three rows high, with softened outer ends.
    const COLORREF orange = RGB(248, 169, 0), soft = RGB(252, 210, 120);
    // One bar across three cells. Only the first column of cell 6 and the last of cell 8 are
    // softened, so cell 7 is plain from edge to edge. Below the third row the cells stay
    // transparent.
    Fill(d, {6 * 16, 0, 9 * 16, 3}, orange);
    Fill(d, {6 * 16, 0, 6 * 16 + 1, 3}, soft);
    Fill(d, {9 * 16 - 1, 0, 9 * 16, 3}, soft);
  }
  ::ImageList_AddMasked(list, strip.Get(), kMask);
  return list;
}

// Owns the image lists; a null entry is one not built yet.
struct UnitState {
  // Indexed by TCheckImageKind. A new kind that TreeCheckImageSet lets through needs its place
  // here.
  std::array<HIMAGELIST, 10> sets{};
  HIMAGELIST utility = nullptr;
  ~UnitState() {
    for (HIMAGELIST l : sets)
      if (l) ::ImageList_Destroy(l);
    if (utility) ::ImageList_Destroy(utility);
  }
};

// A static inside the function is constructed at the first call, so it does not depend on the
// start-up order of other files.
UnitState& Unit() {
  static UnitState state;
  return state;
}

std::once_flag cursorsOnce;

// ---- Panning cursors

constexpr int kCursorSize = 32;
// Rests on pcMoveSW being the last panning cursor and on the values running from 0 without gaps.
constexpr int kPanningCursorCount = pcMoveSW + 1;

// The arrows of a cursor as unit steps (x right, y down).
struct Arrow {
  int dx, dy;
};

// A value outside the enumeration gives no arrows, and the cursor is then just the centre dot.
std::vector<Arrow> ArrowsOf(TPanningCursor c) {
  switch (c) {
    case pcMoveAll: return {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    case pcMoveNS: return {{0, -1}, {0, 1}};
    case pcMoveEW: return {{1, 0}, {-1, 0}};
    case pcMoveN: return {{0, -1}};
    case pcMoveS: return {{0, 1}};
    case pcMoveE: return {{1, 0}};
    case pcMoveW: return {{-1, 0}};
    case pcMoveNE: return {{1, -1}};
    case pcMoveNW: return {{-1, -1}};
    case pcMoveSE: return {{1, 1}};
    case pcMoveSW: return {{-1, 1}};
  }
  return {};
}

bool InTriangle(double px, double py, const double (&t)[3][2]) {
  // The cross product tells by its sign on which side of the edge from a to b the point lies.
  auto side = [&](int a, int b) { return (t[b][0] - t[a][0]) * (py - t[a][1]) - (t[b][1] - t[a][1]) * (px - t[a][0]); };
  const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
  // Inside means the same side of all three edges. Either sign will do, so the corners may run in
  // either direction; a zero counts as inside, so the edges belong to the triangle.
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// A black shape (centre dot and arrow heads) with a one-pixel white rim on a
// transparent ground, as monochrome AND and XOR masks; the hot spot is the
// centre, where the panning origin lies.
HCURSOR DrawPanningCursor(TPanningCursor c) {
  constexpr double kCentre = kCursorSize / 2.0;
  bool ink[kCursorSize][kCursorSize] = {};
  for (int y = 0; y < kCursorSize; ++y)
    for (int x = 0; x < kCursorSize; ++x) {
      // Taken at the pixel's middle: columns 15 and 16 give -0.5 and 0.5, which keeps the shape
      // symmetric about the centre.
      const double px = x + 0.5 - kCentre, py = y + 0.5 - kCentre;
      if (px * px + py * py <= 2.6 * 2.6) ink[y][x] = true;
    }
  for (Arrow a : ArrowsOf(c)) {
    // Scaled to length 1, so that diagonal arrows reach no further than straight ones.
    const double len = std::sqrt(double(a.dx * a.dx + a.dy * a.dy));
    const double ux = a.dx / len, uy = a.dy / len;
    // The tip lies 13 px from the centre, the base 6 px, with 5 px to each side. For north, (0,
    // -1), that gives (0, -13), (5, -6) and (-5, -6).
    const double tri[3][2] = {
        {ux * 13, uy * 13}, {ux * 6 - uy * 5, uy * 6 + ux * 5}, {ux * 6 + uy * 5, uy * 6 - ux * 5}};
    for (int y = 0; y < kCursorSize; ++y)
      for (int x = 0; x < kCursorSize; ++x)
        if (InTriangle(x + 0.5 - kCentre, y + 0.5 - kCentre, tri)) ink[y][x] = true;
  }
  // Rows of 32 pixels are 4 bytes, already word-aligned; AND mask on top,
  // XOR mask below. AND 1 keeps the screen; AND 0 with XOR 1 is white.
  constexpr int kStride = kCursorSize / 8;
  std::array<BYTE, kStride * kCursorSize * 2> bits{};
  // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in the row's second byte.
  auto set = [&](int row, int x) { bits[row * kStride + x / 8] |= BYTE(0x80 >> (x % 8)); };
  for (int y = 0; y < kCursorSize; ++y)
    for (int x = 0; x < kCursorSize; ++x) {
      // Left at 0 in both masks, which shows as black.
      if (ink[y][x]) continue;
      bool rim = false;
      // A pixel belongs to the rim when one of its eight neighbours is ink. The bounds are tested
      // before the array is read, since pixels at the border have neighbours outside it.
      for (int ny = y - 1; ny <= y + 1 && !rim; ++ny)
        for (int nx = x - 1; nx <= x + 1 && !rim; ++nx)
          rim = ny >= 0 && nx >= 0 && ny < kCursorSize && nx < kCursorSize && ink[ny][nx];
      if (rim)
        set(kCursorSize + y, x);
      else
        set(y, x);
    }
  // Twice the cursor's height, because without a colour bitmap the mask carries the AND and the
  // XOR half together.
  fw::BitmapHandle mask(::CreateBitmap(kCursorSize, kCursorSize * 2, 1, 1, bits.data()));
  if (!mask.Get()) return nullptr;
  ICONINFO info{};
  // FALSE asks for a cursor; for an icon the hot spot would be ignored.
  info.fIcon = FALSE;
  info.xHotspot = kCursorSize / 2;
  info.yHotspot = kCursorSize / 2;
  // CreateIconIndirect copies the bitmap, so the mask may be deleted on return.
  info.hbmMask = mask.Get();
  return ::CreateIconIndirect(&info);
}

// Draws every cursor at once and destroys them at the end. A cursor that could not be made stays
// null and is skipped there.
struct PanningCursors {
  std::array<HCURSOR, kPanningCursorCount> handles{};
  PanningCursors() {
    for (int i = 0; i < kPanningCursorCount; ++i) handles[i] = DrawPanningCursor(static_cast<TPanningCursor>(i));
  }
  ~PanningCursors() {
    for (HCURSOR h : handles)
      if (h) ::DestroyCursor(h);
  }
};

PanningCursors& Panning() {
  static PanningCursors cursors;
  return cursors;
}

}  // namespace

// May be called repeatedly; only the first call registers the cursors. They are shared system
// cursors and are not destroyed here.
void InitializeTreeUnit() {
  std::call_once(cursorsOnce, [] {
    Screen().SetCursorHandle(crTLHeaderSplit, ::LoadCursorW(nullptr, IDC_SIZEWE));
    Screen().SetCursorHandle(crTLVertSplit, ::LoadCursorW(nullptr, IDC_SIZENS));
  });
}

HIMAGELIST TreeUtilityImages() {
  HIMAGELIST& slot = Unit().utility;
  // If building fails the slot stays null, and the next call tries again.
  if (!slot) slot = BuildUtilitySet();
  return slot;
}

// Gives null for the kinds that have no set here: custom, system default and values beyond it. The
// test comes before the array access and keeps it within bounds.
HIMAGELIST TreeCheckImageSet(TCheckImageKind Kind) {
  if (Kind == ckCustom || Kind == ckSystemDefault || Kind > ckSystemDefault) return nullptr;
  HIMAGELIST& slot = Unit().sets[Kind];
  if (!slot)
    slot = Kind == ckSystem ? BuildSystemSet(false) : Kind == ckSystemFlat ? BuildSystemSet(true) : BuildDrawnSet(Kind);
  return slot;
}

// TreePanningCursorNamed searches through these names, so a changed name changes the lookup with
// it.
const wchar_t* PanningCursorName(TPanningCursor Which) {
  switch (Which) {
    case pcMoveAll: return L"TL_MOVEALL";
    case pcMoveNS: return L"TL_MOVENS";
    case pcMoveEW: return L"TL_MOVEEW";
    case pcMoveN: return L"TL_MOVEN";
    case pcMoveS: return L"TL_MOVES";
    case pcMoveE: return L"TL_MOVEE";
    case pcMoveW: return L"TL_MOVEW";
    case pcMoveNE: return L"TL_MOVENE";
    case pcMoveNW: return L"TL_MOVENW";
    case pcMoveSE: return L"TL_MOVESE";
    case pcMoveSW: return L"TL_MOVESW";
  }
  return L"";
}

HCURSOR TreePanningCursor(TPanningCursor Which) {
  const int i = static_cast<int>(Which);
  // Null for a value past the last cursor, and also when that cursor could not be created.
  return i < kPanningCursorCount ? Panning().handles[i] : nullptr;
}

HCURSOR TreePanningCursorNamed(const wchar_t* Name) {
  if (!Name) return nullptr;
  // The comparison is exact, including case. The cursors are drawn only once a name matches, so an
  // unknown name costs no drawing.
  for (int i = 0; i < kPanningCursorCount; ++i)
    if (std::wcscmp(Name, PanningCursorName(static_cast<TPanningCursor>(i))) == 0) return Panning().handles[i];
  return nullptr;
}

}  // namespace treeview
