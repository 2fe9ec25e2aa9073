/*
 * Pure rectangle arithmetic for an in-place editor: bounds come in by value and new ones go out.
 * SpanEditorToColumn and AutoSizedEditor yield wanted rectangles, PlaceEditor fits such a
 * rectangle into the client, and EditorFormatRect works out the text area inside the editor.
 */
#include "treeview/core/editor_bounds.h"

#include <algorithm>

namespace treeview {

TTLAlignment MirroredAlignment(TTLAlignment Alignment, TTLBiDiMode BidiMode) {
  if (BidiMode == bdLeftToRight || Alignment == taCenter) return Alignment;
  return Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
}

TTLRect SpanEditorToColumn(TTLRect Text, int ColumnLeft, int ColumnRight, TTLAlignment Alignment, TTLBiDiMode BidiMode,
                           bool HorzGridLines) {
  TTLRect r = Text;
  if (MirroredAlignment(Alignment, BidiMode) == taLeftJustify)
    r.Right = ColumnRight;
  else
    r.Left = ColumnLeft;
  if (HorzGridLines) --r.Bottom;
  return r;
}

TTLRect PlaceEditor(TTLRect R, bool RightJustified, int ClientWidth) {
  R.Left = std::max(R.Left, 0);
  if (R.Width() < MinEditorWidth) {
    if (RightJustified)
      R.Left = R.Right - MinEditorWidth;
    else
      R.Right = R.Left + MinEditorWidth;
    // Widening leftwards may cross the client's left edge again.
    if (R.Left < 0) {
      // Left is negative here, so subtracting it moves Right outwards by the same amount: a
      // right-justified 0..10 becomes -20..10 and then 0..30.
      R.Right -= R.Left;
      R.Left = 0;
    }
  }
  // Clipping comes after widening, so near the client's right edge the result may be narrower than
  // MinEditorWidth.
  R.Right = std::min(R.Right, std::max(ClientWidth, 0));
  // A cell beyond the client's right edge gives an empty editor there,
  // never one whose right edge lies left of its left edge.
  if (R.Right < R.Left) R.Left = R.Right;
  if (R.Bottom < R.Top) R.Bottom = R.Top;
  return R;
}

TTLRect EditorFormatRect(TTLRect EditorClient, bool Themed, int TextMargin, bool Multiline, int TextTop,
                         int EditorTop) {
  const int k = Themed ? 3 : 2;
  TTLRect r = EditorClient;
  // With a TextMargin of 4 and a themed k of 3, both sides move inwards by 1.
  r.Left -= k - TextMargin;
  r.Right += k - TextMargin;
  r.Top -= k;
  r.Bottom += k;
  if (!Multiline) {
    r.Top += TextTop - EditorTop;
    r.Bottom += TextTop - EditorTop;
  }
  return r;
}

TTLRect AutoSizedEditor(TTLRect Current, int TextWidth, int TextMargin, bool RightJustified) {
  const int width = std::max(TextWidth, 0) + 2 * TextMargin;
  TTLRect r = Current;
  if (RightJustified)
    r.Left = r.Right - width;
  else
    r.Right = r.Left + width;
  return r;
}

}  // namespace treeview
