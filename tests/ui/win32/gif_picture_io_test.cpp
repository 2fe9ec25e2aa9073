// A GIF picture's ways in and out on Windows: the clipboard (both formats),
// window data and executable resources, and other pictures (bitmaps, DDBs,
// icons, metafiles) converted into frames.
#include <windows.h>
#include <gtest/gtest.h>

#include "framework/resource_stream.h"
#include "tests/ui/gif_test_util.h"
#include "ui/gif/gif_picture.h"
using namespace base;
using namespace ui;

using namespace giftest;

namespace {

// Two frames, a comment, transparency.
Bytes TwoFrames() {
  // A GIF comment extension by hand: introducer, label, one sub-block of three bytes, and the zero
  // that ends the sub-blocks. The text "abc" is what the optimising test later searches for.
  const Bytes comment = {'!', 0xFE, 3, 'a', 'b', 'c', 0};
  // With a minimum code size of 2 the LZW clear code is 4 and the end code 5, so the first frame
  // holds pixels 1, 2, 3 and the second the single pixel 2. Index 3 is the first frame's
  // transparent one, so its last pixel is see-through.
  return Cat({Header(3, 1, 2),
              comment,
              Gce(1, 5, true, 3),
              Descriptor(0, 0, 3, 1),
              CodeData(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}),
              Gce(1, 5, false, 0),
              Descriptor(1, 0, 1, 1),
              CodeData(2, {{4, 3}, {2, 3}, {5, 3}}),
              {';'}});
}

// The stream is local, so the picture must have read all it needs before this returns.
std::unique_ptr<TGifPicture> Picture(const Bytes& bytes) {
  auto p = std::make_unique<TGifPicture>();
  TMemoryStream ms(bytes);
  p->LoadFromStream(ms);
  return p;
}

// Tests compare pictures by these bytes, which covers frames, tables and extensions in one check.
Bytes Saved(const TGraphic& g) {
  TMemoryStream ms;
  g.SaveToStream(ms);
  return ms.Bytes();
}

// Gives an empty string when nothing is thrown, so a comparison with an expected message also
// fails if the call succeeds. Other exception types pass through to the test framework.
std::wstring ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"";
}

// Pixel colours of a frame through its table, transparent ones as -1.
std::vector<long> FrameColours(const TGifSubImage& f) {
  std::vector<long> out;
  for (size_t i = 0; i < f.PixelCount(); ++i) {
    const uint8_t v = f.Data()[i];
    // The index counts as transparent only when the frame says it has transparency; otherwise an
    // opaque pixel that happens to equal the stored index would be lost.
    out.push_back(f.Transparent() && v == f.TransparentIndex() ? -1 : static_cast<long>(f.IndexColor(v)));
  }
  return out;
}

// A clipboard owner for one test. STATIC is a system window class, so nothing has to be
// registered, and without WS_VISIBLE the window never shows. Tests that go on to use it may check
// hwnd first, since creation can fail.
struct Window {
  HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"gif clipboard", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ~Window() { ::DestroyWindow(hwnd); }
};

}  // namespace

TEST(GifClipboard, CopiedPictureComesBackAsGifAndAsBitmap) {
  auto pic = Picture(TwoFrames());
  Window owner;
  ASSERT_NE(owner.hwnd, nullptr);
  pic->CopyToClipboard(owner.hwnd);
  EXPECT_TRUE(::IsClipboardFormatAvailable(TGifPicture::ClipboardFormat()));
  EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(TGifPicture::ClipboardHasPicture());
  wchar_t name[64] = {};
  ::GetClipboardFormatNameW(TGifPicture::ClipboardFormat(), name, 64);
  // Windows gives the same format number to every program that registers the same name, so this
  // name is what lets pictures pass between programs.
  EXPECT_STREQ(name, L"GIF Image");

  TGifPicture pasted;
  pasted.PasteFromClipboard(owner.hwnd);
  EXPECT_EQ(Saved(pasted), Saved(*pic));

  // Programs that know no GIF read the bitmap: frame 0 over a 3x1 screen.
  ASSERT_TRUE(::OpenClipboard(owner.hwnd));
  // The handle stays the clipboard's: it is good only until CloseClipboard and must not be deleted
  // here, so the conversion below runs while the clipboard is still open.
  HBITMAP shown = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
  ASSERT_NE(shown, nullptr);
  TGifPicture fromBitmap;
  // Without reduction the colours come through exactly, which the comparisons below need.
  fromBitmap.ColorReduction = TGifReductionMethod::crNone;
  fromBitmap.LoadFromClipboardFormat(CF_BITMAP, shown, nullptr);
  ::CloseClipboard();
  ASSERT_EQ(fromBitmap.Image().Count(), 1);
  const TGifSubImage& f = fromBitmap.Image().Frame(0);
  ASSERT_EQ(f.Width(), 3);
  // The new table may order its entries differently, so colours are compared and not indexes.
  // Source pixels 0 and 1 hold indexes 1 and 2; the third is transparent and is not compared.
  EXPECT_EQ(f.IndexColor(f.Data()[0]), pic->Image().Frame(0).IndexColor(1));
  EXPECT_EQ(f.IndexColor(f.Data()[1]), pic->Image().Frame(0).IndexColor(2));
}

