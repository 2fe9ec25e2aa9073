/*
 * A tree list that shows the same items as titles, icons, a list or details. Changing the mode
 * throws away all rows and columns and rebuilds them from a computed layout, with the image list
 * that suits the mode. Painting and hit testing both take their rectangles from the shared mode
 * geometry with the same left margin, so a click lands on what was drawn. The focused node and
 * column steer horizontal scrolling in List mode and the expanded caption in Icons mode, and have
 * to be set again after each mode change.
 */
#include "ui/display_mode_tree.h"

#include <algorithm>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "framework/gdi_handles.h"
#include "framework/late_bound.h"
#include "treeview/core/text_fit.h"

using namespace treeview;

namespace ui {

namespace {

LayoutRect ToLayout(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }
// Keeps any mode value usable as one of the four modes: 7 acts as 3.
int ClampMode(int mode) { return std::clamp(mode, 0, 3); }

constexpr TColor kSecondLineGrey = 0x808080;
// 0x00BBGGRR: pure blue behind the focused caption.
constexpr TColor kExpandedCaptionBlue = 0xFF0000;

}  // namespace

// Gives null both when the shell function cannot be bound and when the call fails, so callers need
// a fallback. The interface pointer it receives serves directly as an image list handle.
HIMAGELIST GetShellImageList(int Size) {
  auto getList = fw::LateBound().SHGetImageList;
  if (!getList) return nullptr;
  static const GUID iidImageList = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};
  void* list = nullptr;
  if (FAILED(getList(Size, iidImageList, &list))) return nullptr;
  return static_cast<HIMAGELIST>(list);
}

TDisplayModeStringTree::TDisplayModeStringTree(const CreateArgs& args)
    : TStringTreeList(args),
      SmallImages(TImageList::System(TImageList::SystemSize::Small)),
      LargeImages(TImageList::System(TImageList::SystemSize::Large)),
      // The system's extra-large lookup would fall back to the 32-pixel list;
      // Titles mode shows no icons rather than small ones in 48-pixel cells.
      ExtraLargeImages(GetShellImageList(SHIL_EXTRALARGE) ? TImageList::System(TImageList::SystemSize::ExtraLarge)
                                                          : TImageList(48, 48)) {
  // The tree is handed the address of a member list, so this has to wait until the lists are
  // constructed.
  SetImages(&ModeImages(DisplayMode));
}

TDisplayModeStringTree::~TDisplayModeStringTree() {
  // The base outlives the lists; it must not draw from them while it goes.
  SetImages(nullptr);
}

TImageList& TDisplayModeStringTree::ModeImages(uint8_t Mode) {
  switch (ClampMode(Mode)) {
    case dmTitles: return ExtraLargeImages;
    case dmIcons: return LargeImages;
    default: return SmallImages;
  }
}

