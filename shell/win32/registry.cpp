/*
 * Reads and writes registry keys and values around one current key, kept together with its path,
 * root, view and access mask. A name without a leading backslash is resolved below the current
 * key, or below the root when none is open; one with a backslash starts at the root. A successful
 * open replaces the current key through ChangeKey, a failed one leaves it in place. Values go
 * through the counted calls, so names holding a NUL stay whole. Most reads report failure by their
 * result, while writes throw. The free functions at the end write a value without a TRegistry
 * object, creating its key when needed.
 */
#include "shell/win32/registry.h"

#include <windows.h>
#include <cstring>

#include "base/text.h"
#include "shell/win32/reg_counted.h"
using namespace base;

namespace shell {

namespace {

// An empty name is relative, so opening "" opens the current key again, or the root when no key is
// open.
bool IsRelative(const std::wstring& key) { return key.empty() || key[0] != L'\\'; }

// Takes off one backslash only: "\Software" becomes "Software", but "\\Software" keeps its second
// one.
std::wstring StripLeadingBackslash(const std::wstring& key) { return IsRelative(key) ? key : key.substr(1); }

// Replaces the first %s only and does not scan the inserted text, so a key or value name that
// itself contains %s appears as it is.
std::wstring Insert(const wchar_t* pattern, const std::wstring& what) {
  std::wstring text(pattern);
  auto pos = text.find(L"%s");
  if (pos != std::wstring::npos) text.replace(pos, 2, what);
  return text;
}

// Reads a value whole, growing the buffer while the registry says it grew.
LONG QueryWhole(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  // A null buffer asks for the size alone; the loop below then reads that many bytes.
  DWORD size = 0;
  LONG rc = RegQueryValueCounted(key, name, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The two spare bytes keep data() non-null for an empty value; a null pointer would turn the
    // read into another size query. They are not offered to the call, since `got` holds the real
    // size, and the resize below drops them.
    data.assign(size + 2, 0);
    DWORD got = size;
    rc = RegQueryValueCounted(key, name, &type, data.data(), &got);
    if (rc == ERROR_SUCCESS) {
      data.resize(got);
      return rc;
    }
    if (rc != ERROR_MORE_DATA) return rc;
    // The value grew between the two calls, and `got` now holds the size it needs. After eight
    // such rounds the caller gets ERROR_MORE_DATA.
    size = got;
  }
  return rc;
}

}  // namespace

uint32_t TRegistry::ViewFlags(View view) {
  switch (view) {
    case View::Reg64: return KEY_WOW64_64KEY;
    case View::Reg32: return KEY_WOW64_32KEY;
    default: return 0;
  }
}

// The code is sign-extended, as the Windows headers define the root handles: 0x80000002 becomes
// 0xFFFFFFFF80000002 in a 64-bit process. Widening it unsigned would give a different handle
// value.
HKEY TRegistry::RootHandle(uint32_t code) {
  return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(code)));
}

TRegistry::TRegistry(View view) : view_(view) {}

TRegistry::~TRegistry() { CloseKey(); }

// The open key belongs to the old root, so a change closes it. Setting the same root again keeps
// it open; SetView follows the same rule.
void TRegistry::SetRootKey(uint32_t root) {
  if (root == rootKey_) return;
  rootKey_ = root;
  CloseKey();
}

void TRegistry::SetView(View view) {
  if (view == view_) return;
  view_ = view;
  CloseKey();
}

void TRegistry::CloseKey() {
  // Without lazy writes, changes are forced to disk before the handle goes. This also happens
  // whenever ChangeKey or a new root or view closes the key.
  if (currentKey_ && !lazyWrite_) RegFlushKey(currentKey_.Get());
  currentKey_.Reset();
  currentPath_.clear();
}

HKEY TRegistry::BaseKey(bool relative) const {
  return (currentKey_ && relative) ? currentKey_.Get() : RootHandle(rootKey_);
}

// Takes ownership of `key`. `path` must not refer to currentPath_, which CloseKey clears before it
// is assigned; callers build the new path in a string of their own first.
void TRegistry::ChangeKey(fw::RegKey key, const std::wstring& path) {
  CloseKey();
  currentKey_ = std::move(key);
  currentPath_ = path;
}

