/*
 * Exercises the string list as a sorted set, a searchable list, a text splitter and a store of
 * name=value pairs, then saves and loads it in three encodings. Most tests fill a list through Add
 * or SetText and compare a copy of its items from Items with the expected vector. Searching and
 * sorting ignore case until SetCaseSensitive is called, and many expected indexes rest on that.
 * The encoding tests share one sample text, whose characters give different bytes, or a loss, in
 * each format.
 */
#include "base/string_list.h"

#include <gtest/gtest.h>

#include "base/exception.h"
#include "base/stream.h"
#include "tests/base/temp_folder.h"
using namespace base;

namespace {

std::vector<std::wstring> Items(const TStringList& l) {
  std::vector<std::wstring> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

using V = std::vector<std::wstring>;

TEST(StringList, SortedWithEachDuplicatesRule) {
  for (TDuplicates rule : {TDuplicates::Ignore, TDuplicates::Accept, TDuplicates::Error}) {
    TStringList l;
    l.SetDuplicates(rule);
    l.Add(L"pear");
    l.Add(L"Apple");
    l.SetSorted(true);  // sorts what is there
    EXPECT_EQ(Items(l), (V{L"Apple", L"pear"}));
    // Add on a sorted list returns the place it chose, here between "Apple" and "pear".
    EXPECT_EQ(l.Add(L"banana"), 1);
    switch (rule) {
      case TDuplicates::Ignore:
        // Equal apart from case, so it counts as a duplicate: the index of the existing item comes
        // back and the first spelling stays.
        EXPECT_EQ(l.Add(L"APPLE"), 0);
        EXPECT_EQ(Items(l), (V{L"Apple", L"banana", L"pear"}));
        break;
      case TDuplicates::Accept:
        EXPECT_EQ(l.Add(L"APPLE"), 1);  // after the equal one
        EXPECT_EQ(Items(l), (V{L"Apple", L"APPLE", L"banana", L"pear"}));
        EXPECT_EQ(l.IndexOf(L"apple"), 0);
        break;
      case TDuplicates::Error:
        EXPECT_THROW(l.Add(L"APPLE"), Exception);
        EXPECT_EQ(Items(l), (V{L"Apple", L"banana", L"pear"}));
        break;
    }
    EXPECT_THROW(l.Insert(0, L"x"), Exception);  // would break the order
    EXPECT_THROW(l.SetStrings(0, L"zzz"), Exception);
  }
}

TEST(StringList, CaseRuleForSearchAndOrder) {
  TStringList l;
  l.SetText(L"b\nB\na\n_");
  // Case is ignored at first, so "B" already matches the "b" at 0; with case it is found at 1.
  EXPECT_EQ(l.IndexOf(L"B"), 0);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(L"B"), 1);
  EXPECT_EQ(l.IndexOf(L"A"), -1);
  l.SetSorted(true);
  // By code unit: B is 0x42, _ is 0x5F, a is 0x61 and b is 0x62.
  EXPECT_EQ(Items(l), (V{L"B", L"_", L"a", L"b"}));  // code-unit order
  l.SetCaseSensitive(false);                         // re-sorts, stable
  // Without case, '_' (0x5F) still precedes 'a' (0x61), as letters compare in lower case. "B" and
  // "b" are now equal and keep the order of the previous sort.
  EXPECT_EQ(Items(l), (V{L"_", L"a", L"B", L"b"}));
  int index = -1;
  EXPECT_FALSE(l.Find(L"aa", index));
  // On a miss, Find gives the insertion point: "aa" belongs after "_" and "a", before "B".
  EXPECT_EQ(index, 2);
}

TEST(StringList, CustomSortIsStableAndKeepsObjects) {
  TStringList l;
  l.AddObject(L"ccc", 3);
  l.AddObject(L"a", 1);
  l.AddObject(L"bb", 2);
  l.AddObject(L"dd", 4);
  // The callback gets indexes, not strings. The sizes are cast before subtracting because an
  // unsigned difference would wrap instead of going negative. "bb" and "dd" tie at 2 and must keep
  // their order.
  l.CustomSort([](const TStringList& list, int a, int b) {
    return static_cast<int>(list[a].size()) - static_cast<int>(list[b].size());
  });
  EXPECT_EQ(Items(l), (V{L"a", L"bb", L"dd", L"ccc"}));
  EXPECT_EQ(l.Objects(0), 1);
  EXPECT_EQ(l.Objects(3), 3);
  EXPECT_EQ(l.IndexOfObject(4), 2);
}

// CRLF, LF and CR each end a line. A final break opens no further item, so "a\r\n" is one item and
// "\r\n" is one empty item.
TEST(StringList, TextSplitsOnEveryLineBreak) {
  struct Case {
    const wchar_t* text;
    V items;
  } cases[] = {
      {L"", {}},
      {L"a", {L"a"}},
      {L"a\r\n", {L"a"}},
      {L"a\r\nb\nc\rd", {L"a", L"b", L"c", L"d"}},
      {L"\r\n", {L""}},
      {L"a\n\nb", {L"a", L"", L"b"}},
      {L"a\n\r", {L"a", L""}},  // LF then a lone CR: two breaks
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(Items(l), c.items) << c.text;
  }
  TStringList l;
  l.SetText(L"x\ny");
  // Text writes CRLF after each item, the last included, whatever breaks were read.
  EXPECT_EQ(l.Text(), L"x\r\ny\r\n");
}

TEST(StringList, NameValuePairs) {
  TStringList l;
  l.SetText(L"Path=C:\\a=b\nnoequals\nMode=1\n=empty name");
  EXPECT_EQ(l.Names(0), L"Path");
  EXPECT_EQ(l.ValueFromIndex(0), L"C:\\a=b");  // split at the first '='
  EXPECT_EQ(l.Names(1), L"");
  EXPECT_EQ(l.Values(L"PATH"), L"C:\\a=b");
  EXPECT_EQ(l.IndexOfName(L"mode"), 2);
  EXPECT_EQ(l.IndexOfName(L"noequals"), -1);
  EXPECT_EQ(l.Values(L"missing"), L"");

  // The name is matched without case, but the whole item is rewritten with the name as passed:
  // "Mode=1" becomes "mode=2".
  l.SetValues(L"mode", L"2");
  EXPECT_EQ(l[2], L"mode=2");
  // An unknown name is appended, here as the fifth item.
  l.SetValues(L"New", L"v");
  EXPECT_EQ(l[4], L"New=v");
  l.SetValueFromIndex(0, L"D:\\");
  EXPECT_EQ(l[0], L"Path=D:\\");
  l.SetValues(L"Path", L"");  // empty value removes the pair
  EXPECT_EQ(l.IndexOfName(L"Path"), -1);
  EXPECT_EQ(l.Count(), 4);
}

TEST(StringList, IndexErrorsThrow) {
  TStringList l;
  l.Add(L"x");
  EXPECT_THROW(l[1], Exception);
  EXPECT_THROW(l.Delete(-1), Exception);
  // Insert accepts 0 up to Count: with one item, 2 is refused and 1 appends.
  EXPECT_THROW(l.Insert(2, L"y"), Exception);
  l.Insert(1, L"y");
  l.Move(1, 0);
  EXPECT_EQ(Items(l), (V{L"y", L"x"}));
}

// Chosen so that each encoding matters: '\u20AC' is 0x80 in 1252, and
// U+1F600 needs a surrogate pair in UTF-16 and is lost in an 8-bit page.
std::wstring Sample() {
  std::wstring s = L"caf\u00E9=\u20AC\r\nsmile=";
  // With 16-bit units the character is written as a pair: 0x1F600 - 0x10000 = 0xF600, whose top
  // ten bits give 0xD83D and low ten bits 0xDE00.
  if (sizeof(wchar_t) == 2) {
    s += static_cast<wchar_t>(0xD83D);
    s += static_cast<wchar_t>(0xDE00);
  } else {
    s += static_cast<wchar_t>(0x1F600);
  }
  return s + L"\r\n";
}

// The mark is a literal of its own because "\xFE" directly followed by 'c' would be read as one
// longer hex escape. The text holds NULs, so its length must come from sizeof, less the
// terminator.
constexpr char kUtf16[] =
    "\xFF\xFE"
    "c\0a\0f\0\xE9\0=\0\xAC\x20\r\0\n\0s\0m\0i\0l\0e\0=\0\x3D\xD8\x00\xDE\r\0\n\0";

TEST(StringList, SaveAndLoadInEachEncoding) {
  struct Case {
    TTextEncoding encoding;
    std::string bytes;
  } cases[] = {
      {TTextEncoding::CodePage, std::string("caf\xE9=\x80\r\nsmile=?\r\n")},
      {TTextEncoding::Utf16LE, std::string(kUtf16, sizeof kUtf16 - 1)},
      {TTextEncoding::Utf8, std::string("\xEF\xBB\xBF"
                                        "caf\xC3\xA9=\xE2\x82\xAC\r\nsmile=\xF0\x9F\x98\x80\r\n")},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetCodePage(1252);
    l.SetText(Sample());
    TMemoryStream m;
    l.SaveToStream(m, c.encoding);
    EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), c.bytes) << static_cast<int>(c.encoding);

