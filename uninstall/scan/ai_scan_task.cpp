#include "uninstall/scan/ai_scan_task.h"

#include <optional>

#include "base/path_text.h"
#include "guard/protected_targets.h"
#include "guard/related_name_matcher.h"
#include "guard/scope_rule.h"
#include "uninstall/scan/registry_finders.h"
#include "uninstall/scan/shortcut_finder.h"
#include "uninstall/scan/vendor_finder.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

// Whether a folder of the vendor's in the application data may be listed
// as the program's: not one of the target's folders (listed already), not
// holding one or lying in one, nothing the deny list keeps, and where it
// really leads, no link or drive alias on its way.
bool VendorFolderMayGo(TFinalPathSource* finalPaths, const TProtectedTargets& protect,
                       const std::vector<std::wstring>& targetFolders, const std::wstring& folder) {
  for (const auto& t : targetFolders)
    if (PathHasPrefix(folder, t) || PathHasPrefix(t, folder)) return false;
  if (!protect.FolderRefusal(folder).empty()) return false;
  if (!finalPaths) return true;
  TFinalPathJudge judge(*finalPaths, protect.Folders());
  std::wstring final;
  return judge.Refusal(folder, &final).empty() && SameScanText(final, folder);
}

}  // namespace

TAIScanTask::TAIScanTask(TScanTaskHost& host, uintptr_t owner, TScanSeams seams)
    : TBasicScanTask(host, owner), seams_(std::move(seams)) {}

void TAIScanTask::ClearResults(int category) {
  TBasicScanTask::ClearResults(category);
  RegistryItems.clear();
  FileItems.clear();
}

void TAIScanTask::AddFileItem(const std::wstring& path, const std::wstring& description, int64_t size) {
  FileItems.push_back(MakeFileItem(path, description, size));
  FoundSize += size;
}

int TAIScanTask::PrepareTarget() {
  Folders = CollectSystemFolders(seams_.Fs);
  TJobContext& job = Job();
  const TProtectedTargets protect = MakeDenyList(seams_.Fs, Folders.AllFolders(), seams_.UninstallerFolder, job);
  TTargetClassification c;
  ClassifyTarget(seams_.Fs, Folders, protect, TargetPath, job, c);
  Refusal = c.Refusal;
  Missing = c.Missing;
  TargetFiles = std::move(c.TargetFiles);
  TargetFolders = std::move(c.TargetFolders);
  SkippedScopes = std::move(c.SkippedScopes);
  SystemHits = c.SystemHits;
  SpecialHits = c.SpecialHits;
  DataHits = c.DataHits;
  RelatedNames.clear();
  RelatedNameIsFile.clear();
  UninstallRecord = tAG_UnInstData();
  UninstallRecordKey.clear();
  if (Refusal.empty() && Missing.empty()) Refusal = FinalPlaceRefusal(protect);
  if (!Refusal.empty() || !Missing.empty()) {
    TargetFiles.clear();
    TargetFolders.clear();
    SkippedScopes.clear();
    return -1;
  }
  AddRelatedNames(seams_.Fs, Folders, TargetFolders, RelatedNames, RelatedNameIsFile);
  const RelatedNameMatcher matcher(RelatedNames, RelatedNameIsFile);
  FindUninstallEntry(seams_.Registry, seams_.ProgramFs, matcher, RegistryItems, &UninstallRecord, &UninstallRecordKey,
                     &job);
  UninstallEntryCount = static_cast<int32_t>(RegistryItems.size());
  return TargetClass(SystemHits, SpecialHits, DataHits, UninstallEntryCount);
}

