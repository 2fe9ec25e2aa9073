#pragma once
// A fresh folder under the process's temp folder for one test's fixtures,
// removed with everything in it when the test ends. Under wine-ctest the
// temp folder lies inside the build tree's prefix, so nothing outside the
// sandbox is touched.
#include <cstdint>
#include <string>
#include <string_view>

namespace testkit {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The folder, without a trailing backslash.
  const std::wstring& Path() const { return path_; }
  // Path() + "\" + relative.
  std::wstring operator/(std::wstring_view relative) const;

 private:
  std::wstring path_;
};

// Writes bytes to a file (created or truncated); throws on failure.
void WriteFileBytes(const std::wstring& path, std::string_view bytes);
// Reads a whole file; throws on failure.
std::string ReadFileBytes(const std::wstring& path);

// Makes `link` a link to the folder or file `target`: a symbolic link where
// the system makes real ones, else (Wine) a Unix symbolic link made by
// \\?\unix\bin\ln, which Wine shows as a reparse point. True when `link`
// then shows as a reparse point.
bool MakeLink(const std::wstring& link, const std::wstring& target);

// Deletes a folder tree (clearing read-only attributes on the way). Links
// are removed as links, never followed, their attributes and targets left
// as they are; a Unix folder link under Wine goes through the Unix rm. True
// when it is gone.
bool RemoveTree(const std::wstring& path);

}  // namespace testkit
