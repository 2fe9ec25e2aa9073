#include "shell/helpers/registry_editor_walk.h"

#include <algorithm>
#include <cstdlib>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
using namespace base;

namespace shell {

namespace {

using Item = TEditorTree::Item;

// Left presses that fold the tree up to its top from any key a user has
// open, before the walk starts.
constexpr int kFoldPresses = 30;
// More of them for a caret deeper than those fold up (read trees only).
constexpr int kMoreFoldPresses = 1000;
// A missed key a few rows down is reached with Down sooner than by waiting
// for the search to pause (a row takes the editor a few milliseconds, the
// pause half a second).
constexpr int kFewRows = 8;
// A walk between two rows of one key takes no more than four presses for
// each row between them (open keys on the way add theirs) and this many
// besides.
constexpr int kSpareSteps = 64;
// A key with more rows than this is not read to its end.
constexpr int kMaxRows = 200000;

void TypeName(TEditorTree& tree, std::wstring_view name) {
  for (wchar_t c : name) tree.Type(c);
}

bool Named(TEditorTree& tree, Item item, std::wstring_view name) {
  std::wstring text;
  return item && tree.Text(item, text) && SameScanText(text, name);
}

bool Inside(TEditorTree& tree, Item item, Item ancestor) {
  for (int depth = 0; item && depth < static_cast<int>(kRegMaxKeyDepth); ++depth) {
    item = tree.Parent(item);
    if (item == ancestor) return true;
  }
  return false;
}

// The child of `parent` called `name` and its row among the children.
Item ChildNamed(TEditorTree& tree, Item parent, std::wstring_view name, int& row) {
  row = 0;
  for (Item child = tree.FirstChild(parent); child && row < kMaxRows; child = tree.NextSibling(child), ++row)
    if (Named(tree, child, name)) return child;
  row = -1;
  return 0;
}

int RowOf(TEditorTree& tree, Item parent, Item child) {
  int row = 0;
  for (Item c = tree.FirstChild(parent); c && row < kMaxRows; c = tree.NextSibling(c), ++row)
    if (c == child) return row;
  return -1;
}

// Back to `parent` from a row inside it, with Left (each folds an open
// key or climbs to the one above); false when the caret is elsewhere.
bool BackTo(TEditorTree& tree, Item parent) {
  for (int n = 0; n < kMoreFoldPresses; ++n) {
    const Item caret = tree.Caret();
    if (caret == parent) return true;
    if (!Inside(tree, caret, parent)) return false;
    tree.Press(TEditorKey::Left);
  }
  return tree.Caret() == parent;
}

// The caret onto `target`, a child of the open key `parent`, with the
// arrow keys, from wherever it is inside `parent`.
bool StepTo(TEditorTree& tree, Item parent, Item target) {
  Item caret = tree.Caret();
  if (caret == parent) {
    tree.Press(TEditorKey::Right);  // an open key's Right goes to its first row
    caret = tree.Caret();
  }
  // Up to the rows of `parent` from inside one of them.
  for (int n = 0; n < kMoreFoldPresses && caret && caret != target && tree.Parent(caret) != parent; ++n) {
    if (!Inside(tree, caret, parent)) return false;
    tree.Press(TEditorKey::Left);
    caret = tree.Caret();
  }
  if (caret == target) return true;
  if (!caret || tree.Parent(caret) != parent) return false;
  const int from = RowOf(tree, parent, caret), to = RowOf(tree, parent, target);
  if (from < 0 || to < 0) return false;
  const TEditorKey key = to > from ? TEditorKey::Down : TEditorKey::Up;
  // The rows between may be open keys whose rows the arrows pass through.
  const int steps = std::abs(to - from) * 4 + kSpareSteps;
  for (int n = 0; n < steps; ++n) {
    tree.Press(key);
    const Item next = tree.Caret();
    if (next == target) return true;
    if (next == caret || next == parent || !Inside(tree, next, parent)) return false;
    caret = next;
  }
  return false;
}

enum class TStep { Reached, Missing, Lost };

// One key under the open key `parent`: its name typed and the caret mended
// where the search missed, or (`stepOnly`) the caret walked onto it with
// the arrows alone. Reached: `at` is the key; Missing: there is no such key
// and the caret is back on `parent`; Lost: the search took the caret where
// the keys cannot bring it back from.
TStep OpenName(TEditorTree& tree, Item parent, std::wstring_view name, bool stepOnly, Item& at) {
  Item caret = parent;
  if (!stepOnly) {
    TypeName(tree, name);
    caret = tree.Caret();
    if (caret && tree.Parent(caret) == parent && Named(tree, caret, name)) {
      at = caret;
      return TStep::Reached;
    }
  }
  int row = -1;
  const Item target = ChildNamed(tree, parent, name, row);
  if (!target) return BackTo(tree, parent) ? TStep::Missing : TStep::Lost;
  if (!stepOnly && caret == parent && row > kFewRows) {
    // Nothing matched: the search still held the letters typed before.
    tree.WaitSearchPause();
    TypeName(tree, name);
    caret = tree.Caret();
    if (caret == target) {
      at = target;
      return TStep::Reached;
    }
  }
  if (caret != parent && !Inside(tree, caret, parent)) return TStep::Lost;
  if (!StepTo(tree, parent, target)) return TStep::Lost;
  at = target;
  return TStep::Reached;
}

void FoldToTop(TEditorTree& tree, bool readable) {
  for (int i = 0; i < kFoldPresses; ++i) tree.Press(TEditorKey::Left);
  if (!readable) return;
  for (int i = 0; i < kMoreFoldPresses; ++i) {
    const Item caret = tree.Caret();
    if (!caret) return;
    if (!tree.Parent(caret)) {
      // Climbing onto the top leaves it open: Right would then go down.
      tree.Press(TEditorKey::Left);
      return;
    }
    tree.Press(TEditorKey::Left);
  }
}

// The walk from the top through `names`: how many of them it reached, and
// whether it lost its way at the next.
size_t WalkNames(TEditorTree& tree, const std::vector<std::wstring>& names, const std::vector<bool>& stepOnly,
                 bool& lost) {
  lost = false;
  FoldToTop(tree, true);
  tree.Press(TEditorKey::Right);
  Item parent = tree.Caret();
  if (!parent) return 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // Right opens the key; on a key already open it goes to its first
      // row, from where Left comes back.
      tree.Press(TEditorKey::Right);
      if (!BackTo(tree, parent)) {
        lost = true;
        return i;
      }
    }
    Item at = 0;
    switch (OpenName(tree, parent, names[i], stepOnly[i], at)) {
      case TStep::Reached: parent = at; break;
      case TStep::Missing: return i;
      case TStep::Lost: lost = true; return i;
    }
  }
  return names.size();
}

}  // namespace