std::wstring TAIScanTask::FinalPlaceRefusal(const TProtectedTargets& protect) {
  if (!seams_.FinalPaths) return {};
  // The target and the folders it occupies are judged where they really
  // lead: a link or a drive alias on the way may reach the system's
  // folders under a name no text rule knows.
  std::vector<std::wstring> guarded = protect.Folders();
  if (!Folders.Shell.empty()) guarded.push_back(Folders.Shell);
  TFinalPathJudge judge(*seams_.FinalPaths, std::move(guarded));
  std::vector<std::wstring> places;
  if (!TargetFiles.empty()) places.push_back(TargetFiles.front().Path);
  places.insert(places.end(), TargetFolders.begin(), TargetFolders.end());
  for (const std::wstring& place : places) {
    std::wstring final;
    std::wstring why = judge.Refusal(place, &final);
    // The target and its folders are the scope the removal takes: a link
    // or drive alias on the way may be swapped for another at any time, so
    // nothing is taken through one.
    if (why.empty() && !SameButTrimmedNames(place, final))
      why = L"it is reached through a link or a drive alias: it leads to " + final;
    if (!why.empty()) return place + L": " + why;
  }
  return {};
}

void TAIScanTask::PrepareScan(TConfirmProc confirm) {
  if (Prepared) return;
  Prepared = true;
  UninstallEntryCount = SystemHits = SpecialHits = DataHits = 0;
  ClearResults(-1);
  TargetClassFound = PrepareTarget();
  if (TargetClassFound < 0) {
    // A refused or missing target is never offered for scanning.
    ItemResult = kScanStageDeclined;
    ItemText = Refusal.empty() ? Missing : Refusal;
    return;
  }
  ItemResult = static_cast<uint8_t>(TargetClassFound);
  ItemText = RegistryItems.empty() ? std::wstring() : RegistryItems.front()->RelatedText;
  const bool go = confirm ? confirm(*this) : true;
  ItemResult = go ? kScanStageReady : kScanStageDeclined;
}

bool TAIScanTask::ConfirmTarget(TConfirmProc confirm) {
  PrepareScan(std::move(confirm));
  Prepared = ItemResult == kScanStageReady;
  return Prepared;
}

void TAIScanTask::StartScan(TProgressProc onProgress) {
  PrepareScan(nullptr);
  TBasicScanTask::StartScan(onProgress);
  struct Finally {
    TAIScanTask& t;
    TProgressProc& cb;
    ~Finally() {
      if (t.Timer) t.Timer->SetEnabled(false);
      t.ItemResult = kScanStageDone;
      if (cb) cb(t);
      t.Prepared = false;
      t.FinishScan(cb);
    }
  } finally{*this, onProgress};
  if (ItemResult != kScanStageReady) return;
  ItemResult = kScanStageScanning;
  if (!ScanInterActRouter(L"Start scan for " + ProgramName + L"...", true)) ScanLeftovers();
  // A stopped scan keeps nothing: half a list would pass for the whole.
  if (StopRequested) ClearResults(-1);
}

