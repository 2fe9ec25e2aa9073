// Speed of the archive library against raw zlib and the Info-ZIP tools on
// one generated 96 MB corpus (text, structured binary, random). Compare the
// bytes-per-second of each pair in the same run:
//   Compress/Arc (1 and 8 threads) vs Compress/RawZlib6, Compress/ZipTool and
//   Compress/7zZipMt8 (size counters too),
//   Extract/Arc vs Extract/RawInflate and Extract/UnzipTool,
//   Test/Arc vs Test/UnzipTool,
//   List/Arc vs List/UnzipTool (100,000 entries, the arc driver as a process),
//   and, on a folder of real files named by ARC_BENCH_FOLDER,
//   CompressFolder/Arc vs CompressFolder/7zZipMt8 and CompressFolder/ZipTool.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "archive/crc.h"
#include "archive/explode.h"
#include "archive/inflate64.h"
#include "archive/unreduce.h"
#include "archive/unshrink.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "base/text.h"
#include "tests/archive/deflate64_streams.h"
#include "tests/archive/legacy_encoders.h"
#include "tests/archive/zip_builder.h"
using namespace base;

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
    for (int f = 0; f < 24; ++f) {
      const int kind = f % 3;
      std::string s = File(kind, 4 << 20, x);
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

  // One file of the corpus: words (0), small binary records (1) or random
  // bytes (2), drawn from the generator state `x`.
  static std::string File(int kind, size_t size, uint32_t& x) {
    auto rnd = [&x] { return x = x * 1664525u + 1013904223u; };
    static const char* const words[] = {"registry", "uninstall", "backup", "the", "of", "program", "files", "restore",
                                        "window",   "service",   "driver", "a",   "to", "value",   "key",   "folder"};
    std::string s;
    s.reserve(size + 16);
    while (s.size() < size) {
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
    s.resize(size);
    return s;
  }

  static std::string Deflate(const std::string& in, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.erase(static_cast<size_t>(z.total_out));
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
    zip.Threads = static_cast<int>(state.range(0));
    if (zip.Compress() != 24) state.SkipWithError("compress failed");
  }
  state.SetBytesProcessed(state.iterations() * c.total);
  state.counters["packed_MB"] = static_cast<double>(FileSize(out)) / 1e6;
}

// The multi-threaded reference: 7z's own ZIP writer on eight threads.
void Compress_7zZipMt8(benchmark::State& state) {
  Corpus& c = C();
  std::string out = c.dir + "/7z.zip";
  for (auto _ : state) {
    std::remove(out.c_str());
    std::system(("cd '" + c.dir + "/src' && 7z a -tzip -mx5 -mmt8 '" + out + "' . > /dev/null").c_str());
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

// The same on a folder of real files named by ARC_BENCH_FOLDER (see
// bench/arc_create_speed.sh, which copies one from the machine's own
// documentation, pictures and libraries): CompressFolder/Arc (1 and 8
// threads) vs CompressFolder/7zZipMt8 and CompressFolder/ZipTool.
struct FolderCorpus {
  std::string src, dir;
  int files = 0;
  int64_t total = 0;
  FolderCorpus() {
    const char* folder = getenv("ARC_BENCH_FOLDER");
    if (!folder || !*folder) return;
    src = folder;
    for (const auto& e : std::filesystem::recursive_directory_iterator(src)) {
      if (!e.is_regular_file() || e.is_symlink()) continue;
      ++files;
      total += static_cast<int64_t>(e.file_size());
    }
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/arcfolderXXXXXX";
    dir = mkdtemp(t.data());
  }
  ~FolderCorpus() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

FolderCorpus* F(benchmark::State& state) {
  static FolderCorpus c;
  if (c.src.empty()) {
    state.SkipWithError("ARC_BENCH_FOLDER names no folder");
    return nullptr;
  }
  return &c;
}

void CompressFolder_Arc(benchmark::State& state) {
  FolderCorpus* c = F(state);
  if (!c) return;
  const std::string out = c->dir + "/bench.zip";
  for (auto _ : state) {
    std::remove(out.c_str());
    arc::TZip zip;
    zip.ArchiveFile = Utf8ToWide(out);
    zip.FileSpec = {Utf8ToWide(c->src)};
    zip.Threads = static_cast<int>(state.range(0));
    if (zip.Compress() != c->files) state.SkipWithError("compress failed");
  }
  state.SetBytesProcessed(state.iterations() * c->total);
  state.counters["packed_MB"] = static_cast<double>(FileSize(out)) / 1e6;
}

void FolderWithTool(benchmark::State& state, const std::string& command) {
  FolderCorpus* c = F(state);
  if (!c) return;
  const std::string out = c->dir + "/tool.zip";
  for (auto _ : state) {
    std::remove(out.c_str());
    if (std::system(("cd '" + c->src + "' && " + command + " '" + out + "' . > /dev/null").c_str()) != 0)
      state.SkipWithError("the tool failed");
  }
  state.SetBytesProcessed(state.iterations() * c->total);
  state.counters["packed_MB"] = static_cast<double>(FileSize(out)) / 1e6;
}
void CompressFolder_7zZipMt8(benchmark::State& state) { FolderWithTool(state, "7z a -tzip -mx5 -mmt8"); }
void CompressFolder_ZipTool(benchmark::State& state) { FolderWithTool(state, "zip -q -6 -r"); }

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

// Listing an archive of 100,000 small entries: the arc driver against
// `unzip -l`, both as processes writing to /dev/null (List/Arc vs
// List/UnzipTool in the same run).
struct ListCorpus {
  std::string dir, archive, arcTool;

  ListCorpus() {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/arclistXXXXXX";
    dir = mkdtemp(t.data());
    archive = dir + "/many.zip";
    std::vector<arctest::RawEntry> entries(100000);
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].name = "folder" + std::to_string(i / 1000) + "/sub/file" + std::to_string(i) + ".txt";
      entries[i].data = std::string(i % 50, 'x');
    }
    std::ofstream(archive, std::ios::binary) << arctest::BuildZip(entries);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    arcTool = exe.substr(0, exe.rfind('/') + 1) + "arc";
  }
  ~ListCorpus() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

ListCorpus& LC() {
  static ListCorpus c;
  return c;
}

void List_Arc(benchmark::State& state) {
  ListCorpus& c = LC();
  for (auto _ : state)
    if (std::system(("'" + c.arcTool + "' list '" + c.archive + "' > /dev/null").c_str()) != 0)
      state.SkipWithError("arc list failed (is the arc driver built beside the benchmark?)");
}

void List_UnzipTool(benchmark::State& state) {
  ListCorpus& c = LC();
  for (auto _ : state) std::system(("unzip -l '" + c.archive + "' > /dev/null").c_str());
}

BENCHMARK(List_Arc)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(List_UnzipTool)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

BENCHMARK(Test_EncryptedArc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_EncryptedUnzipTool)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_ShrunkArc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_Shrunk7z)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_ImplodedArc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Test_Imploded7z)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK(Compress_RawZlib6)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Compress_Arc)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Compress_7zZipMt8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Compress_ZipTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CompressFolder_Arc)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CompressFolder_7zZipMt8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CompressFolder_ZipTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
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
  if (caseOut > 0)
    state.counters["x_text_out"] = (caseSec / static_cast<double>(caseOut)) / (textSec / static_cast<double>(textOut));
  if (withZlib) state.counters["x_zlib"] = caseSec / zlibSec;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

