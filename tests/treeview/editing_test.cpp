// In-place editing without a window: the editor's placement and the edit
// state machine driven through a recording link.
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/treeview/tree_fixture.h"
#include "treeview/core/base_tree_list.h"
#include "treeview/core/editor_bounds.h"
using namespace treeview;

namespace {

// ---- Placement

TEST(EditorBounds, PlaceEditorKeepsInsideTheClientAndAtLeastMinimumWide) {
  // The minimum width shows in the numbers: a left-aligned cell from 40 to 45 becomes 40 to 70, so
  // 30 pixels. The right-justified one keeps its right edge at 45 and moves its left edge to 15.
  struct Case {
    const char* what;
    TTLRect in;
    // True anchors the right edge while a short cell grows. At the left edge of the client there
    // is no room for that, so 0 to 10 becomes 0 to 30 instead.
    bool right;
    // The client width wins over the minimum width: with 300, a cell starting at 290 ends up 10
    // pixels wide.
    int client;
    TTLRect out;
  } cases[] = {
      {"fits as it is", {10, 5, 100, 23}, false, 300, {10, 5, 100, 23}},
      {"left of the client", {-15, 5, 100, 23}, false, 300, {0, 5, 100, 23}},
      {"short grows right", {40, 5, 45, 23}, false, 300, {40, 5, 70, 23}},
      {"short right-justified grows left", {40, 5, 45, 23}, true, 300, {15, 5, 45, 23}},
      {"right-justified at the left edge stays in", {0, 5, 10, 23}, true, 300, {0, 5, 30, 23}},
      {"past the right edge is clipped", {200, 5, 400, 23}, false, 300, {200, 5, 300, 23}},
      {"short near the right edge is clipped", {290, 5, 292, 23}, false, 300, {290, 5, 300, 23}},
      {"a column of width 0", {120, 5, 120, 23}, false, 300, {120, 5, 150, 23}},
      {"a cell beyond the client is empty, not inverted", {500, 5, 520, 23}, false, 300, {300, 5, 300, 23}},
      {"a client of width 0", {0, 5, 50, 23}, false, 0, {0, 5, 0, 23}},
  };
  for (const Case& c : cases) {
    const TTLRect r = PlaceEditor(c.in, c.right, c.client);
    EXPECT_EQ(r, c.out) << c.what << ": got " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    // Checked apart from the exact rectangle because clipping the right edge alone would turn a
    // cell at 500 to 520 into 500 to 300. Both edges have to come down to 300.
    EXPECT_GE(r.Width(), 0) << c.what;
  }
}

// The column runs from 50 to 150 and the text from 60 to 90. Left-aligned text gets the space up
// to 150, while right-aligned and centred text gets the space back to 50.
TEST(EditorBounds, GridSpanReachesTheColumnEdgeTheTextIsAlignedAwayFrom) {
  const TTLRect text{60, 18, 90, 36};
  struct Case {
    TTLAlignment align;
    TTLBiDiMode bidi;
    // With the grid flag set the bottom edge gives up one pixel, 36 becoming 35.
    bool grid;
    TTLRect out;
  } cases[] = {
      {taLeftJustify, bdLeftToRight, false, {60, 18, 150, 36}},
      {taRightJustify, bdLeftToRight, false, {50, 18, 90, 36}},
      {taCenter, bdLeftToRight, false, {50, 18, 90, 36}},
      // Right to left mirrors the alignment first.
      {taLeftJustify, bdRightToLeft, false, {50, 18, 90, 36}},
      {taRightJustify, bdRightToLeft, true, {60, 18, 150, 35}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpanEditorToColumn(text, 50, 150, c.align, c.bidi, c.grid), c.out)
        << int(c.align) << "/" << int(c.bidi) << "/" << c.grid;
}

TEST(EditorBounds, FormatRectAndTypingWidth) {
  // Unthemed frame 2, margin 4: the text starts 2 pixels further in; a
  // single line moves down to the cell's text top.
  EXPECT_EQ(EditorFormatRect({0, 0, 100, 18}, false, 4, false, 23, 20), (TTLRect{2, 1, 98, 23}));
  EXPECT_EQ(EditorFormatRect({0, 0, 100, 18}, true, 4, true, 23, 20), (TTLRect{1, -3, 99, 21}));
  // The new width is 50 + 2 * 4 = 58. Left-aligned, the left edge stays at 10 and the right edge
  // comes to 68.
  EXPECT_EQ(AutoSizedEditor({10, 5, 200, 23}, 50, 4, false), (TTLRect{10, 5, 68, 23}));
  // Right-justified, the right edge stays at 200 and the left edge is 200 - 58 = 142.
  EXPECT_EQ(AutoSizedEditor({10, 5, 200, 23}, 50, 4, true), (TTLRect{142, 5, 200, 23}));
}

// ---- State machine

struct LinkLog {
  // Kept outside the link, so the order of calls can still be read after the tree has let the link
  // go.
  std::vector<std::string> calls;
  PTreeNode preparedNode = nullptr;
  TColumnIndex preparedColumn = ColumnInvalid;
};

// Records what the tree asks; answers as configured. Like a real editor it
// finishes or cancels once.
class RecordingLink : public ITLEditLink {
 public:
  explicit RecordingLink(LinkLog& log) : log_(log) {}
  // The defaults describe a link that agrees to everything. A test turns single answers to false
  // through EditScene::configure.
  bool prepare = true, begin = true, finish = true, cancel = true;
  // Runs inside FinishEditing and stands for storing the text. It may delete nodes or throw.
  std::function<void()> onFinish;
  // The comma operator records the call first and then yields the answer, so a refused begin is in
  // the log too.
  bool BeginEditing() override { return log_.calls.push_back("begin"), !stopped_ && begin; }
  bool CancelEditing() override {
    log_.calls.push_back("cancel");
    if (stopped_ || !cancel) return false;
    stopped_ = true;
    return true;
  }
  bool FinishEditing() override {
    log_.calls.push_back("finish");
    if (stopped_ || !finish) return false;
    // Set before onFinish runs: if that handler deletes the node and a cancel comes back to this
    // link meanwhile, CancelEditing answers false and does not stop it a second time.
    stopped_ = true;
    if (onFinish) {
      try {
        onFinish();
      } catch (...) {
        // The store failed, so the link counts as running again. Without this the next
        // FinishEditing would return false and the edit could not be ended by a second try.
        stopped_ = false;
        // Passed on so that the caller of EndNodeEdit sees the original exception.
        throw;
      }
    }
    return true;
  }
  bool PrepareEditing(TBaseTreeList&, PTreeNode Node, TColumnIndex Column) override {
    log_.calls.push_back("prepare");
    log_.preparedNode = Node;
    log_.preparedColumn = Column;
    return prepare;
  }
  TTLRect GetEditorBounds() override { return bounds_; }
  void ForwardMessage(uint32_t, uintptr_t, intptr_t) override {}
  void SetEditorBounds(TTLRect R) override {
    log_.calls.push_back("bounds");
    bounds_ = R;
  }

 private:
  LinkLog& log_;
  // Once true, begin, cancel and finish all answer false. A throwing onFinish is the one way back
  // to false.
  bool stopped_ = false;
  TTLRect bounds_{};
};

// Supplies what a window would otherwise answer: whether input is enabled, how many columns there
// are and where the editor goes.
class EditTree : public TBaseTreeList {
 public:
  bool enabled = true;
  // With 0 there are no columns and a cell is addressed by ColumnNone. With n the columns 0 to n -
  // 1 are valid as well.
  int columns = 0;
  void UpdateEditorBounds() override {
    // The rectangle is arbitrary, since the tests look at the call in the log and not at its
    // values. The guard keeps the call away when no edit runs or no link is held.
    if (InState(tsEditing) && EditLink()) EditLink()->SetEditorBounds({1, 2, 3, 4});
  }
  bool InputEnabled() const override { return enabled; }
  int EditColumnCount() const override { return columns; }
};

// A tree with two root nodes, a and b, and one child under a. It is separate from the test fixture
// so that tests looping over cases can build a fresh one for each case.
struct EditScene {
  EditTree tree;
  FakeTimers timers;
  LinkLog log;
  std::weak_ptr<RecordingLink> lastLink;
  std::function<void(RecordingLink&)> configure;
  std::vector<std::string> events;
  PTreeNode a = nullptr, b = nullptr, child = nullptr;

  EditScene() {
    // The edit delay goes through this host, so a test decides when the timer expires instead of
    // waiting.
    tree.SetTimerHost(&timers);
    tree.MiscOptions |= toEditable;
    tree.SetRootNodeCount(2);
    a = tree.GetFirstNode();
    b = a->NextSibling;
    child = tree.AddChildNode(a);
    // The handlers capture this, so a scene has to stay where it was built and must not be copied
    // or moved.
    tree.OnCreateEditor = [this](TBaseTreeList&, TCreateEditorEvent& e) {
      auto link = std::make_shared<RecordingLink>(log);
      // Applied before the tree gets the link, so that even the first call, PrepareEditing, gives
      // the configured answer.
      if (configure) configure(*link);
      // A weak reference, because a shared one would keep the link alive and LinkReleased could
      // never become true.
      lastLink = link;
      e.editLink = link;
    };
    // ColumnNone prints as -1, so an edit of b without columns is logged as "edited b -1".
    tree.OnEdited = [this](TBaseTreeList&, PTreeNode n, TColumnIndex c) {
      events.push_back("edited " + Name(n) + " " + std::to_string(c));
    };
    // This event carries no node, so its entry holds the column alone.
    tree.OnEditCancelled = [this](TBaseTreeList&, TColumnIndex c) {
      events.push_back("cancelled " + std::to_string(c));
    };
  }
  std::string Name(PTreeNode n) const { return n == a ? "a" : n == b ? "b" : n == child ? "child" : "?"; }
  // The tree holds the only reference to a link while an edit runs.
  bool LinkReleased() const { return lastLink.expired() && !tree.EditLink(); }
};

struct EditFixture : ::testing::Test, EditScene {};

TEST_F(EditFixture, F2EditsTheFocusedCellAndReturnKeepsIt) {
  // The focus is put on b, not on the first node, because EditFocusedByKey takes no argument and
  // has to find the node by the focus.
  tree.SetFocusedNode(b);
  ASSERT_TRUE(tree.EditFocusedByKey());
  EXPECT_TRUE(tree.EditingActive());
  EXPECT_EQ(tree.EditNode(), b);
  EXPECT_EQ(log.preparedNode, b);
  EXPECT_EQ(log.preparedColumn, ColumnNone);
  // The order matters: the link may refuse in prepare before it is placed, and it has its bounds
  // before it begins.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"prepare", "bounds", "begin"}));
  // A second request while editing changes nothing.
  EXPECT_TRUE(tree.EditNodeCell(a, ColumnNone));
  // The true result above says that an edit is running, not that a is being edited. The focus
  // still on b shows the difference.
  EXPECT_EQ(tree.FocusedNode(), b);

  EXPECT_TRUE(tree.EndNodeEdit());
  EXPECT_FALSE(tree.EditingActive());
  EXPECT_EQ(events, (std::vector<std::string>{"edited b -1"}));
  EXPECT_TRUE(LinkReleased());
}

TEST_F(EditFixture, CancelFiresCancelledWithTheColumn) {
  tree.columns = 3;
  ASSERT_TRUE(tree.EditNodeCell(a, 2));
  // Nothing was focused before, so starting the edit is what moved the focus to a.
  EXPECT_EQ(tree.FocusedNode(), a);
  EXPECT_EQ(tree.EditColumn(), 2);
  EXPECT_TRUE(tree.CancelNodeEdit());
  EXPECT_FALSE(tree.EditingActive());
  EXPECT_EQ(events, (std::vector<std::string>{"cancelled 2"}));
  EXPECT_TRUE(LinkReleased());
  // Nothing left to cancel or end.
  EXPECT_TRUE(tree.CancelNodeEdit());
  EXPECT_TRUE(tree.EndNodeEdit());
  // Both calls answer true with no edit running, yet they fire no further event.
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(EditFixture, NoEditWhereTheTreeOrTheHandlerSaysNo) {
  struct Case {
    const char* what;
    std::function<void(EditScene&)> set;
  } cases[] = {
      {"read-only", [](EditScene& f) { f.tree.MiscOptions |= toReadOnly; }},
      {"not editable", [](EditScene& f) { f.tree.MiscOptions &= ~toEditable; }},
      {"disabled tree", [](EditScene& f) { f.tree.enabled = false; }},
      {"disabled node", [](EditScene& f) { f.b->Include(nsDisabled); }},
      {"OnEditing refuses",
       [](EditScene& f) { f.tree.OnEditing = [](TBaseTreeList&, TEditingEvent& e) { e.allowed = false; }; }},
  };
  for (const Case& c : cases) {
    EditScene f;
    // Focused before the refusal is installed, so that what fails afterwards is the edit and not
    // the focusing.
    f.tree.SetFocusedNode(f.b);
    c.set(f);
    f.tree.EditFocusedByKey();
    EXPECT_FALSE(f.tree.EditNodeCell(f.b, ColumnNone)) << c.what;
    // The click path: armed press, release on the focused label.
    f.tree.ArmEditPress();
    f.tree.EditReleased(f.b, true, ColumnNone);
    // A refusal may come at the release, in which case no timer runs, or when the timer expires.
    // Both are accepted, as long as nothing is started in the end.
    if (f.timers.IsRunning(TBaseTreeList::EditTimer)) f.timers.Expire(f.tree, TBaseTreeList::EditTimer);
    EXPECT_FALSE(f.tree.EditingActive()) << c.what;
    EXPECT_FALSE(f.tree.InState(tsEditPending)) << c.what;
    // An empty log proves that no link was even asked to prepare.
    EXPECT_TRUE(f.log.calls.empty()) << c.what;
  }
}

TEST_F(EditFixture, OnEditingMayAllowWhatTheTreeWouldNotAndSeesTheCell) {
  tree.MiscOptions &= ~toEditable;
  PTreeNode asked = nullptr;
  tree.OnEditing = [&](TBaseTreeList&, TEditingEvent& e) {
    // The event arrives with the tree's own verdict, here false because toEditable is gone. What
    // the handler leaves in it decides.
    EXPECT_FALSE(e.allowed);
    asked = e.node;
    e.allowed = true;
  };
  EXPECT_TRUE(tree.EditNodeCell(b, ColumnNone));
  EXPECT_EQ(asked, b);
}

TEST_F(EditFixture, ClickStartsAfterTheDelayAndOnlyOnTheFocusedNode) {
  tree.EditDelay = 750;
  tree.SetFocusedNode(a);
  // A release elsewhere disarms.
  ASSERT_TRUE(tree.EditPressed());
  tree.ArmEditPress();
  tree.EditReleased(b, true, ColumnNone);
  EXPECT_FALSE(tree.InState(tsEditPending));
  EXPECT_FALSE(timers.IsRunning(TBaseTreeList::EditTimer));
  // A release beside the item disarms too.
  tree.ArmEditPress();
  tree.EditReleased(a, false, ColumnNone);
  EXPECT_FALSE(tree.InState(tsEditPending));

  tree.ArmEditPress();
  tree.EditReleased(a, true, ColumnNone);
  ASSERT_TRUE(timers.IsRunning(TBaseTreeList::EditTimer));
  // The fake host keeps the interval per timer, which shows that EditDelay is what was passed.
  EXPECT_EQ(timers.running[TBaseTreeList::EditTimer], 750u);
  EXPECT_FALSE(tree.EditingActive());
  // Another press during the delay (the second half of a double click)
  // drops the pending edit.
  ASSERT_TRUE(tree.EditPressed());
  EXPECT_FALSE(tree.InState(tsEditPending));
  EXPECT_FALSE(timers.IsRunning(TBaseTreeList::EditTimer));
  tree.TimerExpired(TBaseTreeList::EditTimer);  // a late tick starts nothing
  EXPECT_FALSE(tree.EditingActive());

  tree.ArmEditPress();
  tree.EditReleased(a, true, ColumnNone);
  timers.Expire(tree, TBaseTreeList::EditTimer);
  EXPECT_TRUE(tree.EditingActive());
  EXPECT_EQ(tree.EditNode(), a);
  // A press in the tree while editing ends the edit, keeping the text.
  EXPECT_TRUE(tree.EditPressed());
  EXPECT_EQ(events, (std::vector<std::string>{"edited a -1"}));
}

TEST_F(EditFixture, ALinkThatWillNotFinishKeepsTheEditAndTheClickIsIgnored) {
  configure = [](RecordingLink& l) { l.finish = false; };
  ASSERT_TRUE(tree.EditNodeCell(a, ColumnNone));
  // False means the link refused to finish, so the caller has to drop the press and must not act
  // on it in the tree.
  EXPECT_FALSE(tree.EditPressed());
  EXPECT_FALSE(tree.EndNodeEdit());
  EXPECT_TRUE(tree.EditingActive());
  EXPECT_TRUE(events.empty());
  // Finishing and cancelling are separate answers of the link, so a refused finish does not block
  // the cancel.
  EXPECT_TRUE(tree.CancelNodeEdit());
  EXPECT_EQ(events, (std::vector<std::string>{"cancelled -1"}));
}

TEST_F(EditFixture, PrepareOrBeginRefusingLeavesNoEditAndNoEvent) {
  // The first round stops at prepare, the second gets through prepare and stops at begin.
  for (bool prepare : {false, true}) {
    log.calls.clear();
    configure = [prepare](RecordingLink& l) {
      l.prepare = prepare;
      l.begin = false;
    };
    EXPECT_FALSE(tree.EditNodeCell(a, ColumnNone)) << prepare;
    EXPECT_FALSE(tree.EditingActive());
    EXPECT_TRUE(LinkReleased()) << prepare;
    // The refusing call is also the last one in the log: a link that did not start is dropped
    // without being cancelled.
    EXPECT_EQ(log.calls.back(), prepare ? "begin" : "prepare");
  }
  EXPECT_TRUE(events.empty());
}

TEST_F(EditFixture, AHandlerThatGivesNoLinkRaisesAndNothingStarts) {
  tree.OnCreateEditor = [](TBaseTreeList&, TCreateEditorEvent&) {};
  try {
    tree.EditNodeCell(a, ColumnNone);
    FAIL() << "no error";
  } catch (const ETreeListError& e) {
    EXPECT_EQ(e.Code(), 2000);
    EXPECT_EQ(e.Message(), L"Edit link must not be nil.");
  }
  EXPECT_FALSE(tree.EditingActive());
  EXPECT_FALSE(tree.EditLink());
  // Without any handler the base tree has no editor of its own.
  tree.OnCreateEditor = nullptr;
  // A missing handler gives a plain false, unlike a handler that leaves the link empty, which
  // raises.
  EXPECT_FALSE(tree.EditNodeCell(a, ColumnNone));
}

TEST_F(EditFixture, BadArgumentsAreAssertions) {
  EXPECT_THROW(tree.EditNodeCell(nullptr, ColumnNone), ETreeListAssertion);
  // Column 0 is out of range here because the tree has no columns yet.
  EXPECT_THROW(tree.EditNodeCell(a, 0), ETreeListAssertion);
  tree.columns = 2;
  EXPECT_THROW(tree.EditNodeCell(a, 2), ETreeListAssertion);
  // One below ColumnNone, which is -1 and the lowest column accepted.
  EXPECT_THROW(tree.EditNodeCell(a, -2), ETreeListAssertion);
  EXPECT_NO_THROW(tree.EditNodeCell(a, 1));
}

TEST_F(EditFixture, DeletingTheEditedNodeOrAnAncestorAbortsTheEdit) {
  struct Case {
    const char* what;
    std::function<void(EditScene&)> remove;
  } cases[] = {
      {"the node", [](EditScene& f) { f.tree.DeleteNode(f.child); }},
      {"its parent", [](EditScene& f) { f.tree.DeleteNode(f.a); }},
      {"its parent's children", [](EditScene& f) { f.tree.DeleteChildren(f.a); }},
      {"the whole tree", [](EditScene& f) { f.tree.Clear(); }},
      {"a reset of its parent", [](EditScene& f) { f.tree.ResetNode(f.a); }},
  };
  for (const Case& c : cases) {
    EditScene f;
    // The child is edited in every case, so that removing it directly, through its parent or with
    // the whole tree all hit the same edit.
    ASSERT_TRUE(f.tree.EditNodeCell(f.child, ColumnNone)) << c.what;
    c.remove(f);
    EXPECT_FALSE(f.tree.EditingActive()) << c.what;
    // The node's memory is gone, so the tree must not keep a pointer to it.
    EXPECT_EQ(f.tree.EditNode(), nullptr) << c.what;
    EXPECT_EQ(f.events, (std::vector<std::string>{"cancelled -1"})) << c.what;
    EXPECT_TRUE(f.LinkReleased()) << c.what;
    EXPECT_CONSISTENT(f.tree);
  }
}

TEST_F(EditFixture, NodeDeletedWhileItsTextIsStoredEndsAsCancelled) {
  // The deletion happens while EndNodeEdit is still waiting for the link to finish, so the tree
  // has to notice on return that its edit node has gone.
  configure = [this](RecordingLink& l) { l.onFinish = [this] { tree.DeleteNode(b); }; };
  ASSERT_TRUE(tree.EditNodeCell(b, ColumnNone));
  EXPECT_TRUE(tree.EndNodeEdit());
  EXPECT_FALSE(tree.EditingActive());
  // A single event, and not "edited": that one would hand the deleted node to its handler.
  EXPECT_EQ(events, (std::vector<std::string>{"cancelled -1"}));
  EXPECT_TRUE(LinkReleased());
  EXPECT_EQ(tree.GetRootNodeCount(), 1u);
}

TEST_F(EditFixture, ALinkThatWillNotCancelStillEndsWhenItsNodeGoes) {
  configure = [](RecordingLink& l) { l.cancel = false; };
  ASSERT_TRUE(tree.EditNodeCell(b, ColumnNone));
  EXPECT_FALSE(tree.CancelNodeEdit());
  EXPECT_TRUE(tree.EditingActive());
  // The link's refusal counts while the node exists. Deleting the node ends the edit regardless.
  tree.DeleteNode(b);
  EXPECT_FALSE(tree.EditingActive());
  EXPECT_TRUE(LinkReleased());
  EXPECT_EQ(events, (std::vector<std::string>{"cancelled -1"}));
}

TEST_F(EditFixture, HandlersDeletingTheNodeOnTheWayStartNoEdit) {
  struct Case {
    const char* what;
    std::function<void(EditScene&)> set;
  } cases[] = {
      {"OnEditing",
       [](EditScene& f) { f.tree.OnEditing = [&f](TBaseTreeList&, TEditingEvent& e) { f.tree.DeleteNode(e.node); }; }},
      {"OnCreateEditor",
       [](EditScene& f) {
         auto make = f.tree.OnCreateEditor;
         // The original handler is held by value, because this assignment replaces the one stored
         // in the tree.
         f.tree.OnCreateEditor = [&f, make](TBaseTreeList& t, TCreateEditorEvent& e) {
           f.tree.DeleteNode(e.node);
           // A link is still handed over although the node is gone, so the tree has to release it
           // without starting.
           make(t, e);
         };
       }},
  };
  for (const Case& c : cases) {
    EditScene f;
    c.set(f);
    EXPECT_FALSE(f.tree.EditNodeCell(f.b, ColumnNone)) << c.what;
    EXPECT_FALSE(f.tree.EditingActive()) << c.what;
    // In the OnEditing case no link was made at all, and an empty weak pointer also counts as
    // expired.
    EXPECT_TRUE(f.LinkReleased()) << c.what;
    EXPECT_EQ(f.tree.GetRootNodeCount(), 1u) << c.what;
  }
}

TEST_F(EditFixture, AFailingStoreLeavesTheEditAbleToEndAgain) {
  bool fail = true;
  configure = [&](RecordingLink& l) {
    l.onFinish = [&] {
      if (fail) throw std::runtime_error("store failed");
    };
  };
  ASSERT_TRUE(tree.EditNodeCell(a, ColumnNone));
  EXPECT_THROW(tree.EndNodeEdit(), std::runtime_error);
  EXPECT_TRUE(tree.EditingActive());
  fail = false;
  // The second try can succeed because RecordingLink takes back its stopped state when onFinish
  // throws.
  EXPECT_TRUE(tree.EndNodeEdit());
  EXPECT_EQ(events, (std::vector<std::string>{"edited a -1"}));
}

TEST_F(EditFixture, ATreeDestroyedWhileEditingLetsTheLinkGo) {
  std::weak_ptr<RecordingLink> link;
  {
    // A tree of its own, since the one in the fixture outlives the test body and its destruction
    // could not be checked here.
    EditTree t;
    t.MiscOptions |= toEditable;
    t.SetRootNodeCount(1);
    t.OnCreateEditor = [&](TBaseTreeList&, TCreateEditorEvent& e) {
      auto l = std::make_shared<RecordingLink>(log);
      link = l;
      e.editLink = l;
    };
    ASSERT_TRUE(t.EditNodeCell(t.GetFirstNode(), ColumnNone));
  }
  EXPECT_TRUE(link.expired());
}

}  // namespace
