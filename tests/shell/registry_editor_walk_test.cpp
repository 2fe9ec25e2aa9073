// The walk to a key and a value of the registry editor, over a key tree
// and a value list that behave as the two systems' controls do: one whose
// incremental search starts afresh with every other key and searches for
// blanks too, and one whose search goes on with the letters typed before
// until it pauses, drops blanks and cycles through the rows of a repeated
// first letter.
#include "shell/helpers/registry_editor_walk.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "base/text.h"
using namespace base;
using namespace shell;

namespace {

struct Node {
  std::wstring name;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> kids;
  bool open = false;
  Node* Add(const std::wstring& n) {
    kids.push_back(std::make_unique<Node>());
    kids.back()->name = n;
    kids.back()->parent = this;
    return kids.back().get();
  }
  Node* Kid(const std::wstring& n) {
    for (auto& k : kids)
      if (k->name == n) return k.get();
    return nullptr;
  }
};

enum class Search {
  Afresh,  // a new search with every key pressed; blanks searched for
  GoesOn,  // a search goes on until it pauses; blanks dropped; a repeated first letter cycles
};

bool Prefix(std::wstring_view text, std::wstring_view typed) {
  return text.size() >= typed.size() && SameScanText(text.substr(0, typed.size()), typed);
}

// The search both controls make: a first letter from the row after the
// selection, more letters from the selection itself, round the end.
int SearchRows(const std::vector<std::wstring>& rows, int from, const std::wstring& typed, bool cycle) {
  const int n = static_cast<int>(rows.size());
  if (n == 0 || typed.empty()) return from;
  const bool next = typed.size() == 1 || cycle;
  const std::wstring wanted = cycle ? typed.substr(0, 1) : typed;
  for (int i = 0; i < n; ++i) {
    const int row = ((from < 0 ? -1 : from) + (next ? 1 : 0) + i + n) % n;
    if (Prefix(rows[row], wanted)) return row;
  }
  return from;
}

class SearchState {
 public:
  explicit SearchState(Search kind) : kind_(kind) {}
  // The text searched for after `c`; empty when the control drops it.
  std::wstring Typed(wchar_t c) {
    if (kind_ == Search::GoesOn && c == L' ') return {};
    typed_ += c;
    return typed_;
  }
  bool Cycling() const {
    return kind_ == Search::GoesOn && typed_.size() > 1 && typed_.find_first_not_of(typed_[0]) == std::wstring::npos;
  }
  void Pressed() {
    if (kind_ == Search::Afresh) typed_.clear();
  }
  void Paused() { typed_.clear(); }

 private:
  Search kind_;
  std::wstring typed_;
};

class FakeTree : public TEditorTree {
 public:
  FakeTree(Search kind, bool readable) : search_(kind), readable_(readable) {
    root_.name = L"Computer";
    top_ = &root_;
  }
  Node* Root() { return &root_; }
  // Adds the keys of `path` below the root ("A\B\C").
  Node* Make(const std::wstring& path) {
    Node* at = &root_;
    for (const std::wstring& name : RegistryEditorPathParts(path)) {
      Node* next = at->Kid(name);
      at = next ? next : at->Add(name);
    }
    return at;
  }
  static std::vector<std::wstring> RegistryEditorPathParts(const std::wstring& path) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(L'\\', start);
      if (end == std::wstring::npos) end = path.size();
      if (end > start) parts.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }
  std::wstring CaretPath() const {
    std::wstring path;
    for (const Node* n = caret_; n && n != &root_; n = n->parent) path = n->name + (path.empty() ? L"" : L"\\") + path;
    return path;
  }
  void PutCaret(Node* n) {
    caret_ = n;
    for (Node* p = n->parent; p; p = p->parent) p->open = true;
  }
  int presses = 0, pauses = 0;

