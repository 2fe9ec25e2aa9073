/*
 * Builds the list of installed programs from two registry sources: the Uninstall keys and the
 * Windows Installer registrations. LoadInstalledPrograms collects both, folds an Installer record
 * into the Uninstall entry named by its product code, resolves icon and folder paths, and hands
 * the result over only when the whole load ran uncancelled. LoadInstallerEntries works the other
 * way round: it starts from the Installer records and completes them from the machine's Uninstall
 * keys. Both read a key through ReadValuesOfKey, whose `overwrite` flag decides whether values
 * replace or just fill fields. Each record also gathers the registry locations it was found at,
 * and their order matters.
 */
#include "shell/programs/installed_programs.h"

#include <memory>
#include <vector>

#include "base/path_text.h"
#include "base/text.h"
using namespace base;

namespace shell {

namespace {

// Installer roots and their base paths, in reading order.
constexpr uint32_t kInstallerRoots[3] = {kRegRootLocalMachine, kRegRootCurrentUser, kRegRootClassesRoot};
// Paired by index with kInstallerRoots. Below the first base lies one more level of subkeys before
// Products; the other two hold Products directly.
const wchar_t* const kInstallerBases[3] = {
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData",
    L"Software\\Microsoft\\Installer",
    L"Installer",
};

std::wstring JoinKey(std::wstring_view parent, std::wstring_view name) {
  std::wstring path;
  path.reserve(parent.size() + 1 + name.size());
  path.append(parent).append(1, L'\\').append(name);
  return path;
}

bool KeyOpens(RegistryStore& reg, uint32_t root, const std::wstring& path) {
  RegStoreKeyPtr key;
  return reg.OpenKey(root, path, key) == kRegOk && key;
}

// A key that does not open gives an empty list, so a caller's loop simply runs zero times.
std::vector<std::wstring> SubkeyNames(RegistryStore& reg, uint32_t root, const std::wstring& path) {
  RegStoreKeyPtr key;
  if (reg.OpenKey(root, path, key) != kRegOk || !key) return {};
  return RegSubKeyNames(reg, *key);
}

// Tries each offset at which `part` still fits.
bool ContainsNoCase(std::wstring_view text, std::wstring_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (AsciiSameText(text.substr(i, part.size()), part)) return true;
  }
  return part.empty();
}

bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": the only form of a product code
// that is put into a file or key path.
bool IsBracedGuid(std::wstring_view s) {
  // 38 is 32 hex digits, 4 dashes and 2 braces. With the brace at index 0 the groups of 8, 4, 4, 4
  // and 12 digits put the dashes at 9, 14, 19 and 24.
  if (s.size() != 38 || s.front() != L'{' || s.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != L'-' : !IsHex(s[i])) return false;
  }
  return true;
}

bool HasLocation(const tAG_UnInstData& record, uint32_t root, const std::wstring& path) {
  for (size_t i = 0; i < record.RegRoots.size(); ++i) {
    // RegRoots and RegPaths are parallel: index i in both describes one location. The length test
    // spares the name comparison for most paths.
    if (record.RegRoots[i] == root && record.RegPaths[i].size() == path.size() &&
        SameRegName(record.RegPaths[i], path)) {
      return true;
    }
  }
  return false;
}

void AddLocationOnce(tAG_UnInstData& record, uint32_t root, const std::wstring& path) {
  if (!HasLocation(record, root, path)) AppendRegLocation(record.RegRoots, record.RegPaths, root, path);
}

std::unique_ptr<tAG_UnInstData> NewRecord() {
  auto record = std::make_unique<tAG_UnInstData>();
  record->IconIndex = -1;
  return record;
}

// The values ReadUninstallValues looks at. One enumeration of the key fills
// the table, so a key costs one pass over its values however many fields
// are asked for.
enum TValueField {
  // The order must match kFieldNames: LoadValues uses one index for the name and for the slot in
  // TKeyValues. kFieldCount stays last, as it sizes the arrays.
  kParentKeyName,
  kEstimatedSize,
  kWindowsInstaller,
  kProductName,
  kDisplayName,
  kLocalPackage,
  kProductIcon,
  kDisplayIcon,
  kPublisher,
  kUninstallString,
  kHelpLink,
  kURLUpdateInfo,
  kURLInfoAbout,
  kHelpTelephone,
  kInstallDate,
  kInstallLocation,
  kDisplayVersion,
  kVersionMajor,
  kVersionMinor,
  kFieldCount
};
constexpr std::wstring_view kFieldNames[kFieldCount] = {
    L"ParentKeyName",   L"EstimatedSize",  L"WindowsInstaller", L"ProductName",   L"DisplayName",
    L"LocalPackage",    L"ProductIcon",    L"DisplayIcon",      L"Publisher",     L"UninstallString",
    L"HelpLink",        L"URLUpdateInfo",  L"URLInfoAbout",     L"HelpTelephone", L"InstallDate",
    L"InstallLocation", L"DisplayVersion", L"VersionMajor",     L"VersionMinor",
};

