#pragma once
// Walking the system registry editor to a key and a value with keys, as a
// user would: the key tree collapsed with Left, each key opened with Right,
// each name typed into the control's incremental search, and the value's
// name typed into the value list. Portable: the Win32 side
// (shell/win32/registry_editor.h) drives the editor's own controls.
//
// A typed search does not always land. The search goes on with the letters
// of the name before while they follow each other closely, one control
// drops blanks from what it searches for, and a name another one begins
// with stops at that one. So where the editor lets its controls be read
// back, each step is checked and a search that missed is mended: typed
// again once the search has paused, or walked with the arrow keys to the
// row read as the one wanted. A key that is not there leaves the walk at
// the nearest key that is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class TEditorKey { Left, Right, Up, Down, Home };

// The editor's key tree: keys pressed into it, characters typed into it,
// and (when CanRead) its items read back. Item 0 is none.
class TEditorTree {
 public:
  using Item = std::uintptr_t;
  virtual ~TEditorTree() = default;
  virtual void Press(TEditorKey key) = 0;
  virtual void Type(wchar_t c) = 0;
  // Returns once the next typed character starts a new search.
  virtual void WaitSearchPause() = 0;
  virtual bool CanRead() = 0;
  virtual Item Caret() = 0;
  virtual Item Parent(Item item) = 0;  // 0 for a top item
  virtual Item FirstChild(Item item) = 0;
  virtual Item NextSibling(Item item) = 0;
  // False when the text cannot be read.
  virtual bool Text(Item item, std::wstring& text) = 0;
};

// The editor's value list, the same way. Rows are numbered from 0.
class TEditorList {
 public:
  virtual ~TEditorList() = default;
  virtual void Press(TEditorKey key) = 0;
  virtual void Type(wchar_t c) = 0;
  virtual bool CanRead() = 0;
  virtual int Count() = 0;
  virtual int Selected() = 0;  // -1 for none
  virtual bool Text(int row, std::wstring& text) = 0;
};

// The names of a key path ("HKEY_CURRENT_USER\Software\X"), a short root
// name ("HKCU") given in full, empty names (doubled or trailing
// backslashes) left out.
std::vector<std::wstring> RegistryEditorPath(std::wstring_view keyPath);

// Walks the tree from wherever its caret is to `keyPath`: true when the
// caret was read on that key at the end. A tree that cannot be read gets
// the keys alone (and false).
bool WalkToRegistryKey(TEditorTree& tree, std::wstring_view keyPath);

// Types `valueName` into the list ("" for the key's default value, whose
// row reads "(" first) and, where the list can be read, walks the
// selection onto that row: true when it was read there at the end.
bool SelectRegistryValue(TEditorList& list, std::wstring_view valueName);

}  // namespace shell
