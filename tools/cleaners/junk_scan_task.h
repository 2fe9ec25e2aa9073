#pragma once
// TJunkScanTask: disposable files in twelve fixed categories (browser cache,
// temporary folders, dumps, logs, prefetch data, update downloads, recycle
// folders, broken shortcuts), found by walks of their folders and removed
// permanently where they stay ticked. Progress is counted in bytes against
// an estimate of the bytes to examine. The walks never step into a link
// (junction or symbolic link) and never list one; files another process
// holds are not listed. Portable, over TCleanerFs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/cleaners/cleaner_task.h"
#include "tools/cleaners/cleaner_walk.h"

namespace tools {

class TJunkScanTask;
struct tAG_ScanJunkData;

// One found file.
struct tAG_FileRec {
  bool Ticked = true;
  // 1 when the removal left nothing of that path.
  uint8_t Removed = 0;
  uint8_t Category = 0;
  int64_t Size = 0;
  tAG_ScanJunkData* Owner = nullptr;
  std::wstring Name;
  std::wstring Folder;  // with a trailing backslash
  // The category's folder whose walk found it, by the final path the scope
  // rule took: what a clean may touch.
  std::wstring Root;
  // Why the last clean kept it (refused or failed); empty otherwise.
  std::wstring Reason;
};

// One category.
struct tAG_ScanJunkData {
  uint8_t Index = 0;
  bool Ticked = false;
  bool Recursive = false;
  std::vector<std::wstring> Folders;
  std::wstring Name;
  std::vector<std::wstring> Extensions;    // with their dot; empty = every file
  std::vector<std::wstring> ExcludeNames;  // wildcard patterns
  std::vector<std::unique_ptr<tAG_FileRec>> Found;
  // What its folders are for, and those the scope rule refused.
  guard::TScopeKind Kind = guard::TScopeKind::Plain;
  std::vector<guard::TSkippedScope> Skipped;
  void (TJunkScanTask::*Scan)() = nullptr;
};

constexpr int kJunkCategoryCount = 12;
enum : int {
  kJunkInternetCache = 0,
  kJunkWindowsTemp = 1,
  kJunkMemoryDumps = 2,
  kJunkBmcFiles = 3,
  kJunkLogFiles = 4,
  kJunkPrefetch = 5,
  kJunkUpdateBackup = 6,
  kJunkMoreJunk = 7,
  kJunkRecycle = 8,
  kJunkRestorePoints = 9,
  kJunkInvalidShortcut = 10,
  kJunkDiskJunk = 11,
};

// The category table's display names and the stage text reported when a
// category starts.
const wchar_t* JunkCategoryName(int index);
const wchar_t* JunkCategoryStage(int index);
// The bytes a ticked category adds to the expected total (the used space of
// the Windows drive for "Invalid Shortcut" is added apart).
int64_t JunkCategoryEstimate(int index);

class TJunkScanTask : public TCleanerTask {
 public:
  TJunkScanTask(shell::TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams);

  void StartScan(TProgressProc onProgress) override;
  void StartClean(TProgressProc onProgress, int category) override;
  int CheckedCount() override;
  void SetAllChecked(bool checked) override;
  void ClearResults(int category) override;

  int CategoryCount() const override { return kJunkCategoryCount; }
  std::wstring CategoryName(int index) const override { return JunkCategoryName(index); }
  bool CategoryTicked(int index) const override { return JunkScanNodeArr[static_cast<size_t>(index)]->Ticked; }
  void SetCategoryTicked(int index, bool ticked) override {
    JunkScanNodeArr[static_cast<size_t>(index)]->Ticked = ticked;
  }
  int CategoryFoundCount(int index) const override {
    return static_cast<int>(JunkScanNodeArr[static_cast<size_t>(index)]->Found.size());
  }
  int64_t CheckedSize() override;

  // Reports three line breaks and the text at once; returns the stop flag.
  bool ReportJunkStage(const std::wstring& text);
  // Walks each folder of the category the scope rule lets it walk.
  void ScanJunkFolders(tAG_ScanJunkData& category);
  // Walks one folder of the current category, once the scope rule let it
  // (by its final path; a refused folder is skipped); false when a report
  // said stop.
  bool WalkJunkFolder(tAG_ScanJunkData& category, const std::wstring& folder);
  // The entry, or null when the file is not taken (in use, or in an
  // "Application Data" folder on the Windows drive). `level`, when given,
  // is the walk's level of `folder`, whose in-use test asks.
  tAG_FileRec* AddJunkFile(tAG_ScanJunkData& category, const std::wstring& folder, const std::wstring& name,
                           int64_t size, TCleanerWalkLevel* level = nullptr);

  // The published scan methods, one per category.
  void ScanIECacheJunk();
  void ScanTempJunk();
  void ScanMemDumpJunk();
  void ScanBmcFileJunk();
  void ScanLogFileJunk();
  void ScanPrefechJunk();
  void ScanWinUpdateJunk();
  void ScanOtherJunk();
  void ScanRecycleJunk();
  void ScanSysResPntJunk();
  void ScanVoidShrtCut();
  void ScanDiskJunk();

  std::vector<std::unique_ptr<tAG_ScanJunkData>> JunkScanNodeArr;

 private:
  tAG_ScanJunkData& Current() { return *JunkScanNodeArr[CategoryIndex]; }
  // Each fixed drive's recycle bin ("\$Recycle.Bin"); a folder the user
  // named "Recycled" is the user's.
  std::vector<std::wstring> RecycleFolders();
  bool IsInvalidShortcut(const std::wstring& link);
  void ComputeExpectedTotal();
  std::wstring windowsDrive_;
  // The category folder being walked.
  std::wstring walkRoot_;
};

// Each fixed drive C: to Z: with the first of `names` present on it as a
// folder (a link in its place too, for the scope rule to refuse), as
// "X:\name". The junk and the privacy cleaners both look there.
std::vector<std::wstring> FixedDriveFolders(TCleanerFs& fs, const std::vector<std::wstring>& names);

}  // namespace tools
