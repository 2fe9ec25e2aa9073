/*
 * Implements pictures that load, save, draw and copy themselves, and the registry that finds a
 * class by file extension, class name or clipboard format. TPicture takes an empty graphic from a
 * registered factory, lets it load, and puts it in place only after the load succeeded. When
 * resized, converted or loaded, TBitmap fills a new Surface first and then swaps it in through
 * Adopt. Its pixels are reached both directly and through a GDI canvas, hence the GdiFlush calls
 * before direct access. Changes are reported through OnChange, from canvas to bitmap to picture.
 * One mutex guards the registry lists.
 */
#include "framework/graphic.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "base/path_text.h"
#include "base/text.h"
#include "framework/files.h"
using namespace base;

// ---- TGraphic

void TGraphic::SetTransparent(bool value) {
  // Setting the value it already has sends no OnChange.
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TGraphic::LoadFromFile(const std::wstring& path) {
  TFileStream file(path, TFileStream::Mode::OpenRead);
  LoadFromStream(file);
}

namespace {

void WriteFileWhole(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  // A failed write must not leave a cut-off picture under the real name.
  const std::wstring temp = path + L".part~";
  // The stream lives inside the try block, so it is destroyed before the handler removes the file
  // and before the move below needs it closed.
  try {
    TFileStream file(temp, TFileStream::Mode::Create);
    if (!bytes.empty()) file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } catch (...) {
    fw::RemoveFile(temp);
    throw;
  }
  // The temporary file lies beside the target, so this is a rename within one directory that
  // replaces an existing file in one step.
  if (!::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Read at once, because removing the temporary file can overwrite the thread's last error.
    const DWORD err = ::GetLastError();
    fw::RemoveFile(temp);
    throw EStreamError(L"Cannot write \"" + path + L"\" (error " + std::to_wstring(err) + L")");
  }
}

}  // namespace

// The picture is encoded in memory first, so an encoder that throws never touches the disk.
void TGraphic::SaveToFile(const std::wstring& path) const {
  TMemoryStream memory;
  SaveToStream(memory);
  WriteFileWhole(path, memory.Bytes());
}

// The fallback for class pairs that cannot convert: it always throws, and an override such as
// TIcon's calls it for sources it does not know.
void TGraphic::Assign(const TGraphic& source) {
  throw EInvalidGraphic(std::wstring(L"Cannot assign a ") + source.ClassName() + L" to a " + ClassName());
}

// ---- TBitmap

class TBitmap::BitmapCanvas : public TCanvas {
 public:
  // Holds a reference to its bitmap, which owns this canvas and so outlives it.
  explicit BitmapCanvas(TBitmap& owner) : owner_(owner) {}
  ~BitmapCanvas() override { Release(); }
  // Takes the tools and the bitmap out of the DC before deleting it. GDI will not delete a bitmap
  // that is still selected into a DC, so this has to run before the bitmap's handle is freed or
  // replaced. Calling it with no DC allocated does nothing.
  void Release() {
    if (!HandleAllocated()) return;
    HDC dc = Handle();
    DeselectTools();
    if (oldBitmap_) ::SelectObject(dc, oldBitmap_);
    oldBitmap_ = nullptr;
    dc_.Reset();
  }

 protected:
  // An empty bitmap has no section to select and gets no DC. The DC's original bitmap is
  // remembered because Release must put it back.
  void CreateHandle() override {
    if (!owner_.bitmap_) return;
    dc_.Reset(::CreateCompatibleDC(nullptr));
    if (!dc_) return;
    oldBitmap_ = ::SelectObject(dc_.Get(), owner_.bitmap_.Get());
    SetHandle(dc_.Get());
  }

 private:
  TBitmap& owner_;
  fw::MemDCHandle dc_;
  HGDIOBJ oldBitmap_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(format) { SetSize(width, height); }

// The canvas goes first, so that its DC lets go of the section before bitmap_ is freed.
TBitmap::~TBitmap() { canvas_.reset(); }

void TBitmap::ReleaseDC() {
  if (canvas_) canvas_->Release();
}

void TBitmap::Dormant() { ReleaseDC(); }

namespace {

// The one header of our DIBs: top-down, uncompressed, 24 or 32 bits. The
// same header makes the section, draws it and reads pixels into it, so the
// three can never disagree on the row order or the bit count.
BITMAPINFO DibHeader(int width, int height, TPixelFormat format) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  // A negative height is how a DIB header asks for top-down rows; with a positive one row 0 would
  // be the bottom row.
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = format == TPixelFormat::pf32bit ? 32 : 24;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

int BytesPerPixel(TPixelFormat format) { return format == TPixelFormat::pf32bit ? 4 : 3; }

}  // namespace

// Returns a zeroed surface without touching this bitmap, so a caller that gets an exception still
// has its old pixels. A width or height of 0 or less gives an empty Surface, not an error, which
// is why callers test next.bits before copying.
TBitmap::Surface TBitmap::Allocate(int width, int height, TPixelFormat format) const {
  Surface out;
  if (width <= 0 || height <= 0) return out;
  // Multiplied in 64 bits, since two large int sizes would overflow before the limit could reject
  // them.
  if (static_cast<int64_t>(width) * height > kMaxBmpPixels) throw EInvalidGraphic(L"The bitmap is too large");
  const BITMAPINFO bi = DibHeader(width, height, format);
  void* p = nullptr;
  out.bitmap.Reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0));
  if (!out.bitmap || !p)
    throw EInvalidGraphic(L"Out of system resources for a " + std::to_wstring(width) + L" x " +
                          std::to_wstring(height) + L" bitmap");
  out.bits = static_cast<uint8_t*>(p);
  // DIB rows are padded to a multiple of 4 bytes. Width 5 at 24 bits: (120 + 31) / 32 = 4 whole
  // units, times 4 = 16 bytes, of which 15 hold pixels.
  out.stride = static_cast<ptrdiff_t>(((static_cast<int64_t>(width) * bi.bmiHeader.biBitCount + 31) / 32) * 4);
  std::memset(out.bits, 0, static_cast<size_t>(out.stride) * height);
  return out;
}

