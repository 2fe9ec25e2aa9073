// The file scan: which names masks take, how FileSpec lines are grouped,
// which attributes pass, the order of the file list, and that every scan
// reports its end.
#include "archive/file_scan.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "archive/masks.h"
#include "archive/mem_fs.h"
using namespace base;

namespace {

using arc::TArcFileScan;
using arc::TFileObject;
using arc::TFilesList;
using arc::TMemFS;

// Joins Path and Name, so a folder object, which has an empty Name, appears as its path alone. The
// set drops order and repeats: tests that care about those use Names, FilesCount or the callbacks
// instead.
std::set<std::wstring> Found(TArcFileScan& scan) {
  std::set<std::wstring> out;
  for (int i = 0; i < scan.FileList().Count(); ++i) out.insert(scan.FileList()[i].Path + scan.FileList()[i].Name);
  return out;
}

TEST(ArchiveMasks, MaskSetsFromListsAndText) {
  std::vector<std::wstring> lines{L"", L"*.*", L"*.txt"};
  arc::TMaskSet fromList = arc::MaskSetFromList(lines);
  // MaskSetFromList rewrites the caller's vector in place: the empty line and "*.*" both become
  // "*", while "*.txt" stays as it was. All three lines yield a mask, so nothing is dropped or
  // merged.
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"*", L"*", L"*.txt"}));
  ASSERT_EQ(fromList.size(), 3u);
  // README has no dot, so it matches only because "*.*" and the empty line were widened to "*".
  EXPECT_TRUE(arc::MaskSetMatches(fromList, L"README"));

  // One text to split at commas: how many masks it must give, a name the set must take and one it
  // must refuse. A null takes means there is no name to try, as for the empty text.
  struct Case {
    const wchar_t* text;
    size_t count;
    const wchar_t* takes;
    const wchar_t* refuses;
  } cases[] = {
      {L"  *.txt,  *.doc", 2, L"b.doc", L"b.xls"},         // leading blanks of each piece dropped
      {L"*.txt, ", 1, L"a.txt", L"a.doc"},                 // a last piece of blanks is no mask
      {L"a,,b", 3, L"b", L"c"},                            // an empty piece is kept (and takes nothing)
      {L"my file.txt", 1, L"MY FILE.TXT", L"myfile.txt"},  // inner blanks belong to the mask
      {L"", 0, nullptr, L"a"},
  };
  for (const auto& c : cases) {
    arc::TMaskSet set = arc::MaskSetFromText(c.text);
    EXPECT_EQ(set.size(), c.count) << c.text;
    if (c.takes) {
      EXPECT_TRUE(arc::MaskSetMatches(set, c.takes)) << c.text;
    }
    // Checked for the empty text too: a set without masks takes nothing, it does not stand for
    // "everything".
    EXPECT_FALSE(arc::MaskSetMatches(set, c.refuses)) << c.text;
  }
}

struct ArchiveFileScanTree : ::testing::Test {
  TMemFS fs;
  void SetUp() override {
    fs.AddFile(L"d/a.txt", "aaaa");
    fs.AddFile(L"d/b.txt", "bb");
    fs.AddFile(L"d/c.doc", "c");
    fs.AddFile(L"d/.profile", "p");
    fs.AddFile(L"d/sub/e.txt", "eeeee");
    fs.AddFile(L"d/hid/f.txt", "f");
    fs.SetFolderAttributes(L"d/hid", kAttrHidden);
    fs.AddFile(L"d/link/g.txt", "g");
    fs.SetFolderAttributes(L"d/link", kAttrReparsePoint);
    fs.AddFile(L"other/h.txt", "h");
  }
};

