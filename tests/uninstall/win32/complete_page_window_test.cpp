// The complete-uninstall page under Xvfb on a program installed for the
// test (its folder under Program Files, an Uninstall entry, a Start-menu
// group): its buttons pressed with real input, the wizard, delete settings
// and in-use warning answered through their windows; everything found is removed
// after its backup, a file held open by a running program is reported,
// never lost and named as kept in the summary, the set is recorded in
// BackupRecord.ini. Refusals of core processes reach the user as a box.
// The page's layout: every control inside the page, the bottom buttons
// reached by a click at their centre and by Tab. The result lists' "Goto"
// command on the row its menu was opened on.
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "framework/form.h"
#include "framework/hint_manager.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/box_windows.h"
#include "testkit/goto_targets.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/shot_on_failure.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/scan/ai_scan_task.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;
using namespace uninstall;

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool FindBelow(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    const std::wstring entry = data.cFileName;
    if (entry == L"." || entry == L"..") continue;
    if (_wcsicmp(entry.c_str(), name.c_str()) == 0)
      found = true;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      found = FindBelow(folder + L"\\" + entry, name);
  } while (!found && ::FindNextFileW(find, &data));
  ::FindClose(find);
  return found;
}

// Whether a running program holds the file open (hold_open lets others
// only read it).
bool HeldOpen(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(h);
  return false;
}

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// The page on a form of its own, its backups in the scratch folder.
struct PageOnForm {
  TForm host;
  Tfrm_RorirEzuveruzeri page;
  explicit PageOnForm(const testkit::ScratchDir& dir) {
    page.BackUpDir = dir / L"BackUpDir";
    host.SetBounds(0, 0, 620, 460);
    page.SetParent(&host.Client());
    page.SetAlign(TAlign::alClient);
    host.Show();
    page.Show();
  }
};

void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// A program's folder in Program Files and its entry under the user's
// Uninstall key (made by the case), both gone when it goes.
struct InstalledApp {
  explicit InstalledApp(const std::wstring& name)
      : app(GetSpecialFolder(0x26 /*CSIDL_PROGRAM_FILES*/) + L"\\" + name),
        key(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name) {
    testkit::RemoveTree(app);
    made = ::CreateDirectoryW(app.c_str(), nullptr) != 0;
  }
  ~InstalledApp() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    testkit::RemoveTree(app);
  }
  // Its entry: shown as `name`, uninstalled by `command`, at its folder.
  bool Register(const std::wstring& name, const std::wstring& command) const {
    HKEY k = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
      return false;
    SetString(k, L"DisplayName", name);
    SetString(k, L"UninstallString", command);
    SetString(k, L"InstallLocation", app);
    ::RegCloseKey(k);
    return true;
  }
  InstalledApp(const InstalledApp&) = delete;
  InstalledApp& operator=(const InstalledApp&) = delete;
  std::wstring app, key;
  bool made = false;
};

}  // namespace

TEST(CompleteUninstallPage, RefusesCoreProcessesWithABox) {
  testkit::UseOwnDesktop();
  testkit::BoxWindows boxes;
  Tfrm_RorirEzuveruzeri page;
  const std::wstring explorer = WindowsFolder() + L"\\..\\" + WindowsFolder().substr(3) + L"\\EXPLORER.exe";
  EXPECT_FALSE(page.CheckUninstallTarget(explorer));
  EXPECT_TRUE(page.CurrentTarget.empty());
  EXPECT_FALSE(page.CheckUninstallTarget(L""));
  EXPECT_EQ(boxes.Problems(), "");
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Windows()[0].caption, CurrentProduct.ProductKey);
  EXPECT_EQ(boxes.Windows()[0].text,
            L"It's not recommended that you uninstall this program, select another\nprogram you want to "
            L"uninstall and try again.\n\n" +
                explorer);
}

