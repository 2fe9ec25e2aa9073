/*
 * Turns GIF frames into GDI bitmaps and plays them. Render makes a frame's bitmap and mask and
 * caches them on the frame; DrawFrame and BlitFrame put them on a device context. Draw shows a
 * single frame itself and hands an animation to a TGifPainter, which steps through the frames on
 * its own thread or inside the draw call, either on the canvas or in composed_, which Draw then
 * copies out. renderLock_ guards the cached bitmaps and palettes. Painters read the picture's
 * frame list, so loading, assigning and destroying stop them first.
 */
#include "ui/gif/gif_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/core/gif/gif_color.h"
#include "ui/core/gif/gif_compose.h"
#include "ui/core/gif/gif_dib.h"
using namespace base;

namespace ui {

namespace {

// The error code is read first, before building the text can change it. GDI often fails without
// setting one, hence the fixed text for code 0.
[[noreturn]] void OutOfResources() {
  const DWORD code = ::GetLastError();
  throw EInvalidGraphic(code ? SystemErrorText(code) : std::wstring(L"Out of system resources"));
}

// MulDiv multiplies in 64 bits and rounds to the nearest: Scale(5, 300, 200) is 7.5 and gives 8. A
// zero divisor gives 0, so a picture without a size yields an empty rectangle.
int Scale(int v, int num, int den) { return den ? ::MulDiv(v, num, den) : 0; }

// A memory device context that throws when it cannot be created, so its users need no check. It
// must be declared before the guards that select into it: they are then destroyed first and
// deselect their objects while the context still exists.
struct MemDC {
  fw::MemDCHandle dc{::CreateCompatibleDC(nullptr)};
  MemDC() {
    if (!dc) OutOfResources();
  }
};

}  // namespace

// A frame's 8-bit DIB section and, when any pixel is transparent, its
// 1-bpp mask (bit 1 = transparent). A frame without data (one index
// everywhere) gets a one-pixel bitmap, stretched over its place when drawn,
// so frames the size of the screen cost nothing until they are shown.
struct TGifPicture::FrameBitmap : TGifFrameCache {
  // False until the frame is rendered, and again after a palette change
  // made the bitmap stale; a palette set for the frame outlives that.
  bool rendered = false;
  // Stays null for an empty frame even when `rendered` is true, so users test it before drawing.
  fw::BitmapHandle color;
  fw::BitmapHandle mask;
  bool uniform = false;  // `color` is one pixel of index `fill`
  uint8_t fill = 0;
  // The colour table the bitmap was rendered with, so that a palette set
  // later re-renders only when it really changes a colour.
  TGifPalette colors;
  // Built by FramePalette when first asked for, from the frame's own colour table or the 216
  // dithering colours.
  fw::PaletteHandle palette;
  // The palette set for the frame (the picture's own copy).
  fw::PaletteHandle given;

  // Leaves `given` and `palette` alone: the first must outlive a re-rendering, and the second is
  // reset by the image's change handler when the colour table may be different.
  void Unrender() {
    rendered = false;
    color.Reset();
    mask.Reset();
    uniform = false;
    colors.clear();
  }
};

namespace {

// Thrown out of a progress listener's call during rendering.
struct RenderAborted {};

// Selects a palette for the guard's lifetime (SelectObject cannot) and
// realises it.
class PaletteGuard {
 public:
  PaletteGuard(HDC dc, HPALETTE palette) : dc_(dc) {
    // A null palette selects the stock one, so the guard always has something to select and to put
    // back.
    if (!palette) palette = static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE));
    old_ = ::SelectPalette(dc_, palette, FALSE);
    ::RealizePalette(dc_);
  }
  ~PaletteGuard() {
    if (old_) ::SelectPalette(dc_, old_, TRUE);
  }
  // A copy would select the old palette back a second time, perhaps after the device context is
  // gone.
  PaletteGuard(const PaletteGuard&) = delete;
  PaletteGuard& operator=(const PaletteGuard&) = delete;

 private:
  HDC dc_;
  HPALETTE old_ = nullptr;
};

// The caller owns the returned palette. An empty table gives null, and colours past the 256th are
// dropped.
HPALETTE MakePalette(const TGifPalette& colors, BYTE flags) {
  if (colors.empty()) return nullptr;
  // LOGPALETTE declares room for one entry only; this struct has the same layout with space for
  // 256.
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } lp{0x300, static_cast<WORD>(std::min<size_t>(colors.size(), 256)), {}};
  for (size_t i = 0; i < lp.count; ++i) lp.entries[i] = {colors[i].r, colors[i].g, colors[i].b, flags};
  HPALETTE p = ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  if (!p) OutOfResources();
  return p;
}

// The map stores three bytes per colour: entry 2 is read from bytes 6 to 8.
TGifPalette MapColors(const TGifColorMap& map) {
  TGifPalette out(static_cast<size_t>(map.Count()));
  for (int i = 0; i < map.Count(); ++i)
    out[static_cast<size_t>(i)] = {map.Data()[i * 3], map.Data()[i * 3 + 1], map.Data()[i * 3 + 2]};
  return out;
}

// A copy the picture owns, so that the caller keeps its handle; null for
// a handle that is no palette.
HPALETTE CopyPalette(HPALETTE palette) {
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } lp{0x300, 0, {}};
  // GetPaletteEntries returns 0 for a handle that is no palette, which becomes the null result
  // below.
  lp.count = static_cast<WORD>(::GetPaletteEntries(palette, 0, 256, lp.entries));
  if (lp.count == 0) return nullptr;
  HPALETTE p = ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  if (!p) OutOfResources();
  return p;
}

TGifPalette PaletteColors(HPALETTE palette) {
  PALETTEENTRY e[256];
  const UINT n = ::GetPaletteEntries(palette, 0, 256, e);
  TGifPalette out(n);
  for (UINT i = 0; i < n; ++i) out[i] = {e[i].peRed, e[i].peGreen, e[i].peBlue};
  return out;
}

}  // namespace

TGifPalette GifHalftonePalette() {
  fw::ClientDC screen;
  // The handle deletes the halftone palette on return; the colours have been copied out by then.
  // The stock palette in GifSystemPalette is not the caller's to delete and needs no such handle.
  fw::PaletteHandle p(::CreateHalftonePalette(screen.Get()));
  if (!p) OutOfResources();
  return PaletteColors(p.Get());
}