  void Press(TEditorKey key) override {
    ++presses;
    search_.Pressed();
    if (!caret_) {
      caret_ = &root_;
      return;
    }
    switch (key) {
      case TEditorKey::Left:
        if (caret_->open && !caret_->kids.empty())
          caret_->open = false;
        else if (caret_->parent)
          caret_ = caret_->parent;
        break;
      case TEditorKey::Right:
        if (caret_->kids.empty()) break;
        if (!caret_->open)
          caret_->open = true;
        else
          caret_ = caret_->kids.front().get();
        break;
      case TEditorKey::Up:
      case TEditorKey::Down: {
        const std::vector<Node*> rows = Visible();
        for (size_t i = 0; i < rows.size(); ++i)
          if (rows[i] == caret_) {
            if (key == TEditorKey::Up && i > 0) caret_ = rows[i - 1];
            if (key == TEditorKey::Down && i + 1 < rows.size()) caret_ = rows[i + 1];
            break;
          }
        break;
      }
      case TEditorKey::Home: caret_ = &root_; break;
    }
  }
  void Type(wchar_t c) override {
    const std::wstring typed = search_.Typed(c);
    if (typed.empty()) return;
    const std::vector<Node*> rows = Visible();
    std::vector<std::wstring> names;
    int from = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      names.push_back(rows[i]->name);
      if (rows[i] == caret_) from = static_cast<int>(i);
    }
    const int at = SearchRows(names, from, typed, search_.Cycling());
    if (at >= 0) caret_ = rows[at];
  }
  void WaitSearchPause() override {
    ++pauses;
    search_.Paused();
  }
  bool CanRead() override { return readable_; }
  Item Caret() override { return Of(caret_); }
  Item Parent(Item item) override { return Of(At(item)->parent); }
  Item FirstChild(Item item) override {
    Node* n = At(item);
    return n->kids.empty() ? 0 : Of(n->kids.front().get());
  }
  Item NextSibling(Item item) override {
    Node* n = At(item);
    if (!n->parent) return 0;
    auto& kids = n->parent->kids;
    for (size_t i = 0; i + 1 < kids.size(); ++i)
      if (kids[i].get() == n) return Of(kids[i + 1].get());
    return 0;
  }
  bool Text(Item item, std::wstring& text) override {
    if (!readable_ || !item) return false;
    text = At(item)->name;
    return true;
  }

 private:
  static Item Of(Node* n) { return reinterpret_cast<Item>(n); }
  static Node* At(Item item) { return reinterpret_cast<Node*>(item); }
  void AddVisible(Node* n, std::vector<Node*>& rows) {
    rows.push_back(n);
    if (n->open)
      for (auto& k : n->kids) AddVisible(k.get(), rows);
  }
  std::vector<Node*> Visible() {
    std::vector<Node*> rows;
    AddVisible(top_, rows);
    return rows;
  }
  Node root_;
  Node* top_ = nullptr;
  Node* caret_ = nullptr;
  SearchState search_;
  bool readable_;
};

// A registry as both editors show it: a few keys in a row each, names that
// begin other names, names with blanks, a key with many keys before the
// one looked for, and a repeated first letter leading out of its key.
void MakeRegistry(FakeTree& t) {
  for (const wchar_t* path : {
           L"HKEY_CLASSES_ROOT\\*",
           L"HKEY_CLASSES_ROOT\\.txt",
           L"HKEY_CLASSES_ROOT\\CLSID",
           L"HKEY_CURRENT_USER\\AppEvents",
           L"HKEY_CURRENT_USER\\Console",
           L"HKEY_CURRENT_USER\\Control Panel",
           L"HKEY_CURRENT_USER\\Environment",
           L"HKEY_CURRENT_USER\\Software\\Classes",
           L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
           L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
           L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwApp",
           L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion",
           L"HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks",
           L"HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks 3",
           L"HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks 3 Pro",
           L"HKEY_CURRENT_USER\\Software\\sshd",
           L"HKEY_CURRENT_USER\\Software\\zed",
           L"HKEY_LOCAL_MACHINE\\HARDWARE",
           L"HKEY_LOCAL_MACHINE\\SAM",
       })
    t.Make(path);
  for (int i = 0; i < 10; ++i) t.Make(L"HKEY_CURRENT_USER\\Software\\Tools\\a" + std::to_wstring(i));
  t.Make(L"HKEY_CURRENT_USER\\Software\\Tools\\ssh");
  for (int i = 0; i < 20; ++i) t.Make(L"HKEY_LOCAL_MACHINE\\Software\\Vendor" + std::to_wstring(10 + i));
  t.Make(L"HKEY_LOCAL_MACHINE\\Software\\Vendor30\\Product");
  t.Make(L"HKEY_LOCAL_MACHINE\\System");
  t.Make(L"HKEY_USERS\\.DEFAULT");
}

