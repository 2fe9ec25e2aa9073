// The PNG and JPEG pictures inside the picture system, drawn into 32-bit
// DIBs and compared pixel by pixel with what the decoded image says.
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "base/stream.h"
#include "base/text.h"
#include "framework/graphic.h"
#include "ui/jpeg_picture.h"
#include "ui/png_picture.h"
using namespace base;
using namespace ui;

namespace {

std::filesystem::path CorpusDir() {
  wchar_t exe[MAX_PATH];
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return std::filesystem::path(exe).parent_path().parent_path() / L"corpus";
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<TPngPicture> LoadPng(const std::vector<uint8_t>& bytes) {
  auto pic = std::make_unique<TPngPicture>();
  TMemoryStream s(bytes);
  pic->LoadFromStream(s);
  return pic;
}

// Blue, green, red of a 32-bit bitmap's pixel.
const uint8_t* Px(TBitmap& b, int x, int y) { return b.ScanLine(y) + x * 4; }

struct Registered {
  Registered() {
    RegisterPngPicture();
    RegisterJpegPicture();
  }
};

}  // namespace

class UiPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static Registered once; }
};

// basn6a08 over 0x336699: each channel (s x a + (255 - a) x d + 255) >> 8.
TEST_F(UiPicture, RgbaPictureBlendsOverTheDestination) {
  auto bytes = ReadFile(CorpusDir() / L"pngsuite" / L"basn6a08.png");
  ASSERT_FALSE(bytes.empty()) << "corpus missing";
  TPngPicture pic;
  TMemoryStream s(bytes);
  pic.LoadFromStream(s);
  ASSERT_EQ(pic.TransparencyMode(), PngTransparency::PerPixel);
  TBitmap target(32, 32, TPixelFormat::pf32bit);
  target.Canvas().Brush().SetColor(0x336699);
  target.Canvas().FillRect({0, 0, 32, 32});
  pic.Draw(target.Canvas(), {0, 0, 32, 32});
  ::GdiFlush();
  std::vector<uint8_t> rgba = pic.Image().ToRgba();
  const uint8_t dest[3] = {0x33, 0x66, 0x99};  // blue, green, red of 0x00BBGGRR 0x336699
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t* src = &rgba[(static_cast<size_t>(y) * 32 + x) * 4];
      unsigned a = src[3];
      const uint8_t* got = Px(target, x, y);
      for (int c = 0; c < 3; ++c) {
        unsigned s = src[2 - c];
        ASSERT_EQ(got[c], (s * a + (255 - a) * dest[c] + 255) >> 8) << x << "," << y << " channel " << c;
      }
    }
}

// Pictures without transparency go through the bitmap layout as they are:
// 1-, 4- and 8-bit palettes, grey ramps and 24-bit colour.
TEST_F(UiPicture, OpaquePicturesDrawTheirDecodedColours) {
  for (const wchar_t* name : {L"basn0g01.png", L"basn0g02.png", L"basn0g04.png", L"basn0g16.png", L"basn2c16.png",
                              L"basn3p01.png", L"basn3p02.png", L"basn3p04.png", L"basn3p08.png"}) {
    auto bytes = ReadFile(CorpusDir() / L"pngsuite" / name);
    ASSERT_FALSE(bytes.empty()) << "corpus missing";
    auto loaded = LoadPng(bytes);
    TPngPicture& pic = *loaded;
    ASSERT_EQ(pic.TransparencyMode(), PngTransparency::None);
    TBitmap target(pic.Width(), pic.Height(), TPixelFormat::pf32bit);
    pic.Draw(target.Canvas(), {0, 0, pic.Width(), pic.Height()});
    ::GdiFlush();
    std::vector<uint8_t> rgba = pic.Image().ToRgba();
    for (int y = 0; y < pic.Height(); ++y)
      for (int x = 0; x < pic.Width(); ++x) {
        const uint8_t* want = &rgba[(static_cast<size_t>(y) * pic.Width() + x) * 4];
        const uint8_t* got = Px(target, x, y);
        ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0])
            << std::filesystem::path(name).string() << " at " << x << "," << y;
      }
  }
}

