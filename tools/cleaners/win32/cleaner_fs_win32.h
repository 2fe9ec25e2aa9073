#pragma once
// The cleaners' seams on the real system: TCleanerFsWin32 answers TCleanerFs
// from the file system, the shell and WinInet's URL cache; TCleanerSystem
// bundles it with the registry (the native view, where the 32-bit
// programs' keys are the Wow6432Node subkeys) and this machine's deny list,
// for the window and the driver.
#include <memory>
#include <string>

#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "tools/cleaners/cleaner_fs.h"
#include "tools/cleaners/cleaner_task.h"

namespace tools {

class TCleanerFsWin32 : public TCleanerFs {
 public:
  bool ListFolder(const std::wstring& folder, std::vector<TCleanerEntry>& entries) override;
  uint32_t Attributes(const std::wstring& path) override;
  bool IsMissing(const std::wstring& path) override;
  int64_t FileSize(const std::wstring& path) override;
  bool IsFileInUse(const std::wstring& path) override;
  std::unique_ptr<TCleanerInUseTest> InUseTestIn(const std::wstring& folder) override;
  uint32_t RemoveFile(const std::wstring& path, const std::wstring& within, guard::TScopeKind kind,
                      std::wstring& refusal) override;
  uint32_t RemoveEmptyFolder(const std::wstring& path, const std::wstring& within, guard::TScopeKind kind,
                             std::wstring& refusal) override;
  guard::TScopePlace ScopePlace(const std::wstring& folder) override;
  shell::TShortcutTarget ResolveShortcut(const std::wstring& link) override;
  int DriveType(const std::wstring& root) override;
  int64_t UsedSpace(const std::wstring& path) override;
  std::wstring Folder(int csidl) override;
  std::wstring WindowsDir() override;
  std::wstring SystemDir() override;
  std::vector<std::wstring> TempDirs() override;
  const shell::TExePathEnv& ExePathEnv() override;
  void EnumUrlCache(const std::function<bool(const TUrlCacheEntry&)>& visit) override;
  bool RemoveUrlCacheEntry(const std::wstring& url) override;
};

class TCleanerSystem {
 public:
  TCleanerSystem();
  TCleanerSeams Seams() { return {fs_, registry_, protect_}; }
  TCleanerFsWin32& Fs() { return fs_; }
  shell::Win32RegistryStore& Registry() { return registry_; }

 private:
  TCleanerFsWin32 fs_;
  guard::TRegistryDoorStore registry_{shell::TRegistry::View::Native};
  // The system's deny list with this program's folder (SystemDenyList).
  const guard::TProtectedTargets& protect_;
};

}  // namespace tools
