#include "uninstall/complete/describe_target.h"

#include "base/path_text.h"
#include "base/text.h"
using namespace base;

namespace uninstall {

namespace {

// The class name of an extension, or "<EXT> File" when the registry
// knows none.
std::wstring FileTypeText(const std::wstring& path, const TDescribeSeams& seams) {
  const std::wstring ext = AsciiUpper(ExtractFileExt(ExtractFileName(path)));
  if (ext.size() < 2) return {};
  if (seams.ClassesDefault) {
    const std::wstring className = seams.ClassesDefault(ext);
    if (!className.empty()) {
      const std::wstring text = seams.ClassesDefault(className);
      return text.empty() ? className : text;
    }
  }
  return ext.substr(1) + L" File";
}

}  // namespace

std::wstring DescribeTarget(const std::wstring& path, const TDescribeSeams& seams) {
  TTargetVersionInfo info;
  const bool haveVersion = seams.ReadVersion && seams.ReadVersion(path, info);
  std::wstring text;
  if (haveVersion) {
    if (!info.CompanyName.empty())
      text = L"Publisher: " + info.CompanyName;
    else if (!info.ProductName.empty())
      text = L"Product Name: " + info.ProductName;
  }
  const bool folder = seams.IsFolder && seams.IsFolder(path);
  // A folder's name may hold a dot ("App 2.0"): that is no extension.
  if (text.empty() && !folder) text = FileTypeText(path, seams);
  if (text.empty() && folder) text = L"Target Location";
  if (haveVersion && !info.FileVersion.empty()) text += L"\r\nVersion: " + info.ProductVersion;
  return text;
}

}  // namespace uninstall
