// The GDI+ picture: its events, measuring, drawing (BMP unscaled with the
// bottom-left colour see-through, other formats stretched with their
// alpha), assignment from the framework's graphics, and the hint record.
#include "ui/gdip_picture.h"

#include <windows.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/stream.h"
#include "framework/graphic.h"
#include "ui/glow_hint_info.h"
using namespace base;
using namespace ui;

namespace {

std::filesystem::path Corpus(const wchar_t* name) {
  wchar_t exe[MAX_PATH];
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return std::filesystem::path(exe).parent_path().parent_path() / L"corpus" / L"pngsuite" / name;
}

COLORREF PixelOf(TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + x * 4;
  return RGB(p[2], p[1], p[0]);
}

// A 4 x 4 BMP file: red, with a green bottom-left pixel (its see-through
// colour) and a blue one at the top right.
std::vector<uint8_t> SmallBmp() {
  TBitmap b(4, 4);
  b.Canvas().Brush().SetColor(static_cast<TColor>(RGB(255, 0, 0)));
  b.Canvas().FillRect(RECT{0, 0, 4, 4});
  b.Canvas().SetPixel(0, 3, static_cast<TColor>(RGB(0, 255, 0)));
  b.Canvas().SetPixel(3, 0, static_cast<TColor>(RGB(0, 0, 255)));
  TMemoryStream s;
  b.SaveToStream(s);
  return s.Bytes();
}

void MakeWhite(TBitmap& t) {
  t.Canvas().Brush().SetColor(static_cast<TColor>(RGB(255, 255, 255)));
  t.Canvas().FillRect(RECT{0, 0, t.Width(), t.Height()});
}

}  // namespace

TEST(UiGdipPicture, EventsOfLoadingAndClearing) {
  TGDIPPicture pic;
  EXPECT_TRUE(pic.Empty());
  std::vector<std::string> events;
  pic.OnChange = [&] { events.push_back("change"); };
  pic.OnClear = [&](TGDIPPicture&) { events.push_back("clear"); };

  pic.LoadFromFile(Corpus(L"basn6a08.png").wstring());
  EXPECT_EQ(events, (std::vector<std::string>{"clear", "change"}));
  EXPECT_FALSE(pic.Empty());
  EXPECT_EQ(pic.Width(), 32);
  EXPECT_EQ(pic.Height(), 32);

  events.clear();
  pic.Clear();
  EXPECT_EQ(events, (std::vector<std::string>{"change", "clear"}));
  EXPECT_TRUE(pic.Empty());
  EXPECT_TRUE(pic.Data().empty());

  // A missing file: no exception, the picture stays empty.
  events.clear();
  EXPECT_NO_THROW(pic.LoadFromFile(L"C:\\no such folder\\nothing.png"));
  EXPECT_TRUE(pic.Empty());
  EXPECT_TRUE(events.empty());

  // Bytes GDI+ cannot read: empty, and drawing them does nothing.
  TMemoryStream junk(std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  pic.LoadFromStream(junk);
  EXPECT_TRUE(pic.Empty());
  TBitmap target(8, 8, TPixelFormat::pf32bit);
  MakeWhite(target);
  pic.Draw(target.Canvas(), RECT{0, 0, 8, 8});
  EXPECT_EQ(PixelOf(target, 4, 4), RGB(255, 255, 255));
}

TEST(UiGdipPicture, StoredDataIsMeasuredOnlyWhenDrawn) {
  TGDIPPicture pic;
  TFileStream file(Corpus(L"basn2c08.png").wstring(), TFileStream::Mode::OpenRead);
  pic.ReadData(file);
  EXPECT_FALSE(pic.Empty());
  EXPECT_EQ(pic.Width(), 0);
  TBitmap target(64, 64, TPixelFormat::pf32bit);
  MakeWhite(target);
  pic.Draw(target.Canvas(), RECT{0, 0, 64, 64});
  EXPECT_EQ(pic.Width(), 32);
  EXPECT_EQ(pic.Height(), 32);
  // Stretched to the whole rectangle: the far corner is painted.
  EXPECT_NE(PixelOf(target, 62, 62), RGB(255, 255, 255));
  // Written back byte for byte.
  TMemoryStream out;
  pic.WriteData(out);
  EXPECT_EQ(out.Bytes(), pic.Data());
}

TEST(UiGdipPicture, BmpIsDrawnUnscaledWithItsCornerColourSeeThrough) {
  TGDIPPicture pic;
  TMemoryStream bmp(SmallBmp());
  pic.LoadFromStream(bmp);
  ASSERT_FALSE(pic.Empty());
  EXPECT_EQ(pic.Width(), 4);
  TBitmap target(16, 16, TPixelFormat::pf32bit);
  MakeWhite(target);
  pic.Draw(target.Canvas(), RECT{2, 2, 16, 16});
  EXPECT_EQ(PixelOf(target, 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(target, 5, 2), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(target, 2, 5), RGB(255, 255, 255));  // see-through
  EXPECT_EQ(PixelOf(target, 7, 7), RGB(255, 255, 255));  // not stretched
}

TEST(UiGdipPicture, AssignFromGraphicsAndFromOtherClasses) {
  TBitmap source(5, 3);
  TGDIPPicture pic;
  int changes = 0;
  pic.OnChange = [&] { ++changes; };
  pic.Assign(source);
  EXPECT_FALSE(pic.Empty());
  EXPECT_EQ(pic.Width(), 5);
  EXPECT_EQ(pic.Height(), 3);
  EXPECT_EQ(changes, 1);

  TGDIPPicture copy;
  copy.Assign(pic);
  EXPECT_EQ(copy.Data(), pic.Data());
  EXPECT_EQ(copy.Width(), 5);

  TPicture container;
  container.SetGraphic(std::make_unique<TBitmap>(7, 2));
  copy.Assign(container);
  EXPECT_EQ(copy.Width(), 7);

  // Another class: empty, but the old bytes stay.
  TIcon icon;
  const std::vector<uint8_t> before = copy.Data();
  copy.Assign(icon);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.Data(), before);

  TGlowHintInfo hint, other;
  other.Title = L"Title";
  other.Notes.Add(L"line");
  other.ShowHelp = true;
  other.Picture.Assign(pic);
  hint.Assign(other);
  EXPECT_EQ(hint.Title, L"Title");
  ASSERT_EQ(hint.Notes.Count(), 1);
  EXPECT_EQ(hint.Notes[0], L"line");
  EXPECT_TRUE(hint.ShowHelp);
  EXPECT_EQ(hint.Picture.Data(), pic.Data());
}