bool TAIScanTask::ScanLeftovers() {
  TJobContext& job = Job();
  auto report = [&](const std::wstring& text) { return !ScanInterActRouter(text, false); };

  // 1. The target's own listing.
  if (!report(L"Start scanning uninstalling paths...")) return false;
  size_t firstLine = 0;
  if (!TargetFolders.empty() && !TargetFiles.empty() &&
      SameScanText(TargetFiles[0].Path, TargetFolders[0] + L"\\" + ScanFileName(TargetFiles[0].Path)))
    firstLine = 1;
  for (size_t i = firstLine; i < TargetFiles.size(); ++i) {
    const auto& line = TargetFiles[i];
    const wchar_t* label = SameScanText(ScanFileExt(line.Path), L".lnk") ? scan_label::kStartMenuShortcut
                           : seams_.Fs.IsFolder(line.Path)               ? scan_label::kStartMenuFolder
                                                                         : scan_label::kStartMenuDocument;
    AddFileItem(line.Path, label, line.Value);
    if (!report(line.Path)) return false;
  }

  // 2. The target folders and everything in them.
  if (!report(L"Start scanning related files and paths...")) return false;
  const bool skipFirst =
      !TargetFolders.empty() && !TargetFiles.empty() && SameScanText(TargetFolders[0], TargetFiles[0].Path);
  for (size_t g = skipFirst ? 1 : 0; g < TargetFolders.size(); ++g) {
    const std::wstring& folder = TargetFolders[g];
    const bool isFolder = seams_.Fs.IsFolder(folder);
    // A folder's own line counts nothing: what is in it follows line by line.
    AddFileItem(folder, isFolder ? scan_label::kTargetFolder : scan_label::kTargetFile,
                isFolder ? 0 : seams_.Fs.FileSize(folder));
    if (!isFolder) continue;
    std::vector<TScanListEntry> lines;
    seams_.Fs.ListTree(folder, lines, job, TFileWalkMode::FilesAndFolders, true);
    for (const auto& line : lines) {
      if (!report(line.Path)) return false;
      AddFileItem(line.Path, scan_label::kDocument, line.Value);
    }
  }

  // The program's own settings in its vendor's folders of the users'
  // application data ("<AppData>\<vendor>\<program>"). The installed
  // programs that tell whose a folder is are read off the job: a short read
  // whose progress is not the scan's.
  const RelatedNameMatcher matcher(RelatedNames, RelatedNameIsFile);
  const TProgramIdentity identity =
      CollectProgramIdentity(seams_.Registry, seams_.ProgramFs, matcher, ProgramName, TargetFolders,
                             {seams_.Fs.Folder(kCsidlProgramFiles), seams_.Fs.Folder(kCsidlProgramFilesX86)}, nullptr);
  const std::vector<std::wstring> dataFolders = {seams_.Fs.Folder(kCsidlAppData), seams_.Fs.Folder(kCsidlLocalAppData),
                                                 seams_.Fs.Folder(kCsidlCommonAppData)};
  // The deny list's recipe walks every profile: built once, for the first
  // folder found.
  std::optional<TProtectedTargets> protect;
  for (const std::wstring& folder : FindVendorFolders(seams_.Fs, identity, dataFolders, job)) {
    if (!protect) protect.emplace(MakeDenyList(seams_.Fs, Folders.AllFolders(), seams_.UninstallerFolder, job));
    if (!VendorFolderMayGo(seams_.FinalPaths, *protect, TargetFolders, folder)) continue;
    AddFileItem(folder, scan_label::kDataFolder, 0);
    std::vector<TScanListEntry> lines;
    seams_.Fs.ListTree(folder, lines, job, TFileWalkMode::FilesAndFolders, true);
    for (const auto& line : lines) {
      if (!report(line.Path)) return false;
      AddFileItem(line.Path, scan_label::kDocument, line.Value);
    }
  }

  // 3. Start-menu shortcuts to the target.
  if (!report(L"Checking program's shortcut in Start Menu...")) return false;
  std::vector<TFoundShortcut> shortcuts;
  FindStartMenuShortcuts(seams_.Fs, TargetPath, SystemHits > 0, job, shortcuts);
  for (const auto& s : shortcuts) {
    if (!report(s.Path)) return false;
    AddFileItem(s.Path, scan_label::kStartMenuShortcut, s.Size);
  }

  // 4. Shortcuts in the shortcut locations.
  if (!report(L"Start scanning shortcuts of program in Shortcut Locations...")) return false;
  FindShortcutsInLocations(seams_.Fs, Folders.ShortcutLocations, TargetFolders, job, shortcuts);
  for (const auto& s : shortcuts) {
    if (!report(s.Path)) return false;
    AddFileItem(s.Path, L"Shortcut (" + s.Location + L")", s.Size);
  }

  // 5. The registry.
  if (!report(L"Start scanning related registry information...")) return false;
  TFinderContext finders{seams_.Registry, matcher, RegistryItems, &job, &Folders.PercentNames};
  RunRegistryFinders(finders, ProgramName);
  // The program's own keys below its vendor's.
  FindVendorKeys(finders, identity);
  return !job.Cancelled();
}

}  // namespace uninstall
