// The manager window driven by real mouse input under Xvfb (on a desktop of
// the test's own): a service made for the
// test on Wine's service manager listed, started, stopped and deleted
// through the window's buttons and the system's message boxes; a process of
// the test listed and ended; the device page over a fake device set (Wine's
// has no status flags to act on) and over Wine's own.
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "framework/application.h"
#include "framework/graphics.h"
#include "framework/handles.h"
#include "framework/shell_ui.h"
#include "shell/system/manager_rules.h"
#include "testkit/box_answers.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "tests/tools/fake_devices.h"
#include "tools/system/forms/service_manager_frm.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;
using namespace tools;

namespace {

using testkit::PumpUntil;

void ClickCentre(TWinControl& control) { EXPECT_EQ(testkit::ClickControl(control.Handle()), ""); }

// Clicks a row's first cell as the user would and waits until it is the
// selected one.
// The first row whose first two columns read as `key`'s do.
PTreeNode SameRow(TStringTreeList& tree, const std::wstring (&key)[2]) {
  for (PTreeNode n = tree.GetFirstNode(); n; n = tree.GetNextNode(n))
    if (tree.GetNodeText(n, 0) == key[0] && tree.GetNodeText(n, 1) == key[1]) return n;
  return nullptr;
}

bool ClickRow(TStringTreeList& tree, PTreeNode node) {
  if (!node) return false;
  // The list is made again every 1.5 s: the rows may move between the look
  // at the row and the click, and a node may be freed and its memory used
  // for another row. The row is known by its first two columns (name and
  // process id, or name and description), found again for each attempt, and
  // a click that chose another row is made again.
  const std::wstring key[2] = {tree.GetNodeText(node, 0), tree.GetNodeText(node, 1)};
  for (int attempt = 0; attempt < 3; ++attempt) {
    node = SameRow(tree, key);
    if (!node) return false;
    if (node->Parent != tree.RootNode()) tree.SetNodeExpanded(node->Parent, true);
    tree.ScrollIntoView(node, false);
    // On the text, not on a group's expand button.
    const RECT r = tree.GetNodeDisplayRect(node, 0, true);
    EXPECT_EQ(testkit::ClickClientPoint(tree.Handle(), r.left + 4, (r.top + r.bottom) / 2), "");
    if (PumpUntil(
            [&] {
              PTreeNode chosen = tree.GetFirstSelectedNode();
              return chosen && tree.GetNodeText(chosen, 0) == key[0] && tree.GetNodeText(chosen, 1) == key[1];
            },
            3000))
      return true;
  }
  return false;
}

using BoxAnswerer = testkit::SystemBoxAnswers;

// Keeps a picture of the window as the screen shows it in
// screenshots/<name>.bmp beside bin/: always when `keep`, else when the
// test has failed by the time the guard goes.
class Shot {
 public:
  Shot(HWND wnd, std::wstring name, bool keep = false) : wnd_(wnd), name_(std::move(name)), keep_(keep) {}
  ~Shot() {
    if (keep_ || testing::Test::HasFailure()) Take();
  }
  bool Take() {
    const std::wstring path = testkit::KeepWindowShot(wnd_, name_);
    const bool saved = !path.empty();
    std::fprintf(stderr, "screenshot: %ls\n", saved ? path.c_str() : L"(not saved)");
    return saved;
  }

 private:
  HWND wnd_;
  std::wstring name_;
  bool keep_;
};

PTreeNode FindRow(TStringTreeList& tree, int column, const std::wstring& text) {
  for (PTreeNode n = tree.GetFirstNode(); n; n = tree.GetNextNode(n))
    if (tree.GetNodeText(n, column) == text) return n;
  return nullptr;
}

DWORD ServiceState(const std::wstring& name, DWORD* openError = nullptr) {
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  fw::ServiceHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS));
  if (openError) *openError = service ? 0 : ::GetLastError();
  SERVICE_STATUS status{};
  return service && ::QueryServiceStatus(service.Get(), &status) ? status.dwCurrentState : 0;
}

class ServiceManagerWindow : public testing::Test {
 protected:
  void SetUp() override {
    testkit::UseOwnDesktop();
    ShowAllDrivers = ShowAllServices = ShowAllProcesses = false;
    RememberedProcessId = -1;
  }
};

