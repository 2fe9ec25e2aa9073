#pragma once

namespace shell {

// Which entries a folder walk lists.
enum class TFileWalkMode : int {
  FilesAndFolders,  // folder lines carry their number of entries
  FoldersOnly,      // the same, without the files
  FilesOnly,
};

}  // namespace shell
