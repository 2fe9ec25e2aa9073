/*
 * Connects a decoded PngImage to the picture system: loading, saving, drawing, and conversion from
 * and to bitmaps. A successful load or assignment replaces image_ and then calls Loaded, which
 * rebuilds bgra_, sets the transparent flag and reports the change. Draw depends on that order: it
 * stretches an opaque picture straight from image_, but blends a transparent one from bgra_,
 * indexed by the size of image_, so the two must change together.
 */
#include "ui/png_picture.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "framework/gdi_handles.h"
#include "framework/resource_stream.h"
using namespace base;

namespace ui {

namespace {

// The bitmap header and colour table of the decoded layout.
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

void FillDibInfo(const PngImage& img, DibInfo& info) {
  std::memset(&info, 0, sizeof info);
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = img.Width();
  info.header.biHeight = img.Height();  // bottom-up, as the buffer is
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(img.BitsPerPixel());
  info.header.biCompression = BI_RGB;
  if (img.BitsPerPixel() <= 8) {
    // Only the colours in use are copied, four bytes each: 10 colours make 40 bytes. The 256
    // entries of DibInfo are the most an 8-bit pixel can address.
    info.header.biClrUsed = static_cast<DWORD>(img.ColorCount());
    std::memcpy(info.colors, img.ColorTable().data(), static_cast<size_t>(img.ColorCount()) * 4);
  }
}

}  // namespace

void TPngPicture::SetSize(int, int) { throw EPngError(PngError::ResizeAttempt); }

const PngImage& TPngPicture::Header() const {
  if (image_.Empty()) throw EPngHeaderNotPresent();
  return image_;
}

void TPngPicture::Loaded() {
  bgra_.clear();
  // An opaque picture leaves bgra_ empty, since Draw does not read it in that mode; this saves
  // four bytes per pixel.
  if (image_.TransparencyMode() != PngTransparency::None) {
    std::vector<uint8_t> rgba = image_.ToRgba();
    bgra_.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
      // ToRgba puts red first while a 32-bit DIB puts blue first, so bytes 0 and 2 trade places.
      bgra_[i] = rgba[i + 2];
      bgra_[i + 1] = rgba[i + 1];
      bgra_[i + 2] = rgba[i];
      bgra_[i + 3] = rgba[i + 3];
    }
  }
  SetTransparent(image_.TransparencyMode() != PngTransparency::None);
  Changed();
}

void TPngPicture::LoadFromStream(TStream& stream) {
  image_.Clear();
  bgra_.clear();
  const int64_t size = stream.Size() - stream.Position();
  // The size is held between 0 and 2 GiB, so a position past the end gives an empty buffer, which
  // still goes to the decoder.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(size, int64_t{1} << 31))));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  try {
    image_.Load(bytes.data(), bytes.size());
  } catch (...) {
    SetTransparent(false);
    Changed();
    throw;
  }
  Loaded();
}

void TPngPicture::SaveToStream(TStream& stream) const {
  std::vector<uint8_t> bytes = Header().Save(saveOptions);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TPngPicture::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (auto* png = dynamic_cast<const TPngPicture*>(&source)) {
    image_ = png->image_;
    saveOptions = png->saveOptions;
    Loaded();
    return;
  }
  if (auto* bmp = dynamic_cast<const TBitmap*>(&source)) {
    if (bmp->Empty()) {
      image_.Clear();
      Loaded();
      return;
    }
    ::GdiFlush();
    bool alpha = bmp->PixelFormat() == TPixelFormat::pf32bit;
    int w = bmp->Width(), h = bmp->Height();
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = bmp->ScanLine(y);
      for (int x = 0; x < w; ++x) {
        uint8_t* d = &bgra[(static_cast<size_t>(y) * w + x) * 4];
        // Pixel 5 starts at byte 20 of a 32-bit row and at byte 15 otherwise; a source without
        // alpha gets 255, fully opaque.
        const uint8_t* p = s + x * (alpha ? 4 : 3);
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
        d[3] = alpha ? p[3] : 255;
      }
    }
    image_ = PngImage::FromBgra(w, h, bgra.data(), alpha);
    Loaded();
    return;
  }
  TGraphic::Assign(source);
}

