// The System Cleaners window driven by real mouse input under Xvfb (on a
// desktop of the test's own), on the junk page against the sandbox's own
// files: the temporary folder points into a
// scratch folder seeded with junk, a closing asked for while the scan runs
// is refused, a category's box after the scan ticks or unticks every row
// listed, and Clean with Ok removes exactly the rows left ticked. The
// window's picture is kept in screenshots/ and its frame checked there.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "base/text.h"
#include "framework/splitter.h"
#include "framework/std_controls.h"
#include "testkit/box_answers.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "tools/cleaners/evidence_scan_task.h"
#include "tools/cleaners/forms/system_cleaner_frm.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/reg_scan_task.h"
#include "treeview/win/string_tree_list.h"
#include "ui/flat_button.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/png_picture.h"
#include "ui/skinned_page_control.h"
using namespace ui;
using namespace treeview;

using namespace tools;

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Selects a node of a tree by a click on its text, as real input.
void ClickNode(TStringTreeList& tree, PTreeNode node) {
  const RECT r = tree.GetNodeDisplayRect(node, 0, true);
  EXPECT_EQ(testkit::ClickClientPoint(tree.Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2), "");
}

std::wstring SaveShot(const testkit::Pixels& pixels, const std::wstring& name) {
  const std::wstring folder = testkit::BinFolder() + L"..\\screenshots";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring path = folder + L"\\" + name + L".bmp";
  return testkit::SaveBmp(pixels, path) ? path : std::wstring();
}

// Sends WM_CLOSE to the window once, from inside the scan (a timer the
// scan's own pumping dispatches), and notes whether the window stayed.
struct CloseDuringScan {
  static inline Tfrm_SystemCleaner* window = nullptr;
  static inline bool tried = false;
  static inline bool stayed = false;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (tried || !window || window->Page(kCleanerPageJunk).State() != TPageState::Scanning) return;
    tried = true;
    ::KillTimer(nullptr, id);
    ::SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    stayed = ::IsWindowVisible(window->Handle()) != FALSE;
  }
};

// The pictures the build drew for the window are the ones it shows: the
// title strip's left and right pictures with each row's gradient between
// them, the tab icons and a category icon beside its name.
void ExpectTheBuildsPictures(Tfrm_SystemCleaner& window, const testkit::Pixels& shot) {
  const std::wstring folder = CleanerPictureFolder();
  TPngPicture left, right;
  ASSERT_NO_THROW(left.LoadFromFile(folder + L"StripLeft.png"));
  ASSERT_NO_THROW(right.LoadFromFile(folder + L"StripRight.png"));
  const RECT strip = window.img_RightLight->BoundsRect();  // the strip sits at (1, 1) inside the frame
  const int width = strip.right - strip.left, height = strip.bottom - strip.top;
  TBitmap expected(width, height);
  left.Draw(expected.Canvas(), RECT{0, 0, left.Width(), height});
  right.Draw(expected.Canvas(), RECT{width - right.Width(), 0, width, height});
  ::GdiFlush();
  auto want = [&](int x, int y) {
    const uint8_t* p = expected.ScanLine(y) + x * 3;
    return RGB(p[2], p[1], p[0]);
  };
  auto closeTo = [](COLORREF a, COLORREF b, int by) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= by && std::abs(GetGValue(a) - GetGValue(b)) <= by &&
           std::abs(GetBValue(a) - GetBValue(b)) <= by;
  };
  // Places the title and the window's buttons do not cover.
  for (const POINT p : {POINT{4, 60}, POINT{300, 3}, POINT{width - 100, 50}, POINT{width - 5, 60}})
    EXPECT_EQ(shot.At(strip.left + p.x, strip.top + p.y), want(p.x, p.y)) << p.x << "," << p.y;
  // Half way along the gap: half way between the two edge pixels.
  const int gapFrom = left.Width(), gapTo = width - right.Width();
  for (const int y : {2, height / 2, height - 2}) {
    const COLORREF a = want(gapFrom - 1, y), b = want(gapTo, y);
    const COLORREF mid =
        RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
    EXPECT_TRUE(closeTo(shot.At(strip.left + (gapFrom + gapTo) / 2, strip.top + y), mid, 3)) << "row " << y;
  }

  // One icon per tab; the trees' icons cover the evidence tree's largest
  // image number.
  ASSERT_NE(window.pgctrl_SysCleaners->Images, nullptr);
  EXPECT_EQ(window.pgctrl_SysCleaners->Images->Count(), kCleanerPageCount);
  ASSERT_NE(window.tls_JunkfileScan->Images(), nullptr);
  EXPECT_GT(window.tls_JunkfileScan->Images()->Count(),
            EvidenceNodeImage(TEvidenceNode{TEvidenceNode::Item, kEvidenceItemCount - 1}));
  // A category's icon is painted in its row, before its name: coloured
  // pixels where the lines, the check box and the white row have none.
  TStringTreeList& tree = window.Tree(kCleanerPageJunk);
  const RECT row = tree.GetNodeDisplayRect(window.CategoryNode(kCleanerPageJunk, 0), 0, false);
  POINT origin{0, 0};
  ::MapWindowPoints(tree.Handle(), window.Handle(), &origin, 1);
  int coloured = 0;
  for (int y = row.top; y < row.bottom; ++y)
    for (int x = 0; x < 90; ++x) {
      const COLORREF c = shot.At(origin.x + x, origin.y + y);
      const int hi = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
      const int lo = std::min({GetRValue(c), GetGValue(c), GetBValue(c)});
      if (hi - lo > 60) ++coloured;
    }
  EXPECT_GT(coloured, 40) << "no icon in the category's row";
}
}  // namespace

