#include "guard/door.h"

#include "base/path_text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

TDoorResult DoorDone(std::wstring finalPath) {
  TDoorResult r;
  r.Outcome = TDoorOutcome::Done;
  r.FinalPath = std::move(finalPath);
  return r;
}

TDoorResult DoorMissing() {
  TDoorResult r;
  r.Outcome = TDoorOutcome::NotFound;
  return r;
}

TDoorResult DoorRefused(std::wstring why, std::wstring finalPath) {
  TDoorResult r;
  r.Outcome = TDoorOutcome::Refused;
  r.Why = std::move(why);
  r.FinalPath = std::move(finalPath);
  return r;
}

TDoorResult DoorFailed(uint32_t error, std::wstring why, std::wstring finalPath) {
  TDoorResult r;
  r.Outcome = TDoorOutcome::Failed;
  r.Error = error;
  r.Why = std::move(why);
  r.FinalPath = std::move(finalPath);
  return r;
}

namespace {

// The final path must be a full path of a drive or a share; anything else
// (a device, a volume name the system gives instead of a drive) cannot be
// compared with the deny list.
bool Judgeable(const std::wstring& final) {
  return CanonicalRootLength(final) != 0 && CanonicalPath(AddLongPathPrefix(final)) == final;
}

std::wstring PlaceRefusal(const TDoorRules& rules, const std::wstring& final, bool isFolder) {
  if (!Judgeable(final)) return L"the system names it " + final + L", which is no path the deny list can judge";
  if (rules.DenyList) {
    const TActScope scope{rules.AllowedRoot, rules.ScopeKind, rules.UserPicked};
    const std::wstring why = rules.DenyList->Refusal(final, isFolder, scope);
    if (!why.empty()) return why;
  }
  if (!rules.AllowedRoot.empty() && !PathHasPrefix(final, rules.AllowedRoot))
    return L"it lies at " + final + L", outside " + rules.AllowedRoot;
  if (rules.Stricter) {
    std::wstring why = rules.Stricter(final, isFolder);
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace

std::wstring DoorRefusal(const TDoorRules& rules, const TDoorObject& object, TDoorAct act) {
  // A link in disguise first: its final path, if any, is the other
  // object's, and the reason names what it is.
  if (object.ReachesOther) {
    if (object.IsFolder)
      return L"a link to another folder that cannot be removed as a link here; what it points to was not touched";
    return act == TDoorAct::Overwrite
               ? L"a link to another file; nothing is written through it"
               : L"a link to another file that cannot be removed here without changing that file; nothing was done "
                 L"through it";
  }
  if (object.Final.empty()) return L"the system does not say where it lies, so it cannot be judged";
  if (rules.RefuseLinkOnTheWay && !SameScanText(object.Final, object.Given))
    return L"it is reached through a link or a drive alias: it lies at " + object.Final;
  // A link is judged as what holds the deny list's folders by name: a
  // folder link named like a protected folder is refused as that folder.
  if (std::wstring why = PlaceRefusal(rules, object.Final, object.IsFolder); !why.empty()) return why;
  // Every name of one file is that file: written through one, all change.
  if (rules.DenyList)
    for (const std::wstring& other : object.OtherNames)
      if (std::wstring why = rules.DenyList->FileRefusal(other); !why.empty() && !SameScanText(other, object.Final))
        return L"it is also named " + other + L": " + why;
  // A deny-list folder may hold what its own name reaches (a program's file
  // in the Windows folder), never what a link or drive alias on the way
  // leads into it: a folder swapped for one after the caller looked would
  // otherwise hand the Windows folder's contents to the act.
  const std::wstring& named = object.GivenLong.empty() ? object.Given : object.GivenLong;
  if (rules.DenyList && !SameScanText(object.Final, named))
    for (const std::wstring& folder : rules.DenyList->Folders())
      if (PathHasPrefix(object.Final, folder) && !PathHasPrefix(named, folder))
        return L"it is reached through a link or a drive alias into the system folder " + folder + L": it lies at " +
               object.Final;
  return {};
}

std::wstring DoorOtherNamesRefusal(const TDoorRules& rules, const std::vector<std::wstring>& otherNames,
                                   const std::vector<std::wstring>& neverTouched) {
  for (const std::wstring& name : otherNames) {
    for (const std::wstring& folder : neverTouched)
      if (!folder.empty() && PathHasPrefix(name, folder))
        return L"it is also " + name + L", in " + folder + L": writing to it would change that file too";
    if (const std::wstring why = PlaceRefusal(rules, name, false); !why.empty())
      return L"it is also " + name + L", which may not be changed: " + why;
  }
  return {};
}

std::wstring DoorDestinationRefusal(const TDoorRules& rules, const std::wstring& finalFolder,
                                    const std::wstring& newName, bool isFolder) {
  if (finalFolder.empty()) return L"the system does not say where the destination's folder lies";
  if (newName.empty() || newName.find_first_of(L"\\/:") != std::wstring::npos || newName == L"." || newName == L"..")
    return L"the new name " + newName + L" is no plain name";
  return PlaceRefusal(rules, JoinPath(finalFolder, newName), isFolder);
}

}  // namespace guard