// Replacing bitmap_ frees the old section, so the DC is released first and callers must have
// copied what they need from the old bits. Pointers from ScanLine are dead afterwards. It sends no
// OnChange; that is left to the caller, once its state is complete.
void TBitmap::Adopt(Surface&& surface, int width, int height, TPixelFormat format) {
  ReleaseDC();
  bitmap_ = std::move(surface.bitmap);
  bits_ = surface.bits;
  stride_ = surface.stride;
  width_ = width;
  height_ = height;
  format_ = format;
}

namespace {

// Copies the top-left width x height pixels. Each side has its own stride, so rows are copied one
// by one and without their padding. Going from 3 to 4 bytes sets alpha to 255 (opaque); going from
// 4 to 3 drops it.
void CopyPixels(const uint8_t* src, ptrdiff_t srcStride, int srcBpp, uint8_t* dst, ptrdiff_t dstStride, int dstBpp,
                int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + srcStride * y;
    uint8_t* d = dst + dstStride * y;
    if (srcBpp == dstBpp) {
      std::memcpy(d, s, static_cast<size_t>(width) * srcBpp);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      d[x * dstBpp] = s[x * srcBpp];
      d[x * dstBpp + 1] = s[x * srcBpp + 1];
      d[x * dstBpp + 2] = s[x * srcBpp + 2];
      if (dstBpp == 4) d[x * 4 + 3] = 255;
    }
  }
}

}  // namespace

// Negative sizes count as 0, and an unchanged size returns without an OnChange. Resizing 10 x 10
// to 20 x 5 copies the 10 x 5 pixels both have, and the right half stays zero.
void TBitmap::SetSize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == width_ && height == height_) return;
  Surface next = Allocate(width, height, format_);
  ::GdiFlush();
  const int bpp = BytesPerPixel(format_);
  if (bits_ && next.bits)
    CopyPixels(bits_, stride_, bpp, next.bits, next.stride, bpp, std::min(width, width_), std::min(height, height_));
  Adopt(std::move(next), width, height, format_);
  Changed();
}

// On an empty bitmap this just records the format, which a later SetSize then uses. Turning 24
// into 32 bits makes the existing pixels opaque, unlike the pixels SetSize adds, whose alpha is 0.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  Surface next = Allocate(width_, height_, format);
  ::GdiFlush();
  if (bits_ && next.bits)
    CopyPixels(bits_, stride_, BytesPerPixel(format_), next.bits, next.stride, BytesPerPixel(format), width_, height_);
  Adopt(std::move(next), width_, height_, format);
  Changed();
}

// GDI may still hold drawing calls in its batch, so they are flushed before the caller sees the
// memory. The flush covers only what was drawn up to now: after more drawing on the canvas, call
// this again before reading. The pointer holds until the next size, format or content replacement.
uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= height_ || !bits_) throw EInvalidGraphic(L"Scan line index out of range");
  ::GdiFlush();
  return bits_ + stride_ * y;
}

const uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

TCanvas& TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<BitmapCanvas>(*this);
    // Drawing on the canvas thus counts as a change of the bitmap. Capturing this is sound because
    // a TBitmap cannot be copied or moved.
    canvas_->OnChange = [this] { Changed(); };
  }
  return *canvas_;
}

// An explicit colour wins; clDefault stands for "take the bottom-left pixel", and an empty bitmap
// has none to take.
TColor TBitmap::TransparentColor() const {
  if (transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clNone;
  // Rows run top-down, so the bottom one is height_ - 1. Pixels are stored blue, green, red while
  // TColor has red in the low byte: bytes 10 20 30 (hex) become 0x102030.
  const uint8_t* p = ScanLine(height_ - 1);
  return static_cast<TColor>(p[2]) | (static_cast<TColor>(p[1]) << 8) | (static_cast<TColor>(p[0]) << 16);
}

void TBitmap::Draw(TCanvas& canvas, const RECT& r) const {
  if (Empty()) return;
  HDC dc = canvas.Handle();
  if (!dc) return;
  ::GdiFlush();
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (Transparent()) {
    // TransparentBlt needs a source DC, so this const method goes through the bitmap's own canvas
    // and may create its DC. The opaque path below reads bits_ directly and needs none.
    HDC src = const_cast<TBitmap*>(this)->Canvas().Handle();
    ::TransparentBlt(dc, r.left, r.top, w, h, src, 0, 0, width_, height_, ColorToRGB(TransparentColor()));
    return;
  }
  const BITMAPINFO bi = DibHeader(width_, height_, format_);
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchDIBits(dc, r.left, r.top, w, h, 0, 0, width_, height_, bits_, &bi, DIB_RGB_COLORS, canvas.CopyMode());
}

// The raster comes as 4 bytes a pixel with no row padding. Without alpha it is stored as 24 bits
// and the fourth byte is dropped. The bitmap's former pixel format does not survive a load.
void TBitmap::LoadRaster(const RasterImage& image) {
  const TPixelFormat format = image.hasAlpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
  Surface next = Allocate(image.width, image.height, format);
  if (next.bits)
    CopyPixels(image.bgra.data(), static_cast<ptrdiff_t>(image.width) * 4, 4, next.bits, next.stride,
               BytesPerPixel(format), image.width, image.height);
  Adopt(std::move(next), image.width, image.height, format);
  Changed();
}

// Takes everything from the current position to the end of the stream as one BMP. The bitmap
// itself changes only in LoadRaster, after decoding.
void TBitmap::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  if (size <= 0) throw EInvalidGraphic(L"Invalid BMP: the stream is empty");
  if (size > (int64_t{1} << 31)) throw EInvalidGraphic(L"Invalid BMP: the stream is too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  LoadRaster(DecodeBmp(bytes.data(), bytes.size()));
}

void TBitmap::SaveToStream(TStream& stream) const {
  ::GdiFlush();
  std::vector<uint8_t> bytes = EncodeBmp(bits_, stride_, width_, height_, format_ == TPixelFormat::pf32bit ? 32 : 24);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Another bitmap is copied pixel for pixel, together with its format and transparency settings. A
// different class of graphic is drawn onto a fresh bitmap instead, and the transparency settings
// here stay as they are.
void TBitmap::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (auto* b = dynamic_cast<const TBitmap*>(&source)) {
    Surface next = Allocate(b->width_, b->height_, b->format_);
    ::GdiFlush();
    const int bpp = BytesPerPixel(b->format_);
    if (next.bits) CopyPixels(b->bits_, b->stride_, bpp, next.bits, next.stride, bpp, b->width_, b->height_);
    Adopt(std::move(next), b->width_, b->height_, b->format_);
    transparentColor_ = b->transparentColor_;
    // Sends its own OnChange when the flag differs, so listeners can be called twice for one
    // assignment.
    SetTransparent(b->Transparent());
    Changed();
    return;
  }
  // Any other picture is rendered onto a 32-bit bitmap of its size.
  Adopt(Surface{}, 0, 0, TPixelFormat::pf32bit);
  // The old surface was dropped just before, so this starts from zeroed pixels and nothing of the
  // former picture shows where the source does not paint.
  SetSize(source.Width(), source.Height());
  if (!Empty()) {
    RECT r{0, 0, width_, height_};
    source.Draw(Canvas(), r);
    ::GdiFlush();
  }
  Changed();
}

// The section gets this class's layout whatever the source was: 32-bit sources stay 32-bit, and
// other depths become 24-bit. The handle must not be selected into a DC, as GetDIBits requires.
void TBitmap::SetHandle(HBITMAP bitmap) {
  // Owned from the first line, so the handle is freed on the error paths too.
  fw::BitmapHandle owned(bitmap);
  BITMAP info{};
  if (!bitmap || ::GetObjectW(bitmap, sizeof info, &info) == 0) throw EInvalidGraphic(L"Invalid bitmap handle");
  const int width = info.bmWidth, height = std::abs(info.bmHeight);
  const TPixelFormat format = info.bmBitsPixel == 32 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
  Surface next = Allocate(width, height, format);
  if (next.bits) {
    BITMAPINFO bi = DibHeader(width, height, format);
    fw::ClientDC screen(nullptr);
    ::GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(height), next.bits, &bi, DIB_RGB_COLORS);
  }
  Adopt(std::move(next), width, height, format);
  Changed();
}