TEST_F(ServiceManagerWindow, ServicesPageStartsStopsAndUninstallsATestService) {
  const std::wstring name = L"TwManagerWindowSvc" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring exe = testkit::BinFolder() + L"uninstall_test_stuck_service.exe";
  {
    fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager);
    // A run that was killed leaves its service behind: under a name the
    // next process of the same id takes again, and under the display name
    // every run gives, which the service manager lets only one service have.
    std::vector<std::wstring> staleNames{name};
    wchar_t keyName[257] = {};
    DWORD keyLength = 257;
    if (::GetServiceKeyNameW(manager.Get(), L"Tw Manager Window Test", keyName, &keyLength))
      staleNames.emplace_back(keyName);
    for (const std::wstring& staleName : staleNames)
      if (fw::ServiceHandle stale{::OpenServiceW(manager.Get(), staleName.c_str(), SERVICE_ALL_ACCESS)}) {
        SERVICE_STATUS status{};
        ::ControlService(stale.Get(), SERVICE_CONTROL_STOP, &status);
        ::DeleteService(stale.Get());
      }
    // The stale one goes once it has stopped and its handles are closed.
    fw::ServiceHandle made;
    DWORD error = 0;
    PumpUntil(
        [&] {
          SC_HANDLE h =
              ::CreateServiceW(manager.Get(), name.c_str(), L"Tw Manager Window Test", SERVICE_ALL_ACCESS,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                               (L"\"" + exe + L"\" stoppable").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
          error = h ? 0 : ::GetLastError();
          made = fw::ServiceHandle(h);
          return h || (error != ERROR_SERVICE_MARKED_FOR_DELETE && error != ERROR_SERVICE_EXISTS &&
                       error != ERROR_DUPLICATE_SERVICE_NAME);
        },
        15000);
    ASSERT_TRUE(made) << error;
  }
  struct Cleanup {
    std::wstring name;
    ~Cleanup() {
      fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
      fw::ServiceHandle s(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
      if (!s) return;
      SERVICE_STATUS status{};
      ::ControlService(s.Get(), SERVICE_CONTROL_STOP, &status);
      ::DeleteService(s.Get());
    }
  } cleanup{name};

  Tfrm_ServiceManager window;
  std::vector<std::wstring> asked;
  window.AskBox = [&](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    asked.push_back(caption);
    return fw::PlainMessageBox(owner, text, caption, flags);
  };
  window.Show();
  Shot shot(window.Handle(), L"service_manager_services", true);
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
  EXPECT_EQ(frm_ServiceManager, &window);

  ClickCentre(*window.btn_Services);
  TStringTreeList& tree = *window.tls_ServiceLst;
  PTreeNode row = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return window.ActivePage() == 1 && (row = FindRow(tree, 1, name)) != nullptr; }, 15000))
      << "page " << window.ActivePage() << ", rows " << tree.GetRootNodeCount();
  EXPECT_TRUE(tree.IsNodeVisible(row)) << "a service whose executable names no maker is shown";
  EXPECT_EQ(tree.GetNodeText(row, 0), L"Tw Manager Window Test");
  EXPECT_EQ(tree.GetNodeText(row, 3), L"Manual");
  EXPECT_EQ(tree.GetNodeText(row, 4), L"Local System");
  EXPECT_EQ(window.btn_Delete->Caption(), L"Uninstall Service");
  EXPECT_FALSE(window.btn_Close->Enabled()) << "no action before a row is chosen";

  // Start, then stop, each confirmed with OK; the list follows the service.
  struct Step {
    const wchar_t* button;
    const wchar_t* caption;
    DWORD state;
  };
  for (const Step& step : {Step{L"Start Service", L"Start Service", SERVICE_RUNNING},
                           Step{L"Stop Service", L" Stop Service", SERVICE_STOPPED}}) {
    SCOPED_TRACE(step.button);
    row = FindRow(tree, 1, name);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ClickRow(tree, row));
    ASSERT_TRUE(PumpUntil([&] { return window.btn_Close->Enabled() && window.btn_Close->Caption() == step.button; }))
        << "button: " << WideToUtf8(window.btn_Close->Caption());
    BoxAnswerer answers({{step.caption, IDOK}});
    ClickCentre(*window.btn_Close);
    // The list is made again after the action; a service still starting
    // shows as running after a later "Refresh".
    bool shown = false;
    for (int attempt = 0; attempt < 40 && !shown; ++attempt) {
      shown = PumpUntil(
          [&] {
            const PTreeNode r = FindRow(tree, 1, name);
            return answers.Answered() == 1 && r &&
                   window.ServiceOf(r)->CurrentState == static_cast<int32_t>(step.state);
          },
          500);
      if (!shown && answers.Answered() == 1) ClickCentre(*window.btn_RefService);
    }
    ASSERT_TRUE(shown) << "state " << ServiceState(name) << "; " << answers.Problems();
    EXPECT_EQ(answers.Problems(), "");
    EXPECT_EQ(ServiceState(name), step.state);
  }

  // "Uninstall Service", answered Yes: gone from the service manager and
  // from the list.
  row = FindRow(tree, 1, name);
  ASSERT_TRUE(ClickRow(tree, row));
  ASSERT_TRUE(PumpUntil([&] { return window.btn_Delete->Enabled(); }));
  shot.Take();
  BoxAnswerer answers({{L"Confirm Service Delete", IDYES}});
  ClickCentre(*window.btn_Delete);
  DWORD openError = 0;
  ASSERT_TRUE(PumpUntil(
      [&] {
        ServiceState(name, &openError);
        return openError == ERROR_SERVICE_DOES_NOT_EXIST && FindRow(tree, 1, name) == nullptr;
      },
      20000))
      << "open error " << openError;
  ASSERT_EQ(answers.Texts().size(), 1u);
  EXPECT_EQ(answers.Problems(), "");
  EXPECT_EQ(answers.Texts()[0].rfind(L"Caution: Start to delete this service?", 0), 0u);
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"Start Service", L" Stop Service", L"Confirm Service Delete"}));
}

