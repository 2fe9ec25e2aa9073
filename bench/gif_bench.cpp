// GIF decoding and LZW encoding against giflib in the same binary: a
// 1024x1024 256-colour noise picture, a 100-frame 128x128 animation, and
// the encoder against EGifSpew's on the noise. Ratios are printed at the
// end (ours / giflib's time).
//
// Beside them the slowest inputs per output byte, each printed as its time
// per output pixel over the noise picture's (budget: 10): a full code table
// whose every code is one pixel (12 bits a pixel), a full table whose
// every code is its longest string (a KwKwK chain to 4,095 codes), and 40
// frames of 8192x8192 without image data.
//
// And per input byte, decoding and composing every frame: the same inputs
// and 100 frames without data on an 8192x8192 screen, each a colour other
// than the one before (2.3 KB), each printed as its time per input byte
// over the noise picture's decoded and composed (budget: 10 for frames
// without data). Two kinds of input are the format's own expansion and are
// bounded by the caps rather than per byte: a full code table's strings (up
// to some 1,300 pixels a byte; decoded against giflib on the same bytes,
// and held to the per-pixel budget above), and a screen the header alone
// makes large, whose pixels the first frame with data needs once (100
// one-pixel frames restored on 8192x8192).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <map>
#include <random>
#include <vector>

#include "tests/ui/gif_test_util.h"
#include "ui/core/gif/gif_compose.h"
#include "ui/core/gif/gif_encoder.h"
#include "ui/core/gif/gif_image.h"
using namespace base;
using namespace ui;

namespace {

using Bytes = std::vector<uint8_t>;

int WriteFn(GifFileType* gif, const GifByteType* buf, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), buf, buf + n);
  return n;
}

struct Reader {
  const Bytes* bytes;
  size_t pos = 0;
};
int ReadFn(GifFileType* gif, GifByteType* buf, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t k = std::min<size_t>(static_cast<size_t>(n), r->bytes->size() - r->pos);
  std::memcpy(buf, r->bytes->data() + r->pos, k);
  r->pos += k;
  return static_cast<int>(k);
}

Bytes NoisePixels(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (auto& p : px) p = static_cast<uint8_t>(rng());
  return px;
}

// A picture written by our encoder (the decoders read the same bytes).
Bytes MakeGif(int w, int h, int frames) {
  TGifImage image;
  for (int i = 0; i < 256; ++i)
    image.GlobalColorMap().Add(
        GifRgb(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)));
  for (int f = 0; f < frames; ++f) {
    TGifSubImage& s = image.AddFrame();
    s.SetBounds(0, 0, w, h);
    // Animation frames: noise with runs, like drawn pictures have.
    Bytes px = NoisePixels(w, h, static_cast<unsigned>(f + 1));
    if (frames > 1)
      for (size_t i = 0; i < px.size(); ++i) px[i] = px[i / 8 * 8];
    std::copy(px.begin(), px.end(), s.Data());
    s.AddExtension<TGifGraphicControlExtension>()->SetDelay(7);
  }
  TMemoryStream ms;
  image.SaveToStream(ms);
  return ms.Bytes();
}

const Bytes& Noise() {
  static const Bytes b = MakeGif(1024, 1024, 1);
  return b;
}
const Bytes& Anim() {
  static const Bytes b = MakeGif(128, 128, 100);
  return b;
}

// LZW codes with the widths the decoder reads them at: the width grows as
// the decoder's table does.
class CodeWidths {
 public:
  // The decoder starts as after a clear code.
  explicit CodeWidths(int minCodeSize) : min_(minCodeSize), width_(minCodeSize + 1), next_((1 << minCodeSize) + 2) {}
  void Code(int code) {
    codes_.push_back({code, width_});
    if (!afterClear_ && next_ < 4096 && ++next_ >= (1 << width_) && width_ < 12) ++width_;
    afterClear_ = false;
  }
  int NextFree() const { return next_; }
  // The image data: code size byte, sub-blocks ending in the end code, terminator.
  Bytes Finish() {
    codes_.push_back({(1 << min_) + 1, width_});
    return giftest::CodeData(min_, codes_);
  }

 private:
  int min_, width_, next_;
  bool afterClear_ = true;
  std::vector<std::pair<int, int>> codes_;
};

// A 256-colour GIF of frames `w` x `h`, each with `data` as its image data.
Bytes Frames(int w, int h, int frames, const Bytes& data) {
  Bytes b = giftest::Header(w, h, 8);
  const Bytes frame = giftest::Cat({giftest::Descriptor(0, 0, w, h), data});
  for (int f = 0; f < frames; ++f) b.insert(b.end(), frame.begin(), frame.end());
  b.push_back(';');
  return b;
}

// The table filled and never cleared, then one pixel per 12-bit code.
const Bytes& FullTableRoots() {
  static const Bytes b = [] {
    CodeWidths w(8);
    for (int i = 0; i < 1024 * 1024; ++i) w.Code(i * 7 % 256);
    return Frames(1024, 1024, 1, w.Finish());
  }();
  return b;
}