TEST_F(ArchiveFileScanTree, FileSpecLinesOfOneFolderAreWalkedOnceWithTheWidestMasks) {
  struct Case {
    std::vector<std::wstring> spec;
    std::set<std::wstring> files;
    std::vector<std::wstring> roots;
  } cases[] = {
      // The later, narrower line is covered by the first.
      {{L"d/*.txt", L"d/a.txt"}, {L"d/a.txt", L"d/b.txt", L"d/sub/e.txt"}, {L"d/"}},
      // The later, wider line takes the narrower one's place.
      {{L"d/a.txt", L"d/*.txt"}, {L"d/a.txt", L"d/b.txt", L"d/sub/e.txt"}, {L"d/"}},
      // Unrelated masks of one folder are walked together; other folders in turn.
      {{L"d/*.doc", L"other/*", L"D/a.txt"}, {L"d/c.doc", L"d/a.txt", L"other/h.txt"}, {L"d/", L"other/"}},
      // "*.*" also takes names without an extension; blank lines are dropped.
      {{L"  ", L"d/*.*"}, {L"d/a.txt", L"d/b.txt", L"d/c.doc", L"d/.profile", L"d/sub/e.txt"}, {L"d/"}},
  };
  for (auto& c : cases) {
    TArcFileScan scan(&fs);
    scan.SetFileSpec(c.spec);
    std::vector<std::wstring> roots, entered;
    scan.OnRootDirChange = [&](const std::wstring& dir) { roots.push_back(dir); };
    scan.OnRecurseDir = [&](const std::wstring& dir) { entered.push_back(dir); };
    scan.Scan();
    EXPECT_EQ(Found(scan), c.files) << c.spec[0];
    EXPECT_EQ(roots, c.roots) << c.spec[0];
    EXPECT_EQ(std::count(entered.begin(), entered.end(), L"d/"), c.roots[0] == L"d/" ? 1 : 0) << c.spec[0];
    // Since the lines are used up, a caller must call SetFileSpec again before each further
    // recursive scan, as the later tests do.
    EXPECT_TRUE(scan.FileSpec().empty()) << "a recursive scan consumes its lines";
    // The count is kept apart from the list; if it matches the set's size, no file was counted
    // twice.
    EXPECT_EQ(scan.FilesCount(), static_cast<int>(c.files.size()));
  }
}

TEST_F(ArchiveFileScanTree, HiddenFoldersOnlyOnRequestAndLinksNever) {
  for (bool hidden : {false, true}) {
    TArcFileScan scan(&fs);
    scan.IncludeHiddenDirs = hidden;
    scan.SetFileSpec({L"d/*.txt"});
    scan.Scan();
    std::set<std::wstring> files = Found(scan);
    EXPECT_EQ(files.count(L"d/hid/f.txt"), hidden ? 1u : 0u);
    EXPECT_EQ(files.count(L"d/link/g.txt"), 0u) << "a link is never walked into";
  }
}

TEST_F(ArchiveFileScanTree, FlatScanTakesEachLineInItsOwnFolderAndKeepsTheLines) {
  TArcFileScan scan(&fs);
  // Without recursion d/sub/e.txt stays out, although "*.txt" would match it.
  scan.RecurseDirs = false;
  scan.SetFileSpec({L"d/*.txt", L"other/h.txt", L"d/missing.txt"});
  std::vector<std::wstring> roots;
  scan.OnRootDirChange = [&](const std::wstring& dir) { roots.push_back(dir); };
  scan.Scan();
  EXPECT_EQ(Found(scan), (std::set<std::wstring>{L"d/a.txt", L"d/b.txt", L"other/h.txt"}));
  // Lines are not grouped here, so each one that finds something reports its own root. The third
  // line finds nothing and therefore adds no second "d/".
  EXPECT_EQ(roots, (std::vector<std::wstring>{L"d/", L"other/"})) << "only lines that found something";
  EXPECT_EQ(scan.FileSpec().size(), 3u);
}

