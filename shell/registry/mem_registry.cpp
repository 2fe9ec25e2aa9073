/*
 * Implements the registry as trees of nodes in memory, one tree per root. Paths are resolved by
 * Walk, which also handles links, and an opened node is handed out in a MemKey that shares its
 * ownership. Value and enumeration calls get the node back through Live. Deleting marks a subtree
 * before detaching it, so keys still open on it report kRegKeyDeleted instead of dangling. Keys
 * and values stay sorted by CompareRegNames, because lookups are binary searches; insertions
 * therefore go where LowerBound points.
 */
#include "shell/registry/mem_registry.h"

#include <algorithm>

#include "base/reg_vocabulary.h"
#include "shell/registry/reg_text_importer.h"
using namespace base;

namespace shell {

namespace {

using Node = MemRegistry::Node;

class MemKey : public RegStoreKey {
 public:
  explicit MemKey(std::shared_ptr<Node> node) : node(std::move(node)) {}
  std::shared_ptr<Node> node;
};

// Gives null for a key of another store's class as well as for a deleted node, so callers report
// both as kRegKeyDeleted. The pointer is borrowed from the key and lasts no longer than it.
Node* Live(RegStoreKey& key) {
  auto* k = dynamic_cast<MemKey*>(&key);
  if (!k || !k->node || k->node->deleted) return nullptr;
  return k->node.get();
}

// Finds the first item not ordered before `name`, which need not be a match: among A and C, a
// search for B gives C. Callers must check for the end and compare the name; the same position is
// where a missing item belongs.
template <class Vec, class Getter>
auto LowerBound(Vec& v, std::wstring_view name, Getter get) {
  return std::lower_bound(v.begin(), v.end(), name,
                          [&](const auto& item, std::wstring_view n) { return CompareRegNames(get(item), n) < 0; });
}

const std::wstring& KeyName(const std::shared_ptr<Node>& n) { return n->name; }
const std::wstring& ValueName(const MemRegistry::Value& v) { return v.name; }

// Marks descendants too, since a key may be open anywhere below `top`. The explicit stack keeps a
// deep tree from using up the call stack.
void MarkDeleted(Node& top) {
  std::vector<Node*> pending{&top};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    node->deleted = true;
    for (auto& k : node->keys) pending.push_back(k.get());
  }
}

}  // namespace

// Takes the subtree apart in a loop, because the default destruction would recurse once per level.
// A node held only by `pending` gives up its children first, so its own destructor finds nothing
// left to do.
MemRegistry::Node::~Node() {
  std::vector<std::shared_ptr<Node>> pending = std::move(keys);
  while (!pending.empty()) {
    std::shared_ptr<Node> node = std::move(pending.back());
    pending.pop_back();
    // A node an open key still holds goes later, with its subtree.
    if (node.use_count() == 1) {
      for (auto& k : node->keys) pending.push_back(std::move(k));
      node->keys.clear();
    }
  }
}

MemRegistry::MemRegistry() {
  // Each root gets a separate tree. A key written under one root does not appear under another,
  // even where KernelRoot places one name inside the other, unless a link joins them.
  for (auto& r : roots_) r = std::make_shared<Node>();
}

std::shared_ptr<Node> MemRegistry::Root(uint32_t root) const {
  switch (root) {
    case kRegRootClassesRoot: return roots_[0];
    case kRegRootCurrentUser: return roots_[1];
    case kRegRootLocalMachine: return roots_[2];
    case kRegRootUsers: return roots_[3];
    case kRegRootCurrentConfig: return roots_[4];
    default: return nullptr;
  }
}

