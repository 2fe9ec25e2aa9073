/*
 * Finds registry entries that name missing files or classes, are empty or record history, and
 * removes the ticked ones once a backup holds them. A table row per category gives its root, its
 * default estimate and the member function that scans it; StartScan runs the ticked rows in table
 * order, and the scanners list their finds through AddInvalidKey. StartClean first exports the
 * ticked entries, then removes those the backup does not rule out. KeyEntries decides per category
 * whether an entry stands for a whole key or for one value, and backup and removal must read it
 * alike. A report that answers true ends the scan or clean.
 */
#include "tools/cleaners/reg_scan_task.h"

#include <cmath>
#include <iterator>
#include <map>

#include "base/number.h"
#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/helpers/text_helpers.h"
#include "shell/registry/reg_backup_links.h"
#include "shell/registry/reg_backup_name.h"
#include "shell/registry/reg_text_exporter.h"
#include "shell/startup/product_profile.h"
using namespace base;
using namespace shell;

namespace tools {

namespace {

// One row of the category table. With KeyEntries true a found entry stands for its whole key, and
// a clean exports and removes that key; with false it stands for the one value in ValueName.
// Estimate sizes the gauge when no stored counts could be loaded, before StartScan enlarges it.
struct TRegCategoryDef {
  const wchar_t* Name;
  uint32_t Root;
  std::vector<std::wstring> Keys;
  int32_t Estimate;
  bool KeyEntries;
  void (TRegScanTask::*Scan)();
};

// A row's position is its category index, which the constants tested in AddInvalidKey and
// IsProtectedSubkey count on; a moved row would get another category's exclusions. At least
// kRegCategoryCount rows are needed, because Def takes its index unchecked. Stored estimates go by
// Name, so a renamed row finds no count until the next save. ScanVoidActiveX and ScanVoidFileAssci
// spell out their own paths, so a change to the Keys of those rows must be made there too.
const std::vector<TRegCategoryDef>& Table() {
  static const std::vector<TRegCategoryDef> table = {
      {L"User Settings", kRegRootCurrentUser, {L""}, 24614, false, &TRegScanTask::ScanLocalHostSetting},
      {L"All Users Settings", kRegRootUsers, {L""}, 45399, false, &TRegScanTask::ScanLocalHostSetting},
      {L"System Settings", kRegRootLocalMachine, {L"SOFTWARE\\"}, 61874, false, &TRegScanTask::ScanLocalHostSetting},
      {L"ActiveX,OLE/COM",
       kRegRootLocalMachine,
       {L"SOFTWARE\\Classes\\CLSID\\", L"SOFTWARE\\Classes\\TypeLib\\", L"SOFTWARE\\Classes\\Interface\\"},
       7308,
       true,
       &TRegScanTask::ScanVoidActiveX},
      {L"Shared Dll's",
       kRegRootLocalMachine,
       {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls\\"},
       392,
       false,
       &TRegScanTask::ScanVoidShareDll},
      {L"Files Associations",
       kRegRootLocalMachine,
       {L"SOFTWARE\\Classes\\"},
       3336,
       true,
       &TRegScanTask::ScanVoidFileAssci},
      {L"Context Menu", kRegRootLocalMachine, {L"SOFTWARE\\Classes\\"}, 0, true, &TRegScanTask::ScanVoidContextMenu},
      {L"Startup Items",
       kRegRootCurrentUser,
       {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs\\",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu\\Programs"},
       30,
       true,
       &TRegScanTask::ScanStrtMenuStrtUpPrgr},
      {L"Help Sections",
       kRegRootLocalMachine,
       {L"Software\\Microsoft\\Windows\\"},
       225,
       false,
       &TRegScanTask::ScanVoidHelpItem},
      {L"Invalid Fonts Sections",
       kRegRootLocalMachine,
       {L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\"},
       156,
       false,
       &TRegScanTask::ScanVoidFontEntry},
      {L"Application Paths",
       kRegRootLocalMachine,
       {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"},
       64,
       true,
       &TRegScanTask::ScanValidAppPath},
      {L"Invalid Software", kRegRootLocalMachine, {L"SoftWare\\"}, 86, true, &TRegScanTask::ScanVoidProgrItem},
      {L"Uninstall Sections",
       kRegRootLocalMachine,
       {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"},
       96,
       true,
       &TRegScanTask::ScanVoidInstInfo},
      {L"Servies Sections",
       kRegRootLocalMachine,
       {L"SYSTEM\\ControlSet001\\Services\\"},
       100,
       false,
       &TRegScanTask::ScanVoidSysService},
      {L"History/MRU Lists",
       kRegRootCurrentUser,
       {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"},
       42,
       false,
       &TRegScanTask::ScanVoidHistoryLst},
      {L"File Extensions",
       kRegRootCurrentUser,
       {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"},
       169,
       true,
       &TRegScanTask::ScanVoidFileExt},
      {L"Empty Registry Keys", kRegRootUsers, {L""}, 5626, true, &TRegScanTask::ScanEmptyRegKey},
  };
  return table;
}

const TRegCategoryDef& Def(int index) { return Table()[static_cast<size_t>(index)]; }

// The position is the RootSelector: 0 is the classes root, 1 the current user, 2 the local
// machine. ScanVoidProgrItem stores 1 and 2 in its entries, so the order must stay.
const uint32_t kRootTable[] = {kRegRootClassesRoot, kRegRootCurrentUser, kRegRootLocalMachine, kRegRootUsers,
                               kRegRootCurrentConfig};

// A key path without its trailing backslashes.
std::wstring Bare(const std::wstring& path) { return StripTrailingBackslashes(path, TRootBackslash::Drop); }

// path + "\" + name with exactly one backslash; the name alone for an empty
// path.
std::wstring Join(const std::wstring& path, const std::wstring& name) {
  // Stripping first means that "A\" and "A" both join with "B" to "A\B".
  const std::wstring bare = Bare(path);
  return bare.empty() ? name : bare + L"\\" + name;
}

// The path as its 64-bit twin would read it: "Wow6432Node" left out after
// SOFTWARE and SOFTWARE\Classes, so that the rules made for one view hold
// for both. Upper-cased, with a trailing backslash.
std::wstring NativeUpper(const std::wstring& path) {
  // The added backslash lets a path that ends in the twin itself match too.
  std::wstring up = AsciiUpper(Bare(path)) + L"\\";
  for (const wchar_t* twin : {L"SOFTWARE\\WOW6432NODE\\", L"SOFTWARE\\CLASSES\\WOW6432NODE\\"}) {
    const std::wstring t = twin;
    const size_t at = up.find(t);
    if (at != std::wstring::npos && (at == 0 || up[at - 1] == L'\\'))
      up.erase(at + t.size() - std::wstring(L"WOW6432NODE\\").size(), std::wstring(L"WOW6432NODE\\").size());
  }
  return up;
}

bool Contains(const std::wstring& upper, const wchar_t* part) {
  // `upper` must already be upper-cased, as NativeUpper returns it; only `part` is folded here.
  // The match is a plain substring, so keys below the named one match as well.
  return upper.find(AsciiUpper(part)) != std::wstring::npos;
}

bool OneOf(const std::wstring& name, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* n : names)
    if (AsciiSameText(name, n)) return true;
  return false;
}

bool UnderWowNode(const std::wstring& path) {
  // The backslashes at both ends make this a test for a whole key name: Wow6432Node counts as the
  // first or last part of the path, while Wow6432NodeX does not.
  const std::wstring up = L"\\" + AsciiUpper(path) + L"\\";
  return up.find(L"\\WOW6432NODE\\") != std::wstring::npos;
}

std::wstring LastName(const std::wstring& path) { return std::wstring(RegKeyLastName(Bare(path))); }

// 38 characters, braces first and last, hyphens at 10, 15, 20 and 25.
bool GuidShaped(const std::wstring& text) {
  // The length is tested first, which keeps the fixed indexes in range. They count from 0, so
  // text[9] is the tenth character. What stands between the hyphens is not looked at, so
  // characters that are no hex digits pass.
  return text.size() == 38 && text.front() == L'{' && text.back() == L'}' && text[9] == L'-' && text[14] == L'-' &&
         text[19] == L'-' && text[24] == L'-';
}

// The default value as text when it is one of the string types.
bool ReadDefaultText(RegistryStore& reg, RegStoreKey& key, std::wstring& text, uint32_t* dataSize = nullptr) {
  uint32_t type = 0;
  std::string data;
  // On false, `text` and `dataSize` keep what the caller put there. ScanVoidFileAssci and
  // ScanAppPaths ignore the result and rely on this: they pass an empty string and take it, still
  // empty, as "no default value".
  if (reg.QueryValue(key, L"", type, data) != kRegOk || !IsRegStringType(type)) return false;
  text = RegDataText(type, data);
  if (dataSize) *dataSize = static_cast<uint32_t>(data.size());
  return true;
}

std::wstring ReadText(RegistryStore& reg, RegStoreKey& key, const std::wstring& name) {
  uint32_t type = 0;
  std::string data;
  // A value that is missing reads as empty text, so callers cannot tell it from an empty one.
  // Unlike ReadDefaultText this does not test the type.
  if (reg.QueryValue(key, name, type, data) != kRegOk) return {};
  return RegDataText(type, data);
}

uint32_t CountSubKeys(RegistryStore& reg, RegStoreKey& key) {
  return static_cast<uint32_t>(RegSubKeyNames(reg, key).size());
}

uint32_t CountValues(RegistryStore& reg, RegStoreKey& key) {
  return static_cast<uint32_t>(RegValueEntries(reg, key).size());
}

// A shared-DLL count: a number however stored, -1 when it is none.
int64_t ReferenceCount(uint32_t type, const std::string& data) {
  if (type == kRegTypeSz || type == kRegTypeExpandSz) return StrToInt64Def(RegDataText(type, data), -1);
  if (type == kRegTypeDword || type == kRegTypeBinary) {
    // The bytes 05 00 00 00 give 5. Missing bytes count as 0, so empty data is a count of 0, which
    // ScanVoidShareDll lists; FF FF FF FF becomes -1 through the signed cast and is not listed for
    // its count.
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i)
      v |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return static_cast<int32_t>(v);
  }
  return -1;
}

int64_t Len(const std::wstring& s) { return static_cast<int64_t>(s.size()); }

}  // namespace

const wchar_t* RegCategoryName(int index) { return Def(index).Name; }
int32_t RegCategoryDefaultEstimate(int index) { return Def(index).Estimate; }

uint32_t RegEntryRoot(const tAG_KeyData& entry) {
  // The last source that applies wins: the category's root, then a RootKey other than 0, then a
  // RootSelector inside kRootTable. A selector from 5 up leaves the earlier choice. Backup and
  // removal both ask here, so the file names the same key that the clean deletes.
  uint32_t root = entry.Owner ? entry.Owner->Root : 0;
  if (entry.RootKey) root = entry.RootKey;
  if (entry.RootSelector < std::size(kRootTable)) root = kRootTable[entry.RootSelector];
  return root;
}

TRegScanTask::TRegScanTask(TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams)
    : TCleanerTask(host, owner, seams), EstimateKey(CurrentProduct.RegistryPath + L"\\EstimateProgress") {
  // Lies outside the table's indexes: no category is running yet.
  CategoryIndex = 255;
  // Index equals the position in RegScanNodeArr; IsProtectedSubkey relies on this when it looks up
  // the User Settings category by its constant.
  for (int i = 0; i < kRegCategoryCount; ++i) {
    const TRegCategoryDef& d = Def(i);
    auto c = std::make_unique<tAG_ScanRegData>();
    c->Index = static_cast<uint8_t>(i);
    c->Root = d.Root;
    c->KeyEntries = d.KeyEntries;
    c->Name = d.Name;
    c->Keys = d.Keys;
    c->Scan = d.Scan;
    RegScanNodeArr.push_back(std::move(c));
  }
}

int TRegScanTask::CheckedCount() { return TickedEntries(RegScanNodeArr); }

int64_t TRegScanTask::CheckedSize() { return TickedBytes(RegScanNodeArr); }

void TRegScanTask::SetAllChecked(bool checked) { TickAllEntries(RegScanNodeArr, checked); }

void TRegScanTask::ClearResults(int /*category*/) {
  // Empties the lists of all categories, whatever number is passed. Pointers that AddInvalidKey
  // returned are dead afterwards.
  ResetStats();
  for (const auto& c : RegScanNodeArr) FreeItemList(c->Found);
}

std::vector<TEstimateRecord> TRegScanTask::EstimateRecords() {
  std::vector<TEstimateRecord> records;
  // Each record points at the category's own Examined, so applying an estimate writes there and
  // saving reads from there. That is why StartScan can build the list once and use it for both.
  for (const auto& c : RegScanNodeArr) records.push_back({c->Name, &c->Examined});
  return records;
}

// True tells the caller to stop, and the scanners then return at once.
bool TRegScanTask::Report(const std::wstring& text) { return ScanInterActRouter(text, false); }

bool TRegScanTask::Report(const std::wstring& path, const wchar_t* separator, const std::wstring& name) {
  // Built in place in the item text the router keeps: no allocation and
  // no second copy per item (assigning the text to itself copies nothing).
  ItemText.assign(path).append(separator).append(name);
  return ScanInterActRouter(ItemText, false);
}

bool TRegScanTask::NamesMissingFile(const std::wstring& text, bool wow64) {
  // Without a drive path or a folder name in %...% there is nothing to
  // look for; saves the copy on the many values that hold neither.
  if (text.find(L":\\") == std::wstring::npos && text.find(L'%') == std::wstring::npos) return false;
  return NamesMissingPath(seams_.Fs.ExePathEnv(), text, wow64);
}

tAG_KeyData* TRegScanTask::AddInvalidKey(tAG_ScanRegData& category, const std::wstring& keyPath,
                                         const std::wstring& valueName, int64_t size, uint32_t rootKey) {
  // The settings categories walk whole trees, so finds that sit directly in certain well-known
  // keys are dropped here and null is returned. Only the last part of the key path is compared
  // with the names, and NativeUpper makes the test hold for the 32-bit view too.
  if (category.Index <= kRegSystemSettings) {
    const std::wstring last = LastName(keyPath);
    const std::wstring path = NativeUpper(keyPath);
    if (OneOf(last, {L"Shell Folders", L"User Shell Folders"}) &&
        Contains(path, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"))
      return nullptr;
    // The help, uninstall, App Paths, SharedDlls and font keys have categories of their own, which
    // would list the same values again. A missing font file under CurrentVersion\Fonts is thus
    // left to category 9, also when that category is not ticked.
    if (category.Index == kRegSystemSettings) {
      if (OneOf(last, {L"Help", L"HTML Help"}) && Contains(path, L"SOFTWARE\\Microsoft\\Windows")) return nullptr;
      if (OneOf(last, {L"Uninstall", L"App Paths", L"SharedDlls"}) &&
          Contains(path, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion"))
        return nullptr;
      if (AsciiSameText(last, L"Fonts") && Contains(path, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"))
        return nullptr;
    }
  }
  auto entry = std::make_unique<tAG_KeyData>();
  entry->Category = category.Index;
  // The caller's own measure. StartClean later moves this same number from FoundSize to
  // RemovedSize, so it must not change while the entry is listed.
  entry->Size = size;
  entry->RootKey = rootKey;
  entry->Owner = &category;
  entry->KeyPath = keyPath;
  entry->ValueName = valueName;
  LastFoundText = keyPath;
  ++FoundCount;
  FoundSize += size;
  category.Found.push_back(std::move(entry));
  // The pointer stays good as long as the entry is in Found, even when later finds make the list
  // grow, because the entry itself is held by pointer.
  return category.Found.back().get();
}

bool TRegScanTask::IsProtectedSubkey(const tAG_ScanRegData& category, const std::wstring& parentPath,
                                     const std::wstring& name) const {
  // The names decide first: the parent's path is read only for the few
  // subkeys whose name is one of the protected ones.
  auto userRules = [&] {
    if (OneOf(name, {L"FileExts", L"RecentDocs", L"Doc Find Spec MRU", L"FindComputerMRU", L"ComDlg32", L"RunMRU",
                     L"StreamMRU"}))
      return Contains(NativeUpper(parentPath), L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer");
    return AsciiSameText(name, L"TypedURLs") &&
           Contains(NativeUpper(parentPath), L"Software\\Microsoft\\Internet Explorer");
  };
  // True keeps ScanSettingsKey from entering the subkey, so nothing below it is examined;
  // AddInvalidKey only drops finds in the named key itself. The subkey has been counted and
  // reported by then. Categories without a case here have no protected names.
  switch (category.Index) {
    case kRegUserSettings: return userRules();
    case kRegAllUsersSettings: return !RegScanNodeArr[kRegUserSettings]->Ticked && userRules();
    case kRegSystemSettings:
      // The Windows Installer's own data lies below "Installer": its values
      // name cached packages that are missing by design.
      if (OneOf(name, {L"Uninstall", L"Installer"}))
        return Contains(NativeUpper(parentPath), L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
      // These keys are the ground of ScanVoidActiveX. NativeUpper reads a parent such as
      // SOFTWARE\Wow6432Node\Classes as SOFTWARE\CLASSES, so the rule covers that copy as well.
      return OneOf(name, {L"CLSID", L"Interface", L"TypeLib"}) &&
             Contains(NativeUpper(parentPath), L"SOFTWARE\\Classes");
    default: return false;
  }
}

int64_t TRegScanTask::RegKeyDataSize(uint32_t root, const std::wstring& keyPath) {
  // Adds, for each value, the length of its name in characters and of its data in bytes: a value
  // "Path" with 10 bytes of data counts 14. Subkeys are not included, and a key that cannot be
  // opened counts 0.
  RegStoreKeyPtr key;
  if (seams_.Registry.OpenKey(root, Bare(keyPath), key) != kRegOk || !key) return 0;
  int64_t size = 0;
  for (const RegValueEntry& v : RegValueEntries(seams_.Registry, *key))
    size += Len(v.name) + static_cast<int64_t>(v.data.size());
  return size;
}

bool TRegScanTask::EachSubKey(tAG_ScanRegData& c, uint32_t root, const std::wstring& path, const TSubKeyVisit& visit) {
  // Calls `visit` for the direct subkeys and returns false only when a report said stop. A parent
  // that cannot be opened gives true, so that a caller with several paths goes on to the next.
  // `path` must come without a trailing backslash, as the names are joined to it unchanged. A
  // visitor has no result and so cannot end the loop itself.
  RegistryStore& reg = seams_.Registry;
  RegStoreKeyPtr parent;
  if (reg.OpenKey(root, path, parent) != kRegOk || !parent) return true;
  for (const std::wstring& name : RegSubKeyNames(reg, *parent)) {
    ++c.Examined;
    const std::wstring sub = path + L"\\" + name;
    if (Report(sub)) return false;
    RegStoreKeyPtr key;
    // A link is another key's name: what it names is never listed as here.
    if (reg.OpenWalkedSubKey(*parent, name, key) != kRegOk || !key || reg.IsLink(*key)) continue;
    visit(name, sub, *key);
  }
  return true;
}

void TRegScanTask::StartScan(TProgressProc onProgress) {
  TBasicScanTask::StartScan(std::move(onProgress));
  ClearResults(-1);
  const std::vector<TEstimateRecord> records = EstimateRecords();
  // The records point into the categories, so a good load replaces each matching Examined with the
  // count of the last scan; the loop below turns those into estimates.
  EstimateLoaded = ApplyProgressEstimate(seams_.Registry, EstimateKey, kEstimateValueName, kEstimateSignature, records);
  ProgressTotal = 0;
  for (const auto& c : RegScanNodeArr) {
    // Examined must be copied before it is set to 0 below. Without a stored value the default
    // grows by a fifth: 24614 * 1.2 = 29536.8, rounded to 29537.
    c->Estimate =
        EstimateLoaded ? c->Examined : static_cast<int32_t>(std::nearbyint(RegCategoryDefaultEstimate(c->Index) * 1.2));
    // A category that is not ticked keeps its loaded count in Examined, so the save at the end
    // writes it back.
    if (!c->Ticked) continue;
    ProgressTotal += c->Estimate;
    c->Examined = 0;
  }
  CategoryIndex = 255;
  for (size_t i = 0; i < RegScanNodeArr.size(); ++i) {
    tAG_ScanRegData& c = *RegScanNodeArr[i];
    if (!c.Ticked) continue;
    CategoryCaption = c.Name;
    CategoryIndex = c.Index;
    FreeItemList(c.Found);
    // An exception ends this category only; the loop goes on with the next ticked one.
    try {
      (this->*(c.Scan))();
    } catch (const std::exception&) {
      // What the category found before stays.
    }
    // The reset starts at the category that was cut short: it and the later ones go back to their
    // estimates, while the finished ones before it keep their new counts.
    if (StopRequested) {
      // An interrupted scan must not shrink the stored counts.
      for (size_t j = i; j < RegScanNodeArr.size(); ++j) RegScanNodeArr[j]->Examined = RegScanNodeArr[j]->Estimate;
      break;
    }
  }
  // Runs after a stop as well. A failed save shows in EstimateSaved and nowhere else here; the
  // finds stay as they are.
  EstimateSaved = SaveProgressEstimate(seams_.Registry, EstimateKey, kEstimateValueName, kEstimateSignature, records);
  FinishScan(OnProgress);
}

// ---- Categories 0 to 2: values anywhere below the category's key.

void TRegScanTask::ScanLocalHostSetting() {
  tAG_ScanRegData& c = Current();
  RegStoreKeyPtr key;
  // An empty key text, as User Settings and All Users Settings have, stands for the root itself,
  // so the walk takes in the whole hive.
  if (seams_.Registry.OpenKey(c.Root, Bare(c.Keys.front()), key) != kRegOk || !key) return;
  ScanSettingsKey(c, std::move(key), Bare(c.Keys.front()));
}

namespace {

// Whether UTF-16LE bytes hold ":\" or "%": without either, no text of them
// names a file, and the value need not be decoded.
bool MayHoldPath(const std::string& data) {
  // Steps by two bytes so that only whole units are compared, low byte first. "C:\a" is 43 00 3A
  // 00 5C 00 61 00, which matches at i = 2. The filter must let through whatever the first test in
  // NamesMissingFile would accept, or finds would be lost; a match behind the first NUL costs no
  // more than a decode.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    if (data[i + 1] != 0) continue;
    if (data[i] == '%') return true;
    if (data[i] == ':' && i + 3 < data.size() && data[i + 2] == '\\' && data[i + 3] == 0) return true;
  }
  return false;
}

// The first string of UTF-16LE value data, decoded into `out` (its buffer
// reused: the walk decodes many values); `more` tells whether anything but
// NULs follows its terminator, as in a list of several strings.
void FirstString(const std::string& data, std::wstring& out, bool& more) {
  out.clear();
  more = false;
  // An odd last byte makes no unit and is left out.
  const size_t units = data.size() / 2;
  auto unit = [&data](size_t k) -> uint32_t {
    return static_cast<uint8_t>(data[2 * k]) | (static_cast<uint32_t>(static_cast<uint8_t>(data[2 * k + 1])) << 8);
  };
  size_t k = 0;
  for (; k < units; ++k) {
    const uint32_t c = unit(k);
    if (c == 0) break;
    // Where wchar_t has 32 bits, a surrogate pair becomes one character: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. With 16-bit wchar_t the units are copied as they are, and so
    // is a surrogate without its partner.
    if (sizeof(wchar_t) == 4 && c >= 0xD800 && c <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00)));
      ++k;
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  // Starts on the terminator itself, so a list of one string with its closing NULs leaves `more`
  // false. The units a, 0, b, 0 give "a" and true.
  for (; k < units && !more; ++k) more = unit(k) != 0;
}

}  // namespace

void TRegScanTask::ScanSettingsKey(tAG_ScanRegData& c, RegStoreKeyPtr rootKey, const std::wstring& rootPath) {
  RegistryStore& reg = seams_.Registry;
  // Depth first, values of a key before its subkeys, one open key per
  // level: a deep hive costs no stack. Each key's subkey names are read
  // before any is entered, and links are not followed, so every key is
  // visited once; the walk goes no deeper than the registry nests keys.
  struct Frame {
    // Stays open while the frame is on the stack, because the subkeys are opened relative to it.
    RegStoreKeyPtr Key;
    std::wstring Path;
    bool Wow64 = false;  // below a Wow6432Node key: the 32-bit view
    std::vector<std::wstring> SubKeys;
    // Index in SubKeys of the name to take next.
    size_t Next = 0;
  };
  std::vector<Frame> stack;
  std::wstring text;
  // Examines the values of a key; false when a report said stop.
  auto values = [&](RegStoreKey& key, const std::wstring& path, bool wow64) {
    for (const RegValueEntry& v : RegValueEntries(reg, key)) {
      ++c.Examined;
      if (Report(path, L": ", v.name)) return false;
      // A value name can be a path itself. Such a value is listed for its name and its data is not
      // looked at, so one value gives one entry at most.
      if (NamesMissingFile(v.name, wow64)) {
        AddInvalidKey(c, path, v.name, 3 * Len(v.name));
        continue;
      }
      if (!IsRegStringType(v.type) || !MayHoldPath(v.data)) continue;
      bool more = false;
      FirstString(v.data, text, more);
      // An entry here stands for the whole value, so listing such a list for one missing file
      // would take its other strings along.
      if (v.type == kRegTypeMultiSz && more) continue;  // more than one string
      if (NamesMissingFile(text, wow64))
        AddInvalidKey(c, path, v.name, 2 * Len(text) + static_cast<int64_t>(v.data.size()));
    }
    return true;
  };
  auto enter = [&](RegStoreKeyPtr key, std::wstring path, bool wow64) {
    // False comes only from a stop. The key's values are finished before its frame is pushed, so
    // no key waits on the stack with values still to do.
    if (!values(*key, path, wow64)) return false;
    std::vector<std::wstring> names = RegSubKeyNames(reg, *key);
    stack.push_back({std::move(key), std::move(path), wow64, std::move(names), 0});
    return true;
  };
  if (!enter(std::move(rootKey), rootPath, UnderWowNode(rootPath))) return;
  while (!stack.empty()) {
    // Fetched afresh in each round, because pushing or popping a frame ends the life of this
    // reference.
    Frame& top = stack.back();
    if (top.Next >= top.SubKeys.size()) {
      stack.pop_back();
      continue;
    }
    // Next moves on before anything can fail, so each `continue` below leads to the following name
    // and not to the same one again.
    const std::wstring& name = top.SubKeys[top.Next++];
    ++c.Examined;
    if (Report(top.Path, L"\\", name)) return;
    // The stack holds one frame per level, so entering this subkey would take it past
    // kRegMaxKeyDepth frames. The subkey has been counted and reported but is not opened.
    if (stack.size() >= kRegMaxKeyDepth) continue;
    RegStoreKeyPtr sub;
    if (reg.OpenWalkedSubKey(*top.Key, name, sub) != kRegOk || !sub || reg.IsLink(*sub) ||
        IsProtectedSubkey(c, top.Path, name))
      continue;
    const bool wow64 = top.Wow64 || AsciiSameText(name, L"Wow6432Node");
    // Built as a string of its own before enter pushes a frame, since the push may move the stack
    // and leave `top` dangling. Below a bare root the path is empty and the name stands alone,
    // without a leading backslash.
    std::wstring path = top.Path.empty() ? name : top.Path + L"\\" + name;
    if (!enter(std::move(sub), std::move(path), wow64)) return;
  }
}

// ---- Category 3: COM classes, type libraries and interfaces.

bool TRegScanTask::TypeLibExists(const std::wstring& id) {
  // Either view's registration makes the library known.
  return RegKeyExists(seams_.Registry, kRegRootLocalMachine, L"SOFTWARE\\Classes\\TypeLib\\" + id) ||
         RegKeyExists(seams_.Registry, kRegRootLocalMachine, L"SOFTWARE\\Classes\\Wow6432Node\\TypeLib\\" + id);
}

bool TRegScanTask::ClsidExists(const std::wstring& id) {
  // As with TypeLibExists, one view is enough: a class registered for 32-bit programs only is not
  // called missing.
  return RegKeyExists(seams_.Registry, kRegRootLocalMachine, L"SOFTWARE\\Classes\\CLSID\\" + id) ||
         RegKeyExists(seams_.Registry, kRegRootLocalMachine, L"SOFTWARE\\Classes\\Wow6432Node\\CLSID\\" + id);
}

void TRegScanTask::ScanClsidPass(tAG_ScanRegData& c, const std::wstring& classes) {
  // `classes` must end in a backslash. Each class is judged by the default values of up to four
  // subkeys, and each bad subkey becomes an entry of its own. A server subkey is listed only for a
  // blank default, and a path that is there is not looked up on disk; a TypeLib subkey is listed
  // also when its id is registered in neither view.
  RegistryStore& reg = seams_.Registry;
  EachSubKey(c, c.Root, classes + L"CLSID", [&](const std::wstring&, const std::wstring& clsid, RegStoreKey& key) {
    for (const wchar_t* server : {L"InprocServer", L"LocalServer32", L"InprocServer32", L"TypeLib"}) {
      RegStoreKeyPtr sub;
      if (reg.OpenSubKey(key, server, sub) != kRegOk || !sub) continue;
      std::wstring text;
      uint32_t size = 0;
      // A default value that is missing or is no string is passed over, so blank means a string
      // that is there and holds nothing.
      if (!ReadDefaultText(reg, *sub, text, &size)) continue;
      text = Trim(text);
      const bool typeLib = AsciiSameText(server, L"TypeLib");
      // ValueName carries the value's text here, not a name. That works because KeyEntries is true
      // for this category: what is exported and removed is chosen by the key path.
      if (text.empty() || (typeLib && !TypeLibExists(text))) AddInvalidKey(c, clsid + L"\\" + server, text, size);
    }
  });
}

void TRegScanTask::ScanInterfacePass(tAG_ScanRegData& c, const std::wstring& classes) {
  RegistryStore& reg = seams_.Registry;
  EachSubKey(c, c.Root, classes + L"Interface", [&](const std::wstring&, const std::wstring& iface, RegStoreKey& key) {
    RegStoreKeyPtr sub;
    if (reg.OpenSubKey(key, L"TypeLib", sub) != kRegOk || !sub) return;
    std::wstring text;
    if (!ReadDefaultText(reg, *sub, text)) return;
    text = Trim(text);
    // Only the TypeLib subkey is listed, so a clean leaves the interface key itself. An interface
    // without that subkey, or without a string in it, has already been left alone above.
    if (!TypeLibExists(text)) AddInvalidKey(c, iface + L"\\TypeLib", text, Len(text));
  });
}

void TRegScanTask::ScanVoidActiveX() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  // The CLSIDs and interfaces of both views; the 32-bit ones under
  // Classes\Wow6432Node.
  for (const wchar_t* classes : {L"SOFTWARE\\Classes\\", L"SOFTWARE\\Classes\\Wow6432Node\\"}) {
    ScanClsidPass(c, classes);
    // The pass returns nothing, so the stop is read from StopRequested.
    if (StopRequested) return;
  }
  const bool going = EachSubKey(
      c, c.Root, L"SOFTWARE\\Classes\\TypeLib", [&](const std::wstring&, const std::wstring& lib, RegStoreKey& libKey) {
        for (const std::wstring& version : RegSubKeyNames(reg, libKey)) {
          ++c.Examined;
          RegStoreKeyPtr versionKey, helpDir;
          if (reg.OpenSubKey(libKey, version, versionKey) != kRegOk || !versionKey) continue;
          if (reg.OpenSubKey(*versionKey, L"HELPDIR", helpDir) != kRegOk || !helpDir) continue;
          uint32_t type = 0;
          std::string data;
          const bool hasDefault = reg.QueryValue(*helpDir, L"", type, data) == kRegOk;
          // A version is listed when its HELPDIR has no default value or only blank text; a
          // default of another type counts as filled, and a version without HELPDIR has been
          // skipped above. When the query fails, hasDefault alone decides.
          const bool blank = (type == kRegTypeSz || type == kRegTypeExpandSz) && Trim(RegDataText(type, data)).empty();
          if (!hasDefault || blank) AddInvalidKey(c, lib + L"\\" + version + L"\\HELPDIR", L"", 14);
        }
      });
  if (!going) return;
  for (const wchar_t* classes : {L"SOFTWARE\\Classes\\", L"SOFTWARE\\Classes\\Wow6432Node\\"}) {
    if (StopRequested) return;
    ScanInterfacePass(c, classes);
  }
}

// ---- Category 4: shared-DLL counts.

void TRegScanTask::ScanVoidShareDll() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  for (const wchar_t* keyText : {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls",
                                 L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDlls"}) {
    const std::wstring path = keyText;
    const bool wow64 = UnderWowNode(path);
    RegStoreKeyPtr key;
    if (reg.OpenKey(c.Root, path, key) != kRegOk || !key) continue;
    for (const RegValueEntry& v : RegValueEntries(reg, *key)) {
      const std::wstring& name = v.name;
      ++c.Examined;
      if (Report(path + L" :" + name)) return;
      const std::wstring ext = AsciiUpper(FileExtension(name));
      const std::wstring upper = AsciiUpper(name);
      // The extension is looked for as a substring of the list. An empty one would be found at
      // position 0, so it is ruled out first.
      if (!ext.empty() && std::wstring(L".SYS .VXD").find(ext) != std::wstring::npos) continue;
      // The value name is normally the full path of the file, so the match may lie in a folder
      // name as well as in the file name.
      if (upper.find(L"ITUNES") != std::wstring::npos || upper.find(L"MSOE.DLL") != std::wstring::npos) continue;
      bool missing = seams_.Fs.IsMissing(name);
      if (missing && wow64) {
        // 32-bit programs name System32 and get SysWOW64.
        const TExePathEnv& env = seams_.Fs.ExePathEnv();
        const std::wstring& sys = env.SystemFolder;
        // With C:\Windows\System32 as system folder, a missing C:\Windows\System32\a.dll is asked
        // for again as C:\Windows\SysWOW64\a.dll. The length test keeps name[sys.size()] in range,
        // and the backslash test keeps out folders that merely begin alike, such as
        // C:\Windows\System32x.
        if (!sys.empty() && !env.SysWow64Folder.empty() && name.size() > sys.size() &&
            AsciiSameText(std::wstring_view(name).substr(0, sys.size()), sys) && name[sys.size()] == L'\\')
          missing = seams_.Fs.IsMissing(env.SysWow64Folder + name.substr(sys.size()));
      }
      // Either reason is enough: a count of 0 lists the value even if the file is there, and a
      // missing file lists it whatever the count. A count that is no number comes back as -1 and
      // is no reason by itself.
      if (ReferenceCount(v.type, v.data) == 0 || missing)
        AddInvalidKey(c, path, name, 2 * Len(name) + static_cast<int64_t>(v.data.size()));
    }
  }
}

// ---- Category 5: file types and classes.

void TRegScanTask::ScanVoidFileAssci() {
  // Sorts the names below Classes into three kinds. Names with a leading dot are file types,
  // judged by the class they name; a class whose only subkey is CLSID is judged by that id; other
  // classes are judged by the commands of their Shell verbs. Entries stand for whole keys in this
  // category.
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  const std::wstring classes = L"SOFTWARE\\Classes";
  RegStoreKeyPtr root;
  if (reg.OpenKey(c.Root, classes, root) != kRegOk || !root) return;
  for (const std::wstring& name : RegSubKeyNames(reg, *root)) {
    ++c.Examined;
    const std::wstring path = classes + L"\\" + name;
    if (Report(path)) return;
    RegStoreKeyPtr key;
    if (reg.OpenSubKey(*root, name, key) != kRegOk || !key) continue;
    if (!name.empty() && name.front() == L'.') {
      std::wstring progId;
      ReadDefaultText(reg, *key, progId);
      const uint32_t subKeys = CountSubKeys(reg, *key);
      const uint32_t values = CountValues(reg, *key);
      c.Examined += static_cast<int32_t>(subKeys + values);
      // A type with no class of its own but with subkeys (open-with lists,
      // new-file templates) is still in use.
      const bool invalid = (subKeys == 0 && values == 0) || (progId.empty() && subKeys == 0) ||
                           (!progId.empty() && !RegKeyExists(reg, c.Root, classes + L"\\" + progId));
      // So .abc is listed when its key is quite empty, when it has values but neither a class nor
      // subkeys, or when it names a class that is not below Classes. In the last case subkeys do
      // not save it.
      if (invalid) AddInvalidKey(c, path, L"", 2 * Len(name) + RegKeyDataSize(c.Root, path));
      continue;
    }
    // CLSID, Interface and TypeLib are examined by ScanVoidActiveX.
    if (std::wstring(L" CLSID INTERFACE TYPELIB ").find(AsciiUpper(name)) != std::wstring::npos) continue;
    std::vector<std::wstring> subs = RegSubKeyNames(reg, *key);
    // Listed only when the id is readable, has the shape of a GUID and is registered in neither
    // view; in doubt the class stays. Either way its verbs are not looked at, as it has no Shell
    // subkey.
    if (subs.size() == 1 && AsciiSameText(subs.front(), L"CLSID")) {
      RegStoreKeyPtr clsid;
      std::wstring id;
      if (reg.OpenSubKey(*key, L"CLSID", clsid) == kRegOk && clsid && ReadDefaultText(reg, *clsid, id) &&
          GuidShaped(id) && !ClsidExists(id))
        AddInvalidKey(c, path, L"", 2 * Len(name) + RegKeyDataSize(c.Root, path));
      continue;
    }
    RegStoreKeyPtr shell;
    if (reg.OpenSubKey(*key, L"Shell", shell) != kRegOk || !shell) continue;
    for (const std::wstring& verb : RegSubKeyNames(reg, *shell)) {
      RegStoreKeyPtr verbKey, command;
      if (reg.OpenSubKey(*shell, verb, verbKey) != kRegOk || !verbKey) continue;
      if (reg.OpenSubKey(*verbKey, L"Command", command) != kRegOk || !command) continue;
      std::wstring line;
      if (!ReadDefaultText(reg, *command, line)) continue;
      // Leading blanks are dropped; a line of blanks becomes empty, and NamesMissingFile answers
      // false for empty text.
      const size_t start = line.find_first_not_of(L' ');
      line = start == std::wstring::npos ? std::wstring() : line.substr(start);
      // The entry covers the verb's Command key alone, so the class and its other verbs stay.
      if (NamesMissingFile(line, false))
        AddInvalidKey(c, path + L"\\Shell\\" + verb + L"\\Command", line, 2 * Len(line));
    }
  }
}

// ---- Category 6: context-menu handlers.

void TRegScanTask::ScanVoidContextMenu() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  // Handlers are reported once per class and do not add to Examined, in keeping with the estimate
  // of 0 in this category's row.
  for (const wchar_t* cls : {L"*", L"Directory", L"Drive", L"Folder"}) {
    const std::wstring classKey = std::wstring(L"SOFTWARE\\Classes\\") + cls;
    if (Report(classKey)) return;
    const std::wstring handlers = classKey + L"\\shellex\\ContextMenuHandlers";
    RegStoreKeyPtr key;
    if (reg.OpenKey(c.Root, handlers, key) != kRegOk || !key) continue;
    for (const std::wstring& name : RegSubKeyNames(reg, *key)) {
      RegStoreKeyPtr handler;
      std::wstring def;
      if (reg.OpenSubKey(*key, name, handler) == kRegOk && handler) ReadDefaultText(reg, *handler, def);
      // The key's name is preferred as the source of the id, and the default value is used when
      // the name is no GUID. A handler with a GUID in neither place has an empty id and is listed,
      // just like one whose class is registered in neither view.
      const std::wstring id = IsGuidString(name) ? name : IsGuidString(def) ? def : std::wstring();
      if (!id.empty() && ClsidExists(id)) continue;
      const std::wstring path = handlers + L"\\" + name;
      AddInvalidKey(c, path, def, RegKeyDataSize(c.Root, path) + 2 * Len(name));
    }
  }
}

// ---- Category 7: Start-menu order of folders that no longer exist.

void TRegScanTask::ScanStrtMenuStrtUpPrgr() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  std::vector<std::wstring> folders;
  for (int csidl :
       {kCleanerCsidlStartMenu, kCleanerCsidlCommonStartMenu, kCleanerCsidlPrograms, kCleanerCsidlCommonPrograms})
    folders.push_back(seams_.Fs.Folder(csidl));
  for (const std::wstring& keyText : c.Keys) {
    const std::wstring path = Bare(keyText);
    RegStoreKeyPtr key;
    if (reg.OpenKey(c.Root, path, key) != kRegOk || !key) continue;
    for (const std::wstring& name : RegSubKeyNames(reg, *key)) {
      ++c.Examined;
      const std::wstring sub = path + L"\\" + name;
      if (Report(sub)) return;
      // A folder that cannot be read is not called missing.
      bool present = false;
      // One match in the four folders is enough to keep the entry. A folder whose path is empty
      // counts as a match for any name, so while one of them is unknown this category lists
      // nothing.
      for (const std::wstring& folder : folders)
        present = present || folder.empty() || !seams_.Fs.IsMissing(folder + L"\\" + name);
      if (!present) AddInvalidKey(c, sub, L"", 2 * Len(name) + RegKeyDataSize(c.Root, sub));
    }
  }
}

// ---- Category 8: help files.

void TRegScanTask::ScanVoidHelpItem() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  for (const wchar_t* list : {L"Help", L"HTML Help"}) {
    const std::wstring path = Join(c.Keys.front(), list);
    RegStoreKeyPtr key;
    if (reg.OpenKey(c.Root, path, key) != kRegOk || !key) continue;
    for (const RegValueEntry& v : RegValueEntries(reg, *key)) {
      const std::wstring& name = v.name;
      ++c.Examined;
      if (Report(path + L"\\" + name)) return;
      const std::wstring folder = RegDataText(v.type, v.data);
      // The value's name is the file and its data the folder: "a.hlp" with data C:\Docs gives
      // C:\Docs\a.hlp. Empty data gives \a.hlp, which holds no drive path and so is not listed.
      std::wstring file = folder + L"\\" + name;
      const size_t start = file.find_first_not_of(L' ');
      file = start == std::wstring::npos ? std::wstring() : file.substr(start);
      if (NamesMissingFile(file, UnderWowNode(path))) AddInvalidKey(c, path, name, Len(name) + 1 + Len(folder));
    }
  }
}

// ---- Category 9: fonts.

void TRegScanTask::ScanVoidFontEntry() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  const std::wstring path = Bare(c.Keys.front());
  RegStoreKeyPtr key;
  if (reg.OpenKey(c.Root, path, key) != kRegOk || !key) return;
  const std::wstring windows = seams_.Fs.WindowsDir();
  for (const RegValueEntry& v : RegValueEntries(reg, *key)) {
    const std::wstring& name = v.name;
    ++c.Examined;
    if (Report(path + L": " + name)) return;
    std::wstring file = RegDataText(v.type, v.data);
    // A bare name such as arial.ttf is looked for in the Fonts folder of Windows, while data with
    // a backslash or colon is taken as a path as it stands. Without a Windows folder a bare name
    // cannot be judged and is passed over.
    if (file.find_first_of(L"\\:") == std::wstring::npos) {
      if (windows.empty()) continue;
      file = windows + L"\\Fonts\\" + file;
    }
    if (NamesMissingFile(file, false)) AddInvalidKey(c, path, name, Len(name) + static_cast<int64_t>(v.data.size()));
  }
}

// ---- Category 10: application paths.

void TRegScanTask::ScanAppPaths(tAG_ScanRegData& c, const std::wstring& path, bool wow64) {
  RegistryStore& reg = seams_.Registry;
  EachSubKey(c, c.Root, path, [&](const std::wstring& name, const std::wstring& sub, RegStoreKey& app) {
    std::wstring exe;
    ReadDefaultText(reg, app, exe);
    bool invalid;
    // A filled default value decides alone. The Path value is read only when the default is blank,
    // and a program with neither is left alone.
    if (!Trim(exe).empty()) {
      invalid = NamesMissingFile(exe, wow64);
    } else {
      // A list of folders, as "Path" values often are, is judged folder by
      // folder.
      const std::wstring folder = ReadText(reg, app, L"Path");
      invalid = !folder.empty() && NamesMissingFile(folder, wow64);
    }
    if (invalid) AddInvalidKey(c, sub, L"", Len(name) + RegKeyDataSize(c.Root, sub));
  });
}

void TRegScanTask::ScanValidAppPath() {
  tAG_ScanRegData& c = Current();
  ScanAppPaths(c, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths", false);
  // The flag must go with the path: it makes file names below Wow6432Node be judged as a 32-bit
  // program would see them.
  if (!StopRequested) ScanAppPaths(c, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths", true);
}

// ---- Category 11: empty software keys of the machine (both views) and the user.

bool IsSystemSoftwareKey(std::wstring_view name) {
  // A clean installation makes these under Software, empty ones among them
  // (Policies, Registered Applications): the system and its programs
  // expect them there whether or not anything fills them.
  static const wchar_t* const kSystemKeys[] = {
      L"AppDataLow", L"Classes", L"Clients", L"DefaultUserEnvironment", L"Microsoft", L"ODBC", L"OEM", L"Partner",
      L"Policies", L"RegisteredApplications", L"Registered Applications", L"Setup", L"Wow6432Node",
      // What Wine's own prefix adds there.
      L"Wine", L"Khronos", L"Borland"};
  // Compares whole names without regard to case, so a key that only begins with one of these names
  // is not covered.
  for (const wchar_t* key : kSystemKeys)
    if (AsciiSameText(name, key)) return true;
  return false;
}

void TRegScanTask::ScanVoidProgrItem() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  // One place to search. Selector is the position of Root in kRootTable; the two must agree,
  // because RegEntryRoot lets the selector win over the root.
  struct Pass {
    uint32_t Root;
    uint8_t Selector;
    const wchar_t* Path;
  };
  for (const Pass& pass :
       {Pass{kRegRootLocalMachine, 2, L"SoftWare"}, Pass{kRegRootLocalMachine, 2, L"SoftWare\\Wow6432Node"},
        Pass{kRegRootCurrentUser, 1, L"SoftWare"}}) {
    const bool going =
        EachSubKey(c, pass.Root, pass.Path, [&](const std::wstring& name, const std::wstring& sub, RegStoreKey& k) {
          // A key is listed only when it has no subkeys and no values. The name is tested first,
          // which saves reading the system's own keys.
          if (IsSystemSoftwareKey(name) || CountSubKeys(reg, k) != 0 || CountValues(reg, k) != 0) return;
          // The entry carries its own root because the category's row says local machine, while
          // the last pass walks the current user's keys. Without it a clean would look for the
          // user's key in the wrong hive.
          if (tAG_KeyData* e = AddInvalidKey(c, sub, L"", 2 * Len(name), pass.Root)) e->RootSelector = pass.Selector;
        });
    if (!going) return;
  }
}

// ---- Category 12: uninstall entries.

void TRegScanTask::ScanUninstallKey(tAG_ScanRegData& c, const std::wstring& path, const std::vector<std::wstring>& skip,
                                    bool wow64) {
  RegistryStore& reg = seams_.Registry;
  RegStoreKeyPtr key;
  if (reg.OpenKey(c.Root, path, key) != kRegOk || !key) return;
  for (const std::wstring& name : RegSubKeyNames(reg, *key)) {
    ++c.Examined;
    bool skipped = false;
    for (const auto& s : skip) skipped = skipped || AsciiSameText(s, name);
    if (skipped) continue;
    const std::wstring sub = path + L"\\" + name;
    if (Report(sub)) return;
    RegStoreKeyPtr entry;
    if (reg.OpenSubKey(*key, name, entry) != kRegOk || !entry) continue;
    // A missing UninstallString reads as empty text, which names no file, so such a program stays.
    // Although the entry names that value, KeyEntries is true for this category, and a clean takes
    // the program's whole uninstall key.
    if (NamesMissingFile(ReadText(reg, *entry, L"UninstallString"), wow64))
      AddInvalidKey(c, sub, L"UninstallString", Len(name) + RegKeyDataSize(c.Root, sub));
  }
}

void TRegScanTask::ScanVoidInstInfo() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const std::wstring cache = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache";
  std::vector<std::wstring> remembered;
  RegStoreKeyPtr cacheKey;
  if (reg.OpenKey(c.Root, cache, cacheKey) == kRegOk && cacheKey) {
    for (const std::wstring& name : RegSubKeyNames(reg, *cacheKey)) {
      // A cached name is kept when it is a GUID or when a key of the same name still exists below
      // Uninstall; otherwise it is listed as a leftover.
      if (IsGuidString(name) || RegKeyExists(reg, c.Root, uninstall + L"\\" + name)) continue;
      remembered.push_back(name);
      const std::wstring sub = cache + L"\\" + name;
      AddInvalidKey(c, sub, L"", 2 * Len(name) + RegKeyDataSize(c.Root, sub));
    }
  }
  ScanUninstallKey(c, uninstall, remembered, false);
  if (!StopRequested)
    ScanUninstallKey(c, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall", {}, true);
}

void TRegScanTask::ScanVoidSysService() {}

// ---- Category 14: recent-file and history lists.

void TRegScanTask::ScanVoidHistoryLst() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  const std::wstring explorer = Bare(c.Keys.front());
  // Here nothing is checked for being valid: any value in a history list is a find. KeyEntries is
  // false for this category, so a clean removes the values and leaves the list's keys in place.
  auto record = [&](RegStoreKey& key, const std::wstring& path, bool reportEach) {
    for (const RegValueEntry& v : RegValueEntries(reg, key)) {
      ++c.Examined;
      if (reportEach && Report(path + L": " + v.name)) return false;
      AddInvalidKey(c, path, v.name, 2 * Len(v.name) + static_cast<int64_t>(v.data.size()));
    }
    return true;
  };
  for (const wchar_t* list : {L"RecentDocs", L"Doc Find Spec Mru", L"FindComputerMru", L"ComDlg32\\LastVisitedMRU",
                              L"ComDlg32\\OpenSaveMRU", L"StreamMRU", L"RunMru"}) {
    const std::wstring path = explorer + L"\\" + list;
    RegStoreKeyPtr key;
    // The lists are the user's own keys: one that is a link, or lies
    // behind one, names another key's values, never a list's.
    if (reg.OpenKeyNoLinks(c.Root, path, key, false) != kRegOk || !key) continue;
    if (!record(*key, path, true)) return;
    // Goes one level down, which reaches the subkeys RecentDocs keeps per file extension; keys
    // below those are not read.
    for (const std::wstring& sub : RegSubKeyNames(reg, *key)) {
      ++c.Examined;
      const std::wstring subPath = path + L"\\" + sub;
      if (Report(subPath)) return;
      RegStoreKeyPtr subKey;
      if (reg.OpenWalkedSubKey(*key, sub, subKey) != kRegOk || !subKey || reg.IsLink(*subKey)) continue;
      // With reportEach false the call cannot return false, so its result needs no test; the
      // subkey itself was reported above.
      record(*subKey, subPath, false);
    }
  }
}

// ---- Category 15: open-with lists left empty.

void TRegScanTask::ScanVoidFileExt() {
  tAG_ScanRegData& c = Current();
  RegistryStore& reg = seams_.Registry;
  EachSubKey(c, c.Root, Bare(c.Keys.front()),
             [&](const std::wstring& ext, const std::wstring& extPath, RegStoreKey& extKey) {
               RegStoreKeyPtr list;
               if (reg.OpenSubKey(extKey, L"OpenWithList", list) != kRegOk || !list) return;
               if (CountValues(reg, *list) != 0) return;
               AddInvalidKey(c, extPath + L"\\OpenWithList", L"", 24);
               // If the empty OpenWithList is all the extension's key holds, the key is listed as
               // a second entry. StartClean runs through the list backwards and so comes to the
               // parent before its OpenWithList.
               if (CountValues(reg, extKey) == 0 && CountSubKeys(reg, extKey) == 1)
                 AddInvalidKey(c, extPath, L"", 2 * Len(ext));
             });
}

void TRegScanTask::ScanEmptyRegKey() {}

bool TRegScanTask::WriteCleanBackup(int category, std::map<const tAG_KeyData*, std::wstring>& unbacked) {
  // Exports the ticked entries of one category, or of all for -1, into one new file. False means
  // that nothing may be removed, with the reason in BackupError. True lets StartClean go on, but
  // the entries in `unbacked` must stay, each for the reason given there.
  std::vector<const tAG_KeyData*> entries;
  std::vector<RegExportItem> items;
  for (const auto& c : RegScanNodeArr) {
    if (category != -1 && c->Index != category) continue;
    for (const auto& e : c->Found) {
      if (!e->Ticked) continue;
      // Read through a link, the backup would hold another key's values
      // under this entry's name; the entry stays, and so does the link.
      std::wstring linked = RegBackupLinkRefusal(seams_.Registry, RegEntryRoot(*e), Bare(e->KeyPath), c->KeyEntries);
      if (!linked.empty()) {
        unbacked[e.get()] = linked + L"; it is neither backed up nor removed";
        continue;
      }
      // The two lists grow in step, so result i of the export belongs to entries[i]. The raw
      // pointers hold because nothing leaves Found until StartClean's own loop.
      entries.push_back(e.get());
      items.push_back({RegKeyText(RegEntryRoot(*e), Bare(e->KeyPath)), c->KeyEntries,
                       c->KeyEntries ? std::wstring() : e->ValueName});
    }
  }
  // Either nothing was ticked or each ticked entry is already in `unbacked`; no file is made, and
  // no sink is needed.
  if (items.empty()) return true;
  if (!Backup) {
    BackupError = L"no folder for the backup was given";
    return false;
  }
  const std::wstring file =
      RegBackupFileName(Backup->Folder(), Backup->Stamp(), [this](const std::wstring& p) { return Backup->Exists(p); });
  std::wstring error;
  RegExportReport report;
  bool written = false;
  {
    // The stream lives in this block only, so it is closed before the file is discarded or counted
    // as a backup.
    std::unique_ptr<TStream> out = Backup->Create(file, error);
    if (!out) {
      BackupError = L"cannot write the backup " + file + (error.empty() ? L"" : L": " + error);
      return false;
    }
    // A failure in here leaves `written` false and its text in `error`, so exceptions and a stop
    // both end in the one Discard below.
    try {
      // On the task's stop flag and pump; its steps are not the clean's,
      // whose gauge counts the entries removed.
      TJobContext job(StopRequested);
      Host().BindJob(job);
      RegTextExporter exporter(seams_.Registry, *out, RegTextForm::Unicode, job);
      exporter.SetLinks(RegExportLinks::Refuse);
      report = exporter.ExportItems(items);
      // A stop counts as a failure: the part written is discarded and nothing is removed.
      written = !report.stopped;
      if (!written) error = L"stopped before the end";
    } catch (const Exception& e) {
      error = e.Message();
    } catch (const std::exception& e) {
      error = Utf8ToWide(e.what());
    }
  }
  if (!written) {
    Backup->Discard(file);
    BackupError = L"cannot write the backup " + file + (error.empty() ? L"" : L": " + error);
    return false;
  }
  bool held = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    // The report may hold fewer results than there were items; an entry without one counts as
    // unreadable and stays.
    const RegItemResult r = i < report.items.size() ? report.items[i] : RegItemResult::Unreadable;
    const tAG_KeyData& e = *entries[i];
    if (r == RegItemResult::Unreadable || r == RegItemResult::Stopped)
      unbacked[&e] = RegNameHoldsNul(e.KeyPath) || RegNameHoldsNul(e.ValueName)
                         ? L"its name holds a NUL, which a .reg backup cannot hold"
                         : L"it could not be read whole for its backup";
    // Given one exported, one unreadable and one already gone entry, the file is kept, the second
    // stays listed with its reason, and the third goes on to removal. Without the first, the file
    // would be discarded and the function would still return true.
    held = held || r == RegItemResult::Exported;
  }
  // Entries already gone need no backup; a file holding none is no backup.
  if (held)
    BackupFile = file;
  else
    Backup->Discard(file);
  return true;
}

// Backs up and then removes the ticked entries of one category, or of all for -1. A removed entry
// leaves Found and its size moves from FoundSize to RemovedSize; one that could not be backed up
// stays, with the cause in Reason. BackupFile names the file if one was kept, and BackupError is
// set when the backup as a whole failed.
void TRegScanTask::StartClean(TProgressProc onProgress, int category) {
  TBasicScanTask::StartClean(std::move(onProgress), -1);
  BackupFile.clear();
  BackupError.clear();
  try {
    // Nothing goes that its backup does not hold: a backup that cannot be
    // written removes nothing, and an entry it cannot hold stays.
    std::map<const tAG_KeyData*, std::wstring> unbacked;
    if (!WriteCleanBackup(category, unbacked)) {
      // The clean ends here, so the one cause is copied to the ticked entries it was asked to
      // remove; entries outside the chosen category keep their Reason.
      for (const auto& c : RegScanNodeArr)
        for (const auto& e : c->Found)
          if (e->Ticked && (category == -1 || c->Index == category)) e->Reason = BackupError;
      return;
    }
    for (const auto& c : RegScanNodeArr) {
      if (category != -1 && c->Index != category) continue;
      // Goes backwards so that an erase shifts only entries already handled: a list of three is
      // taken as 2, 1, 0. The test comes before the decrement, so an empty list never enters the
      // body.
      for (size_t i = c->Found.size(); i-- > 0;) {
        tAG_KeyData& entry = *c->Found[i];
        if (!entry.Ticked) continue;
        const uint32_t root = RegEntryRoot(entry);
        entry.Reason.clear();
        // Looked up by address, which works because the entries still to come have not been freed
        // or moved.
        if (const auto kept = unbacked.find(&entry); kept != unbacked.end()) {
          entry.Removed = 0;
          entry.Reason = kept->second;
        } else {
          entry.Removed =
              c->KeyEntries ? RemoveRegKey(seams_.Registry, root, Bare(entry.KeyPath), entry.Reason)
                            : RemoveRegValue(seams_.Registry, root, Bare(entry.KeyPath), entry.ValueName, entry.Reason);
        }
        // Copied because the erase below frees the entry, and the router is told about it
        // afterwards.
        const uint8_t removed = entry.Removed;
        const std::wstring keyPath = entry.KeyPath;
        if (removed) {
          ++RemovedCount;
          --FoundCount;
          FoundSize -= entry.Size;
          RemovedSize += entry.Size;
          c->Found.erase(c->Found.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Told of failures too, with 0 for `removed`. By now the totals and the list agree, so a
        // true answer can end the whole clean at this point, the remaining categories included.
        if (DeleteInterActRouter(removed, keyPath, false)) return;
      }
    }
  } catch (const std::exception&) {
    // What was removed stays removed; the rest stays listed.
  }
}

}  // namespace tools
