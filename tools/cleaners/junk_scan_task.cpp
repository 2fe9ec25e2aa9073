#include "tools/cleaners/junk_scan_task.h"

#include <iterator>

#include "base/path_text.h"
#include "base/text.h"
#include "shell/files/wildcard.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

struct TJunkCategoryDef {
  const wchar_t* Name;
  const wchar_t* Stage;
  int64_t EstimateMiB;
  bool Recursive;
  std::vector<std::wstring> Extensions;
  std::vector<std::wstring> ExcludeNames;
  void (TJunkScanTask::*Scan)();
};

const std::vector<TJunkCategoryDef>& Table() {
  static const std::vector<TJunkCategoryDef> table = {
      {L"Internet Cache",
       L"Scanning internet explorer cache...",
       2048,
       true,
       {},
       {L"desktop.ini", L"index.dat"},
       &TJunkScanTask::ScanIECacheJunk},
      {L"Windows Temp Files",
       L"Scanning junk files in Windows temporary folders...",
       2048,
       true,
       {},
       {},
       &TJunkScanTask::ScanTempJunk},
      {L"Memory Dump Files",
       L"Scanning for Windows memory dump files...",
       2048,
       false,
       {L".swp", L".dmp", L".hdmp"},
       {},
       &TJunkScanTask::ScanMemDumpJunk},
      {L"BMC Files",
       L"Scanning temporary files for Terminal Services...",
       512,
       false,
       {L".bmc"},
       {},
       &TJunkScanTask::ScanBmcFileJunk},
      {L"Log Files",
       L"Scanning log files for Windows update...",
       4,
       false,
       {L".log"},
       {},
       &TJunkScanTask::ScanLogFileJunk},
      {L"Prefetch Files",
       L"Scanning system prefetch files...",
       1024,
       false,
       {L".pf"},
       {},
       &TJunkScanTask::ScanPrefechJunk},
      {L"Windows Update backup",
       L"Scanning backups for Windows Update...",
       2048,
       false,
       {},
       {},
       &TJunkScanTask::ScanWinUpdateJunk},
      {L"More Junk Files",
       L"Scanning for uncommon temporary files...",
       0,
       false,
       {},
       {},
       &TJunkScanTask::ScanOtherJunk},
      {L"Recycle Files",
       L"Scanning files in Recycle Bin...",
       1024,
       true,
       {},
       {L"info2", L"desktop.ini"},
       &TJunkScanTask::ScanRecycleJunk},
      // Finds nothing (the folder's raw contents are the system's shadow
      // copies and search index), so it adds nothing to the expected bytes.
      {L"Restore Points",
       L"Scanning system backup files in Restore Point locations...",
       0,
       true,
       {},
       {},
       &TJunkScanTask::ScanSysResPntJunk},
      {L"Invalid Shortcut",
       L"Start scanning for invalid shortcuts...",
       0,
       true,
       {L".lnk"},
       {},
       &TJunkScanTask::ScanVoidShrtCut},
      {L"Disk Junk Files", L"Start scanning junk files in PC disks...", 0, false, {}, {}, &TJunkScanTask::ScanDiskJunk},
  };
  return table;
}

const TJunkCategoryDef& Def(int index) { return Table()[static_cast<size_t>(index)]; }

// What each category's folders are for: the one known folder it may empty
// although nothing else takes it whole.
TScopeKind KindOf(int index) {
  switch (index) {
    case kJunkInternetCache: return TScopeKind::InternetCache;
    case kJunkWindowsTemp: return TScopeKind::TempFiles;
    case kJunkRecycle: return TScopeKind::RecycleBin;
    case kJunkInvalidShortcut: return TScopeKind::Shortcuts;
    default: return TScopeKind::Plain;
  }
}

bool Takes(const tAG_ScanJunkData& category, const std::wstring& name) {
  if (!category.Extensions.empty()) {
    const std::wstring_view ext = FileExtension(name);
    bool listed = false;
    for (const auto& e : category.Extensions) listed = listed || AsciiSameText(e, ext);
    if (!listed) return false;
  }
  return !MatchesAnyWildcard(name, category.ExcludeNames);
}