// A service whose program lies below the Windows folder: "Uninstall
// Service", answered Yes, is refused by the guard's door and says why; the
// service stays.
TEST_F(ServiceManagerWindow, UninstallOfAServiceBelowTheWindowsFolderIsRefusedAndSaysWhy) {
  const std::wstring name = L"TwManagerWinDirSvc" + std::to_wstring(::GetCurrentProcessId());
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  {
    fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager);
    fw::ServiceHandle made(::CreateServiceW(manager.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                            SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                            (std::wstring(windows) + L"\\tw-door-test.exe").c_str(), nullptr, nullptr,
                                            nullptr, nullptr, nullptr));
    ASSERT_TRUE(made) << ::GetLastError();
  }
  struct Cleanup {
    std::wstring name;
    ~Cleanup() {
      fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
      fw::ServiceHandle s(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
      if (s) ::DeleteService(s.Get());
    }
  } cleanup{name};

  Tfrm_ServiceManager window;
  window.Show();
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
  ClickCentre(*window.btn_Services);
  TStringTreeList& tree = *window.tls_ServiceLst;
  PTreeNode row = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return window.ActivePage() == 1 && (row = FindRow(tree, 1, name)) != nullptr; }, 15000));
  ASSERT_TRUE(ClickRow(tree, row));
  ASSERT_TRUE(PumpUntil([&] { return window.btn_Delete->Enabled(); }));
  BoxAnswerer answers({{L"Confirm Service Delete", IDYES}, {L"Error Delete Service", IDOK}});
  ClickCentre(*window.btn_Delete);
  ASSERT_TRUE(PumpUntil([&] { return answers.Answered() == 2; }, 20000)) << answers.Problems();
  EXPECT_EQ(answers.Problems(), "");
  ASSERT_EQ(answers.Texts().size(), 2u);
  EXPECT_NE(answers.Texts()[1].find(L"The service " + name + L" is not deleted: its program "), std::wstring::npos)
      << WideToUtf8(answers.Texts()[1]);
  EXPECT_NE(answers.Texts()[1].find(L"lies in the Windows folder"), std::wstring::npos);
  DWORD openError = 0;
  ServiceState(name, &openError);
  EXPECT_EQ(openError, 0u) << "the service was deleted";
}

// A process of the test's own, chosen with the mouse, stays chosen through
// the timer's refreshes and its buttons with it: "Close Process" pressed
// after two of them asks first (the system's box, answered through its
// windows) and ends it on Yes only.
TEST_F(ServiceManagerWindow, ProcessesPageListsAChildAndClosesItButNeverTheSystemsOwn) {
  testkit::Process sleeper = testkit::Process::Start(L"tools_test_sleeper.exe", L"60000");
  ASSERT_TRUE(sleeper.Valid());
  Tfrm_ServiceManager window;
  window.Show();
  Shot shot(window.Handle(), L"service_manager_processes");
  ClickCentre(*window.btn_Process);
  TStringTreeList& tree = *window.tls_ProcessLst;
  const std::wstring pid = std::to_wstring(sleeper.Id());
  PTreeNode row = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return window.ActivePage() == 2 && (row = FindRow(tree, 1, pid)) != nullptr; }, 15000));
  EXPECT_EQ(tree.GetNodeText(row, 0), L"tools_test_sleeper.exe");
  std::wstring folder = testkit::BinFolder();
  folder.pop_back();
  EXPECT_TRUE(AsciiSameText(tree.GetNodeText(row, 5), folder)) << WideToUtf8(tree.GetNodeText(row, 5));
  EXPECT_FALSE(tree.GetNodeText(row, 2).empty()) << "the user name";
  EXPECT_EQ(tree.Header().Columns()[0]->Text().rfind(L"Image Name  (", 0), 0u);

  // A process of the system can be chosen but not ended.
  if (PTreeNode idle = FindRow(tree, 1, L"0")) {
    ASSERT_TRUE(ClickRow(tree, idle));
    EXPECT_FALSE(window.btn_Close->Enabled());
    EXPECT_FALSE(window.tmi_FoceCloseProc->Enabled);
  }

  row = FindRow(tree, 1, pid);
  ASSERT_TRUE(ClickRow(tree, row));
  EXPECT_TRUE(window.tmi_CloseProc->Enabled);
  EXPECT_EQ(RememberedProcessId, static_cast<int32_t>(sleeper.Id()));
  const int refreshes = window.ProcessRefreshes();
  ASSERT_TRUE(PumpUntil([&] { return window.ProcessRefreshes() >= refreshes + 2; }, 10000))
      << "the timer did not refresh the list twice";
  PTreeNode now = FindRow(tree, 1, pid);
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(tree.IsNodeSelected(now));
  EXPECT_TRUE(window.btn_Close->Enabled()) << "the chosen process's buttons went dead with the refresh";
  EXPECT_TRUE(window.btn_Delete->Enabled());

  // "No" leaves it running; "Yes" ends it.
  for (const wchar_t* answer : {L"No", L"Yes"}) {
    SCOPED_TRACE(WideToUtf8(answer));
    testkit::BoxWindows boxes({{L"Tarnwell Uninstaller", {answer}}});
    ClickCentre(*window.btn_Close);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 1 && boxes.Pending() == 0; }, 20000)) << boxes.Problems();
    EXPECT_EQ(boxes.Problems(), "");
    EXPECT_EQ(boxes.Windows()[0].text.rfind(L"WARNING: Terminating a process", 0), 0u)
        << WideToUtf8(boxes.Windows()[0].text);
    if (answer == std::wstring(L"No")) {
      EXPECT_FALSE(sleeper.Wait(300)) << "ended on No";
    }
  }
  EXPECT_TRUE(sleeper.Wait(10000)) << "the process was not ended";
  ASSERT_TRUE(PumpUntil([&] { return FindRow(tree, 1, pid) == nullptr; }, 6000)) << "the ended process stays listed";
  EXPECT_FALSE(window.btn_Close->Enabled()) << "no process is chosen any more";
}