constexpr size_t kInput = 1 << 20;

void Inflate64_Text(benchmark::State& state) { Measure(state, Text(), true); }
void Inflate64_EmptyFixedBlocks(benchmark::State& state) {
  Measure(state, arctest::EmptyFixedBlocks(kInput).stream, true);
}
void Inflate64_EmptyDynamicBlocks(benchmark::State& state) {
  Measure(state, arctest::EmptyDynamicBlocks(kInput).stream, false);
}
void Inflate64_EmptyBlocksOf15BitCodes(benchmark::State& state) {
  Measure(state, arctest::LongestCodeBlocks(kInput).stream, false);
}
void Inflate64_15BitCodes(benchmark::State& state) {
  Measure(state, arctest::LongestCodeSymbols(kInput).stream, false);
}
void Inflate64_Copies258Fixed(benchmark::State& state) {
  Measure(state, arctest::Copies258Fixed(kInput / 4).stream, false);
}
void Inflate64_Copies258Dynamic(benchmark::State& state) {
  Measure(state, arctest::Copies258Dynamic(kInput / 8).stream, false);
}
void Inflate64_Copies258From3Back(benchmark::State& state) {
  Measure(state, arctest::Copies258Dynamic(kInput / 8, 3).stream, false);
}
void Inflate64_Copies65538(benchmark::State& state) {
  Measure(state, arctest::LongestCopies(kInput / 512).stream, false);
}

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

