/*
 * Blends bitmaps onto canvases, fills layered windows and builds window regions from colours or
 * rounded rectangles. AlphaBlendCopy premultiplies a copy itself when needed, whereas
 * UpdateLayeredFromBitmap relies on the caller having done so. Both select a private copy into a
 * memory DC and leave the caller's bitmap as it was. The region builders return owning handles,
 * which ApplyWindowRegion can pass on to a window.
 */
#include "framework/alpha.h"

#include <cstring>
#include <vector>

namespace fw {

// Works in place and must run once per bitmap: a second pass would darken translucent pixels
// again. Bitmaps that are not 32-bit are left alone.
void PremultiplyAlpha(TBitmap& bitmap) {
  if (bitmap.Empty() || bitmap.PixelFormat() != TPixelFormat::pf32bit) return;
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
      const unsigned a = p[3];
      // Adding 127 rounds to the nearest value: colour 3 at alpha 128 gives (384 + 127) / 255 = 2,
      // where plain division gives 1. Alpha 255 leaves the colour unchanged.
      p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
      p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
      p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
    }
  }
}

bool AlphaBlendCopy(TCanvas& dest, const RECT& destRect, const TBitmap& source, const RECT& sourceRect, BYTE opacity,
                    bool sourcePremultiplied) {
  HDC dc = dest.Handle();
  if (!dc || source.Empty()) return false;
  BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, 0};
  const bool perPixel = source.PixelFormat() == TPixelFormat::pf32bit;
  const TBitmap* from = &source;
  TBitmap copy;
  if (perPixel) {
    blend.AlphaFormat = AC_SRC_ALPHA;
    if (!sourcePremultiplied) {
      copy.Assign(source);
      PremultiplyAlpha(copy);
      from = &copy;
    }
  }
  MemDCHandle mem(::CreateCompatibleDC(dc));
  if (!mem) return false;
  ::GdiFlush();
  // The source may be selected into its own canvas's DC, and a bitmap can
  // be in one DC only: blend from a private copy then.
  TBitmap detached;
  // A premultiplied copy made above is already private, so only an untouched source is copied
  // here.
  if (from == &source) {
    detached.Assign(source);
    from = &detached;
  }
  // Declared last so that it is destroyed first, before the DC and the bitmap it ties together.
  SelectGuard sel(mem.Get(), from->Handle());
  return ::AlphaBlend(dc, destRect.left, destRect.top, destRect.right - destRect.left, destRect.bottom - destRect.top,
                      mem.Get(), sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
                      sourceRect.bottom - sourceRect.top, blend) != FALSE;
}

namespace {

// The other extended styles are kept. The layered style has to be on the window before the layered
// calls below, which fail without it.
void AddLayeredStyle(HWND wnd) {
  const LONG_PTR ex = ::GetWindowLongPtrW(wnd, GWL_EXSTYLE);
  if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
}

}  // namespace

bool SetLayeredOpacity(HWND wnd, BYTE opacity) {
  AddLayeredStyle(wnd);
  return ::SetLayeredWindowAttributes(wnd, 0, opacity, LWA_ALPHA) != FALSE;
}

bool SetLayeredColorKey(HWND wnd, TColor key) {
  AddLayeredStyle(wnd);
  return ::SetLayeredWindowAttributes(wnd, ColorToRGB(key), 0, LWA_COLORKEY) != FALSE;
}

bool UpdateLayeredFromBitmap(HWND wnd, const TBitmap& premultiplied, POINT screenPos, BYTE opacity) {
  if (premultiplied.Empty() || premultiplied.PixelFormat() != TPixelFormat::pf32bit) return false;
  AddLayeredStyle(wnd);
  ClientDC screen(nullptr);
  MemDCHandle mem(::CreateCompatibleDC(screen.Get()));
  if (!mem) return false;
  TBitmap detached;
  detached.Assign(premultiplied);
  SelectGuard sel(mem.Get(), detached.Handle());
  SIZE size{detached.Width(), detached.Height()};
  POINT origin{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
  return ::UpdateLayeredWindow(wnd, screen.Get(), &screenPos, &size, mem.Get(), &origin, 0, &blend, ULW_ALPHA) != FALSE;
}

RegionHandle RegionFromColorKey(const TBitmap& bitmap, TColor key) {
  // An empty region, not a null handle: given to a window, null would show all of it, an empty
  // region none.
  if (bitmap.Empty()) return RegionHandle(::CreateRectRgn(0, 0, 0, 0));
  const COLORREF rgb = ColorToRGB(key);
  const uint8_t kr = GetRValue(rgb), kg = GetGValue(rgb), kb = GetBValue(rgb);
  // Any format other than 32-bit is read as three bytes per pixel, blue first.
  const int bpp = bitmap.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  // One rectangle per run of kept pixels, handed to ExtCreateRegion at once
  // (combining region by region is quadratic).
  std::vector<RECT> runs;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    int x = 0;
    // Each pass skips keyed pixels and then measures a kept run. In a six-pixel row where pixels
    // 0, 1 and 4 are keyed, the runs are 2 to 4 and 5 to 6, right edge excluded.
    while (x < bitmap.Width()) {
      auto keyed = [&](int i) {
        const uint8_t* p = row + i * bpp;
        return p[0] == kb && p[1] == kg && p[2] == kr;
      };
      while (x < bitmap.Width() && keyed(x)) ++x;
      const int start = x;
      while (x < bitmap.Width() && !keyed(x)) ++x;
      // A row that ends in keyed pixels leaves start equal to x, and no empty rectangle is added.
      if (x > start) runs.push_back({start, y, x, y + 1});
    }
  }
  // One block holds the header with the rectangles directly behind it: two runs need 32 + 2 * 16 =
  // 64 bytes.
  std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(runs.size());
  header->nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
  header->rcBound = {0, 0, bitmap.Width(), bitmap.Height()};
  if (!runs.empty()) std::memcpy(data.data() + sizeof(RGNDATAHEADER), runs.data(), runs.size() * sizeof(RECT));
  return RegionHandle(
      ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data())));
}

RegionHandle RoundRectRegion(const RECT& r, int cornerW, int cornerH) {
  // The rounded region GDI builds ends a pixel short of the given right and bottom, hence the
  // added one.
  return RegionHandle(::CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, cornerW, cornerH));
}

bool ApplyWindowRegion(HWND wnd, RegionHandle region, bool redraw) {
  HRGN h = region.Get();
  if (!::SetWindowRgn(wnd, h, redraw ? TRUE : FALSE)) return false;
  // Released only after success; when SetWindowRgn fails, the handle still owns the region and
  // frees it on return.
  region.Release();  // the window owns it now
  return true;
}

}  // namespace fw
