#pragma once
// The program mover on the real system: NTFS data drives and their free
// space, walks that never follow links, copies read back file by file
// (TRemovalFsWin32::CopyVerified), junctions, and MovedAppList written in
// place of the old file in one step.
#include <string>

#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_fs.h"

class TMoverFsWin32 : public TMoverFs {
 public:
  // `listPath`: the MovedAppList file SaveMovedAppList writes.
  explicit TMoverFsWin32(std::wstring listPath) : listPath_(std::move(listPath)) {}

  uint32_t Attributes(const std::wstring& path) override;
  std::vector<std::wstring> DataDrives() override;
  int64_t FreeSpace(const std::wstring& root) override;
  int64_t FolderSize(const std::wstring& folder, TJobContext& job) override;
  bool EnsureFolder(const std::wstring& path) override;
  bool RemoveEmptyFolder(const std::wstring& path) override;
  bool Rename(const std::wstring& from, const std::wstring& to) override;
  std::wstring FindFileInUse(const std::wstring& folder, TJobContext& job) override;
  std::wstring FindLink(const std::wstring& folder, TJobContext& job) override;
  bool CopyTreeVerified(const std::wstring& from, const std::wstring& to, TJobContext& job,
                        const std::function<void(const std::wstring&)>& onEntry) override;
  bool DeleteTree(const std::wstring& folder, TJobContext& job) override;
  bool CreateJunction(const std::wstring& target, const std::wstring& link) override;
  bool RemoveJunction(const std::wstring& link) override;
  bool SaveMovedAppList(const TMovedAppList& list) override;

 private:
  std::wstring listPath_;
};

// "MovedAppList" in `folder`.
std::wstring MovedAppListPath(const std::wstring& folder);
// A missing file is an empty list; false (with why) when the file is there
// but cannot be read.
bool LoadMovedAppList(const std::wstring& path, TMovedAppList& list, std::wstring& why);
// The program-size thread's measure of one folder: GetFolderSize on the
// thread's job, -1 when the job was stopped before the walk ended.
int64_t MeasureProgramFolder(const std::wstring& folder, TJobContext& job);