// The current key stays as it was: the created key's handle is closed on return, so a caller that
// wants to write into it opens it afterwards.
bool TRegistry::CreateKey(const std::wstring& key) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  fw::RegKey owned;
  LONG rc = RegCreateKeyCounted(BaseKey(relative), path, kKeyAllAccess | ViewFlags(view_), owned);
  if (rc != ERROR_SUCCESS) throw ERegistryException(Insert(L"Failed to create key %s", key));
  return true;
}

bool TRegistry::OpenKey(const std::wstring& key, bool canCreate) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  fw::RegKey owned;
  LONG rc;
  // An empty path names the base key itself, which exists already, so it is opened even when
  // creating is allowed.
  if (canCreate && !path.empty())
    rc = RegCreateKeyCounted(BaseKey(relative), path, access_ | ViewFlags(view_), owned);
  else
    rc = RegOpenKeyCounted(BaseKey(relative), path, access_ | ViewFlags(view_), owned);
  lastError_ = rc;
  if (rc != ERROR_SUCCESS) return false;
  // With "Software" current, "App" gives "Software\App" while "\App" gives "App". This has to be
  // worked out before ChangeKey replaces the current key and its path.
  std::wstring newPath = (currentKey_ && relative) ? currentPath_ + L"\\" + path : path;
  ChangeKey(std::move(owned), newPath);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::wstring& key) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  // The masks are tried in turn until one opens the key. The base key cannot shift between
  // attempts, because ChangeKey runs only after a success.
  for (uint32_t mask : {kKeyRead, kKeyReadControlQueryEnum, kKeyQueryValue}) {
    fw::RegKey owned;
    lastError_ = RegOpenKeyCounted(BaseKey(relative), path, mask | ViewFlags(view_), owned);
    if (lastError_ == ERROR_SUCCESS) {
      // The mask that worked stays in access_, so later OpenKey and GetKey calls on this object
      // ask for that access too.
      access_ = mask;
      std::wstring newPath = (currentKey_ && relative) ? currentPath_ + L"\\" + path : path;
      ChangeKey(std::move(owned), newPath);
      return true;
    }
  }
  return false;
}

// The caller owns the returned handle, which is empty when the open fails. Neither the current key
// nor lastError_ changes.
fw::RegKey TRegistry::GetKey(const std::wstring& key) {
  bool relative = IsRelative(key);
  std::wstring path = StripLeadingBackslash(key);
  fw::RegKey opened;
  RegOpenKeyCounted(BaseKey(relative), path, access_ | ViewFlags(view_), opened);
  return opened;
}

