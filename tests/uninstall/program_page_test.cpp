// What the installed-programs page does apart from its window: the items on
// the tree's rows for each display mode and the way back from an item
// number, type-ahead on an injected clock, the two filters, the texts, the
// search of the search window, and the removal of uninstall registrations
// after their backup.
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/stream.h"
#include "base/text.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_text_exporter.h"
#include "tests/uninstall/programs_test_util.h"
#include "ui/core/display_mode.h"
#include "uninstall/programs/entry_removal.h"
#include "uninstall/programs/program_filter.h"
#include "uninstall/programs/program_grid.h"
#include "uninstall/programs/program_search.h"
#include "uninstall/programs/program_texts.h"
#include "uninstall/programs/type_ahead.h"
using namespace base;
using namespace ui;
using namespace uninstall;
using namespace shell;

namespace {

using Rows = std::vector<std::vector<int>>;

// Only the display name is set and the other fields keep their defaults, so a test that needs a
// command, publisher or update flag must set it on the result before adding the record to a list.
std::unique_ptr<tAG_UnInstData> Program(const std::wstring& name) {
  auto r = std::make_unique<tAG_UnInstData>();
  r->DisplayName = name;
  return r;
}

// Each name serves as both key and display name. The order of the names matters, because the item
// numbers in the grids are positions in this list.
TUnInstList Names(const std::vector<std::wstring>& names) {
  TUnInstList list;
  for (const auto& n : names) list.Add(n, Program(n));
  return list;
}

// Reads the records back by index, so comparing with an expected vector checks the order of the
// list as well as which entries are left.
std::vector<std::wstring> NamesOf(const TUnInstList& list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Record(i).DisplayName);
  return out;
}

// The grid a tree of this size gets, as the page fills it.
TProgramGrid GridFor(int mode, int items, int treeWidth, int clientHeight) {
  // The columns and total rows come from the layout and go straight into the mapping, so the tests
  // check the two steps as a pair and a change to either can break the expected rows.
  const DisplayModeLayout layout = LayoutDisplayMode(mode, items, treeWidth, clientHeight, 120, 0);
  return MapProgramItems(mode, items, layout.columns, layout.totalRows);
}

// ---- The items on the rows

TEST(ProgramPageGrid, EachModeFillsItsRowsAsTheTreeIsLaidOut) {
  // List mode counts downwards: with a height of 4 * 17 there are 4 rows, so item 9 lies in row 9
  // % 4 = 1 at column 9 / 4 = 2. Titles and Icons count across instead, so with 3 columns item 5
  // is the last of the second row of items. Rows without items are part of the expected result
  // too.
  struct Case {
    const char* what;
    int mode, items, width, height;
    Rows rows;
  } cases[] = {
      {"List, 10 items in 4 rows run down 3 columns", 2, 10, 500, 4 * 17, {{0, 4, 8}, {1, 5, 9}, {2, 6}, {3, 7}}},
      {"List, 8 items in 4 rows: 2 a row", 2, 8, 500, 4 * 17, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}},
      {"List, 3 items in 4 rows: the last row stays empty", 2, 3, 500, 4 * 17, {{0}, {1}, {2}, {}}},
      {"Titles, 7 items, 3 columns: the last row holds what is left",
       0,
       7,
       20 + 3 * 218,
       400,
       {{0, 1, 2}, {3, 4, 5}, {6}}},
      {"Icons, 6 items, 3 columns: an empty row before and after",
       1,
       6,
       20 + 3 * 76,
       400,
       {{}, {0, 1, 2}, {3, 4, 5}, {}}},
      {"Details: one program a row", 3, 3, 500, 400, {{0}, {1}, {2}}},
      {"No programs", 1, 0, 500, 400, {{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GridFor(c.mode, c.items, c.width, c.height).Rows, c.rows);
  }
}

TEST(ProgramPageGrid, EveryItemHasOneCellAndItsNumberLeadsBackToIt) {
  for (int mode = 0; mode < 4; ++mode) {
    // The counts include a single item and the step from 40 to 41. With the four title columns
    // that this width gives, 40 items fill ten rows exactly and the 41st starts a new one.
    for (int items : {1, 2, 5, 17, 40, 41}) {
      for (int height : {17, 5 * 17, 12 * 17}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " items " + std::to_string(items) + " height " +
                     std::to_string(height));
        const TProgramGrid grid = GridFor(mode, items, 20 + 4 * 218, height);
        // A multiset keeps repeats, so a number placed in two cells shows up as a count of 2,
        // which a plain set would hide.
        std::multiset<int> shown;
        for (const auto& row : grid.Rows) shown.insert(row.begin(), row.end());
        // The total equals the number of items and each number from 0 up is counted once below.
        // Together these rule out stray numbers such as -1 as well as missing ones.
        ASSERT_EQ(shown.size(), static_cast<size_t>(items));
        for (int n = 0; n < items; ++n) {
          ASSERT_EQ(shown.count(n), 1u) << n;
          const TItemCell cell = ItemCellOf(grid, n);
          ASSERT_TRUE(cell.Valid()) << n;
          EXPECT_EQ(ItemAt(grid, cell), n);
        }
      }
    }
  }
}

