// The registry door on the real registry: plain keys and values go, a name
// holding a NUL is that name, a link at the last name goes as the link and
// the key it names keeps everything, a link on the way is refused (through
// the door and through the store built on it), a machine key's link to
// another machine key too, named in the reason, while the system's own are
// followed; a root and a hive's first keys are refused, and a deep tree is
// deleted without a deep call stack.
#include "guard/win32/reg_door_win32.h"

#include <windows.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/registry/registry_store.h"
#include "shell/win32/reg_counted.h"
#include "testkit/registry_names.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace std::string_literals;

namespace {

constexpr uint32_t HKCU = kRegRootCurrentUser;

// A link at `root\path` to the key `root\target`, named by the registry's
// own name of that key.
void MakeRegLink(HKEY root, const std::wstring& path, const std::wstring& target) {
  fw::RegKey to;
  ASSERT_EQ(RegOpenKeyExW(root, target.c_str(), 0, KEY_READ, to.Put()), ERROR_SUCCESS);
  const std::wstring kernelName = RegKernelName(to.Get());
  ASSERT_FALSE(kernelName.empty());
  fw::RegKey link;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS, nullptr, link.Put(),
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExW(link.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(kernelName.data()),
                     static_cast<DWORD>(kernelName.size() * sizeof(wchar_t))),
      ERROR_SUCCESS);
}

