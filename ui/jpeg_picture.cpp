/*
 * Decodes JPEG data through GDI+ and keeps two things in step: the pixels in bitmap_, for size and
 * drawing, and the undecoded file in bytes_, for saving. Loading reads the rest of the stream,
 * decodes it and only then keeps the bytes, so saving writes the same file back without a second
 * lossy compression. DecodeWithGdiplus is not tied to JPEG: its segment check runs only on data
 * that starts with FF D8.
 */
#include "ui/jpeg_picture.h"

#include <algorithm>
using namespace base;
using std::max;
using std::min;
#include <objidl.h>
#include <cstring>
#include <gdiplus.h>

#include "framework/gdiplus.h"
#include "ui/core/jpeg_segments.h"
#include "ui/gdiplus_start.h"

namespace ui {

namespace {

void StartGdiplusOrThrow() {
  if (!EnsureGdiplus()) throw EInvalidGraphic(L"GDI+ could not be started");
}

struct ComRelease {
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};

}  // namespace

RasterImage DecodeWithGdiplus(const uint8_t* data, size_t size) {
  StartGdiplusOrThrow();
  if (size == 0 || size > (size_t{1} << 30)) throw EInvalidGraphic(L"Invalid picture: empty or too large");
  // A JPEG segment that runs past the end of the data makes some GDI+
  // decoders read past their buffer; such a file is refused here.
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    const std::wstring problem = JpegSegmentProblem(data, size);
    if (!problem.empty()) throw EInvalidGraphic(L"Invalid JPEG: " + problem);
  }
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) throw EInvalidGraphic(L"Out of memory");
  void* p = ::GlobalLock(mem);
  std::memcpy(p, data, size);
  ::GlobalUnlock(mem);
  IStream* raw = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last release; only a failed call
  // leaves it to be freed here.
  if (FAILED(::CreateStreamOnHGlobal(mem, TRUE, &raw))) {
    ::GlobalFree(mem);
    throw EInvalidGraphic(L"Cannot make a stream of the picture");
  }
  // Declared before bmp so that it is destroyed after it: GDI+ may read from the stream for as
  // long as the bitmap lives.
  std::unique_ptr<IStream, ComRelease> stream(raw);
  std::unique_ptr<Gdiplus::Bitmap> bmp(Gdiplus::Bitmap::FromStream(stream.get()));
  // GetLastStatus hands the status over once and then reads Ok: asked once.
  const int status = bmp ? static_cast<int>(bmp->GetLastStatus()) : -1;
  if (status != Gdiplus::Ok) throw EInvalidGraphic(L"Invalid picture (GDI+ status " + std::to_wstring(status) + L")");
  const UINT w = bmp->GetWidth(), h = bmp->GetHeight();
  // The product is taken in 64 bits so that it cannot wrap. The limit is 67,108,864 pixels, or 256
  // MiB of output: 8192 x 8192 just passes, 8193 x 8192 does not.
  if (w == 0 || h == 0 || uint64_t{w} * h > (uint64_t{1} << 26)) throw EInvalidGraphic(L"Invalid picture size");
  Gdiplus::Rect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
  Gdiplus::BitmapData locked{};
  Gdiplus::Status st = bmp->LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked);
  if (st != Gdiplus::Ok)
    throw EInvalidGraphic(L"Cannot read the picture's pixels (GDI+ status " + std::to_wstring(st) + L")");
  RasterImage out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.bgra.resize(static_cast<size_t>(w) * h * 4);
  // Rows are copied one at a time because Stride, the distance between rows in the locked buffer,
  // need not equal w * 4, while the output has no padding.
  for (UINT y = 0; y < h; ++y)
    std::memcpy(&out.bgra[static_cast<size_t>(y) * w * 4],
                static_cast<uint8_t*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride,
                static_cast<size_t>(w) * 4);
  bmp->UnlockBits(&locked);
  return out;
}

void TJpegPicture::SetSize(int, int) { throw EInvalidGraphic(L"A JPEG picture cannot be resized"); }

void TJpegPicture::Draw(TCanvas& canvas, const RECT& r) const { bitmap_.Draw(canvas, r); }

void TJpegPicture::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  // A position past the end gives zero bytes instead of a huge size; DecodeWithGdiplus then
  // refuses the empty buffer and the catch below empties the picture.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(size, int64_t{1} << 30))));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  try {
    bitmap_.LoadRaster(DecodeWithGdiplus(bytes.data(), bytes.size()));
  } catch (...) {
    bitmap_.SetSize(0, 0);
    bytes_.clear();
    Changed();
    throw;
  }
  bytes_ = std::move(bytes);
  Changed();
}

void TJpegPicture::SaveToStream(TStream& stream) const {
  if (bytes_.empty()) throw EInvalidGraphic(L"Cannot save an empty picture");
  stream.WriteBuffer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
}

void TJpegPicture::Assign(const TGraphic& source) {
  if (auto* j = dynamic_cast<const TJpegPicture*>(&source)) {
    if (j == this) return;
    bitmap_.Assign(j->bitmap_);
    bytes_ = j->bytes_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void RegisterJpegPicture() {
  for (const wchar_t* ext : {L"jpg", L"jpeg"})
    TPicture::RegisterFileFormat(ext, L"JPEG Image File", L"TJpegPicture",
                                 [] { return std::make_unique<TJpegPicture>(); });
}

}  // namespace ui
