#pragma once
// The removal's and the restore's file-system seam on the real system.
// Moves that cross volumes (the backup tree may lie on another drive than
// the program) are done as a verified copy followed by the delete of the
// original, so a move never leaves the only copy half written.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guard/win32/door_win32.h"
#include "guard/win32/final_path_judge_win32.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

class TRemovalFsWin32 : public TRemovalFs {
 public:
  uint32_t Attributes(const std::wstring& path) override;
  bool Move(const std::wstring& from, const std::wstring& to) override;
  bool CopyVerified(const std::wstring& from, const std::wstring& to) override;
  bool EnsureFolder(const std::wstring& path) override;
  bool RemoveEmptyFolder(const std::wstring& path) override;
  bool Remove(const std::wstring& path) override;
  std::wstring LastRemoveWhy() override { return lastRemoveWhy_; }
  bool RemoveAtNextStart(const std::wstring& path) override;
  bool ListFolder(const std::wstring& folder, std::vector<std::wstring>& names) override;
  bool IsFileInUse(const std::wstring& path) override;
  int64_t FileSize(const std::wstring& path) override;
  bool ReadWhole(const std::wstring& path, std::string& bytes) override;
  bool WriteWhole(const std::wstring& path, const std::string& bytes) override;
  bool Append(const std::wstring& path, const std::string& head, const std::string& bytes) override;
  bool CreateNew(const std::wstring& path, const std::string& bytes) override;
  std::unique_ptr<TRemovalHeldFile> HoldForDelete(const std::wstring& path) override;
  bool IsGone(const std::wstring& path) override;
  bool ReadDigest(const std::wstring& path, uint64_t& size, uint32_t& crc) override;
  guard::TFinalPathSource* FinalPaths() override { return &finalPaths_; }
  std::wstring LongForm(const std::wstring& path) override;
  bool MoveWithin(const std::wstring& from, const std::wstring& to, const std::wstring& root) override;
  bool RemoveWithin(const std::wstring& path, const std::wstring& root) override;
  bool EnsureFolderWithin(const std::wstring& path, const std::wstring& root) override;

 private:
  // A move to another volume: a verified copy, then the original deleted.
  bool CopyAcrossVolumes(const std::wstring& from, const std::wstring& to);
  // Every delete and move goes through it, made on first use.
  guard::TFileDoor& Door();
  std::optional<guard::TFileDoor> door_;
  std::wstring lastRemoveWhy_;
  guard::TFinalPathSourceWin32 finalPaths_;
  // One read buffer for every file a removal checks: many small files are
  // common.
  std::vector<uint8_t> buffer_;
};

}  // namespace uninstall