// Measures on a DC of its own with the tree's font, because a hit test has no canvas at hand.
// Painting measures on its canvas instead, so the two agree only while that canvas carries the
// same font.
int TDisplayModeStringTree::MeasureText(std::wstring_view text) {
  fw::ClientDC screen;
  fw::SelectGuard font(screen.Get(), EffectiveFont().Handle());
  SIZE size{};
  ::GetTextExtentPoint32W(screen.Get(), text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

void TDisplayModeStringTree::SetDisplayMode(uint8_t Mode, int ItemCount, int ListColumnWidth) {
  const int mode = ClampMode(Mode);
  BeginUpdate();
  Clear();
  Header().Columns().Clear();
  DisplayMode = ViewMode = static_cast<uint8_t>(mode);
  // The header shows only in Details; it goes (or comes) before the rows
  // are counted, so List mode leaving Details fills the whole height.
  uint16_t headerOptions = hoColumnResize | hoDrag | hoShowSortGlyphs;
  if (mode == dmDetails) headerOptions |= hoVisible;
  Header().SetOptions(headerOptions);
  const DisplayModeLayout layout =
      LayoutDisplayMode(mode, ItemCount, Width(), ClientHeight(), ListColumnWidth, ItemLeftMargin);
  // Row height, images and columns are settled before the row count is set below, and BeginUpdate
  // spans the whole rebuild.
  SetDefaultNodeHeight(static_cast<uint32_t>(layout.nodeHeight));
  SetImages(&ModeImages(DisplayMode));
  for (int i = 0; i < layout.columns; ++i)
    Header().Columns().Add()->SetWidth(i == 0 ? layout.firstColumnWidth : layout.columnWidth);
  // List mode turns off scrolling on focus because ScrollItemIntoView sets the horizontal offset
  // itself there.
  AutoOptions = toAutoScroll | toAutoDeleteMovedNodes | (mode == dmList ? toDisableAutoscrollOnFocus : 0u);
  SetRootNodeCount(static_cast<uint32_t>(layout.totalRows));
  FocusColumn = -1;
  // Clear has removed the old nodes, so a kept pointer would dangle.
  FocusNode = nullptr;
  EndUpdate();
}

void TDisplayModeStringTree::ScrollItemIntoView(uint8_t Mode, PTreeNode Node, int Column) {
  if (ClampMode(Mode) == dmList) {
    if (Header().Columns().GetCount() == 0 || FocusColumn < 0) return;
    const int64_t width = Header().Columns()[0]->Width();
    // Counts each column as wide as the first: 200 pixels and focus column 3 give -600. The
    // product is taken in 64 bits and limited before it is narrowed to int.
    SetScrollOffsetX(static_cast<int>(std::max<int64_t>(INT32_MIN, -(width * FocusColumn))));
    return;
  }
  if (!Node) return;
  const RECT r = GetNodeDisplayRect(Node, Column, false);
  if (r.bottom >= ClientHeight()) {
    // Lines the row's bottom up with the client area's. With client height 400, offset -100, row
    // top 390 and row height 20, the new offset is -110 and the row ends at 400. Repeating the
    // call then changes nothing.
    SetScrollOffsetY(ClientHeight() + OffsetY - r.top - static_cast<int>(GetNodeHeight(Node)));
  } else if (r.top <= 0) {
    ScrollNodeToTop(Node);
  }
}

RECT TDisplayModeStringTree::GetModeRect(uint8_t Mode, int Kind, const RECT& CellRect) const {
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function.
  return ToRect(ui::GetModeRect(Mode, Kind, ToLayout(CellRect), ItemLeftMargin));
}

bool TDisplayModeStringTree::IsPointOnItem(const RECT& CellRect, POINT Point, const std::wstring& Text) {
  const TextWidthFn measure = [this](std::wstring_view t) { return MeasureText(t); };
  return ui::IsPointOnItem(DisplayMode, ToLayout(CellRect), Point.x, Point.y, Text, measure, 0, ItemLeftMargin);
}

// Draws one cell with the colours the caller has set on the canvas: the brush colour marks a
// selection and the font colour is used for the text. Font colour and brush style are put back at
// the end, so the next cell starts from the same state.
void TDisplayModeStringTree::PaintItemCell(TCanvas& Canvas, bool Selected, const std::wstring& Text, int ImageIndex,
                                           const RECT& CellRect, int Column) {
  const int mode = ClampMode(DisplayMode);
  const LayoutRect cell = ToLayout(CellRect);
  const TextWidthFn measure = [&Canvas](std::wstring_view t) { return Canvas.TextWidth(t); };
  const LayoutRect icon = ui::GetModeRect(mode, mrIcon, cell, ItemLeftMargin);
  const LayoutRect full = ui::GetModeRect(mode, mrText, cell, ItemLeftMargin);
  LayoutRect text = AlignedTextRect(mode, cell, Text, measure, 0, ItemLeftMargin);
  // Details captions are cut to 16 pixels less than their cell, so a cell 120 wide leaves 104 for
  // text.
  const int textWidth = mode == dmDetails ? (cell.right - cell.left) - 16 : full.right - full.left;

  // Further Details columns have no picture, so their text moves left into the space an icon would
  // take and keeps its width.
  if (mode == dmDetails && Column != 0) {
    const int shift = text.left - cell.left;
    text.left -= shift;
    text.right -= shift;
  } else {
    const TImageList& images = ModeImages(static_cast<uint8_t>(mode));
    if (ImageIndex >= 0 && ImageIndex < images.Count()) {
      // In Icons view the current item's picture takes on the selection's
      // colour (the owner's brush), as its caption does: the mark is seen
      // where the user clicked.
      if (Selected && mode == dmIcons && Canvas.Handle())
        ::ImageList_DrawEx(images.Handle(), ImageIndex, Canvas.Handle(), icon.left, icon.top, 0, 0, CLR_NONE,
                           ColorToRGB(Canvas.Brush().Color()), ILD_TRANSPARENT | ILD_BLEND50);
      else
        images.Draw(Canvas, icon.left, icon.top, ImageIndex);
    }
  }
  // Filled before the brush style turns clear below. Icons mode has no fill here; its mark is the
  // blended picture and the expanded caption.
  if (Selected && mode != dmIcons) Canvas.FillRect(ToRect(text));

  const TColor fontColor = Canvas.Font().Color();
  const TBrushStyle brushStyle = Canvas.Brush().Style();
  Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  const int lineHeight = Canvas.TextHeight(L"A");
  const UINT format = (mode == dmIcons ? DT_CENTER : DT_LEFT) | DT_SINGLELINE | DT_NOPREFIX;
  RECT r = ToRect(text);
  const std::vector<std::wstring> lines = SplitTextLines(mode, Text, measure);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::wstring shown = ShortenStringToWidth(lines[i], textWidth, measure);
    Canvas.Font().SetColor(mode == dmTitles && !Selected && i > 0 ? kSecondLineGrey : fontColor);
    RECT line = r;
    // Only the top moves down from line to line, so lines starting at or below the rectangle's
    // bottom are dropped. In a height of 30 with lines of 13, tops 0, 13 and 26 are drawn and 39
    // is not.
    if (line.bottom > line.top) Canvas.DrawText(shown, line, format);
    r.top += lineHeight;
  }
  Canvas.Font().SetColor(fontColor);
  Canvas.Brush().SetStyle(brushStyle);
}

// Redraws the focused icon's caption in full, wrapped over as many lines as it needs. It can reach
// below its own cell, so it has to come after the cells are painted or they would cover it.
void TDisplayModeStringTree::PaintExpandedCaption(TCanvas& Canvas, const std::wstring& Text) {
  if (ViewMode != dmIcons || !FocusNode || FocusColumn == -1) return;
  const RECT cell = GetNodeDisplayRect(FocusNode, FocusColumn, false);
  if (cell.right <= cell.left) return;
  const RECT text = GetModeRect(dmIcons, mrText, cell);
  const TColor brushColor = Canvas.Brush().Color();
  const TBrushStyle brushStyle = Canvas.Brush().Style();
  const TColor fontColor = Canvas.Font().Color();
  Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(text);

  const UINT wrap = DT_WORDBREAK | DT_EDITCONTROL | DT_CENTER | DT_NOPREFIX;
  RECT measured = text;
  // This call only measures. It uses the same wrap flags as the drawing below, so both break the
  // lines alike.
  Canvas.DrawText(Text, measured, wrap | DT_CALCRECT);
  const int width = std::min(measured.right - measured.left, text.right - text.left);
  // Centres the box in the caption area: an area from 10 to 110 and text 60 wide give 30 to 90.
  // The bottom comes from the measurement and may pass the area's.
  RECT box{text.left + ((text.right - text.left) - width) / 2, text.top, 0, measured.bottom};
  box.right = box.left + width;
  const bool focused = HandleAllocated() && ::GetFocus() == Handle();
  Canvas.Brush().SetColor(focused ? kExpandedCaptionBlue : clBtnFace);
  Canvas.FillRect(box);
  Canvas.Font().SetColor(focused ? clWhite : clBlack);
  Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  Canvas.DrawText(Text, box, wrap);

  Canvas.Font().SetColor(fontColor);
  Canvas.Brush().SetColor(brushColor);
  Canvas.Brush().SetStyle(brushStyle);
}

}  // namespace ui
