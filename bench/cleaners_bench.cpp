// The registry scanner's settings walk ("User Settings") over an in-memory
// registry of 200,000 values in 40,000 keys, against a baseline that opens
// the same keys and reads every value. Two values of five hold paths (one
// path in twenty names a missing file), the rest text, numbers and bytes.
// Compare the two times of one run: the scan should take at most 2x the
// baseline.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include "shell/registry/mem_registry.h"
#include "shell/registry/utf16_units.h"
#include "tests/shell/fake_scan_host.h"
#include "tools/cleaners/reg_scan_task.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace tools;

namespace {

constexpr int kKeys = 40000;

std::string Sz(const std::wstring& text) { return Utf16UnitsToBytes(ToUtf16Units(text)) + std::string(2, '\0'); }

MemRegistry& Registry() {
  static MemRegistry* reg = [] {
    auto* r = new MemRegistry;
    for (int k = 0; k < kKeys; ++k) {
      RegStoreKeyPtr key;
      r->CreateKey(kRegRootCurrentUser,
                   L"Software\\Vendor" + std::to_wstring(k % 200) + L"\\Product\\Settings" + std::to_wstring(k), key);
      // Two paths (one in ten of them missing), a text, a number and bytes.
      const std::wstring vendor = L"Vendor" + std::to_wstring(k % 200);
      r->SetValue(*key, L"InstallPath", kRegTypeSz,
                  Sz(k % 10 ? L"C:\\Program Files\\" + vendor + L"\\app.exe"
                            : L"C:\\Program Files\\" + vendor + L"\\gone" + std::to_wstring(k) + L".exe"));
      r->SetValue(*key, L"Helper", kRegTypeExpandSz, Sz(L"\"%ProgramFiles%\\" + vendor + L"\\app.exe\" /quiet"));
      r->SetValue(*key, L"Title", kRegTypeSz, Sz(L"a plain text setting of some length"));
      r->SetValue(*key, L"Count", kRegTypeDword, std::string(4, '\x01'));
      r->SetValue(*key, L"Window", kRegTypeBinary, std::string(24, '\x02'));
    }
    return r;
  }();
  return *reg;
}

// Files and folders answered from the shape of their paths (the vendors'
// folders and their app.exe exist, nothing else): the probe's cost is kept
// small, so the times compare the walks.
class BenchFs : public TCleanerFs {
 public:
  BenchFs() {
    env_.DriveLetters = L"Cc";
    env_.SpecialFolders = {{L"%ProgramFiles%", L"C:\\Program Files"}};
    env_.SpecialFolders32 = env_.SpecialFolders;
    env_.Attributes = [this](const std::wstring& p) { return Attributes(p); };
  }
  uint32_t Attributes(const std::wstring& p) override {
    static const std::wstring vendors = L"C:\\Program Files\\Vendor";
    if (p == L"C:" || p == L"C:\\Program Files") return 0x10;
    if (p.compare(0, vendors.size(), vendors) != 0) return kNoFileAttributes;
    const size_t slash = p.find(L'\\', vendors.size());
    if (slash == std::wstring::npos) return 0x10;
    return p.compare(slash, std::wstring::npos, L"\\app.exe") == 0 ? 0x20 : kNoFileAttributes;
  }
  bool ListFolder(const std::wstring&, std::vector<TCleanerEntry>&) override { return false; }
  bool IsMissing(const std::wstring& p) override { return Attributes(p) == kNoFileAttributes; }
  int64_t FileSize(const std::wstring&) override { return 0; }
  bool IsFileInUse(const std::wstring&) override { return false; }
  uint32_t RemoveFile(const std::wstring&, const std::wstring&, guard::TScopeKind, std::wstring&) override { return 5; }
  uint32_t RemoveEmptyFolder(const std::wstring&, const std::wstring&, guard::TScopeKind, std::wstring&) override {
    return 5;
  }
  TShortcutTarget ResolveShortcut(const std::wstring&) override { return {}; }
  int DriveType(const std::wstring&) override { return kDriveFixed; }
  int64_t UsedSpace(const std::wstring&) override { return -1; }
  std::wstring Folder(int) override { return {}; }
  std::wstring WindowsDir() override { return L"C:\\windows"; }
  std::wstring SystemDir() override { return L"C:\\windows\\system32"; }
  std::vector<std::wstring> TempDirs() override { return {L"C:\\Temp"}; }
  const TExePathEnv& ExePathEnv() override { return env_; }
  void EnumUrlCache(const std::function<bool(const TUrlCacheEntry&)>&) override {}
  bool RemoveUrlCacheEntry(const std::wstring&) override { return false; }

 private:
  TExePathEnv env_;
};

void BM_RegistryScan(benchmark::State& state) {
  MemRegistry& reg = Registry();
  BenchFs fs;
  TProtectedTargets protect({}, L"");
  FakeHost host;
  TRegScanTask task(host, 0, TCleanerSeams{fs, reg, protect});
  // The estimates go under HKLM, outside the walk: every run walks the same.
  task.EstimateKey = L"HKEY_LOCAL_MACHINE\\Software\\BenchEstimates";
  for (int i = 0; i < kRegCategoryCount; ++i) task.SetCategoryTicked(i, i == kRegUserSettings);
  int found = 0;
  for (auto _ : state) {
    task.StartScan(nullptr);
    found = task.FoundCount;
  }
  state.counters["found"] = found;
  state.counters["examined"] = task.RegScanNodeArr[kRegUserSettings]->Examined;
}

void BM_EnumerateAndReadBaseline(benchmark::State& state) {
  MemRegistry& reg = Registry();
  int64_t values = 0;
  for (auto _ : state) {
    values = 0;
    std::vector<RegStoreKeyPtr> stack;
    RegStoreKeyPtr root;
    reg.OpenKey(kRegRootCurrentUser, L"", root);
    stack.push_back(std::move(root));
    std::wstring name;
    uint32_t type = 0;
    std::string data;
    while (!stack.empty()) {
      RegStoreKeyPtr key = std::move(stack.back());
      stack.pop_back();
      for (uint32_t i = 0; reg.EnumValue(*key, i, name, type, data) == kRegOk; ++i) {
        ++values;
        benchmark::DoNotOptimize(data.data());
      }
      for (uint32_t i = 0; reg.EnumKey(*key, i, name) == kRegOk; ++i) {
        RegStoreKeyPtr sub;
        if (reg.OpenSubKey(*key, name, sub) == kRegOk) stack.push_back(std::move(sub));
      }
    }
  }
  state.counters["values"] = static_cast<double>(values);
}

BENCHMARK(BM_EnumerateAndReadBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