// Matched values, decoded as they are read: the enumeration's buffers are
// reused for every value, and each field takes its text by move.
struct TKeyValues {
  // `present` means the name was found, whatever its type; `isText` and `isDword` tell whether the
  // data decoded as that kind. A text field holding a number is thus present but not text.
  bool present[kFieldCount] = {};
  bool isText[kFieldCount] = {};
  bool isDword[kFieldCount] = {};
  int32_t dword[kFieldCount] = {};
  std::wstring text[kFieldCount];

  // Each field is taken once.
  bool Text(TValueField f, std::wstring& out) {
    // A missing or non-text value clears `out`, so a caller that wants to keep an old value must
    // not call this.
    if (!isText[f]) {
      out.clear();
      return false;
    }
    out = std::move(text[f]);
    return true;
  }
  // Unlike Text, leaves `value` alone on failure and can be asked repeatedly, since nothing is
  // moved out.
  bool Dword(TValueField f, int32_t& value) const {
    if (isDword[f]) value = dword[f];
    return isDword[f];
  }
};

// The field names are ASCII: an ASCII name compares by folding letters; any
// other name goes to the registry's own comparison.
bool SameFieldName(const std::wstring& name, std::wstring_view field) {
  if (name.size() != field.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const wchar_t a = name[i], b = field[i];
    if (a == b) continue;
    if (a >= 0x80) return SameRegName(name, field);
    // Setting bit 0x20 folds 'P' (0x50) to 'p' (0x70). It also makes '@' (0x40) equal to '`'
    // (0x60), so the result must be a letter for the fold to count.
    const wchar_t lower = static_cast<wchar_t>(a | 0x20);
    if (lower != (b | 0x20) || lower < L'a' || lower > L'z') return false;
  }
  return true;
}

void LoadValues(RegistryStore& reg, RegStoreKey& key, TKeyValues& values) {
  std::wstring name;
  uint32_t type = 0;
  std::string data;
  // Stops at the end or at the first error (a value that changed under the
  // walk): what was read so far counts.
  for (uint32_t i = 0; reg.EnumValue(key, i, name, type, data) == kRegOk; ++i) {
    for (int f = 0; f < kFieldCount; ++f) {
      // The length test skips most names cheaply. Once a field is present a later match is
      // ignored, so the first value wins.
      if (name.size() == kFieldNames[f].size() && !values.present[f] && SameFieldName(name, kFieldNames[f])) {
        values.present[f] = true;
        values.isText[f] = RegDataText(type, data, values.text[f]);
        values.isDword[f] = RegDataDword(type, data, values.dword[f]);
        break;
      }
    }
  }
}

// Declared here because AddInstallerRecord needs it before its definition further down; both
// unnamed namespaces of a source file are the same one.
void ReadValuesOfKey(const TProgramSources& src, RegStoreKey& key, tAG_UnInstData& record, bool overwrite);