TEST(ProgramPageGrid, SelectProgramFindsTheCellOfANumberAndIgnoresOthers) {
  const TProgramGrid details = GridFor(3, 10, 500, 300);
  EXPECT_EQ(ItemCellOf(details, 7), (TItemCell{7, 0}));
  const TProgramGrid icons = GridFor(1, 12, 20 + 5 * 76, 300);
  // The expected cell rests on five columns: item 7 lies in row 7 / 5 = 1 of the items, which is
  // row 2 after the header row, and in column 7 % 5 = 2.
  ASSERT_EQ(icons.Columns, 5);
  // Row 0 is the header row.
  EXPECT_EQ(ItemCellOf(icons, 7), (TItemCell{2, 2}));
  // Ten items in 4 rows put item 9 in row 9 % 4 = 1 and column 9 / 4 = 2.
  const TProgramGrid list = GridFor(2, 10, 500, 4 * 17);
  EXPECT_EQ(ItemCellOf(list, 9), (TItemCell{1, 2}));
  // These are one below the first number, one past the last, and one far out of range. Each must
  // give an invalid cell, not the nearest one.
  for (int n : {-1, 10, 1 << 30}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ItemCellOf(details, n).Valid());
    EXPECT_FALSE(ItemCellOf(list, n).Valid());
  }
  // Row 2 of this list holds only items 2 and 6, so its column 2 is empty. Row 4, checked next, is
  // one past the last of the 4 rows.
  EXPECT_EQ(ItemAt(list, {2, 2}), -1) << "a cell past the row's last item holds none";
  EXPECT_EQ(ItemAt(list, {4, 0}), -1);
}

TEST(ProgramPageGrid, AnItemKeepsItsNumberWhenTheListIsLaidOutForAnotherHeight) {
  // The pane grows: List mode gets fewer rows and the clicked item moves.
  const TProgramGrid tall = GridFor(2, 30, 500, 12 * 17);
  const TProgramGrid low = GridFor(2, 30, 500, 7 * 17);
  // Column 2 of a 12-row list starts at item 24, so row 5 holds item 29, the last of the 30. With
  // 7 rows the same item moves to row 29 % 7 = 1 and column 29 / 7 = 4.
  const int n = ItemAt(tall, {5, 2});
  ASSERT_EQ(n, 2 * 12 + 5);
  const TItemCell moved = ItemCellOf(low, n);
  EXPECT_EQ(moved, (TItemCell{n % 7, n / 7}));
  EXPECT_EQ(ItemAt(low, moved), n);
}

// ---- Type-ahead

struct ProgramPageTypeAhead : ::testing::Test {
  // Details: one program a row, in this order.
  TUnInstList list = Names({L"Alpha", L"Mail Tool", L"beta", L"MOZILLA", L"moon", L"Zeta", L"M"});
  // Mode 3 with 7 items, 3 columns and 7 rows. The column count does not put more items on a row
  // here: each row holds one program, so the row number is also the item number.
  TProgramGrid grid = MapProgramItems(3, 7, 3, 7);
  // Must stay above the search, which is built on it: members are initialised in the order they
  // are declared. Advancing this clock is what makes time pass for the search.
  TManualClock clock;
  TTypeAheadSearch search{clock};
  TItemCell current{0, 0};

  // The cell is both input and output: the search starts from it and moves it to the match, so
  // successive keys go on from where the last one landed. The interval is 500 ms.
  bool Type(wchar_t c) { return search.Search(c, 500, grid, list, current); }
  // Needs a current cell that holds an item, since the item number is used as the list index
  // without a check.
  std::wstring Current() { return list.Record(ItemAt(grid, current)).DisplayName; }
};

TEST_F(ProgramPageTypeAhead, KeysWithinTheIntervalExtendThePrefix) {
  ASSERT_TRUE(Type(L'm'));
  EXPECT_EQ(Current(), L"Mail Tool");
  // 499 ms is the longest gap that still extends the prefix at an interval of 500. The next test
  // takes exactly 500 and gets a new prefix.
  clock.Advance(499);
  ASSERT_TRUE(Type(L'o'));
  EXPECT_EQ(Current(), L"MOZILLA") << "the first after the start whose name begins with mo, in any case";
  EXPECT_EQ(search.Prefix(), L"mo");
  // The third key makes the prefix moo, which MOZILLA no longer matches, so the search moves on
  // from row 3 to moon in row 4.
  clock.Advance(100);
  ASSERT_TRUE(Type(L'o'));
  EXPECT_EQ(Current(), L"moon");
}

TEST_F(ProgramPageTypeAhead, APauseStartsANewPrefixFromTheCurrentItem) {
  ASSERT_TRUE(Type(L'm'));
  EXPECT_EQ(Current(), L"Mail Tool");
  // A gap equal to the interval already counts as a pause. Had the prefix been extended it would
  // be mm, which only the one-letter name M could match.
  clock.Advance(500);
  ASSERT_TRUE(Type(L'm'));
  EXPECT_EQ(search.Prefix(), L"m");
  EXPECT_EQ(Current(), L"MOZILLA") << "a new prefix searches after the current item";
}

TEST_F(ProgramPageTypeAhead, TheSearchWrapsAroundAndAOneLetterNameMatchesALongerPrefix) {
  // After Zeta only M is left in row 6, and it does not begin with a, so the search has to go
  // round to row 0.
  current = {5, 0};  // Zeta
  ASSERT_TRUE(Type(L'a'));
  EXPECT_EQ(Current(), L"Alpha") << "after the last row the search goes on at the first";
  current = {4, 0};  // moon
  // The long pause drops the prefix a, so the next key starts a fresh search after moon. It passes
  // Zeta and stops at M in row 6.
  clock.Advance(1000);
  ASSERT_TRUE(Type(L'm'));
  EXPECT_EQ(Current(), L"M");
  // The next key makes the prefix mx. The longer names differ from it at the second letter, while
  // M is shorter than the prefix and is compared only as far as it reaches.
  clock.Advance(10);
  ASSERT_TRUE(Type(L'x'));
  EXPECT_EQ(Current(), L"M") << "the name M is compared over its one letter";
}

TEST_F(ProgramPageTypeAhead, NoMatchKeepsTheItemAndForgetsThePrefix) {
  current = {2, 0};
  EXPECT_FALSE(Type(L'q'));
  EXPECT_EQ(current, (TItemCell{2, 0}));
  EXPECT_EQ(search.Prefix(), L"");
  // Only 10 ms pass, so a prefix kept from the failed key would now be qz, which no name matches.
  clock.Advance(10);
  ASSERT_TRUE(Type(L'z'));
  EXPECT_EQ(Current(), L"Zeta") << "the failed key left no prefix behind";
}

