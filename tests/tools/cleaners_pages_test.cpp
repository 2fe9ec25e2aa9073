// The cleaners window's logic apart from drawing: the page states and what
// the controls show in each, scans and cleans that leave the page right
// when the task throws, the scan-task table, the count column, the
// evidence tree and the confirmation text.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/tools/cleaners_test_util.h"
#include "tools/cleaners/cleaner_pages.h"
#include "tools/cleaners/one_key_clean.h"
using namespace base;
using namespace shell;

using namespace tools;

namespace {

using S = TPageState;

// Brings a page to `state` the way the window does.
TCleanerPageMachine PageIn(S state) {
  // The page is driven through its own transitions instead of having its state set, so the rows in
  // StateTable that start past Idle rest on BeginScan, EndScan and BeginClean working. A default
  // page counts as Idle; the ASSERT_EQ on State in the loop below catches a start that was not
  // reached.
  TCleanerPageMachine page;
  if (state == S::Idle) return page;
  page.BeginScan();
  if (state == S::Scanning) return page;
  // Cleaning can be entered only by way of ScanDone, since the table refuses Clean from Idle and
  // from Scanning. A request for ScanDone therefore ends here, and one for Cleaning takes one more
  // step.
  page.EndScan();
  if (state == S::Cleaning) page.BeginClean();
  return page;
}

// A row starts a fresh page, fires one event and checks both the return value and the state
// afterwards. A refused event must leave the state as it was: Clean during Scanning returns false
// and the page is still Scanning.
TEST(CleanerPages, StateTable) {
  // Unscoped, so the failure messages can stream r.event as a number, while the state needs a
  // static_cast.
  enum Event { Scan, EndScan, Clean, EndClean, Rescan };
  const struct {
    S from;
    Event event;
    bool accepted;
    S to;
  } rows[] = {
      {S::Idle, Scan, true, S::Scanning},       {S::Idle, EndScan, false, S::Idle},
      {S::Idle, Clean, false, S::Idle},         {S::Idle, Rescan, false, S::Idle},
      {S::Scanning, Scan, false, S::Scanning},  {S::Scanning, EndScan, true, S::ScanDone},
      {S::Scanning, Clean, false, S::Scanning}, {S::ScanDone, Clean, true, S::Cleaning},
      {S::ScanDone, Rescan, true, S::Idle},     {S::ScanDone, Scan, false, S::ScanDone},
      {S::Cleaning, EndClean, true, S::Idle},   {S::Cleaning, Rescan, false, S::Cleaning},
      {S::Cleaning, Scan, false, S::Cleaning},
  };
  for (const auto& r : rows) {
    TCleanerPageMachine page = PageIn(r.from);
    // An assertion rather than an expectation: from a wrong start the event's result would say
    // nothing about the row.
    ASSERT_EQ(page.State(), r.from);
    bool accepted = false;
    switch (r.event) {
      case Scan: accepted = page.BeginScan(); break;
      case EndScan: accepted = page.EndScan(); break;
      case Clean: accepted = page.BeginClean(); break;
      case EndClean: accepted = page.EndClean(); break;
      case Rescan: accepted = page.Rescan(); break;
    }
    EXPECT_EQ(accepted, r.accepted) << static_cast<int>(r.from) << " event " << r.event;
    EXPECT_EQ(page.State(), r.to) << static_cast<int>(r.from) << " event " << r.event;
  }

  // What the controls show: caption, Rescan, Return, page switching,
  // gauge, delete panel, count column, status line; and the close rule.
  const struct {
    S state;
    const wchar_t* caption;
    TButtonAction action;
    // The rows fill these by position, so a field added or moved here shifts the meaning of the
    // values in all four rows. Idle's first three, "false, true, true", read as Rescan off, Return
    // on and page switching on.
    bool rescan, back, pages, gauge, panel, counts, busy;
    const wchar_t* message;
  } views[] = {
      {S::Idle, L"Scan Now", TButtonAction::ScanNow, false, true, true, false, false, false, false, kClickScanNow},
      {S::Scanning, L"Stop", TButtonAction::Stop, false, false, false, true, false, true, true, kClickScanNow},
      {S::ScanDone, L"Clean", TButtonAction::Clean, true, true, true, false, false, true, false, kClickClean},
      {S::Cleaning, L"Clean", TButtonAction::Clean, false, false, false, false, true, true, true, kClickClean},
  };
  for (const auto& v : views) {
    TCleanerPageMachine page = PageIn(v.state);
    const TPageControls c = page.Controls();
    SCOPED_TRACE(static_cast<int>(v.state));
    EXPECT_EQ(c.ButtonCaption, v.caption);
    EXPECT_EQ(page.ButtonAction(), v.action);
    EXPECT_EQ(c.RescanEnabled, v.rescan);
    EXPECT_EQ(c.ReturnEnabled, v.back);
    EXPECT_EQ(c.PagesEnabled, v.pages);
    EXPECT_EQ(c.GaugeVisible, v.gauge);
    EXPECT_EQ(c.DeletePanelVisible, v.panel);
    EXPECT_EQ(c.CountColumnShown, v.counts);
    EXPECT_EQ(c.ScanningMsg, v.message);
    // A scan can be stopped from the main button, so it stays enabled while Scanning. During a
    // clean it keeps the caption "Clean" but takes no press.
    EXPECT_EQ(c.ButtonEnabled, v.state != S::Cleaning);
    EXPECT_EQ(page.Busy(), v.busy);
    // The page under test stands between two fresh ones, so one busy page is enough to hold the
    // window open even when the others are idle. Finished results do not hold it: ScanDone may
    // close.
    EXPECT_EQ(CleanerWindowMayClose({TCleanerPageMachine(), page, TCleanerPageMachine()}), !v.busy);
  }
}

// With false passed to the constructor the page has no task behind it. The scan that StateTable
// accepts from Idle is refused here, and the page neither leaves Idle nor blocks closing.
TEST(CleanerPages, APageWithoutItsTaskOffersNothing) {
  TCleanerPageMachine page(false);
  EXPECT_FALSE(page.BeginScan());
  EXPECT_EQ(page.State(), S::Idle);
  const TPageControls c = page.Controls();
  EXPECT_FALSE(c.ButtonEnabled);
  EXPECT_FALSE(c.TreeEnabled);
  EXPECT_TRUE(CleanerWindowMayClose({page}));
}

// A task whose scan or clean throws half way.
class ThrowingTask : public TCleanerTask {
 public:
  ThrowingTask(TScanTaskHost& host, TCleanerSeams seams) : TCleanerTask(host, 0, seams) {}
  // The base class starts the scan and one find is counted before the throw, so the exception
  // arrives with the task already under way. Clearing throwInScan lets the same object finish a
  // later scan.
  void StartScan(TProgressProc onProgress) override {
    TBasicScanTask::StartScan(std::move(onProgress));
    ++FoundCount;
    if (throwInScan) throw std::runtime_error("scan failed");
  }
  void StartClean(TProgressProc, int) override { throw std::runtime_error("clean failed"); }
  // A fixed 3, which the test below expects to see again as progress.Total.
  int CheckedCount() override { return 3; }
  int CategoryCount() const override { return 2; }
  std::wstring CategoryName(int) const override { return L"c"; }
  bool CategoryTicked(int i) const override { return ticks[static_cast<size_t>(i)]; }
  void SetCategoryTicked(int i, bool t) override { ticks[static_cast<size_t>(i)] = t; }
  int CategoryFoundCount(int) const override { return 0; }
  int64_t CheckedSize() override { return 0; }
  bool throwInScan = true;
  // One flag for each of the two categories CategoryCount reports; the accessors index it without
  // a check. Both start false so that a tick passed in through RunPageScan shows.
  std::vector<bool> ticks = {false, false};
};

TEST(CleanerPages, AScanOrCleanThatThrowsStillEndsThePageRight) {
  CleanerFixture fx;
  FakeHost host;
  ThrowingTask task(host, fx.Seams());
  TCleanerPageMachine page;
  EXPECT_THROW(RunPageScan(page, task, {false, true}, nullptr), std::runtime_error);
  // The exception reaches the caller, yet the page has moved on to ScanDone. Left in Scanning, it
  // would stay busy and keep the window from closing.
  EXPECT_EQ(page.State(), S::ScanDone);
  EXPECT_EQ(task.ticks, (std::vector<bool>{false, true})) << "the tree's ticks reach the task first";
  TCleanProgress progress;
  // This relies on the failed scan above having left the page in ScanDone, the state a clean
  // starts from. The failed clean must then end in Idle, as a finished one does.
  EXPECT_THROW(RunPageClean(page, task, progress, nullptr), std::runtime_error);
  EXPECT_EQ(page.State(), S::Idle);
  // StartClean throws at once, so the 3 can only have been taken from CheckedCount before the task
  // was started.
  EXPECT_EQ(progress.Total, 3);
  // A scan that finds nothing still ends with the results shown.
  task.throwInScan = false;
  RunPageScan(page, task, {}, nullptr);
  EXPECT_EQ(page.State(), S::ScanDone);
  EXPECT_EQ(page.Controls().ButtonCaption, L"Clean");
}

TEST(CleanerPages, CleanNoticesPassAbortAndMoveTheGauge) {
  CleanerFixture fx;
  FakeHost host;
  ThrowingTask task(host, fx.Seams());
  TCleanProgress progress;
  progress.Total = 4;
  // The position returned covers the items before this notice: with a total of 4 on a gauge of
  // 100, the first three notices give 0, 25 and 50.
  EXPECT_EQ(progress.Notice(task, 100), 0);
  EXPECT_EQ(progress.Notice(task, 100), 25);
  EXPECT_FALSE(task.StopRequested);
  // Setting Abort does nothing to the task by itself. The next Notice passes it on as a stop
  // request, which is why StopRequested is checked on both sides of that call.
  progress.Abort = true;
  EXPECT_EQ(progress.Notice(task, 100), 50);
  EXPECT_TRUE(task.StopRequested);
  // A count past the total is held at the gauge's end, and a total of 0 gives 0 instead of a
  // division by zero. One of three comes out as the whole number 33.
  EXPECT_EQ(GaugePosition(7, 4, 100), 100);
  EXPECT_EQ(GaugePosition(1, 0, 100), 0);
  EXPECT_EQ(GaugePosition(1, 3, 100), 33);
}

TEST(CleanerPages, TaskTableMakesEachPagesTaskAndSurvivesAThrowingConstructor) {
  CleanerFixture fx;
  FakeHost host;
  AOneKeyScanType slots;
  // The third argument is the index of the last page, not a count, and must yield one slot for
  // each of the three pages.
  CreateOneKeyTasks(7, slots, kCleanerPageCount - 1, host, fx.Seams());
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_NE(dynamic_cast<TRegScanTask*>(SlotTask(slots, kCleanerPageRegistry)), nullptr);
  EXPECT_NE(dynamic_cast<TEvidenceScanTask*>(SlotTask(slots, kCleanerPageEvidence)), nullptr);
  EXPECT_NE(dynamic_cast<TJunkScanTask*>(SlotTask(slots, kCleanerPageJunk)), nullptr);
  EXPECT_EQ(SlotTask(slots, kCleanerPageJunk)->OwnerHandle, 7u);
  // An index past the last slot gives null, so callers can ask for any page and test the result.
  EXPECT_EQ(SlotTask(slots, 3), nullptr);

  std::vector<TCleanerTaskFactory> table = OneKeyTaskTable();
  // One factory of the real table is replaced, so the pages on both sides of it are still built by
  // their real factories.
  table[kCleanerPageEvidence] = [](TScanTaskHost&, uintptr_t, TCleanerSeams) -> std::unique_ptr<TCleanerTask> {
    throw std::runtime_error("no memory");
  };
  // The slots still hold the first set of tasks. The call must replace them, leaving three and not
  // six, keep the exception to itself, and go on to the page after the one that failed, whose slot
  // stays null.
  CreateOneKeyTasks(7, slots, kCleanerPageCount - 1, host, fx.Seams(), table);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_NE(SlotTask(slots, kCleanerPageRegistry), nullptr);
  EXPECT_EQ(SlotTask(slots, kCleanerPageEvidence), nullptr);
  EXPECT_NE(SlotTask(slots, kCleanerPageJunk), nullptr);
  FreeOneKeyTasks(slots);
  EXPECT_TRUE(slots.empty());
}

TEST(CleanerPages, InitialTicksLeaveOnlyFavoritesAndSendToUnticked) {
  EXPECT_EQ(InitialCategoryTicks(kCleanerPageRegistry), std::vector<bool>(17, true));
  EXPECT_EQ(InitialCategoryTicks(kCleanerPageJunk), std::vector<bool>(12, true));
  const std::vector<bool> evidence = InitialCategoryTicks(kCleanerPageEvidence);
  ASSERT_EQ(evidence.size(), 50u);
  // Fifty items, of which numbers 3 and 26 start unticked; the item's name is printed on failure,
  // because the number alone says little.
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(evidence[static_cast<size_t>(i)], i != 3 && i != 26) << WideToUtf8(EvidenceItemName(i));
}

TEST(CleanerPages, CountColumnMarksWhatWasNotScanned) {
  CleanerFixture fx;
  FakeHost host;
  TRegScanTask reg(host, 0, fx.Seams());
  for (int i = 0; i < kRegCategoryCount; ++i) reg.SetCategoryTicked(i, i == kRegSharedDlls || i == kRegAppPaths);
  reg.StartScan(nullptr);
  // Planted after the scan has ended, so the "1" expected for this category below is this entry
  // and nothing the scan found.
  reg.AddInvalidKey(*reg.RegScanNodeArr[kRegSharedDlls], L"k", L"v", 1);
  // The index stays on the last category scanned once the scan is over. The cells below depend on
  // it: it decides which one is blue and whether an unticked one shows "0" or "-".
  ASSERT_EQ(reg.CategoryIndex, kRegAppPaths);
  const struct {
    int category;
    const wchar_t* text;
    uint32_t colour;
  } cells[] = {
      {kRegActiveX, L"0", kCountGreen},           // unticked, before the last scanned
      {kRegSharedDlls, L"1", kCountRed},          // found something
      {kRegAppPaths, L"0", kCountBlue},           // the category scanned last
      {kRegInvalidSoftware, L"-", kCountSilver},  // unticked, after it
  };
  for (const auto& c : cells) {
    const TCountCell cell = RegistryCountCell(reg, c.category, S::ScanDone);
    EXPECT_TRUE(cell.Shown);
    EXPECT_EQ(cell.Text, c.text) << c.category;
    EXPECT_EQ(cell.Colour, c.colour) << c.category;
  }
  // While an earlier category scans, a later ticked one shows a grey 0.
  reg.CategoryIndex = kRegSharedDlls;
  EXPECT_EQ(RegistryCountCell(reg, kRegAppPaths, S::Scanning).Text, L"0");
  // The same silver as an unscanned category's "-", so only the text tells a category still to
  // come from one left out.
  EXPECT_EQ(RegistryCountCell(reg, kRegAppPaths, S::Scanning).Colour, kCountSilver);
  EXPECT_FALSE(RegistryCountCell(reg, kRegAppPaths, S::Idle).Shown);

  TEvidenceScanTask evidence(host, 0, fx.Seams());
  // Items 1 and 2 both belong to group 0. The root therefore adds up 1 + 1 = 2 and group 0 shows
  // red, while group 1, with nothing ticked, shows "-".
  for (int i = 0; i < kEvidenceItemCount; ++i) evidence.SetCategoryTicked(i, i == 1 || i == 2);
  evidence.AddEvidence(*evidence.HistNodeArr[1], L"a", L"b", 1);
  evidence.AddEvidence(*evidence.HistNodeArr[2], L"c", L"d", 1);
  EXPECT_EQ(EvidenceCountCell(evidence, {TEvidenceNode::Root, 0}, S::ScanDone).Text, L"2");
  EXPECT_EQ(EvidenceCountCell(evidence, {TEvidenceNode::Group, 0}, S::ScanDone).Colour, kCountRed);
  EXPECT_EQ(EvidenceCountCell(evidence, {TEvidenceNode::Group, 1}, S::ScanDone).Text, L"-");
  EXPECT_EQ(EvidenceCountCell(evidence, {TEvidenceNode::Item, 3}, S::ScanDone).Text, L"-");
  EXPECT_EQ(EvidenceCountCell(evidence, {TEvidenceNode::Item, 2}, S::ScanDone).Text, L"1");
  EXPECT_EQ(EvidenceResultRows(evidence, {TEvidenceNode::Group, 0}).size(), 2u);

  TJunkScanTask junk(host, 0, fx.Seams());
  junk.SetCategoryTicked(kJunkLogFiles, true);
  // The junk task was not scanned at all; with the state given as ScanDone, a ticked category
  // without finds is green and an unticked one shows "-".
  EXPECT_EQ(JunkCountCell(junk, kJunkLogFiles, S::ScanDone).Colour, kCountGreen);
  EXPECT_EQ(JunkCountCell(junk, kJunkPrefetch, S::ScanDone).Text, L"-");
}

TEST(CleanerPages, AResultRowsTickReachesItsOwnEntryOnEveryPage) {
  CleanerFixture fx;
  FakeHost host;
  TRegScanTask reg(host, 0, fx.Seams());
  reg.AddInvalidKey(*reg.RegScanNodeArr[kRegSharedDlls], L"k", L"v", 1);
  reg.AddInvalidKey(*reg.RegScanNodeArr[kRegSharedDlls], L"k", L"w", 1);
  TEvidenceScanTask evidence(host, 0, fx.Seams());
  evidence.AddEvidence(*evidence.HistNodeArr[1], L"a", L"b", 1);
  // The two entries lie in different items, so the group's second row is the first entry of item
  // 2. A tick applied by row number within one item would miss it.
  evidence.AddEvidence(*evidence.HistNodeArr[2], L"c", L"d", 1);
  TJunkScanTask junk(host, 0, fx.Seams());
  junk.AddJunkFile(*junk.JunkScanNodeArr[kJunkLogFiles], L"C:\\x\\", L"a.log", 1);
  junk.AddJunkFile(*junk.JunkScanNodeArr[kJunkLogFiles], L"C:\\x\\", L"b.log", 1);
  const struct {
    int page;
    TCleanerTask& task;
    std::vector<TResultRow> rows;
  } pages[] = {
      {kCleanerPageRegistry, reg, RegistryResultRows(reg, kRegSharedDlls)},
      {kCleanerPageEvidence, evidence, EvidenceResultRows(evidence, {TEvidenceNode::Group, 0})},
      {kCleanerPageJunk, junk, JunkResultRows(junk, kJunkLogFiles)},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.task.CheckedCount(), 2);
    // The rows are const here: the change goes through the row to the task's own entry, which is
    // why CheckedCount on the task drops from 2 to 1 and comes back when the row is ticked again.
    SetResultRowTicked(p.page, p.rows[1], false);
    EXPECT_EQ(p.task.CheckedCount(), 1);
    EXPECT_TRUE(p.rows[0].Ticked);
    SetResultRowTicked(p.page, p.rows[1], true);
    EXPECT_EQ(p.task.CheckedCount(), 2);
  }
}