TGifPalette GifSystemPalette() { return PaletteColors(static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE))); }

// Returns the frame's bitmap, making it if there is none or it is stale. Null means that a
// progress listener stopped the rendering; other failures are thrown. The result belongs to the
// frame's cache. The mutex is recursive because DrawFrame, FramePalette and AssignTo call this
// while holding it.
TGifPicture::FrameBitmap* TGifPicture::Render(int index) const {
  std::lock_guard<std::recursive_mutex> lock(renderLock_);
  TGifSubImage& frame = const_cast<TGifImage&>(image_).Frame(index);
  // Pixels are read through the const frame: a read must neither drop the
  // cache being filled nor give a uniform frame a buffer.
  const TGifSubImage& source = frame;
  auto* cached = dynamic_cast<FrameBitmap*>(frame.Cache());
  if (cached && cached->rendered) return cached;
  std::unique_ptr<FrameBitmap> owned;
  // An existing but unrendered cache is filled again instead of replaced, since it may hold a
  // palette set for the frame.
  FrameBitmap* made = cached;
  if (!made) {
    owned = std::make_unique<FrameBitmap>();
    made = owned.get();
  }
  made->Unrender();
  const int w = frame.Width(), h = frame.Height();
  // A listener's abort leaves the frame without a bitmap; the next draw
  // tries again.
  auto report = [&](TGifProgressStage stage, int percent, bool redraw) {
    try {
      // Whatever a listener throws becomes RenderAborted, so the handlers below can tell a
      // cancelled rendering from a real failure such as a lack of GDI memory.
      image_.Progress(stage, percent, redraw, gif_text::kRendering);
    } catch (...) {
      throw RenderAborted{};
    }
  };
  try {
    report(TGifProgressStage::psStarting, 0, false);
    if (!frame.Empty() && source.Uniform() && !DitheringApplies()) {
      // Dithered, one colour still makes a pattern: those frames are
      // rendered whole below.
      TGifPalette colors = RenderColors(frame, made);
      TDIBWriter writer(colors, 1, 1, 8);
      // The bitmap's single pixel keeps the frame's own index, which BlitFrame later compares with
      // the transparent index.
      made->fill = source.Scanline(0)[0];
      writer.Row(0)[0] = made->fill;
      void* bits = nullptr;
      made->color.Reset(::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(writer.Info().data()),
                                           DIB_RGB_COLORS, &bits, nullptr, 0));
      if (!made->color || !bits) OutOfResources();
      std::memcpy(bits, writer.Pixels(), writer.PixelSize());
      // Kept for SetFramePalette, which compares it with the colours a new palette would give.
      made->colors = std::move(colors);
      made->uniform = true;
      ::GdiFlush();
    } else if (!frame.Empty()) {
      const bool dither = DitheringApplies();
      TGifPalette colors = RenderColors(frame, made);
      TDIBWriter writer(colors, h, w, 8);
      const bool transparent = frame.Transparent();
      const uint8_t t = frame.TransparentIndex();
      if (dither) {
        // Floyd-Steinberg to the 216 colours, serpentine; transparent pixels
        // keep the lookup's own index of the transparent colour.
        TNetscapeColorLookup lookup;
        TFloydSteinbergDitherer ditherer(lookup, w);
        TGifRgb chosen;
        const TGifColor tc = frame.IndexColor(t);
        // The lookup's index for the transparent colour, found once. It only fills the image under
        // the mask; the mask itself is made from the source indices.
        const uint8_t tIndex = static_cast<uint8_t>(lookup.Lookup(GifRed(tc), GifGreen(tc), GifBlue(tc), chosen));
        for (int y = 0; y < h; ++y) {
          // Progress goes out every 32 rows: for h = 100, row 64 reports 64 percent. The 64-bit
          // product keeps y * 100 from overflowing on tall frames.
          if (y % 32 == 0) report(TGifProgressStage::psRunning, static_cast<int>(int64_t{y} * 100 / h), false);
          uint8_t* row = writer.Row(y);
          const uint8_t* src = source.Scanline(y);
          for (int n = 0; n < w; ++n) {
            // The position comes from the ditherer because its direction changes from line to
            // line; n merely counts the pixels of a line.
            const int x = ditherer.Column();
            // Transparency goes by index, not by colour: a pixel with another index but the same
            // colour stays visible. Skip() moves to the next column without dithering this pixel.
            if (transparent && src[x] == t) {
              row[x] = tIndex;
              ditherer.Skip();
              continue;
            }
            const TGifColor c = frame.IndexColor(src[x]);
            row[x] = static_cast<uint8_t>(ditherer.Dither(GifRed(c), GifGreen(c), GifBlue(c), chosen));
          }
          ditherer.NextLine();
        }
      } else {
        for (int y = 0; y < h; ++y) {
          if (y % 32 == 0) report(TGifProgressStage::psRunning, static_cast<int>(int64_t{y} * 100 / h), false);
          std::memcpy(writer.Row(y), source.Scanline(y), static_cast<size_t>(w));
        }
      }
      void* bits = nullptr;
      made->color.Reset(::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(writer.Info().data()),
                                           DIB_RGB_COLORS, &bits, nullptr, 0));
      if (!made->color || !bits) OutOfResources();
      made->colors = std::move(colors);
      // The DIB section was created from the writer's own header, so both have the same row layout
      // and one copy moves all the pixels.
      std::memcpy(bits, writer.Pixels(), writer.PixelSize());
      if (transparent) {
        // A frame that declares a transparent index without using it gets no mask and is drawn by
        // the plain blit.
        if (frame.HasIndex(t)) {
          // A monochrome bitmap, rows padded to 16 bits: blits map its bits
          // through the text and background colours, which the masked paths
          // rely on.
          const size_t mstride = ((static_cast<size_t>(w) + 15) / 16) * 2;
          // Rows of 17 pixels take (17 + 15) / 16 = 2 words, so 4 bytes. The highest bit is the
          // leftmost pixel: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
          std::vector<uint8_t> m(mstride * static_cast<size_t>(h), 0);
          for (int y = 0; y < h; ++y) {
            const uint8_t* p = source.Scanline(y);
            for (int x = 0; x < w; ++x)
              if (p[x] == t)
                m[mstride * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
          }
          made->mask.Reset(::CreateBitmap(w, h, 1, 1, m.data()));
          if (!made->mask) OutOfResources();
        }
      }
      ::GdiFlush();
    }
    report(TGifProgressStage::psEnding, 100, paletteModified_);
  } catch (const RenderAborted&) {
    // Clears what was made so far, so a reused cache does not keep half a rendering.
    made->Unrender();
    return nullptr;
  } catch (...) {
    made->Unrender();
    throw;
  }
  // Set only once all steps have succeeded. An empty frame counts as rendered too and has no
  // `color`.
  made->rendered = true;
  // A new cache is handed to the frame only now; after a failure above, `owned` has deleted it.
  // SetCache takes the ownership and `made` still points to the same object.
  if (owned) frame.SetCache(std::move(owned));
  return made;
}

