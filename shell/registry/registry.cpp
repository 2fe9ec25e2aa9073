/*
 * Wraps the Win32 registry calls around one current key, held open together with its path under a
 * chosen root. A key text that starts with a backslash is resolved from the root, any other from
 * the current key, or from the root when none is open. A successful open replaces and closes the
 * current key, and the calls on values and names work on whatever key is current. Lookups report a
 * missing key or value through their result, while failed writes and key creation throw. The free
 * functions at the end write through a handle the caller keeps, creating the key when that handle
 * does not work.
 */
#include "shell/registry/registry.h"

#include <windows.h>

#include <cstring>

#include "base/text.h"

namespace {

// An empty text counts as relative and names the base key itself.
bool IsRelative(const std::wstring& key) { return key.empty() || key[0] != L'\\'; }

// The backslash only marks the path as absolute; it is not part of the subkey path given to
// Windows.
std::wstring StripLeadingBackslash(const std::wstring& key) {
  return IsRelative(key) ? key : key.substr(1);
}

// Replaces the first %s only and does not scan the inserted text, so percent signs in a key or
// value name come through unchanged.
std::wstring Insert(const wchar_t* pattern, const std::wstring& what) {
  std::wstring text(pattern);
  auto pos = text.find(L"%s");
  if (pos != std::wstring::npos) text.replace(pos, 2, what);
  return text;
}

// RootHandle sign-extends the root codes, so 0x80000002 arrives here as 0xFFFFFFFF80000002 and
// both halves are tested.
bool IsPredefined(HKEY key) {
  auto v = reinterpret_cast<uintptr_t>(key);
  auto low = static_cast<uint32_t>(v);
  return (v >> 32) == 0xFFFFFFFFu && low >= 0x80000000u && low <= 0x80000006u;
}

// Reads a value whole, growing the buffer while the registry says it grew.
bool QueryWhole(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  // The value can grow between the size query and the read. ERROR_MORE_DATA then brings the new
  // size for another try, up to eight in all.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The two spare bytes keep the pointer non-null for an empty value, as with a null buffer the
    // API only reports a size. The resize to got cuts them off again.
    data.assign(size + 2, 0);
    DWORD got = size;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &got);
    if (rc == ERROR_SUCCESS) {
      data.resize(got);
      return true;
    }
    if (rc != ERROR_MORE_DATA) return false;
    size = got;
  }
  return false;
}

}  // namespace

uint32_t TRegistry::ViewFlags(View view) {
  switch (view) {
    case View::Reg64: return KEY_WOW64_64KEY;
    case View::Reg32: return KEY_WOW64_32KEY;
    // Without a flag Windows picks the view by the bitness of the process.
    default: return 0;
  }
}

HKEY TRegistry::RootHandle(uint32_t code) {
  return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(code)));
}

// Null and the predefined roots are ignored, so callers can pass whatever handle they hold.
void CloseRegKey(HKEY key) {
  if (key && !IsPredefined(key)) RegCloseKey(key);
}

TRegistry::TRegistry(View view) : view_(view) {}

TRegistry::~TRegistry() { CloseKey(); }

// An open key belongs to the old root, so a real change closes it; setting the same root again
// keeps it open.
void TRegistry::SetRootKey(uint32_t root) {
  if (root == rootKey_) return;
  rootKey_ = root;
  CloseKey();
}

// The view is fixed when a key is opened, so a change closes the current key here as well.
void TRegistry::SetView(View view) {
  if (view == view_) return;
  view_ = view;
  CloseKey();
}

void TRegistry::CloseKey() {
  if (currentKey_) {
    // Unless lazyWrite_ is set, closing waits until the changes are on disk.
    if (!lazyWrite_) RegFlushKey(currentKey_);
    CloseRegKey(currentKey_);
    currentKey_ = nullptr;
  }
  currentPath_.clear();
}

// The result is borrowed: it is either the current key or a root, and callers must not close it.
HKEY TRegistry::BaseKey(bool relative) const {
  return (currentKey_ && relative) ? currentKey_ : RootHandle(rootKey_);
}

// Takes ownership of the handle. The path must not be a reference to currentPath_, because
// CloseKey empties that before the assignment.
void TRegistry::ChangeKey(HKEY key, const std::wstring& path) {
  CloseKey();
  currentKey_ = key;
  currentPath_ = path;
}

// Leaves the current key alone, as the new handle is closed at once. A key that already exists
// counts as success, since RegCreateKeyExW then just opens it.
bool TRegistry::CreateKey(const std::wstring& key) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  HKEY created = nullptr;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyExW(BaseKey(relative), path.c_str(), 0, nullptr, 0,
                            kKeyAllAccess | ViewFlags(view_), nullptr, &created, &disposition);
  if (rc != ERROR_SUCCESS) throw ERegistryException(Insert(L"Failed to create key %s", key));
  CloseRegKey(created);
  return true;
}

