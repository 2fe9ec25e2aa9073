#include "tools/remover/mover_plan.h"

#include <algorithm>

#include "base/date_time.h"
#include "base/path_text.h"
#include "shell/files/unique_name.h"
#include "shell/helpers/path_canon.h"
#include "tools/remover/move_note.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

const wchar_t* const kMovedProgramsFolder = L"TUninstaller Programs";

namespace {

enum : int32_t {
  kErrNoDrive = 1,
  kErrNoSpace = 3,
  kErrInUse = 4,
  kErrCopy = 5,
  kErrSource = 6,
  kErrDestFolder = 7,
  kErrJunction = 8,
  kErrCancelled = 9,
  kErrDiskFull = kMoveErrorDiskFull,
  kErrNoJunction = kMoveErrorNoJunction,
};

std::wstring Parent(const std::wstring& canonical) { return ScanFileDir(canonical); }
std::wstring LastName(const std::wstring& canonical) { return ScanFileName(canonical); }
std::wstring DriveRoot(const std::wstring& canonical) { return canonical.substr(0, 3); }

bool IsDrivePath(const std::wstring& canonical) {
  return canonical.size() > 3 && canonical[1] == L':' && canonical[2] == L'\\';
}

// A free name in `folder` for `base` + `suffix` (" 1", " 2" ... when taken).
std::wstring FreeSibling(TMoverFs& fs, const std::wstring& folder, const std::wstring& base) {
  const std::wstring prefix = folder.back() == L'\\' ? folder : folder + L"\\";
  const std::wstring name = MakeUniqueNameWith(
      prefix, base, L" ", [&](const std::wstring& p) { return fs.Attributes(p) != kNoFileAttributes; });
  return name.empty() ? std::wstring() : prefix + name;
}

// Roll-backs and clean-ups run to their end even after the user's cancel.
class TCleanup {
 public:
  explicit TCleanup(TMoverFs& fs) : fs_(fs) {}
  bool DeleteTree(const std::wstring& folder) {
    TJobContext job;
    return fs_.DeleteTree(folder, job);
  }

 private:
  TMoverFs& fs_;
};

// The error of a copy that did not end with every file copied; a full
// drive names its root in the status.
int32_t CopyError(TTreeCopy result, bool cancelled, const std::wstring& to, TMoverStatus& status) {
  if (cancelled) return kErrCancelled;
  if (result != TTreeCopy::DiskFull) return kErrCopy;
  status.CurrentMoveText = DriveRoot(to);
  return kErrDiskFull;
}

// The note written before the first change; false (and the cause in the
// outcome) when it cannot be, so nothing changes without it.
bool WriteNote(TMoverFs& fs, const TMoveNote& note, TMoveOutcome& o) {
  if (fs.SaveMoveNote(note.Bytes())) return true;
  o.Cause = L"the note of the move (" + std::wstring(kMoveNoteFile) + L") cannot be written beside MovedAppList";
  return false;
}

// A note left by an earlier run stops a new one: the program it names may
// not be whole yet, and a new note would replace it.
std::wstring PendingNoteRefusal(TMoverFs& fs) {
  std::string bytes;
  std::wstring why;
  if (!fs.ReadMoveNote(bytes, why)) return {};
  return L"a move that was cut short is not finished (" + std::wstring(kMoveNoteFile) + L" beside MovedAppList" +
         (why.empty() ? L"" : L": " + why) + L")";
}

TMoveOutcome Fail(TMoverStatus& status, TMoveOutcome o, int32_t code) {
  SetMoveError(status, code);
  o.Error = code;
  o.Dest.clear();
  status.MoverState = 6;
  return o;
}

// Nothing was touched; the dialog shows the general failure of its
// direction, the window the refusal itself.
TMoveOutcome Refuse(TMoverStatus& status, std::wstring why) {
  TMoveOutcome o;
  o.Refusal = std::move(why);
  return Fail(status, o, kErrCopy);
}

// Why the deny list keeps this folder where it is, read in its long form;
// empty when it may move.
std::wstring MoveRefusal(const TMoverSeams& s, const std::wstring& canonical) {
  const std::wstring longForm = s.LongForm ? s.LongForm(canonical) : canonical;
  if (longForm.empty()) return L"the long form of " + canonical + L" cannot be established";
  return s.Protect.Refusal(longForm, false, L"move");
}

}  // namespace

