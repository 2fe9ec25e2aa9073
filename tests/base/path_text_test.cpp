#include "base/path_text.h"

#include <cstdint>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif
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
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\", L"\\\\?\\C:"},
      {L"\\\\?\\C:\\dir\\\\", L"\\\\?\\C:\\dir", L"\\\\?\\C:\\dir"},
      {L"\\\\.\\D:\\\\", L"\\\\.\\D:\\", L"\\\\.\\D:"},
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

// Names fold as a volume folds them, one UTF-16 unit at a time: every
// letter with a plain upper case beyond ASCII too, never a locale's special
// case, never a letter made of two units or of a letter and an accent.
TEST(PathText, NamesFoldAsTheFileSystemFoldsThem) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } cases[] = {
      {L"C:\\PROGRAM FILES\\ÉTÉ", L"c:\\program files\\été", true},
      {L"ŁÓDŹ ΑΒΓ ПРИВЕТ", L"łódź αβγ привет", true},
      {L"ÿ ǆ Ά Ё Ա Ａ Ⅻ Ⓐ", L"Ÿ Ǆ ά ё ա ａ ⅻ ⓐ", true},  // Latin, Greek, Cyrillic, Armenian, full width, numerals
      {L"ƏȺꙀ", L"əⱥꙁ", true},                            // letters far from their other case
      {L"Straße", L"STRASSE", false},                    // "ß" has no one-unit upper case
      {L"ß", L"ẞ", false},
      {L"Wındows", L"Windows", false},  // dotless "i" is no "I"
      {L"Fileſ", L"FileS", false},      // nor long "s" an "S"
      {L"µ", L"Μ", false},
      {L"ς", L"Σ", false},
      {L"Café", L"Cafe\u0301", false},        // no normalisation
      {L"\U00010428", L"\U00010400", false},  // beyond the BMP: as written, in both builds
      {L"abc", L"abcd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameScanText(c.a, c.b), c.same) << c.a << L" / " << c.b;
  EXPECT_EQ(ScanFold(L"c:\\users\\élodie"), L"C:\\USERS\\ÉLODIE");
}

// Whatever the table holds, no name outside ASCII folds onto an ASCII name
// (a "C:\Wındows" is never the Windows folder), and folding is done once:
// what a fold gives folds to itself.
TEST(PathText, FoldingIsStableAndKeepsASCIIApart) {
  for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
    const wchar_t c = static_cast<wchar_t>(u);
    const wchar_t f = ScanFoldChar(c);
    EXPECT_GE(static_cast<uint32_t>(f), 0x80u) << std::hex << u;
    EXPECT_EQ(ScanFoldChar(f), f) << std::hex << u;
  }
}

#ifdef _WIN32
// The portable table is the system's: every UTF-16 unit folds as the
// system's own upcase function folds it.
TEST(PathText, FoldIsTheSystemsUpcaseTable) {
  using TUpcase = WCHAR(WINAPI*)(WCHAR);
  const auto upcase = reinterpret_cast<TUpcase>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  int differ = 0;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const wchar_t mine = ScanFoldChar(static_cast<wchar_t>(u)), system = upcase(static_cast<WCHAR>(u));
    if (mine != system && ++differ <= 10)
      ADD_FAILURE() << std::hex << "U+" << u << ": " << static_cast<uint32_t>(mine) << ", the system "
                    << static_cast<uint32_t>(system);
  }
  EXPECT_EQ(differ, 0);
}
#endif

