/*
 * Runs the fw path, file and folder calls, mostly against real files that each test makes in its
 * own ScratchDir. A typical test sets up the disk with the testkit helpers, makes an fw call, then
 * checks the returned bool, the error code and what is left on disk, so a call that answers one
 * thing and does another is caught. ASSERT guards the steps that later checks build on, and EXPECT
 * the results themselves. The last two tests are about deletes that must not go too far: through a
 * link to its target, or out to the host's files.
 */
#include "framework/files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "testkit/scratch_dir.h"

namespace {

using testkit::ReadFileBytes;
using testkit::ScratchDir;
using testkit::WriteFileBytes;

// Windows does not tidy a path that starts with \\?\, so LongPath has to turn slashes, drop
// doubled separators and resolve dots before adding the prefix. In C:\a\.\b\..\c the single dot
// goes and the double dot cancels b, which leaves C:\a\c. For a network path the share is the
// root: both double dots after \\srv\share are used up there and f lands directly under it. Device
// paths, relative paths, a bare drive and empty text come back as they were.
TEST(LongPath, PrefixesAbsolutePathsOnceAndNormalisesWhatTheSystemWillNot) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"C:\\a\\b.txt", L"\\\\?\\C:\\a\\b.txt"},
      {L"c:/a/b", L"\\\\?\\c:\\a\\b"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"C:\\a\\", L"\\\\?\\C:\\a\\"},
      {L"C:\\a\\.\\b\\..\\c", L"\\\\?\\C:\\a\\c"},
      {L"C:\\a\\\\b", L"\\\\?\\C:\\a\\b"},
      {L"C:\\..\\..\\x", L"\\\\?\\C:\\x"},    // never above the root
      {L"C:\\name. ", L"\\\\?\\C:\\name. "},  // trailing dot and blank kept
      {L"\\\\srv\\share\\d\\f", L"\\\\?\\UNC\\srv\\share\\d\\f"},
      {L"\\\\srv\\share\\..\\..\\f", L"\\\\?\\UNC\\srv\\share\\f"},
      {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},  // already prefixed: untouched
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
      {L"relative\\x", L"relative\\x"},
      {L"C:", L"C:"},
      {L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fw::LongPath(c.in), c.out) << "input: " << testing::PrintToString(std::wstring(c.in));
}

TEST(Files, ForceDirectoriesMakesEveryLevelAndStopsAtAFile) {
  ScratchDir dir;
  const std::wstring deep = dir / L"a\\b\\c";
  // Starts at 1 so that the zero below proves that success writes the error code.
  DWORD err = 1;
  ASSERT_TRUE(fw::ForceDirectories(deep, &err));
  EXPECT_EQ(err, 0u);
  EXPECT_TRUE(fw::DirectoryExists(deep));
  EXPECT_TRUE(fw::ForceDirectories(deep + L"\\"));  // existing, trailing separator

  // A plain file in the middle of the path cannot become a folder: the call has to fail with a
  // code and leave that file in place.
  WriteFileBytes(dir / L"file", "x");
  EXPECT_FALSE(fw::ForceDirectories(dir / L"file\\sub", &err));
  EXPECT_NE(err, 0u);
  EXPECT_TRUE(fw::FileExists(dir / L"file"));
}

