#pragma once
// The registry as the uninstall engine and the tools read and write it: opening keys,
// enumerating subkeys and values by index in the registry's own order, raw
// type + bytes of a value, setting, and deleting values and key trees. The
// Win32 backend passes the registry's results through; MemRegistry holds a
// registry in memory for tests and fixtures. Roots, types and key text are
// the registry vocabulary (base/reg_vocabulary.h). Results are Win32 error codes
// (0 = success) so that both backends report alike.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/reg_vocabulary.h"
#include "shell/registry/reg_system_links.h"

namespace shell {

enum : long {
  kRegOk = 0,
  kRegNotFound = 2,           // ERROR_FILE_NOT_FOUND
  kRegAccessDenied = 5,       // ERROR_ACCESS_DENIED
  kRegInvalidParameter = 87,  // ERROR_INVALID_PARAMETER
  kRegInvalidName = 123,      // ERROR_INVALID_NAME
  kRegMoreData = 234,         // ERROR_MORE_DATA
  kRegNoMoreItems = 259,      // ERROR_NO_MORE_ITEMS
  kRegKeyDeleted = 1018,      // ERROR_KEY_DELETED
  // A key on the way is a symbolic link the store does not act through
  // (ERROR_CANT_RESOLVE_FILENAME).
  kRegThroughLink = 1921,
};

// Compares registry names as the registry does: case-insensitively, so that
// MemRegistry sorts and finds names like the Wine registry server.
int CompareRegNames(std::wstring_view a, std::wstring_view b);
bool SameRegName(std::wstring_view a, std::wstring_view b);

// An open key of a store; closing is destruction.
class RegStoreKey {
 public:
  virtual ~RegStoreKey() = default;
};
using RegStoreKeyPtr = std::unique_ptr<RegStoreKey>;

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Opens an existing key with read access (enumerate + query); `path` ""
  // is the root itself. On failure `key` is left empty.
  virtual long OpenKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key) = 0;
  // Opens a subkey of an open key with read access. `name` is one name,
  // taken whole (a NUL in it is part of it); "" opens nothing.
  virtual long OpenSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) = 0;
  // Opens a subkey as a walk meets it: a store whose keys can be symbolic
  // links opens a link as the link itself (a leaf), never the key it names,
  // so a walk visits each key once and cannot come round to an ancestor.
  virtual long OpenWalkedSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) {
    return OpenSubKey(parent, name, key);
  }
  // Opens an existing key for an act on it (with write access when
  // `write`) without passing through a symbolic link anywhere on the path,
  // the last key included, save the few the system itself keeps
  // (shell/registry/reg_system_links.h): kRegThroughLink then, and nothing
  // opened. A store without links opens the path as it stands.
  virtual long OpenKeyNoLinks(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool write) {
    long rc = OpenKey(root, path, key);
    if (rc == kRegOk && write) rc = CreateKey(root, path, key);
    return rc;
  }
  // Which link a refusal met on `path` below `root`, to name it: the link
  // OpenKeyNoLinks is refused at, or else the key at `path` itself when it
  // is a link of any kind (read through it, a backup would hold what it
  // names). Empty when the path meets none; a store without links meets
  // none.
  virtual RegLinkMet LinkOnPath(uint32_t root, std::wstring_view path) {
    (void)root;
    (void)path;
    return {};
  }
  // True when a key opened as a walk meets it (OpenWalkedSubKey) is a
  // symbolic link: a walk leaves it alone, neither reading nor listing it.
  virtual bool IsLink(RegStoreKey& key) {
    (void)key;
    return false;
  }
  // Creates every missing key along the path and opens the last one with
  // read and write access; `created`, when given, tells whether that key
  // was made by this call rather than opened.
  virtual long CreateKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool* created = nullptr) = 0;

  // kRegNoMoreItems past the last index.
  virtual long EnumKey(RegStoreKey& key, uint32_t index, std::wstring& name) = 0;
  virtual long EnumValue(RegStoreKey& key, uint32_t index, std::wstring& name, uint32_t& type, std::string& data) = 0;
  // `name` "" is the default value.
  virtual long QueryValue(RegStoreKey& key, std::wstring_view name, uint32_t& type, std::string& data) = 0;

  virtual long SetValue(RegStoreKey& key, std::wstring_view name, uint32_t type, std::string_view data) = 0;
  virtual long DeleteValue(RegStoreKey& key, std::wstring_view name) = 0;
  // Deletes the key with all its subkeys; a link below it goes as the link,
  // and so does a link the path names. A path passing through a link is
  // refused as OpenKeyNoLinks refuses it. On the real registry both deletes
  // are the registry door's (guard/win32/reg_door_win32.h), which also
  // refuses a root and a hive's first keys.
  virtual long DeleteKeyTree(uint32_t root, std::wstring_view path) = 0;
};

// The names of a key's subkeys and its values, each read once in the
// registry's order before anything is done with them: a key added or
// removed meanwhile shifts the indexes of the ones after it, and a walk by
// index would then meet a name twice. A name met twice all the same is
// listed once. What the enumeration stopped on (kRegNoMoreItems when it ran
// to the end) goes to `result` when asked.
std::vector<std::wstring> RegSubKeyNames(RegistryStore& store, RegStoreKey& key, long* result = nullptr);
struct RegValueEntry {
  std::wstring name;
  uint32_t type = 0;
  std::string data;
};
std::vector<RegValueEntry> RegValueEntries(RegistryStore& store, RegStoreKey& key, long* result = nullptr);

}  // namespace shell