// The order of precedence is dithering, then a palette set for the frame, then the frame's colour
// table. The last two give 256 entries, one for each value a pixel byte can have.
TGifPalette TGifPicture::RenderColors(const TGifSubImage& frame, const FrameBitmap* cache) const {
  if (DitheringApplies()) return Web216Palette();
  // Indices past the table read as entry 0.
  TGifPalette all(256);
  if (cache && cache->given) {
    const TGifPalette given = PaletteColors(cache->given.Get());
    // With a set palette of 16 colours, index 200 is shown in the colour of entry 0.
    for (size_t i = 0; i < all.size(); ++i) all[i] = given[i < given.size() ? i : 0];
    return all;
  }
  for (int i = 0; i < 256; ++i) {
    const TGifColor c = frame.IndexColor(static_cast<uint8_t>(i));
    all[static_cast<size_t>(i)] = {GifRed(c), GifGreen(c), GifBlue(c)};
  }
  return all;
}

void TGifPicture::DrawFrame(HDC dc, int index, const RECT& r, bool transparent, bool tile) const {
  std::lock_guard<std::recursive_mutex> lock(renderLock_);
  if (index < 0 || index >= image_.Count()) return;
  const TGifSubImage& frame = image_.Frame(index);
  if (frame.Empty()) return;
  if (tile) {
    // Tiles start at the frame's place in the first picture-sized tile and
    // step by the picture's size while they start inside the rectangle.
    const int sw = std::max(image_.Width(), 1), sh = std::max(image_.Height(), 1);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    // For a picture 100 wide, a frame at left 10 and a target from 0 to 250, tiles start at 10,
    // 110 and 210, and clipping cuts the last one. A picture size of 0 was raised to 1, since a
    // step of 0 would never end the loop.
    for (int y = r.top + frame.Top(); y < r.bottom; y += sh)
      for (int x = r.left + frame.Left(); x < r.right; x += sw)
        BlitFrame(dc, index, RECT{x, y, x + frame.Width(), y + frame.Height()}, transparent);
    ::RestoreDC(dc, saved);
    return;
  }
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  const int sw = image_.Width(), sh = image_.Height();
  // Both edges are scaled, not the width, so neighbouring frames still meet after rounding. Drawn
  // 150 wide, a picture of 100 with a frame from 33 to 67 gives edges 50 and 101, and a frame
  // starting at 67 also starts at 101.
  const RECT part{r.left + Scale(frame.Left(), rw, sw), r.top + Scale(frame.Top(), rh, sh),
                  r.left + Scale(frame.Left() + frame.Width(), rw, sw),
                  r.top + Scale(frame.Top() + frame.Height(), rh, sh)};
  // Nothing outside the target rectangle is touched.
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  BlitFrame(dc, index, part, transparent);
  ::RestoreDC(dc, saved);
}

void TGifPicture::BlitFrame(HDC dc, int index, const RECT& part, bool transparent) const {
  const TGifSubImage& frame = image_.Frame(index);
  FrameBitmap* bmp = Render(index);
  // Covers both a rendering stopped by a listener and a frame without pixels.
  if (!bmp || !bmp->color) return;
  const int x = part.left, y = part.top, dw = part.right - part.left, dh = part.bottom - part.top;
  const int fw = frame.Width(), fh = frame.Height();
  if (dw <= 0 || dh <= 0) return;
  // A uniform frame has no mask, so a wholly transparent one is caught here by its index.
  if (bmp->uniform && transparent && frame.Transparent() && bmp->fill == frame.TransparentIndex()) return;
  MemDC src;
  fw::SelectGuard selSrc(src.dc.Get(), bmp->color.Get());
  // Saved because the stretch mode is changed below; the caller's context comes back as it was.
  const int saved = ::SaveDC(dc);
  ::SetStretchBltMode(dc, COLORONCOLOR);
  if (bmp->uniform) {
    ::StretchBlt(dc, x, y, dw, dh, src.dc.Get(), 0, 0, 1, 1, SRCCOPY);
  } else if (transparent && frame.Transparent() && bmp->mask) {
    // MaskBlt cannot scale, so it serves just the case where the target has the frame's own size.
    if (dw == fw && dh == fh) {
      // Source where the mask bit is 0, destination kept where it is 1.
      ::MaskBlt(dc, x, y, dw, dh, src.dc.Get(), 0, 0, bmp->mask.Get(), 0, 0, MAKEROP4(0x00AA0029, SRCCOPY));
    } else {
      // The image with its transparent pixels black, ANDed mask then ORed
      // image on the destination.
      MemDC masked, maskDc;
      fw::BitmapHandle maskedBmp(::CreateCompatibleBitmap(dc, fw, fh));
      if (!maskedBmp) OutOfResources();
      fw::SelectGuard selMasked(masked.dc.Get(), maskedBmp.Get());
      fw::SelectGuard selMask(maskDc.dc.Get(), bmp->mask.Get());
      HPALETTE palette = nullptr;
      try {
        palette = FramePalette(index);
      } catch (const EGifError&) {
        // No colour table anywhere: the system colours stand in.
      }
      PaletteGuard pal(masked.dc.Get(), palette);
      ::BitBlt(masked.dc.Get(), 0, 0, fw, fh, src.dc.Get(), 0, 0, SRCCOPY);
      ::SetTextColor(masked.dc.Get(), RGB(255, 255, 255));
      ::SetBkColor(masked.dc.Get(), RGB(0, 0, 0));
      ::BitBlt(masked.dc.Get(), 0, 0, fw, fh, maskDc.dc.Get(), 0, 0, SRCAND);
      // A monochrome source paints its 0 bits in the text colour and its 1 bits in the background
      // colour. On the target, opaque pixels thus become black and transparent ones keep what is
      // there. ORing the image then adds the opaque colours; its transparent pixels were made
      // black with the opposite colours above and change nothing.
      const COLORREF text = ::SetTextColor(dc, RGB(0, 0, 0));
      const COLORREF back = ::SetBkColor(dc, RGB(255, 255, 255));
      ::StretchBlt(dc, x, y, dw, dh, maskDc.dc.Get(), 0, 0, fw, fh, SRCAND);
      ::StretchBlt(dc, x, y, dw, dh, masked.dc.Get(), 0, 0, fw, fh, SRCPAINT);
      ::SetTextColor(dc, text);
      ::SetBkColor(dc, back);
    }
  } else {
    ::StretchBlt(dc, x, y, dw, dh, src.dc.Get(), 0, 0, fw, fh, SRCCOPY);
  }
  ::RestoreDC(dc, saved);
}

