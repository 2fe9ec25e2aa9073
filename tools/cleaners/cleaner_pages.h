#pragma once
// What the System Cleaners window does apart from drawing: the state of each
// page (scan starting, scanning, results shown, idle, cleaning, clean
// finished) and what its controls show in each, the runs of a scan and a
// clean with the states they pass through (also when the task throws), the
// count column's text and colour, the evidence tree's shape and images, the
// rows of the result list and the window's texts. The window only wires
// these to its controls. Portable.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/cleaners/cleaner_task.h"
#include "tools/cleaners/evidence_scan_task.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/one_key_clean.h"
#include "tools/cleaners/reg_scan_task.h"

namespace tools {

enum class TPageState : uint8_t {
  ScanStarting = 1,
  Scanning = 2,
  ScanDone = 3,  // results shown
  Idle = 4,
  Cleaning = 5,
  CleanDone = 6,
};

// What a click on the page's main button does.
enum class TButtonAction { Stop, ScanNow, Clean };

// The window's texts.
const wchar_t* CleanerPageCaption(int page);  // "Registry Cleaner", ...
const wchar_t* CleanerPageHint(int page);
inline constexpr wchar_t kCleanerTitle[] = L"System Cleaners";
inline constexpr wchar_t kCleanerSubTitle[] = L"make your PC healthy, clear and fast easily";
inline constexpr wchar_t kClickScanNow[] = L"Click on Scan Now to start scan...";
inline constexpr wchar_t kClickClean[] =
    L"Click on Clean to get rid of all selected scanned file(s) in above list, or click on Rescan to run a new scan.";
inline constexpr wchar_t kCleaningHeader[] = L"Cleaning scanned file(s), please wait...";
inline constexpr wchar_t kDeletingNotice[] = L"Deleting: ";
inline constexpr wchar_t kNoticeCaption[] = L"Notice";

// What a page's controls show in one state.
struct TPageControls {
  std::wstring ButtonCaption;  // "Scan Now", "Stop" or "Clean"
  bool ButtonEnabled = true;
  bool TreeEnabled = true;
  bool RescanEnabled = false;
  bool ReturnEnabled = true;
  bool PagesEnabled = true;  // switching pages
  bool GaugeVisible = false;
  bool DeletePanelVisible = false;
  bool CountColumnShown = false;
  // The status line at rest (a scan writes its own while it runs).
  std::wstring ScanningMsg;
};

class TCleanerPageMachine {
 public:
  // A page without a task (its slot empty) can do nothing.
  explicit TCleanerPageMachine(bool hasTask = true) : hasTask_(hasTask) {}

  TPageState State() const { return state_; }
  bool HasTask() const { return hasTask_; }
  TPageControls Controls() const;
  TButtonAction ButtonAction() const;
  // Scanning or cleaning: the window may not close, nor the page change.
  bool Busy() const;

  // Each transition is refused (false, state unchanged) where the page
  // cannot take it.
  bool BeginScan();   // idle -> scan starting -> scanning
  bool EndScan();     // scanning -> results shown
  bool BeginClean();  // results shown -> cleaning
  bool EndClean();    // cleaning -> clean finished -> idle
  bool Rescan();      // results shown -> idle

 private:
  bool hasTask_;
  TPageState state_ = TPageState::Idle;
};

// The window may close while no page scans or cleans.
bool CleanerWindowMayClose(const std::vector<TCleanerPageMachine>& pages);

// The initial tick of every category (every item of the evidence page), as
// the window's trees start.
std::vector<bool> InitialCategoryTicks(int page);

// A scan of the page's task: the tree's ticks go into the task, the page
// passes through its scan states and ends with the results shown, also
// when the task throws (the exception goes on to the caller).
void RunPageScan(TCleanerPageMachine& page, TCleanerTask& task, const std::vector<bool>& ticks,
                 shell::TBasicScanTask::TProgressProc onProgress);

// The clean's progress as the window keeps it; the Abort button sets Abort,
// and each notice passes it to the task.
struct TResultRow {
  void* Entry = nullptr;
  std::wstring Column0;
  std::wstring Column1;
  bool Ticked = false;
};
struct TCleanProgress {
  int32_t Counter = 0;
  int32_t Total = 0;
  bool Abort = false;
  // What the clean did, one row per entry it tried: the entry, and
  // "Removed" or "Not removed" (no box to tick).
  std::vector<TResultRow> Done;
  int32_t Removed = 0;
  // The registry page's backup of what the clean removed, or why it could
  // write none (then the clean removed nothing).
  std::wstring BackupFile;
  std::wstring BackupError;
  // Called for each removal notice; the gauge position of `gaugeMax`.
  int Notice(shell::TBasicScanTask& task, int gaugeMax);
};
// The status line after a clean: what it removed and what it could not,
// and where the backup of it went.
std::wstring CleanReportText(const TCleanProgress& progress);
// A clean of every ticked entry: the page passes through its clean states
// and ends idle, also when the task throws.
void RunPageClean(TCleanerPageMachine& page, TCleanerTask& task, TCleanProgress& progress,
                  shell::TBasicScanTask::TProgressProc onProgress);

// The gauge position of `count` of `total` on a gauge of `max`; 0 for an
// unknown total, never past the end.
int GaugePosition(int64_t count, int64_t total, int max);

// The question asked before a clean.
std::wstring CleanConfirmText(int page, TCleanerTask& task);

// Colours as the framework writes them (0x00BBGGRR).
enum : uint32_t {
  kCountBlack = 0x000000,
  kCountSilver = 0xC0C0C0,
  kCountBlue = 0xFF0000,
  kCountRed = 0x0000FF,
  kCountGreen = 0x008000,
};
struct TCountCell {
  bool Shown = false;  // only while scanning, with results, and while cleaning
  std::wstring Text;
  uint32_t Colour = kCountBlack;
};

// A node of the evidence tree: the root "My Computer", a group or an item.
struct TEvidenceNode {
  enum Kind { Root, Group, Item } NodeKind = Root;
  int Index = 0;
};
const wchar_t* EvidenceRootName();  // "My Computer"
std::wstring EvidenceNodeText(TEvidenceNode node);
int EvidenceNodeImage(TEvidenceNode node);
// The items under a node, in tree order (the item itself for an item).
std::vector<int> EvidenceItemsUnder(TEvidenceNode node);

TCountCell RegistryCountCell(const TRegScanTask& task, int category, TPageState state);
TCountCell JunkCountCell(const TJunkScanTask& task, int category, TPageState state);
TCountCell EvidenceCountCell(const TEvidenceScanTask& task, TEvidenceNode node, TPageState state);

// One row of the result list: the entry it shows, its two columns and its
// tick. Registry: key path, value name; evidence: detail, subject; junk:
// file name, folder. A folder the scope rule refused follows its category's
// entries as a row of its own: "Skipped: " and the reason, the folder; no
// entry behind it.
std::vector<TResultRow> RegistryResultRows(const TRegScanTask& task, int category);
std::vector<TResultRow> JunkResultRows(const TJunkScanTask& task, int category);
std::vector<TResultRow> EvidenceResultRows(const TEvidenceScanTask& task, TEvidenceNode node);
// Ticks or unticks the entry a result row of `page` shows.
void SetResultRowTicked(int page, const TResultRow& row, bool ticked);

}  // namespace tools