namespace {

// The registry's own name of a root, as the real registry names the key a
// root's handle opens.
std::wstring KernelRoot(uint32_t root) {
  switch (root) {
    case kRegRootLocalMachine: return L"\\REGISTRY\\MACHINE";
    case kRegRootUsers: return L"\\REGISTRY\\USER";
    case kRegRootCurrentUser: return std::wstring(L"\\REGISTRY\\USER\\") + MemRegistry::kCurrentUser;
    case kRegRootClassesRoot: return L"\\REGISTRY\\MACHINE\\Software\\Classes";
    case kRegRootCurrentConfig: return L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";
    default: return {};
  }
}

std::wstring KernelName(uint32_t root, std::wstring_view path) {
  std::wstring name = KernelRoot(root);
  if (!path.empty()) name += L"\\" + std::wstring(path);
  return name;
}

// Counts non-empty names only, matching how Walk skips empty segments: "A\\B\" with a doubled
// backslash in the middle counts as 2.
size_t NameCount(std::wstring_view path) {
  size_t n = 0;
  for (size_t at = 0; at < path.size();) {
    size_t slash = path.find(L'\\', at);
    if (slash == std::wstring_view::npos) slash = path.size();
    n += slash > at;
    at = slash + 1;
  }
  return n;
}

// The first `count` names of `path`, empty ones skipped.
std::wstring FirstNames(std::wstring_view path, size_t count) {
  std::wstring out;
  for (size_t at = 0; at < path.size() && count > 0;) {
    size_t slash = path.find(L'\\', at);
    if (slash == std::wstring_view::npos) slash = path.size();
    if (slash > at) {
      if (!out.empty()) out += L'\\';
      out += path.substr(at, slash - at);
      --count;
    }
    at = slash + 1;
  }
  return out;
}

}  // namespace

// Passes on the number held in the Current value of SYSTEM\Select, or 0 when there is no 4-byte
// REG_DWORD. The bytes are little-endian, so the loop starts at the highest: 02 00 00 00 gives 2.
bool MemRegistry::IsSystemLink(const Node& node, std::wstring_view name) const {
  uint32_t current = 0;
  if (std::shared_ptr<Node> select = Walk(kRegRootLocalMachine, L"SYSTEM\\Select", false)) {
    for (const Value& v : select->values)
      if (SameRegName(v.name, L"Current") && v.type == kRegTypeDword && v.data.size() == 4)
        for (int i = 3; i >= 0; --i) current = current << 8 | static_cast<unsigned char>(v.data[i]);
  }
  return IsSystemRegLink(name, KernelName(node.linkRoot, node.linkPath), current);
}

// Empty segments (doubled or trailing backslashes) are skipped, as the
// registry functions do with a trailing one.
std::shared_ptr<Node> MemRegistry::Walk(uint32_t root, std::wstring_view path, bool create, bool* created, Links links,
                                        RegLinkMet* met, std::wstring* name) const {
  if (created) *created = false;
  if (met) *met = {};
  // The registry gives up on a chain of links this long.
  constexpr int kMaxLinkHops = 16;
  int hops = 0;
  const uint32_t givenRoot = root;
  const std::wstring_view given = path;
  // The names of the path as given not yet walked: after a link the path
  // walked is what it names, then these.
  const size_t givenNames = NameCount(path);
  size_t givenLeft = givenNames;
  std::wstring kernel = KernelRoot(root);  // the name the registry gives the key reached
  std::wstring followed;                   // the path left after a link, what it names first
  std::shared_ptr<Node> node = Root(root);
  while (node && !path.empty()) {
    size_t slash = path.find(L'\\');
    std::wstring_view seg = path.substr(0, slash);
    path = slash == std::wstring_view::npos ? std::wstring_view() : path.substr(slash + 1);
    if (seg.empty()) continue;
    // The minimum stops the names a link brings in from counting as given names. For A\L\B with L
    // naming X\Y, one name is left at L; the path then becomes X\Y\B, and at X two are left but
    // the count stays 1. A link met at Y is thus reported as A\L, the first 3 - 1 names.
    givenLeft = std::min(givenLeft, NameCount(path));
    kernel += L"\\";
    kernel += seg;
    // `it` is also the insertion point when the name is missing, which keeps the children sorted.
    auto it = LowerBound(node->keys, seg, KeyName);
    if (it != node->keys.end() && CompareRegNames((*it)->name, seg) == 0) {
      node = *it;
    } else if (create) {
      auto fresh = std::make_shared<Node>();
      fresh->name.assign(seg);
      node = *node->keys.insert(it, std::move(fresh));
      if (created) *created = true;
    } else {
      node = nullptr;
    }
    if (!node || !node->link) continue;
    // In SystemOnly mode a link that is not the system's own ends the walk and is described in
    // `met`. If names remain after it the result is null; if it was the last name, the link's own
    // node is returned. Callers must therefore look at `met` before they trust the node. Trailing
    // backslashes do not count as remaining names.
    if (links == Links::SystemOnly && !IsSystemLink(*node, kernel)) {
      if (met)
        *met = {RegKeyText(givenRoot, FirstNames(given, givenNames - givenLeft)),
                RegKeyText(node->linkRoot, node->linkPath)};
      if (path.find_first_not_of(L'\\') != std::wstring_view::npos) return nullptr;
      if (name) *name = std::move(kernel);
      return node;
    }
    // Sixteen links are followed and the seventeenth gives null, which also ends a cycle of links.
    if (++hops > kMaxLinkHops) return nullptr;
    // `path` may be a view into `followed`, so the new text is completed in `next` before
    // `followed` is replaced.
    std::wstring next = node->linkPath;
    if (!path.empty()) next += L"\\" + std::wstring(path);
    followed = std::move(next);
    path = followed;
    // A link's target is relative to its own root, so both the kernel name and the node start
    // again from there.
    kernel = KernelRoot(node->linkRoot);
    node = Root(node->linkRoot);
  }
  if (name) *name = std::move(kernel);
  return node;
}

