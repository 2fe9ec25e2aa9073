/*
 * Works out where the items of a four-mode list lie and which points hit them. LayoutDisplayMode
 * sizes the grid, and GetModeRect moves a fixed per-mode rectangle into a cell. AlignedTextRect
 * shrinks the text rectangle to the lines SplitTextLines yields, and IsPointOnItem tests against
 * that result, so hits follow the measured text. Modes outside 0..3 are clamped to the nearest
 * one.
 */
#include "ui/core/display_mode.h"

#include <algorithm>

namespace ui {

namespace {

struct ModeRects {
  LayoutRect item, icon, text;
};
// Indexed by mode. The 65535 right edges are placeholders that GetModeRect replaces with the
// cell's own edge.
constexpr ModeRects kModeRects[4] = {
    {{2, 2, 217, 55}, {4, 4, 52, 52}, {57, 7, 215, 46}},
    {{0, 0, 74, 74}, {21, 4, 53, 36}, {0, 40, 74, 68}},
    {{0, 0, 65535, 17}, {0, 0, 16, 16}, {18, 0, 65535, 17}},
    {{0, 0, 65535, 17}, {0, 0, 16, 16}, {18, 0, 65535, 17}},
};
// The zero widths belong to List and Details, which take their width from listColumnWidth and do
// not divide by this table.
constexpr int kCellWidth[4] = {218, 76, 0, 0};
constexpr int kCellHeight[4] = {56, 76, 17, 17};

int ClampMode(int mode) { return std::clamp(mode, 0, 3); }

}  // namespace

DisplayModeLayout LayoutDisplayMode(int mode, int itemCount, int treeWidth, int clientHeight, int listColumnWidth,
                                    int itemLeftMargin) {
  mode = ClampMode(mode);
  itemCount = std::max(0, itemCount);
  DisplayModeLayout out;
  out.nodeHeight = kCellHeight[mode];
  out.headerVisible = mode == dmDetails;
  switch (mode) {
    case dmTitles:
    case dmIcons:
      out.columnWidth = kCellWidth[mode];
      // 20 pixels of the tree are held back before dividing: a 456 pixel tree holds (456 - 20) /
      // 218 = 2 Titles columns.
      out.columns = std::max(1, (treeWidth - 20) / kCellWidth[mode]);
      // Rounds up, so a partly filled last row counts: 7 items in 3 columns need 3 rows.
      out.rows = itemCount / out.columns + (itemCount % out.columns ? 1 : 0);
      break;
    case dmList:
      out.columnWidth = listColumnWidth + 2;
      out.rows = std::max(1, clientHeight / 17);
      out.columns = itemCount / out.rows + 1;
      break;
    default:
      out.columnWidth = listColumnWidth + 2;
      out.columns = 3;
      out.rows = itemCount;
      break;
  }
  out.totalRows = out.rows + (mode == dmIcons ? 2 : 0);
  out.firstColumnWidth = out.columnWidth + itemLeftMargin;
  return out;
}

LayoutRect GetModeRect(int mode, int kind, const LayoutRect& cell, int itemLeftMargin) {
  mode = ClampMode(mode);
  const ModeRects& m = kModeRects[mode];
  LayoutRect r = kind == mrIcon ? m.icon : kind == mrText ? m.text : m.item;
  r = {r.left + cell.left, r.top + cell.top, r.right + cell.left, r.bottom + cell.top};
  if ((mode == dmList || mode == dmDetails) && kind != mrIcon) r.right = cell.right - (mode == dmList ? 8 : 0);
  // Only cells at x = 0, the leftmost column, are shifted by the margin; firstColumnWidth is
  // widened by the same amount.
  if (cell.left == 0) {
    r.left += itemLeftMargin;
    r.right += itemLeftMargin;
  }
  return r;
}

std::wstring FitWordsToWidth(std::wstring_view text, int width, const TextWidthFn& measure) {
  size_t best = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool breakAfter = text[i] == L' ' || static_cast<unsigned>(text[i]) >= 128 || i + 1 == text.size();
    if (!breakAfter) continue;
    // The search stops at the first break that is too wide, which relies on longer prefixes not
    // measuring narrower.
    if (measure(text.substr(0, i + 1)) <= width)
      best = i + 1;
    else
      break;
  }
  if (best == 0) return std::wstring(text);
  return std::wstring(text.substr(0, best));
}

