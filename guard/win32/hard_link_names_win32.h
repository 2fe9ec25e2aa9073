#pragma once
// Where the names of a file lie. A file with more than one name (hard
// links) is one object: overwriting it, or changing its attributes, changes
// what every name shows, so such an act asks first where the others lie.
#include <windows.h>
#include <string>
#include <vector>

namespace guard {

struct THardLinkNames {
  // Canonical drive-form paths of the file's names, the one it was opened
  // by among them.
  std::vector<std::wstring> Names;
  // Every name the file has, as the system lists them. False where the
  // system lists none (Wine 8): the names are then those found by the
  // file's identity in the folders searched, beside the one it was opened
  // by.
  bool Complete = false;
};

// The names of the file open on `handle`, which was opened by `path` (its
// canonical drive form): the system's list (ListFileNames,
// file_names_win32.h) where it has one, else a search of `searched` (each
// folder's tree, links not followed) for entries of the same size and time
// that open the same file. False when the file's facts cannot be read.
bool HardLinkNamesOf(HANDLE handle, const std::wstring& path, const std::vector<std::wstring>& searched,
                     THardLinkNames& out);

}  // namespace guard
