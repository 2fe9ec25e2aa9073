#pragma once
// The program mover's lists: which installed programs may move (the left
// list), which were moved (the right list), and why the others may not;
// the record each row carries; and which action the "Move" button runs.
// Portable.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "guard/protected_targets.h"
#include "guard/scan_fs.h"
#include "shell/programs/uninst_data.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_fs.h"

namespace tools {

// One row of the mover's lists.
struct tAG_MovedAppData {
  // Bytes: EstimatedSize x 1024, or a moved program's "Program Size"; -1
  // when unknown.
  int64_t Size = -1;
  int32_t IconIndex = -1;
  std::wstring Name;
  std::wstring ImagePath;
  std::wstring Publisher;
  // The program's folder: InstallLocation without trailing backslashes, or
  // the recorded "SourcePath".
  std::wstring SourcePath;
  // A moved program's folder on the data drive ("MoveToPath").
  std::wstring MoveToPath;
  std::wstring InstallDate;
};

// The system's folders eligibility looks at, canonical.
struct TMoverFolders {
  std::wstring Windows;                     // its drive is the system drive
  std::vector<std::wstring> SystemFolders;  // System32, SysWOW64
  std::vector<std::wstring> ProgramFiles;   // the Program Files roots and their common files folders
  std::wstring UsersRoot;                   // the folder holding the profiles
  std::wstring ProgramData;                 // everyone's application data
  // This program's folders: where it runs and where MovedAppList and the
  // backups live.
  std::vector<std::wstring> OwnFolders;
};
TMoverFolders MoverFoldersFrom(guard::TScanFs& fs, const std::vector<std::wstring>& ownFolders);

// Why a program's folder, named by its Uninstall entry, is no scope a move
// may take whole (the scope rule on where it really lies: no drive root,
// nothing of the Windows folder or of another user's profile, no folder
// never taken whole, no link or drive alias on its way; and it exists);
// empty when it is.
std::wstring MoverScopeRefusal(const std::wstring& folder, const guard::TProtectedTargets& deny, TMoverFs& fs);

// Empty when a program installed in `installLocation` may be moved; else
// why not. Eligible: a full path of an existing folder on the system drive,
// neither a link nor behind one, that neither is nor holds the Windows
// folder, a system folder or a Program Files root, lies neither in the
// Windows folder, the users root nor ProgramData, is not this program's,
// and is a scope the rule lets be taken whole (MoverScopeRefusal).
std::wstring MovableRefusal(const std::wstring& installLocation, const TMoverFolders& folders,
                            const guard::TProtectedTargets& deny, TMoverFs& fs);
inline bool IsMovableProgramPath(const std::wstring& path, const TMoverFolders& folders,
                                 const guard::TProtectedTargets& deny, TMoverFs& fs) {
  return MovableRefusal(path, folders, deny, fs).empty();
}

struct TMoverLists {
  std::vector<tAG_MovedAppData> Movable;  // list order
  std::vector<tAG_MovedAppData> Moved;    // list order
  // Programs of the system drive that cannot move, and listed programs
  // whose record is damaged, with the reason.
  std::vector<std::pair<std::wstring, std::wstring>> Refused;
};

// The two lists from the installed programs and MovedAppList. A program
// whose name MovedAppList lists but not as moved is in neither list. Names
// the list cannot hold and names two programs share are refused: a move
// could not be told apart from the other's.
TMoverLists FillMoverLists(const shell::TUnInstList& programs, const TMovedAppList& moved, const TMoverFolders& folders,
                           const guard::TProtectedTargets& deny, TMoverFs& fs);

// The "Move" button: the focused list's selection first, then either
// list's.
enum class TMoveAction { None, MoveTo, MoveBack };
TMoveAction ChooseMoveAction(bool leftFocused, bool leftSelected, bool rightFocused, bool rightSelected);
// Shown (caption "Error Start Move") when there is nothing to move.
extern const wchar_t* const kNothingToMoveText;

}  // namespace tools
