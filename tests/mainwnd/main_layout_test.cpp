/*
 * Checks the main window's layout rules as plain arithmetic: the tests pass indices, states,
 * widths and heights to free functions and compare the points, boxes, texts and lists that come
 * back. No window is created and the tests share no state, so they can run in any order. Most
 * expected values are literal pixels, so a deliberate change of the layout has to be repeated
 * here.
 */
#include "mainwnd/layout/main_layout.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace mainwnd;

namespace {

TEST(MainWndLayout, EntriesMapToTheirPagesAndButtonsToTheirEntries) {
  // Indexed by menu entry; entries 1 to 3 share page 1. If the entry count grows, the missing
  // initialisers become 0, so a new entry is expected on page 0 until it is added here.
  const int pages[kMainMenuEntries] = {0, 1, 1, 1, 2};
  for (int i = 0; i < kMainMenuEntries; ++i)
    EXPECT_EQ(MainMenuEntries()[static_cast<size_t>(i)].notebookPage, pages[i]);
  std::set<int> tags;
  for (const auto& b : HomeButtons()) {
    EXPECT_GE(b.tag, 1);
    EXPECT_LT(b.tag, kMainMenuEntries);
    tags.insert(b.tag);
  }
  // With tags held between 1 and the last entry, a repeated tag would shrink the set, so two
  // buttons leading to the same entry show up here.
  EXPECT_EQ(tags.size(), 4u);
  EXPECT_EQ(ToolGroups()[0].links.size(), 3u);
  EXPECT_EQ(ToolGroups()[3].links.size(), 2u);
}

TEST(MainWndLayout, ToolPanelsStayOnAPageOfAnyHeight) {
  // The default page keeps its rows; a lower page shares what room it has.
  EXPECT_EQ(ToolPanelPlace(0, 397), (TLayoutPoint{20, 16}));
  EXPECT_EQ(ToolPanelPlace(3, 397), (TLayoutPoint{310, 216}));
  for (int height : {396, 395, 377, 361}) {
    for (int g = 0; g < 4; ++g) {
      const TLayoutPoint at = ToolPanelPlace(g, height);
      EXPECT_GE(at.y, 0) << height;
      EXPECT_LE(at.y + kToolPanelHeight, height) << "group " << g << " on " << height;
    }
    // Both rows can fit the page and still cover each other, so group 2 must also start at or
    // below the bottom of group 0.
    EXPECT_GE(ToolPanelPlace(2, height).y, ToolPanelPlace(0, height).y + kToolPanelHeight)
        << "rows overlap at " << height;
  }
}

TEST(MainWndLayout, HomeCardsShowTitlesUnpaddedAndTextsAsOneParagraph) {
  std::set<std::wstring> titles;
  for (const auto& b : HomeButtons()) {
    const std::wstring title = HomeCardTitle(b);
    ASSERT_FALSE(title.empty());
    EXPECT_NE(title.front(), L' ') << "a padded title starts further right than the others";
    EXPECT_NE(title.back(), L' ');
    titles.insert(title);
    const std::wstring text = HomeCardText(b);
    EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos);
  }
  EXPECT_TRUE(titles.count(L"Advanced Uninstall"));
  EXPECT_EQ(HomeCardText(HomeButtons()[1]),
            L"Uninstalls program completely in special mode, which can't be removed normally by Window's Add or "
            L"Remove Programs applet && Software Uninstaller");
}

TEST(MainWndLayout, PlacementRules) {
  struct Place {
    int index;
    THomeButtonState state;
    TLayoutPoint at;
  };
  // Hover moves a button one pixel up and left from rest, pressed one pixel down and right. Taking
  // that off gives rest tops of 15, 94, 174 and 254: the first step is 79 and the others 80, so
  // one fixed pitch would not match.
  const Place places[] = {
      {0, THomeButtonState::rest, {71, 15}},    {0, THomeButtonState::hover, {70, 14}},
      {0, THomeButtonState::pressed, {72, 16}}, {3, THomeButtonState::rest, {71, 254}},
      {2, THomeButtonState::hover, {70, 173}},  {1, THomeButtonState::pressed, {72, 95}},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.index);
    EXPECT_EQ(HomeButtonPlace(p.index, p.state), p.at);
  }
  EXPECT_EQ(HomeButtonTextBox(1), (TLayoutBox{55, 40, 435, 70}));
  EXPECT_EQ(HomeButtonTextBox(3), (TLayoutBox{55, 34, 435, 70}));

  EXPECT_EQ(MenuNodeHeight(0, true), 77);
  EXPECT_EQ(MenuNodeHeight(0, false), 77);
  EXPECT_EQ(MenuNodeHeight(1, true), 99);
  EXPECT_EQ(MenuNodeHeight(1, false), 89);

  // The values fit (height - 38) / 2: 35 / 2 gives 17, and -1 / 2 gives 0 where flooring would
  // give -1.
  EXPECT_EQ(NoticeBoardTextOrigin(0, 73), (TLayoutPoint{125, 17}));
  EXPECT_EQ(NoticeBoardTextOrigin(3, 73), (TLayoutPoint{25, 17}));
  EXPECT_EQ(NoticeBoardTextOrigin(1, 37), (TLayoutPoint{25, 0}));  // truncated, not floored
}

TEST(MainWndLayout, DottedLineEveryThirdPixelBetweenTheMargins) {
  // Dots run from 30 to width - 30 inclusive. At 59 the end, 29, lies before the start; at 597 the
  // dots from 30 to 567 number 537 / 3 + 1 = 180.
  EXPECT_TRUE(DottedLineXs(59).empty());
  EXPECT_EQ(DottedLineXs(60), (std::vector<int>{30}));
  EXPECT_EQ(DottedLineXs(66), (std::vector<int>{30, 33, 36}));
  const auto xs = DottedLineXs(597);
  EXPECT_EQ(xs.front(), 30);
  EXPECT_EQ(xs.back(), 567);
  EXPECT_EQ(xs.size(), 180u);
  EXPECT_EQ(DottedLineY(460), 402);
}

TEST(MainWndLayout, HomeButtonTextStartsHigherOnlyWhenItWouldPassTheBottom) {
  struct Case {
    int tag, textHeight, top;
  };
  // The top is the smaller of the usual one and 70 - 4 - textHeight: a height of 39 gives 27,
  // while 13 gives 53 and so stays at 40.
  const Case cases[] = {
      {1, 13, 40},
      {2, 26, 34},  // fit where they start
      {2, 32, 34},  // ends exactly 4 above the bottom
      {2, 39, 27},
      {3, 39, 27},                        // three lines of Tahoma 8: raised
      {4, 60, kHomeButtonCaptionBottom},  // never over the caption
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag * 1000 + c.textHeight);
    const TLayoutBox box = HomeButtonTextBoxFor(c.tag, c.textHeight);
    EXPECT_EQ(box.top, c.top);
    EXPECT_EQ(box.left, 55);
    EXPECT_EQ(box.right, 435);
    EXPECT_EQ(box.bottom, kHomeButtonHeight);
  }
}

}  // namespace
