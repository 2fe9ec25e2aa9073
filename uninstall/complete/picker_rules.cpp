/*
 * Turns folder listings into the child nodes of a path tree, and finds the file that lends a
 * process its icon. MergeFolderListings records a folder's twin in AlsoPath, which
 * FillPathChildren copies into the node and also searches for subfolders. Questions about the disk
 * go through TPickerFs.
 */
#include "uninstall/complete/picker_rules.h"

#include "base/path_text.h"
using namespace base;

namespace uninstall {

std::vector<TPathChild> FillPathChildren(const std::vector<TPathListingLine>& listing, const std::wstring& excludedName,
                                         bool showFiles, TPickerFs& fs) {
  std::vector<TPathChild> children;
  for (const TPathListingLine& line : listing) {
    // The trailing delimiter has to go first, or "C:\Apps\" would yield an empty name.
    const std::wstring name = ExtractFileName(ExcludeTrailingPathDelimiter(line.Path));
    if (!excludedName.empty() && (name.empty() || SameScanText(name, excludedName))) continue;
    TPathChild child;
    child.Data.EntrySize = line.Value;
    child.Data.Path = line.Path;
    child.Data.AlsoPath = line.AlsoPath;
    child.Data.IsFile = fs.IsFile(line.Path);
    child.Visible = showFiles || !child.Data.IsFile;
    child.HasChildren = !child.Data.IsFile && fs.IsFolder(line.Path) && fs.HasSubFolders(line.Path);
    // The twin folder alone can earn the expand button, when the node's own folder has no
    // subfolders.
    if (!child.Data.IsFile && !line.AlsoPath.empty() && fs.HasSubFolders(line.AlsoPath)) child.HasChildren = true;
    children.push_back(std::move(child));
  }
  return children;
}

namespace {

// A listed entry's name: its folder's children are never roots.
std::wstring LastName(const std::wstring& path) { return ExtractFileName(ExcludeTrailingPathDelimiter(path)); }

}  // namespace

std::vector<TPathListingLine> MergeFolderListings(std::vector<TPathListingLine> first,
                                                  const std::vector<TPathListingLine>& second, TPickerFs& fs) {
  // Fixed before anything is appended, so lines of second are matched only with those of first,
  // never with each other.
  const size_t own = first.size();
  for (const TPathListingLine& line : second) {
    const std::wstring name = LastName(line.Path);
    bool joined = false;
    if (!name.empty() && fs.IsFolder(line.Path))
      for (size_t i = 0; i < own && !joined; ++i) {
        TPathListingLine& mine = first[i];
        // A line takes one twin at most; a further folder of the same name is appended as its own
        // line. The disk is asked last, after the cheaper tests.
        if (!mine.AlsoPath.empty() || !SameScanText(LastName(mine.Path), name) || !fs.IsFolder(mine.Path)) continue;
        mine.AlsoPath = line.Path;
        mine.Value += line.Value;
        joined = true;
      }
    if (!joined) first.push_back(line);
  }
  return first;
}

std::wstring ProcessIconPath(uint32_t pid, const std::wstring& imagePath, const std::wstring& imageName,
                             const std::wstring& windowsFolder, const std::wstring& systemFolder, TPickerFs& fs) {
  const std::wstring system = IncludeTrailingPathDelimiter(systemFolder);
  if (pid <= 9) return system + L"rundll32.exe";
  std::wstring path = imagePath;
  // With the Windows folder "C:\Windows", "?:\Tools\a.exe" becomes "C:\Tools\a.exe".
  if (!path.empty() && path[0] == L'?' && !windowsFolder.empty()) path[0] = windowsFolder[0];
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  if (!path.empty() && fs.IsFile(path)) return path;
  if (!path.empty()) {
    // Covers an image path that is really the folder holding the image.
    const std::wstring beside = path + L"\\" + imageName;
    if (fs.IsFile(beside)) return beside;
  }
  return system + imageName;
}

}  // namespace uninstall
