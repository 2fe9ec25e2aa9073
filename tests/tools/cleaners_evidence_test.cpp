// The privacy-trace scanner over an in-memory registry, file system and URL
// cache: what the items list (and skip), the user's own favourites and
// Send To shortcuts left alone unless ticked, and a clean that removes
// values, key trees, files and cache entries.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "tests/tools/cleaners_test_util.h"
#include "tests/uninstall/programs_test_util.h"
#include "tools/cleaners/cleaner_pages.h"
#include "tools/cleaners/evidence_scan_task.h"
using namespace base;
using namespace guard;
using namespace tools;
using namespace shell;

namespace {

// These key paths leave out the root, which the registry calls take separately as
// kRegRootCurrentUser.
const std::wstring kTyped = L"Software\\Microsoft\\Internet Explorer\\TypedURLs";
const std::wstring kMui = L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache";
const std::wstring kTray = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\TrayNotify";
const std::wstring kTelnet = L"Software\\Microsoft\\Telnet";

// Each test gets a fresh fixture, so a clean in one test cannot affect another. SetUp mixes
// entries a scan must list with neighbours it must leave alone; the tests tick items, scan, and
// compare both groups.
class CleanerEvidence : public ::testing::Test {
 protected:
  void SetUp() override {
    MemRegistry& reg = fx_.registry;
    SetRaw(reg, kRegRootCurrentUser, kTyped, L"url1", kRegTypeSz, SzBytes(L"http://a.example/"));
    SetRaw(reg, kRegRootCurrentUser, kTyped, L"url2", kRegTypeSz, SzBytes(L"http://b.example/"));
    // LangID sits beside the program names in this key but is not one of them: the scan must not
    // list it and the clean must keep it.
    SetRaw(reg, kRegRootCurrentUser, kMui, L"LangID", kRegTypeBinary, std::string("\x09\x04", 2));
    SetRaw(reg, kRegRootCurrentUser, kMui, L"C:\\x.exe", kRegTypeSz, SzBytes(L"X App"));
    // Only the two stream values are expected as traces; Other shows that the rest of the key is
    // left alone.
    for (const wchar_t* v : {L"IconStreams", L"PasticonsStream", L"Other"})
      SetRaw(reg, kRegRootCurrentUser, kTray, v, kRegTypeBinary, std::string(8, '\x01'));
    // Host1 holds a string and a number so that its size can be checked from known names and data.
    SetRaw(reg, kRegRootCurrentUser, kTelnet + L"\\Host1", L"Machine", kRegTypeSz, SzBytes(L"h1"));
    SetRaw(reg, kRegRootCurrentUser, kTelnet + L"\\Host1", L"Port", kRegTypeDword, DwordBytes(23));
    // Host2 has no value of its own, only one a level down, yet must be listed as one entry and
    // removed with its subtree.
    SetRaw(reg, kRegRootCurrentUser, kTelnet + L"\\Host2\\Deep", L"v", kRegTypeSz, SzBytes(L"x"));
    // A value directly in the Telnet key is not a host, so it must outlive the clean.
    SetRaw(reg, kRegRootCurrentUser, kTelnet, L"Kept", kRegTypeSz, SzBytes(L"the key's own value"));

    FakeCleanerFs& fs = fx_.fs;
    fs.AddFile(L"C:\\Users\\u\\Recent\\doc.lnk", 300);
    // The folder's own desktop.ini must be neither listed nor removed.
    fs.AddFile(L"C:\\Users\\u\\Recent\\desktop.ini");
    fs.AddFile(L"C:\\Users\\u\\Favorites\\site.url", 60);
    // A real subfolder, which the walk must enter, in contrast to the link added next.
    fs.AddFile(L"C:\\Users\\u\\Favorites\\Sub\\other.url", 70);
    fs.AddLink(L"C:\\Users\\u\\Favorites\\Linked", L"elsewhere.url");
    // Expected to be passed over even when the Send To item is ticked; only mine.lnk counts there.
    fs.AddFile(L"C:\\Users\\u\\SendTo\\Mail.MAPIMAIL");
    fs.AddFile(L"C:\\Users\\u\\SendTo\\mine.lnk", 90);
    fs.AddFile(L"C:\\Cache\\f.htm", 11);
    fs.AddFile(L"C:\\Cache\\u.txt", 12);
    fs.AddFile(L"C:\\Cache\\held.htm", 13);
    // A held file keeps its cache entry out of the findings, and the clean must not delete its
    // URL.
    fs.Hold(L"C:\\Cache\\held.htm");
    fs.AddFile(L"C:\\Cache\\v.txt", 14);
    // Two plain pages, two cookies in different letter case, and one entry of another type whose
    // file was never added. Only f.htm, u.txt and v.txt are expected to be found.
    fs.urlCache = {{L"http://first.example/", L"C:\\Cache\\f.htm", kUrlCacheNormalEntry},
                   {L"cookie:u@site.example/", L"C:\\Cache\\u.txt", kUrlCacheNormalEntry},
                   {L"http://held.example/", L"C:\\Cache\\held.htm", kUrlCacheNormalEntry},
                   {L"http://sticky.example/", L"C:\\Cache\\s.htm", 0x4},
                   {L"COOKIE:v@x.example/", L"C:\\Cache\\v.txt", kUrlCacheNormalEntry}};
  }

