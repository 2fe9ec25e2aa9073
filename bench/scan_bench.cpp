// The leftover scan's registry finders (services, file types, CLSIDs) over
// an in-memory registry of 3,000 services, 5,000 file types and 20,000
// CLSIDs with 6 related names, against a baseline that opens the same keys
// and reads the same values without matching. Compare the two times of one
// run: the finders should take at most 3x the baseline.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include "shell/registry/mem_registry.h"
#include "shell/registry/utf16_units.h"
#include "uninstall/scan/registry_finders.h"
using namespace base;
using namespace guard;
using namespace uninstall;
using namespace shell;

namespace {

// Fills one in-memory registry and times the three finders over it. SetDefault, Hex and Folder
// produce its contents, and Folder decides which entries point at the folder that Names describes.
// ReadAll and the file type loop in BM_Baseline repeat the finders' key walk without a matcher.
// Both benchmarks share the registry, so it has to stay unchanged while they run for their times
// to be comparable; it is built before the timed loops start.
constexpr uint32_t HKLM = kRegRootLocalMachine;

std::string Sz(const std::wstring& text) { return Utf16UnitsToBytes(ToUtf16Units(text)) + std::string(2, '\0'); }

// Creates the key and stores one string in it. An empty name addresses the key's default value;
// the services pass ImagePath instead.
void SetDefault(MemRegistry& reg, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
  RegStoreKeyPtr key;
  reg.CreateKey(HKLM, path, key);
  reg.SetValue(*key, name, kRegTypeSz, Sz(text));
}

// Fills from the right and pads with zeros: Hex(19999, 8) is 00004E1F. Digits beyond width are
// lost, so width must be large enough for n if the results are to stay distinct.
std::wstring Hex(uint32_t n, int width) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out(static_cast<size_t>(width), L'0');
  for (int i = width - 1; i >= 0; --i, n >>= 4) out[static_cast<size_t>(i)] = kHex[n & 15];
  return out;
}

// Most data points at other programs' folders; one in a hundred at ours.
std::wstring Folder(uint32_t i) {
  // With i counted from 0 this puts 30 services, 50 file types and 200 CLSIDs in our folder. The
  // others are spread over up to 700 vendor folders.
  return i % 100 == 0 ? L"C:\\Program Files (x86)\\FakeApp"
                      : L"C:\\Program Files\\Vendor " + std::to_wstring(i % 700) + L"\\Product";
}

MemRegistry& Registry() {
  static MemRegistry* reg = [] {
    auto* r = new MemRegistry;
    for (uint32_t i = 0; i < 3000; ++i)
      SetDefault(*r, L"SYSTEM\\CurrentControlSet\\Services\\Svc" + std::to_wstring(i), L"ImagePath",
                 L"\"" + Folder(i) + L"\\service" + std::to_wstring(i) + L".exe\" -k netsvcs");
    for (uint32_t i = 0; i < 5000; ++i) {
      // The extension's default value names the class, and the class holds the icon and the open
      // command. Extension .e5 leads to Vendor.Document.5, so a reader has to follow this link to
      // reach the folder.
      const std::wstring cls = L"Vendor.Document." + std::to_wstring(i);
      SetDefault(*r, L"SOFTWARE\\Classes\\.e" + std::to_wstring(i), L"", cls);
      SetDefault(*r, L"SOFTWARE\\Classes\\" + cls + L"\\DefaultIcon", L"", Folder(i) + L"\\app.exe,1");
      SetDefault(*r, L"SOFTWARE\\Classes\\" + cls + L"\\shell\\open\\command", L"",
                 L"\"" + Folder(i) + L"\\app.exe\" \"%1\"");
    }
    for (uint32_t i = 0; i < 20000; ++i)
      SetDefault(*r, L"SOFTWARE\\Classes\\CLSID\\{" + Hex(i, 8) + L"-0000-4000-8000-000000000000}\\InprocServer32", L"",
                 Folder(i) + L"\\server" + std::to_wstring(i) + L".dll");
    return r;
  }();
  return *reg;
}

// Two folders, each spelled three ways: the long path, the one with %ProgramFiles(x86)% and the
// short 8.3 form. The list of flags has one entry per name, so a name added to the first list
// needs a flag in the second. The matcher is built on first use and then reused.
const RelatedNameMatcher& Names() {
  static const RelatedNameMatcher names(
      {L"C:\\Program Files (x86)\\FakeApp", L"%ProgramFiles(x86)%\\FakeApp", L"C:\\PROGRA~2\\FakeApp",
       L"C:\\Program Files (x86)\\FakeApp Tools", L"%ProgramFiles(x86)%\\FakeApp Tools", L"C:\\PROGRA~2\\FAKEAP~1"},
      {false, false, false, false, false, false});
  return names;
}

