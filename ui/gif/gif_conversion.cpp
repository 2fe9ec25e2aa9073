// Other pictures into GIF frames: bitmaps (indexed DDBs and DIBs keep their
// colours, true-colour ones are reduced), icons with their own mask,
// metafiles with a mask of what they leave undrawn, and any other graphic
// through a bitmap it is assigned or drawn to.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/core/gif/gif_convert.h"
#include "ui/core/gif/gif_dib.h"
#include "ui/gif/gif_picture.h"
using namespace base;

namespace ui {

namespace {

// The error code is read before the message is built, because building strings can make calls that
// overwrite it. A code of 0 gives the message without a system text.
[[noreturn]] void CannotRead(const wchar_t* what) {
  const DWORD code = ::GetLastError();
  throw EInvalidGraphic(std::wstring(L"Could not read the ") + what + (code ? L": " + SystemErrorText(code) : L""));
}

// The product is taken in 64 bits: 65536 x 65536 does not fit an int and could slip under the
// limit. A size exactly at the limit passes.
void CheckSize(int w, int h) {
  if (int64_t{w} * h > kGifMaxPixels) throw EGifError(gif_text::kSizeLimit);
}

// The reduction the picture asks for, with the platform's own palettes
// where the method names one.
void ReduceInto(TGifSubImage& frame, const std::vector<uint8_t>& rgb, int w, int h, const TGifPicture& pic) {
  // ConvertTrueColorToFrame gets the two palettes that come from GDI as a given palette, so both
  // names are swapped for crGivenPalette here. For the other methods `given` stays empty.
  TGifReductionMethod method = pic.ColorReduction;
  TGifPalette given;
  if (method == TGifReductionMethod::crHalftone256) {
    given = GifHalftonePalette();
    method = TGifReductionMethod::crGivenPalette;
  } else if (method == TGifReductionMethod::crSystem20) {
    given = GifSystemPalette();
    method = TGifReductionMethod::crGivenPalette;
  }
  ConvertTrueColorToFrame(frame, rgb.data(), w, h, method, pic.DitherMode, pic.ReductionBits, given);
}

// Red, green, blue rows of a framework bitmap.
std::vector<uint8_t> RgbOf(const TBitmap& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  const int step = bmp.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  ::GdiFlush();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = bmp.ScanLine(y);
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
    for (int x = 0; x < w; ++x) {
      // GDI keeps blue first in memory, so bytes 2, 1, 0 become red, green, blue. With step 3,
      // pixel 2 is read from bytes 6 to 8; with step 4 from bytes 8 to 10, and byte 11 is skipped.
      out[x * 3] = row[x * step + 2];
      out[x * 3 + 1] = row[x * step + 1];
      out[x * 3 + 2] = row[x * step];
    }
  }
  return rgb;
}

// One byte per pixel, non-zero where a 1-bpp mask bitmap's bit is set
// (the top `h` rows of it).
std::vector<uint8_t> MaskOf(HBITMAP mask, int w, int h) {
  BITMAP bm{};
  if (!::GetObjectW(mask, sizeof bm, &bm)) CannotRead(L"mask");
  const int rows = std::abs(bm.bmHeight);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = bm.bmWidth;
  // A negative height asks GetDIBits for the top row first, so row y starts at stride * y.
  info.header.biHeight = -rows;
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  // DIB rows are padded to 32 bits: a mask 33 pixels wide takes (33 + 31) / 32 = 2 units, so 8
  // bytes a row.
  const size_t stride = ((static_cast<size_t>(bm.bmWidth) + 31) / 32) * 4;
  std::vector<uint8_t> bits(stride * static_cast<size_t>(rows));
  fw::ClientDC screen;
  if (::GetDIBits(screen.Get(), mask, 0, static_cast<UINT>(rows), bits.data(), reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS) == 0)
    CannotRead(L"mask");
  // Which index is white depends on the table GetDIBits gives back.
  const bool oneIsSet = info.colors[1].rgbRed != 0 || (info.colors[0].rgbRed == 0 && info.colors[1].rgbRed == 0);
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  // The mask of a black-and-white icon is twice the icon's height with the AND mask in its upper
  // half: for h = 32 and 64 rows, the first 32 are read. Pixels beyond a smaller mask stay 0,
  // which is opaque.
  for (int y = 0; y < std::min(h, rows); ++y)
    for (int x = 0; x < std::min(w, static_cast<int>(bm.bmWidth)); ++x) {
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. Comparing with oneIsSet
      // turns the result round when the table has white at index 0.
      const bool bit = (bits[stride * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
      out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = bit == oneIsSet;
    }
  return out;
}

}  // namespace

void TGifPicture::ConvertBitmap(TGifSubImage& frame, HBITMAP bitmap, HPALETTE palette) const {
  BITMAP bm{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof bm, &bm)) throw EGifError(gif_text::kObjectNotSupported);
  const int w = bm.bmWidth, h = std::abs(bm.bmHeight);
  const int bits = bm.bmBitsPixel * bm.bmPlanes;
  // The frame is emptied before the size test, so a bitmap without pixels gives an empty frame and
  // no error.
  frame.Clear();
  if (w <= 0 || h <= 0) return;
  CheckSize(w, h);
  const bool indexed = bits == 1 || bits == 4 || bits == 8;
  // Depths of 1, 4 and 8 bits are read as they are, to keep index and colour table; GetDIBits
  // converts any other depth to 24 bits.
  const int readBits = indexed ? bits : 24;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  info.header.biHeight = -h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(readBits);
  // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, so 16
  // bytes instead of 15.
  const size_t stride = ((static_cast<size_t>(w) * static_cast<size_t>(readBits) + 31) / 32) * 4;
  std::vector<uint8_t> rows(stride * static_cast<size_t>(h));
  {
    // A DDB's colours come from the palette selected where it is read.
    fw::ClientDC screen;
    HPALETTE old = palette ? ::SelectPalette(screen.Get(), palette, TRUE) : nullptr;
    if (old) ::RealizePalette(screen.Get());
    const int got = ::GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(h), rows.data(),
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    if (old) ::SelectPalette(screen.Get(), old, TRUE);
    if (got == 0) CannotRead(L"bitmap");
  }
  if (indexed) {
    TGifIndexedRaster raster;
    raster.width = w;
    raster.height = h;
    raster.bitsPerPixel = bits;
    raster.rows = rows.data();
    raster.stride = static_cast<ptrdiff_t>(stride);
    // A biClrUsed of 0 means a full table, 16 entries for 4 bits. The upper bound of 256 keeps the
    // loop inside info.colors.
    const size_t entries = info.header.biClrUsed ? std::min<size_t>(info.header.biClrUsed, 256) : size_t{1} << bits;
    for (size_t i = 0; i < entries; ++i)
      raster.palette.push_back({info.colors[i].rgbRed, info.colors[i].rgbGreen, info.colors[i].rgbBlue});
    ConvertIndexedToFrame(frame, raster);
    return;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rows.data() + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
      uint8_t* q = rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
      // From blue, green, red in the DIB row to the red, green, blue order that the reduction
      // takes.
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  ReduceInto(frame, rgb, w, h, *this);
}

void TGifPicture::ConvertGraphic(TGifSubImage& frame, const TGraphic& graphic) const {
  frame.Clear();
  if (graphic.Empty()) return;
  const int w = graphic.Width(), h = graphic.Height();
  CheckSize(w, h);
  if (const auto* bmp = dynamic_cast<const TBitmap*>(&graphic)) {
    // Kept in a variable because the mask below must compare the original colours; after the
    // reduction the frame may hold only near ones.
    const std::vector<uint8_t> rgb = RgbOf(*bmp);
    ReduceInto(frame, rgb, w, h, *this);
    if (bmp->Transparent()) {
      // The see-through colour of the bitmap is its mask.
      const COLORREF key = ColorToRGB(bmp->TransparentColor());
      std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (size_t i = 0; i < mask.size(); ++i) mask[i] = RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]) == key;
      AddMaskToFrame(frame, mask.data());
    }
    return;
  }
  TBitmap canvas(w, h, TPixelFormat::pf24bit);
  if (const auto* icon = dynamic_cast<const TIcon*>(&graphic)) {
    ::DrawIconEx(canvas.Canvas().Handle(), 0, 0, icon->Handle(), w, h, 0, nullptr, DI_NORMAL);
    ReduceInto(frame, RgbOf(canvas), w, h, *this);
    ICONINFO ii{};
    if (!::GetIconInfo(icon->Handle(), &ii)) CannotRead(L"icon");
    // GetIconInfo creates both bitmaps for the caller. The handles delete them on every way out,
    // the colour bitmap included although its pixels are not needed.
    fw::BitmapHandle color(ii.hbmColor), maskBmp(ii.hbmMask);
    if (maskBmp) AddMaskToFrame(frame, MaskOf(maskBmp.Get(), w, h).data());
    return;
  }
  bool assigned = false;
  try {
    canvas.Assign(graphic);
    assigned = !canvas.Empty();
  } catch (const EInvalidGraphic&) {
    // Not a class a bitmap takes: it is drawn instead.
  }
  if (!assigned) {
    // The failed assignment may have changed the canvas, so its size is put right before the
    // graphic is drawn over the whole of it.
    if (canvas.Width() != w || canvas.Height() != h) canvas.SetSize(w, h);
    graphic.Draw(canvas.Canvas(), RECT{0, 0, w, h});
  }
  // The canvas is measured again because Assign can give it a size other than w x h, and the pixel
  // array must match the size passed with it.
  ReduceInto(frame, RgbOf(canvas), canvas.Width(), canvas.Height(), *this);
}