  // Applies the ticks the evidence page starts with. Call it before StartScan, since the scan
  // works from the ticks set by then.
  void TickInitially() {
    const std::vector<bool> ticks = InitialCategoryTicks(kCleanerPageEvidence);
    for (int i = 0; i < kEvidenceItemCount; ++i) task_.SetCategoryTicked(i, ticks[static_cast<size_t>(i)]);
  }

  // "subject|detail" of each entry, per item.
  std::map<int, std::set<std::wstring>> Found() const {
    // An item gets a key only when it has an entry, so comparing the whole map also proves that
    // the items it does not name found nothing. The sets ignore order and would hide duplicates,
    // which is why a test also checks FoundCount.
    std::map<int, std::set<std::wstring>> out;
    for (const auto& item : task_.HistNodeArr)
      for (const auto& e : item->Found) out[item->Index].insert(e->Subject + L"|" + e->Detail);
    return out;
  }

  // Members are built in the order declared, and task_ takes host_ and the seams of fx_, so both
  // must stay above it.
  CleanerFixture fx_;
  NoticeEveryReportHost host_;
  TEvidenceScanTask task_{host_, 0, fx_.Seams()};
};

// Favourites and Send To shortcuts exist in the fixture but are missing from the expected map,
// which shows that their items start unticked.
TEST_F(CleanerEvidence, TheInitialTicksListTracesButNotTheUsersOwnItems) {
  TickInitially();
  task_.StartScan(nullptr);
  const std::map<int, std::set<std::wstring>> expected = {
      {kEvidenceInternetCache, {L"C:\\Cache\\f.htm|http://first.example/"}},
      {1, {L"url1|http://a.example/", L"url2|http://b.example/"}},
      // Any letter case of "cookie:" makes a cookie.
      {kEvidenceCookies, {L"C:\\Cache\\u.txt|cookie:u@site.example/", L"C:\\Cache\\v.txt|COOKIE:v@x.example/"}},
      {kEvidenceRecentFiles, {L"C:\\Users\\u\\Recent\\|doc.lnk"}},
      {kEvidenceTelnet, {L"Host1|", L"Host2|"}},
      // The tray's streams show their names, not their bytes.
      {kEvidenceTrayNotify, {L"IconStreams|IconStreams", L"PasticonsStream|PasticonsStream"}},
      {kEvidenceMuiCache, {L"C:\\x.exe|X App"}},
  };
  EXPECT_EQ(Found(), expected);
  // A subkey weighs twice its name and its values' names and data.
  for (const auto& e : task_.HistNodeArr[kEvidenceTelnet]->Found)
    if (e->Subject == L"Host1") {
      // "Host1" has 5 characters, counted twice: 10. "Machine" adds 7 and its data 6, two
      // characters and a terminator at 2 bytes each. "Port" adds 4 and its DWORD 4. The total is
      // 31.
      EXPECT_EQ(e->Size, 2 * 5 + (7 + 6) + (4 + 4));
    }
  // The expected entries by item are 1 + 2 + 2 + 1 + 2 + 2 + 1 = 11, so an entry listed twice
  // would show here.
  EXPECT_EQ(task_.FoundCount, 11);
  EXPECT_EQ(task_.ProgressTotal, 25000);
}

TEST_F(CleanerEvidence, TickedFavoritesAndSendToAreWalkedButNeverThroughALink) {
  // Clears every tick first, so that the findings come from the two items ticked next.
  for (int i = 0; i < kEvidenceItemCount; ++i) task_.SetCategoryTicked(i, false);
  task_.SetCategoryTicked(kEvidenceFavorites, true);
  task_.SetCategoryTicked(kEvidenceSendTo, true);
  task_.StartScan(nullptr);
  auto found = Found();
  EXPECT_EQ(found[kEvidenceFavorites], (std::set<std::wstring>{L"C:\\Users\\u\\Favorites\\|site.url",
                                                               L"C:\\Users\\u\\Favorites\\Sub\\|other.url"}));
  EXPECT_EQ(found[kEvidenceSendTo], std::set<std::wstring>{L"C:\\Users\\u\\SendTo\\|mine.lnk"});
  // The findings alone would not show a link that was walked and then filtered out; the list of
  // folders the fake was asked for does.
  for (const std::wstring& folder : fx_.fs.listed) EXPECT_NE(folder, L"C:\\Users\\u\\Favorites\\Linked");
}

TEST_F(CleanerEvidence, TheBrowsersWithoutTracesFindNothing) {
  // Ticks only the items from index 44 to the end, so a change in the order or number of items
  // must be carried over to this bound.
  for (int i = 0; i < kEvidenceItemCount; ++i) task_.SetCategoryTicked(i, i >= 44);
  task_.StartScan(nullptr);
  EXPECT_EQ(task_.FoundCount, 0);
  // A scan with no findings must still come to its end and clear the flag.
  EXPECT_FALSE(task_.Running);
}

TEST_F(CleanerEvidence, CleanRemovesValuesKeyTreesFilesAndCacheEntries) {
  TickInitially();
  task_.StartScan(nullptr);
  // Kept before the clean, which brings FoundCount down to 0 as entries leave the lists.
  const int found = task_.FoundCount;
  task_.StartClean(nullptr, -1);
  // With no refusal or failure set up, every listed entry must go: 11 removed and none left.
  EXPECT_EQ(task_.RemovedCount, found);
  EXPECT_EQ(task_.FoundCount, 0);
  const MemRegistry& reg = fx_.registry;
  EXPECT_EQ(reg.FindValue(kRegRootCurrentUser, kTyped, L"url1"), nullptr);
  // From here on, each removed trace is paired with a neighbour in the same key or folder that the
  // scan did not list, so a clean that took the whole container would fail.
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, kMui, L"LangID"), nullptr);
  EXPECT_EQ(reg.FindValue(kRegRootCurrentUser, kMui, L"C:\\x.exe"), nullptr);
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, kTray, L"Other"), nullptr);
  EXPECT_EQ(reg.FindValue(kRegRootCurrentUser, kTray, L"IconStreams"), nullptr);
  // Each host's key goes with everything below it; the Telnet key stays.
  EXPECT_EQ(reg.FindKey(kRegRootCurrentUser, kTelnet + L"\\Host1"), nullptr);
  EXPECT_EQ(reg.FindKey(kRegRootCurrentUser, kTelnet + L"\\Host2"), nullptr);
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, kTelnet, L"Kept"), nullptr);
  EXPECT_FALSE(fx_.fs.Exists(L"C:\\Users\\u\\Recent\\doc.lnk"));
  EXPECT_TRUE(fx_.fs.Exists(L"C:\\Users\\u\\Recent\\desktop.ini"));
  // The Favorites item was not ticked, so the clean has nothing of it to remove.
  EXPECT_TRUE(fx_.fs.Exists(L"C:\\Users\\u\\Favorites\\site.url"));
  std::set<std::wstring> deleted(fx_.fs.deletedUrls.begin(), fx_.fs.deletedUrls.end());
  // Cache entries are deleted by their URL. The held and the sticky entry were never listed, so
  // their URLs must be absent here.
  EXPECT_EQ(deleted,
            (std::set<std::wstring>{L"http://first.example/", L"cookie:u@site.example/", L"COOKIE:v@x.example/"}));
}

