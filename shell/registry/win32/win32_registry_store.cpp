/*
 * Carries out the store's calls through the counted registry functions, adding the store's view
 * flags to each open and create. A successful open wraps the handle in a Win32Key with its root
 * and path; later calls cast the caller's key back to that type to reach the handle. Enumeration
 * and queries read into the shared buffers name_ and data_ and copy the result out before
 * returning, so calls on one store must not overlap. Key outputs are emptied first, while names
 * and data change only on success.
 */
#include "shell/registry/win32/win32_registry_store.h"

#include <windows.h>
#include <vector>

#include "shell/win32/reg_counted.h"
using namespace base;
using namespace shell;

namespace shell {

namespace {

class Win32Key : public RegStoreKey {
 public:
  Win32Key(fw::RegKey k, uint32_t r, std::wstring p) : key(std::move(k)), root(r), path(std::move(p)) {}
  HKEY Handle() const { return key.Get(); }

  fw::RegKey key;
  uint32_t root;
  std::wstring path;
};

// Null for a key made by another kind of store; callers must check before using the handle.
Win32Key* AsKey(RegStoreKey& key) { return dynamic_cast<Win32Key*>(&key); }

}  // namespace

long Win32RegistryStore::OpenKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key) {
  key.reset();
  LONG rc = ERROR_ACCESS_DENIED;
  // Tries the masks in turn until one opens the key. With ReadAccess::Read the loop ends after the
  // first; otherwise any failure, not only a denial, moves on to the next, and the code returned
  // is that of the last mask tried.
  for (uint32_t mask : {TRegistry::kKeyRead, TRegistry::kKeyReadControlQueryEnum, TRegistry::kKeyQueryValue}) {
    fw::RegKey opened;
    rc = RegOpenKeyCounted(TRegistry::RootHandle(root), path, mask | TRegistry::ViewFlags(view_), opened);
    if (rc == ERROR_SUCCESS) {
      key = std::make_unique<Win32Key>(std::move(opened), root, std::wstring(path));
      break;
    }
    if (access_ == ReadAccess::Read) break;
  }
  return rc;
}

long Win32RegistryStore::OpenSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) {
  return OpenChild(parent, name, key, false);
}

long Win32RegistryStore::OpenWalkedSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) {
  return OpenChild(parent, name, key, true);
}

long Win32RegistryStore::OpenChild(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key, bool asLink) {
  key.reset();
  Win32Key* p = AsKey(parent);
  if (!p) return ERROR_INVALID_HANDLE;
  // An empty name would open the parent again.
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  fw::RegKey opened;
  LONG rc = RegOpenKeyCounted(p->Handle(), name, TRegistry::kKeyRead | TRegistry::ViewFlags(view_), opened, asLink);
  // The child's place is built from its parent's. A root has an empty path, so its child
  // "Software" is stored without a leading backslash, and "Vendor" below that becomes
  // "Software\Vendor".
  if (rc == ERROR_SUCCESS)
    key = std::make_unique<Win32Key>(std::move(opened), p->root,
                                     p->path.empty() ? std::wstring(name) : p->path + L"\\" + std::wstring(name));
  return rc;
}

long Win32RegistryStore::CreateKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool* created) {
  key.reset();
  // Cleared before the call so that a failed creation also reports false.
  if (created) *created = false;
  fw::RegKey made;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyCounted(TRegistry::RootHandle(root), path, KEY_READ | KEY_WRITE | TRegistry::ViewFlags(view_),
                                made, &disposition);
  if (rc == ERROR_SUCCESS) {
    key = std::make_unique<Win32Key>(std::move(made), root, std::wstring(path));
    if (created) *created = disposition == REG_CREATED_NEW_KEY;
  }
  return rc;
}

long Win32RegistryStore::EnumKey(RegStoreKey& key, uint32_t index, std::wstring& name) {
  Win32Key* k = AsKey(key);
  if (!k) return ERROR_INVALID_HANDLE;
  std::wstring_view read;
  LONG rc = RegEnumKeyCounted(k->Handle(), index, name_, read);
  if (rc == ERROR_SUCCESS) name.assign(read);
  return rc;
}

long Win32RegistryStore::EnumValue(RegStoreKey& key, uint32_t index, std::wstring& name, uint32_t& type,
                                   std::string& data) {
  Win32Key* k = AsKey(key);
  if (!k) return ERROR_INVALID_HANDLE;
  std::wstring_view read;
  DWORD t = 0, size = 0;
  LONG rc = RegEnumValueCounted(k->Handle(), index, name_, read, t, data_, size);
  if (rc == ERROR_SUCCESS) {
    name.assign(read);
    // Only `size` bytes belong to this value; data_ may be longer, left large by an earlier one.
    data.assign(reinterpret_cast<const char*>(data_.data()), size);
    type = t;
  }
  return rc;
}

