// The update description as it comes from the server, hostile lines included.
#include "update/core/update_records.h"

#include <gtest/gtest.h>

#include "tests/update/update_run_fakes.h"

using namespace update;

namespace {

using updatetest::ItemNames;

// An item is kept only when the list names it and a section describes it. Names match without
// regard to case, and the item keeps the section's spelling: the list says B, the result b. The
// text also mixes line ends, starts with a byte order mark and ends without a line break.
TEST(UpdateDescription, ReadsSectionsItemsAndTheirOrder) {
  TUpdateDescription info;
  ParseUpdateInfoText(info,
                      L"\xFEFF[Common Version]\r\n TotalVersion  =  3.2.1  \r\n"
                      L"[Description]\r\na=first line\r\nb=second = line [x]\r\n"
                      L"[UpdateUrl]\r\nu1=http://h/base/\r\nu2=http://other/\r\n"
                      L"[UpdateItems]\r\n1=A\r\n2=B\r\n3=D\r\n"
                      L"[D]\nItemType=driverTYPE\nExtInfo=drv\n"
                      L"[b]\r\nVersion=2.0\r\nMD5=ABC\r\nCRC32=$DEADBEEF\r\nItemSize=12\r\nPacked=TRUE\r\n"
                      L"[C]\r\nVersion=9\r\n"
                      L"[Common Version]\r\nTotalVersion=9.9\r\n"
                      L"[B]\r\nVersion=7.7\r\n"
                      L"[D]\r\nExtInfo=later");
  EXPECT_EQ(info.TotalVersion, L"3.2.1");
  // Only the first equals sign splits a line, and a bracket at the end of a value opens no
  // section.
  EXPECT_EQ(info.Description, (std::vector<std::wstring>{L"first line", L"second = line [x]"}));
  EXPECT_EQ(info.UpdateUrl, (std::vector<std::wstring>{L"http://h/base/", L"http://other/"}));
  // A is named but has no section, C has a section but is not named; the
  // order is the order of the sections.
  EXPECT_EQ(ItemNames(info), (std::vector<std::wstring>{L"D", L"b"}));
  const tAG_UpdateData& d = *info.UpdateItems[0].Data;
  EXPECT_EQ(d.ItemType, kDriverType);
  EXPECT_EQ(d.ExtInfo, L"drv");  // the first section of a name wins
  const tAG_UpdateData& b = *info.UpdateItems[1].Data;
  EXPECT_EQ(b.Version, L"2.0");
  EXPECT_EQ(b.MD5, L"ABC");
  EXPECT_EQ(b.CRC32, 0xDEADBEEFu);
  EXPECT_EQ(b.DeclaredSize, 12);
  EXPECT_TRUE(b.Packed);
}

// An unreadable value leaves its field at the default, 0 for CRC32 and ItemType and -1 for
// ItemSize, so a declared size of 0 stays distinct from none. CRC32 takes decimal, $ and 0x forms
// and must fit 32 bits: 4294967296 is one too many and $123456789 has nine hex digits, so both are
// dropped, while -1 wraps to 0xFFFFFFFF.
TEST(UpdateDescription, BadValuesLeaveTheirFieldAndTheRestIsRead) {
  struct Case {
    const wchar_t* line;
    uint32_t crc;
    uint8_t type;
    int64_t size;
  } cases[] = {
      {L"CRC32=abc", 0, 0, -1},           {L"CRC32=4294967295", 0xFFFFFFFFu, 0, -1},
      {L"CRC32=4294967296", 0, 0, -1},    {L"CRC32=0x1f", 0x1F, 0, -1},
      {L"CRC32=-1", 0xFFFFFFFFu, 0, -1},  {L"CRC32=$123456789", 0, 0, -1},
      {L"ItemType=NoSuchType", 0, 0, -1}, {L"ItemType=ServiceType", 0, 1, -1},
      {L"ItemSize=-5", 0, 0, -1},         {L"ItemSize=12x", 0, 0, -1},
      {L"ItemSize=0", 0, 0, 0},
  };
  for (const auto& c : cases) {
    TUpdateDescription info;
    ParseUpdateInfoText(info, std::wstring(L"[UpdateItems]\n1=X\n[X]\n") + c.line + L"\nVersion=1.5");
    ASSERT_EQ(info.UpdateItems.size(), 1u) << c.line;
    const auto& x = *info.UpdateItems[0].Data;
    EXPECT_EQ(x.CRC32, c.crc) << c.line;
    EXPECT_EQ(x.ItemType, c.type) << c.line;
    EXPECT_EQ(x.DeclaredSize, c.size) << c.line;
    EXPECT_EQ(x.Version, L"1.5") << c.line;
  }
}

TEST(UpdateDescription, LonePlainBracketAndUtf8BomBytes) {
  TUpdateDescription info;
  // A header without ']' opens a section of its own: the lines below it do
  // not land in the item above.
  ParseUpdateInfoBytes(info, "\xEF\xBB\xBF[UpdateItems]\n1=X\n[X]\nVersion=1\n[\nVersion=666\nSavePath=..\\evil\n");
  ASSERT_EQ(info.UpdateItems.size(), 1u);
  EXPECT_EQ(info.UpdateItems[0].Data->Version, L"1");
  // The section X has no SavePath of its own, so a line leaking in from below the lone bracket
  // would show here.
  EXPECT_EQ(info.UpdateItems[0].Data->SavePath, L"");
}

// An answer that is no update description must not read as one that offers
// nothing: the check reports it as a failed fetch.
TEST(UpdateDescription, TextsWithoutAnyDescriptionSectionAreNoDescription) {
  struct Case {
    const char* what;
    // A std::string, because one answer has zero bytes in its middle. That row passes its length
    // of 20, or the text would end at the first of them.
    std::string bytes;
    bool described;
  } cases[] = {
      {"empty", "", false},
      {"an error page", "<html><body><h1>404 Not Found</h1></body></html>\n", false},
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[x]\xff", 20), false},
      {"INI text of something else", "[General]\nTheme=1\n[X]\nVersion=2\n", false},
      {"a section of the description behind a BOM-less junk line", "junk\n[Common Version]\nTotalVersion=1\n", true},
      {"nothing offered, but a description", "[Common Version]\r\nTotalVersion=4.0\r\n", true},
      {"only an empty item list", "[updateitems]\n", true},
  };
  for (const auto& c : cases) {
    TUpdateDescription info;
    // One known section is enough for true, in either case and even after a junk line; sections
    // with other names do not count.
    EXPECT_EQ(ParseUpdateInfoBytes(info, c.bytes), c.described) << c.what;
    EXPECT_TRUE(info.UpdateItems.empty()) << c.what;
  }
}

TEST(UpdateDescription, BooleansAndStatusTexts) {
  bool v = false;
  EXPECT_TRUE(ParseBoolText(L" true ", v) && v);
  EXPECT_TRUE(ParseBoolText(L"FALSE", v) && !v);
  EXPECT_TRUE(ParseBoolText(L"7", v) && v);
  // Unknown text must leave the caller's value alone. Starting from true shows it, since a failed
  // parse that wrote false would be seen.
  v = true;
  EXPECT_FALSE(ParseBoolText(L"yes", v));
  EXPECT_TRUE(v);
  EXPECT_STREQ(UpdateStatusText(TUpdateItemStatus::UpdateFailed), L"Update Failed");
  EXPECT_STREQ(UpdateStatusText(TUpdateItemStatus::Updated), L"Updated");
  // EXPECT_STREQ tells a null pointer from an empty string, so an unknown status has to return a
  // real, empty text.
  EXPECT_STREQ(UpdateStatusText(static_cast<TUpdateItemStatus>(9)), L"");
}

}  // namespace