// The returned handle belongs to the frame's cache or to the picture, so callers select it but
// must not delete it. An index out of range gives null. A frame without a colour table of its own
// answers with the picture's palette, and the exception for a missing colour table can come from
// there.
HPALETTE TGifPicture::FramePalette(int index) const {
  std::lock_guard<std::recursive_mutex> lock(renderLock_);
  if (index < 0 || index >= image_.Count()) return nullptr;
  const TGifSubImage& frame = image_.Frame(index);
  FrameBitmap* cache = Render(index);
  if (!cache) {
    // An aborted rendering still answers a palette set for the frame.
    auto* kept = dynamic_cast<FrameBitmap*>(frame.Cache());
    if (kept && kept->given && !DitheringApplies()) return kept->given.Get();
    return PaletteLocked();
  }
  // A dithered bitmap holds the 216 colours whatever palette was set.
  if (cache->given && !DitheringApplies()) return cache->given.Get();
  if (cache->palette) return cache->palette.Get();
  if (DitheringApplies()) {
    cache->palette.Reset(MakePalette(Web216Palette(), 0));
    return cache->palette.Get();
  }
  if (frame.ColorMap().Count() == 0) return PaletteLocked();
  // PC_NOCOLLAPSE asks Windows to give each colour its own system palette entry while there are
  // free ones, instead of matching it to an existing entry.
  cache->palette.Reset(MakePalette(MapColors(frame.ColorMap()), PC_NOCOLLAPSE));
  return cache->palette.Get();
}

HPALETTE TGifPicture::Palette() const {
  std::lock_guard<std::recursive_mutex> lock(renderLock_);
  return PaletteLocked();
}

HPALETTE TGifPicture::PaletteLocked() const {
  // PaletteLocked and FramePalette can call each other: without a global table this asks for frame
  // 0, and a frame 0 without a table asks back here. The flag is set by then, so the second call
  // throws instead of recursing without end.
  if (paletteQuery_) throw EGifError(gif_text::kNoColorTable);
  if (palette_) return palette_.Get();
  // Clears the flag on every way out, an exception included; left set, it would make later calls
  // throw.
  struct Flag {
    bool& f;
    explicit Flag(bool& b) : f(b) { f = true; }
    ~Flag() { f = false; }
  } flag(paletteQuery_);
  if (DitheringApplies()) {
    palette_.Reset(MakePalette(Web216Palette(), 0));
    return palette_.Get();
  }
  if (image_.GlobalColorMap().Count() > 0) {
    palette_.Reset(MakePalette(MapColors(image_.GlobalColorMap()), PC_NOCOLLAPSE));
    return palette_.Get();
  }
  if (image_.Empty()) return nullptr;
  // Not stored in palette_: the handle belongs to the frame's cache, and two owners would delete
  // it twice.
  return FramePalette(0);
}

// Copies the palette, so the caller keeps its handle; null removes the palette set before. The
// frame is rendered again only when its colours really differ.
void TGifPicture::SetFramePalette(int index, HPALETTE palette) {
  bool dropped = false;
  {
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    TGifSubImage& frame = image_.Frame(index);
    // The copy is made before the cache is touched, so an invalid handle throws and the earlier
    // palette stays in force.
    fw::PaletteHandle copy;
    if (palette) {
      copy.Reset(CopyPalette(palette));
      if (!copy) throw EInvalidGraphic(L"Invalid palette");
    }
    auto* cache = dynamic_cast<FrameBitmap*>(frame.Cache());
    if (!cache) {
      // A frame not yet rendered gets a cache just to hold the palette; `rendered` stays false,
      // and the next Render fills it.
      auto made = std::make_unique<FrameBitmap>();
      cache = made.get();
      frame.SetCache(std::move(made));
    }
    cache->given = std::move(copy);
    // A bitmap whose colours the new palette keeps stays as it is.
    if (cache->rendered && cache->color && RenderColors(frame, cache) != cache->colors) {
      cache->Unrender();
      paletteModified_ = true;
      dropped = true;
    }
  }
  // Called after the lock is released, so that what it sets off does not run with renderLock_
  // held.
  if (dropped) Changed();
}

