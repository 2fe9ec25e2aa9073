// Speed of the archive library against raw zlib and the Info-ZIP tools on
// one generated 96 MB corpus (text, structured binary, random). Compare the
// bytes-per-second of each pair in the same run:
//   Compress/Arc vs Compress/RawZlib6 and Compress/ZipTool (size counters too),
//   Extract/Arc vs Extract/RawInflate and Extract/UnzipTool,
//   Test/Arc vs Test/UnzipTool.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/inflate64.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "base/text.h"
#include "tests/archive/deflate64_streams.h"
#include "tests/archive/legacy_encoders.h"
#include "tests/archive/zip_builder.h"

namespace {

struct Corpus {
  std::string dir;
  std::vector<std::string> files;
  std::vector<std::string> data;  // the same bytes in memory
  int64_t total = 0;
  std::string ourZip, theirZip;
  std::vector<std::string> packed;  // raw deflate of each file, for inflate

  Corpus() {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/arcbenchXXXXXX";
    dir = mkdtemp(t.data());
    mkdir((dir + "/src").c_str(), 0755);
    uint32_t x = 12345;
    auto rnd = [&x] { return x = x * 1664525u + 1013904223u; };
    const char* words[] = {"registry", "uninstall", "backup", "the", "of", "program", "files", "restore",
                           "window",   "service",   "driver", "a",   "to", "value",   "key",   "folder"};
    for (int f = 0; f < 24; ++f) {
      std::string s;
      s.reserve(4 << 20);
      int kind = f % 3;
      while (s.size() < (4u << 20)) {
        if (kind == 0) {
          s += words[(rnd() >> 16) % 16];
          s += (rnd() >> 12) % 9 ? ' ' : '\n';
        } else if (kind == 1) {
          uint32_t v = rnd();
          uint32_t rec[4] = {static_cast<uint32_t>(s.size() / 16), v & 0xFF, 0x00400000u + (v >> 20), 0};
          s.append(reinterpret_cast<const char*>(rec), sizeof rec);
        } else {
          uint32_t v = rnd();
          s.append(reinterpret_cast<const char*>(&v), 4);
        }
      }
      s.resize(4 << 20);
      std::string path = dir + "/src/file" + std::to_string(f) + (kind == 0 ? ".txt" : kind == 1 ? ".dat" : ".bin");
      std::ofstream(path, std::ios::binary) << s;
      files.push_back(path);
      total += static_cast<int64_t>(s.size());
      data.push_back(std::move(s));
    }
    ourZip = dir + "/ours.zip";
    theirZip = dir + "/theirs.zip";
    for (const auto& d : data) packed.push_back(Deflate(d, 6));
    arc::TZip zip;
    zip.ArchiveFile = Utf8ToWide(ourZip);
    zip.FileSpec = {Utf8ToWide(dir + "/src")};
    zip.Compress();
    std::system(("cd '" + dir + "/src' && zip -q -6 -r '" + theirZip + "' .").c_str());
  }
  ~Corpus() { std::system(("rm -rf '" + dir + "'").c_str()); }

