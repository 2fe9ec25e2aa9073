/*
 * Builds the list of installed programs from the Uninstall keys and the Windows Installer's
 * product keys. Installer keys name a product by a packed code; PackedCodeToGuid turns it into the
 * braced form used as the Uninstall subkey name, and the two sources are joined on that.
 * LoadInstalledPrograms collects, merges and then resolves icon and install paths against the file
 * system. LoadInstallerEntries goes the other way, from the Installer products to their Uninstall
 * entries. Records also gather the registry locations where the program was found.
 */
#include "uninstall/programs/installed_programs.h"

#include <memory>
#include <vector>

#include "base/text.h"
#include "uninstall/registry/utf16_units.h"

namespace {

// Installer roots and their base paths, in reading order.
constexpr uint32_t kInstallerRoots[3] = {kRegRootLocalMachine, kRegRootCurrentUser, kRegRootClassesRoot};
// Paired with kInstallerRoots by index. The first base has a level of ids above "Products", the
// other two hold "Products" directly, which is why the collecting loop treats index 0 apart.
const wchar_t* const kInstallerBases[3] = {
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData",
    L"Software\\Microsoft\\Installer",
    L"Installer",
};

std::vector<std::wstring> KeyNames(RegistryStore& reg, RegStoreKey& key) {
  std::vector<std::wstring> names;
  std::wstring name;
  // Stops at the end or at the first error: a key changing under the walk
  // gives a shorter list, never a loop.
  for (uint32_t i = 0; reg.EnumKey(key, i, name) == kRegOk; ++i) names.push_back(name);
  return names;
}

bool KeyOpens(RegistryStore& reg, uint32_t root, const std::wstring& path) {
  RegStoreKeyPtr key;
  return reg.OpenKey(root, path, key) == kRegOk && key;
}

// A key that cannot be opened gives an empty list, the same as one without subkeys, so callers
// simply loop over nothing.
std::vector<std::wstring> SubkeyNames(RegistryStore& reg, uint32_t root, const std::wstring& path) {
  RegStoreKeyPtr key;
  if (reg.OpenKey(root, path, key) != kRegOk || !key) return {};
  return KeyNames(reg, *key);
}

bool ContainsNoCase(std::wstring_view text, std::wstring_view part) {
  return AsciiUpper(text).find(AsciiUpper(part)) != std::wstring::npos;
}

bool IsHex(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": the only form of a product code
// that is put into a file or key path.
bool IsBracedGuid(std::wstring_view s) {
  // 32 digits, 4 dashes and 2 braces make 38. Testing the size first also keeps front() and the
  // fixed indexes valid for short or empty text.
  if (s.size() != 38 || s.front() != L'{' || s.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    // Indexes count the opening brace as 0, which gives digit groups of 8, 4, 4, 4 and 12.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != L'-' : !IsHex(s[i])) return false;
  }
  return true;
}

// Skips a root and path pair that the record already has, so the collectors may come past the same
// key more than once.
void AddLocationOnce(tAG_UnInstData& record, uint32_t root, const std::wstring& path) {
  for (size_t i = 0; i < record.RegRoots.size(); ++i) {
    if (record.RegRoots[i] == root && SameRegName(record.RegPaths[i], path)) return;
  }
  AppendRegLocation(record.RegRoots, record.RegPaths, root, path);
}

std::unique_ptr<tAG_UnInstData> NewRecord() {
  auto record = std::make_unique<tAG_UnInstData>();
  record->IconIndex = -1;
  return record;
}

// Files one Installer key under its product code, or under the patch code when patches are listed
// apart. The first key met creates the record and supplies its values; later ones add just their
// location. The caller passes a product key before its patches, so merged patches find the
// product's record waiting.
void AddInstallerRecord(const TProgramSources& src, uint32_t root, const std::wstring& keyPath,
                        const std::wstring& productCode, bool mergePatches, const std::wstring& patchCode,
                        TUnInstList& list) {
  // An empty patchCode marks a product or feature key.
  const bool separatePatch = !patchCode.empty() && !mergePatches;
  const std::wstring& listKey = separatePatch ? patchCode : productCode;
  const int index = list.IndexOf(listKey);
  std::unique_ptr<tAG_UnInstData> fresh;
  tAG_UnInstData* record;
  if (index < 0) {
    fresh = NewRecord();
    record = fresh.get();
    record->UninstallKeyName = productCode;
    record->IsPatch = separatePatch;
    record->InstallerProductCode = PackedCodeToGuid(productCode);
    std::wstring readPath = keyPath;
    if (patchCode.empty() && ContainsNoCase(keyPath, L"Products")) {
      readPath += L"\\InstallProperties";
      // Only the per-SID product keys have InstallProperties; the user's and
      // the classes root's product keys hold "ProductName" themselves.
      if (!KeyOpens(src.Registry, root, readPath)) readPath = keyPath;
    }
    ReadUninstallValues(src, root, readPath, *record, true);
    if (record->DisplayName.empty()) record->DisplayName = record->InstallerProductCode;
  } else {
    record = &list.Record(index);
  }
  // Records the key itself, not the InstallProperties subkey that the values may have come from.
  AddLocationOnce(*record, root, keyPath);
  // Handed over last, because `record` points into `fresh` until here.
  if (fresh) list.Add(listKey, std::move(fresh));
}

void FillEmpty(std::wstring& field, const std::wstring& from) {
  if (field.empty()) field = from;
}

}  // namespace

// The order matters: LoadInstallerEntries takes the first two, the machine's views, by index, so
// the current user's key has to stay last.
const TUninstallSource kUninstallSources[3] = {
    {kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {kRegRootLocalMachine, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {kRegRootCurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
};

// The text is cleared first, so a missing value or one of another type leaves it empty rather than
// as it was.
bool ReadRegText(RegistryStore& reg, RegStoreKey& key, std::wstring_view name, std::wstring& text) {
  text.clear();
  uint32_t type = 0;
  std::string data;
  if (reg.QueryValue(key, name, type, data) != kRegOk) return false;
  if (type != kRegTypeSz && type != kRegTypeExpandSz) return false;
  // The stored bytes need not end in a terminator, may be odd in number or
  // hold a NUL inside: take the whole units up to the first NUL.
  std::u16string units = Utf16UnitsFromBytes(data);
  const size_t nul = units.find(u'\0');
  if (nul != std::u16string::npos) units.resize(nul);
  text = FromUtf16Units(units);
  return true;
}

// On failure `value` keeps what it held, so the result must be checked before the number is used.
bool ReadRegDword(RegistryStore& reg, RegStoreKey& key, std::wstring_view name, int32_t& value) {
  uint32_t type = 0;
  std::string data;
  if (reg.QueryValue(key, name, type, data) != kRegOk) return false;
  if (type != kRegTypeDword || data.size() != 4) return false;
  const auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[static_cast<size_t>(i)])); };
  // Lowest byte first: 2C 01 00 00 gives 300. The cast through uint8_t keeps bytes above 7F from
  // being sign-extended.
  value = static_cast<int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
  return true;
}

std::wstring PackedCodeToGuid(std::wstring_view packedCode) {
  // A code of another length gives a string of one NUL, not an empty one. IsBracedGuid rejects it,
  // so it does not get into a file or key path there.
  if (packedCode.size() != 32) return std::wstring(1, L'\0');
  // Positions count from 1. The first eight digits are reversed, then two groups of four, then the
  // digits of each remaining pair: "12345678" becomes "87654321", and "12" in the last half
  // becomes "21".
  static const int kSwaps[16][2] = {{1, 8},   {2, 7},   {3, 6},   {4, 5},   {9, 12},  {10, 11},
                                    {13, 16}, {14, 15}, {17, 18}, {19, 20}, {21, 22}, {23, 24},
                                    {25, 26}, {27, 28}, {29, 30}, {31, 32}};
  std::wstring s(packedCode);
  for (const auto& p : kSwaps) std::swap(s[static_cast<size_t>(p[0] - 1)], s[static_cast<size_t>(p[1] - 1)]);
  // Ascending, with each position counting the dashes already put in: they land at indexes 8, 13,
  // 18 and 23, giving 36 characters before the braces.
  for (int pos : {9, 14, 19, 24}) s.insert(static_cast<size_t>(pos - 1), 1, L'-');
  return L"{" + s + L"}";
}

bool IsSystemUpdateParent(std::wstring_view parentKeyName) {
  return AsciiSameText(parentKeyName, L"ie7Hotfix") || AsciiSameText(parentKeyName, L"OperatingSystem");
}

// Judged by the first location alone; a record without locations counts as not 32-bit.
bool IsWow64Record(const tAG_UnInstData& record) {
  return !record.RegPaths.empty() && ContainsNoCase(record.RegPaths.front(), L"\\Wow6432Node\\");
}

// With `overwrite` the key's texts replace those in the record; without it they fill empty fields
// only. A key that cannot be opened leaves the record as it was.
void ReadUninstallValues(const TProgramSources& src, uint32_t root, const std::wstring& keyPath,
                         tAG_UnInstData& record, bool overwrite) {
  RegistryStore& reg = src.Registry;
  RegStoreKeyPtr key;
  if (reg.OpenKey(root, keyPath, key) != kRegOk || !key) return;
  const auto exists = [&](std::wstring_view name) {
    uint32_t type = 0;
    std::string data;
    return reg.QueryValue(*key, name, type, data) == kRegOk;
  };
  const auto readText = [&](std::wstring& field, std::wstring_view name) {
    if (overwrite || field.empty()) ReadRegText(reg, *key, name, field);
  };

  if (exists(L"ParentKeyName")) {
    std::wstring parent;
    ReadRegText(reg, *key, L"ParentKeyName", parent);
    record.IsSystemUpdate = IsSystemUpdateParent(parent);
  }
  int32_t number = 0;
  if ((overwrite || record.EstimatedSize == 0) && ReadRegDword(reg, *key, L"EstimatedSize", number)) {
    record.EstimatedSize = number;
  }
  // The read has to succeed before `number` is tested: after a failed read it may still hold the
  // estimated size from above.
  record.IsInstaller = ReadRegDword(reg, *key, L"WindowsInstaller", number) && number != 0;

  readText(record.DisplayName, L"ProductName");
  // Steps in when "ProductName" gave nothing; a name kept from an earlier read passes both lines
  // untouched.
  if (record.DisplayName.empty()) ReadRegText(reg, *key, L"DisplayName", record.DisplayName);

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
    // Tried in turn until one gives a text; an .exe found above already settles it.
    for (const wchar_t* name : {L"LocalPackage", L"ProductIcon", L"DisplayIcon"}) {
      if (record.IconPath.empty()) ReadRegText(reg, *key, name, record.IconPath);
    }
  }

