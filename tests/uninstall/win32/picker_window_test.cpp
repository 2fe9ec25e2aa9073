// The complete-uninstall page's program pickers under Xvfb: the Start-menu
// picker over folders and shortcuts made in the prefix's Programs folder,
// the running-program picker over running fixture programs (one made by the
// system's maker) and a running fixture service, and the choice buttons
// with their dialogs answered through their windows.
#include <windows.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "base/text.h"
#include "framework/form.h"
#include "framework/handles.h"
#include "shell/helpers/text_helpers.h"
#include "shell/system/manager_rules.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "tools/system/forms/service_manager_frm.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "ui/skinned_page_control.h"
#include "uninstall/forms/get_program_open_frm.h"
#include "uninstall/forms/path_tree.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/forms/sel_soft_in_prgrm_frm.h"
#include "uninstall/win32/complete_target_win32.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;
using namespace uninstall;
using namespace tools;

namespace {

std::wstring Tail(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

PTreeNode FindPath(TStringTreeList& tree, PTreeNode parent, const std::wstring& path) {
  for (PTreeNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n))
    if (const TPathNodeData* d = PathNodeOf(tree, n); d && _wcsicmp(d->Path.c_str(), path.c_str()) == 0) return n;
  return nullptr;
}

std::vector<std::wstring> ChildNames(TStringTreeList& tree, PTreeNode parent) {
  std::vector<std::wstring> names;
  for (PTreeNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n))
    if (const TPathNodeData* d = PathNodeOf(tree, n)) names.push_back(Tail(d->Path));
  return names;
}

bool MakeShortcut(const std::wstring& link, const std::wstring& target) {
  testkit::Process p =
      testkit::Process::Start(L"uninstall_test_shortcut.exe", L"\"" + link + L"\" \"" + target + L"\"");
  DWORD code = 1;
  return p.Wait(30000, &code) && code == 0;
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Refreshes the picker until `done` holds (a new process shows up in its
// next snapshot).
bool RefreshUntil(Tfrm_GetProgramOpen& picker, const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    picker.Timer1Timer();
    if (done()) return true;
    ::Sleep(25);
  }
  return false;
}

PTreeNode ProcessRow(Tfrm_GetProgramOpen& picker, DWORD pid) {
  TStringTreeList& list = *picker.tls_GetProcessLst;
  for (PTreeNode n = list.GetFirstChild(nullptr); n; n = list.GetNextSibling(n))
    if (const TProcessInfo* p = picker.ProcessOf(n); p && p->ProcessId == pid) return n;
  return nullptr;
}

// Presses a control with real input at its place on the screen and waits
// until `done` (what the press does) is seen.
void Press(TWinControl& control, const std::function<bool()>& done) {
  EXPECT_EQ(testkit::ClickControl(control.Handle()), "") << WideToUtf8(control.Name());
  EXPECT_TRUE(testkit::PumpUntil(done, 10000)) << WideToUtf8(control.Name());
}

// Double-clicks a row of a list with real input, on its first column's text.
void DoubleClickRow(TStringTreeList& list, PTreeNode node, const std::function<bool()>& done) {
  list.ScrollIntoView(node, false);
  const RECT r = list.GetNodeDisplayRect(node, 0, true);
  EXPECT_EQ(
      testkit::ClickClientPoint(list.Handle(), r.left + 8, (r.top + r.bottom) / 2, testkit::MouseButton::Left, true),
      "");
  EXPECT_TRUE(testkit::PumpUntil(done, 10000));
}

struct TreeCleanup {
  std::vector<std::wstring> folders;
  ~TreeCleanup() {
    for (const std::wstring& f : folders) testkit::RemoveTree(f);
  }
};

}  // namespace