std::wstring MoveDriveChoice(TMoverFs& fs, const std::vector<std::wstring>& drives) {
  for (const std::wstring& root : drives)
    if (IsFolderAttributes(fs.Attributes(root + kMovedProgramsFolder))) return root;
  return drives.empty() ? std::wstring() : drives.front();
}

void NoteMoveFailure(TMoverStatus& status, const TMoveOutcome& o, const tAG_MovedAppData& program, bool moveBack) {
  status.FailureDetail = !o.Refusal.empty() ? o.Refusal : o.Cause;
  if (!o.Stranded.empty())
    status.ProgramPlace = o.Stranded + L" (its files are whole there; the old name could not be given back)";
  else
    status.ProgramPlace = moveBack ? program.MoveToPath : program.SourcePath;
}

void SetMoveError(TMoverStatus& status, int32_t code) {
  status.MoverError = code;
  status.MoverState = 5;
}

TMoveOutcome MoveProgram(TMoverSeams& s, const tAG_MovedAppData& program) {
  TMoverFs& fs = s.Fs;
  TMoverStatus& st = s.Status;
  TCleanup cleanup(fs);
  st.MoveBack = false;
  st.MoverError = 0;
  st.MoverState = 3;

  // Refusals: nothing has changed yet.
  if (std::wstring why = MovedNameRefusal(program.Name); !why.empty()) return Refuse(st, why);
  if (s.List.IsListed(program.Name)) return Refuse(st, L"MovedAppList already names " + program.Name);
  if (std::wstring why = PendingNoteRefusal(fs); !why.empty()) return Refuse(st, why);
  const std::wstring source = CanonicalPath(program.SourcePath);
  if (!IsDrivePath(source)) return Refuse(st, L"the program's folder \"" + program.SourcePath + L"\" is no full path");
  if (std::wstring why = MoveRefusal(s, source); !why.empty()) return Refuse(st, why);
  const uint32_t a = fs.Attributes(source);
  if (!IsFolderAttributes(a)) return Refuse(st, L"the program's folder " + source + L" does not exist");
  if (IsLinkAttributes(a)) return Refuse(st, L"the program's folder " + source + L" is a link");
  // The folder comes from an Uninstall entry anyone may write: judged where
  // it really lies, whoever listed it, before anything is walked or moved.
  if (std::wstring why = MoverScopeRefusal(source, s.Protect.Targets(), fs); !why.empty())
    return Refuse(st, L"the program's folder " + source + L": " + why);
  // A walk takes its step before it looks at the job: a move stopped
  // before it began walks nothing.
  if (s.Job.Cancelled()) return Fail(st, {}, kErrCancelled);
  const std::wstring link = fs.FindLink(source, s.Job);
  if (s.Job.Cancelled()) return Fail(st, {}, kErrCancelled);
  if (!link.empty())
    return Refuse(st, L"the program's folder holds the link " + link + L", which a copy cannot carry over");

  TMoveOutcome o;
  // 1-3: a data drive with room, and its folder for moved programs.
  std::vector<std::wstring> drives = fs.DataDrives();
  if (drives.empty()) return Fail(st, o, kErrNoDrive);
  const int64_t measured = fs.FolderSize(source, s.Job);
  if (s.Job.Cancelled() || measured < 0) return Fail(st, o, kErrCancelled);
  const int64_t size = std::max(measured, program.Size);
  std::erase_if(drives, [&](const std::wstring& root) {
    const int64_t free = fs.FreeSpace(root);
    return free < 0 || free < size + kMoveSpareBytes;
  });
  if (drives.empty()) return Fail(st, o, kErrNoSpace);
  std::wstring container;
  for (const std::wstring& root : drives)
    if (SameScanText(root, s.PreferredDrive)) container = root + kMovedProgramsFolder;
  if (container.empty()) container = MoveDriveChoice(fs, drives) + kMovedProgramsFolder;
  const bool madeContainer = !IsFolderAttributes(fs.Attributes(container));
  st.CurrentMoveText = container;

  // The original steps aside under a free name; the copy gets one of its
  // own, so look-alike folders never merge.
  const std::wstring dest = FreeSibling(fs, container, LastName(source));
  const std::wstring aside = FreeSibling(fs, Parent(source), MoveNoteBesideBase(LastName(source), false));
  if (dest.empty() || aside.empty()) return Fail(st, o, kErrSource);
  if (!WriteNote(fs, {false, program.Name, source, aside, dest, madeContainer}, o)) return Fail(st, o, kErrCopy);
  // The note goes once the program is whole in one place; a roll-back that
  // could not give it its name keeps it for the next start.
  auto done = [&](TMoveOutcome result) {
    if (result.Stranded.empty()) fs.RemoveMoveNote();
    return result;
  };
  if (!fs.EnsureFolder(container)) return done(Fail(st, o, kErrDestFolder));
  auto dropContainer = [&] {
    if (madeContainer) fs.RemoveEmptyFolder(container);
  };

  // 4: nothing of the program may be open.
  const std::wstring inUse = fs.FindFileInUse(source, s.Job);
  if (s.Job.Cancelled()) {
    dropContainer();
    return done(Fail(st, o, kErrCancelled));
  }
  if (!inUse.empty()) {
    st.CurrentMoveText = inUse;
    dropContainer();
    return done(Fail(st, o, kErrInUse));
  }

  // 5-6: the original steps aside.
  st.CurrentMoveText = source;
  if (!fs.Rename(source, aside)) {
    dropContainer();
    return done(Fail(st, o, kErrSource));
  }
  // Gives the original its name back; what was made at the old path is
  // removed first. The folder for moved programs goes last: where the data
  // drive is reached through the program's own folder, it can be reached
  // only once that folder has its name again.
  auto restoreOriginal = [&] {
    const uint32_t now = fs.Attributes(source);
    if (IsLinkAttributes(now))
      fs.RemoveJunction(source);
    else if (IsFolderAttributes(now))
      fs.RemoveEmptyFolder(source);
    cleanup.DeleteTree(dest);
    if (!fs.Rename(aside, source)) o.Stranded = aside;
    dropContainer();
    if (madeContainer && fs.Attributes(container) != kNoFileAttributes) o.Leftover = container;
  };

  // 7: every file copied and read back.
  const TTreeCopy copied =
      fs.CopyTreeVerified(aside, dest, s.Job, [&](const std::wstring& entry) { st.CurrentMoveText = entry; });
  if (copied != TTreeCopy::Copied || s.Job.Cancelled()) {
    const bool cancelled = s.Job.Cancelled();
    restoreOriginal();
    return done(Fail(st, o, CopyError(copied, cancelled, dest, st)));
  }

  // 8: the junction takes the old path. A disk that cannot hold one is
  // said to be the cause: no reboot or later try would make it.
  const TJunctionMade junction = fs.CreateJunction(dest, source);
  if (junction != TJunctionMade::Made) {
    restoreOriginal();
    if (junction == TJunctionMade::Unsupported) {
      st.CurrentMoveText = DriveRoot(source);
      return done(Fail(st, o, kErrNoJunction));
    }
    return done(Fail(st, o, kErrJunction));
  }

  // 9: the record, written before the original goes.
  const TMovedAppList before = s.List;
  TMovedAppEntry entry;
  entry.Name = program.Name;
  entry.Size = size;
  entry.SourcePath = source;
  entry.MoveToPath = dest;
  entry.ImagePath = program.ImagePath;
  entry.MoveDateTime = Now();
  s.List.AddMoved(entry);
  if (!fs.SaveMovedAppList(s.List)) {
    s.List = before;
    restoreOriginal();
    return done(Fail(st, o, kErrCopy));
  }

  if (!cleanup.DeleteTree(aside)) o.Leftover = aside;
  o.Dest = dest;
  st.MoverError = 0;
  st.MoverState = 6;
  return done(o);
}

