/*
 * Finds and removes traces of use: registry values and subkeys, URL cache entries and files in a
 * few shell folders. A fixed table describes the items, and a row's position is the item's index
 * throughout. StartScan refills each item from the table and runs the scan method chosen for it,
 * which adds entries through AddEvidence. StartClean later passes the ticked entries to
 * RemoveEntry, which picks the removal by item index and relies on the keys or folders the scan
 * left in the item, so a clean works on the results of the last scan.
 */
#include "tools/cleaners/evidence_scan_task.h"

#include <iterator>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/files/wildcard.h"
#include "tools/cleaners/cleaner_walk.h"
#include "tools/cleaners/junk_scan_task.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

// FillFromTable turns the method into a scan function. Removal does not look at it: RemoveEntry
// goes by the index tests below the table, so a row whose method changes needs those changed as
// well.
enum class Method { RegValue, SubKey, UrlCache, DiskFile, None };

struct TEvidenceItemDef {
  const wchar_t* Name;
  const wchar_t* Caption;
  Method Scan;
  // Registry paths below the item's root. DiskFile rows leave this empty, and their scan fills the
  // item's own copy with folders.
  std::vector<std::wstring> Keys;
  // For RegValue rows these are exact value names to query; for DiskFile rows they are wildcards a
  // file name must match. Empty lets every name through.
  std::vector<std::wstring> ValueNames;
  // Wildcards for names to leave out, applied after ValueNames. The subkey and URL cache scans
  // read neither list.
  std::vector<std::wstring> SkipNames;
};

// Builds 17 keys: four for each of three dialogs and five single ones. "Word" with "Save As" gives
// Software\Microsoft\Office\Word\Common\Open Find\Microsoft FrontPage\Settings\Save As\File Name
// MRU.
std::vector<std::wstring> FrontPageKeys() {
  const std::wstring find = L"Software\\Microsoft\\Office\\";
  const std::wstring tail = L"\\Common\\Open Find\\Microsoft FrontPage\\Settings\\";
  const wchar_t* const apps[] = {L"9.0", L"Access", L"Outlook", L"Word"};
  auto four = [&](const wchar_t* dialog) {
    std::vector<std::wstring> keys;
    for (const wchar_t* app : apps) keys.push_back(find + app + tail + dialog + L"\\File Name MRU");
    return keys;
  };
  std::vector<std::wstring> keys = four(L"Open File");
  keys.push_back(L"Software\\Microsoft\\FrontPage\\Explorer\\FrontPage Explorer\\Recent Web List");
  keys.push_back(L"Software\\Microsoft\\FrontPage\\Explorer\\FrontPage Explorer\\Recent File List");
  keys.push_back(L"Software\\Microsoft\\FrontPage\\Editor\\Recently Used URLs");
  for (const auto& k : four(L"Open Web")) keys.push_back(k);
  for (const auto& k : four(L"Save As")) keys.push_back(k);
  keys.push_back(L"Software\\Microsoft\\FrontPage\\Editor\\Insert Hyperlink\\Recently Used URLs");
  keys.push_back(L"Software\\Microsoft\\FrontPage\\Editor\\Insert Image\\Recently Used URLs");
  return keys;
}

// Gives ten keys: MRUFlags5 down to MRUFlags1, then MRU5 down to MRU1.
std::vector<std::wstring> AccessMruKeys() {
  std::vector<std::wstring> keys;
  const std::wstring base = L"Software\\Microsoft\\Office\\9.0\\Access\\Settings\\";
  for (int i = 5; i >= 1; --i) keys.push_back(base + L"MRUFlags" + std::to_wstring(i));
  for (int i = 5; i >= 1; --i) keys.push_back(base + L"MRU" + std::to_wstring(i));
  return keys;
}

