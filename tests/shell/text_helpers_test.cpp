#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "shell/helpers/text_helpers.h"
#include "shell/registry/reg_kinds.h"

TEST(shellhelpers_Text, FormatByteSize) {
  const struct {
    double size;
    const char* text;
  } cases[] = {
      {0, "0 Byte"},          {1024, "1024 Byte"},      {1536, "1.5 KB"},
      {1048575.9, "1023. KB"}, {1048576, "1 MB"},       {5.5 * 1048576, "5.5 MB"},
      {1073741824.0 * 3.25, "3.25 GB"}, {123456789012.0, "114.9 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(FormatByteSize(c.size)), c.text) << c.size;
}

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

TEST(shellhelpers_Text, FileStampHasNoInvalidCharacters) {
  std::wstring stamp = MakeFileStamp(L"12/31/2026", L"23:59:07 \"x\" <a|b> *?\\");
  EXPECT_EQ(WideToUtf8(stamp), "12-31-2026 23-59-07 -x- -a-b- ---");
  EXPECT_EQ(WideToUtf8(ReplaceChar(L"a/b/c", L'/', L'-')), "a-b-c");
}

TEST(registry_Kinds, TableAndLastRawType) {
  EXPECT_EQ(RegTypeToDataKind(regtype::kSz), rdkString);
  EXPECT_EQ(RegTypeToDataKind(regtype::kMultiSz), rdkMultiString);
  EXPECT_EQ(RegTypeToDataKind(regtype::kDwordBigEndian), rdkIntegerBigEndian);
  EXPECT_EQ(DataKindToRegType(rdkIntegerLittleEndian), regtype::kDword);
  EXPECT_EQ(DataKindToRegType(rdkResourceRequirementsList), regtype::kResourceRequirementsList);
  // A type without a kind survives a read/write round trip through kind 0 ...
  EXPECT_EQ(RegTypeToDataKind(regtype::kQword), rdkUnknown);
  EXPECT_EQ(DataKindToRegType(rdkUnknown), regtype::kQword);
  EXPECT_EQ(DataKindToRegType(200), regtype::kQword);
  // ... until another read replaces the remembered type.
  RegTypeToDataKind(regtype::kSz);
  EXPECT_EQ(DataKindToRegType(rdkUnknown), regtype::kSz);
}

TEST(registry_Kinds, RootNames) {
  EXPECT_EQ(RootKeyFromName(L"HKEY_LOCAL_MACHINE"), kHKeyLocalMachine);
  EXPECT_EQ(RootKeyFromName(L"hkey_current_user"), kHKeyCurrentUser);
  EXPECT_EQ(RootKeyFromName(L"HKEY_DYN_DATA"), 0x80000006u);
  EXPECT_EQ(RootKeyFromName(L"HKLM"), 0u);
  EXPECT_EQ(WideToUtf8(RootKeyName(0x80000000u)), "HKEY_CLASSES_ROOT");
  EXPECT_EQ(RootKeyName(0x80000007u), L"");
  EXPECT_EQ(RootKeyName(0), L"");
}
