// The check's decisions: versions, where an item may go, and when it is
// offered.
#include <gtest/gtest.h>

#include "update/core/update_check.h"

namespace {

TEST(UpdateVersions, CompareByComponent) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  } cases[] = {
      {L"2.10", L"2.9", 1},     {L"2.9", L"2.10", -1},   {L"1.0", L"1", 0},       {L"1.0.0.1", L"1", 1},
      {L"1.a", L"1.B", -1},     {L"1.b", L"1.A", 1},     {L"1.beta", L"1.BETA", 0}, {L"", L"0.0", 0},
      {L"", L"0.1", -1},        {L"007", L"7", 0},       {L"99999999999999999999", L"1", 1},
      {L"1.2rc", L"1.10", 1},   {L" 3.1 ", L"3.1", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << L" vs " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << L" vs " << c.a;
  }
}

TEST(UpdateLocalPath, StaysInsideTheProgramFolder) {
  struct Case {
    const wchar_t* itemPath;
    const wchar_t* savePath;
    const wchar_t* expected;  // nullptr: refused
  } cases[] = {
      {L"bin/tool.exe", L"", L"C:\\App\\bin\\tool.exe"},
      {L"/bin/tool.exe/", L"", L"C:\\App\\bin\\tool.exe"},
      {L"", L"", L"C:\\App\\Item"},
      {L"x.exe\" /run \"", L"", L"C:\\App\\x.exe"},
      {L"http://host:81/dl/a/b.dll?x=1", L"", L"C:\\App\\dl\\a\\b.dll"},
      {L"HTTP://host/dl/%2e%2e/%2e%2e/evil.dll", L"", nullptr},
      {L"http://host/dl/../../evil.dll", L"", nullptr},
      {L"http://host/dl/..%5c..%5cevil.dll", L"", nullptr},
      {L"a.exe", L"sub\\..\\b.exe", L"C:\\App\\b.exe"},
      {L"a.exe", L"..\\..\\evil.txt", nullptr},
      {L"a.exe", L"sub\\..\\..\\evil.txt", nullptr},
      {L"a.exe", L"C:\\evil.txt", nullptr},
      {L"a.exe", L"C:evil.txt", nullptr},
      {L"a.exe", L"\\evil.txt", nullptr},
      {L"a.exe", L"\\\\server\\share\\evil.txt", nullptr},
      {L"a.exe", L"file.txt:stream", nullptr},
      {L"a.exe", L"sub\\CON", nullptr},
      {L"a.exe", L"nul.txt", nullptr},
      {L"a.exe", L"com1", nullptr},
      {L"a.exe", L"trailing. ", nullptr},
      {L"a.exe", L"sub\\", L"C:\\App\\sub"},
      {L"a.exe", L"..", nullptr},
      {L"..\\x.exe", L"", nullptr},
  };
  for (const auto& c : cases) {
    tAG_UpdateData item;
    item.ItemPath = c.itemPath;
    item.SavePath = c.savePath;
    bool ok = BuildItemLocalPath(item, L"Item", L"C:\\App\\");
    if (c.expected) {
      EXPECT_TRUE(ok) << c.itemPath << L" | " << c.savePath << L": " << item.Refused;
      EXPECT_EQ(item.LocalPath, c.expected) << c.itemPath << L" | " << c.savePath;
    } else {
      EXPECT_FALSE(ok) << c.itemPath << L" | " << c.savePath << L" -> " << item.LocalPath;
      EXPECT_TRUE(item.LocalPath.empty());
      EXPECT_FALSE(item.Refused.empty());
    }
  }
  tAG_UpdateData item;
  item.ItemPath = L"tool.exe\" -install \"";
  BuildItemLocalPath(item, L"T", L"C:\\App");
  EXPECT_EQ(item.CommandLine, L"-install");
  EXPECT_EQ(item.LocalPath, L"C:\\App\\tool.exe");
}

TEST(UpdateEntryNames, PackedEntriesAreCheckedOneByOne) {
  const wchar_t* good[] = {L"a.txt", L"sub/b.dll", L"sub/", L"sub\\deeper\\c"};
  const wchar_t* bad[] = {L"../x", L"C:/x", L"\\x", L"/x", L"sub/../../x", L"a/../b", L"x:y", L"aux", L""};
  std::wstring why;
  for (auto n : good) EXPECT_TRUE(IsSafeUpdateEntryName(n, why)) << n << L": " << why;
  for (auto n : bad) EXPECT_FALSE(IsSafeUpdateEntryName(n, why)) << n;
}

