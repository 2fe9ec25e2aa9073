// The check's decisions: versions, where an item may go, and when it is
// offered.
#include "update/core/update_check.h"

#include <gtest/gtest.h>
#include <set>

#include "tests/update/update_run_fakes.h"

using namespace update;

namespace {

// Numeric components compare as numbers, so 2.10 is above 2.9. If one of the two is not a number
// they compare as text without regard to case: in 1.2rc against 1.10, the 2rc beats the 10 on its
// first character. Missing components count as zero, which makes an empty version equal to 0.0.
// The twenty-digit row does not fit in 64 bits and must still come out greater.
TEST(UpdateVersions, CompareByComponent) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  } cases[] = {
      {L"2.10", L"2.9", 1},
      {L"2.9", L"2.10", -1},
      {L"1.0", L"1", 0},
      {L"1.0.0.1", L"1", 1},
      {L"1.a", L"1.B", -1},
      {L"1.b", L"1.A", 1},
      {L"1.beta", L"1.BETA", 0},
      {L"", L"0.0", 0},
      {L"", L"0.1", -1},
      {L"007", L"7", 0},
      {L"99999999999999999999", L"1", 1},
      {L"1.2rc", L"1.10", 1},
      {L" 3.1 ", L"3.1", 0},
  };
  // Each row also runs with its sides swapped. Both checks ask for equality, so the function must
  // return exactly -1, 0 or 1, not just a value of the right sign.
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
      // A refusal must leave no path behind, because the update run counts an item with an empty
      // LocalPath as failed and does not fetch it.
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

// Names inside a package go by a stricter rule than SavePath: a/../b is refused although it would
// stay inside, and so is the leading slash that ItemPath may have. A closing slash is accepted.
TEST(UpdateEntryNames, PackedEntriesAreCheckedOneByOne) {
  const wchar_t* good[] = {L"a.txt", L"sub/b.dll", L"sub/", L"sub\\deeper\\c"};
  const wchar_t* bad[] = {L"../x", L"C:/x", L"\\x", L"/x", L"sub/../../x", L"a/../b", L"x:y", L"aux", L""};
  std::wstring why;
  for (auto n : good) EXPECT_TRUE(IsSafeUpdateEntryName(n, why)) << n << L": " << why;
  for (auto n : bad) EXPECT_FALSE(IsSafeUpdateEntryName(n, why)) << n;
}