// Null for an empty bitmap. Sizes of 0 tell CopyImage to keep the original size.
HBITMAP TBitmap::CopyHandle() const {
  if (!bitmap_) return nullptr;
  ::GdiFlush();
  return static_cast<HBITMAP>(::CopyImage(bitmap_.Get(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// ---- TIcon

void TIcon::SetSize(int width, int height) {
  if (width > 0) wantWidth_ = width;
  if (height > 0) wantHeight_ = height;
}

// The file bytes belong to the former icon and are dropped, so SaveToStream throws until an icon
// file is loaded again. A null icon leaves an empty graphic of size 0 x 0.
void TIcon::SetHandle(HICON icon) {
  icon_.Reset(icon);
  fileBytes_.clear();
  width_ = height_ = 0;
  ICONINFO ii{};
  if (icon && ::GetIconInfo(icon, &ii)) {
    // GetIconInfo hands out copies of both bitmaps that the caller must delete; these owners do
    // it.
    fw::BitmapHandle color(ii.hbmColor), mask(ii.hbmMask);
    BITMAP bm{};
    if (color && ::GetObjectW(color.Get(), sizeof bm, &bm)) {
      width_ = bm.bmWidth;
      height_ = bm.bmHeight;
    } else if (mask && ::GetObjectW(mask.Get(), sizeof bm, &bm)) {
      width_ = bm.bmWidth;
      // An icon without a colour bitmap stacks its two masks in one bitmap of double height: 64
      // rows mean a 32-pixel icon.
      height_ = bm.bmHeight / 2;
    }
  }
  Changed();
}

HICON TIcon::CopyHandle() const { return icon_ ? ::CopyIcon(icon_.Get()) : nullptr; }

void TIcon::Draw(TCanvas& canvas, const RECT& r) const {
  if (!icon_) return;
  if (HDC dc = canvas.Handle())
    ::DrawIconEx(dc, r.left, r.top, icon_.Get(), r.right - r.left, r.bottom - r.top, 0, nullptr, DI_NORMAL);
}

// Reads the whole file, picks one directory entry, and replaces the current icon only after
// Windows has built the new one, so a failure on the way leaves this object unchanged.
void TIcon::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  if (size < 6 || size > (int64_t{1} << 28)) throw EInvalidGraphic(L"Invalid icon: bad stream size");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  // File values are little-endian and may be unaligned, so they are put together byte by byte.
  // These helpers do no bounds check; the checks on size and directory length cover their uses.
  auto u16 = [&](size_t at) { return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
  if (u16(0) != 0 || u16(2) != 1) throw EInvalidGraphic(L"Invalid icon: not an icon file");
  const unsigned count = u16(4);
  // The directory is a 6-byte header plus 16 bytes an entry, so 3 entries need 54 bytes.
  if (count == 0 || 6 + static_cast<size_t>(count) * 16 > bytes.size())
    throw EInvalidGraphic(L"Invalid icon: the directory is truncated");
  int best = -1;
  long bestScore = 0;
  for (unsigned i = 0; i < count; ++i) {
    const size_t e = 6 + static_cast<size_t>(i) * 16;
    // The size is stored in one byte a side, where 0 means 256.
    const int w = bytes[e] ? bytes[e] : 256, h = bytes[e + 1] ? bytes[e + 1] : 256;
    const unsigned bpp = u16(e + 6);
    const uint32_t len = u32(e + 8), off = u32(e + 12);
    // The offset is tested first so that the unsigned subtraction cannot wrap. Entries that point
    // outside the file are skipped, and the others still compete.
    if (off > bytes.size() || len > bytes.size() - off || len < 40) continue;
    // The lowest score wins: size distance weighs 1000 a pixel, and colour depth breaks ties.
    // Wanting 32 x 32, an entry of that size scores -32 at 32 bits and -8 at 8 bits, while 48 x 48
    // at 32 bits scores 31968. On equal scores the earlier entry stays.
    const long score = std::labs(w - wantWidth_) * 1000 + std::labs(h - wantHeight_) * 1000 - static_cast<long>(bpp);
    if (best < 0 || score < bestScore) best = static_cast<int>(i), bestScore = score;
  }
  if (best < 0) throw EInvalidGraphic(L"Invalid icon: no image lies inside the file");
  const size_t e = 6 + static_cast<size_t>(best) * 16;
  const int w = bytes[e] ? bytes[e] : 256, h = bytes[e + 1] ? bytes[e + 1] : 256;
  const uint32_t len = u32(e + 8), off = u32(e + 12);
  HICON icon = ::CreateIconFromResourceEx(bytes.data() + off, len, TRUE, 0x00030000, w, h, LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic(L"Invalid icon: the image cannot be read");
  icon_.Reset(icon);
  width_ = w;
  height_ = h;
  // The complete file is kept, not just the chosen image, so saving writes back the other sizes as
  // well.
  fileBytes_ = std::move(bytes);
  Changed();
}

void TIcon::SaveToStream(TStream& stream) const {
  if (fileBytes_.empty()) throw EInvalidGraphic(L"Cannot save an icon that was not loaded from an icon file");
  stream.WriteBuffer(fileBytes_.data(), static_cast<int64_t>(fileBytes_.size()));
}

// Only another icon can be assigned; the base call throws for other classes. The handle is
// duplicated because each TIcon frees its own, and the file bytes come along so that the copy can
// be saved.
void TIcon::Assign(const TGraphic& source) {
  if (&source == this) return;
  auto* icon = dynamic_cast<const TIcon*>(&source);
  if (!icon) return TGraphic::Assign(source);
  icon_.Reset(icon->CopyHandle());
  width_ = icon->width_;
  height_ = icon->height_;
  wantWidth_ = icon->wantWidth_;
  wantHeight_ = icon->wantHeight_;
  fileBytes_ = icon->fileBytes_;
  Changed();
}

void TGraphic::LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) {
  throw EInvalidGraphic(L"Unsupported clipboard format");
}

// ---- TPicture

namespace {

struct FormatEntry {
  std::wstring extension;  // lower case, no dot
  std::wstring description;
  std::wstring className;
  TGraphicFactory factory;
};

// Starts out with the two classes defined here; others add themselves through the Register
// functions.
struct Registry {
  std::mutex lock;
  std::vector<FormatEntry> formats;
  std::vector<std::pair<UINT, TGraphicFactory>> clipboardFormats;
  Registry() {
    formats.push_back({L"bmp", L"Bitmaps", L"TBitmap", [] { return std::make_unique<TBitmap>(); }});
    formats.push_back({L"ico", L"Icons", L"TIcon", [] { return std::make_unique<TIcon>(); }});
  }
};

// Built on the first call, so code that registers a format during static initialisation finds it
// ready.
Registry& Formats() {
  static Registry registry;
  return registry;
}

// Lets callers pass "BMP", ".bmp" or "bmp" and reach the same entry.
std::wstring NormalExtension(std::wstring_view ext) {
  if (!ext.empty() && ext.front() == L'.') ext.remove_prefix(1);
  return AsciiLower(ext);
}

std::wstring ExtensionOf(const std::wstring& path) {
  const std::wstring ext = ExtractFileExt(path);
  return ext.empty() ? ext : ext.substr(1);
}

}  // namespace

void TPicture::RegisterFileFormat(std::wstring_view extension, std::wstring_view description,
                                  std::wstring_view className, TGraphicFactory factory) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> hold(r.lock);
  const std::wstring ext = NormalExtension(extension);
  // Erasing first keeps one entry an extension. A format registered again moves to the end, and so
  // also to the end of FileFilter.
  std::erase_if(r.formats, [&](const FormatEntry& e) { return e.extension == ext; });
  r.formats.push_back({ext, std::wstring(description), std::wstring(className), std::move(factory)});
}

void TPicture::UnregisterFileFormat(std::wstring_view extension) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> hold(r.lock);
  const std::wstring ext = NormalExtension(extension);
  std::erase_if(r.formats, [&](const FormatEntry& e) { return e.extension == ext; });
}

std::unique_ptr<TGraphic> TPicture::CreateForExtension(std::wstring_view extension) {
  // The factory is copied out and called after the lock is released. The mutex is not recursive,
  // so a factory that used the registry itself would otherwise hang.
  TGraphicFactory factory;
  {
    Registry& r = Formats();
    std::lock_guard<std::mutex> hold(r.lock);
    const std::wstring ext = NormalExtension(extension);
    for (const FormatEntry& e : r.formats)
      if (e.extension == ext) factory = e.factory;
  }
  return factory ? factory() : nullptr;
}

// One class may be registered under several extensions; the loop runs on, so the latest entry with
// the name wins. Null when there is none.
std::unique_ptr<TGraphic> TPicture::CreateForClassName(std::wstring_view className) {
  TGraphicFactory factory;
  {
    Registry& r = Formats();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const FormatEntry& e : r.formats)
      if (AsciiLower(e.className) == AsciiLower(className)) factory = e.factory;
  }
  return factory ? factory() : nullptr;
}

// Entries come in registration order. With just the built-in ones: "Bitmaps (*.bmp)|*.bmp|Icons
// (*.ico)|*.ico".
std::wstring TPicture::FileFilter() {
  Registry& r = Formats();
  std::lock_guard<std::mutex> hold(r.lock);
  std::wstring filter;
  for (const FormatEntry& e : r.formats) {
    if (!filter.empty()) filter += L'|';
    filter += e.description + L" (*." + e.extension + L")|*." + e.extension;
  }
  return filter;
}

void TPicture::RegisterClipboardFormat(UINT format, TGraphicFactory factory) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> hold(r.lock);
  std::erase_if(r.clipboardFormats, [&](const auto& e) { return e.first == format; });
  r.clipboardFormats.emplace_back(format, std::move(factory));
}

