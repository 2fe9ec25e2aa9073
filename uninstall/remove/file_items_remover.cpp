/*
 * Deletes planned files and folders one by one, moving them into the backup set first when the
 * mode asks for it. CollectHeld has to run before Remove, because it fills the list of held files
 * that decides whether a folder is tried whole or taken apart. RemoveAt then calls itself for the
 * children, and a folder goes only after them, once it is empty. Names handed out stay reserved
 * for the life of the object, so items from different folders can share one set folder.
 */
#include "uninstall/remove/file_items_remover.h"

#include <algorithm>
#include <utility>

#include "base/path_text.h"
#include "base/text.h"
using namespace base;
using namespace shell;

namespace uninstall {

// The file system is kept by reference and must outlive this object.
TFileItemsRemover::TFileItemsRemover(TRemovalFs& fs, std::wstring setFolder, TBackupMode mode)
    : fs_(fs), setFolder_(std::move(setFolder)), mode_(mode) {}

std::wstring TFileItemsRemover::FreeBackupName(const std::wstring& name) {
  auto taken = [&](const std::wstring& candidate) {
    for (const auto& r : reserved_)
      if (SameScanText(r, candidate)) return true;
    return fs_.Attributes(JoinBackupPath(setFolder_, candidate)) != kNoFileAttributes;
  };
  // If `a.txt` and `a.txt_1` are taken, the result is `a.txt_2`. It is reserved at once, since the
  // file itself reaches the folder later, if at all.
  std::wstring candidate = name;
  for (int n = 1; taken(candidate); ++n) candidate = name + L"_" + std::to_wstring(n);
  reserved_.push_back(candidate);
  return candidate;
}

void TFileItemsRemover::CollectHeld(const std::wstring& folder, std::vector<std::wstring>& found) {
  WalkRemovalTree(fs_, folder, [&](const std::wstring& path, uint32_t a) {
    if (!IsFolderAttributes(a) && fs_.IsFileInUse(path)) {
      held_.push_back(path);
      found.push_back(path);
    }
  });
}

// The file is asked about again because its holder may have ended since CollectHeld noted it; the
// list alone would keep files that are now free.
bool TFileItemsRemover::IsHeld(const std::wstring& path) {
  return std::any_of(held_.begin(), held_.end(), [&](const std::wstring& held) { return SameScanText(held, path); }) &&
         fs_.IsFileInUse(path);
}

bool TFileItemsRemover::HoldsHeld(const std::wstring& folder) {
  for (const auto& held : held_)
    if (PathIsBelow(held, folder) && fs_.IsFileInUse(held)) return true;
  return false;
}

void TFileItemsRemover::Remove(const TRemovalFile& item, std::vector<std::wstring>& removed,
                               std::vector<TRemovalKept>& kept) {
  RemoveAt(item, removed, kept, 0);
}

void TFileItemsRemover::RemoveAt(const TRemovalFile& item, std::vector<std::wstring>& removed,
                                 std::vector<TRemovalKept>& kept, int depth) {
  if (!item.IsFolder && IsHeld(item.Path)) {
    kept.push_back({item.Path, L"in use"});
    return;
  }
  // A folder holding a file in use is taken apart at once.
  const bool holdsHeld = item.IsFolder && mode_ == TBackupMode::Move && HoldsHeld(item.Path);
  TFileRemoval removal;
  if (!holdsHeld) {
    removal = RemoveWithBackup(fs_, item, mode_, setFolder_);
    // A missing callback counts as a failed write. The item may then appear in both lists: removed
    // from its place, and kept with a note naming the backup that has no index line.
    if (removal.Indexed && !(AppendIndexLine && AppendIndexLine({item.BackupName, item.Path})))
      kept.push_back({item.Path, L"backed up as " + item.BackupName + L", but its index line could not be written"});
    if (removal.Outcome == TFileOutcome::Removed) {
      removed.push_back(item.Path);
      return;
    }
  }
  // A folder that cannot move whole (a file in it is held open) is taken
  // apart: what can be backed up goes, the rest stays with its folders.
  const uint32_t attributes = fs_.Attributes(item.Path);
  // When holdsHeld is set no move was tried, so removal has no outcome to go by and the flag must
  // be tested by itself. Depth 0 to 63 may be taken apart; deeper folders fall through to the
  // reason below.
  if (item.IsFolder && mode_ == TBackupMode::Move && (holdsHeld || removal.Outcome == TFileOutcome::BackupFailed) &&
      depth < 64 && attributes != kNoFileAttributes) {
    // A folder that became a link since the plan is no folder of the
    // program's any more: taken apart, it would hand over what it leads to.
    if (attributes & kAttrReparsePoint) {
      kept.push_back({item.Path, L"it is a link now; what it leads to was not touched"});
      return;
    }
    std::vector<std::wstring> names;
    fs_.ListFolder(item.Path, names);
    std::vector<TRemovalFile> children;
    for (const auto& name : names) {
      TRemovalFile child;
      child.Path = item.Path + L"\\" + name;
      const uint32_t a = fs_.Attributes(child.Path);
      // A link is passed on as a non-folder item, so the recursion never lists what it leads to.
      child.IsFolder = IsFolderAttributes(a) && !(a & kAttrReparsePoint);
      children.push_back(std::move(child));
    }
    for (auto& child : children) {
      // Two subfolders may each hold a `readme.txt`; in the flat set folder the second becomes
      // `readme.txt_1`.
      child.BackupName = FreeBackupName(ExtractFileName(child.Path));
      RemoveAt(child, removed, kept, depth + 1);
    }
    // Any child that stayed makes this fail, so the folders above a kept file stay with it.
    if (fs_.RemoveEmptyFolder(item.Path)) {
      removed.push_back(item.Path);
    } else {
      kept.push_back({item.Path, L"not empty"});
    }
    return;
  }
  std::wstring why = FileOutcomeText(removal.Outcome);
  if (!removal.Why.empty()) why += L": " + removal.Why;
  kept.push_back({item.Path, why});
}

}  // namespace uninstall