TEST(CompleteUninstallPicker, StartMenuListsShortcutsAndLeavesOutDesktopIni) {
  testkit::UseOwnDesktop();
  InitSpecialFolders();
  const std::wstring programs = GetSpecialFolder(2);
  ASSERT_FALSE(programs.empty());
  const std::wstring tag = std::to_wstring(::GetCurrentProcessId());
  const std::wstring group = programs + L"\\TwPickerApp" + tag;
  const std::wstring onlyIni = programs + L"\\TwPickerIniOnly" + tag;
  const std::wstring top = programs + L"\\TwPickerTop" + tag + L".lnk";
  TreeCleanup cleanup{{group, onlyIni}};
  struct FileCleanup {
    std::wstring path;
    ~FileCleanup() { ::DeleteFileW(path.c_str()); }
  } topCleanup{top};
  ASSERT_TRUE(::CreateDirectoryW(group.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(onlyIni.c_str(), nullptr));
  const std::wstring target = testkit::BinFolder() + L"uninstall_test_hold_open.exe";
  ASSERT_TRUE(MakeShortcut(group + L"\\App.lnk", target));
  ASSERT_TRUE(MakeShortcut(top, target));
  testkit::WriteFileBytes(group + L"\\desktop.ini", "[.ShellClassInfo]\r\n");
  testkit::WriteFileBytes(group + L"\\Broken.lnk", "");  // 0 bytes
  testkit::WriteFileBytes(onlyIni + L"\\Desktop.ini", "[.ShellClassInfo]\r\n");

  std::wstring result = L"unchanged";
  Tfrm_SelSoftInPrgrm picker(result);
  picker.Show();
  TStringTreeList& tree = *picker.tlv_SoftUnloadTree;
  TStringTreeList& list = *picker.tlv_SoftUnloadList;
  PTreeNode root = tree.GetFirstChild(nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tree.GetNextSibling(root), nullptr) << "one root";
  // The root stands for everybody's Programs folder once the user's exists;
  // the user's entries are under it all the same.
  EXPECT_TRUE(SameFullPath(PathNodeOf(tree, root)->Path, GetSpecialFolder(23)));
  EXPECT_FALSE(picker.btn_Next_1->Enabled()) << "the root alone is no choice";

  PTreeNode app = FindPath(tree, root, group);
  PTreeNode ini = FindPath(tree, root, onlyIni);
  PTreeNode topLink = FindPath(tree, root, top);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(ini, nullptr);
  ASSERT_NE(topLink, nullptr);
  for (const std::wstring& name : ChildNames(tree, root)) EXPECT_NE(AsciiLower(name), L"desktop.ini");
  EXPECT_TRUE(tree.IsNodeVisible(app));
  EXPECT_FALSE(tree.IsNodeVisible(topLink)) << "the folder tree shows folders only";
  EXPECT_FALSE(app->Has(nsHasChildren)) << "a folder of shortcuts gets no expand button";
  EXPECT_FALSE(ini->Has(nsHasChildren));
  // The root's list shows files and folders alike.
  EXPECT_NE(FindPath(list, nullptr, top), nullptr);

  // A folder holding only desktop.ini lists nothing.
  picker.SelectTreeNode(ini);
  EXPECT_EQ(list.GetRootNodeCount(), 0u);
  EXPECT_TRUE(picker.btn_Next_1->Enabled()) << "a folder below the root may be chosen";

  // Double-clicking a folder of the list opens it in the tree.
  picker.SelectTreeNode(root);
  DoubleClickRow(list, FindPath(list, nullptr, group), [&] { return tree.GetFirstSelectedNode() == app; });
  EXPECT_EQ(tree.GetFirstSelectedNode(), app);
  std::vector<std::wstring> names = ChildNames(list, nullptr);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"App.lnk", L"Broken.lnk"}));
  EXPECT_TRUE(app->Has(nsAllChildrenHidden) && (tree.AutoOptions & toAutoHideButtons))
      << "listed, its shortcuts still give it no expand button";
  Pump();
  testkit::KeepWindowShot(picker.Handle(), L"start_menu_picker");
  // Painting looked up the icons, the empty shortcut's too.
  for (PTreeNode n = list.GetFirstChild(nullptr); n; n = list.GetNextSibling(n))
    EXPECT_NE(PathNodeOf(list, n)->IconIndex, -1) << WideToUtf8(PathNodeOf(list, n)->Path);

  // Resting on an entry tells its path and size.
  PTreeNode appLink = FindPath(list, nullptr, group + L"\\App.lnk");
  std::wstring hint;
  TTLTooltipLineBreakStyle style = hlbDefault;
  list.GetNodeHintText(appLink, 0, hint, style);
  EXPECT_EQ(hint, L"Path: " + group + L"\\App.lnk\n\nSize: " +
                      FormatByteSize(static_cast<double>(GetFileSize64(group + L"\\App.lnk"))));

  // "Ok" takes the entry of the list last worked in.
  picker.SelectListNode(FindPath(list, nullptr, group + L"\\App.lnk"));
  Press(*picker.btn_Next_1, [&] { return picker.ModalResult == mrOk; });
  EXPECT_EQ(result, group + L"\\App.lnk");
  // A double click on a shortcut chooses it.
  picker.ModalResult = mrNone;
  DoubleClickRow(list, FindPath(list, nullptr, group + L"\\Broken.lnk"), [&] { return picker.ModalResult == mrOk; });
  EXPECT_EQ(result, group + L"\\Broken.lnk");
}

