#pragma once
// The guarded door's decision and its answer. Every act that deletes,
// moves, renames or overwrites a file or folder is judged here, on what the
// system says the opened object is (the final path of its open handle,
// links, junctions and drive aliases on the way followed), never on the
// text a caller or an earlier scan had: the deny list of protected folders,
// the caller's allowed root (itself taken by its final path) and the
// caller's own stricter rule must all let it pass. The Win32 half
// (guard/win32/door_win32.h) opens the object, asks this, and acts on the
// same handle. Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "guard/door_result.h"
#include "guard/protected_targets.h"

namespace guard {

// What the door was asked to do.
enum class TDoorAct { Delete, Move, Overwrite };

// A file door's answers (TDoorResult, guard/door_result.h): Done,
// NotFound (nothing was there: a delete counts it gone), Refused, Failed
// with the system's error.
TDoorResult DoorDone(std::wstring finalPath = {});
TDoorResult DoorMissing();
TDoorResult DoorRefused(std::wstring why, std::wstring finalPath = {});
TDoorResult DoorFailed(uint32_t error, std::wstring why = {}, std::wstring finalPath = {});

// The opened object, as the system names it.
struct TDoorObject {
  // The name the caller gave, canonical (read literally: a trailing blank
  // or dot stays).
  std::wstring Given;
  // The canonical final path of the open handle, drive aliases resolved;
  // "" when the system gives none.
  std::wstring Final;
  bool IsFolder = false;
  // The object is itself a link (junction, symbolic link) opened as the
  // link: acting on it touches the link, never what it leads to.
  bool IsLink = false;
  // The name reached another object than its own entry: a link the system
  // does not show as one (Wine shows a Unix link as the file it leads to).
  // Acting through such a handle would act on the other object.
  bool ReachesOther = false;
  // Given with its short (8.3) names in their long form, where it has
  // any; "" otherwise. "C:\PROGRA~1\App" names what lies in "C:\Program
  // Files" by its own names, as no link or alias does.
  std::wstring GivenLong = {};
  // A file's other names (hard links), canonical, where it has more than
  // one and the system lists them; an act on one name of a file whose
  // other names lie where nothing is touched is refused.
  std::vector<std::wstring> OtherNames = {};
};

// What a caller may act on. Set by name: TDoorRules{.DenyList = ...,
// .AllowedRoot = ...}, so a reader sees what each rule turns on.
struct TDoorRules {
  // The deny list; null for none (tests of a caller's own rule only).
  const TProtectedTargets* DenyList = nullptr;
  // Only at or below this folder (canonical final path; "" for a caller
  // that names its items one by one, anywhere the rest allows).
  std::wstring AllowedRoot = {};
  // What the allowed root is for: its category's own folder may be one
  // the deny list never takes whole (the Temp category in a Temp folder).
  TScopeKind ScopeKind = TScopeKind::Plain;
  // The user picked each item in the forcible remover: another user's file
  // and a file directly in a shared folder may go.
  bool UserPicked = false;
  // Refuse an item whose final path is not the name given: a link,
  // junction or drive alias somewhere on its way (the remover's and the
  // mover's rule).
  bool RefuseLinkOnTheWay = false;
  // The caller's own rule on the final path (the remover refuses
  // everything at or below the Windows folder): the reason, or "" to let
  // it pass.
  std::function<std::wstring(const std::wstring& finalPath, bool isFolder)> Stricter = {};
};

// Why the act may not be done on the object; "" when it may. A final path
// that cannot be read is refused (fail closed).
std::wstring DoorRefusal(const TDoorRules& rules, const TDoorObject& object, TDoorAct act);

// An overwrite (or a change of attributes) changes what every name of the
// file shows: each of its other names (hard links) is judged as the file
// itself would be (the deny list, the allowed root, the caller's own rule),
// and none may lie at or below a folder of `neverTouched` (the Windows
// folder), whatever the rules let through. Why not; "" when all may.
std::wstring DoorOtherNamesRefusal(const TDoorRules& rules, const std::vector<std::wstring>& otherNames,
                                   const std::vector<std::wstring>& neverTouched);

// The destination of a move, judged as the folder it goes into (its final
// path) joined with its new name.
std::wstring DoorDestinationRefusal(const TDoorRules& rules, const std::wstring& finalFolder,
                                    const std::wstring& newName, bool isFolder);

}  // namespace guard
