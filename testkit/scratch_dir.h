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

// True when the system answers for `path` with attributes: a file, a folder
// or a link stands there.
bool Exists(const std::wstring& path);

// The host's name for `path` under Wine; empty elsewhere, or when Wine has
// none for it.
std::wstring UnixName(const std::wstring& path);

// Starts a Unix program through Wine (a command line such as
// \\?\unix\bin\ln ...) and waits a while for it. Wine gives no exit code
// for one and its handle may not be waitable: the caller checks the result
// itself. False when it could not be started.
bool RunUnix(std::wstring commandLine);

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
