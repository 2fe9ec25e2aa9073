// GIF decoding and LZW encoding against giflib in the same binary: a
// 1024x1024 256-colour noise picture, a 100-frame 128x128 animation, and
// the encoder against EGifSpew's on the noise. Ratios are printed at the
// end (ours / giflib's time).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "ui/core/gif/gif_encoder.h"
#include "ui/core/gif/gif_image.h"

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
  for (int i = 0; i < 256; ++i) image.GlobalColorMap().Add(GifRgb(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)));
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

void OursDecode(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    TGifImage image;
    TMemoryStream ms(file);
    image.LoadFromStream(ms);
    benchmark::DoNotOptimize(image.Frame(0).Data());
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
BENCHMARK(GiflibEncode)->Unit(benchmark::kMillisecond);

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
        {"LZW encode 1024x1024", "OursEncode", "GiflibEncode", 2.0},
    };
    for (const Pair& p : pairs) {
      const double a = find(p.ours), b = find(p.theirs);
      if (a > 0 && b > 0)
        std::printf("ratio %-24s %.2f (target <= %.1f)\n", p.label, a / b, p.target);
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
