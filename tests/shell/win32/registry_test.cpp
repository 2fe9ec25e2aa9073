#include "shell/win32/registry.h"

#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/late_bound.h"
#include "shell/win32/reg_counted.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/registry_names.h"
#include "tests/shell/test_files.h"
#include "tests/shell/win32/win_fixtures.h"
using namespace base;
using namespace shell;

namespace {

// A key of its own per test under HKCU (or HKLM for the view tests),
// removed with everything below it afterwards.
class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = L"Software\\TwShellTests\\" + Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TwShellTests");
  }
  void SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // The keys below path_ whose names hold a NUL, with their trees: the
  // clean-up by name would take such a name for the key above it, so they
  // go by handle first.
  void DeleteNulKeys() {
    fw::RegKey top;
    if (RegOpenKeyCounted(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS, top) != ERROR_SUCCESS) return;
    for (const std::wstring& name : testkit::RegNames(HKEY_CURRENT_USER, path_, true))
      if (RegNameHoldsNul(name)) DeleteByHandle(top.Get(), name);
  }
  static void DeleteByHandle(HKEY parent, const std::wstring& name) {
    const auto deleteKey = fw::LateBound().NtDeleteKey;
    fw::RegKey key;
    if (RegOpenKeyCounted(parent, name, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) return;
    std::vector<std::wstring> subs;
    std::vector<wchar_t> buffer;
    std::wstring_view sub;
    for (DWORD i = 0; RegEnumKeyCounted(key.Get(), i, buffer, sub) == ERROR_SUCCESS; ++i) subs.emplace_back(sub);
    for (const std::wstring& s : subs) DeleteByHandle(key.Get(), s);
    deleteKey(key.Get());
  }
  std::wstring path_;
};

}  // namespace

TEST_F(RegistryFixture, registry_QwordCopiedThroughKindZeroIntoMissingPath) {
  const uint8_t qword[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  SetRaw(L"q", REG_QWORD, qword, 8);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(L"\\" + path_));
  uint8_t buf[16];
  uint8_t kind = 99;
  ASSERT_EQ(reg.ReadRawData(L"q", buf, sizeof buf, kind), 8);
  EXPECT_EQ(kind, rdkUnknown);
  fw::RegKey key;
  const std::wstring target = path_ + L"\\one\\two\\three";
  SetRegValueCreatingKeyW(kRegRootCurrentUser, target, L"q", 0, key, 8, buf,
                          DataKindToRegType(kind, reg.LastReadType()));
  ASSERT_TRUE(key);
  key.Reset();

  TestFolder dir(L"regexport");
  const std::wstring file = dir.Path(L"out.reg");
  ASSERT_EQ(RunWait(L"regedit.exe /e \"" + file + L"\" \"HKEY_CURRENT_USER\\" + target + L"\""), 0);
  std::wstring text = ReadUtf16File(file);
  EXPECT_NE(text.find(L"\"q\"=hex(b):08,07,06,05,04,03,02,01"), std::wstring::npos) << WideToUtf8(text);
}

TEST_F(RegistryFixture, registry_SetValueCreatingKeyClosesOldHandleAndThrowsOnFailure) {
  fw::RegKey key;
  const DWORD v = 7;
  SetRegValueCreatingKeyW(kRegRootCurrentUser, path_ + L"\\a", L"v", 0, key, 4, &v, REG_DWORD);
  // A handle open on a read-only key: the set fails, the path is created
  // afresh and the old handle is replaced.
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (path_ + L"\\a").c_str(), 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  key.Reset(readOnly);
  SetRegValueCreatingKeyW(kRegRootCurrentUser, path_ + L"\\b", L"w", 0, key, 4, &v, REG_DWORD);
  EXPECT_NE(key.Get(), readOnly);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(L"\\" + path_ + L"\\b"));
  EXPECT_EQ(reg.ReadInteger(L"w"), 7);
  // The 8-bit variant converts names and string data from the code page.
  key.Reset();
  const char text[] = "caf\xE9";
  SetRegValueCreatingKey(kRegRootCurrentUser, WideToCodePage(path_ + L"\\c", 1252), "n\xE4me", 0, key, sizeof text,
                         text, REG_SZ, TRegistry::View::Native, 1252);
  key.Reset();
  ASSERT_TRUE(reg.OpenKeyReadOnly(L"\\" + path_ + L"\\c"));
  EXPECT_EQ(reg.ReadString(L"n\x00E4me"), L"caf\x00E9");
  // Creation below a root that cannot hold keys fails with the value's name.
  key.Reset();
  try {
    SetRegValueCreatingKeyW(0x80000009u, L"x", L"val", 0, key, 4, &v, REG_DWORD);
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(WideToUtf8(e.Message()), "Failed to set data for 'val'");
  }
}