TEST_F(ProgramPageTypeAhead, TheOnlyMatchMayBeTheCurrentItemItself) {
  // Zeta is the only name with z, so the search must go through all the other rows and still look
  // at the item it started from before giving up.
  current = {5, 0};
  ASSERT_TRUE(Type(L'z'));
  EXPECT_EQ(Current(), L"Zeta");
}

TEST_F(ProgramPageTypeAhead, WithoutACurrentItemTheSearchStartsAtTheFirstRow) {
  // A default cell stands for no current item. The search must then include row 0 from the start
  // and must not use the cell as an index.
  current = {};
  ASSERT_TRUE(Type(L'a'));
  EXPECT_EQ(Current(), L"Alpha");
}

TEST_F(ProgramPageTypeAhead, TicksCompareByUnsignedDifferenceAcrossTheCounterWrap) {
  // The first key is taken at tick 0xFFFFFF00 and the second at 44. As unsigned 32-bit values 44 -
  // 0xFFFFFF00 is 300, below the interval of 500, so the prefix goes on. Comparing the ticks
  // themselves would make time seem to run backwards.
  clock.Advance(0xFFFFFF00ull);  // 256 ms before the 32-bit tick wraps
  ASSERT_TRUE(Type(L'm'));
  clock.Advance(300);  // the tick is now 44
  ASSERT_TRUE(Type(L'o'));
  EXPECT_EQ(search.Prefix(), L"mo");
  EXPECT_EQ(Current(), L"MOZILLA");
}

TEST_F(ProgramPageTypeAhead, RowsOfSeveralItemsAreSearchedAfterTheCurrentColumn) {
  TUnInstList many = Names({L"Mango", L"Apple", L"Melon", L"Kiwi", L"Mint"});
  const TProgramGrid titles = MapProgramItems(0, 5, 3, 2);  // [Mango Apple Melon] [Kiwi Mint]
  // Starting on Apple, the search first looks at the rest of the row and finds Melon in column 2.
  // The next search goes through Kiwi to Mint, and the last wraps to Mango in column 0 of the
  // first row.
  TItemCell at{0, 1};
  ASSERT_TRUE(search.Search(L'm', 500, titles, many, at));
  EXPECT_EQ(at, (TItemCell{0, 2}));
  // 600 ms is more than the interval, so each m is a prefix of its own. Without the pause the
  // second key would search for mm.
  clock.Advance(600);
  ASSERT_TRUE(search.Search(L'm', 500, titles, many, at));
  EXPECT_EQ(at, (TItemCell{1, 1}));
  clock.Advance(600);
  ASSERT_TRUE(search.Search(L'm', 500, titles, many, at));
  EXPECT_EQ(at, (TItemCell{0, 0})) << "wrapped to the first row";
}

// ---- Filters

TEST(ProgramPageFilter, EachFilterHidesItsEntriesAndNothingElse) {
  FakeProgramFs fs;
  // The commands of App and Update lead to this file, so both count as valid entries. Without it
  // the second filter would hide them too.
  fs.AddFile(L"C:\\app\\uninst.exe");
  auto make = [](const wchar_t* name, const wchar_t* command, bool update) {
    auto r = Program(name);
    r->UninstallString = command;
    r->IsSystemUpdate = update;
    return r;
  };
  // An update without a command falls under the filter for invalid entries, not the one for
  // updates: with only hideUpdates set, UpdateNoCommand stays. A command of nothing but blanks is
  // treated like an empty one, so Blank goes together with Broken.
  struct Case {
    bool hideUpdates, hideInvalid;
    std::vector<std::wstring> left;
  } cases[] = {
      {true, true, {L"App"}},
      {true, false, {L"App", L"UpdateNoCommand", L"Broken", L"Blank"}},
      {false, true, {L"App", L"Update"}},
      {false, false, {L"App", L"Update", L"UpdateNoCommand", L"Broken", L"Blank"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hideUpdates) + std::to_string(c.hideInvalid));
    // Filtering takes the entries out of the list itself, so every case needs a newly built one.
    TUnInstList list;
    list.Add(L"a", make(L"App", L"C:\\app\\uninst.exe /x", false));
    list.Add(L"b", make(L"Update", L"C:\\app\\uninst.exe /kb1", true));
    list.Add(L"c", make(L"UpdateNoCommand", L"", true));
    list.Add(L"d", make(L"Broken", L"", false));
    list.Add(L"e", make(L"Blank", L"   ", false));
    FilterProgramList(list, c.hideUpdates, c.hideInvalid, fs);
    EXPECT_EQ(NamesOf(list), c.left);
  }
}

// ---- Texts

tAG_UnInstData FullRecord() {
  tAG_UnInstData r;
  r.DisplayName = L"Kestrel Tool";
  r.InstallLocation = L"C:\\Kestrel";
  r.DisplayVersion = L"2.5";
  r.InstallDate = L"20260102";
  r.EstimatedSize = 2048;
  r.Publisher = L"Kestrel Works";
  r.HelpLink = L"http://help";
  r.UninstallString = L"C:\\Kestrel\\un.exe";
  return r;
}

TEST(ProgramPageTexts, AllInfoIsEightLinesWithoutAFinalBreak) {
  // The size stands here as the stored number, 2048, without a unit, unlike in the list, the pane
  // and the hint. The labels are padded so that the colons line up, which makes the blanks part of
  // the expected text.
  const std::wstring text = AllInfoText(FullRecord());
  EXPECT_EQ(text,
            L"Display Name     : Kestrel Tool\r\n"
            L"Install Location : C:\\Kestrel\r\n"
            L"Version          : 2.5\r\n"
            L"Install Date     : 20260102\r\n"
            L"Estimated Size   : 2048\r\n"
            L"Publisher        : Kestrel Works\r\n"
            L"Help Page        : http://help\r\n"
            L"Command Line     : C:\\Kestrel\\un.exe");
  // Number 10 copies the whole text and 7 the command line, the last of the eight lines. Number 9
  // has no value behind it and gives an empty text, not an error.
  EXPECT_EQ(CopyInfoValue(10, FullRecord()), text);
  EXPECT_EQ(CopyInfoValue(7, FullRecord()), L"C:\\Kestrel\\un.exe");
  EXPECT_EQ(CopyInfoValue(9, FullRecord()), L"");
}