TEST(CleanersWindow, JunkScanRefusesToCloseThenCleansOnlyTheRowsLeftTicked) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring temp = dir / L"Temp";
  ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((temp + L"\\sub").c_str(), nullptr));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", temp.c_str()));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TEMP", temp.c_str()));
  testkit::WriteFileBytes(temp + L"\\tw-junk-one.tmp", std::string(3000, 'j'));
  testkit::WriteFileBytes(temp + L"\\sub\\tw-junk-two.dat", "junk");
  testkit::WriteFileBytes(temp + L"\\tw-keep.tmp", "unticked by the user");
  const std::set<std::wstring> removable = {L"tw-junk-one.tmp", L"tw-junk-two.dat"};

  auto* window = new Tfrm_SystemCleaner();
  EXPECT_EQ(frm_SystemCleaner, window);
  window->Show();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(window->Handle()) != FALSE; }));
  EXPECT_EQ(window->btn_StartScan->Caption(), L"Scan Now");

  const RECT tab = window->pgctrl_SysCleaners->TabRect(kCleanerPageJunk);
  EXPECT_EQ(testkit::ClickClientPoint(window->pgctrl_SysCleaners->Handle(), (tab.left + tab.right) / 2,
                                      (tab.top + tab.bottom) / 2),
            "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return window->ActivePage() == kCleanerPageJunk; }));
  EXPECT_EQ(window->lb_ScanStatus->Caption(), CleanerPageHint(kCleanerPageJunk));

  // Only the temporary files and the log files (a walk of the whole drive,
  // long enough to be interrupted) stay ticked.
  TStringTreeList& tree = window->Tree(kCleanerPageJunk);
  for (int i = 0; i < kJunkCategoryCount; ++i)
    if (i != kJunkWindowsTemp && i != kJunkLogFiles)
      tree.SetNodeCheckState(window->CategoryNode(kCleanerPageJunk, i), csUncheckedNormal);
  TCleanerTask& task = *window->Task(kCleanerPageJunk);
  EXPECT_FALSE(task.CategoryTicked(kJunkPrefetch)) << "the tree's box reaches the task before a scan";

  CloseDuringScan::window = window;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, &CloseDuringScan::Tick);
  EXPECT_EQ(testkit::ClickControl(window->btn_StartScan->Handle()), "");
  const bool scanned =
      testkit::PumpUntil([&] { return window->Page(kCleanerPageJunk).State() == TPageState::ScanDone; }, 60000);
  ::KillTimer(nullptr, timer);
  ASSERT_TRUE(scanned) << "state " << static_cast<int>(window->Page(kCleanerPageJunk).State());
  EXPECT_TRUE(CloseDuringScan::tried) << "the scan never let a message through";
  EXPECT_TRUE(CloseDuringScan::stayed) << "the window closed while scanning";
  EXPECT_EQ(window->btn_StartScan->Caption(), L"Clean");
  EXPECT_TRUE(window->lb_Rescan->Enabled());
  EXPECT_EQ(task.CategoryFoundCount(kJunkPrefetch), 0) << "an unticked category was scanned";

  // The window's own painting, not the screen another test's window may
  // cover.
  const testkit::Pixels pixels = testkit::PrintedPixels(window->Handle());
  EXPECT_FALSE(SaveShot(pixels, L"CleanersWindow").empty());
  EXPECT_EQ(pixels.At(0, 0), RGB(74, 74, 74)) << "the grey frame";
  EXPECT_EQ(pixels.At(pixels.width - 1, pixels.height / 2), RGB(74, 74, 74));
  ExpectTheBuildsPictures(*window, pixels);

  // Log files the drive holds are shown and all unticked by their box.
  TStringTreeList& results = *window->tls_ScanResult;
  if (task.CategoryFoundCount(kJunkLogFiles) > 0) {
    PTreeNode logs = window->CategoryNode(kCleanerPageJunk, kJunkLogFiles);
    ClickNode(tree, logs);
    ASSERT_TRUE(testkit::PumpUntil(
        [&] { return window->ResultRows().size() == size_t(task.CategoryFoundCount(kJunkLogFiles)); }));
    tree.SetNodeCheckState(logs, csUncheckedNormal);
  }

  // The temporary files: the category's box unticks and ticks every row
  // listed, and the count asked about follows.
  PTreeNode temps = window->CategoryNode(kCleanerPageJunk, kJunkWindowsTemp);
  ClickNode(tree, temps);
  ASSERT_TRUE(testkit::PumpUntil([&] {
    for (const TResultRow& row : window->ResultRows())
      if (row.Column0 == L"tw-keep.tmp") return true;
    return false;
  })) << "the seeded files were not listed";
  EXPECT_TRUE(results.Visible());

  // The splitter stands right above the list; dragged up, it gives the
  // list the height the page's tree gives up.
  TSplitter& splitter = *window->Splitter1;
  ASSERT_TRUE(splitter.Visible());
  EXPECT_EQ(splitter.Parent(), results.Parent());
  EXPECT_EQ(splitter.ResizedControl(), &results);
  {
    const int listHeight = results.Height(), treeHeight = tree.Height();
    const RECT bar = splitter.BoundsRect();
    const int x = (bar.left + bar.right) / 2, y = (bar.top + bar.bottom) / 2;
    HWND sheet = splitter.Parent()->Handle();
    ASSERT_EQ(testkit::ReachProblemAt(sheet, testkit::ClientToScreenPoint(sheet, x, y)), "");
    testkit::MouseDrag(testkit::ClientToScreenPoint(sheet, x, y), testkit::ClientToScreenPoint(sheet, x, y - 50));
    EXPECT_TRUE(testkit::PumpUntil([&] { return results.Height() == listHeight + 50; }));
    EXPECT_EQ(results.Height(), listHeight + 50);
    EXPECT_EQ(tree.Height(), treeHeight - 50);
    EXPECT_EQ(splitter.BoundsRect().bottom, results.Top());
  }
  const int shown = static_cast<int>(window->ResultRows().size());
  const int others = task.CheckedCount() - shown;
  tree.SetNodeCheckState(temps, csUncheckedNormal);
  EXPECT_EQ(task.CheckedCount(), others);
  for (PTreeNode row = results.GetFirstNode(); row; row = results.GetNextSibling(row))
    EXPECT_EQ(results.GetNodeCheckState(row), csUncheckedNormal);
  tree.SetNodeCheckState(temps, csCheckedNormal);
  EXPECT_EQ(task.CheckedCount(), others + shown);

  // Every row but ours is unticked.
  std::set<std::wstring> listed;
  for (PTreeNode row = results.GetFirstNode(); row; row = results.GetNextSibling(row)) {
    const TResultRow& r = window->ResultRows()[*results.GetNodeDataAs<size_t>(row)];
    if (removable.count(r.Column0)) {
      listed.insert(r.Column0);
      EXPECT_EQ(results.GetNodeCheckState(row), csCheckedNormal);
    } else {
      results.SetNodeCheckState(row, csUncheckedNormal);
    }
  }
  EXPECT_EQ(listed, removable);
  EXPECT_EQ(task.CheckedCount(), 2);

  testkit::SkinnedBoxAnswers answers({L"Ok"});
  EXPECT_EQ(testkit::ClickControl(window->btn_StartScan->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return window->Page(kCleanerPageJunk).State() == TPageState::Idle; }, 30000));
  ASSERT_EQ(answers.Count(), 1);
  EXPECT_EQ(answers.problems, "");
  EXPECT_NE(answers.texts.back().find(L"Item(s) selected for removal: 2"), std::wstring::npos);
  EXPECT_FALSE(Exists(temp + L"\\tw-junk-one.tmp"));
  EXPECT_FALSE(Exists(temp + L"\\sub\\tw-junk-two.dat"));
  EXPECT_TRUE(Exists(temp + L"\\tw-keep.tmp")) << "an unticked row was removed";
  EXPECT_EQ(window->btn_StartScan->Caption(), L"Scan Now");
  EXPECT_FALSE(window->pl_DelMsg->Visible());
  // What the clean removed stays listed, and the status line says so.
  EXPECT_TRUE(window->tls_ScanResult->Visible()) << "the clean shows nothing of what it removed";
  std::set<std::wstring> removed;
  for (const TResultRow& row : window->ResultRows()) {
    EXPECT_EQ(row.Column1, L"Removed") << base::WideToUtf8(row.Column0);
    removed.insert(row.Column0);
  }
  EXPECT_EQ(removed, (std::set<std::wstring>{temp + L"\\tw-junk-one.tmp", temp + L"\\sub\\tw-junk-two.dat"}));
  EXPECT_EQ(window->lb_ScanningMsg->Caption(),
            L"Clean finished: 2 item(s) removed, listed below. Click on Scan Now to start a new scan.");
  SaveShot(testkit::PrintedPixels(window->Handle()), L"CleanersWindow_cleaned");

  // Idle now: the window closes, and frees itself through its owner.
  ::SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(window->Handle()));
  delete window;
  EXPECT_EQ(frm_SystemCleaner, nullptr);
}

