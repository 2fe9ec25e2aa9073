#pragma once
// What the forcible remover and the shredder ask of the file system. The
// Win32 side (tools/remover/win32/remover_fs_win32.h) asks the real system;
// tests give a fake. Every call that removes something counts it only when
// it is verifiably gone afterwards. Portable.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_attributes.h"
#include "base/job_context.h"
#include "base/stream.h"
#include "guard/door.h"

namespace tools {

class TRemoverProtection;

// A file opened for overwriting in place: the object itself, never what a
// link points to. Writes go through to the disk; FlushPass returns only
// when everything written so far is on it (throws EStreamError otherwise).
class TShredStream : public base::TStream {
 public:
  // The number of names (hard links) the file has.
  virtual uint32_t LinkCount() = 0;
  // Its other names, where the system tells them (or a search of the
  // Windows folder finds them): maybe fewer than LinkCount() - 1. None of
  // them lies in the Windows folder: the door refused such a file.
  virtual std::vector<std::wstring> OtherNames() = 0;
  // Gives back, through the handle, the attributes the open cleared to
  // make a read-only file writable: for a file that is left.
  virtual void GiveBackAttributes() = 0;
  // The opened object is a link of any kind: a reparse point, or a file
  // reached under another name (see TRemoverFs::OpensOtherFile).
  virtual bool IsLink() = 0;
  virtual void FlushPass() = 0;
};

// A program that held an item the force delete was given.
struct TRemoverHolder {
  uint32_t Pid = 0;
  std::wstring Image;         // its program file's name ("app.exe"); empty when unknown
  bool AsProgram = false;     // it runs the item as its program or a library: no handle to close
  bool Ended = false;         // it was ended so that the item could go
  bool HandleClosed = false;  // its handles on the item were closed from outside
  bool StillHolds = false;    // and it held the item still: a view of it stays mapped into its memory
  std::wstring Refusal;       // the guard's reason nothing was done to it (a process the system needs)
  bool operator==(const TRemoverHolder&) const = default;
};

// One item for the force delete, admitted by the caller (protection and
// link rule checked): a file, or a folder with everything below it.
struct TRemoverForceItem {
  std::wstring Path;
  bool Folder = false;
  // What became of it: gone now, or scheduled for deletion at the next
  // start of the system (moved out of its place into this program's own
  // folder for that, so not Gone); who held it; why it stays.
  bool Gone = false;
  bool AtNextStart = false;
  std::vector<TRemoverHolder> Holders;
  std::wstring Why;
  // The guarded door refused it at the act (Why says why): nothing of it
  // was touched, freed or scheduled.
  bool Refused = false;
};

class TRemoverFs : public base::TFileAttributeQuery {
 public:
  // The full, long, canonical form of a path as typed (relative ones
  // against the current folder, "\\?\" text literally, every 8.3 alias of
  // an existing item read back from its folder as the long name); "" when
  // the text names no path or that long form cannot be established.
  virtual std::wstring FullLongPath(const std::wstring& typed) = 0;
  virtual bool SetAttributes(const std::wstring& path, uint32_t attributes) = 0;
  virtual uint64_t FileSize(const std::wstring& path) = 0;
  // The rule the deletes, moves and overwrites below are judged by at the
  // act (on the real system, by the final path of what is opened): the
  // protection and the verb ("delete", "shred") of the pass. Until a pass
  // gives one, the system's deny list alone.
  virtual void UseProtection(const TRemoverProtection& protect, std::wstring_view verb) = 0;
  // A file (or a file link, as the link); Gone when nothing is left of it,
  // Refused with the reason when the guarded door would not act. A
  // read-only file goes too: its mark is cleared through the door's own
  // handle of the file, never by its name (which a link could lead
  // elsewhere), and not at all for a file with other names, whose mark it
  // is too.
  virtual guard::TDoorResult RemoveFile(const std::wstring& path) = 0;
  // A link of either kind removed as the link; not Gone where that cannot
  // be done without touching its target.
  virtual guard::TDoorResult RemoveLink(const std::wstring& path) = 0;
  // Deletes what a plain delete left: the handles other programs hold on
  // the items (for a folder, on anything at or below it) are closed from
  // outside, all items from one look at the system's handles. An item a
  // program runs as its program file or library stays unless
  // `endPrograms` (the program is then ended, never one the system needs);
  // one that still stays then is scheduled for the next start. Each item
  // says what became of it; Gone only when verifiably gone.
  virtual void ForceDelete(std::vector<TRemoverForceItem>& items, bool endPrograms, base::TJobContext& job) = 0;
  // The path is reached through a link in one of its folders (a junction
  // or symbolic link above it, so the item lies elsewhere than the path
  // says), or that cannot be told. The item's own name being a link is not
  // meant: links are removed as links.
  virtual bool ReachedThroughLink(const std::wstring& path) = 0;
  // A folder tree, links inside removed as links; not Gone when any of it
  // is left (Refused with the reason when the door refused the folder or
  // an entry).
  virtual guard::TDoorResult DeleteTree(const std::wstring& folder, base::TJobContext& job) = 0;
  // The files left in a folder tree, links not followed (a file link is
  // listed, a folder link is not walked).
  virtual void ListFiles(const std::wstring& folder, std::vector<std::wstring>& files, base::TJobContext& job) = 0;
  // Opening the path reaches a file under another name: a link the system
  // does not report as one (Wine shows a Unix file link as a plain file).
  // Such a path is removed as a name only: no attribute of it is changed
  // and nothing is written through it.
  virtual bool OpensOtherFile(const std::wstring& path) = 0;
  // The file exists and cannot be opened exclusively.
  virtual bool IsInUse(const std::wstring& path) = 0;
  // Null with `why` when the file cannot be opened for writing.
  // `refused`: the guarded door refused it (`why` says why): a file one of
  // whose names lies in the Windows folder is. A read-only file is made
  // writable through the door's handle, never by its name.
  virtual std::unique_ptr<TShredStream> OpenForOverwrite(const std::wstring& path, std::wstring& why,
                                                         bool& refused) = 0;
  // Renames in the same folder; never replaces an existing item.
  virtual bool RenameNoReplace(const std::wstring& from, const std::wstring& to) = 0;
};

}  // namespace tools