TEST(Files, RemoveFileLeavesAReadOnlyFileAndCountsOnlyWhatIsGone) {
  ScratchDir dir;
  const std::wstring f = dir / L"ro.txt";
  WriteFileBytes(f, "keep me");
  ASSERT_TRUE(fw::SetAttributes(f, FILE_ATTRIBUTE_READONLY));

  // The delete must not clear the read-only attribute by itself to get its way; the content is
  // read back to show the file was not touched.
  DWORD err = 0;
  EXPECT_FALSE(fw::RemoveFile(f, &err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFileBytes(f), "keep me");

  ASSERT_TRUE(fw::SetAttributes(f, FILE_ATTRIBUTE_NORMAL));
  // err still holds ERROR_ACCESS_DENIED from the refused call, so the zero shows that success
  // resets it.
  EXPECT_TRUE(fw::RemoveFile(f, &err));
  EXPECT_EQ(err, 0u);
  EXPECT_FALSE(fw::PathExists(f));

  // Removing a file that is already gone is a failure, so a caller counting successes counts each
  // file once.
  EXPECT_FALSE(fw::RemoveFile(f, &err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, RemoveEmptyDirRefusesAFolderWithContent) {
  ScratchDir dir;
  const std::wstring sub = dir / L"sub";
  ASSERT_TRUE(fw::ForceDirectories(sub));
  WriteFileBytes(sub + L"\\f", "x");
  DWORD err = 0;
  EXPECT_FALSE(fw::RemoveEmptyDir(sub, &err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(fw::FileExists(sub + L"\\f"));
  // Once its only file is gone, the same call on the same folder succeeds, so the content was what
  // stopped it.
  ASSERT_TRUE(fw::RemoveFile(sub + L"\\f"));
  EXPECT_TRUE(fw::RemoveEmptyDir(sub, &err));
  EXPECT_FALSE(fw::PathExists(sub));
}

TEST(Files, RenameNoReplaceRefusesAnExistingTargetAndReplacingDoesNot) {
  ScratchDir dir;
  const std::wstring a = dir / L"a.part", b = dir / L"b.bin";
  WriteFileBytes(a, "new");
  WriteFileBytes(b, "old");

  DWORD err = 0;
  EXPECT_FALSE(fw::RenameNoReplace(a, b, &err));
  // Either code tells the caller that the target name is taken. Both files must keep their content
  // after the refusal.
  EXPECT_TRUE(err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) << err;
  EXPECT_EQ(ReadFileBytes(a), "new");
  EXPECT_EQ(ReadFileBytes(b), "old");

  EXPECT_TRUE(fw::RenameReplacing(a, b, &err));
  EXPECT_FALSE(fw::PathExists(a));
  EXPECT_EQ(ReadFileBytes(b), "new");

  // The replacing rename freed the name a, so the careful rename now has no target in its way and
  // succeeds.
  EXPECT_TRUE(fw::RenameNoReplace(b, a, &err));
  EXPECT_EQ(ReadFileBytes(a), "new");
  EXPECT_FALSE(fw::PathExists(b));
}

TEST(Files, SizeAttributesAndTimesRoundTrip) {
  ScratchDir dir;
  const std::wstring f = dir / L"t.bin";
  // 70000 does not fit in 16 bits: a size cut to that width would read 4464.
  WriteFileBytes(f, std::string(70000, 'z'));
  uint64_t size = 0;
  ASSERT_TRUE(fw::GetFileSize64(f, size));
  EXPECT_EQ(size, 70000u);

  ASSERT_TRUE(fw::SetAttributes(f, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // The mask leaves out the archive bit and others the file system may add. Of the two bits kept,
  // hidden must be set and read-only clear.
  EXPECT_EQ(fw::GetAttributes(f) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), FILE_ATTRIBUTE_HIDDEN);

  fw::FileTimes before;
  ASSERT_TRUE(fw::GetFileTimes(f, before));
  fw::FileTimes set;
  // File times count 100 ns steps from 1601, and the first number is the start of 1970. Adding
  // 10000000 steps a second for 365 days gives 116760096000000000. Whole seconds survive a file
  // system that stores times more coarsely.
  set.lastWrite = 116444736000000000ull + 10000000ull * 86400 * 365;  // 1971, whole seconds
  ASSERT_TRUE(fw::SetFileTimes(f, set));
  fw::FileTimes after;
  ASSERT_TRUE(fw::GetFileTimes(f, after));
  EXPECT_EQ(after.lastWrite, set.lastWrite);
  EXPECT_EQ(after.lastAccess, before.lastAccess);  // 0 left it alone (Wine has no own creation time)

  DWORD err = 0;
  EXPECT_FALSE(fw::GetFileSize64(dir / L"missing", size, &err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // INVALID_FILE_ATTRIBUTES has all its bits set, so it must be compared as a whole before a
  // single attribute bit is tested.
  EXPECT_EQ(fw::GetAttributes(dir / L"missing"), INVALID_FILE_ATTRIBUTES);
}

TEST(DirIterator, ListsADeepFolderWithNonAnsiNamesAndSkipsDotEntries) {
  ScratchDir dir;
  // Well past MAX_PATH, in segments of legal length.
  std::wstring deep = dir.Path();
  while (deep.size() < 300) deep += L"\\" + std::wstring(60, L'd');
  ASSERT_TRUE(fw::ForceDirectories(deep));
  // Each round of the loop adds 61 characters until there are at least 300, while MAX_PATH is 260.
  // Without the long path form the calls below could fail on length alone.
  ASSERT_GT(deep.size(), static_cast<size_t>(MAX_PATH));

  const std::wstring greek = L"\x03B1\x03B2\x03B3-\x4E2D\x6587.txt";  // no ANSI page holds these
  WriteFileBytes(base::JoinPath(deep, greek), "12345");
  WriteFileBytes(base::JoinPath(deep, L"plain.dat"), "");
  ASSERT_TRUE(fw::ForceDirectories(base::JoinPath(deep, L"sub")));

  std::vector<fw::DirEntry> entries;
  DWORD err = 1;
  ASSERT_TRUE(fw::ListFolder(deep, entries, &err));
  EXPECT_EQ(err, 0u);
  // The order of a listing depends on the file system, so the entries are sorted first: p comes
  // before s, and both before the Greek letters. A count of exactly 3 also shows that the dot
  // entries were skipped.
  std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, L"plain.dat");
  EXPECT_EQ(entries[0].size, 0u);
  EXPECT_FALSE(entries[0].IsDirectory());
  EXPECT_EQ(entries[1].name, L"sub");
  EXPECT_TRUE(entries[1].IsDirectory());
  EXPECT_FALSE(entries[1].IsReparsePoint());
  EXPECT_EQ(entries[2].name, greek);
  EXPECT_EQ(entries[2].size, 5u);
  EXPECT_NE(entries[2].writeTime, 0u);

  fw::DirIterator it(deep, L"*.txt");
  ASSERT_TRUE(it.Next());
  EXPECT_EQ(it.Entry().name, greek);
  EXPECT_EQ(it.EntryPath(), base::JoinPath(deep, greek));
  EXPECT_TRUE(fw::FileExists(it.EntryPath()));
  // Next answers false both at the end and on an error; only a zero from Error says that the
  // listing was complete.
  EXPECT_FALSE(it.Next());
  EXPECT_EQ(it.Error(), 0u);
}

TEST(DirIterator, TellsAnEmptyMatchFromAMissingFolder) {
  ScratchDir dir;
  // No match in an existing folder is an ordinary end, not an error, with a pattern or without
  // one.
  fw::DirIterator none(dir.Path(), L"*.nothing");
  EXPECT_FALSE(none.Next());
  EXPECT_EQ(none.Error(), 0u);

  fw::DirIterator empty(dir.Path());
  EXPECT_FALSE(empty.Next());
  EXPECT_EQ(empty.Error(), 0u);

  fw::DirIterator missing(dir / L"gone");
  EXPECT_FALSE(missing.Next());
  EXPECT_EQ(missing.Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Under Wine a Unix folder link shows as a reparse point, and removing the
// folder or deleting through a handle opened on it reaches the target: an
// empty target went, the link stayed. Every remove call must take the link
// as a link or leave it, and never change what it points to.
TEST(Files, RemovingALinkNeverReachesItsTarget) {
  ScratchDir dir;
  const std::wstring victim = dir / L"victim", empty = dir / L"empty", links = dir / L"links";
  ASSERT_TRUE(fw::ForceDirectories(victim + L"\\sub"));
  ASSERT_TRUE(fw::ForceDirectories(empty));
  ASSERT_TRUE(fw::ForceDirectories(links));
  WriteFileBytes(victim + L"\\keep.txt", "victim data");
  // The attribute is part of what victimWhole checks, so a removal that only cleared it on the way
  // to deleting the file is caught too.
  ASSERT_TRUE(fw::SetAttributes(victim + L"\\keep.txt", FILE_ATTRIBUTE_READONLY));

  auto victimWhole = [&] {
    return fw::DirectoryExists(empty) && !(fw::GetAttributes(empty) & FILE_ATTRIBUTE_REPARSE_POINT) &&
           fw::DirectoryExists(victim + L"\\sub") && ReadFileBytes(victim + L"\\keep.txt") == "victim data" &&
           (fw::GetAttributes(victim + L"\\keep.txt") & FILE_ATTRIBUTE_READONLY);
  };
  // Checked once before any link exists, so that a later failure can be laid to a remove call and
  // not to the setup.
  ASSERT_TRUE(victimWhole());
  struct Case {
    const wchar_t* name;
    const std::wstring* target;
    bool (*remove)(std::wstring_view, DWORD*);
  };
  // Both remove calls meet both an empty and a full target. The empty one matters most, since a
  // full folder would resist a plain folder removal anyway.
  const Case cases[] = {
      {L"empty-by-rmdir", &empty, fw::RemoveEmptyDir},
      {L"full-by-rmdir", &victim, fw::RemoveEmptyDir},
      {L"empty-by-delete", &empty, fw::RemoveFile},
      {L"full-by-delete", &victim, fw::RemoveFile},
  };
  for (const Case& c : cases) {
    const std::wstring link = links + L"\\" + c.name;
    ASSERT_TRUE(testkit::MakeLink(link, *c.target)) << "no folder link could be made";
    DWORD err = 0;
    const bool removed = c.remove(link, &err);
    EXPECT_TRUE(victimWhole()) << "the target of " << testing::PrintToString(std::wstring(c.name)) << " was changed";
    // Either the link went or the call said it did not.
    EXPECT_EQ(removed, !fw::PathExists(link)) << testing::PrintToString(std::wstring(c.name));
    if (!removed) {
      EXPECT_NE(err, 0u);
    }
  }

  // The test kit's tree removal, given a tree holding links or a link itself.
  const std::wstring tree = dir / L"tree";
  // Links sit at two depths, and tree-link is itself the path handed over, so both the walk and
  // its starting point must stop at a link.
  ASSERT_TRUE(fw::ForceDirectories(tree + L"\\deeper"));
  ASSERT_TRUE(testkit::MakeLink(tree + L"\\to-victim", victim));
  ASSERT_TRUE(testkit::MakeLink(tree + L"\\deeper\\to-empty", empty));
  ASSERT_TRUE(testkit::MakeLink(dir / L"tree-link", victim));
  EXPECT_TRUE(testkit::RemoveTree(dir / L"tree-link"));
  EXPECT_TRUE(testkit::RemoveTree(tree));
  EXPECT_TRUE(victimWhole());

  // A folder that is no link is no file to the file delete.
  DWORD err = 0;
  EXPECT_FALSE(fw::RemoveFile(empty, &err));
  EXPECT_NE(err, 0u);
  EXPECT_TRUE(fw::DirectoryExists(empty));
  // Only now may the attribute go, as the last victimWhole check needs it.
  ASSERT_TRUE(fw::SetAttributes(victim + L"\\keep.txt", FILE_ATTRIBUTE_NORMAL));
}

// The sandbox keeps the host read-only although Wine reaches it through
// \\?\unix\ paths. What counts is that the file survives, not what the
// delete call answered (Wine can answer TRUE and leave the file).
TEST(Sandbox, HostCanaryCannotBeDeleted) {
  std::wstring path = L"\\\\?\\unix";
  for (const char* p = TW_SOURCE_DIR "/tests/framework/canary.txt"; *p; ++p)
    path.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  // The canary must be visible first, or its absence later would prove nothing.
  ASSERT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "canary not reachable";
  ::DeleteFileW(path.c_str());
  EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the host file system is writable";
  EXPECT_FALSE(fw::RemoveFile(path)) << "a delete that left the file was counted";
  EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
