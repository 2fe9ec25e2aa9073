#pragma once
// TRegScanTask: invalid or obsolete registry entries in 17 fixed categories
// (values naming missing files, broken COM and file-type registrations,
// stale shared-DLL counts, empty software keys, recent-file lists, ...),
// removed where they stay ticked: key categories delete the key with its
// subkeys, value categories the value, each only once a .reg backup holds
// it (TRegBackupSink). Keys are opened for reading while scanning. Progress is counted in registry items against the
// counts the last scan examined (tools/cleaners/progress_estimate.h). Portable, over a RegistryStore and TCleanerFs
// (which says whether a file exists).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cleaners/cleaner_task.h"
#include "tools/cleaners/progress_estimate.h"
#include "tools/cleaners/reg_backup_sink.h"

namespace tools {

class TRegScanTask;
struct tAG_ScanRegData;

// One found entry.
struct tAG_KeyData {
  bool Ticked = true;
  // 1 when the last removal attempt removed it (or found nothing to remove).
  uint8_t Removed = 0;
  uint8_t Category = 0;
  // 255: the category's root; otherwise an index into HKCR, HKCU, HKLM,
  // HKU, HKCC.
  uint8_t RootSelector = 255;
  int64_t Size = 0;
  uint32_t RootKey = 0;  // an explicit root, 0 for none
  tAG_ScanRegData* Owner = nullptr;
  std::wstring KeyPath;
  // The value's name; for some key entries a descriptive text.
  std::wstring ValueName;
  std::wstring Reason;  // why the last clean kept it
};

// One category.
struct tAG_ScanRegData {
  uint8_t Index = 0;
  int32_t Examined = 0;  // registry items enumerated; kept by the estimate store
  int32_t Estimate = 0;  // fixed at the start of the current scan
  uint32_t Root = 0;
  bool Ticked = false;
  bool KeyEntries = false;
  std::wstring Name;
  std::vector<std::wstring> Keys;
  std::vector<std::unique_ptr<tAG_KeyData>> Found;
  void (TRegScanTask::*Scan)() = nullptr;
};

constexpr int kRegCategoryCount = 17;
enum : int {
  kRegUserSettings = 0,
  kRegAllUsersSettings = 1,
  kRegSystemSettings = 2,
  kRegActiveX = 3,
  kRegSharedDlls = 4,
  kRegFileAssociations = 5,
  kRegContextMenu = 6,
  kRegStartupItems = 7,
  kRegHelpSections = 8,
  kRegFonts = 9,
  kRegAppPaths = 10,
  kRegInvalidSoftware = 11,
  kRegUninstall = 12,
  kRegServices = 13,
  kRegHistoryLists = 14,
  kRegFileExtensions = 15,
  kRegEmptyKeys = 16,
};

const wchar_t* RegCategoryName(int index);
// A key a clean installation keeps directly under Software (either view,
// machine or user): never offered as invalid software, empty or not.
bool IsSystemSoftwareKey(std::wstring_view name);
// The built-in estimate of a category, used times 1.2 when no stored
// estimate could be read.
int32_t RegCategoryDefaultEstimate(int index);
// The root an entry is removed under.
uint32_t RegEntryRoot(const tAG_KeyData& entry);

class TRegScanTask : public TCleanerTask {
 public:
  TRegScanTask(shell::TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams);

  void StartScan(TProgressProc onProgress) override;
  void StartClean(TProgressProc onProgress, int category) override;
  int CheckedCount() override;
  void SetAllChecked(bool checked) override;
  void ClearResults(int category) override;

  int CategoryCount() const override { return kRegCategoryCount; }
  std::wstring CategoryName(int index) const override { return RegCategoryName(index); }
  bool CategoryTicked(int index) const override { return RegScanNodeArr[static_cast<size_t>(index)]->Ticked; }
  void SetCategoryTicked(int index, bool ticked) override {
    RegScanNodeArr[static_cast<size_t>(index)]->Ticked = ticked;
  }
  int CategoryFoundCount(int index) const override {
    return static_cast<int>(RegScanNodeArr[static_cast<size_t>(index)]->Found.size());
  }
  int64_t CheckedSize() override;