    TStringList back;
    back.SetCodePage(1252);
    m.SetPosition(0);
    // No encoding is passed: the mark at the start decides, and without one the code page set
    // above is used. The load therefore has to begin at position 0.
    back.LoadFromStream(m);
    EXPECT_EQ(back.LoadedEncoding(), c.encoding);
    if (c.encoding == TTextEncoding::CodePage)
      EXPECT_EQ(back.Values(L"smile"), L"?");
    else
      EXPECT_EQ(back.Text(), Sample());
    // Only the ASCII letters differ in case from the saved name.
    EXPECT_EQ(back.Values(L"CAF\u00E9"), L"\u20AC");
  }
}

TEST(StringList, FilesRoundTripAndMissingFileThrows) {
  TempFolder dir;
  const std::wstring path = dir.File(L"list.txt");
  TStringList l;
  l.SetText(Sample());
  l.SaveToFile(path, TTextEncoding::Utf16LE);
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Text(), Sample());
  EXPECT_THROW(back.LoadFromFile(dir.File(L"none.txt")), Exception);
  EXPECT_EQ(back.Text(), Sample());  // a failed load leaves the list alone
}

TEST(StringList, SortedSetTextRefusingDuplicatesKeepsTheOldItems) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(TDuplicates::Error);
  l.SetText(L"b\na");
  // "X" clashes with "x" only at the third line, after two lines that are fine by themselves, yet
  // none of the new text may remain.
  EXPECT_THROW(l.SetText(L"x\ny\nX"), Exception);
  EXPECT_EQ(Items(l), (V{L"a", L"b"}));
}

}  // namespace