// The class is registered for its clipboard format, so a picture container
// that knows nothing of GIF takes the clipboard's data as a GIF picture.
TEST(GifClipboard, ThePictureContainerFindsTheClassByItsClipboardFormat) {
  RegisterGifPicture();
  const UINT gif = TGifPicture::ClipboardFormat();
  // Registering a clipboard format gives 0 on failure, and the checks below would then mean
  // nothing.
  ASSERT_NE(gif, 0u);
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(gif));
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(CF_TEXT));

  auto pic = Picture(TwoFrames());
  Window owner;
  pic->CopyToClipboard(owner.hwnd);
  TPicture container;
  ASSERT_TRUE(::OpenClipboard(owner.hwnd));
  // No data handle is passed, so the bytes have to come from the clipboard itself, which is why it
  // is open around this call.
  container.LoadFromClipboardFormat(gif, nullptr, nullptr);
  ::CloseClipboard();
  auto* loaded = dynamic_cast<TGifPicture*>(container.Graphic());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Saved(*loaded), Saved(*pic));

  // A format no class took leaves the picture as it was.
  EXPECT_EQ(ErrorOf([&] { container.LoadFromClipboardFormat(CF_TEXT, nullptr, nullptr); }),
            L"Unsupported clipboard format");
  // The same pointer, not just an equal picture: the refused format must not have replaced the
  // graphic the container held.
  EXPECT_EQ(container.Graphic(), loaded);
}