// One pixel, then every code the one not yet defined (each string one
// longer) until the table is full, then the longest code over and over.
const Bytes& FullTableLongest() {
  static const Bytes b = [] {
    const int64_t pixels = int64_t{4096} * 2048;
    CodeWidths w(8);
    w.Code(0);
    int64_t done = 1;
    // Code c stands for c - 256 pixels.
    while (w.NextFree() < 4096) {
      done += w.NextFree() - 256;
      w.Code(w.NextFree());
    }
    while (done < pixels) {
      w.Code(4095);
      done += 4095 - 256;
    }
    return Frames(4096, 2048, 1, w.Finish());
  }();
  return b;
}

// 40 screen-sized frames whose data hold no code at all.
const Bytes& FramesWithoutData() {
  static const Bytes b = Frames(8192, 8192, 40, {2, 0});
  return b;
}

// 100 screen-sized frames without data in alternating colours (the global
// table's black, a local table's blue) and disposals.
const Bytes& AlternatingFramesWithoutData() {
  static const Bytes b = [] {
    const int side = 8192;
    Bytes file = giftest::Header(side, side, 1);
    for (int i = 0; i < 100; ++i) {
      const int disposal = i % 3 == 2 ? 2 : i % 3 == 1 ? 3 : 1;
      file = giftest::Cat({file,
                           giftest::Gce(disposal, 5, false, 0),
                           giftest::Descriptor(0, 0, side, side, false, i % 2 ? 1 : 0),
                           {2, 0}});
    }
    file.push_back(';');
    return file;
  }();
  return b;
}

// 100 frames of one pixel of data, each restored to the screen before it
// (disposal 3), on an 8192x8192 screen: the screen's pixels are made once
// (the first pixel of data needs them), then each frame costs its pixel.
const Bytes& RestoredPixels() {
  static const Bytes b = [] {
    const int side = 8192;
    Bytes file = giftest::Header(side, side, 1);
    const Bytes frame = giftest::Cat({giftest::Gce(3, 5, false, 0), giftest::Descriptor(side / 2, side / 2, 1, 1),
                                      giftest::CodeData(2, {{4, 3}, {1, 3}, {5, 3}})});
    for (int i = 0; i < 100; ++i) file = giftest::Cat({file, frame});
    file.push_back(';');
    return file;
  }();
  return b;
}

// Output pixels of one decode, by file.
std::map<const Bytes*, double>& OutputPixels() {
  static std::map<const Bytes*, double> pixels;
  return pixels;
}

// `clean`: the file must load without a warning (frames without data warn
// of their missing data).
void OursDecode(benchmark::State& state, const Bytes& file, bool clean = true) {
  if (clean) {
    TGifImage image;
    TMemoryStream ms(file);
    image.LoadFromStream(ms);
    if (!image.Warnings().empty()) {
      state.SkipWithError("the file loads with warnings: the crafted data are wrong");
      return;
    }
  }
  double out = 0;
  for (auto _ : state) {
    TGifImage image;
    TMemoryStream ms(file);
    image.LoadFromStream(ms);
    out = 0;
    for (int i = 0; i < image.Count(); ++i) out += double(image.Frame(i).Width()) * image.Frame(i).Height();
    benchmark::DoNotOptimize(static_cast<const TGifImage&>(image).Frame(0).Scanline(0));
  }
  OutputPixels()[&file] = out;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// Decodes and composes every frame. The screen's pixels are not asked for
// at the end: making them is one pass over a screen the header alone sets
// (8192x8192 from 13 bytes), whatever the frames are.
void OursDecodeCompose(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    TGifImage image;
    TMemoryStream ms(file);
    image.LoadFromStream(ms);
    TGifCompositor compose(image);
    int frames = 0;
    try {
      while (compose.Next()) ++frames;
    } catch (const EGifError&) {
      // the composing limit
    }
    benchmark::DoNotOptimize(compose.Work());
    if (frames == 0) state.SkipWithError("nothing composed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void GiflibDecode(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    Reader r{&file};
    int err = 0;
    GifFileType* gif = DGifOpen(&r, ReadFn, &err);
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &err);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void OursEncode(benchmark::State& state) {
  const Bytes px = NoisePixels(1024, 1024, 1);
  for (auto _ : state) {
    TMemoryStream ms;
    EncodeGifPixels(ms, px.data(), 1024, 1024, false, 8, 256, false);
    benchmark::DoNotOptimize(ms.Memory());
  }
}

void GiflibEncode(benchmark::State& state) {
  const Bytes px = NoisePixels(1024, 1024, 1);
  for (auto _ : state) {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteFn, &err);
    gif->SWidth = 1024;
    gif->SHeight = 1024;
    gif->SColorResolution = 8;
    gif->SColorMap = GifMakeMapObject(256, nullptr);
    SavedImage img{};
    img.ImageDesc.Width = 1024;
    img.ImageDesc.Height = 1024;
    img.RasterBits = const_cast<GifByteType*>(px.data());
    GifMakeSavedImage(gif, &img);
    EGifSpew(gif);  // closes and frees the file
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK_CAPTURE(OursDecode, noise_1024, Noise())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GiflibDecode, noise_1024, Noise())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecode, anim_100x128, Anim())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GiflibDecode, anim_100x128, Anim())->Unit(benchmark::kMillisecond);
BENCHMARK(OursEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecode, full_table_roots, FullTableRoots())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecode, full_table_longest, FullTableLongest())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GiflibDecode, full_table_roots, FullTableRoots())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GiflibDecode, full_table_longest, FullTableLongest())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecode, frames_without_data, FramesWithoutData(), false)->Unit(benchmark::kMillisecond);
BENCHMARK(GiflibEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecodeCompose, noise_1024, Noise())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecodeCompose, anim_100x128, Anim())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecodeCompose, full_table_roots, FullTableRoots())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecodeCompose, full_table_longest, FullTableLongest())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecodeCompose, frames_without_data, FramesWithoutData())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecodeCompose, alternating_without_data, AlternatingFramesWithoutData())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursDecodeCompose, restored_pixels, RestoredPixels())->Unit(benchmark::kMillisecond);

