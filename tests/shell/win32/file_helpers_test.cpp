/*
 * Runs the folder walkers and small file helpers against real files on Windows. The walker tests
 * build a tree with an overlong path, non-Latin names, a read-only file and a link leading out of
 * the root, then compare sizes and listings with known numbers. Walks take a job that can cancel
 * them and receives their progress. Scratch folders remove themselves when their test ends.
 */
#include "shell/win32/file_helpers.h"

#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/files.h"
#include "shell/helpers/path_canon.h"
#include "tests/shell/test_files.h"
#include "tests/shell/win32/win_fixtures.h"
using namespace base;
using namespace shell;

namespace {

// ToApiPath is needed because the deep file's path is beyond the 260 characters that plain Windows
// calls normally accept.
DWORD Attrs(const std::wstring& path) { return GetFileAttributesW(ToApiPath(path).c_str()); }
bool Exists(const std::wstring& path) { return Attrs(path) != INVALID_FILE_ATTRIBUTES; }

// The tree every walker test runs on:
//   root\deep\(segments...)\deep.bin        path over 300 characters, 1000 bytes
//   root\<Cyrillic CJK emoji>\<CJK>.txt     17 bytes
//   root\keep\locked.txt                    read-only, 5 bytes
//   root\plain.bin                          300 bytes
//   root\link -> victim (outside the root)  victim\keep.txt 11 bytes
struct Tree {
  // Must stay the first member: root and victim are built from it, and members are initialised in
  // the order they are declared.
  TestFolder dir{L"walk"};
  std::wstring root = dir.Path(L"root");
  std::wstring victim = dir.Path(L"victim");
  std::wstring deepFile;
  std::wstring wideFile;
  std::wstring lockedFile;
  bool haveLink = false;
  // Comes to 1322. The 11 bytes behind the link are left out, so a walk that followed it would
  // report 1333.
  int64_t total = 1000 + 17 + 5 + 300;

