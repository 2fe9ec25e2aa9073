#include <gtest/gtest.h>

#include "tests/uninstall/regtext_test_util.h"
#include "shell/registry/mem_registry.h"
using namespace base;
using namespace shell;

namespace {

constexpr uint32_t HKCU = kRegRootCurrentUser;

TEST(RegTextMemRegistry, NamesAreCaseInsensitiveAndSortedLikeTheRegistry) {
  MemRegistry reg;
  RegStoreKeyPtr key;
  ASSERT_EQ(reg.CreateKey(HKCU, L"Software\\App", key), kRegOk);
  for (const wchar_t* n : {L"beta", L"Alpha", L"_x", L"alpha2", L"ALPHA"}) reg.SetValue(*key, n, kRegTypeSz, "");
  std::vector<std::wstring> names;
  std::wstring name;
  uint32_t type;
  std::string data;
  for (uint32_t i = 0; reg.EnumValue(*key, i, name, type, data) == kRegOk; ++i) names.push_back(name);
  // "ALPHA" replaced "Alpha" in place: one value, first spelling kept.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"_x", L"Alpha", L"alpha2", L"beta"}));

  RegStoreKeyPtr other;
  EXPECT_EQ(reg.OpenKey(HKCU, L"SOFTWARE\\app", other), kRegOk);
  EXPECT_EQ(reg.OpenKey(HKCU, L"Software\\Nope", other), kRegNotFound);
  EXPECT_EQ(reg.OpenKey(0x80000004u, L"", other), kRegInvalidParameter);
}

TEST(RegTextMemRegistry, DeletedTreeInvalidatesOpenKeys) {
  MemRegistry reg;
  RegStoreKeyPtr deep, top;
  ASSERT_EQ(reg.CreateKey(HKCU, L"A\\B\\C", deep), kRegOk);
  ASSERT_EQ(reg.OpenKey(HKCU, L"A", top), kRegOk);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"A\\B"), kRegOk);
  EXPECT_EQ(reg.SetValue(*deep, L"x", kRegTypeSz, ""), kRegKeyDeleted);
  std::wstring name;
  EXPECT_EQ(reg.EnumKey(*top, 0, name), kRegNoMoreItems);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"A\\B"), kRegNotFound);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L""), kRegAccessDenied);
}

}  // namespace