TMoveOutcome MoveProgramBack(TMoverSeams& s, const tAG_MovedAppData& program) {
  TMoverFs& fs = s.Fs;
  TMoverStatus& st = s.Status;
  TCleanup cleanup(fs);
  st.MoveBack = true;
  st.MoverError = 0;
  st.MoverState = 4;

  TMovedAppEntry recorded;
  if (!s.List.Read(program.Name, recorded))
    return Refuse(st, L"MovedAppList does not name " + program.Name + L" as moved");
  if (std::wstring why = TMovedAppList::EntryProblem(recorded); !why.empty()) return Refuse(st, why);
  if (std::wstring why = PendingNoteRefusal(fs); !why.empty()) return Refuse(st, why);
  const std::wstring source = CanonicalPath(recorded.SourcePath);
  const std::wstring moved = CanonicalPath(recorded.MoveToPath);
  if (!IsDrivePath(source)) return Refuse(st, L"its SourcePath \"" + recorded.SourcePath + L"\" is no full path");
  if (!IsDrivePath(moved)) return Refuse(st, L"its MoveToPath \"" + recorded.MoveToPath + L"\" is no full path");
  // A list entry is data anyone could have written: neither of its paths
  // may name a folder the deny list keeps (a moved folder that is the
  // user's Documents would be copied away and deleted).
  for (const std::wstring* p : {&source, &moved})
    if (std::wstring why = MoveRefusal(s, *p); !why.empty()) return Refuse(st, why);
  if (!IsInMovedProgramsFolder(moved))
    return Refuse(st, L"its MoveToPath " + moved + L" is not inside a folder \"" + kMovedProgramsFolder + L"\"");
  // And where the moved folder really lies, as for a note of a cut move: a
  // link or drive alias on its way would have the Windows folder copied
  // away and then deleted.
  if (std::wstring why = fs.Refusal(moved); !why.empty())
    return Refuse(st, L"the guarded door refuses " + moved + L": " + why);
  const uint32_t ma = fs.Attributes(moved);
  if (!IsFolderAttributes(ma) || IsLinkAttributes(ma))
    return Refuse(st,
                  L"its moved folder " + moved + L" is not there (is the drive " + DriveRoot(moved) + L" connected?)");
  const uint32_t sa = fs.Attributes(source);
  const bool hadLink = IsLinkAttributes(sa);
  if (sa != kNoFileAttributes && !hadLink)
    return Refuse(st, L"a folder, not the link the move left, stands at " + source + L"; nothing is moved over it");

  TMoveOutcome o;
  // 1: room on the old drive.
  const int64_t measured = fs.FolderSize(moved, s.Job);
  if (s.Job.Cancelled() || measured < 0) return Fail(st, o, kErrCancelled);
  const int64_t size = std::max(measured, recorded.Size);
  const int64_t free = fs.FreeSpace(DriveRoot(source));
  if (free < 0 || free < size + kMoveSpareBytes) return Fail(st, o, kErrNoSpace);

  // 2: the copy, beside the old path and read back.
  const std::wstring parent = Parent(source);
  const std::wstring copy = FreeSibling(fs, parent, MoveNoteBesideBase(LastName(source), true));
  if (copy.empty()) return Fail(st, o, kErrCopy);
  if (!WriteNote(fs, {true, program.Name, source, copy, moved, false}, o)) return Fail(st, o, kErrCopy);
  auto done = [&](TMoveOutcome result) {
    if (result.Stranded.empty()) fs.RemoveMoveNote();
    return result;
  };
  if (!fs.EnsureFolder(parent)) return done(Fail(st, o, kErrCopy));
  const TTreeCopy copied =
      fs.CopyTreeVerified(moved, copy, s.Job, [&](const std::wstring& entry) { st.CurrentMoveText = entry; });
  if (copied != TTreeCopy::Copied || s.Job.Cancelled()) {
    const bool cancelled = s.Job.Cancelled();
    cleanup.DeleteTree(copy);
    return done(Fail(st, o, CopyError(copied, cancelled, copy, st)));
  }

  // 3: the junction goes as a link.
  if (hadLink && !fs.RemoveJunction(source)) {
    cleanup.DeleteTree(copy);
    return done(Fail(st, o, kErrSource));
  }
  // Puts the junction back after the copy was taken out of the way again.
  auto restoreLink = [&] {
    if (hadLink && fs.Attributes(source) == kNoFileAttributes &&
        fs.CreateJunction(moved, source) != TJunctionMade::Made)
      o.Stranded = moved;
  };

  // 4: the copy takes the old path.
  st.CurrentMoveText = source;
  if (!fs.Rename(copy, source)) {
    restoreLink();
    cleanup.DeleteTree(copy);
    return done(Fail(st, o, kErrCopy));
  }

  // 5: the record.
  const TMovedAppList before = s.List;
  s.List.RemoveMoved(program.Name);
  if (!fs.SaveMovedAppList(s.List)) {
    s.List = before;
    // The list still says moved: the program goes back behind its link.
    if (fs.Rename(source, copy)) {
      restoreLink();
      cleanup.DeleteTree(copy);
    } else {
      o.Stranded = source;
    }
    return done(Fail(st, o, kErrCopy));
  }

  // 6: only now the moved folder goes.
  if (!cleanup.DeleteTree(moved)) o.Leftover = moved;
  o.Dest = source;
  st.MoverError = 0;
  st.MoverState = 6;
  return done(o);
}

