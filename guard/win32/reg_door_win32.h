#pragma once
// The guarded door on the real registry: every delete of a registry key or
// value goes through here. The key is opened one name at a time, each as
// itself, never through a symbolic link (save the few the system keeps,
// shell/win32/reg_counted.h: RegOpenKeyNoLinks); the decision
// (guard/reg_door.h) is made on the path as given and on the registry's own
// name of the opened key; the act is done on that handle: a value deleted
// through the key handle that was judged, a key deleted through its own
// handle once its subkeys are gone. A key that is itself a link is deleted
// as the link, never the key it names, and links inside a deleted tree go
// as links. A delete counts only when the key or value is gone afterwards.
#include <windows.h>
#include <cstdint>
#include <string_view>

#include "guard/reg_door.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/win32/registry.h"

namespace guard {

class TRegistryDoor {
 public:
  explicit TRegistryDoor(shell::TRegistry::View view = shell::TRegistry::View::Native) : view_(view) {}

  // The value `name` ("" the default value; a NUL in it is part of it) of
  // the key at `path` below `root`. A link anywhere on the way, the last
  // key included, is refused: the value would be another key's.
  TDoorResult DeleteValue(uint32_t root, std::wstring_view path, std::wstring_view name);
  // The key at `path` below `root` with everything below it. A link on the
  // way is refused; a link at the last name is deleted as the link (one
  // the system keeps is refused).
  TDoorResult DeleteKey(uint32_t root, std::wstring_view path);

 private:
  shell::TRegistry::View view_;
};

// A door's answer as a registry store reports it
// (shell/registry/registry_store.h): kRegOk done, kRegNotFound nothing there,
// kRegThroughLink a link on the way, kRegAccessDenied another refusal, the
// system's error of a failure. (A refusal of this door carries in Error
// the code it is reported by: ERROR_CANT_RESOLVE_FILENAME for a link on the
// way, ERROR_ACCESS_DENIED otherwise.)
long RegDoorCode(const TDoorResult& result);

// The real registry as a RegistryStore whose deletes go through the door:
// the store every caller makes, for reading as for deleting.
class TRegistryDoorStore final : public shell::Win32RegistryStore {
 public:
  using Win32RegistryStore::Win32RegistryStore;

  // Through the door, by the place the key was opened at: the key is
  // opened again without links and judged, whatever handle the caller has.
  long DeleteValue(shell::RegStoreKey& key, std::wstring_view name) override;
  long DeleteKeyTree(uint32_t root, std::wstring_view path) override;
};

}  // namespace guard
