#pragma once
// The guarded door on the real system, for files and folders. A name goes
// in exactly as given, made the API name once ("\\?\" form; a trailing
// blank or dot stays, text already in that form is taken literally). The
// object is opened without following a link at its last name, the final
// path of that open handle is judged (guard/door.h), and the act is done on
// the same handle: a delete by disposition, a move by a rename of the
// handle. Nothing can be swapped in between the check and the act. A delete
// counts only when the name is gone afterwards.
#include <windows.h>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/job_context.h"
#include "framework/handles.h"
#include "guard/door.h"
#include "guard/win32/identity_walk_win32.h"

namespace guard {

// A file the door let through for a delete, held open on the very handle
// it judged: read it, then delete it by that handle, so what is deleted is
// what was read.
class TDoorHeldFile {
 public:
  HANDLE Get() const { return handle_.Get(); }
  // Marks the file for deletion when the handle closes.
  bool DeleteOnClose();
  void Close() { handle_.Reset(); }

 private:
  friend class TFileDoor;
  fw::Handle handle_;
};

// What an overwrite's open asks and tells beyond the handle.
struct TOverwriteOpen {
  // In: a read-only file is made writable through the handle judged (never
  // by its name), once its names have been judged.
  bool ClearReadOnly = false;
  // Out: the names of the file beside the one opened (hard links), as far
  // as the system tells them or a search of the Windows folder finds them.
  std::vector<std::wstring> OtherNames;
  // Out: the attributes the file had when a read-only mark was cleared, to
  // give back through the handle if it is left; 0 when none was.
  uint32_t ClearedFrom = 0;
};

// Gives back, through the handle of an overwrite's open, the attributes
// the open cleared to make a read-only file writable (ClearedFrom): for a
// file that is left. False when the system refuses.
bool GiveBackAttributes(HANDLE overwriting, uint32_t clearedFrom);

class TFileDoor {
 public:
  explicit TFileDoor(TDoorRules rules);

  const TDoorRules& Rules() const { return rules_; }

  // The judgement alone, for a caller that reports before it acts: Done
  // when the act would be let through (FinalPath says where the item lies),
  // Missing, Refused or Failed (it cannot be opened).
  TDoorResult Judge(const std::wstring& name, TDoorAct act = TDoorAct::Delete);
  // A file, an empty folder, or a link as the link. With `clearReadOnly` a
  // read-only file goes too: its name deleted with the mark left where the
  // system can, else the mark cleared through the handle judged, never by
  // name, and not at all for a file with other names (hard links), whose
  // mark is theirs too.
  TDoorResult Delete(const std::wstring& name, bool clearReadOnly = false);
  // A folder tree, entry by entry through the door: links inside are
  // deleted as links and never entered, and nothing outside the tree's own
  // final path is touched (a folder swapped for a link meanwhile is
  // refused). A link given as the tree is deleted as the link. Done only
  // when the folder is gone; Refused when the folder itself is, untouched;
  // Failed, with the first entry's reason, when entries stay.
  TDoorResult DeleteTree(const std::wstring& folder, base::TJobContext& job);
  // Renames on one volume, never replacing what stands at `to`; the
  // destination is judged by the final path of the folder it goes into.
  TDoorResult Move(const std::wstring& from, const std::wstring& to);
  // The same, the destination judged by other rules than the item: a
  // backup put back from the backup tree into the place it came from, the
  // place's allowed root and link rule its own.
  TDoorResult Move(const std::wstring& from, const std::wstring& to, const TDoorRules& destination);
  // Judged now as a delete, then renamed by its handle into a folder of
  // this program on its volume that only administrators may open
  // (next_start_folder_win32.h), and that name alone handed to the system
  // for deletion at its next start, which acts on a name: nothing is left
  // for later by a name anyone else could redirect. Done when scheduled
  // (FinalPath: where it waits); Refused, untouched where it was, when it
  // is a link or cannot be moved there (another volume, a share, a volume
  // without permissions); Failed when it cannot be opened to be moved.
  TDoorResult DeleteAtNextStart(const std::wstring& name);
  // Opens a file for overwriting in place (read and write, shared with
  // nobody, `flags` added to the open), judged as an overwrite; the handle
  // is valid only when the result is Done. A file with more than one name
  // is judged at each (DoorOtherNamesRefusal: none in the Windows folder)
  // before anything of it changes; `more` asks for a read-only file to be
  // made writable and tells its other names.
  TDoorResult OpenForOverwrite(const std::wstring& name, DWORD flags, fw::Handle& handle,
                               TOverwriteOpen* more = nullptr);
  // Opens a file to be written, made when missing (read, write and delete
  // access, shared only for reading): the folder it goes into judged
  // first, by its final path, as a move's destination, then the file
  // opened as itself and judged as an overwrite, its other names too. It
  // is never truncated by the open; one the open made and the door then
  // refuses is deleted again. The handle is valid only when Done.
  TDoorResult OpenForWriting(const std::wstring& name, DWORD flags, fw::Handle& handle);
  // Puts a new file holding `bytes` in the place of `name` in one step, or
  // makes it: the folder judged first, by its final path, as a move's
  // destination; what stands at the name now judged as itself (a folder is
  // refused, a link is replaced as a name, never written through); the new
  // file written beside it through this door, then renamed over the name
  // inside that very folder. What stood there is replaced as a name, so a
  // file with other names keeps its bytes under them. Nothing is changed
  // unless Done.
  TDoorResult Replace(const std::wstring& name, const std::string& bytes);
  // Opens a file to be read and then deleted (read and delete access,
  // shared only for reading, so it can neither change nor be renamed while
  // held), judged as a delete; `held` is open only when the result is Done.
  TDoorResult OpenForDelete(const std::wstring& name, DWORD flags, TDoorHeldFile& held);

