// The check-box machine: tristate propagation both ways with refusals, radio
// groups, disabled and read-only nodes, and the pressed form of a press.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {

// A tree whose events are recorded: OnChecking may refuse named nodes.
struct CheckTree {
  TBaseTreeList tree;
  // Nodes in the order their events came: checking holds every node asked about, refused ones
  // included, checked only those whose change was reported.
  std::vector<PTreeNode> checking, checked;
  std::vector<PTreeNode> refuse;

  // Both handlers capture this, so the object must stay where it was built; a copy's handlers
  // would still write to the first one's logs.
  CheckTree() {
    tree.OnChecking = [this](TBaseTreeList&, TCheckingEvent& e) {
      checking.push_back(e.node);
      for (PTreeNode r : refuse)
        if (r == e.node) e.allowed = false;
    };
    tree.OnChecked = [this](TBaseTreeList&, PTreeNode n) { checked.push_back(n); };
  }
  PTreeNode Add(PTreeNode parent, TCheckType type) {
    PTreeNode n = tree.AddChildNode(parent);
    tree.SetNodeCheckType(n, type);
    return n;
  }
  void Reset() {
    checking.clear();
    checked.clear();
  }
  // nsChecking on a node and tsCheckPropagation on the tree may stand only while a change is being
  // worked through, so both must be gone once the call has ended, even if it was refused or threw.
  void ExpectNoMarks() {
    for (PTreeNode n : AllNodes(tree)) EXPECT_FALSE(n->Has(nsChecking));
    EXPECT_FALSE(tree.InState(tsCheckPropagation));
  }
};

// P (tristate) with three check-box children.
struct Family : CheckTree {
  PTreeNode p, c1, c2, c3;
  // The parent comes first because the children are added under it. Reset drops what building
  // recorded, so a test's logs start empty; all four boxes start unchecked.
  Family() {
    p = Add(nullptr, ctTriStateCheckBox);
    c1 = Add(p, ctCheckBox);
    c2 = Add(p, ctCheckBox);
    c3 = Add(p, ctCheckBox);
    Reset();
  }
};

}  // namespace

TEST(TreeChecks, NextStateForEachType) {
  TBaseTreeList tree;
  // The answer depends on type and present state alone, without a node. A mixed box goes to
  // checked first and then to unchecked; a checked radio button stays checked, and a button ends
  // unchecked from either state.
  struct Case {
    TCheckType type;
    TCheckState from, to;
  } cases[] = {
      {ctCheckBox, csUncheckedNormal, csCheckedNormal},     {ctCheckBox, csCheckedNormal, csUncheckedNormal},
      {ctTriStateCheckBox, csMixedNormal, csCheckedNormal}, {ctTriStateCheckBox, csCheckedNormal, csUncheckedNormal},
      {ctRadioButton, csCheckedNormal, csCheckedNormal},    {ctRadioButton, csUncheckedNormal, csCheckedNormal},
      {ctButton, csUncheckedNormal, csUncheckedNormal},     {ctButton, csCheckedNormal, csUncheckedNormal},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tree.NextCheckStateFor(c.type, c.from), c.to) << int(c.type) << "/" << int(c.from);
}

TEST(TreeChecks, ChildrenDriveTheTristateParent) {
  Family f;
  f.tree.SetNodeCheckState(f.c1, csCheckedNormal);
  EXPECT_EQ(f.p->CheckState, csMixedNormal);
  // The node that was set reports last, after the parent that followed it; going down, the
  // children come before the parent in the same way.
  EXPECT_EQ(f.checked, (std::vector<PTreeNode>{f.p, f.c1}));
  // A mixed parent does not count. Once all three children are checked it does, which gives the 4
  // below.
  EXPECT_EQ(f.tree.GetCheckedCount(), 1u);

  f.tree.SetNodeCheckState(f.c2, csCheckedNormal);
  EXPECT_EQ(f.p->CheckState, csMixedNormal);
  f.tree.SetNodeCheckState(f.c3, csCheckedNormal);
  EXPECT_EQ(f.p->CheckState, csCheckedNormal);
  EXPECT_EQ(f.tree.GetCheckedCount(), 4u);

  f.tree.SetNodeCheckState(f.c2, csUncheckedNormal);
  EXPECT_EQ(f.p->CheckState, csMixedNormal);
  f.tree.SetNodeCheckState(f.c1, csUncheckedNormal);
  f.tree.SetNodeCheckState(f.c3, csUncheckedNormal);
  EXPECT_EQ(f.p->CheckState, csUncheckedNormal);
  f.ExpectNoMarks();
  EXPECT_CONSISTENT(f.tree);
}

