/*
 * Runs a page's scan and clean around a small state machine, and turns the task's results into the
 * count cells, list rows and sentences to be shown. RunPageScan takes a page from Idle to ScanDone
 * and RunPageClean takes it from there back to Idle; both leave the busy state again when the task
 * throws. The task holds the categories and the entries found. Ticks are written into it before a
 * scan, and the cells and rows are built by reading it afterwards. Result rows carry bare pointers
 * to those entries, through which SetResultRowTicked changes a tick.
 */
#include "tools/cleaners/cleaner_pages.h"

#include <cmath>

#include "base/number.h"
#include "shell/helpers/text_helpers.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

bool ShowsCounts(TPageState s) {
  return s == TPageState::ScanStarting || s == TPageState::Scanning || s == TPageState::ScanDone ||
         s == TPageState::Cleaning;
}

// Text and colour are filled in for hidden cells too; only Shown follows the page state, so a
// caller has to test it before drawing.
TCountCell Cell(TPageState state, std::wstring text, uint32_t colour) {
  TCountCell cell;
  cell.Shown = ShowsCounts(state);
  cell.Text = std::move(text);
  cell.Colour = colour;
  return cell;
}

}  // namespace

const wchar_t* CleanerPageCaption(int page) {
  switch (page) {
    case kCleanerPageRegistry: return L"Registry Cleaner";
    case kCleanerPageEvidence: return L"Evidence Cleaner";
    default: return L"Junk Files Cleaner";
  }
}

const wchar_t* CleanerPageHint(int page) {
  switch (page) {
    case kCleanerPageRegistry: return L"Scans and Cleans up 1500 or more PC errors from your registry in 15s.";
    case kCleanerPageEvidence: return L"Cleans dozens of PC histories, keeps sensitive information secure!";
    default:
      return L"Cleans junk data such as: various backup files, crashing files, a bunch of temporary files to provide "
             L"more free disk space!";
  }
}

// Each case sets only what differs from the defaults in TPageControls, so a new field needs a
// default that suits the states not naming it.
TPageControls TCleanerPageMachine::Controls() const {
  TPageControls c;
  switch (state_) {
    case TPageState::ScanStarting:
    case TPageState::Scanning:
      c.ButtonCaption = L"Stop";
      c.ReturnEnabled = false;
      c.PagesEnabled = false;
      c.GaugeVisible = true;
      c.CountColumnShown = true;
      c.ScanningMsg = kClickScanNow;
      break;
    case TPageState::ScanDone:
      c.ButtonCaption = L"Clean";
      c.RescanEnabled = true;
      c.CountColumnShown = true;
      c.ScanningMsg = kClickClean;
      break;
    case TPageState::Cleaning:
      c.ButtonCaption = L"Clean";
      c.ButtonEnabled = false;
      c.ReturnEnabled = false;
      c.PagesEnabled = false;
      c.DeletePanelVisible = true;
      c.CountColumnShown = true;
      c.ScanningMsg = kClickClean;
      break;
    case TPageState::Idle:
    case TPageState::CleanDone:
      c.ButtonCaption = L"Scan Now";
      c.ScanningMsg = kClickScanNow;
      break;
  }
  // Comes after the switch so that it overrides what the state enabled: without a task the button,
  // tree and rescan stay off in every state, while captions and page switching keep their values.
  if (!hasTask_) {
    c.ButtonEnabled = false;
    c.TreeEnabled = false;
    c.RescanEnabled = false;
  }
  return c;
}

// Has to agree with the captions Controls gives. Cleaning still maps to Clean, but the button is
// disabled then and BeginClean would refuse a second run.
TButtonAction TCleanerPageMachine::ButtonAction() const {
  switch (state_) {
    case TPageState::ScanStarting:
    case TPageState::Scanning: return TButtonAction::Stop;
    case TPageState::ScanDone:
    case TPageState::Cleaning: return TButtonAction::Clean;
    default: return TButtonAction::ScanNow;
  }
}

bool TCleanerPageMachine::Busy() const {
  return state_ == TPageState::ScanStarting || state_ == TPageState::Scanning || state_ == TPageState::Cleaning;
}

