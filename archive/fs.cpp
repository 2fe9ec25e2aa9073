#include "archive/fs.h"
using namespace base;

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

bool TArchiveFS::WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count,
                             bool create, size_t& reached, size_t& firstCreated) {
  reached = 0;
  firstCreated = count;
  // One path that grows level by level: building it costs its length once.
  std::wstring path = base;
  for (size_t i = 0; i < count; ++i) {
    if (!path.empty() && path.back() != Separator() && path.back() != L'/') path += Separator();
    path += segments[i];
    TFsInfo info = Info(path);
    if (!info.exists) {
      if (!create) return true;
      if (CreateFolder(path) && firstCreated == count) firstCreated = i;
      info = Info(path);
    }
    // A link on the way could lead anywhere.
    if (!info.exists || !(info.attributes & kAttrDirectory) || (info.attributes & kAttrReparsePoint)) return false;
    reached = i + 1;
  }
  return true;
}

bool TArchiveFS::ForceFolders(const std::wstring& path, std::vector<std::wstring>* created) {
  // Every level is a prefix of the path, so the missing ones are kept as
  // lengths, and the walk up is a loop: a path of thousands of levels (an
  // archive may name one) costs neither the stack nor quadratic memory.
  auto trimmedLength = [this, &path](size_t n) {
    while (n > 1 && (path[n - 1] == Separator() || path[n - 1] == L'/')) --n;
    return n;
  };
  size_t n = trimmedLength(path.size());
  if (n == 0) return false;
  std::vector<size_t> missing;
  for (;;) {
    const std::wstring level = path.substr(0, n);
    TFsInfo info = Info(level);
    if (info.exists) {
      if (!(info.attributes & kAttrDirectory) || (info.attributes & kAttrReparsePoint)) return false;
      break;
    }
    missing.push_back(n);
    const size_t parent = FolderOf(level).size();
    if (parent == 0) break;
    const size_t up = trimmedLength(parent);
    if (up >= n) break;  // a root such as "/" or "C:\"
    n = up;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::wstring level = path.substr(0, *it);
    if (CreateFolder(level) && created) created->push_back(level);
    TFsInfo info = Info(level);
    if (!info.exists || !(info.attributes & kAttrDirectory)) return false;
  }
  return true;
}

}  // namespace arc
