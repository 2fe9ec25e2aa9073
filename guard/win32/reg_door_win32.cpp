#include "guard/win32/reg_door_win32.h"

#include <string>
#include <vector>
#include <winternl.h>

#include "base/reg_vocabulary.h"
#include "framework/late_bound.h"
#include "guard/door.h"
#include "shell/registry/registry_store.h"
#include "shell/win32/reg_counted.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

// ntdll's deletes by handle (the framework's table): a value whose name
// holds a NUL has no Win32 call, and a key opened as a link is deleted
// through its handle.
bool NtReady(const fw::LateBoundFunctions& nt) {
  return nt.NtDeleteValueKey && nt.NtDeleteKey && nt.RtlNtStatusToDosError;
}

LONG NtError(const fw::LateBoundFunctions& nt, NTSTATUS status) {
  return status == 0 ? ERROR_SUCCESS : static_cast<LONG>(nt.RtlNtStatusToDosError(status));
}

LONG DeleteValueOf(HKEY key, std::wstring_view name) {
  if (!RegNameHoldsNul(name)) return RegDeleteValueW(key, std::wstring(name).c_str());
  const fw::LateBoundFunctions& nt = fw::LateBound();
  if (!NtReady(nt)) return ERROR_CALL_NOT_IMPLEMENTED;
  if (name.size() > 0x7FFF) return ERROR_INVALID_PARAMETER;
  UNICODE_STRING us;
  us.Length = us.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  us.Buffer = const_cast<wchar_t*>(name.data());
  return NtError(nt, nt.NtDeleteValueKey(key, &us));
}

// The key `key` was opened as (with DELETE, its subkeys gone): a link
// opened as a link goes itself, not what it names.
LONG DeleteOpenKey(HKEY key) {
  const fw::LateBoundFunctions& nt = fw::LateBound();
  if (!NtReady(nt)) return ERROR_CALL_NOT_IMPLEMENTED;
  if (!key || fw::IsPredefinedKey(key)) return ERROR_INVALID_HANDLE;
  return NtError(nt, nt.NtDeleteKey(key));
}

bool Missing(LONG rc) { return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND || rc == ERROR_KEY_DELETED; }

std::wstring ErrorText(LONG rc) { return L"system error " + std::to_wstring(static_cast<unsigned long>(rc)); }

TDoorResult Refused(std::wstring why, LONG code = ERROR_ACCESS_DENIED) {
  TDoorResult r = DoorRefused(std::move(why));
  r.Error = static_cast<uint32_t>(code);
  return r;
}

// Names the link: the user sees which key leads elsewhere, and where.
TDoorResult ThroughLink(const RegLinkMet& met) {
  return Refused(RegLinkMetText(met) + L" is on the way: a registry link is never followed", kRegErrorThroughLink);
}

TDoorResult Named(TDoorResult r, std::wstring subject, HKEY judged = nullptr) {
  r.Subject = std::move(subject);
  if (judged && r.FinalPath.empty()) r.FinalPath = RegKernelName(judged);
  return r;
}