bool ContainsText(const std::wstring& text, const std::wstring& part) {
  return AsciiUpper(text).find(AsciiUpper(part)) != std::wstring::npos;
}

}  // namespace

const wchar_t* JunkCategoryName(int index) { return Def(index).Name; }
const wchar_t* JunkCategoryStage(int index) { return Def(index).Stage; }
int64_t JunkCategoryEstimate(int index) { return Def(index).EstimateMiB * 1024 * 1024; }

std::vector<std::wstring> FixedDriveFolders(TCleanerFs& fs, const std::vector<std::wstring>& names) {
  std::vector<std::wstring> out;
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    const std::wstring root{letter, L':', L'\\'};
    if (fs.DriveType(root) != kDriveFixed) continue;
    // A link in the place of the folder is handed on too: the scope rule
    // refuses it, saying why.
    for (const auto& name : names) {
      if (fs.IsFolder(root + name)) {
        out.push_back(root + name);
        break;
      }
    }
  }
  return out;
}

TJunkScanTask::TJunkScanTask(TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams)
    : TCleanerTask(host, owner, seams) {
  CategoryIndex = 255;
  for (int i = 0; i < kJunkCategoryCount; ++i) {
    auto c = std::make_unique<tAG_ScanJunkData>();
    const TJunkCategoryDef& d = Def(i);
    c->Index = static_cast<uint8_t>(i);
    c->Name = d.Name;
    c->Recursive = d.Recursive;
    c->Extensions = d.Extensions;
    c->ExcludeNames = d.ExcludeNames;
    c->Scan = d.Scan;
    c->Kind = KindOf(i);
    JunkScanNodeArr.push_back(std::move(c));
  }
}

int TJunkScanTask::CheckedCount() { return TickedEntries(JunkScanNodeArr); }

int64_t TJunkScanTask::CheckedSize() { return TickedBytes(JunkScanNodeArr); }

void TJunkScanTask::SetAllChecked(bool checked) { TickAllEntries(JunkScanNodeArr, checked); }

void TJunkScanTask::ClearResults(int /*category*/) {
  ResetStats();
  for (const auto& c : JunkScanNodeArr) {
    c->Folders.clear();
    c->Skipped.clear();
    FreeItemList(c->Found);
  }
}

bool TJunkScanTask::ReportJunkStage(const std::wstring& text) {
  LastInteractTick = 0;
  return ScanInterActRouter(L"\r\n\r\n\r\n" + text, true);
}

void TJunkScanTask::ComputeExpectedTotal() {
  ProgressTotal = 0;
  if (JunkScanNodeArr[kJunkInvalidShortcut]->Ticked) {
    const int64_t used = seams_.Fs.UsedSpace(seams_.Fs.WindowsDir());
    if (used > 0) ProgressTotal += used;
  }
  for (int i = 0; i <= kJunkRestorePoints; ++i)
    if (JunkScanNodeArr[static_cast<size_t>(i)]->Ticked) ProgressTotal += JunkCategoryEstimate(i);
}

void TJunkScanTask::StartScan(TProgressProc onProgress) {
  TBasicScanTask::StartScan(std::move(onProgress));
  windowsDrive_ = seams_.Fs.WindowsDir().substr(0, 2);
  ComputeExpectedTotal();
  CategoryIndex = 255;
  bool stop = false;
  for (const wchar_t* stage :
       {L"Start junk files scan", L"Collecting & analysing Scan Settings...", L"Reading system information...", L"..."})
    if (!stop) stop = ReportJunkStage(stage);
  for (const auto& c : JunkScanNodeArr) {
    if (stop) break;
    if (!c->Ticked) continue;
    CategoryIndex = c->Index;
    if (ReportJunkStage(JunkCategoryStage(c->Index))) break;
    FreeItemList(c->Found);
    c->Skipped.clear();
    CategoryCaption = c->Name;
    (this->*(c->Scan))();
  }
  FinishScan(OnProgress);
}

void TJunkScanTask::ScanJunkFolders(tAG_ScanJunkData& category) {
  for (const auto& folder : category.Folders) {
    if (StopRequested) return;
    if (!WalkJunkFolder(category, folder)) return;
  }
}