// One Installer registration. `key` is the open key at `keyPath`, or null.
void AddInstallerRecord(const TProgramSources& src, uint32_t root, const std::wstring& keyPath, RegStoreKey* key,
                        const std::wstring& productCode, bool mergePatches, const std::wstring& patchCode,
                        TUnInstList& list) {
  // A patch gets a record of its own, listed under the patch code, unless patches are merged; then
  // its location goes to the product's record.
  const bool separatePatch = !patchCode.empty() && !mergePatches;
  const std::wstring& listKey = separatePatch ? patchCode : productCode;
  // Values are read just for a code not yet listed. A later registration adds its location and
  // nothing else, so the order in which the caller visits the keys decides whose values are kept.
  const int index = list.IndexOf(listKey);
  std::unique_ptr<tAG_UnInstData> fresh;
  tAG_UnInstData* record;
  if (index < 0) {
    fresh = NewRecord();
    record = fresh.get();
    // Holds the packed product code even for a separate patch, so the patch can still be traced to
    // its product.
    record->UninstallKeyName = productCode;
    record->IsPatch = separatePatch;
    record->InstallerProductCode = PackedCodeToGuid(productCode);
    RegStoreKeyPtr opened;
    // `opened` owns the key that `key` then points to, so it must live until the reads below are
    // done.
    if (!key && src.Registry.OpenKey(root, keyPath, opened) == kRegOk) key = opened.get();
    if (key) {
      RegStoreKeyPtr properties;
      // The patch test is needed because a patch key below a product also has "Products" in its
      // path, yet its values are read from the key itself.
      if (patchCode.empty() && ContainsNoCase(keyPath, L"Products") &&
          src.Registry.OpenSubKey(*key, L"InstallProperties", properties) == kRegOk && properties) {
        ReadValuesOfKey(src, *properties, *record, true);
      } else {
        // Only the per-SID product keys have InstallProperties; the user's
        // and the classes root's product keys hold "ProductName" themselves.
        ReadValuesOfKey(src, *key, *record, true);
      }
    }
    if (record->DisplayName.empty()) record->DisplayName = record->InstallerProductCode;
  } else {
    record = &list.Record(index);
  }
  AddLocationOnce(*record, root, keyPath);
  // The record enters the list complete, with values and first location; ownership passes here, so
  // `record` is not used afterwards.
  if (fresh) list.Add(listKey, std::move(fresh));
}

// Moves the text, so `from` may be left without it; the one caller deletes that record once all
// fields are done.
void FillEmpty(std::wstring& field, std::wstring& from) {
  if (field.empty()) field = std::move(from);
}

}  // namespace

// The order matters: LoadInstallerEntries reads just the first two, the machine's views, and takes
// the first one found as the main source.
const TUninstallSource kUninstallSources[3] = {
    {kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {kRegRootLocalMachine, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {kRegRootCurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
};

bool RegDataText(uint32_t type, const std::string& data, std::wstring& text) {
  text.clear();
  if (type != kRegTypeSz && type != kRegTypeExpandSz) return false;
  // The stored bytes need not end in a terminator, may be odd in number or
  // hold a NUL inside: take the whole units up to the first NUL. Surrogate
  // pairs join where wchar_t is 32 bits; an unpaired one stays as it is.
  const size_t units = data.size() / 2;
  // Units are stored low byte first: 41 00 gives 0x0041. The casts to uint8_t keep a byte of 0x80
  // or more from being sign-extended into the high bits.
  const auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(data[2 * i]) | (static_cast<uint8_t>(data[2 * i + 1]) << 8));
  };
  size_t end = 0;
  while (end < units && unit(end) != 0) ++end;
  // Sized for one character per unit, the most there can be; joined pairs need fewer, and the
  // resize after the loop trims the rest.
  text.resize(end);
  size_t out = 0;
  for (size_t i = 0; i < end; ++i) {
    uint32_t c = unit(i);
    if constexpr (sizeof(wchar_t) == 4) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < end && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
        // Each half gives 10 bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
        ++i;
      }
    }
    text[out++] = static_cast<wchar_t>(c);
  }
  text.resize(out);
  return true;
}

// Leaves `value` untouched on failure, so a caller's default survives a value of another type or
// length.
bool RegDataDword(uint32_t type, const std::string& data, int32_t& value) {
  if (type != kRegTypeDword || data.size() != 4) return false;
  const auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[static_cast<size_t>(i)])); };
  // Low byte first: 00 04 00 00 gives 1024. The shifts are done unsigned, so a set top bit ends up
  // as a negative result rather than overflowing on the way.
  value = static_cast<int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
  return true;
}