TEST_F(ArchiveFileScanTree, FileMaskWalksRootDirAndEveryDrive) {
  TArcFileScan scan(&fs);
  scan.SetRootDir(L"d");
  // The root gets its trailing slash when it is set, so folder and name can simply be joined
  // later.
  EXPECT_EQ(scan.RootDir(), L"d/");
  // No FileSpec lines are set, so the scan takes RootDir with this mask. The text is split as in
  // MaskSetFromText: the blank before "e.*" is dropped, and e.txt is then found one level down in
  // d/sub/.
  scan.FileMask = L"*.doc, e.*";
  scan.Scan();
  EXPECT_EQ(Found(scan), (std::set<std::wstring>{L"d/c.doc", L"d/sub/e.txt"}));

  int finished = 0;
  scan.OnFinished = [&](int, int64_t) { ++finished; };
  scan.SetRootDir(L"nowhere");
  scan.Scan();
  // The scan before left two files in the list, so a count of 0 also shows that a new scan clears
  // old results even when its root does not exist.
  EXPECT_EQ(scan.FileList().Count(), 0) << "a missing root scans nothing";
  EXPECT_EQ(finished, 1);

  fs.drives = {L"d", L"other"};
  // The drives now take the place of RootDir, which still names the missing folder. They are given
  // without a slash and reported with one.
  scan.ScanOptions = arc::soScanDrvs;
  scan.FileMask = L"*.txt";
  std::vector<std::wstring> roots;
  scan.OnRootDirChange = [&](const std::wstring& dir) { roots.push_back(dir); };
  scan.Scan();
  EXPECT_EQ(roots, (std::vector<std::wstring>{L"d/", L"other/"}));
  EXPECT_EQ(Found(scan), (std::set<std::wstring>{L"d/a.txt", L"d/b.txt", L"d/sub/e.txt", L"other/h.txt"}));
}