TEST(CompleteUninstallPage, RemovesAnInstalledProgramWithBackupAndReportsAHeldFile) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring name = L"TwPageApp" + std::to_wstring(::GetCurrentProcessId());
  InstalledApp cleanup(name);
  ASSERT_TRUE(cleanup.made);
  const std::wstring& app = cleanup.app;
  const std::wstring exe = app + L"\\" + name + L".exe";
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), exe.c_str(), FALSE));
  testkit::WriteFileBytes(app + L"\\uninst.exe", "MZ uninstaller");
  testkit::WriteFileBytes(app + L"\\settings.ini", "[Options]\r\nTray=1\r\n");
  testkit::WriteFileBytes(app + L"\\held.dat", "held");
  ASSERT_TRUE(cleanup.Register(name, L"\"" + app + L"\\uninst.exe\""));
  // The program runs and holds one of its files.
  Holder running(exe, app + L"\\held.dat", dir / L"ready", dir / L"release");
  ASSERT_TRUE(running.WaitReady());

  bool allOffered = false, named = false;
  testkit::BoxWindows windows({
      {L"Uninstall Wizard",
       [&](HWND w) {
         // An installed program: every choice is offered.
         allOffered = true;
         for (const wchar_t* choice : {L"btn_ScanBySelf", L"btn_ScanByTU", L"btn_ScanByTUAndSelf"}) {
           HWND b = nullptr;
           RECT r{};
           allOffered = allOffered && testkit::FindControl(w, choice, b, r) && ::IsWindowEnabled(b);
         }
         return testkit::PressControl(w, L"btn_ScanByTU");
       }},
      {L"Confirm File Delete",
       [&](HWND w) {
         HWND owner = nullptr;
         RECT r{};
         named = testkit::FindControl(w, L"Start uninstall program \"HarrowgateSketch Studio\"", owner, r);
         // The defaults: registry and file backup, no archive.
         return testkit::PressControl(w, L"Uninstall");
       }},
      {L"Warning: Files are in use", {L"Continue Anyway"}},
  });
  PageOnForm hosted(dir);
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  TForm& host = hosted.host;
  testkit::ShotOnFailure shot(host.Handle(), L"complete_uninstall_page", testkit::ShotOf::Screen);
  // Named as the programs page names it: by its display name, which the
  // finish line shows in bold.
  ASSERT_TRUE(page.CheckUninstallTarget(app + L"\\uninst.exe", L"HarrowgateSketch Studio"));
  ASSERT_EQ(testkit::ClickControl(page.btn_Uninstall->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.Task().FileItems.size() > 0; }, 30000));
  ASSERT_EQ(page.ntbk_SmartMain->PageIndex(), 1);
  EXPECT_GT(page.Task().RegistryItems.size(), 0u);
  EXPECT_EQ(page.tlv_FileFoundLst->GetRootNodeCount(), page.Task().FileItems.size());
  EXPECT_EQ(page.tlv_RegFoundLst->GetRootNodeCount(), page.Task().RegistryItems.size());
  testkit::KeepWindowShot(host.Handle(), L"complete_uninstall_results");
  {
    // The finish line holds the program's whole name, as it is drawn: bold.
    TFont bold;
    bold.Assign(page.ptb_ResultReport->EffectiveFont());
    bold.SetStyle(static_cast<TFontStyles>(fsBold));
    fw::ClientDC screen(nullptr);
    TCanvas canvas(screen.Get());
    ASSERT_FALSE(page.CurrentTargetName.empty());
    const fw::GdipRect drawn = DrawTextGdiPlus(canvas, bold, RECT{0, -100, 2000, 16}, false, page.CurrentTargetName);
    canvas.SetHandle(nullptr);
    EXPECT_LE(drawn.width, page.ptb_ResultReport->Width() - 40.0f) << "the finish line cuts the name";
    // The line keeps clear of the page's left edge.
    TPanel& line = *page.pl_FinishNotice;
    ASSERT_GT(line.ControlCount(), 0);
    int first = line.Width();
    for (int i = 0; i < line.ControlCount(); ++i) first = std::min(first, line.Controls(i)->Left());
    EXPECT_GE(first, 6) << "the finish line starts at the page's edge";
  }
  // The user unticks the registry row (the Uninstall entry): it stays.
  ASSERT_EQ(page.Task().RegistryItems.size(), 1u);
  ASSERT_EQ(testkit::ClickControl(page.tlv_RegFoundLst->Handle()), "");
  testkit::KeyPress(VK_HOME);
  testkit::KeyPress(VK_SPACE);
  ASSERT_TRUE(testkit::PumpUntil([&] { return !page.RegistryItemTicked(0); }));

  ASSERT_EQ(testkit::ClickControl(page.btn_Uninstall->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.ShowingSummary(); }, 30000));
  testkit::KeepWindowShot(host.Handle(), L"complete_uninstall_summary");
  // The headline keeps clear of the page's left edge.
  EXPECT_GE(page.lb_Summary->ClientToScreen(POINT{0, 0}).x - page.pl_Summary->ClientToScreen(POINT{0, 0}).x, 6);
  // The summary stays until "Go back"; nothing is left to remove.
  EXPECT_EQ(page.ntbk_SmartMain->PageIndex(), 1);
  EXPECT_FALSE(::IsWindowVisible(page.btn_Uninstall->Handle()));
  bool heldKept = false;
  for (const auto& [item, outcome] : page.SummaryRows())
    if (item == app + L"\\held.dat" && outcome == L"kept: in use") heldKept = true;
  EXPECT_TRUE(heldKept) << "the held file is not named as kept";
  bool untickedKept = false;
  for (const auto& [item, outcome] : page.SummaryRows())
    if (item.find(L"Uninstall\\" + name) != std::wstring::npos && outcome == L"kept: not ticked") untickedKept = true;
  EXPECT_TRUE(untickedKept) << "the unticked row is not named as kept";
  EXPECT_NE(page.lb_Summary->Caption().find(L"Backup: "), std::wstring::npos) << WideToUtf8(page.lb_Summary->Caption());
  ASSERT_EQ(testkit::ClickControl(page.btn_Rescan->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.ntbk_SmartMain->PageIndex() == 0; }));
  EXPECT_TRUE(page.CurrentTarget.empty());
  const TRemovalResult& r = page.LastRemoval();
  EXPECT_TRUE(r.Error.empty()) << WideToUtf8(r.Error);
  EXPECT_FALSE(r.BackupBase.empty());
  EXPECT_FALSE(Exists(app + L"\\uninst.exe"));
  EXPECT_FALSE(Exists(app + L"\\settings.ini"));
  EXPECT_TRUE(KeyExists(cleanup.key)) << "an unticked registry row was removed";
  // The held file was reported (below) and stays where its program holds
  // it: its folder is taken apart around it, never moved with it inside
  // (which some file systems would allow).
  EXPECT_EQ(testkit::ReadFileBytes(app + L"\\held.dat"), "held");
  EXPECT_FALSE(FindBelow(page.BackUpDir, L"held.dat")) << "the held file went into the backup";
  EXPECT_TRUE(running.Running());
  // The backups exist and the set is recorded for the restore centre.
  EXPECT_TRUE(Exists(r.BackupBase + L".Info"));
  wchar_t value[16] = {};
  ::GetPrivateProfileStringW(L"Smart Deleted File", (r.BackupBase + L".Info").c_str(), L"", value, 16,
                             (page.BackUpDir + L"\\FileDelBk\\BackupRecord.ini").c_str());
  EXPECT_EQ(std::wstring(value), L"1");

  EXPECT_TRUE(allOffered) << "the wizard did not offer every choice";
  EXPECT_TRUE(named) << "the delete settings do not name the program";
  EXPECT_EQ(windows.Problems(), "");
  EXPECT_EQ(windows.Pending(), 0u) << "a dialog was not shown";
  testkit::WriteFileBytes(dir / L"release", "");
  EXPECT_TRUE(running.WaitEnded());
}

