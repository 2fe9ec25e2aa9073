// Names: wildcard masks, entry selection, the safety rules for extracted
// names, output paths and the stored-name modes.
#include <gtest/gtest.h>

#include "archive/entry_path.h"
#include "archive/masks.h"
#include "archive/mem_fs.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_common.h"

namespace {

// A mask has to cover the whole name, and letter case doesn't matter. "*." picks names without a
// dot and "*.*" needs one, so README passes the first and fails the second. A "*" also runs across
// slashes, as the x/y/z.txt rows show. A "?" after a star may stand for nothing, so "a*?" takes
// "a", while the leading one in "?b" must consume a character.
TEST(ArchiveMasks, MaskTable) {
  struct Case {
    const wchar_t* name;
    const wchar_t* mask;
    bool match;
  };
  const Case cases[] = {
      {L"README", L"*.", true},
      {L"A.TXT", L"*.", false},
      {L"README", L"*.*", false},
      {L"a.txt", L"*.*", true},
      {L"A.TXT", L"*.txt", true},
      {L"a", L"a*?", true},
      {L"b", L"?b", false},
      {L"ab", L"?b", true},
      {L"abc", L"a*c", true},
      {L"abcbc", L"a*bc", true},
      {L"abcb", L"a*bc", false},
      {L"x/y/z.txt", L"*", true},
      {L"x/y/z.txt", L"x*.txt", true},
      {L"", L"*", true},
      {L"a.tar.gz", L"*.gz", true},
      {L"aXbXc", L"*X*X*", true},
      {L"aXb", L"*X*X*", false},
      {L"\u00FC.txt", L"\u00FC*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(arc::MaskMatches(c.name, c.mask), c.match) << c.name << L" ~ " << c.mask;
}

// Selection reads "*.*" as everything: README is selected here although MaskMatches refuses the
// same pair. Slashes and backslashes are interchangeable in a spec, an exclude mask overrules a
// match, and an empty spec selects nothing.
TEST(ArchiveMasks, EntrySelection) {
  struct Case {
    const wchar_t* name;
    std::vector<std::wstring> spec;
    bool recurse;
    std::vector<std::wstring> exclude;
    bool selected;
  };
  const Case cases[] = {
      {L"README", {L"*.*"}, true, {}, true},
      {L"sub/dir/a.txt", {L"*.*"}, true, {}, true},
      {L"Dir/Sub/a.txt", {L"Dir\\*.txt"}, true, {}, true},
      {L"Dir/Sub/a.txt", {L"Dir/*.txt"}, false, {}, false},
      {L"Dir/a.txt", {L"Dir/*.txt"}, false, {}, true},
      {L"Program Files/Tool/a.dll", {L"program files\\tool\\A.DLL"}, true, {}, true},
      {L"a.txt", {}, true, {}, false},
      {L"a.bak", {L"*.*"}, true, {L"*.bak"}, false},
      {L"a.txt", {L"*.*"}, true, {L"*.bak"}, true},
      {L"x/", {L"*.*"}, true, {}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arc::MatchesFileSpec(c.name, c.spec, c.recurse, c.exclude), c.selected) << c.name;
}

// The rows cover parent steps, device names with or without an extension, colons, wildcards,
// control characters, trailing dots or blanks, and names with nothing left once the prefix is
// gone. "a/.." is refused although it wouldn't climb above the start, so an entry name's parent
// steps aren't resolved.
TEST(ArchiveNames, UnsafeEntryNamesAreRefused) {
  const wchar_t* refused[] = {
      L"../x", L"a/../../x", L"..\\x",   L"a/..",   L"CON",    L"con.txt",         L"sub/NUL", L"LPT1.log",
      L"COM9", L"a:b",       L"C:x.txt", L"trail.", L"trail ", L"dir./x",          L"a\x01z",  L"q?.txt",
      L"st*r", L"p|pe",      L"",        L"/",      L"C:",     L"//server/share/", L"x\x7F"};
  for (const wchar_t* n : refused) {
    std::vector<std::wstring> segs;
    EXPECT_FALSE(arc::SanitizeEntryPath(n, segs)) << n;
    // A refusal must leave no segments behind. In "a/../../x" a good segment comes before the bad
    // one, and a caller must not be handed that half of the path.
    EXPECT_TRUE(segs.empty());
  }
  std::vector<std::wstring> segs;
  // The explicit length keeps the text after the zero. Without it the string would end at "nul",
  // which is refused as a device name anyway, and the embedded zero would go untested.
  EXPECT_FALSE(arc::SanitizeEntryPath(std::wstring(L"nul\0byte", 8), segs)) << "an embedded NUL";
}

TEST(ArchiveNames, PrefixesAreDroppedAndTheRestKept) {
  struct Case {
    const wchar_t* stored;
    std::vector<std::wstring> segments;
  };
  const Case cases[] = {
      {L"a.txt", {L"a.txt"}},
      {L"C:/Program Files/Tool/a.dll", {L"Program Files", L"Tool", L"a.dll"}},
      {L"C:\\Data\\x.txt", {L"Data", L"x.txt"}},
      {L"/abs/x.txt", {L"abs", L"x.txt"}},
      {L"//server/share/dir/f", {L"dir", L"f"}},
      {L"\\\\?\\C:\\w\\f", {L"w", L"f"}},
      {L"./a//b/./c", {L"a", L"b", L"c"}},
      {L"console.txt", {L"console.txt"}},
      {L"COM10", {L"COM10"}},
      {L"..a/b..c", {L"..a", L"b..c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> segs;
    EXPECT_TRUE(arc::SanitizeEntryPath(c.stored, segs)) << c.stored;
    EXPECT_EQ(segs, c.segments) << c.stored;
  }
}

// Unlike entry names, these paths keep their drive or share, and ".." is resolved as long as it
// stays below the start. In "c:/x/./y/../z.txt" the "." vanishes and ".." takes back y, which
// leaves "c:\x\z.txt" with the drive letter's case unchanged.
TEST(ArchiveNames, AnsweredPathsAreMadeCanonical) {
  struct Case {
    const wchar_t* path;
    // The separator affects what is accepted as well as how the result is joined: "/srv/x" passes
    // with a slash, while "\x\y.txt" is refused with a backslash.
    wchar_t sep;
    const wchar_t* want;  // nullptr: refused
  };
  const Case cases[] = {
      {L"C:\\Out\\a.txt", L'\\', L"C:\\Out\\a.txt"},
      {L"c:/x/./y/../z.txt", L'\\', L"c:\\x\\z.txt"},
      {L"\\\\srv\\share\\d\\f", L'\\', L"\\\\srv\\share\\d\\f"},
      {L"/srv/x", L'/', L"/srv/x"},
      {L"out//sub/f", L'/', L"out/sub/f"},
      {L"C:\\..\\x", L'\\', nullptr},     // above the root
      {L"a/../../x", L'/', nullptr},      // above where a relative path starts
      {L"\\\\?\\C:\\x", L'\\', nullptr},  // the device namespace
      {L"\\\\.\\COM1", L'\\', nullptr},
      {L"\\\\srv\\f", L'\\', nullptr},  // a server without a share
      {L"\\x\\y.txt", L'\\', nullptr},  // rooted on whichever drive is current
      {L"C:x.txt", L'\\', nullptr},     // relative to a drive's current folder
      {L"C:\\dir\\LPT1.txt", L'\\', nullptr},
      {L"C:\\dir\\f.txt:stream", L'\\', nullptr},
      {L"C:\\dir.\\f.txt", L'\\', nullptr},
      {L"C:\\dir\\", L'\\', nullptr},  // no file name
      {L"C:", L'\\', nullptr},
      {L"", L'/', nullptr},
  };
  for (const auto& c : cases) {
    arc::TTargetPath t;
    bool ok = arc::CanonicalTargetPath(c.path, c.sep, t);
    EXPECT_EQ(ok, c.want != nullptr) << c.path;
    // Both conditions are needed: if a path that should be refused were accepted, want would be
    // null and comparing a string with it would be undefined.
    if (ok && c.want) {
      EXPECT_EQ(t.Join(c.sep), c.want) << c.path;
    }
  }
  arc::TTargetPath t;
  EXPECT_FALSE(arc::CanonicalTargetPath(std::wstring(L"C:\\a\0b", 7), L'\\', t)) << "an embedded NUL";
  // The final argument lets the path name a folder. Without it a path that ends at a separator is
  // refused, as "C:\dir\" is in the table.
  EXPECT_TRUE(arc::CanonicalTargetPath(L"C:\\", L'\\', t, true)) << "a drive root is a folder";
  EXPECT_EQ(t.Join(L'\\'), L"C:\\");
}

// The extract folder gains a closing slash when it is set, and OutputName appends the cleaned
// segments to it. A refused name comes back as an empty string, so callers have to test for that
// before they open anything.
TEST(ArchiveNames, OutputNames) {
  arc::TMemFS fs;
  arc::TUnZip unzip(&fs);
  unzip.SetExtractDir(L"D:/Out");
  EXPECT_EQ(unzip.ExtractDir(), L"D:/Out/");
  EXPECT_EQ(unzip.OutputName(L"C:\\Data\\x.txt"), L"D:/Out/Data/x.txt");
  EXPECT_EQ(unzip.OutputName(L"Program Files/Tool/a.dll"), L"D:/Out/Program Files/Tool/a.dll");
  EXPECT_EQ(unzip.OutputName(L"../x"), L"");
  // Without stored folders the last segment alone is kept, so entries of the same name from
  // different folders share one output path.
  unzip.UseStoredDirs = false;
  EXPECT_EQ(unzip.OutputName(L"Program Files/Tool/a.dll"), L"D:/Out/a.dll");
  arc::TUnZip other(&fs);
  other.ArchiveFile = L"backups/b.zip";
  other.SetExtractDir(L"");
  EXPECT_EQ(other.ExtractDir(), L"backups/") << "empty means the archive's folder";
}

// The absolute modes shed the prefix step by step: sdAbsolute keeps the drive, sdAbsoluteNoDrv
// drops the drive or the server and share, and sdAbsoluteNoRoot drops the leading slash too.
// sdRelative removes the root whatever its case and falls back to the full path for a file outside
// it. sdRelativeStoreStart keeps the root's last folder, here "docs".
TEST(ArchiveNames, StoredNameModes) {
  arc::TMemFS fs;
  arc::TZip zip(&fs);
  struct Case {
    arc::TStoredDirNames mode;
    const wchar_t* file;
    const wchar_t* root;
    const wchar_t* want;
  };
  const Case cases[] = {
      {arc::sdNone, L"C:\\a\\b.txt", L"C:\\a\\", L"b.txt"},
      {arc::sdAbsolute, L"C:\\a\\b.txt", L"C:\\a\\", L"C:/a/b.txt"},
      {arc::sdAbsoluteNoDrv, L"C:\\a\\b.txt", L"", L"/a/b.txt"},
      {arc::sdAbsoluteNoDrv, L"\\\\srv\\share\\a\\b.txt", L"", L"/a/b.txt"},
      {arc::sdAbsoluteNoRoot, L"C:\\a\\b.txt", L"", L"a/b.txt"},
      {arc::sdAbsoluteNoRoot, L"\\\\srv\\share\\a\\b.txt", L"", L"a/b.txt"},
      {arc::sdRelative, L"C:\\Data\\x\\y.txt", L"c:\\data\\", L"x/y.txt"},
      {arc::sdRelative, L"D:\\other\\y.txt", L"C:\\data\\", L"D:/other/y.txt"},
      {arc::sdRelativeStoreStart, L"C:\\data\\docs\\x\\y.txt", L"C:\\data\\docs\\", L"docs/x/y.txt"},
  };
  for (const auto& c : cases) {
    zip.StoredDirNames = c.mode;
    EXPECT_EQ(zip.StoredName(c.file, c.root), c.want) << c.file;
  }
  // In this mode DefaultDir takes the place of the root argument. The root passed below doesn't
  // contain the file, so the short result can come from DefaultDir alone, which also works without
  // a closing backslash.
  zip.StoredDirNames = arc::sdExplorer_UserDefineDefaultDir;
  zip.DefaultDir = L"C:\\base";
  EXPECT_EQ(zip.StoredName(L"C:\\base\\sub\\f.txt", L"C:\\other\\"), L"sub/f.txt");
}

// For methods 8 and 9 the flags choose the last letter. The row with flags 3 expects DeflateN
// although 2 gives DeflateX, so masking off the lowest bit would break it. The folder attribute
// 0x10 wins over the method number.
TEST(ArchiveNames, MethodNamesAndRatios) {
  struct Case {
    uint16_t method, flags;
    uint32_t attr;
    const wchar_t* name;
  };
  const Case cases[] = {
      {0, 0, 0, L"Stored"},   {8, 0, 0, L"DeflateN"},     {8, 2, 0, L"DeflateX"},     {8, 4, 0, L"DeflateF"},
      {8, 6, 0, L"DeflateS"}, {8, 3, 0, L"DeflateN"},     {8, 0x808, 0, L"DeflateN"}, {9, 2, 0, L"Def-64X"},
      {6, 0, 0, L"Imploded"}, {10, 0, 0, L"DCL-implode"}, {12, 0, 0x10, L"<Dir>"},    {99, 0, 0, L"Unsupported"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arc::MethodName(c.method, c.flags, c.attr), c.name) << c.method << "/" << c.flags;
  // The ratio is the share saved: 40 of 100 bytes saves 60 percent. Growth to 120 would give -20
  // and is held at 0, and an empty file must not divide by zero.
  EXPECT_EQ(arc::CompressionRatio(40, 100), 60);
  EXPECT_EQ(arc::CompressionRatio(120, 100), 0);
  EXPECT_EQ(arc::CompressionRatio(0, 0), 0);
  EXPECT_EQ(arc::PercentOf(5, 3), 100);
  // Rounding half up would give 13 here but 38 in the next check as well, so this is the line that
  // tells the two rules apart.
  EXPECT_EQ(arc::PercentOf(1, 8), 12) << "12.5 goes to the even neighbour";
  EXPECT_EQ(arc::PercentOf(3, 8), 38) << "37.5 goes to the even neighbour";
  EXPECT_EQ(arc::PercentOf(1, 0), 0);
}

}  // namespace