// Both states are set in one call, so a caller that asks State() afterwards sees Scanning. Results
// on show (ScanDone) must first be left through Rescan or a clean.
bool TCleanerPageMachine::BeginScan() {
  if (!hasTask_ || (state_ != TPageState::Idle && state_ != TPageState::CleanDone)) return false;
  state_ = TPageState::ScanStarting;
  state_ = TPageState::Scanning;
  return true;
}

bool TCleanerPageMachine::EndScan() {
  if (state_ != TPageState::ScanStarting && state_ != TPageState::Scanning) return false;
  state_ = TPageState::ScanDone;
  return true;
}

bool TCleanerPageMachine::BeginClean() {
  if (!hasTask_ || state_ != TPageState::ScanDone) return false;
  state_ = TPageState::Cleaning;
  return true;
}

// The page is Idle by the time this returns, so the next BeginScan is accepted without a Rescan.
bool TCleanerPageMachine::EndClean() {
  if (state_ != TPageState::Cleaning) return false;
  state_ = TPageState::CleanDone;
  state_ = TPageState::Idle;
  return true;
}

// Only returns the page to Idle; it starts no scan and clears no results, which RunPageScan does
// when it is called next.
bool TCleanerPageMachine::Rescan() {
  if (state_ != TPageState::ScanDone) return false;
  state_ = TPageState::Idle;
  return true;
}

bool CleanerWindowMayClose(const std::vector<TCleanerPageMachine>& pages) {
  for (const auto& p : pages)
    if (p.Busy()) return false;
  return true;
}

// The position in the list is the category number RunPageScan passes to SetCategoryTicked; for the
// evidence page it is the item number.
std::vector<bool> InitialCategoryTicks(int page) {
  switch (page) {
    case kCleanerPageRegistry: return std::vector<bool>(kRegCategoryCount, true);
    case kCleanerPageEvidence: {
      std::vector<bool> ticks;
      for (int i = 0; i < kEvidenceItemCount; ++i) ticks.push_back(EvidenceItemInitiallyTicked(i));
      return ticks;
    }
    default: return std::vector<bool>(kJunkCategoryCount, true);
  }
}

// A page that cannot start a scan returns before the task is touched, so earlier results survive a
// refused call.
void RunPageScan(TCleanerPageMachine& page, TCleanerTask& task, const std::vector<bool>& ticks,
                 TBasicScanTask::TProgressProc onProgress) {
  if (!page.BeginScan()) return;
  try {
    task.ClearResults(-1);
    // A tick list shorter than the task's categories counts as unticked for the rest: with 2 ticks
    // and 5 categories, categories 2 to 4 are switched off.
    for (int i = 0; i < task.CategoryCount(); ++i)
      task.SetCategoryTicked(i, static_cast<size_t>(i) < ticks.size() && ticks[static_cast<size_t>(i)]);
    task.StartScan(std::move(onProgress));
  } catch (...) {
    // Without this the page would stay in Scanning, Busy would remain true and
    // CleanerWindowMayClose would keep refusing.
    page.EndScan();
    throw;
  }
  page.EndScan();
}

// The position is taken before the counter moves, so it shows the entries finished before this
// one: with Total 4 and a gauge of 100, four notices give 0, 25, 50 and 75. Abort reaches the task
// only here, so a stop request waits for the next notice.
int TCleanProgress::Notice(TBasicScanTask& task, int gaugeMax) {
  task.StopRequested = Abort;
  const int position = GaugePosition(Counter, Total, gaugeMax);
  ++Counter;
  if (task.ItemResult) ++Removed;
  // The row gets no entry pointer, so it does not refer to an entry the clean may have removed,
  // and SetResultRowTicked ignores it.
  Done.push_back({nullptr, task.ItemText, task.ItemResult ? L"Removed" : L"Not removed", false});
  return position;
}

// A backup error replaces the whole report. Otherwise what was kept is the rows minus the
// removals: 5 rows with 3 removed read "3 item(s) removed, 2 could not be removed, listed below."
std::wstring CleanReportText(const TCleanProgress& progress) {
  if (!progress.BackupError.empty())
    return L"Nothing was removed: " + progress.BackupError + L". Click on Scan Now to start a new scan.";
  const int32_t kept = static_cast<int32_t>(progress.Done.size()) - progress.Removed;
  std::wstring text = L"Clean finished: " + IntToStr(progress.Removed) + L" item(s) removed";
  if (kept > 0) text += L", " + IntToStr(kept) + L" could not be removed";
  if (progress.Abort) text += L" (aborted)";
  text += progress.Done.empty() ? L"." : L", listed below.";
  if (!progress.BackupFile.empty()) text += L" Backed up to " + progress.BackupFile + L".";
  return text + L" Click on Scan Now to start a new scan.";
}