void TGifPicture::AssignTo(int index, TBitmap& target) const {
  std::lock_guard<std::recursive_mutex> lock(renderLock_);
  const TGifSubImage& frame = image_.Frame(index);
  FrameBitmap* bmp = Render(index);
  if (!bmp) {
    // A progress listener stopped the rendering: there is nothing to copy.
    target.SetSize(0, 0);
    return;
  }
  const int w = frame.Width(), h = frame.Height();
  target.SetSize(w, h);
  // An empty frame has no bitmap, so the target keeps its new size without any pixels being
  // copied.
  if (!bmp->color || target.Empty()) return;
  MemDC src;
  {
    fw::SelectGuard sel(src.dc.Get(), bmp->color.Get());
    if (bmp->uniform) {
      const int saved = ::SaveDC(target.Canvas().Handle());
      ::SetStretchBltMode(target.Canvas().Handle(), COLORONCOLOR);
      ::StretchBlt(target.Canvas().Handle(), 0, 0, w, h, src.dc.Get(), 0, 0, 1, 1, SRCCOPY);
      ::RestoreDC(target.Canvas().Handle(), saved);
    } else {
      ::BitBlt(target.Canvas().Handle(), 0, 0, w, h, src.dc.Get(), 0, 0, SRCCOPY);
    }
    ::GdiFlush();
  }
  if (target.PixelFormat() != TPixelFormat::pf32bit) return;
  // The 32-bit copy carries the frame's transparency in its alpha.
  const bool transparent = frame.Transparent();
  const uint8_t t = frame.TransparentIndex();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = target.ScanLine(y);
    const uint8_t* src = frame.Scanline(y);
    // Byte 3 of each pixel is the alpha, which a BitBlt does not set to a useful value: 0 for the
    // transparent index, 255 for all others.
    for (int x = 0; x < w; ++x) row[x * 4 + 3] = transparent && src[x] == t ? 0 : 255;
  }
}

void TGifPicture::SetPalette(HPALETTE palette) {
  StopAllPainters();
  {
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    // palette_ takes over the handle itself, unlike SetFramePalette, which copies: the caller must
    // not delete it afterwards.
    palette_.Reset(palette);
    paletteModified_ = true;
  }
  Changed();
}

// ---- TGifPainter ----

TGifPainter::TGifPainter(TGifPicture& picture, TCanvas& target, const RECT& rect, uint16_t options)
    : fw::TThread(true),
      picture_(&picture),
      target_(target),
      rect_(rect),
      options_(options),
      speed_(picture.AnimationSpeed) {
  const TGifImage& image = picture.Image();
  // With one frame or none there is nothing to animate, so no thread is used either.
  if (image.Count() <= 1) options_ &= static_cast<uint16_t>(~(poThreaded | poAnimate));
  // Lets Stop() end a delay early. A painter that runs in the draw call checks Ending() while it
  // waits and needs no event.
  if ((options_ & poThreaded) && (options_ & poAnimate) && speed_ >= 0) wake_ = std::make_unique<fw::TEvent>(false);
  const TGifColor bg = image.BackgroundColor();
  if (picture.DrawBackgroundColor != kGifNoColor)
    backgroundColor_ = ColorToRGB(picture.DrawBackgroundColor);
  else
    backgroundColor_ =
        image.GlobalColorMap().Count() ? RGB(GifRed(bg), GifGreen(bg), GifBlue(bg)) : ::GetSysColor(COLOR_WINDOW);
  // Disposal 2 clears a frame's area before the next one, and disposal 3 brings back what was
  // there before it. Either needs the off-screen bitmaps below; without them PaintFrame draws
  // straight on the target.
  bool clears = (options_ & poClearOnRepeat) != 0, restores = false;
  for (int i = 0; i < image.Count(); ++i) {
    const int d = image.Frame(i).Disposal();
    clears |= d == 2;
    restores |= d == 3;
  }
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  HDC dc = target_.Handle();
  // The target as it was before the first frame. RestoreBackground copies from it, so cleared
  // areas of a transparent picture show the surroundings again.
  if (clears && (options_ & poTransparent)) {
    background_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
    ::BitBlt(background_->Canvas().Handle(), 0, 0, w, h, dc, rect_.left, rect_.top, SRCCOPY);
  }
  // backup_ collects the frames that stay. frameBuffer_ takes a copy of it for a frame that has to
  // vanish again.
  if (clears || restores) {
    backup_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
    ::BitBlt(backup_->Canvas().Handle(), 0, 0, w, h, dc, rect_.left, rect_.top, SRCCOPY);
    frameBuffer_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
  }
}

TGifPainter::~TGifPainter() {
  // The thread must end while this object is whole: a painter that never
  // ran as a thread still has one, suspended, which runs an empty cycle.
  Stop();
  WaitFor();
}

// Only asks the painter to end and cuts a running delay short. Whoever needs it finished must wait
// as well, as the destructor does.
void TGifPainter::Stop() {
  Terminate();
  if (wake_) wake_->SetEvent();
}

// Runs f directly, or through Synchronize when the painter has a thread of its own. Once the
// painter is ending the call is dropped, so code that relies on f having run checks Ending()
// afterwards.
void TGifPainter::Call(const std::function<void()>& f) {
  if (Ending()) return;
  if (options_ & poThreaded)
    Synchronize(f, life_.Target());
  else
    f();
}

void TGifPainter::Fire(const TGifPainterEvent& e) {
  if (e && !Ending()) Call([&] { e(*this); });
}

// Returns false only when the wake event cut the delay short. Speed 0 together with a negative
// time waits until that event comes.
bool TGifPainter::Wait(int64_t ms) {
  if (options_ & poThreaded) {
    if (ms > 0 || speed_ == 0)
      return !(wake_ && wake_->WaitFor(ms < 0 ? INFINITE : static_cast<DWORD>(ms)) == fw::TWaitResult::wrSignaled);
    return true;
  }
  // Inside the draw call: keep the thread's windows alive meanwhile.
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(std::max<int64_t>(ms, 1));
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    // Each wait below lasts at most 100 ms, so a painter told to end leaves a long delay soon.
    if (now >= end || Ending()) return true;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 100)),
                                QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message was taken from the queue here but is meant for the application's own
      // message loop, so it is posted again before the painter stops.
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        Stop();
        return true;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

// GetObjectType returns 0 for a handle that is no longer a GDI object, so a deleted target context
// is noticed before it is drawn on.
bool TGifPainter::TargetGone() const {
  return (options_ & poCheckTarget) && recordedTarget_ && ::GetObjectType(recordedTarget_) == 0;
}

