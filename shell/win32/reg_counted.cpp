#include "shell/win32/reg_counted.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <winternl.h>

#include "base/text.h"
#include "framework/late_bound.h"
#include "shell/registry/reg_system_links.h"
#include "shell/win32/registry.h"
using namespace base;

namespace shell {

namespace {

constexpr ULONG kObjCaseInsensitive = 0x40;
constexpr ULONG kObjOpenLink = 0x100;
constexpr ULONG kKeyValuePartialInformation = 2;
// Type, data length and title index before the data.
constexpr ULONG kPartialHeader = 12;
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005L);
constexpr NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);
constexpr REGSAM kViewFlags = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// The counted-string calls of ntdll (the framework's table), used only
// when all of them are there.
bool NtReady(const fw::LateBoundFunctions& nt) {
  return nt.NtOpenKey && nt.NtCreateKey && nt.NtQueryValueKey && nt.NtSetValueKey && nt.RtlNtStatusToDosError;
}

LONG NtError(const fw::LateBoundFunctions& nt, NTSTATUS status) {
  return status == 0 ? ERROR_SUCCESS : static_cast<LONG>(nt.RtlNtStatusToDosError(status));
}

// A counted string of the name; false when it is too long for one.
bool Counted(std::wstring_view name, UNICODE_STRING& us) {
  if (name.size() > 0x7FFF) return false;
  us.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  us.MaximumLength = us.Length;
  us.Buffer = const_cast<wchar_t*>(name.data());
  return true;
}

OBJECT_ATTRIBUTES Attributes(HKEY parent, UNICODE_STRING* name, ULONG extra) {
  OBJECT_ATTRIBUTES attr{};
  attr.Length = sizeof attr;
  attr.RootDirectory = parent;
  attr.ObjectName = name;
  attr.Attributes = kObjCaseInsensitive | extra;
  return attr;
}

// Where the first name holding a NUL begins: the path before it (without
// its backslash) is plain text for the Win32 functions.
size_t FirstNulName(std::wstring_view path) {
  const size_t nul = path.find(L'\0');
  if (nul == std::wstring_view::npos) return std::wstring_view::npos;
  const size_t slash = path.rfind(L'\\', nul);
  return slash == std::wstring_view::npos ? 0 : slash + 1;
}

std::wstring_view Prefix(std::wstring_view path, size_t at) {
  return at == 0 ? std::wstring_view() : path.substr(0, at - 1);
}

}  // namespace

LONG RegOpenKeyCounted(HKEY base, std::wstring_view path, REGSAM access, fw::RegKey& key, bool openLink) {
  key.Reset();
  const DWORD options = openLink ? REG_OPTION_OPEN_LINK : 0;
  const size_t at = FirstNulName(path);
  if (at == std::wstring_view::npos) {
    HKEY opened = nullptr;
    const LONG rc = RegOpenKeyExW(base, std::wstring(path).c_str(), options, access, &opened);
    if (rc == ERROR_SUCCESS) key.Reset(opened);
    return rc;
  }
  const fw::LateBoundFunctions& nt = fw::LateBound();
  if (!NtReady(nt)) return ERROR_CALL_NOT_IMPLEMENTED;
  // The plain part is only the place the rest is opened from: it needs no
  // access of its own, only the caller's view.
  fw::RegKey parent;
  LONG rc = RegOpenKeyCounted(base, Prefix(path, at), MAXIMUM_ALLOWED | (access & kViewFlags), parent);
  if (rc != ERROR_SUCCESS) return rc;
  UNICODE_STRING us;
  if (!Counted(path.substr(at), us)) return ERROR_INVALID_PARAMETER;
  OBJECT_ATTRIBUTES attr = Attributes(parent.Get(), &us, openLink ? kObjOpenLink : 0);
  HANDLE opened = nullptr;
  // The views were chosen when the plain part was opened.
  rc = NtError(nt, nt.NtOpenKey(&opened, access & ~kViewFlags, &attr));
  if (rc == ERROR_SUCCESS) key.Reset(static_cast<HKEY>(opened));
  return rc;
}