// The progress is reset only once BeginClean has accepted, so a refused call leaves the last
// report intact. An Abort left from an earlier clean has to be cleared, or the first notice would
// stop this one.
void RunPageClean(TCleanerPageMachine& page, TCleanerTask& task, TCleanProgress& progress,
                  TBasicScanTask::TProgressProc onProgress) {
  if (!page.BeginClean()) return;
  progress.Counter = 0;
  progress.Abort = false;
  progress.Done.clear();
  progress.Removed = 0;
  progress.BackupFile.clear();
  progress.BackupError.clear();
  // Null for the junk and evidence tasks, whose backup fields then stay empty and add nothing to
  // the report.
  auto regTask = dynamic_cast<TRegScanTask*>(&task);
  try {
    // Counted before the clean starts, because Notice divides by it from the first entry on.
    progress.Total = task.CheckedCount();
    task.StartClean(std::move(onProgress), -1);
  } catch (...) {
    page.EndClean();
    throw;
  }
  if (regTask) {
    progress.BackupFile = regTask->BackupFile;
    progress.BackupError = regTask->BackupError;
  }
  page.EndClean();
}

// The early returns avoid a division by zero and keep the result between 0 and max. In the default
// rounding mode halves go to the even number: 1 of 8 on a gauge of 100 is 12.5 and gives 12, 3 of
// 8 is 37.5 and gives 38.
int GaugePosition(int64_t count, int64_t total, int max) {
  if (total <= 0 || count <= 0) return 0;
  if (count >= total) return max;
  return static_cast<int>(std::nearbyint(static_cast<double>(count) / static_cast<double>(total) * max));
}

std::wstring CleanConfirmText(int page, TCleanerTask& task) {
  return std::wstring(L"Sure you want to remove all files scanned by ") + CleanerPageCaption(page) + L"?\r\n\r\n" +
         L"Item(s) found: " + IntToStr(task.FoundCount) + L"\r\n\r\n" + L"Item(s) selected for removal: " +
         IntToStr(task.CheckedCount()) + L"\r\n\r\n" + L"Total Size: " +
         FormatByteSize(static_cast<double>(task.FoundSize)) + L" (selected: " +
         FormatByteSize(static_cast<double>(task.CheckedSize())) + L")";
}

const wchar_t* EvidenceRootName() { return L"My Computer"; }

std::wstring EvidenceNodeText(TEvidenceNode node) {
  switch (node.NodeKind) {
    case TEvidenceNode::Root: return EvidenceRootName();
    case TEvidenceNode::Group: return EvidenceGroup(node.Index).Name;
    default: return EvidenceItemName(node.Index);
  }
}

// Images are numbered in the order of the fully opened tree: root, group, its items, next group.
// An item is preceded by the root, the groups up to its own and the earlier items. If group 1
// starts at item 5, its image is 1+5+1=7 and that item's is 5+1+2=8.
int EvidenceNodeImage(TEvidenceNode node) {
  switch (node.NodeKind) {
    case TEvidenceNode::Root: return 0;
    case TEvidenceNode::Group: return node.Index + EvidenceGroup(node.Index).First + 1;
    default: return node.Index + EvidenceGroupOf(node.Index) + 2;
  }
}

std::vector<int> EvidenceItemsUnder(TEvidenceNode node) {
  std::vector<int> items;
  // The range for the root, every item; both ends are inclusive.
  int first = 0, last = kEvidenceItemCount - 1;
  if (node.NodeKind == TEvidenceNode::Group) {
    first = EvidenceGroup(node.Index).First;
    last = EvidenceGroup(node.Index).Last;
  } else if (node.NodeKind == TEvidenceNode::Item) {
    first = last = node.Index;
  }
  for (int i = first; i <= last; ++i) items.push_back(i);
  return items;
}