// The process the service runs once it runs (started here when it does
// not yet), 0 when it does not come up.
DWORD RunningServiceProcess(const wchar_t* name) {
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  fw::ServiceHandle service(::OpenServiceW(manager.Get(), name, SERVICE_START | SERVICE_QUERY_STATUS));
  if (!service) return 0;
  ::StartServiceW(service.Get(), 0, nullptr);  // already running is no failure
  SERVICE_STATUS_PROCESS status{};
  const auto running = [&] {
    DWORD needed = 0;
    return ::QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                  sizeof status, &needed) &&
           status.dwCurrentState == SERVICE_RUNNING && status.dwProcessId != 0;
  };
  return PumpUntil(running, 15000) ? status.dwProcessId : 0;
}

bool Runs(DWORD pid) {
  fw::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process && ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

// A process the process door refuses to end whatever its name (Wine's RpcSs
// host: it runs a service the system cannot run without), chosen with the
// mouse: neither "Close Process" nor "Force Kill Process" is offered, also
// after the refreshes, and a click at their place ends nothing. Where the
// door's answer changed between the choice and the press (stood in for
// here), each press says the door's reason, never a failure of the system
// or of the library, and the process runs on. The control: the test's own
// sleeper is offered and ends by "Force Kill Process".
TEST_F(ServiceManagerWindow, AProcessTheDoorRefusesIsNotOfferedAndAPressSaysTheDoorsReason) {
  const DWORD host = RunningServiceProcess(L"RpcSs");
  ASSERT_NE(host, 0u) << "RpcSs does not run";
  testkit::Process sleeper = testkit::Process::Start(L"tools_test_sleeper.exe", L"60000");
  ASSERT_TRUE(sleeper.Valid());
  ShowAllProcesses = true;  // the system's maker's programs too
  Tfrm_ServiceManager window;
  window.Show();
  Shot shot(window.Handle(), L"service_manager_refused_process");
  ClickCentre(*window.btn_Process);
  TStringTreeList& tree = *window.tls_ProcessLst;
  const std::wstring hostId = std::to_wstring(host), sleeperId = std::to_wstring(sleeper.Id());
  ASSERT_TRUE(PumpUntil(
      [&] { return window.ActivePage() == 2 && FindRow(tree, 1, hostId) && FindRow(tree, 1, sleeperId); }, 15000));
  EXPECT_TRUE(AsciiSameText(tree.GetNodeText(FindRow(tree, 1, hostId), 0), L"rpcss.exe"))
      << WideToUtf8(tree.GetNodeText(FindRow(tree, 1, hostId), 0));

  ASSERT_TRUE(ClickRow(tree, FindRow(tree, 1, hostId)));
  {
    testkit::BoxWindows boxes;
    const int refreshes = window.ProcessRefreshes();
    ASSERT_TRUE(PumpUntil([&] { return window.ProcessRefreshes() >= refreshes + 2; }, 10000));
    PTreeNode row = FindRow(tree, 1, hostId);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(tree.IsNodeSelected(row));
    for (TGlowButton* button : {window.btn_Close, window.btn_Delete}) {
      EXPECT_FALSE(button->Enabled()) << WideToUtf8(button->Caption()) << " is offered for the RpcSs host";
      EXPECT_NE(testkit::ReachProblem(button->Handle()).find("is disabled"), std::string::npos);
      testkit::MouseClickAt(testkit::ScreenCentre(button->Handle()));
    }
    EXPECT_FALSE(window.tmi_CloseProc->Enabled);
    EXPECT_FALSE(window.tmi_FoceCloseProc->Enabled);
    const int after = window.ProcessRefreshes();
    ASSERT_TRUE(PumpUntil([&] { return window.ProcessRefreshes() > after; }, 10000));
    EXPECT_EQ(boxes.Count(), 0) << "a click at a disabled button's place brought up "
                                << WideToUtf8(boxes.Windows()[0].caption);
  }
  EXPECT_TRUE(Runs(host)) << "the RpcSs host was ended";

  // The door's answer at the choice stood in for: the buttons come on with
  // the next refresh; each press, answered Yes, meets the door's refusal.
  const auto door = window.EndRefusal;
  window.EndRefusal = [](uint32_t) { return std::wstring(); };
  ASSERT_TRUE(PumpUntil([&] { return window.btn_Close->Enabled() && window.btn_Delete->Enabled(); }, 10000));
  const std::wstring subject = L"rpcss.exe (pid " + hostId + L"): ";
  for (auto [button, caption] : {std::pair{window.btn_Close, L"Error Terminate Process"},
                                 std::pair{window.btn_Delete, L"Error Forcibly Kill Process"}}) {
    SCOPED_TRACE(WideToUtf8(caption));
    testkit::BoxWindows boxes({{L"Tarnwell Uninstaller", {L"Yes"}}, {caption, {L"OK"}}});
    ClickCentre(*button);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 2 && boxes.Pending() == 0; }, 20000)) << boxes.Problems();
    EXPECT_EQ(boxes.Problems(), "");
    const std::wstring text = AsciiLower(boxes.Windows()[1].text);
    EXPECT_EQ(text.rfind(L"the operation could not be completed.\n", 0), 0u) << WideToUtf8(text);
    EXPECT_NE(text.find(AsciiLower(subject) + L"it runs the service rpcss, which is never stopped; it is never ended."),
              std::wstring::npos)
        << WideToUtf8(text);
    EXPECT_TRUE(Runs(host)) << "the RpcSs host was ended";
  }

  // The control, asked of the door itself: the sleeper is offered, and
  // "Force Kill Process" ends it.
  window.EndRefusal = door;
  ASSERT_TRUE(ClickRow(tree, FindRow(tree, 1, sleeperId)));
  ASSERT_TRUE(PumpUntil([&] { return window.btn_Delete->Enabled(); }));
  EXPECT_TRUE(window.btn_Close->Enabled());
  {
    testkit::BoxWindows boxes({{L"Tarnwell Uninstaller", {L"Yes"}}});
    ClickCentre(*window.btn_Delete);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() >= 1 && boxes.Pending() == 0; }, 20000)) << boxes.Problems();
    EXPECT_TRUE(sleeper.Wait(10000)) << "the sleeper was not ended";
    EXPECT_EQ(boxes.Count(), 1) << WideToUtf8(boxes.Windows().back().text);
  }
  EXPECT_TRUE(Runs(host));
}

