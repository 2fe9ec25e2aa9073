#include "uninstall/restore/restore_set.h"

#include "uninstall/restore/restore_target.h"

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
    std::wstring target;
    const std::wstring refusal = RestoreTargetRefusal(entry.Path, seams.Protect, seams.BackupRoot, target);
    if (!refusal.empty()) {
      result.Kept.push_back({entry.Path, refusal});
      result.Remaining.push_back(entry);
      continue;
    }
    const std::wstring backup = JoinBackupPath(setFolder, entry.BackupName);
    if (!Exists(fs, backup)) {
      result.Kept.push_back({target, L"backup missing"});
      result.Remaining.push_back(entry);
      continue;
    }
    std::wstring aside;
    if (Exists(fs, target)) {
      TReplaceAnswer answer = replaceAll ? TReplaceAnswer::Yes
                              : seams.AskReplace ? seams.AskReplace(target)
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
        result.Kept.push_back({target, L"not replaced"});
        result.Remaining.push_back(entry);
        continue;
      }
      aside = AsideName(fs, target);
      if (!fs.Move(target, aside)) {
        result.Kept.push_back({target, L"the current item could not be moved aside"});
        result.Remaining.push_back(entry);
        continue;
      }
    }
    const std::wstring parent = ParentFolder(target);
    if ((!parent.empty() && !fs.EnsureFolder(parent)) || !fs.Move(backup, target)) {
      if (!aside.empty()) fs.Move(aside, target);  // the current copy goes back
      result.Kept.push_back({target, L"could not be moved back"});
      result.Remaining.push_back(entry);
      continue;
    }
    if (!aside.empty() && !fs.Remove(aside)) result.Kept.push_back({aside, L"replaced copy could not be deleted"});
    result.Restored.push_back(target);
  }
  // A cancel ends the set's restore: its registry stays as it is.
  if (!result.Cancelled && seams.ImportRegistry) result.Import = seams.ImportRegistry();
  const bool registryDone = !seams.ImportRegistry || result.Import == TImportOutcome::Complete;
  result.SetComplete = !result.Cancelled && result.Remaining.empty() && index.Problems.empty() && registryDone;
  return result;
}