TEST_F(RegistryFixture, registry_ReadsIgnoreTheStoredType) {
  const wchar_t noNul[] = {L'a', L'b', L'c'};
  SetRaw(L"nonul", REG_SZ, noNul, sizeof noNul);
  const DWORD dword = 0x00420041;
  SetRaw(L"dword", REG_DWORD, &dword, 4);
  const uint64_t qword = 0x1122334455667788ull;
  SetRaw(L"qword", REG_QWORD, &qword, 8);
  const uint8_t two[2] = {0x34, 0x12};
  SetRaw(L"two", REG_BINARY, two, 2);
  SetRaw(L"empty", REG_SZ, nullptr, 0);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + path_, false));
  EXPECT_EQ(reg.ReadString(L"nonul"), L"abc");
  EXPECT_EQ(reg.ReadString(L"dword"), L"AB");
  EXPECT_EQ(reg.ReadString(L"missing"), L"");
  EXPECT_EQ(reg.ReadString(L"empty"), L"");
  EXPECT_EQ(reg.ReadInteger(L"qword"), 0x55667788);
  EXPECT_EQ(reg.ReadInteger(L"two"), 0x1234);
  EXPECT_EQ(reg.ReadInteger(L"missing"), 0);
  EXPECT_TRUE(reg.ReadBool(L"dword"));
  EXPECT_EQ(reg.GetDataSize(L"missing"), -1);
  EXPECT_EQ(reg.GetDataType(L"missing"), rdkUnknown);
  EXPECT_EQ(reg.GetDataType(L"dword"), rdkInteger);

  uint8_t buf[8];
  uint8_t kind = 0;
  EXPECT_EQ(reg.ReadRawData(L"qword", buf, 7, kind), -1);  // too small
  EXPECT_EQ(reg.ReadRawData(L"missing", buf, 8, kind), -1);
  EXPECT_EQ(reg.ReadBinaryData(L"missing", buf, 8), 0);
  EXPECT_EQ(reg.ReadBinaryData(L"qword", buf, 8), 8);
  try {
    reg.ReadBinaryData(L"qword", buf, 7);
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(WideToUtf8(e.Message()), "Invalid data type for 'qword'");
  }
  // Written back with kind 0 right after a read, the QWORD keeps its type,
  // even when another registry object read a value of another type in
  // between: what an object read is its own.
  reg.GetDataType(L"qword");
  {
    TRegistry other;
    ASSERT_TRUE(other.OpenKeyReadOnly(L"\\" + path_));
    EXPECT_EQ(other.GetDataType(L"dword"), rdkInteger);
  }
  reg.WriteData(L"copy", &qword, rdkUnknown, 8);
  DWORD type = 0;
  RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), L"copy", RRF_RT_ANY, &type, nullptr, nullptr);
  EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));

  // ReadValue hands the type on with the bytes; WriteValue writes both.
  RegValue value;
  ASSERT_TRUE(reg.ReadValue(L"qword", value));
  EXPECT_EQ(value.type, static_cast<uint32_t>(REG_QWORD));
  EXPECT_EQ(value.data, std::string(reinterpret_cast<const char*>(&qword), 8));
  EXPECT_FALSE(reg.ReadValue(L"missing", value));
  reg.WriteValue(L"copy2", value);
  RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), L"copy2", RRF_RT_ANY, &type, nullptr, nullptr);
  EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));
}