TEST(TreeChecks, ParentDrivesChildrenAndARefusingChildLeavesItMixed) {
  Family f;
  f.tree.SetNodeCheckState(f.p, csCheckedNormal);
  for (PTreeNode c : {f.c1, f.c2, f.c3}) EXPECT_EQ(c->CheckState, csCheckedNormal);
  EXPECT_EQ(f.p->CheckState, csCheckedNormal);
  EXPECT_EQ(f.checked, (std::vector<PTreeNode>{f.c1, f.c2, f.c3, f.p}));

  f.Reset();
  f.refuse = {f.c2};
  f.tree.SetNodeCheckState(f.p, csUncheckedNormal);
  EXPECT_EQ(f.c1->CheckState, csUncheckedNormal);
  EXPECT_EQ(f.c2->CheckState, csCheckedNormal);
  EXPECT_EQ(f.c3->CheckState, csUncheckedNormal);
  // The request was for unchecked, but c2 kept its check, so the parent takes the state its
  // children add up to: one checked of three is mixed. c2 is absent from the reports because it
  // did not change.
  EXPECT_EQ(f.p->CheckState, csMixedNormal);
  EXPECT_EQ(f.checked, (std::vector<PTreeNode>{f.c1, f.c3, f.p}));

  // Every child refusing: the parent stays checked, nothing reported.
  Family g;
  g.tree.SetNodeCheckState(g.p, csCheckedNormal);
  g.Reset();
  g.refuse = {g.c1, g.c2, g.c3};
  g.tree.SetNodeCheckState(g.p, csUncheckedNormal);
  EXPECT_EQ(g.p->CheckState, csCheckedNormal);
  EXPECT_TRUE(g.checked.empty());
  f.ExpectNoMarks();
  g.ExpectNoMarks();
}

// A parent refusing to follow does not hide the child's own change: a handler
// counting checked nodes through OnChecked stays right.
TEST(TreeChecks, RefusalUpTheTreeStillReportsTheChangedChild) {
  Family f;
  f.refuse = {f.p};
  int counted = 0;
  // Replaces the recorder with a running count. Had the parent been reported as mixed it would
  // have taken 1 off, leaving 0 instead of the 1 expected.
  f.tree.OnChecked = [&](TBaseTreeList&, PTreeNode n) { counted += n->CheckState == csCheckedNormal ? 1 : -1; };
  f.tree.SetNodeCheckState(f.c1, csCheckedNormal);
  EXPECT_EQ(f.c1->CheckState, csCheckedNormal);
  EXPECT_EQ(f.p->CheckState, csUncheckedNormal);
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(static_cast<uint32_t>(counted), f.tree.GetCheckedCount());
  f.ExpectNoMarks();
}

TEST(TreeChecks, PropagationClimbsAndDescendsSeveralLevels) {
  CheckTree t;
  // g holds p and q, and p holds c1 and c2, so a change to c1 has to climb two levels and one to g
  // has to come down two.
  PTreeNode g = t.Add(nullptr, ctTriStateCheckBox);
  PTreeNode p = t.Add(g, ctTriStateCheckBox);
  PTreeNode q = t.Add(g, ctCheckBox);
  PTreeNode c1 = t.Add(p, ctCheckBox);
  PTreeNode c2 = t.Add(p, ctCheckBox);
  t.tree.SetNodeCheckState(c1, csCheckedNormal);
  EXPECT_EQ(p->CheckState, csMixedNormal);
  EXPECT_EQ(g->CheckState, csMixedNormal);
  t.tree.SetNodeCheckState(c2, csCheckedNormal);
  EXPECT_EQ(p->CheckState, csCheckedNormal);
  EXPECT_EQ(g->CheckState, csMixedNormal);  // q is still unchecked
  t.tree.SetNodeCheckState(q, csCheckedNormal);
  EXPECT_EQ(g->CheckState, csCheckedNormal);

  t.tree.SetNodeCheckState(g, csUncheckedNormal);
  for (PTreeNode n : {g, p, q, c1, c2}) EXPECT_EQ(n->CheckState, csUncheckedNormal);
  // A node given a check type under a checked tristate parent joins its state.
  t.tree.SetNodeCheckState(g, csCheckedNormal);
  // Add sets the type after the node is placed under p, and that is when it takes p's checked
  // state. Had it stayed unchecked, p could not remain checked.
  PTreeNode late = t.Add(p, ctCheckBox);
  EXPECT_EQ(late->CheckState, csCheckedNormal);
  EXPECT_EQ(p->CheckState, csCheckedNormal);
  t.ExpectNoMarks();
  EXPECT_CONSISTENT(t.tree);
}