TEST(ProgramPageTexts, SizesAreKilobytesCountedIn64Bits) {
  struct Case {
    // Signed 32 bits, so a stored 0xFFFFFFFF arrives as -1 and must not be shown as a huge size.
    // The largest value, 2147483647 KB, is just under 2048 GB, and converting it to bytes needs
    // more than 32 bits.
    int32_t kb;
    const wchar_t* text;
  } cases[] = {
      {0, L""},  // no EstimatedSize: nothing is known, never "0 Byte"
      {1, L"1024 Byte"}, {500, L"500 KB"}, {2048, L"2 MB"}, {0x7FFFFFFF, L"2047. GB"},  // 32 bits would have overflowed
      {-1, L""},                                                                        // 0xFFFFFFFF as stored: no size
  };
  for (const Case& c : cases) {
    tAG_UnInstData r;
    r.EstimatedSize = c.kb;
    EXPECT_EQ(EstimatedSizeText(r), c.text) << c.kb;
  }
  tAG_UnInstData r = FullRecord();
  // The three parts are separated by null characters, so the length must be given: a string built
  // from the literal alone would end after the first part. It is 12 + 1 + 4 + 1 + 13 = 31. In mode
  // 2 the item is only the name.
  EXPECT_EQ(ProgramItemText(0, r), std::wstring(L"Kestrel Tool\0"
                                                L"2 MB\0"
                                                L"Kestrel Works",
                                                31));
  EXPECT_EQ(ProgramItemText(2, r), L"Kestrel Tool");
  // The pane gives the size as the list does, with its unit.
  EXPECT_EQ(PropertyValue(0, 3, r), L"2 MB");
  r.EstimatedSize = 500;
  EXPECT_EQ(PropertyValue(0, 3, r), L"500 KB");
  // Both values mean that the size is unknown. The pane shows N/A for them, where the size text on
  // its own is empty.
  for (int32_t none : {0, -1}) {
    r.EstimatedSize = none;
    EXPECT_EQ(PropertyValue(0, 3, r), L"N/A") << none;
  }
}

TEST(ProgramPageTexts, TheHintLeavesOutEmptyValuesAndAnUnknownSizeAndGivesTheSizeWithItsUnit) {
  tAG_UnInstData r;
  r.DisplayName = L"Bare";
  r.EstimatedSize = -1;
  // A value that is left out takes its line break with it, so a hint of one value has no break
  // before or after it.
  EXPECT_EQ(ProgramHintText(r), L"Display Name: Bare");
  r.EstimatedSize = 0;
  r.Publisher = L"P";
  EXPECT_EQ(ProgramHintText(r), L"Display Name: Bare\r\nPublisher: P");
  r.EstimatedSize = 500;
  EXPECT_EQ(ProgramHintText(r), L"Display Name: Bare\r\nEstimated Size: 500 KB\r\nPublisher: P");
}

TEST(ProgramPageTexts, ThePaneShowsNaForEmptyValuesAndTheKindOfEntry) {
  tAG_UnInstData r;
  EXPECT_EQ(PropertyValue(0, 0, r), L"N/A");
  EXPECT_EQ(PropertyValue(2, 0, r), L"N/A") << "no registry location";
  EXPECT_EQ(PropertyValue(2, 3, r), L"Invalid Uninstall Entry");
  // The record is built up step by step to show which test decides: a command turns the invalid
  // entry into a normal one, and the update flag then takes precedence over normally installed.
  r.UninstallString = L"x";
  EXPECT_EQ(PropertyValue(2, 3, r), L"Normally Installed");
  r.IsSystemUpdate = true;
  EXPECT_EQ(PropertyValue(2, 3, r), L"Windows Updates");
  r.IconPath = L"C:\\i.exe";
  EXPECT_EQ(PropertyLabel(2, 2), L"Description");
  EXPECT_EQ(PropertyValue(2, 2, r), L"C:\\i.exe");
}

TEST(ProgramPageTexts, TheCompleteUninstallTakesTheUninstallerElseTheLocation) {
  FakeProgramFs fs;
  fs.AddFile(L"C:\\App\\un.exe");
  fs.AddFolder(L"C:\\App");
  tAG_UnInstData r;
  // The result must be the bare path, without the quotes and the switch that follow from the
  // command line. The folder C:\\App is also in the table but is not the install location yet.
  r.UninstallString = L"\"C:\\App\\un.exe\" /S";
  r.InstallLocation = L"C:\\Elsewhere";
  EXPECT_EQ(CompleteUninstallPath(r, fs), L"C:\\App\\un.exe");
  // This file is not in the table, so the path falls back to the install location, which is a
  // folder that exists.
  r.UninstallString = L"\"C:\\App\\gone.exe\" /S";
  r.InstallLocation = L"C:\\App";
  EXPECT_EQ(CompleteUninstallPath(r, fs), L"C:\\App");
  r.InstallLocation = L"C:\\Gone";
  EXPECT_EQ(CompleteUninstallPath(r, fs), L"") << "nothing there: the item is disabled";
  r.UninstallString.clear();
  r.InstallLocation.clear();
  EXPECT_EQ(CompleteUninstallPath(r, fs), L"");
}

// ---- Search