std::wstring PackedCodeToGuid(std::wstring_view packedCode) {
  // The result for a wrong length is a single NUL: not empty, but never a braced GUID, so
  // IsBracedGuid keeps it out of the icon folder and Uninstall key paths.
  if (packedCode.size() != 32) return std::wstring(1, L'\0');
  // Positions count from 1. The first groups of 8, 4 and 4 characters are reversed whole, so
  // "12345678" becomes "87654321"; the last 16 swap in pairs, so "1234" becomes "2143". Doing it
  // twice gives back the input.
  static const int kSwaps[16][2] = {{1, 8},   {2, 7},   {3, 6},   {4, 5},   {9, 12},  {10, 11}, {13, 16}, {14, 15},
                                    {17, 18}, {19, 20}, {21, 22}, {23, 24}, {25, 26}, {27, 28}, {29, 30}, {31, 32}};
  std::wstring s(packedCode);
  for (const auto& p : kSwaps) std::swap(s[static_cast<size_t>(p[0] - 1)], s[static_cast<size_t>(p[1] - 1)]);
  // Must run in ascending order, since each position already counts the dashes put in before it.
  // The digits are not checked here, so callers test the result with IsBracedGuid before building
  // a path.
  for (int pos : {9, 14, 19, 24}) s.insert(static_cast<size_t>(pos - 1), 1, L'-');
  return L"{" + s + L"}";
}

bool IsSystemUpdateParent(std::wstring_view parentKeyName) {
  return AsciiSameText(parentKeyName, L"ie7Hotfix") || AsciiSameText(parentKeyName, L"OperatingSystem");
}

bool IsWow64Record(const tAG_UnInstData& record) {
  // Looks at the first location alone, which for an entry from CollectUninstallEntries is its own
  // Uninstall key. The backslashes on both sides demand a whole key name within the path.
  return !record.RegPaths.empty() && ContainsNoCase(record.RegPaths.front(), L"\\Wow6432Node\\");
}

// A key that does not open leaves the record as it was and is not reported; a caller that must
// know tests the key first.
void ReadUninstallValues(const TProgramSources& src, uint32_t root, const std::wstring& keyPath, tAG_UnInstData& record,
                         bool overwrite) {
  RegStoreKeyPtr key;
  if (src.Registry.OpenKey(root, keyPath, key) != kRegOk || !key) return;
  ReadValuesOfKey(src, *key, record, overwrite);
}

namespace {

void ReadValuesOfKey(const TProgramSources& src, RegStoreKey& key, tAG_UnInstData& record, bool overwrite) {
  TKeyValues v;
  LoadValues(src.Registry, key, v);
  const auto readText = [&](std::wstring& field, TValueField f) {
    // With `overwrite` a value missing from the key empties the field; without it, a field that
    // has text is not touched.
    if (overwrite || field.empty()) v.Text(f, field);
  };

  // Without this value the flag keeps its earlier state, even when overwriting.
  if (v.present[kParentKeyName]) {
    std::wstring parent;
    v.Text(kParentKeyName, parent);  // a value of another type counts as empty
    record.IsSystemUpdate = IsSystemUpdateParent(parent);
  }
  int32_t number = 0;
  // A missing size keeps the old one even with `overwrite`, unlike the text fields.
  if ((overwrite || record.EstimatedSize == 0) && v.Dword(kEstimatedSize, number)) record.EstimatedSize = number;
  // Taken from the key just read whatever `overwrite` says, and needed before the icon lookup
  // below. `number` may still hold the size from the line above, so it counts only when Dword
  // succeeds.
  record.IsInstaller = v.Dword(kWindowsInstaller, number) && number != 0;

  readText(record.DisplayName, kProductName);
  // "ProductName" wins and "DisplayName" is the fallback. When overwriting, the line above has
  // already emptied an old name if the key has no "ProductName".
  if (record.DisplayName.empty()) v.Text(kDisplayName, record.DisplayName);

  if (overwrite || record.IconPath.empty()) {
    if (record.IsInstaller) {
      // An Uninstall entry carries no product code of its own: its subkey
      // name is the code when it has that form. With no code there is no
      // folder to look in (never the Installer folder itself).
      std::wstring code = record.InstallerProductCode;
      if (code.empty() && IsBracedGuid(record.UninstallKeyName)) code = record.UninstallKeyName;
      if (IsBracedGuid(code)) {
        const std::wstring exe =
            src.Fs.FirstFileWithExtension(src.Fs.WindowsFolder() + L"\\Installer\\" + code, L".exe");
        if (!exe.empty()) record.IconPath = exe;
      }
    }
    for (TValueField f : {kLocalPackage, kProductIcon, kDisplayIcon}) {
      // Tried in this order until one gives text. Nothing clears the field first, so an icon path
      // set earlier stays unless an .exe was found above.
      if (record.IconPath.empty()) v.Text(f, record.IconPath);
    }
  }

  readText(record.Publisher, kPublisher);
  if (overwrite || record.UninstallString.empty()) {
    v.Text(kUninstallString, record.UninstallString);
    record.UninstallString = Trim(record.UninstallString);
  }
  readText(record.HelpLink, kHelpLink);
  readText(record.URLUpdateInfo, kURLUpdateInfo);
  readText(record.URLInfoAbout, kURLInfoAbout);
  readText(record.HelpTelephone, kHelpTelephone);
  readText(record.InstallDate, kInstallDate);
  readText(record.InstallLocation, kInstallLocation);

  readText(record.DisplayVersion, kDisplayVersion);
  if (record.DisplayVersion.empty()) {
    int32_t major = 0, minor = 0;
    // Needs both numbers; 10 and 2 give "10.2.0", the last part being fixed.
    if (v.Dword(kVersionMajor, major) && v.Dword(kVersionMinor, minor)) {
      record.DisplayVersion = std::to_wstring(major) + L"." + std::to_wstring(minor) + L".0";
    }
  }
}

}  // namespace