void BM_Finders(benchmark::State& state) {
  MemRegistry& reg = Registry();
  size_t found = 0;
  for (auto _ : state) {
    // A new list per iteration, so the count shown at the end is that of one scan and not a
    // running sum.
    TRegDataList items;
    TFinderContext c{reg, Names(), items};
    FindServices(c);
    FindFileTypes(c);
    FindComClasses(c);
    found = items.size();
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["items"] = static_cast<double>(found);
}

// The same keys opened and the same values read, nothing matched.
size_t ReadAll(RegistryStore& reg, uint32_t root, const std::wstring& path, const std::vector<std::wstring>& subs,
               const std::wstring& value, bool dotOnly) {
  size_t bytes = 0;
  RegStoreKeyPtr base;
  // A missing base key counts as nothing read, not as an error.
  if (reg.OpenKey(root, path, base) != kRegOk) return 0;
  std::wstring name;
  for (uint32_t i = 0; reg.EnumKey(*base, i, name) == kRegOk; ++i) {
    if (dotOnly && (name.empty() || name[0] != L'.')) continue;
    RegStoreKeyPtr key;
    if (reg.OpenSubKey(*base, name, key) != kRegOk) continue;
    uint32_t type = 0;
    std::string data;
    // Without subs the value is read from the enumerated key itself, as for a service's ImagePath;
    // otherwise it is read from each named subkey, as for InprocServer32 under a CLSID.
    if (subs.empty()) {
      if (reg.QueryValue(*key, value, type, data) == kRegOk) bytes += data.size();
      continue;
    }
    for (const auto& sub : subs) {
      RegStoreKeyPtr s;
      // The && keeps QueryValue from using s when the subkey could not be opened. A CLSID without
      // this subkey adds nothing and the walk goes on.
      if (reg.OpenSubKey(*key, sub, s) == kRegOk && reg.QueryValue(*s, value, type, data) == kRegOk)
        bytes += data.size();
    }
  }
  return bytes;
}

void BM_Baseline(benchmark::State& state) {
  MemRegistry& reg = Registry();
  for (auto _ : state) {
    size_t bytes = ReadAll(reg, HKLM, L"SYSTEM\\CurrentControlSet\\Services", {}, L"ImagePath", false);
    // File types: the extension's default, then the class's icon and verb.
    RegStoreKeyPtr classes;
    reg.OpenKey(HKLM, L"SOFTWARE\\Classes", classes);
    std::wstring ext;
    for (uint32_t i = 0; reg.EnumKey(*classes, i, ext) == kRegOk; ++i) {
      // The class keys and CLSID lie beside the extensions under the same parent, so about half of
      // the 10,001 names enumerated here are passed over without being opened.
      if (ext.empty() || ext[0] != L'.') continue;
      RegStoreKeyPtr e;
      uint32_t type = 0;
      std::string data;
      if (reg.OpenSubKey(*classes, ext, e) != kRegOk || reg.QueryValue(*e, L"", type, data) != kRegOk) continue;
      // The stored data includes its terminator. The zeros are stripped below because a name still
      // ending in one would not equal the class's key name, and the icon and verb would go unread.
      std::wstring cls = FromUtf16Units(Utf16UnitsFromBytes(data));
      while (!cls.empty() && cls.back() == 0) cls.pop_back();
      RegStoreKeyPtr c, icon, shell, open, command;
      if (reg.OpenSubKey(*classes, cls, c) != kRegOk) continue;
      if (reg.OpenSubKey(*c, L"DefaultIcon", icon) == kRegOk && reg.QueryValue(*icon, L"", type, data) == kRegOk)
        bytes += data.size();
      // Goes down shell, open and command one level at a time, each opened from the one before;
      // the first failure ends the chain. The icon is read separately, so a class lacking one part
      // still has the other counted.
      if (reg.OpenSubKey(*c, L"shell", shell) == kRegOk && reg.OpenSubKey(*shell, L"open", open) == kRegOk &&
          reg.OpenSubKey(*open, L"command", command) == kRegOk && reg.QueryValue(*command, L"", type, data) == kRegOk)
        bytes += data.size();
    }
    bytes += ReadAll(reg, HKLM, L"SOFTWARE\\Classes\\CLSID", {L"InprocServer32"}, L"", false);
    benchmark::DoNotOptimize(bytes);
  }
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Finders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