TEST(CompleteUninstallPicker, RunningPickerListsProcessesAndServicesAndHidesTheMakersOwn) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring tag = std::to_wstring(::GetCurrentProcessId());
  const std::wstring plainExe = dir / (L"TwPickerPlain" + tag + L".exe");
  const std::wstring makerExe = dir / (L"TwPickerMaker" + tag + L".exe");
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), plainExe.c_str(), FALSE));
  ASSERT_TRUE(
      ::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open_maker.exe").c_str(), makerExe.c_str(), FALSE));
  testkit::WriteFileBytes(dir / L"held", "held");
  Holder plain(plainExe, dir / L"held", dir / L"ready1", dir / L"release");
  Holder maker(makerExe, dir / L"held", dir / L"ready2", dir / L"release");
  ASSERT_TRUE(plain.WaitReady());
  ASSERT_TRUE(maker.WaitReady());

  // A running service whose image path is unquoted and carries arguments.
  const std::wstring name = L"TwPickerSvc" + tag;
  const std::wstring imagePath = testkit::BinFolder() + L"uninstall_test_stuck_service.exe stoppable --picker";
  ASSERT_EQ(imagePath.find(L' '), imagePath.find(L" stoppable")) << "the fixture path has no blank";
  RunningService service(name, imagePath);
  ASSERT_TRUE(service.Running());

  ShowAllProcesses = true;
  ShowAllServices = true;
  std::wstring result = L"unchanged";
  // Wired as the main window wires it: the manager window's pictures.
  Tfrm_GetProgramOpen picker(result, AddServiceStateImages);
  EXPECT_FALSE(ShowAllProcesses) << "opening the picker hides the system's own programs again";
  EXPECT_EQ(picker.img_ServLst.Count(), 2) << "a stopped and a running service's picture";
  picker.Show();
  TStringTreeList& processes = *picker.tls_GetProcessLst;
  ASSERT_TRUE(RefreshUntil(picker, [&] { return ProcessRow(picker, plain.Pid()) && ProcessRow(picker, maker.Pid()); }));
  EXPECT_TRUE(processes.IsNodeVisible(ProcessRow(picker, plain.Pid())));
  EXPECT_FALSE(processes.IsNodeVisible(ProcessRow(picker, maker.Pid()))) << "made by the system's maker";
  for (PTreeNode n = processes.GetFirstChild(nullptr); n; n = processes.GetNextSibling(n))
    EXPECT_GT(picker.ProcessOf(n)->ProcessId, 10u);
  // Until the manager's show-all option is on again.
  ShowAllProcesses = true;
  picker.Timer1Timer();
  EXPECT_TRUE(processes.IsNodeVisible(ProcessRow(picker, maker.Pid())));
  ShowAllProcesses = false;

  // The selection outlives the refreshes; "Ok" gives the executable.
  EXPECT_FALSE(picker.btn_Select->Enabled());
  picker.SelectRow(processes, ProcessRow(picker, plain.Pid()));
  EXPECT_TRUE(picker.btn_Select->Enabled());
  picker.Timer1Timer();
  ASSERT_EQ(processes.GetFirstSelectedNode(), ProcessRow(picker, plain.Pid()));
  Pump();
  testkit::KeepWindowShot(picker.Handle(), L"running_picker_processes");
  Press(*picker.btn_Select, [&] { return picker.ModalResult == mrOk; });
  EXPECT_TRUE(SameFullPath(result, plainExe)) << WideToUtf8(result);

  // A process that ends between the listing and "Ok" still gives its path.
  picker.ModalResult = mrNone;
  ShowAllProcesses = true;
  picker.Timer1Timer();
  picker.SelectRow(processes, ProcessRow(picker, maker.Pid()));
  testkit::WriteFileBytes(dir / L"release", "");
  ASSERT_TRUE(maker.WaitEnded());
  Press(*picker.btn_Select, [&] { return picker.ModalResult == mrOk; });
  EXPECT_TRUE(SameFullPath(result, makerExe)) << WideToUtf8(result);
  // After the next refresh it is gone, and "Ok" is greyed: nothing can be
  // chosen.
  picker.ModalResult = mrNone;
  picker.Timer1Timer();
  EXPECT_EQ(ProcessRow(picker, maker.Pid()), nullptr);
  EXPECT_NE(testkit::ClickControl(picker.btn_Select->Handle()).find("is disabled"), std::string::npos);
  EXPECT_EQ(picker.ModalResult, mrNone);
  ShowAllProcesses = false;

  // The service page: running services only, the image path as stored.
  picker.pgctrl_SelOpenItem->SetActivePageIndex(1);
  EXPECT_FALSE(ShowAllServices);
  TStringTreeList& services = *picker.tls_GetServiceLst;
  PTreeNode row = nullptr;
  for (PTreeNode n = services.GetFirstChild(nullptr); n; n = services.GetNextSibling(n)) {
    const tAG_ServData* s = picker.ServiceOf(n);
    EXPECT_EQ(s->CurrentState, kServiceRunning) << WideToUtf8(s->ServiceName);
    if (s->ServiceName == name) row = n;
  }
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(services.IsNodeVisible(row));
  picker.SelectRow(services, row);
  Pump();
  testkit::KeepWindowShot(picker.Handle(), L"running_picker_services");
  picker.ModalResult = mrNone;
  Press(*picker.btn_Select, [&] { return picker.ModalResult == mrOk; });
  EXPECT_EQ(result, imagePath);
}