// Clears the frame's area in backup_, not on the target. It needs backup_, which the constructor
// makes whenever a frame has disposal 2 or poClearOnRepeat is set, the two cases in which
// PaintFrame calls this.
void TGifPainter::RestoreBackground(const TGifSubImage& frame) {
  const TGifPicture& pic = *picture_;
  const TGifImage& image = pic.Image();
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  const int sw = std::max(image.Width(), 1), sh = std::max(image.Height(), 1);
  HDC dc = backup_->Canvas().Handle();
  // A transparent picture gets back the pixels saved from the target; any other is filled with a
  // colour.
  const bool transparent = (options_ & poTransparent) && background_;
  const bool tile = (options_ & poTile) != 0;
  // The buffers cover the target rectangle, so tiles are placed relative to
  // its corner.
  auto eachTile = [&](auto&& f) {
    for (int y = frame.Top(); y < h; y += sh)
      for (int x = frame.Left(); x < w; x += sw) f(RECT{x, y, x + frame.Width(), y + frame.Height()});
  };
  if (transparent && tile) {
    eachTile([&](const RECT& a) {
      ::BitBlt(dc, a.left, a.top, a.right - a.left, a.bottom - a.top, background_->Canvas().Handle(), a.left, a.top,
               SRCCOPY);
    });
    return;
  }
  if (transparent) {
    const RECT a{Scale(frame.Left(), w, image.Width()), Scale(frame.Top(), h, image.Height()),
                 Scale(frame.Left() + frame.Width(), w, image.Width()),
                 Scale(frame.Top() + frame.Height(), h, image.Height())};
    ::BitBlt(dc, a.left, a.top, a.right - a.left, a.bottom - a.top, background_->Canvas().Handle(), a.left, a.top,
             SRCCOPY);
    return;
  }
  if (tile && frame.Width() != image.Width() && frame.Height() != image.Height()) {
    const COLORREF c = pic.DrawBackgroundColor != kGifNoColor ? ColorToRGB(pic.DrawBackgroundColor) : backgroundColor_;
    fw::BrushHandle brush(::CreateSolidBrush(c));
    if (!brush) OutOfResources();
    eachTile([&](const RECT& a) { ::FillRect(dc, &a, brush.Get()); });
    return;
  }
  const RECT a{Scale(frame.Left(), w, image.Width()), Scale(frame.Top(), h, image.Height()),
               Scale(frame.Left() + frame.Width(), w, image.Width()),
               Scale(frame.Top() + frame.Height(), h, image.Height())};
  fw::BrushHandle brush(::CreateSolidBrush(backgroundColor_));
  if (!brush) OutOfResources();
  ::FillRect(dc, &a, brush.Get());
}

// Draws the active frame and brings the target up to date. `disposal` says what happens to this
// frame afterwards, and together with the previous frame's disposal it decides on which surface
// the frame is drawn.
void TGifPainter::PaintFrame(int disposal) {
  TGifPicture& pic = *picture_;
  if (TargetGone()) {
    Stop();
    return;
  }
  const int i = activeImage_;
  HDC target = target_.Handle();
  const bool transparent = (options_ & poTransparent) != 0;
  const bool tile = (options_ & poTile) != 0;
  if (!backup_) {
    pic.DrawFrame(target, i, rect_, transparent, tile);
    started_ = true;
    return;
  }
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  const RECT whole{0, 0, w, h};
  HDC surface = nullptr;
  RECT surfaceRect = whole;
  bool copy = true;
  bool loadFrameBuffer = false;
  // Frames that stay, or that are cleared by colour, go into backup_, and all of it is copied to
  // the target. This also wipes a preceding frame of disposal 3, which was never drawn into
  // backup_.
  if (disposal <= 2) {
    surface = backup_->Canvas().Handle();
  } else if (disposal == 3 && previousDisposal_ <= 1) {
    // After disposal 0 or 1 the target already shows what backup_ holds, so the frame can go
    // straight on it.
    surface = target;
    surfaceRect = rect_;
    copy = false;
  } else if (disposal == 3 && previousDisposal_ <= 3) {
    // After disposal 2 or 3 the target still shows the previous frame. This one is therefore drawn
    // on a fresh copy of backup_, which then replaces the target's content.
    surface = frameBuffer_->Canvas().Handle();
    loadFrameBuffer = true;
  } else {
    return;  // disposal methods 4-7 are not painted
  }
  const TGifSubImage& frame = pic.Image().Frame(i);
  HPALETTE palette = nullptr;
  try {
    palette = pic.FramePalette(i);
  } catch (const EGifError&) {
    // A picture without any colour table draws with the system colours.
  }
  {
    PaletteGuard selected(surface, palette);
    // Before frame 0 of each pass, the first included.
    if ((options_ & poClearOnRepeat) && i == 0) RestoreBackground(frame);
    if (loadFrameBuffer) ::BitBlt(surface, 0, 0, w, h, backup_->Canvas().Handle(), 0, 0, SRCCOPY);
    pic.DrawFrame(surface, i, surfaceRect, transparent, tile);
    if (copy) ::BitBlt(target, rect_.left, rect_.top, w, h, surface, 0, 0, SRCCOPY);
  }
  // Done after the copy to the target, so the frame stays visible until the next one is painted.
  if (disposal == 2) RestoreBackground(frame);
  started_ = true;
}

void TGifPainter::Execute() {
  try {
    Body();
  } catch (...) {
    // Kept for the draw call; it must never leave the painter's thread.
    error_ = std::current_exception();
  }
}