// Built at the first call and shared from then on. Row order is part of the contract: the group
// ranges, the index tests below and the kEvidence constants all count on it, so a row put in the
// middle shifts every later item and needs all of them adjusted.
const std::vector<TEvidenceItemDef>& Table() {
  const std::wstring cv = L"Software\\Microsoft\\Windows\\CurrentVersion\\";
  const std::wstring ie = L"Software\\Microsoft\\Internet Explorer";
  // One entry a line (two where it is long), as the window lists them.
  // clang-format off
  static const std::vector<TEvidenceItemDef> table = {
      {L"Internet Cache", L"IE Cache", Method::UrlCache, {}, {}, {}},
      {L"Address Bar History", L"IE Address Bar History", Method::RegValue, {ie + L"\\TypedURLs"}, {}, {}},
      {L"Internet Cookies", L"IE Cookies", Method::UrlCache, {}, {}, {}},
      {L"Favorites", L"Favorites", Method::DiskFile, {}, {}, {L"DESKTOP.INI"}},
      {L"Favorites Export File", L"FavoritesExportFile", Method::RegValue, {ie + L"\\Main"}, {L"FavoritesExportFile"},
       {}},
      {L"Favorites Import Folder", L"FavoritesImportFolder", Method::RegValue, {ie + L"\\Main"},
       {L"FavoritesImportFolder"}, {}},
      {L"AutoCompleteData", L"AutoComplete Form Data", Method::RegValue, {ie + L"\\IntelliForms"}, {}, {}},
      {L"Download Directory", L"Download Directory", Method::RegValue, {ie}, {L"Download Directory"}, {}},
      {L"Save Directory", L"Save Directory", Method::RegValue, {ie + L"\\Main"}, {L"Save Directory"}, {}},
      {L"Paint", L"Windows Paint History", Method::RegValue, {cv + L"Applets\\Paint\\Recent File List"}, {}, {}},
      {L"WordPad", L"WordPad", Method::RegValue, {cv + L"Applets\\Wordpad\\Recent File List"}, {}, {}},
      {L"Media Player History_List", L"Media Player History_List", Method::RegValue,
       {L"Software\\Microsoft\\MediaPlayer\\Player\\RecentFileList"}, {}, {}},
      {L"Microsoft Frontpage Express", L"Microsoft Frontpage Express", Method::RegValue,
       {L"Software\\Microsoft\\FrontPad\\FrontPage Editor\\Recent File List"}, {}, {}},
      {L"Microsoft Help Workshop", L"Microsoft Help Workshop", Method::RegValue,
       {L"Software\\Microsoft\\Microsoft Help Workshop\\Recent File List"}, {}, {}},
      {L"Microsoft Office", L"Microsoft Office", Method::RegValue, AccessMruKeys(), {}, {}},
      {L"Microsoft Publisher", L"Microsoft Publisher", Method::RegValue,
       {L"Software\\Microsoft\\Office\\9.0\\Publisher\\Recent File List",
        L"Software\\Microsoft\\Office\\Access\\Publisher\\Recent File List",
        L"Software\\Microsoft\\Office\\Outlook\\Publisher\\Recent File List",
        L"Software\\Microsoft\\Office\\Word\\Publisher\\Recent File List"},
       {},
       {}},
      {L"Microsoft FrontPage", L"Microsoft FrontPage", Method::RegValue, FrontPageKeys(), {}, {}},
      {L"Microsoft Netmeeting", L"Microsoft Netmeeting", Method::RegValue, {L"UNICODE Program Groups"}, {}, {}},
      {L"Microsoft MSN_Messenger", L"Microsoft MSN_Messenger", Method::RegValue,
       {L"Software\\Microsoft\\MessengerService\\PhoneMRU"}, {}, {}},
      {L"MSDN Project MRU_List", L"MSDN Project MRU_List", Method::RegValue, {L"Software\\Microsoft\\MSDN"}, {}, {}},
      {L"WinRAR History", L"WinRAR History", Method::RegValue,
       {L"Software\\WinRAR\\ArcHistory", L"Software\\WinRAR\\DialogEditHistory\\ExtrPath"}, {}, {}},
      {L"WinZip History", L"WinZip History", Method::RegValue,
       {L"Software\\Nico Mak Computing\\WinZip\\Extract", L"Software\\Nico Mak Computing\\WinZip\\FileMenu",
        L"Software\\Nico Mak Computing\\WinZip\\Directories"},
       {},
       {}},
      {L"ZipMagic History", L"ZipMagic History", Method::RegValue,
       {L"Software\\Mijenix\\ZipMagic\\CurrentVersion\\Recent",
        L"Software\\Mijenix\\ZipMagic\\CurrentVersion\\Archive Manager\\UnZip To",
        L"Software\\Mijenix\\ZipMagic\\CurrentVersion\\Zip To"},
       {},
       {}},
      {L"AsPack History", L"ASPack History", Method::RegValue, {L"Software\\ASPack\\Options"}, {}, {}},
      {L"ACDSee History", L"ACDSee History", Method::RegValue,
       {L"Software\\ACD Systems\\ACDSee\\LastFolder", L"Software\\ACD Systems\\ACDSee\\OpenFolder"}, {}, {}},
      {L"Run History", L"Run History", Method::RegValue, {cv + L"Explorer\\RunMRU"}, {}, {}},
      {L"Windows Send To", L"Windows Send To", Method::DiskFile, {}, {},
       {L"*.DESKLINK", L"*.MAPIMAIL", L"*.MYDOCS", L"*.ZFSENDTOTARGET", L"DESKTOP.INI"}},
      // The recent documents' shortcuts, and nothing else the folder holds.
      {L"Recent Files", L"Recent Files", Method::DiskFile, {}, {L"*.lnk"}, {L"DESKTOP.INI"}},
      {L"Telnet Menu History", L"Telnet Menu History", Method::SubKey, {L"Software\\Microsoft\\Telnet"}, {}, {}},
      {L"My Network Places", L"My Network Places", Method::SubKey, {L"Software\\Microsoft\\Telnet\\LastMachine"}, {},
       {}},
      {L"Map Network Drive History", L"Map Network Drive History", Method::RegValue,
       {cv + L"Explorer\\Map Network Drive MRU"}, {}, {}},
      {L"Windows Explorer Open With History", L"Windows Explorer Open With History", Method::RegValue,
       {cv + L"Explorer\\otherFolder"}, {}, {}},
      {L"Microsoft Management Console MRU List", L"Microsoft Management Console MRU List", Method::RegValue,
       {L"Software\\Microsoft\\Microsoft Management Console\\Recent File List"}, {}, {}},
      {L"Regedit32 History", L"Regedit32 History", Method::SubKey, {cv + L"Applets\\Regedit"}, {}, {}},
      {L"Start Menu Click History", L"Start Menu Click History", Method::RegValue,
       {cv + L"Explorer\\UserAssist\\{75048700-EF1F-11D0-9888-006097DEACF9}\\Count"}, {}, {}},
      {L"Start Menu Order History", L"Start Menu Order History", Method::RegValue,
       {cv + L"Explorer\\UserAssist\\{5E6AB780-7743-11CF-A12B-00AA004AE837}\\Count"}, {}, {}},
      {L"TrayNotify", L"TrayNotify", Method::RegValue, {cv + L"Explorer\\TrayNotify"},
       {L"IconStreams", L"PasticonsStream"}, {}},
      {L"ShareFolder", L"ShareFolder", Method::SubKey, {cv + L"Explorer\\WorkgroupCrawler\\Shares"}, {}, {}},
      {L"Exe MUICache", L"Exe MUICache", Method::RegValue, {L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache"},
       {}, {L"LangID"}},
      {L"RecycleBin", L"RecycleBin", Method::DiskFile, {}, {}, {L"INFO2", L"Desktop.ini"}},
      {L"Real DownLoad", L"Real DownLoad", Method::RegValue,
       {L"Software\\RealNetworks\\RealDownload", L".Default\\Software\\RealNetworks\\RealDownload"}, {}, {}},
      {L"GetRight", L"GetRight", Method::RegValue,
       {L"Software\\Headlight\\GetRight\\MRU", L"Software\\Headlight\\GetRight\\TypedURLs"}, {}, {}},
      {L"DownloadAccelerator", L"DownloadAccelerator", Method::RegValue,
       {L"Software\\SpeedBit\\Download Accelerator\\FileList",
        L"Software\\SpeedBit\\Download Accelerator\\HistoryCombo"},
       {},
       {}},
      {L"KazaaHistory", L"KazaaHistory", Method::RegValue,
       {L"Software\\Kazaa\\Kazaa Lite\\Recent File List", L"Software\\Kazaa\\KaZaA Media Desktop\\Recent File List"},
       {},
       {}},
      {L"FireFoxHistory", L"FireFoxHistory", Method::None, {}, {}, {}},
      {L"FireFoxCookies", L"FireFox Cookies", Method::None, {}, {}, {}},
      {L"FireFoxCache", L"FireFoxCache", Method::None, {}, {}, {}},
      {L"NetscapeHistory", L"Netscape History", Method::None, {}, {}, {}},
      {L"NetscapeCookies", L"Netscape Cookies", Method::None, {}, {}, {}},
      {L"NetscapeCache", L"netscape Cache", Method::None, {}, {}, {}},
  };
  // clang-format on
  return table;
}

// No range check: the index must be that of a row, 0 to 49.
const TEvidenceItemDef& Def(int index) { return Table()[static_cast<size_t>(index)]; }

// First and Last are both inclusive, and the four ranges cover rows 0 to 49 without a gap or an
// overlap.
const TEvidenceGroup kGroups[kEvidenceGroupCount] = {
    {L"Internet Explorer", 0, 8},
    {L"Windows Software", 9, 24},
    {L"Winows System", 25, 39},
    {L"Internet Software", 40, 49},
};

// Items whose shown text is the value's name, not its (binary) data.
bool ShowsNameAsText(int index) { return index >= 34 && index <= 36; }

// Rows 3, 26, 27 and 39 are the DiskFile rows; their entries hold a folder in Subject and a file
// name in Detail, which RemoveEntry joins.
bool IsFileItem(int index) {
  return index == 3 || index == 26 || index == 27 || index == 39 || index == 46 || index == 49;
}
// These are the SubKey rows. Each has exactly one key, and RemoveEntry depends on that, since it
// takes the first key without asking which one an entry came from.
bool IsSubKeyItem(int index) { return index == 28 || index == 29 || index == 33 || index == 37; }
bool IsUrlItem(int index) { return index == kEvidenceInternetCache || index == kEvidenceCookies; }
bool FindsNothing(int index) { return index == 44 || index == 45 || index == 47 || index == 48; }

// What a file item's folders are for.
TScopeKind KindOf(int index) {
  // Used by both the scan and the removal, so an entry is removed under the same kind of scope its
  // folder was admitted under.
  switch (index) {
    case kEvidenceFavorites: return TScopeKind::Favorites;
    case kEvidenceSendTo: return TScopeKind::SendTo;
    case kEvidenceRecentFiles: return TScopeKind::Recent;
    case kEvidenceRecycleBin: return TScopeKind::RecycleBin;
    default: return TScopeKind::Plain;
  }
}

}  // namespace