// An uninstaller lying directly in a folder every profile holds (the user's
// Roaming, where a setup put it): the scope rule keeps the folder from being
// taken whole, and the scan's list says so in a row of its own, its reason
// shown, no box to tick and not counted among the files; the removal takes
// the uninstaller alone, and what else the folder holds stays as it was.
TEST(CompleteUninstallPage, AnUninstallerInASharedFolderShowsTheFolderSkippedAndTheRemovalLeavesItWhole) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
  const std::wstring roaming = GetSpecialFolder(0x1A /*CSIDL_APPDATA*/);
  ASSERT_FALSE(roaming.empty());
  const std::wstring uninstaller = roaming + L"\\TwSkipUninst" + pid + L".exe";
  // Canaries beside it: a file of the user's and another program's folder.
  const std::wstring canaryFile = roaming + L"\\TwSkipCanary" + pid + L".txt";
  const std::wstring canaryFolder = roaming + L"\\TwSkipVendor" + pid;
  struct Cleanup {
    std::vector<std::wstring> paths;
    ~Cleanup() {
      for (const std::wstring& p : paths) testkit::RemoveTree(p);
    }
  } cleanup{{uninstaller, canaryFile, canaryFolder}};
  testkit::WriteFileBytes(uninstaller, "MZ uninstaller");
  testkit::WriteFileBytes(canaryFile, "the user's own");
  ASSERT_TRUE(::CreateDirectoryW(canaryFolder.c_str(), nullptr));
  testkit::WriteFileBytes(canaryFolder + L"\\settings.ini", "[Options]\r\nKeep=1\r\n");

  testkit::BoxWindows windows({{L"Uninstall Wizard", {L"btn_ScanByTU"}}, {L"Confirm File Delete", {L"Uninstall"}}});
  PageOnForm hosted(dir);
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  testkit::ShotOnFailure shot(hosted.host.Handle(), L"complete_uninstall_skipped", testkit::ShotOf::Screen);
  ASSERT_TRUE(page.CheckUninstallTarget(uninstaller));
  ASSERT_EQ(testkit::ClickControl(page.btn_Uninstall->Handle()), "");
  TStringTreeList& list = *page.tlv_FileFoundLst;
  ASSERT_TRUE(testkit::PumpUntil([&] { return list.GetRootNodeCount() > 0; }, 30000));
  testkit::KeepWindowShot(hosted.host.Handle(), L"complete_uninstall_skipped_results");

  std::vector<PTreeNode> skipped;
  for (PTreeNode n = list.GetFirstChild(nullptr); n; n = list.GetNextSibling(n)) {
    const std::wstring type = list.GetNodeText(n, 2);
    if (type.starts_with(L"Skipped: ")) skipped.push_back(n);
  }
  ASSERT_EQ(skipped.size(), 1u) << "the folder the uninstaller lies in is not shown skipped";
  PTreeNode row = skipped[0];
  EXPECT_EQ(_wcsicmp(list.GetNodeText(row, 0).c_str(), roaming.c_str()), 0) << WideToUtf8(list.GetNodeText(row, 0));
  const std::wstring why = list.GetNodeText(row, 2);
  EXPECT_NE(why.find(L"never taken whole"), std::wstring::npos) << WideToUtf8(why);
  EXPECT_EQ(list.GetNodeText(row, 1), L"") << "a skipped folder has no size";
  EXPECT_EQ(row->CheckType, ctNone) << "a skipped folder has a box to tick";
  // It heads the list, where the user sees it.
  EXPECT_EQ(row, list.GetFirstChild(nullptr));
  const RECT shown = list.GetNodeDisplayRect(row, 0, false);
  RECT client{};
  ::GetClientRect(list.Handle(), &client);
  EXPECT_TRUE(shown.top >= 0 && shown.bottom <= client.bottom && shown.bottom > shown.top) << "the row is not shown";
  // What the removal takes: the uninstaller alone of the folder, and the
  // count says so.
  EXPECT_EQ(list.GetRootNodeCount(), page.Task().FileItems.size() + 1);
  EXPECT_EQ(list.Header().Columns()[0]->Text(),
            L"Files  -  " + std::to_wstring(page.Task().FileItems.size()) + L" items");
  for (const auto& item : page.Task().FileItems) {
    const std::wstring& path = item->Paths[0];
    EXPECT_TRUE(_wcsicmp(path.c_str(), uninstaller.c_str()) == 0 ||
                _wcsnicmp(path.c_str(), (roaming + L"\\").c_str(), roaming.size() + 1) != 0)
        << "offered for removal: " << WideToUtf8(path);
  }

  ASSERT_EQ(testkit::ClickControl(page.btn_Uninstall->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.ShowingSummary(); }, 30000));
  EXPECT_TRUE(page.LastRemoval().Error.empty()) << WideToUtf8(page.LastRemoval().Error);
  EXPECT_FALSE(Exists(uninstaller)) << "the uninstaller stands for itself and goes";
  EXPECT_EQ(testkit::ReadFileBytes(canaryFile), "the user's own");
  EXPECT_EQ(testkit::ReadFileBytes(canaryFolder + L"\\settings.ini"), "[Options]\r\nKeep=1\r\n");
  for (const auto& [item, outcome] : page.SummaryRows())
    EXPECT_FALSE(_wcsicmp(item.c_str(), roaming.c_str()) == 0) << "the folder itself: " << WideToUtf8(outcome);
  EXPECT_EQ(windows.Problems(), "");
  EXPECT_EQ(windows.Pending(), 0u) << "a dialog was not shown";
}

