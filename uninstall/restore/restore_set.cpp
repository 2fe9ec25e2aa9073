#include "uninstall/restore/restore_set.h"

#include <map>
#include <memory>

#include "base/file_attributes.h"
#include "base/path_text.h"
#include "guard/final_path_judge.h"
#include "uninstall/restore/restore_target.h"
using namespace base;

namespace uninstall {

namespace {

bool Exists(TRemovalFs& fs, const std::wstring& path) { return fs.Attributes(path) != kNoFileAttributes; }

// Where a restore path really leads. Every folder on its way that is there
// must be itself, no link or drive alias: a folder of the place replaced
// by a link since the removal (or a crafted index) would have the backup
// put, and what stands there replaced, where the link leads. The nearest
// of them, by its final path, is the restore's destination: its acts may
// not leave it, nor pass a link below it (TRemovalFs::MoveWithin). A link
// or alias into a guarded folder is refused as the removal refuses it.
// Empty when it may be written.
class TPlaceJudge {
 public:
  explicit TPlaceJudge(const TRestoreSeams& seams) : seams_(seams) {}

  std::wstring Refusal(const std::wstring& target, bool isFolder, std::wstring& root) {
    root.clear();
    TRemovalFs& fs = seams_.Fs;
    // A file's destination is the folder it goes into, and a drive's root
    // is no folder a restore writes into (a folder restored whole is its
    // own destination, which the text rules judge).
    if (!isFolder && IsScanRootPath(ParentFolder(target))) return L"it goes back directly into a drive's root";
    std::wstring nearest;
    for (std::wstring at = ParentFolder(target); !at.empty();) {
      const uint32_t a = fs.Attributes(at);
      if (a != kNoFileAttributes) {
        if (IsLinkAttributes(a)) return L"where it goes back to is reached through a link: " + at + L" is one";
        if (nearest.empty()) nearest = at;
      }
      const std::wstring up = ParentFolder(at);
      if (up == at) break;
      at = up;
    }
    if (nearest.empty()) return L"none of the folders it goes back to is there";
    std::wstring final = nearest;
    if (fs.FinalPaths()) {
      if (!judge_) judge_ = std::make_unique<guard::TFinalPathJudge>(*fs.FinalPaths(), seams_.Protect.Folders());
      std::wstring why = Exists(fs, target) ? judge_->Refusal(target) : std::wstring();
      if (why.empty()) why = judge_->Refusal(nearest, &final);
      if (!why.empty()) return L"where it really lies: " + why;
      // Its short (8.3) names are its own names, no link.
      if (!SameScanText(final, fs.LongForm(nearest)))
        return L"where it goes back to is reached through a link or a drive alias: " + nearest + L" lies at " + final;
    }
    root = final;
    return {};
  }

 private:
  const TRestoreSeams& seams_;
  std::unique_ptr<guard::TFinalPathJudge> judge_;
};

std::wstring AsideName(TRemovalFs& fs, const std::wstring& path) {
  std::wstring aside = path + L".restore-aside";
  for (int n = 1; Exists(fs, aside); ++n) aside = path + L".restore-aside_" + std::to_wstring(n);
  return aside;
}

// The one replace policy of both kinds of set: an existing target is asked
// about ("all" answers every later question of the set) and, to be
// replaced, renamed aside; once the backup is in or has failed to come in,
// the aside copy is deleted or put back.
class TReplacePolicy {
 public:
  enum class TClear { Go, Skip, Cancel };

  TReplacePolicy(const TRestoreSeams& seams, TRestoreResult& result) : seams_(seams), result_(result) {}

  // `aside` gets the name the current item was moved to (empty: none);
  // every act stays at or below `root`, the target's destination.
  TClear Clear(const std::wstring& target, const std::wstring& backup, int64_t backupSize, const std::wstring& root,
               std::wstring& aside) {
    aside.clear();
    TRemovalFs& fs = seams_.Fs;
    if (!Exists(fs, target)) return TClear::Go;
    TReplaceAnswer answer = TReplaceAnswer::Yes;
    if (!all_) {
      answer =
          seams_.AskReplace ? seams_.AskReplace({target, backup, fs.FileSize(target), backupSize}) : TReplaceAnswer::No;
      if (answer == TReplaceAnswer::All) {
        all_ = true;
        answer = TReplaceAnswer::Yes;
      }
    }
    if (answer == TReplaceAnswer::Cancel) {
      result_.Cancelled = true;
      return TClear::Cancel;
    }
    if (answer == TReplaceAnswer::No) {
      result_.Kept.push_back({target, L"not replaced"});
      return TClear::Skip;
    }
    aside = AsideName(fs, target);
    if (!fs.MoveWithin(target, aside, root)) {
      aside.clear();
      result_.Kept.push_back({target, L"the current item could not be moved aside"});
      return TClear::Skip;
    }
    return TClear::Go;
  }