  readText(record.Publisher, L"Publisher");
  if (overwrite || record.UninstallString.empty()) {
    ReadRegText(reg, *key, L"UninstallString", record.UninstallString);
    // A command of blanks becomes empty, so that later reads and the merge treat it as missing and
    // can fill it.
    record.UninstallString = Trim(record.UninstallString);
  }
  readText(record.HelpLink, L"HelpLink");
  readText(record.URLUpdateInfo, L"URLUpdateInfo");
  readText(record.URLInfoAbout, L"URLInfoAbout");
  readText(record.HelpTelephone, L"HelpTelephone");
  readText(record.InstallDate, L"InstallDate");
  readText(record.InstallLocation, L"InstallLocation");

  readText(record.DisplayVersion, L"DisplayVersion");
  if (record.DisplayVersion.empty()) {
    int32_t major = 0, minor = 0;
    // Both numbers must be there: major 3 and minor 5 give "3.5.0", while one alone leaves the
    // version empty.
    if (ReadRegDword(reg, *key, L"VersionMajor", major) && ReadRegDword(reg, *key, L"VersionMinor", minor)) {
      record.DisplayVersion = std::to_wstring(major) + L"." + std::to_wstring(minor) + L".0";
    }
  }
}

// Lists entries under their subkey name. For an Installer product that name is the braced code,
// which BuildInstalledProgramList searches for.
void CollectUninstallEntries(const TProgramSources& src, TUnInstList& list) {
  for (const TUninstallSource& source : kUninstallSources) {
    // A missing key (a fresh 64-bit system has no 32-bit Uninstall key) adds
    // nothing.
    const std::vector<std::wstring> names = SubkeyNames(src.Registry, source.Root, source.Path);
    for (const std::wstring& name : names) {
      const std::wstring path = std::wstring(source.Path) + L"\\" + name;
      // A name can be listed although its key no longer opens; such an entry would consist of
      // nothing but the name.
      if (!KeyOpens(src.Registry, source.Root, path)) continue;
      auto record = NewRecord();
      record->UninstallKeyName = name;
      ReadUninstallValues(src, source.Root, path, *record, true);
      if (record->DisplayName.empty()) record->DisplayName = name;
      AppendRegLocation(record->RegRoots, record->RegPaths, source.Root, path);
      list.Add(name, std::move(record));
    }
  }
}