// Deletes the tree whose top `top` is, opened as itself: every key below it
// opened by its own counted name and as itself (a link goes as the link,
// never followed), each deleted through the handle it was opened with once
// its subkeys are gone. The walk keeps its own stack, bounded by the
// registry's own depth, so a deep tree costs no call stack. The result is
// the top's delete.
LONG DeleteTree(fw::RegKey top, REGSAM access) {
  struct Level {
    fw::RegKey key;
    DWORD next = 0;  // subkeys still to visit, counted down
  };
  std::vector<Level> stack;
  std::vector<wchar_t> name(256);
  auto push = [&](fw::RegKey opened) {
    Level level{std::move(opened), 0};
    DWORD subKeys = 0, maxSubKey = 0;
    if (RegQueryInfoKeyW(level.key.Get(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      level.next = subKeys;
      if (name.size() < maxSubKey + 2) name.resize(maxSubKey + 2);
    }
    stack.push_back(std::move(level));
  };
  push(std::move(top));
  LONG topResult = ERROR_SUCCESS;
  while (!stack.empty()) {
    Level& at = stack.back();
    if (at.next > 0 && stack.size() < kRegMaxKeyDepth) {
      --at.next;
      std::wstring_view childName;
      if (RegEnumKeyCounted(at.key.Get(), at.next, name, childName) != ERROR_SUCCESS) continue;
      fw::RegKey child;
      if (RegOpenKeyCounted(at.key.Get(), childName, access, child, true) == ERROR_SUCCESS) push(std::move(child));
      continue;
    }
    const LONG rc = DeleteOpenKey(at.key.Get());
    if (stack.size() == 1) topResult = rc;
    stack.pop_back();
  }
  return topResult;
}

}  // namespace

TDoorResult TRegistryDoor::DeleteValue(uint32_t root, std::wstring_view path, std::wstring_view name) {
  path = RegDoorTrimmed(path);
  std::wstring subject = RegDoorSubject(root, path, name);
  if (std::wstring why = RegDoorRefusal(root, path, TRegDoorAct::DeleteValue); !why.empty())
    return Named(Refused(std::move(why)), std::move(subject));
  const REGSAM view = TRegistry::ViewFlags(view_);
  fw::RegKey key;
  RegLinkMet met;
  const LONG opened = RegOpenKeyNoLinks(root, path, KEY_QUERY_VALUE | KEY_SET_VALUE | view, key, &met);
  if (opened == kRegErrorThroughLink) return Named(ThroughLink(met), std::move(subject));
  if (Missing(opened)) return Named(DoorMissing(), std::move(subject));
  if (opened != ERROR_SUCCESS)
    return Named(DoorFailed(static_cast<uint32_t>(opened), L"the key cannot be opened: " + ErrorText(opened)),
                 std::move(subject));
  if (std::wstring why = RegDoorKernelRefusal(RegKernelName(key.Get()), TRegDoorAct::DeleteValue); !why.empty())
    return Named(Refused(std::move(why)), std::move(subject), key.Get());
  DWORD type = 0, size = 0;
  const LONG before = RegQueryValueCounted(key.Get(), name, &type, nullptr, &size);
  if (Missing(before)) return Named(DoorMissing(), std::move(subject), key.Get());
  const LONG rc = DeleteValueOf(key.Get(), name);
  const LONG after = RegQueryValueCounted(key.Get(), name, &type, nullptr, &size);
  if (Missing(after)) return Named(DoorDone(), std::move(subject), key.Get());
  const LONG error = rc != ERROR_SUCCESS ? rc : ERROR_ACCESS_DENIED;
  return Named(DoorFailed(static_cast<uint32_t>(error), L"the value cannot be deleted: " + ErrorText(error)),
               std::move(subject), key.Get());
}

TDoorResult TRegistryDoor::DeleteKey(uint32_t root, std::wstring_view path) {
  path = RegDoorTrimmed(path);
  std::wstring subject = RegDoorSubject(root, path);
  if (std::wstring why = RegDoorRefusal(root, path, TRegDoorAct::DeleteKey); !why.empty())
    return Named(Refused(std::move(why)), std::move(subject));
  const REGSAM view = TRegistry::ViewFlags(view_);
  // The key is opened from its parent, itself opened without a link on the
  // way, by its own name and as itself.
  const std::wstring_view parentPath = RegKeyParent(path);
  const std::wstring_view last = RegKeyLastName(path);
  fw::RegKey parent;
  RegLinkMet met;
  const LONG parentRc =
      RegOpenKeyNoLinks(root, parentPath, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view, parent, &met);
  if (parentRc == kRegErrorThroughLink) return Named(ThroughLink(met), std::move(subject));
  if (Missing(parentRc)) return Named(DoorMissing(), std::move(subject));
  if (parentRc != ERROR_SUCCESS)
    return Named(DoorFailed(static_cast<uint32_t>(parentRc), L"the key above cannot be opened: " + ErrorText(parentRc)),
                 std::move(subject));
  const REGSAM access = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE | view;
  fw::RegKey key;
  const LONG opened = RegOpenKeyCounted(parent.Get(), last, access, key, true);
  if (Missing(opened)) return Named(DoorMissing(), std::move(subject));
  if (opened != ERROR_SUCCESS)
    return Named(DoorFailed(static_cast<uint32_t>(opened), L"the key cannot be opened: " + ErrorText(opened)),
                 std::move(subject));
  const bool link = RegKeyIsLink(key.Get());
  if (link && RegIsSystemLink(key.Get()))
    return Named(Refused(L"it is a registry link the system keeps"), std::move(subject), key.Get());
  // Opened as itself, the key's own name is the link's, never its target's.
  std::wstring judged = RegKernelName(key.Get());
  if (std::wstring why = RegDoorKernelRefusal(judged, TRegDoorAct::DeleteKey); !why.empty()) {
    TDoorResult r = Refused(std::move(why));
    r.FinalPath = std::move(judged);
    return Named(std::move(r), std::move(subject));
  }
  const LONG rc = link ? DeleteOpenKey(key.Get()) : DeleteTree(std::move(key), access);
  key.Reset();
  fw::RegKey probe;
  const LONG still = RegOpenKeyCounted(parent.Get(), last, KEY_QUERY_VALUE | view, probe, true);
  TDoorResult r;
  if (Missing(still)) {
    r = DoorDone(std::move(judged));
  } else {
    const LONG error = rc != ERROR_SUCCESS ? rc : ERROR_ACCESS_DENIED;
    r = DoorFailed(static_cast<uint32_t>(error), L"the key, or a key below it, cannot be deleted: " + ErrorText(error),
                   std::move(judged));
  }
  return Named(std::move(r), std::move(subject));
}

long RegDoorCode(const TDoorResult& result) {
  switch (result.Outcome) {
    case TDoorOutcome::Done: return kRegOk;
    case TDoorOutcome::NotFound: return kRegNotFound;
    case TDoorOutcome::Refused:
      return result.Error == static_cast<uint32_t>(kRegErrorThroughLink) ? kRegThroughLink : kRegAccessDenied;
    default: return result.Error != 0 ? static_cast<long>(result.Error) : kRegAccessDenied;
  }
}

long TRegistryDoorStore::DeleteValue(RegStoreKey& key, std::wstring_view name) {
  uint32_t root = 0;
  std::wstring path;
  if (!PlaceOf(key, root, path)) return ERROR_INVALID_HANDLE;
  return RegDoorCode(TRegistryDoor(GetView()).DeleteValue(root, path, name));
}

long TRegistryDoorStore::DeleteKeyTree(uint32_t root, std::wstring_view path) {
  return RegDoorCode(TRegistryDoor(GetView()).DeleteKey(root, path));
}

}  // namespace guard
