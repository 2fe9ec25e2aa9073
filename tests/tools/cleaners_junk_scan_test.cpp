// The junk-file scanner over an in-memory file system: what each category
// lists and leaves (links, held files, excluded names, extensions, broken
// shortcuts), the bytes it expects to examine, and a clean that removes
// only ticked files and keeps the others with their reasons.
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/tools/cleaners_test_util.h"
#include "tools/cleaners/junk_scan_task.h"
using namespace base;
using namespace guard;
using namespace shell;

using namespace tools;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

class CleanerJunkScan : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeCleanerFs& fs = fx_.fs;
    // Temporary folders: a tree, a held file, a link to elsewhere, an
    // "Application Data" folder on the Windows drive.
    fs.AddFile(L"C:\\Temp\\a.tmp", 100);
    fs.AddFile(L"C:\\Temp\\sub\\b.tmp", 200);
    fs.AddFile(L"C:\\Temp\\sub\\deeper\\c.dat", 300);
    fs.AddFile(L"C:\\Temp\\held.tmp", 400);
    fs.Hold(L"C:\\Temp\\held.tmp");
    fs.AddLink(L"C:\\Temp\\link", L"canary.txt");
    fs.AddFile(L"C:\\Temp\\Application Data\\x.tmp", 10);
    fs.AddFile(L"C:\\windows\\Temp\\w.tmp", 50);
    // Browser cache with its index files.
    fs.AddFile(L"C:\\Users\\u\\Cache\\desktop.ini");
    fs.AddFile(L"C:\\Users\\u\\Cache\\index.dat");
    fs.AddFile(L"C:\\Users\\u\\Cache\\page.htm", 7);
    fs.AddFile(L"C:\\Users\\u\\Cache\\sub\\img.gif", 8);
    // Dumps, logs (the Windows folder itself is never taken whole: not
    // walked), prefetch data, update downloads.
    fs.AddFile(L"C:\\windows\\Minidump\\m.dmp");
    fs.AddFile(L"C:\\windows\\Minidump\\m.txt");
    fs.AddFile(L"C:\\windows\\setup.log");
    fs.AddFile(L"C:\\windows\\notes.txt");
    fs.AddFile(L"C:\\windows\\sub\\deep.log");
    fs.AddFile(L"C:\\windows\\Debug\\d.log");
    fs.AddFile(L"C:\\windows\\system32\\wbem\\logs\\w.log");
    fs.AddFile(L"C:\\windows\\Prefetch\\A.PF");
    fs.AddFile(L"C:\\windows\\SoftwareDistribution\\Download\\pkg.cab");
    // The system's recycle bins of the fixed drives only; restore points
    // never; a folder the user named like an old bin is the user's.
    fs.AddFile(L"D:\\$Recycle.Bin\\INFO2");
    fs.AddFile(L"D:\\$Recycle.Bin\\desktop.ini");
    fs.AddFile(L"D:\\$Recycle.Bin\\Dc1.txt");
    fs.AddFile(L"C:\\$Recycle.Bin\\S-1\\Dc2.txt");
    fs.AddFile(L"E:\\$Recycle.Bin\\Dc3.txt");
    fs.AddFile(L"C:\\Recycled\\Artwork\\poster.psd");
    fs.AddFile(L"D:\\RECYCLER\\S-1\\mine.txt");
    fs.AddFile(L"D:\\System Volume Information\\snapshot.dat");
    // Shortcuts: only a target missing from a fixed drive is broken.
    fs.AddShortcut(L"C:\\Users\\u\\Desktop\\broken.lnk", L"C:\\Missing\\x.exe", TShortcutKind::Unusable);
    fs.AddShortcut(L"C:\\Users\\Public\\Desktop\\pub.lnk", L"D:\\gone.exe", TShortcutKind::Unusable);
    fs.AddShortcut(L"C:\\Users\\u\\Desktop\\valid.lnk", L"C:\\windows\\setup.log", TShortcutKind::File);
    fs.AddShortcut(L"C:\\Users\\u\\Desktop\\usb.lnk", L"E:\\tool.exe", TShortcutKind::Unusable);
    fs.AddShortcut(L"C:\\Users\\u\\Desktop\\share.lnk", L"\\\\server\\share\\a.exe", TShortcutKind::Unusable);
    fs.AddShortcut(L"C:\\Users\\u\\Desktop\\web.lnk", L"", TShortcutKind::Url);
    fs.AddFile(L"C:\\Users\\u\\Desktop\\truncated.lnk", 40);  // unreadable
    fs.AddFile(L"C:\\Users\\u\\Desktop\\notes.txt");
    fs.AddLink(L"C:\\Users\\u\\Desktop\\linked", L"inside.lnk");
    fs.usedSpace = 10 * 1024 * kMiB;
  }

  void Tick(std::initializer_list<int> categories) {
    for (int i = 0; i < kJunkCategoryCount; ++i) task_.SetCategoryTicked(i, false);
    for (int i : categories) task_.SetCategoryTicked(i, true);
  }

  std::map<int, std::set<std::wstring>> Found() const {
    std::map<int, std::set<std::wstring>> out;
    for (const auto& c : task_.JunkScanNodeArr)
      for (const auto& f : c->Found) out[c->Index].insert(f->Folder + f->Name);
    return out;
  }

  CleanerFixture fx_;
  NoticeEveryReportHost host_;
  TJunkScanTask task_{host_, 0, fx_.Seams()};
};