// ---- The old methods' decoders: their slowest inputs beside ordinary data ----
// Each decoder runs its worst-shaped inputs and, in the same loop, its
// ordinary case: 1 MiB of the corpus's words and 1 MiB of its binary
// records through the test encoders. Throughput (bytes_per_second) is per
// input byte. Counters:
//   in_ns_per_byte  the case's time per input byte
//   x_ordinary      that over the ordinary case's time per input byte (bound: ~10)
//   x_ordinary_out  the same per output byte
namespace legacy_bench {

using Clock = std::chrono::steady_clock;

struct TCase {
  std::string packed;
  int64_t unpacked = 0;
  int method = 0;        // 1 shrink, 2-5 reduce, 6 implode
  uint16_t flags = 0;    // implode: 0x02 8 KiB window, 0x04 literal tree
  bool checked = false;  // the output's CRC-32 is known
  uint32_t crc = 0;
};

// The CRC-32 of what the case decodes to; 1 when the decoding failed.
uint32_t DecodedCrc(const TCase& c) {
  uint32_t reg = 0xFFFFFFFFu;
  auto sink = [&reg](const uint8_t* p, size_t n) {
    reg = arc::Crc32Update(reg, p, n);
    return true;
  };
  const auto* in = reinterpret_cast<const uint8_t*>(c.packed.data());
  int r = -1;
  if (c.method == 1) {
    arc::TUnshrink d;
    d.output = sink;
    r = d.Run(in, c.packed.size(), c.unpacked);
  } else if (c.method >= 2 && c.method <= 5) {
    arc::TUnreduce d;
    d.output = sink;
    r = d.Run(in, c.packed.size(), c.unpacked, c.method - 1);
  } else {
    arc::TExplode d;
    d.output = sink;
    r = d.Run(in, c.packed.size(), c.unpacked, c.flags);
  }
  return r == 0 ? reg ^ 0xFFFFFFFFu : 1u;
}

// Output bytes, or -1 when the decoding failed.
int64_t Decode(const TCase& c) {
  auto sink = [](const uint8_t* p, size_t) {
    benchmark::DoNotOptimize(p);
    return true;
  };
  const auto* in = reinterpret_cast<const uint8_t*>(c.packed.data());
  int r = -1;
  int64_t produced = 0;
  if (c.method == 1) {
    arc::TUnshrink d;
    d.output = sink;
    r = d.Run(in, c.packed.size(), c.unpacked);
    produced = d.bytesProduced;
  } else if (c.method >= 2 && c.method <= 5) {
    arc::TUnreduce d;
    d.output = sink;
    r = d.Run(in, c.packed.size(), c.unpacked, c.method - 1);
    produced = d.bytesProduced;
  } else if (c.method == 6) {
    arc::TExplode d;
    d.output = sink;
    r = d.Run(in, c.packed.size(), c.unpacked, c.flags);
    produced = d.bytesProduced;
  }
  return r == 0 && produced == c.unpacked ? produced : -1;
}

using arctest::TBitWriter;

const std::string& OrdinaryData() {
  static const std::string data = [] {
    uint32_t x = 777;
    return Corpus::File(0, 1 << 20, x) + Corpus::File(1, 1 << 20, x);
  }();
  return data;
}

TCase Ordinary(int method, uint16_t flags = 0) {
  const std::string& d = OrdinaryData();
  TCase c;
  c.unpacked = static_cast<int64_t>(d.size());
  c.method = method;
  c.flags = flags;
  c.packed = method == 1   ? arctest::Shrink(d)
             : method == 6 ? arctest::Implode(d, flags)
                           : arctest::Reduce(d, method - 1);
  c.checked = true;
  c.crc = arc::Crc32(d.data(), d.size());
  return c;
}

void Measure(benchmark::State& state, const TCase& worst, const TCase& ordinary) {
  for (const TCase* c : {&worst, &ordinary})
    if (c->checked && DecodedCrc(*c) != c->crc) {
      state.SkipWithError("a stream decoded to the wrong bytes");
      return;
    }
  double worstSec = 0, ordinarySec = 0;
  int64_t worstOut = 0, ordinaryOut = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    worstOut = Decode(worst);
    const auto t1 = Clock::now();
    ordinaryOut = Decode(ordinary);
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(a);
    worstSec += a;
    ordinarySec += std::chrono::duration<double>(t2 - t1).count();
  }
  if (worstOut < 0 || ordinaryOut <= 0) {
    state.SkipWithError("a stream did not decode");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double worstNs = worstSec * 1e9 / (n * static_cast<double>(worst.packed.size()));
  const double ordinaryNs = ordinarySec * 1e9 / (n * static_cast<double>(ordinary.packed.size()));
  state.counters["in_ns_per_byte"] = worstNs;
  state.counters["x_ordinary"] = worstNs / ordinaryNs;
  state.counters["x_ordinary_out"] =
      (worstSec / static_cast<double>(worstOut)) / (ordinarySec / static_cast<double>(ordinaryOut));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(worst.packed.size()));
}

