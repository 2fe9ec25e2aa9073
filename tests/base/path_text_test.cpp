#include "base/path_text.h"

#include <gtest/gtest.h>
using namespace base;

namespace {

TEST(PathText, SplitTable) {
  struct Case {
    const wchar_t* path;
    const wchar_t* folder;  // ExtractFilePath
    const wchar_t* dir;     // ExtractFileDir
    const wchar_t* name;
    const wchar_t* ext;
  } cases[] = {
      {L"C:\\Program Files\\App\\app.exe", L"C:\\Program Files\\App\\", L"C:\\Program Files\\App", L"app.exe", L".exe"},
      {L"C:\\app.exe", L"C:\\", L"C:\\", L"app.exe", L".exe"},
      {L"C:app.exe", L"C:", L"C:", L"app.exe", L".exe"},
      {L"\\\\server\\share\\f.txt", L"\\\\server\\share\\", L"\\\\server\\share\\", L"f.txt", L".txt"},
      {L"\\\\?\\C:\\x\\y.tar.gz", L"\\\\?\\C:\\x\\", L"\\\\?\\C:\\x", L"y.tar.gz", L".gz"},
      {L"a/b/c.d", L"a/b/", L"a/b", L"c.d", L".d"},
      {L"dir.v2\\noext", L"dir.v2\\", L"dir.v2", L"noext", L""},
      {L"name", L"", L"", L"name", L""},
      {L"folder\\", L"folder\\", L"folder", L"", L""},
      {L"\\file", L"\\", L"\\", L"file", L""},
      {L"", L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
  }
}

TEST(PathText, RootsKeepTheirSeparator) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\", L"C:\\"},
      {L"c:/", L"c:/"},
      {L"\\", L"\\"},
      {L"\\\\server\\share\\", L"\\\\server\\share\\"},
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\"},
      {L"\\\\?\\UNC\\srv\\sh\\", L"\\\\?\\UNC\\srv\\sh\\"},
      {L"C:\\Windows\\", L"C:\\Windows"},
      {L"\\\\server\\share\\dir\\", L"\\\\server\\share\\dir"},
      {L"\\\\?\\C:\\dir\\", L"\\\\?\\C:\\dir"},
      {L"dir\\\\", L"dir\\"},  // one separator at a time
      {L"dir", L"dir"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExcludeTrailingPathDelimiter(c.in), c.out) << c.in;
  EXPECT_TRUE(IsRootPath(L"C:\\"));
  EXPECT_TRUE(IsRootPath(L"\\\\server\\share"));
  EXPECT_FALSE(IsRootPath(L"C:\\Windows"));
  EXPECT_FALSE(IsRootPath(L""));
}

TEST(PathText, IncludeDelimiterAndChangeExt) {
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\x"), L"C:\\x\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\x\\"), L"C:\\x\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"a/b/"), L"a/b/");
  // Empty stays empty, not "\" (the root of the current drive).
  EXPECT_EQ(IncludeTrailingPathDelimiter(L""), L"");

  EXPECT_EQ(ChangeFileExt(L"C:\\a.b\\file.txt", L".bak"), L"C:\\a.b\\file.bak");
  EXPECT_EQ(ChangeFileExt(L"C:\\a.b\\file", L".bak"), L"C:\\a.b\\file.bak");
  EXPECT_EQ(ChangeFileExt(L"x.tar.gz", L""), L"x.tar");
}

// One join for every caller: the copies it replaced disagreed at the root
// "\" (one gave the bare name, a path relative to the current folder) and
// at doubled separators (one kept both).
TEST(PathText, JoinPathTable) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\", L"a", L"C:\\a"},
      {L"C:\\a", L"b", L"C:\\a\\b"},
      {L"C:\\a\\\\", L"\\b", L"C:\\a\\b"},
      {L"C:\\a/", L"/b", L"C:\\a\\b"},
      {L"C:", L"a", L"C:\\a"},
      {L"\\", L"a", L"\\a"},
      {L"\\\\server\\share", L"a", L"\\\\server\\share\\a"},
      {L"\\\\?\\C:\\", L"a", L"\\\\?\\C:\\a"},
      {L"", L"b", L"b"},
      {L"", L"\\b", L"b"},
      {L"C:\\a", L"", L"C:\\a\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.out) << c.folder << L" + " << c.name;
}

