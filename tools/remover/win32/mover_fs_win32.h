#pragma once
// The program mover on the real system: NTFS data drives and their free
// space, walks that never follow links, copies read back file by file
// (guard::CopyFileVerified), junctions, and MovedAppList written in
// place of the old file in one step. The note of a move in progress lies
// beside MovedAppList; from its writing to its removal this object holds it
// open without sharing write or delete, so another run of the mover (a
// window beside the command line) sees a move in progress, not one cut
// short.
#include <memory>
#include <string>

#include "framework/handles.h"
#include "guard/win32/door_win32.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_fs.h"

namespace tools {

class TMoverFsWin32 : public TMoverFs {
 public:
  // `listPath`: the MovedAppList file SaveMovedAppList writes.
  explicit TMoverFsWin32(std::wstring listPath) : listPath_(std::move(listPath)) {}

  uint32_t Attributes(const std::wstring& path) override;
  std::vector<std::wstring> DataDrives() override;
  int64_t FreeSpace(const std::wstring& root) override;
  int64_t FolderSize(const std::wstring& folder, base::TJobContext& job) override;
  bool EnsureFolder(const std::wstring& path) override;
  guard::TScopePlace ScopePlace(const std::wstring& folder) override;
  std::wstring Refusal(const std::wstring& path) override;
  bool RemoveEmptyFolder(const std::wstring& path) override;
  bool Rename(const std::wstring& from, const std::wstring& to) override;
  std::wstring FindFileInUse(const std::wstring& folder, base::TJobContext& job) override;
  std::wstring FindLink(const std::wstring& folder, base::TJobContext& job) override;
  TTreeCopy CopyTreeVerified(const std::wstring& from, const std::wstring& to, base::TJobContext& job,
                             const std::function<void(const std::wstring&)>& onEntry) override;
  bool DeleteTree(const std::wstring& folder, base::TJobContext& job) override;
  TJunctionMade CreateJunction(const std::wstring& target, const std::wstring& link) override;
  bool RemoveJunction(const std::wstring& link) override;
  bool SaveMovedAppList(const TMovedAppList& list) override;
  // Beside MovedAppList; none when the object was made without its path.
  bool SaveMoveNote(const std::string& bytes) override;
  bool ReadMoveNote(std::string& bytes, std::wstring& why) override;
  bool RemoveMoveNote() override;

 private:
  std::wstring NotePath() const;
  // The door of every delete and rename: this system's protection for a
  // move, nothing reached through a link or drive alias; made at the first
  // act.
  guard::TFileDoor& Door();

  std::wstring listPath_;
  std::unique_ptr<guard::TFileDoor> door_;
  fw::Handle heldNote_;
};

// "MovedAppList" in `folder`.
std::wstring MovedAppListPath(const std::wstring& folder);
// A missing file is an empty list; false (with why) when the file is there
// but cannot be read.
bool LoadMovedAppList(const std::wstring& path, TMovedAppList& list, std::wstring& why);
// The program-size thread's measure of one folder: GetFolderSize on the
// thread's job, -1 when the job was stopped before the walk ended.
int64_t MeasureProgramFolder(const std::wstring& folder, base::TJobContext& job);

}  // namespace tools