  static std::string Deflate(const std::string& in, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
  }
};

Corpus& C() {
  static Corpus c;
  return c;
}

int64_t FileSize(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void Compress_RawZlib6(benchmark::State& state) {
  Corpus& c = C();
  int64_t size = 0;
  for (auto _ : state) {
    size = 0;
    for (const auto& d : c.data) {
      uLong crc = crc32(0, reinterpret_cast<const Bytef*>(d.data()), static_cast<uInt>(d.size()));
      benchmark::DoNotOptimize(crc);
      size += static_cast<int64_t>(Corpus::Deflate(d, 6).size());
    }
  }
  state.SetBytesProcessed(state.iterations() * c.total);
  state.counters["packed_MB"] = static_cast<double>(size) / 1e6;
}

void Compress_Arc(benchmark::State& state) {
  Corpus& c = C();
  std::string out = c.dir + "/bench.zip";
  for (auto _ : state) {
    std::remove(out.c_str());
    arc::TZip zip;
    zip.ArchiveFile = Utf8ToWide(out);
    zip.FileSpec = {Utf8ToWide(c.dir + "/src")};
    if (zip.Compress() != 24) state.SkipWithError("compress failed");
  }
  state.SetBytesProcessed(state.iterations() * c.total);
  state.counters["packed_MB"] = static_cast<double>(FileSize(out)) / 1e6;
}

void Compress_ZipTool(benchmark::State& state) {
  Corpus& c = C();
  std::string out = c.dir + "/tool.zip";
  for (auto _ : state) {
    std::remove(out.c_str());
    std::system(("cd '" + c.dir + "/src' && zip -q -6 -r '" + out + "' .").c_str());
  }
  state.SetBytesProcessed(state.iterations() * c.total);
  state.counters["packed_MB"] = static_cast<double>(FileSize(out)) / 1e6;
}

void Extract_RawInflate(benchmark::State& state) {
  Corpus& c = C();
  std::vector<uint8_t> out(4 << 20);
  for (auto _ : state) {
    for (const auto& p : c.packed) {
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data()));
      z.avail_in = static_cast<uInt>(p.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
      benchmark::DoNotOptimize(crc32(0, out.data(), static_cast<uInt>(out.size())));
    }
  }
  state.SetBytesProcessed(state.iterations() * c.total);
}

void RunUnzip(benchmark::State& state, bool testOnly) {
  Corpus& c = C();
  for (auto _ : state) {
    arc::TUnZip u;
    u.ArchiveFile = Utf8ToWide(c.ourZip);
    u.SetExtractDir(Utf8ToWide(c.dir + "/outArc"));
    u.FileSpec = {L"*.*"};
    u.TestOnly = testOnly;
    if (u.ExtractFiles() != 24) state.SkipWithError("extract failed");
  }
  state.SetBytesProcessed(state.iterations() * c.total);
}
void Extract_Arc(benchmark::State& state) { RunUnzip(state, false); }
void Test_Arc(benchmark::State& state) { RunUnzip(state, true); }

void Extract_UnzipTool(benchmark::State& state) {
  Corpus& c = C();
  for (auto _ : state) std::system(("unzip -qq -o '" + c.ourZip + "' -d '" + c.dir + "/outTool'").c_str());
  state.SetBytesProcessed(state.iterations() * c.total);
}

void Test_UnzipTool(benchmark::State& state) {
  Corpus& c = C();
  for (auto _ : state) std::system(("unzip -tqq '" + c.ourZip + "'").c_str());
  state.SetBytesProcessed(state.iterations() * c.total);
}

// The periphery: encrypted deflate, and the old methods shrink and implode,
// each over the first 32 MiB of the corpus, tested here and by the tools.
struct LegacyCorpus {
  std::string encrypted, shrunk, imploded;
  int64_t total = 0;
  LegacyCorpus() {
    Corpus& c = C();
    const std::string dir = c.dir + "/legacy";
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/enc").c_str(), 0755);
    std::vector<arctest::RawEntry> shrink, implode;
    for (size_t f = 0; f < 8; ++f) {
      const std::string& d = c.data[f];
      total += static_cast<int64_t>(d.size());
      std::ofstream(dir + "/enc/f" + std::to_string(f), std::ios::binary) << d;
      arctest::RawEntry e;
      e.name = "f" + std::to_string(f);
      e.useCrcOverride = true;
      e.crcOverride = arc::Crc32(d.data(), d.size());
      e.usizeOverride = static_cast<uint32_t>(d.size());
      e.method = 1;
      e.data = arctest::Shrink(d);
      shrink.push_back(e);
      e.method = 6;
      e.flags = 0x06;
      e.data = arctest::Implode(d, 0x06);
      implode.push_back(std::move(e));
    }
    encrypted = dir + "/encrypted.zip";
    arc::TZip zip;
    zip.ArchiveFile = Utf8ToWide(encrypted);
    zip.FileSpec = {Utf8ToWide(dir + "/enc")};
    zip.Password = L"bench";
    zip.Compress();
    shrunk = dir + "/shrunk.zip";
    std::ofstream(shrunk, std::ios::binary) << arctest::BuildZip(shrink);
    imploded = dir + "/imploded.zip";
    std::ofstream(imploded, std::ios::binary) << arctest::BuildZip(implode);
  }
};

LegacyCorpus& L() {
  static LegacyCorpus l;
  return l;
}

void TestWithArc(benchmark::State& state, const std::string& archive) {
  for (auto _ : state) {
    arc::TUnZip u;
    u.ArchiveFile = Utf8ToWide(archive);
    u.FileSpec = {L"*.*"};
    u.TestOnly = true;
    u.Password = L"bench";
    if (u.ExtractFiles() != 8) state.SkipWithError("test failed");
  }
  state.SetBytesProcessed(state.iterations() * L().total);
}
void TestWithTool(benchmark::State& state, const std::string& command) {
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("the tool's test failed");
  state.SetBytesProcessed(state.iterations() * L().total);
}
void Test_EncryptedArc(benchmark::State& state) { TestWithArc(state, L().encrypted); }
void Test_EncryptedUnzipTool(benchmark::State& state) {
  TestWithTool(state, "unzip -tqq -P bench '" + L().encrypted + "'");
}
void Test_ShrunkArc(benchmark::State& state) { TestWithArc(state, L().shrunk); }
void Test_Shrunk7z(benchmark::State& state) { TestWithTool(state, "7z t '" + L().shrunk + "' > /dev/null"); }
void Test_ImplodedArc(benchmark::State& state) { TestWithArc(state, L().imploded); }
void Test_Imploded7z(benchmark::State& state) { TestWithTool(state, "7z t '" + L().imploded + "' > /dev/null"); }

BENCHMARK(Test_EncryptedArc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_EncryptedUnzipTool)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_ShrunkArc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_Shrunk7z)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_ImplodedArc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_Imploded7z)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK(Compress_RawZlib6)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Compress_Arc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Compress_ZipTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Extract_RawInflate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Extract_Arc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Extract_UnzipTool)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_Arc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_UnzipTool)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

