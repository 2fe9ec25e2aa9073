#pragma once
// The text under the uninstall wizard's file button: who made the target
// (its version resource), else what kind of file it is (the class its
// extension names under HKEY_CLASSES_ROOT), else that it is a folder; then
// its version. Portable: the version resource, the classes root and the
// folder test are seams.
#include <functional>
#include <string>

namespace uninstall {

struct TTargetVersionInfo {
  std::wstring CompanyName;
  std::wstring ProductName;
  std::wstring FileVersion;
  std::wstring ProductVersion;
};

struct TDescribeSeams {
  // False when the file has no version resource.
  std::function<bool(const std::wstring& path, TTargetVersionInfo& info)> ReadVersion;
  // The default value of HKEY_CLASSES_ROOT\<key>; empty when the key or
  // value is missing or cannot be read.
  std::function<std::wstring(const std::wstring& key)> ClassesDefault;
  std::function<bool(const std::wstring& path)> IsFolder;
};

std::wstring DescribeTarget(const std::wstring& path, const TDescribeSeams& seams);

}  // namespace uninstall
