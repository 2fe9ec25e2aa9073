/*
 * Deletes planned registry keys and values, and judges each line by looking again afterwards
 * rather than by the delete's return code. The optional export runs once for the whole list before
 * the first delete. After that the lines are handled in order and independently, so one that stays
 * does not stop the next.
 */
#include "uninstall/remove/registry_removal.h"
using namespace base;
using namespace shell;

namespace uninstall {

namespace {

std::wstring LineText(const TRemovalRegLine& line) {
  std::wstring text = RegKeyText(line.Root, line.Key);
  if (!line.IsKey) text += L"\\" + line.ValueName;
  return text;
}

bool KeyExists(RegistryStore& registry, const TRemovalRegLine& line) {
  RegStoreKeyPtr key;
  return registry.OpenKey(line.Root, line.Key, key) == kRegOk;
}

bool ValueExists(RegistryStore& registry, const TRemovalRegLine& line) {
  RegStoreKeyPtr key;
  if (registry.OpenKey(line.Root, line.Key, key) != kRegOk) return false;
  uint32_t type = 0;
  std::string data;
  return registry.QueryValue(*key, line.ValueName, type, data) == kRegOk;
}

}  // namespace

TRegistryRemoval RemoveRegistryLines(RegistryStore& registry, const std::vector<TRemovalRegLine>& lines,
                                     const std::function<bool(const std::vector<TRemovalRegLine>&)>& exportLines) {
  TRegistryRemoval result;
  if (lines.empty()) return result;
  if (exportLines && !exportLines(lines)) {
    result.ExportFailed = true;
    for (const auto& line : lines) result.Kept.push_back({LineText(line), L"registry backup failed"});
    return result;
  }
  // A line whose key or value is already absent counts as removed, as does a repeated line: the
  // same value listed twice adds 2 to Removed.
  for (const auto& line : lines) {
    bool gone;
    long rc = kRegOk;
    if (line.IsKey) {
      if (KeyExists(registry, line)) rc = registry.DeleteKeyTree(line.Root, line.Key);
      // A delete stopped by a link is never counted as gone, whatever the second look finds.
      gone = rc != kRegThroughLink && !KeyExists(registry, line);
    } else {
      if (ValueExists(registry, line)) {
        // Opened as checked, never through a registry link: a link would
        // take the value of the key it names.
        RegStoreKeyPtr key;
        rc = registry.OpenKeyNoLinks(line.Root, line.Key, key, true);
        // The result is not read here; the ValueExists call below decides whether the value went.
        if (rc == kRegOk) registry.DeleteValue(*key, line.ValueName);
      }
      gone = rc != kRegThroughLink && !ValueExists(registry, line);
    }
    if (gone) {
      ++result.Removed;
    } else {
      // Only the link case gets a specific reason; other failures share one text.
      result.Kept.push_back(
          {LineText(line), rc == kRegThroughLink
                               ? L"reached through " + RegLinkMetText(registry.LinkOnPath(line.Root, line.Key))
                               : L"could not be deleted"});
    }
  }
  return result;
}

}  // namespace uninstall
