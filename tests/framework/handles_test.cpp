#include "framework/handles.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Whether the system still knows each kind of handle.
bool KernelAlive(HANDLE h) {
  DWORD flags = 0;
  return ::GetHandleInformation(h, &flags) != FALSE;
}
bool KeyAlive(HKEY k) {
  DWORD subkeys = 0;
  return ::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
}
bool GdiAlive(HGDIOBJ h) { return ::GetObjectType(h) != 0; }

constexpr wchar_t kTestKey[] = L"Software\\TwHandlesTest";

// Every kind closes what it held exactly when it should: on Reset, on Put
// (before the API fills it again), on destruction and on move assignment;
// never after Release.
TEST(Handles, EachKindClosesOnResetPutDestructionAndMoveButNotAfterRelease) {
  auto runAll = [](auto makeOwned, auto make, auto alive, bool& releasedAlive) {
    using Owned = decltype(makeOwned());
    auto first = make();
    {
      Owned owned(first);
      EXPECT_TRUE(alive(first));
      auto second = make();
      owned.Reset(second);
      EXPECT_FALSE(alive(first)) << "Reset left the old handle open";
      auto* slot = owned.Put();
      // Checked before anything new is made: the system may hand out a
      // closed handle's value again.
      EXPECT_FALSE(alive(second)) << "Put left the old handle open";
      *slot = make();
      auto third = owned.Get();
      Owned moved(std::move(owned));
      EXPECT_FALSE(owned);
      EXPECT_TRUE(alive(third));
      Owned other(make());
      auto replaced = other.Get();
      other = std::move(moved);
      EXPECT_FALSE(alive(replaced)) << "move assignment left the old handle open";
      EXPECT_EQ(other.Get(), third);
      auto last = make();
      { Owned scoped(last); }
      EXPECT_FALSE(alive(last)) << "destruction left the handle open";
      auto kept = other.Release();
      releasedAlive = alive(kept);
      return kept;
    }
  };
  {
    bool releasedAlive = false;
    HANDLE kept = runAll([] { return fw::Handle(); }, [] { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); },
                         KernelAlive, releasedAlive);
    EXPECT_TRUE(releasedAlive);
    EXPECT_TRUE(KernelAlive(kept)) << "a released handle was closed";
    ::CloseHandle(kept);
  }
  {
    bool releasedAlive = false;
    auto make = [] {
      HKEY k = nullptr;
      EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                ERROR_SUCCESS);
      return k;
    };
    HKEY kept = runAll([] { return fw::RegKey(); }, make, KeyAlive, releasedAlive);
    EXPECT_TRUE(releasedAlive);
    ::RegCloseKey(kept);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);
  }
  {
    bool releasedAlive = false;
    HBRUSH kept = runAll([] { return fw::BrushHandle(); }, [] { return ::CreateSolidBrush(RGB(1, 2, 3)); }, GdiAlive,
                         releasedAlive);
    EXPECT_TRUE(releasedAlive);
    ::DeleteObject(kept);
  }
}

// A key variable may hold a predefined root; it is the system's and stays
// usable after the wrapper lets go of it.
TEST(Handles, RegKeyNeverClosesAPredefinedRoot) {
  EXPECT_TRUE(fw::IsPredefinedKey(HKEY_CURRENT_USER));
  EXPECT_TRUE(fw::IsPredefinedKey(HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(fw::IsPredefinedKey(nullptr));
  { fw::RegKey root(HKEY_CURRENT_USER); }
  fw::RegKey software;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, software.Put()), ERROR_SUCCESS);
  EXPECT_TRUE(KeyAlive(software.Get()));
  EXPECT_FALSE(fw::IsPredefinedKey(software.Get()));
}

// Both failure values of CreateFile and FindFirstFile count as empty, so
// no code closes INVALID_HANDLE_VALUE or tests it by hand.
TEST(Handles, BothNoHandleValuesAreEmpty) {
  fw::Handle file(::CreateFileW(L"C:\\no such folder\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(file.Get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(file);
  WIN32_FIND_DATAW data;
  fw::FindHandle find(::FindFirstFileW(L"C:\\no such folder\\*", &data));
  EXPECT_FALSE(find);
  EXPECT_FALSE(fw::FindHandle());
  EXPECT_EQ(fw::FindHandle().Get(), INVALID_HANDLE_VALUE);
}

}  // namespace
