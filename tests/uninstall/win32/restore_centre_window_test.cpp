// The restore centre's window driven by real mouse input under Xvfb (on a
// desktop of its own): a complete-uninstall set made by the test is chosen
// on its page, restored through the confirmation and the processing
// dialog, and must come back whole:
// files at their former paths, the registry export imported, the set gone,
// the other set untouched and the list filled again.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "base/text.h"
#include "shell/helpers/text_helpers.h"
#include "testkit/box_answers.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/shot_on_failure.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "treeview/win/string_tree_list.h"
#include "ui/flat_button.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/skinned_page_control.h"
#include "uninstall/forms/scan_clean_bkup_frm.h"
#include "uninstall/remove/backup_index.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;
using namespace uninstall;

namespace {

const wchar_t* const kKey = L"Software\\TwRestoreCentreWindowTest";

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Utf16(const std::wstring& text) { return EncodeText(text, TTextEncoding::Utf16LE); }

std::wstring ReadValue(const wchar_t* name) {
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return {};
  return data;
}

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Real clicks: a point of a window, and a window's centre.
void ClickAt(HWND wnd, int x, int y) { EXPECT_EQ(testkit::ClickClientPoint(wnd, x, y), ""); }
void ClickCentre(HWND wnd) { EXPECT_EQ(testkit::ClickControl(wnd), ""); }

}  // namespace