// Null when the link's target does not exist; a node that is no link passes through unchanged.
std::shared_ptr<Node> MemRegistry::Target(const std::shared_ptr<Node>& node) const {
  return node->link ? Walk(node->linkRoot, node->linkPath, false) : node;
}

long MemRegistry::OpenKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key) {
  key.reset();
  if (!Root(root)) return kRegInvalidParameter;
  std::shared_ptr<Node> node = Walk(root, path, false);
  if (!node) return kRegNotFound;
  // Only the key reached is checked; a denied key higher on the path does not stop the walk.
  if (node->denied) return kRegAccessDenied;
  key = std::make_unique<MemKey>(std::move(node));
  return kRegOk;
}

// Finds the direct child first and then follows it if it is a link, so denial is checked on the
// link and again on the key it names.
long MemRegistry::OpenSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) {
  RegStoreKeyPtr walked;
  const long rc = OpenWalkedSubKey(parent, name, walked);
  // Released only after `parent` has been used, so a caller whose `key` owns `parent` can descend
  // in place.
  key.reset();
  if (rc != kRegOk) return rc;
  std::shared_ptr<Node> node = Target(static_cast<MemKey&>(*walked).node);
  if (!node) return kRegNotFound;
  if (node->denied) return kRegAccessDenied;
  key = std::make_unique<MemKey>(std::move(node));
  return kRegOk;
}

// Hands out a link's own node without following it. `key` is reset before the lookup, so it must
// not own `parent`.
long MemRegistry::OpenWalkedSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) {
  key.reset();
  Node* p = Live(parent);
  if (!p) return kRegKeyDeleted;
  // The name is not split at backslashes: "A\B" is looked up as one child name.
  auto it = LowerBound(p->keys, name, KeyName);
  if (it == p->keys.end() || CompareRegNames((*it)->name, name) != 0) return kRegNotFound;
  if ((*it)->denied) return kRegAccessDenied;
  key = std::make_unique<MemKey>(*it);
  return kRegOk;
}

long MemRegistry::OpenKeyNoLinks(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool write) {
  key.reset();
  if (!Root(root)) return kRegInvalidParameter;
  RegLinkMet met;
  std::shared_ptr<Node> node = Walk(root, path, false, nullptr, Links::SystemOnly, &met);
  // Tested before the node, because a link as the last name comes back as a non-null node.
  if (!met.Empty()) return kRegThroughLink;
  if (!node) return kRegNotFound;
  // Opening for writing passes a denied key, as CreateKey does.
  if (node->denied && !write) return kRegAccessDenied;
  key = std::make_unique<MemKey>(std::move(node));
  return kRegOk;
}