bool TRegistry::OpenKey(const std::wstring& key, bool canCreate) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  HKEY opened = nullptr;
  LONG rc;
  // An empty path means the base key, which is there already, so it is opened rather than created.
  if (canCreate && !path.empty()) {
    DWORD disposition = 0;
    rc = RegCreateKeyExW(BaseKey(relative), path.c_str(), 0, nullptr, 0, access_ | ViewFlags(view_),
                         nullptr, &opened, &disposition);
  } else {
    rc = RegOpenKeyExW(BaseKey(relative), path.c_str(), 0, access_ | ViewFlags(view_), &opened);
  }
  if (rc != ERROR_SUCCESS) return false;
  // Built before ChangeKey clears currentPath_. With "Software" current, "Vendor" gives
  // "Software\Vendor", while "\Vendor" gives "Vendor". A failed open has returned by now and left
  // the earlier key current.
  std::wstring newPath = (currentKey_ && relative) ? currentPath_ + L"\\" + path : path;
  ChangeKey(opened, newPath);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::wstring& key) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  // Tries the masks in turn and keeps the first one that Windows grants for this key.
  for (uint32_t mask : {kKeyRead, kKeyReadControlQueryEnum, kKeyQueryValue}) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(BaseKey(relative), path.c_str(), 0, mask | ViewFlags(view_), &opened) ==
        ERROR_SUCCESS) {
      // The granted mask stays in access_, so later calls of OpenKey, GetKey and DeleteKey ask for
      // these rights too.
      access_ = mask;
      std::wstring newPath = (currentKey_ && relative) ? currentPath_ + L"\\" + path : path;
      ChangeKey(opened, newPath);
      return true;
    }
  }
  return false;
}

// Does not change the current key. The caller owns the handle and has to pass it to CloseRegKey;
// null means the key could not be opened.
HKEY TRegistry::GetKey(const std::wstring& key) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(BaseKey(relative), path.c_str(), 0, access_ | ViewFlags(view_), &opened) !=
      ERROR_SUCCESS)
    return nullptr;
  return opened;
}

bool TRegistry::KeyExists(const std::wstring& key) {
  // GetKey takes its rights from access_, so the member is swapped for this one call and put back
  // before either return.
  uint32_t saved = access_;
  access_ = kKeyReadControlQueryEnum;
  HKEY k = GetKey(key);
  access_ = saved;
  if (!k) return false;
  CloseRegKey(k);
  return true;
}

// Deletes the subkeys first, because RegDeleteKeyExW refuses a key that still has some. Results of
// the inner calls are not looked at: a child that stays makes the deletion of its parent fail, and
// so the outer call returns false.
bool TRegistry::DeleteKey(const std::wstring& key) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  // An empty path would delete the base key itself (or a root): refused.
  if (path.empty()) return false;
  HKEY oldKey = currentKey_;
  std::wstring oldPath = currentPath_;
  HKEY target = nullptr;
  RegOpenKeyExW(BaseKey(relative), path.c_str(), 0, access_ | ViewFlags(view_), &target);
  if (target) {
    // The target stands in as the current key, so that GetKeyInfo describes it and the recursive
    // calls resolve the child names against it.
    currentKey_ = target;
    TRegKeyInfo info;
    if (GetKeyInfo(info)) {
      std::vector<wchar_t> name(info.MaxSubKeyLen + 2);
      // Runs backwards because a deletion moves the later subkeys down by one. With three subkeys
      // the indexes 2, 1, 0 stay right; counting up would skip the one that moved into the freed
      // place.
      for (int64_t i = static_cast<int64_t>(info.NumSubKeys) - 1; i >= 0; --i) {
        DWORD len = static_cast<DWORD>(name.size());
        LONG rc = RegEnumKeyExW(target, static_cast<DWORD>(i), name.data(), &len, nullptr, nullptr,
                                nullptr, nullptr);
        // A subkey with a longer name may have been added since GetKeyInfo; it gets one retry with
        // a larger buffer.
        if (rc == ERROR_MORE_DATA) {
          name.resize(name.size() * 2 + 256);
          len = static_cast<DWORD>(name.size());
          rc = RegEnumKeyExW(target, static_cast<DWORD>(i), name.data(), &len, nullptr, nullptr,
                             nullptr, nullptr);
        }
        if (rc == ERROR_SUCCESS) DeleteKey(std::wstring(name.data(), len));
      }
    }
    // The path is relative to the caller's key, so that key must be current again before the
    // deletion below.
    currentKey_ = oldKey;
    currentPath_ = oldPath;
    CloseRegKey(target);
  }
  // Also reached when the open failed, so a key without subkeys can still be deleted if it could
  // not be opened for listing.
  return RegDeleteKeyExW(BaseKey(relative), path.c_str(), ViewFlags(view_), 0) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::wstring& name) {
  return currentKey_ && RegDeleteValueW(currentKey_, name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
  // Cleared first, so a failure leaves zeros, which GetKeyNames and GetValueNames then give out as
  // the count.
  info = TRegKeyInfo{};
  if (!currentKey_) return false;
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
  FILETIME ft{};
  if (RegQueryInfoKeyW(currentKey_, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                       &values, &maxValueName, &maxData, nullptr, &ft) != ERROR_SUCCESS)
    return false;
  info.NumSubKeys = subKeys;
  info.MaxSubKeyLen = maxSubKey;
  info.NumValues = values;
  // This is the longest value name, in characters without the NUL; the longest data is in
  // MaxDataLen, in bytes.
  info.MaxValueLen = maxValueName;
  info.MaxDataLen = maxData;
  info.FileTime = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return true;
}

namespace {
// Subkey and value names share one walk: the buffer starts at the longest
// name the key reported and grows if a name was added meanwhile.
template <typename EnumFn>
void EnumNames(uint32_t maxLen, std::vector<std::wstring>& list, EnumFn enumAt) {
  // One more than the reported length, which leaves out the NUL.
  std::vector<wchar_t> name(std::max<uint32_t>(maxLen + 1, 256));
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(name.size());
    LONG rc = enumAt(i, name.data(), &len);
    if (rc == ERROR_MORE_DATA && name.size() < 65536) {
      name.resize(name.size() * 2);
      // Repeats the same index with the larger buffer. At index 0 the unsigned counter wraps round
      // and the loop's increment brings it back to 0.
      --i;
      continue;
    }
    // The normal end of the list and a real error both stop here, and the names read so far are
    // kept.
    if (rc != ERROR_SUCCESS) break;
    list.emplace_back(name.data(), len);
  }
}
}  // namespace