TEST_F(RegistryFixture, registry_NamesListAndCount) {
  std::vector<std::wstring> names = {std::wstring(1000, L'n'), std::wstring(999, L'm') + L"\x0416",
                                     std::wstring(16383, L'l'), L"\x041A\x0438\x0440\x4E2D\x6587\xD83D\xDE00", L""};
  const DWORD one = 1;
  for (const auto& n : names) SetRaw(n, REG_DWORD, &one, 4);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + path_, false));
  for (const auto& sub : {L"k1", L"\x4E2D\x6587"}) reg.CreateKey(sub);
  std::vector<std::wstring> listed;
  reg.GetValueNames(listed);
  std::sort(listed.begin(), listed.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listed, names);

  std::vector<std::wstring> untouched = {L"keep"};
  uint32_t count = 0;
  reg.GetKeyNames(untouched, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(untouched, std::vector<std::wstring>{L"keep"});
  reg.GetValueNames(untouched, &count);
  EXPECT_EQ(count, 5u);
  reg.GetKeyNames(listed);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"k1", L"\x4E2D\x6587"}));
}

TEST_F(RegistryFixture, registry_OpenPaths) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + path_ + L"\\a\\b", true));
  EXPECT_EQ(reg.CurrentPath(), path_ + L"\\a\\b");
  ASSERT_TRUE(reg.OpenKey(L"c", true));
  EXPECT_EQ(reg.CurrentPath(), path_ + L"\\a\\b\\c");
  reg.WriteInteger(L"x", 5);
  ASSERT_TRUE(reg.OpenKey(L"\\Software", false));
  EXPECT_EQ(reg.CurrentPath(), L"Software");
  EXPECT_FALSE(reg.OpenKey(L"\\" + path_ + L"\\missing", false));
  EXPECT_EQ(reg.CurrentPath(), L"Software");  // a failed open keeps the key
  EXPECT_TRUE(reg.KeyExists(L"\\" + path_ + L"\\a\\b\\c"));
  EXPECT_EQ(reg.Access(), TRegistry::kKeyAllAccess);
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), L"");
}

TEST(registry_Views, OneKeyNameTwoViews) {
  const std::wstring path = L"Software\\TwShellViewTest" + std::to_wstring(GetCurrentProcessId());
  TRegistry r64(TRegistry::View::Reg64), r32(TRegistry::View::Reg32);
  r64.SetRootKey(kRegRootLocalMachine);
  r32.SetRootKey(kRegRootLocalMachine);
  ASSERT_TRUE(r64.OpenKey(L"\\" + path + L"\\sub", true));
  r64.WriteString(L"who", L"64");
  ASSERT_TRUE(r32.OpenKey(L"\\" + path + L"\\sub", true));
  r32.WriteString(L"who", L"32");
  r64.CloseKey();
  r32.CloseKey();

  ASSERT_TRUE(r64.OpenKeyReadOnly(L"\\" + path + L"\\sub"));
  EXPECT_EQ(r64.ReadString(L"who"), L"64");
  ASSERT_TRUE(r32.OpenKeyReadOnly(L"\\" + path + L"\\sub"));
  EXPECT_EQ(r32.ReadString(L"who"), L"32");
  r64.CloseKey();
  r32.CloseKey();
  // The 32-bit view's key lies below Wow6432Node as seen from 64 bits.
  EXPECT_TRUE(r64.KeyExists(L"\\Software\\Wow6432Node\\" + path.substr(9) + L"\\sub"));

  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  EXPECT_TRUE(r32.KeyExists(L"\\" + path + L"\\sub")) << "the 32-bit view's key is another";
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (path + L"\\sub").c_str(), KEY_WOW64_32KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_32KEY, 0);
}

