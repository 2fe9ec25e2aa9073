// Digest speed, measured against the references in the same run:
//   MD5 of a 1 MiB buffer            >= 0.75 x OpenSSL EVP MD5
//   FileMD5Hex of a cached 64 MiB file >= 0.85 x our in-memory MD5
//   BufferCRC32 of a 1 MiB buffer    >= 0.95 x zlib crc32()
//   FileCRC32Of of a cached 64 MiB file >= 0.6 x our in-memory CRC-32 (the
//     copy out of the page cache costs about half what the CRC does)
//   FileCRC32Of of 500 cached 16 KiB files through one reused buffer
//     >= 1.0 x the same with a fresh 1 MiB buffer per file
// `--check` runs the benchmarks and exits 1 when a ratio is missed.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <openssl/evp.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "base/text.h"
#include "shell/digest/crc32.h"
#include "shell/digest/file_digest.h"
#include "shell/digest/md5.h"
using namespace base;
using namespace shell;

namespace {

// The first call fills 1 MiB and later calls return the same vector. The in-memory benchmarks take
// the reference ahead of their timing loop, so the filling is not timed. The fixed seed gives
// every run the same bytes.
const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(1 << 20);
    std::mt19937 rng(5);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

// Made on first use and kept until main removes it. The process id in the name keeps concurrent
// runs apart. When the file can't be opened nothing is written, and the path is returned all the
// same.
const std::string& BigFile() {
  static const std::string path = [] {
    std::string p = "/tmp/tw_digest_bench_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(p.c_str(), "wb");
    for (int i = 0; f && i < 64; ++i) std::fwrite(Buffer().data(), 1, Buffer().size(), f);
    if (f) std::fclose(f);
    FileMD5Hex(Utf8ToWide(p));  // into the page cache
    return p;
  }();
  return path;
}

void BM_MD5_Ours(benchmark::State& state) {
  const auto& d = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(BufferMD5Hex(d.data(), d.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_MD5_OpenSSL(benchmark::State& state) {
  const auto& d = Buffer();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char out[16];
  unsigned int len = 0;
  for (auto _ : state) {
    // The context is allocated once, outside the timing. Initialising it again in each iteration
    // starts a new digest, which a finalised context needs before it can take more data.
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, d.data(), d.size());
    EVP_DigestFinal_ex(ctx, out, &len);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_FileMD5_64MiB(benchmark::State& state) {
  const std::wstring path = Utf8ToWide(BigFile());
  for (auto _ : state) benchmark::DoNotOptimize(FileMD5Hex(path));
  // The 64 has to match the number of 1 MiB writes in BigFile: 64 x 1,048,576 = 67,108,864 bytes
  // an iteration. A mismatch would scale the reported throughput, and with it the ratio main
  // checks.
  state.SetBytesProcessed(int64_t(state.iterations()) * 64 * int64_t(Buffer().size()));
}

void BM_FileCRC32_64MiB(benchmark::State& state) {
  const std::wstring path = Utf8ToWide(BigFile());
  std::vector<uint8_t> buffer;
  for (auto _ : state) benchmark::DoNotOptimize(FileCRC32Of(path, buffer));
  state.SetBytesProcessed(int64_t(state.iterations()) * 64 * int64_t(Buffer().size()));
}

constexpr int kSmallFiles = 500;
constexpr size_t kSmallFileSize = 16 << 10;
// Set once SmallFiles has run. RemoveSmallFiles tests it first, because asking SmallFiles() for
// the paths would create the files when no benchmark had used them.
bool smallFilesMade = false;

const std::vector<std::wstring>& SmallFiles() {
  static const std::vector<std::wstring> paths = [] {
    std::vector<std::wstring> p;
    const std::string folder = "/tmp/tw_digest_bench_small_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    for (int i = 0; i < kSmallFiles; ++i) {
      const std::string name = folder + "/" + std::to_string(i);
      FILE* f = std::fopen(name.c_str(), "wb");
      if (f) {
        // Starting one byte later for each file gives them different contents from one buffer. The
        // last file reads bytes 499 to 16,882, well inside the 1 MiB.
        std::fwrite(Buffer().data() + i, 1, kSmallFileSize, f);
        std::fclose(f);
      }
      p.push_back(Utf8ToWide(name));
    }
    smallFilesMade = true;
    return p;
  }();
  return paths;
}

void RemoveSmallFiles() {
  if (!smallFilesMade) return;
  // The files go first, since rmdir removes only an empty folder. The folder name is built a
  // second time below and has to stay the same as in SmallFiles.
  for (const auto& p : SmallFiles()) std::remove(WideToUtf8(p).c_str());
  const std::string folder = "/tmp/tw_digest_bench_small_" + std::to_string(getpid());
  rmdir(folder.c_str());
}

// `reused`: one buffer for every file, as the callers that read many hold
// it; otherwise a fresh 1 MiB buffer per file.
void SmallFilesCrc(benchmark::State& state, bool reused) {
  const auto& paths = SmallFiles();
  std::vector<uint8_t> shared;
  // One iteration covers all 500 files, 500 x 16,384 = 8,192,000 bytes, which is what
  // SetBytesProcessed multiplies by the iteration count.
  for (auto _ : state) {
    for (const auto& p : paths) {
      if (reused) {
        benchmark::DoNotOptimize(FileCRC32Of(p, shared));
      } else {
        // Constructing the vector is part of what is timed: it allocates and zero-fills 1 MiB, 64
        // times the size of the file about to be read.
        std::vector<uint8_t> fresh(1 << 20);
        benchmark::DoNotOptimize(FileCRC32Of(p, fresh));
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSmallFiles * int64_t(kSmallFileSize));
}
void BM_FileCRC32_SmallReused(benchmark::State& state) { SmallFilesCrc(state, true); }
void BM_FileCRC32_SmallFresh1MiB(benchmark::State& state) { SmallFilesCrc(state, false); }

void BM_CRC32_Ours(benchmark::State& state) {
  const auto& d = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(BufferCRC32(d.data(), d.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_CRC32_Zlib(benchmark::State& state) {
  const auto& d = Buffer();
  // 0 is the value a new zlib CRC starts from. The cast is there because crc32 takes its length as
  // uInt, which holds 1 MiB without loss.
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, d.data(), static_cast<uInt>(d.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

BENCHMARK(BM_MD5_Ours)->MinTime(0.5)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_MD5_OpenSSL)->MinTime(0.5)->Repetitions(3)->UseRealTime();
// An iteration here handles 64 times the bytes of an in-memory one, so the longer minimum time
// leaves room for more iterations in each repetition.
BENCHMARK(BM_FileMD5_64MiB)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_FileCRC32_64MiB)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_FileCRC32_SmallReused)->MinTime(0.5)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_FileCRC32_SmallFresh1MiB)->MinTime(0.5)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_CRC32_Ours)->MinTime(0.5)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_CRC32_Zlib)->MinTime(0.5)->Repetitions(3)->UseRealTime();

// Keeps the best throughput of each benchmark while printing as usual.
class BestReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // With three repetitions the library also reports aggregates such as mean and standard
      // deviation. Those are no measurements of their own and must not compete for the maximum.
      if (r.run_type != Run::RT_Iteration) continue;
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      // function_name leaves out the suffixes that MinTime, Repetitions and UseRealTime add to the
      // full name, so main can look up plain "BM_MD5_Ours". A new entry starts at 0, and the three
      // repetitions leave their highest throughput.
      double& best = best_[r.run_name.function_name];
      best = std::max(best, static_cast<double>(it->second));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Best(const std::string& name) const {
    auto it = best_.find(name);
    return it == best_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // Taken out of the list because it is this program's own flag, not one of the library's.
    // argv[0] stays in front, where Initialize expects the program name.
    if (std::strcmp(argv[i], "--check") == 0)
      check = true;
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  BestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::remove(BigFile().c_str());
  RemoveSmallFiles();
  benchmark::Shutdown();
  // `ours` and `base` must equal the function names given to BENCHMARK. A name without a result
  // gets 0 from Best, and its pair is then left out of both the printout and the check.
  struct Target {
    const char* what;
    const char* ours;
    const char* base;
    double min;
  } targets[] = {
      {"MD5 vs OpenSSL", "BM_MD5_Ours", "BM_MD5_OpenSSL", 0.75},
      {"FileMD5Hex vs in-memory MD5", "BM_FileMD5_64MiB", "BM_MD5_Ours", 0.85},
      {"BufferCRC32 vs zlib", "BM_CRC32_Ours", "BM_CRC32_Zlib", 0.95},
      {"FileCRC32Of vs in-memory CRC-32", "BM_FileCRC32_64MiB", "BM_CRC32_Ours", 0.6},
      {"small files: reused vs fresh 1 MiB", "BM_FileCRC32_SmallReused", "BM_FileCRC32_SmallFresh1MiB", 1.0},
  };
  bool ok = true;
  for (const auto& t : targets) {
    double a = reporter.Best(t.ours), b = reporter.Best(t.base);
    if (a == 0 || b == 0) continue;  // filtered out
    // Both are throughputs, so higher is better: 600 MB/s against 750 MB/s gives 0.8, which meets
    // a minimum of 0.75 but would miss 0.85.
    double ratio = a / b;
    bool hit = ratio >= t.min;
    ok = ok && hit;
    std::printf("%-30s %.3f (target >= %.2f) %s\n", t.what, ratio, t.min, hit ? "ok" : "MISSED");
  }
  // A missed target changes the exit code only with --check; a plain run prints MISSED and still
  // returns 0.
  return check && !ok ? 1 : 0;
}