// For each product code found, adds the product key and its patches, then looks under the user's
// and the classes root for patches, products and features of the same codes. AddInstallerRecord
// brings these together in one record per list key.
void CollectInstallerProducts(const TProgramSources& src, TUnInstList& list, bool mergePatches) {
  RegistryStore& reg = src.Registry;
  for (int i = 0; i < 3; ++i) {
    const uint32_t root = kInstallerRoots[i];
    const std::wstring base = kInstallerBases[i];
    // The single empty id gives the other two roots one pass without an extra path level:
    // "Installer\Products" as against "UserData\<id>\Products".
    std::vector<std::wstring> ids =
        i == 0 ? SubkeyNames(reg, root, base) : std::vector<std::wstring>{std::wstring()};
    for (const std::wstring& id : ids) {
      const std::wstring productsPath = base + (id.empty() ? L"" : L"\\" + id) + L"\\Products";
      RegStoreKeyPtr products;
      if (reg.OpenKey(root, productsPath, products) != kRegOk || !products) continue;
      const std::vector<std::wstring> codes = KeyNames(reg, *products);
      products.reset();
      for (const std::wstring& code : codes) {
        const std::wstring productPath = productsPath + L"\\" + code;
        // Stays empty when the product key does not open; the product and feature keys under the
        // other roots are tried even so.
        std::vector<std::wstring> patches;
        if (KeyOpens(reg, root, productPath)) {
          AddInstallerRecord(src, root, productPath, code, true, std::wstring(), list);
          patches = SubkeyNames(reg, root, productPath + L"\\Patches");
          for (const std::wstring& patch : patches) {
            AddInstallerRecord(src, root, productPath + L"\\Patches\\" + patch, code, mergePatches, patch, list);
          }
        }
        // While the outer loop is at one of these two roots, this comes past the same product key
        // again; AddLocationOnce drops the repeat.
        for (int j = 1; j < 3; ++j) {
          const uint32_t rootJ = kInstallerRoots[j];
          const std::wstring baseJ = kInstallerBases[j];
          for (const std::wstring& patch : patches) {
            const std::wstring patchPath = baseJ + L"\\Patches\\" + patch;
            if (KeyOpens(reg, rootJ, patchPath)) {
              AddInstallerRecord(src, rootJ, patchPath, code, mergePatches, patch, list);
            }
          }
          for (const wchar_t* kind : {L"\\Products\\", L"\\Features\\"}) {
            const std::wstring path = baseJ + kind + code;
            if (KeyOpens(reg, rootJ, path)) AddInstallerRecord(src, rootJ, path, code, true, std::wstring(), list);
          }
        }
      }
    }
  }
}