  // The final path with a drive that aliases a folder of another drive
  // (a Wine drive mapped onto a folder, which Wine's final path does not
  // resolve) read as that folder: the folders of the deny list and the
  // allowed root, and the folders on their way, are known by identity
  // (TKnownFolders, over the walk the final-path judge takes too).
  std::wstring ResolveAlias(const std::wstring& final);

 private:
  struct TOpened;
  // Opens and judges; every answer names what it was asked about.
  TDoorResult Open(const std::wstring& name, DWORD access, DWORD share, DWORD flags, TDoorAct act, TOpened& out);
  TDoorResult OpenAndJudge(const std::wstring& name, DWORD access, DWORD share, DWORD flags, TDoorAct act,
                           TOpened& out);
  TDoorResult ReplaceUnnamed(const std::wstring& api, const std::wstring& given, const std::string& bytes);
  // Judges what `out` holds open (its Api and Given set).
  TDoorResult JudgeOpened(TDoorAct act, TOpened& out);
  // The acts themselves; the public calls add what they were asked about
  // to every answer.
  TDoorResult DeleteUnnamed(const std::wstring& name, bool clearReadOnly);
  TDoorResult DeleteTreeUnnamed(const std::wstring& folder, base::TJobContext& job);
  TDoorResult MoveUnnamed(const std::wstring& from, const std::wstring& to, const TDoorRules& destination);
  TDoorResult DeleteAtNextStartUnnamed(const std::wstring& name);
  // The other names of the file opened (hard links), as far as they can be
  // told (hard_link_names_win32.h).
  std::vector<std::wstring> OtherNamesOf(TOpened& o);
  // The next-start folder of the volume `finalPath` lies on, made on first
  // use; "" with `why` when none can be.
  std::wstring NextStartFolder(const std::wstring& finalPath, std::wstring& why);

  TDoorRules rules_;
  std::optional<TKnownFolders> known_;  // read on the first final path judged
  // The next-start folders made so far: the volume's root and the folder.
  std::vector<std::pair<std::wstring, std::wstring>> nextStartFolders_;
};

// Why nothing may be made or written at `path` inside `root` (a folder's
// final path): it lies outside it, or a folder between them that is there
// is a link or lies elsewhere than its text says (a drive alias). "" when
// every folder on the way is itself.
std::wstring PlaceWithinRefusal(const std::wstring& path, const std::wstring& root);

// Makes the missing folders of `folder` below `root` (a final path), one
// level at a time: each must then be a folder of its own, no link, lying
// where its text says. True when the whole of it stands so.
bool MakeFoldersWithin(const std::wstring& folder, const std::wstring& root);

// A file this program keeps for itself (a backup set's index, the mover's
// list and note) replaced by `bytes` through a door holding the system's
// folders (SystemFoldersDenyList): TFileDoor::Replace.
TDoorResult DoorReplaceFile(const std::wstring& file, const std::string& bytes);

// True only when nothing is at the path: a name that cannot be read for
// another reason (access denied, a delete still pending) is not gone. The
// one "is it gone" check every delete is counted by.
bool IsGone(const std::wstring& path);

// A folder taken by its final path, links and drive aliases on its way
// followed (canonical; "" when it cannot be opened or named): the form an
// allowed root is given in.
std::wstring FinalFolderPath(const std::wstring& folder);

// The deny list of this system in its variants, each made by the one
// recipe (guard::MakeDenyList) over the real system. Every caller asks for
// the one it needs by name.
// - SystemDenyList: both tiers and the running program's folder, read once;
//   for every act on the user's files.
// - SystemFoldersDenyList: both tiers alone, read once; for the acts this
//   program makes in its own folder (a backup set the user removes from the
//   restore centre, the removal's moves into its backup folder, an update).
// - SystemDenyListWith: both tiers and the program folder given, read anew
//   (the forcible remover's, whose own folder a test may name).
const TProtectedTargets& SystemDenyList();

// The folders nothing of this program ever changes, whatever a caller's
// rules let through: the Windows folder. A file with a name there is not
// written to under another name either.
const std::vector<std::wstring>& NeverTouchedFolders();
const TProtectedTargets& SystemFoldersDenyList();
TProtectedTargets SystemDenyListWith(const std::wstring& programFolder);

// A file (or a link, as the link) deleted through a door holding the
// system's folders (SystemFoldersDenyList): for a file this program made
// itself and drops, a half-written backup or an update's old copy.
TDoorResult DoorDeleteFile(const std::wstring& file);
// A folder tree deleted through a door holding the system's folders
// (SystemFoldersDenyList); the result says what was done or refused.
TDoorResult DoorDeleteTree(const std::wstring& folder, base::TJobContext& job);
// The same as true when the folder is gone (or was never there). Empty,
// relative and root paths and files are refused.
bool DeleteFolderTree(const std::wstring& folder, base::TJobContext& job);
bool DeleteFolderTree(const std::wstring& folder);

// One shell file operation on the path (a trailing backslash removed): with
// `recycle` a delete to the Recycle Bin, otherwise a move into the folder
// `destination`; no confirmation, no error box, undo allowed. The shell acts
// on the name, not on a handle, so the item (and, for a move, the folder it
// goes into) is judged through a door holding the system's deny list right
// before; a refusal does nothing. True only when the source is gone after.
bool ShellRecycleOrMove(const std::wstring& path, const std::wstring& destination, bool recycle);

}  // namespace guard
