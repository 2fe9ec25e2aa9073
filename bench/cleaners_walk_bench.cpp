// cleaners_walk_bench FOLDER [ROUNDS]: the junk cleaner's walk of a folder
// tree (as its temporary-files category: every file reported, matched and
// tested for being in use) against a raw EnumFilesRecursive of the same
// tree, both timed in this one Windows program, in turn, ROUNDS times
// (default 5); so are the walk without the in-use test, which shows what
// that test costs, and the walk with each file tested by its whole path
// instead of relative to its folder. Prints each one's times, their medians
// in milliseconds, the files each saw, and the ratios of the medians to the
// raw walk's. bench/cleaners_walk_speed.sh makes the tree and runs this
// under Wine. Never a test.
#ifdef _WIN32
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/ui_job.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/scan_task_host.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/win32/cleaner_fs_win32.h"
using namespace guard;
using namespace shell;
using namespace tools;

namespace {

enum class InUse { None, ByFolder, ByPath };

// The real file system with the temporary folder moved to the tree, and no
// Windows folder (so only the tree is walked).
class TreeFs : public TCleanerFsWin32 {
 public:
  TreeFs(std::wstring root, InUse inUse) : root_(std::move(root)), inUse_(inUse) {}
  std::vector<std::wstring> TempDirs() override { return {root_}; }
  std::wstring WindowsDir() override { return {}; }
  bool IsFileInUse(const std::wstring& path) override {
    return inUse_ != InUse::None && TCleanerFsWin32::IsFileInUse(path);
  }
  // Without the folder's own test, each name is asked of IsFileInUse above.
  std::unique_ptr<TCleanerInUseTest> InUseTestIn(const std::wstring& folder) override {
    return inUse_ == InUse::ByFolder ? TCleanerFsWin32::InUseTestIn(folder) : TCleanerFs::InUseTestIn(folder);
  }

 private:
  std::wstring root_;
  InUse inUse_;
};

double Ms(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  ::QueryPerformanceFrequency(&f);
  return static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double TimeEnum(const std::wstring& root, size_t& files) {
  LARGE_INTEGER a, b;
  ::QueryPerformanceCounter(&a);
  fw::ThreadJob job;
  std::vector<TFileListEntry> list;
  EnumFilesRecursive(root, list, job, TFileWalkMode::FilesOnly, true);
  ::QueryPerformanceCounter(&b);
  files = list.size();
  return Ms(a, b);
}

double TimeJunk(const std::wstring& root, InUse inUse, size_t& files) {
  TreeFs fs(root, inUse);
  guard::TRegistryDoorStore registry;
  const TProtectedTargets protect({}, L"");
  TJunkScanTask task(*Win32ScanTaskHost(), 0, TCleanerSeams{fs, registry, protect});
  for (int i = 0; i < kJunkCategoryCount; ++i) task.SetCategoryTicked(i, i == kJunkWindowsTemp);
  LARGE_INTEGER a, b;
  ::QueryPerformanceCounter(&a);
  task.StartScan(nullptr);
  ::QueryPerformanceCounter(&b);
  files = task.JunkScanNodeArr[kJunkWindowsTemp]->Found.size();
  return Ms(a, b);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cleaners_walk_bench FOLDER [ROUNDS]\n");
    return 64;
  }
  const std::wstring root = argv[1];
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
  std::vector<double> enumMs, junkMs, bareMs, pathMs;
  size_t enumFiles = 0, junkFiles = 0, bareFiles = 0, pathFiles = 0;
  TimeEnum(root, enumFiles);  // warms the caches for all
  // The four timings of a round in an order that turns each round, so that
  // none always follows another; the times of each round are printed too,
  // to show how much a loaded machine spreads them.
  const std::function<void()> timings[] = {
      [&] { enumMs.push_back(TimeEnum(root, enumFiles)); },
      [&] { junkMs.push_back(TimeJunk(root, InUse::ByFolder, junkFiles)); },
      [&] { pathMs.push_back(TimeJunk(root, InUse::ByPath, pathFiles)); },
      [&] { bareMs.push_back(TimeJunk(root, InUse::None, bareFiles)); },
  };
  for (int r = 0; r < rounds; ++r)
    for (int k = 0; k < 4; ++k) timings[(k + r) % 4]();
  for (const auto& [name, times] :
       {std::pair{"enum", &enumMs}, std::pair{"junk", &junkMs}, std::pair{"junk_whole_path_test", &pathMs},
        std::pair{"junk_without_in_use_test", &bareMs}}) {
    std::printf("rounds_%s_ms", name);
    for (double t : *times) std::printf(" %.0f", t);
    std::printf("\n");
  }
  const double e = Median(enumMs), j = Median(junkMs), n = Median(bareMs), p = Median(pathMs);
  std::printf("enum_files %zu\njunk_files %zu\n", enumFiles, junkFiles);
  std::printf("enum_ms %.1f\njunk_ms %.1f\njunk_without_in_use_test_ms %.1f\njunk_whole_path_test_ms %.1f\n", e, j, n,
              p);
  std::printf("ratio %.2f\nratio_without_in_use_test %.2f\nratio_whole_path_test %.2f\n", j / e, n / e, p / e);
  return junkFiles == enumFiles && pathFiles == enumFiles ? 0 : 1;
}
#else
#include <cstdio>

int main() {
  std::fprintf(stderr, "cleaners_walk_bench runs on Windows only\n");
  return 64;
}
#endif