TUnInstList SearchList() {
  // The expected hits below name rows by their place here: 0 Alpha Viewer, 1 Kestrel Tool, 2
  // xABCx, 3 a-c, 4 ac and 5 a?c tool. Adding or moving an entry changes those numbers.
  TUnInstList list;
  auto add = [&](const wchar_t* name, const wchar_t* publisher, const wchar_t* link) {
    auto r = Program(name);
    r->Publisher = publisher;
    r->HelpLink = link;
    list.Add(name, std::move(r));
  };
  add(L"Alpha Viewer", L"Kestrel Works", L"http://alpha");
  add(L"Kestrel Tool", L"Kestrel Works", L"");
  add(L"xABCx", L"", L"");
  add(L"a-c", L"", L"");
  add(L"ac", L"", L"");
  add(L"a?c tool", L"", L"");
  return list;
}

TEST(ProgramSearch, OnlyTickedFieldsAreSearchedAndTheFirstMatchingFieldWins) {
  const TUnInstList list = SearchList();
  // A hit is a row and the number of the field that matched: 0 is the name, 1 the publisher and 5
  // the link. A row gives at most one hit, and letter case does not count.
  EXPECT_EQ(SearchPrograms(list, L"kestrel", false, SearchGroup(sgName)), (std::vector<TSearchHit>{{1, 0}}))
      << "name only: the publisher hit of Alpha Viewer is not found";
  EXPECT_EQ(SearchPrograms(list, L"KESTREL", false, SearchGroup(sgName) | SearchGroup(sgCompany)),
            (std::vector<TSearchHit>{{0, 1}, {1, 0}}))
      << "Kestrel Tool matches by name and publisher: one row, the name";
  EXPECT_EQ(SearchPrograms(list, L"alpha", false, SearchGroup(sgLink)), (std::vector<TSearchHit>{{0, 5}}));
  EXPECT_EQ(FoundText(L"kes", {1, 1}, list.Record(1)), L"Found text \"kes\" in program's Publisher: Kestrel Works");
}

TEST(ProgramSearch, WildcardsWorkOnlyInMatchingMode) {
  const TUnInstList list = SearchList();
  // The question mark stands for exactly one character, so a-c matches and ac in row 4 does not.
  // The match may lie inside the name and ignores case, which is how xABCx is found.
  EXPECT_EQ(SearchPrograms(list, L"a?c", true, SearchGroup(sgName)), (std::vector<TSearchHit>{{2, 0}, {3, 0}, {5, 0}}));
  EXPECT_EQ(SearchPrograms(list, L"a?c", false, SearchGroup(sgName)), (std::vector<TSearchHit>{{5, 0}}))
      << "plain mode takes ? as itself";
  // The star spans the letters between v and r in Viewer, again without the pattern having to
  // cover the whole name.
  EXPECT_EQ(SearchPrograms(list, L"v*r", true, SearchGroup(sgName)), (std::vector<TSearchHit>{{0, 0}}));
}

