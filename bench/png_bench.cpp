// Our PNG reader against libpng on the same in-memory files: a 2048x2048 RGB
// picture, a 2048x2048 RGBA interlaced one and a 1024x1024 palette one, each
// written by libpng with its adaptive filters. libpng decodes to its own
// layout without transformations (its cheapest path), ours to the bitmap
// layout the picture draws from. After the runs the three ratios
// ours/libpng are printed.
//
// The slowest input per output byte beside them: 8192x8192 RGB of zeros
// (64 Mpx, the pixel cap; a few hundred kilobytes of file for 192 MiB of
// bitmap). Its time per output byte is printed over that of the ordinary
// 2048x2048 RGB picture, measured in the same run (budget: 10).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <png.h>
#include <random>
#include <string>
#include <vector>

#include "ui/core/png_image.h"
using namespace ui;

namespace {

// libpng hands over the encoded file piece by piece. The io pointer is the vector MakeFile passed
// to png_set_write_fn, and each piece is appended to it.
void WriteFn(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but the function has to exist: given null, libpng falls back to its
// own flush, which treats the io pointer as a FILE*.
void FlushFn(png_structp) {}

// Smooth shapes with a little noise, like the toolkit's skins and photos.
std::vector<uint8_t> MakeFile(int w, int h, int type, int interlace, bool zeros = false) {
  // PNG colour type 2 is RGB and 6 is RGBA; type 3 stores one palette index per pixel.
  int channels = type == 2 ? 3 : type == 6 ? 4 : 1;
  std::mt19937 rng(42);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels);
  // With `zeros` the loop body never runs and the pixels keep the 0 the vector gave them.
  for (int y = 0; y < h && !zeros; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        // The value stays between 28 and 236, so the mask below doesn't wrap it. `c` shifts the
        // frequency a little, so the channels differ from each other.
        double v = 128 + 100 * std::sin(x * (0.01 + c * 0.003)) * std::cos(y * 0.013) + (rng() % 9);
        // Gives 16x16 tiles of nearly constant index. At x = 160, y = 0 the tile is 10 x 7 = 70,
        // so indices 70 to 72; tile 40 gives 280, which the mask wraps to 24.
        if (type == 3) v = ((x / 16) ^ (y / 16)) * 7 + (rng() % 3);
        pixels[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(static_cast<int>(v) & 0xFF);
      }
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, WriteFn, FlushFn);
  png_set_IHDR(png, info, w, h, 8, type, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  // Has to come before png_write_info, which writes the palette chunk. All 256 entries are given,
  // so every masked index has a colour.
  if (type == 3) png_set_PLTE(png, info, palette.data(), 256);
  png_write_info(png, info);
  std::vector<png_bytep> rows(h);
  // Rows lie end to end without padding. png_write_image takes all the row pointers at once
  // because an interlaced file needs several passes over the picture.
  for (int y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w * channels;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Carries the read position from one ReadFn call to the next. LibpngDecode makes a new one at
// position 0 for each decode.
struct Reader {
  const std::vector<uint8_t>* file;
  size_t pos;
};
void ReadFn(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  std::memcpy(out, r->file->data() + r->pos, n);
  r->pos += n;
}

// The caller owns `pixels` and `rows`, so after the first iteration the resizes find the right
// size and allocate nothing.
void LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Reader reader{&file, 0};
  png_set_read_fn(png, &reader, ReadFn);
  png_read_info(png, info);
  // Must precede png_read_update_info, which fixes the row setup. It lets png_read_image run the
  // seven passes of an interlaced file itself.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Asked for after the update, so it describes the rows as they will be delivered: 2048 x 3 =
  // 6,144 bytes for rgb_2048, and 1,024 for palette_1024, whose indices are not expanded to
  // colours.
  size_t rowBytes = png_get_rowbytes(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  pixels.resize(rowBytes * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

struct Case {
  const char* name;
  int w, h, type, interlace;
};
// The index is the benchmark argument, so a new case also needs the array size in File, both
// DenseRange calls and the loop in PrintRatios changed. Entry 0 is the ordinary picture that
// zeros_8192 is compared with.
const Case kCases[] = {
    {"rgb_2048", 2048, 2048, 2, 0},
    {"rgba_2048_interlaced", 2048, 2048, 6, 1},
    {"palette_1024", 1024, 1024, 3, 0},
};

const std::vector<uint8_t>& File(int i) {
  static std::vector<uint8_t> files[3];
  // Empty means not made yet, as an encoded PNG always has bytes. BM_Ours and BM_Libpng call this
  // ahead of their loops, which keeps the encoding out of the timing.
  if (files[i].empty()) files[i] = MakeFile(kCases[i].w, kCases[i].h, kCases[i].type, kCases[i].interlace);
  return files[i];
}

const std::vector<uint8_t>& Zeros() {
  static const std::vector<uint8_t> file = MakeFile(8192, 8192, 2, 0, true);
  return file;
}

// Output bytes of one decode (the bitmap), by benchmark name.
std::map<std::string, double>& OutputBytes() {
  static std::map<std::string, double> bytes;
  return bytes;
}

// Stores the bitmap size under `name`, which must be the key PrintRatios uses. Stride times height
// counts the bytes as laid out in memory, with any row padding.
void DecodeOurs(benchmark::State& state, const std::vector<uint8_t>& file, const std::string& name) {
  double out = 0;
  for (auto _ : state) {
    PngImage img = PngImage::Decode(file.data(), file.size());
    out = static_cast<double>(img.Stride()) * img.Height();
    benchmark::DoNotOptimize(img.Pixels());
  }
  OutputBytes()[name] = out;
}

void BM_Ours(benchmark::State& state) {
  DecodeOurs(state, File(static_cast<int>(state.range(0))), "BM_Ours/" + std::to_string(state.range(0)));
  state.SetLabel(kCases[state.range(0)].name);
}

void BM_OursZeros(benchmark::State& state) {
  DecodeOurs(state, Zeros(), "BM_OursZeros");
  state.SetLabel("zeros_8192");
}

void BM_LibpngZeros(benchmark::State& state) {
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  for (auto _ : state) {
    LibpngDecode(Zeros(), pixels, rows);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel("zeros_8192");
}

void BM_Libpng(benchmark::State& state) {
  const auto& file = File(static_cast<int>(state.range(0)));
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  for (auto _ : state) {
    LibpngDecode(file, pixels, rows);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(kCases[state.range(0)].name);
}

BENCHMARK(BM_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// The fixed count becomes part of the reported name, as "/iterations:3". PrintRatios looks for
// that exact text, so both must change together.
BENCHMARK(BM_OursZeros)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibpngZeros)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      std::string name = r.benchmark_name();
      // This is time per iteration in the benchmark's unit. All are registered in milliseconds, so
      // the ratios need no conversion. If a name is reported again, the last run counts.
      times_[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (int i = 0; i < 3; ++i) {
      char ourName[32], refName[32];
      std::snprintf(ourName, sizeof ourName, "BM_Ours/%d", i);
      std::snprintf(refName, sizeof refName, "BM_Libpng/%d", i);
      auto ours = times_.find(ourName), ref = times_.find(refName);
      if (ours == times_.end() || ref == times_.end()) continue;
      std::printf("ratio %s ours/libpng %.2f\n", kCases[i].name, ours->second / ref->second);
    }
    auto zeros = times_.find("BM_OursZeros/iterations:3"), zerosRef = times_.find("BM_LibpngZeros/iterations:3");
    auto ordinary = times_.find("BM_Ours/0");
    if (zeros != times_.end() && zerosRef != times_.end())
      std::printf("ratio zeros_8192 ours/libpng %.2f\n", zeros->second / zerosRef->second);
    // These keys lack the iterations suffix because DecodeOurs was given the bare name. Looking up
    // an absent key inserts 0, which the test below turns into no output.
    const double zerosOut = OutputBytes()["BM_OursZeros"], ordinaryOut = OutputBytes()["BM_Ours/0"];
    // Dividing by output size makes the pictures comparable: 8192x8192 has 16 times the pixels of
    // 2048x2048, so at equal bytes per pixel 240 ms against 15 ms gives 1.00.
    if (zeros != times_.end() && ordinary != times_.end() && zerosOut > 0 && ordinaryOut > 0)
      std::printf("ratio zeros_8192 per output byte over rgb_2048 %.2f (budget <= 10)\n",
                  (zeros->second / zerosOut) / (ordinary->second / ordinaryOut));
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, which fills both the reporter's times and OutputBytes. The ratios are
  // only printed; the exit code is 0 whatever they are.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
