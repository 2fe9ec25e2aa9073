// Change notifications: immediate, delayed through the injected timer, and
// deferred by the update bracket.
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

// With a ChangeDelay the selection changes only start the timer, and its expiry reports the last
// node once; with a delay of 0 each change is reported at once for its own node. The fake timer
// host expires only when told to, so the test needs no waiting.
TEST(TreeNotifications, DelayedChangesCollapseIntoOneForTheLastNode) {
  TBaseTreeList tree;
  FakeTimers timers;
  tree.SetTimerHost(&timers);
  tree.ChangeDelay = 100;
  tree.SelectionOptions |= toMultiSelect;
  tree.SetRootNodeCount(5);
  std::vector<PTreeNode> changes;
  tree.OnChange = [&](TBaseTreeList&, PTreeNode n) { changes.push_back(n); };
  std::vector<PTreeNode> nodes = AllNodes(tree);
  for (PTreeNode n : nodes) tree.SetNodeSelected(n, true);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(timers.IsRunning(TBaseTreeList::ChangeTimer));
  EXPECT_EQ(timers.running[TBaseTreeList::ChangeTimer], 100u);
  timers.Expire(tree, TBaseTreeList::ChangeTimer);
  EXPECT_EQ(changes, std::vector<PTreeNode>{nodes.back()});
  EXPECT_FALSE(tree.InState(tsChangePending));
  timers.Expire(tree, TBaseTreeList::ChangeTimer);  // a stale expiry fires nothing
  EXPECT_EQ(changes.size(), 1u);

  tree.ChangeDelay = 0;
  tree.SetNodeSelected(nodes[0], false);
  tree.SetNodeSelected(nodes[1], false);
  EXPECT_EQ(changes, (std::vector<PTreeNode>{nodes.back(), nodes[0], nodes[1]}));
}

TEST(TreeNotifications, BracketFiresStructureBeforeChangeAndAccumulates) {
  TBaseTreeList tree;
  std::vector<std::string> events;
  tree.OnChange = [&](TBaseTreeList&, PTreeNode) { events.push_back("change"); };
  // Both handlers write to one list, so the test can check their order as well as their number.
  tree.OnStructureChange = [&](TBaseTreeList&, TStructureChangeEvent& e) {
    events.push_back(e.reason == crAccumulated ? "structure accumulated" : "structure");
  };
  tree.BeginUpdate();
  PTreeNode n = tree.AddChildNode(nullptr);
  tree.SetNodeSelected(n, true);
  // The second structure change in the bracket after the add. The two are merged into one event,
  // whose reason is then crAccumulated.
  tree.MoveTo(n, nullptr, amAddChildLast, false);
  EXPECT_TRUE(events.empty());
  tree.EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"structure accumulated", "change"}));
  // A delayed structure change goes through its own timer.
  FakeTimers timers;
  tree.SetTimerHost(&timers);
  tree.ChangeDelay = 50;
  events.clear();
  // The node is still selected, so deleting it also changes the selection. That event gets through
  // although the test expires only the structure timer.
  tree.DeleteNode(n);
  EXPECT_TRUE(timers.IsRunning(TBaseTreeList::StructureChangeTimer));
  timers.Expire(tree, TBaseTreeList::StructureChangeTimer);
  EXPECT_EQ(events.size(), 2u);  // the selection change, then the deletion
  EXPECT_EQ(events.back(), "structure");
}