LONG RegCreateKeyCounted(HKEY base, std::wstring_view path, REGSAM access, fw::RegKey& key, DWORD* disposition) {
  key.Reset();
  const size_t at = FirstNulName(path);
  if (at == std::wstring_view::npos) {
    HKEY created = nullptr;
    DWORD how = 0;
    const LONG rc = RegCreateKeyExW(base, std::wstring(path).c_str(), 0, nullptr, 0, access, nullptr, &created, &how);
    if (rc == ERROR_SUCCESS) {
      key.Reset(created);
      if (disposition) *disposition = how;
    }
    return rc;
  }
  const fw::LateBoundFunctions& nt = fw::LateBound();
  if (!NtReady(nt)) return ERROR_CALL_NOT_IMPLEMENTED;
  fw::RegKey atKey;
  DWORD how = REG_OPENED_EXISTING_KEY;
  LONG rc = RegCreateKeyCounted(base, Prefix(path, at), access, atKey, &how);
  if (rc != ERROR_SUCCESS) return rc;
  // The kernel creates one name at a time.
  std::wstring_view rest = path.substr(at);
  while (true) {
    const size_t slash = rest.find(L'\\');
    const std::wstring_view name = rest.substr(0, slash);
    if (!name.empty()) {
      UNICODE_STRING us;
      if (!Counted(name, us)) return ERROR_INVALID_PARAMETER;
      OBJECT_ATTRIBUTES attr = Attributes(atKey.Get(), &us, 0);
      HANDLE created = nullptr;
      ULONG nameHow = 0;
      rc = NtError(nt, nt.NtCreateKey(&created, access & ~kViewFlags, &attr, 0, nullptr, 0, &nameHow));
      if (rc != ERROR_SUCCESS) return rc;
      atKey.Reset(static_cast<HKEY>(created));
      how = nameHow;
    }
    if (slash == std::wstring_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  key = std::move(atKey);
  if (disposition) *disposition = how;
  return ERROR_SUCCESS;
}

LONG RegQueryValueCounted(HKEY key, std::wstring_view name, DWORD* type, BYTE* data, DWORD* size) {
  if (!RegNameHoldsNul(name)) return RegQueryValueExW(key, std::wstring(name).c_str(), nullptr, type, data, size);
  const fw::LateBoundFunctions& nt = fw::LateBound();
  if (!NtReady(nt)) return ERROR_CALL_NOT_IMPLEMENTED;
  UNICODE_STRING us;
  if (!Counted(name, us)) return ERROR_INVALID_PARAMETER;
  const DWORD room = data && size ? *size : 0;
  std::vector<BYTE> buffer(kPartialHeader + room);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG got = 0;
    const NTSTATUS st = nt.NtQueryValueKey(key, &us, kKeyValuePartialInformation, buffer.data(),
                                           static_cast<ULONG>(buffer.size()), &got);
    const bool small = st == kStatusBufferOverflow || st == kStatusBufferTooSmall;
    if (st != 0 && !small) return NtError(nt, st);
    if (small && got > buffer.size() && (!data || got <= kPartialHeader + room)) {
      // The header did not fit, or only the size is asked: ask again whole.
      buffer.resize(got);
      continue;
    }
    DWORD valueType = 0, length = 0;
    memcpy(&valueType, buffer.data() + 4, sizeof valueType);
    memcpy(&length, buffer.data() + 8, sizeof length);
    if (type) *type = valueType;
    if (small && data) {
      if (size) *size = length;
      return ERROR_MORE_DATA;
    }
    if (data && length) memcpy(data, buffer.data() + kPartialHeader, length);
    if (size) *size = length;
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

LONG RegSetValueCounted(HKEY key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size) {
  if (!RegNameHoldsNul(name)) return RegSetValueExW(key, std::wstring(name).c_str(), 0, type, data, size);
  const fw::LateBoundFunctions& nt = fw::LateBound();
  if (!NtReady(nt)) return ERROR_CALL_NOT_IMPLEMENTED;
  UNICODE_STRING us;
  if (!Counted(name, us)) return ERROR_INVALID_PARAMETER;
  return NtError(nt, nt.NtSetValueKey(key, &us, 0, type, const_cast<BYTE*>(data), size));
}

bool RegKeyIsLink(HKEY key) {
  DWORD type = 0, size = 0;
  const LONG rc = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, &size);
  return (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && type == REG_LINK;
}

std::wstring RegKernelName(HKEY key) {
  const auto query = fw::LateBound().NtQueryKey;
  if (!query || !key) return {};
  std::vector<BYTE> info(4096);
  ULONG got = 0;
  if (query(key, 3 /* KeyNameInformation */, info.data(), static_cast<ULONG>(info.size()), &got) != 0) return {};
  ULONG length = 0;
  memcpy(&length, info.data(), sizeof length);
  if (length > info.size() - sizeof length) return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(info.data() + sizeof length), length / sizeof(wchar_t));
}

namespace {

std::wstring LinkTargetOf(HKEY link) {
  std::vector<BYTE> data(4096);
  DWORD type = 0, size = static_cast<DWORD>(data.size());
  if (RegQueryValueExW(link, L"SymbolicLinkValue", nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
      type != REG_LINK)
    return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
}

// The control set HKLM\SYSTEM\Select names "Current"; 0 when unread.
uint32_t CurrentControlSet() {
  HKEY select = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\Select", 0, KEY_QUERY_VALUE, &select) != ERROR_SUCCESS) return 0;
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG rc = RegQueryValueExW(select, L"Current", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(select);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : 0;
}

std::vector<std::wstring_view> PathNames(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find(L'\\', at);
    if (slash == std::wstring_view::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

std::wstring Joined(const std::vector<std::wstring_view>& names) {
  std::wstring path;
  for (std::wstring_view name : names) {
    if (!path.empty()) path += L'\\';
    path += name;
  }
  return path;
}

}  // namespace

bool RegIsSystemLink(HKEY link) {
  // Judged by the registry's own names of the link and of where it leads,
  // not by the path that reached it.
  return IsSystemRegLink(RegKernelName(link), LinkTargetOf(link), CurrentControlSet());
}

RegLinkMet RegLinkMetAt(uint32_t root, std::wstring_view path, HKEY link) {
  std::wstring target = LinkTargetOf(link);
  while (!target.empty() && target.back() == L'\0') target.pop_back();
  return {RegKeyText(root, path), target.empty() ? std::wstring() : RegKernelNameText(target)};
}

namespace {

// The registry itself gives up on a chain of links this long.
constexpr int kMaxLinkHops = 16;

LONG OpenNoLinks(uint32_t root, std::wstring_view path, REGSAM access, fw::RegKey& key, RegLinkMet* met, int hops) {
  key.Reset();
  const HKEY base = TRegistry::RootHandle(root);
  if (!base) return ERROR_INVALID_HANDLE;
  const std::vector<std::wstring_view> parts = PathNames(path);
  if (parts.empty()) return RegOpenKeyCounted(base, L"", access, key);
  const REGSAM view = access & kViewFlags;
  fw::RegKey at;
  std::vector<std::wstring_view> walked;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // Every key is read for its link value; the last one also as asked.
    const REGSAM want = (last ? access : view) | KEY_QUERY_VALUE;
    fw::RegKey next;
    LONG rc = RegOpenKeyCounted(at ? at.Get() : base, parts[i], want, next, true);
    if (rc != ERROR_SUCCESS) return rc;
    walked.push_back(parts[i]);
    if (RegKeyIsLink(next.Get())) {
      uint32_t targetRoot = 0;
      std::wstring targetPath;
      if (!RegIsSystemLink(next.Get()) || hops >= kMaxLinkHops ||
          !RegKernelNamePlace(LinkTargetOf(next.Get()), targetRoot, targetPath)) {
        if (met) *met = RegLinkMetAt(root, Joined(walked), next.Get());
        return kRegErrorThroughLink;
      }
      // Where a link of the system's leads is walked the same way, a key at
      // a time from its root: opened through the link, a link made at the
      // place it names (or on the way there) would be followed on unseen.
      // The registry's own name is no view's: it is opened unredirected.
      rc = OpenNoLinks(targetRoot, targetPath, (want & ~kViewFlags) | KEY_WOW64_64KEY, next, met, hops + 1);
      if (rc != ERROR_SUCCESS) return rc;
    }
    at = std::move(next);
  }
  key = std::move(at);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyNoLinks(uint32_t root, std::wstring_view path, REGSAM access, fw::RegKey& key, RegLinkMet* met) {
  if (met) *met = {};
  return OpenNoLinks(root, path, access, key, met, 0);
}

namespace {

// Value names go up to 16,383 characters and key names to 255: a buffer
// this long that is still too small is not told so by a name.
constexpr size_t kMaxEnumName = 65536;
constexpr int kEnumAttempts = 16;

LONG EnumCounted(HKEY key, DWORD index, bool keys, std::vector<wchar_t>& buffer, std::wstring_view& name, DWORD* type,
                 std::vector<BYTE>* data, DWORD* size) {
  name = {};
  if (buffer.size() < 256) buffer.resize(256);
  // With no buffer for the data the call would only tell its size.
  if (data && data->empty()) data->resize(256);
  for (int attempt = 0; attempt < kEnumAttempts; ++attempt) {
    DWORD len = static_cast<DWORD>(std::min(buffer.size(), kMaxEnumName));
    DWORD bytes = data ? static_cast<DWORD>(data->size()) : 0;
    DWORD t = 0;
    const LONG rc = keys ? RegEnumKeyExW(key, index, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr)
                         : RegEnumValueW(key, index, buffer.data(), &len, nullptr, data ? &t : nullptr,
                                         data ? data->data() : nullptr, data ? &bytes : nullptr);
    if (rc == ERROR_MORE_DATA) {
      // Either the name or the data did not fit; the data's size is told.
      if (data && bytes > data->size()) {
        data->resize(bytes);
      } else if (buffer.size() < kMaxEnumName) {
        buffer.resize(std::min(buffer.size() * 2, kMaxEnumName));
      } else if (data) {
        data->resize(data->size() * 2 + 256);
      } else {
        return rc;
      }
      continue;
    }
    if (rc == ERROR_SUCCESS) {
      name = std::wstring_view(buffer.data(), len);
      if (type) *type = t;
      if (size) *size = bytes;
    }
    return rc;
  }
  return ERROR_MORE_DATA;
}

}  // namespace

LONG RegEnumKeyCounted(HKEY key, DWORD index, std::vector<wchar_t>& buffer, std::wstring_view& name) {
  return EnumCounted(key, index, true, buffer, name, nullptr, nullptr, nullptr);
}

LONG RegEnumValueCounted(HKEY key, DWORD index, std::vector<wchar_t>& buffer, std::wstring_view& name) {
  return EnumCounted(key, index, false, buffer, name, nullptr, nullptr, nullptr);
}

LONG RegEnumValueCounted(HKEY key, DWORD index, std::vector<wchar_t>& buffer, std::wstring_view& name, DWORD& type,
                         std::vector<BYTE>& data, DWORD& size) {
  return EnumCounted(key, index, false, buffer, name, &type, &data, &size);
}

}  // namespace shell