// ---- shrink ----

// Partial clears back to back: each frees every childless code, so each
// looks at the whole table, for 18 bits of input. One literal between runs
// of them keeps the output going.
TCase ShrinkClearsOnly(size_t inputBytes) {
  TCase c;
  c.method = 1;
  TBitWriter w;
  while (w.Bytes().size() < inputBytes) {
    w.Put('a', 9);
    ++c.unpacked;
    for (int k = 0; k < 15; ++k) {
      w.Put(256, 9);
      w.Put(2, 9);
    }
  }
  w.Put('a', 9);
  ++c.unpacked;
  c.packed = w.Bytes();
  return c;
}

// One byte repeated: every code is the one not yet defined (KwKwK), each
// string one longer than the last, until the table is full and every code
// stands for the longest string it can hold.
TCase ShrinkLongestChains(size_t outputBytes) {
  TCase c;
  c.method = 1;
  const std::string data(outputBytes, 'a');
  c.unpacked = static_cast<int64_t>(outputBytes);
  c.packed = arctest::Shrink(data);
  c.checked = true;
  c.crc = arc::Crc32(data.data(), data.size());
  return c;
}

TCase ShrinkClearEvery3Codes() {
  TCase c = Ordinary(1);
  c.packed = arctest::Shrink(OrdinaryData(), 3);
  return c;
}

const TCase& UnshrinkOrdinary() {
  static const TCase c = Ordinary(1);
  return c;
}

void Unshrink_Ordinary(benchmark::State& state) { Measure(state, UnshrinkOrdinary(), UnshrinkOrdinary()); }
void Unshrink_ClearEvery3Codes(benchmark::State& state) {
  static const TCase c = ShrinkClearEvery3Codes();
  Measure(state, c, UnshrinkOrdinary());
}
void Unshrink_ClearsOnly(benchmark::State& state) {
  static const TCase c = ShrinkClearsOnly(64 << 10);
  Measure(state, c, UnshrinkOrdinary());
}
void Unshrink_LongestChains(benchmark::State& state) {
  static const TCase c = ShrinkLongestChains(16 << 20);
  Measure(state, c, UnshrinkOrdinary());
}

