#include "guard/scope_rule.h"

#include <vector>

#include "base/path_text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

TScopeVerdict JudgeScope(const TProtectedTargets& deny, TScopeKind kind, const TScopePlace& place) {
  TScopeVerdict v;
  if (place.Missing) {
    v.Missing = true;
    return v;
  }
  if (place.Named.empty() || place.Final.empty()) {
    v.Refusal = place.Why.empty() ? L"where it lies cannot be read" : place.Why;
    return v;
  }
  // A link on the way may be swapped for another at any time: the scope is
  // the folder its own names reach, or none.
  if (!SameScanText(place.Named, place.Final)) {
    v.Refusal = L"it is reached through a link or a drive alias: it leads to " + place.Final;
    return v;
  }
  v.Refusal = deny.ScopeRefusal(place.Final, kind, v.Own);
  if (v.Refusal.empty()) v.Folder = place.Final;
  return v;
}

bool SameButTrimmedNames(std::wstring_view named, std::wstring_view final) {
  const std::vector<std::wstring_view> want = SplitAtBackslashes(named), have = SplitAtBackslashes(final);
  if (want.size() != have.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    std::wstring_view name = want[i];
    if (SameScanText(name, have[i])) continue;
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
    if (name.empty() || !SameScanText(name, have[i])) return false;
  }
  return true;
}

TScopePlace ScopePlaceByText(const std::wstring& folder) {
  TScopePlace p;
  p.Named = p.Final = IsAbsolutePathText(folder) ? CanonicalPath(folder) : std::wstring();
  if (p.Named.empty()) p.Why = L"it is no full path";
  return p;
}

}  // namespace guard
