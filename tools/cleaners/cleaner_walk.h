#pragma once
// The one folder walk of the junk and privacy cleaners: depth first in
// listing order, one listing per level held at a time (a deep tree costs no
// call stack). A link (junction, symbolic link) is neither entered nor
// handed on, and that includes the walk's own root: a category's folder
// that is a link leads somewhere that is not the category's, so nothing of
// it is walked or listed. Portable, over TCleanerFs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/cleaners/cleaner_fs.h"

namespace tools {

// One folder the walk is in.
struct TCleanerWalkLevel {
  std::wstring Folder;  // with its trailing backslash
  std::vector<TCleanerEntry> Entries;
  size_t Next = 0;
  // The folder's in-use test, made at the first file asked about and let go
  // with the level.
  std::unique_ptr<TCleanerInUseTest> InUse;

  bool IsFileInUse(TCleanerFs& fs, const std::wstring& name) {
    if (!InUse) InUse = fs.InUseTestIn(Folder);
    return InUse->IsFileInUse(name);
  }
};

// Whether a path is a link (its own attributes carry the reparse bit).
bool IsCleanerLink(TCleanerFs& fs, const std::wstring& path);

// Hands each entry of `root` (a folder is handed before it is entered, and
// entered only when `recursive`) to `visit`, which returns false to stop.
// False when a visit said stop. An empty root walks nothing.
using TCleanerVisit = std::function<bool(TCleanerWalkLevel& level, const TCleanerEntry& entry)>;
bool WalkCleanerFolder(TCleanerFs& fs, const std::wstring& root, bool recursive, const TCleanerVisit& visit);

}  // namespace tools