TEST(ProgramSearch, AnEmptyTextFindsNothingInPlainModeAndEverythingWhenMatching) {
  const TUnInstList list = SearchList();
  EXPECT_TRUE(SearchPrograms(list, L"", false, kAllSearchGroups).empty());
  // An empty pattern matches an empty value as well, so the rows without a publisher are also hit
  // at field 1, the lower of the two enabled fields.
  const auto all = SearchPrograms(list, L"", true, SearchGroup(sgCompany) | SearchGroup(sgCommand));
  ASSERT_EQ(all.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(all[static_cast<size_t>(i)], (TSearchHit{i, 1})) << "its first enabled field";
  EXPECT_TRUE(SearchPrograms(list, L"", true, 0).empty()) << "no field ticked";
}

TEST(ProgramSearch, FieldListsNameTheCheckBoxes) {
  TSearchGroups groups = 0;
  std::wstring bad;
  ASSERT_TRUE(ParseSearchGroups(L"name,company,version,desc,link,date,cmd", groups, bad));
  EXPECT_EQ(groups, kAllSearchGroups);
  // The variable still holds all groups from the call before. The result must replace them, not be
  // added to them.
  ASSERT_TRUE(ParseSearchGroups(L"cmd", groups, bad));
  EXPECT_EQ(groups, SearchGroup(sgCommand));
  // An unknown name, an empty list, an empty name after the last comma and a name in the wrong
  // case are all refused, so the names must be written in lower case as above.
  for (const wchar_t* wrong : {L"name,size", L"", L"name,", L"Name"}) {
    EXPECT_FALSE(ParseSearchGroups(wrong, groups, bad)) << WideToUtf8(wrong);
  }
  ParseSearchGroups(L"name,size", groups, bad);
  EXPECT_EQ(bad, L"size");
}

// ---- Removal of uninstall registrations

// The in-memory registry with key trees that refuse to be deleted.
class StubbornRegistry : public MemRegistry {
 public:
  // The root is not looked at, so a locked path is refused under every root. Only a call for
  // exactly that path is refused; deleting a key above it is passed on to the base class.
  long DeleteKeyTree(uint32_t root, std::wstring_view path) override {
    if (locked.count(AsciiUpper(path))) return kRegAccessDenied;
    return MemRegistry::DeleteKeyTree(root, path);
  }
  // Paths must be put in upper-cased with AsciiUpper and without the root, since that is the form
  // they are looked up in.
  std::set<std::wstring> locked;
};

// Backups as .reg text in memory, written by the registry exporter.
class MemoryBackups : public TEntryBackupSink {
 public:
  explicit MemoryBackups(RegistryStore& reg) : reg_(reg) {}
  bool MakeFolder(const std::wstring& folder, std::wstring& error) override {
    // The folder is noted even when the call then fails, so this list holds what was asked for,
    // not what was made.
    folders.push_back(folder);
    if (folderIsFile) error = L"a file is in the way";
    return !folderIsFile;
  }
  bool Exists(const std::wstring& path) override { return files.count(path) > 0; }
  bool Export(const std::vector<RegExportItem>& items, const std::wstring& file, std::wstring& error) override {
    // Noted before the export can fail: exported counts the attempts, while files holds only the
    // backups that were completed.
    exported.push_back(items);
    if (failExport) {
      error = L"disk full";
      return false;
    }
    TMemoryStream out;
    RegTextExporter exporter(reg_, out, RegTextForm::Unicode);
    if (!exporter.ExportItems(items).Complete()) return false;
    // The exporter writes the Unicode form as UTF-16LE bytes. They are decoded here so that a test
    // can search the backup for key names as plain text.
    files[file] = DecodeUtf16LE(std::string(out.Bytes().begin(), out.Bytes().end()));
    return true;
  }
  std::map<std::wstring, std::wstring> files;
  std::vector<std::vector<RegExportItem>> exported;
  std::vector<std::wstring> folders;
  bool folderIsFile = false;
  bool failExport = false;

 private:
  RegistryStore& reg_;
};

// Both prefixes end in a backslash, so a test appends just the key name. The name has to be
// wrapped in a std::wstring, because two character pointers cannot be added.
const wchar_t* const kUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t* const kProducts = L"Installer\\Products\\";

// The order of the members matters: the backups and the removal are built on the members above
// them. The backup folder is passed with a trailing backslash, and the removal asks for it without
// one.
struct EntryRepair : ::testing::Test {
  StubbornRegistry reg;
  MemoryBackups backups{reg};
  TManualClock clock;
  TJobContext job;
  EntryRemoval removal{reg, backups, job, L"C:\\TU\\BackUpDir\\Reg Scan\\", L"01-02-2026 10-00-00"};

  // With the manual clock in the job, the pauses between entries move this clock, so the test for
  // pacing can measure them by it.
  EntryRepair() { job.SetClock(clock); }

  // The DisplayName value holds the key's own path, which gives each key a value to be backed up.
  // An assertion that fails here ends only this helper, not the test that called it.
  void Key(uint32_t root, const std::wstring& path) {
    RegStoreKeyPtr key;
    ASSERT_EQ(reg.CreateKey(root, path, key), kRegOk);
    ASSERT_EQ(reg.SetValue(*key, L"DisplayName", kRegTypeSz, SzBytes(path)), kRegOk);
  }
  bool Has(uint32_t root, const std::wstring& path) { return reg.FindKey(root, path) != nullptr; }
  // The locations are appended in the given order to one record's roots and paths. An empty list
  // gives a record without any location, which one test uses on purpose.
  static std::unique_ptr<tAG_UnInstData> Entry(std::vector<std::pair<uint32_t, std::wstring>> locations) {
    auto r = std::make_unique<tAG_UnInstData>();
    for (auto& [root, path] : locations) AppendRegLocation(r->RegRoots, r->RegPaths, root, path);
    return r;
  }
  const std::wstring kFile = L"C:\\TU\\BackUpDir\\Reg Scan\\01-02-2026 10-00-00.Reg";
};

TEST_F(EntryRepair, EveryLocationIsBackedUpInOneFileBeforeItIsDeleted) {
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"App"));
  Key(kRegRootClassesRoot, kProducts + std::wstring(L"C2A5F1B3"));
  // This key lies inside the product key above. The entry names both, so the backup needs only two
  // items, as exporting the product takes the patch along, while the removal finds the patch
  // already gone when it gets to it.
  Key(kRegRootClassesRoot, kProducts + std::wstring(L"C2A5F1B3\\Patches\\P1"));
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"Other"));
  const auto app = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"App")},
                          {kRegRootClassesRoot, kProducts + std::wstring(L"C2A5F1B3")},
                          {kRegRootClassesRoot, kProducts + std::wstring(L"C2A5F1B3\\Patches\\P1")}});
  std::vector<bool> backedUpWhenDeleted;
  // Called when an entry has been dealt with. Looking for the file at that moment shows that the
  // backup is not left until after the removal.
  removal.OnEntryDone = [&](size_t, const TEntryOutcome&) {
    backedUpWhenDeleted.push_back(backups.files.count(kFile) > 0);
  };

  const TEntryRemovalResult result = removal.Remove({app.get()});
  EXPECT_EQ(result.BackupFile, kFile);
  EXPECT_EQ(backups.folders, std::vector<std::wstring>{L"C:\\TU\\BackUpDir\\Reg Scan"});
  ASSERT_EQ(backups.exported.size(), 1u);
  EXPECT_EQ(backups.exported[0].size(), 2u) << "the patch key goes with its product key";
  const std::wstring& text = backups.files[kFile];
  EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App]"),
            std::wstring::npos);
  EXPECT_NE(text.find(L"[HKEY_CLASSES_ROOT\\Installer\\Products\\C2A5F1B3\\Patches\\P1]"), std::wstring::npos);
  ASSERT_EQ(result.Entries.size(), 1u);
  EXPECT_TRUE(result.Entries[0].AllGone());
  EXPECT_EQ(result.Entries[0].Deleted.size(), 2u);
  EXPECT_EQ(result.Entries[0].Missing.size(), 1u) << "the patch key went with its product";
  EXPECT_EQ(backedUpWhenDeleted, std::vector<bool>{true});
  EXPECT_FALSE(Has(kRegRootLocalMachine, kUninstall + std::wstring(L"App")));
  EXPECT_FALSE(Has(kRegRootClassesRoot, kProducts + std::wstring(L"C2A5F1B3")));
  EXPECT_TRUE(Has(kRegRootLocalMachine, kUninstall + std::wstring(L"Other")));
}