void TGifPainter::Body() {
  const bool threaded = (options_ & poThreaded) != 0;
  const TGifImage& image = picture_->Image();
  if (options_ & poCheckTarget) recordedTarget_ = target_.Handle();
  activeImage_ = 0;
  Fire(OnAnimationStart);
  // One pass, unless a loop extension met during it sets another count. A negative count is not
  // counted down below and keeps the loop running.
  int remaining = 1;
  int loopPoint = 0;
  bool loopSeen = false;
  // A threaded painter shows the first frame without a delay; one in the draw call starts with a
  // delay of 1 unit.
  int pending = threaded ? 0 : 1;
  previousDisposal_ = 1;
  int64_t lastStart = static_cast<int64_t>(::GetTickCount64());
  int64_t lastDelay = 0;
  while ((remaining != 0 || (options_ & poRepeatForever)) && !Ending()) {
    activeImage_ = loopPoint;
    // started_ is set by the first painted frame, so OnRepeat does not fire before the first pass.
    if (started_) Fire(OnRepeat);
    for (;;) {
      const int i = activeImage_;
      if (i < 0 || i >= image.Count() || Ending() || image.Frame(i).Empty()) break;
      if (pending < 1) {
        ::SwitchToThread();
      } else {
        // Rendered before the wait, so the time it takes is part of the elapsed time given to
        // GifWaitMs and can be taken off the delay.
        picture_->Render(i);
        const int64_t now = static_cast<int64_t>(::GetTickCount64());
        const int64_t wait = GifWaitMs(pending, speed_, now - lastStart, lastDelay, threaded);
        lastDelay = std::max<int64_t>(wait, 0);
        lastStart = now;
        if (!Wait(wait)) {
          // After a delay cut short the timing starts afresh, so the next frame is not measured
          // against a delay that never ran to its end.
          lastDelay = 0;
          lastStart = static_cast<int64_t>(::GetTickCount64());
        }
      }
      if (Ending()) break;
      Fire(OnBeforeFrame);
      if (Ending()) break;
      int disposal = 1;
      const TGifSubImage& frame = image.Frame(i);
      for (const auto& e : frame.Extensions()) {
        // The first loop extension counts once: read again in each pass, it would reset
        // `remaining` and the animation would not end. Later passes start at the frame that
        // carries it.
        if (auto* loop = dynamic_cast<const TGifAppExtNSLoop*>(e.get()); loop && !loopSeen) {
          loopSeen = true;
          remaining = GifPassCount(true, loop->loops, (options_ & poRepeatForever) != 0, threaded);
          loopPoint = i;
        } else if (auto* gce = dynamic_cast<const TGifGraphicControlExtension*>(e.get())) {
          disposal = gce->Disposal();
        }
      }
      Call([&] { PaintFrame(disposal); });
      previousDisposal_ = disposal;
      if (Ending()) break;
      // A frame without a delay is given 10 units, so such animations do not run as fast as the
      // machine can draw.
      pending = frame.Delay() > 0 ? GifFrameDelayUnits(frame.Delay(), threaded) : 10;
      Fire(OnAfterFrame);
      if (Ending()) break;
      // Moves on only if the active frame is still i, so a value set meanwhile is kept.
      if (activeImage_ == i) activeImage_ = i + 1;
      if (!(options_ & poAnimate)) break;
    }
    // With a count of 3 set during the first pass, the value goes to 2, 1 and 0 at the end of the
    // passes: three in all, the first included.
    if (remaining > 0) --remaining;
    if (!((options_ & poAnimate) && (options_ & poRepeat))) break;
  }
  // -1 stands for no active frame and is already in place when OnAnimationEnd fires.
  activeImage_ = -1;
  Fire(OnAnimationEnd);
}

// ---- TGifPicture ----

TGifPicture::TGifPicture() {
  SetTransparent(true);
  image_.OnChanged = [this] {
    // Bitmaps made of the old content would show stale pixels.
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    // A palette set for a frame stays with it.
    for (int i = 0; i < image_.Count(); ++i) {
      TGifSubImage& frame = image_.Frame(i);
      if (auto* cache = dynamic_cast<FrameBitmap*>(frame.Cache()); cache && cache->given) {
        cache->Unrender();
        // The palette was built from the old colour table; FramePalette makes it anew.
        cache->palette.Reset();
      } else {
        frame.DropCache();
      }
    }
    palette_.Reset();
  };
}

TGifPicture::~TGifPicture() { StopAllPainters(); }

// The display is asked once and the answer kept for the process. 8 bits x 1 plane = 8 counts as
// paletted, 32 x 1 does not.
bool GifPalettedDisplay() {
  static const bool paletted = [] {
    fw::ClientDC screen;
    return ::GetDeviceCaps(screen.Get(), BITSPIXEL) * ::GetDeviceCaps(screen.Get(), PLANES) < 9;
  }();
  return paletted;
}

// poDither alone dithers on every display; poDitherOnPalettedDisplay limits it to paletted ones.
bool TGifPicture::DitheringApplies() const {
  return (PaintOptions & poDither) && (!(PaintOptions & poDitherOnPalettedDisplay) || GifPalettedDisplay());
}

int TGifPicture::PainterCount() const {
  auto list = painters_.LockList();
  return static_cast<int>(list->size());
}

void TGifPicture::StopAllPainters() const {
  std::vector<TGifPainter*> all;
  {
    auto list = painters_.LockList();
    // The list is emptied under its lock, but the painters are stopped outside it: calls served
    // while waiting may need the list themselves, for example through PainterCount.
    all.swap(*list);
    ownPainter_ = nullptr;
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    TGifPainter* p = *it;
    p->Stop();
    if (p->Options() & poThreaded) p->WaitFor();  // services synchronised calls meanwhile
    delete p;
  }
  // Dropped last, because a painter may draw on this bitmap's canvas and must be gone first.
  // Pointers returned by MakeComposedBitmap are invalid from here on.
  composed_.reset();
}

void TGifPicture::SetSize(int width, int height) {
  image_.SetWidth(width);
  image_.SetHeight(height);
  StopAllPainters();
  Changed();
}

void TGifPicture::LoadFromStream(TStream& stream) {
  // Painters read the frames from their own threads, so they must be gone before the frames are
  // replaced.
  StopAllPainters();
  image_.LoadFromStream(stream);
  Changed();
}

void TGifPicture::SaveToStream(TStream& stream) const { image_.SaveToStream(stream); }

void TGifPicture::Assign(const TGraphic& source) {
  if (const auto* gif = dynamic_cast<const TGifPicture*>(&source)) {
    StopAllPainters();
    image_.Assign(gif->image_);
    PaintOptions = gif->PaintOptions;
    ForcedFrame = gif->ForcedFrame;
    DrawBackgroundColor = gif->DrawBackgroundColor;
    ColorReduction = gif->ColorReduction;
    DitherMode = gif->DitherMode;
    image_.OnGifWarning = gif->image_.OnGifWarning;
    OnAnimationStart = gif->OnAnimationStart;
    OnBeforeFrame = gif->OnBeforeFrame;
    OnAfterFrame = gif->OnAfterFrame;
    OnRepeat = gif->OnRepeat;
    OnAnimationEnd = gif->OnAnimationEnd;
    Changed();
    return;
  }
  // Any other picture becomes one converted frame (every graphic can at
  // least be drawn); a failed conversion leaves the picture empty.
  StopAllPainters();
  image_.Clear();
  try {
    ConvertGraphic(image_.AddFrame(), source);
  } catch (...) {
    image_.Clear();
    Changed();
    throw;
  }
  Changed();
}