RegLinkMet MemRegistry::LinkOnPath(uint32_t root, std::wstring_view path) {
  path = RegKeyTrimmed(path);
  RegLinkMet met;
  Walk(root, path, false, nullptr, Links::SystemOnly, &met);
  // The first walk follows the system's own links without reporting them. If it met nothing else,
  // the last name may still be such a link, so the parent is walked again and the child examined
  // unfollowed.
  if (!met.Empty() || path.empty()) return met;
  std::shared_ptr<Node> parent = Walk(root, RegKeyParent(path), false, nullptr, Links::SystemOnly);
  if (!parent) return {};
  const std::wstring_view leaf = RegKeyLastName(path);
  auto it = LowerBound(parent->keys, leaf, KeyName);
  if (it == parent->keys.end() || CompareRegNames((*it)->name, leaf) != 0 || !(*it)->link) return {};
  return {RegKeyText(root, path), RegKeyText((*it)->linkRoot, (*it)->linkPath)};
}

// A link can be seen here because OpenWalkedSubKey gives its own node. A deleted key answers
// false.
bool MemRegistry::IsLink(RegStoreKey& key) {
  const Node* n = Live(key);
  return n && n->link;
}

long MemRegistry::CreateKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool* created) {
  key.reset();
  if (created) *created = false;
  if (!Root(root)) return kRegInvalidParameter;
  // Opening for writing is allowed where reading is refused.
  std::shared_ptr<Node> node = Walk(root, path, true, created);
  if (!node) return kRegNotFound;  // through a link that names nothing
  key = std::make_unique<MemKey>(std::move(node));
  return kRegOk;
}

// The index is a position in the sorted children, so adding or deleting one shifts the rest: after
// child 0 is deleted, the former child 1 is found at 0.
long MemRegistry::EnumKey(RegStoreKey& key, uint32_t index, std::wstring& name) {
  Node* n = Live(key);
  if (!n) return kRegKeyDeleted;
  if (index >= n->keys.size()) return kRegNoMoreItems;
  name = n->keys[index]->name;
  return kRegOk;
}

long MemRegistry::EnumValue(RegStoreKey& key, uint32_t index, std::wstring& name, uint32_t& type, std::string& data) {
  Node* n = Live(key);
  if (!n) return kRegKeyDeleted;
  if (index >= n->values.size()) return kRegNoMoreItems;
  const Value& v = n->values[index];
  name = v.name;
  type = v.type;
  data = v.data;
  return kRegOk;
}

long MemRegistry::QueryValue(RegStoreKey& key, std::wstring_view name, uint32_t& type, std::string& data) {
  Node* n = Live(key);
  if (!n) return kRegKeyDeleted;
  auto it = LowerBound(n->values, name, ValueName);
  // On a miss `type` and `data` keep what the caller had in them.
  if (it == n->values.end() || CompareRegNames(it->name, name) != 0) return kRegNotFound;
  type = it->type;
  data = it->data;
  return kRegOk;
}

long MemRegistry::SetValue(RegStoreKey& key, std::wstring_view name, uint32_t type, std::string_view data) {
  Node* n = Live(key);
  if (!n) return kRegKeyDeleted;
  auto it = LowerBound(n->values, name, ValueName);
  // An existing value keeps its stored name and has its type and data replaced; a new one is
  // inserted at its sorted place.
  if (it == n->values.end() || CompareRegNames(it->name, name) != 0)
    it = n->values.insert(it, Value{std::wstring(name), 0, {}});
  it->type = type;
  it->data.assign(data);
  return kRegOk;
}

long MemRegistry::DeleteValue(RegStoreKey& key, std::wstring_view name) {
  Node* n = Live(key);
  if (!n) return kRegKeyDeleted;
  auto it = LowerBound(n->values, name, ValueName);
  if (it == n->values.end() || CompareRegNames(it->name, name) != 0) return kRegNotFound;
  n->values.erase(it);
  return kRegOk;
}