// A name holding a NUL is that name in every call: reading and writing the
// value "Victim<NUL>x" never touches "Victim", and the key "<NUL>x" is never
// its parent. (Their deletes: the registry door's tests.)
TEST_F(RegistryFixture, registry_NamesHoldingANulAreTakenWhole) {
  using namespace std::string_literals;
  const std::wstring victim = L"Victim\0x"s;
  const std::wstring nulKey = L"\0x"s;
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + path_, true));
  reg.WriteString(L"Victim", L"keep");
  reg.WriteString(victim, L"other");
  ASSERT_TRUE(reg.OpenKey(nulKey, true));
  EXPECT_EQ(reg.CurrentPath(), path_ + L"\\" + nulKey);
  reg.WriteString(L"inner", L"below the nul");
  ASSERT_TRUE(reg.OpenKey(L"\\" + path_ + L"\\" + nulKey + L"\\" + L"\0"s + L"\\" + L"\0"s, true));
  ASSERT_TRUE(reg.OpenKey(L"\\" + path_ + L"\\sibling", true));
  reg.CloseKey();
  // What the system holds, read back by enumeration.
  EXPECT_EQ(testkit::RegNames(HKEY_CURRENT_USER, path_, false), (std::vector<std::wstring>{L"Victim", victim}));
  EXPECT_EQ(testkit::RegNames(HKEY_CURRENT_USER, path_, true), (std::vector<std::wstring>{nulKey, L"sibling"}));

  ASSERT_TRUE(reg.OpenKey(L"\\" + path_, false));
  EXPECT_EQ(reg.ReadString(victim), L"other");
  EXPECT_EQ(reg.ReadString(L"Victim"), L"keep");
  EXPECT_TRUE(reg.ValueExists(victim));
  EXPECT_FALSE(reg.ValueExists(L"Victim\0y"s));
  EXPECT_EQ(reg.GetDataSize(victim), 12);
  RegValue v;
  ASSERT_TRUE(reg.ReadValue(victim, v));
  EXPECT_EQ(v.type, static_cast<uint32_t>(REG_SZ));
  EXPECT_TRUE(reg.KeyExists(nulKey));
  EXPECT_FALSE(reg.KeyExists(L"\0y"s));
  EXPECT_FALSE(reg.OpenKey(L"\0y"s, false));
  ASSERT_TRUE(reg.OpenKey(L"\\" + path_ + L"\\" + nulKey, false));
  EXPECT_EQ(reg.ReadString(L"inner"), L"below the nul");
  reg.CloseKey();
  DeleteNulKeys();
}

// The one enumeration beneath the class and the uninstaller's store: buffers
// that start too small for a long value name and a large value grow to fit
// them, and a name holding a NUL comes back whole, with its data.
TEST_F(RegistryFixture, registry_EnumerationGrowsItsBuffersAndKeepsNulNames) {
  using namespace std::string_literals;
  const std::wstring longName(16383, L'l');
  const std::string big(70000, '\x5A');
  const std::wstring nulName = L"\0x"s;
  fw::RegKey key, sub;
  ASSERT_EQ(RegCreateKeyCounted(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueCounted(key.Get(), longName, REG_BINARY, reinterpret_cast<const BYTE*>(big.data()),
                               static_cast<DWORD>(big.size())),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueCounted(key.Get(), nulName, REG_BINARY, reinterpret_cast<const BYTE*>("nul"), 3), ERROR_SUCCESS);
  // The key is deleted here again: the fixture's clean-up would take its
  // name for the key above it.
  ASSERT_EQ(RegCreateKeyCounted(key.Get(), nulName, KEY_READ | DELETE, sub), ERROR_SUCCESS);
  std::vector<wchar_t> small;
  std::wstring_view name;
  ASSERT_EQ(RegEnumKeyCounted(key.Get(), 0, small, name), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), nulName);
  EXPECT_EQ(RegEnumKeyCounted(key.Get(), 1, small, name), ERROR_NO_MORE_ITEMS);
  sub.Reset();
  DeleteNulKeys();

  std::vector<wchar_t> buffer;
  std::vector<BYTE> data;
  std::vector<std::pair<std::wstring, std::string>> values;
  DWORD type = 0, size = 0;
  DWORD i = 0;
  for (; RegEnumValueCounted(key.Get(), i, buffer, name, type, data, size) == ERROR_SUCCESS; ++i) {
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    values.emplace_back(name, std::string(reinterpret_cast<const char*>(data.data()), size));
  }
  EXPECT_EQ(RegEnumValueCounted(key.Get(), i, buffer, name, type, data, size), ERROR_NO_MORE_ITEMS);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::pair<std::wstring, std::string>>{{nulName, "nul"}, {longName, big}}));

  small.clear();
  std::vector<std::wstring> names;
  for (DWORD v = 0; RegEnumValueCounted(key.Get(), v, small, name) == ERROR_SUCCESS; ++v) names.emplace_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{nulName, longName}));
}
