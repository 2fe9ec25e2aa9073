// Text fitting at a fixed 7 pixels per character.
#include "treeview/core/text_fit.h"

#include <gtest/gtest.h>

#include "treeview/core/string_tree_text.h"
using namespace treeview;

namespace {
int Seven(std::wstring_view s) { return static_cast<int>(s.size()) * 7; }

TEST(ShortenStringToWidth, TableAtSevenPixelsPerCharacter) {
  struct Case {
    const wchar_t* text;
    int width;
    const wchar_t* expected;
  } cases[] = {
      {L"abcdefghij", 50, L"abcd..."},
      {L"a", 100, L"a"},
      {L"abc", 21, L"abc"},
      {L"abcd", 21, L"..."},
      {L"abcd", 20, L""},
      {L"", 100, L""},
      {L"abc", 0, L""},
      {L"abc", -5, L""},
      {L"abcdefghij", 28, L"a..."},
      {L"abcdefghij", 27, L"..."},
      {L"abcdefghij", 69, L"abcdef..."},
      {L"abcdefghij", 70, L"abcdefghij"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortenStringToWidth(c.text, c.width, Seven), c.expected) << c.text << " @" << c.width;
}

TEST(ShortenStringToWidth, GivenEllipsisWidthIsUsedAndMeasuresAreFew) {
  int calls = 0;
  auto counting = [&](std::wstring_view s) {
    ++calls;
    return Seven(s);
  };
  std::wstring long_text(100000, L'x');
  EXPECT_EQ(ShortenStringToWidth(long_text, 70, counting, 7), std::wstring(9, L'x') + L"...");
  EXPECT_LT(calls, 30);  // a binary search, not a walk
}

TEST(ShortenStringToWidth, NeverSplitsASurrogatePair) {
  // U+1F600 as a UTF-16 pair, whatever wchar_t is wide.
  std::wstring s = L"ab";
  s += static_cast<wchar_t>(0xD83D);
  s += static_cast<wchar_t>(0xDE00);
  s += L"cdefgh";
  // Room for three units before "...": the third would be the high half.
  const std::wstring out = ShortenStringToWidth(s, 7 * 3 + 21, Seven);
  EXPECT_EQ(out, L"ab...");
}

TEST(WrapCaptionText, GreedyLinesAndSplitWords) {
  EXPECT_EQ(WrapCaptionText(L"one two three", 7 * 7, Seven), L"one two\nthree");
  EXPECT_EQ(WrapCaptionText(L"   ", 70, Seven), L"");
  // A word wider than the column: its longest prefix that fits, at least one
  // character, and the rest on the next lines.
  EXPECT_EQ(WrapCaptionText(L"abcdefgh", 21, Seven), L"abc\ndef\ngh");
  EXPECT_EQ(WrapCaptionText(L"abcdefgh", 3, Seven), L"a\nb\nc\nd\ne\nf\ng\nh");
  // Right to left: words from the end, a split keeps the word's right part.
  EXPECT_EQ(WrapCaptionText(L"one two three", 7 * 7, Seven, true), L"three\none two");
}

TEST(SplitTextLines, LineBreaksCountOnce) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(SplitTextLines(L"a\r\nb"), (V{L"a", L"b"}));
  EXPECT_EQ(SplitTextLines(L"a\n\nb"), (V{L"a", L"", L"b"}));
  EXPECT_EQ(SplitTextLines(std::wstring(L"a\rb\x2028"
                                        L"c",
                                        5)),
            (V{L"a", L"b", L"c"}));
  EXPECT_EQ(SplitTextLines(std::wstring(L"ab\0cd", 5)), (V{L"ab"}));
}

TEST(StringTreeText, ShorteningDecisionAndSearch) {
  // Only real columns shorten; centred text shortened is drawn from the left.
  EXPECT_FALSE(DecideCellText(ColumnNone, 500, 4, 100, taLeftJustify).Shorten);
  auto d = DecideCellText(0, 500, 4, 100, taCenter);
  EXPECT_TRUE(d.Shorten);
  EXPECT_EQ(d.Align, thaLeft);
  d = DecideCellText(0, 500, 4, 100, taRightJustify);
  EXPECT_EQ(d.Align, thaRight);
  d = DecideCellText(0, 108, 4, 100, taCenter);  // fits exactly
  EXPECT_FALSE(d.Shorten);
  EXPECT_EQ(d.Align, thaCenter);

  EXPECT_EQ(IncrementalSearchCompare(L"Node 12", L"Node"), 0);
  EXPECT_EQ(IncrementalSearchCompare(L"Node 12", L"node"), 1);
  EXPECT_EQ(IncrementalSearchCompare(L"A Node", L"Node"), 1);
  EXPECT_EQ(IncrementalSearchCompare(L"Node", L""), 1);
  EXPECT_EQ(IncrementalSearchCompare(L"No", L"Node"), 1);
}
}  // namespace