// Walks only to the parent, so the last name is never followed and a link there is removed without
// touching its target. A link higher on the path that is not the system's own refuses the
// deletion. The denied flag plays no part.
long MemRegistry::DeleteKeyTree(uint32_t root, std::wstring_view path) {
  if (!Root(root)) return kRegInvalidParameter;
  path = RegKeyTrimmed(path);
  if (path.empty()) return kRegAccessDenied;  // a root cannot be deleted
  RegLinkMet met;
  std::wstring parentName;
  std::shared_ptr<Node> parent = Walk(root, RegKeyParent(path), false, nullptr, Links::SystemOnly, &met, &parentName);
  if (!met.Empty()) return kRegThroughLink;
  if (!parent) return kRegNotFound;
  const std::wstring_view leaf = RegKeyLastName(path);
  auto it = LowerBound(parent->keys, leaf, KeyName);
  if (it == parent->keys.end() || CompareRegNames((*it)->name, leaf) != 0) return kRegNotFound;
  // The system's own links stay, as the door keeps them.
  if ((*it)->link && IsSystemLink(**it, parentName + L"\\" + std::wstring(leaf))) return kRegAccessDenied;
  // A link goes as the link: it holds nothing of what it names.
  MarkDeleted(**it);
  // Erasing drops the tree's reference and may free the subtree, so the marking has to come before
  // it.
  parent->keys.erase(it);
  return kRegOk;
}

RegImportCounts MemRegistry::LoadRegText(std::string_view fileBytes) { return ImportRegText(*this, fileBytes); }

// Creates missing parents but refuses a name already present. Only the target's root is checked:
// the target path is stored as text and resolved on each walk, so it may name a key that does not
// exist yet.
bool MemRegistry::MakeLink(uint32_t root, std::wstring_view path, uint32_t targetRoot, std::wstring_view targetPath) {
  path = RegKeyTrimmed(path);
  if (path.empty() || !Root(root) || !Root(targetRoot)) return false;
  std::shared_ptr<Node> parent = Walk(root, RegKeyParent(path), true);
  if (!parent) return false;
  const std::wstring_view leaf = RegKeyLastName(path);
  auto it = LowerBound(parent->keys, leaf, KeyName);
  if (it != parent->keys.end() && CompareRegNames((*it)->name, leaf) == 0) return false;
  auto link = std::make_shared<Node>();
  link->name.assign(leaf);
  link->link = true;
  link->linkRoot = targetRoot;
  link->linkPath.assign(targetPath);
  parent->keys.insert(it, std::move(link));
  return true;
}

// Follows links among the parents but not at the last name, so FindKey, FindValue and SetDenied
// act on a link itself.
std::shared_ptr<Node> MemRegistry::Find(uint32_t root, std::wstring_view path) const {
  path = RegKeyTrimmed(path);
  if (path.empty()) return Root(root);
  std::shared_ptr<Node> parent = Walk(root, RegKeyParent(path), false);
  if (!parent) return nullptr;
  const std::wstring_view leaf = RegKeyLastName(path);
  auto it = LowerBound(parent->keys, leaf, KeyName);
  if (it == parent->keys.end() || CompareRegNames((*it)->name, leaf) != 0) return nullptr;
  return *it;
}

const MemRegistry::Node* MemRegistry::FindKey(uint32_t root, std::wstring_view path) const {
  // The temporary shared pointer is gone on return; the raw pointer is good only while the tree or
  // an open key holds the node.
  return Find(root, path).get();
}

const MemRegistry::Value* MemRegistry::FindValue(uint32_t root, std::wstring_view path, std::wstring_view name) const {
  std::shared_ptr<Node> n = Find(root, path);
  if (!n) return nullptr;
  for (const auto& v : n->values)
    if (SameRegName(v.name, name)) return &v;
  return nullptr;
}

bool MemRegistry::SetDenied(uint32_t root, std::wstring_view path, bool denied) {
  std::shared_ptr<Node> n = Find(root, path);
  if (!n) return false;
  // On a link this denies the link, which OpenSubKey checks, and leaves the key it names as it
  // was.
  n->denied = denied;
  return true;
}

}  // namespace shell