TEST(ArchiveFileScan, AttributeRules) {
  using namespace arc;
  // File attributes, the set that lets a file in, the set that keeps it out, and the verdict.
  // Exclusion wins: archive plus hidden passes with [fsArchive] until fsHidden is excluded. Both
  // kAttrNormal and 0 count as fsZeroAttr, so a plain file needs that member to get in.
  struct Case {
    uint32_t attr;
    TArcFileAttributes in, ex;
    bool taken;
  } cases[] = {
      {kAttrNormal, AttrSet({fsArchive}), 0, false},
      {kAttrNormal, AttrSet({fsZeroAttr}), 0, true},
      {0, AttrSet({fsZeroAttr}), 0, true},
      {kAttrArchive | kAttrHidden, AttrSet({fsArchive}), 0, true},
      {kAttrArchive | kAttrHidden, AttrSet({fsArchive}), AttrSet({fsHidden}), false},
      {kAttrNotIndexed, 0, 0, true},  // not-content-indexed files are always in
      {kAttrNotIndexed | kAttrSystem, 0, AttrSet({fsSysFile}), false},
      {kAttrEncrypted, AttrSet({fsEncrypted}), 0, true},
      {kAttrDirectory, AttrSet({fsArchive}), 0, false},
      {kAttrDirectory, AttrSet({fsDirectory}), 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributesAccepted(c.attr, c.in, c.ex), c.taken) << std::hex << c.attr;

  // Through a scan: a plain file is left out by [fsArchive] alone.
  TMemFS fs;
  fs.AddFile(L"x/plain.txt", "1", 1700000000, kAttrNormal);
  fs.AddFile(L"x/arch.txt", "2", 1700000000, kAttrArchive);
  TArcFileScan scan(&fs);
  scan.Attributes = AttrSet({fsArchive});
  scan.SetAttribute(static_cast<TArcFileAttribute>(16), true);  // beyond the set: ignored
  EXPECT_EQ(scan.Attributes, AttrSet({fsArchive}));
  scan.SetFileSpec({L"x/*"});
  scan.Scan();
  EXPECT_EQ(Found(scan), (std::set<std::wstring>{L"x/arch.txt"}));
  // This adds to the set and does not replace it: arch.txt still passes through fsArchive, and
  // plain.txt now passes through fsZeroAttr.
  scan.SetAttribute(fsZeroAttr, true);
  scan.SetFileSpec({L"x/*"});
  scan.Scan();
  EXPECT_EQ(Found(scan), (std::set<std::wstring>{L"x/arch.txt", L"x/plain.txt"}));
}

TEST_F(ArchiveFileScanTree, FoldersReachTheHandlerAndCountsFollowWhatItTakes) {
  TArcFileScan scan(&fs);
  scan.SetAttribute(arc::fsDirectory, true);
  scan.SetFileSpec({L"d/*.txt"});
  std::vector<std::wstring> seen;
  // The handler decides about each entry, and its result decides whether a file is counted. For a
  // folder entry, folder already ends in the entry's own name, such as "d/sub/", so the name must
  // not be appended again.
  scan.AddFileHandler = [&](const std::wstring& folder, TFilesList* target, const arc::TFsEntry& e) {
    seen.push_back(folder + ((e.attributes & kAttrDirectory) ? L"" : e.name));
    if (e.name == L"b.txt") return false;  // refused: not counted
    // With a handler set, storing is the handler's job; passing the entry on to AddFile puts it in
    // the list.
    return scan.AddFile(folder, target, e);
  };
  std::vector<std::pair<std::wstring, int>> reports;
  scan.OnScanFile = [&](const std::wstring& name, int count, int64_t) { reports.emplace_back(name, count); };
  scan.Scan();
  EXPECT_NE(std::find(seen.begin(), seen.end(), L"d/sub/"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), L"d/link/"), seen.end()) << "a link is listed as itself";
  // Only a.txt and e.txt count, with 4 + 5 bytes. b.txt was refused, and folders reach the handler
  // and the list without adding to the count.
  EXPECT_EQ(scan.FilesCount(), 2);
  EXPECT_EQ(scan.FilesSize(), 4 + 5);
  // OnScanFile gets the bare name and a count that already includes this file. Refused files and
  // folders are not reported.
  EXPECT_EQ(reports, (std::vector<std::pair<std::wstring, int>>{{L"a.txt", 1}, {L"e.txt", 2}}));
  // Folder objects carry their own path and no name.
  bool folderObject = false;
  for (int i = 0; i < scan.FileList().Count(); ++i)
    if (scan.FileList()[i].Path == L"d/sub/" && scan.FileList()[i].Name.empty()) folderObject = true;
  EXPECT_TRUE(folderObject);

  TArcFileScan counting(&fs);
  // With UpdateList off the files are still matched and counted, here a.txt, b.txt and e.txt, but
  // no objects are stored.
  counting.UpdateList = false;
  counting.SetFileSpec({L"d/*.txt"});
  counting.Scan();
  EXPECT_EQ(counting.FileList().Count(), 0);
  EXPECT_EQ(counting.FilesCount(), 3);
}

TEST_F(ArchiveFileScanTree, CancelStopsTheWalkButStillReportsTheEnd) {
  TArcFileScan scan(&fs);
  scan.SetFileSpec({L"d/*", L"other/*"});
  std::vector<int> finished;
  scan.OnScanFile = [&](const std::wstring&, int count, int64_t) {
    // Cancelling from inside a callback takes effect before the next file: the second file stays
    // in the list and the end is reported with 2.
    if (count == 2) scan.Cancel();
  };
  scan.OnFinished = [&](int count, int64_t) { finished.push_back(count); };
  scan.Scan();
  EXPECT_EQ(finished, std::vector<int>{2});
  EXPECT_EQ(scan.FileList().Count(), 2);
  // The next scan starts afresh; a caller's context works the same, and a
  // cancel on it is the caller's to clear: the scan takes no step.
  TJobContext mine;
  scan.SetJob(mine);
  scan.SetFileSpec({L"other/*"});
  scan.OnScanFile = nullptr;
  scan.Scan();
  // The earlier Cancel does not carry over: the one file in other/ is found.
  EXPECT_EQ(scan.FilesCount(), 1);
  mine.Cancel();
  int64_t steps = 0;
  mine.SetProgressSink([&](int64_t, int64_t) { ++steps; });
  scan.SetFileSpec({L"other/*"});
  scan.Scan();
  // The count is reset from 1 to 0 even though the cancelled scan does no work.
  EXPECT_EQ(scan.FilesCount(), 0);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(finished.size(), 3u) << "a cancelled scan still reports its end";
}