  Tree() {
    MakeDir(root);
    MakeDir(victim);
    WriteBytes(victim + L"\\keep.txt", "victim data");
    std::wstring deep = root + L"\\deep";
    MakeDir(deep);
    // MakeDir creates one level at a time on Windows, so the path grows and is created segment by
    // segment until it has at least 320 characters. The current length in each name keeps the
    // names distinct.
    while (deep.size() < 320) {
      deep += L"\\segment_of_a_long_path_" + std::to_wstring(deep.size());
      MakeDir(deep);
    }
    deepFile = deep + L"\\deep.bin";
    WriteBytes(deepFile, std::string(1000, 'd'));
    std::wstring wide = root + L"\\\x041A\x0438\x0440\x4E2D\x6587\xD83D\xDE00";
    MakeDir(wide);
    wideFile = wide + L"\\\x540D\x524D.txt";
    WriteBytes(wideFile, "seventeen bytes!!");
    MakeDir(root + L"\\keep");
    lockedFile = root + L"\\keep\\locked.txt";
    WriteBytes(lockedFile, "ro ro");
    // Set after the content is written, since a read-only file can't be opened for writing.
    SetFileAttributesW(ToApiPath(lockedFile).c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(root + L"\\plain.bin", std::string(300, 'p'));
    // False if the system made no link. The tests assert it, because without a link their checks
    // that none is entered would prove nothing.
    haveLink = MakeDirectoryLink(root + L"\\link", victim);
  }
};

}  // namespace

TEST(filehelpers_Walk, FolderSizeCountsEveryFileButNoLinkTarget) {
  Tree t;
  ASSERT_TRUE(t.haveLink) << "no directory link could be made";
  TJobContext job;
  EXPECT_EQ(GetFolderSize(t.root, job, true), t.total);
  // Without recursion just plain.bin at the top counts; the trailing backslash must make no
  // difference.
  EXPECT_EQ(GetFolderSize(t.root + L"\\", job, false), 300);
  EXPECT_EQ(GetFolderSize(L"", job, true), 0);
  // A walk never clears the cancel: one cancelled before it walks nothing,
  // so a stop meant for a whole job is not lost between two of its steps.
  job.Cancel();
  // The same job is used on purpose: it must still be cancelled here and again for the listing
  // below.
  EXPECT_EQ(GetFolderSize(t.root, job, true), 0);
  std::vector<TFileListEntry> list;
  EnumFilesRecursive(t.root, list, job, TFileWalkMode::FilesAndFolders, true);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(Exists(t.root + L"\\plain.bin"));
}

TEST(filehelpers_Walk, FolderSizeAndItsProgressPassFourGibibytes) {
  TestFolder dir(L"huge");
  MakeDir(dir.Path(L"sub"));
  // A sparse file: its size without the disk space.
  const int64_t huge = (int64_t{5} << 30) + 3;
  HANDLE h = CreateFileW(dir.Path(L"sub\\huge.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = huge;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  // Sets the length at the current file pointer, so the pointer has to be moved first.
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  WriteBytes(dir.Path(L"small.txt"), "12345");
  TJobContext job;
  std::vector<int64_t> done;
  // The walker can't know the sum beforehand, so each report must carry the unknown total, with
  // the bytes counted so far as its value.
  job.SetProgressSink([&](int64_t value, int64_t total) {
    EXPECT_EQ(total, TJobContext::kUnknownTotal);
    done.push_back(value);
  });
  EXPECT_EQ(GetFolderSize(dir.Root(), job, true), huge + 5);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), huge + 5);
  // Progress may repeat a value but never fall, as it would if a 32-bit counter wrapped on the
  // way. The last report must equal the returned size.
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
}

TEST(filehelpers_Walk, EnumListsLinksWithoutEnteringThem) {
  Tree t;
  ASSERT_TRUE(t.haveLink);
  std::vector<TFileListEntry> list;
  TJobContext job;
  EnumFilesRecursive(t.root, list, job, TFileWalkMode::FilesAndFolders, true);
  bool sawLink = false, sawDeep = false, sawWide = false;
  for (const auto& e : list) {
    // Two checks for two ways of entering the link: entries named by the target's real path would
    // contain "victim", and entries named through the link would end in link\keep.txt. The tree's
    // own keep\locked.txt matches neither.
    EXPECT_EQ(e.Path.find(L"victim"), std::wstring::npos) << WideToUtf8(e.Path);
    EXPECT_EQ(e.Path.find(L"keep.txt"), std::wstring::npos) << WideToUtf8(e.Path);
    if (e.Path == t.root + L"\\link") sawLink = true;
    // Comparing the size along with the exact path shows that the long and the non-Latin names
    // came through whole and that the file data belongs to them.
    if (e.Path == t.deepFile) sawDeep = e.Value == 1000;
    if (e.Path == t.wideFile) sawWide = e.Value == 17;
  }
  EXPECT_TRUE(sawLink);
  EXPECT_TRUE(sawDeep);
  EXPECT_TRUE(sawWide);
}

// For a folder, Value is the number of entries in it: 3 for a, 0 for b. The checks by index also
// expect a to be listed before b.
TEST(filehelpers_Enum, FoldersOnlyCarryTheirEntryCount) {
  TestFolder dir(L"enum");
  MakeDir(dir.Path(L"a"));
  MakeDir(dir.Path(L"b"));
  for (int i = 0; i < 3; ++i) WriteBytes(dir.Path(L"a\\f" + std::to_wstring(i)), "x");
  std::vector<TFileListEntry> list;
  TJobContext job;
  EnumFilesRecursive(dir.Root(), list, job, TFileWalkMode::FoldersOnly, true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Path, dir.Path(L"a"));
  EXPECT_EQ(list[0].Value, 3);
  EXPECT_EQ(list[1].Value, 0);
  // Emptied so that the next count comes from the second walk alone; its three files lie in a,
  // which shows that it recurses.
  list.clear();
  EnumFilesRecursive(dir.Root(), list, job, TFileWalkMode::FilesOnly, true);
  EXPECT_EQ(list.size(), 3u);
}

TEST(filehelpers_Misc, FindUniqueInUseSizeAndSubFolders) {
  TestFolder dir(L"misc");
  WriteBytes(dir.Path(L"Setup.EXE"), "MZ");
  WriteBytes(dir.Path(L"readme.txt"), "r");
  MakeDir(dir.Path(L"sub.exe"));
  std::wstring found = L"unchanged";
  TJobContext job;
  // The match ignores letter case, and the folder sub.exe must not be taken for a file.
  FindFileInTree(dir.Root(), L".exe", job, found, true, false, false);
  EXPECT_EQ(found, dir.Path(L"Setup.EXE"));
  found = L"unchanged";
  FindFileInTree(dir.Root(), L"nothing", job, found, false, false, true);
  // A search without a hit leaves the caller's string alone, so callers must give it a known value
  // first.
  EXPECT_EQ(found, L"unchanged");
  EXPECT_FALSE(HasNoSubFolders(dir.Root()));

  std::wstring folder = dir.Root() + L"\\";
  WriteBytes(dir.Path(L"app"), "");
  WriteBytes(dir.Path(L"app_1"), "");
  EXPECT_EQ(MakeUniqueName(folder, L"app", L"_"), L"app_2");
  EXPECT_EQ(MakeUniqueName(folder, L"..", L"_"), L"");

  // In use: an open handle without sharing; attributes restored either way.
  std::wstring path = dir.Path(L"readme.txt");
  EXPECT_FALSE(IsFileInUse(dir.Path(L"missing.txt")));
  EXPECT_FALSE(IsFileInUse(path));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // Read back from the file rather than assumed, so the later comparisons use what the file system
  // really stored.
  const DWORD marked = GetFileAttributesW(path.c_str());
  ASSERT_TRUE(marked & FILE_ATTRIBUTE_READONLY);
  // A read-only file that nobody has open must not count as in use, although opening it for
  // writing would fail.
  EXPECT_FALSE(IsFileInUse(path));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), marked);
  // Share mode 0 makes any other open for reading or writing fail while this handle lives, which
  // is the state the helper must detect.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsFileInUse(path));
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), marked);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(filehelpers_Misc, FileTimeLocalAndEmptyFolders) {
  TestFolder dir(L"times");
  WriteBytes(dir.Path(L"f.txt"), "x");
  FILETIME utc = fw::U64ToFileTime(0x01D9000000000000ull), local{};
  HANDLE h = CreateFileW(dir.Path(L"f.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The last argument is the last-write time; the null ones leave creation and access time as they
  // are.
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
  FileTimeToLocalFileTime(&utc, &local);
  EXPECT_EQ(GetFileTimeLocal(dir.Path(L"f.txt")), fw::FileTimeToU64(local));
  // Nothing found: the current local time.
  FILETIME now{}, nowLocal{};
  GetSystemTimeAsFileTime(&now);
  FileTimeToLocalFileTime(&now, &nowLocal);
  uint64_t missing = GetFileTimeLocal(dir.Path(L"missing.txt"));
  // Allows 5 seconds either way, in units of 100 ns. The subtraction is unsigned and the helper
  // ran later, so it may wrap below zero; adding 50,000,000 brings it back: a difference of -3
  // becomes 49,999,997, under the limit of 100,000,000.
  EXPECT_LT(fw::FileTimeToU64(nowLocal) - missing + 50000000ull, 100000000ull);
  // The folder holds a file but no folder, so a file alone must not count as a subfolder.
  EXPECT_TRUE(HasNoSubFolders(dir.Root()));
}