void TPicture::UnregisterClipboardFormat(UINT format) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> hold(r.lock);
  std::erase_if(r.clipboardFormats, [&](const auto& e) { return e.first == format; });
}

bool TPicture::SupportsClipboardFormat(UINT format) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const auto& e : r.clipboardFormats)
    if (e.first == format) return true;
  return false;
}

// The same steps as a file load: copy the factory under the lock, load into a new graphic, and
// install it only if nothing threw.
void TPicture::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TGraphicFactory factory;
  {
    Registry& r = Formats();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const auto& e : r.clipboardFormats)
      if (e.first == format) factory = e.second;
  }
  if (!factory) throw EInvalidGraphic(L"Unsupported clipboard format");
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromClipboardFormat(format, data, palette);
  SetGraphic(std::move(graphic));
}

// Takes ownership and destroys the former graphic, so pointers and references from Graphic() or
// Bitmap() become invalid. The new graphic's own OnChange is overwritten to report here. Null is
// allowed and empties the picture.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this] { Changed(); };
  Changed();
}

TBitmap& TPicture::Bitmap() {
  auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
  if (!bitmap) {
    auto fresh = std::make_unique<TBitmap>();
    bitmap = fresh.get();
    // Sends OnChange, so even asking for the bitmap can notify listeners when the picture held
    // something else.
    SetGraphic(std::move(fresh));
  }
  return *bitmap;
}

void TPicture::LoadFromFile(const std::wstring& path) {
  const std::wstring ext = ExtensionOf(path);
  std::unique_ptr<TGraphic> graphic = CreateForExtension(ext);
  if (!graphic) throw EInvalidGraphic(L"Unknown picture file extension (." + ext + L")");
  // The new graphic is not connected yet, so its own change notices reach nobody; listeners hear
  // once, from SetGraphic.
  graphic->LoadFromFile(path);
  SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::wstring& path) const {
  if (!graphic_) throw EInvalidGraphic(L"Cannot save an empty picture");
  graphic_->SaveToFile(path);
}

void TPicture::Assign(const TPicture& source) {
  if (&source == this) return;
  if (!source.graphic_) {
    SetGraphic(nullptr);
    return;
  }
  // Copying into a separate object first means that a throwing Assign leaves this picture as it
  // was.
  std::unique_ptr<TGraphic> copy = source.graphic_->NewOfSameClass();
  copy->Assign(*source.graphic_);
  // Set separately because the graphic's Assign need not carry the flag over; TIcon's, for one,
  // does not.
  copy->SetTransparent(source.graphic_->Transparent());
  SetGraphic(std::move(copy));
}