TEST(GifClipboard, BitmapOnlyClipboardAndRefusedFormats) {
  Window owner;
  // A 1-bpp DDB: it keeps two colours and its bits.
  const WORD bits[2] = {0x00A0, 0x0040};  // rows of 16 bits, first byte first
  // Each row is a 16-bit word whose low byte comes first in memory. 0xA0 is 1010 0000, so row 0
  // reads 1 0 1; 0x40 is 0100 0000, so row 1 reads 0 1 0.
  HBITMAP ddb = ::CreateBitmap(3, 2, 1, 1, bits);
  ASSERT_NE(ddb, nullptr);
  ASSERT_TRUE(::OpenClipboard(owner.hwnd));
  ::EmptyClipboard();
  // Once this succeeds the system owns the bitmap, so the test does not delete it.
  ASSERT_NE(::SetClipboardData(CF_BITMAP, ddb), nullptr);
  ::CloseClipboard();
  // With no GIF data on offer, the paste below can only go by way of the bitmap.
  EXPECT_FALSE(::IsClipboardFormatAvailable(TGifPicture::ClipboardFormat()));

  TGifPicture pic;
  pic.PasteFromClipboard(owner.hwnd);
  ASSERT_EQ(pic.Image().Count(), 1);
  const TGifSubImage& f = pic.Image().Frame(0);
  // The reduction is left at its default here, yet the table has two entries and not the 216 that
  // a 24-bit bitmap gets.
  EXPECT_EQ(f.ColorMap().Count(), 2);
  // One byte per pixel, top row first and with no padding between rows: 3 x 2 gives six bytes.
  EXPECT_EQ(Bytes(f.Data(), f.Data() + 6), (Bytes{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(pic.Width(), 3);
  EXPECT_EQ(pic.Height(), 2);

  EXPECT_EQ(ErrorOf([&] { pic.LoadFromClipboardFormat(CF_TEXT, nullptr, nullptr); }), L"Unsupported clipboard format");
  // An empty picture leaves the clipboard as it was.
  TGifPicture empty;
  // The bitmap put there above must survive, so an empty picture may not clear the clipboard
  // before finding it has nothing to offer.
  empty.CopyToClipboard(owner.hwnd);
  EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
  // The outputs start out non-zero, so the zeroes checked below must have been written by the
  // call.
  UINT format = 1;
  HANDLE data = reinterpret_cast<HANDLE>(1);
  HPALETTE palette = reinterpret_cast<HPALETTE>(1);
  empty.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, 0u);
  EXPECT_EQ(data, nullptr);
}

TEST(GifResource, WindowDataNameTheClassAndOptimiseOnRequest) {
  RegisterGifPicture();
  auto pic = Picture(TwoFrames());
  TMemoryStream data;
  WriteGifWindowData(data, *pic);
  // One length byte and eleven letters make 12 bytes of class name; anything beyond is picture
  // data. The check also guards the reads that follow.
  ASSERT_GT(data.Bytes().size(), 12u);
  EXPECT_EQ(data.Bytes()[0], 11);
  EXPECT_EQ(std::string(data.Bytes().begin() + 1, data.Bytes().begin() + 12), "TGifPicture");
  // Back to the length byte, since the reader takes the class name first.
  data.SetPosition(0);
  std::unique_ptr<TGraphic> back = ReadPictureWindowData(data);
  ASSERT_NE(dynamic_cast<TGifPicture*>(back.get()), nullptr);
  EXPECT_EQ(Saved(*back), Saved(*pic));

  // Optimised before writing: the comment goes, the picture on show keeps it.
  GifOptimizeBeforeWriting = true;
  TMemoryStream tidy;
  pic->WriteData(tidy);
  // The switch is global, so it is put back before anything else is saved, including the
  // comparison with the picture itself below.
  GifOptimizeBeforeWriting = false;
  const Bytes abc = {'a', 'b', 'c'};
  auto has = [&](const Bytes& b) { return std::search(b.begin(), b.end(), abc.begin(), abc.end()) != b.end(); };
  EXPECT_FALSE(has(tidy.Bytes()));
  EXPECT_TRUE(has(Saved(*pic)));

  // A length of 3 makes the name "TXY"; the bytes after it stand for data that no class is there
  // to read.
  TMemoryStream unknown(Bytes{3, 'T', 'X', 'Y', 'G', 'I', 'F'});
  EXPECT_EQ(ErrorOf([&] { ReadPictureWindowData(unknown); }), L"Picture data: unknown picture class TXY");
}

// Written into a copy of an executable with the resource API, read back
// through the module's resources.
TEST(GifResource, ExecutableResourceRoundTrip) {
  RegisterGifPicture();
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  wchar_t dir[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, dir), 0u);
  const std::wstring copy = std::wstring(dir) + L"gif_resource_host.exe";
  // Windows does not let the image of a running program be rewritten, hence the copy. FALSE
  // overwrites one left from an earlier run.
  ASSERT_TRUE(::CopyFileW(self, copy.c_str(), FALSE));
  auto pic = Picture(TwoFrames());
  WriteGifResource(copy, L"WAITING", *pic);
  // Loaded only after the resource is written, because a mapped file could not be updated. As a
  // data file it gives access to its resources without running any of its code.
  HMODULE module = ::LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  std::unique_ptr<TGraphic> back = LoadPictureResource(module, L"WAITING");
  EXPECT_EQ(Saved(*back), Saved(*pic));
  EXPECT_THROW(LoadPictureResource(module, L"NOSUCH"), EResNotFound);
  ::FreeLibrary(module);
  ::DeleteFileW(copy.c_str());

  const std::wstring missing = std::wstring(dir) + L"gif_no_such_folder\\host.exe";
  EXPECT_THROW(WriteGifResource(missing, L"WAITING", *pic), EInvalidGraphic);
  // The failed write must not leave a file behind.
  EXPECT_EQ(::GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(GifConvertGdi, BitmapsKeepOrReduceTheirColours) {
  TBitmap bmp(4, 2, TPixelFormat::pf24bit);
  // Eight pixels but six distinct colours: the first and red each occur twice. The table count
  // below rests on this.
  const COLORREF colours[8] = {RGB(10, 20, 30), RGB(255, 0, 0), RGB(10, 20, 30), RGB(0, 0, 255),
                               RGB(7, 7, 7),    RGB(255, 0, 0), RGB(1, 2, 3),    RGB(0, 255, 0)};
  for (int i = 0; i < 8; ++i) {
    // Pixel i sits in row i / 4 at byte (i % 4) * 3, so pixel 5 is row 1, byte 3. A 24-bit pixel
    // is stored blue, green, red.
    uint8_t* p = bmp.ScanLine(i / 4) + (i % 4) * 3;
    p[0] = GetBValue(colours[i]);
    p[1] = GetGValue(colours[i]);
    p[2] = GetRValue(colours[i]);
  }
  TGifPicture kept;
  kept.ColorReduction = TGifReductionMethod::crNone;
  ASSERT_EQ(kept.Add(bmp), 0);
  const TGifSubImage& f = kept.Image().Frame(0);
  EXPECT_EQ(f.ColorMap().Count(), 6);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(f.IndexColor(f.Data()[i]), GifRgb(GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i])))
        << i;
  // A picture without a size of its own takes that of the first frame added.
  EXPECT_EQ(kept.Width(), 4);
  EXPECT_EQ(kept.Height(), 2);

  // The default reduction goes through the 216 colours.
  TGifPicture reduced;
  reduced.Assign(bmp);
  ASSERT_EQ(reduced.Image().Count(), 1);
  EXPECT_EQ(reduced.Image().Frame(0).ColorMap().Count(), 216);
  // Pixel 1 is pure red, which the reduced table holds exactly.
  EXPECT_EQ(reduced.Image().Frame(0).IndexColor(reduced.Image().Frame(0).Data()[1]), GifRgb(255, 0, 0));

  // The halftone palette of the screen is the table with crHalftone256.
  TGifPicture halftone;
  halftone.ColorReduction = TGifReductionMethod::crHalftone256;
  halftone.Add(bmp);
  const TGifPalette ht = GifHalftonePalette();
  // An empty palette would make the count comparison below pointless.
  ASSERT_FALSE(ht.empty());
  // A GIF colour table holds at most 256 entries, so a longer palette is cut there.
  EXPECT_EQ(halftone.Image().Frame(0).ColorMap().Count(), static_cast<int>(std::min<size_t>(ht.size(), 256)));

  // A transparent bitmap's key colour becomes the transparent index.
  bmp.SetTransparent(true);
  // The key is the colour of pixels 0 and 2, and both must come out transparent.
  bmp.SetTransparentColor(RGB(10, 20, 30));
  TGifPicture masked;
  masked.ColorReduction = TGifReductionMethod::crNone;
  masked.Add(bmp);
  const TGifSubImage& m = masked.Image().Frame(0);
  ASSERT_TRUE(m.Transparent());
  const std::vector<long> got = FrameColours(m);
  EXPECT_EQ(got[0], -1);
  EXPECT_EQ(got[2], -1);
  EXPECT_EQ(got[1], static_cast<long>(GifRgb(255, 0, 0)));

  // More than 256 colours kept as they are overflow, and the picture keeps
  // nothing of the failed conversion.
  TBitmap many(300, 1, TPixelFormat::pf24bit);
  // Blue takes the low byte of x and green the high one: 255 gives (255, 0), 256 gives (0, 1), 299
  // gives (43, 1). All 300 pixels therefore differ, more than a table can hold.
  for (int x = 0; x < 300; ++x)
    many.ScanLine(0)[x * 3] = static_cast<uint8_t>(x), many.ScanLine(0)[x * 3 + 1] = static_cast<uint8_t>(x >> 8);
  TGifPicture overflow;
  overflow.ColorReduction = TGifReductionMethod::crNone;
  EXPECT_EQ(ErrorOf([&] { overflow.Assign(many); }), L"Color table overflow");
  EXPECT_TRUE(overflow.Empty());
}

TEST(GifConvertGdi, IconsAndMetafilesBringTheirMasks) {
  // A 4x4 icon: the left half see-through, the right half red.
  uint32_t colour[16];
  // The alpha byte is 0 throughout, so the mask decides what is see-through. Colour is black where
  // the mask is set, since any other value there would invert the background when the icon is
  // drawn.
  for (int i = 0; i < 16; ++i) colour[i] = (i % 4) < 2 ? 0 : 0x00FF0000;
  // Created without bits, so its contents are undefined until the rows are set below. 0xC0 is 1100
  // 0000: the two left pixels of each row are set, meaning see-through.
  HBITMAP maskBmp = ::CreateBitmap(4, 4, 1, 1, nullptr);
  HBITMAP colourBmp = ::CreateBitmap(4, 4, 1, 32, colour);
  {
    // CreateBitmap pads 1-bpp rows to 16 bits.
    const WORD rows[4] = {0x00C0, 0x00C0, 0x00C0, 0x00C0};
    ::SetBitmapBits(maskBmp, sizeof rows, rows);
  }
  // TRUE makes an icon and not a cursor, so the hotspot is ignored. CreateIconIndirect copies both
  // bitmaps, which is why they can be deleted straight afterwards.
  ICONINFO ii{TRUE, 0, 0, maskBmp, colourBmp};
  TIcon icon;
  icon.SetHandle(::CreateIconIndirect(&ii));
  ::DeleteObject(maskBmp);
  ::DeleteObject(colourBmp);
  ASSERT_FALSE(icon.Empty());
  TGifPicture pic;
  pic.ColorReduction = TGifReductionMethod::crNone;
  pic.Add(icon);
  ASSERT_EQ(pic.Image().Count(), 1);
  std::vector<long> got = FrameColours(pic.Image().Frame(0));
  ASSERT_EQ(got.size(), 16u);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(got[static_cast<size_t>(i)], (i % 4) < 2 ? -1 : static_cast<long>(GifRgb(255, 0, 0))) << i;

  // A metafile that paints only the middle 2x2 of a 4x4 frame.
  fw::ClientDC screen;
  // The device gives its size in millimetres, while an enhanced metafile's frame is measured in
  // hundredths of one.
  const int unitX = ::GetDeviceCaps(screen.Get(), HORZSIZE) * 100,
            unitY = ::GetDeviceCaps(screen.Get(), VERTSIZE) * 100;
  const int resX = ::GetDeviceCaps(screen.Get(), HORZRES), resY = ::GetDeviceCaps(screen.Get(), VERTRES);
  // Four pixels in frame units. A screen 480 mm and 1920 pixels wide gives 4 * 48000 / 1920 = 100,
  // or 1 mm; multiplying first keeps the integer division from losing much.
  const RECT frameRect{0, 0, 4 * unitX / resX, 4 * unitY / resY};
  HDC meta = ::CreateEnhMetaFileW(screen.Get(), nullptr, &frameRect, nullptr);
  fw::BrushHandle green(::CreateSolidBrush(RGB(0, 200, 0)));
  // Right and bottom are exclusive, so this covers columns and rows 1 and 2.
  RECT middle{1, 1, 3, 3};
  ::FillRect(meta, &middle, green.Get());
  // Closing ends the recording and its device context; the metafile handle is then the test's to
  // delete.
  HENHMETAFILE emf = ::CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  TGifPicture fromMeta;
  fromMeta.ColorReduction = TGifReductionMethod::crNone;
  fromMeta.AddMetafile(emf, 4, 4);
  ::DeleteEnhMetaFile(emf);
  const TGifSubImage& f = fromMeta.Image().Frame(0);
  ASSERT_TRUE(f.Transparent());
  got = FrameColours(f);
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got[0], -1);
  EXPECT_EQ(got[15], -1);
  // Pixels 5 and 10 are (1, 1) and (2, 2), opposite corners of the painted square. Either will do,
  // as rounding in the frame size can shift an edge by a pixel.
  EXPECT_TRUE(got[5] == static_cast<long>(GifRgb(0, 200, 0)) || got[10] == static_cast<long>(GifRgb(0, 200, 0)));
}

