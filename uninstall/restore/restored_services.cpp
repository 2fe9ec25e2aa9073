/*
 * Turns the service keys found in .reg text back into services the running system knows. For each
 * name the service manager does not know, the key is copied into memory, its settings are read,
 * the manager creates the service from them, and the key is rewritten from the copy. The copy has
 * to come first: creating a service writes to that same key, so a later copy would hold the
 * manager's values instead of the export's.
 */
#include "uninstall/restore/restored_services.h"

#include <algorithm>
#include <memory>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/registry/reg_text_parser.h"
using namespace base;
using namespace shell;

namespace uninstall {

namespace {

const std::wstring_view kServicesKey = L"SYSTEM\\CurrentControlSet\\Services\\";

class TServiceKeys : public RegTextEvents {
 public:
  void OnKey(uint32_t root, std::wstring_view path) override {
    // The prefix is 34 characters long, so a path needs at least 35 to carry a name; the length
    // test also keeps both substr calls in range.
    if (root != kRegRootLocalMachine || path.size() <= kServicesKey.size() ||
        !AsciiSameText(path.substr(0, kServicesKey.size()), kServicesKey))
      return;
    const std::wstring_view name = path.substr(kServicesKey.size());
    // `...\Services\Foo\Parameters` leaves `Foo\Parameters`, a key below a service. It adds no
    // name; `Foo` is taken from its own key line.
    if (name.find(L'\\') != std::wstring_view::npos) return;
    // A key may be named twice in the text, perhaps in another case. The first spelling stays, so
    // a service is handled once.
    for (const auto& n : names)
      if (SameRegName(n, name)) return;
    names.emplace_back(name);
  }
  void OnValue(std::wstring_view, uint32_t, std::string_view) override {}
  void OnRejected(int64_t, std::string_view) override {}
  std::vector<std::wstring> names;
};

// A string value's text, up to its first NUL.
std::wstring Text(const std::string& data) {
  // Clearing the lowest bit of the size drops an odd last byte: 7 bytes are decoded as 6, which is
  // three UTF-16 units.
  std::wstring text = DecodeUtf16LE(std::string_view(data.data(), data.size() & ~size_t{1}));
  const size_t nul = text.find(L'\0');
  return nul == std::wstring::npos ? text : text.substr(0, nul);
}

// Splits a list of NUL-ended names. `A\0B\0\0` gives A (start 0, NUL at 1) and B (start 2, NUL at
// 3); at start 4 the NUL comes at once and ends the loop. Empty data gives an empty list.
std::vector<std::wstring> MultiText(const std::string& data) {
  const std::wstring all = DecodeUtf16LE(std::string_view(data.data(), data.size() & ~size_t{1}));
  std::vector<std::wstring> out;
  size_t start = 0;
  while (start < all.size()) {
    // Without a closing NUL, find returns npos and min turns it into the text's end, so the last
    // name is still kept.
    const size_t nul = std::min(all.find(L'\0', start), all.size());
    if (nul == start) break;  // the empty string ends the list
    out.push_back(all.substr(start, nul - start));
    start = nul + 1;
  }
  return out;
}

// On failure `out` is left as it was; ReadServiceConfig relies on this to keep its defaults.
bool Dword(RegistryStore& registry, RegStoreKey& key, std::wstring_view name, uint32_t& out) {
  uint32_t type = 0;
  std::string data;
  if (registry.QueryValue(key, name, type, data) != kRegOk || type != kRegTypeDword || data.size() != 4) return false;
  // The bytes are little-endian: 02 00 00 00 gives 2. Each goes through uint8_t first, because a
  // signed char from 0x80 up would fill the higher bits with ones.
  out = static_cast<uint32_t>(static_cast<uint8_t>(data[0])) |
        static_cast<uint32_t>(static_cast<uint8_t>(data[1])) << 8 |
        static_cast<uint32_t>(static_cast<uint8_t>(data[2])) << 16 |
        static_cast<uint32_t>(static_cast<uint8_t>(data[3])) << 24;
  return true;
}

bool String(RegistryStore& registry, RegStoreKey& key, std::wstring_view name, std::wstring& out) {
  uint32_t type = 0;
  std::string data;
  if (registry.QueryValue(key, name, type, data) != kRegOk || (type != kRegTypeSz && type != kRegTypeExpandSz))
    return false;
  out = Text(data);
  return true;
}

// A key with its values and subkeys, as the export left it.
struct TKeyImage {
  std::vector<RegValueEntry> values;
  // Children are held by pointer since the type is still incomplete here; each image owns the tree
  // below it.
  std::vector<std::pair<std::wstring, std::unique_ptr<TKeyImage>>> keys;
};

// The service keys are shallow; the bound only keeps a looped or hostile
// tree from running the stack down.
constexpr int kMaxImageDepth = 32;

// Copies the key and everything below it. When it returns false the image may be half filled and
// must not be given to PutBack, which would delete whatever the image lacks.
bool Take(RegistryStore& registry, RegStoreKey& key, TKeyImage& image, int depth) {
  // Read to the end, or no image: a part missing would be lost on restore.
  long r = kRegOk;
  image.values = RegValueEntries(registry, key, &r);
  if (r != kRegNoMoreItems) return false;
  const std::vector<std::wstring> names = RegSubKeyNames(registry, key, &r);
  if (r != kRegNoMoreItems) return false;
  // A key at depth 32 still passes if it has no subkeys; one with subkeys fails the whole image
  // instead of being cut short.
  if (!names.empty() && depth >= kMaxImageDepth) return false;
  for (const auto& name : names) {
    RegStoreKeyPtr sub;
    if (registry.OpenSubKey(key, name, sub) != kRegOk) return false;
    auto child = std::make_unique<TKeyImage>();
    if (!Take(registry, *sub, *child, depth + 1)) return false;
    image.keys.emplace_back(name, std::move(child));
  }
  return true;
}

// Makes the key hold exactly the image again: what the manager's call
// added goes, what it changed is written back.
bool PutBack(RegistryStore& registry, const std::wstring& path, const TKeyImage& image) {
  RegStoreKeyPtr key;
  // CreateKey, not OpenKey, because the recursion also arrives here for subkeys that the image
  // holds and the registry may lack.
  if (registry.CreateKey(kRegRootLocalMachine, path, key) != kRegOk) return false;
  bool ok = true;
  std::vector<std::wstring> extraValues, extraKeys;
  for (RegValueEntry& value : RegValueEntries(registry, *key)) {
    const bool kept = std::any_of(image.values.begin(), image.values.end(),
                                  [&](const RegValueEntry& v) { return SameRegName(v.name, value.name); });
    if (!kept) extraValues.push_back(std::move(value.name));
  }
  for (std::wstring& name : RegSubKeyNames(registry, *key)) {
    const bool kept =
        std::any_of(image.keys.begin(), image.keys.end(), [&](const auto& k) { return SameRegName(k.first, name); });
    if (!kept) extraKeys.push_back(std::move(name));
  }
  // `&& ok` comes last so that the call is made even after an earlier failure; the other way
  // round, one failure would skip the remaining work.
  for (const auto& name : extraValues) ok = registry.DeleteValue(*key, name) == kRegOk && ok;
  for (const auto& name : extraKeys)
    ok = registry.DeleteKeyTree(kRegRootLocalMachine, path + L"\\" + name) == kRegOk && ok;
  for (const auto& v : image.values) {
    uint32_t type = 0;
    std::string data;
    // A value is left alone only if type and bytes both match; the same text under another string
    // type is written again.
    if (registry.QueryValue(*key, v.name, type, data) == kRegOk && type == v.type && data == v.data) continue;
    ok = registry.SetValue(*key, v.name, v.type, v.data) == kRegOk && ok;
  }
  for (const auto& [name, child] : image.keys) ok = PutBack(registry, path + L"\\" + name, *child) && ok;
  return ok;
}

}  // namespace

std::vector<std::wstring> ServicesInRegText(std::string_view fileBytes) {
  TServiceKeys keys;
  RegTextParser parser(keys);
  parser.Feed(fileBytes);
  parser.Finish();
  return keys.names;
}

bool ReadServiceConfig(RegistryStore& registry, const std::wstring& name, TServiceConfig& config) {
  // Starts from the defaults, so a reused config carries nothing over. After a false return it may
  // be partly filled.
  config = TServiceConfig();
  config.Name = name;
  RegStoreKeyPtr key;
  if (registry.OpenKey(kRegRootLocalMachine, std::wstring(kServicesKey) + name, key) != kRegOk) return false;
  if (!Dword(registry, *key, L"Type", config.Type) || !Dword(registry, *key, L"Start", config.Start) ||
      !String(registry, *key, L"ImagePath", config.ImagePath) || config.ImagePath.empty())
    return false;
  // The values from here on are optional, so their results are ignored: a missing ErrorControl
  // stays 1 and missing texts stay empty.
  Dword(registry, *key, L"ErrorControl", config.ErrorControl);
  String(registry, *key, L"DisplayName", config.DisplayName);
  String(registry, *key, L"ObjectName", config.ObjectName);
  String(registry, *key, L"Group", config.Group);
  uint32_t type = 0;
  std::string data;
  if (registry.QueryValue(*key, L"DependOnService", type, data) == kRegOk && type == kRegTypeMultiSz)
    config.Dependencies = MultiText(data);
  return true;
}

TServicesBack RegisterRestoredServices(RegistryStore& registry, TServiceManager& manager,
                                       const std::vector<std::wstring>& names) {
  TServicesBack back;
  for (const auto& name : names) {
    if (manager.Known(name)) continue;
    const std::wstring path = std::wstring(kServicesKey) + name;
    RegStoreKeyPtr key;
    if (registry.OpenKey(kRegRootLocalMachine, path, key) != kRegOk) continue;
    TKeyImage image;
    const bool imaged = Take(registry, *key, image, 0);
    // Closes our handle before the manager writes to this key.
    key.reset();
    TServiceConfig config;
    // Without a full image the service is not created at all, since its key could not be put back
    // afterwards.
    if (!imaged || !ReadServiceConfig(registry, name, config)) {
      back.AfterRestart.push_back({name, L"its key cannot be read as a service's; it returns after a restart"});
      continue;
    }
    std::wstring error;
    if (!manager.Create(config, error)) {
      back.AfterRestart.push_back(
          {name, L"the service manager refused it (" + error + L"); it returns after a restart"});
      continue;
    }
    // Recorded before PutBack: the service is registered even if its key cannot be put back, and
    // the name then appears in KeyChanged as well.
    back.Registered.push_back(name);
    if (!PutBack(registry, path, image))
      back.KeyChanged.push_back({name, L"registered again, but its key could not be put back as the backup holds it"});
  }
  return back;
}

}  // namespace uninstall