TEST(TreeChecks, RadioSiblingsClearSilently) {
  CheckTree t;
  PTreeNode group = t.tree.AddChildNode(nullptr);
  PTreeNode r1 = t.Add(group, ctRadioButton);
  PTreeNode r2 = t.Add(group, ctRadioButton);
  PTreeNode r3 = t.Add(group, ctRadioButton);
  PTreeNode box = t.Add(group, ctCheckBox);
  t.tree.SetNodeCheckState(box, csCheckedNormal);
  t.tree.SetNodeCheckState(r1, csCheckedNormal);
  // Drops the events of box and r1, so the logs compared below hold what checking r2 caused: r2
  // alone, though r1 was cleared as well.
  t.Reset();
  t.tree.SetNodeCheckState(r2, csCheckedNormal);
  EXPECT_EQ(r1->CheckState, csUncheckedNormal);
  EXPECT_EQ(r2->CheckState, csCheckedNormal);
  EXPECT_EQ(r3->CheckState, csUncheckedNormal);
  EXPECT_EQ(box->CheckState, csCheckedNormal);
  EXPECT_EQ(t.checking, std::vector<PTreeNode>{r2});
  EXPECT_EQ(t.checked, std::vector<PTreeNode>{r2});
}

TEST(TreeChecks, DisabledAndReadOnlyNodesNeverChange) {
  Family f;
  f.c2->Include(nsDisabled);
  f.tree.SetNodeCheckState(f.c2, csCheckedNormal);
  EXPECT_EQ(f.c2->CheckState, csUncheckedNormal);
  EXPECT_FALSE(f.tree.BeginCheckPress(f.c2));
  EXPECT_EQ(f.c2->CheckState, csUncheckedNormal);
  // Propagation from the parent passes the disabled child by.
  f.tree.SetNodeCheckState(f.p, csCheckedNormal);
  EXPECT_EQ(f.c2->CheckState, csUncheckedNormal);
  EXPECT_EQ(f.p->CheckState, csMixedNormal);
  EXPECT_TRUE(std::find(f.checking.begin(), f.checking.end(), f.c2) == f.checking.end());

  Family r;
  // Set after the family is built: under toReadOnly SetNodeCheckType does nothing, as the check on
  // c1 shows, so the boxes could not have got their types.
  r.tree.MiscOptions |= toReadOnly;
  r.tree.SetNodeCheckState(r.c1, csCheckedNormal);
  EXPECT_FALSE(r.tree.BeginCheckPress(r.c1));
  r.tree.SetNodeCheckType(r.c1, ctRadioButton);
  EXPECT_EQ(r.c1->CheckState, csUncheckedNormal);
  EXPECT_EQ(r.c1->CheckType, ctCheckBox);
  EXPECT_TRUE(r.checking.empty());
  EXPECT_TRUE(r.checked.empty());
}