const wchar_t* EvidenceItemName(int index) { return Def(index).Name; }
const wchar_t* EvidenceItemCaption(int index) { return Def(index).Caption; }
const TEvidenceGroup& EvidenceGroup(int group) { return kGroups[group]; }

// Gives -1 for an item outside every range. Item 26 lies within 25 to 39 and so belongs to group
// 2.
int EvidenceGroupOf(int item) {
  for (int g = 0; g < kEvidenceGroupCount; ++g)
    if (item >= kGroups[g].First && item <= kGroups[g].Last) return g;
  return -1;
}

bool EvidenceItemInitiallyTicked(int index) { return index != kEvidenceFavorites && index != kEvidenceSendTo; }

TEvidenceScanTask::TEvidenceScanTask(TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams)
    : TCleanerTask(host, owner, seams) {
  // 255 is no row's index and stands for "no item yet"; StartScan sets it again before its loop.
  CategoryIndex = 255;
  for (int i = 0; i < kEvidenceItemCount; ++i) {
    auto item = std::make_unique<tAG_EvdcData>();
    // Items are added in table order, so an item's place in HistNodeArr equals its Index.
    item->Index = i;
    item->Root = kRegRootCurrentUser;
    item->Name = Def(i).Name;
    FillFromTable(*item);
    HistNodeArr.push_back(std::move(item));
  }
}