void TPngPicture::AssignTo(TBitmap& bitmap) const {
  RasterImage raster;
  raster.width = image_.Width();
  raster.height = image_.Height();
  raster.hasAlpha = image_.TransparencyMode() != PngTransparency::None;
  std::vector<uint8_t> rgba = image_.ToRgba();
  raster.bgra.resize(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    raster.bgra[i] = rgba[i + 2];
    raster.bgra[i + 1] = rgba[i + 1];
    raster.bgra[i + 2] = rgba[i];
    raster.bgra[i + 3] = rgba[i + 3];
  }
  bitmap.LoadRaster(raster);
}

void TPngPicture::Draw(TCanvas& canvas, const RECT& r) const {
  if (image_.Empty()) return;
  HDC dc = canvas.Handle();
  const int w = image_.Width(), h = image_.Height();
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  if (rw == 0 || rh == 0) return;
  if (image_.TransparencyMode() == PngTransparency::None) {
    DibInfo info;
    FillDibInfo(image_, info);
    // The canvas's device context belongs to the caller, so its stretch mode is put back after the
    // copy.
    int old = ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchDIBits(dc, r.left, r.top, rw, rh, 0, 0, w, h, image_.Pixels(), reinterpret_cast<const BITMAPINFO*>(&info),
                    DIB_RGB_COLORS, SRCCOPY);
    ::SetStretchBltMode(dc, old);
    return;
  }
  // The destination is copied into a work bitmap of the picture's size,
  // every pixel blended there with its alpha (0 or 255 for a single
  // see-through colour, so those pixels keep the destination exactly), and
  // the result stretched back.
  void* bits = nullptr;
  // The order of these three locals matters: they are destroyed in reverse, the guard first and
  // the bitmap last, and GDI cannot delete a bitmap that is still selected into a device context.
  fw::BitmapHandle work(fw::CreateDib32(dc, w, h, &bits));
  if (!work || !bits) throw EPngOutMemory();
  fw::MemDCHandle memDc(::CreateCompatibleDC(dc));
  if (!memDc) throw EPngOutMemory();
  fw::SelectGuard selected(memDc.Get(), work.Get());
  ::SetStretchBltMode(memDc.Get(), COLORONCOLOR);
  int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchBlt(memDc.Get(), 0, 0, w, h, dc, r.left, r.top, rw, rh, SRCCOPY);
  ::GdiFlush();
  auto* px = static_cast<uint8_t*>(bits);
  const size_t n = static_cast<size_t>(w) * h;
  // One index walks both buffers. That works because 32-bit rows have no padding, and it needs the
  // work bitmap's rows to run top first, as those of bgra_ do.
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &bgra_[i * 4];
    uint8_t* d = px + i * 4;
    const unsigned a = s[3];
    // Adding 255 before the shift makes both ends exact: alpha 0 gives d back and alpha 255 gives
    // s. In between it is a weighted mean: s 200, alpha 128 and d 100 give (25600 + 12700 + 255)
    // >> 8 = 150. The fourth byte of the destination is left alone.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + (255 - a) * d[c] + 255) >> 8);
  }
  ::StretchBlt(dc, r.left, r.top, rw, rh, memDc.Get(), 0, 0, w, h, SRCCOPY);
  ::SetStretchBltMode(dc, oldMode);
}

void RegisterPngPicture() {
  TPicture::RegisterFileFormat(L"png", L"Portable Network Graphics", L"TPngPicture",
                               [] { return std::make_unique<TPngPicture>(); });
}

std::unique_ptr<TPngPicture> LoadLinkedPng(const wchar_t* name) {
  // A null name means the executable of the process, even if this code were linked into a DLL.
  HINSTANCE self = ::GetModuleHandleW(nullptr);
  if (!TResourceStream::Exists(self, name)) return nullptr;
  try {
    TResourceStream stream(self, name);
    auto picture = std::make_unique<TPngPicture>();
    picture->LoadFromStream(stream);
    return picture;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace ui