TEST(TreeChecks, PressShowsThePressedFormAndReleaseOverTheNodeApplies) {
  Family f;
  ASSERT_TRUE(f.tree.BeginCheckPress(f.c1, /*ByKey=*/true));
  EXPECT_EQ(f.c1->CheckState, csUncheckedPressed);
  EXPECT_TRUE(f.tree.InState(tsKeyCheckPending));
  EXPECT_EQ(f.tree.GetCheckedCount(), 0u);
  EXPECT_TRUE(f.checked.empty());
  // Only the release changes the state, and only when it names the pressed node; propagation and
  // OnChecked run at this point, not at the press.
  EXPECT_TRUE(f.tree.EndCheckPress(f.c1));
  EXPECT_EQ(f.c1->CheckState, csCheckedNormal);
  EXPECT_EQ(f.p->CheckState, csMixedNormal);
  EXPECT_EQ(f.checked, (std::vector<PTreeNode>{f.p, f.c1}));
  EXPECT_FALSE(f.tree.InState(tsKeyCheckPending | tsMouseCheckPending));

  // Released elsewhere: the normal form comes back, nothing changes.
  f.Reset();
  ASSERT_TRUE(f.tree.BeginCheckPress(f.c1));
  EXPECT_EQ(f.c1->CheckState, csCheckedPressed);
  EXPECT_TRUE(f.tree.InState(tsMouseCheckPending));
  EXPECT_FALSE(f.tree.EndCheckPress(f.c2));
  EXPECT_EQ(f.c1->CheckState, csCheckedNormal);
  EXPECT_TRUE(f.checked.empty());

  // Cancelled (another key): restored; a mixed box shows its own pressed form.
  ASSERT_TRUE(f.tree.BeginCheckPress(f.p));
  EXPECT_EQ(f.p->CheckState, csMixedPressed);
  f.tree.CancelCheckPress();
  EXPECT_EQ(f.p->CheckState, csMixedNormal);
  EXPECT_FALSE(f.tree.EndCheckPress(f.p));

  // A refused press shows nothing.
  f.refuse = {f.c3};
  // OnChecking is asked at the press already, so a refusal leaves no pressed form and no pending
  // node for a release to act on.
  EXPECT_FALSE(f.tree.BeginCheckPress(f.c3));
  EXPECT_EQ(f.c3->CheckState, csUncheckedNormal);
  EXPECT_EQ(f.tree.PendingCheckNode(), nullptr);
}

TEST(TreeChecks, DeletingThePressedNodeBeforeReleaseIsSafe) {
  Family f;
  ASSERT_TRUE(f.tree.BeginCheckPress(f.c2));
  // f.c2 dangles from here on and is not used again. The tree must drop its own pending pointer
  // too, or the release would work on a freed node.
  f.tree.DeleteNode(f.c2);
  EXPECT_EQ(f.tree.PendingCheckNode(), nullptr);
  EXPECT_FALSE(f.tree.InState(tsMouseCheckPending));
  EXPECT_FALSE(f.tree.EndCheckPress(f.c1));
  EXPECT_TRUE(f.checked.empty());
  EXPECT_CONSISTENT(f.tree);
}

TEST(TreeChecks, CountIgnoresPressedAndMixedAndInitialisesNothing) {
  Family f;
  f.tree.SetNodeCheckState(f.c1, csCheckedNormal);
  f.tree.SetNodeCheckState(f.c3, csCheckedNormal);
  // p is mixed because c2 is unchecked, and c3 is now in its pressed form, so of the family only
  // c1 counts.
  ASSERT_TRUE(f.tree.BeginCheckPress(f.c3));  // shown pressed: not counted
  f.tree.SetRootNodeCount(1000);              // uninitialised nodes stay so
  int inits = 0;
  f.tree.OnInitNode = [&](TBaseTreeList&, TInitNodeEvent&) { ++inits; };
  EXPECT_EQ(f.tree.GetCheckedCount(), 1u);
  EXPECT_EQ(inits, 0);
  EXPECT_EQ(f.tree.GetFirstCheckedNode(), f.c1);
}

TEST(TreeChecks, AThrowingHandlerLeavesNoMarks) {
  Family f;
  f.tree.OnChecking = [&](TBaseTreeList&, TCheckingEvent& e) {
    // Children are visited in order, so the throw comes at the third, with c1 and c2 already asked
    // and propagation under way. The marks must be cleared while the exception leaves
    // SetNodeCheckState.
    if (e.node == f.c3) throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(f.tree.SetNodeCheckState(f.p, csCheckedNormal), std::runtime_error);
  f.ExpectNoMarks();
  // The machine still works afterwards.
  f.tree.OnChecking = nullptr;
  f.tree.SetNodeCheckState(f.c3, csCheckedNormal);
  EXPECT_EQ(f.c3->CheckState, csCheckedNormal);
}