// Restores what ClearResults empties and what the file scan overwrites in Keys. The item's tick
// and its found entries are left alone.
void TEvidenceScanTask::FillFromTable(tAG_EvdcData& item) {
  const TEvidenceItemDef& d = Def(item.Index);
  item.Keys = d.Keys;
  item.ValueNames = d.ValueNames;
  item.SkipNames = d.SkipNames;
  item.Caption = d.Caption;
  switch (d.Scan) {
    case Method::RegValue: item.Scan = &TEvidenceScanTask::ScanEvdInRegValue; break;
    case Method::SubKey: item.Scan = &TEvidenceScanTask::ScanEvdInSubKeyRegValue; break;
    case Method::UrlCache: item.Scan = &TEvidenceScanTask::Scan_Cache_Cookies; break;
    case Method::DiskFile: item.Scan = &TEvidenceScanTask::ScanEvdInDiskFile; break;
    case Method::None: item.Scan = &TEvidenceScanTask::ScanEvdInIEChache; break;
  }
}

int TEvidenceScanTask::CheckedCount() { return TickedEntries(HistNodeArr); }

int64_t TEvidenceScanTask::CheckedSize() { return TickedBytes(HistNodeArr); }

void TEvidenceScanTask::SetAllChecked(bool checked) { TickAllEntries(HistNodeArr, checked); }