// The Uninstall entry has precedence: a matching Installer product fills its gaps and adds its
// locations, and a product without a match moves over as an entry of its own.
void BuildInstalledProgramList(const TProgramSources& src, TUnInstList& list, bool mergePatches) {
  TUnInstList installer;
  CollectInstallerProducts(src, installer, mergePatches);
  CollectUninstallEntries(src, list);
  // Backward, so that removing line i does not shift the lines still to visit.
  for (int i = installer.Count() - 1; i >= 0; --i) {
    const tAG_UnInstData& from = installer.Record(i);
    // A patch listed apart carries its product's code as well, so it too joins that product's
    // entry if there is one.
    const int match = list.IndexOf(from.InstallerProductCode);
    if (match < 0) {
      // Copied in a statement of its own: the order in which call arguments are evaluated is not
      // fixed, and Take could otherwise run before the key is read.
      std::wstring key = installer.Strings(i);
      list.Add(std::move(key), installer.Take(i));
      continue;
    }
    tAG_UnInstData& entry = list.Record(match);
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
      if (!KeyOpens(src.Registry, source.Root, path)) continue;
      AddLocationOnce(record, source.Root, path);
      ReadUninstallValues(src, source.Root, path, record, first);
      // Set only after a key has opened; if the first view has no entry, the second one still
      // counts as the first found.
      first = false;
    }
  }
}