std::vector<std::wstring> RegistryEditorPath(std::wstring_view keyPath) {
  std::vector<std::wstring> names;
  size_t start = 0;
  while (start <= keyPath.size()) {
    const size_t end = std::min(keyPath.find(L'\\', start), keyPath.size());
    if (end > start) names.emplace_back(keyPath.substr(start, end - start));
    start = end + 1;
  }
  if (!names.empty()) {
    const uint32_t root = RegRootFromName(names[0]);
    if (root) names[0] = RegRootName(root);
  }
  return names;
}

bool WalkToRegistryKey(TEditorTree& tree, std::wstring_view keyPath) {
  const std::vector<std::wstring> names = RegistryEditorPath(keyPath);
  if (!tree.CanRead()) {
    // As the keys alone can: a backslash opens the key, a name is typed.
    FoldToTop(tree, false);
    tree.Press(TEditorKey::Right);
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) tree.Press(TEditorKey::Right);
      TypeName(tree, names[i]);
    }
    return false;
  }
  // A name whose search lost the way is walked to with the arrows alone
  // the next time, from the top again; each time one more name is.
  std::vector<bool> stepOnly(names.size(), false);
  for (size_t attempt = 0; attempt <= names.size(); ++attempt) {
    bool lost = false;
    const size_t reached = WalkNames(tree, names, stepOnly, lost);
    if (!lost || reached >= names.size() || stepOnly[reached]) return !lost && reached == names.size();
    stepOnly[reached] = true;
  }
  return false;
}

bool SelectRegistryValue(TEditorList& list, std::wstring_view valueName) {
  const std::wstring typed = valueName.empty() ? std::wstring(L"(") : std::wstring(valueName);
  for (wchar_t c : typed) list.Type(c);
  if (!list.CanRead()) return false;
  const auto wanted = [&](int row) {
    std::wstring text;
    if (!list.Text(row, text)) return false;
    return valueName.empty() ? text.rfind(L'(', 0) == 0 : SameScanText(text, valueName);
  };
  const int count = std::min(list.Count(), kMaxRows);
  int target = -1;
  for (int row = 0; row < count && target < 0; ++row)
    if (wanted(row)) target = row;
  if (target < 0) return false;
  int at = list.Selected();
  if (at == target) return true;
  if (at < 0) {
    list.Press(TEditorKey::Home);
    at = list.Selected();
    if (at == target) return true;
    if (at < 0) return false;
  }
  const TEditorKey key = target > at ? TEditorKey::Down : TEditorKey::Up;
  for (int n = 0; n < count + kSpareSteps; ++n) {
    list.Press(key);
    const int next = list.Selected();
    if (next == target) return true;
    if (next == at) return false;
    at = next;
  }
  return false;
}

}  // namespace shell