// A category of -1 clears every item. The lists copied from the table go too, so FillFromTable has
// to run before the item can be scanned again. ResetStats is called even when a single category is
// cleared.
void TEvidenceScanTask::ClearResults(int category) {
  ResetStats();
  for (const auto& item : HistNodeArr) {
    if (category != -1 && item->Index != category) continue;
    FreeItemList(item->Found);
    item->Keys.clear();
    item->Skipped.clear();
    item->SkipNames.clear();
    item->ValueNames.clear();
    item->FoundSize = 0;
    item->FoundCount = 0;
  }
}

// Adds the entry to the item's totals and the task's alike, and StartClean takes it off both
// again. The pointer returned belongs to item.Found and is good until the entry is erased; the
// registry scan uses it to set KeyIndex.
tAG_SubData* TEvidenceScanTask::AddEvidence(tAG_EvdcData& item, const std::wstring& subject, const std::wstring& detail,
                                            int64_t size) {
  // The longer text is shown as the last find, and the subject wins a tie.
  LastFoundText = subject.size() >= detail.size() ? subject : detail;
  auto entry = std::make_unique<tAG_SubData>();
  entry->Item = static_cast<uint8_t>(item.Index);
  entry->Size = size;
  entry->Owner = &item;
  entry->Subject = subject;
  entry->Detail = detail;
  item.FoundSize += size;
  ++item.FoundCount;
  ++FoundCount;
  FoundSize += size;
  item.Found.push_back(std::move(entry));
  return item.Found.back().get();
}

void TEvidenceScanTask::StartScan(TProgressProc onProgress) {
  TBasicScanTask::StartScan(std::move(onProgress));
  ClearResults(-1);
  // Needed after ClearResults, which has just emptied the key and name lists.
  for (const auto& item : HistNodeArr) FillFromTable(*item);
  ProgressTotal = 25000;
  CategoryIndex = 255;
  for (const auto& item : HistNodeArr) {
    // A stop noticed inside an item ends that item's method, not this loop: the next ticked item
    // is still started.
    if (!item->Ticked) continue;
    CategoryIndex = static_cast<uint8_t>(item->Index);
    CategoryCaption = item->Caption;
    // Caught for each item, so one that throws does not keep the later ones from being scanned.
    try {
      (this->*(item->Scan))(*item);
    } catch (const std::exception&) {
      // The entries found before stay.
    }
  }
  // The 32-bit cast keeps the elapsed ticks right across a wrap of the counter: a start of
  // 0xFFFFFF00 and a present value of 0x100 give 512. It must come before FinishScan, which reads
  // ProgressCount for a stopped scan.
  ProgressCount = static_cast<int64_t>(static_cast<uint32_t>(TickCount() - StartTick));
  // The callback was moved into the base call above, so the member is passed on here.
  FinishScan(OnProgress);
}

