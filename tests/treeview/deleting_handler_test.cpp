// A handler that deletes the node its event asks about: the tree stops
// using the node (no use after free under the sanitizers) and stays
// consistent, for the events that ask about one node and then go on.
#include <functional>
#include <string>

#include "tree_fixture.h"
#include "treeview/core/column_fit.h"
using namespace treeview;

namespace {

// Rows: a with children a1, a2 (collapsed), b, c; b carries a check box.
struct Family {
  TBaseTreeList tree;
  PTreeNode a, a1, a2, b, c;
  Family() {
    a = tree.AddChildNode(nullptr);
    a1 = tree.AddChildNode(a);
    a2 = tree.AddChildNode(a);
    b = tree.AddChildNode(nullptr);
    c = tree.AddChildNode(nullptr);
    tree.SetNodeCheckType(b, ctCheckBox);
    tree.SetNodeCheckType(a1, ctTriStateCheckBox);
    tree.SetNodeCheckType(a, ctTriStateCheckBox);
  }
};

TEST(TreeDeletingHandler, TheTreeStopsUsingANodeItsHandlerDeleted) {
  struct Case {
    const char* name;
    std::function<void(Family&)> wire;
    std::function<void(Family&)> act;
    uint32_t rootCount;  // top-level nodes left
  } cases[] = {
      {"expanding",
       [](Family& f) { f.tree.OnExpanding = [](TBaseTreeList& t, TExpandingEvent& e) { t.DeleteNode(e.node); }; },
       [](Family& f) { f.tree.ToggleNode(f.a); }, 2},
      {"expanded", [](Family& f) { f.tree.OnExpanded = [](TBaseTreeList& t, PTreeNode n) { t.DeleteNode(n); }; },
       [](Family& f) { f.tree.ToggleNode(f.a); }, 2},
      {"collapsing",
       [](Family& f) {
         f.tree.ToggleNode(f.a);
         f.tree.OnCollapsing = [](TBaseTreeList& t, TCollapsingEvent& e) { t.DeleteNode(e.node); };
       },
       [](Family& f) { f.tree.ToggleNode(f.a); }, 2},
      {"collapsed: its parent",
       [](Family& f) {
         f.tree.ToggleNode(f.a);
         f.tree.AutoOptions |= toAutoFreeOnCollapse;
         f.tree.OnCollapsed = [](TBaseTreeList& t, PTreeNode n) { t.DeleteNode(n); };
       },
       [](Family& f) { f.tree.ToggleNode(f.a); }, 2},
      {"checking",
       [](Family& f) { f.tree.OnChecking = [](TBaseTreeList& t, TCheckingEvent& e) { t.DeleteNode(e.node); }; },
       [](Family& f) { f.tree.SetNodeCheckState(f.b, csCheckedNormal); }, 2},
      {"checking a parent the change climbs to",
       [](Family& f) {
         f.tree.OnChecking = [&f](TBaseTreeList& t, TCheckingEvent& e) {
           if (e.node == f.a) t.DeleteNode(e.node);
         };
       },
       [](Family& f) { f.tree.SetNodeCheckState(f.a1, csCheckedNormal); }, 2},
      {"checked", [](Family& f) { f.tree.OnChecked = [](TBaseTreeList& t, PTreeNode n) { t.DeleteNode(n); }; },
       [](Family& f) { f.tree.SetNodeCheckState(f.b, csCheckedNormal); }, 2},
      {"a check press",
       [](Family& f) { f.tree.OnChecking = [](TBaseTreeList& t, TCheckingEvent& e) { t.DeleteNode(e.node); }; },
       [](Family& f) { EXPECT_FALSE(f.tree.BeginCheckPress(f.b)); }, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Family f;
    k.wire(f);
    k.act(f);
    EXPECT_EQ(f.tree.GetRootNodeCount(), k.rootCount);
    EXPECT_FALSE(f.tree.InState(tsToggling | tsCheckPropagation));
    EXPECT_CONSISTENT(f.tree);
  }
}

TEST(TreeDeletingHandler, NodesDeletedWhileTheyAreMeasured) {
  // Measuring heights.
  TBaseTreeList measured;
  measured.MiscOptions |= toVariableNodeHeight;
  measured.OnMeasureItem = [](TBaseTreeList& t, TMeasureItemEvent& e) { t.DeleteNode(e.node); };
  PTreeNode n = measured.AddChildNode(nullptr);
  measured.AddChildNode(nullptr);
  measured.MeasureNodeHeight(n);
  EXPECT_EQ(measured.GetRootNodeCount(), 1u);
  EXPECT_CONSISTENT(measured);

  // Fitting a column: a measure deletes a row (the one measured or
  // another); the fit ends there with the rows before it, and no later
  // measure sees a freed node.
  struct Case {
    const char* name;
    bool byImages;  // the images' measure deletes, before the text's
    PTreeNode Family::*measured;
    PTreeNode Family::*victim;
    int widest;  // the rows measured before: 4 + 30 each
  } cases[] = {
      {"the text's measure deletes its row", false, &Family::b, &Family::b, 34},
      {"the images' measure deletes its row", true, &Family::b, &Family::b, 34},
      {"a row's measure deletes the next row", false, &Family::a, &Family::b, 0},
      {"a row's measure deletes the last row", false, &Family::b, &Family::c, 34},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Family f;
    bool deleted = false;
    int measuresAfter = 0;
    auto measure = [&](PTreeNode node, bool deletes) {
      if (deleted) ++measuresAfter;
      if (deletes && node == f.*k.measured) {
        f.tree.DeleteNode(f.*k.victim);
        deleted = true;
      }
    };
    TColumnContentMeasures m;
    m.ImagesWidth = [&](PTreeNode node) {
      measure(node, k.byImages);
      return 0;
    };
    m.NodeWidth = [&](PTreeNode node) {
      measure(node, !k.byImages);
      return 30;
    };
    TWidestContentInput in;
    in.MainColumn = false;
    EXPECT_EQ(WidestColumnContent(f.tree, in, m), k.widest);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(measuresAfter, 0);
    EXPECT_EQ(f.tree.GetRootNodeCount(), 2u);
    EXPECT_CONSISTENT(f.tree);
  }
}

}  // namespace