TEST_F(EntryRepair, ABackupThatCannotBeMadeDeletesNothing) {
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"App"));
  const auto app = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"App")}});
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "the export fails" : "Reg Scan is a file");
    // The same removal object is run twice. First the folder can be made but the export fails,
    // then the folder itself cannot be made. The key must survive both, so it is not created again
    // between the rounds.
    backups.failExport = way == 0;
    backups.folderIsFile = way == 1;
    const TEntryRemovalResult result = removal.Remove({app.get()});
    EXPECT_FALSE(result.BackupError.empty());
    EXPECT_NE(result.BackupError.find(way == 0 ? L"disk full" : L"a file is in the way"), std::wstring::npos);
    EXPECT_TRUE(result.BackupFile.empty());
    // An entry that was never reached has nothing kept either, so AllGone must not take that alone
    // as success.
    EXPECT_FALSE(result.Entries[0].Reached);
    EXPECT_FALSE(result.Entries[0].AllGone());
    EXPECT_TRUE(Has(kRegRootLocalMachine, kUninstall + std::wstring(L"App")));
  }
}

TEST_F(EntryRepair, AnEntryWithAProtectedLocationIsRefusedWhole) {
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"App"));
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"Fine"));
  struct Case {
    const char* what;
    uint32_t root;
    std::wstring path;
  } cases[] = {
      {"the Uninstall key itself", kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {"a root", kRegRootLocalMachine, L""},
      {"a key of one part", kRegRootCurrentUser, L"Software"},
      {"a path with ..", kRegRootLocalMachine, L"SOFTWARE\\..\\SYSTEM"},
      {"no root", 0, L"Software\\X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good location stands first on purpose: if the locations were checked one at a time while
    // deleting, App would be gone before the protected one was seen.
    const auto bad = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"App")}, {c.root, c.path}});
    const auto fine = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"Fine")}});
    const TEntryRemovalResult result = removal.Remove({bad.get(), fine.get()});
    EXPECT_FALSE(result.Entries[0].Refusal.empty());
    EXPECT_TRUE(Has(kRegRootLocalMachine, kUninstall + std::wstring(L"App"))) << "not even its sound location";
    EXPECT_TRUE(result.Entries[1].AllGone()) << "the other entry is not held up";
    // The round has just removed this key, so it is put back for the next case. App needs no such
    // step because its entry is refused each time.
    Key(kRegRootLocalMachine, kUninstall + std::wstring(L"Fine"));
  }
  const auto none = Entry({});
  EXPECT_EQ(removal.Remove({none.get()}).Entries[0].Refusal, L"it has no registry location");
}

TEST_F(EntryRepair, AnEntryThatIsARegistryLinkOrLiesBehindOneIsRefusedAndNothingIsBackedUp) {
  // The user's entry a link to a machine key: a backup taken through it
  // would hold the machine key's values under the user's name.
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"Machine"));
  ASSERT_TRUE(reg.MakeLink(kRegRootCurrentUser, kUninstall + std::wstring(L"Linked"), kRegRootLocalMachine,
                           kUninstall + std::wstring(L"Machine")));
  Key(kRegRootLocalMachine, L"SOFTWARE\\Elsewhere\\Uninstall\\Behind");
  ASSERT_TRUE(reg.MakeLink(kRegRootCurrentUser, L"Software\\Linked", kRegRootLocalMachine, L"SOFTWARE\\Elsewhere"));
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"Fine"));
  // In the first path the last key is itself the link. In the second an ordinary key is reached
  // through a link higher up, so checking only the last key would miss it.
  for (const std::wstring& path :
       {kUninstall + std::wstring(L"Linked"), std::wstring(L"Software\\Linked\\Uninstall\\Behind")}) {
    SCOPED_TRACE(WideToUtf8(path));
    // Each round expects exactly one export, so the one from the round before must be cleared.
    backups.exported.clear();
    const auto linked = Entry({{kRegRootCurrentUser, path}});
    const auto fine = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"Fine")}});
    const TEntryRemovalResult result = removal.Remove({linked.get(), fine.get()});
    EXPECT_NE(result.Entries[0].Refusal.find(L"registry link"), std::wstring::npos)
        << WideToUtf8(result.Entries[0].Refusal);
    EXPECT_TRUE(result.Entries[0].Deleted.empty());
    EXPECT_TRUE(Has(kRegRootCurrentUser, path));
    EXPECT_TRUE(result.Entries[1].AllGone()) << "the other entry is not held up";
    ASSERT_EQ(backups.exported.size(), 1u);
    // Only Fine may be in the backup. The linked entries are the only ones under the current user,
    // so an item with that root would mean a link had been exported.
    for (const RegExportItem& item : backups.exported[0])
      EXPECT_EQ(item.key.find(L"HKEY_CURRENT_USER"), std::wstring::npos) << WideToUtf8(item.key);
    Key(kRegRootLocalMachine, kUninstall + std::wstring(L"Fine"));
  }
  EXPECT_TRUE(Has(kRegRootLocalMachine, kUninstall + std::wstring(L"Machine")));
}

// A link below an entry: a backup of the entry read through it would hold
// the linked key's values as a subkey of the entry's, and its restore
// would make them one.
TEST_F(EntryRepair, AnEntryHoldingARegistryLinkBelowIsRefusedAndNothingIsBackedUp) {
  Key(kRegRootLocalMachine, L"SOFTWARE\\Canary");
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"Holder"));
  ASSERT_TRUE(reg.MakeLink(kRegRootLocalMachine, kUninstall + std::wstring(L"Holder\\Settings"), kRegRootLocalMachine,
                           L"SOFTWARE\\Canary"));
  // This is the only entry, so once it is refused there is nothing left to back up and the
  // exporter must not be called at all.
  const auto holder = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"Holder")}});
  const TEntryRemovalResult result = removal.Remove({holder.get()});
  EXPECT_NE(result.Entries[0].Refusal.find(L"Holder\\Settings below"), std::wstring::npos)
      << WideToUtf8(result.Entries[0].Refusal);
  EXPECT_NE(result.Entries[0].Refusal.find(L"registry link"), std::wstring::npos);
  EXPECT_TRUE(backups.exported.empty());
  EXPECT_TRUE(backups.files.empty());
  EXPECT_TRUE(Has(kRegRootLocalMachine, kUninstall + std::wstring(L"Holder\\Settings")));
  // The target's value must still be there, which shows that nothing was deleted through the link.
  EXPECT_NE(reg.FindValue(kRegRootLocalMachine, L"SOFTWARE\\Canary", L"DisplayName"), nullptr);
}