void CollectUninstallEntries(const TProgramSources& src, TUnInstList& list) {
  RegistryStore& reg = src.Registry;
  for (const TUninstallSource& source : kUninstallSources) {
    // A missing key (a fresh 64-bit system has no 32-bit Uninstall key) adds
    // nothing.
    RegStoreKeyPtr parent;
    if (reg.OpenKey(source.Root, source.Path, parent) != kRegOk || !parent) continue;
    for (const std::wstring& name : RegSubKeyNames(reg, *parent)) {
      RegStoreKeyPtr key;
      if (reg.OpenSubKey(*parent, name, key) != kRegOk || !key) continue;
      auto record = NewRecord();
      record->UninstallKeyName = name;
      ReadValuesOfKey(src, *key, *record, true);
      if (record->DisplayName.empty()) record->DisplayName = name;
      AppendRegLocation(record->RegRoots, record->RegPaths, source.Root, JoinKey(source.Path, name));
      // Listed under the subkey name. For Installer products that is the braced product code,
      // which BuildInstalledProgramList looks up.
      list.Add(name, std::move(record));
    }
  }
}

// For each product code, gathers the product key, its patches, and the matching keys under the
// user's and the classes root. A code met again adds locations to its existing record.
void CollectInstallerProducts(const TProgramSources& src, TUnInstList& list, bool mergePatches) {
  RegistryStore& reg = src.Registry;
  // The user's and the classes root's Patches, Products and Features keys,
  // opened once; each registration is then one subkey open.
  const wchar_t* const kKinds[3] = {L"\\Patches", L"\\Products", L"\\Features"};
  // Indexed by root, then by kind. Row 0 stays empty, because the machine's base has no Products
  // key directly below it. A key that did not open is skipped by the null tests further down.
  RegStoreKeyPtr other[3][3];
  std::wstring otherPath[3][3];
  for (int j = 1; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      otherPath[j][k] = std::wstring(kInstallerBases[j]) + kKinds[k];
      reg.OpenKey(kInstallerRoots[j], otherPath[j][k], other[j][k]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const uint32_t root = kInstallerRoots[i];
    const std::wstring base = kInstallerBases[i];
    // The single empty id lets the roots without the extra level share the loop: it gives
    // "Installer\Products", where the first base gives "...\UserData\<id>\Products".
    std::vector<std::wstring> ids = i == 0 ? SubkeyNames(reg, root, base) : std::vector<std::wstring>{std::wstring()};
    for (const std::wstring& id : ids) {
      const std::wstring productsPath = base + (id.empty() ? L"" : L"\\" + id) + L"\\Products";
      RegStoreKeyPtr products;
      if (reg.OpenKey(root, productsPath, products) != kRegOk || !products) continue;
      for (const std::wstring& code : RegSubKeyNames(reg, *products)) {
        const std::wstring productPath = JoinKey(productsPath, code);
        // A product seen in an earlier pass already carries the classes
        // root's product key: that pass checked the user's and the classes
        // root's product and feature keys for this code.
        bool checked = false;
        if (i > 0) {
          const int known = list.IndexOf(code);
          checked = known >= 0 && HasLocation(list.Record(known), kRegRootClassesRoot, JoinKey(otherPath[2][1], code));
        }
        std::vector<std::wstring> patches;
        RegStoreKeyPtr product;
        if (reg.OpenSubKey(*products, code, product) == kRegOk && product) {
          // The product goes before its patches: were a merged patch to come first, the product's
          // record would be created with the patch key's values. The patch code is empty here, so
          // the merge flag has no effect.
          AddInstallerRecord(src, root, productPath, product.get(), code, true, std::wstring(), list);
          RegStoreKeyPtr patchesKey;
          if (reg.OpenSubKey(*product, L"Patches", patchesKey) == kRegOk && patchesKey) {
            patches = RegSubKeyNames(reg, *patchesKey);
            for (const std::wstring& patch : patches) {
              RegStoreKeyPtr patchKey;
              // The result is not checked: with a null key AddInstallerRecord tries the full path
              // itself, and records the location either way.
              reg.OpenSubKey(*patchesKey, patch, patchKey);
              AddInstallerRecord(src, root, productPath + L"\\Patches\\" + patch, patchKey.get(), code, mergePatches,
                                 patch, list);
            }
          }
        }
        for (int j = 1; j < 3; ++j) {
          RegStoreKeyPtr found;
          if (other[j][0]) {
            // `patches` holds what this product's own key listed, so a patch registered under the
            // other roots is attached to the right product.
            for (const std::wstring& patch : patches) {
              if (reg.OpenSubKey(*other[j][0], patch, found) == kRegOk && found) {
                AddInstallerRecord(src, kInstallerRoots[j], JoinKey(otherPath[j][0], patch), found.get(), code,
                                   mergePatches, patch, list);
              }
            }
          }
          // Starts at 1 because Products and Features are keyed by product code, while Patches,
          // handled above, is keyed by patch code.
          for (int k = 1; k < 3; ++k) {
            // The classes root's own pass: its product key is the one just
            // added.
            if (checked || (j == i && k == 1)) continue;
            if (other[j][k] && reg.OpenSubKey(*other[j][k], code, found) == kRegOk && found) {
              AddInstallerRecord(src, kInstallerRoots[j], JoinKey(otherPath[j][k], code), found.get(), code, true,
                                 std::wstring(), list);
            }
          }
        }
      }
    }
  }
}

void BuildInstalledProgramList(const TProgramSources& src, TUnInstList& list, bool mergePatches) {
  TUnInstList installer;
  CollectInstallerProducts(src, installer, mergePatches);
  CollectUninstallEntries(src, list);
  // Counting down keeps the indexes still to be visited valid while records are removed.
  for (int i = installer.Count() - 1; i >= 0; --i) {
    tAG_UnInstData& from = installer.Record(i);
    // Compares the braced form, since the Installer list itself is keyed by packed codes. A
    // separate patch carries its product's code, so it too is folded into the product's entry when
    // there is one.
    const int match = list.IndexOf(from.InstallerProductCode);
    if (match < 0) {
      // Taken before the call: the order in which arguments are evaluated is not fixed, and
      // Take(i) gives the record away.
      std::wstring key = installer.Strings(i);
      list.Add(std::move(key), installer.Take(i));
      continue;
    }
    tAG_UnInstData& entry = list.Record(match);
    // An Installer registration is proof enough, even if the Uninstall key has no
    // "WindowsInstaller" value.
    entry.IsInstaller = true;
    if (entry.EstimatedSize == 0) entry.EstimatedSize = from.EstimatedSize;
    FillEmpty(entry.DisplayName, from.DisplayName);
    FillEmpty(entry.IconPath, from.IconPath);
    FillEmpty(entry.Publisher, from.Publisher);
    FillEmpty(entry.UninstallString, from.UninstallString);
    FillEmpty(entry.HelpLink, from.HelpLink);
    FillEmpty(entry.URLUpdateInfo, from.URLUpdateInfo);
    FillEmpty(entry.URLInfoAbout, from.URLInfoAbout);
    FillEmpty(entry.HelpTelephone, from.HelpTelephone);
    FillEmpty(entry.InstallDate, from.InstallDate);
    FillEmpty(entry.InstallLocation, from.InstallLocation);
    FillEmpty(entry.DisplayVersion, from.DisplayVersion);
    // Added behind the entry's own location, which must stay first for IsWow64Record.
    for (size_t k = 0; k < from.RegRoots.size(); ++k) AddLocationOnce(entry, from.RegRoots[k], from.RegPaths[k]);
    installer.Delete(i);
  }
}

void LoadInstallerEntries(const TProgramSources& src, TUnInstList& list, bool mergePatches) {
  CollectInstallerProducts(src, list, mergePatches);
  for (int i = 0; i < list.Count(); ++i) {
    tAG_UnInstData& record = list.Record(i);
    // The code becomes part of a key path below, so it must have the braced form.
    if (record.IsPatch || !IsBracedGuid(record.InstallerProductCode)) continue;
    // Both machine views: the first entry found gives the values, a second
    // one only fills what is still empty.
    bool first = true;
    for (int s = 0; s < 2; ++s) {
      const TUninstallSource& source = kUninstallSources[s];
      const std::wstring path = std::wstring(source.Path) + L"\\" + record.InstallerProductCode;
      // Tested first because ReadUninstallValues does not report a missing key, and `first` may
      // change only once a key was really found.
      if (!KeyOpens(src.Registry, source.Root, path)) continue;
      AddLocationOnce(record, source.Root, path);
      ReadUninstallValues(src, source.Root, path, record, first);
      first = false;
    }
  }
}

// Mode 0 resolves an icon source and never returns an empty text; mode 2 resolves an install
// folder and may. With another mode the path comes back unchanged.
std::wstring ResolveEntryPath(TProgramFs& fs, int mode, const std::wstring& path, const std::wstring& uninstallString,
                              bool wow64) {
  const auto exePart = [&](const std::wstring& text, bool allowSecondDrive) {
    return text.empty() ? std::wstring() : fs.ExecutablePart(text, allowSecondDrive, wow64);
  };
  if (mode == 0) {
    std::wstring result = path;
    // The entry's own path is tried before the uninstall command, and known system programs come
    // last.
    std::wstring exe = exePart(path, false);
    if (fs.IsFile(exe)) {
      result = exe;
    } else {
      exe = exePart(uninstallString, true);
      if (fs.IsFile(exe)) {
        result = exe;
      } else {
        const std::wstring command = AsciiUpper(uninstallString);
        // Must come before the ".DLL" test: a command such as "rundll32.exe setup.dll,Remove"
        // contains both and would otherwise get shell32.dll. The text was upper-cased to match
        // these literals.
        if (command.find(L"RUNDLL32") != std::wstring::npos) {
          result = fs.SystemFolder() + L"\\rundll32.exe";
        } else if (command.find(L".DLL") != std::wstring::npos) {
          result = fs.SystemFolder() + L"\\shell32.dll";
        } else if (command.find(L"MSIEXEC.EXE") != std::wstring::npos) {
          result = fs.SystemFolder() + L"\\MsiExec.exe";
        }
      }
    }
    // Covers a path that names no file as well as a system file that is not there; the bare name
    // has no folder.
    if (!fs.IsFile(result)) result = L"MsiExec.exe";
    return result;
  }
  if (mode == 2) {
    // An existing folder is kept; otherwise the uninstaller's folder stands in, or nothing if that
    // file does not exist.
    if (fs.IsFolder(path)) return path;
    const std::wstring exe = exePart(uninstallString, true);
    if (!fs.IsFile(exe)) return std::wstring();
    return ExtractFilePath(exe);
  }
  return path;
}

bool LoadInstalledPrograms(const TProgramSources& src, TUnInstList& list) {
  TJobContext none;
  // Without a job a local one stands in, so the code below needs no null tests.
  TJobContext& job = src.Job ? *src.Job : none;
  if (job.Cancelled()) return false;
  // Must precede the build, which already asks for the Windows folder when it looks for icons.
  src.Fs.InitSpecialFolders();
  TUnInstList loaded;
  BuildInstalledProgramList(src, loaded, false);
  const int64_t count = loaded.Count();
  for (int i = 0; i < loaded.Count(); ++i) {
    job.Pump();
    // Read after the pump, so a cancel that arrives while it runs stops the load before the next
    // entry. The caller's list is still untouched then.
    if (job.Cancelled()) return false;
    tAG_UnInstData& record = loaded.Record(i);
    const bool wow64 = IsWow64Record(record);
    record.IconIndex = -1;
    // Both calls work from the uninstall string, which neither changes, so resolving the icon does
    // not affect the folder.
    record.IconPath = ResolveEntryPath(src.Fs, 0, record.IconPath, record.UninstallString, wow64);
    record.InstallLocation = ResolveEntryPath(src.Fs, 2, record.InstallLocation, record.UninstallString, wow64);
    job.Progress(i + 1, count);
  }
  // A load is whole or not at all, also when the stop came with the last entry.
  if (job.Cancelled()) return false;
  list.TakeAll(loaded);
  return true;
}

}  // namespace shell