void TGifPicture::ConvertMetafile(TGifSubImage& frame, HENHMETAFILE metafile, int width, int height) const {
  frame.Clear();
  if (!metafile) throw EGifError(gif_text::kObjectNotSupported);
  if (width <= 0 || height <= 0) return;
  CheckSize(width, height);
  // Drawn twice, on black and on white: the pixels both renderings agree on
  // are the metafile's, the rest lets the background through.
  TBitmap onBlack(width, height, TPixelFormat::pf24bit), onWhite(width, height, TPixelFormat::pf24bit);
  const RECT r{0, 0, width, height};
  ::PatBlt(onWhite.Canvas().Handle(), 0, 0, width, height, WHITENESS);
  ::PlayEnhMetaFile(onBlack.Canvas().Handle(), metafile, &r);
  ::PlayEnhMetaFile(onWhite.Canvas().Handle(), metafile, &r);
  const std::vector<uint8_t> black = RgbOf(onBlack), white = RgbOf(onWhite);
  // The colours come from the black rendering. A pixel both renderings share is the same in
  // either, and the others are covered by the mask.
  ReduceInto(frame, black, width, height, *this);
  std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
  // A pixel the metafile leaves undrawn is 0 in one rendering and 255 in the other; 0 ^ 255 is
  // non-zero and marks it transparent. A drawn red pixel is equal in both and gives 0.
  for (size_t i = 0; i < mask.size(); ++i)
    mask[i] =
        (black[i * 3] ^ white[i * 3]) | (black[i * 3 + 1] ^ white[i * 3 + 1]) | (black[i * 3 + 2] ^ white[i * 3 + 2]);
  AddMaskToFrame(frame, mask.data());
}