namespace {

// The wizard's answer that closes it, noting whether it asks about `name`
// with only the scan offered (a target without an Uninstall entry).
testkit::BoxWindows::Answer CloseWizardAbout(const std::wstring& name, bool& asked) {
  return {L"Uninstall Wizard", [&asked, name](HWND w) {
            HWND own = nullptr;
            RECT r{};
            asked = testkit::WindowTexts(w).find(L"Uninstall \"" + name + L"\" by") != std::wstring::npos &&
                    testkit::FindControl(w, L"btn_ScanBySelf", own, r) && !::IsWindowEnabled(own);
            return testkit::BoxWindows::AltF4(w);
          }};
}

// The system's open dialog: the file name typed into its name field and
// Enter pressed. `filter` gets the file type it shows.
std::string TypeIntoOpenDialog(HWND dialog, const std::wstring& path, std::wstring& filter) {
  wchar_t shown[256] = {};
  ::GetDlgItemTextW(dialog, 0x470 /*cmb1, the file types*/, shown, 256);
  filter = shown;
  // The name field: an edit of its own, or the edit inside its combo box.
  struct Field {
    HWND found = nullptr;
    static BOOL CALLBACK Visit(HWND w, LPARAM lp) {
      wchar_t cls[16] = {};
      ::GetClassNameW(w, cls, 16);
      const int id = ::GetDlgCtrlID(w);
      if (std::wstring(cls) == L"Edit" && ::IsWindowVisible(w) && (id == 0x480 /*edt1*/ || id == 0x47C /*cmb13*/)) {
        reinterpret_cast<Field*>(lp)->found = w;
        return FALSE;
      }
      return TRUE;
    }
  } field;
  ::EnumChildWindows(dialog, Field::Visit, reinterpret_cast<LPARAM>(&field));
  HWND name = field.found;
  if (!name) return "the open dialog has no file name field";
  const std::string problem = testkit::ClickControl(name);
  if (!problem.empty()) return problem;
  testkit::TypeText(path);
  // Enter once the field shows the whole name: keys typed into a field
  // that completes names could otherwise be taken before the last one.
  testkit::PumpUntil([&] {
    wchar_t now[1024] = {};
    ::GetWindowTextW(name, now, 1024);
    return path == now;
  });
  testkit::KeyPress(VK_RETURN);
  return {};
}

}  // namespace

