// The registry part of a removal over the in-memory registry: nothing goes
// unless its export succeeded, and only what is verifiably gone counts.
#include <gtest/gtest.h>
#include <set>

#include "shell/registry/mem_registry.h"
#include "uninstall/remove/registry_removal.h"
using namespace base;
using namespace uninstall;
using namespace shell;

namespace {

// The in-memory registry with key trees that refuse to be deleted.
class StubbornRegistry : public MemRegistry {
 public:
  long DeleteKeyTree(uint32_t root, std::wstring_view path) override {
    // The match is on the exact spelling and ignores the root, so a test has to insert the path
    // just as its line writes it; a subkey of a locked key is not locked.
    if (locked.count(std::wstring(path))) return kRegAccessDenied;
    return MemRegistry::DeleteKeyTree(root, path);
  }
  std::set<std::wstring> locked;
};

struct RemovalRegistry : ::testing::Test {
  RemovalRegistry() {
    Set(L"Software\\fakeapp\\sub", L"v");
    Set(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"FakeApp");
    Set(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Other");
    // Shares its beginning with `fakeapp` but is a separate key, so a removal that compared bare
    // prefixes would show up here.
    Set(L"Software\\fakeapptools", L"v");
  }
  void Set(const std::wstring& path, const std::wstring& value) {
    RegStoreKeyPtr key;
    // A failed ASSERT leaves only this helper, so the constructor would carry on with its
    // remaining keys.
    ASSERT_EQ(reg.CreateKey(kRegRootCurrentUser, path, key), kRegOk);
    // The length is given because a string built from the literal alone would stop at the NUL and
    // store one byte instead of two.
    ASSERT_EQ(reg.SetValue(*key, value, kRegTypeSz, std::string("x\0", 2)), kRegOk);
  }
  bool HasKey(const std::wstring& path) {
    RegStoreKeyPtr key;
    return reg.OpenKey(kRegRootCurrentUser, path, key) == kRegOk;
  }
  bool HasValue(const std::wstring& path, const std::wstring& value) {
    RegStoreKeyPtr key;
    if (reg.OpenKey(kRegRootCurrentUser, path, key) != kRegOk) return false;
    uint32_t type;
    std::string data;
    return reg.QueryValue(*key, value, type, data) == kRegOk;
  }
  // Must stay declared above `lines`, whose initializer copies it: members are initialized in
  // declaration order.
  const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  std::vector<TRemovalRegLine> lines = {
      {kRegRootCurrentUser, L"Software\\fakeapp", L"", true},
      {kRegRootCurrentUser, run, L"FakeApp", false},
      {kRegRootCurrentUser, L"Software\\fakeapp\\sub", L"", true},  // goes with its parent
  };
  StubbornRegistry reg;
};

TEST_F(RemovalRegistry, FailedExportDeletesNothing) {
  int exported = 0;
  const TRegistryRemoval r = RemoveRegistryLines(reg, lines, [&](const std::vector<TRemovalRegLine>& l) {
    exported = static_cast<int>(l.size());
    return false;
  });
  // Starting from 0, a count of 3 proves both that the export ran and that it was handed the
  // subkey's line along with its parent's.
  EXPECT_EQ(exported, 3);
  EXPECT_TRUE(r.ExportFailed);
  EXPECT_EQ(r.Removed, 0);
  EXPECT_EQ(r.Kept.size(), 3u);
  EXPECT_TRUE(HasKey(L"Software\\fakeapp\\sub"));
  EXPECT_TRUE(HasValue(run, L"FakeApp"));
}

TEST_F(RemovalRegistry, RemovesTheLinesAfterTheirExportAndLeavesNeighbours) {
  bool exportedFirst = false;
  const TRegistryRemoval r = RemoveRegistryLines(reg, lines, [&](const std::vector<TRemovalRegLine>&) {
    // Looked up while the export is still running, so it is true only if the key has not been
    // deleted by then.
    exportedFirst = HasKey(L"Software\\fakeapp");
    return true;
  });
  EXPECT_TRUE(exportedFirst);
  // The subkey counts too, although deleting `fakeapp` with its tree has already taken it: 2 keys
  // + 1 value = 3.
  EXPECT_EQ(r.Removed, 3);
  EXPECT_TRUE(r.Kept.empty());
  EXPECT_FALSE(HasKey(L"Software\\fakeapp"));
  EXPECT_FALSE(HasValue(run, L"FakeApp"));
  EXPECT_TRUE(HasValue(run, L"Other"));
  EXPECT_TRUE(HasKey(L"Software\\fakeapptools"));
}

TEST_F(RemovalRegistry, AKeyThatStaysIsReportedKept) {
  reg.locked.insert(L"Software\\fakeapp");
  // With no export callback the removal goes ahead. The subkey's line is left out because `locked`
  // would not hold it back.
  const TRegistryRemoval r = RemoveRegistryLines(reg, {lines[0], lines[1]}, nullptr);
  EXPECT_EQ(r.Removed, 1);
  ASSERT_EQ(r.Kept.size(), 1u);
  EXPECT_EQ(r.Kept[0].Path, L"HKEY_CURRENT_USER\\Software\\fakeapp");
  EXPECT_TRUE(HasKey(L"Software\\fakeapp"));
}

}  // namespace