bool TRegistry::KeyExists(const std::wstring& key) {
  uint32_t saved = access_;
  // GetKey opens with access_, so the mask is swapped for this one call and put back. A key that
  // cannot be opened with it counts as missing.
  access_ = kKeyReadControlQueryEnum;
  fw::RegKey k = GetKey(key);
  access_ = saved;
  return static_cast<bool>(k);
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
  // Cleared first, so every failure leaves zeros; ListNames relies on that for its count.
  info = TRegKeyInfo{};
  if (!currentKey_) return false;
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
  FILETIME ft{};
  // The name lengths are in characters without the closing NUL, the data length is in bytes.
  if (RegQueryInfoKeyW(currentKey_.Get(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                       &maxValueName, &maxData, nullptr, &ft) != ERROR_SUCCESS)
    return false;
  info.NumSubKeys = subKeys;
  info.MaxSubKeyLen = maxSubKey;
  info.NumValues = values;
  info.MaxValueLen = maxValueName;
  info.MaxDataLen = maxData;
  info.FileTime = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return true;
}

void TRegistry::ListNames(bool keys, std::vector<std::wstring>& list, uint32_t* count) {
  TRegKeyInfo info;
  bool ok = GetKeyInfo(info);
  // With `count` given, only the number is reported: the list is not touched, and a failed query
  // gives 0.
  if (count) {
    *count = keys ? info.NumSubKeys : info.NumValues;
    return;
  }
  list.clear();
  if (!ok) return;
  // The buffer starts at the longest name the key reported.
  std::vector<wchar_t> buffer(std::max<uint32_t>((keys ? info.MaxSubKeyLen : info.MaxValueLen) + 1, 256));
  std::wstring_view name;
  for (DWORD i = 0;; ++i) {
    const LONG rc = keys ? RegEnumKeyCounted(currentKey_.Get(), i, buffer, name)
                         : RegEnumValueCounted(currentKey_.Get(), i, buffer, name);
    // Any error ends the list, normally ERROR_NO_MORE_ITEMS past the last index; the names read
    // before it stay.
    if (rc != ERROR_SUCCESS) break;
    // The name is copied because `name` is only a view of the buffer, which the next call
    // overwrites.
    list.emplace_back(name);
  }
}

void TRegistry::GetKeyNames(std::vector<std::wstring>& list, uint32_t* count) { ListNames(true, list, count); }

void TRegistry::GetValueNames(std::vector<std::wstring>& list, uint32_t* count) { ListNames(false, list, count); }

// Asks for type and size without reading the data. GetDataSize, GetDataType and ValueExists all
// come through here, so even they change lastError_ and, on success, lastReadType_, which
// WriteData uses.
bool TRegistry::GetDataInfo(const std::wstring& name, TRegDataInfo& info) {
  info = TRegDataInfo{};
  if (!currentKey_) return false;
  DWORD type = 0, size = 0;
  lastError_ = RegQueryValueCounted(currentKey_.Get(), name, &type, nullptr, &size);
  if (lastError_ != ERROR_SUCCESS) return false;
  lastReadType_ = type;
  info.RegData = RegTypeToDataKind(type);
  info.DataSize = size;
  return true;
}

// An existing but empty value gives 0, a failed query -1.
int64_t TRegistry::GetDataSize(const std::wstring& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? static_cast<int64_t>(info.DataSize) : -1;
}

uint8_t TRegistry::GetDataType(const std::wstring& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : static_cast<uint8_t>(rdkUnknown);
}

// The stored type is not checked: whatever bytes are there are read as little-endian 16-bit units
// up to the first NUL. 41 00 42 00 00 00 gives "AB"; an odd last byte is ignored.
std::wstring TRegistry::ReadString(const std::wstring& name) {
  if (!currentKey_) return {};
  DWORD type = 0;
  std::vector<BYTE> data;
  if (QueryWhole(currentKey_.Get(), name, type, data) != ERROR_SUCCESS) return {};
  std::wstring text;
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
  if (QueryWhole(currentKey_.Get(), name, type, data) != ERROR_SUCCESS) return 0;
  int32_t value = 0;
  // At most four bytes are taken, whatever the type. A shorter value fills the low bytes, so 34 12
  // gives 0x1234; of a longer one only the first four count.
  std::memcpy(&value, data.data(), std::min<size_t>(data.size(), sizeof value));
  return value;
}

// Returns the number of bytes read, or -1 on failure, which includes a buffer that is too small.
// `kind` is set only on success.
int64_t TRegistry::ReadRawData(const std::wstring& name, void* buffer, uint32_t bufSize, uint8_t& kind) {
  if (!currentKey_) return -1;
  DWORD type = 0, size = bufSize;
  if (RegQueryValueCounted(currentKey_.Get(), name, &type, static_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return -1;
  lastReadType_ = type;
  kind = RegTypeToDataKind(type);
  return size;
}

// Keeps the exact type and bytes, with no conversion, so WriteValue can store them back unchanged.
// `value` is left alone on failure.
bool TRegistry::ReadValue(const std::wstring& name, RegValue& value) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!currentKey_) return false;
  lastError_ = QueryWhole(currentKey_.Get(), name, type, data);
  if (lastError_ != ERROR_SUCCESS) return false;
  lastReadType_ = type;
  value.type = type;
  value.data.assign(reinterpret_cast<const char*>(data.data()), data.size());
  return true;
}

int64_t TRegistry::ReadBinaryData(const std::wstring& name, void* buffer, uint32_t bufSize) {
  TRegDataInfo info;
  if (!GetDataInfo(name, info)) return 0;
  if (info.DataSize > bufSize) throw ERegistryException(Insert(L"Invalid data type for '%s'", name));
  uint8_t kind = 0;
  int64_t got = ReadRawData(name, buffer, bufSize, kind);
  // The value passed the size check but may have grown or gone since, so the second read needs its
  // own check.
  if (got < 0) throw ERegistryException(Insert(L"Invalid data type for '%s'", name));
  return got;
}

namespace {
void SetValueOrThrow(HKEY key, const std::wstring& name, uint32_t type, const void* data, size_t size) {
  // The size is checked before the cast to 32 bits, which would otherwise cut 0x100000004 to 4 and
  // store a shortened value. A null key, as when nothing is open, throws as well.
  if (!key || size > 0xFFFFFFFFu ||
      RegSetValueCounted(key, name, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) != ERROR_SUCCESS)
    throw ERegistryException(Insert(L"Failed to set data for '%s'", name));
}
}  // namespace

void TRegistry::WriteData(const std::wstring& name, const void* buffer, uint8_t kind, uint32_t size) {
  // The type last read on this object goes into the choice of the stored type, so reads made
  // between two writes can matter; WriteValue uses the value's own type instead.
  SetValueOrThrow(currentKey_.Get(), name, DataKindToRegType(kind, lastReadType_), buffer, size);
}

void TRegistry::WriteValue(const std::wstring& name, const RegValue& value) {
  SetValueOrThrow(currentKey_.Get(), name, value.type, value.data.data(), value.data.size());
}

void TRegistry::WriteInteger(const std::wstring& name, int32_t value) {
  WriteData(name, &value, rdkInteger, sizeof value);
}

void TRegistry::WriteString(const std::wstring& name, const std::wstring& value) {
  // The closing NUL is stored as part of the data: "AB" is written as (2 + 1) * 2 = 6 bytes.
  WriteData(name, value.c_str(), rdkString, static_cast<uint32_t>((value.size() + 1) * sizeof(wchar_t)));
}

bool TRegistry::ValueExists(const std::wstring& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

// Tries the caller's open key first, and creates the key only when there is none or the write
// fails. `key` is in and out: it ends up holding the created key, so the next value for the same
// place can be written directly.
void SetRegValueCreatingKeyW(uint32_t root, const std::wstring& keyPath, const std::wstring& valueName,
                             uint32_t retryMarker, fw::RegKey& key, uint32_t dataSize, const void* data,
                             uint32_t regType, TRegistry::View view) {
  if (key &&
      RegSetValueCounted(key.Get(), valueName, regType, static_cast<const BYTE*>(data), dataSize) == ERROR_SUCCESS)
    return;
  // The marker means the key has already been created once, so a second failure throws instead of
  // recursing again. A caller that passes it from the start gets a single try.
  if (retryMarker == kSetRegValueRetryMarker)
    throw ERegistryException(Insert(L"Failed to set data for '%s'", valueName));
  std::wstring path = keyPath;
  while (!path.empty() && path[0] == L'\\') path.erase(0, 1);
  fw::RegKey created;
  if (RegCreateKeyCounted(TRegistry::RootHandle(root), path, TRegistry::kKeyWrite | TRegistry::ViewFlags(view),
                          created) != ERROR_SUCCESS)
    throw ERegistryException(Insert(L"Failed to set data for '%s'", valueName));
  // Replaced only after the create succeeded; until then the caller's handle stays as it was.
  key = std::move(created);
  SetRegValueCreatingKeyW(root, keyPath, valueName, kSetRegValueRetryMarker, key, dataSize, data, regType, view);
}

// Converts 8-bit names, and the data of string types, from the code page and passes them to the
// wide version. Data of other types goes through byte for byte.
void SetRegValueCreatingKey(uint32_t root, const std::string& keyPath, const std::string& valueName,
                            uint32_t retryMarker, fw::RegKey& key, uint32_t dataSize, const void* data,
                            uint32_t regType, TRegistry::View view, unsigned codePage) {
  std::string bytes(static_cast<const char*>(data), dataSize);
  if (IsRegStringType(regType)) {
    // The 8-bit data carries its NULs; converting keeps them one per unit.
    std::wstring wide = CodePageToWide(bytes, codePage);
    // The size changes with the conversion: in a single-byte code page "AB" with its NUL is 3
    // bytes and becomes 3 units, 6 bytes. That is why the call below passes bytes.size() and not
    // dataSize.
    bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
  }
  SetRegValueCreatingKeyW(root, CodePageToWide(keyPath, codePage), CodePageToWide(valueName, codePage), retryMarker,
                          key, static_cast<uint32_t>(bytes.size()), bytes.data(), regType, view);
}

}  // namespace shell
