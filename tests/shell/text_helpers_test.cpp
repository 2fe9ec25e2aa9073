/*
 * Pins the text helpers and the registry type mapping with literal inputs and results. The tables
 * favour border cases, where a small change of rule would show, and the mapping test also proves
 * that converting one value leaves no state behind for the next.
 */
#include "shell/helpers/text_helpers.h"

#include <gtest/gtest.h>
#include <string>

#include "base/text.h"
#include "shell/registry/reg_kinds.h"
using namespace base;
using namespace shell;

// Numbers are cut to five characters, not rounded: 1048575.9 / 1024 is 1023.9999, shown as
// "1023.", and 123456789012 bytes are 114.978 GB, shown as "114.9". The borders differ too: 1024
// is still shown in bytes, while 1048576 already is 1 MB.
TEST(shellhelpers_Text, FormatByteSize) {
  const struct {
    double size;
    const char* text;
  } cases[] = {
      {0, "0 Byte"},
      {1024, "1024 Byte"},
      {1536, "1.5 KB"},
      {1048575.9, "1023. KB"},
      {1048576, "1 MB"},
      {5.5 * 1048576, "5.5 MB"},
      {1073741824.0 * 3.25, "3.25 GB"},
      {123456789012.0, "114.9 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(FormatByteSize(c.size)), c.text) << c.size;
}

// The moved and the extra hyphen keep the full 38 characters, so a check of length and character
// set alone would let them through; positions must count.
TEST(shellhelpers_Text, IsGuidString) {
  const struct {
    const wchar_t* text;
    bool guid;
  } cases[] = {
      {L"{12345678-1234-1234-1234-123456789ABC}", true},
      {L"{abcdef01-abcd-ef01-abcd-ef0123456789}", true},
      {L"{12345678-1234-1234-1234-123456789ABG}", false},
      {L"{123456781-234-1234-1234-123456789ABC}", false},  // hyphen moved
      {L"{12345678-1234-1234-1234-12345678-ABC}", false},  // extra hyphen
      {L"{12345678-1234-1234-1234-123456789AB}", false},   // 37 characters
      {L"(12345678-1234-1234-1234-123456789ABC)", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGuidString(c.text), c.guid) << WideToUtf8(c.text);
}

// Each forbidden character becomes one hyphen, with no merging: the final three in a row give
// "---".
TEST(shellhelpers_Text, FileStampHasNoInvalidCharacters) {
  std::wstring stamp = MakeFileStamp(L"12/31/2026", L"23:59:07 \"x\" <a|b> *?\\");
  EXPECT_EQ(WideToUtf8(stamp), "12-31-2026 23-59-07 -x- -a-b- ---");
  EXPECT_EQ(WideToUtf8(ReplaceChar(L"a/b/c", L'/', L'-')), "a-b-c");
}

TEST(registry_Kinds, TableAndTypeCarriedByTheCaller) {
  EXPECT_EQ(RegTypeToDataKind(kRegTypeSz), rdkString);
  EXPECT_EQ(RegTypeToDataKind(kRegTypeMultiSz), rdkMultiString);
  EXPECT_EQ(RegTypeToDataKind(kRegTypeDwordBigEndian), rdkIntegerBigEndian);
  EXPECT_EQ(DataKindToRegType(rdkIntegerLittleEndian), kRegTypeDword);
  EXPECT_EQ(DataKindToRegType(rdkResourceRequirementsList), kRegTypeResourceRequirementsList);
  // A type without a kind survives a read/write round trip through kind 0
  // when the reader hands its type on ...
  EXPECT_EQ(RegTypeToDataKind(kRegTypeQword), rdkUnknown);
  EXPECT_EQ(DataKindToRegType(rdkUnknown, kRegTypeQword), kRegTypeQword);
  // A kind number outside the named ones behaves like rdkUnknown and yields the carried type.
  EXPECT_EQ(DataKindToRegType(200, kRegTypeQword), kRegTypeQword);
  // ... and no conversion in between remembers anything: a known kind
  // ignores the carried type, and another read changes nothing here.
  EXPECT_EQ(DataKindToRegType(rdkString, kRegTypeQword), kRegTypeSz);
  RegTypeToDataKind(kRegTypeSz);
  EXPECT_EQ(DataKindToRegType(rdkUnknown, kRegTypeQword), kRegTypeQword);
  // With no type carried, the unknown kind falls back to kRegTypeNone.
  EXPECT_EQ(DataKindToRegType(rdkUnknown), kRegTypeNone);
}
