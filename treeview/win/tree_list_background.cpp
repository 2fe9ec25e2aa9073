// The background picture behind the rows: fixed in the client at the
// background offset (the picture stays put while the tree scrolls), or
// tiled from the offset's phase.
#include <algorithm>

#include "framework/gdi_handles.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

namespace {

TBitmap* BitmapOf(TPicture& picture) {
  // Any other kind of graphic, or an empty bitmap, counts as no picture. Callers rely on this:
  // PaintTiledBackground divides by the width and height.
  auto* bitmap = dynamic_cast<TBitmap*>(picture.Graphic());
  return bitmap && !bitmap->Empty() ? bitmap : nullptr;
}

// A non-negative remainder: the phase of a tile for any offset.
int Phase(long long value, int size) {
  // The C++ remainder takes the sign of the dividend, so a negative one is lifted by one tile: for
  // value -3 and size 10, m is -3 and the result 7. The result lies in 0 to size - 1.
  const long long m = value % size;
  return static_cast<int>(m < 0 ? m + size : m);
}

}  // namespace

bool TTreeListControl::ShowsBackground() const {
  return (PaintOptions & toShowBackground) && BitmapOf(const_cast<TPicture&>(background_)) != nullptr;
}

void TTreeListControl::SetBackgroundOffsetX(int Value) {
  if (Value == backgroundOffsetX_) return;
  backgroundOffsetX_ = Value;
  RepaintAll();
}

void TTreeListControl::SetBackgroundOffsetY(int Value) {
  if (Value == backgroundOffsetY_) return;
  backgroundOffsetY_ = Value;
  RepaintAll();
}

void TTreeListControl::PaintStaticBackground(TCanvas& Canvas, const RECT& R, POINT Offset) {
  HDC dc = Canvas.Handle();
  {
    // The whole of R gets the tree's colour first, so the parts the picture leaves uncovered or
    // transparent are already painted.
    fw::BrushHandle back(::CreateSolidBrush(ColorToRGB(Color())));
    ::FillRect(dc, &R, back.Get());
  }
  TBitmap* picture = BitmapOf(background_);
  if (!picture) return;
  const RECT pic{backgroundOffsetX_, backgroundOffsetY_, backgroundOffsetX_ + picture->Width(),
                 backgroundOffsetY_ + picture->Height()};
  // Offset moves R into the space where the picture lies; the overlap is moved back for drawing.
  // With R {0, 0, 100, 50}, Offset (0, 200) and a 40 x 40 picture at (10, 210), the overlap is
  // {10, 210, 50, 250}, drawn at (10, 10) from source point (0, 0).
  RECT area = R;
  ::OffsetRect(&area, Offset.x, Offset.y);
  RECT part;
  if (!::IntersectRect(&part, &pic, &area)) return;
  HDC src = picture->Canvas().Handle();
  const int x = part.left - Offset.x, y = part.top - Offset.y;
  const int w = part.right - part.left, h = part.bottom - part.top;
  const int sx = part.left - pic.left, sy = part.top - pic.top;
  if (!picture->Transparent()) {
    ::BitBlt(dc, x, y, w, h, src, sx, sy, SRCCOPY);
    return;
  }
  // The mask has a set bit where the picture shows its transparent colour;
  // there the destination stays, elsewhere the picture is copied.
  fw::BitmapHandle mask(::CreateBitmap(picture->Width(), picture->Height(), 1, 1, nullptr));
  fw::MemDCHandle maskDC(::CreateCompatibleDC(dc));
  {
    fw::SelectGuard sel(maskDC.Get(), mask.Get());
    // A copy from colour to monochrome sets the bits whose source pixel equals the source DC's
    // background colour, so that colour is switched for the copy and put back afterwards.
    const COLORREF oldBk = ::SetBkColor(src, ColorToRGB(picture->TransparentColor()));
    ::BitBlt(maskDC.Get(), 0, 0, picture->Width(), picture->Height(), src, 0, 0, SRCCOPY);
    ::SetBkColor(src, oldBk);
  }
  // MaskBlt applies the low operation where the mask bit is 1 and the one packed into the high
  // byte where it is 0.
  constexpr DWORD keepDest = 0x00AA0029;
  ::MaskBlt(dc, x, y, w, h, src, sx, sy, mask.Get(), sx, sy, ((SRCCOPY << 8) & 0xFF000000) | keepDest);
}

void TTreeListControl::PaintTiledBackground(TCanvas& Canvas, const RECT& R, POINT Offset) {
  TBitmap* picture = BitmapOf(background_);
  if (!picture || R.right <= R.left || R.bottom <= R.top) return;
  HDC dc = Canvas.Handle();
  HDC src = picture->Canvas().Handle();
  const int pw = picture->Width(), ph = picture->Height();
  // The sum is taken in 64 bits so that large scroll offsets cannot overflow before the remainder
  // is formed.
  int picY = Phase(static_cast<long long>(R.top) + Offset.y + backgroundOffsetY_, ph);
  const int firstX = Phase(static_cast<long long>(R.left) + Offset.x + backgroundOffsetX_, pw);
  for (int y = R.top; y < R.bottom;) {
    const int h = std::min(ph - picY, static_cast<int>(R.bottom - y));
    int picX = firstX;
    for (int x = R.left; x < R.right;) {
      // Only the first tile of a row may start inside the picture; later ones start at 0, and the
      // last is cut at the edge. With a width of 100, firstX 30 and 250 pixels to fill, the pieces
      // are 70, 100 and 80 wide.
      const int w = std::min(pw - picX, static_cast<int>(R.right - x));
      ::BitBlt(dc, x, y, w, h, src, picX, picY, SRCCOPY);
      x += w;
      picX = 0;
    }
    y += h;
    picY = 0;
  }
}

}  // namespace treeview