// Builds an item with its 64-bit size split into two 32-bit halves. 3 GiB gives SizeLow 0xC0000000
// and SizeHigh 0, so the top bit of the low half is set although the size is not negative.
TFileObject Obj(const wchar_t* name, int64_t size, uint32_t stamp, const wchar_t* path = L"p/") {
  TFileObject o;
  o.Name = name;
  o.Path = path;
  o.SizeLow = static_cast<uint32_t>(size & 0xFFFFFFFF);
  o.SizeHigh = static_cast<uint32_t>(size >> 32);
  o.DosDateTime = stamp;
  return o;
}

// Keeps the list's order, unlike Found, so it can check sorting.
std::vector<std::wstring> Names(const TFilesList& list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i].Name);
  return out;
}

TEST(ArchiveFileScan, SortedInsertAndSortOrders) {
  const uint32_t y2000 = 0x28210000, y2050 = 0x8C210000;  // the later one above 2^31
  // One sort kind and the order it must give. Name and type compare without case: otherwise
  // "B.txt" would come before "a.ZIP", and ".ZIP" before ".doc". Size and time must compare as
  // unsigned: read as signed, 2 GiB and 3 GiB would sort before 1024, and y2050 before y2000.
  struct Case {
    arc::TArcSortOptions kind;
    std::vector<std::wstring> order;
  } cases[] = {
      {arc::soByName, {L"a.ZIP", L"B.txt", L"c.doc"}},
      {arc::soByType, {L"c.doc", L"B.txt", L"a.ZIP"}},
      // 3 GiB has its low word above 2^31: still the largest.
      {arc::soBySize, {L"c.doc", L"a.ZIP", L"B.txt"}},
      {arc::soByTime, {L"B.txt", L"a.ZIP", L"c.doc"}},
  };
  for (const auto& c : cases) {
    // A list created with a sort kind places each item as it is added, so no call to Sort is
    // needed.
    TFilesList list(c.kind);
    list.Add(std::make_unique<TFileObject>(Obj(L"B.txt", int64_t{3} << 30, y2000)));
    list.Add(std::make_unique<TFileObject>(Obj(L"c.doc", 1024, y2050)));
    list.Add(std::make_unique<TFileObject>(Obj(L"a.ZIP", int64_t{2} << 30, y2000 + 1)));
    EXPECT_EQ(Names(list), c.order) << c.kind;

    TFilesList late(arc::soUnsort);
    late.Add(std::make_unique<TFileObject>(Obj(L"B.txt", int64_t{3} << 30, y2000)));
    late.Add(std::make_unique<TFileObject>(Obj(L"c.doc", 1024, y2050)));
    late.Add(std::make_unique<TFileObject>(Obj(L"a.ZIP", int64_t{2} << 30, y2000 + 1)));
    EXPECT_EQ(Names(late), (std::vector<std::wstring>{L"B.txt", L"c.doc", L"a.ZIP"})) << "unsorted keeps arrival order";
    // The same items by the other route: collected unsorted, then given a kind and sorted in one
    // go. Both routes must agree.
    late.SortKind = c.kind;
    late.Sort();
    EXPECT_EQ(Names(late), c.order) << c.kind;
  }

  TFilesList byPath(arc::soByPath);
  byPath.Add(std::make_unique<TFileObject>(Obj(L"x", 1, 1, L"b/")));
  byPath.Add(std::make_unique<TFileObject>(Obj(L"first", 1, 1, L"A/")));
  byPath.Add(std::make_unique<TFileObject>(Obj(L"second", 1, 1, L"a/")));
  // "A/" and "a/" are equal without case. "x" goes in first, "first" lands before it, and "second"
  // is put in front of its equal "first".
  EXPECT_EQ(Names(byPath), (std::vector<std::wstring>{L"second", L"first", L"x"}))
      << "equal items: the newest goes first";
  int index = -1;
  // Find compares by the list's sort kind, here the path alone, so the name "any" does not matter.
  // Among equal items it gives the first index.
  EXPECT_TRUE(byPath.Find(Obj(L"any", 1, 1, L"A/"), index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(byPath.Find(Obj(L"any", 1, 1, L"c/"), index));
  // On a miss, index is the place where the item would be inserted; "c/" sorts after "b/", which
  // gives 3, the end of the list.
  EXPECT_EQ(index, 3);
  byPath.Delete(0);
  byPath.Delete(7);  // out of range: nothing
  EXPECT_EQ(Names(byPath), (std::vector<std::wstring>{L"first", L"x"}));
}

TEST(ArchiveFileScan, ChangingTheOrderResortsOnlyOnAChange) {
  TMemFS fs;
  fs.AddFile(L"s/b.txt", "222", 1700000000);
  fs.AddFile(L"s/a.txt", "1", 1700000000);
  fs.AddFile(L"s/C.txt", "55555", 1700000000);
  TArcFileScan scan(&fs);
  scan.SetFileSpec({L"s/*"});
  scan.Scan();
  EXPECT_EQ(Names(scan.FileList()), (std::vector<std::wstring>{L"C.txt", L"a.txt", L"b.txt"}));  // walk order
  int finished = 0;
  scan.OnFinished = [&](int, int64_t) { ++finished; };
  // Re-sorts the list already found, without a new scan, and reports through OnFinished. The sizes
  // are 1, 3 and 5 bytes.
  scan.SetSorted(arc::soBySize);
  EXPECT_EQ(Names(scan.FileList()), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"C.txt"}));
  EXPECT_EQ(finished, 1);
  scan.SetSorted(arc::soBySize);
  EXPECT_EQ(finished, 1) << "the same order again neither re-sorts nor reports";
  scan.SetSorted(arc::soByName);
  EXPECT_EQ(Names(scan.FileList()), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"C.txt"}));
  // By name the order is the same as by size, so only this second report shows that the change was
  // acted on.
  EXPECT_EQ(finished, 2);
}

}  // namespace

