#include "archive/fs.h"

namespace arc {

std::wstring TArchiveFS::Join(const std::wstring& dir, const std::wstring& name) const {
  if (dir.empty()) return name;
  wchar_t last = dir.back();
  if (last == Separator() || last == L'/') return dir + name;
  return dir + Separator() + name;
}

std::wstring TArchiveFS::FolderOf(const std::wstring& path) const {
  size_t pos = path.find_last_of(Separator() == L'/' ? std::wstring(L"/") : std::wstring(L"\\/"));
  if (pos == std::wstring::npos) return std::wstring();
  return path.substr(0, pos + 1);
}

bool TArchiveFS::ForceFolders(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 1 && (p.back() == Separator() || p.back() == L'/')) p.pop_back();
  if (p.empty()) return false;
  TFsInfo info = Info(p);
  if (info.exists) return (info.attributes & kAttrDirectory) && !(info.attributes & kAttrReparsePoint);
  std::wstring parent = FolderOf(p);
  if (!parent.empty() && parent.size() < p.size() + 1) {
    std::wstring trimmed = parent;
    while (trimmed.size() > 1 && (trimmed.back() == Separator() || trimmed.back() == L'/')) trimmed.pop_back();
    if (trimmed != p && !ForceFolders(parent)) return false;
  }
  CreateFolder(p);
  info = Info(p);
  return info.exists && (info.attributes & kAttrDirectory);
}

}  // namespace arc
