/*
 * Works out what a drag needs at each step without touching a window: the effect to propose, where
 * in the row the drop lands, how nodes attach there, whether a move would put a node under itself,
 * and how far to scroll. The functions share no state. The mode from DetermineDropMode is the
 * input of AttachModeForDrop, whose result is the kind of value DropIntoOwnSubtree takes.
 */
#include "treeview/core/drop_logic.h"

#include <algorithm>

#include "treeview/core/base_tree_list.h"

namespace treeview {

uint32_t DragOperationsToEffects(TDragOperations Operations) {
  if ((Operations & (doCopy | doMove | doLink)) == 0) return deCopy | deMove | deLink;
  uint32_t effects = deNone;
  if (Operations & doCopy) effects |= deCopy;
  if (Operations & doMove) effects |= deMove;
  if (Operations & doLink) effects |= deLink;
  return effects;
}

uint32_t ProposeDropEffect(bool SameTree, unsigned Keys, uint32_t AllowedEffects) {
  // Starts from the whole allowed mask, so with copy and link allowed (5) in the same tree and no
  // keys the result stays 5, two bits at once. A key whose effect is not allowed leaves the
  // earlier choice alone.
  uint32_t effect = AllowedEffects;
  const uint32_t preferred = SameTree ? deMove : deCopy;
  if (AllowedEffects & preferred) effect = preferred;
  auto prefer = [&](uint32_t e) {
    if (AllowedEffects & e) effect = e;
  };
  const bool shift = Keys & dkShift, ctrl = Keys & dkCtrl, alt = Keys & dkAlt;
  if (ctrl && shift)
    prefer(deLink);
  else if (ctrl)
    prefer(deCopy);
  else if (shift)
    prefer(deMove);
  else if (alt)
    prefer(deLink);
  return effect;
}

TDropMode DetermineDropMode(const TDropHit& Hit, bool ShowDropmark, bool ReportMode) {
  if (!Hit.OnNode) return dmNowhere;
  if (ReportMode && !(Hit.InMainColumn && Hit.OnLabel)) return dmNowhere;
  if (Hit.OnLabel || !ShowDropmark) return dmOnNode;
  // The upper half (the middle line included for odd heights) is above.
  return 2 * Hit.YInRow < Hit.RowHeight ? dmAbove : dmBelow;
}

TTLNodeAttachMode AttachModeForDrop(TDropMode Mode) {
  switch (Mode) {
    case dmAbove: return amInsertBefore;
    case dmOnNode: return amAddChildLast;
    case dmBelow: return amInsertAfter;
    default: return amNoWhere;
  }
}

bool DropIntoOwnSubtree(const TBaseTreeList& Tree, const TNodeArray& Nodes, PTreeNode Target, TTLNodeAttachMode Mode) {
  if (!Target || Target == Tree.RootNode()) return false;
  // Before or after a node means under its parent.
  const bool sibling = Mode == amInsertBefore || Mode == amInsertAfter;
  PTreeNode parent = sibling ? Target->Parent : Target;
  for (PTreeNode n : Nodes) {
    if (!n) continue;
    if (n == parent || Tree.HasAsParent(parent, n)) return true;
    // Onto itself as a sibling does nothing useful either.
    if (sibling && n == Target) return true;
  }
  return false;
}

TScrollDelta DragScrollDelta(const TDragScrollView& View, unsigned Directions) {
  TScrollDelta d;
  if ((Directions & asdUp) && View.OffsetY < 0) d.Y = std::min(View.VerticalIncrement, View.ClientHeight);
  // Tested after the up case, so down wins when both bits are set and both ends are open. With a
  // ClientHeight of 100 and OffsetY of -50, 150 is below a RangeY of 200 and it scrolls.
  if ((Directions & asdDown) && int64_t{View.ClientHeight} - View.OffsetY < View.RangeY)
    d.Y = -std::min(View.VerticalIncrement, View.ClientHeight);
  if ((Directions & asdLeft) && View.EffectiveOffsetX > 0) d.X = View.HorizontalIncrement;
  if ((Directions & asdRight) && int64_t{View.EffectiveOffsetX} + View.ClientWidth < View.RangeX)
    d.X = -View.HorizontalIncrement;
  return d;
}

}  // namespace treeview
