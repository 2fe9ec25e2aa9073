/*
 * Rebuilds a canonical path from its root down, replacing each short (8.3) name with the long one
 * its folder's listing gives. The part already rebuilt is the folder listed for the next name, so
 * the order matters. A name that cannot be settled ends the walk with an empty result and a
 * reason.
 */
#include "guard/long_form.h"

#include "base/path_text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

// Only a filter that spares needless listings: "data" passes as well as "PROGRA~1", since a short
// name needs no tilde, while "a.json" fails on its four-letter extension. A name refused here is
// kept as given, without a lookup.
bool CouldBeShortName(std::wstring_view name) {
  if (name.empty() || name.size() > 12 || name == L"." || name == L"..") return false;
  const size_t dot = name.find(L'.');
  if (dot != std::wstring_view::npos && name.find(L'.', dot + 1) != std::wstring_view::npos) return false;
  const size_t base = dot == std::wstring_view::npos ? name.size() : dot;
  if (base == 0 || base > 8) return false;
  if (dot != std::wstring_view::npos && name.size() - dot - 1 > 3) return false;
  for (const wchar_t c : name)
    if (c == L' ' || c == L'+' || c == L',' || c == L';' || c == L'=' || c == L'[' || c == L']') return false;
  return true;
}

std::wstring EstablishLongForm(TNameLister& fs, std::wstring_view canonical, std::wstring& why) {
  why.clear();
  const size_t rootLength = CanonicalRootLength(canonical);
  if (rootLength == 0) {
    why = L"it is no full path";
    return {};
  }
  std::wstring out(canonical.substr(0, rootLength));
  // Below a folder that does not exist nothing can be opened, by any name.
  bool missing = false;
  std::vector<TFolderName> names;
  size_t start = rootLength;
  while (start < canonical.size()) {
    if (canonical[start] == L'\\') {
      ++start;
      continue;
    }
    size_t end = canonical.find(L'\\', start);
    if (end == std::wstring_view::npos) end = canonical.size();
    const std::wstring_view part = canonical.substr(start, end - start);
    start = end;
    const std::wstring next = JoinPath(out, part);
    if (missing || !CouldBeShortName(part)) {
      out = next;
      continue;
    }
    names.clear();
    if (!fs.ListNames(out, names)) {
      // An unreadable folder that may exist could hide a short name, so the walk stops; one that
      // does not exist has nothing below it, and the rest is copied as given.
      if (fs.MayExist(out)) {
        why = L"the folder " + out + L" cannot be read to learn the long name of " + std::wstring(part);
        return {};
      }
      missing = true;
      out = next;
      continue;
    }
    // All long names are tried before any short one, so an entry whose long name is the given text
    // wins over another entry whose short name looks the same.
    const TFolderName* found = nullptr;
    for (const TFolderName& n : names)
      if (SameScanText(n.Long, part)) {
        found = &n;
        break;
      }
    if (!found)
      for (const TFolderName& n : names)
        if (!n.Short.empty() && SameScanText(n.Short, part)) {
          found = &n;
          break;
        }
    if (found) {
      out = JoinPath(out, found->Long);
      continue;
    }
    // The listing shows no such entry: either nothing is there, or the
    // system reaches something by a name we cannot match.
    if (fs.MayExist(next)) {
      why = L"the system opens " + next + L", which the listing of its folder does not show";
      return {};
    }
    missing = true;
    out = next;
  }
  return out;
}

}  // namespace guard