TEST(UpdateDownloadUrl, BaseUrlsAndFullAddresses) {
  TUpdateDescription info;
  PrepareBaseUrls(info, L"http://site/updates//");
  ASSERT_EQ(info.UpdateUrl.size(), 1u);
  EXPECT_EQ(info.UpdateUrl[0], L"http://site/updates/");  // one slash only
  info.UpdateUrl = {L"http://h/base/"};
  PrepareBaseUrls(info, L"unused");
  tAG_UpdateData item;
  item.ItemPath = L"\\dir\\f.bin\" -x";
  EXPECT_EQ(BuildItemDownloadUrl(info, item, L"N"), L"http://h/base/dir/f.bin");
  item.ItemPath = L"";
  EXPECT_EQ(BuildItemDownloadUrl(info, item, L"N"), L"http://h/base/N");
  item.ItemPath = L"Http://other:8/x.zip";
  EXPECT_EQ(BuildItemDownloadUrl(info, item, L"N"), L"Http://other:8/x.zip");
}

TEST(UpdateNeedsUpdate, FilesByVersionPresenceAndDigests) {
  tAG_UpdateData item;
  item.Version = L"2.10";
  TLocalItemFacts same;
  same.iniVersion = L"2.10";
  same.exists = same.readable = true;
  same.crc = 0x1234;
  same.md5 = "0123456789abcdef0123456789abcdef";
  EXPECT_FALSE(ItemNeedsUpdate(item, same));

  struct Case {
    const char* what;
    void (*change)(tAG_UpdateData&, TLocalItemFacts&);
    bool offered;
  } cases[] = {
      {"newer numerically", [](tAG_UpdateData&, TLocalItemFacts& f) { f.iniVersion = L"2.9"; }, true},
      {"older", [](tAG_UpdateData&, TLocalItemFacts& f) { f.iniVersion = L"2.11"; }, false},
      {"file version when the INI has none",
       [](tAG_UpdateData&, TLocalItemFacts& f) { f.iniVersion.clear(), f.fileVersion = L"2.9.0"; }, true},
      {"missing file", [](tAG_UpdateData&, TLocalItemFacts& f) { f.exists = f.readable = false; }, true},
      {"unreadable file", [](tAG_UpdateData&, TLocalItemFacts& f) { f.readable = false; }, true},
      {"crc differs", [](tAG_UpdateData& i, TLocalItemFacts&) { i.CRC32 = 0x9999; }, true},
      {"crc equal", [](tAG_UpdateData& i, TLocalItemFacts&) { i.CRC32 = 0x1234; }, false},
      {"md5 upper case still matches",
       [](tAG_UpdateData& i, TLocalItemFacts&) { i.MD5 = L"0123456789ABCDEF0123456789ABCDEF"; }, false},
      {"md5 differs", [](tAG_UpdateData& i, TLocalItemFacts&) { i.MD5 = L"ffff"; }, true},
      {"empty file verifies",
       [](tAG_UpdateData& i, TLocalItemFacts& f) { i.MD5 = L"d41d8cd98f00b204e9800998ecf8427e", f.md5 = kEmptyFileMD5; },
       false},
      {"unknown type", [](tAG_UpdateData& i, TLocalItemFacts& f) { i.ItemType = 9, f.exists = false; }, false},
      {"operation by ItemPath",
       [](tAG_UpdateData& i, TLocalItemFacts& f) { i.ItemType = kRegType, i.ItemPath = L"a", f.iniItemPath = L"b"; },
       true},
      {"operation same ItemPath",
       [](tAG_UpdateData& i, TLocalItemFacts& f) { i.ItemType = kSQLType, i.ItemPath = L"a", f.iniItemPath = L"A"; },
       false},
  };
  for (const auto& c : cases) {
    tAG_UpdateData i;
    i.Version = item.Version;
    TLocalItemFacts f = same;
    c.change(i, f);
    EXPECT_EQ(ItemNeedsUpdate(i, f), c.offered) << c.what;
  }
}

TEST(UpdateVerify, SizeAndDigestsOfTheDownload) {
  tAG_UpdateData item;
  item.DeclaredSize = 3;
  item.MD5 = L"900150983CD24FB0D6963F7D28E17F72";  // "abc"
  TFileDigestFacts ok{3, true, 0x352441C2u, "900150983cd24fb0d6963f7d28e17f72"};
  std::wstring why;
  EXPECT_TRUE(VerifyItemFile(item, ok, why)) << why;
  item.CRC32 = 0x352441C2u;
  EXPECT_TRUE(VerifyItemFile(item, ok, why)) << why;
  TFileDigestFacts shortFile = ok;
  shortFile.size = 2;
  EXPECT_FALSE(VerifyItemFile(item, shortFile, why));
  TFileDigestFacts corrupt = ok;
  corrupt.md5 = "000150983cd24fb0d6963f7d28e17f72";
  EXPECT_FALSE(VerifyItemFile(item, corrupt, why));
  EXPECT_EQ(why, L"MD5 mismatch");
  TFileDigestFacts missing;
  EXPECT_FALSE(VerifyItemFile(item, missing, why));
  tAG_UpdateData empty;
  empty.MD5 = L"d41d8cd98f00b204e9800998ecf8427e";
  TFileDigestFacts zero{0, true, 0, ""};
  EXPECT_TRUE(VerifyItemFile(empty, zero, why)) << why;
}

}  // namespace
