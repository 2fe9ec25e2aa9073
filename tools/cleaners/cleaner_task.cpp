/*
 * Decides whether a category folder may be walked and whether a file, folder or registry key may
 * be removed, and words the reason when it may not or when a removal fails. File and folder paths
 * are made canonical before the deny list judges them. The registry removals do not rest on a
 * success code: they look again after the delete and answer 1 or 0 from what is left.
 */
#include "tools/cleaners/cleaner_task.h"

#include "base/number.h"
#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

// A stopped scan runs the base class with ProgressTotal lowered to ProgressCount, then puts the
// real total back. Stopped at 9000 of 25000, the base class sees 9000 of 9000, and the total is
// 25000 again afterwards.
void TCleanerTask::FinishScan(TProgressProc onProgress) {
  if (!StopRequested) return TBasicScanTask::FinishScan(std::move(onProgress));
  const int64_t total = ProgressTotal;
  ProgressTotal = ProgressCount;  // nothing left to run out
  TBasicScanTask::FinishScan(std::move(onProgress));
  ProgressTotal = total;
}

bool TCleanerTask::JudgeCategoryFolder(const std::wstring& folder, TScopeKind kind, std::wstring& use,
                                       std::vector<TSkippedScope>& skipped) {
  // Cleared first, so a false return leaves `use` empty.
  use.clear();
  if (folder.empty()) return false;
  const TScopeVerdict v = JudgeScope(seams_.Protect, kind, seams_.Fs.ScopePlace(folder));
  if (v.Missing) return false;
  if (!v.Usable()) {
    skipped.push_back({StripTrailingBackslashes(folder, TRootBackslash::Keep), v.Refusal});
    return false;
  }
  use = v.Folder;
  return true;
}

std::wstring RegDataText(uint32_t type, const std::string& data) {
  if (!IsRegStringType(type)) return {};
  std::wstring text = DecodeUtf16LE(data);
  const size_t nul = text.find(L'\0');
  // The bytes 41 00 00 00 42 00 decode to "A", NUL, "B" and are cut to "A".
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

std::wstring RemovalErrorText(uint32_t code) {
  switch (code) {
    case 5: return L"access is denied";
    case 32:
    case 33: return L"it is in use";
    case 145: return L"the folder is not empty";
    case kRegThroughLink: return L"it is reached through a registry link, which is never followed";
    default: return L"it could not be removed (error " + UIntToStr(code) + L")";
  }
}

std::wstring FileRemovalRefusal(const TProtectedTargets& protect, std::wstring_view path, const TActScope& scope) {
  // A relative path becomes empty text instead of being resolved against the current folder, and
  // Refusal judges that text.
  const std::wstring canonical = IsAbsolutePathText(path) ? CanonicalPath(path) : std::wstring();
  return protect.Refusal(canonical, false, scope);
}

std::wstring FolderRemovalRefusal(const TProtectedTargets& protect, std::wstring_view path, const TActScope& scope) {
  const std::wstring canonical = IsAbsolutePathText(path) ? CanonicalPath(path) : std::wstring();
  return protect.Refusal(canonical, true, scope);
}

std::wstring KeyRemovalRefusal(uint32_t root, std::wstring_view path) {
  if (IsProtectedKey(root, path)) return L"it is a protected key: " + RegKeyText(root, path);
  return {};
}

bool RegKeyExists(RegistryStore& registry, uint32_t root, std::wstring_view path) {
  RegStoreKeyPtr key;
  return registry.OpenKey(root, path, key) == kRegOk;
}

namespace {

// A refusal at a registry link says which link it met and where it leads.
std::wstring RegRemovalErrorText(RegistryStore& registry, uint32_t root, std::wstring_view path, long rc) {
  if (rc != kRegThroughLink) return RemovalErrorText(static_cast<uint32_t>(rc));
  return L"it is reached through " + RegLinkMetText(registry.LinkOnPath(root, path)) + L", which is never followed";
}

}  // namespace

uint8_t RemoveRegValue(RegistryStore& registry, uint32_t root, std::wstring_view path, std::wstring_view name,
                       std::wstring& reason) {
  // Opens the key afresh at each call, so the second call sees the state after the delete. `rc`
  // lets the caller tell an absent value from an unreadable one.
  auto present = [&](long& rc) {
    RegStoreKeyPtr key;
    rc = registry.OpenKeyNoLinks(root, path, key, false);
    if (rc != kRegOk) return false;
    uint32_t type = 0;
    std::string data;
    rc = registry.QueryValue(*key, name, type, data);
    return rc == kRegOk;
  };
  long rc = kRegOk;
  if (!present(rc)) {
    // Gone already, with its key or alone; a key that cannot be read keeps
    // its value as far as anyone can tell.
    if (rc == kRegNotFound || rc == kRegKeyDeleted) return 1;
    reason = RegRemovalErrorText(registry, root, path, rc);
    return 0;
  }
  // The value goes through the key opened, as checked, without a link.
  RegStoreKeyPtr key;
  rc = registry.OpenKeyNoLinks(root, path, key, true);
  if (rc == kRegOk) rc = registry.DeleteValue(*key, name);
  long after = kRegOk;
  // Only a definite "not found" or "key deleted" proves the value gone; another read failure does
  // not.
  if (!present(after) && (after == kRegNotFound || after == kRegKeyDeleted)) return 1;
  // A delete that reported success but left the value would otherwise read "error 0", so it is
  // worded as access denied.
  reason = RegRemovalErrorText(registry, root, path, rc == kRegOk ? kRegAccessDenied : rc);
  return 0;
}

uint8_t RemoveRegKey(RegistryStore& registry, uint32_t root, std::wstring_view path, std::wstring& reason) {
  reason = KeyRemovalRefusal(root, path);
  if (!reason.empty()) return 0;
  const long rc = registry.DeleteKeyTree(root, path);
  if (rc == kRegThroughLink) {
    reason = RegRemovalErrorText(registry, root, path, rc);
    return 0;
  }
  // The key's absence decides, so a failed delete still gives 1 when the key is gone.
  if (!RegKeyExists(registry, root, path)) return 1;
  reason = RemovalErrorText(static_cast<uint32_t>(rc == kRegOk ? kRegAccessDenied : rc));
  return 0;
}

// Give it a bare name: "C:\a.b\c" would yield ".b\c". The view points into the caller's text and
// must not outlive it.
std::wstring_view FileExtension(std::wstring_view name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot);
}

std::wstring WithBackslash(std::wstring folder) {
  if (folder.empty() || folder.back() != L'\\') folder.push_back(L'\\');
  return folder;
}

}  // namespace tools
