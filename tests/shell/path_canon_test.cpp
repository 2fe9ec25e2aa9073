/*
 * Pins down how path text becomes one absolute spelling, and how that spelling becomes the "\\?\"
 * form handed to the system. One table of inputs drives two tests: the first checks the expected
 * text on every platform, the second asks Windows itself about the rows marked for it. The
 * remaining tests cover root detection, prefixing, names whose trailing dots or blanks must
 * survive, and paths longer than MAX_PATH.
 */
#include "shell/helpers/path_canon.h"

#include <gtest/gtest.h>
#include <string>

#include "base/text.h"

#ifdef _WIN32
#include <windows.h>
#endif
using namespace base;
using namespace shell;

namespace {

// An empty cwd means there is no folder to resolve against, so a relative input must then be
// refused. An empty expected text stands for that refusal.
struct CanonCase {
  const wchar_t* input;
  const wchar_t* cwd;
  const wchar_t* expected;
  bool compareWithSystem;  // GetFullPathNameW gives the same (modulo trailing "\")
};

// ".." stops at the root, be it a drive or a whole "\\server\share", and a "." or ".." in place of
// a server or share name is refused. Rows with an empty cwd that are compared with the system are
// all absolute, so the real current folder cannot affect them.
const CanonCase kCases[] = {
    {L"C:\\", L"", L"C:\\", true},
    {L"C:\\a\\b", L"", L"C:\\a\\b", true},
    {L"C:/a/b/", L"", L"C:\\a\\b", true},
    {L"C:\\a\\\\\\b", L"", L"C:\\a\\b", true},
    {L"C:\\a\\.\\b\\.", L"", L"C:\\a\\b", true},
    {L"C:\\a\\..\\b", L"", L"C:\\b", true},
    {L"C:\\a\\..\\..\\..\\b", L"", L"C:\\b", true},
    {L"Y:\\a\\..", L"", L"Y:\\", true},
    {L"C:\\..", L"", L"C:\\", true},
    {L"C:\\a\\b..", L"", L"C:\\a\\b", true},
    {L"C:\\a\\b. . ", L"", L"C:\\a\\b", true},
    {L"C:\\a.\\b", L"", L"C:\\a\\b", true},
    {L"C:\\a..\\b", L"", L"C:\\a.\\b", true},
    {L"C:\\a\\...", L"", L"C:\\a", true},
    {L"\\\\server\\share", L"", L"\\\\server\\share", true},
    {L"\\\\server\\share\\", L"", L"\\\\server\\share", true},
    {L"\\\\server\\share\\x\\..\\..\\y", L"", L"\\\\server\\share\\y", true},
    {L"//server/share/x", L"", L"\\\\server\\share\\x", true},
    {L"\\\\?\\C:\\a\\..\\b", L"", L"C:\\b", false},
    {L"\\\\?\\C:\\a\\b.", L"", L"C:\\a\\b.", false},
    {L"\\\\?\\UNC\\srv\\sh\\x\\..", L"", L"\\\\srv\\sh", false},
    {L"\\\\.\\C:\\a", L"", L"C:\\a", false},
    {L"a\\b", L"C:\\w\\x", L"C:\\w\\x\\a\\b", true},
    {L"..\\..\\..\\q", L"C:\\w\\x", L"C:\\q", true},
    {L"\\top", L"C:\\w\\x", L"C:\\top", true},
    {L"C:", L"C:\\w\\x", L"C:\\w\\x", true},
    {L"C:rel", L"C:\\w\\x", L"C:\\w\\x\\rel", true},
    {L"\\top", L"\\\\srv\\sh\\d", L"\\\\srv\\sh\\top", true},
    // No absolute form: refused with "".
    {L"", L"", L"", false},
    {L"a\\b", L"", L"", false},
    {L"\\top", L"", L"", false},
    {L"C:", L"", L"", false},
    {L"\\\\server", L"", L"", false},
    {L"\\\\server\\", L"", L"", false},
    {L"\\\\?\\PhysicalDrive0", L"", L"", false},
    {L"\\\\?\\UNC\\.\\..\\x", L"", L"", false},
    {L"\\\\srv\\..\\x", L"", L"", false},
};

}  // namespace

TEST(filehelpers_Canonical, Table) {
  for (const auto& c : kCases) {
    std::wstring got = CanonicalPath(c.input, c.cwd);
    EXPECT_EQ(WideToUtf8(got), WideToUtf8(c.expected)) << WideToUtf8(c.input) << " in " << WideToUtf8(c.cwd);
    // The canonical form read literally names the same item.
    if (!got.empty()) {
      // The prefix matters because a second plain reading could trim again: "C:\a..\b" gives
      // "C:\a.\b", which read as typed text would become "C:\a\b". Refused rows are skipped,
      // having no path to prefix.
      EXPECT_EQ(CanonicalPath(AddLongPathPrefix(got)), got) << "not stable: " << WideToUtf8(c.input);
    }
  }
}