TEST_F(CleanerJunkScan, EachCategoryListsItsFilesAndNothingElse) {
  for (int i = 0; i < kJunkCategoryCount; ++i) task_.SetCategoryTicked(i, true);
  task_.StartScan(nullptr);
  const std::map<int, std::set<std::wstring>> expected = {
      {kJunkInternetCache, {L"C:\\Users\\u\\Cache\\page.htm", L"C:\\Users\\u\\Cache\\sub\\img.gif"}},
      {kJunkWindowsTemp,
       {L"C:\\Temp\\a.tmp", L"C:\\Temp\\sub\\b.tmp", L"C:\\Temp\\sub\\deeper\\c.dat", L"C:\\windows\\Temp\\w.tmp"}},
      {kJunkMemoryDumps, {L"C:\\windows\\Minidump\\m.dmp"}},
      {kJunkLogFiles, {L"C:\\windows\\Debug\\d.log", L"C:\\windows\\system32\\wbem\\logs\\w.log"}},
      {kJunkPrefetch, {L"C:\\windows\\Prefetch\\A.PF"}},
      {kJunkUpdateBackup, {L"C:\\windows\\SoftwareDistribution\\Download\\pkg.cab"}},
      {kJunkRecycle, {L"D:\\$Recycle.Bin\\Dc1.txt", L"C:\\$Recycle.Bin\\S-1\\Dc2.txt"}},
      {kJunkInvalidShortcut, {L"C:\\Users\\u\\Desktop\\broken.lnk", L"C:\\Users\\Public\\Desktop\\pub.lnk"}},
  };
  EXPECT_EQ(Found(), expected);
  // The Windows folder, named as the place of log files, is skipped saying why.
  const std::vector<TSkippedScope>& skipped = task_.JunkScanNodeArr[kJunkLogFiles]->Skipped;
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].Folder, L"C:\\windows");
  EXPECT_NE(skipped[0].Reason.find(L"never taken whole"), std::wstring::npos) << WideToUtf8(skipped[0].Reason);
  // No walk ever went through a link.
  for (const std::wstring& folder : fx_.fs.listed)
    EXPECT_EQ(AsciiUpper(folder).find(L"LINK"), std::wstring::npos) << WideToUtf8(folder);
  int count = 0;
  int64_t bytes = 0;
  for (const auto& c : task_.JunkScanNodeArr)
    for (const auto& f : c->Found) {
      ++count;
      bytes += f->Size;
      EXPECT_TRUE(f->Ticked);
      EXPECT_EQ(f->Owner, c.get());
    }
  EXPECT_EQ(task_.FoundCount, count);
  EXPECT_EQ(task_.FoundSize, bytes);
  EXPECT_FALSE(task_.Running);
}

TEST_F(CleanerJunkScan, ExpectedBytesFollowTheTickedCategories) {
  const struct {
    std::vector<int> ticked;
    int64_t total;
  } cases[] = {
      {{kJunkLogFiles}, 4 * kMiB},
      {{kJunkInternetCache, kJunkWindowsTemp}, 4096 * kMiB},
      {{kJunkBmcFiles, kJunkPrefetch, kJunkRecycle}, (512 + 1024 + 1024) * kMiB},
      // The categories that find nothing expect nothing.
      {{kJunkMoreJunk, kJunkRestorePoints, kJunkDiskJunk}, 0},
      // Shortcuts are measured by the used space of the Windows drive.
      {{kJunkInvalidShortcut}, 10 * 1024 * kMiB},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < kJunkCategoryCount; ++i) task_.SetCategoryTicked(i, false);
    for (int i : c.ticked) task_.SetCategoryTicked(i, true);
    int64_t seenTotal = -1;
    task_.StartScan([&](TBasicScanTask& t) { seenTotal = t.ProgressTotal; });
    EXPECT_EQ(seenTotal, c.total) << c.ticked.front();
  }
}

