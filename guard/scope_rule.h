#pragma once
// A scope is judged before anything is listed in it. A folder that the
// environment, a shell folder, an Uninstall entry, an uninstaller's place, a
// backup record or an update names (TEMP, TMP, the cleaners' shell folders,
// the recycle bins, InstallLocation, an uninstaller's folder, a restore's
// destination, an update's program folder) is used only by its final path,
// when no link or drive alias lies on its way and the deny list's tiers let
// it be a scope of its kind: no drive root, not the Windows folder, above it
// or below it (its Temp alone for temporary files), no other user's profile,
// not a folder never taken whole unless it is that category's own. Every
// scope source asks JudgeScope; a refused scope is skipped, its reason shown
// where the scan's findings are. The final path comes from the Win32 half
// (guard/win32/scope_win32.h). Portable.
#include <string>

#include "guard/protected_targets.h"

namespace guard {

// Where a folder a scope source names lies.
struct TScopePlace {
  // The name given, canonical, its 8.3 names read back long; "" when that
  // cannot be established.
  std::wstring Named = {};
  // The final path of the folder opened, links and drive aliases on its way
  // followed; "" when it cannot be read.
  std::wstring Final = {};
  // Nothing is there: nothing to list, nothing to refuse.
  bool Missing = false;
  // Why Named or Final could not be read.
  std::wstring Why = {};
};

struct TScopeVerdict {
  // The folder to list and act in: the final path, when the scope is used.
  std::wstring Folder = {};
  // Why it is not used; "" when it is (or when it is missing).
  std::wstring Refusal = {};
  bool Missing = false;
  // It is its category's own known folder (never taken whole otherwise).
  bool Own = false;

  bool Usable() const { return !Missing && Refusal.empty(); }
};

TScopeVerdict JudgeScope(const TProtectedTargets& deny, TScopeKind kind, const TScopePlace& place);

// A folder a scan would have listed, which the rule refused: skipped, its
// reason shown where the scan's findings are.
struct TSkippedScope {
  std::wstring Folder;  // as its source named it
  std::wstring Reason;
};

// The place of a folder read as its text alone (name and final path the
// same), for a caller whose final paths another judge reads.
TScopePlace ScopePlaceByText(const std::wstring& folder);

// Wine's final path drops the trailing dots and blanks of the names on the
// way ("C:\d\report.\t" reads back as "C:\d\report\t"): true when that
// is all that tells `final` from `named`, which is then no link.
bool SameButTrimmedNames(std::wstring_view named, std::wstring_view final);

}  // namespace guard