namespace {

std::wstring NameOfFocus(const Tfrm_RorirEzuveruzeri& page, const std::vector<TWinControl*>& controls) {
  (void)page;
  const HWND focus = ::GetFocus();
  for (TWinControl* c : controls)
    if (c->HandleAllocated() && (c->Handle() == focus || ::IsChild(c->Handle(), focus))) return c->Name();
  return L"?";
}

// The windows below `parent` that are shown, with their screen rectangles.
void VisibleDescendants(HWND parent, std::vector<HWND>& out) {
  for (HWND w = ::GetWindow(parent, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(w)) continue;
    out.push_back(w);
    VisibleDescendants(w, out);
  }
}

}  // namespace

TEST(CompleteUninstallPage, EveryControlLiesInsideThePageAndIsReachedByClickAndTab) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  testkit::BoxWindows windows;
  TForm host;
  Tfrm_RorirEzuveruzeri page;
  // The size the main window gives its pages.
  host.SetClientSize(580, 470);
  page.SetParent(&host.Client());
  page.SetAlign(TAlign::alClient);
  host.Show();
  page.Show();
  testkit::ShotOnFailure shot(host.Handle(), L"complete_uninstall_layout", testkit::ShotOf::Screen);
  RECT pageRect{};
  ::GetWindowRect(page.Handle(), &pageRect);

  const std::vector<TWinControl*> tabbed = {page.btn_UninstPrgrmgrp, page.btn_UninstRunningFile, page.btn_UninstShrtcut,
                                            page.btn_UninstExefile,  page.e_UninstallPath,       page.tlv_RegFoundLst,
                                            page.tlv_FileFoundLst,   page.btn_Restore,           page.btn_Rescan,
                                            page.btn_Uninstall};
  struct PageCase {
    int index;
    std::vector<std::wstring> buttons;   // shown in the bottom bar
    std::vector<std::wstring> tabCycle;  // from the first control Tab reaches
  } cases[] = {
      {0,
       {L"btn_Restore", L"btn_Uninstall"},
       {L"btn_UninstPrgrmgrp", L"btn_UninstRunningFile", L"btn_UninstShrtcut", L"btn_UninstExefile", L"e_UninstallPath",
        L"btn_Restore", L"btn_Uninstall"}},
      {1,
       {L"btn_Rescan", L"btn_Uninstall"},
       {L"tlv_RegFoundLst", L"tlv_FileFoundLst", L"btn_Rescan", L"btn_Uninstall"}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.index);
    page.ntbk_SmartMain->SetPageIndex(c.index);
    ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(page.btn_Uninstall->Handle()) != FALSE; }));
    // Nothing shown lies outside the page or under another control.
    std::vector<HWND> shown;
    VisibleDescendants(page.Handle(), shown);
    for (HWND w : shown) {
      RECT r{};
      ::GetWindowRect(w, &r);
      EXPECT_TRUE(r.left >= pageRect.left && r.top >= pageRect.top && r.right <= pageRect.right &&
                  r.bottom <= pageRect.bottom)
          << "a control reaches out of the page: " << testkit::ReachProblem(w);
    }
    for (TWinControl* b : {static_cast<TWinControl*>(page.btn_Restore), static_cast<TWinControl*>(page.btn_Rescan),
                           static_cast<TWinControl*>(page.btn_Uninstall)}) {
      const bool expected = std::find(c.buttons.begin(), c.buttons.end(), b->Name()) != c.buttons.end();
      EXPECT_EQ(::IsWindowVisible(b->Handle()) != FALSE, expected) << WideToUtf8(b->Name());
      if (expected) {
        EXPECT_EQ(testkit::ReachProblem(b->Handle()), "");
      }
    }
    // Tab from the first control walks them all in order and comes round.
    TWinControl* first = c.index == 0 ? static_cast<TWinControl*>(page.btn_UninstPrgrmgrp)
                                      : static_cast<TWinControl*>(page.tlv_RegFoundLst);
    ::SetForegroundWindow(host.Handle());
    first->SetFocus();
    ASSERT_TRUE(testkit::PumpUntil([&] { return NameOfFocus(page, tabbed) == first->Name(); }));
    std::vector<std::wstring> walked{NameOfFocus(page, tabbed)};
    for (size_t i = 0; i < c.tabCycle.size(); ++i) {
      const std::wstring before = walked.back();
      testkit::KeyPress(VK_TAB);
      testkit::PumpUntil([&] { return NameOfFocus(page, tabbed) != before; }, 2000);
      walked.push_back(NameOfFocus(page, tabbed));
    }
    std::vector<std::wstring> expected = c.tabCycle;
    expected.push_back(c.tabCycle.front());
    EXPECT_EQ(walked, expected);
  }

  // The finish line's "Unisntall" starts the removal as the button does:
  // the delete settings are asked (and cancelled).
  page.ntbk_SmartMain->SetPageIndex(1);
  page.pl_FinishNotice->Show();
  const RECT link = page.lb_3->BoundsRect();
  ASSERT_GT(link.right - link.left, 0);
  EXPECT_EQ(testkit::ClickClientPoint(page.pl_FinishNotice->Handle(), (link.left + link.right) / 2,
                                      (link.top + link.bottom) / 2),
            "");
  windows.Then({L"Confirm File Delete", {L"Cancel"}});
  EXPECT_TRUE(
      testkit::PumpUntil([&] { return windows.Pending() == 0 && !::FindWindowW(nullptr, L"Confirm File Delete"); }));
  EXPECT_EQ(windows.Problems(), "");
}