// The registry page: an application path naming a file that is gone is
// found, and after Clean with Ok the result list shows it removed, the
// status line counts it and names the .reg backup the key went into, and
// the key is gone; every other entry found was unticked and stays.
TEST(CleanersWindow, RegistryCleanShowsWhatItRemoved) {
  testkit::UseOwnDesktop();
  const std::wstring name = L"tw-cleaner-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const std::wstring gone = L"C:\\tw-no-such-folder\\" + name;
  ::RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(gone.c_str()),
                   static_cast<DWORD>((gone.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(k);
  struct Cleanup {
    std::wstring key;
    ~Cleanup() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str()); }
  } cleanup{key};

  testkit::ScratchDir backups;
  auto* window = new Tfrm_SystemCleaner();
  window->BackUpDir = backups.Path();
  window->Show();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(window->Handle()) != FALSE; }));
  const RECT tab = window->pgctrl_SysCleaners->TabRect(kCleanerPageRegistry);
  EXPECT_EQ(testkit::ClickClientPoint(window->pgctrl_SysCleaners->Handle(), (tab.left + tab.right) / 2,
                                      (tab.top + tab.bottom) / 2),
            "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return window->ActivePage() == kCleanerPageRegistry; }));
  TStringTreeList& tree = window->Tree(kCleanerPageRegistry);
  for (int i = 0; i < kRegCategoryCount; ++i)
    tree.SetNodeCheckState(window->CategoryNode(kCleanerPageRegistry, i),
                           i == kRegAppPaths ? csCheckedNormal : csUncheckedNormal);
  EXPECT_EQ(testkit::ClickControl(window->btn_StartScan->Handle()), "");
  ASSERT_TRUE(
      testkit::PumpUntil([&] { return window->Page(kCleanerPageRegistry).State() == TPageState::ScanDone; }, 60000));

  ClickNode(tree, window->CategoryNode(kCleanerPageRegistry, kRegAppPaths));
  TStringTreeList& results = *window->tls_ScanResult;
  ASSERT_TRUE(testkit::PumpUntil([&] {
    for (const TResultRow& row : window->ResultRows())
      if (row.Column0.find(name) != std::wstring::npos) return true;
    return false;
  })) << "the application path was not found";
  int ours = 0;
  for (PTreeNode row = results.GetFirstNode(); row; row = results.GetNextSibling(row)) {
    const TResultRow& r = window->ResultRows()[*results.GetNodeDataAs<size_t>(row)];
    if (r.Column0.find(name) == std::wstring::npos)
      results.SetNodeCheckState(row, csUncheckedNormal);
    else
      ++ours;
  }
  ASSERT_GE(ours, 1);
  ASSERT_EQ(window->Task(kCleanerPageRegistry)->CheckedCount(), ours);

  testkit::SkinnedBoxAnswers answers({L"Ok"});
  EXPECT_EQ(testkit::ClickControl(window->btn_StartScan->Handle()), "");
  ASSERT_TRUE(
      testkit::PumpUntil([&] { return window->Page(kCleanerPageRegistry).State() == TPageState::Idle; }, 30000));
  EXPECT_EQ(answers.problems, "");
  HKEY still = nullptr;
  EXPECT_NE(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &still), ERROR_SUCCESS)
      << "the key stayed: " << base::WideToUtf8(window->lb_ScanningMsg->Caption());
  if (still) ::RegCloseKey(still);
  EXPECT_TRUE(window->tls_ScanResult->Visible()) << "the clean shows nothing of what it removed";
  ASSERT_EQ(window->ResultRows().size(), static_cast<size_t>(ours));
  for (const TResultRow& row : window->ResultRows()) {
    EXPECT_NE(row.Column0.find(name), std::wstring::npos) << base::WideToUtf8(row.Column0);
    EXPECT_EQ(row.Column1, L"Removed") << base::WideToUtf8(row.Column0);
  }
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW((backups / L"Reg Scan\\*.Reg").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << "no backup in the backup tree's Reg Scan folder";
  ::FindClose(find);
  const std::wstring backup = backups / (L"Reg Scan\\" + std::wstring(found.cFileName));
  EXPECT_EQ(window->lb_ScanningMsg->Caption(), L"Clean finished: " + std::to_wstring(ours) +
                                                   L" item(s) removed, listed below. Backed up to " + backup +
                                                   L". Click on Scan Now to start a new scan.");
  const std::string bytes = testkit::ReadFileBytes(backup);
  EXPECT_NE(base::DecodeUtf16LE(bytes).find(L"[HKEY_LOCAL_MACHINE\\" + key + L"]"), std::wstring::npos)
      << "the backup does not hold the key";
  SaveShot(testkit::PrintedPixels(window->Handle()), L"CleanersWindow_registry_cleaned");
  ::SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  delete window;
}