TEST(GifConvertGdi, ReducedBitmapsHoldOnlyThePalettesColours) {
  TBitmap src(3, 2, TPixelFormat::pf24bit);
  // 120 and 130 lie on either side of the midpoint between black and white, the others well away
  // from it or at the ends.
  const uint8_t greys[6] = {10, 120, 130, 250, 0, 255};
  for (int i = 0; i < 6; ++i) {
    uint8_t* p = src.ScanLine(i / 3) + (i % 3) * 3;
    p[0] = p[1] = p[2] = greys[i];
  }
  // Nearest-colour matching carries no error to neighbouring pixels, so each result depends on its
  // own grey alone.
  std::unique_ptr<TBitmap> mono = GifReduceColors(src, TGifReductionMethod::crMonochrome, TGifDitherKind::dkNearest);
  ASSERT_EQ(mono->Width(), 3);
  ASSERT_EQ(mono->Height(), 2);
  // The result may have 3 or 4 bytes per pixel, so the step follows its format.
  const int step = mono->PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  for (int i = 0; i < 6; ++i) {
    const uint8_t* p = mono->ScanLine(i / 3) + (i % 3) * step;
    // Midway between 0 and 255 is 127.5, so 128 is the first grey nearer to white.
    const uint8_t want = greys[i] >= 128 ? 255 : 0;
    EXPECT_EQ(p[0], want) << i;
    EXPECT_EQ(p[2], want) << i;
  }
  // Nothing to reduce with: an empty bitmap.
  EXPECT_TRUE(GifReduceColors(src, static_cast<TGifReductionMethod>(10), TGifDitherKind::dkNearest)->Empty());
  // A given palette with no colours is no palette, so it also yields an empty bitmap; crNone below
  // still returns one of full width.
  EXPECT_TRUE(GifReduceColors(src, TGifReductionMethod::crGivenPalette, TGifDitherKind::dkNearest, {})->Empty());
  EXPECT_EQ(GifReduceColors(src, TGifReductionMethod::crNone, TGifDitherKind::dkNearest)->Width(), 3);
}
