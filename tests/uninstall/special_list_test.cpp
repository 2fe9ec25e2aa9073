// The built-in list of hard-to-remove programs.
#include <cwctype>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "base/string_list.h"
#include "base/text.h"
#include "uninstall/special/special_uninstall_list.h"
using namespace base;
using namespace uninstall;

// Fills one list twice and checks the result as data: its size, its two end rows, then the shape
// and uniqueness of each row, which reads as a name, the "(For 32bit)|" mark and a tag.
TEST(SpecialUninstall, FillingTwiceLeavesTheTableOnceInOrder) {
  TStringList list;
  // A fill that appended instead of replacing would keep this row and end at 283.
  list.Add(L"left over");
  FillSpecialUninstallList(list);
  FillSpecialUninstallList(list);
  ASSERT_EQ(list.Count(), 141);
  EXPECT_EQ(list[0], L"3D Earth Screensaver(For 32bit)|3DEarth");
  EXPECT_EQ(list[140], L"Yahoo! MusicMusicmatch Jukebox v10(For 32bit)|YahooMusicmatchJukebox10");
  std::set<std::wstring> rows;
  for (int i = 0; i < list.Count(); ++i) {
    const std::wstring& row = list[i];
    SCOPED_TRACE(WideToUtf8(row));
    EXPECT_EQ(list.Objects(i), 0);
    const size_t mark = row.find(L"(For 32bit)|");
    // Stops here because npos + 12 would wrap round to 11 and cut a false tag.
    ASSERT_NE(mark, std::wstring::npos);
    EXPECT_GT(mark, 0u);
    EXPECT_EQ(row.find(L"(For 32bit)|", mark + 1), std::wstring::npos);
    // The mark is 12 characters long: in the first row it starts at 20, so the tag "3DEarth"
    // starts at 32.
    const std::wstring tag = row.substr(mark + 12);
    EXPECT_FALSE(tag.empty());
    for (wchar_t c : tag) EXPECT_TRUE(std::iswalnum(c) && c < 0x80);
    rows.insert(row);
  }
  // The set merges equal rows, so a full count means no duplicates.
  EXPECT_EQ(rows.size(), 141u);
  // Rows whose tags are not made from their names, kept as they are.
  for (const wchar_t* row : {L"Adobe Photoshop 7.0(For 32bit)|Photoshop70",
                             L"McAfee VirusScan Enterprise 8.6.0(For 32bit)|40C30C53F1F32C249A987A75EE96F156",
                             L"F-Secure Anti-Virus 2008(For 32bit)|FSecureIS2008",
                             L"F-Secure Internet Security 2008(For 32bit)|FSecureIS2008",
                             L"Trend Micro AntiVirus 2008)(For 32bit)|TrendAV2008"})
    EXPECT_EQ(rows.count(row), 1u) << WideToUtf8(row);
}
