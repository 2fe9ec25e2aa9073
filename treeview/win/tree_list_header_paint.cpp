// The tree control's header band: the columns' faces (classic, flat, or
// the XP look) with their captions, glyphs, sort marks and check boxes.
#include <algorithm>

#include "framework/gdi_handles.h"
#include "treeview/core/caption_layout.h"
#include "treeview/core/text_fit.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_paint_helpers.h"
#include "treeview/win/tree_resources.h"
#include "treeview/win/tree_theme.h"

namespace treeview {

using tree_paint::ImageListHeight;
using tree_paint::ImageListWidth;
using tree_paint::RightEdge;

// ---- Header painting

namespace {

void FillColor(HDC dc, const RECT& r, COLORREF c) {
  fw::BrushHandle b(::CreateSolidBrush(c));
  ::FillRect(dc, &r, b.Get());
}

// Joins the points with a one-pixel pen. LineTo leaves out the end point, so a line to x = right
// stops at right - 1. The list must hold at least one point.
void Line(HDC dc, COLORREF c, std::initializer_list<POINT> pts) {
  fw::PenHandle pen(::CreatePen(PS_SOLID, 1, c));
  // Declared after the pen, so the pen is deselected before it is deleted.
  fw::SelectGuard s(dc, pen.Get());
  auto it = pts.begin();
  ::MoveToEx(dc, it->x, it->y, nullptr);
  for (++it; it != pts.end(); ++it) ::LineTo(dc, it->x, it->y);
}

// The orange strip of a hot cell, three rows at the bottom, from the
// utility pieces: left, middles while they fit, right.
void DrawHotStrip(HDC dc, const RECT& r) {
  HIMAGELIST u = TreeUtilityImages();
  const int y = r.bottom - 3, width = r.right - r.left;
  // Two end pieces of 16 pixels need 32. In a narrower cell they overlap, so the right one is
  // drawn first and the left one, cut to half the width, over it.
  if (width > 32) {
    ::ImageList_DrawEx(u, kUtilityHotLeft, dc, r.left, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    for (int x = r.left + 16; x + 16 < r.right - 16; x += 16)
      ::ImageList_DrawEx(u, kUtilityHotMiddle, dc, x, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    ::ImageList_DrawEx(u, kUtilityHotRight, dc, r.right - 16, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  } else {
    ::ImageList_DrawEx(u, kUtilityHotRight, dc, r.right - 16, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    ::ImageList_DrawEx(u, kUtilityHotLeft, dc, r.left, y, width / 2, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  }
}

// Pressed wins over hot: it changes the fill and returns after its own frame, without a right edge
// or bottom lines.
void DrawXPItem(HDC dc, const RECT& r, bool hot, bool pressed, bool rightEdge) {
  FillColor(dc, r, pressed ? RGB(222, 223, 216) : hot ? RGB(250, 248, 243) : RGB(235, 234, 219));
  if (pressed) {
    Line(dc, RGB(165, 165, 151),
         {{r.left, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}});
    Line(dc, RGB(193, 194, 184), {{r.left + 1, r.bottom - 2}, {r.left + 1, r.top}, {r.right - 1, r.top}});
    Line(dc, RGB(208, 209, 201), {{r.left + 2, r.bottom - 2}, {r.left + 2, r.top + 1}, {r.right - 1, r.top + 1}});
    return;
  }
  // A dark and a light line side by side make the separator. It stops short of the top and bottom:
  // in a cell of height 20 it covers rows 3 to 14.
  if (rightEdge) {
    Line(dc, RGB(199, 197, 178), {{r.right - 2, r.top + 3}, {r.right - 2, r.bottom - 5}});
    Line(dc, RGB(255, 255, 255), {{r.right - 1, r.top + 3}, {r.right - 1, r.bottom - 5}});
  }
  // The hot strip takes the three rows that the shaded bottom lines would fill.
  if (hot) {
    DrawHotStrip(dc, r);
    return;
  }
  Line(dc, RGB(224, 222, 207), {{r.left, r.bottom - 3}, {r.right, r.bottom - 3}});
  Line(dc, RGB(213, 210, 195), {{r.left, r.bottom - 2}, {r.right, r.bottom - 2}});
  Line(dc, RGB(203, 199, 184), {{r.left, r.bottom - 1}, {r.right, r.bottom - 1}});
}

}  // namespace

// What one paint of the header band keeps for each of its columns.
struct TTreeListControl::HeaderPass {
  HDC DC = nullptr;
  // Neither this pointer nor Theme is owned: both refer to objects in DrawHeader, so a pass is
  // valid only during that call.
  TCanvas* Canvas = nullptr;
  RECT Target{};
  treetheme::ThemeData* Theme = nullptr;
  // Says that the tree uses themes, not that Theme is set: the theme data may have failed to open.
  // The caption colour and the sort glyph follow this flag, the faces follow Theme.
  bool Styled = false;
  // OnAdvancedHeaderDraw paints the parts OnHeaderDrawQueryElements asks
  // for; OnHeaderDraw paints owner-drawn columns whole.
  bool Advanced = false;
  bool Simple = false;
};

// Paints the band into a bitmap and copies it over in one go, so no half-drawn state is seen. The
// backdrop comes first, then the visible columns from left to right. An empty target paints
// nothing.
void TTreeListControl::DrawHeader(HDC DC, const RECT& TargetRect, int HorizontalOffset) {
  if (TargetRect.right <= TargetRect.left || TargetRect.bottom <= TargetRect.top) return;
  auto& cols = header_->Columns();
  const int bw = std::max<int>(headerRect_.right, TargetRect.right - TargetRect.left);
  // Counted from the band's top and not from the target's, because cells are painted and copied at
  // the same coordinates in both DCs.
  const int bh = std::max<int>(headerRect_.bottom, TargetRect.bottom);
  fw::MemDCHandle mem(::CreateCompatibleDC(DC));
  fw::BitmapHandle bm(::CreateCompatibleBitmap(DC, bw, bh));
  // Declared after the bitmap and the DC, so the bitmap is deselected before either is deleted.
  fw::SelectGuard selBm(mem.Get(), bm.Get());
  HDC dc = mem.Get();
  TCanvas canvas(dc);
  canvas.Font().SetName(header_->Font.Name);
  canvas.Font().SetHeight(header_->Font.Height);
  canvas.Font().SetColor(header_->Font.Color);
  HeaderPass pass;
  pass.DC = dc;
  pass.Canvas = &canvas;
  pass.Target = TargetRect;
  // Both handlers are needed: one names the parts it wants, the other paints them.
  pass.Advanced = (header_->Options() & hoOwnerDraw) && OnAdvancedHeaderDraw && OnHeaderDrawQueryElements;
  pass.Simple = !pass.Advanced && (header_->Options() & hoOwnerDraw) && OnHeaderDraw;
  pass.Styled = InState(tsUseThemes);
  std::unique_ptr<treetheme::ThemeData> theme;
  if (pass.Styled) {
    theme = std::make_unique<treetheme::ThemeData>(Handle(), L"HEADER");
    // Without usable theme data the painting falls back to the header's own style.
    if (!theme->Valid()) theme.reset();
  }
  pass.Theme = theme.get();
  DrawHeaderBackdrop(pass);
  // A right-to-left tree's columns start at its right-to-left offset.
  int edge =
      TargetRect.left + ((UseRightToLeftAlignment() && header_->HasColumns()) ? ComputeRightToLeftOffset(false) : 0);
  // The right end of the last cell. A cell never starts before it, which keeps scrolled columns
  // from covering the fixed ones.
  int prevRight = TargetRect.left;
  bool offsetApplied = false;
  const TColumnIndex lastVisible = cols.LastVisibleColumn();
  for (TColumnIndex idx : cols.PositionMap()) {
    TTreeListColumn* c = cols.GetItem(idx);
    if (!c->Visible()) continue;
    // The scroll offset enters once, at the first column that is not fixed. Because edge
    // accumulates, all later columns move with it while the fixed ones before it stay.
    if (!c->Fixed() && !offsetApplied) {
      edge += HorizontalOffset;
      offsetApplied = true;
    }
    // Cuts off what has scrolled under the fixed columns. If those end at 50 and the offset is
    // -30, edge is 20 but the cell starts at 50. A column hidden entirely gets an empty cell, as
    // its right end is raised to prevRight.
    RECT cell{prevRight, TargetRect.top, std::max(prevRight, RightEdge(edge, c->Width())), headerRect_.bottom};
    // Matters when edge lies right of the last cell, as it does for the first column after a
    // right-to-left offset.
    cell.left = std::max<LONG>(cell.left, edge);
    edge = RightEdge(edge, c->Width());
    prevRight = cell.right;
    if (cell.right <= TargetRect.left) continue;
    // Cells only move to the right from here on, so the remaining ones are outside the target too.
    if (cell.left >= TargetRect.right) break;
    RECT clip;
    ::IntersectRect(&clip, &cell, &TargetRect);
    // Clipped to the cell and the target, so that long captions or images do not run into a
    // neighbour.
    fw::RegionHandle rgn(::CreateRectRgnIndirect(&clip));
    ::SelectClipRgn(dc, rgn.Get());
    DrawHeaderCell(pass, idx, cell, idx == lastVisible);
    ::SelectClipRgn(dc, nullptr);
  }
  ::BitBlt(DC, TargetRect.left, TargetRect.top, TargetRect.right - TargetRect.left, TargetRect.bottom - TargetRect.top,
           dc, TargetRect.left, TargetRect.top, SRCCOPY);
}

// The band behind the columns: the handler's, the theme's, the XP look or
// the header's colour.
void TTreeListControl::DrawHeaderBackdrop(HeaderPass& Pass) {
  // The info names no column here, which is how a handler tells the band's backdrop from a cell's.
  // If it does not ask for the backdrop, the band is painted as usual.
  if (Pass.Advanced) {
    THeaderPaintInfo info;
    info.PaintCanvas = Pass.Canvas;
    info.ItemRect = Pass.Target;
    THeaderDrawQueryElementsEvent query{info};
    OnHeaderDrawQueryElements(*header_, query);
    if (query.elements & hpBackdrop) {
      TAdvancedHeaderDrawEvent draw{info, hpBackdrop};
      OnAdvancedHeaderDraw(*header_, draw);
      return;
    }
  }
  if (Pass.Theme)
    Pass.Theme->DrawBackground(Pass.DC, treetheme::HP_HEADERITEMRIGHT, treetheme::HIS_NORMAL, Pass.Target);
  else if (header_->Style() == hsXPStyle)
    DrawXPItem(Pass.DC, headerRect_, false, false, false);
  else
    FillColor(Pass.DC, Pass.Target, ColorToRGB(header_->Background()));
}

// One column's cell: its state, its face, then its content (or the owner's
// drawing of it all).
void TTreeListControl::DrawHeaderCell(HeaderPass& Pass, TColumnIndex Index, const RECT& Cell, bool LastVisible) {
  auto& cols = header_->Columns();
  TTreeListColumn* c = cols.GetItem(Index);
  THeaderPaintInfo info;
  info.PaintCanvas = Pass.Canvas;
  info.PaintColumn = c;
  // Hot needs the header's hot tracking and an enabled column; the hot column is followed even
  // where the look is not wanted.
  info.IsHot = Index == cols.HotColumn && (header_->Options() & hoHotTrack) && (c->Options() & coEnabled);
  info.IsPressed = Index == cols.PressedColumn;
  info.IsEnabled = (c->Options() & coEnabled) && Enabled();
  info.ShowImage = (header_->Options() & hoShowImages) && header_->Images() && c->ImageIndex >= 0;
  info.ShowSortMark = Index == header_->SortColumn() && (header_->Options() & hoShowSortGlyphs);
  // The dragged column shows no mark on itself, since a drop there moves nothing.
  if ((c->Options() & coShowDropMark) && Index == cols.DropColumn && Index != cols.DragColumn)
    info.DropMarkSide = cols.DropOnLeft ? dmmLeft : dmmRight;
  // The edge is left out only if all of this holds: buttons that are not thick, auto-resize, a
  // bevel, and the last visible column. The bevel then closes the band on that side.
  info.ShowRightEdge = !(header_->Style() != hsThickButtons && (header_->Options() & hoAutoResize) &&
                         bevelKind_ != bkNone && LastVisible);
  info.ItemRect = Cell;
  // Stays 0 without the advanced handler, so the face and the content paint all parts themselves.
  THeaderPaintElements req = 0;
  if (Pass.Advanced) {
    THeaderDrawQueryElementsEvent query{info};
    OnHeaderDrawQueryElements(*header_, query);
    req = query.elements;
  }
  // An owner-drawn column is left to its handler entirely: neither face nor content follows.
  if (Pass.Simple && c->Style == vsOwnerDraw) {
    THeaderDrawEvent draw{*Pass.Canvas, c, Cell, info.IsHot, info.IsPressed, info.DropMarkSide};
    OnHeaderDraw(*header_, draw);
    return;
  }
  DrawHeaderCellFace(Pass, info, req);
  DrawHeaderCellContent(Pass, info, req);
}

// The cell's face: the handler's backdrop, the theme's item, the XP look
// or an edge in the header's style.
void TTreeListControl::DrawHeaderCellFace(HeaderPass& Pass, THeaderPaintInfo& Info, THeaderPaintElements Req) {
  HDC dc = Pass.DC;
  const RECT cell = Info.ItemRect;
  if (Req & hpBackdrop) {
    TAdvancedHeaderDrawEvent draw{Info, hpBackdrop};
    OnAdvancedHeaderDraw(*header_, draw);
  } else if (Pass.Theme) {
    Pass.Theme->DrawBackground(dc, treetheme::HP_HEADERITEM,
                               Info.IsPressed ? treetheme::HIS_PRESSED
                               : Info.IsHot   ? treetheme::HIS_HOT
                                              : treetheme::HIS_NORMAL,
                               cell);
  } else if (header_->Style() == hsXPStyle) {
    DrawXPItem(dc, cell, Info.IsHot, Info.IsPressed, Info.ShowRightEdge);
  } else {
    // A copy, because DrawEdge may shrink the rectangle it is given.
    RECT e = cell;
    UINT edgeKind = header_->Style() == hsThickButtons ? EDGE_RAISED : BDR_RAISEDINNER;
    UINT flags = header_->Style() == hsThickButtons ? 0x380B : header_->Style() == hsPlates ? 0x380F : 0x280B;
    // The pressed look has its own set of flags and does not consult ShowRightEdge.
    if (Info.IsPressed) {
      edgeKind = header_->Style() == hsThickButtons ? EDGE_RAISED : BDR_SUNKENOUTER;
      flags = header_->Style() == hsThickButtons ? 0x780F : 0x280F;
    } else if (Info.ShowRightEdge) {
      flags |= BF_RIGHT;
    }
    ::DrawEdge(dc, &e, edgeKind, flags);
  }
}

// The cell's image (or check box), caption, sort mark and drop mark where
// the caption layout puts them, each unless the advanced handler paints
// it, which then runs for the parts it asked for.
void TTreeListControl::DrawHeaderCellContent(HeaderPass& Pass, THeaderPaintInfo& info, THeaderPaintElements req) {
  HDC dc = Pass.DC;
  TCanvas& canvas = *Pass.Canvas;
  TTreeListColumn* c = info.PaintColumn;
  const RECT& cell = info.ItemRect;
  const RECT& TargetRect = Pass.Target;
  const bool styled = Pass.Styled;
  const bool advanced = Pass.Advanced;
  // Two pixels on each side stay free for the edge drawn by the face.
  RECT inner = cell;
  ::InflateRect(&inner, -2, -2);
  TCaptionLayoutInput in;
  in.Cell = {inner.left, inner.top, inner.right, inner.bottom};
  in.HasText = !c->Text().empty();
  if (in.HasText) {
    const SIZE s = canvas.TextExtent(c->Text());
    in.TextWidth = s.cx;
    in.TextHeight = s.cy;
  }
  in.ShowSortMark = info.ShowSortMark;
  // A check box column shows the tree's check image instead of its own.
  HIMAGELIST glyphList = nullptr;
  int glyphIndex = -1;
  // Also required for check boxes: without header images, or with an image index below 0, the
  // column shows no box.
  if (info.ShowImage) {
    if (c->CheckBox) {
      glyphList = CheckImages();
      glyphIndex = CheckImageIndex(c->CheckType, c->CheckState, info.IsEnabled, false);
    } else {
      glyphList = header_->Images()->Handle();
      glyphIndex = c->ImageIndex;
    }
    // Without an image list the layout reserves no room for an image.
    in.ShowImage = glyphList != nullptr;
    in.ImageWidth = ImageListWidth(glyphList);
    in.ImageHeight = ImageListHeight(glyphList);
  }
  in.Layout = c->Layout;
  in.Alignment = c->GetCaptionAlignment();
  in.RightToLeft = c->IsRightToLeftText();
  in.Margin = c->Margin();
  in.Spacing = c->Spacing;
  const TCaptionLayout lay = ComputeCaptionLayout(in);
  // A pressed cell moves its caption, image and sort mark by one pixel right and down.
  const int shift = info.IsPressed ? 1 : 0;
  RECT text{lay.TextBounds.Left + shift, lay.TextBounds.Top + shift, lay.TextBounds.Right + shift,
            lay.TextBounds.Bottom + shift};
  info.TextRect = text;
  // The image test below compares this x with the image's right end. An image at 10 that is 16
  // wide ends at 26, so a sort mark at 20 suppresses it and one at 30 does not. Right-to-left
  // columns skip the comparison.
  info.SortMarkPoint = {lay.SortX + shift, lay.SortY + shift};
  info.ImagePoint = {lay.ImageX + shift, lay.ImageY + shift};
  info.GlyphPainted = false;
  // Cleared before each paint, so that ProcessHeaderClick finds no glyph where none was drawn this
  // time.
  c->GlyphPainted = false;
  // The image gives way to a sort glyph that would cover it.
  if (in.ShowImage && glyphIndex >= 0 && !(req & hpImage) &&
      (!info.ShowSortMark || c->IsRightToLeftText() || info.SortMarkPoint.x >= info.ImagePoint.x + in.ImageWidth)) {
    ::ImageList_DrawEx(glyphList, glyphIndex, dc, info.ImagePoint.x, info.ImagePoint.y, 0, 0, CLR_NONE,
                       info.IsEnabled ? CLR_NONE : ColorToRGB(clBtnFace),
                       info.IsEnabled ? ILD_TRANSPARENT : ILD_TRANSPARENT | ILD_BLEND50);
    info.GlyphPainted = true;
    info.GlyphRect = {info.ImagePoint.x, info.ImagePoint.y, info.ImagePoint.x + in.ImageWidth,
                      info.ImagePoint.y + in.ImageHeight};
    // Clicks find the image in header coordinates.
    c->GlyphPainted = true;
    // The target's corner is subtracted because ProcessHeaderClick compares with points counted
    // from the band's corner.
    c->GlyphLeft = info.GlyphRect.left - TargetRect.left;
    c->GlyphTop = info.GlyphRect.top - TargetRect.top;
    c->GlyphRight = info.GlyphRect.right - TargetRect.left;
    c->GlyphBottom = info.GlyphRect.bottom - TargetRect.top;
  }
  if (in.HasText && !(req & hpCaption)) {
    // Keeps the full text; only the copy in shown is shortened.
    c->CaptionText = c->Text();
    auto measure = [&](std::wstring_view s) { return canvas.TextWidth(s); };
    // Measured with the canvas that draws the text, so the shortened caption fits in the header's
    // font.
    std::wstring shown = ShortenStringToWidth(c->Text(), text.right - text.left, measure);
    ::SetBkMode(dc, TRANSPARENT);
    UINT fmt = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    if (info.IsEnabled) {
      // Under visual styles the theme shows the hot cell; the caption
      // keeps its colour.
      canvas.Font().SetColor(info.IsHot && !styled ? Colors.GetColor(TTLColors::HeaderHotColor) : header_->Font.Color);
      canvas.DrawText(shown, text, fmt);
    } else {
      // Disabled text looks engraved: a light copy one pixel right and down first, then the dark
      // text over it.
      RECT t1 = text;
      ::OffsetRect(&t1, 1, 1);
      canvas.Font().SetColor(clBtnHighlight);
      canvas.DrawText(shown, t1, fmt);
      canvas.Font().SetColor(clBtnShadow);
      canvas.DrawText(shown, text, fmt);
    }
    // All cells share this canvas, so the colour is put back for the next one.
    canvas.Font().SetColor(header_->Font.Color);
  }
  if (info.ShowSortMark && !(req & hpSortMark))
    ::ImageList_DrawEx(TreeUtilityImages(), UtilitySortGlyph(header_->SortDirection() == sdAscending, styled), dc,
                       info.SortMarkPoint.x, info.SortMarkPoint.y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  if (info.DropMarkSide != dmmNone && !(req & hpDropMark)) {
    // Centres the mark, 16 pixels high, in the inner cell: from 2 to 22 it starts at 4.
    const int y = (inner.top + inner.bottom - 16) / 2;
    if (info.DropMarkSide == dmmLeft)
      ::ImageList_DrawEx(TreeUtilityImages(), kUtilityDropLeft, dc, inner.left, y, 0, 0, CLR_NONE, CLR_NONE,
                         ILD_TRANSPARENT);
    else
      ::ImageList_DrawEx(TreeUtilityImages(), kUtilityDropRight, dc, inner.right - 16, y, 0, 0, CLR_NONE, CLR_NONE,
                         ILD_TRANSPARENT);
  }
  // The backdrop is masked out because DrawHeaderCellFace has already asked the handler for it.
  const THeaderPaintElements parts = req & (hpImage | hpCaption | hpSortMark | hpDropMark);
  if (advanced && parts) {
    // Whatever the handler changes in the DC, such as the clipping or the selected objects, is
    // undone before the next cell.
    const int saved = ::SaveDC(dc);
    TAdvancedHeaderDrawEvent draw{info, parts};
    OnAdvancedHeaderDraw(*header_, draw);
    ::RestoreDC(dc, saved);
  }
}

}  // namespace treeview
