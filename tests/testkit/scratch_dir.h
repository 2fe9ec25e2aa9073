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

// Deletes a folder tree (clearing read-only attributes on the way; links
// are removed, never followed). True when it is gone.
bool RemoveTree(const std::wstring& path);

}  // namespace testkit
