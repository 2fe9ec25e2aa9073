#include "tools/remover/held_paths.h"

#include "base/path_text.h"
#include "guard/protected_targets.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

std::wstring HeldPathKey(std::wstring_view finalPath) {
  std::wstring text(finalPath);
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  std::wstring_view rest = text;
  std::wstring unc;
  // "\??\" is the object manager's form of "\\?\"; "\\.\" the device form.
  for (std::wstring_view prefix : {L"\\\\?\\UNC\\", L"\\??\\UNC\\"}) {
    if (rest.size() > prefix.size() && SameScanText(rest.substr(0, prefix.size()), prefix)) {
      unc = L"\\\\" + std::wstring(rest.substr(prefix.size()));
      rest = unc;
      break;
    }
  }
  if (unc.empty()) {
    for (std::wstring_view prefix : {L"\\\\?\\", L"\\??\\", L"\\\\.\\"}) {
      if (rest.starts_with(prefix)) {
        rest.remove_prefix(prefix.size());
        break;
      }
    }
  }
  // A second prefix behind the first names nothing the system would open
  // ("\\?\\\?\C:\x" is not C:\x to it), so it meets no target either.
  for (std::wstring_view prefix : {L"\\\\?\\", L"\\??\\", L"\\\\.\\"})
    if (rest.size() >= prefix.size() && SameScanText(rest.substr(0, prefix.size()), prefix)) return L"";
  const bool drive =
      rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\' && ((rest[0] | 0x20) >= L'a' && (rest[0] | 0x20) <= L'z');
  const bool share = rest.starts_with(L"\\\\");
  if (drive || share) {
    // Names as the system reported them: no trailing dot is cut.
    std::wstring canonical = CanonicalPath(AddLongPathPrefix(rest));
    if (!canonical.empty()) return AdminShareToDrive(canonical);
  }
  return StripTrailingBackslashes(rest, TRootBackslash::Drop);
}

void THeldPathSet::Add(std::wstring_view path, std::wstring_view finalPath, bool folder) {
  targets_.push_back({HeldPathKey(path), HeldPathKey(finalPath), folder});
}

size_t THeldPathSet::Match(std::wstring_view finalPath) const {
  const std::wstring key = HeldPathKey(finalPath);
  if (key.empty()) return npos;
  for (size_t i = 0; i < targets_.size(); ++i) {
    const Target& t = targets_[i];
    for (const std::wstring* own : {&t.Path, &t.Final}) {
      if (own->empty()) continue;
      if (t.Folder ? PathHasPrefix(key, *own) : SameScanText(key, *own)) return i;
    }
  }
  return npos;
}

}  // namespace tools