TEST_F(CleanerEvidence, ARefusedOrFailedRemovalStaysListedWithItsReason) {
  // The program's own folder lies among the favourites here.
  fx_.protect = TProtectedTargets({L"C:\\windows", L"C:\\Users", L"C:\\Users\\u"}, L"C:\\Users\\u\\Favorites\\Sub");
  // 32 is the Windows sharing violation code, which the clean must turn into the reason "it is in
  // use" checked below.
  fx_.fs.FailRemoval(L"C:\\Users\\u\\SendTo\\mine.lnk", 32);
  for (int i = 0; i < kEvidenceItemCount; ++i) task_.SetCategoryTicked(i, false);
  task_.SetCategoryTicked(kEvidenceFavorites, true);
  task_.SetCategoryTicked(kEvidenceSendTo, true);
  task_.StartScan(nullptr);
  // The three are site.url, Sub\other.url and mine.lnk. A protected file is still listed by the
  // scan; the refusal comes at the clean.
  ASSERT_EQ(task_.FoundCount, 3);
  task_.StartClean(nullptr, -1);
  // Only site.url goes: other.url lies in the protected folder and the removal of mine.lnk fails,
  // which leaves two entries listed.
  EXPECT_EQ(task_.RemovedCount, 1);
  EXPECT_EQ(task_.FoundCount, 2);
  EXPECT_TRUE(fx_.fs.Exists(L"C:\\Users\\u\\Favorites\\Sub\\other.url"));
  // Since site.url has left the list, front() is now other.url, the refused entry.
  EXPECT_NE(task_.HistNodeArr[kEvidenceFavorites]->Found.front()->Reason.find(L"uninstaller's folder"),
            std::wstring::npos);
  EXPECT_EQ(task_.HistNodeArr[kEvidenceSendTo]->Found.front()->Reason, L"it is in use");
}

