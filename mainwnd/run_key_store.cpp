#include "mainwnd/run_key_store.h"

#include <windows.h>

#include "base/reg_vocabulary.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/win32/registry.h"
using namespace base;
using namespace shell;

namespace mainwnd {

TRunKeyStore::TRunKeyStore(std::wstring keyPath) : key_(L"\\" + std::move(keyPath)) {}

bool TRunKeyStore::Read(std::wstring& value) {
  TRegistry reg;
  reg.SetRootKey(kRegRootCurrentUser);
  if (!reg.OpenKeyReadOnly(key_)) return false;
  value = reg.ValueExists(kRunValueName) ? reg.ReadString(kRunValueName) : std::wstring();
  return true;
}

bool TRunKeyStore::Write(const std::wstring& value) {
  try {
    TRegistry reg;
    reg.SetRootKey(kRegRootCurrentUser);
    // A fresh profile has no Run key: the choice would be lost without it.
    if (!reg.OpenKey(key_, true)) return false;
    reg.WriteString(kRunValueName, value);
    return true;
  } catch (const ERegistryException&) {
    return false;
  }
}

bool TRunKeyStore::Delete() {
  // Through the registry door. Never made for a delete: no key, no value
  // to remove. A key that is there and cannot be opened may still hold one.
  return guard::TRegistryDoor().DeleteValue(kRegRootCurrentUser, key_, kRunValueName).Gone();
}

}  // namespace mainwnd