// The numbers of a column of the visible rows below `parent`, top down.
std::vector<long long> ColumnNumbers(TStringTreeList& tree, PTreeNode parent, int column) {
  std::vector<long long> numbers;
  for (PTreeNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n))
    if (tree.IsNodeVisible(n)) numbers.push_back(std::stoll(WideToUtf8(tree.GetNodeText(n, column))));
  return numbers;
}

// The texts of a column of the visible rows below `parent`, top down, in
// lower case.
std::vector<std::string> ColumnTexts(TStringTreeList& tree, PTreeNode parent, int column) {
  std::vector<std::string> texts;
  for (PTreeNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n))
    if (tree.IsNodeVisible(n)) texts.push_back(WideToUtf8(AsciiLower(tree.GetNodeText(n, column))));
  return texts;
}

// Clicks a column's caption in the tree's header with real input.
void ClickHeader(TStringTreeList& tree, int column) {
  int left = 0, right = 0;
  tree.Header().Columns().GetColumnBounds(column, left, right);
  const RECT band = tree.HeaderRect();
  RECT outer{};
  ::GetWindowRect(tree.Handle(), &outer);
  const POINT at{outer.left + band.left + (left + right) / 2, outer.top + (band.top + band.bottom) / 2};
  ASSERT_EQ(testkit::ReachProblemAt(tree.Handle(), at), "");
  testkit::MouseClickAt(at);
}

