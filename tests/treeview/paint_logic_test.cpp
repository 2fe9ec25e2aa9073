// Device-free painting decisions: check images, blending, the expand button
// and the line image of rows.
#include "treeview/core/paint_logic.h"

#include <gtest/gtest.h>

#include "tests/treeview/tree_fixture.h"
#include "treeview/core/base_tree_list.h"
using namespace treeview;

namespace {

// Feeds fixed inputs to the painting helpers and compares the returned indexes, bytes, offsets and
// line types with literal expectations. The first three tests pass plain values and build no tree.
// The last one builds small trees, because BuildLineImage reads siblings, ancestors and selection
// from the nodes. It keeps changing the same tree, so its later checks depend on the options,
// selection and visibility set before them.
TEST(CheckImageIndex, TableOfTypesStatesAndLooks) {
  struct Row {
    TCheckType type;
    TCheckState state;
    int disabled, enabled, hot;
  } rows[] = {
      {ctCheckBox, csUncheckedNormal, 12, 9, 10},  {ctCheckBox, csUncheckedPressed, 12, 11, 11},
      {ctCheckBox, csCheckedNormal, 16, 13, 14},   {ctCheckBox, csCheckedPressed, 16, 15, 15},
      {ctCheckBox, csMixedNormal, 20, 17, 18},     {ctCheckBox, csMixedPressed, 20, 19, 19},
      {ctRadioButton, csUncheckedNormal, 4, 1, 2}, {ctRadioButton, csUncheckedPressed, 4, 3, 3},
      {ctRadioButton, csCheckedNormal, 8, 5, 6},   {ctRadioButton, csCheckedPressed, 8, 7, 7},
      {ctRadioButton, csMixedNormal, 20, 17, 18},  {ctRadioButton, csMixedPressed, 20, 19, 19},
      {ctButton, csUncheckedNormal, 24, 21, 22},   {ctButton, csCheckedNormal, 24, 21, 22},
      {ctButton, csUncheckedPressed, 24, 23, 23},  {ctButton, csCheckedPressed, 24, 23, 23},
      {ctButton, csMixedNormal, 20, 17, 18},       {ctButton, csMixedPressed, 20, 19, 19},
  };
  // The two flags are enabled and hot, in that order. A normal unchecked box gives 12 disabled, 9
  // enabled and 10 hot. For pressed states the last two columns are equal (11 and 11), so pressed
  // wins over hot, and the disabled image ignores pressing.
  for (const auto& r : rows) {
    EXPECT_EQ(CheckImageIndex(r.type, r.state, false, false), r.disabled) << int(r.type) << "/" << int(r.state);
    EXPECT_EQ(CheckImageIndex(r.type, r.state, true, false), r.enabled) << int(r.type) << "/" << int(r.state);
    EXPECT_EQ(CheckImageIndex(r.type, r.state, true, true), r.hot) << int(r.type) << "/" << int(r.state);
    // A tri-state box looks like a plain one.
    if (r.type == ctCheckBox) {
      EXPECT_EQ(CheckImageIndex(ctTriStateCheckBox, r.state, true, true), r.hot);
    }
  }
  // The table's indexes run from 1 to 24, so -1 cannot be mistaken for an image.
  EXPECT_EQ(CheckImageIndex(ctNone, csCheckedNormal, true, false), -1);
}

TEST(BlendPixels, ModesTable) {
  struct Case {
    int mode;
    // A weight out of 256 with the fraction dropped: 200 at 128 over 0 gives 100. Mode 1 takes the
    // weight from the fourth source byte instead. Mode 2 multiplies the two first: 255 * 128 / 256
    // = 127, then 200 * 127 / 256 = 99.
    uint8_t alpha;
    // In mode 0 this is added to all four channels and the sum is held to 0..255. In mode 3 it is
    // the colour, whose low byte lands in the third channel: (255 * 128 + 100 * 128) / 256 = 177.
    int32_t bias;
    uint8_t src[4], dst[4], expected[4];
  } cases[] = {
      {0, 0, 0, {200, 200, 200, 200}, {10, 100, 250, 0}, {10, 100, 250, 0}},      // alpha 0: unchanged
      {0, 0, 20, {200, 200, 200, 200}, {10, 100, 250, 0}, {30, 120, 255, 20}},    // brighten, saturate
      {0, 0, -20, {200, 200, 200, 200}, {10, 100, 250, 0}, {0, 80, 230, 0}},      // darken, saturate
      {0, 255, 0, {200, 200, 200, 200}, {0, 0, 0, 0}, {199, 199, 199, 199}},      // 255 keeps 1/256 of dest
      {0, 128, 0x10000, {200, 0, 0, 0}, {0, 200, 0, 0}, {100, 100, 0, 0}},        // only the low 16 bits
      {1, 0, 0, {200, 200, 200, 128}, {0, 0, 0, 0}, {100, 100, 100, 64}},         // per-pixel alpha
      {2, 128, 0, {200, 200, 200, 255}, {0, 0, 0, 0}, {99, 99, 99, 126}},         // scaled by master
      {3, 128, 0x0000FF, {1, 2, 3, 4}, {100, 100, 100, 100}, {50, 50, 177, 50}},  // colour half and half
      {4, 128, 0, {200, 200, 200, 200}, {1, 2, 3, 4}, {1, 2, 3, 4}},              // unknown mode
  };
  for (const auto& c : cases) {
    // The blend overwrites its destination, so each case works on a copy and the const table stays
    // intact.
    uint8_t dst[4];
    std::copy(c.dst, c.dst + 4, dst);
    BlendPixels(c.src, dst, 1, c.mode, c.alpha, c.bias);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dst[k], c.expected[k]) << "mode " << c.mode << " channel " << k;
  }
}

