// The update description's cost per item, at 1,000 and at 64,000 items:
// parsing, the comparison with the local "UpdateInfo.ini" (a third of the
// items installed at the described version) and the plan of the run (each
// offered item's download address). Linear work shows the same time per
// item at both sizes; compare the items_per_second of the two runs of each
// benchmark (the goal: 64,000 items at most 20 times the time of 1,000).
#include <benchmark/benchmark.h>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "update/core/update_check.h"
#include "update/core/update_records.h"
using namespace base;

using namespace update;

namespace {

struct Fixture {
  std::string description;  // the bytes as they come from the server
  std::wstring localIni;
  std::unordered_set<std::wstring> present;
};

const Fixture& Made(int items) {
  static std::unordered_map<int, Fixture> made;
  auto it = made.find(items);
  if (it != made.end()) return it->second;
  Fixture& f = made[items];
  std::wstring desc = L"[Common Version]\r\nTotalVersion=2.0\r\n[UpdateUrl]\r\nu=http://site/upd/\r\n[UpdateItems]\r\n";
  for (int i = 0; i < items; ++i) desc += L"i" + std::to_wstring(i) + L"=Item" + std::to_wstring(i) + L"\r\n";
  for (int i = 0; i < items; ++i) {
    const std::wstring n = std::to_wstring(i);
    desc += L"[Item" + n + L"]\r\nItemPath=bin/f" + n + L".dll\r\nVersion=2.0\r\nItemType=FileType\r\nItemSize=" +
            std::to_wstring(1000 + i) + L"\r\n";
    if (i % 3 == 0) {
      f.localIni += L"[Item" + n + L"]\r\nVersion=2.0\r\n";
      f.present.insert(L"C:\\App\\bin\\f" + n + L".dll");
    }
  }
  f.description = WideToUtf8(desc);
  return f;
}

class FixtureLocal : public TLocalUpdateState {
 public:
  explicit FixtureLocal(const Fixture& f) : ini_(f.localIni), present_(f.present) {}
  TLocalItemFacts Facts(const tAG_UpdateData& item, const std::wstring& name) override {
    TLocalItemFacts facts;
    facts.iniVersion = ini_.Value(name, L"Version");
    facts.exists = facts.readable = present_.count(item.LocalPath) != 0;
    return facts;
  }

 private:
  TLocalUpdateIni ini_;
  const std::unordered_set<std::wstring>& present_;
};

void BM_ParseCompareAndPlan(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const Fixture& f = Made(items);
  size_t offered = 0;
  for (auto _ : state) {
    TUpdateRecord record;
    record.AppFolder = L"C:\\App\\";
    ParseUpdateInfoBytes(record, f.description);
    FixtureLocal local(f);
    CompareWithLocal(record, local);
    size_t urls = 0;
    for (const auto& e : record.UpdateItems) urls += BuildItemDownloadUrl(record, *e.Data, e.Name).size();
    benchmark::DoNotOptimize(urls);
    offered = record.UpdateItems.size();
  }
  if (offered != static_cast<size_t>(items - (items + 2) / 3)) state.SkipWithError("wrong number of offered items");
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_ParseCompareAndPlan)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const Fixture& f = Made(items);
  for (auto _ : state) {
    TUpdateDescription info;
    ParseUpdateInfoBytes(info, f.description);
    benchmark::DoNotOptimize(info.UpdateItems.size());
  }
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