// "Run its own uninstaller, then scan": the uninstaller runs shown and is
// waited out while the wait panel stands over the start page and the busy
// state is set; the wait ends when the uninstaller ends, or when Abort is
// pressed (the uninstaller then runs on). Either way the busy state is
// cleared, the panel goes and the scan follows.
TEST(CompleteUninstallPage, OwnUninstallerIsWaitedOutOrAbortedAndTheScanFollows) {
  testkit::UseOwnDesktop();
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "aborted" : "ended");
    testkit::ScratchDir dir;
    const std::wstring name = L"TwWaitApp" + std::to_wstring(::GetCurrentProcessId()) + (abort ? L"a" : L"e");
    InstalledApp cleanup(name);
    ASSERT_TRUE(cleanup.made);
    const std::wstring& app = cleanup.app;
    const std::wstring release = dir / L"release";
    // The holder lets go before the folder goes.
    struct Release {
      std::wstring file;
      ~Release() { testkit::WriteFileBytes(file, ""); }
    } letGo{release};
    ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(),
                            (app + L"\\uninst.exe").c_str(), FALSE));
    const std::wstring ready = dir / L"ready";
    testkit::WriteFileBytes(dir / L"held", "held");
    // The program's "uninstaller": runs until the release file appears.
    ASSERT_TRUE(cleanup.Register(
        name, L"\"" + app + L"\\uninst.exe\" \"" + (dir / L"held") + L"\" \"" + ready + L"\" \"" + release + L"\""));

    testkit::BoxWindows windows({{L"Uninstall Wizard", {L"btn_ScanByTUAndSelf"}}});
    PageOnForm hosted(dir);
    Tfrm_RorirEzuveruzeri& page = hosted.page;
    testkit::ShotOnFailure shot(hosted.host.Handle(), L"complete_uninstall_wait", testkit::ShotOf::Screen);
    const HWND panel = page.pl_WaitUninstaller->Handle();
    const HWND abortButton = page.btn_AbortUninstaller->Handle();
    std::atomic<bool> sawWait{false}, sawBusy{false};
    std::string pressProblem;
    std::thread user([&] {
      // Windows are seen as shown only from their own desktop.
      testkit::UseOwnDesktop();
      // The panel is shown, then brought over the start page: seen from
      // here in between, a click at Abort reached the start page's choice
      // beneath it. So the wait is for Abort within reach, not for the
      // panel shown.
      for (int i = 0; i < 3000 && !testkit::ReachProblem(abortButton).empty(); ++i) ::Sleep(10);
      // And for the uninstaller holding its file: the panel shows once it
      // is started, which on a busy machine is before it has opened it.
      for (int i = 0; i < 3000 && !testkit::Exists(ready); ++i) ::Sleep(10);
      sawWait = ::IsWindowVisible(panel) != FALSE;
      sawBusy = !IsBusyStateIdle();
      if (!abort) {
        testkit::WriteFileBytes(release, "");
        return;
      }
      pressProblem = testkit::ClickControl(abortButton);
      // A press the page never took would leave the wait to the
      // uninstaller's own two minutes, the whole test's time: it is named
      // and the uninstaller let go instead.
      if (pressProblem.empty() && !testkit::PumpUntil([&] { return !::IsWindowVisible(panel); }, 20000))
        pressProblem = "the page never took the press of Abort";
      if (!pressProblem.empty()) testkit::WriteFileBytes(release, "");
    });
    const bool scan = page.CheckUninstallTarget(app + L"\\uninst.exe");
    user.join();
    EXPECT_TRUE(scan) << "no scan after the wait";
    EXPECT_EQ(pressProblem, "");
    EXPECT_TRUE(sawWait) << "no wait panel";
    EXPECT_TRUE(sawBusy) << "not busy while waiting";
    EXPECT_TRUE(IsBusyStateIdle()) << "still busy after the wait";
    EXPECT_FALSE(::IsWindowVisible(panel));
    EXPECT_EQ(windows.Problems(), "");
    // Aborted, the wait left the uninstaller running: it still holds its
    // file. Waited out, it has let go.
    EXPECT_EQ(HeldOpen(dir / L"held"), abort);
  }
}