#ifdef _WIN32
// Relative rows change the current folder of the whole process, so it is saved first and put back
// after each query.
TEST(filehelpers_Canonical, AgreesWithGetFullPathName) {
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  for (const auto& c : kCases) {
    if (!c.compareWithSystem) continue;
    std::wstring cwd = c.cwd;
    // Leaves out the row whose cwd is a network share, which would need a real server.
    if (!cwd.empty()) {
      // The system resolves relative paths against the real current folder.
      if (cwd[0] != L'C') continue;
      // The results are ignored because the folder may already exist; the assertion on entering it
      // is the real check.
      CreateDirectoryW(L"C:\\w", nullptr);
      CreateDirectoryW(L"C:\\w\\x", nullptr);
      ASSERT_TRUE(SetCurrentDirectoryW(cwd.c_str()));
    }
    wchar_t buf[1024];
    DWORD n = GetFullPathNameW(c.input, 1024, buf, nullptr);
    // Restored before the assertion, which would leave the test at once on failure. Windows also
    // refuses to remove a folder that is still current.
    SetCurrentDirectoryW(saved);
    ASSERT_GT(n, 0u) << WideToUtf8(c.input);
    std::wstring system(buf, n);
    // The system keeps a trailing backslash the canonical form drops. The length check spares a
    // drive root: "C:\" is exactly 3 characters and needs its own.
    if (system.size() > 3 && system.back() == L'\\') system.pop_back();
    EXPECT_EQ(WideToUtf8(CanonicalPath(c.input, cwd)), WideToUtf8(system)) << WideToUtf8(c.input);
  }
  // Inner folder first, since only an empty folder can be removed.
  RemoveDirectoryW(L"C:\\w\\x");
  RemoveDirectoryW(L"C:\\w");
}
#endif

TEST(filehelpers_Canonical, RootsApiFormAndJoins) {
  EXPECT_TRUE(IsCanonicalRoot(L"C:\\"));
  EXPECT_TRUE(IsCanonicalRoot(L"\\\\srv\\sh"));
  EXPECT_FALSE(IsCanonicalRoot(L"C:\\a"));
  EXPECT_FALSE(IsCanonicalRoot(L"\\\\srv\\sh\\a"));
  EXPECT_FALSE(IsCanonicalRoot(L"C:"));
  // Two backslashes, "srv", a backslash and "sh" make 8; the separator after the share is not part
  // of the root.
  EXPECT_EQ(CanonicalRootLength(L"\\\\srv\\sh\\a"), 8u);
  EXPECT_EQ(WideToUtf8(ToApiPath(L"C:\\a\\..\\b")), "\\\\?\\C:\\b");
  EXPECT_EQ(WideToUtf8(ToApiPath(L"\\\\srv\\sh\\x")), "\\\\?\\UNC\\srv\\sh\\x");
  // Already prefixed paths are not prefixed twice.
  EXPECT_EQ(WideToUtf8(ToApiPath(L"\\\\?\\C:\\x")), "\\\\?\\C:\\x");
  EXPECT_EQ(WideToUtf8(ToApiPath(L"\\\\?\\UNC\\srv\\sh\\x")), "\\\\?\\UNC\\srv\\sh\\x");
  EXPECT_TRUE(IsAbsolutePathText(L"C:\\x"));
  EXPECT_FALSE(IsAbsolutePathText(L"C:x"));
  EXPECT_FALSE(IsAbsolutePathText(L"\\x"));
}

// A name a walk found or a "\\?\" path gave is handed to the system as
// that name: only text that is not canonical yet gets Win32's reading.
TEST(filehelpers_Canonical, ApiPathIsMadeOnceAndKeepsLiteralNames) {
  const struct {
    const wchar_t* input;
    const char* api;
  } cases[] = {
      {L"C:\\d\\report.", "\\\\?\\C:\\d\\report."},
      {L"C:\\d\\report ", "\\\\?\\C:\\d\\report "},
      {L"C:\\d\\report..", "\\\\?\\C:\\d\\report.."},
      {L"C:\\d.\\x", "\\\\?\\C:\\d.\\x"},
      {L"\\\\srv\\sh\\dot.", "\\\\?\\UNC\\srv\\sh\\dot."},
      {L"C:\\", "\\\\?\\C:\\"},
      // Not canonical yet: read as Win32 reads typed text, once.
      {L"C:/d/report", "\\\\?\\C:\\d\\report"},
      {L"C:\\d\\..\\e\\.\\f", "\\\\?\\C:\\e\\f"},
      {L"C:\\d\\\\e", "\\\\?\\C:\\d\\e"},
      {L"C:\\d\\", "\\\\?\\C:\\d"},
      // The literal form keeps its dot, and is not prefixed twice.
      {L"\\\\?\\C:\\d\\report.", "\\\\?\\C:\\d\\report."},
      {L"\\\\?\\UNC\\srv\\sh\\x", "\\\\?\\UNC\\srv\\sh\\x"},
      {L"relative\\x", ""},
      {L"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(ApiPathOf(c.input)), c.api) << WideToUtf8(c.input);
}

// On Windows each segment takes 13 units with its backslash, and ".." removes one of the 40,
// leaving 3 + 39 * 13 + 3 = 513, well past the 300 asked for.
TEST(filehelpers_Canonical, LongAndNonCodePageNamesPass) {
  std::wstring name = L"\x0416\x4E2D";   // Cyrillic and CJK
  name += static_cast<wchar_t>(0xD83D);  // an emoji as its UTF-16 pair on Windows
  name += static_cast<wchar_t>(0xDE00);
  std::wstring path = L"C:\\";
  for (int i = 0; i < 40; ++i) path += name + L"_segment\\";
  path += L"..\\end";
  std::wstring got = CanonicalPath(path);
  ASSERT_GT(got.size(), 300u);
  EXPECT_EQ(got.substr(got.size() - 4), L"\\end");
  EXPECT_EQ(got.find(L".."), std::wstring::npos);
}
