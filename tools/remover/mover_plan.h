#pragma once
// Moving an installed program to a data drive behind a junction, and back.
// The only copy of a program is never deleted:
//
// Move: checks (a data drive, room for the program plus 1 MiB, the
// destination folder, no file in use, no link inside); the program's folder
// is renamed to a free name beside it; every file is copied to
// "X:\TUninstaller Programs\<unique name>" and read back; a junction to the
// copy takes the old path; MovedAppList is written; only then is the
// renamed original deleted. A failure before that deletes the new copy
// alone and gives the original its name back.
//
// Move back: the moved folder is copied to a free name beside the old path
// and read back; the junction is removed as a link; the copy takes the old
// path; MovedAppList is written; only then is the moved folder deleted. A
// failure before that deletes the new copy alone and leaves the junction
// (or puts it back).
//
// Both note the operation (move_note.h) before the first change and remove
// the note after the last; a run cut short leaves it, and
// RecoverInterruptedMove, run before the lists are shown, finishes from it.
//
// Both run on the calling thread and report through TMoverStatus (the
// state and error codes the status dialog shows); a cancel of the job is
// the user's Cancel (error 9). Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_fs.h"
#include "tools/remover/mover_rules.h"
#include "tools/remover/remover_list.h"

namespace tools {

// The folder a data drive's moved programs live in.
extern const wchar_t* const kMovedProgramsFolder;  // "TUninstaller Programs"

// Room a move needs beyond the program's own size.
constexpr int64_t kMoveSpareBytes = 1048576;

// The state the status dialog shows. MoverState: 0 idle, 1 waiting to move,
// 2 waiting to move back, 3 moving, 4 moving back, 5 an error occurred, 6
// finished. MoverError: 0, or 1 and 3 to 9 (MoveErrorText).
struct TMoverStatus {
  uint8_t MoverState = 0;
  int32_t MoverError = 0;
  bool MoveBack = false;
  // The destination folder, the file being copied, or the file found in use.
  std::wstring CurrentMoveText;
  // Where a move may go: the roots of the data drives found when the dialog
  // opened, and the one the user chose among them (MoveDriveChoice).
  std::vector<std::wstring> Drives;
  std::wstring ChosenDrive;
  // After a failed operation: what went wrong beyond the error code's text
  // (a refusal or its cause), and where the program is now.
  std::wstring FailureDetail;
  std::wstring ProgramPlace;
};

// The error codes beyond the dialog's own: the destination drive filled up
// during the copy, and the program's disk cannot hold the link folder a
// moved program leaves at its old place (CurrentMoveText names the drive).
constexpr int32_t kMoveErrorDiskFull = 10;
constexpr int32_t kMoveErrorNoJunction = 11;

// MoverError := code, MoverState := 5.
void SetMoveError(TMoverStatus& status, int32_t code);

struct TMoveOutcome {
  int32_t Error = 0;
  // Set when the move was refused before anything changed (a name the list
  // cannot hold, a damaged record, a link inside the folder ...); Error is
  // then 5.
  std::wstring Refusal;
  // Where the program lives afterwards: the new folder after a move, the
  // old path after a move back; empty when it did not move.
  std::wstring Dest;
  // The old copy that could not be deleted after a move that succeeded.
  std::wstring Leftover;
  // Set when a roll-back could not give the program its old name: its
  // files are whole, in this folder (the note stays for the next start).
  std::wstring Stranded;
  // What went wrong where the error code's text does not say it.
  std::wstring Cause;
};

struct TMoverSeams {
  TMoverFs& Fs;
  TMovedAppList& List;
  TMoverStatus& Status;
  base::TJobContext& Job;
  // The deny list every path of a move passes before anything moves: the
  // program's folder, and on the way back both paths of its record.
  const TRemoverProtection& Protect;
  // The long form of a canonical path, as the deny list compares it; ""
  // when it cannot be established (the path is then refused).
  std::function<std::wstring(const std::wstring& canonical)> LongForm;
  // The data drive the user chose ("D:\"); used while it has room, else
  // the drives are taken in their own order.
  std::wstring PreferredDrive;
};

// The drive a move goes to unless the user chooses another: the first of
// `drives` that already holds the folder for moved programs, else the
// first; "" when there is none.
std::wstring MoveDriveChoice(TMoverFs& fs, const std::vector<std::wstring>& drives);

// Where the program of a failed operation is now, and what went wrong
// beyond the error code's text, for the status dialog.
void NoteMoveFailure(TMoverStatus& status, const TMoveOutcome& outcome, const tAG_MovedAppData& program, bool moveBack);

TMoveOutcome MoveProgram(TMoverSeams& s, const tAG_MovedAppData& program);
TMoveOutcome MoveProgramBack(TMoverSeams& s, const tAG_MovedAppData& program);

// What the mover's start found of an operation cut short.
struct TMoveRecovery {
  enum class TKind {
    None,        // no note: nothing was cut short
    RolledBack,  // the program is where it was before the operation
    Finished,    // the operation had recorded its result; its last clean-up was done
    Unusable,    // the note cannot be read or trusted, or another run holds it: nothing was touched
    Stranded,    // the program's files are whole in Where, but could not be put in place
  };
  TKind Kind = TKind::None;
  std::wstring Name;
  bool MoveBack = false;
  std::wstring Where;     // where the program is now
  std::wstring Leftover;  // a folder of the operation that could not be deleted
  // One line for the user ("" for None).
  std::wstring Text;
};

// Finishes a move or move back that was cut short, from its note: the
// program is put back whole where it was, unless the operation had already
// recorded its result in MovedAppList, in which case that result stands
// and only its clean-up is done. A move back cut short after the junction
// was removed is finished (the verified copy takes the old path), as a
// junction cannot be made everywhere. Acts only on the folders the note
// names, after ParseMoveNote's checks; the note is removed once the
// program is whole in one place. `list` is the loaded MovedAppList, saved
// through `fs` when the recovery changes it.
TMoveRecovery RecoverInterruptedMove(TMoverFs& fs, TMovedAppList& list);

}  // namespace tools
