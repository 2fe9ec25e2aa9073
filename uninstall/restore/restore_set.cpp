#include "uninstall/restore/restore_set.h"

namespace {

bool Exists(TRemovalFs& fs, const std::wstring& path) { return fs.Attributes(path) != kScanNoAttributes; }

std::wstring AsideName(TRemovalFs& fs, const std::wstring& path) {
  std::wstring aside = path + L".restore-aside";
  for (int n = 1; Exists(fs, aside); ++n) aside = path + L".restore-aside_" + std::to_wstring(n);
  return aside;
}

}  // namespace

TRestoreResult RestoreFolderSet(const TRestoreSeams& seams, const std::wstring& setFolder, const TInfoContent& index) {
  TRestoreResult result;
  TRemovalFs& fs = seams.Fs;
  bool replaceAll = false;
  for (size_t i = 0; i < index.Entries.size(); ++i) {
    const TInfoEntry& entry = index.Entries[i];
    if (!result.Cancelled && seams.Step && !seams.Step(i, index.Entries.size())) result.Cancelled = true;
    if (result.Cancelled) {
      result.Remaining.push_back(entry);
      continue;
    }
    const std::wstring backup = JoinBackupPath(setFolder, entry.BackupName);
    if (!Exists(fs, backup)) {
      result.Kept.push_back({entry.Path, L"backup missing"});
      result.Remaining.push_back(entry);
      continue;
    }
    std::wstring aside;
    if (Exists(fs, entry.Path)) {
      TReplaceAnswer answer = replaceAll ? TReplaceAnswer::Yes
                              : seams.AskReplace ? seams.AskReplace(entry.Path)
                                                 : TReplaceAnswer::No;
      if (answer == TReplaceAnswer::All) {
        replaceAll = true;
        answer = TReplaceAnswer::Yes;
      }
      if (answer == TReplaceAnswer::Cancel) {
        result.Cancelled = true;
        result.Remaining.push_back(entry);
        continue;
      }
      if (answer == TReplaceAnswer::No) {
        result.Kept.push_back({entry.Path, L"not replaced"});
        result.Remaining.push_back(entry);
        continue;
      }
      aside = AsideName(fs, entry.Path);
      if (!fs.Move(entry.Path, aside)) {
        result.Kept.push_back({entry.Path, L"the current item could not be moved aside"});
        result.Remaining.push_back(entry);
        continue;
      }
    }
    const std::wstring parent = ParentFolder(entry.Path);
    if ((!parent.empty() && !fs.EnsureFolder(parent)) || !fs.Move(backup, entry.Path)) {
      if (!aside.empty()) fs.Move(aside, entry.Path);  // the current copy goes back
      result.Kept.push_back({entry.Path, L"could not be moved back"});
      result.Remaining.push_back(entry);
      continue;
    }
    if (!aside.empty() && !fs.Remove(aside)) result.Kept.push_back({aside, L"replaced copy could not be deleted"});
    result.Restored.push_back(entry.Path);
  }
  // A cancel ends the set's restore: its registry stays as it is.
  if (!result.Cancelled && seams.ImportRegistry) result.Import = seams.ImportRegistry();
  const bool registryDone = !seams.ImportRegistry || result.Import == TImportOutcome::Complete;
  result.SetComplete = !result.Cancelled && result.Remaining.empty() && index.Problems.empty() && registryDone;
  return result;
}