// A click on a column's caption sorts each list by that column (numbers
// by their value), a second click the other way round, and the order holds
// through the process list's refreshes; devices sort within their groups.
TEST_F(ServiceManagerWindow, HeaderClicksSortEachList) {
  testkit::Process sleeper = testkit::Process::Start(L"tools_test_sleeper.exe", L"60000");
  ASSERT_TRUE(sleeper.Valid());
  auto* fake = new FakeDevices;
  fake->devices = {
      FakeDevice{.status = kDnDisableable, .friendly = L"USB Stick"},
      FakeDevice{.status = 0, .desc = L"Sound Card"},
      FakeDevice{.status = kDnNoShowInDm, .friendly = L"Legacy Driver", .service = L"TwNoSuchServiceKey"},
      FakeDevice{.status = 0, .cls = L"Ports"},
  };
  Tfrm_ServiceManager::Options options;
  options.makeDevices = [fake] { return std::unique_ptr<DeviceApi>(fake); };
  Tfrm_ServiceManager window(options);
  window.AskBox = [](HWND, const std::wstring&, const std::wstring&, UINT) { return IDCANCEL; };
  window.Show();
  Shot shot(window.Handle(), L"service_manager_sorted");
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));

  // Devices: by name within the normal group.
  TStringTreeList& devices = *window.tls_DeviceLst;
  ASSERT_TRUE(PumpUntil([&] { return devices.GetRootNodeCount() == 2; }));
  PTreeNode normal = devices.GetFirstChild(nullptr);
  devices.SetNodeExpanded(normal, true);
  ASSERT_NO_FATAL_FAILURE(ClickHeader(devices, 0));
  const std::vector<std::string> byName{"ports", "sound card", "usb stick"};
  EXPECT_TRUE(PumpUntil([&] { return ColumnTexts(devices, normal, 0) == byName; }));
  EXPECT_EQ(devices.GetFirstChild(nullptr), normal) << "the groups changed places";

  // Processes: by id, up then down, through two refreshes.
  ClickCentre(*window.btn_Process);
  TStringTreeList& processes = *window.tls_ProcessLst;
  ASSERT_TRUE(PumpUntil(
      [&] { return window.ActivePage() == 2 && FindRow(processes, 1, std::to_wstring(sleeper.Id())) != nullptr; },
      15000));
  const auto ordered = [&](bool up) {
    const std::vector<long long> ids = ColumnNumbers(processes, nullptr, 1);
    return ids.size() > 1 && (up ? std::is_sorted(ids.begin(), ids.end()) : std::is_sorted(ids.rbegin(), ids.rend()));
  };
  ASSERT_NO_FATAL_FAILURE(ClickHeader(processes, 1));
  EXPECT_TRUE(PumpUntil([&] { return ordered(true); }));
  ASSERT_NO_FATAL_FAILURE(ClickHeader(processes, 1));
  EXPECT_TRUE(PumpUntil([&] { return ordered(false); }));
  const int refreshes = window.ProcessRefreshes();
  ASSERT_TRUE(PumpUntil([&] { return window.ProcessRefreshes() >= refreshes + 2; }, 10000));
  EXPECT_TRUE(ordered(false)) << "a refresh undid the order";

  // Services: by service name.
  ClickCentre(*window.btn_Services);
  TStringTreeList& services = *window.tls_ServiceLst;
  ASSERT_TRUE(PumpUntil([&] { return window.ActivePage() == 1 && services.GetRootNodeCount() > 1; }, 15000));
  ASSERT_NO_FATAL_FAILURE(ClickHeader(services, 1));
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<std::string> names = ColumnTexts(services, nullptr, 1);
    return names.size() > 1 && std::is_sorted(names.begin(), names.end());
  }));
}