// One rule for "is this path that folder or inside it", for every caller.
TEST(PathText, ContainmentTable) {
  struct Case {
    const wchar_t* path;
    const wchar_t* folder;
    bool inside;
  } cases[] = {
      // Case, in ASCII and beyond.
      {L"c:\\program files\\foo\\x.exe", L"C:\\Program Files\\Foo", true},
      {L"C:\\Users\\élodie\\Documents", L"C:\\Users\\Élodie", true},
      {L"C:\\USERS\\ΕΛΈΝΗ\\x", L"c:\\users\\ελένη", true},
      {L"D:\\Программы\\x", L"d:\\программы", true},
      {L"C:\\Straße\\x", L"C:\\STRASSE", false},
      {L"C:\\Cafe\u0301\\x", L"C:\\Café", false},
      // A name that only starts like the folder.
      {L"C:\\Foobar", L"C:\\Foo", false},
      {L"C:\\Foo.old\\x", L"C:\\Foo", false},
      {L"C:\\Foo bar\\x", L"C:\\Foo", false},
      {L"C:\\Fo", L"C:\\Foo", false},
      {L"C:\\Foo", L"C:\\Foo\\x", false},
      // The folder itself, and separators at the end of either side.
      {L"C:\\Foo", L"C:\\foo", true},
      {L"C:\\Foo\\", L"C:\\Foo", true},
      {L"C:\\Foo", L"C:\\Foo\\", true},
      {L"C:\\Foo\\x", L"C:\\Foo\\\\", true},
      {L"C:\\Foobar", L"C:\\Foo\\", false},
      {L"C:/Foo/x", L"C:\\Foo", true},
      // Roots hold everything on them, and nothing elsewhere.
      {L"C:\\x", L"C:\\", true},
      {L"C:\\", L"C:\\", true},
      {L"c:\\", L"C:\\\\", true},
      {L"D:\\x", L"C:\\", false},
      {L"\\\\server\\share\\x", L"\\\\server\\share", true},
      {L"\\\\server\\share\\x", L"\\\\SERVER\\share\\", true},
      {L"\\\\server\\share2\\x", L"\\\\server\\share", false},
      {L"\\\\server\\share", L"\\\\server\\share\\x", false},
      {L"C:\\server\\share\\x", L"\\\\server\\share", false},
      {L"\\\\C:\\x", L"C:\\", false},
      // The system's forms of the same path.
      {L"\\\\?\\C:\\Foo\\x", L"C:\\Foo", true},
      {L"C:\\Foo\\x", L"\\\\?\\c:\\foo\\", true},
      {L"\\\\.\\C:\\Windows\\x", L"C:\\Windows", true},
      {L"\\\\?\\C:\\Foobar", L"C:\\Foo", false},
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\server\\share", true},
      {L"\\\\server\\share\\x", L"\\\\?\\unc\\SERVER\\Share\\", true},
      {L"\\\\?\\UNC\\server\\share\\x", L"C:\\", false},
      {L"\\\\?\\Volume{1}\\x", L"\\\\?\\Volume{1}", true},
      {L"\\\\?\\Volume{1}\\x", L"Volume{1}", false},
      // Nothing holds or is held by an empty path.
      {L"C:\\x", L"", false},
      {L"", L"C:\\", false},
      {L"C:\\x", L"\\\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PathHasPrefix(c.path, c.folder), c.inside) << c.path << L" in " << c.folder;
  // Below: inside and not the folder itself, however it is written.
  EXPECT_TRUE(PathIsBelow(L"C:\\Foo\\x", L"c:\\foo"));
  EXPECT_TRUE(PathIsBelow(L"C:\\x", L"C:\\"));
  EXPECT_FALSE(PathIsBelow(L"C:\\Foo\\", L"C:\\Foo"));
  EXPECT_FALSE(PathIsBelow(L"\\\\?\\C:\\Foo", L"C:\\FOO\\"));
  EXPECT_FALSE(PathIsBelow(L"C:\\Foobar", L"C:\\Foo"));
}

TEST(PathText, ScanPartsOfCanonicalPaths) {
  EXPECT_EQ(ScanFileDir(L"C:\\x"), L"C:\\");
  EXPECT_EQ(ScanFileDir(L"\\\\server\\share\\x"), L"\\\\server\\share");
  EXPECT_EQ(ScanFileName(L"C:x.txt"), L"x.txt");
  EXPECT_EQ(ScanFileExt(L"C:\\d.v2\\noext"), L"");
  EXPECT_TRUE(IsScanRootPath(L"C:\\"));
  EXPECT_TRUE(IsScanRootPath(L"\\\\server\\share"));
  EXPECT_FALSE(IsScanRootPath(L"\\\\server\\share\\x"));
}

}  // namespace
