#pragma once
// The archive file system on POSIX: UTF-8 paths, "/" separators. Links are
// reported as reparse points and never followed.
#include "archive/fs.h"

namespace arc {

class TPosixFS : public TArchiveFS {
 public:
  wchar_t Separator() const override { return L'/'; }
  TFsInfo Info(const std::wstring& path) override;
  std::unique_ptr<base::TStream> OpenRead(const std::wstring& path) override;
  std::unique_ptr<base::TStream> CreateTemp(const std::wstring& folder, std::wstring& path) override;
  bool ReplaceFile(const std::wstring& from, const std::wstring& to) override;
  bool Reserve(const std::wstring& path, int64_t size) override;
  bool DeleteFile(const std::wstring& path) override;
  bool CreateFolder(const std::wstring& path) override;
  bool RemoveFolder(const std::wstring& path) override;
  bool WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count, bool create,
                   size_t& reached, size_t& firstCreated) override;
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override;
  bool SetModified(const std::wstring& path, int64_t mtime) override;
  bool List(const std::wstring& folder, std::vector<TFsEntry>& entries) override;
  uint32_t DosStampOf(int64_t mtime) override;
  int64_t TimeOfDosStamp(uint32_t stamp) override;
  int64_t Now() override;
  // One tree: everything hangs below "/". No recycle bin here, so Recycle
  // keeps the base's answer.
  std::vector<std::wstring> DriveRoots() override { return {L"/"}; }
  bool LastWriteOutOfSpace() override;
};

}  // namespace arc