std::vector<std::wstring> SplitTextLines(int mode, std::wstring_view text, const TextWidthFn& measure) {
  std::vector<std::wstring> segments;
  size_t start = 0;
  for (;;) {
    size_t nul = text.find(L'\0', start);
    // Even an empty text gives one segment, so the front() calls below have an element to read.
    segments.emplace_back(text.substr(start, nul == std::wstring_view::npos ? std::wstring_view::npos : nul - start));
    if (nul == std::wstring_view::npos) break;
    start = nul + 1;
  }
  mode = ClampMode(mode);
  if (mode == dmTitles) return segments;
  if (mode == dmIcons) {
    std::wstring first = segments.front();
    std::wstring fitted = FitWordsToWidth(first, 74, measure);
    // The second line takes the whole remainder without fitting it. When not even the first word
    // fits, FitWordsToWidth returns everything and a single line results.
    if (fitted.size() < first.size()) return {fitted, first.substr(fitted.size())};
    return {first};
  }
  return {segments.front()};
}

LayoutRect AlignedTextRect(int mode, const LayoutRect& cell, std::wstring_view text, const TextWidthFn& measure,
                           int lineHeight, int itemLeftMargin) {
  mode = ClampMode(mode);
  LayoutRect t = GetModeRect(mode, mrText, cell, itemLeftMargin);
  const int w0 = t.right - t.left, h0 = t.bottom - t.top;
  int width = 0, height = 0;
  for (const std::wstring& line : SplitTextLines(mode, text, measure)) {
    width = std::max(width, measure(line));
    // Titles share 39 pixels among three lines of 13, Icons 28 between two of 14. The clamp below
    // stops a fourth Titles line from adding height.
    height += mode == dmTitles ? h0 / 3 : mode == dmIcons ? h0 / 2 : h0;
  }
  width = std::clamp(width, 0, w0);
  height = std::clamp(height, 0, h0);
  (void)lineHeight;
  t.bottom = t.top + height;
  if (mode == dmIcons) {
    // Centres the text: a 40 pixel line in the 74 pixel rectangle is inset by 17 on each side.
    const int inset = (w0 - width) / 2;
    t.left += inset;
    t.right -= inset;
  } else {
    t.right = t.left + width;
  }
  return t;
}

bool IsPointOnItem(int mode, const LayoutRect& cell, int x, int y, std::wstring_view text, const TextWidthFn& measure,
                   int lineHeight, int itemLeftMargin) {
  mode = ClampMode(mode);
  const LayoutRect item = GetModeRect(mode, mrItem, cell, itemLeftMargin);
  const LayoutRect icon = GetModeRect(mode, mrIcon, cell, itemLeftMargin);
  const LayoutRect text2 = AlignedTextRect(mode, cell, text, measure, lineHeight, itemLeftMargin);
  switch (mode) {
    // Reaches from the cell's left edge to the end of the text, so the gap between icon and text
    // counts as a hit.
    case dmTitles: return cell.left <= x && x <= text2.right && cell.top <= y && y <= item.bottom;
    case dmIcons:
      // The icon's box is widened by 10 pixels sideways and 2 upwards, and runs down to the text
      // so that no gap lies between them.
      return text2.Contains(x, y) ||
             LayoutRect{icon.left - 10, icon.top - 2, icon.right + 10, text2.top}.Contains(x, y);
    default: return LayoutRect{item.left, item.top, text2.right, item.bottom}.Contains(x, y);
  }
}

}  // namespace ui