namespace {

bool IsRealFolder(uint32_t a) { return IsFolderAttributes(a) && !IsLinkAttributes(a); }

// True when MovedAppList records `folder` as the moved folder of a program
// other than `name`: then it is no leftover of this operation.
bool RecordedForAnother(const TMovedAppList& list, const std::wstring& name, const std::wstring& folder) {
  for (const std::wstring& key : list.MovedKeys()) {
    TMovedAppEntry e;
    if (!SameScanText(key, name) && list.Read(key, e) && SameScanText(CanonicalPath(e.MoveToPath), folder)) return true;
  }
  return false;
}

}  // namespace

TMoveRecovery RecoverInterruptedMove(TMoverFs& fs, TMovedAppList& list) {
  using TKind = TMoveRecovery::TKind;
  TMoveRecovery r;
  std::string bytes;
  std::wstring why;
  if (!fs.ReadMoveNote(bytes, why)) return r;
  const std::wstring noteName = std::wstring(kMoveNoteFile) + L" beside MovedAppList";
  auto unusable = [&](const std::wstring& cause) {
    r.Kind = TKind::Unusable;
    r.Text =
        L"the note of a move that was cut short (" + noteName + L") was left as it is, nothing was changed: " + cause;
    return r;
  };
  if (!why.empty()) return unusable(why);
  TMoveNote note;
  if (const std::wstring bad = ParseMoveNote(bytes, note); !bad.empty())
    return unusable(L"the note is damaged: " + bad);
  r.Name = note.Name;
  r.MoveBack = note.MoveBack;
  const std::wstring& source = note.SourcePath;
  const std::wstring& beside = note.Beside;
  const std::wstring& moved = note.MoveToPath;
  TMovedAppEntry e;
  const bool recorded = list.Read(note.Name, e) && SameScanText(CanonicalPath(e.SourcePath), source) &&
                        SameScanText(CanonicalPath(e.MoveToPath), moved);
  // The note is only text: each of its folders is judged by the guarded
  // door (the deny list and this program's protection on where it really
  // lies, no link or drive alias on its way) before anything is done.
  for (const std::wstring* path : {&source, &beside, &moved})
    if (const std::wstring refusal = fs.Refusal(*path); !refusal.empty())
      return unusable(L"the guarded door refuses " + *path + L": " + refusal);
  const uint32_t sa = fs.Attributes(source), ba = fs.Attributes(beside), ma = fs.Attributes(moved);
  TCleanup cleanup(fs);
  const std::wstring what = std::wstring(note.MoveBack ? L"the move back of " : L"the move of ") + note.Name;
  // Deletes a folder of the operation that another program's record does
  // not claim; one that stays is named.
  auto clear = [&](const std::wstring& folder) {
    if (fs.Attributes(folder) == kNoFileAttributes || RecordedForAnother(list, note.Name, folder)) return;
    if (!cleanup.DeleteTree(folder)) r.Leftover = folder;
  };
  auto end = [&](TKind kind, const std::wstring& where) {
    r.Kind = kind;
    r.Where = where;
    switch (kind) {
      case TKind::RolledBack:
        r.Text = what + L" was cut short and has been rolled back: the program is in " + where;
        break;
      case TKind::Finished:
        r.Text = what + L" was cut short after it was recorded and has been finished: the program is in " + where;
        break;
      default:
        r.Text = what + L" was cut short and could not be put right: the program's files are whole in " + where;
        break;
    }
    if (!r.Leftover.empty()) r.Text += L"; the folder " + r.Leftover + L" could not be deleted";
    // A stranded program keeps its note, so the next start tries again.
    if (kind != TKind::Stranded) fs.RemoveMoveNote();
    return r;
  };

  if (!note.MoveBack) {
    if (recorded) {
      // The record was written once the junction led to the whole copy:
      // the move stands, and the original's rest goes.
      if (!IsLinkAttributes(sa) || !IsRealFolder(ma))
        return unusable(L"MovedAppList records the move of " + note.Name + L", but " + source + L" is no junction to " +
                        moved);
      clear(beside);
      return end(TKind::Finished, moved);
    }
    if (IsRealFolder(ba)) {
      // The original, under its temporary name, is whole: a rename is one
      // step. What stands at its old path and the copy go; it takes its
      // name back.
      if (IsLinkAttributes(sa))
        fs.RemoveJunction(source);
      else if (IsRealFolder(sa))
        fs.RemoveEmptyFolder(source);
      if (fs.Attributes(source) != kNoFileAttributes) return end(TKind::Stranded, beside);
      clear(moved);
      if (!fs.Rename(beside, source)) return end(TKind::Stranded, beside);
    } else if (IsRealFolder(sa)) {
      // Cut short before the original stepped aside, or after it had its
      // name back.
      clear(moved);
    } else {
      return unusable(L"neither " + source + L" nor " + beside + L" holds the program");
    }
    if (note.MadeContainer) fs.RemoveEmptyFolder(ScanFileDir(moved));
    return end(TKind::RolledBack, source);
  }

  if (!recorded) {
    // The record of the move back was written: the program is at its old
    // path, and its moved folder goes.
    if (!IsRealFolder(sa))
      return unusable(L"MovedAppList no longer records " + note.Name + L", but " + source + L" holds no folder");
    clear(moved);
    return end(TKind::Finished, source);
  }
  if (IsLinkAttributes(sa)) {
    // The junction still stands: only the copy beside it goes.
    clear(beside);
    return end(TKind::RolledBack, moved);
  }
  // The junction was removed, which happens only once the copy was read
  // back whole: the copy takes (or has taken) the old path and the move
  // back is finished.
  TJobContext job;
  if (sa == kNoFileAttributes) {
    if (!IsRealFolder(ba))
      return unusable(L"the junction at " + source + L" is gone and " + beside + L" holds no copy");
    if (fs.FolderSize(beside, job) != fs.FolderSize(moved, job))
      return unusable(L"the copy " + beside + L" differs in size from " + moved);
    if (!fs.Rename(beside, source)) return end(TKind::Stranded, moved);
  } else if (!IsRealFolder(sa) || fs.FolderSize(source, job) != fs.FolderSize(moved, job)) {
    return unusable(L"what stands at " + source + L" is not the copy of " + moved);
  }
  const TMovedAppList before = list;
  list.RemoveMoved(note.Name);
  if (!fs.SaveMovedAppList(list)) {
    list = before;
    return end(TKind::Stranded, source);
  }
  clear(moved);
  return end(TKind::Finished, source);
}

}  // namespace tools