TEST_F(ServiceManagerWindow, DevicePageGroupsOffersActionsAndReportsAVeto) {
  auto* fake = new FakeDevices;
  fake->devices = {
      FakeDevice{.status = kDnDisableable | kDnRemovable, .friendly = L"USB Stick", .image = 0},
      FakeDevice{.status = kDnHasProblem, .problem = kProblemDisabled, .desc = L"Sound Card", .image = 1},
      FakeDevice{.status = kDnNoShowInDm, .friendly = L"Legacy Driver", .service = L"TwNoSuchServiceKey"},
      FakeDevice{.status = 0, .cls = L"Ports"},
  };
  fake->ejectCode = kCrRemoveVetoed;
  fake->vetoName = L"notepad.exe";
  Tfrm_ServiceManager::Options options;
  options.makeDevices = [fake] { return std::unique_ptr<DeviceApi>(fake); };
  Tfrm_ServiceManager window(options);
  std::vector<std::pair<std::wstring, std::wstring>> asked;  // caption, text
  window.AskBox = [&](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
    asked.emplace_back(caption, text);
    return IDOK;
  };
  window.Show();
  Shot shot(window.Handle(), L"service_manager_devices");
  TStringTreeList& tree = *window.tls_DeviceLst;
  ASSERT_TRUE(PumpUntil([&] { return tree.GetRootNodeCount() == 2; }));

  // The groups in the order of their first devices; the first collapsed
  // and the second expanded after a fill; the hidden driver without a
  // service key stays in view.
  PTreeNode normal = tree.GetFirstChild(nullptr);
  PTreeNode hidden = tree.GetNextSibling(normal);
  EXPECT_EQ(tree.GetNodeText(normal, 0), L"Normally Installed Device Driver List  (3)");
  EXPECT_EQ(tree.GetNodeText(hidden, 0), L"Hidden System Driver List  (1)");
  EXPECT_FALSE(tree.IsNodeExpanded(normal));
  EXPECT_TRUE(tree.IsNodeExpanded(hidden));
  EXPECT_EQ(window.btn_Close->Caption(), L"Disable Device");
  EXPECT_EQ(window.btn_Delete->Caption(), L"Uninstall Device");

  // A group row offers nothing.
  ASSERT_TRUE(ClickRow(tree, hidden));
  EXPECT_FALSE(window.tmi_EnableDevice->Enabled);
  EXPECT_EQ(window.tmi_EnableDevice->Caption, L" - ");
  EXPECT_FALSE(window.btn_Delete->Enabled());

  tree.SetNodeExpanded(normal, true);
  struct Row {
    const wchar_t* name;
    bool first;
    const wchar_t* caption;
    bool second;
  };
  for (const Row& r : {Row{L"USB Stick", true, L"Disable Device", true},
                       Row{L"Sound Card", true, L"Enable Device", false}, Row{L"Ports", false, L" - ", false}}) {
    SCOPED_TRACE(WideToUtf8(r.name));
    PTreeNode node = FindRow(tree, 0, r.name);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(ClickRow(tree, node));
    EXPECT_EQ(window.tmi_EnableDevice->Enabled, r.first);
    EXPECT_EQ(window.tmi_EnableDevice->Caption, r.caption);
    EXPECT_EQ(window.btn_Close->Enabled(), r.first);
    EXPECT_EQ(window.btn_Delete->Enabled(), r.second);
  }

  // Disable the stick after the warning: the set changes and the tree is
  // filled again; its eject is vetoed and says by whom.
  ASSERT_TRUE(ClickRow(tree, FindRow(tree, 0, L"USB Stick")));
  ClickCentre(*window.btn_Close);
  ASSERT_TRUE(PumpUntil([&] { return !fake->changes.empty(); }));
  EXPECT_EQ(fake->changes[0], std::make_pair(0, kDeviceDisable));
  ASSERT_TRUE(PumpUntil([&] { return window.Devices().size() == 4 && window.Devices()[0].State == 1; }));
  fake->devices[0].status |= kDnRemovable;
  ASSERT_TRUE(ClickRow(tree, FindRow(tree, 0, L"USB Stick")));
  EXPECT_EQ(window.tmi_EnableDevice->Caption, L"Enable Device");
  ASSERT_TRUE(window.btn_Delete->Enabled());
  ClickCentre(*window.btn_Delete);
  ASSERT_TRUE(PumpUntil([&] { return asked.size() == 3; }));
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].first, L"Disable Device");
  EXPECT_EQ(asked[1].first, L"Confirm Device Removal");
  EXPECT_EQ(asked[2],
            std::make_pair(std::wstring(L"Vetoed"), std::wstring(L"Failed to eject the Device (Veto: notepad.exe)")));

  // A set that cannot be opened leaves the page empty with its text.
  fake->openError = L"GetClassDevs Failed.";
  ClickCentre(*window.btn_RefreshDrive);
  ASSERT_TRUE(PumpUntil([&] { return tree.GetRootNodeCount() == 0 && window.DeviceListFailed(); }));
  EXPECT_FALSE(window.btn_Close->Enabled());
}

TEST_F(ServiceManagerWindow, DevicePageShowsWhatTheSystemsSetupApiGives) {
  Tfrm_ServiceManager window;
  window.AskBox = [](HWND, const std::wstring&, const std::wstring&, UINT) { return IDCANCEL; };
  window.Show();
  Shot shot(window.Handle(), L"service_manager_wine_devices");
  TStringTreeList& tree = *window.tls_DeviceLst;
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
  // Either named devices in their groups, or the page's empty-list text
  // when the set cannot be opened here.
  if (window.DeviceListFailed()) {
    EXPECT_EQ(tree.GetRootNodeCount(), 0u);
    return;
  }
  ASSERT_FALSE(window.Devices().empty());
  for (const tAG_DeviceData& d : window.Devices()) EXPECT_FALSE(d.Name.empty());
  EXPECT_GE(tree.GetRootNodeCount(), 1u);
  // Each device row shows its class's description as the system gives it
  // (else its class's name), and a picture, never a blank: Wine gives no
  // class pictures at all.
  for (PTreeNode group = tree.GetFirstChild(nullptr); group; group = tree.GetNextSibling(group))
    tree.SetNodeExpanded(group, true);
  tree.Repaint();
  const testkit::Pixels pixels = testkit::ScreenPixels(tree.Handle());
  RECT outer{};
  ::GetWindowRect(tree.Handle(), &outer);
  POINT origin{0, 0};
  ::ClientToScreen(tree.Handle(), &origin);
  const int dx = origin.x - outer.left, dy = origin.y - outer.top;
  int rows = 0;
  for (PTreeNode n = tree.GetFirstNode(); n; n = tree.GetNextNode(n)) {
    if (n->Parent == tree.RootNode() || !tree.IsNodeVisible(n)) continue;
    const std::wstring name = tree.GetNodeText(n, 0);
    const RECT text = tree.GetNodeDisplayRect(n, 0, true);  // the content: picture, then text
    if (text.bottom > tree.ClientHeight()) break;
    ++rows;
    const auto device = std::find_if(window.Devices().begin(), window.Devices().end(),
                                     [&](const tAG_DeviceData& d) { return d.Name == name; });
    ASSERT_NE(device, window.Devices().end()) << WideToUtf8(name);
    const std::wstring description = tree.GetNodeText(n, 1);
    EXPECT_FALSE(description.empty()) << WideToUtf8(name) << " has no description";
    EXPECT_EQ(description, device->Description);
    // The picture opens the cell's content: more than the row's background.
    std::set<COLORREF> colours;
    for (int y = text.top + 1; y < text.bottom - 1; ++y)
      for (int x = text.left; x < text.left + 16; ++x) colours.insert(pixels.At(x + dx, y + dy));
    EXPECT_GT(colours.size(), 2u) << WideToUtf8(name) << " shows a blank picture";
  }
  EXPECT_GT(rows, 0) << "no device row in view";
}

