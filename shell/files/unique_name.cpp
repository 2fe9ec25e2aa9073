/*
 * Finds a free name in a folder by asking the caller's probe about the base name, then numbered
 * variants.
 */
#include "shell/files/unique_name.h"

#include <string>

namespace shell {

std::wstring MakeUniqueNameWith(const std::wstring& folder, const std::wstring& baseName, const std::wstring& separator,
                                const TPathExistsProbe& exists) {
  if (baseName.empty() || baseName == L"." || baseName == L".." ||
      baseName.find_first_of(L"\\/:") != std::wstring::npos || separator.find_first_of(L"\\/:") != std::wstring::npos)
    return {};
  // The folder is joined as it stands, so it must end in a separator; the result leaves it out.
  if (!exists(folder + baseName)) return baseName;
  for (uint64_t n = 1;; ++n) {
    std::wstring name = baseName + separator + std::to_wstring(n);
    if (!exists(folder + name)) return name;
  }
}

}  // namespace shell