bool TJunkScanTask::WalkJunkFolder(tAG_ScanJunkData& category, const std::wstring& folder) {
  std::wstring root;
  if (!JudgeCategoryFolder(folder, category.Kind, root, category.Skipped)) return true;
  walkRoot_ = root;
  try {
    auto visit = [&](TCleanerWalkLevel& level, const TCleanerEntry& e) {
      if (e.Attributes & kAttrDirectory) return true;
      ProgressCount += e.Size;
      if (ScanInterActRouter(level.Folder + e.Name, false)) return false;
      if (Takes(category, e.Name)) AddJunkFile(category, level.Folder, e.Name, e.Size, &level);
      return true;
    };
    return WalkCleanerFolder(seams_.Fs, root, category.Recursive, visit);
  } catch (const std::exception&) {
    // A folder that fails half way gives what was found before.
  }
  return true;
}

tAG_FileRec* TJunkScanTask::AddJunkFile(tAG_ScanJunkData& category, const std::wstring& folder,
                                        const std::wstring& name, int64_t size, TCleanerWalkLevel* level) {
  if (!windowsDrive_.empty() && AsciiSameText(folder.substr(0, 2), windowsDrive_) &&
      ContainsText(folder, L"Application Data"))
    return nullptr;
  if (level ? level->IsFileInUse(seams_.Fs, name) : seams_.Fs.IsFileInUse(folder + name)) return nullptr;
  auto rec = std::make_unique<tAG_FileRec>();
  rec->Category = category.Index;
  rec->Size = size;
  rec->Owner = &category;
  rec->Name = name;
  rec->Folder = folder;
  rec->Root = walkRoot_.empty() ? folder : walkRoot_;
  LastFoundText = folder;
  ++FoundCount;
  FoundSize += size;
  category.Found.push_back(std::move(rec));
  return category.Found.back().get();
}

void TJunkScanTask::ScanIECacheJunk() {
  Current().Folders = {seams_.Fs.Folder(kCleanerCsidlInternetCache)};
  ScanJunkFolders(Current());
}

void TJunkScanTask::ScanTempJunk() {
  // TMP and TEMP, each a scope of its own, and the Windows folder's Temp;
  // a folder two of them name is walked once.
  std::vector<std::wstring> folders = seams_.Fs.TempDirs();
  const std::wstring windows = seams_.Fs.WindowsDir();
  if (!windows.empty()) folders.push_back(windows + L"\\Temp");
  Current().Folders.clear();
  for (const std::wstring& f : folders) {
    bool seen = f.empty();
    for (const std::wstring& have : Current().Folders) seen = seen || SameScanText(have, f);
    if (!seen) Current().Folders.push_back(f);
  }
  ScanJunkFolders(Current());
}

void TJunkScanTask::ScanMemDumpJunk() {
  const std::wstring windows = seams_.Fs.WindowsDir();
  Current().Folders = {windows.empty() ? std::wstring() : windows + L"\\Minidump"};
  ScanJunkFolders(Current());
}

void TJunkScanTask::ScanBmcFileJunk() {
  const std::wstring profile = seams_.Fs.Folder(kCleanerCsidlProfile);
  Current().Folders = {profile.empty() ? std::wstring()
                                       : profile +
                                             L"\\Local Settings\\Application Data\\Microsoft\\Terminal Server "
                                             L"Client\\Cache"};
  ScanJunkFolders(Current());
}

void TJunkScanTask::ScanLogFileJunk() {
  const std::wstring system = seams_.Fs.SystemDir();
  const std::wstring windows = seams_.Fs.WindowsDir();
  const std::vector<std::wstring> passes = {system.empty() ? std::wstring() : system + L"\\wbem\\logs\\",
                                            windows.empty() ? std::wstring() : windows + L"\\security\\logs\\",
                                            windows.empty() ? std::wstring() : windows + L"\\Debug\\",
                                            windows.empty() ? std::wstring() : windows + L"\\"};
  for (const auto& folder : passes) {
    if (StopRequested) return;
    Current().Folders = {folder};
    ScanJunkFolders(Current());
  }
}

void TJunkScanTask::ScanPrefechJunk() {
  const std::wstring windows = seams_.Fs.WindowsDir();
  Current().Folders = {windows.empty() ? std::wstring() : windows + L"\\Prefetch\\"};
  ScanJunkFolders(Current());
}