// The button is centred in the indent of its level: (18 - 9) / 2 = 4.5. Truncation would fail the
// third check and rounding halves up would fail the first. Level 3 adds two whole indents, 36 + 4
// = 40.
TEST(ButtonOffsetX, HalvesRoundToEven) {
  EXPECT_EQ(ButtonOffsetX(1, 18, 9), 4);   // 4.5 -> 4
  EXPECT_EQ(ButtonOffsetX(1, 19, 9), 5);   // 5.0
  EXPECT_EQ(ButtonOffsetX(1, 20, 9), 6);   // 5.5 -> 6
  EXPECT_EQ(ButtonOffsetX(3, 18, 9), 40);  // two more levels
  // Each axis is ordered on its own: 10 and 0 swap, and so do 20 and 5.
  EXPECT_EQ(SortRectCorners({10, 20, 0, 5}), (TTLRect{0, 5, 10, 20}));
}

TEST(BuildLineImage, TopLevelAndNestedRows) {
  TBaseTreeList tree;
  tree.SetRootNodeCount(3);
  PTreeNode first = tree.GetFirstNode();
  PTreeNode middle = first->NextSibling;
  PTreeNode last = middle->NextSibling;
  PTreeNode c1 = tree.AddChildNode(middle);
  PTreeNode c2 = tree.AddChildNode(middle);
  PTreeNode g = tree.AddChildNode(c1);
  const uint32_t opts = toShowRoot | toShowTreeLines;
  int sel = -1;
  using L = TLineImage;
  // The image has one entry per level, outermost first, and the last entry belongs to the node
  // itself. An ancestor with a following sibling contributes ltTopDown, so g gets one for middle
  // and one for c1, then ltTopRight as an only child.
  EXPECT_EQ(BuildLineImage(tree, first, opts, false, sel), (L{ltBottomRight}));
  EXPECT_EQ(BuildLineImage(tree, middle, opts, false, sel), (L{ltTopDownRight}));
  EXPECT_EQ(BuildLineImage(tree, last, opts, false, sel), (L{ltTopRight}));
  EXPECT_EQ(BuildLineImage(tree, c1, opts, false, sel), (L{ltTopDown, ltTopDownRight}));
  EXPECT_EQ(BuildLineImage(tree, c2, opts, false, sel), (L{ltTopDown, ltTopRight}));
  EXPECT_EQ(BuildLineImage(tree, g, opts, false, sel), (L{ltTopDown, ltTopDown, ltTopRight}));
  // The only top-level row.
  TBaseTreeList single;
  single.SetRootNodeCount(1);
  EXPECT_EQ(BuildLineImage(single, single.GetFirstNode(), opts, false, sel), (L{ltRight}));
  // Without lines (or hidden by theming) the entries stay empty.
  EXPECT_EQ(BuildLineImage(tree, g, toShowRoot, false, sel), (L{ltNone, ltNone, ltNone}));
  EXPECT_EQ(BuildLineImage(tree, g, opts, true, sel), (L{ltNone, ltNone, ltNone}));
  // Without toShowRoot there is no root level.
  EXPECT_EQ(BuildLineImage(tree, g, toShowTreeLines, false, sel), (L{ltTopDown, ltTopRight}));
  // Selected ancestors are counted, the node itself is not.
  tree.SelectionOptions |= toMultiSelect;
  tree.SetNodeSelected(middle, true);
  // With g selected too, counting the node itself would give 2 instead of 1.
  tree.SetNodeSelected(g, true);
  BuildLineImage(tree, g, opts, false, sel);
  EXPECT_EQ(sel, 1);
  // A hidden last sibling makes the middle row the last visible one.
  tree.SetNodeVisible(last, false);
  // The same row gave ltTopDownRight while its sibling was visible. The sibling is still linked,
  // so a bare NextSibling test would not be enough.
  EXPECT_EQ(BuildLineImage(tree, middle, opts, false, sel), (L{ltTopRight}));
}
}  // namespace