// A trace folder a shell folder names is used only where the scope rule
// lets its item act: the recent list in the program's own folder, or in a
// folder everyone's profiles hold, is skipped saying why, nothing in it
// listed.
TEST_F(CleanerEvidence, ATraceFolderTheScopeRuleRefusesIsSkippedWithItsReason) {
  // Each case points one shell folder at a place its item must refuse. The last two show that a
  // folder not named Favorites and a whole drive are refused as well; reason is a fragment of the
  // full text.
  const struct {
    int item;
    int csidl;
    const wchar_t* folder;
    const wchar_t* reason;
  } cases[] = {
      {kEvidenceRecentFiles, kCleanerCsidlRecent, L"C:\\Tools\\Tarnwell\\Recent", L"uninstaller's folder"},
      {kEvidenceRecentFiles, kCleanerCsidlRecent, L"C:\\Users\\u", L"never taken whole"},
      {kEvidenceFavorites, kCleanerCsidlFavorites, L"C:\\data", L"no Favorites folder"},
      {kEvidenceSendTo, kCleanerCsidlSendTo, L"C:\\", L"drive root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.folder));
    // Each case builds its own fixture and task, so skipped folders do not pile up and the files
    // SetUp put in fx_ play no part.
    CleanerFixture fx;
    fx.fs.AddFile(std::wstring(c.folder) + L"\\mine.lnk");
    // The folder must be set before the scan, which is when it is looked up and judged.
    fx.fs.SetFolder(c.csidl, c.folder);
    NoticeEveryReportHost host;
    TEvidenceScanTask task(host, 0, fx.Seams());
    // Ticking a single item makes FoundCount and the Skipped list speak for this case alone.
    for (int i = 0; i < kEvidenceItemCount; ++i) task.SetCategoryTicked(i, i == c.item);
    task.StartScan(nullptr);
    EXPECT_EQ(task.FoundCount, 0);
    const std::vector<TSkippedScope>& skipped = task.HistNodeArr[static_cast<size_t>(c.item)]->Skipped;
    // Stops the test here when the list is empty, because the checks below read its first element.
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].Folder, c.folder);
    EXPECT_NE(skipped[0].Reason.find(c.reason), std::wstring::npos) << WideToUtf8(skipped[0].Reason);
    // The window lists it with the item's findings, nothing to tick.
    const std::vector<TResultRow> rows = EvidenceResultRows(task, {TEvidenceNode::Item, c.item});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Entry, nullptr);
    EXPECT_EQ(rows[0].Column1, c.folder);
  }
}