std::unique_ptr<TBitmap> GifReduceColors(const TBitmap& source, TGifReductionMethod method, TGifDitherKind dither,
                                         const TGifPalette& given, int reductionBits) {
  auto result = std::make_unique<TBitmap>();
  // Without a reduction the bitmap is copied as it is, before any size check.
  if (method == TGifReductionMethod::crNone) {
    result->Assign(source);
    return result;
  }
  const int w = source.Width(), h = source.Height();
  if (source.Empty()) return result;
  CheckSize(w, h);
  TGifPalette palette = given;
  if (method == TGifReductionMethod::crHalftone256) {
    palette = GifHalftonePalette();
    method = TGifReductionMethod::crGivenPalette;
  } else if (method == TGifReductionMethod::crSystem20) {
    palette = GifSystemPalette();
    method = TGifReductionMethod::crGivenPalette;
  }
  std::vector<uint8_t> indices;
  TGifPalette used;
  // ReduceColors fills `indices` with one byte per pixel and `used` with the table they refer to.
  // When it reports failure the caller gets an empty bitmap, not an exception.
  if (!ReduceColors(RgbOf(source).data(), w, h, method, dither, reductionBits, palette, indices, used)) return result;
  // The writer takes the height before the width.
  TDIBWriter writer(used, h, w, 8);
  for (int y = 0; y < h; ++y)
    std::memcpy(writer.Row(y), indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                static_cast<size_t>(w));
  // The 8-bit image reaches the result as a bitmap file in memory, so the bitmap loads its colour
  // table together with the pixels.
  TMemoryStream file(writer.FileImage());
  result->LoadFromStream(file);
  return result;
}

// Shared frame of the Add methods: it appends an empty frame, lets `convert` fill it and returns
// its index. Changed() is called only after a successful conversion.
template <typename Convert>
int TGifPicture::AddConverted(Convert&& convert) {
  // Painters read the frame list; none may run while it grows.
  StopAllPainters();
  TGifSubImage& frame = image_.AddFrame();
  try {
    convert(frame);
  } catch (...) {
    // The new frame is the last one, so removing the last restores the list as it was before the
    // call; the exception then goes on to the caller.
    image_.DeleteFrame(image_.Count() - 1);
    throw;
  }
  Changed();
  return image_.Count() - 1;
}

int TGifPicture::Add(const TGraphic& graphic) {
  return AddConverted([&](TGifSubImage& f) { ConvertGraphic(f, graphic); });
}

int TGifPicture::Add(const TPicture& picture) {
  // A container without a graphic still adds a frame, an empty one, so the caller gets a valid
  // index.
  if (!picture.Graphic()) return AddConverted([](TGifSubImage& f) { f.Clear(); });
  return Add(*picture.Graphic());
}

int TGifPicture::AddBitmap(HBITMAP bitmap, HPALETTE palette) {
  return AddConverted([&](TGifSubImage& f) { ConvertBitmap(f, bitmap, palette); });
}

// The caller gives the size in pixels, and the metafile is scaled to fill it.
int TGifPicture::AddMetafile(HENHMETAFILE metafile, int width, int height) {
  return AddConverted([&](TGifSubImage& f) { ConvertMetafile(f, metafile, width, height); });
}

}  // namespace ui
