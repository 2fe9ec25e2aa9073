// The install steps over an in-memory file system that can refuse a step.
#include "update/core/install_plan.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

#include "tests/update/update_run_fakes.h"

using namespace update;

namespace {

// The in-memory files of the update run's tests, with a digest that knows
// "new", renames that can be refused, and archives by name.
class FakeFs : public updatetest::MemFs {
 public:
  // Keyed by the archive's path. A path without an entry makes ListZip fail, which is how a test
  // presents a download that is not an archive.
  std::map<std::wstring, std::vector<std::wstring>> zips;
  // Pairs of source and target. A listed rename fails before any file is touched, while the
  // opposite direction still works unless it is listed too.
  std::set<std::pair<std::wstring, std::wstring>> failRename;
  // Extraction only notes the target folder and creates no files, so an empty list proves that
  // nothing was unpacked.
  std::vector<std::wstring> extractedTo;

  TFileDigestFacts Digest(const std::wstring& p) override {
    TFileDigestFacts f = MemFs::Digest(p);
    // The size is tested first because indexing the map with an absent path would add an empty
    // file and spoil the later comparisons of the whole map.
    if (f.size >= 0)
      f.md5 = files[p] == "new" ? "22af645d1859cb5ca6da0c484f1f37ea" : "00000000000000000000000000000000";
    return f;
  }
  bool Rename(const std::wstring& from, const std::wstring& to) override {
    return !failRename.count({from, to}) && MemFs::Rename(from, to);
  }
  bool ListZip(const std::wstring& a, std::vector<std::wstring>& names) override {
    auto it = zips.find(a);
    if (it == zips.end()) return false;
    names = it->second;
    return true;
  }
  bool ExtractZip(const std::wstring&, const std::wstring& folder) override {
    extractedTo.push_back(folder);
    return true;
  }
};

const std::wstring P = L"C:\\App\\tool.exe";

void Fill(tAG_UpdateData& item) {
  item.LocalPath = P;
  item.MD5 = L"22af645d1859cb5ca6da0c484f1f37ea";  // "new"
  // The length of "new". The download "ne" is therefore too short, while "bad" has the right size
  // and can only be caught by its digest.
  item.DeclaredSize = 3;
}

// Lets a test pass a ready item as a temporary, or change single fields of one.
struct Item : tAG_UpdateData {
  Item() { Fill(*this); }
};

TEST(InstallPlan, ReplacesAndKeepsTheOldFileAsBackup) {
  FakeFs fs;
  fs.files = {{P, "old"}, {P + L".hlf", "new"}, {P + L".cfg", "lm"}, {P + L".oldbak", "older"}};
  TInstallOutcome r = InstallItemFile(fs, Item());
  ASSERT_TRUE(r.ok) << r.why;
  // Comparing the whole map also shows what is gone: the .hlf and .cfg files, and the older
  // backup, which was replaced by the file just installed over. Without an installed file, as
  // below, no backup appears.
  EXPECT_EQ(fs.files, (std::map<std::wstring, std::string>{{P, "new"}, {P + L".oldbak", "old"}}));
  FakeFs fresh;
  fresh.files = {{P + L".hlf", "new"}};
  ASSERT_TRUE(InstallItemFile(fresh, Item()).ok);
  EXPECT_EQ(fresh.files, (std::map<std::wstring, std::string>{{P, "new"}}));
}

// What happens to the download depends on the failure. One that is corrupt or short is deleted,
// along with its .cfg file where there is one, but after a refused rename both stay. In the last
// case the old file has already moved to .oldbak when the second rename fails, so it must be moved
// back, leaving no .oldbak behind.
TEST(InstallPlan, FailuresLeaveTheInstalledFile) {
  struct Case {
    const char* what;
    std::map<std::wstring, std::string> before;
    std::set<std::pair<std::wstring, std::wstring>> failRename;
    std::map<std::wstring, std::string> after;
  } cases[] = {
      {"corrupt download is dropped", {{P, "old"}, {P + L".hlf", "bad"}, {P + L".cfg", "lm"}}, {}, {{P, "old"}}},
      {"short download is dropped", {{P, "old"}, {P + L".hlf", "ne"}}, {}, {{P, "old"}}},
      {"nothing downloaded", {{P, "old"}}, {}, {{P, "old"}}},
      {"old file cannot move aside",
       {{P, "old"}, {P + L".hlf", "new"}},
       {{P, P + L".oldbak"}},
       {{P, "old"}, {P + L".hlf", "new"}}},
      {"new file cannot take its place: the old one comes back",
       {{P, "old"}, {P + L".hlf", "new"}, {P + L".cfg", "lm"}},
       {{P + L".hlf", P}},
       {{P, "old"}, {P + L".hlf", "new"}, {P + L".cfg", "lm"}}},
  };
  for (const auto& c : cases) {
    FakeFs fs;
    fs.files = c.before;
    fs.failRename = c.failRename;
    TInstallOutcome r = InstallItemFile(fs, Item());
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.why.empty()) << c.what;
    EXPECT_EQ(fs.files, c.after) << c.what;
  }
}

