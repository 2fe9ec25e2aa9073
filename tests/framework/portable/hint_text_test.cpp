#include "framework/portable/hint_text.h"

#include <gtest/gtest.h>

TEST(HintText, ShortAndLongParts) {
  struct {
    const wchar_t* hint;
    const wchar_t* shortPart;
    const wchar_t* longPart;
  } cases[] = {
      {L"Open|Opens a file", L"Open", L"Opens a file"},
      {L"Plain", L"Plain", L"Plain"},
      {L"|Only long", L"", L"Only long"},
      {L"a|b|c", L"a", L"b|c"},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::GetShortHint(c.hint), c.shortPart) << c.hint;
    EXPECT_EQ(fw::GetLongHint(c.hint), c.longPart) << c.hint;
  }
}

TEST(HintText, LongTextsStayLongerUpToAMinute) {
  EXPECT_EQ(fw::HintHideTimeoutFor(L"short", 2500), 2500u);
  EXPECT_EQ(fw::HintHideTimeoutFor(std::wstring(50, L'x'), 2500), 2500u + 600u);
  EXPECT_EQ(fw::HintHideTimeoutFor(std::wstring(100000, L'x'), 2500), 60000u);
}

TEST(HintText, PlacesAHintOntoTheDesktop) {
  struct {
    int left, top, wantLeft, wantTop;
  } cases[] = {
      {100, 100, 100, 100},  // inside: unchanged
      {790, 590, 750, 570},  // past the bottom-right corner: up and left
      {-30, -5, 0, 0},       // above and left: onto it
      {790, -20, 750, 0},    // past the right, above the top
  };
  for (const auto& c : cases) {
    const fw::HintPlace p = fw::ClampHintPlace(c.left, c.top, 50, 30, 0, 0, 800, 600);
    EXPECT_EQ(p.Left, c.wantLeft) << c.left << "," << c.top;
    EXPECT_EQ(p.Top, c.wantTop) << c.left << "," << c.top;
  }
  // Taller than the desktop: the top stays visible.
  EXPECT_EQ(fw::ClampHintPlace(0, 100, 50, 700, 0, 0, 800, 600).Top, 0);
}