// The colour follows the scan's position. With CategoryIndex 3, category 5 is silver, category 3
// is blue, and category 2 is red or green depending on whether it found anything.
TCountCell RegistryCountCell(const TRegScanTask& task, int category, TPageState state) {
  const tAG_ScanRegData& c = *task.RegScanNodeArr[static_cast<size_t>(category)];
  if (category > task.CategoryIndex) return Cell(state, c.Ticked ? L"0" : L"-", kCountSilver);
  const int found = static_cast<int>(c.Found.size());
  const uint32_t colour = category == task.CategoryIndex ? kCountBlue : found > 0 ? kCountRed : kCountGreen;
  return Cell(state, IntToStr(found), colour);
}

TCountCell JunkCountCell(const TJunkScanTask& task, int category, TPageState state) {
  const tAG_ScanJunkData& c = *task.JunkScanNodeArr[static_cast<size_t>(category)];
  const int found = static_cast<int>(c.Found.size());
  return Cell(state, c.Ticked ? IntToStr(found) : L"-", found > 0 ? kCountRed : kCountGreen);
}

// Sums the ticked items below the node. The separate flag tells "ticked but nothing found" (0)
// from "nothing ticked" (a dash), which a sum of 0 alone could not.
TCountCell EvidenceCountCell(const TEvidenceScanTask& task, TEvidenceNode node, TPageState state) {
  int64_t sum = 0;
  bool anyTicked = false;
  for (int i : EvidenceItemsUnder(node)) {
    const tAG_EvdcData& item = *task.HistNodeArr[static_cast<size_t>(i)];
    if (!item.Ticked) continue;
    anyTicked = true;
    sum += static_cast<int64_t>(item.Found.size());
  }
  // A group or the root with none of its items ticked is marked like an
  // unticked item.
  return Cell(state, anyTicked ? IntToStr(sum) : L"-", sum > 0 ? kCountRed : kCountGreen);
}

std::vector<TResultRow> RegistryResultRows(const TRegScanTask& task, int category) {
  std::vector<TResultRow> rows;
  for (const auto& e : task.RegScanNodeArr[static_cast<size_t>(category)]->Found)
    rows.push_back({e.get(), e->KeyPath, e->ValueName, e->Ticked});
  return rows;
}

namespace {

// A folder the scope rule refused: a row of its own, nothing to tick.
void AddSkippedRows(std::vector<TResultRow>& rows, const std::vector<TSkippedScope>& skipped) {
  // The null entry is what makes SetResultRowTicked leave such a row alone.
  for (const TSkippedScope& s : skipped) rows.push_back({nullptr, L"Skipped: " + s.Reason, s.Folder, false});
}

}  // namespace

std::vector<TResultRow> JunkResultRows(const TJunkScanTask& task, int category) {
  std::vector<TResultRow> rows;
  const tAG_ScanJunkData& c = *task.JunkScanNodeArr[static_cast<size_t>(category)];
  for (const auto& e : c.Found) rows.push_back({e.get(), e->Name, e->Folder, e->Ticked});
  AddSkippedRows(rows, c.Skipped);
  return rows;
}

std::vector<TResultRow> EvidenceResultRows(const TEvidenceScanTask& task, TEvidenceNode node) {
  std::vector<TResultRow> rows;
  for (int i : EvidenceItemsUnder(node)) {
    const tAG_EvdcData& item = *task.HistNodeArr[static_cast<size_t>(i)];
    for (const auto& e : item.Found) rows.push_back({e.get(), e->Detail, e->Subject, e->Ticked});
    AddSkippedRows(rows, item.Skipped);
  }
  return rows;
}

// The entry pointer has lost its type, so `page` must be the page whose function built the row;
// another page would cast it to the wrong type. The entry must also still exist in the task.
void SetResultRowTicked(int page, const TResultRow& row, bool ticked) {
  if (!row.Entry) return;
  switch (page) {
    case kCleanerPageRegistry: static_cast<tAG_KeyData*>(row.Entry)->Ticked = ticked; break;
    case kCleanerPageEvidence: static_cast<tAG_SubData*>(row.Entry)->Ticked = ticked; break;
    case kCleanerPageJunk: static_cast<tAG_FileRec*>(row.Entry)->Ticked = ticked; break;
    default: break;
  }
}

}  // namespace tools