  // Records an entry of the current category unless the protection rule of
  // the settings walks keeps it; null when kept out.
  tAG_KeyData* AddInvalidKey(tAG_ScanRegData& category, const std::wstring& keyPath, const std::wstring& valueName,
                             int64_t size, uint32_t rootKey = 0);
  // Whether the settings walk of `category` leaves out the subkey `name` of
  // the key `parentPath`.
  bool IsProtectedSubkey(const tAG_ScanRegData& category, const std::wstring& parentPath,
                         const std::wstring& name) const;
  // Sum over a key's values of name length plus data size; 0 when it
  // cannot be opened.
  int64_t RegKeyDataSize(uint32_t root, const std::wstring& keyPath);

  // The published scan methods.
  void ScanLocalHostSetting();
  void ScanVoidActiveX();
  void ScanVoidShareDll();
  void ScanVoidFileAssci();
  void ScanVoidContextMenu();
  void ScanStrtMenuStrtUpPrgr();
  void ScanVoidHelpItem();
  void ScanVoidFontEntry();
  void ScanValidAppPath();
  void ScanVoidProgrItem();
  void ScanVoidInstInfo();
  void ScanVoidSysService();
  void ScanVoidHistoryLst();
  void ScanVoidFileExt();
  void ScanEmptyRegKey();

  std::vector<std::unique_ptr<tAG_ScanRegData>> RegScanNodeArr;
  // Where the estimates are kept: the product's registry key followed by
  // "\EstimateProgress".
  std::wstring EstimateKey;
  // Whether the estimates were read at the start of the last scan, and
  // whether they were written at its end.
  bool EstimateLoaded = false;
  bool EstimateSaved = false;
  // Where a clean backs up what it removes, first; without one a clean
  // removes nothing.
  TRegBackupSink* Backup = nullptr;
  // After a clean: the backup it wrote (empty when it removed nothing that
  // was still there), or why it could write none and so removed nothing.
  std::wstring BackupFile;
  std::wstring BackupError;

 private:
  tAG_ScanRegData& Current() { return *RegScanNodeArr[CategoryIndex]; }
  // Reports `text`; true to stop. The second form reports path, separator
  // and name, built in a reused buffer.
  bool Report(const std::wstring& text);
  bool Report(const std::wstring& path, const wchar_t* separator, const std::wstring& name);
  // Whether the text is a command line, path or list of paths whose files
  // are missing (shell::NamesMissingPath). A path under a 32-bit view key
  // also counts as present in SysWOW64.
  bool NamesMissingFile(const std::wstring& text, bool wow64);
  // Counts, reports and opens each subkey of `path` in turn and hands it to
  // `visit` (its name, its path, the open key); one that cannot be opened
  // is passed over. False when a report said stop.
  using TSubKeyVisit = std::function<void(const std::wstring& name, const std::wstring& path, shell::RegStoreKey& key)>;
  bool EachSubKey(tAG_ScanRegData& category, uint32_t root, const std::wstring& path, const TSubKeyVisit& visit);
  void ScanSettingsKey(tAG_ScanRegData& category, shell::RegStoreKeyPtr key, const std::wstring& path);
  void ScanClsidPass(tAG_ScanRegData& category, const std::wstring& classes);
  void ScanInterfacePass(tAG_ScanRegData& category, const std::wstring& classes);
  bool TypeLibExists(const std::wstring& id);
  bool ClsidExists(const std::wstring& id);
  void ScanAppPaths(tAG_ScanRegData& category, const std::wstring& path, bool wow64);
  void ScanUninstallKey(tAG_ScanRegData& category, const std::wstring& path, const std::vector<std::wstring>& skip,
                        bool wow64);
  std::vector<TEstimateRecord> EstimateRecords();
  // Writes the ticked entries of the clean's categories (all for -1) into
  // a new backup. False, with BackupError, when it cannot be written;
  // `unbacked` gets the entries it could not hold, each with why (a name
  // holding a NUL, a key not read whole, a registry link met on the way or
  // below: shell/registry/reg_backup_links.h).
  bool WriteCleanBackup(int category, std::map<const tAG_KeyData*, std::wstring>& unbacked);
};

}  // namespace tools
