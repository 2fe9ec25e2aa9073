#pragma once
// The files of one removal, each backed up into the set's folder as asked
// and then deleted, over TRemovalFs. A file another program holds open
// stays where it is; a folder holding one cannot go whole (some file
// systems would even move it with the open file inside), so it is taken
// apart around the file: what can be backed up goes, the rest stays with
// its folders. Portable.
#include <functional>
#include <string>
#include <vector>

#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

class TFileItemsRemover {
 public:
  TFileItemsRemover(TRemovalFs& fs, std::wstring setFolder, TBackupMode mode);

  // Writes the index line of a backup that came into being; false when it
  // could not be written. Asked only with TBackupMode::Move.
  std::function<bool(const TInfoEntry& entry)> AppendIndexLine;

  // A backup name the set's folder holds or will hold.
  void Reserve(const std::wstring& name) { reserved_.push_back(name); }
  // `name`, or `name` + "_1", "_2"... : the first neither reserved nor
  // present in the set's folder, reserved from then on.
  std::wstring FreeBackupName(const std::wstring& name);

  // Notes the files in use anywhere below `folder` (links not followed)
  // and appends them to `found`.
  void CollectHeld(const std::wstring& folder, std::vector<std::wstring>& found);

  // Backs one planned item up and deletes it; what went is appended to
  // `removed`, what stayed to `kept` with its reason.
  void Remove(const TRemovalFile& item, std::vector<std::wstring>& removed, std::vector<TRemovalKept>& kept);

 private:
  void RemoveAt(const TRemovalFile& item, std::vector<std::wstring>& removed, std::vector<TRemovalKept>& kept,
                int depth);
  // A file inside a planned folder that is still held open.
  bool IsHeld(const std::wstring& path);
  // Some file below `folder` is still held open.
  bool HoldsHeld(const std::wstring& folder);

  TRemovalFs& fs_;
  std::wstring setFolder_;
  TBackupMode mode_;
  std::vector<std::wstring> reserved_;
  // Files in use found inside the planned folders.
  std::vector<std::wstring> held_;
};

}  // namespace uninstall