TEST(RestoreCentreWindow, RestoresAChosenUninstallSetAndRemovesIt) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  const std::wstring backUpDir = dir / L"BackUpDir";
  const std::wstring smart = backUpDir + L"\\Smart Scan";
  const std::wstring name = L"Harrowgate Sketch Studio (12-13-2026 05-00-00 PM)";
  const std::wstring set = smart + L"\\" + name;
  const std::wstring program = dir / L"Program Files\\FakeApp";
  ASSERT_TRUE(::CreateDirectoryW(backUpDir.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(smart.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(set.c_str(), nullptr));
  // Two files named alike from two folders, as the removal backs them up.
  testkit::WriteFileBytes(set + L"\\fakeapp.exe", "main program");
  testkit::WriteFileBytes(set + L"\\setup.exe", "top setup");
  testkit::WriteFileBytes(set + L"\\setup.exe_1", "nested setup");
  testkit::WriteFileBytes(set + L"\\" + name + L".Info", EncodeInfo({{L"fakeapp.exe", program + L"\\fakeapp.exe"},
                                                                     {L"setup.exe", program + L"\\setup.exe"},
                                                                     {L"setup.exe_1", program + L"\\bin\\setup.exe"}}));
  testkit::WriteFileBytes(set + L"\\" + name + L".Reg",
                          Utf16(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                                std::wstring(kKey) + L"]\r\n\"Version\"=\"1.0\"\r\n\r\n"));
  // Another program's loose set, not chosen: it must stay as it is.
  const std::wstring other = smart + L"\\Other (12-12-2026 10-00-00).Reg";
  testkit::WriteFileBytes(other, Utf16(L"Windows Registry Editor Version 5.00\r\n\r\n"));

  Tfrm_ScanCleanBkup window({backUpDir});
  EXPECT_EQ(frm_ScanCleanBkup, &window);
  window.Show();
  testkit::ShotOnFailure shot(window.Handle(), L"window", testkit::ShotOf::Screen);
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));

  // The uninstall page, by a press on its tab.
  const RECT tab = window.PageControl->TabRect(3);
  ClickAt(window.PageControl->Handle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  TStringTreeList& list = window.List(3);
  ASSERT_TRUE(testkit::PumpUntil([&] { return window.ActivePage() == 3 && list.GetRootNodeCount() == 2; }))
      << "page " << window.ActivePage() << ", rows " << list.GetRootNodeCount();
  EXPECT_TRUE(window.Rows(3)[0].Backup.IsFolder != window.Rows(3)[1].Backup.IsFolder);

  PTreeNode row = nullptr;
  for (PTreeNode n = list.GetFirstNode(); n; n = list.GetNextSibling(n))
    if (list.GetNodeText(n, 0) == name) row = n;
  ASSERT_NE(row, nullptr);
  const RECT r = list.GetNodeDisplayRect(row, 0, false);
  ClickAt(list.Handle(), r.left + 10, (r.top + r.bottom) / 2);
  ASSERT_TRUE(testkit::PumpUntil([&] { return list.SelectedCount() == 1 && list.IsNodeSelected(row); }));
  {
    // The set's whole name shows; the page's text keeps clear of its frame.
    int left = 0, right = 0;
    list.Header().Columns().GetColumnBounds(0, left, right);
    EXPECT_LE(list.GetCellTextRect(row, 0).right, right) << "the backup's name is cut";
    EXPECT_GE(window.lb_Descriptions[3]->ClientToScreen(POINT{0, 0}).x -
                  window.PageControl->Pages(3).ClientToScreen(POINT{0, 0}).x,
              4);
    EXPECT_GE(window.lb_Descriptions[3]->ClientToScreen(POINT{0, 0}).y -
                  window.PageControl->Pages(3).ClientToScreen(POINT{0, 0}).y,
              3);
    // With the focus elsewhere the selected row's text still reads: dark
    // on the pale grey of an unfocused selection, not white.
    window.btn_Return->SetFocus();
    ASSERT_TRUE(testkit::PumpUntil([&] { return !list.Focused(); }));
    list.Repaint();
    const testkit::Pixels shown = testkit::PrintClient(list.Handle());
    const RECT text = list.GetCellTextRect(row, 0);
    int dark = 0;
    for (int y = std::max<int>(text.top, 0); y < std::min<int>(text.bottom, shown.height); ++y)
      for (int x = std::max<int>(text.left, 0); x < std::min<int>(text.right, shown.width); ++x) {
        const COLORREF c = shown.At(x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 150) ++dark;
      }
    EXPECT_GT(dark, 20) << "the selected row's text is white on pale grey";
    // Before its name the row shows its picture (a blue box).
    int blue = 0;
    for (int y = std::max<int>(text.top, 0); y < std::min<int>(text.bottom, shown.height); ++y)
      for (int x = 0; x < std::min<int>(text.left, shown.width); ++x) {
        const COLORREF c = shown.At(x, y);
        if (GetBValue(c) > GetRValue(c) + 60) ++blue;
      }
    EXPECT_GT(blue, 30) << "the backup row shows no picture";
    testkit::KeepRaisedShot(window.Handle(), L"restore_centre_selected");
  }

  testkit::SkinnedBoxAnswers answers({L"Ok"});
  ClickCentre(window.btn_Restore->Handle());
  const bool done = testkit::PumpUntil(
      [&] { return !Exists(set) && Exists(program + L"\\bin\\setup.exe") && window.Rows(3).size() == 1; }, 25000);
  std::wstring problems;
  for (const auto& p : window.LastProblems()) problems += p + L"\n";
  ASSERT_TRUE(done) << "set left: " << Exists(set) << ", problems:\n" << std::string(problems.begin(), problems.end());

  EXPECT_EQ(answers.Count(), 1) << "only the confirmation is asked, no problem reported";
  EXPECT_EQ(answers.problems, "");
  EXPECT_TRUE(window.LastProblems().empty());
  EXPECT_EQ(testkit::ReadFileBytes(program + L"\\fakeapp.exe"), "main program");
  EXPECT_EQ(testkit::ReadFileBytes(program + L"\\setup.exe"), "top setup");
  EXPECT_EQ(testkit::ReadFileBytes(program + L"\\bin\\setup.exe"), "nested setup");
  EXPECT_EQ(ReadValue(L"Version"), L"1.0");
  EXPECT_TRUE(Exists(other));
  EXPECT_EQ(window.Rows(3)[0].Backup.Name, L"Other (12-12-2026 10-00-00).Reg");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

// Opened from the complete-uninstall page the window offers the uninstall
// sets alone: the other tabs take no room and cannot be chosen, and the
// question before an existing file is replaced names both items with their
// sizes. "No" keeps both where they are. The first question names the
// program whole, dots and all.
TEST(RestoreCentreWindow, UninstallPageOnlyAsksBeforeReplacingWithBothPathsAndSizes) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring backUpDir = dir / L"BackUpDir";
  // A program whose name holds a dot: the questions name it whole.
  const std::wstring name = L"Quillmark 2.1 (12-13-2026 05-00-00)";
  const std::wstring set = backUpDir + L"\\Smart Scan\\" + name;
  const std::wstring program = dir / L"Program Files\\FakeApp";
  ASSERT_TRUE(::CreateDirectoryW(backUpDir.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((backUpDir + L"\\Smart Scan").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(set.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Program Files").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(program.c_str(), nullptr));
  testkit::WriteFileBytes(set + L"\\fakeapp.exe", std::string(3000, 'b'));
  testkit::WriteFileBytes(set + L"\\" + name + L".Info", EncodeInfo({{L"fakeapp.exe", program + L"\\fakeapp.exe"}}));
  testkit::WriteFileBytes(program + L"\\fakeapp.exe", "newer copy");
  // A junk-file backup the registry and junk pages would list.
  ASSERT_TRUE(::CreateDirectoryW((backUpDir + L"\\Reg Scan").c_str(), nullptr));
  testkit::WriteFileBytes(backUpDir + L"\\Reg Scan\\12-13-2026 05-00-00.Reg", "REGEDIT4\r\n");

  // The confirmation is taken; the question whether to replace the newer
  // copy is answered No.
  testkit::BoxWindows boxes({{L"", std::vector<std::wstring>{L"Ok"}}, {L"", std::vector<std::wstring>{L"No"}}});
  Tfrm_ScanCleanBkup window({backUpDir, true});
  window.Show();
  testkit::ShotOnFailure shot(window.Handle(), L"window", testkit::ShotOf::Client);
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
  EXPECT_EQ(window.BorderStyle(), TFormBorderStyle::bsDialog);
  EXPECT_EQ(window.ActivePage(), 3);
  for (int page = 0; page < 3; ++page) EXPECT_FALSE(window.PageControl->TabVisible(page)) << page;
  // The first tab's place now belongs to the uninstall tab.
  const RECT tab = window.PageControl->TabRect(3);
  EXPECT_EQ(tab.left, 2);
  ::SendMessageW(window.PageControl->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(4, 10));
  ::SendMessageW(window.PageControl->Handle(), WM_LBUTTONUP, 0, At(4, 10));
  window.PageControl->SetActivePageIndex(0);
  EXPECT_EQ(window.ActivePage(), 3);
  testkit::KeepWindowShot(window.Handle(), L"restore_centre_uninstall_only");

  TStringTreeList& list = window.List(3);
  ASSERT_TRUE(testkit::PumpUntil([&] { return list.GetRootNodeCount() == 1; }));
  list.SetNodeSelected(list.GetFirstNode(), true);

  const std::wstring backup = set + L"\\fakeapp.exe";
  const std::wstring existing = program + L"\\fakeapp.exe";
  // The box's text, each line break as "\n".
  const std::wstring question =
      L"The destination folder already contains a file(folder) named \"fakeapp.exe\"."
      L"\n\n\nwould you like to replace the existing file(folder): \"" +
      existing + L"\"\nSize: " + FormatByteSize(10.0) + L"\n\nwith this one?\n\n\"" + backup + L"\"\nSize: " +
      FormatByteSize(3000.0) + L"\n";
  ClickCentre(window.btn_Restore->Handle());
  // Done once the question was answered and the window is its own again.
  const bool asked =
      testkit::PumpUntil([&] { return boxes.Pending() == 0 && ::IsWindowEnabled(window.Handle()); }, 25000);
  EXPECT_TRUE(asked) << boxes.Count();
  EXPECT_EQ(boxes.Problems(), "");
  // (The report of what was left in the backup follows them.)
  ASSERT_GE(boxes.Count(), 2);
  EXPECT_NE(boxes.Windows()[0].text.find(L"for program\n\"Quillmark 2.1\" that was uninstalled"), std::wstring::npos)
      << WideToUtf8(boxes.Windows()[0].text);
  EXPECT_EQ(boxes.Windows()[1].caption, L"Notice");
  EXPECT_EQ(boxes.Windows()[1].text, question);
  EXPECT_EQ(boxes.Windows()[1].answer, L"No");
  EXPECT_EQ(testkit::ReadFileBytes(program + L"\\fakeapp.exe"), "newer copy");
  EXPECT_EQ(testkit::ReadFileBytes(set + L"\\fakeapp.exe"), std::string(3000, 'b'));
}
