// Shredding a 256 MiB file on the build's disk with the portable pass
// writer over TFileStream, each pass flushed (fsync), against the same file
// overwritten by the system's tools in the same iteration:
//   Quick (one pass of spaces)    vs  dd if=/dev/zero bs=1M conv=notrunc,fsync
//   Thorough (seven passes)       vs  shred -n 7 (which syncs each pass)
// The counter "ratio" is the writer's time over the tool's; the goals are at
// most 1.5 and 1.2. Run on the native-release preset:
//   build/native-release/bin/shred_bench [--file PATH]
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/stream.h"
#include "base/text.h"
#include "tools/remover/shred.h"
using namespace base;

using namespace tools;

namespace {

constexpr int64_t kFileSize = int64_t{256} << 20;
std::string gFile = "shred_bench.data";

// The file, written once with random bytes so nothing is sparse.
void MakeFile() {
  TFileStream f(Utf8ToWide(gFile), TFileStream::Mode::Create);
  TShredRandom random(1);
  std::vector<uint8_t> block(size_t{1} << 20);
  for (int64_t done = 0; done < kFileSize; done += static_cast<int64_t>(block.size())) {
    random.Fill(block.data(), block.size());
    f.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  }
  f.Flush();
}

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Writer(TShredLevel level) {
  const auto start = std::chrono::steady_clock::now();
  TFileStream f(Utf8ToWide(gFile), TFileStream::Mode::OpenReadWrite);
  TShredRandom random;
  std::vector<uint8_t> buffer;
  TJobContext job;
  TShredProgress progress;
  for (TShredPattern p : ShredPassPlan(level)) {
    WriteShredPass(f, static_cast<uint64_t>(kFileSize), p, random, buffer, job, progress);
    f.Flush();
  }
  return Seconds(start);
}

double Tool(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "shred_bench: '%s' failed\n", command.c_str());
  return Seconds(start);
}

void Compare(benchmark::State& state, TShredLevel level, const std::string& command) {
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    theirs += Tool(command);
    const double t = Writer(level);
    ours += t;
    state.SetIterationTime(t);
  }
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["tool_s"] = theirs / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * kFileSize * static_cast<int64_t>(ShredPassPlan(level).size()));
}

void BM_QuickVsDd(benchmark::State& state) {
  Compare(state, TShredLevel::Quick,
          "dd if=/dev/zero of='" + gFile + "' bs=1M count=256 conv=notrunc,fsync status=none");
}

void BM_ThoroughVsShred(benchmark::State& state) {
  Compare(state, TShredLevel::Thorough, "shred -n 7 '" + gFile + "'");
}

BENCHMARK(BM_QuickVsDd)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThoroughVsShred)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--file" && i + 1 < argc)
      gFile = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  MakeFile();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(gFile.c_str());
  return 0;
}