// ---- reduce (factor 4) ----

// The follower sets in front of the data, 255 down to 0.
void PutFollowerSets(TBitWriter& w, const std::vector<std::vector<uint8_t>>& sets) {
  for (int b = 255; b >= 0; --b) {
    w.Put(static_cast<uint32_t>(sets[static_cast<size_t>(b)].size()), 6);
    for (uint8_t f : sets[static_cast<size_t>(b)]) w.Put(f, 8);
  }
}

// Every byte with a full set of 32 followers, every byte taken from its
// predecessor's set (6 bits each), none of them the marker 144.
TCase ReduceFollowerSets32(size_t outputBytes) {
  TCase c;
  c.method = 5;
  c.unpacked = static_cast<int64_t>(outputBytes);
  std::vector<std::vector<uint8_t>> sets(256);
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 32; ++k) {
      uint8_t f = static_cast<uint8_t>(b * 7 + k * 8 + 1);
      if (f == 144) f = 145;
      sets[static_cast<size_t>(b)].push_back(f);
    }
  TBitWriter w;
  PutFollowerSets(w, sets);
  uint32_t x = 99;
  uint8_t last = 0;
  for (size_t i = 0; i < outputBytes; ++i) {
    x = x * 1664525u + 1013904223u;
    const uint32_t k = (x >> 20) & 31;
    w.Put(0, 1);
    w.Put(k, 5);
    last = sets[last][k];
  }
  c.packed = w.Bytes();
  return c;
}

// Sets of one follower each, so every byte costs two bits: the most bytes
// per input byte without copies.
TCase ReduceTwoBitBytes(size_t outputBytes) {
  TCase c;
  c.method = 5;
  c.unpacked = static_cast<int64_t>(outputBytes);
  std::vector<std::vector<uint8_t>> sets(256);
  for (int b = 0; b < 256; ++b) sets[static_cast<size_t>(b)] = {static_cast<uint8_t>(b == 143 ? 145 : b + 1)};
  TBitWriter w;
  PutFollowerSets(w, sets);
  for (size_t i = 0; i < outputBytes; ++i) {
    w.Put(0, 1);
    w.Put(0, 1);
  }
  c.packed = w.Bytes();
  return c;
}

// The longest copy (273 bytes, 4,096 back) in 15 bits, over and over: the
// marker as a literal after 0xFF, then 0xFF three times from one-byte sets.
TCase ReduceLongestCopies(size_t copies) {
  TCase c;
  c.method = 5;
  std::vector<std::vector<uint8_t>> sets(256);
  sets[144] = {0xFF};
  sets[0xFF] = {0xFF};
  TBitWriter w;
  PutFollowerSets(w, sets);
  w.Put(0xFF, 8);  // after 0, whose set is empty: 8 bits
  ++c.unpacked;
  for (size_t i = 0; i < copies; ++i) {
    w.Put(1, 1);
    w.Put(144, 8);
    for (int k = 0; k < 3; ++k) {
      w.Put(0, 1);
      w.Put(0, 1);
    }
    c.unpacked += 273;
  }
  c.packed = w.Bytes();
  return c;
}

const TCase& UnreduceOrdinary() {
  static const TCase c = Ordinary(5);
  return c;
}

void Unreduce_Ordinary(benchmark::State& state) { Measure(state, UnreduceOrdinary(), UnreduceOrdinary()); }
void Unreduce_FollowerSets32(benchmark::State& state) {
  static const TCase c = ReduceFollowerSets32(2 << 20);
  Measure(state, c, UnreduceOrdinary());
}
void Unreduce_TwoBitBytes(benchmark::State& state) {
  static const TCase c = ReduceTwoBitBytes(4 << 20);
  Measure(state, c, UnreduceOrdinary());
}
void Unreduce_LongestCopies(benchmark::State& state) {
  static const TCase c = ReduceLongestCopies(16 << 10);
  Measure(state, c, UnreduceOrdinary());
}