struct WalkCase {
  const wchar_t* path;
  const wchar_t* reached;  // the caret's key afterwards
  bool found;
};

const WalkCase kWalks[] = {
    {L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", true},
    {L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwApp",
     L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwApp", true},
    // A blank, and a name that begins another.
    {L"HKCU\\Software\\Orlandine\\Tasks 3", L"HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks 3", true},
    {L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion",
     L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion", true},
    // Twenty keys before it, in another letter case, a trailing backslash.
    {L"hkey_local_machine\\SOFTWARE\\vendor30\\product\\", L"HKEY_LOCAL_MACHINE\\Software\\Vendor30\\Product", true},
    // Typed afresh, the repeated first letter leads to a key beside its
    // own; a name no key has, to one beside it.
    {L"HKEY_CURRENT_USER\\Software\\Tools\\ssh", L"HKEY_CURRENT_USER\\Software\\Tools\\ssh", true},
    // Keys that are not there: the nearest one that is.
    {L"HKEY_CURRENT_USER\\Software\\Nowhere\\Deeper", L"HKEY_CURRENT_USER\\Software", false},
    {L"HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks 4", L"HKEY_CURRENT_USER\\Software\\Orlandine", false},
    {L"HKEY_CURRENT_USER\\Software\\Tools\\sshx", L"HKEY_CURRENT_USER\\Software\\Tools", false},
    {L"HKEY_CURRENT_USER\\Software\\Tools\\zzz", L"HKEY_CURRENT_USER\\Software\\Tools", false},
};

class RegistryEditorWalk : public testing::TestWithParam<Search> {};

TEST_P(RegistryEditorWalk, ReachesTheKeyOrTheNearestOneThere) {
  for (const WalkCase& c : kWalks) {
    SCOPED_TRACE(WideToUtf8(c.path));
    FakeTree tree(GetParam(), true);
    MakeRegistry(tree);
    EXPECT_EQ(WalkToRegistryKey(tree, c.path), c.found);
    EXPECT_EQ(WideToUtf8(tree.CaretPath()), WideToUtf8(c.reached));
  }
}

// One walk after another, from where the last left the editor, with a key
// the user opened on the way: each starts from the top again.
TEST_P(RegistryEditorWalk, StartsFromWhereverTheEditorWas) {
  FakeTree tree(GetParam(), true);
  MakeRegistry(tree);
  Node* deep =
      tree.Make(L"HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P");
  tree.PutCaret(deep);
  tree.Root()->Kid(L"HKEY_CURRENT_USER")->open = true;
  tree.Make(L"HKEY_CURRENT_USER\\Software")->open = true;
  for (const WalkCase& c : kWalks) {
    SCOPED_TRACE(WideToUtf8(c.path));
    EXPECT_EQ(WalkToRegistryKey(tree, c.path), c.found);
    EXPECT_EQ(WideToUtf8(tree.CaretPath()), WideToUtf8(c.reached));
  }
}

// Where the search misses a key a few rows down, the arrows reach it
// without waiting; far down, one pause and the name typed again do.
TEST_P(RegistryEditorWalk, WaitsForTheSearchOnlyWhereItSavesPresses) {
  FakeTree tree(GetParam(), true);
  MakeRegistry(tree);
  EXPECT_TRUE(WalkToRegistryKey(tree, L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  EXPECT_EQ(tree.pauses, 0);
  tree.pauses = 0;
  EXPECT_TRUE(WalkToRegistryKey(tree, L"HKEY_LOCAL_MACHINE\\Software\\Vendor30"));
  EXPECT_EQ(tree.pauses, GetParam() == Search::GoesOn ? 1 : 0);
  EXPECT_LT(tree.presses, 200);
}

INSTANTIATE_TEST_SUITE_P(Searches, RegistryEditorWalk, testing::Values(Search::Afresh, Search::GoesOn),
                         [](const testing::TestParamInfo<Search>& info) {
                           return info.param == Search::Afresh ? std::string("SearchAfresh")
                                                               : std::string("SearchGoesOn");
                         });

// An editor that cannot be read gets the keys alone: where its search
// starts afresh, they lead to the key.
TEST(RegistryEditorWalkBlind, TypesTheNamesAsTheKeysAloneCan) {
  FakeTree tree(Search::Afresh, false);
  MakeRegistry(tree);
  EXPECT_FALSE(WalkToRegistryKey(tree, L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  EXPECT_EQ(WideToUtf8(tree.CaretPath()), "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(tree.pauses, 0);
}

TEST(RegistryEditorPath, NamesOfAKeyPath) {
  EXPECT_EQ(RegistryEditorPath(L"HKLM\\Software\\\\X\\"),
            (std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE", L"Software", L"X"}));
  EXPECT_EQ(RegistryEditorPath(L"HKEY_USERS"), (std::vector<std::wstring>{L"HKEY_USERS"}));
  EXPECT_EQ(RegistryEditorPath(L"NotARoot\\X"), (std::vector<std::wstring>{L"NotARoot", L"X"}));
  EXPECT_TRUE(RegistryEditorPath(L"").empty());
}

class FakeList : public TEditorList {
 public:
  FakeList(Search kind, bool readable, std::vector<std::wstring> rows)
      : search_(kind), readable_(readable), rows_(std::move(rows)) {}
  void Press(TEditorKey key) override {
    search_.Pressed();
    const int n = static_cast<int>(rows_.size());
    if (key == TEditorKey::Home && n) selected_ = 0;
    if (key == TEditorKey::Down && selected_ + 1 < n) ++selected_;
    if (key == TEditorKey::Up && selected_ > 0) --selected_;
  }
  void Type(wchar_t c) override {
    const std::wstring typed = search_.Typed(c);
    if (!typed.empty()) selected_ = SearchRows(rows_, selected_, typed, search_.Cycling());
  }
  bool CanRead() override { return readable_; }
  int Count() override { return static_cast<int>(rows_.size()); }
  int Selected() override { return selected_; }
  bool Text(int row, std::wstring& text) override {
    if (!readable_ || row < 0 || row >= Count()) return false;
    text = rows_[row];
    return true;
  }
  int selected_ = -1;

 private:
  SearchState search_;
  bool readable_;
  std::vector<std::wstring> rows_;
};

TEST(RegistryEditorValue, SelectsTheValueByItsName) {
  const std::vector<std::wstring> rows = {L"(Default)", L"Tasks", L"Tasks 3 Helper", L"Tasks 3 Helper 2", L"Zeta"};
  struct Case {
    const wchar_t* name;
    int row;
    bool found;
  } cases[] = {{L"", 0, true},
               {L"Tasks 3 Helper", 2, true},
               {L"tasks 3 helper 2", 3, true},
               {L"Zeta", 4, true},
               {L"Nope", -1, false}};
  for (Search kind : {Search::Afresh, Search::GoesOn}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8(c.name));
      FakeList list(kind, true, rows);
      EXPECT_EQ(SelectRegistryValue(list, c.name), c.found);
      if (c.found) {
        EXPECT_EQ(list.selected_, c.row);
      }
    }
  }
  // Read or not, the name is typed into the list.
  FakeList blind(Search::Afresh, false, rows);
  EXPECT_FALSE(SelectRegistryValue(blind, L"Tasks 3 Helper"));
  EXPECT_EQ(blind.selected_, 2);
}

}  // namespace