namespace {

// Chooses the first item of the popup menu that opens next, with the mouse
// at the item's place, from a timer of the thread (the menu's loop runs it);
// notes the item's caption as the menu shows it.
// The share of a row's pixels (its first column's cell, at `dx`, `dy` in
// the picture) that stand out from the list's white: most of a selected
// row's, only the text of another's.
double StandingOut(const testkit::Pixels& p, RECT cell, int dx, int dy) {
  int out = 0, all = 0;
  for (int y = cell.top + dy; y < cell.bottom + dy; ++y)
    for (int x = cell.left + dx; x < cell.right + dx; ++x) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
      const COLORREF c = p.At(x, y);
      ++all;
      if (255 - std::min({GetRValue(c), GetGValue(c), GetBValue(c)}) >= 40) ++out;
    }
  return all ? static_cast<double>(out) / all : 0;
}

class ChooseFirstMenuItem {
 public:
  ChooseFirstMenuItem() {
    Self() = this;
    timer_ = ::SetTimer(nullptr, 0, 50, &Tick);
  }
  ~ChooseFirstMenuItem() {
    ::KillTimer(nullptr, timer_);
    Self() = nullptr;
  }
  bool chosen = false;

 private:
  static ChooseFirstMenuItem*& Self() {
    static ChooseFirstMenuItem* self = nullptr;
    return self;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    ChooseFirstMenuItem* self = Self();
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (!self || self->chosen || !menu || !::IsWindowVisible(menu)) return;
    HMENU items = reinterpret_cast<HMENU>(::SendMessageW(menu, 0x01E1 /*MN_GETHMENU*/, 0, 0));
    RECT item{};
    if (!items || !::GetMenuItemRect(nullptr, items, 0, &item)) return;
    ::KillTimer(nullptr, id);
    self->chosen = true;
    testkit::MouseClickAt({(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  }
  UINT_PTR timer_ = 0;
};

}  // namespace

// A row chosen with the mouse, the pointer resting on it until its hint
// shows its whole path: the first right click there opens the row's menu
// (and the hint goes), as every later one does.
TEST(CompleteUninstallPage, TheFirstRightClickOnAChosenRowOpensItsMenu) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring name =
      L"TwRightClickAppWithAVeryLongFolderNameThatTheListCuts" + std::to_wstring(::GetCurrentProcessId());
  InstalledApp cleanup(name);
  ASSERT_TRUE(cleanup.made);
  const std::wstring& app = cleanup.app;
  testkit::WriteFileBytes(app + L"\\uninst.exe", "MZ uninstaller");
  testkit::WriteFileBytes(app + L"\\a settings file with a long name too.ini", "[Options]\r\n");
  ASSERT_TRUE(cleanup.Register(name, L"\"" + app + L"\\uninst.exe\""));

  testkit::BoxWindows windows({{L"Uninstall Wizard", {L"btn_ScanByTU"}}});
  PageOnForm hosted(dir);
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  testkit::ShotOnFailure shot(hosted.host.Handle(), L"complete_uninstall_first_right_click", testkit::ShotOf::Screen);
  std::vector<std::wstring> files;
  page.OpenRegistryKey = [](const std::wstring&) {};
  page.ShowFileInExplorer = [&](const std::wstring& f) { files.push_back(f); };
  ASSERT_TRUE(page.CheckUninstallTarget(app + L"\\uninst.exe"));
  ASSERT_EQ(testkit::ClickControl(page.btn_Uninstall->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.Task().FileItems.size() > 1; }, 30000));