TEST(CleanerPages, EvidenceTreeImagesRunInTreeOrder) {
  // Root, then each group followed by its items: the images count up by one.
  std::vector<int> images{EvidenceNodeImage({TEvidenceNode::Root, 0})};
  // The first item not yet covered. Comparing it with each group's First shows that the groups
  // follow one another without gap or overlap, and the check after the loop that the last group
  // ends at the last item.
  int nextItem = 0;
  for (int g = 0; g < kEvidenceGroupCount; ++g) {
    images.push_back(EvidenceNodeImage({TEvidenceNode::Group, g}));
    EXPECT_EQ(EvidenceGroup(g).First, nextItem);
    for (int i : EvidenceItemsUnder({TEvidenceNode::Group, g})) {
      EXPECT_EQ(EvidenceGroupOf(i), g);
      images.push_back(EvidenceNodeImage({TEvidenceNode::Item, i}));
      nextItem = i + 1;
    }
  }
  EXPECT_EQ(nextItem, kEvidenceItemCount);
  for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i], static_cast<int>(i));
  EXPECT_EQ(EvidenceNodeText({TEvidenceNode::Group, 2}), L"Winows System");
}

TEST(CleanerPages, TheConfirmationNamesThePageTheCountsAndBothSizes) {
  CleanerFixture fx;
  FakeHost host;
  TJunkScanTask junk(host, 0, fx.Seams());
  auto& cat = *junk.JunkScanNodeArr[kJunkLogFiles];
  junk.AddJunkFile(cat, L"C:\\x\\", L"a.log", 2048);
  junk.AddJunkFile(cat, L"C:\\x\\", L"b.log", 1024);
  // Unticks b.log, the entry added last. Found stays 2 with 2048 + 1024 = 3072 bytes, or 3 KB,
  // while the selection falls to one item of 2048 bytes, or 2 KB.
  cat.Found.back()->Ticked = false;
  EXPECT_EQ(CleanConfirmText(kCleanerPageJunk, junk),
            L"Sure you want to remove all files scanned by Junk Files Cleaner?\r\n\r\nItem(s) found: 2\r\n\r\n"
            L"Item(s) selected for removal: 1\r\n\r\nTotal Size: 3 KB (selected: 2 KB)");
}

}  // namespace