// ---- Deflate64 (method 9) decoder: its slowest inputs against ordinary text ----
// Each case is decoded in turn with ordinary text (zlib's deflate of words,
// also valid method-9 data: it holds no 258-byte copy) in the same loop, so
// whatever else the machine does weighs on both alike. Counters:
//   in_ns_per_byte  the case's time per input byte
//   x_text          that over the text's time per input byte (bound: 10)
//   x_text_out      the same per output byte (for copies: the output costs)
//   x_zlib          where zlib reads the input too: our time over zlib's
namespace inflate64_bench {

using Clock = std::chrono::steady_clock;

// Output bytes, or -1 when the decoding failed.
int64_t Ours(const std::vector<uint8_t>& in) {
  arc::TInflate64 d;
  d.output = [](const uint8_t* p, size_t) {
    benchmark::DoNotOptimize(p);
    return true;
  };
  return d.Run(in.data(), in.size()) == arc::kInflateOk ? d.bytesProduced : -1;
}

int64_t Zlib(const std::vector<uint8_t>& in) {
  static uint8_t out[65536];
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int ret = Z_OK;
  int64_t total = 0;
  while (ret == Z_OK) {
    z.next_out = out;
    z.avail_out = sizeof out;
    ret = inflate(&z, Z_NO_FLUSH);
    total += static_cast<int64_t>(sizeof out - z.avail_out);
  }
  inflateEnd(&z);
  return ret == Z_STREAM_END ? total : -1;
}

const std::vector<uint8_t>& Text() {
  static const std::vector<uint8_t> packed = [] {
    const char* words[] = {"registry", "uninstall", "backup", "the", "of", "program", "files", "restore",
                           "window",   "service",   "driver", "a",   "to", "value",   "key",   "folder"};
    std::string text;
    uint32_t x = 4242;
    while (text.size() < (2u << 20)) {
      x = x * 1664525u + 1013904223u;
      text += words[(x >> 16) % 16];
      text += (x >> 12) % 9 ? ' ' : '\n';
    }
    const std::string z = Corpus::Deflate(text, 6);
    return std::vector<uint8_t>(z.begin(), z.end());
  }();
  return packed;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Measure(benchmark::State& state, const std::vector<uint8_t>& in, bool withZlib) {
  const std::vector<uint8_t>& text = Text();
  double caseSec = 0, textSec = 0, zlibSec = 0;
  int64_t caseOut = 0, textOut = 0, zlibOut = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    caseOut = Ours(in);
    const auto t1 = Clock::now();
    textOut = Ours(text);
    const auto t2 = Clock::now();
    if (withZlib) zlibOut = Zlib(in);
    const auto t3 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    caseSec += Seconds(t0, t1);
    textSec += Seconds(t1, t2);
    zlibSec += Seconds(t2, t3);
  }
  if (caseOut < 0 || textOut <= 0 || (withZlib && zlibOut != caseOut)) {
    state.SkipWithError("a stream did not decode");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double caseNs = caseSec * 1e9 / (n * static_cast<double>(in.size()));
  const double textNs = textSec * 1e9 / (n * static_cast<double>(text.size()));
  state.counters["in_ns_per_byte"] = caseNs;
  state.counters["x_text"] = caseNs / textNs;
  if (caseOut > 0) state.counters["x_text_out"] = (caseSec / static_cast<double>(caseOut)) / (textSec / static_cast<double>(textOut));
  if (withZlib) state.counters["x_zlib"] = caseSec / zlibSec;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

constexpr size_t kInput = 1 << 20;

void Inflate64_Text(benchmark::State& state) { Measure(state, Text(), true); }
void Inflate64_EmptyFixedBlocks(benchmark::State& state) { Measure(state, arctest::EmptyFixedBlocks(kInput).stream, true); }
void Inflate64_EmptyDynamicBlocks(benchmark::State& state) { Measure(state, arctest::EmptyDynamicBlocks(kInput).stream, false); }
void Inflate64_EmptyBlocksOf15BitCodes(benchmark::State& state) { Measure(state, arctest::LongestCodeBlocks(kInput).stream, false); }
void Inflate64_15BitCodes(benchmark::State& state) { Measure(state, arctest::LongestCodeSymbols(kInput).stream, false); }
void Inflate64_Copies258Fixed(benchmark::State& state) { Measure(state, arctest::Copies258Fixed(kInput / 4).stream, false); }
void Inflate64_Copies258Dynamic(benchmark::State& state) { Measure(state, arctest::Copies258Dynamic(kInput / 8).stream, false); }
void Inflate64_Copies258From3Back(benchmark::State& state) { Measure(state, arctest::Copies258Dynamic(kInput / 8, 3).stream, false); }
void Inflate64_Copies65538(benchmark::State& state) { Measure(state, arctest::LongestCopies(kInput / 512).stream, false); }

BENCHMARK(Inflate64_Text)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_EmptyFixedBlocks)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_EmptyDynamicBlocks)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_EmptyBlocksOf15BitCodes)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_15BitCodes)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_Copies258Fixed)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_Copies258Dynamic)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_Copies258From3Back)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(Inflate64_Copies65538)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace inflate64_bench
// ---- end of the deflate64 block ----

BENCHMARK_MAIN();
