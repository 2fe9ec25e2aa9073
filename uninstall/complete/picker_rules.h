#pragma once
// What the program pickers show, apart from their windows: the children a
// path tree node gets from a one-level folder listing (the Start-menu
// picker and the forcible remover's tree share it), and the file whose icon
// stands for a running process. Portable over a small file-system seam.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/file_attributes.h"

namespace uninstall {

// Data of one node of a path tree.
struct TPathNodeData {
  int32_t IconIndex = -1;  // the system small-icon index; -1 not looked up yet
  int64_t EntrySize = 0;   // a file's size, a folder's number of entries
  bool IsFile = false;
  std::wstring Path;
  // The folder of the same name in the other Start menu (the user's and
  // everybody's), whose entries show under this node too; empty for none.
  std::wstring AlsoPath;
};

struct TPathChild {
  TPathNodeData Data;
  bool Visible = true;
  bool HasChildren = false;  // gets an expand button
};

struct TPathListingLine {
  TPathListingLine() = default;
  TPathListingLine(std::wstring path, int64_t value, std::wstring alsoPath = {})
      : Path(std::move(path)), Value(value), AlsoPath(std::move(alsoPath)) {}
  std::wstring Path;
  int64_t Value = 0;
  std::wstring AlsoPath;  // see TPathNodeData
};

class TPickerFs : public base::TFileAttributeQuery {
 public:
  virtual bool HasSubFolders(const std::wstring& folder) = 0;
};

// The children of a node from the listing of its folder, in listing order.
// A line whose name is `excludedName` (any case), or has no name, is left
// out when an excluded name is given; without `showFiles` file children
// are made invisible.
std::vector<TPathChild> FillPathChildren(const std::vector<TPathListingLine>& listing, const std::wstring& excludedName,
                                         bool showFiles, TPickerFs& fs);

// One level of the user's Start menu and of everybody's as one listing: a
// folder of `second` named as a folder of `first` (any case) is not listed
// again but joins that line (its AlsoPath, its entries counted in); every
// other line of `second` follows those of `first`.
std::vector<TPathListingLine> MergeFolderListings(std::vector<TPathListingLine> first,
                                                  const std::vector<TPathListingLine>& second, TPickerFs& fs);

// The file whose icon a process shows: its image path, with a leading "?" (a drive the
// system did not name) taken as the Windows folder's drive,
// else the image beside that folder, else in the System folder; the system's
// own processes (id 9 and below) show rundll32's icon.
std::wstring ProcessIconPath(uint32_t pid, const std::wstring& imagePath, const std::wstring& imageName,
                             const std::wstring& windowsFolder, const std::wstring& systemFolder, TPickerFs& fs);

}  // namespace uninstall
