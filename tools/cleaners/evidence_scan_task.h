#pragma once
// TEvidenceScanTask: traces of the user's activity in 50 fixed items in four
// groups (browser cache and cookies, typed addresses, recent-file lists of
// applications and of Windows, run history, recent documents, favourites,
// recycle folders), found in the current user's registry, in the URL cache
// and in a few folders (each judged by the scope rule before it is
// walked), and removed permanently where they stay ticked.
// Progress is counted in milliseconds against 25 seconds. Portable, over
// TCleanerFs and a RegistryStore (HKEY_CURRENT_USER).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/cleaners/cleaner_task.h"

namespace tools {

class TEvidenceScanTask;
struct tAG_EvdcData;

// One found entry. Registry values: subject the value name, detail its data
// as text (the name again for the Start-menu and tray items); subkeys:
// subject the subkey's name; URL cache entries: subject the local file,
// detail the URL; files: subject the folder (with a trailing backslash),
// detail the file name.
struct tAG_SubData {
  bool Ticked = true;
  uint8_t Removed = 0;
  uint8_t Item = 0;
  int64_t Size = 0;
  int32_t KeyIndex = 0;  // the key of the item's list a value was found in
  tAG_EvdcData* Owner = nullptr;
  std::wstring Detail;
  std::wstring Subject;
  std::wstring Reason;  // why the last clean kept it
};

// One item.
struct tAG_EvdcData {
  int32_t Index = 0;
  int64_t FoundSize = 0;
  int32_t FoundCount = 0;
  uint32_t Root = 0;
  bool Ticked = false;
  std::vector<std::unique_ptr<tAG_SubData>> Found;
  // Registry keys, or the folders of a file item (by the final paths the
  // scope rule took).
  std::vector<std::wstring> Keys;
  // A file item's folders the scope rule refused.
  std::vector<guard::TSkippedScope> Skipped;
  std::wstring Caption;
  std::wstring Name;
  std::vector<std::wstring> SkipNames;
  std::vector<std::wstring> ValueNames;
  void (TEvidenceScanTask::*Scan)(tAG_EvdcData& item) = nullptr;
};

constexpr int kEvidenceItemCount = 50;
constexpr int kEvidenceGroupCount = 4;
enum : int {
  kEvidenceInternetCache = 0,
  kEvidenceCookies = 2,
  kEvidenceFavorites = 3,
  kEvidenceSendTo = 26,
  kEvidenceRecentFiles = 27,
  kEvidenceTelnet = 28,
  kEvidenceTrayNotify = 36,
  kEvidenceMuiCache = 38,
  kEvidenceRecycleBin = 39,
};

const wchar_t* EvidenceItemName(int index);
const wchar_t* EvidenceItemCaption(int index);
// The groups as the window shows them: name and the first and last item.
struct TEvidenceGroup {
  const wchar_t* Name;
  int First;
  int Last;
};
const TEvidenceGroup& EvidenceGroup(int group);
int EvidenceGroupOf(int item);
// The user's own favourites and Send To shortcuts start unticked: a scan
// and a clean must not take them unasked. Every other item starts ticked.
bool EvidenceItemInitiallyTicked(int index);

class TEvidenceScanTask : public TCleanerTask {
 public:
  TEvidenceScanTask(shell::TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams);

  void StartScan(TProgressProc onProgress) override;
  void StartClean(TProgressProc onProgress, int category) override;
  int CheckedCount() override;
  void SetAllChecked(bool checked) override;
  void ClearResults(int category) override;

  int CategoryCount() const override { return kEvidenceItemCount; }
  std::wstring CategoryName(int index) const override { return EvidenceItemName(index); }
  bool CategoryTicked(int index) const override { return HistNodeArr[static_cast<size_t>(index)]->Ticked; }
  void SetCategoryTicked(int index, bool ticked) override { HistNodeArr[static_cast<size_t>(index)]->Ticked = ticked; }
  int CategoryFoundCount(int index) const override {
    return static_cast<int>(HistNodeArr[static_cast<size_t>(index)]->Found.size());
  }
  int64_t CheckedSize() override;

  tAG_SubData* AddEvidence(tAG_EvdcData& item, const std::wstring& subject, const std::wstring& detail, int64_t size);
  // False when a report said stop.
  bool WalkEvidenceFolder(tAG_EvdcData& item, const std::wstring& folder, bool recursive);

  // The published scan methods.
  void ScanEvdInRegValue(tAG_EvdcData& item);
  void ScanEvdInSubKeyRegValue(tAG_EvdcData& item);
  void Scan_Cache_Cookies(tAG_EvdcData& item);
  void ScanEvdInDiskFile(tAG_EvdcData& item);
  void ScanEvdInIEChache(tAG_EvdcData& item);

  std::vector<std::unique_ptr<tAG_EvdcData>> HistNodeArr;

 private:
  void FillFromTable(tAG_EvdcData& item);
  uint8_t RemoveEntry(tAG_EvdcData& item, tAG_SubData& entry);
};

}  // namespace tools
