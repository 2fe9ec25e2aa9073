#pragma once
// The forcible remover and the shredder on the real system: paths made
// full and long, deletes verified, links removed as links, the force
// delete for what stays (a program it must end is ended through the force
// library), paths that a link in their folders leads elsewhere told, and
// files opened for shredding as themselves
// (never through a link), written through and flushed pass by pass.
#include <memory>
#include <string>
#include <vector>

#include "guard/win32/door_win32.h"
#include "tools/remover/remover_fs.h"
#include "tools/remover/remover_list.h"

namespace tools {

class TRemoverFsWin32 : public TRemoverFs {
 public:
  std::wstring FullLongPath(const std::wstring& typed) override;
  uint32_t Attributes(const std::wstring& path) override;
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override;
  uint64_t FileSize(const std::wstring& path) override;
  void UseProtection(const TRemoverProtection& protect, std::wstring_view verb) override;
  guard::TDoorResult RemoveFile(const std::wstring& path) override;
  guard::TDoorResult RemoveLink(const std::wstring& path) override;
  void ForceDelete(std::vector<TRemoverForceItem>& items, bool endPrograms, base::TJobContext& job) override;
  bool ReachedThroughLink(const std::wstring& path) override;
  guard::TDoorResult DeleteTree(const std::wstring& folder, base::TJobContext& job) override;
  void ListFiles(const std::wstring& folder, std::vector<std::wstring>& files, base::TJobContext& job) override;
  bool OpensOtherFile(const std::wstring& path) override;
  bool IsInUse(const std::wstring& path) override;
  std::unique_ptr<TShredStream> OpenForOverwrite(const std::wstring& path, std::wstring& why, bool& refused) override;
  bool RenameNoReplace(const std::wstring& from, const std::wstring& to) override;

  // The door every delete, rename and overwrite of this seam goes through:
  // the pass's protection on the final path, nothing reached through a
  // link or drive alias.
  guard::TFileDoor& Door() { return door_; }

 private:
  guard::TFileDoor door_{SystemRules()};
  static guard::TDoorRules SystemRules();
};

// The protection of this system: its special folders, the complete
// uninstall's protected targets, and `ownFolder` (this program's folder,
// with its backups) as the uninstaller's.
TRemoverProtection RemoverProtectionOfThisSystem(const std::wstring& ownFolder);

}  // namespace tools
