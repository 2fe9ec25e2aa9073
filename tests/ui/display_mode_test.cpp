// The display-mode list's counts, rectangles, line splitting and hit test.
#include "ui/core/display_mode.h"

#include <gtest/gtest.h>
using namespace ui;

namespace {
// Every character 6 pixels wide.
int Measure(std::wstring_view t) { return static_cast<int>(t.size()) * 6; }
}  // namespace

TEST(UiDisplayMode, CountsPerMode) {
  struct Case {
    int mode, items, width, height, listWidth;
    int columns, rows, totalRows, columnWidth;
  } cases[] = {
      {dmTitles, 8, 20 + 218 * 4, 400, 0, 4, 2, 2, 218},  // a multiple: no extra row
      {dmTitles, 9, 20 + 218 * 4, 400, 0, 4, 3, 3, 218},
      {dmIcons, 10, 20 + 76 * 5, 400, 0, 5, 2, 4, 76},  // two framing rows
      {dmIcons, 11, 20 + 76 * 5, 400, 0, 5, 3, 5, 76},
      {dmList, 40, 500, 170, 120, 5, 10, 10, 122},  // 40 div 10 + 1
      {dmDetails, 7, 500, 170, 120, 3, 7, 7, 122},
      {dmTitles, 5, 10, 400, 0, 1, 5, 5, 218},  // narrower than a cell
      {dmList, 5, 500, 3, 120, 6, 1, 1, 122},   // lower than a row
      {dmIcons, 0, 500, 400, 0, 6, 0, 2, 76},
  };
  for (const Case& c : cases) {
    DisplayModeLayout l = LayoutDisplayMode(c.mode, c.items, c.width, c.height, c.listWidth, 10);
    EXPECT_EQ(l.columns, c.columns) << c.mode << "/" << c.items;
    EXPECT_EQ(l.rows, c.rows) << c.mode << "/" << c.items;
    EXPECT_EQ(l.totalRows, c.totalRows) << c.mode << "/" << c.items;
    EXPECT_EQ(l.columnWidth, c.columnWidth) << c.mode;
    EXPECT_EQ(l.firstColumnWidth, c.columnWidth + 10) << c.mode;
    EXPECT_EQ(l.headerVisible, c.mode == dmDetails);
  }
}

TEST(UiDisplayMode, ModeRects) {
  EXPECT_EQ(GetModeRect(dmTitles, mrIcon, {218, 56, 436, 112}, 10), (LayoutRect{222, 60, 270, 108}));
  EXPECT_EQ(GetModeRect(dmTitles, mrIcon, {0, 56, 218, 112}, 10), (LayoutRect{14, 60, 62, 108}));  // first column
  EXPECT_EQ(GetModeRect(dmList, mrText, {130, 17, 252, 34}, 10), (LayoutRect{148, 17, 244, 34}));
  EXPECT_EQ(GetModeRect(dmDetails, mrText, {130, 17, 252, 34}, 10), (LayoutRect{148, 17, 252, 34}));
  EXPECT_EQ(GetModeRect(dmList, mrIcon, {130, 17, 252, 34}, 10), (LayoutRect{130, 17, 146, 33}));
}

TEST(UiDisplayMode, LinesAndWordFitting) {
  EXPECT_EQ(SplitTextLines(dmTitles, std::wstring(L"Name\0Version\0Publisher", 22), Measure),
            (std::vector<std::wstring>{L"Name", L"Version", L"Publisher"}));
  EXPECT_EQ(SplitTextLines(dmDetails, std::wstring(L"Name\0Version", 12), Measure),
            (std::vector<std::wstring>{L"Name"}));
  // 74 pixels hold 12 characters: "Some program " fits up to the blank.
  EXPECT_EQ(SplitTextLines(dmIcons, L"Some program with a long name", Measure),
            (std::vector<std::wstring>{L"Some ", L"program with a long name"}));
  // One word wider than the item stays whole on one line.
  EXPECT_EQ(SplitTextLines(dmIcons, L"Supercalifragilistic", Measure),
            (std::vector<std::wstring>{L"Supercalifragilistic"}));
  // East Asian text breaks between any two characters.
  EXPECT_EQ(FitWordsToWidth(L"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8", 20, Measure), L"\u65e5\u672c\u8a9e");
}

TEST(UiDisplayMode, PointOnItemEdges) {
  const LayoutRect cell{218, 56, 436, 112};
  const std::wstring text = L"Name";
  const LayoutRect t = AlignedTextRect(dmTitles, cell, text, Measure, 13, 10);
  // Titles counts the right and bottom edges in.
  EXPECT_TRUE(IsPointOnItem(dmTitles, cell, t.right, 60, text, Measure, 13, 10));
  EXPECT_TRUE(IsPointOnItem(dmTitles, cell, 220, 56 + 55, text, Measure, 13, 10));
  EXPECT_FALSE(IsPointOnItem(dmTitles, cell, t.right + 1, 60, text, Measure, 13, 10));
  // List: the right edge of the text is outside.
  const LayoutRect row{130, 17, 252, 34};
  const LayoutRect lt = AlignedTextRect(dmList, row, text, Measure, 13, 10);
  EXPECT_TRUE(IsPointOnItem(dmList, row, lt.right - 1, 20, text, Measure, 13, 10));
  EXPECT_FALSE(IsPointOnItem(dmList, row, lt.right, 20, text, Measure, 13, 10));
  // Icons: on the icon's widened box, not beside it.
  const LayoutRect icell{76, 76, 152, 152};
  EXPECT_TRUE(IsPointOnItem(dmIcons, icell, 76 + 21 - 5, 76 + 10, text, Measure, 13, 0));
  EXPECT_FALSE(IsPointOnItem(dmIcons, icell, 76 + 2, 76 + 10, text, Measure, 13, 0));
}