// Each page's own "show all" box, ticked and cleared by the user, sets and
// clears that page's choice alone.
TEST_F(ServiceManagerWindow, EachPagesShowAllBoxKeepsItsOwnChoice) {
  Tfrm_ServiceManager window;
  window.AskBox = [](HWND, const std::wstring&, const std::wstring&, UINT) { return IDCANCEL; };
  window.Show();
  Shot shot(window.Handle(), L"service_manager_show_all");
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
  const struct {
    TCheckBox* box;
    bool* choice;
  } pages[] = {{window.ck_ShwAllDrivers, &ShowAllDrivers},
               {window.ck_ShowAllServ, &ShowAllServices},
               {window.ck_ShwAllProgress, &ShowAllProcesses}};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    window.ShowPage(page);
    ASSERT_TRUE(PumpUntil([&] { return window.ActivePage() == page && ::IsWindowVisible(pages[page].box->Handle()); }));
    ClickCentre(*pages[page].box);
    ASSERT_TRUE(PumpUntil([&] { return *pages[page].choice; }));
    EXPECT_TRUE(pages[page].box->Checked());
    for (int other = 0; other < 3; ++other) EXPECT_EQ(*pages[other].choice, other == page) << other;
    ClickCentre(*pages[page].box);
    ASSERT_TRUE(PumpUntil([&] { return !*pages[page].choice; }));
  }
}

// The pictures the build linked in: the background spreads its first
// column over each row, the service list's background is faded towards
// white and widened to the list, and both show.
TEST_F(ServiceManagerWindow, ComposesItsBackgroundsFromTheLinkedPictures) {
  Tfrm_ServiceManager window;
  window.AskBox = [](HWND, const std::wstring&, const std::wstring&, UINT) { return IDCANCEL; };
  window.Show();
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
  Shot shot(window.Handle(), L"service_manager_pictures");

  TBitmap& background = const_cast<TBitmap&>(window.ComposedBackground());
  ASSERT_EQ(background.Width(), 796);
  ASSERT_EQ(background.Height(), 596);
  TCanvas& bk = background.Canvas();
  for (int y : {0, 30, 99, 101, 300, 595}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(bk.Pixel(400, y), bk.Pixel(0, y));
    EXPECT_EQ(bk.Pixel(795, y), bk.Pixel(0, y));
  }
  EXPECT_NE(bk.Pixel(400, 50), TColor(clWhite)) << "no header band";
  EXPECT_EQ(bk.Pixel(400, 300), TColor(clWhite)) << "the body is not white";

  TBitmap& list = const_cast<TBitmap&>(window.ServiceTreeBackground());
  ASSERT_EQ(list.Width(), window.tls_ServiceLst->Width());
  ASSERT_GT(list.Height(), 100);
  TCanvas& lc = list.Canvas();
  const int bottom = list.Height() - 1;
  for (int y : {0, bottom / 2, bottom}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(lc.Pixel(2, y), lc.Pixel(0, y));
    EXPECT_EQ(lc.Pixel(list.Width() - 1, y), lc.Pixel(0, y));
  }
  // The picture's last row is (214, 228, 244): faded, it lies between that
  // and white.
  const TColor faded = lc.Pixel(0, bottom);
  EXPECT_GT(GetRValue(faded), 214);
  EXPECT_LT(GetRValue(faded), 240);
  EXPECT_GT(GetGValue(faded), 228);
  EXPECT_TRUE(window.tls_ServiceLst->PaintOptions & toShowBackground);

  // On the services page the list shows it, under the rows too.
  ClickCentre(*window.btn_Services);
  ASSERT_TRUE(
      PumpUntil([&] { return window.ActivePage() == 1 && window.tls_ServiceLst->GetRootNodeCount() > 0; }, 15000));
  SleepAndPump(nullptr, 200);
  EXPECT_TRUE(shot.Take());
}

}  // namespace