long Win32RegistryStore::QueryValue(RegStoreKey& key, std::wstring_view name, uint32_t& type, std::string& data) {
  Win32Key* k = AsKey(key);
  if (!k) return ERROR_INVALID_HANDLE;
  // The value can grow between two calls, so the size reported by one may be too small for the
  // next; the attempts are bounded so that a value that keeps growing cannot hold the caller here.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(data_.size());
    DWORD t = 0;
    LONG rc = RegQueryValueCounted(k->Handle(), name, &t, data_.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      // With a 4096-byte buffer, a reported size of 10000 resizes it to 10000; a reported size
      // that is no larger doubles it to 8192, so each retry has more room.
      data_.resize(size > data_.size() ? size : data_.size() * 2);
      continue;
    }
    if (rc == ERROR_SUCCESS) {
      data.assign(reinterpret_cast<const char*>(data_.data()), size);
      type = t;
    }
    return rc;
  }
  return ERROR_MORE_DATA;
}

long Win32RegistryStore::SetValue(RegStoreKey& key, std::wstring_view name, uint32_t type, std::string_view data) {
  Win32Key* k = AsKey(key);
  if (!k) return ERROR_INVALID_HANDLE;
  // The length is passed as a DWORD below, and the cast would silently cut a larger one:
  // 0x100000001 bytes would be written as 1.
  if (data.size() > 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
  // For the string types the registry looks one character past the data and
  // counts a NUL found there as a forgotten terminator. A non-zero guard after
  // the data keeps a value stored without terminator exactly as it was.
  std::string guarded;
  if (IsRegStringType(type)) {
    guarded.reserve(data.size() + 2);
    guarded.assign(data);
    guarded.append("\xFF\xFF", 2);
    // The view keeps the original length, so the guard is never stored. `guarded` is declared
    // outside this block because the view points into it until the write is done.
    data = std::string_view(guarded.data(), data.size());
  }
  return RegSetValueCounted(k->Handle(), name, type, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
}

long Win32RegistryStore::OpenKeyNoLinks(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool write) {
  key.reset();
  fw::RegKey opened;
  const REGSAM access = (write ? KEY_READ | KEY_WRITE : TRegistry::kKeyRead) | TRegistry::ViewFlags(view_);
  LONG rc = RegOpenKeyNoLinks(root, path, access, opened);
  if (rc == kRegErrorThroughLink) return kRegThroughLink;
  if (rc == ERROR_SUCCESS) key = std::make_unique<Win32Key>(std::move(opened), root, std::wstring(path));
  return rc;
}

RegLinkMet Win32RegistryStore::LinkOnPath(uint32_t root, std::wstring_view path) {
  path = RegKeyTrimmed(path);
  const REGSAM view = TRegistry::ViewFlags(view_);
  RegLinkMet met;
  fw::RegKey opened;
  // Other failures fall through as well, since only a refusal at a link fills in `met` for the
  // caller.
  if (RegOpenKeyNoLinks(root, path, KEY_QUERY_VALUE | view, opened, &met) == kRegErrorThroughLink) return met;
  // The path passes; its last key may still be one of the system's links.
  const std::wstring_view parentPath = RegKeyParent(path);
  const std::wstring_view leaf = RegKeyLastName(path);
  fw::RegKey parent, last;
  // The leaf is opened as the link itself, because an ordinary open would follow it and show the
  // key it names. That needs the parent's handle, so a path with no last name ends here, as does a
  // failed open, with an empty result.
  if (leaf.empty() || RegOpenKeyNoLinks(root, parentPath, KEY_QUERY_VALUE | view, parent) != ERROR_SUCCESS ||
      RegOpenKeyCounted(parent.Get(), leaf, KEY_QUERY_VALUE | view, last, true) != ERROR_SUCCESS)
    return {};
  return RegKeyIsLink(last.Get()) ? RegLinkMetAt(root, path, last.Get()) : RegLinkMet{};
}

bool Win32RegistryStore::PlaceOf(RegStoreKey& key, uint32_t& root, std::wstring& path) {
  Win32Key* k = AsKey(key);
  // On false, `root` and `path` are left untouched.
  if (!k) return false;
  root = k->root;
  path = k->path;
  return true;
}

bool Win32RegistryStore::IsLink(RegStoreKey& key) {
  Win32Key* k = AsKey(key);
  return k && RegKeyIsLink(k->Handle());
}

}  // namespace shell