// The privacy-trace folders and the recycle folders that are links are
// neither walked nor listed: what lies behind them is no trace of this user.
TEST_F(CleanerEvidence, TraceFoldersThatAreLinksAreNeitherWalkedNorListed) {
  FakeCleanerFs& fs = fx_.fs;
  // The canary is a file reachable only through the link; if it is listed or removed, the link was
  // followed.
  fs.AddLink(L"C:\\Users\\u\\RecentLink", L"canary-recent.lnk");
  fs.SetFolder(kCleanerCsidlRecent, L"C:\\Users\\u\\RecentLink");
  fs.AddLink(L"C:\\Users\\u\\FavLink", L"canary.url");
  fs.SetFolder(kCleanerCsidlFavorites, L"C:\\Users\\u\\FavLink");
  // The bin on D: is a link and the one on C: a real folder, so the same item must skip one drive
  // and still list the other.
  fs.AddLink(L"D:\\$Recycle.Bin", L"canary-recycled.txt");
  fs.AddFile(L"C:\\$Recycle.Bin\\Dc1.txt");
  // A folder of an old bin's name is the user's.
  fs.AddFile(L"C:\\Recycled\\Artwork\\poster.psd");
  for (int i = 0; i < kEvidenceItemCount; ++i)
    task_.SetCategoryTicked(i, i == kEvidenceRecentFiles || i == kEvidenceFavorites || i == kEvidenceRecycleBin);
  task_.StartScan(nullptr);
  // A copy that can be changed, because operator[] adds an empty set for an item without findings
  // and the checks below then compare against that.
  auto found = Found();
  EXPECT_TRUE(found[kEvidenceRecentFiles].empty());
  EXPECT_TRUE(found[kEvidenceFavorites].empty());
  EXPECT_EQ(found[kEvidenceRecycleBin], std::set<std::wstring>{L"C:\\$Recycle.Bin\\|Dc1.txt"});
  // Catches RecentLink and FavLink by name. The linked bin on D: has no "Link" in its path, so the
  // findings above and its surviving canary below cover it.
  for (const std::wstring& folder : fs.listed)
    EXPECT_EQ(folder.find(L"Link"), std::wstring::npos) << WideToUtf8(folder);
  // The clean runs as well, to show that nothing behind a link is removed even when the same item
  // has a real file to delete.
  task_.StartClean(nullptr, -1);
  EXPECT_TRUE(fs.Exists(L"D:\\$Recycle.Bin\\canary-recycled.txt"));
  EXPECT_TRUE(fs.Exists(L"C:\\Recycled\\Artwork\\poster.psd"));
  EXPECT_TRUE(fs.Exists(L"C:\\Users\\u\\RecentLink\\canary-recent.lnk"));
}

}  // namespace