// With count given, only the number is delivered and list is not touched. Otherwise list is
// replaced, and it ends up empty when no key is open.
void TRegistry::GetKeyNames(std::vector<std::wstring>& list, uint32_t* count) {
  TRegKeyInfo info;
  bool ok = GetKeyInfo(info);
  if (count) {
    *count = info.NumSubKeys;
    return;
  }
  list.clear();
  if (!ok) return;
  EnumNames(info.MaxSubKeyLen, list, [&](DWORD i, wchar_t* buf, DWORD* len) {
    return RegEnumKeyExW(currentKey_, i, buf, len, nullptr, nullptr, nullptr, nullptr);
  });
}

// Works like GetKeyNames; a default value that has been set appears as an empty name.
void TRegistry::GetValueNames(std::vector<std::wstring>& list, uint32_t* count) {
  TRegKeyInfo info;
  bool ok = GetKeyInfo(info);
  if (count) {
    *count = info.NumValues;
    return;
  }
  list.clear();
  if (!ok) return;
  EnumNames(info.MaxValueLen, list, [&](DWORD i, wchar_t* buf, DWORD* len) {
    return RegEnumValueW(currentKey_, i, buf, len, nullptr, nullptr, nullptr, nullptr);
  });
}

bool TRegistry::GetDataInfo(const std::wstring& name, TRegDataInfo& info) {
  info = TRegDataInfo{};
  if (!currentKey_) return false;
  DWORD type = 0, size = 0;
  // With a null data pointer the call reports the type and the size in bytes without reading the
  // data.
  if (RegQueryValueExW(currentKey_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  info.RegData = RegTypeToDataKind(type);
  info.DataSize = size;
  return true;
}

// A missing value gives -1, which keeps it apart from an empty one with size 0.
int64_t TRegistry::GetDataSize(const std::wstring& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? static_cast<int64_t>(info.DataSize) : -1;
}

uint8_t TRegistry::GetDataType(const std::wstring& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : static_cast<uint8_t>(rdkUnknown);
}

std::wstring TRegistry::ReadString(const std::wstring& name) {
  if (!currentKey_) return {};
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!QueryWhole(currentKey_, name, type, data)) return {};
  std::wstring text;
  // The stored type is not checked. Text ends at the first NUL, so a multi-string yields its first
  // entry only, and an odd last byte is ignored.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

int32_t TRegistry::ReadInteger(const std::wstring& name) {
  if (!currentKey_) return 0;
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!QueryWhole(currentKey_, name, type, data)) return 0;
  int32_t value = 0;
  // Copies four bytes at most: longer data is cut, and shorter data leaves the upper bytes zero,
  // so 34 12 reads as 0x1234.
  std::memcpy(&value, data.data(), std::min<size_t>(data.size(), sizeof value));
  return value;
}

int64_t TRegistry::ReadRawData(const std::wstring& name, void* buffer, uint32_t bufSize,
                               uint8_t& kind) {
  if (!currentKey_) return -1;
  DWORD type = 0, size = bufSize;
  // A buffer that is too small fails like a missing value, with -1, and kind is then left as it
  // was.
  if (RegQueryValueExW(currentKey_, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS)
    return -1;
  kind = RegTypeToDataKind(type);
  return size;
}

int64_t TRegistry::ReadBinaryData(const std::wstring& name, void* buffer, uint32_t bufSize) {
  TRegDataInfo info;
  // A missing value returns 0, the same as an empty one; only a value that does not fit or cannot
  // be read throws.
  if (!GetDataInfo(name, info)) return 0;
  if (info.DataSize > bufSize)
    throw ERegistryException(Insert(L"Invalid data type for '%s'", name));
  uint8_t kind = 0;
  int64_t got = ReadRawData(name, buffer, bufSize, kind);
  if (got < 0) throw ERegistryException(Insert(L"Invalid data type for '%s'", name));
  return got;
}

// The size is in bytes, and string data must bring its own terminator, as none is added here.
void TRegistry::WriteData(const std::wstring& name, const void* buffer, uint8_t kind,
                          uint32_t size) {
  if (!currentKey_ || RegSetValueExW(currentKey_, name.c_str(), 0, DataKindToRegType(kind),
                                     static_cast<const BYTE*>(buffer), size) != ERROR_SUCCESS)
    throw ERegistryException(Insert(L"Failed to set data for '%s'", name));
}

void TRegistry::WriteInteger(const std::wstring& name, int32_t value) {
  WriteData(name, &value, rdkInteger, sizeof value);
}

void TRegistry::WriteString(const std::wstring& name, const std::wstring& value) {
  // The terminator is counted in: "ab" is stored as (2 + 1) * 2 = 6 bytes.
  WriteData(name, value.c_str(), rdkString,
            static_cast<uint32_t>((value.size() + 1) * sizeof(wchar_t)));
}

bool TRegistry::ValueExists(const std::wstring& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

// Tries the caller's handle first, which may be null. If that fails, the key is opened or created
// and the function calls itself once more with the marker, which turns a second failure into an
// exception instead of another round.
void SetRegValueCreatingKeyW(uint32_t root, const std::wstring& keyPath,
                             const std::wstring& valueName, uint32_t retryMarker, HKEY& key,
                             uint32_t dataSize, const void* data, uint32_t regType,
                             TRegistry::View view) {
  if (key && RegSetValueExW(key, valueName.c_str(), 0, regType, static_cast<const BYTE*>(data),
                            dataSize) == ERROR_SUCCESS)
    return;
  if (retryMarker == kSetRegValueRetryMarker)
    throw ERegistryException(Insert(L"Failed to set data for '%s'", valueName));
  std::wstring path = keyPath;
  while (!path.empty() && path[0] == L'\\') path.erase(0, 1);
  HKEY created = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(TRegistry::RootHandle(root), path.c_str(), 0, nullptr, 0,
                      TRegistry::kKeyWrite | TRegistry::ViewFlags(view), nullptr, &created,
                      &disposition) != ERROR_SUCCESS)
    throw ERegistryException(Insert(L"Failed to set data for '%s'", valueName));
  // The old handle is closed only once the new one exists, so a failed creation leaves key as it
  // was. The caller owns the new handle and can pass it in again for the next value.
  CloseRegKey(key);
  key = created;
  SetRegValueCreatingKeyW(root, keyPath, valueName, kSetRegValueRetryMarker, key, dataSize, data,
                          regType, view);
}

void SetRegValueCreatingKey(uint32_t root, const std::string& keyPath,
                            const std::string& valueName, uint32_t retryMarker, HKEY& key,
                            uint32_t dataSize, const void* data, uint32_t regType,
                            TRegistry::View view, unsigned codePage) {
  std::string bytes(static_cast<const char*>(data), dataSize);
  // Only these text types are converted; data of other types is written byte for byte.
  if (regType == regtype::kSz || regType == regtype::kExpandSz || regType == regtype::kMultiSz) {
    // The 8-bit data carries its NULs; converting keeps them one per unit.
    std::wstring wide = CodePageToWide(bytes, codePage);
    bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
  }
  // The size comes from the converted bytes, not from dataSize: three single-byte characters
  // become six bytes.
  SetRegValueCreatingKeyW(root, CodePageToWide(keyPath, codePage),
                          CodePageToWide(valueName, codePage), retryMarker, key,
                          static_cast<uint32_t>(bytes.size()), bytes.data(), regType, view);
}
