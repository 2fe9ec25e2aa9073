#pragma once
// The one walk by file identity over the folders of a final path, which both
// the door (TFileDoor: a drive that aliases a folder of another drive read
// as that folder) and the final-path judge's view of the real system
// (TFinalPathSourceWin32: the identities of the folders on the way) take.
// Wine's final path keeps a drive letter mapped onto a folder of C: (it
// names an object by the deepest drive whose folder holds it), so where the
// text cannot tell, the identity of each folder on the way does.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

#include "guard/final_path_judge.h"

namespace guard {

// The identity of an opened object: the volume serial and the 128-bit file
// id where the system gives them, else the volume serial and the file
// index. Under Wine the fallback's volume serial follows the drive the
// object was reached through, so there it is left out (0) and the file
// index alone tells the object.
bool FileIdentityOf(HANDLE handle, TFileIdentity& id);
// The identity of what `path` names: links followed when `followLast`,
// else the last name opened as itself. False when it cannot be opened.
bool FileIdentityOfPath(const std::wstring& path, bool followLast, TFileIdentity& id);

// Calls `visit` for each folder on `final` (drive form "C:\a\b\name" or
// "\\server\share\a\name") above its last name, its root first, down to the
// folder that holds the last name (a root alone is visited itself), with
// that folder's identity, links followed; stops when `visit` returns
// false. False when the path has no root or a folder's identity cannot be
// read (the walk is then cut short).
using TFolderVisit = std::function<bool(const std::wstring& folder, const TFileIdentity& id)>;
bool WalkFolderIdentities(const std::wstring& final, const TFolderVisit& visit);

// Folders known by their identity, read once on first use; a final path
// with a folder on its way that is one of them under another name is read
// as that folder.
class TKnownFolders {
 public:
  // Drive-form folders, without a trailing backslash; the folders on the
  // way to each are known too (a drive mapped onto "C:\Users" holds the
  // folders below it), drive roots are not.
  explicit TKnownFolders(std::vector<std::wstring> folders);

  // `final` with the first folder on its way (root first) that is a known
  // folder under another name read as that folder; `final` as it is when
  // none is, or when it lies on a drive that holds a known folder (a drive
  // of its own, told by the text alone, so the common case opens nothing).
  std::wstring Resolve(const std::wstring& final);

 private:
  struct TKnown {
    std::wstring Path;
    TFileIdentity Id;
  };
  std::vector<std::wstring> folders_;
  bool read_ = false;
  std::vector<TKnown> known_;
};

}  // namespace guard
