/*
 * Refuses a .reg backup when a link stands in its way, and words the reason. RegBackupLinkRefusal
 * opens the line's key through OpenRegBackupKey; a kRegThroughLink result becomes a sentence about
 * the link met, and an opened key is searched downwards when the whole key was asked for. An empty
 * string means that no link was found.
 */
#include "shell/registry/reg_backup_links.h"

#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
using namespace base;

namespace shell {

long OpenRegBackupKey(RegistryStore& store, uint32_t root, std::wstring_view path, RegStoreKeyPtr& key) {
  key.reset();
  path = RegKeyTrimmed(path);
  if (path.empty()) return store.OpenKeyNoLinks(root, path, key, false);
  RegStoreKeyPtr parent;
  // The last name is left out here and opened by a walk below, which hands back a link as itself
  // for IsLink to recognise.
  long rc = store.OpenKeyNoLinks(root, RegKeyParent(path), parent, false);
  if (rc != kRegOk) return rc;
  rc = store.OpenWalkedSubKey(*parent, RegKeyLastName(path), key);
  if (rc == kRegOk && store.IsLink(*key)) {
    key.reset();
    return kRegThroughLink;
  }
  return rc;
}

std::wstring RegBackupLinkRefusal(RegistryStore& store, uint32_t root, std::wstring_view path, bool wholeKey) {
  const std::wstring text = RegKeyText(root, path);
  RegStoreKeyPtr top;
  const long rc = OpenRegBackupKey(store, root, path, top);
  if (rc == kRegThroughLink) {
    const RegLinkMet met = store.LinkOnPath(root, path);
    std::wstring to = met.target.empty() ? std::wstring() : L" (to " + met.target + L")";
    if (met.Empty()) return text + L" is a registry link or lies behind one, which a .reg backup cannot hold";
    // The link's own name tells the two cases apart: equal to the line's key, the key is the link;
    // otherwise the link is on the way.
    if (AsciiSameText(met.link, text)) return text + L" is a registry link" + to + L", which a .reg backup cannot hold";
    return text + L" lies behind " + RegLinkMetText(met) + L", which a .reg backup cannot hold";
  }
  if (rc != kRegOk || !top || !wholeKey) return {};
  // Every key below, each opened as itself (never through a link, so no
  // walk comes round), depth first with a stack of its own instead of
  // recursion: at most one open key a level.
  struct Level {
    RegStoreKeyPtr key;
    std::wstring text;
    std::vector<std::wstring> names;
    size_t next = 0;
  };
  std::vector<Level> stack;
  auto push = [&](RegStoreKeyPtr key, std::wstring keyText) {
    // The names are read before `key` is moved into the level.
    std::vector<std::wstring> names = RegSubKeyNames(store, *key);
    stack.push_back({std::move(key), std::move(keyText), std::move(names), 0});
  };
  push(std::move(top), text);
  while (!stack.empty()) {
    Level& level = stack.back();
    // A level leaves when its names are used up, or at once when it reaches the depth limit.
    if (level.next == level.names.size() || stack.size() >= kRegMaxKeyDepth) {
      stack.pop_back();
      continue;
    }
    const std::wstring& name = level.names[level.next++];
    RegStoreKeyPtr sub;
    if (store.OpenWalkedSubKey(*level.key, name, sub) != kRegOk || !sub) continue;
    std::wstring subText = level.text + L"\\" + name;
    if (store.IsLink(*sub))
      return L"the key " + subText + L" below " + text + L" is a registry link, which a .reg backup cannot hold";
    // The push may reallocate the stack, so `level` and `name` must not be used after it.
    push(std::move(sub), std::move(subText));
  }
  return {};
}

}  // namespace shell
