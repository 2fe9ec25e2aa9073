#include "treeview/win/glyph_memo.h"

#include <algorithm>

#include "framework/gdi_handles.h"

namespace treeview {

namespace {
// Images larger than this are drawn directly: few repeat, and the blocks
// would weigh more than they save.
constexpr int kMaxSide = 64;
// Distinct image-and-background pairs kept for one pass; a pass with more
// draws the rest directly.
constexpr size_t kMaxEntries = 64;

// A DC whose logical units are its bitmap's pixels and whose bitmap is a
// 32-bit DIB: the only kind where a block copied out, drawn on and copied
// back equals drawing in place.
bool PlainPixels(HDC dc) {
  if (::GetLayout(dc) != 0 || ::GetMapMode(dc) != MM_TEXT || ::GetGraphicsMode(dc) != GM_COMPATIBLE) return false;
  HGDIOBJ bitmap = ::GetCurrentObject(dc, OBJ_BITMAP);
  DIBSECTION ds{};
  if (!bitmap || ::GetObjectW(bitmap, sizeof ds, &ds) != sizeof ds) return false;
  return ds.dsBm.bmBitsPixel == 32 && ds.dsBmih.biCompression == BI_RGB;
}
}  // namespace

TGlyphMemo::~TGlyphMemo() {
  if (dc_) {
    if (old_) ::SelectObject(dc_, old_);
    ::DeleteDC(dc_);
  }
  if (bitmap_) ::DeleteObject(bitmap_);
}

bool TGlyphMemo::EnsureScratch(int Width, int Height) {
  if (bits_ && Width <= width_ && Height <= height_) return true;
  const int w = std::max(Width, width_), h = std::max(Height, height_);
  if (!dc_) dc_ = ::CreateCompatibleDC(nullptr);
  if (!dc_) return false;
  void* bits = nullptr;
  HBITMAP bitmap = fw::CreateDib32(dc_, w, h, &bits);
  if (!bitmap || !bits) {
    if (bitmap) ::DeleteObject(bitmap);
    return false;
  }
  HGDIOBJ previous = ::SelectObject(dc_, bitmap);
  if (!old_) old_ = previous;
  if (bitmap_) ::DeleteObject(bitmap_);
  bitmap_ = bitmap;
  bits_ = static_cast<uint32_t*>(bits);
  width_ = w;
  height_ = h;
  return true;
}

void TGlyphMemo::ReadBlock(int Width, int Height, std::vector<uint32_t>& Out) const {
  Out.resize(static_cast<size_t>(Width) * Height);
  for (int y = 0; y < Height; ++y)
    std::copy_n(bits_ + static_cast<size_t>(y) * width_, Width, Out.begin() + static_cast<ptrdiff_t>(y) * Width);
}

void TGlyphMemo::WriteBlock(int Width, int Height, const std::vector<uint32_t>& In) {
  for (int y = 0; y < Height; ++y)
    std::copy_n(In.begin() + static_cast<ptrdiff_t>(y) * Width, Width, bits_ + static_cast<size_t>(y) * width_);
}

void TGlyphMemo::Draw(HDC DC, int X, int Y, const TKey& Key, const std::function<void(HDC, int, int)>& Paint) {
  const int w = Key.Width, h = Key.Height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || !PlainPixels(DC) || !EnsureScratch(w, h)) {
    Paint(DC, X, Y);
    return;
  }
  // Pixels the block does not reach in DC (beyond its bitmap) read as 0
  // every time, so they never make two equal backgrounds look different.
  ::GdiFlush();
  for (int y = 0; y < h; ++y) std::fill_n(bits_ + static_cast<size_t>(y) * width_, w, 0u);
  ::BitBlt(dc_, 0, 0, w, h, DC, X, Y, SRCCOPY);
  ::GdiFlush();
  ReadBlock(w, h, before_);
  for (const TEntry& e : entries_) {
    if (e.Key == Key && e.Before == before_) {
      WriteBlock(w, h, e.After);
      ::BitBlt(DC, X, Y, w, h, dc_, 0, 0, SRCCOPY);
      return;
    }
  }
  // Monochrome parts of a draw take the target's text and background
  // colours.
  ::SetTextColor(dc_, ::GetTextColor(DC));
  ::SetBkColor(dc_, ::GetBkColor(DC));
  ::SetBkMode(dc_, ::GetBkMode(DC));
  Paint(dc_, 0, 0);
  ::GdiFlush();
  if (entries_.size() < kMaxEntries) {
    TEntry e{Key, before_, {}};
    ReadBlock(w, h, e.After);
    entries_.push_back(std::move(e));
  }
  ::BitBlt(DC, X, Y, w, h, dc_, 0, 0, SRCCOPY);
}

}  // namespace treeview