// Each choice button's dialog is answered through its window: the open
// dialogs by typing a file's name, the running picker by choosing a
// service's row; the target it gives reaches the wizard, which is closed.
TEST(CompleteUninstallPicker, ChoiceButtonsTakeTheTargetTheirDialogGives) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring tag = std::to_wstring(::GetCurrentProcessId());
  const std::wstring exe = dir / (L"TwPickApp" + tag + L".exe");
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), exe.c_str(), FALSE));
  const std::wstring emptyLink = dir / L"Empty.lnk";
  testkit::WriteFileBytes(emptyLink, "");
  TForm host;
  Tfrm_RorirEzuveruzeri page;
  host.SetBounds(0, 0, 620, 460);
  page.SetParent(&host.Client());
  page.SetAlign(TAlign::alClient);
  host.Show();
  page.Show();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(page.Handle()) != FALSE; }));
  const std::wstring name = L"TwPickApp" + tag;
  testkit::BoxWindows windows;
  // Each choice button is pressed; done once its dialogs are answered.
  const auto press = [&](TGlowButton& button) { Press(button, [&] { return windows.Pending() == 0; }); };

  // The Start-menu picker cancelled: nothing is taken.
  windows.Then({L"Select one program you wish to uninstall ...", {L"Cancel"}});
  press(*page.btn_UninstPrgrmgrp);
  EXPECT_TRUE(page.CurrentTarget.empty());

  std::wstring filter;
  bool asked = false;
  windows.Then({L"Open", [&](HWND w) { return TypeIntoOpenDialog(w, exe, filter); }});
  windows.Then(CloseWizardAbout(name, asked));
  press(*page.btn_UninstExefile);
  EXPECT_EQ(filter, L"Executable Files, Dll Files(*.exe; *.dll; *.ocx)");
  EXPECT_TRUE(asked) << "the wizard did not ask about the executable chosen";
  EXPECT_TRUE(page.CurrentTarget.empty()) << "the wizard was closed";

  // The running picker, on its service page: the executable the service's
  // line starts is the target.
  // A running service whose stored image path carries an argument.
  // Its program lies in the test's folder, not beside this program, which
  // the page would refuse as its own.
  // Named afresh each run: process ids repeat in the sandbox, and a service
  // of an earlier run may still be marked for deletion.
  const std::wstring serviceName = L"TwPickSvc" + tag + L"x" + std::to_wstring(::GetTickCount64() % 100000);
  const std::wstring serviceExe = dir / (serviceName + L".exe");
  ASSERT_TRUE(
      ::CopyFileW((testkit::BinFolder() + L"uninstall_test_stuck_service.exe").c_str(), serviceExe.c_str(), FALSE));
  RunningService service(serviceName, serviceExe + L" stoppable --service-argument");
  ASSERT_TRUE(service.Running());
  ShowAllProcesses = true;
  asked = false;
  windows.Then({L"Select an item running...", [&](HWND w) -> std::string {
                  auto* picker = dynamic_cast<Tfrm_GetProgramOpen*>(fw::HwndBase::FromHandle(w));
                  if (!picker) return "the running picker's window is no picker";
                  const RECT tab = picker->pgctrl_SelOpenItem->TabRect(1);
                  std::string problem = testkit::ClickClientPoint(
                      picker->pgctrl_SelOpenItem->Handle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
                  if (!problem.empty()) return problem;
                  TStringTreeList& services = *picker->tls_GetServiceLst;
                  PTreeNode row = nullptr;
                  testkit::PumpUntil([&] {
                    row = nullptr;
                    if (picker->pgctrl_SelOpenItem->ActivePageIndex() != 1) return false;
                    for (PTreeNode n = services.GetFirstChild(nullptr); n; n = services.GetNextSibling(n))
                      if (picker->ServiceOf(n)->ServiceName == serviceName) row = n;
                    return row != nullptr;
                  });
                  if (!row) return "the service is not listed on the picker's service page";
                  services.ScrollIntoView(row, false);
                  const RECT r = services.GetNodeDisplayRect(row, 0, true);
                  problem = testkit::ClickClientPoint(services.Handle(), r.left + 8, (r.top + r.bottom) / 2);
                  if (!problem.empty()) return problem;
                  if (!testkit::PumpUntil([&] { return services.GetFirstSelectedNode() == row; }))
                    return "the service's row was not selected";
                  return testkit::PressControl(w, L"Ok");
                }});
  windows.Then(CloseWizardAbout(serviceName, asked));
  press(*page.btn_UninstRunningFile);
  EXPECT_FALSE(ShowAllProcesses);
  EXPECT_TRUE(asked) << "the wizard did not ask about the service's executable";

  // A shortcut that does not exist: the system's dialog says so and is
  // cancelled. Nothing is taken.
  windows.Then({L"Open", [&](HWND w) -> std::string {
                  std::string problem = TypeIntoOpenDialog(w, dir / L"missing.lnk", filter);
                  if (!problem.empty()) return problem;
                  // The dialog stays (a system that says why shows a box over it,
                  // which is answered); it is then cancelled.
                  struct Other {
                    HWND dialog, found = nullptr;
                    static BOOL CALLBACK Visit(HWND c, LPARAM lp) {
                      auto* o = reinterpret_cast<Other*>(lp);
                      wchar_t cls[16] = {};
                      ::GetClassNameW(c, cls, 16);
                      if (c != o->dialog && ::IsWindowVisible(c) && std::wstring(cls) == L"#32770") o->found = c;
                      return TRUE;
                    }
                  } other{w};
                  const bool stayed = testkit::PumpUntilSteady(
                      [&] {
                        other.found = nullptr;
                        ::EnumThreadWindows(::GetCurrentThreadId(), Other::Visit, reinterpret_cast<LPARAM>(&other));
                        return ::IsWindowVisible(w) && !other.found;
                      },
                      1000, 5000);
                  if (other.found) {
                    HWND box = other.found;
                    problem = testkit::PressControl(box, L"OK");
                    if (!problem.empty()) return problem;
                    if (!testkit::PumpUntil([&] { return !::IsWindow(box); })) return "the dialog's complaint stayed";
                  } else if (!stayed) {
                    return "the open dialog took a file that does not exist";
                  }
                  return testkit::PressControl(w, L"Cancel");
                }});
  press(*page.btn_UninstShrtcut);
  EXPECT_EQ(filter, L"Shortcut(*.lnk)");
  EXPECT_TRUE(page.CurrentTarget.empty());

  // A 0-byte shortcut is taken as the target and reaches the wizard.
  asked = false;
  windows.Then({L"Open", [&](HWND w) { return TypeIntoOpenDialog(w, emptyLink, filter); }});
  windows.Then(CloseWizardAbout(L"Empty", asked));
  press(*page.btn_UninstShrtcut);
  EXPECT_TRUE(asked) << "the wizard did not ask about the shortcut";
  EXPECT_TRUE(page.CurrentTarget.empty());

  EXPECT_EQ(windows.Problems(), "");
  std::vector<std::wstring> captions;
  for (const auto& w : windows.Windows()) captions.push_back(w.caption);
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"Select one program you wish to uninstall ...", L"Open",
                                                 L"Uninstall Wizard", L"Select an item running...", L"Uninstall Wizard",
                                                 L"Open", L"Open", L"Uninstall Wizard"}));
}
