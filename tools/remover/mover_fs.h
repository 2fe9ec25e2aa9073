#pragma once
// What the program mover asks of the file system. The Win32 side
// (tools/remover/win32/mover_fs_win32.h) asks the real system; tests give
// an in-memory fake that can fail any step. Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/scope_rule.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/remover_fs.h"

namespace tools {

// How the making of a junction ended.
enum class TJunctionMade {
  Made,
  // The disk the link would lie on cannot hold one (its file system has
  // no reparse points): no later attempt can do better.
  Unsupported,
  Failed,
};

// How a tree copy ended.
enum class TTreeCopy {
  Copied,
  Failed,    // a file that could not be read, written or read back, a link, a cancel
  DiskFull,  // the destination drive ran out of space
};

class TMoverFs : public base::TFileAttributeQuery {
 public:
  // Roots ("D:\") of the fixed NTFS drives other than the system's, in
  // drive order.
  virtual std::vector<std::wstring> DataDrives() = 0;
  // Bytes free to the caller on the drive of `root`; -1 when unknown.
  virtual int64_t FreeSpace(const std::wstring& root) = 0;
  // The sum of the file sizes below a folder, links not followed; a
  // cancelled walk gives -1.
  virtual int64_t FolderSize(const std::wstring& folder, base::TJobContext& job) = 0;
  // Creates a folder and its parents; true when it exists afterwards.
  virtual bool EnsureFolder(const std::wstring& path) = 0;
  // Where a program's folder really lies, for the scope rule
  // (guard/scope_rule.h): its long name and its final path, links and
  // drive aliases on its way followed.
  virtual guard::TScopePlace ScopePlace(const std::wstring& folder) = 0;
  // Why the guarded door would not delete or move what is at `path` (on
  // the real system judged by its final path: the deny list, this
  // program's protection, a link or drive alias on its way); empty when it
  // would, or when nothing is there.
  virtual std::wstring Refusal(const std::wstring& path) = 0;
  // True when the folder was empty and is gone.
  virtual bool RemoveEmptyFolder(const std::wstring& path) = 0;
  // Renames on one volume; never replaces what exists at `to`.
  virtual bool Rename(const std::wstring& from, const std::wstring& to) = 0;
  // The first file below the folder that cannot be opened exclusively;
  // empty when there is none or the job was cancelled. Each entry a step.
  virtual std::wstring FindFileInUse(const std::wstring& folder, base::TJobContext& job) = 0;
  // The first link (junction, symbolic link) below the folder; empty when
  // there is none or the job was cancelled.
  virtual std::wstring FindLink(const std::wstring& folder, base::TJobContext& job) = 0;
  // Copies the folder tree `from` into the new folder `to`, each file read
  // back and compared with its original. `onEntry` hears of every source
  // entry before it is copied. Ends at the first failure, at a link, or
  // when cancelled; what was copied so far stays for the caller to delete.
  virtual TTreeCopy CopyTreeVerified(const std::wstring& from, const std::wstring& to, base::TJobContext& job,
                                     const std::function<void(const std::wstring&)>& onEntry) = 0;
  // Deletes a folder tree, read-only files included, links removed as
  // links; true when nothing is left.
  virtual bool DeleteTree(const std::wstring& folder, base::TJobContext& job) = 0;
  // Makes `link` (which must not exist, or be an empty folder) a junction
  // to the folder `target`; on failure nothing is left at `link` that was
  // not there before.
  virtual TJunctionMade CreateJunction(const std::wstring& target, const std::wstring& link) = 0;
  // Removes a junction or other link as the link; false when that cannot
  // be done without touching what it points to.
  virtual bool RemoveJunction(const std::wstring& link) = 0;
  // Writes the list in place of the old one in one step; false (and the old
  // file as it was) when that fails.
  virtual bool SaveMovedAppList(const TMovedAppList& list) = 0;
  // The note of a move in progress (move_note.h), beside MovedAppList:
  // written in place of any old one in one step; read (false when there is
  // none; true with `why` set when it is there but cannot be read); removed
  // (true when none is left).
  virtual bool SaveMoveNote(const std::string& bytes) = 0;
  virtual bool ReadMoveNote(std::string& bytes, std::wstring& why) = 0;
  virtual bool RemoveMoveNote() = 0;
};

}  // namespace tools
