#pragma once
// Which of the force delete's targets an open file of another program is.
// The system names an open file by its final path ("\\?\C:\Data\a.txt",
// "\\?\UNC\server\share\a", "\??\C:\a"); a target matches by its path as
// the remover holds it or by its own final path (so a target given by an
// 8.3 name still meets the long name a holder's handle reports), ignoring
// case, and a folder target takes everything at or below it, on path
// boundaries ("C:\Data" never takes "C:\Database"). Portable.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The comparable form of a final path: canonical drive or share text
// ("C:\Data\a.txt", "\\server\share\a", an administrative share read as its
// drive); other forms (volume names, devices) as given, without the
// long-path prefix and trailing separators; "" for empty text.
std::wstring HeldPathKey(std::wstring_view finalPath);

class THeldPathSet {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);
  // `path`: the target's full, long, canonical path; `finalPath`: the
  // system's final path of the target itself ("" when it could not be
  // opened). Targets are numbered in the order they are added.
  void Add(std::wstring_view path, std::wstring_view finalPath, bool folder);
  size_t Size() const { return targets_.size(); }
  // The first target the open file named `finalPath` is, or lies below
  // when the target is a folder; npos when none.
  size_t Match(std::wstring_view finalPath) const;

 private:
  struct Target {
    std::wstring Path;
    std::wstring Final;
    bool Folder = false;
  };
  std::vector<Target> targets_;
};

}  // namespace tools