void TJunkScanTask::ScanWinUpdateJunk() {
  const std::wstring windows = seams_.Fs.WindowsDir();
  Current().Folders = {windows.empty() ? std::wstring() : windows + L"\\SoftwareDistribution\\Download\\"};
  ScanJunkFolders(Current());
}

void TJunkScanTask::ScanOtherJunk() {}

std::vector<std::wstring> TJunkScanTask::RecycleFolders() { return FixedDriveFolders(seams_.Fs, {L"$Recycle.Bin"}); }

void TJunkScanTask::ScanRecycleJunk() {
  Current().Folders = RecycleFolders();
  ScanJunkFolders(Current());
}

// Raw deletion inside "System Volume Information" would destroy the
// system's shadow copies and search index: the category lists nothing.
void TJunkScanTask::ScanSysResPntJunk() {}

bool TJunkScanTask::IsInvalidShortcut(const std::wstring& link) {
  const TShortcutTarget resolved = seams_.Fs.ResolveShortcut(link);
  if (resolved.Kind != TShortcutKind::Unusable) return false;
  const std::wstring& target = resolved.Path;
  // "Unusable" also covers a target on a removable, network, CD or RAM
  // drive that is merely not there now, and a link that cannot be read:
  // only a target missing from a fixed drive makes the shortcut broken.
  if (target.size() < 3 || target[1] != L':' || (target[2] != L'\\' && target[2] != L'/')) return false;
  if (seams_.Fs.DriveType(target.substr(0, 2) + L"\\") != kDriveFixed) return false;
  return seams_.Fs.IsMissing(target);
}

void TJunkScanTask::ScanVoidShrtCut() {
  tAG_ScanJunkData& category = Current();
  for (int csidl : {kCleanerCsidlCommonDesktopDirectory, kCleanerCsidlDesktopDirectory, kCleanerCsidlCommonStartMenu,
                    kCleanerCsidlStartMenu, kCleanerCsidlRecent}) {
    const std::wstring folder = seams_.Fs.Folder(csidl);
    category.Folders = {folder};
    if (ReportJunkStage(L"Scanning invalid shortcuts in: " + folder.substr(0, 3) + L"..." + ExtractFileName(folder)))
      break;
    if (!StopRequested) WalkJunkFolder(category, folder);
  }
  bool stopped = false;
  for (size_t i = category.Found.size(); i-- > 0;) {
    tAG_FileRec& rec = *category.Found[i];
    if (!stopped) stopped = ScanInterActRouter(L"Shortcut - " + rec.Folder + rec.Name, false);
    if (!stopped && IsInvalidShortcut(rec.Folder + rec.Name)) continue;
    --FoundCount;
    FoundSize -= rec.Size;
    category.Found.erase(category.Found.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TJunkScanTask::ScanDiskJunk() {}

void TJunkScanTask::StartClean(TProgressProc onProgress, int category) {
  TBasicScanTask::StartClean(std::move(onProgress), -1);
  for (const auto& c : JunkScanNodeArr) {
    if (category != -1 && c->Index != category) continue;
    for (size_t i = c->Found.size(); i-- > 0;) {
      tAG_FileRec& rec = *c->Found[i];
      if (!rec.Ticked) continue;
      const std::wstring path = rec.Folder + rec.Name;
      rec.Reason = FileRemovalRefusal(seams_.Protect, path, TActScope{.Root = rec.Root, .Kind = c->Kind});
      rec.Removed = 0;
      if (rec.Reason.empty()) {
        std::wstring refusal;
        const uint32_t error = seams_.Fs.RemoveFile(path, rec.Root, c->Kind, refusal);
        if (error == 0)
          rec.Removed = 1;
        else
          rec.Reason = refusal.empty() ? RemovalErrorText(error) : refusal;
      }
      const uint8_t removed = rec.Removed;
      if (removed) {
        ++RemovedCount;
        --FoundCount;
        FoundSize -= rec.Size;
        RemovedSize += rec.Size;
        c->Found.erase(c->Found.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (DeleteInterActRouter(removed, path, false)) return;
    }
  }
}

}  // namespace tools