TEST(PathText, StripTrailingBackslashesKeepsADriveRootOnlyWhenAsked) {
  struct Case {
    const wchar_t* text;
    const wchar_t* keep;  // TRootBackslash::Keep
    const wchar_t* drop;  // TRootBackslash::Drop
  } cases[] = {
      {L"C:\\dir\\", L"C:\\dir", L"C:\\dir"},
      {L"C:\\dir\\\\\\", L"C:\\dir", L"C:\\dir"},
      {L"C:\\", L"C:\\", L"C:"},
      {L"C:\\\\\\", L"C:\\", L"C:"},
      {L"\\\\server\\share\\", L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\", L"\\", L""},
      {L"", L"", L""},
      {L"Software\\Key\\", L"Software\\Key", L"Software\\Key"},
      {L"a/b/", L"a/b/", L"a/b/"},  // '/' may be part of a key's name
      {L"C:\\dir", L"C:\\dir", L"C:\\dir"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripTrailingBackslashes(c.text, TRootBackslash::Keep), c.keep) << c.text;
    EXPECT_EQ(StripTrailingBackslashes(c.text, TRootBackslash::Drop), c.drop) << c.text;
  }
}

TEST(PathText, SplitAtBackslashesKeepsEveryEmptyName) {
  using Names = std::vector<std::wstring_view>;
  EXPECT_EQ(SplitAtBackslashes(L"C:\\App \\x."), (Names{L"C:", L"App ", L"x."}));
  EXPECT_EQ(SplitAtBackslashes(L"a\\\\b\\"), (Names{L"a", L"", L"b", L""}));
  EXPECT_EQ(SplitAtBackslashes(L"\\\\?\\C:"), (Names{L"", L"", L"?", L"C:"}));
  EXPECT_EQ(SplitAtBackslashes(L""), (Names{L""}));
  EXPECT_EQ(SplitAtBackslashes(L"name"), (Names{L"name"}));
}

TEST(PathText, WithoutExtensionLeavesFolderDotsAlone) {
  EXPECT_EQ(WithoutExtension(L"FakeApp (12-13-2026).zip"), L"FakeApp (12-13-2026)");
  EXPECT_EQ(WithoutExtension(L"a.tar.gz"), L"a.tar");
  EXPECT_EQ(WithoutExtension(L"C:\\dir.v2\\noext"), L"C:\\dir.v2\\noext");
  EXPECT_EQ(WithoutExtension(L"dir.v2/set.part1.rar"), L"dir.v2/set.part1");
  EXPECT_EQ(WithoutExtension(L"noext"), L"noext");
  EXPECT_EQ(WithoutExtension(L".hidden"), L"");
}

TEST(PathText, ScanComparisonsFoldCaseAndKeepBoundaries) {
  EXPECT_TRUE(SameScanText(L"C:\\PROGRAM FILES\\ÉTÉ", L"c:\\program files\\été"));
  EXPECT_TRUE(SameScanText(L"ŁÓDŹ ΑΒΓ ПРИВЕТ", L"łódź αβγ привет"));
  EXPECT_FALSE(SameScanText(L"abc", L"abcd"));
  EXPECT_TRUE(PathHasPrefix(L"C:\\Program Files\\Foo\\x.exe", L"c:\\program files\\foo"));
  EXPECT_TRUE(PathHasPrefix(L"C:\\Foo", L"C:\\foo"));
  EXPECT_TRUE(PathHasPrefix(L"C:\\Foo\\x", L"C:\\"));
  EXPECT_FALSE(PathHasPrefix(L"C:\\FooBar\\x.exe", L"C:\\Foo"));
  EXPECT_FALSE(PathHasPrefix(L"C:\\Foo", L""));
  EXPECT_EQ(ScanFileDir(L"C:\\x"), L"C:\\");
  EXPECT_EQ(ScanFileDir(L"\\\\server\\share\\x"), L"\\\\server\\share");
  EXPECT_EQ(ScanFileName(L"C:x.txt"), L"x.txt");
  EXPECT_EQ(ScanFileExt(L"C:\\d.v2\\noext"), L"");
  EXPECT_TRUE(IsScanRootPath(L"C:\\"));
  EXPECT_TRUE(IsScanRootPath(L"\\\\server\\share"));
  EXPECT_FALSE(IsScanRootPath(L"\\\\server\\share\\x"));
}

}  // namespace