namespace {
// The drives a whole-machine scan would walk on the platform the tests run on.
TEST(ArchiveFileScan, DriveRootsOfThePlatform) {
  // Asks the real file system of the machine, not a TMemFS, so only the form of the answer can be
  // checked.
  std::vector<std::wstring> roots = arc::DefaultFS().DriveRoots();
  ASSERT_FALSE(roots.empty());
#ifdef _WIN32
  for (const auto& r : roots) {
    // A root is just the letter and the colon, without a trailing slash.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0] >= L'A' && r[0] <= L'Z');
    EXPECT_EQ(r[1], L':');
  }
  EXPECT_NE(std::find(roots.begin(), roots.end(), L"C:"), roots.end());
#else
  EXPECT_EQ(roots, std::vector<std::wstring>{L"/"});
#endif
}
}  // namespace

namespace {
// Deeper than any real tree, as an archive entry may name one: made and
// walked level by level, not by recursion.
TEST(ArchiveFileScanSlow, ATreeThousandsOfLevelsDeep) {
  arc::TMemFS fs;
  std::wstring path = L"r";
  // Gives "r" followed by 4000 times "/d", a path of 8001 characters before the file name.
  for (int i = 0; i < 4000; ++i) path += L"/d";
  fs.AddFile(path + L"/deep.txt", "x");
  fs.AddFile(L"r/top.txt", "y");
  arc::TArcFileScan scan(&fs);
  scan.SetFileSpec({L"r/*.txt"});
  scan.Scan();
  // One file at each end of the tree: the same mask must hold at the root and 4000 levels below
  // it.
  EXPECT_EQ(Found(scan), (std::set<std::wstring>{path + L"/deep.txt", L"r/top.txt"}));
}
}  // namespace