  TStringTreeList& list = *page.tlv_FileFoundLst;
  PTreeNode row = list.GetFirstChild(nullptr);
  ASSERT_NE(row, nullptr);
  const RECT r = list.GetNodeDisplayRect(row, 0, false);
  const int x = std::min<int>(r.left + 60, (r.left + r.right) / 2), y = (r.top + r.bottom) / 2;
  HintManager().HintPause = 50;
  HintManager().HintHidePause = 20000;
  ASSERT_EQ(testkit::ClickClientPoint(list.Handle(), x, y), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return list.IsNodeSelected(row); }, 5000)) << "the row was not chosen";
  // The pointer moves a little and rests there: the row's hint shows its
  // cut path.
  int step = 0;
  ASSERT_TRUE(testkit::PumpUntil(
      [&] {
        if (HintManager().ActiveHintWindow()) return true;
        testkit::MouseMoveTo(testkit::ClientToScreenPoint(list.Handle(), x + (++step % 2), y));
        return false;
      },
      10000))
      << "no hint over the chosen row";
  ChooseFirstMenuItem choose;
  // The hint lies over the row where the pointer rests: the click goes
  // there as a user's does (the kit's reach check would refuse it).
  testkit::MouseClickAt(testkit::ClientToScreenPoint(list.Handle(), x, y), testkit::MouseButton::Right);
  EXPECT_TRUE(testkit::PumpUntil([&] { return choose.chosen; }, 10000)) << "the first right click opened no menu";
  EXPECT_TRUE(testkit::PumpUntil([&] { return !files.empty(); }, 10000)) << "nothing opened";
  EXPECT_EQ(HintManager().ActiveHintWindow(), nullptr) << "the hint stayed over the menu";
}

