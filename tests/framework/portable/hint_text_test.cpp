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