  // The backup is at `target` now (`restored`), or it failed with `why`.
  void Finish(bool restored, const std::wstring& target, const std::wstring& aside, const std::wstring& root,
              const wchar_t* why) {
    TRemovalFs& fs = seams_.Fs;
    if (restored) {
      // The program the replaced copy belongs to may still run it: then it
      // goes when the system starts next, not left beside its program.
      if (!aside.empty() && !fs.RemoveWithin(aside, root)) {
        if (fs.RemoveAtNextStart(aside))
          result_.LeftForNextStart.push_back(aside);
        else
          result_.Kept.push_back({aside, L"replaced copy could not be deleted"});
      }
      result_.Restored.push_back(target);
      return;
    }
    if (!aside.empty() && !fs.MoveWithin(aside, target, root))
      result_.Kept.push_back({aside, L"the current item could not be put back from here"});
    result_.Kept.push_back({target, why});
  }

 private:
  const TRestoreSeams& seams_;
  TRestoreResult& result_;
  bool all_ = false;
};

// A step before each line or entry; false once the job is cancelled.
bool StepOn(const TRestoreSeams& seams, size_t done, size_t total) {
  return !seams.Job.Cancelled() && seams.Job.Step(static_cast<int64_t>(done) + 1, static_cast<int64_t>(total));
}

void ImportAndJudge(const TRestoreSeams& seams, TRestoreResult& result, bool whole) {
  // A cancel ends the set's restore: its registry stays as it is.
  if (!result.Cancelled && seams.ImportRegistry) result.Import = seams.ImportRegistry();
  const bool registryDone = !seams.ImportRegistry || result.Import == TImportOutcome::Complete;
  result.SetComplete = !result.Cancelled && whole && registryDone;
}

}  // namespace

TRestoreResult RestoreFolderSet(const TRestoreSeams& seams, const std::wstring& setFolder, const TInfoContent& index) {
  TRestoreResult result;
  TRemovalFs& fs = seams.Fs;
  TReplacePolicy policy(seams, result);
  TPlaceJudge place(seams);
  for (size_t i = 0; i < index.Entries.size(); ++i) {
    const TInfoEntry& entry = index.Entries[i];
    if (!result.Cancelled && !StepOn(seams, i, index.Entries.size())) result.Cancelled = true;
    if (result.Cancelled) {
      result.Remaining.push_back(entry);
      continue;
    }
    std::wstring target, root;
    std::wstring refusal = RestoreTargetRefusal(entry.Path, seams.Protect, seams.BackupRoot, target);
    const std::wstring backup = JoinBackupPath(setFolder, entry.BackupName);
    const bool whole = fs.IsFolder(backup);
    // A folder put back whole replaces what stands there whole: it is its
    // own destination, a scope the rule judges (a folder never taken whole
    // is refused as the restore's destination).
    bool own = false;
    if (refusal.empty() && whole) refusal = seams.Protect.ScopeRefusal(target, guard::TScopeKind::Plain, own);
    if (refusal.empty()) refusal = place.Refusal(target, whole, root);
    if (!refusal.empty()) {
      result.Kept.push_back({entry.Path, refusal});
      result.Remaining.push_back(entry);
      continue;
    }
    if (!Exists(fs, backup)) {
      result.Kept.push_back({target, L"backup missing"});
      result.Remaining.push_back(entry);
      continue;
    }
    std::wstring aside;
    const TReplacePolicy::TClear clear = policy.Clear(target, backup, fs.FileSize(backup), root, aside);
    if (clear != TReplacePolicy::TClear::Go) {
      result.Remaining.push_back(entry);
      continue;
    }
    const std::wstring parent = ParentFolder(target);
    const bool moved = (parent.empty() || fs.EnsureFolderWithin(parent, root)) && fs.MoveWithin(backup, target, root);
    policy.Finish(moved, target, aside, root, L"could not be moved back");
    if (!moved) result.Remaining.push_back(entry);
  }
  ImportAndJudge(seams, result, result.Remaining.empty() && index.Problems.empty());
  return result;
}

TIndexedRestore RestoreIndexedSet(const TRestoreSeams& seams, const std::wstring& setFolder,
                                  const std::wstring& infoFile, const std::wstring& regFile, bool removeFolder) {
  TIndexedRestore out;
  TRemovalFs& fs = seams.Fs;
  std::string bytes;
  if (!Exists(fs, infoFile)) {
    out.Result.Kept.push_back({infoFile, L"index missing"});
    return out;
  }
  if (!fs.ReadWhole(infoFile, bytes)) {
    out.Result.Kept.push_back({infoFile, L"index unreadable"});
    return out;
  }
  const TInfoContent index = DecodeInfo(bytes);
  std::vector<TRemovalKept> problems;
  for (const auto& p : index.Problems) problems.push_back({infoFile + L" line " + std::to_wstring(p.Line), p.Reason});
  out.Result = RestoreFolderSet(seams, setFolder, index);
  out.Result.Kept.insert(out.Result.Kept.begin(), problems.begin(), problems.end());
  if (out.Result.SetComplete) {
    bool removed = fs.Remove(infoFile);
    if (!regFile.empty() && Exists(fs, regFile)) removed = fs.Remove(regFile) && removed;
    if (removeFolder) removed = fs.RemoveEmptyFolder(setFolder) && removed;
    out.SetRemoved = removed;
    if (!removed) out.Result.Kept.push_back({setFolder, L"backup folder not empty"});
    return out;
  }
  // Lines that could not be read stay as they were: the index is left
  // whole for them. Otherwise it keeps just what is still to restore.
  if (index.Problems.empty() && !fs.WriteWhole(infoFile, EncodeInfo(out.Result.Remaining)))
    out.Result.Kept.push_back({infoFile, L"index could not be rewritten"});
  return out;
}

TRestoreResult RestoreArchiveSet(const TRestoreSeams& seams, const TArchiveSeam& archive,
                                 const std::wstring& archiveFile) {
  TRestoreResult result;
  TRemovalFs& fs = seams.Fs;
  TReplacePolicy policy(seams, result);
  TPlaceJudge place(seams);
  std::vector<TSetEntry> entries;
  bool whole = true;
  if (!archive.List(entries)) {
    result.Kept.push_back({archiveFile, L"the archive is damaged or unreadable"});
    entries.clear();
    whole = false;
  }
  struct Pending {
    std::wstring target, aside, root;
  };
  std::vector<Pending> pending;
  std::map<wchar_t, std::vector<std::wstring>> byDrive;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!StepOn(seams, i, entries.size())) {
      result.Cancelled = true;
      break;
    }
    const TSetEntry& e = entries[i];
    std::wstring why;
    const std::wstring written = ArchiveEntryPath(e.Name, why);
    if (written.empty()) {
      result.Kept.push_back({e.Name, why});
      whole = false;
      continue;
    }
    std::wstring target, root;
    why = RestoreTargetRefusal(written, seams.Protect, seams.BackupRoot, target);
    if (why.empty()) why = place.Refusal(target, e.Folder, root);
    if (!why.empty()) {
      result.Kept.push_back({written, why});
      whole = false;
      continue;
    }
    if (e.Folder) {
      if (fs.EnsureFolderWithin(target, root)) {
        result.Restored.push_back(target);
      } else {
        result.Kept.push_back({target, L"folder could not be created"});
        whole = false;
      }
      continue;
    }
    std::wstring aside;
    const TReplacePolicy::TClear clear = policy.Clear(target, archiveFile + L"|" + e.Name, e.Size, root, aside);
    if (clear == TReplacePolicy::TClear::Cancel) break;
    if (clear == TReplacePolicy::TClear::Skip) {
      whole = false;
      continue;
    }
    byDrive[static_cast<wchar_t>(written[0] & ~0x20)].push_back(e.Name);
    pending.push_back({target, aside, root});
  }
  // Only what was agreed on goes out, even after a cancel: those targets
  // were cleared already and wait for their backup.
  for (const auto& [drive, names] : byDrive) archive.Extract(std::wstring(1, drive) + L":\\", names);
  for (const Pending& p : pending) {
    const bool out = Exists(fs, p.target);
    policy.Finish(out, p.target, p.aside, p.root, L"could not be extracted");
    if (!out) whole = false;
  }
  ImportAndJudge(seams, result, whole);
  return result;
}

TLooseRestore RestoreLooseSet(const TRestoreSeams& seams, const TArchiveSeam& archive, const std::wstring& base) {
  TLooseRestore out;
  TRemovalFs& fs = seams.Fs;
  const std::wstring regFile = base + L".Reg", zipFile = base + L".zip";
  const bool hasReg = fs.IsFile(regFile), hasZip = fs.IsFile(zipFile);
  if (!hasReg && !hasZip) {
    out.Result.Kept.push_back({base, L"backup missing"});
    return out;
  }
  TRestoreSeams own = seams;
  if (!hasReg) own.ImportRegistry = nullptr;
  TArchiveSeam files = archive;
  if (!hasZip) files.List = [](std::vector<TSetEntry>&) { return true; };
  out.Result = RestoreArchiveSet(own, files, zipFile);
  if (!out.Result.SetComplete) return out;
  bool removed = true;
  if (hasZip) removed = fs.Remove(zipFile) && removed;
  if (hasReg) removed = fs.Remove(regFile) && removed;
  out.SetRemoved = removed;
  return out;
}

}  // namespace uninstall