TEST(InstallPlan, PackedItemsCheckEveryEntryBeforeExtracting) {
  Item item;
  item.Packed = true;
  FakeFs good;
  good.files = {{P + L".hlf", "new"}};
  good.zips[P + L".hlf"] = {L"a.txt", L"sub/b.dll"};
  ASSERT_TRUE(InstallItemFile(good, item).ok);
  // The target is the folder of the item's own path, with its trailing backslash.
  EXPECT_EQ(good.extractedTo, (std::vector<std::wstring>{L"C:\\App\\"}));
  EXPECT_EQ(good.files, (std::map<std::wstring, std::string>{{P, "new"}}));  // kept, so the next check is quiet

  // Three ways out of the target folder: up through the parent, to a drive, and to the root. The
  // bad name comes second in the list, so checking only the first entry, or extracting while
  // checking, would show here.
  for (const wchar_t* bad : {L"../x", L"C:/x", L"\\x"}) {
    FakeFs fs;
    fs.files = {{P + L".hlf", "new"}, {P + L".cfg", "lm"}};
    fs.zips[P + L".hlf"] = {L"fine.txt", bad};
    EXPECT_FALSE(InstallItemFile(fs, item).ok) << bad;
    EXPECT_TRUE(fs.extractedTo.empty()) << bad;
    EXPECT_TRUE(fs.files.empty()) << bad;
  }
  // The digest and size match, so the refusal comes from the archive listing alone.
  FakeFs notZip;
  notZip.files = {{P + L".hlf", "new"}};
  EXPECT_FALSE(InstallItemFile(notZip, item).ok);
  EXPECT_TRUE(notZip.extractedTo.empty());
}

// A folder of the program folder that is a link (to the system folder, to
// a data folder): an item placed below it, or a package entry landing
// below it, is refused before anything is extracted, moved or deleted.
TEST(InstallPlan, NothingIsPutWhereALinkInTheProgramFolderLeads) {
  const std::wstring sys = L"C:\\App\\sys\\notepad.exe";
  Item plain;
  plain.LocalPath = sys;
  FakeFs fs;
  fs.linked = {L"C:\\App\\sys"};
  fs.files = {{sys, "old"}, {sys + L".hlf", "new"}};
  const TInstallOutcome r = InstallItemFile(fs, plain);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.why.find(L"link"), std::wstring::npos) << r.why.size();
  // Unlike a corrupt download, this one is left in place, as is the old file.
  EXPECT_EQ(fs.files, (std::map<std::wstring, std::string>{{sys, "old"}, {sys + L".hlf", "new"}}));

  Item packed;
  packed.Packed = true;
  FakeFs pack;
  pack.linked = {L"C:\\App\\sys"};
  pack.files = {{P + L".hlf", "new"}};
  // The item's own path is not below the link; only the second entry is, once it is joined to
  // C:\App\. The reason must name that entry, and the download stays, whereas an entry that climbs
  // out of the folder has it deleted.
  pack.zips[P + L".hlf"] = {L"a.txt", L"sys/notepad.exe"};
  const TInstallOutcome p = InstallItemFile(pack, packed);
  EXPECT_FALSE(p.ok);
  EXPECT_NE(p.why.find(L"sys/notepad.exe"), std::wstring::npos);
  EXPECT_TRUE(pack.extractedTo.empty());
  EXPECT_EQ(pack.files, (std::map<std::wstring, std::string>{{P + L".hlf", "new"}}));
}

}  // namespace
