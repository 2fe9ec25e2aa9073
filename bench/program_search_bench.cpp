// The programs page's matching search over 5,000 programs with every field
// group ticked and a text no program holds (so each of the eleven fields of
// every program is tried), against a baseline that only upper-cases those
// same fields. Compare the two times of one run.
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "shell/files/wildcard.h"
#include "shell/programs/uninst_data.h"
#include "uninstall/programs/program_search.h"
using namespace shell;
using namespace uninstall;

namespace {

// Times SearchPrograms over one generated list and, as the yardstick, a loop that passes the same
// fields through WildcardUpper character by character. The list is built on the first call and
// kept until the process ends. Each benchmark fetches it before its timed loop, so building it is
// not measured, and the benchmarks share it by const reference, so they work on the same records.
const TUnInstList& Programs() {
  static TUnInstList* list = [] {
    auto* l = new TUnInstList;
    for (int i = 0; i < 5000; ++i) {
      const std::wstring n = std::to_wstring(i);
      auto r = std::make_unique<tAG_UnInstData>();
      r->DisplayName = L"Program Number " + n + L" Professional Edition";
      r->Publisher = L"Software Maker " + std::to_wstring(i % 97) + L" Corporation";
      r->DisplayVersion = L"12.4." + n + L".1031";
      r->Description = L"C:\\Program Files\\Program " + n + L"\\icons\\main.ico";
      r->URLInfoAbout = L"https://www.maker" + std::to_wstring(i % 97) + L".example/products/" + n;
      r->HelpLink = L"https://support.maker" + std::to_wstring(i % 97) + L".example/help";
      r->URLUpdateInfo = L"https://update.maker" + std::to_wstring(i % 97) + L".example/check?product=" + n;
      r->HelpTelephone = L"+1 555 0100 " + n;
      r->InstallDate = L"2024" + std::to_wstring(1000 + i % 1231);
      r->UninstallString = L"\"C:\\Program Files\\Program " + n + L"\\uninst.exe\" /uninstall /product=" + n;
      r->InstallLocation = L"C:\\Program Files\\Program " + n + L"\\";
      // The name is copied out first because the order in which a call's arguments are evaluated
      // is not fixed: r could already be given up by the time r->DisplayName is read.
      const std::wstring name = r->DisplayName;
      l->Add(name, std::move(r));
    }
    return l;
  }();
  return *list;
}

// Pointers to members, applied to a record as r.*field. The table has to cover the same fields as
// kAllSearchGroups, or the baseline does a different amount of work from the searches.
const std::wstring tAG_UnInstData::*const kAllFields[] = {
    &tAG_UnInstData::DisplayName,     &tAG_UnInstData::Publisher,       &tAG_UnInstData::DisplayVersion,
    &tAG_UnInstData::Description,     &tAG_UnInstData::URLInfoAbout,    &tAG_UnInstData::HelpLink,
    &tAG_UnInstData::URLUpdateInfo,   &tAG_UnInstData::HelpTelephone,   &tAG_UnInstData::InstallDate,
    &tAG_UnInstData::UninstallString, &tAG_UnInstData::InstallLocation,
};

void BM_Baseline_UpperCaseFields(benchmark::State& state) {
  const TUnInstList& list = Programs();
  std::wstring upper;
  for (auto _ : state) {
    size_t total = 0;
    for (int i = 0; i < list.Count(); ++i) {
      const tAG_UnInstData& r = list.Record(i);
      for (auto field : kAllFields) {
        const std::wstring& value = r.*field;
        // One buffer serves the whole run. Resizing keeps its capacity, so allocation stops once
        // the longest value has been met.
        upper.resize(value.size());
        for (size_t k = 0; k < value.size(); ++k) upper[k] = WildcardUpper(value[k]);
        // The length and the first character go into total, which ties the upper-casing to a
        // result the compiler has to produce.
        total += upper.size() + (upper.empty() ? 0 : upper[0]);
      }
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_MatchingSearchAllFields(benchmark::State& state) {
  const TUnInstList& list = Programs();
  size_t hits = 0;
  for (auto _ : state) {
    const auto found = SearchPrograms(list, L"no program holds this", true, kAllSearchGroups);
    hits = found.size();
    benchmark::DoNotOptimize(hits);
  }
  // A match would mean a program could be accepted before its remaining fields were tried, so the
  // run is reported as an error instead of as a time.
  if (hits != 0) state.SkipWithError("the text was found");
}

// Differs from BM_MatchingSearchAllFields only in the false passed as third argument, so the gap
// between the two times is the cost of that choice.
void BM_PlainSearchAllFields(benchmark::State& state) {
  const TUnInstList& list = Programs();
  size_t hits = 0;
  for (auto _ : state) {
    const auto found = SearchPrograms(list, L"no program holds this", false, kAllSearchGroups);
    hits = found.size();
    benchmark::DoNotOptimize(hits);
  }
  if (hits != 0) state.SkipWithError("the text was found");
}

}  // namespace

BENCHMARK(BM_Baseline_UpperCaseFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchingSearchAllFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchAllFields)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
