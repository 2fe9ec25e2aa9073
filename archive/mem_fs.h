#pragma once
// An archive file system held in memory, for tests and fuzzing: "/"
// separators, folders implied by CreateFolder, and injectable faults (the
// k-th write fails, a byte budget that runs out like a full disk, a file
// that cannot be opened).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/fs.h"

namespace arc {

class TMemFS : public TArchiveFS {
 public:
  TMemFS();

  // Test set-up and inspection.
  void AddFile(const std::wstring& path, const std::string& bytes, int64_t mtime = 1700000000,
               uint32_t attributes = base::kAttrArchive);
  void AddFolder(const std::wstring& path);
  // Hidden, system or link bits of a folder (the folder bit stays).
  void SetFolderAttributes(const std::wstring& path, uint32_t attributes);
  bool HasFile(const std::wstring& path) const { return files_.count(path) != 0; }
  std::string FileBytes(const std::wstring& path) const;
  std::vector<std::wstring> FilesIn(const std::wstring& folder) const;  // every file below `folder`

  // Faults: the write call with this 1-based number fails (0 = never);
  // written bytes beyond the budget fail (-1 = unlimited); paths that
  // cannot be opened for reading.
  int failWriteAt = 0;
  bool failedWriteIsDiskFull = true;  // how the k-th write fails
  int64_t diskBudget = -1;
  std::set<std::wstring> locked;
  int writeCalls = 0;
  int tempFilesCreated = 0;
  int64_t bytesWritten = 0;
  // The recycle bin: when it works, a recycled file moves to `recycled`
  // (its old path) and leaves the tree.
  bool recycleWorks = true;
  std::vector<std::wstring> recycled;
  std::vector<std::wstring> drives;  // what DriveRoots answers
  // Simulated drives: a path that starts with a key lies on that drive
  // (every other path on a fixed drive). Free space is what the drive's
  // total leaves beside the files under its root.
  std::map<std::wstring, TDriveInfo> driveInfo;
  TDriveInfo DriveOf(const std::wstring& path) override;
  bool SetVolumeLabel(const std::wstring& root, const std::wstring& label) override;

  wchar_t Separator() const override { return L'/'; }
  TFsInfo Info(const std::wstring& path) override;
  std::unique_ptr<base::TStream> OpenRead(const std::wstring& path) override;
  std::unique_ptr<base::TStream> CreateTemp(const std::wstring& folder, std::wstring& path) override;
  bool ReplaceFile(const std::wstring& from, const std::wstring& to) override;
  bool DeleteFile(const std::wstring& path) override;
  bool CreateFolder(const std::wstring& path) override;
  bool RemoveFolder(const std::wstring& path) override;
  bool HasFolder(const std::wstring& path) const { return folders_.count(Clean(path)) != 0; }
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override;
  bool SetModified(const std::wstring& path, int64_t mtime) override;
  bool List(const std::wstring& folder, std::vector<TFsEntry>& entries) override;
  uint32_t DosStampOf(int64_t mtime) override;  // as if local time were UTC
  int64_t TimeOfDosStamp(uint32_t stamp) override;
  int64_t Now() override { return 1700000000; }
  std::vector<std::wstring> DriveRoots() override { return drives; }
  bool Recycle(const std::wstring& path) override;
  bool LastWriteOutOfSpace() override { return lastWriteOutOfSpace_; }

  struct File {
    std::shared_ptr<std::vector<uint8_t>> data;
    int64_t mtime = 0;
    uint32_t attributes = base::kAttrArchive;
  };
  // Accounting for the streams this file system hands out.
  bool AllowWrite(int64_t bytes);

 private:
  static std::wstring Clean(const std::wstring& path);
  std::map<std::wstring, File> files_;
  std::set<std::wstring> folders_;
  std::map<std::wstring, uint32_t> folderAttributes_;
  int tempCounter_ = 0;
  bool lastWriteOutOfSpace_ = false;
};

}  // namespace arc