// ---- implode ----

// Symbol 0 with a 1-bit code, the other `size` - 1 (size 2^k) sharing the
// other half of the code space: one at k bits, the rest at k + 1.
std::vector<int> OneShortCode(int size) {
  int k = 0;
  while ((1 << k) < size) ++k;
  std::vector<int> len(static_cast<size_t>(size), k + 1);
  len[0] = 1;
  len[1] = k;
  return len;
}

// 256 literal codes, 240 of them 16 bits long (symbols 16 to 255): symbols
// 0-7 take 1 to 8 bits, 8-15 take 15 bits.
std::vector<int> MostlySixteenBitCodes() {
  std::vector<int> len(256, 16);
  for (int s = 0; s < 8; ++s) len[static_cast<size_t>(s)] = s + 1;
  for (int s = 8; s < 16; ++s) len[static_cast<size_t>(s)] = 15;
  return len;
}

// Three trees, 8 KiB window, nothing but the shortest matches (3 bytes)
// with 1-bit distance and length codes: 10 bits a match.
TCase ImplodeShortestMatches(size_t matches) {
  TCase c;
  c.method = 6;
  c.flags = 0x06;
  const std::vector<int> lit = OneShortCode(256), lenTree = OneShortCode(64), dist = OneShortCode(64);
  TBitWriter w;
  arctest::PutTree(w, lit);
  arctest::PutTree(w, lenTree);
  arctest::PutTree(w, dist);
  const arctest::TCodes lenCodes = arctest::Canonical(lenTree), distCodes = arctest::Canonical(dist);
  for (size_t i = 0; i < matches; ++i) {
    w.Put(0, 1);
    w.Put(static_cast<uint32_t>(i * 37) & 0x7F, 7);
    arctest::PutCode(w, distCodes, 0);
    arctest::PutCode(w, lenCodes, 0);
    c.unpacked += 3;
  }
  c.packed = w.Bytes();
  return c;
}

// Three trees, literals only, each with a 16-bit code: the most decoding
// steps per output byte.
TCase ImplodeLongestLiteralCodes(size_t literals) {
  TCase c;
  c.method = 6;
  c.flags = 0x06;
  const std::vector<int> lit = MostlySixteenBitCodes(), lenTree = OneShortCode(64), dist = OneShortCode(64);
  TBitWriter w;
  arctest::PutTree(w, lit);
  arctest::PutTree(w, lenTree);
  arctest::PutTree(w, dist);
  const arctest::TCodes litCodes = arctest::Canonical(lit);
  for (size_t i = 0; i < literals; ++i) {
    w.Put(1, 1);
    arctest::PutCode(w, litCodes, 16 + static_cast<int>((i * 101) % 240));
    ++c.unpacked;
  }
  c.packed = w.Bytes();
  return c;
}

const TCase& ExplodeOrdinary() {
  static const TCase c = Ordinary(6, 0x06);
  return c;
}

void Explode_Ordinary(benchmark::State& state) { Measure(state, ExplodeOrdinary(), ExplodeOrdinary()); }
void Explode_ShortestMatches8K3Trees(benchmark::State& state) {
  static const TCase c = ImplodeShortestMatches(1 << 20);
  Measure(state, c, ExplodeOrdinary());
}
void Explode_LongestLiteralCodes(benchmark::State& state) {
  static const TCase c = ImplodeLongestLiteralCodes(1 << 20);
  Measure(state, c, ExplodeOrdinary());
}

BENCHMARK(Unshrink_Ordinary)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Unshrink_ClearEvery3Codes)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Unshrink_ClearsOnly)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Unshrink_LongestChains)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Unreduce_Ordinary)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Unreduce_FollowerSets32)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Unreduce_TwoBitBytes)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Unreduce_LongestCopies)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Explode_Ordinary)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Explode_ShortestMatches8K3Trees)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(Explode_LongestLiteralCodes)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace legacy_bench

BENCHMARK_MAIN();