void TEvidenceScanTask::ScanEvdInRegValue(tAG_EvdcData& item) {
  RegistryStore& reg = seams_.Registry;
  // The position is kept because each entry records it as KeyIndex, which tells RemoveEntry the
  // key its value came from.
  for (size_t k = 0; k < item.Keys.size(); ++k) {
    RegStoreKeyPtr key;
    // A list key that is a link, or lies behind one, holds another key's
    // values: none of them is listed.
    if (reg.OpenKeyNoLinks(item.Root, item.Keys[k], key, false) != kRegOk || !key) continue;
    std::vector<RegValueEntry> candidates;
    // Named values are queried one by one, and a name that cannot be read is passed over; without
    // names the key's whole value list is taken.
    if (!item.ValueNames.empty()) {
      for (const auto& name : item.ValueNames) {
        RegValueEntry c;
        c.name = name;
        if (reg.QueryValue(*key, name, c.type, c.data) == kRegOk) candidates.push_back(std::move(c));
      }
    } else {
      candidates = RegValueEntries(reg, *key);
    }
    for (const RegValueEntry& c : candidates) {
      if (MatchesAnyWildcard(c.name, item.SkipNames)) continue;
      // A true answer means stop, and it ends the whole item, not just this key.
      if (ScanInterActRouter(c.name, false)) return;
      const std::wstring text = ShowsNameAsText(item.Index) ? c.name : RegDataText(c.type, c.data);
      // Data bytes plus name characters: 12 bytes under the name "url1" count as 16.
      const int64_t size = static_cast<int64_t>(c.data.size()) + static_cast<int64_t>(c.name.size());
      AddEvidence(item, c.name, text, size)->KeyIndex = static_cast<int32_t>(k);
    }
  }
}

void TEvidenceScanTask::ScanEvdInSubKeyRegValue(tAG_EvdcData& item) {
  RegistryStore& reg = seams_.Registry;
  for (const auto& keyText : item.Keys) {
    // RemoveEntry trims the key text in the same way, so both reach the same key.
    const std::wstring path = Trim(keyText);
    RegStoreKeyPtr key;
    if (reg.OpenKeyNoLinks(item.Root, path, key, false) != kRegOk || !key) continue;
    const std::vector<std::wstring> names = RegSubKeyNames(reg, *key);
    // The test comes before the decrement, so three names are taken as 2, 1, 0 and an empty list
    // runs no turn.
    for (size_t i = names.size(); i-- > 0;) {
      if (ScanInterActRouter(names[i], false)) break;
      // Starts at two bytes a character of the subkey's name, then adds its values. "Host1" with
      // an 8-byte value named "ab" gives 10 + 8 + 2 = 20.
      int64_t size = 2 * static_cast<int64_t>(names[i].size());
      RegStoreKeyPtr sub;
      // A subkey that cannot be opened is still listed, with the size of its name alone.
      const bool opened = reg.OpenWalkedSubKey(*key, names[i], sub) == kRegOk && sub;
      // A link is no entry of the list: it names another key.
      if (opened && reg.IsLink(*sub)) continue;
      if (opened)
        for (const RegValueEntry& v : RegValueEntries(reg, *sub))
          size += static_cast<int64_t>(v.data.size()) + static_cast<int64_t>(v.name.size());
      AddEvidence(item, names[i], std::wstring(), size);
    }
  }
}

// Both URL items read the same cache listing, and each keeps its own half. The callback returns
// true to go on, also for an entry it leaves out, and false to end the listing.
void TEvidenceScanTask::Scan_Cache_Cookies(tAG_EvdcData& item) {
  const bool cookies = item.Index == kEvidenceCookies;
  bool first = true;
  seams_.Fs.EnumUrlCache([&](const TUrlCacheEntry& entry) {
    // The first entry is taken without asking for a stop; later ones ask before anything else.
    if (!first && ScanInterActRouter(entry.SourceUrl, false)) return false;
    first = false;
    if ((entry.EntryType & kUrlCacheNormalEntry) == 0) return true;
    // Drops the entry when "is a cookie" differs from "cookies are wanted". "Cookie:user@site"
    // contains COOKIE: in capitals, so the cookies item keeps it and the cache item passes it by.
    if ((AsciiUpper(entry.SourceUrl).find(L"COOKIE:") != std::wstring::npos) != cookies) return true;
    if (!entry.LocalFile.empty() && seams_.Fs.IsFileInUse(entry.LocalFile)) return true;
    const int64_t size = entry.LocalFile.empty() ? 0 : seams_.Fs.FileSize(entry.LocalFile);
    // The URL goes into Detail because RemoveEntry deletes the cache entry by it; Subject is the
    // local file, which may be empty.
    AddEvidence(item, entry.LocalFile, entry.SourceUrl, size);
    return true;
  });
}

