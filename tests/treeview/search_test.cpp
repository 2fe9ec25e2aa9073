// Incremental search: prefixes, repeated letters cycling, Backspace going
// back, wrapping, a search without a start node that must end, and text
// beyond one byte.
#include <map>
#include <string>

#include "tree_fixture.h"
#include "treeview/core/incremental_search.h"
using namespace treeview;

namespace {

// Plays keystrokes into an incremental searcher over a small tree whose captions live in a map
// beside it. Type passes one character to Search, keeps the whole outcome in last and returns the
// caption of the hit, while the searcher reads captions back through Compare. The searcher keeps
// the typed text between keys and the tree keeps the focus, so the order of keystrokes matters.
// Tests that start afresh call Reset, and clear the focus as well where the starting point counts.
struct SearchTree {
  TBaseTreeList tree;
  TIncrementalSearcher search;
  std::map<PTreeNode, std::wstring> text;

  explicit SearchTree(std::initializer_list<const wchar_t*> captions) {
    for (const wchar_t* c : captions) text[tree.AddChildNode(nullptr)] = c;
    search.Mode = isAll;
    // Zero means a match. Searching backwards from position 0 can only match at the start, so this
    // is a case-sensitive prefix test. The lambda captures this, so a SearchTree must not be
    // copied or moved.
    search.Compare = [this](PTreeNode n, const std::wstring& t) { return text[n].rfind(t, 0) == 0 ? 0 : 1; };
  }
  std::wstring Type(wchar_t c) {
    TSearchOutcome o = search.Search(tree, c);
    last = o;
    return o.Hit ? text[o.Hit] : L"";
  }
  std::wstring Focused() { return tree.FocusedNode() ? text[tree.FocusedNode()] : L""; }
  TSearchOutcome last;
};

const std::initializer_list<const wchar_t*> Fruit = {L"apple", L"apricot", L"banana", L"avocado",
                                                     L"\u0436\u0443\u043a"};

}  // namespace

TEST(TreeSearch, PrefixesAndRepeatedLetters) {
  SearchTree s(Fruit);
  EXPECT_EQ(s.Type(L'a'), L"apple");
  EXPECT_EQ(s.Type(L'p'), L"apple");  // still a match: no step
  EXPECT_EQ(s.search.Text(), L"ap");
  EXPECT_EQ(s.Type(L'r'), L"apricot");
  EXPECT_EQ(s.tree.SelectedCount(), 1u);
  EXPECT_TRUE(s.tree.IsNodeSelected(s.tree.FocusedNode()));

  s.search.Reset();
  // Reset alone is not enough for a fresh start, since the focus belongs to the tree.
  s.tree.SetFocusedNode(nullptr);
  const wchar_t* cycle[] = {L"apple", L"apricot", L"avocado", L"apple"};
  for (const wchar_t* expected : cycle) EXPECT_EQ(s.Type(L'a'), expected);
  // Four equal keys leave one letter: while cycling, the repeated letter is not appended.
  EXPECT_EQ(s.search.Text(), L"a");
  EXPECT_TRUE(s.tree.InState(tsIncrementalSearching));
}

TEST(TreeSearch, RepeatedLetterStaysWhenTheFocusedNodeHasItDoubled) {
  SearchTree s({L"bob", L"aardvark", L"abc"});
  EXPECT_EQ(s.Type(L'a'), L"aardvark");
  // Cycling would have moved on to "abc"; since "aa" is still a prefix of the focused caption, the
  // letter is appended instead.
  EXPECT_EQ(s.Type(L'a'), L"aardvark");
  EXPECT_EQ(s.search.Text(), L"aa");
}

TEST(TreeSearch, NoMatchBeepsOnceAndKeepsEverything) {
  SearchTree s(Fruit);
  s.Type(L'b');
  ASSERT_EQ(s.Focused(), L"banana");
  EXPECT_EQ(s.Type(L'x'), L"");
  EXPECT_TRUE(s.last.Beep);
  EXPECT_TRUE(s.last.RestartTimer);
  // The failed letter is dropped, so the next key extends "b" and not "bx".
  EXPECT_EQ(s.search.Text(), L"b");
  EXPECT_EQ(s.Focused(), L"banana");
  EXPECT_EQ(s.tree.SelectedCount(), 1u);
}

// Without a start node the walk can never come back to it: one cycle ends it.
TEST(TreeSearch, StartOverWithoutAMatchEndsAfterOneCycle) {
  SearchTree s(Fruit);
  s.search.Start = ssAlwaysStartOver;
  EXPECT_EQ(s.Type(L'x'), L"");
  EXPECT_TRUE(s.last.Beep);
  // All five captions are tried once.
  EXPECT_EQ(s.last.Visited, 5u);
  // With a focused start the walk stops on returning to it.
  s.search.Start = ssFocusedNode;
  s.tree.SetFocusedNode(s.tree.GetFirstNode());
  s.search.Reset();
  EXPECT_EQ(s.Type(L'q'), L"");
  // Only the four other nodes count; the focused start is not visited again.
  EXPECT_EQ(s.last.Visited, 4u);
}

TEST(TreeSearch, BackspaceShortensAndSearchesBackwards) {
  SearchTree s(Fruit);
  EXPECT_EQ(s.Type(L'a'), L"apple");
  EXPECT_EQ(s.Type(L'v'), L"avocado");
  // The text shrinks from "av" to "a" and the walk goes back from "avocado": "banana" fails and
  // "apricot" is the first match, ahead of "apple".
  EXPECT_EQ(s.Type(L'\b'), L"apricot");
  EXPECT_EQ(s.search.Text(), L"a");
  s.search.Reset();
  EXPECT_EQ(s.Type(L'\b'), L"");  // nothing to shorten
  EXPECT_FALSE(s.last.Beep);
}

TEST(TreeSearch, FindsTextBeyondOneByte) {
  SearchTree s(Fruit);
  // Cut to one byte, 0x0436 would become 0x36, the digit 6, which starts no caption here.
  EXPECT_EQ(s.Type(L'\u0436'), L"\u0436\u0443\u043a");
}

TEST(TreeSearch, ModesDecideWhatIsWalked) {
  SearchTree s({L"one", L"two"});
  PTreeNode one = s.tree.GetFirstNode();
  PTreeNode hidden = s.tree.AddChildNode(one);
  s.text[hidden] = L"three";
  s.tree.SetNodeExpanded(one, false);

  s.search.Mode = isNone;
  TSearchOutcome o = s.search.Search(s.tree, L't');
  EXPECT_EQ(o.Hit, nullptr);
  // In this mode a key leaves no trace: no timer restart and no searching state.
  EXPECT_FALSE(o.RestartTimer);
  EXPECT_FALSE(s.tree.InState(tsIncrementalSearching));

  s.search.Mode = isVisibleOnly;
  EXPECT_EQ(s.Type(L't'), L"two");
  EXPECT_EQ(s.Type(L'h'), L"");  // "th": the collapsed child is not walked
  s.search.Reset();
  s.tree.SetFocusedNode(nullptr);
  s.search.Mode = isAll;
  s.Type(L't');
  // The same two keys failed above; now the walk also enters the collapsed node and reaches its
  // child.
  EXPECT_EQ(s.Type(L'h'), L"three");
  // A deleted hit is forgotten.
  s.search.Forget(hidden);
  // Forget is called by hand here while the node still exists. The searcher holds a plain node
  // pointer, which must be dropped before it can dangle.
  EXPECT_EQ(s.search.LastHit(), nullptr);
}
