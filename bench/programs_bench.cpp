// BuildInstalledProgramList over an in-memory registry of 3,000 Uninstall
// entries (a third in each place) and 1,500 Installer products, half of which
// match an Uninstall entry, against a baseline that only opens the same keys
// and reads all their values. Compare the two times of one run.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "shell/programs/installed_programs.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/utf16_units.h"
using namespace base;
using namespace shell;

namespace {

// Builds a synthetic registry once and times BuildInstalledProgramList over it. Generated fills a
// Fixture through AddKey, which notes the path of each key it makes, and the baseline walks those
// notes instead of looking for keys. NoFiles takes the place of the disk: it reports no file, no
// executable part and two fixed folder names, so disk speed has no part in the times. Both
// benchmarks fetch the fixture before their timed loops, so generating it is not measured.
class NoFiles : public TProgramFs {
 public:
  uint32_t Attributes(const std::wstring&) override { return kNoFileAttributes; }
  std::wstring ExecutablePart(const std::wstring&, bool, bool) override { return {}; }
  std::wstring FirstFileWithExtension(const std::wstring&, const std::wstring&) override { return {}; }
  std::wstring WindowsFolder() override { return L"C:\\windows"; }
  std::wstring SystemFolder() override { return L"C:\\windows\\system32"; }
};

// Registry strings are stored with their terminator, so two zero bytes, one UTF-16 unit, follow
// the text. An empty text still gives two bytes.
std::string Sz(const std::wstring& text) { return Utf16UnitsToBytes(ToUtf16Units(text)) + std::string(2, '\0'); }

// Lowest byte first, as the registry stores a DWORD: 4096 is 0x1000 and becomes 00 10 00 00.
std::string Dword(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Makes 32 hex digits from a xorshift generator, the same ones for the same seed on each run. The
// + 1 matters for seed 0: xorshift never leaves a state of zero, so the digits would all be 0.
// From x = 1 the three steps give 0x2001, 0x2041 and 0x40822041, whose low four bits make the
// first digit 1.
std::wstring Hex32(uint32_t seed) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (int i = 0; i < 32; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out += kHex[x & 15];
  }
  return out;
}

struct Fixture {
  MemRegistry reg;
  std::vector<std::pair<uint32_t, std::wstring>> keys;  // every key the list reads
};

// Stores the given values as strings, so the caller passes bytes made by Sz, then adds
// EstimatedSize as a DWORD. The path is recorded last so that the baseline later opens this key
// too.
void AddKey(Fixture& f, uint32_t root, const std::wstring& path,
            const std::vector<std::pair<std::wstring, std::string>>& values, uint32_t sizeValue) {
  RegStoreKeyPtr key;
  f.reg.CreateKey(root, path, key);
  for (const auto& [name, data] : values) f.reg.SetValue(*key, name, kRegTypeSz, data);
  f.reg.SetValue(*key, L"EstimatedSize", kRegTypeDword, Dword(sizeValue));
  f.keys.emplace_back(root, path);
}

const Fixture& Generated() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    const std::wstring places[3] = {
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    };
    // Runs parallel to places: one index picks both the root and the path, so the two arrays must
    // keep the same order.
    const uint32_t roots[3] = {kRegRootLocalMachine, kRegRootLocalMachine, kRegRootCurrentUser};
    const std::wstring products =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products";
    for (int i = 0; i < 1500; ++i) {
      const std::wstring packed = Hex32(static_cast<uint32_t>(i));
      const std::wstring n = std::to_wstring(i);
      AddKey(*f, kRegRootLocalMachine, products + L"\\" + packed + L"\\InstallProperties",
             {{L"DisplayName", Sz(L"Product " + n)},
              {L"Publisher", Sz(L"Maker " + n)},
              {L"DisplayVersion", Sz(L"1.0." + n)},
              {L"InstallLocation", Sz(L"C:\\Program Files\\Product " + n + L"\\")},
              {L"LocalPackage", Sz(L"C:\\windows\\Installer\\" + n + L".msi")},
              {L"UninstallString", Sz(L"MsiExec.exe /X" + PackedCodeToGuid(packed))}},
             100);
      // Noted by hand because AddKey was only given the InstallProperties key below it. This makes
      // four recorded keys per product, the 1500 * 4 in the later loop's limit.
      f->keys.emplace_back(kRegRootLocalMachine, products + L"\\" + packed);
      AddKey(*f, kRegRootClassesRoot, L"Installer\\Products\\" + packed, {{L"ProductName", Sz(L"Product " + n)}}, 1);
      AddKey(*f, kRegRootClassesRoot, L"Installer\\Features\\" + packed, {{L"Main", Sz(L"")}}, 1);
      if (i % 2 == 0) {
        // Half of the products also have their Uninstall entry.
        const int place = i % 3;
        // The entry's key name is the GUID form of the same packed code the product is stored
        // under, which is what ties the two together. Only even i get here, so place runs 0, 2, 1
        // and each place receives 250 of the 750 entries.
        AddKey(*f, roots[place], places[place] + L"\\" + PackedCodeToGuid(packed),
               {{L"DisplayName", Sz(L"Product " + n)}, {L"UninstallString", Sz(L"MsiExec.exe /X")}}, 0);
      }
    }
    // Runs until the recorded keys reach 9,000. The products have left 6,000 keys and 750
    // Uninstall entries, so this adds 2,250 applications, and the Uninstall entries come to 3,000.
    for (int i = 0; f->keys.size() < 1500 * 4 + 3000; ++i) {
      const int place = i % 3;
      const std::wstring n = std::to_wstring(i);
      AddKey(*f, roots[place], places[place] + L"\\App" + n,
             {{L"DisplayName", Sz(L"Application " + n)},
              {L"DisplayVersion", Sz(L"2." + n)},
              {L"Publisher", Sz(L"Publisher " + n)},
              {L"UninstallString", Sz(L"\"C:\\Program Files\\App " + n + L"\\unins000.exe\"")},
              {L"DisplayIcon", Sz(L"C:\\Program Files\\App " + n + L"\\app.exe,0")},
              {L"InstallLocation", Sz(L"C:\\Program Files\\App " + n + L"\\")},
              {L"URLInfoAbout", Sz(L"https://example.test/" + n)}},
             4096);
    }
    return f;
  }();
  return *fixture;
}

