/*
 * Tests the translation between registry key text and a pair of root number and path below it.
 * Root names are matched whole and without regard to case, in the long form or, unless only long
 * names are asked for, in the short form too; 0 stands for no root. Splitting a key text builds on
 * that lookup, and joining writes the long name, so a short form such as HKCU comes back as
 * HKEY_CURRENT_USER. The last test covers taking a key path apart.
 */
#include "base/reg_vocabulary.h"

#include <gtest/gtest.h>

#include "base/text.h"
using namespace base;

namespace {

// A short name has 0 in longOnly, a long name the same root in both columns, and an unknown name 0
// in both.
struct RootCase {
  const wchar_t* name;
  uint32_t longOrShort;  // with RegRootNames::LongOrShort
  uint32_t longOnly;     // with RegRootNames::Long
};

TEST(RegVocabulary, RootNamesLongAndShort) {
  const RootCase cases[] = {
      {L"HKEY_CLASSES_ROOT", kRegRootClassesRoot, kRegRootClassesRoot},
      {L"hkey_current_user", kRegRootCurrentUser, kRegRootCurrentUser},
      {L"HKEY_LOCAL_MACHINE", kRegRootLocalMachine, kRegRootLocalMachine},
      {L"HKEY_USERS", kRegRootUsers, kRegRootUsers},
      {L"HKEY_CURRENT_CONFIG", kRegRootCurrentConfig, kRegRootCurrentConfig},
      {L"HKEY_PERFORMANCE_DATA", kRegRootPerformanceData, kRegRootPerformanceData},
      {L"HKEY_DYN_DATA", kRegRootDynData, kRegRootDynData},
      {L"HKCR", kRegRootClassesRoot, 0},
      {L"hkcu", kRegRootCurrentUser, 0},
      {L"HKLM", kRegRootLocalMachine, 0},
      {L"HKU", kRegRootUsers, 0},
      {L"HKCC", kRegRootCurrentConfig, 0},
      {L"HKEY_CURRENT_USERS", 0, 0},
      {L"HKC", 0, 0},
      {L"", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegRootFromName(c.name), c.longOrShort) << WideToUtf8(c.name);
    EXPECT_EQ(RegRootFromName(c.name, RegRootNames::Long), c.longOnly) << WideToUtf8(c.name);
    // RootKeyFromName is called without a mode and has to agree with the lookup that accepts both
    // forms.
    EXPECT_EQ(RootKeyFromName(c.name), c.longOrShort) << WideToUtf8(c.name);
  }
  EXPECT_EQ(WideToUtf8(RootKeyName(kRegRootClassesRoot)), "HKEY_CLASSES_ROOT");
  // A number outside the known roots gives an empty name and no exception.
  EXPECT_EQ(RegRootName(0x80000007u), L"");
  EXPECT_EQ(RegRootName(0), L"");
}

// root and path are compared for refused texts too, where they must be 0 and empty. longForm is
// used only when ok is true.
struct SplitCase {
  const wchar_t* text;
  bool ok;
  uint32_t root;
  const wchar_t* path;
  const char* longForm;  // RegKeyText of the result
};

TEST(RegVocabulary, KeyTextSplitsAndJoins) {
  // All trailing backslashes are dropped, so "HKLM\a\\" gives the path "a". A root alone gives an
  // empty path, and joining then adds no backslash. "HKCUX" must not match on its first four
  // letters.
  const SplitCase cases[] = {
      {L"HKCU\\Software\\App", true, kRegRootCurrentUser, L"Software\\App", "HKEY_CURRENT_USER\\Software\\App"},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\", true, kRegRootLocalMachine, L"SOFTWARE", "HKEY_LOCAL_MACHINE\\SOFTWARE"},
      {L"hku", true, kRegRootUsers, L"", "HKEY_USERS"},
      {L"HKCR\\", true, kRegRootClassesRoot, L"", "HKEY_CLASSES_ROOT"},
      {L"HKLM\\a\\\\", true, kRegRootLocalMachine, L"a", "HKEY_LOCAL_MACHINE\\a"},
      {L"Software\\App", false, 0, L"", ""},
      {L"HKCUX\\Software", false, 0, L"", ""},
      {L"", false, 0, L"", ""},
  };
  for (const auto& c : cases) {
    // Both outputs start with values that no row expects, which shows that a failed split resets
    // them and does not leave the caller's old contents.
    uint32_t root = 99;
    std::wstring path = L"stale";
    EXPECT_EQ(SplitRegKeyText(c.text, root, path), c.ok) << WideToUtf8(c.text);
    EXPECT_EQ(root, c.root) << WideToUtf8(c.text);
    EXPECT_EQ(path, c.path) << WideToUtf8(c.text);
    if (c.ok) {
      EXPECT_EQ(WideToUtf8(RegKeyText(root, path)), c.longForm);
    }
  }
  uint32_t root = 0;
  std::wstring path;
  // With long names only, the short HKCU is no root and the whole split fails.
  EXPECT_FALSE(SplitRegKeyText(L"HKCU\\x", root, path, RegRootNames::Long));
  EXPECT_TRUE(SplitRegKeyText(L"HKEY_CURRENT_USER\\x", root, path, RegRootNames::Long));
}

// A key path is no file path: '/' and ':' are parts of a name, and a key
// under no other has an empty parent, never a root of its own.
TEST(RegVocabulary, KeyPathsSplitAtBackslashesOnly) {
  // Trimming removes backslashes at both ends, but parent and last name are cut at the last
  // backslash of the path as given. For "\Software\App\\" the last name is therefore empty and the
  // parent is "\Software\App\"; trimmed first, the same path would give "Software" and "App".
  struct Case {
    const wchar_t* path;
    const wchar_t* trimmed;
    const wchar_t* parent;
    const wchar_t* last;
  } cases[] = {
      {L"Software\\Vendor\\App", L"Software\\Vendor\\App", L"Software\\Vendor", L"App"},
      {L"\\Software\\App\\\\", L"Software\\App", L"\\Software\\App\\", L""},
      {L"Software\\a/b:c", L"Software\\a/b:c", L"Software", L"a/b:c"},
      {L"C:", L"C:", L"", L"C:"},
      {L"Key", L"Key", L"", L"Key"},
      {L"\\", L"", L"", L""},
      {L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegKeyTrimmed(c.path), c.trimmed) << WideToUtf8(c.path);
    EXPECT_EQ(RegKeyParent(c.path), c.parent) << WideToUtf8(c.path);
    EXPECT_EQ(RegKeyLastName(c.path), c.last) << WideToUtf8(c.path);
  }
}

}  // namespace