// One clear palette entry: those pixels keep the destination exactly, every
// other pixel is its palette colour (even one equal to the clear entry's
// colour, which a colour key would have lost).
TEST_F(UiPicture, SingleColourTransparencyFollowsTheIndex) {
  auto chunk = [](std::string name, std::vector<uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() + 12);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(data.size() >> s));
    for (char ch : name) out.push_back(static_cast<uint8_t>(ch));
    for (uint8_t v : data) out.push_back(v);
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 4; i < out.size(); ++i) {
      crc ^= out[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
    return out;
  };
  // 3x1, indices 0 1 2; entries 0 and 2 are the same red, entry 0 clear.
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto add = [&](std::vector<uint8_t> c) { file.insert(file.end(), c.begin(), c.end()); };
  add(chunk("IHDR", {0, 0, 0, 3, 0, 0, 0, 1, 8, 3, 0, 0, 0}));
  add(chunk("PLTE", {255, 0, 0, 0, 255, 0, 255, 0, 0}));
  add(chunk("tRNS", {0}));
  // zlib stored block of the row "0 0 1 2".
  std::vector<uint8_t> raw = {0, 0, 1, 2};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  add(chunk("IDAT", {0x78, 0x01, 0x01, 4, 0, 0xFB, 0xFF, 0, 0, 1, 2, static_cast<uint8_t>(b >> 8),
                     static_cast<uint8_t>(b), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)}));
  add(chunk("IEND", {}));
  auto loaded = LoadPng(file);
  TPngPicture& pic = *loaded;
  ASSERT_EQ(pic.TransparencyMode(), PngTransparency::SingleColor);
  EXPECT_EQ(pic.TransparentColor(), 0x0000FFu);
  TBitmap target(3, 1, TPixelFormat::pf32bit);
  target.Canvas().Brush().SetColor(0x336699);
  target.Canvas().FillRect({0, 0, 3, 1});
  pic.Draw(target.Canvas(), {0, 0, 3, 1});
  ::GdiFlush();
  auto colour = [&](int x) {
    const uint8_t* p = Px(target, x, 0);
    return uint32_t{p[2]} | (uint32_t{p[1]} << 8) | (uint32_t{p[0]} << 16);
  };
  EXPECT_EQ(colour(0), 0x336699u);
  EXPECT_EQ(colour(1), 0x00FF00u);
  EXPECT_EQ(colour(2), 0x0000FFu);
}

TEST_F(UiPicture, PictureSystemPicksPngAndAFailedLoadLeavesItEmpty) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / L"ui_picture_test";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(CorpusDir() / L"pngsuite" / L"basn2c08.png", dir / L"good.png",
                             std::filesystem::copy_options::overwrite_existing);
  { std::ofstream(dir / L"bad.png", std::ios::binary) << "\x89PNG\r\n\x1a\nnot really"; }
  TPicture picture;
  picture.LoadFromFile((dir / L"good.png").wstring());
  ASSERT_NE(dynamic_cast<TPngPicture*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 32);

  TPngPicture pic;
  TMemoryStream good(ReadFile(dir / L"good.png"));
  pic.LoadFromStream(good);
  EXPECT_THROW(pic.SetSize(10, 10), EPngError);
  EXPECT_EQ(pic.Width(), 32);
  TMemoryStream bad(ReadFile(dir / L"bad.png"));
  EXPECT_THROW(pic.LoadFromStream(bad), EPngError);
  EXPECT_TRUE(pic.Empty());
  EXPECT_THROW(pic.Header(), EPngHeaderNotPresent);

  // A bitmap assigned in comes back out with the same pixels.
  TBitmap source(5, 4);
  source.Canvas().Brush().SetColor(0x123456);
  source.Canvas().FillRect({0, 0, 5, 4});
  pic.Assign(source);
  TMemoryStream saved;
  pic.SaveToStream(saved);
  saved.SetPosition(0);
  TPngPicture back;
  back.LoadFromStream(saved);
  EXPECT_EQ(back.Image().PixelColor(4, 3), 0x123456u);
  std::filesystem::remove_all(dir);
}

TEST_F(UiPicture, JpegDecodesThroughThePlatform) {
  TPicture picture;
  std::filesystem::path jpeg = CorpusDir() / L"jpeg" / L"video-001.jpeg";
  picture.LoadFromFile(jpeg.wstring());
  auto* j = dynamic_cast<TJpegPicture*>(picture.Graphic());
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(j->Width(), 150);
  ASSERT_EQ(j->Height(), 103);
  // The same frame stored losslessly: a JPEG decoder lands within a few
  // levels of it on average.
  auto png = LoadPng(ReadFile(CorpusDir() / L"png-other" / L"video-001.png"));
  std::vector<uint8_t> rgba = png->Image().ToRgba();
  TBitmap drawn(150, 103, TPixelFormat::pf32bit);
  j->Draw(drawn.Canvas(), {0, 0, 150, 103});
  ::GdiFlush();
  double total = 0;
  for (int y = 0; y < 103; ++y)
    for (int x = 0; x < 150; ++x)
      for (int c = 0; c < 3; ++c)
        total += std::abs(int(Px(drawn, x, y)[c]) - int(rgba[(static_cast<size_t>(y) * 150 + x) * 4 + 2 - c]));
  EXPECT_LT(total / (150.0 * 103 * 3), 4.0);

  TJpegPicture broken;
  TMemoryStream junk(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
  EXPECT_THROW(broken.LoadFromStream(junk), EInvalidGraphic);
  EXPECT_TRUE(broken.Empty());
  // A segment claiming 28271 bytes of a 406-byte file: refused before GDI+
  // sees it (Wine's decoder reads past its buffer on it and the process dies).
  std::vector<uint8_t> longSegment{0xFF, 0xD8, 0xFF, 0xE0, 0x6E, 0x6F};
  longSegment.resize(406, 'x');
  TMemoryStream overrun(longSegment);
  try {
    broken.LoadFromStream(overrun);
    ADD_FAILURE() << "a segment past the end loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(e.Message().find(L"Invalid JPEG: a segment at offset 2 claims 28271 bytes"), std::wstring::npos)
        << WideToUtf8(e.Message());
  }
  EXPECT_TRUE(broken.Empty());
}