TEST_F(CleanerJunkScan, CleanRemovesTickedFilesAndKeepsTheOthersWithTheirReasons) {
  fx_.protect = TProtectedTargets({}, L"C:\\Temp\\sub\\deeper");
  Tick({kJunkWindowsTemp});
  task_.StartScan(nullptr);
  auto& found = task_.JunkScanNodeArr[kJunkWindowsTemp]->Found;
  ASSERT_EQ(found.size(), 4u);
  auto entry = [&](const std::wstring& name) -> tAG_FileRec& {
    for (auto& f : found)
      if (f->Name == name) return *f;
    throw std::runtime_error("no entry");
  };
  entry(L"w.tmp").Ticked = false;
  fx_.fs.FailRemoval(L"C:\\Temp\\sub\\b.tmp", 5);
  const tAG_FileRec* failed = &entry(L"b.tmp");
  const tAG_FileRec* refused = &entry(L"c.dat");
  task_.StartClean(nullptr, -1);

  // a.tmp went; b.tmp could not go; c.dat lies in the program's folder;
  // w.tmp was not ticked.
  EXPECT_FALSE(fx_.fs.Exists(L"C:\\Temp\\a.tmp"));
  EXPECT_TRUE(fx_.fs.Exists(L"C:\\Temp\\sub\\b.tmp"));
  EXPECT_TRUE(fx_.fs.Exists(L"C:\\Temp\\sub\\deeper\\c.dat"));
  EXPECT_TRUE(fx_.fs.Exists(L"C:\\windows\\Temp\\w.tmp"));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(failed->Reason, L"access is denied");
  EXPECT_NE(refused->Reason.find(L"uninstaller's folder"), std::wstring::npos) << WideToUtf8(refused->Reason);
  EXPECT_EQ(std::count(fx_.fs.removals.begin(), fx_.fs.removals.end(), L"C:\\Temp\\sub\\deeper\\c.dat"), 0)
      << "a refused file was handed to the file system";
  // Each removal is judged within the folder the scan walked, never within
  // the subfolder the file lay in: a subfolder swapped for a link since
  // would carry that judging away with it.
  ASSERT_EQ(fx_.fs.removalRoots.size(), fx_.fs.removals.size());
  EXPECT_EQ(fx_.fs.removals.size(), 2u);
  for (const std::wstring& root : fx_.fs.removalRoots) EXPECT_EQ(root, L"C:\\Temp");
  EXPECT_TRUE(entry(L"w.tmp").Reason.empty());
  EXPECT_EQ(task_.RemovedCount, 1);
  EXPECT_EQ(task_.RemovedSize, 100);
  EXPECT_EQ(task_.FoundCount, 3);
  EXPECT_EQ(task_.FoundSize, 200 + 300 + 50);
}

TEST_F(CleanerJunkScan, AFileGoneBeforeTheCleanCountsAsRemovedAndAbortStopsAtTheNextEntry) {
  Tick({kJunkWindowsTemp, kJunkLogFiles});
  task_.StartScan(nullptr);
  ASSERT_EQ(task_.FoundCount, 6);
  std::wstring refusal;
  fx_.fs.RemoveFile(L"C:\\windows\\Temp\\w.tmp", L"C:\\windows\\Temp", guard::TScopeKind::TempFiles, refusal);
  fx_.fs.removals.clear();
  int notices = 0;
  // Abort is pressed at the first notice: the entry after it is the last.
  task_.StartClean(
      [&](TBasicScanTask& t) {
        if (++notices == 1) t.RequestStop();
      },
      -1);
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(task_.RemovedCount, 2);
  EXPECT_EQ(task_.FoundCount, 4);
  EXPECT_EQ(fx_.fs.removals.size(), 2u);
}

// A category's own folder that is a link (a drive's recycle bin, the
// browser cache, the temporary folder) leads somewhere that is not the
// category's: nothing behind it is walked, listed or removed, and no
// folder of an old bin's name is taken in its place.
TEST(CleanerJunkScanLinks, ACategorysFolderThatIsALinkIsNeitherWalkedNorListed) {
  CleanerFixture fx;
  FakeCleanerFs& fs = fx.fs;
  fs.AddLink(L"C:\\$Recycle.Bin", L"canary-recycled.txt");
  fs.AddFile(L"C:\\RECYCLER\\S-1\\mine.txt");
  fs.AddFile(L"D:\\$Recycle.Bin\\S-1\\r.txt");
  fs.AddLink(L"C:\\Users\\u\\CacheLink", L"canary-cache.txt");
  fs.SetFolder(kCleanerCsidlInternetCache, L"C:\\Users\\u\\CacheLink");
  fs.AddLink(L"C:\\windows\\Prefetch", L"canary.pf");
  NoticeEveryReportHost host;
  TJunkScanTask task(host, 0, fx.Seams());
  for (int i = 0; i < kJunkCategoryCount; ++i)
    task.SetCategoryTicked(i, i == kJunkInternetCache || i == kJunkRecycle || i == kJunkPrefetch);
  task.StartScan(nullptr);
  std::set<std::wstring> found;
  for (const auto& c : task.JunkScanNodeArr)
    for (const auto& f : c->Found) found.insert(f->Folder + f->Name);
  EXPECT_EQ(found, std::set<std::wstring>{L"D:\\$Recycle.Bin\\S-1\\r.txt"});
  for (const wchar_t* link : {L"C:\\$Recycle.Bin", L"C:\\Users\\u\\CacheLink", L"C:\\windows\\Prefetch"})
    EXPECT_EQ(std::count(fs.listed.begin(), fs.listed.end(), link), 0) << WideToUtf8(link);
  task.StartClean(nullptr, -1);
  for (const wchar_t* canary : {L"C:\\$Recycle.Bin\\canary-recycled.txt", L"C:\\Users\\u\\CacheLink\\canary-cache.txt",
                                L"C:\\windows\\Prefetch\\canary.pf", L"C:\\RECYCLER\\S-1\\mine.txt"})
    EXPECT_TRUE(fs.Exists(canary)) << WideToUtf8(canary);
}

}  // namespace
