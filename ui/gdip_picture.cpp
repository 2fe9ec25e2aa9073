/*
 * Keeps a picture as its encoded bytes and decodes them through GDI+ each time it is measured or
 * drawn. Loading fills data_ and then lets MeasureImage try to decode it, which also sets the
 * size. empty_ is separate from data_: bytes that could not be decoded can stay stored and be
 * saved again, while empty_ keeps Draw from using them.
 */
#include "ui/gdip_picture.h"

#include <objidl.h>
#include <algorithm>
using namespace base;
using std::max;
using std::min;
#include <cstring>
#include <gdiplus.h>

#include "base/exception.h"
#include "ui/gdiplus_start.h"

namespace ui {

namespace {

struct ComRelease {
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};
using StreamPtr = std::unique_ptr<IStream, ComRelease>;

// A COM stream over a movable global block holding a copy of the data; the
// stream frees the block with itself.
StreamPtr StreamOver(const std::vector<uint8_t>& data) {
  // CreateStreamOnHGlobal needs a movable block. Callers rule out empty data first, because a
  // movable block of zero bytes cannot be locked.
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, data.size());
  if (!mem) throw EInvalidGraphic(L"Could not allocate memory for image");
  void* p = ::GlobalLock(mem);
  if (!p) {
    ::GlobalFree(mem);
    throw EInvalidGraphic(L"Could not allocate memory for image");
  }
  std::memcpy(p, data.data(), data.size());
  ::GlobalUnlock(mem);
  IStream* raw = nullptr;
  // TRUE passes the block to the stream. Until this succeeds the block is still ours, so the
  // failure paths free it.
  if (FAILED(::CreateStreamOnHGlobal(mem, TRUE, &raw)) || !raw) {
    ::GlobalFree(mem);
    throw EInvalidGraphic(L"Could not allocate memory for image");
  }
  return StreamPtr(raw);
}

// The image GDI+ reads from the stream, or null when it cannot.
std::unique_ptr<Gdiplus::Image> LoadImage(IStream* stream) {
  if (!ui::EnsureGdiplus()) return nullptr;
  // GDI+ may go back to the stream for as long as the image is in use. Callers therefore declare
  // the stream before the image, so that it is destroyed after it.
  std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromStream(stream, FALSE));
  if (!image || image->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return image;
}

bool IsBmp(Gdiplus::Image& image) {
  GUID format{};
  if (image.GetRawFormat(&format) != Gdiplus::Ok) return false;
  return std::memcmp(&format, &Gdiplus::ImageFormatBMP, sizeof format) == 0 ||
         std::memcmp(&format, &Gdiplus::ImageFormatMemoryBMP, sizeof format) == 0;
}

std::vector<uint8_t> WholeStream(TStream& stream) {
  const int64_t size = stream.Size();
  // The limit of 1 GiB is tested before the buffer is allocated.
  if (size < 0 || size > (int64_t{1} << 30)) throw EInvalidGraphic(L"Invalid picture: too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

}  // namespace

// On failure the old width_ and height_ stay, which is why the load methods zero them first.
bool TGDIPPicture::MeasureImage() const {
  if (empty_ || data_.empty()) return false;
  StreamPtr stream = StreamOver(data_);
  std::unique_ptr<Gdiplus::Image> image = LoadImage(stream.get());
  if (!image) return false;
  width_ = static_cast<int>(image->GetWidth());
  height_ = static_cast<int>(image->GetHeight());
  return true;
}

void TGDIPPicture::Draw(TCanvas& canvas, const RECT& r) const {
  if (empty_ || data_.empty()) return;
  StreamPtr stream = StreamOver(data_);
  std::unique_ptr<Gdiplus::Image> image = LoadImage(stream.get());
  if (!image) return;
  // Bitmap data goes through TBitmap so that it can be drawn transparently. It keeps its own size
  // at the top left of r, while other formats are stretched to fill r.
  if (IsBmp(*image)) {
    TBitmap bitmap;
    TMemoryStream bytes(data_);
    try {
      bitmap.LoadFromStream(bytes);
    } catch (const EInvalidGraphic&) {
      return;
    }
    bitmap.SetTransparent(true);
    canvas.Draw(r.left, r.top, bitmap);
    return;
  }
  width_ = static_cast<int>(image->GetWidth());
  height_ = static_cast<int>(image->GetHeight());
  Gdiplus::Graphics graphics(canvas.Handle());
  if (graphics.GetLastStatus() != Gdiplus::Ok) return;
  graphics.DrawImage(image.get(), static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.right - r.left),
                     static_cast<INT>(r.bottom - r.top));
}

void TGDIPPicture::LoadFromStream(TStream& stream) {
  data_ = WholeStream(stream);
  empty_ = false;
  width_ = height_ = 0;
  if (!MeasureImage()) empty_ = true;
  // Called once empty_ is settled, so a listener sees the outcome of the decode.
  Changed();
}

void TGDIPPicture::LoadFromFile(const std::wstring& path) {
  try {
    TFileStream file(path, TFileStream::Mode::OpenRead);
    data_ = WholeStream(file);
    empty_ = false;
    width_ = height_ = 0;
    if (OnClear) OnClear(*this);
    if (!MeasureImage()) empty_ = true;
    Changed();
  } catch (...) {
    // No exception leaves this method; the picture just ends up empty. If opening or reading
    // failed, data_ still holds the earlier bytes.
    empty_ = true;
  }
}

void TGDIPPicture::SaveToStream(TStream& stream) const {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

// Only stores the bytes, without measuring them or calling Changed. For formats other than
// bitmaps, Draw fills in the size later.
void TGDIPPicture::ReadData(TStream& stream) {
  data_ = WholeStream(stream);
  empty_ = false;
}

void TGDIPPicture::Clear() {
  empty_ = true;
  data_.clear();
  Changed();
  if (OnClear) OnClear(*this);
}

void TGDIPPicture::TakeGraphic(const TGraphic& graphic) {
  TMemoryStream file;
  graphic.SaveToStream(file);
  // The graphic is taken over in its own saved form, and its bytes are moved out of the temporary
  // stream without a copy.
  data_ = std::move(file.Bytes());
  empty_ = false;
  Changed();
  if (!MeasureImage()) empty_ = true;
}

void TGDIPPicture::Assign(const TGraphic& source) {
  empty_ = true;
  if (auto* other = dynamic_cast<const TGDIPPicture*>(&source)) {
    // Self-assignment only has to restore empty_, which was set above.
    if (other == this) {
      empty_ = data_.empty();
      return;
    }
    data_ = other->data_;
    empty_ = data_.empty();
    Changed();
    MeasureImage();
    return;
  }
  // Only bitmaps are converted here; another kind of graphic leaves this picture marked empty.
  if (dynamic_cast<const TBitmap*>(&source)) TakeGraphic(source);
}

void TGDIPPicture::Assign(const TPicture& source) {
  empty_ = true;
  if (source.Graphic() && !source.Graphic()->Empty()) TakeGraphic(*source.Graphic());
}

}  // namespace ui