// Mode 0 finds a file for the icon, mode 2 the install folder; any other mode returns the path
// unchanged. Both fall back on the uninstall command when the given path leads nowhere.
std::wstring ResolveEntryPath(TProgramFs& fs, int mode, const std::wstring& path,
                              const std::wstring& uninstallString, bool wow64) {
  const auto exePart = [&](const std::wstring& text, bool allowSecondDrive) {
    return text.empty() ? std::wstring() : fs.ExecutablePart(text, allowSecondDrive, wow64);
  };
  if (mode == 0) {
    std::wstring result = path;
    std::wstring exe = exePart(path, false);
    // FileExists is false for an empty path, so a text without an executable part falls through to
    // the next attempt.
    if (fs.FileExists(exe)) {
      result = exe;
    } else {
      exe = exePart(uninstallString, true);
      if (fs.FileExists(exe)) {
        result = exe;
      } else {
        const std::wstring command = AsciiUpper(uninstallString);
        // Must be tested before ".DLL", since a rundll32 command usually names a DLL too and would
        // otherwise get shell32.dll.
        if (command.find(L"RUNDLL32") != std::wstring::npos) {
          result = fs.SystemFolder() + L"\\rundll32.exe";
        } else if (command.find(L".DLL") != std::wstring::npos) {
          result = fs.SystemFolder() + L"\\shell32.dll";
        } else if (command.find(L"MSIEXEC.EXE") != std::wstring::npos) {
          result = fs.SystemFolder() + L"\\MsiExec.exe";
        }
      }
    }
    // Last resort, a bare file name without a folder; mode 0 therefore does not return an empty
    // path.
    if (!fs.FileExists(result)) result = L"MsiExec.exe";
    return result;
  }
  if (mode == 2) {
    if (fs.DirectoryExists(path)) return path;
    const std::wstring exe = exePart(uninstallString, true);
    if (!fs.FileExists(exe)) return std::wstring();
    const size_t slash = exe.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1);
  }
  return path;
}

// Works on a list of its own and hands it over when complete, so code that runs during the pumping
// does not meet half-resolved records in `list`.
void LoadInstalledPrograms(const TProgramSources& src, TUnInstList& list) {
  src.Fs.InitSpecialFolders();
  TUnInstList loaded;
  BuildInstalledProgramList(src, loaded, false);
  for (int i = 0; i < loaded.Count(); ++i) {
    // The hook is optional; it is called once per record because the file checks for a long list
    // take time.
    if (src.SleepAndPump) src.SleepAndPump(0);
    tAG_UnInstData& record = loaded.Record(i);
    const bool wow64 = IsWow64Record(record);
    record.IconIndex = -1;
    record.IconPath = ResolveEntryPath(src.Fs, 0, record.IconPath, record.UninstallString, wow64);
    record.InstallLocation = ResolveEntryPath(src.Fs, 2, record.InstallLocation, record.UninstallString, wow64);
  }
  list.TakeAll(loaded);
}