// Prints ours / giflib's per pair after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times_.push_back({r.benchmark_name(), r.GetAdjustedRealTime()});
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto find = [&](const std::string& n) {
      for (auto& [name, t] : times_)
        if (name == n) return t;
      return 0.0;
    };
    struct Pair {
      const char *label, *ours, *theirs;
      double target;
    } pairs[] = {
        {"decode 1024x1024 noise", "OursDecode/noise_1024", "GiflibDecode/noise_1024", 1.5},
        {"decode 100 x 128x128", "OursDecode/anim_100x128", "GiflibDecode/anim_100x128", 1.5},
        {"decode full table, 1 px a code", "OursDecode/full_table_roots", "GiflibDecode/full_table_roots", 1.5},
        {"decode full table, longest", "OursDecode/full_table_longest", "GiflibDecode/full_table_longest", 1.5},
        {"LZW encode 1024x1024", "OursEncode", "GiflibEncode", 2.0},
    };
    for (const Pair& p : pairs) {
      const double a = find(p.ours), b = find(p.theirs);
      if (a > 0 && b > 0) std::printf("ratio %-24s %.2f (target <= %.1f)\n", p.label, a / b, p.target);
    }
    // Time per output pixel over the noise picture's.
    struct Worst {
      const char *label, *name;
      const Bytes* file;
    } worst[] = {
        {"full table, 1 pixel a code", "OursDecode/full_table_roots", &FullTableRoots()},
        {"full table, longest codes", "OursDecode/full_table_longest", &FullTableLongest()},
        {"40 8192x8192 frames, no data", "OursDecode/frames_without_data", &FramesWithoutData()},
    };
    const double noise = find("OursDecode/noise_1024"), noiseOut = OutputPixels()[&Noise()];
    for (const Worst& w : worst) {
      const double t = find(w.name), out = OutputPixels()[w.file];
      if (t > 0 && out > 0 && noise > 0 && noiseOut > 0)
        std::printf("per output pixel over noise: %-30s %.3f (budget <= 10), %.3g ms\n", w.label,
                    (t / out) / (noise / noiseOut), t);
    }
    // Decoded and composed, per input byte over the noise picture's.
    const Worst perByte[] = {
        {"100 128x128 frames (ordinary)", "OursDecodeCompose/anim_100x128", &Anim()},
        {"full table, 1 pixel a code", "OursDecodeCompose/full_table_roots", &FullTableRoots()},
        {"full table, longest codes", "OursDecodeCompose/full_table_longest", &FullTableLongest()},
        {"40 8192x8192 frames, no data", "OursDecodeCompose/frames_without_data", &FramesWithoutData()},
        {"100 8192x8192 frames, no data, alternating", "OursDecodeCompose/alternating_without_data",
         &AlternatingFramesWithoutData()},
        {"100 1-pixel frames restored, 8192x8192", "OursDecodeCompose/restored_pixels", &RestoredPixels()},
    };
    const double noiseComposed = find("OursDecodeCompose/noise_1024");
    const double noiseBytes = static_cast<double>(Noise().size());
    for (const Worst& w : perByte) {
      const double t = find(w.name);
      if (t > 0 && noiseComposed > 0)
        std::printf("per input byte over noise (decoded and composed): %-44s %.3f (budget <= 10), %.3g ms, %zu bytes\n",
                    w.label, (t / static_cast<double>(w.file->size())) / (noiseComposed / noiseBytes), t,
                    w.file->size());
    }
  }

 private:
  std::vector<std::pair<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