void TEvidenceScanTask::ScanEvdInDiskFile(tAG_EvdcData& item) {
  std::vector<std::wstring> named;
  switch (item.Index) {
    case kEvidenceFavorites: named.push_back(seams_.Fs.Folder(kCleanerCsidlFavorites)); break;
    case kEvidenceSendTo: named.push_back(seams_.Fs.Folder(kCleanerCsidlSendTo)); break;
    case kEvidenceRecentFiles: named.push_back(seams_.Fs.Folder(kCleanerCsidlRecent)); break;
    case kEvidenceRecycleBin: named = FixedDriveFolders(seams_.Fs, {L"$Recycle.Bin"}); break;
    default: break;
  }
  // A shell folder is whatever its value says: only where the scope rule
  // lets this item act is it walked.
  item.Keys.clear();
  for (const std::wstring& folder : named) {
    std::wstring use;
    if (JudgeCategoryFolder(folder, KindOf(item.Index), use, item.Skipped)) item.Keys.push_back(use);
  }
  // Favorites and the recycle bin are walked with their subfolders; Send To and Recent are read at
  // the top level.
  const bool recursive = item.Index == kEvidenceFavorites || item.Index == kEvidenceRecycleBin;
  for (const auto& folder : item.Keys)
    if (!WalkEvidenceFolder(item, folder, recursive)) return;
}

// Lists files only. A folder gets true without an entry, and the walk then enters it if
// `recursive` is set. The false of a stop passes through to the caller, which then leaves out the
// remaining folders.
bool TEvidenceScanTask::WalkEvidenceFolder(tAG_EvdcData& item, const std::wstring& root, bool recursive) {
  return WalkCleanerFolder(seams_.Fs, root, recursive, [&](TCleanerWalkLevel& level, const TCleanerEntry& e) {
    if (ScanInterActRouter(level.Folder + e.Name, false)) return false;
    if (e.Attributes & kAttrDirectory) return true;
    if (!item.ValueNames.empty() && !MatchesAnyWildcard(e.Name, item.ValueNames)) return true;
    if (MatchesAnyWildcard(e.Name, item.SkipNames)) return true;
    // Asked after the name filters, so the level's in-use test is made only when a file has passed
    // them.
    if (level.IsFileInUse(seams_.Fs, e.Name)) return true;
    // level.Folder ends in a backslash, so Subject + Detail is the full path: "D:\Fav\" and
    // "a.url" give "D:\Fav\a.url".
    AddEvidence(item, level.Folder, e.Name, e.Size);
    return true;
  });
}