void BM_Baseline_OpenAndReadKeys(benchmark::State& state) {
  // The cast is well defined because the fixture was created as a non-const object; only the
  // reference from Generated is const.
  Fixture& f = const_cast<Fixture&>(Generated());
  for (auto _ : state) {
    size_t bytes = 0;
    for (const auto& [root, path] : f.keys) {
      RegStoreKeyPtr key;
      if (f.reg.OpenKey(root, path, key) != kRegOk) continue;
      std::wstring name;
      uint32_t type;
      std::string data;
      // EnumValue is asked for rising indexes until it stops returning kRegOk, which ends the key.
      // Summing the sizes gives the reads a result to keep.
      for (uint32_t i = 0; f.reg.EnumValue(*key, i, name, type, data) == kRegOk; ++i) bytes += data.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["keys"] = static_cast<double>(f.keys.size());
}

void BM_BuildInstalledProgramList(benchmark::State& state) {
  Fixture& f = const_cast<Fixture&>(Generated());
  NoFiles fs;
  int count = 0;
  for (auto _ : state) {
    // Each iteration fills a new list, so programs from the previous build are neither counted nor
    // compared again.
    auto list = std::make_unique<TUnInstList>();
    BuildInstalledProgramList({f.reg, fs, nullptr}, *list, false);
    count = list->Count();
    benchmark::DoNotOptimize(count);
    // Freeing the records is the list owner's work, not the build's.
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.counters["programs"] = count;
}

BENCHMARK(BM_Baseline_OpenAndReadKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildInstalledProgramList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
