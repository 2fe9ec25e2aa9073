#include "treeview/core/hit_test.h"

namespace treeview {

TTLHitZones CellHitZones(const TCellHitInput& In) {
  TTLHitZones zones = HitBit(hzOnItem);
  if (In.NodeHeightResize) {
    if (In.Y <= 1) zones |= HitBit(hzOnUpperEdge);
    if (In.Y >= In.CellHeight - 3) zones |= HitBit(hzOnLowerEdge);
  }
  // Right to left is the left-to-right layout seen in a mirror: the
  // indentation starts at the cell's right edge and the alignments swap.
  const int w = In.CellWidth;
  const int x = In.RightToLeft ? w - 1 - In.X : In.X;
  TTLAlignment align = In.Alignment;
  if (In.RightToLeft && align != taCenter) align = align == taLeftJustify ? taRightJustify : taLeftJustify;

  int i = In.MainColumn ? In.Indentation : 0;
  if (x < i) {
    TTLHitZones added = 0;
    if (In.ShowButtons && In.HasChildren && x >= i - In.Indent) {
      added |= HitBit(hzOnButtonArea);
      if (x >= i - In.ButtonWidth) added |= HitBit(hzOnButton);
    }
    return zones | (added ? added : HitBit(hzOnIndent));
  }
  if (!In.MainColumn && In.ReportMode) return zones;
  i += In.Margin;
  if (In.MainColumn && In.HasCheckType) i += In.CheckWidth;
  // The margin and the check box drop the edge zones.
  if (In.MainColumn && x < i) return HitBit(hzOnItem) | (In.HasCheckType ? HitBit(hzOnCheckBox) : 0u);
  if (In.StateImageWidth > 0) {
    i += In.StateImageWidth;
    if (x < i) return zones | HitBit(hzOnStateImage);
  }
  if (In.ImageWidth > 0) {
    i += In.ImageWidth;
    if (x < i) return zones | HitBit(hzOnImage);
  }
  const int t = In.TextWidth;
  if (w - i < t) return zones | HitBit(hzOnLabel);
  switch (align) {
    case taRightJustify: return zones | HitBit(x < w - t ? hzLeftOfLabel : hzOnLabel);
    case taCenter: {
      const int l = (w + i - t) / 2;
      return zones | HitBit(x < l ? hzLeftOfLabel : x < l + t ? hzOnLabel : hzRightOfLabel);
    }
    default: return zones | HitBit(x < i + t ? hzOnLabel : hzRightOfLabel);
  }
}

}  // namespace treeview