TEST_F(EntryRepair, AKeyThatStaysKeepsItsEntryAndAKeyAlreadyGoneCountsAsGone) {
  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"App"));
  Key(kRegRootClassesRoot, kProducts + std::wstring(L"LOCKED"));
  reg.locked.insert(AsciiUpper(kProducts + std::wstring(L"LOCKED")));
  // The first location can be deleted and the second cannot. Unlike a refusal, which leaves the
  // whole entry alone, a failed deletion does not bring back what went before it, so the outcome
  // lists one key deleted and one kept.
  const auto stuck = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"App")},
                            {kRegRootClassesRoot, kProducts + std::wstring(L"LOCKED")}});
  const auto gone = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"RemovedByHand")}});
  const TEntryRemovalResult result = removal.Remove({stuck.get(), gone.get()});
  ASSERT_EQ(result.Entries.size(), 2u);
  const TEntryOutcome& s = result.Entries[0];
  EXPECT_FALSE(s.AllGone());
  ASSERT_EQ(s.Kept.size(), 1u);
  EXPECT_EQ(s.Kept[0].Location, L"HKEY_CLASSES_ROOT\\Installer\\Products\\LOCKED");
  EXPECT_EQ(s.Kept[0].Reason, L"access denied");
  EXPECT_EQ(s.Deleted, std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE\\" + std::wstring(kUninstall) + L"App"});
  EXPECT_TRUE(result.Entries[1].AllGone());
  EXPECT_EQ(result.Entries[1].Missing.size(), 1u);
}

TEST_F(EntryRepair, NothingThereNeedsNoBackupFile) {
  // The record names a key that was never created. With no key to save, an empty backup name is
  // not a failure here, and the entry counts as gone.
  const auto gone = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"RemovedByHand")}});
  const TEntryRemovalResult result = removal.Remove({gone.get()});
  EXPECT_TRUE(result.BackupFile.empty());
  EXPECT_TRUE(result.BackupError.empty());
  EXPECT_TRUE(backups.exported.empty());
  EXPECT_TRUE(result.Entries[0].AllGone());
}

TEST_F(EntryRepair, ATakenBackupNameGetsANumber) {
  const std::wstring folder = L"C:\\TU\\BackUpDir\\Reg Scan";
  std::set<std::wstring> taken;
  auto exists = [&](const std::wstring& p) { return taken.count(p) > 0; };
  // The colon of the time cannot stand in a Windows file name and becomes a hyphen. If the name is
  // taken the numbering starts at _2 and goes up until a name is free.
  EXPECT_EQ(EntryRemoval::BackupFileName(folder, L"1-2-26 10:00", exists), folder + L"\\1-2-26 10-00.Reg");
  taken.insert(folder + L"\\1-2-26 10-00.Reg");
  EXPECT_EQ(EntryRemoval::BackupFileName(folder, L"1-2-26 10:00", exists), folder + L"\\1-2-26 10-00 _2.Reg");
  taken.insert(folder + L"\\1-2-26 10-00 _2.Reg");
  EXPECT_EQ(EntryRemoval::BackupFileName(folder, L"1-2-26 10:00", exists), folder + L"\\1-2-26 10-00 _3.Reg");

  Key(kRegRootLocalMachine, kUninstall + std::wstring(L"App"));
  // The sink now reports the plain name as taken, so the new backup must go to the numbered file
  // and leave the text of the earlier one unchanged.
  backups.files[kFile] = L"an earlier backup";
  const auto app = Entry({{kRegRootLocalMachine, kUninstall + std::wstring(L"App")}});
  const TEntryRemovalResult result = removal.Remove({app.get()});
  EXPECT_EQ(result.BackupFile, L"C:\\TU\\BackUpDir\\Reg Scan\\01-02-2026 10-00-00 _2.Reg");
  EXPECT_EQ(backups.files[kFile], L"an earlier backup");
}

TEST_F(EntryRepair, EntriesArePacedAndACancelStopsBetweenThem) {
  std::vector<std::unique_ptr<tAG_UnInstData>> entries;
  // Remove gets plain pointers, so the records must stay owned by entries until it returns. The
  // pointers stay valid while that vector grows, because it moves the owners and not the records.
  std::vector<const tAG_UnInstData*> pointers;
  for (int i = 0; i < 4; ++i) {
    const std::wstring path = kUninstall + std::wstring(L"App") + std::to_wstring(i);
    Key(kRegRootLocalMachine, path);
    entries.push_back(Entry({{kRegRootLocalMachine, path}}));
    pointers.push_back(entries.back().get());
  }
  removal.PaceMs = 500;
  removal.OnEntryDone = [&](size_t index, const TEntryOutcome&) {
    // The cancel comes once the second entry is done, so entries 0 and 1 are removed and entry 2
    // is not begun.
    if (index == 1) job.Cancel();
  };
  const uint64_t before = clock.NowMs();
  const TEntryRemovalResult result = removal.Remove(pointers);
  // At least two pauses of 500 ms must have passed on the manual clock by the time the cancel
  // takes effect.
  EXPECT_GE(clock.NowMs() - before, 2 * 500u);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_TRUE(result.Entries[1].AllGone());
  EXPECT_FALSE(result.Entries[2].Reached);
  EXPECT_TRUE(Has(kRegRootLocalMachine, kUninstall + std::wstring(L"App2")));
  EXPECT_EQ(result.BackupFile, kFile) << "the backup holds all four";
  // The backup is made once for the whole run before the first deletion, so it also covers the two
  // entries that the cancel leaves in place.
  EXPECT_EQ(backups.exported[0].size(), 4u);
}

}  // namespace
