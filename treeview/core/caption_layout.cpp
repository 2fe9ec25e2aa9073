/*
 * Places a header caption's text, image and sort glyph in cell-relative coordinates, then shifts
 * the results by the cell's origin. Vertical positions come first; the horizontal ones are laid
 * out from the side the alignment names, or around the middle, with a running edge that moves on
 * as parts are placed. A last pass clamps to the margins: the sort glyph takes its room first,
 * then the image, and the text gets what is left.
 */
#include "treeview/core/caption_layout.h"

#include <algorithm>

namespace treeview {

TCaptionLayout ComputeCaptionLayout(const TCaptionLayoutInput& in) {
  TCaptionLayout out;
  if (!in.HasText && !in.ShowImage && !in.ShowSortMark) return out;
  const int cw = in.Cell.Width(), ch = in.Cell.Height();
  const int iw = in.ShowImage ? in.ImageWidth : 0, ih = in.ShowImage ? in.ImageHeight : 0;
  const int sw = in.ShowSortMark ? in.SortWidth : 0, sh = in.ShowSortMark ? in.SortHeight : 0;
  const int tw = in.HasText ? in.TextWidth + 2 : 0, th = in.HasText ? in.TextHeight : 0;
  // Without text the gap is zero as well, so an image alone is centred on its own width.
  const int textSpacing = in.HasText ? in.Spacing : 0;
  int tx = 0, ty = 0, ix = 0, iy = 0, sx = 0;
  const int sy = in.ShowSortMark ? (ch - sh) / 2 : 0;
  const bool rtl = in.RightToLeft;
  const bool side = in.Layout == TTLHeaderColumnLayout::blGlyphLeft || in.Layout == TTLHeaderColumnLayout::blGlyphRight;

  if (!in.HasText && !in.ShowImage) {
    sx = (cw - sw) / 2;
  } else {
    if (side || !in.ShowImage) {
      iy = (ch - ih) / 2;
      ty = th >= ch ? 0 : (ch - th) / 2;
    } else {
      // Image, gap and text are centred as one block: with ch 40, ih 16, th 12 and spacing 4, y0
      // is 4, so blGlyphTop puts the image at 4 and the text at 24.
      const int y0 = (ch - ih - th - textSpacing) / 2;
      if (in.Layout == TTLHeaderColumnLayout::blGlyphTop) {
        iy = y0;
        ty = y0 + ih + textSpacing;
      } else {
        ty = y0;
        iy = y0 + th + textSpacing;
      }
    }
    TTLAlignment a = in.Alignment;
    // Right-to-left swaps left and right alignment, but Layout is not mirrored: blGlyphLeft still
    // puts the image left of the text.
    if (rtl && a != taCenter) a = a == taLeftJustify ? taRightJustify : taLeftJustify;
    if (a == taLeftJustify) {
      int x = in.Margin;
      if (rtl && in.ShowSortMark) {
        sx = x;
        x += sw + in.Spacing;
      }
      if (side) {
        if (in.ShowImage && in.Layout == TTLHeaderColumnLayout::blGlyphLeft) {
          ix = x;
          x += iw + in.Spacing;
        }
        tx = x;
        x += textSpacing + tw;
        if (in.ShowImage && in.Layout == TTLHeaderColumnLayout::blGlyphRight) {
          ix = x;
          x += iw + in.Spacing;
        }
      } else {
        tx = x;
        if (in.ShowImage) {
          ix = std::max((cw - iw) / 2, x);
          // A sort glyph placed at x must clear both text and image: with cw 100, iw 16, tw 32,
          // margin and spacing 4, they end at 40 and 62 with their gaps, so x becomes 62.
          x = std::max(tx + tw + textSpacing, ix + iw + in.Spacing);
        } else {
          x += tw + textSpacing;
        }
      }
      if (!rtl && in.ShowSortMark) sx = x;
    } else if (a == taCenter) {
      if (side) {
        int c = (cw - iw - textSpacing - tw) / 2;
        if (in.ShowImage && in.Layout == TTLHeaderColumnLayout::blGlyphLeft) {
          ix = c;
          c += iw + textSpacing;
        }
        tx = c;
        if (in.ShowImage && in.Layout == TTLHeaderColumnLayout::blGlyphRight) ix = c + textSpacing + tw;
      } else {
        ix = (cw - iw) / 2;
        tx = (cw - tw) / 2;
        if (in.ShowSortMark) {
          ix -= sw / 2;
          tx -= sw / 2;
        }
      }
      const int l = in.ShowImage ? std::min(ix, tx) : tx;
      const int r = in.ShowImage ? std::max(ix + iw, tx + tw) : tx + tw;
      sx = rtl ? l - in.Spacing - sw : r + in.Spacing;
    } else {
      int r = cw - in.Margin;
      if (!rtl && in.ShowSortMark) {
        sx = r - sw;
        r = sx - in.Spacing;
      }
      if (side) {
        if (in.ShowImage && in.Layout == TTLHeaderColumnLayout::blGlyphRight) {
          ix = r - iw;
          r = ix - in.Spacing;
        }
        tx = r - tw;
        r = tx - textSpacing;
        if (in.ShowImage && in.Layout == TTLHeaderColumnLayout::blGlyphLeft) {
          ix = r - iw;
          r = ix - in.Spacing;
        }
      } else {
        tx = r - tw;
        if (in.ShowImage) {
          ix = (cw - iw) / 2;
          if (ix + iw + in.Spacing > r) ix = r - iw - in.Spacing;
          r = std::min(tx - textSpacing, ix - in.Spacing);
        } else {
          r = tx - textSpacing;
        }
      }
      if (rtl && in.ShowSortMark) sx = r - sw;
    }
  }
  // Clamps into the margins.
  int low = in.Margin, high = cw - in.Margin;
  if (in.ShowSortMark) {
    if (!rtl) {
      if (sx + sw > high) sx = high - sw;
      high = sx - in.Spacing;
      if (sx < low) sx = low;
    } else {
      low = sx + sw + in.Spacing;
    }
  }
  if (in.ShowImage) {
    if (ix + iw > high) ix = high - iw;
    if (in.Layout == TTLHeaderColumnLayout::blGlyphRight) high = ix - in.Spacing;
    if (ix < low) ix = low;
    // Taken after both clamps of ix, so that the text starts clear of the image's final place.
    if (in.Layout == TTLHeaderColumnLayout::blGlyphLeft) low = ix + iw + in.Spacing;
  }
  tx = std::max(tx, low);
  // Text that is too wide is cut at the right, not moved: cw 60, margin 4 and tw 82, without image
  // or glyph, give 4 to 56.
  out.TextBounds = {tx, ty, std::min(tx + tw, high), ty + th};
  out.TextBounds.Left += in.Cell.Left;
  out.TextBounds.Right += in.Cell.Left;
  out.TextBounds.Top += in.Cell.Top;
  out.TextBounds.Bottom += in.Cell.Top;
  out.ImageX = ix + in.Cell.Left;
  out.ImageY = iy + in.Cell.Top;
  out.SortX = sx + in.Cell.Left;
  out.SortY = sy + in.Cell.Top;
  return out;
}

}  // namespace treeview