void TEvidenceScanTask::ScanEvdInIEChache(tAG_EvdcData& item) {
  // Only the profile folder's place is read; these browsers keep nothing
  // this cleaner removes.
  RegStoreKeyPtr key;
  seams_.Registry.OpenKey(item.Root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", key);
}

// Returns 1 when the entry can leave the list, else 0 with Reason set. The old reason is cleared
// first, so a repeated clean does not show the result of an earlier one.
uint8_t TEvidenceScanTask::RemoveEntry(tAG_EvdcData& item, tAG_SubData& entry) {
  entry.Reason.clear();
  if (IsUrlItem(item.Index)) {
    if (seams_.Fs.RemoveUrlCacheEntry(entry.Detail)) return 1;
    // A failed cache call still counts as removed when the entry's local file is no longer there.
    if (entry.Subject.empty() || seams_.Fs.IsMissing(entry.Subject)) return 1;
    entry.Reason = L"the cache entry could not be deleted";
    return 0;
  }
  if (IsFileItem(item.Index)) {
    const std::wstring path = entry.Subject + entry.Detail;
    // What the scan walked: the item's folder that holds the entry.
    std::wstring within = entry.Subject;
    // A recursive scan leaves subfolders in Subject, so the scope is widened to the item's own
    // folder: "D:\Fav\News\" under the key "D:\Fav" gives "D:\Fav". Without a matching key the
    // entry's folder is its own bound.
    for (const std::wstring& key : item.Keys)
      if (!key.empty() && PathHasPrefix(entry.Subject, key)) within = key;
    const TScopeKind kind = KindOf(item.Index);
    const TActScope scope{.Root = StripTrailingBackslashes(within, TRootBackslash::Keep), .Kind = kind};
    entry.Reason = FileRemovalRefusal(seams_.Protect, path, scope);
    if (!entry.Reason.empty()) return 0;
    std::wstring refusal;
    // The deny list has passed the path by now. The call also gets the folder and the kind, and
    // can answer with a refusal of its own, kept apart from the error code.
    uint32_t error = seams_.Fs.RemoveFile(path, within, kind, refusal);
    // The path may have become a folder since the scan. It is tried as one only after a plain
    // failure, never after a refusal, and must first pass the folder rule, which keeps more places
    // than the file rule.
    if (error != 0 && refusal.empty() && seams_.Fs.IsFolder(path) &&
        FolderRemovalRefusal(seams_.Protect, path, scope).empty())
      error = seams_.Fs.RemoveEmptyFolder(path, within, kind, refusal);
    if (!refusal.empty()) {
      entry.Reason = refusal;
      return 0;
    }
    // What is on the disk decides, not the error: a path that is gone counts as removed even after
    // a failed call.
    if (seams_.Fs.IsMissing(path)) return 1;
    entry.Reason = RemovalErrorText(error);
    return 0;
  }
  if (IsSubKeyItem(item.Index)) {
    if (item.Keys.empty()) return 1;
    // The scan stored just the subkey's name, so the full path is put together again from the
    // trimmed key. RemoveRegKey checks it against the protected keys before deleting.
    return RemoveRegKey(seams_.Registry, item.Root, Trim(item.Keys.front()) + L"\\" + entry.Subject, entry.Reason);
  }
  if (FindsNothing(item.Index)) return 1;
  const size_t k = static_cast<size_t>(entry.KeyIndex);
  // The cast turns a negative KeyIndex into a huge number, so this one comparison guards both ends
  // before Keys is indexed.
  if (k >= item.Keys.size()) return 1;
  return RemoveRegValue(seams_.Registry, item.Root, item.Keys[k], entry.Subject, entry.Reason);
}

void TEvidenceScanTask::StartClean(TProgressProc onProgress, int category) {
  // The base class gets -1 whatever the category; the choice of category is made in the loop
  // below.
  TBasicScanTask::StartClean(std::move(onProgress), -1);
  for (const auto& item : HistNodeArr) {
    if (category != -1 && item->Index != category) continue;
    // Runs from the back because removed entries are erased on the way: erasing entry 1 of three
    // moves only entry 2, which has been handled already, and entry 0 is still next.
    for (size_t i = item->Found.size(); i-- > 0;) {
      tAG_SubData& entry = *item->Found[i];
      if (!entry.Ticked) continue;
      try {
        // An exception is kept to its entry, which stays listed with the message as its reason
        // while the clean goes on with the next one.
        entry.Removed = RemoveEntry(*item, entry);
      } catch (const std::exception& e) {
        entry.Removed = 0;
        entry.Reason = Utf8ToWide(e.what());
        continue;
      }
      const uint8_t removed = entry.Removed;
      // Copied because the erase below destroys the entry, and the router still needs its text.
      const std::wstring subject = entry.Subject;
      if (removed) {
        // Mirrors the sums AddEvidence made, for the task and the item, and must come before the
        // erase while entry.Size can still be read.
        ++RemovedCount;
        --FoundCount;
        FoundSize -= entry.Size;
        RemovedSize += entry.Size;
        item->FoundSize -= entry.Size;
        --item->FoundCount;
        item->Found.erase(item->Found.begin() + static_cast<std::ptrdiff_t>(i));
      }
      // Called for kept entries as well as removed ones. A true answer ends the whole clean, and
      // the entries not reached stay listed.
      if (DeleteInterActRouter(removed, subject, false)) return;
    }
  }
}

}  // namespace tools
