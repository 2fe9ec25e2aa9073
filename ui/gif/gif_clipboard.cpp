// A GIF picture on the clipboard: its GIF data under the registered "GIF
// Image" format, beside a bitmap of what it shows for programs that know no
// GIF; pasting takes the GIF data, or converts a bitmap.
#include <cstring>

#include "framework/clipboard.h"
#include "ui/gif/gif_picture.h"
using namespace base;

namespace ui {

namespace {

// Movable global memory freed unless handed over.
class GlobalMemory {
 public:
  explicit GlobalMemory(size_t size) : handle_(::GlobalAlloc(GMEM_MOVEABLE, size)) {}
  ~GlobalMemory() {
    if (handle_) ::GlobalFree(handle_);
  }
  GlobalMemory(const GlobalMemory&) = delete;
  GlobalMemory& operator=(const GlobalMemory&) = delete;
  HGLOBAL Get() const { return handle_; }
  HGLOBAL Release() {
    HGLOBAL h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  HGLOBAL handle_;
};

}  // namespace

UINT TGifPicture::ClipboardFormat() {
  static const UINT format = ::RegisterClipboardFormatW(L"GIF Image");
  return format;
}

bool TGifPicture::ClipboardHasPicture() {
  return ::IsClipboardFormatAvailable(ClipboardFormat()) || ::IsClipboardFormatAvailable(CF_BITMAP);
}

void TGifPicture::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) const {
  format = 0;
  data = nullptr;
  palette = nullptr;
  if (image_.Empty()) return;
  TMemoryStream bytes;
  SaveToStream(bytes);
  GlobalMemory memory(bytes.Bytes().size());
  if (!memory.Get()) throw EGifError(gif_text::kClipboardFailed);
  if (void* p = ::GlobalLock(memory.Get())) {
    std::memcpy(p, bytes.Memory(), bytes.Bytes().size());
    ::GlobalUnlock(memory.Get());
  } else {
    throw EGifError(gif_text::kClipboardFailed);
  }
  // The bitmap is made only once the GIF data are placed, so a refusal
  // leaves nothing behind.
  if (!::SetClipboardData(ClipboardFormat(), memory.Get())) throw EGifError(gif_text::kClipboardFailed);
  memory.Release();
  TBitmap* composed = MakeComposedBitmap();
  format = CF_BITMAP;
  data = composed->CopyHandle();
  try {
    if (HPALETTE own = Palette()) {
      PALETTEENTRY e[256];
      const UINT n = ::GetPaletteEntries(own, 0, 256, e);
      struct {
        WORD version, count;
        PALETTEENTRY entries[256];
      } lp{0x300, static_cast<WORD>(n), {}};
      std::memcpy(lp.entries, e, n * sizeof(PALETTEENTRY));
      palette = ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
    }
  } catch (const EGifError&) {
    // A picture without any colour table offers no palette.
  }
}

void TGifPicture::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  if (format == ClipboardFormat()) {
    HANDLE h = data ? data : ::GetClipboardData(format);
    std::vector<uint8_t> bytes;
    if (h) {
      const size_t size = ::GlobalSize(h);
      if (const void* p = ::GlobalLock(h)) {
        bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
        ::GlobalUnlock(h);
      }
    }
    TMemoryStream stream(std::move(bytes));
    LoadFromStream(stream);
    return;
  }
  if (format == CF_BITMAP) {
    HBITMAP bitmap = static_cast<HBITMAP>(data ? data : ::GetClipboardData(CF_BITMAP));
    StopAllPainters();
    image_.Clear();
    try {
      ConvertBitmap(image_.AddFrame(), bitmap, palette);
    } catch (...) {
      image_.Clear();
      Changed();
      throw;
    }
    Changed();
    return;
  }
  throw EGifError(gif_text::kUnsupportedClipboard);
}

void TGifPicture::CopyToClipboard(HWND owner) const {
  // An empty picture leaves what the clipboard holds alone.
  if (image_.Empty()) return;
  fw::TClipboardScope clipboard(owner);
  if (!clipboard.Open()) throw EGifError(gif_text::kClipboardFailed);
  ::EmptyClipboard();
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  SaveToClipboardFormat(format, data, palette);
  if (data && !::SetClipboardData(format, data)) ::DeleteObject(data);
  if (palette && !::SetClipboardData(CF_PALETTE, palette)) ::DeleteObject(palette);
}

void TGifPicture::PasteFromClipboard(HWND owner) {
  fw::TClipboardScope clipboard(owner);
  if (!clipboard.Open()) throw EGifError(gif_text::kUnsupportedClipboard);
  if (::IsClipboardFormatAvailable(ClipboardFormat())) {
    LoadFromClipboardFormat(ClipboardFormat(), nullptr, nullptr);
    return;
  }
  if (::IsClipboardFormatAvailable(CF_BITMAP)) {
    HPALETTE palette =
        ::IsClipboardFormatAvailable(CF_PALETTE) ? static_cast<HPALETTE>(::GetClipboardData(CF_PALETTE)) : nullptr;
    LoadFromClipboardFormat(CF_BITMAP, nullptr, palette);
    return;
  }
  throw EGifError(gif_text::kUnsupportedClipboard);
}

}  // namespace ui