TEST(UpdateDownloadUrl, BaseUrlsAndFullAddresses) {
  TUpdateDescription info;
  // The second argument is the fallback for a description that has no base URL, as here. One
  // trailing slash is taken off because BuildItemDownloadUrl puts one in when it joins, so of the
  // two in this address one remains.
  PrepareBaseUrls(info, L"http://site/updates//");
  ASSERT_EQ(info.UpdateUrl.size(), 1u);
  EXPECT_EQ(info.UpdateUrl[0], L"http://site/updates/");  // one slash only
  info.UpdateUrl = {L"http://h/base/"};
  PrepareBaseUrls(info, L"unused");
  tAG_UpdateData item;
  // The path is cut at the quote, its backslashes become slashes and the leading one is dropped,
  // so the join has a single slash after base.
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
  // The starting point for the rows: equal versions, a present and readable file, known digests.
  // The item declares no digest, so crc and md5 play no part until a row sets CRC32 or MD5.
  TLocalItemFacts same;
  same.iniVersion = L"2.10";
  same.exists = same.readable = true;
  same.crc = 0x1234;
  same.md5 = "0123456789abcdef0123456789abcdef";
  EXPECT_FALSE(ItemNeedsUpdate(item, same));

  struct Case {
    const char* what;
    // A row may change the described item, the installed facts or both. A differing digest brings
    // an offer even at equal versions, so a damaged file gets replaced. Registry and SQL
    // operations go by ItemPath against the one in the INI, without regard to case. An unknown
    // type is not offered even when its file is missing.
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
       [](tAG_UpdateData& i, TLocalItemFacts& f) {
         i.MD5 = L"d41d8cd98f00b204e9800998ecf8427e", f.md5 = kEmptyFileMD5;
       },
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

// The installed side from an INI text and a set of present files.
class IniLocal : public TLocalUpdateState {
 public:
  IniLocal(std::wstring_view ini, std::set<std::wstring> present) : ini_(ini), present_(std::move(present)) {}
  // Presence is looked up by LocalPath, so the caller has to place the item before it asks.
  // fileVersion and the digests keep their defaults, which leaves the INI values and the file's
  // presence to decide.
  TLocalItemFacts Facts(const tAG_UpdateData& item, const std::wstring& name) override {
    ++lookups;
    TLocalItemFacts f;
    f.iniVersion = ini_.Value(name, L"Version");
    f.iniItemPath = ini_.Value(name, L"ItemPath");
    f.exists = f.readable = present_.count(item.LocalPath) != 0;
    return f;
  }
  int lookups = 0;

 private:
  TLocalUpdateIni ini_;
  std::set<std::wstring> present_;
};

using updatetest::ItemNames;

// Newer stays because 1.9 is below 2.0, and Gone because its file is absent despite equal
// versions. Same drops out as current, and Op because its ItemPath matches the INI, though no file
// is present for it. Up and Drive would land outside the program folder, so they go to Refused
// without a lookup: six items, four lookups.
TEST(UpdateCompare, KeepsWhatNeedsUpdatingInOrderAndRefusesEscapes) {
  TUpdateRecord record;
  record.AppFolder = L"C:\\App\\";
  record.UpdateSiteUrl = L"http://site/";
  ParseUpdateInfoText(record,
                      L"[UpdateItems]\n1=Same\n2=Newer\n3=Up\n4=Gone\n5=Drive\n6=Op\n"
                      L"[Same]\nItemPath=/same.dll/\nVersion=1.0\n"
                      L"[Newer]\nItemPath=newer.dll\nVersion=2.0\n"
                      L"[Up]\nSavePath=..\\up.dll\n"
                      L"[Gone]\nItemPath=gone.dll\nVersion=1.0\n"
                      L"[Drive]\nSavePath=D:\\x.dll\n"
                      L"[Op]\nItemType=RegType\nItemPath=op.reg\n");
  IniLocal local(L"\xFEFF[SAME]\nversion=1.0\n[Newer]\nVersion=1.9\n[Gone]\nVersion=1.0\n[op]\nItemPath=op.reg\n",
                 {L"C:\\App\\same.dll", L"C:\\App\\newer.dll"});
  CompareWithLocal(record, local);
  EXPECT_EQ(ItemNames(record), (std::vector<std::wstring>{L"Newer", L"Gone"}));
  ASSERT_EQ(record.Refused.size(), 2u);
  EXPECT_EQ(record.Refused[0].Name, L"Up");
  EXPECT_EQ(record.Refused[1].Name, L"Drive");
  EXPECT_EQ(record.State, TUpdateState::Available);
  EXPECT_EQ(record.UpdateUrl, (std::vector<std::wstring>{L"http://site"}));
  EXPECT_EQ(record.UpdateItems[0].Data->LocalVer, L"1.9");
  EXPECT_EQ(record.UpdateItems[0].Data->ItemPath, L"newer.dll");
  EXPECT_EQ(local.lookups, 4) << "one lookup for each item that has a place";

  TUpdateRecord quiet;
  quiet.AppFolder = L"C:\\App\\";
  ParseUpdateInfoText(quiet, L"[UpdateItems]\n1=Same\n[Same]\nItemPath=same.dll\nVersion=1.0\n");
  IniLocal same(L"[Same]\nVersion=1.0\n", {L"C:\\App\\same.dll"});
  CompareWithLocal(quiet, same);
  EXPECT_TRUE(quiet.UpdateItems.empty());
  EXPECT_EQ(quiet.State, TUpdateState::Nothing);
  EXPECT_FALSE(quiet.CheckFailed());
}

// Many items: each is looked up once by name, in a table, and the
// survivors keep their order (the speed itself is measured by
// update_desc_bench).
TEST(UpdateCompare, ManyItemsOneLookupEach) {
  constexpr int kItems = 6000;
  std::wstring desc = L"[Common Version]\nTotalVersion=2\n[UpdateItems]\n";
  std::wstring ini;
  std::set<std::wstring> present;
  for (int i = 0; i < kItems; ++i) desc += L"i" + std::to_wstring(i) + L"=Item" + std::to_wstring(i) + L"\n";
  for (int i = 0; i < kItems; ++i) {
    const std::wstring n = std::to_wstring(i);
    desc += L"[Item" + n + L"]\nItemPath=f" + n + L".bin\nVersion=2\n";
    // Every third item is installed at the described version.
    if (i % 3 == 0) {
      ini += L"[item" + n + L"]\nVersion=2\n";
      present.insert(L"C:\\App\\f" + n + L".bin");
    }
  }
  TUpdateRecord record;
  record.AppFolder = L"C:\\App\\";
  ASSERT_TRUE(ParseUpdateInfoText(record, desc));
  ASSERT_EQ(record.UpdateItems.size(), static_cast<size_t>(kItems));
  IniLocal local(ini, present);
  CompareWithLocal(record, local);
  EXPECT_EQ(local.lookups, kItems);
  // The multiples of three below 6000 number (6000 + 2) / 3 = 2000; these are current and drop
  // out, and 4000 stay. Item0 is among those dropped, so Item1 comes first, and 5999 is no
  // multiple, so the last item survives.
  ASSERT_EQ(record.UpdateItems.size(), static_cast<size_t>(kItems - (kItems + 2) / 3));
  EXPECT_EQ(record.UpdateItems.front().Name, L"Item1");
  EXPECT_EQ(record.UpdateItems.back().Name, L"Item" + std::to_wstring(kItems - 1));
}

TEST(UpdateCompare, LocalIniLooksUpByNameWithoutRegardToCase) {
  TLocalUpdateIni ini(
      L"[Common Version]\nTotalVersion=3\n[Tool]\nVersion=1\nversion=2\n[TOOL]\nVersion=9\n"
      L"[Other]\nItemPath=x\n");
  EXPECT_EQ(ini.Value(L"common version", L"TOTALVERSION"), L"3");
  EXPECT_EQ(ini.Value(L"tool", L"Version"), L"1");  // the first section and key of a name win
  // An absent key, an absent section and a default-made INI read as empty text, not as an error.
  // ItemNeedsUpdate builds on that: with an empty iniVersion it goes by the file's own version.
  EXPECT_EQ(ini.Value(L"Other", L"Version"), L"");
  EXPECT_EQ(ini.Value(L"Missing", L"Version"), L"");
  EXPECT_EQ(TLocalUpdateIni().Value(L"Tool", L"Version"), L"");
}

TEST(UpdateVerify, SizeAndDigestsOfTheDownload) {
  tAG_UpdateData item;
  // Only what the description gives is checked. CRC32 is still zero in the first call, so the
  // checksum in ok is not held against it; setting it adds that check. The MD5 matches although
  // its letters differ in case.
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
