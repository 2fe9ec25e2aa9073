/*
 * Declares the Windows form of the archive file system interface, which callers reach through the
 * base class TArchiveFS. The class has no data members, so one object can serve many users and the
 * calls need no set order, apart from LastWriteOutOfSpace, which must directly follow a failed
 * write.
 */
#pragma once
// The archive file system on Windows: wide API, "\\?\" long paths (through
// the framework's file calls), "\" separators. Reparse points are reported
// and never followed.
#include "archive/fs.h"

namespace arc {

class TWin32FS : public TArchiveFS {
 public:
  wchar_t Separator() const override { return L'\\'; }
  TFsInfo Info(const std::wstring& path) override;
  std::unique_ptr<base::TStream> OpenRead(const std::wstring& path) override;
  // The new file's full name comes back in `path`.
  std::unique_ptr<base::TStream> CreateTemp(const std::wstring& folder, std::wstring& path) override;
  bool ReplaceFile(const std::wstring& from, const std::wstring& to) override;
  bool DeleteFile(const std::wstring& path) override;
  bool CreateFolder(const std::wstring& path) override;
  bool RemoveFolder(const std::wstring& path) override;
  // `reached` and `firstCreated` are results: the levels that exist afterwards, and the first one
  // made by this call.
  bool WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count, bool create,
                   size_t& reached, size_t& firstCreated) override;
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override;
  bool SetModified(const std::wstring& path, int64_t mtime) override;
  bool List(const std::wstring& folder, std::vector<TFsEntry>& entries) override;
  // DOS stamps are local time, while mtime is Unix time in UTC.
  uint32_t DosStampOf(int64_t mtime) override;
  int64_t TimeOfDosStamp(uint32_t stamp) override;
  int64_t Now() override;
  std::wstring DefaultRoot() const override { return L"c:\\"; }
  std::vector<std::wstring> DriveRoots() override;  // "C:" and the like
  bool Recycle(const std::wstring& path) override;
  TDriveInfo DriveOf(const std::wstring& path) override;
  bool SetVolumeLabel(const std::wstring& root, const std::wstring& label) override;
  bool LastWriteOutOfSpace() override;
};

}  // namespace arc