// "Goto Key" / "Goto File" act on the list the menu was opened from, though
// the menu's own window has the focus when the command runs: a file row
// leads to Explorer at its file (a stand-in that keeps what it was given),
// a registry row to the system registry editor at its key. Right-clicked at
// the row's place, the item chosen with the mouse; the row the command acts
// on shows as selected.
TEST(CompleteUninstallPage, GotoActsOnTheRowTheMenuWasOpenedOn) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring name = L"TwGotoApp" + std::to_wstring(::GetCurrentProcessId());
  InstalledApp cleanup(name);
  ASSERT_TRUE(cleanup.made);
  const std::wstring& app = cleanup.app;
  testkit::WriteFileBytes(app + L"\\uninst.exe", "MZ uninstaller");
  testkit::WriteFileBytes(app + L"\\settings.ini", "[Options]\r\n");
  ASSERT_TRUE(cleanup.Register(name, L"\"" + app + L"\\uninst.exe\""));
  testkit::ExplorerStandIn explorer;
  ASSERT_TRUE(explorer.Made());
  testkit::RegistryEditorCloser closeEditor;

  testkit::BoxWindows windows({{L"Uninstall Wizard", {L"btn_ScanByTU"}}});
  PageOnForm hosted(dir);
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  testkit::ShotOnFailure shot(hosted.host.Handle(), L"complete_uninstall_goto", testkit::ShotOf::Screen);
  ASSERT_TRUE(page.CheckUninstallTarget(app + L"\\uninst.exe"));
  ASSERT_EQ(testkit::ClickControl(page.btn_Uninstall->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.Task().FileItems.size() > 0; }, 30000));
  ASSERT_EQ(page.Task().RegistryItems.size(), 1u);

  // Explorer first: the registry editor comes in front of the page.
  struct ListCase {
    const char* what;
    TStringTreeList* list;
    const wchar_t* caption;
  } cases[] = {{"file row", page.tlv_FileFoundLst, L"Goto File"}, {"registry row", page.tlv_RegFoundLst, L"Goto Key"}};
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    PTreeNode row = c.list->GetFirstChild(nullptr);
    ASSERT_NE(row, nullptr);
    const RECT r = c.list->GetNodeDisplayRect(row, 0, false);
    ChooseFirstMenuItem choose;
    ASSERT_EQ(testkit::ClickClientPoint(c.list->Handle(), std::min<int>(r.left + 60, (r.left + r.right) / 2),
                                        (r.top + r.bottom) / 2, testkit::MouseButton::Right),
              "");
    ASSERT_TRUE(testkit::PumpUntil([&] { return choose.chosen; }, 20000)) << "no menu";
    EXPECT_EQ(page.GotoFile1->Caption, c.caption);
    if (c.list == page.tlv_FileFoundLst) {
      const auto* item = c.list->GetNodeDataAs<Tfrm_RorirEzuveruzeri::TFileRow>(row);
      ASSERT_NE(item, nullptr);
      ASSERT_FALSE(item->skipped);
      const std::wstring file = page.Task().FileItems[item->item]->Paths[0];
      EXPECT_EQ(WideToUtf8(explorer.Arguments(20000)), WideToUtf8(L"/select,\"" + file + L"\""));
      EXPECT_EQ(testkit::RegistryEditorKey(), L"");
      // The row stands out on the screen, the row below it does not.
      const RECT list = testkit::WindowBounds(c.list->Handle());
      POINT origin{0, 0};
      ::ClientToScreen(c.list->Handle(), &origin);
      const RECT cell = c.list->GetNodeDisplayRect(row, 0, false);
      const RECT below = c.list->GetNodeDisplayRect(c.list->GetNextSibling(row), 0, false);
      double selected = 0, other = 0;
      EXPECT_TRUE(testkit::PumpUntil(
          [&] {
            const testkit::Pixels screen = testkit::ScreenPixels(c.list->Handle());
            selected = StandingOut(screen, cell, origin.x - list.left, origin.y - list.top);
            other = StandingOut(screen, below, origin.x - list.left, origin.y - list.top);
            return selected > 0.5 && other < 0.5;
          },
          5000))
          << "the selected row: " << selected << ", the next: " << other;
    } else {
      const std::wstring key = L"HKEY_CURRENT_USER\\" + cleanup.key;
      EXPECT_TRUE(testkit::PumpUntil([&] { return testkit::RegistryEditorKey() == key; }, 40000))
          << "the editor shows " << WideToUtf8(testkit::RegistryEditorKey());
      EXPECT_EQ(testkit::RegistryEditorValue().rfind(L"(", 0), 0u) << "the key's default value is selected";
      // With the editor in front, the row still shows as the selected one.
      EXPECT_GT(StandingOut(testkit::PrintClient(c.list->Handle()), c.list->GetNodeDisplayRect(row, 0, false), 0, 0),
                0.5);
    }
    explorer.Clear();
  }
}