void TGifPicture::Draw(TCanvas& canvas, const RECT& r) const {
  // A painter running inside this call dispatches window messages while it waits, and one of them
  // can ask for this picture to be drawn again; the nested call does nothing.
  if (drawing_ || image_.Empty()) return;
  struct Flag {
    bool& f;
    explicit Flag(bool& b) : f(b) { f = true; }
    ~Flag() { f = false; }
  } flag(drawing_);
  if (painterError_) {
    // The stored error is cleared before it is thrown, so it is reported by one draw and the next
    // one can start again.
    std::exception_ptr e = painterError_;
    painterError_ = nullptr;
    std::rethrow_exception(e);
  }
  const bool transparent = (PaintOptions & poTransparent) != 0;
  const bool tile = (PaintOptions & poTile) != 0;
  const bool direct = (PaintOptions & poPaintDirect) != 0;
  HDC dc = canvas.Handle();
  if (image_.Count() == 1 || !(PaintOptions & poAnimate)) {
    // A ForcedFrame outside the frame list falls back to frame 0: with 4 frames, -1 and 4 both
    // show the first.
    const int f = ForcedFrame >= 0 && ForcedFrame < image_.Count() ? ForcedFrame : 0;
    DrawFrame(dc, f, r, transparent, tile);
    return;
  }
  const int w = image_.Width(), h = image_.Height();
  auto blitComposed = [&] {
    ::GdiFlush();
    HDC src = composed_->Canvas().Handle();
    if (tile) {
      const int saved = ::SaveDC(dc);
      ::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      for (int y = r.top; y < r.bottom; y += std::max(h, 1))
        for (int x = r.left; x < r.right; x += std::max(w, 1)) ::BitBlt(dc, x, y, w, h, src, 0, 0, SRCCOPY);
      ::RestoreDC(dc, saved);
      return;
    }
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, w, h, SRCCOPY);
  };
  if (ownPainter_ && ownPainter_->Finished() && ownPainter_->Error()) {
    // The exception is copied out first, because StopAllPainters deletes the painter that holds
    // it.
    std::exception_ptr e = ownPainter_->Error();
    StopAllPainters();
    std::rethrow_exception(e);
  }
  // An existing composed bitmap holds the animation's current state, so a repaint copies it
  // instead of starting the animation over.
  if (composed_ && !direct) {
    blitComposed();
    return;
  }
  {
    auto list = painters_.LockList();
    // A running painter for the same canvas and rectangle carries on; replacing it would restart
    // the animation at every repaint.
    if (direct && ownPainter_ && &ownPainter_->target_ == &canvas && ::EqualRect(&ownPainter_->rect_, &r) &&
        !ownPainter_->Finished())
      return;
  }
  StopAllPainters();
  TCanvas* target = &canvas;
  RECT targetRect = r;
  if (!direct) {
    // The bitmap starts as a copy of the target area at the picture's own size, so transparent
    // parts show what lies behind the picture.
    composed_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
    HDC cdc = composed_->Canvas().Handle();
    ::SetStretchBltMode(cdc, COLORONCOLOR);
    ::StretchBlt(cdc, 0, 0, w, h, dc, r.left, r.top, r.right - r.left, r.bottom - r.top, SRCCOPY);
    target = &composed_->Canvas();
    targetRect = RECT{0, 0, w, h};
  }
  if (targetRect.right <= targetRect.left || targetRect.bottom <= targetRect.top) return;
  auto* painter = new TGifPainter(const_cast<TGifPicture&>(*this), *target, targetRect, PaintOptions);
  painter->OnAnimationStart = OnAnimationStart;
  painter->OnBeforeFrame = OnBeforeFrame;
  painter->OnAfterFrame = OnAfterFrame;
  painter->OnRepeat = OnRepeat;
  painter->OnAnimationEnd = OnAnimationEnd;
  // Listed before it starts, so that StopAllPainters can find it from the first moment.
  painters_.Add(painter);
  ownPainter_ = painter;
  if (painter->Options() & poThreaded) {
    painter->Start();
    if (direct) return;
    // Waits for the first frame, so that there is something to copy. The painter hands its drawing
    // over through Synchronize; without CheckSynchronize here both threads would wait for each
    // other.
    while (!painter->Started() && !painter->Finished())
      if (!fw::CheckSynchronize()) ::SwitchToThread();
    // Kept for the next draw; this one still shows what was composed.
    if (painter->Finished() && painter->Error()) painterError_ = painter->Error();
  } else {
    // Plays the whole animation before it returns. The error is taken out before the painter is
    // deleted and thrown after the clean-up, so no painter is left in the list.
    painter->RunHere();
    std::exception_ptr error = painter->Error();
    painters_.Remove(painter);
    ownPainter_ = nullptr;
    delete painter;
    if (error) std::rethrow_exception(error);
    if (direct) return;
  }
  blitComposed();
}

// The bitmap stays the picture's own: callers must not delete it nor keep it past StopAllPainters
// or DropComposed. While an animation is shown it is the current state, otherwise frame 0 drawn
// opaque. An empty picture gives null.
TBitmap* TGifPicture::MakeComposedBitmap() const {
  if (composed_) return composed_.get();
  if (image_.Empty()) return nullptr;
  composed_ = std::make_unique<TBitmap>(image_.Width(), image_.Height(), TPixelFormat::pf32bit);
  DrawFrame(composed_->Canvas().Handle(), 0, RECT{0, 0, image_.Width(), image_.Height()}, false, false);
  ::GdiFlush();
  return composed_.get();
}

void TGifPicture::AssignTo(TBitmap& target) const {
  TBitmap* composed = MakeComposedBitmap();
  if (!composed) {
    target.SetSize(0, 0);
    return;
  }
  target.Assign(*composed);
}

void TGifPicture::DropComposed() const { composed_.reset(); }

void RegisterGifPicture() {
  TPicture::RegisterFileFormat(L"gif", L"GIF Image", L"TGifPicture", [] { return std::make_unique<TGifPicture>(); });
  // Registering the format name can fail and return 0; the picture is then offered for files only.
  if (const UINT format = TGifPicture::ClipboardFormat())
    TPicture::RegisterClipboardFormat(format, [] { return std::make_unique<TGifPicture>(); });
}

}  // namespace ui