// A key of its own per test under HKCU, removed with everything below it.
class RegDoorWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = L"Software\\TwGuardRegTests\\" +
            Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            std::to_wstring(GetCurrentProcessId());
    TearDown();
  }
  void TearDown() override {
    // Links and names holding a NUL go by handle: the system's own tree
    // delete would take them by name.
    TRegistryDoor().DeleteKey(HKCU, path_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TwGuardRegTests");
  }
  void MakeKey(const std::wstring& sub, const std::wstring& value = {}, const std::wstring& data = {}) {
    fw::RegKey key;
    ASSERT_EQ(RegCreateKeyCounted(HKEY_CURRENT_USER, path_ + L"\\" + sub, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
    if (value.empty()) return;
    ASSERT_EQ(RegSetValueCounted(key.Get(), value, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void MakeLink(const std::wstring& sub, const std::wstring& targetSub) {
    MakeRegLink(HKEY_CURRENT_USER, path_ + L"\\" + sub, path_ + L"\\" + targetSub);
  }
  bool KeyExists(const std::wstring& sub, bool asLink = false) {
    fw::RegKey key;
    return RegOpenKeyCounted(HKEY_CURRENT_USER, path_ + L"\\" + sub, KEY_READ, key, asLink) == ERROR_SUCCESS;
  }
  std::wstring Read(const std::wstring& sub, const std::wstring& value) {
    fw::RegKey key;
    if (RegOpenKeyCounted(HKEY_CURRENT_USER, path_ + L"\\" + sub, KEY_READ, key) != ERROR_SUCCESS) return L"<no key>";
    wchar_t data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    if (RegQueryValueCounted(key.Get(), value, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
      return L"<no value>";
    return data;
  }
  std::wstring path_;
};

TEST_F(RegDoorWin32, APlainKeyAndItsValuesAreDeletedAndCountOnlyWhenGone) {
  MakeKey(L"app\\sub\\deeper", L"v", L"deep");
  MakeKey(L"app", L"Victim", L"keep");
  MakeKey(L"app", L"Victim\0x"s, L"other");
  MakeKey(L"app", L"Path", L"C:\\App");
  MakeKey(L"beside", L"v", L"beside");
  TRegistryDoor door;

  TDoorResult r = door.DeleteValue(HKCU, path_ + L"\\app", L"Path");
  EXPECT_TRUE(r.Done()) << WideToUtf8(r.Why);
  EXPECT_EQ(r.Subject, L"HKEY_CURRENT_USER\\" + path_ + L"\\app, value Path");
  EXPECT_TRUE(AsciiSameText(r.FinalPath.substr(0, 15), L"\\REGISTRY\\USER\\")) << WideToUtf8(r.FinalPath);
  EXPECT_EQ(Read(L"app", L"Path"), L"<no value>");
  EXPECT_EQ(door.DeleteValue(HKCU, path_ + L"\\app", L"Path").Outcome, TDoorOutcome::NotFound);
  EXPECT_EQ(door.DeleteValue(HKCU, path_ + L"\\nosuch", L"Path").Outcome, TDoorOutcome::NotFound);
  // "Victim<NUL>x" is that name, never "Victim".
  EXPECT_TRUE(door.DeleteValue(HKCU, path_ + L"\\app", L"Victim\0x"s).Done());
  EXPECT_EQ(testkit::RegNames(HKEY_CURRENT_USER, path_ + L"\\app", false), std::vector<std::wstring>{L"Victim"});

  r = door.DeleteKey(HKCU, path_ + L"\\app");
  EXPECT_TRUE(r.Done()) << WideToUtf8(r.Why);
  EXPECT_FALSE(KeyExists(L"app"));
  EXPECT_EQ(Read(L"beside", L"v"), L"beside");
  EXPECT_EQ(door.DeleteKey(HKCU, path_ + L"\\app").Outcome, TDoorOutcome::NotFound);
  EXPECT_EQ(door.DeleteKey(HKCU, path_ + L"\\nosuch\\deeper").Outcome, TDoorOutcome::NotFound);
}

// A key named "<NUL>x" is never its parent (whose delete used to take the
// parent's whole tree and then reopen the parent for ever), and a tree
// holding keys named "<NUL>" at several levels is deleted whole.
TEST_F(RegDoorWin32, KeysNamedWithANulAreTakenWhole) {
  const std::wstring nul = L"\0"s;
  MakeKey(L"\0x"s, L"inner", L"below the nul");
  MakeKey(L"sibling");
  TRegistryDoor door;
  EXPECT_TRUE(door.DeleteKey(HKCU, path_ + L"\\\0x"s).Done());
  EXPECT_EQ(testkit::RegNames(HKEY_CURRENT_USER, path_, true), std::vector<std::wstring>{L"sibling"});
  EXPECT_EQ(door.DeleteKey(HKCU, path_ + L"\\" + nul).Outcome, TDoorOutcome::NotFound);
  EXPECT_TRUE(KeyExists(L"sibling"));

  for (const std::wstring& sub : {L"t\\" + nul + L"\\" + nul + L"\\a", L"t\\" + nul + L"\\b", L"t\\c\\" + nul})
    MakeKey(sub);
  EXPECT_TRUE(door.DeleteKey(HKCU, path_ + L"\\t").Done());
  EXPECT_FALSE(KeyExists(L"t"));
  EXPECT_TRUE(KeyExists(L""));
}

// A link at the last name is deleted as the link; a link inside a deleted
// tree too. The key it names keeps its values and subkeys.
TEST_F(RegDoorWin32, ALinkIsDeletedAsTheLinkNeverTheKeyItNames) {
  MakeKey(L"target\\child", L"v", L"kept");
  MakeKey(L"target", L"w", L"kept too");
  MakeLink(L"holder\\link", L"target");
  MakeLink(L"tree\\inner\\link", L"target");
  ASSERT_EQ(Read(L"holder\\link\\child", L"v"), L"kept") << "through the link the target is seen";
  TRegistryDoor door;

  TDoorResult r = door.DeleteKey(HKCU, path_ + L"\\holder\\link");
  EXPECT_TRUE(r.Done()) << WideToUtf8(r.Why);
  EXPECT_FALSE(KeyExists(L"holder\\link", true));
  EXPECT_TRUE(KeyExists(L"holder"));
  r = door.DeleteKey(HKCU, path_ + L"\\tree");
  EXPECT_TRUE(r.Done()) << WideToUtf8(r.Why);
  EXPECT_FALSE(KeyExists(L"tree"));
  EXPECT_EQ(Read(L"target\\child", L"v"), L"kept");
  EXPECT_EQ(Read(L"target", L"w"), L"kept too");
}

// A link on the way is never passed: neither a key below it nor a value of
// it or below it is deleted, through the door or through the store built
// on it (which opens the key again by its path, whatever handle the caller
// holds).
TEST_F(RegDoorWin32, ALinkOnTheWayIsRefused) {
  MakeKey(L"target\\child", L"v", L"kept");
  MakeKey(L"target", L"w", L"kept too");
  MakeLink(L"holder\\link", L"target");
  TRegistryDoor door;

  TDoorResult r = door.DeleteKey(HKCU, path_ + L"\\holder\\link\\child");
  EXPECT_TRUE(r.Refused());
  EXPECT_EQ(RegDoorCode(r), kRegThroughLink) << WideToUtf8(r.Why);
  r = door.DeleteValue(HKCU, path_ + L"\\holder\\link\\child", L"v");
  EXPECT_EQ(RegDoorCode(r), kRegThroughLink) << WideToUtf8(r.Why);
  // The value of the link itself would be the target's.
  r = door.DeleteValue(HKCU, path_ + L"\\holder\\link", L"w");
  EXPECT_EQ(RegDoorCode(r), kRegThroughLink) << WideToUtf8(r.Why);

  TRegistryDoorStore store;
  RegStoreKeyPtr key;
  ASSERT_EQ(store.OpenKey(HKCU, path_ + L"\\holder\\link\\child", key), kRegOk) << "the plain open follows the link";
  EXPECT_EQ(store.DeleteValue(*key, L"v"), kRegThroughLink);
  EXPECT_EQ(store.DeleteKeyTree(HKCU, path_ + L"\\holder\\link\\child"), kRegThroughLink);

  EXPECT_EQ(Read(L"target\\child", L"v"), L"kept");
  EXPECT_EQ(Read(L"target", L"w"), L"kept too");
  EXPECT_TRUE(KeyExists(L"target\\child"));
}

// A root, a hive's root and the keys directly under one are never deleted,
// nor a root's values; nothing of them is touched.
TEST_F(RegDoorWin32, RootsAndAHivesFirstKeysAreRefused) {
  TRegistryDoor door;
  struct TCase {
    uint32_t root;
    const wchar_t* path;
  };
  for (const TCase& c :
       {TCase{HKCU, L""}, TCase{HKCU, L"\\"}, TCase{HKCU, L"Software"}, TCase{kRegRootLocalMachine, L"SOFTWARE"},
        TCase{kRegRootLocalMachine, L"Software\\"}, TCase{kRegRootClassesRoot, L"CLSID"},
        TCase{kRegRootUsers, L".DEFAULT"}, TCase{kRegRootUsers, L".DEFAULT\\Software"}}) {
    const TDoorResult r = door.DeleteKey(c.root, c.path);
    EXPECT_TRUE(r.Refused()) << WideToUtf8(r.Subject);
    EXPECT_EQ(RegDoorCode(r), kRegAccessDenied);
  }
  EXPECT_TRUE(door.DeleteValue(HKCU, L"", L"x").Refused());
  TRegistryDoorStore store;
  EXPECT_EQ(store.DeleteKeyTree(kRegRootLocalMachine, L"SOFTWARE"), kRegAccessDenied);
  fw::RegKey software;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, software.Put()), ERROR_SUCCESS);
}

// A tree deeper than any call stack would hold if each level took a frame:
// the delete walks it with its own stack, through parent handles.
TEST_F(RegDoorWin32, AVeryDeepTreeIsDeleted) {
  constexpr int kDepth = 3000;
  HKEY top = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (path_ + L"\\deep").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &top, nullptr),
            ERROR_SUCCESS);
  fw::RegKey parent(top);
  for (int i = 0; i < kDepth; ++i) {
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExW(parent.Get(), L"k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS)
        << i;
    if (i % 100 == 0) RegSetValueExW(child, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    parent.Reset(child);
  }
  parent.Reset();
  EXPECT_TRUE(TRegistryDoor().DeleteKey(HKCU, path_ + L"\\deep").Done());
  EXPECT_FALSE(KeyExists(L"deep"));
}

// One key name in the two registry views is two keys: the door deletes the
// one of its own view.
TEST(RegDoorWin32Views, EachViewDeletesItsOwnKey) {
  const std::wstring path = L"Software\\TwGuardViewTest" + std::to_wstring(GetCurrentProcessId());
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    fw::RegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (path + L"\\sub").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                              nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
  }
  auto exists = [&](REGSAM view) {
    fw::RegKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, (path + L"\\sub").c_str(), 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS;
  };
  EXPECT_TRUE(TRegistryDoor(TRegistry::View::Reg64).DeleteKey(kRegRootLocalMachine, path).Done());
  EXPECT_FALSE(exists(KEY_WOW64_64KEY));
  EXPECT_TRUE(exists(KEY_WOW64_32KEY));
  EXPECT_TRUE(TRegistryDoor(TRegistry::View::Reg32).DeleteKey(kRegRootLocalMachine, path).Done());
  EXPECT_FALSE(exists(KEY_WOW64_32KEY));
}

}  // namespace

namespace {

// A key of its own per test under HKLM, where only an administrator (or a
// program an administrator ran) makes links.
class RegDoorWin32MachineLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = L"Software\\TwGuardMachineLinks" + std::to_wstring(GetCurrentProcessId());
    TearDown();
  }
  void TearDown() override {
    TRegistryDoor().DeleteKey(kRegRootLocalMachine, path_);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
  }
  void MakeValue(const std::wstring& sub, const std::wstring& name, const std::wstring& data) {
    fw::RegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (path_ + L"\\" + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void MakeLink(const std::wstring& sub, const std::wstring& targetSub) {
    MakeRegLink(HKEY_LOCAL_MACHINE, path_ + L"\\" + sub, path_ + L"\\" + targetSub);
  }
  bool ValueThere(const std::wstring& sub, const std::wstring& name) {
    fw::RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (path_ + L"\\" + sub).c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
      return false;
    return RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  std::wstring path_;
};

bool Contains(const std::wstring& text, const std::wstring& part) {
  return AsciiUpper(text).find(AsciiUpper(part)) != std::wstring::npos;
}

// A machine key's link to another machine key is no link of the system's:
// a value or key through it is refused, with the reason naming the link
// and where it leads, and the key it names keeps everything; the link
// itself goes as the link.
TEST_F(RegDoorWin32MachineLinks, ALinkToAnotherMachineKeyIsRefusedAndNamed) {
  MakeValue(L"Canary\\Deep", L"Secret", L"canary deep");
  MakeValue(L"Canary", L"Secret", L"canary");
  MakeLink(L"Run", L"Canary");
  ASSERT_TRUE(ValueThere(L"Run", L"Secret")) << "through the link the canary is seen";
  const std::wstring link = L"HKEY_LOCAL_MACHINE\\" + path_ + L"\\Run";
  const std::wstring to = L"(to HKEY_LOCAL_MACHINE\\" + path_ + L"\\Canary)";
  TRegistryDoor door;
  for (const TDoorResult& r : {door.DeleteValue(kRegRootLocalMachine, path_ + L"\\Run", L"Secret"),
                               door.DeleteValue(kRegRootLocalMachine, path_ + L"\\Run\\Deep", L"Secret"),
                               door.DeleteKey(kRegRootLocalMachine, path_ + L"\\Run\\Deep")}) {
    EXPECT_EQ(RegDoorCode(r), kRegThroughLink) << WideToUtf8(r.Subject) << ": " << WideToUtf8(r.Why);
    EXPECT_TRUE(Contains(r.Why, L"the registry link " + link + L" " + to)) << WideToUtf8(r.Why);
  }
  TRegistryDoorStore store;
  const RegLinkMet met = store.LinkOnPath(kRegRootLocalMachine, path_ + L"\\Run\\Deep");
  EXPECT_EQ(met.link, link);
  EXPECT_TRUE(Contains(met.target, L"HKEY_LOCAL_MACHINE\\" + path_ + L"\\Canary")) << WideToUtf8(met.target);
  EXPECT_TRUE(ValueThere(L"Canary", L"Secret"));
  EXPECT_TRUE(ValueThere(L"Canary\\Deep", L"Secret"));

  EXPECT_TRUE(door.DeleteKey(kRegRootLocalMachine, path_ + L"\\Run").Done());
  EXPECT_TRUE(ValueThere(L"Canary", L"Secret"));
  EXPECT_TRUE(ValueThere(L"Canary\\Deep", L"Secret"));
  // The control: a path through one of the system's own links (under Wine
  // the 32-bit view's App Paths leads to the one key both views share) is
  // a plain path.
  fw::RegKey key;
  EXPECT_EQ(RegOpenKeyNoLinks(kRegRootLocalMachine, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                              KEY_READ | KEY_WOW64_32KEY, key),
            ERROR_SUCCESS);
}

}  // namespace
