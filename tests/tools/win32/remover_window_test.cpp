// The forcible remover's window under Xvfb, its buttons pressed with real
// input on a desktop of the test's own: a folder force-deleted and a file
// shredded from its lists through the confirmations, a drive root refused,
// and a program moved to a data folder and back through the status dialog. Each page is kept as a
// screenshot in screenshots/.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "framework/drop_target.h"
#include "framework/files.h"
#include "framework/gdi_handles.h"
#include "framework/hint_manager.h"
#include "framework/late_bound.h"
#include "guard/win32/door_win32.h"
#include "shell/win32/file_helpers.h"
#include "testkit/box_answers.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/menu_keys.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/shot_on_failure.h"
#include "testkit/tree_text_cells.h"
#include "tools/remover/forms/forcible_remover_frm.h"
#include "tools/remover/forms/program_moving_frm.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_dialog.h"
#include "tools/remover/win32/junction.h"
#include "tools/remover/win32/mover_fs_win32.h"
#include "treeview/win/string_tree_list.h"
#include "ui/flat_button.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;
using namespace tools;

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
  ::CloseHandle(h);
  return bytes;
}

// Presses a control with real input and waits for what it does.
void Press(TWinControl& control) { EXPECT_EQ(testkit::ClickControl(control.Handle()), ""); }

// The window on its own folders; freed at the end of the test.
struct RemoverWindow {
  Tfrm_ForcibleRemover* form = nullptr;
  explicit RemoverWindow(Tfrm_ForcibleRemover::Options options) {
    testkit::UseOwnDesktop();
    form = new Tfrm_ForcibleRemover(std::move(options));
    form->Show();
    testkit::PumpUntil([&] { return ::IsWindowVisible(form->Handle()) != FALSE; });
  }
  ~RemoverWindow() {
    if (form->MovingDialog()) delete form->MovingDialog();
    form->MoverStatus.MoverState = 0;
    delete form;
  }
};

}  // namespace

TEST(RemoverWindow, ARightClickOnTheTitleOffersCloseAndMinimize) {
  testkit::ScratchDir dir;
  const std::wstring own = dir / L"own";
  ASSERT_TRUE(fw::ForceDirectories(own));
  RemoverWindow w({own, own, [](TUnInstList&) {}, {}});
  Tfrm_ForcibleRemover& f = *w.form;
  ASSERT_EQ(f.pop_SysMenu.Items().Count(), 2);
  EXPECT_EQ(f.pop_SysMenu.Items()[0].Caption, L"Close");
  EXPECT_EQ(f.pop_SysMenu.Items()[1].Caption, L"Minimize");
  bool shown = false;
  f.pop_SysMenu.OnPopup = [&](TPopupMenu&) { shown = true; };
  testkit::MenuKeys keys({VK_DOWN, VK_DOWN, VK_RETURN});
  const RECT title = f.lb_Title->BoundsRect();
  EXPECT_EQ(testkit::ClickClientPoint(f.lb_Title->Parent()->Handle(), (title.left + title.right) / 2,
                                      (title.top + title.bottom) / 2, testkit::MouseButton::Right),
            "");
  const bool minimised = testkit::PumpUntil([&] { return ::IsIconic(f.Handle()) != FALSE; }, 20000);
  EXPECT_TRUE(shown) << "no menu on a right click of the title";
  EXPECT_TRUE(minimised) << "Minimize left the window as it was";
  ::ShowWindow(f.Handle(), SW_RESTORE);

  // The caption buttons "0" and "r" are Marlett's minimise and close
  // glyphs, not those letters.
  int glyphs = 0;
  for (int i = 0; i < f.Client().ControlCount(); ++i) {
    auto* b = dynamic_cast<TGlowButton*>(f.Client().Controls(i));
    if (!b || (b->Caption() != L"0" && b->Caption() != L"r")) continue;
    ++glyphs;
    fw::ClientDC dc;
    fw::SelectGuard font(dc.Get(), b->EffectiveFont().Handle());
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc.Get(), LF_FACESIZE, face);
    EXPECT_STREQ(face, L"Marlett") << WideToUtf8(b->Caption());
  }
  EXPECT_EQ(glyphs, 2);
}

// Runs alone (see tests/tools/CMakeLists.txt): any other window that takes
// the activation ends a hint.
TEST(RemoverWindow, RestingOnAListLinkShowsItsHint) {
  testkit::ScratchDir dir;
  const std::wstring own = dir / L"own";
  ASSERT_TRUE(fw::ForceDirectories(own));
  RemoverWindow w({own, own, [](TUnInstList&) {}, {}});
  Tfrm_ForcibleRemover& f = *w.form;
  struct Case {
    int page;
    size_t link;
    const wchar_t* caption;
    const wchar_t* hint;
  };
  const Case cases[] = {
      {0, 0, L"Delete Selection", L"Removes selected items form above list"},
      {0, 1, L"Clean All", L"Removes all item(s) in above list"},
      {1, 0, L"Delete Selection", L"Removes selected items form above list"},
      {1, 1, L"Clean All", L"Removes all item(s) in above list"},
  };
  HintManager().HintPause = 50;
  HintManager().HintHidePause = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.caption) + " on page " + std::to_string(c.page));
    f.ShowPage(c.page);
    TLabel* link = f.lb_Links[static_cast<size_t>(c.page)][c.link];
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Caption(), c.caption);
    HintManager().CancelHint();
    const RECT r = link->BoundsRect();
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    HWND parent = link->Parent()->Handle();
    ASSERT_TRUE(testkit::PumpUntil(
        [&] {
          if (HintManager().ActiveHintWindow() && HintManager().HintControl() == link) return true;
          if (HintManager().HintControl() != link) ::SendMessageW(parent, WM_MOUSEMOVE, 0, at);
          return false;
        },
        10000))
        << "no hint came up";
    EXPECT_EQ(HintManager().ActiveHintWindow()->Text(), c.hint);
    HintManager().CancelHint();
  }
}

TEST(RemoverWindow, ForceDeletesAFolderShredsAFileAndRefusesTheDriveRoot) {
  testkit::ScratchDir dir;
  const std::wstring own = dir / L"own", victim = dir / L"victim", shredded = dir / L"secret.txt";
  const std::wstring keep = dir / L"keep.txt";
  ASSERT_TRUE(fw::ForceDirectories(own));
  ASSERT_TRUE(fw::ForceDirectories(victim + L"\\sub"));
  testkit::WriteFileBytes(victim + L"\\a.txt", "alpha");
  testkit::WriteFileBytes(victim + L"\\sub\\b.bin", std::string(200000, 'b'));
  ::SetFileAttributesW((victim + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  testkit::WriteFileBytes(shredded, "the words nobody may read again");
  testkit::WriteFileBytes(keep, "untouched");

  RemoverWindow w({own, own, [](TUnInstList&) {}, {}});
  Tfrm_ForcibleRemover& f = *w.form;
  testkit::SkinnedBoxAnswers yes({L"Yes", L"Ok"});

  // Page 0: "Force Delete" on an empty list shows the tip, nothing else.
  EXPECT_EQ(f.btn_Next_1->Caption(), L"Force Delete");
  Press(*f.btn_Next_1);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.LastPromptKind() == TRemoverPrompt::Kind::EmptyListTip; }));
  EXPECT_TRUE(yes.captions.empty());

  // The drive root is refused with the entire-disk text; the folder goes in.
  f.ChooseFolder = [](const std::wstring&) { return std::wstring(L"C:\\"); };
  f.AddFoldersClick();
  ASSERT_EQ(f.LastRefusals().size(), 1u);
  EXPECT_EQ(f.LastRefusals()[0], kEntireDiskText);
  EXPECT_TRUE(f.Entries(0).Items.empty());
  f.ChooseFolder = [&](const std::wstring& title) {
    EXPECT_EQ(title, L"Select a folder to be removed...");
    return victim;
  };
  f.AddFoldersClick();
  f.AddFoldersClick();  // the same path twice is one entry
  ASSERT_EQ(f.Entries(0).Items.size(), 1u);
  EXPECT_EQ(f.tlv_ForceDelList->GetRootNodeCount(), 1u);
  f.tlv_ForceDelList->Repaint();
  EXPECT_GE(f.Entries(0).Items[0].IconIndex, 0) << "no icon looked up for the path";

  const size_t boxesBefore = yes.captions.size();
  Press(*f.btn_Next_1);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Entries(0).Items[0].Done; }, 15000))
      << WideToUtf8(f.Entries(0).Items[0].Reason);
  EXPECT_EQ(yes.captions.size(), boxesBefore + 1) << "one confirmation";
  EXPECT_EQ(yes.captions.back(), L"Notice");
  EXPECT_FALSE(Exists(victim));
  EXPECT_EQ(ReadAll(keep), "untouched");
  testkit::KeepRaisedShot(f.Handle(), L"remover_window_deleted");

  // Page 1: a Thorough shred of one file.
  Press(*f.btn_Pages[1]);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Page() == 1; }));
  EXPECT_EQ(f.btn_Next_1->Caption(), L"Shred");
  EXPECT_TRUE(f.btn_Pages[1]->Down());
  EXPECT_FALSE(f.btn_Pages[0]->Down());
  EXPECT_FALSE(::IsWindowVisible(f.btn_Back_0->Handle()));
  f.ChooseFiles = [&] { return std::vector<std::wstring>{shredded}; };
  Press(*f.btn_Add[1]);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Entries(1).Items.size() == 1u; }));
  f.SetShredLevel(2);
  Press(*f.btn_Next_1);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Entries(1).Items[0].Done; }, 15000))
      << WideToUtf8(f.Entries(1).Items[0].Reason);
  EXPECT_EQ(f.Entries(1).Items[0].Passes, 7);
  EXPECT_FALSE(Exists(shredded));
  EXPECT_EQ(ReadAll(keep), "untouched");
  // The shredder's list is headed as the remover's, and its greyed row
  // says what became of the file.
  auto headers = [](TStringTreeList& list) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < list.Header().Columns().GetCount(); ++i) texts.push_back(list.Header().Columns()[i]->Text());
    return texts;
  };
  EXPECT_EQ(headers(*f.tlv_ShredFileList), (std::vector<std::wstring>{L"Files or folders", L"Size", L"Status"}));
  EXPECT_EQ(headers(*f.tlv_ShredFileList), headers(*f.tlv_ForceDelList));
  EXPECT_EQ(f.tlv_ShredFileList->GetNodeText(f.tlv_ShredFileList->GetFirstNode(), 2), L"Shredded (7 overwrite passes)");
  EXPECT_EQ(f.tlv_ForceDelList->GetNodeText(f.tlv_ForceDelList->GetFirstNode(), 2), L"Deleted");
  testkit::KeepRaisedShot(f.Handle(), L"remover_window_shredded");

  // "Remove all deleted items" empties the list again.
  f.RemoveDeletedItems();
  EXPECT_TRUE(f.Entries(1).Items.empty());
  EXPECT_EQ(f.tlv_ShredFileList->GetRootNodeCount(), 0u);
}

// As a user does it, with the mouse: "Add" a file another program holds
// open with no sharing, "Force Delete", "Yes": the file goes now, the
// holder keeps running without its handle, and the list names it.
TEST(RemoverWindow, ForceDeleteFreesAFileAnotherProgramHoldsAndNamesIt) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring own = dir / L"own", held = dir / L"held.txt";
  const std::wstring ready = dir / L"ready", go = dir / L"go", report = dir / L"report";
  ASSERT_TRUE(fw::ForceDirectories(own));
  testkit::WriteFileBytes(held, "held open");
  testkit::Process holder = testkit::Process::Start(
      L"tools_test_holder.exe", L"file \"" + held + L"\" \"" + ready + L"\" \"" + go + L"\" \"" + report + L"\"");
  ASSERT_TRUE(holder.Valid());
  ASSERT_TRUE(testkit::PumpUntil([&] { return Exists(ready); }, 30000)) << "the holder never held the file";
  ASSERT_FALSE(::DeleteFileW(held.c_str()) && !Exists(held)) << "the file is not held";

  RemoverWindow w({own, own, [](TUnInstList&) {}, {}});
  Tfrm_ForcibleRemover& f = *w.form;
  testkit::ShotOnFailure shot(f.Handle(), L"force_delete", testkit::ShotOf::Screen);
  ::SetForegroundWindow(f.Handle());
  f.ChooseFiles = [&] { return std::vector<std::wstring>{held}; };

  // The confirmation's "Yes" is pressed as a user's mouse would, again if a
  // press got lost on a loaded machine.
  testkit::SkinnedBoxAnswers yes({L"Yes"});

  ASSERT_EQ(testkit::ClickControl(f.btn_Add[0]->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Entries(0).Items.size() == 1; }, 10000));
  EXPECT_EQ(f.btn_Next_1->Caption(), L"Force Delete");
  ASSERT_EQ(testkit::ClickControl(f.btn_Next_1->Handle()), "");
  const bool done = testkit::PumpUntil([&] { return f.Entries(0).Items[0].Done; }, 30000);
  EXPECT_EQ(yes.problems, "");
  EXPECT_EQ(yes.captions, std::vector<std::wstring>{L"Notice"});
  ASSERT_TRUE(done) << WideToUtf8(RemoverStatusText(f.Entries(0).Items[0]));
  EXPECT_FALSE(Exists(held));

  // The list names the holder; the holder lives on, its handle closed.
  const std::wstring named = L"Deleted (freed from tools_test_holder.exe, pid " + std::to_wstring(holder.Id()) + L")";
  PTreeNode row = f.tlv_ForceDelList->GetFirstChild(nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(f.tlv_ForceDelList->GetNodeText(row, 2), named);
  {
    // The status reads whole, or a tip shows it whole.
    std::vector<testkit::TextCell> cut;
    ASSERT_TRUE(testkit::TreeTextCells(*f.tlv_ForceDelList, cut));
    for (const testkit::TextCell& c : cut) ADD_FAILURE() << WideToUtf8(c.part + L" \"" + c.text + L"\"");
    const RECT cell = f.tlv_ForceDelList->GetNodeDisplayRect(row, 2, false);
    const RECT text = f.tlv_ForceDelList->GetCellTextRect(row, 2);
    EXPECT_LE(text.right, cell.right) << "the holder's name is cut";
    testkit::KeepRaisedShot(f.Handle(), L"remover_window_freed");
  }
  EXPECT_FALSE(holder.Wait(0)) << "the holder was ended";
  testkit::WriteFileBytes(go, "");
  ASSERT_TRUE(holder.Wait(30000));
  EXPECT_EQ(ReadAll(report), "write failed 6");
}

namespace {

// The real mover, except that the data drive is a folder of the test and
// the junction, which Wine's file system cannot make, is only recorded: the
// old path stays empty after the move.
class FolderDriveFs : public TMoverFsWin32 {
 public:
  FolderDriveFs(std::wstring listPath, std::wstring root, std::vector<std::wstring>* junctions)
      : TMoverFsWin32(std::move(listPath)), root_(std::move(root)), junctions_(junctions) {}
  std::vector<std::wstring> DataDrives() override { return {root_}; }
  TJunctionMade CreateJunction(const std::wstring& target, const std::wstring& link) override {
    junctions_->push_back(link + L" -> " + target);
    return TJunctionMade::Made;
  }

 private:
  std::wstring root_;
  std::vector<std::wstring>* junctions_;
};

// A program installed on the system drive outside the profiles, where
// programs may move from, this program's folder and a folder standing in
// for the data drive; all removed at the end.
struct MoverScene {
  std::wstring base, program, own, drive;
  std::vector<std::wstring> junctions;
  MoverScene(const std::wstring& tag, const std::wstring& name)
      : base(L"C:\\tw-remover-" + tag + L"-" + std::to_wstring(::GetCurrentProcessId())),
        program(base + L"\\Programs\\" + name),
        own(base + L"\\own"),
        drive(base + L"\\D\\") {}
  MoverScene(const MoverScene&) = delete;
  MoverScene& operator=(const MoverScene&) = delete;
  ~MoverScene() { guard::DeleteFolderTree(base); }
  bool Make() { return fw::ForceDirectories(program) && fw::ForceDirectories(own) && fw::ForceDirectories(drive); }
  // The window's options: the one program, installed in `installLocation`
  // as its record gives it.
  Tfrm_ForcibleRemover::Options Options(const std::wstring& name, const std::wstring& installLocation) {
    Tfrm_ForcibleRemover::Options options;
    options.ownFolder = own;
    options.appFolder = own;
    options.loadPrograms = [name, installLocation](TUnInstList& programs) {
      auto record = std::make_unique<tAG_UnInstData>();
      record->DisplayName = name;
      record->InstallLocation = installLocation;
      programs.Add(name, std::move(record));
    };
    options.moverFs = [this](const std::wstring& listPath) {
      return std::make_unique<FolderDriveFs>(listPath, drive, &junctions);
    };
    return options;
  }
};

// Waits until the dialog's btn_StartMove shows `caption` and can be clicked.
void WaitForStart(Tfrm_ForcibleRemover& f, const std::wstring& caption) {
  ASSERT_TRUE(testkit::PumpUntil(
      [&] {
        return f.MovingDialog() && f.MovingDialog()->btn_StartMove->Caption() == caption &&
               f.MovingDialog()->btn_StartMove->Enabled();
      },
      10000))
      << WideToUtf8(caption) << " not shown; state " << int(f.MoverStatus.MoverState) << " error "
      << f.MoverStatus.MoverError << ": "
      << (f.MovingDialog() ? WideToUtf8(f.MovingDialog()->lb_MovingMsg->Caption()) : "no dialog");
}

void ClickStartWhen(Tfrm_ForcibleRemover& f, const std::wstring& caption) {
  ASSERT_NO_FATAL_FAILURE(WaitForStart(f, caption));
  Press(*f.MovingDialog()->btn_StartMove);
}

}  // namespace

TEST(RemoverWindow, MovesAProgramToADataFolderAndBack) {
  MoverScene scene(L"window", L"MoverApp");
  const std::wstring &program = scene.program, &own = scene.own, &drive = scene.drive;
  const std::vector<std::wstring>& junctions = scene.junctions;
  ASSERT_TRUE(scene.Make());
  ASSERT_TRUE(fw::ForceDirectories(program + L"\\data"));
  testkit::WriteFileBytes(program + L"\\app.exe", "MZ program");
  testkit::WriteFileBytes(program + L"\\data\\big.dat", std::string(300000, 'd'));
  RemoverWindow w(scene.Options(L"MoverApp", program + L"\\"));
  Tfrm_ForcibleRemover& f = *w.form;
  testkit::SkinnedBoxAnswers ok({L"Ok"});

  Press(*f.btn_Pages[2]);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Page() == 2; }));
  EXPECT_EQ(f.btn_Next_1->Caption(), L"Move");
  ASSERT_EQ(f.MoverLists().Movable.size(), 1u)
      << (f.MoverLists().Refused.empty() ? std::string() : WideToUtf8(f.MoverLists().Refused[0].second));
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Sizes().Size(0) >= 0; }, 10000)) << "the size thread measured";
  EXPECT_EQ(f.Sizes().Size(0), 300000 + 10);
  testkit::KeepRaisedShot(f.Handle(), L"remover_window_mover_start");

  // Move To...: the dialog waits for "Continue", then ends with its
  // success text and "Finish".
  ASSERT_TRUE(f.SelectProgram(L"MoverApp", false));
  {
    // The single selected program row opens to 80 pixels with its details
    // and big icon; unselected, it is a 27-pixel row again. Painted, the
    // row has looked up its program's icon.
    TStringTreeList& left = *f.tlv_ProgramList;
    PTreeNode row = left.GetFirstSelectedNode();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(left.GetNodeHeight(row), 80u);
    left.Repaint();
    const auto& movable = f.MoverLists().Movable;
    const auto app = std::find_if(movable.begin(), movable.end(), [](const auto& p) { return p.Name == L"MoverApp"; });
    ASSERT_NE(app, movable.end());
    EXPECT_GE(app->IconIndex, 0) << "no icon looked up for the program";
    left.SetNodeSelected(row, false);
    EXPECT_TRUE(testkit::PumpUntil([&] { return left.GetNodeHeight(row) == 27u; })) << left.GetNodeHeight(row);
    ASSERT_TRUE(f.SelectProgram(L"MoverApp", false));
    EXPECT_EQ(left.GetNodeHeight(row), 80u);
    testkit::KeepRaisedShot(f.Handle(), L"remover_window_mover_expanded_row");
  }
  // "Move" with a program of the left list chosen: "Move To...".
  Press(*f.btn_Next_1);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() != nullptr; }));
  EXPECT_TRUE(f.MovingDialog()->lb_MovingMsg->Caption().rfind(L"Start moving program from (C:)", 0) == 0);
  {
    // Left by the user past the owner's edges, the dialog comes back
    // inside its client area; left inside, it stays.
    HWND dialog = f.MovingDialog()->Handle();
    RECT client{}, box{};
    ::GetClientRect(f.Handle(), &client);
    ::GetWindowRect(dialog, &box);
    const int width = box.right - box.left, height = box.bottom - box.top;
    auto leaveAt = [&](int x, int y) {
      POINT at{x, y};
      ::ClientToScreen(f.Handle(), &at);
      ::SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ::SendMessageW(dialog, WM_EXITSIZEMOVE, 0, 0);
      RECT now{};
      ::GetWindowRect(dialog, &now);
      POINT corner{now.left, now.top};
      ::ScreenToClient(f.Handle(), &corner);
      return std::make_pair(static_cast<int>(corner.x), static_cast<int>(corner.y));
    };
    EXPECT_EQ(leaveAt(client.right - 20, client.bottom - 10),
              std::make_pair(static_cast<int>(client.right) - width - 4, static_cast<int>(client.bottom) - height - 4));
    EXPECT_EQ(leaveAt(-60, 1), std::make_pair(0, 0));
    EXPECT_EQ(leaveAt(180, 200), std::make_pair(180, 200));
  }
  ::SendMessageW(f.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindowVisible(f.Handle())) << "the window stays open while a move is under way";
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Continue"));
  ASSERT_NO_FATAL_FAILURE(WaitForStart(f, L"Finish"));
  EXPECT_EQ(f.MovingDialog()->lb_MovingMsg->Caption(), L"Gratulations: Program(s) have been successfully moved!");
  testkit::KeepRaisedShot(f.MovingDialog()->Handle(), L"remover_window_moved");
  ASSERT_EQ(f.LastMoves().size(), 1u);
  const std::wstring dest = f.LastMoves()[0].Dest;
  EXPECT_EQ(dest.rfind(drive + L"TUninstaller Programs\\", 0), 0u) << WideToUtf8(dest);
  EXPECT_EQ(ReadAll(dest + L"\\app.exe"), "MZ program");
  EXPECT_EQ(ReadAll(dest + L"\\data\\big.dat"), std::string(300000, 'd'));
  EXPECT_FALSE(Exists(program));
  ASSERT_EQ(junctions.size(), 1u);
  EXPECT_EQ(junctions[0], program + L" -> " + dest);
  {
    TMovedAppList list;
    std::wstring why;
    ASSERT_TRUE(LoadMovedAppList(MovedAppListPath(own), list, why)) << WideToUtf8(why);
    EXPECT_TRUE(list.IsMoved(L"MoverApp"));
  }
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Finish"));
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() == nullptr && f.MoverStatus.MoverState == 0; }));
  ASSERT_EQ(f.MoverLists().Moved.size(), 1u);
  EXPECT_TRUE(f.MoverLists().Movable.empty());
  testkit::KeepRaisedShot(f.Handle(), L"remover_window_mover_page");
  {
    // A disk node the user closed stays closed when the page is filled
    // again; opened, it stays open.
    TStringTreeList& right = *f.tlv_ProgramMovedList;
    ASSERT_NE(right.GetFirstChild(nullptr), nullptr);
    EXPECT_TRUE(right.IsNodeExpanded(right.GetFirstChild(nullptr)));
    right.SetNodeExpanded(right.GetFirstChild(nullptr), false);
    f.FillMoverLists();
    EXPECT_FALSE(right.IsNodeExpanded(right.GetFirstChild(nullptr)));
    right.SetNodeExpanded(right.GetFirstChild(nullptr), true);
    f.FillMoverLists();
    EXPECT_TRUE(right.IsNodeExpanded(right.GetFirstChild(nullptr)));
  }

  // Move Back: the program returns whole to its old path.
  ASSERT_TRUE(f.SelectProgram(L"MoverApp", true));
  Press(*f.btn_Next_1);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() != nullptr; }));
  EXPECT_TRUE(f.MoverStatus.MoveBack);
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Continue"));
  ASSERT_NO_FATAL_FAILURE(WaitForStart(f, L"Finish"));
  EXPECT_EQ(f.MovingDialog()->lb_MovingMsg->Caption(),
            L"Gratulations: program(s) selected have been successfully moved back!");
  EXPECT_EQ(ReadAll(program + L"\\app.exe"), "MZ program");
  EXPECT_EQ(ReadAll(program + L"\\data\\big.dat"), std::string(300000, 'd'));
  EXPECT_FALSE(Exists(dest));
  {
    TMovedAppList list;
    std::wstring why;
    ASSERT_TRUE(LoadMovedAppList(MovedAppListPath(own), list, why)) << WideToUtf8(why);
    EXPECT_FALSE(list.IsMoved(L"MoverApp"));
  }
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Finish"));
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() == nullptr && f.MoverStatus.MoverState == 0; }));
  EXPECT_EQ(f.MoverLists().Movable.size(), 1u);
  EXPECT_TRUE(ok.captions.empty()) << "no box: " << WideToUtf8(ok.captions.empty() ? L"" : ok.captions[0]);
  f.JoinSizeThread();
}

namespace {

// Wine's drive manager maps a folder as a fixed disk of the machine (as a
// second hard disk would be), until the object goes. The request's layout
// is the drive manager's own.
class FixedDrive {
 public:
  FixedDrive(wchar_t letter, const std::wstring& folder) : letter_(letter) {
    const auto unixName = fw::LateBound().wine_get_unix_file_name;
    if (!unixName) return;
    char* path = unixName(folder.c_str());
    if (!path) return;
    mounted_ = Define(DRIVE_FIXED, path);
    ::HeapFree(::GetProcessHeap(), 0, path);
  }
  FixedDrive(const FixedDrive&) = delete;
  FixedDrive& operator=(const FixedDrive&) = delete;
  ~FixedDrive() {
    if (mounted_) Define(DRIVE_NO_ROOT_DIR, nullptr);
  }
  bool Mounted() const { return mounted_; }
  std::wstring Root() const { return std::wstring(1, letter_) + L":\\"; }

 private:
  struct Request {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDev;
    WCHAR letter;
    USHORT mountPoint;
    USHORT device;
    USHORT label;
  };
  bool Define(ULONG type, const char* unixPath) {
    std::string bytes(sizeof(Request), '\0');
    Request r{};
    r.type = type;
    r.letter = static_cast<WCHAR>(towlower(letter_));
    if (unixPath) {
      r.mountPoint = static_cast<USHORT>(bytes.size());
      bytes.append(unixPath);
      bytes.push_back('\0');
    }
    r.size = static_cast<ULONG>(bytes.size());
    std::memcpy(bytes.data(), &r, sizeof r);
    HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    // IOCTL_MOUNTMGR_DEFINE_UNIX_DRIVE: device type 'm', function 32,
    // buffered, read and write access.
    const DWORD code = (0x6Du << 16) | (3u << 14) | (32u << 2);
    const BOOL ok =
        ::DeviceIoControl(manager, code, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, 0, &got, nullptr);
    ::CloseHandle(manager);
    return ok != FALSE;
  }
  wchar_t letter_;
  bool mounted_ = false;
};

// A letter no drive has.
wchar_t FreeDriveLetter(wchar_t after) {
  const DWORD used = ::GetLogicalDrives();
  for (wchar_t l = static_cast<wchar_t>(after + 1); l <= L'Y'; ++l)
    if (!(used & (1u << (l - L'A')))) return l;
  return 0;
}

// The real data drives, with junctions only recorded (see FolderDriveFs).
class RealDrivesFs : public TMoverFsWin32 {
 public:
  RealDrivesFs(std::wstring listPath, std::vector<std::wstring>* junctions)
      : TMoverFsWin32(std::move(listPath)), junctions_(junctions) {}
  TJunctionMade CreateJunction(const std::wstring& target, const std::wstring& link) override {
    junctions_->push_back(link + L" -> " + target);
    return TJunctionMade::Made;
  }

 private:
  std::vector<std::wstring>* junctions_;
};

void PressMove(Tfrm_ForcibleRemover& f) {
  ASSERT_TRUE(f.SelectProgram(L"DiskApp", false));
  Press(*f.btn_Next_1);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() != nullptr; }));
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(f.MovingDialog()->Handle()) != FALSE; }));
}

void LeaveByCancel(Tfrm_ForcibleRemover& f) {
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog()->btn_Cancel->Enabled(); }))
      << "the dialog cannot be left";
  Press(*f.MovingDialog()->btn_Cancel);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() == nullptr && f.MoverStatus.MoverState == 0; }));
  EXPECT_TRUE(f.btn_Next_1->Enabled()) << "the window took its controls back";
}

}  // namespace

// On this machine's own disks, then with fixed disks mapped: with no disk
// but the system's the dialog says so and can only be left; a failed move
// says what failed and where the program is, and can be left; with two
// disks the user picks one, and the program goes there.
TEST(RemoverWindow, TheMoverNamesItsDiskOrSaysThereIsNoneAndAFailureCanBeLeft) {
  MoverScene scene(L"disks", L"DiskApp");
  ASSERT_TRUE(scene.Make());
  const std::wstring& program = scene.program;
  testkit::WriteFileBytes(program + L"\\app.exe", "MZ disk app");
  Tfrm_ForcibleRemover::Options options = scene.Options(L"DiskApp", program);
  options.moverFs = [&scene](const std::wstring& listPath) {
    return std::make_unique<RealDrivesFs>(listPath, &scene.junctions);
  };
  RemoverWindow w(std::move(options));
  Tfrm_ForcibleRemover& f = *w.form;
  testkit::SkinnedBoxAnswers ok({L"Ok"});
  Press(*f.btn_Pages[2]);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Page() == 2; }));
  ASSERT_EQ(f.MoverLists().Movable.size(), 1u);

  // The test prefix has no fixed disk but C:.
  ASSERT_TRUE(GetNtfsDataDrives().empty()) << WideToUtf8(GetNtfsDataDrives()[0]);
  ASSERT_NO_FATAL_FAILURE(PressMove(f));
  Tfrm_ProgramMoving* dialog = f.MovingDialog();
  ASSERT_TRUE(testkit::PumpUntil([&] { return dialog->lb_MovingMsg->Caption() == kNoDataDriveText; }))
      << WideToUtf8(dialog->lb_MovingMsg->Caption());
  EXPECT_FALSE(dialog->btn_StartMove->Enabled()) << "Continue has no disk to go to";
  EXPECT_FALSE(dialog->cbx_MoveToDisk->Visible());
  testkit::KeepRaisedShot(dialog->Handle(), L"remover_window_mover_no_disk");
  ASSERT_NO_FATAL_FAILURE(LeaveByCancel(f));
  EXPECT_EQ(ReadAll(program + L"\\app.exe"), "MZ disk app");

  // Two fixed disks mapped.
  testkit::ScratchDir disks;
  ASSERT_TRUE(fw::ForceDirectories(disks / L"first") && fw::ForceDirectories(disks / L"second"));
  const wchar_t firstLetter = FreeDriveLetter(L'L');
  FixedDrive first(firstLetter, disks / L"first");
  ASSERT_TRUE(first.Mounted()) << "the drive manager mapped no disk: " << ::GetLastError();
  FixedDrive second(FreeDriveLetter(firstLetter), disks / L"second");
  ASSERT_TRUE(second.Mounted()) << "the drive manager mapped no disk: " << ::GetLastError();
  ASSERT_EQ(GetNtfsDataDrives(), (std::vector<std::wstring>{first.Root(), second.Root()}));

  // A file of the program in use: the move fails, says so and where the
  // program is, and the dialog can be left.
  HANDLE held = ::CreateFileW((program + L"\\app.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_NO_FATAL_FAILURE(PressMove(f));
  dialog = f.MovingDialog();
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Continue"));
  ASSERT_NO_FATAL_FAILURE(WaitForStart(f, L"Exit"));
  const std::wstring failed = dialog->lb_MovingMsg->Caption();
  EXPECT_TRUE(failed.starts_with(L"Error moved to, you can retry later!")) << WideToUtf8(failed);
  EXPECT_NE(failed.find(L"some files in the program path are in use"), std::wstring::npos) << WideToUtf8(failed);
  EXPECT_TRUE(failed.ends_with(L"The program is still in: " + program)) << WideToUtf8(failed);
  testkit::KeepRaisedShot(dialog->Handle(), L"remover_window_mover_failed");
  ASSERT_NO_FATAL_FAILURE(LeaveByCancel(f));
  ::CloseHandle(held);
  EXPECT_EQ(ReadAll(program + L"\\app.exe"), "MZ disk app");

  // The dialog names the disk the move goes to and offers the other; the
  // user picks the second.
  ASSERT_NO_FATAL_FAILURE(PressMove(f));
  dialog = f.MovingDialog();
  ASSERT_TRUE(testkit::PumpUntil([&] { return dialog->cbx_MoveToDisk->Visible(); })) << "no disk to pick";
  EXPECT_TRUE(dialog->lb_MovingMsg->Caption().starts_with(L"Start moving program from (C:) to specified disk: " +
                                                          first.Root() + L"TUninstaller Programs\r\n"))
      << WideToUtf8(dialog->lb_MovingMsg->Caption());
  EXPECT_EQ(testkit::ClickClientPoint(dialog->cbx_MoveToDisk->Handle(), 20, 10), "");
  testkit::KeyPress(VK_DOWN);
  testkit::KeyPress(VK_RETURN);
  ASSERT_TRUE(testkit::PumpUntil([&] {
    return dialog->lb_MovingMsg->Caption().starts_with(L"Start moving program from (C:) to specified disk: " +
                                                       second.Root() + L"TUninstaller Programs\r\n");
  })) << WideToUtf8(dialog->lb_MovingMsg->Caption());
  testkit::KeepRaisedShot(dialog->Handle(), L"remover_window_mover_disks");
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Continue"));
  ASSERT_NO_FATAL_FAILURE(WaitForStart(f, L"Finish"));
  ASSERT_EQ(f.LastMoves().size(), 1u);
  const std::wstring dest = f.LastMoves()[0].Dest;
  EXPECT_EQ(dest, second.Root() + L"TUninstaller Programs\\DiskApp");
  EXPECT_EQ(ReadAll(disks / L"second\\TUninstaller Programs\\DiskApp\\app.exe"), "MZ disk app");
  EXPECT_FALSE(Exists(program));
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Finish"));
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() == nullptr && f.MoverStatus.MoverState == 0; }));
  f.JoinSizeThread();
}

// A disk added while the mover's page shows is offered at once: its node
// appears in the list of disks without leaving the page (the system's word
// that a disk came, or the drives seen again at the page's timer), and
// "Move" offers it; the node goes again with the disk.
TEST(RemoverWindow, ADiskAddedWhileTheMoverShowsIsOfferedWithoutARestart) {
  MoverScene scene(L"newdisk", L"DiskApp");
  ASSERT_TRUE(scene.Make());
  testkit::WriteFileBytes(scene.program + L"\\app.exe", "MZ disk app");
  Tfrm_ForcibleRemover::Options options = scene.Options(L"DiskApp", scene.program);
  options.moverFs = [&scene](const std::wstring& listPath) {
    return std::make_unique<RealDrivesFs>(listPath, &scene.junctions);
  };
  RemoverWindow w(std::move(options));
  Tfrm_ForcibleRemover& f = *w.form;
  Press(*f.btn_Pages[2]);
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.Page() == 2; }));
  ASSERT_TRUE(GetNtfsDataDrives().empty()) << WideToUtf8(GetNtfsDataDrives()[0]);
  EXPECT_EQ(f.tlv_ProgramMovedList->GetRootNodeCount(), 0u);

  auto diskNodes = [&] {
    std::vector<std::wstring> texts;
    for (PTreeNode n = f.tlv_ProgramMovedList->GetFirstChild(nullptr); n; n = f.tlv_ProgramMovedList->GetNextSibling(n))
      texts.push_back(f.tlv_ProgramMovedList->GetNodeText(n, 0));
    return texts;
  };
  testkit::ScratchDir disks;
  ASSERT_TRUE(fw::ForceDirectories(disks / L"new"));
  {
    FixedDrive added(FreeDriveLetter(L'L'), disks / L"new");
    ASSERT_TRUE(added.Mounted()) << "the drive manager mapped no disk: " << ::GetLastError();
    const std::vector<std::wstring> offered{L"Program(s) moved to: " + added.Root() + L"TUninstaller Programs"};
    EXPECT_TRUE(testkit::PumpUntil([&] { return diskNodes() == offered; }, 10000))
        << "the new disk is not in the list: " << diskNodes().size() << " nodes";
    EXPECT_EQ(f.Page(), 2);
    ASSERT_NO_FATAL_FAILURE(PressMove(f));
    Tfrm_ProgramMoving* dialog = f.MovingDialog();
    EXPECT_TRUE(testkit::PumpUntil([&] {
      return dialog->lb_MovingMsg->Caption().starts_with(L"Start moving program from (C:) to specified disk: " +
                                                         added.Root() + L"TUninstaller Programs\r\n");
    })) << WideToUtf8(dialog->lb_MovingMsg->Caption());
    testkit::KeepRaisedShot(f.Handle(), L"remover_window_mover_new_disk");
    ASSERT_NO_FATAL_FAILURE(LeaveByCancel(f));
  }
  EXPECT_TRUE(testkit::PumpUntil([&] { return diskNodes().empty(); }, 10000)) << "the disk taken away is still listed";
  EXPECT_EQ(ReadAll(scene.program + L"\\app.exe"), "MZ disk app");
  f.JoinSizeThread();
}

namespace {

// The centre of a row of a tree, in its client coordinates.
POINT RowCentre(TStringTreeList& list, PTreeNode node) {
  const RECT r = list.GetNodeDisplayRect(node, 0, false);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Drags with the tree's own mouse messages: a press on `from` at `at`, a
// move with the button held past the drag distance, one to `to` (a client
// point of `over`), `whileOver`, then the release there. The source list
// sees every message, as it holds the mouse while its button is down.
void DragWithMessages(TStringTreeList& from, POINT at, TStringTreeList& over, POINT to,
                      const std::function<void()>& whileOver = {}) {
  HWND source = from.Handle();
  POINT end = over.ClientToScreen(to);
  end = from.ScreenToClient(end);
  ::SendMessageW(source, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  ::SendMessageW(source, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x + 12, at.y + 12));
  ::SendMessageW(source, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(end.x, end.y));
  if (whileOver) whileOver();
  ::SendMessageW(source, WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
}

}  // namespace

TEST(RemoverWindow, DraggingAProgramToTheOtherListMovesItRefusedDropsChangeNothing) {
  MoverScene scene(L"drag", L"DragApp");
  const std::wstring &program = scene.program, &own = scene.own;
  const std::vector<std::wstring>& junctions = scene.junctions;
  ASSERT_TRUE(scene.Make());
  testkit::WriteFileBytes(program + L"\\app.exe", "MZ dragged");
  RemoverWindow w(scene.Options(L"DragApp", program));
  Tfrm_ForcibleRemover& f = *w.form;
  testkit::SkinnedBoxAnswers ok({L"Ok"});
  f.ShowPage(2);
  TStringTreeList& left = *f.tlv_ProgramList;
  TStringTreeList& right = *f.tlv_ProgramMovedList;
  ASSERT_EQ(f.MoverLists().Movable.size(), 1u);
  PTreeNode disk = right.GetFirstChild(nullptr);
  ASSERT_NE(disk, nullptr) << "the data drive's node";
  const std::wstring listPath = MovedAppListPath(own);

  // Nothing happened: no dialog, no message, the program where it was, no
  // mark left.
  auto expectUnchanged = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(f.MovingDialog(), nullptr);
    EXPECT_TRUE(ok.captions.empty()) << "a box: " << WideToUtf8(ok.captions.empty() ? L"" : ok.captions[0]);
    EXPECT_EQ(f.MoverStatus.MoverState, 0);
    EXPECT_FALSE(f.MoverDragging());
    EXPECT_EQ(left.DropTargetNode(), nullptr);
    EXPECT_EQ(right.DropTargetNode(), nullptr);
    EXPECT_EQ(ReadAll(program + L"\\app.exe"), "MZ dragged");
    EXPECT_FALSE(Exists(listPath));
    EXPECT_TRUE(junctions.empty());
  };
  {
    // Refused: a program dropped on its own list, a disk node (which does
    // not drag) dropped on the left list, and a drag ended by Escape.
    PTreeNode row = left.GetFirstChild(nullptr);
    ASSERT_NE(row, nullptr);
    PTreeNode lastRow = left.GetLastChild(nullptr);
    DragWithMessages(left, RowCentre(left, row), left, {RowCentre(left, lastRow).x, left.ClientHeight() - 5});
    expectUnchanged("a program dropped on its own list");
    DragWithMessages(right, RowCentre(right, disk), left, RowCentre(left, row));
    expectUnchanged("a disk node dropped on the left list");
    DragWithMessages(left, RowCentre(left, row), right, RowCentre(right, disk), [&] {
      EXPECT_TRUE(f.MoverDragging());
      ::SendMessageW(left.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    expectUnchanged("a drag ended by Escape");
  }

  // A program of the left list dropped on the right list: "Move To...".
  DragWithMessages(left, RowCentre(left, left.GetFirstChild(nullptr)), right, RowCentre(right, disk), [&] {
    EXPECT_TRUE(f.MoverDragging());
    EXPECT_EQ(right.DropTargetNode(), disk) << "the drop mark on the row under the mouse";
    EXPECT_EQ(left.DropTargetNode(), nullptr);
    testkit::KeepRaisedShot(f.Handle(), L"remover_window_mover_drag");
  });
  ASSERT_NE(f.MovingDialog(), nullptr) << "the drop did not start a move";
  EXPECT_FALSE(f.MoverStatus.MoveBack);
  EXPECT_EQ(f.MoverStatus.MoverState, 1);
  EXPECT_EQ(right.DropTargetNode(), nullptr) << "the mark stays after the drop";
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Continue"));
  ASSERT_NO_FATAL_FAILURE(WaitForStart(f, L"Finish"));
  ASSERT_EQ(f.LastMoves().size(), 1u);
  const std::wstring dest = f.LastMoves()[0].Dest;
  EXPECT_EQ(ReadAll(dest + L"\\app.exe"), "MZ dragged");
  EXPECT_FALSE(Exists(program));
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Finish"));
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() == nullptr && f.MoverStatus.MoverState == 0; }));
  ASSERT_EQ(f.MoverLists().Moved.size(), 1u);

  // The moved program dropped on its own list changes nothing; dropped on
  // the left list it runs "Move Back".
  disk = right.GetFirstChild(nullptr);
  ASSERT_NE(disk, nullptr);
  PTreeNode moved = right.GetFirstChild(disk);
  ASSERT_NE(moved, nullptr) << "the moved program under its disk";
  const std::string listBefore = ReadAll(listPath);
  DragWithMessages(right, RowCentre(right, moved), right, RowCentre(right, disk));
  EXPECT_EQ(f.MovingDialog(), nullptr);
  EXPECT_TRUE(ok.captions.empty());
  EXPECT_EQ(ReadAll(listPath), listBefore);
  EXPECT_EQ(ReadAll(dest + L"\\app.exe"), "MZ dragged");
  EXPECT_EQ(right.DropTargetNode(), nullptr);

  moved = right.GetFirstChild(right.GetFirstChild(nullptr));
  ASSERT_NE(moved, nullptr);
  DragWithMessages(right, RowCentre(right, moved), left, {left.ClientWidth() / 2, left.ClientHeight() / 2});
  ASSERT_NE(f.MovingDialog(), nullptr) << "the drop did not start a move back";
  EXPECT_TRUE(f.MoverStatus.MoveBack);
  EXPECT_EQ(f.MoverStatus.MoverState, 2);
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Continue"));
  ASSERT_NO_FATAL_FAILURE(WaitForStart(f, L"Finish"));
  EXPECT_EQ(ReadAll(program + L"\\app.exe"), "MZ dragged");
  EXPECT_FALSE(Exists(dest));
  ASSERT_NO_FATAL_FAILURE(ClickStartWhen(f, L"Finish"));
  ASSERT_TRUE(testkit::PumpUntil([&] { return f.MovingDialog() == nullptr && f.MoverStatus.MoverState == 0; }));
  EXPECT_EQ(f.MoverLists().Movable.size(), 1u);
  EXPECT_TRUE(ok.captions.empty()) << "no box: " << WideToUtf8(ok.captions.empty() ? L"" : ok.captions[0]);
  f.JoinSizeThread();
}

// The header and symbol pictures the build links in, as the window paints
// its own client area: the header's deep blue top (the window's plain
// colour would show without it) and the symbol's red tile with its white
// bin.
TEST(RemoverWindow, PaintsTheLinkedHeaderAndSymbolPictures) {
  testkit::ScratchDir dir;
  const std::wstring own = dir / L"own";
  ASSERT_TRUE(fw::ForceDirectories(own));
  RemoverWindow w({own, own, [](TUnInstList&) {}, {}});
  Tfrm_ForcibleRemover& f = *w.form;
  const testkit::Pixels p = testkit::PrintClient(f.Client().Handle());
  ASSERT_GE(p.width, 796);
  ASSERT_GE(p.height, 604);
  auto close = [](COLORREF c, int r, int g, int b) {
    return std::abs(GetRValue(c) - r) <= 8 && std::abs(GetGValue(c) - g) <= 8 && std::abs(GetBValue(c) - b) <= 8;
  };
  struct Spot {
    const char* what;
    int x, y;
    int r, g, b;
  };
  const RECT header = f.img_Header->BoundsRect(), symbol = f.img_Symbol->BoundsRect();
  const Spot spots[] = {
      {"the header's top", header.left + 600, header.top + 1, 46, 92, 140},
      {"the header's bottom", header.left + 600, header.bottom - 1, 78, 130, 179},
      {"the symbol's tile", symbol.left + 5, symbol.top + 24, 206, 64, 56},
      {"the symbol's bin", symbol.left + 24, symbol.top + 38, 255, 255, 255},
  };
  for (const Spot& s : spots) {
    const COLORREF c = p.At(s.x, s.y);
    EXPECT_TRUE(close(c, s.r, s.g, s.b)) << s.what << " at " << s.x << "," << s.y << " is " << int(GetRValue(c)) << ","
                                         << int(GetGValue(c)) << "," << int(GetBValue(c));
  }
  // The header lies under the title and the symbol left of it.
  EXPECT_LT(symbol.right, f.lb_Title->BoundsRect().left);
  EXPECT_LE(header.top, f.lb_Title->BoundsRect().top);
  EXPECT_GE(header.bottom, f.lb_Title->BoundsRect().bottom);
}

// Focus moved into one mover list from the keyboard (as Tab does) clears
// the selection of the other, as a click into it does.
TEST(RemoverWindow, EnteringAMoverListByTheKeyboardClearsTheOtherListsSelection) {
  MoverScene scene(L"focus", L"FocusApp");
  ASSERT_TRUE(scene.Make());
  testkit::WriteFileBytes(scene.program + L"\\app.exe", "MZ focus");
  RemoverWindow w(scene.Options(L"FocusApp", scene.program));
  Tfrm_ForcibleRemover& f = *w.form;
  f.ShowPage(2);
  TStringTreeList& left = *f.tlv_ProgramList;
  TStringTreeList& right = *f.tlv_ProgramMovedList;
  PTreeNode row = left.GetFirstChild(nullptr), disk = right.GetFirstChild(nullptr);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(disk, nullptr);
  struct Case {
    const char* what;
    TStringTreeList& entered;
    TStringTreeList& other;
    PTreeNode selected;
  };
  const Case cases[] = {
      {"into the right list", right, left, row},
      {"into the left list", left, right, disk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.other.SetFocus();
    c.other.SetNodeSelected(c.selected, true);
    ASSERT_EQ(c.other.SelectedCount(), 1u);
    c.entered.SetFocus();
    ASSERT_TRUE(testkit::PumpUntil([&] { return c.entered.Focused(); }, 5000));
    EXPECT_EQ(c.other.SelectedCount(), 0u) << "the other list kept its selection";
  }
}

namespace {

// Data of a drag that carries no format at all.
class TEmptyDataObject : public fw::ComObject<IDataObject> {
 public:
  STDMETHODIMP GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  STDMETHODIMP QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~TEmptyDataObject() override = default;
};

}  // namespace

// Either file list takes any drag while it is over it; the drop of data
// without files beeps and adds nothing, dropped files are added.
TEST(RemoverWindow, FileListsTakeAnyDragAndAddOnlyDroppedFiles) {
  testkit::ScratchDir dir;
  const std::wstring own = dir / L"own", file = dir / L"dropped.txt";
  ASSERT_TRUE(fw::ForceDirectories(own));
  testkit::WriteFileBytes(file, "dropped");
  RemoverWindow w({own, own, [](TUnInstList&) {}, {}});
  Tfrm_ForcibleRemover& f = *w.form;
  testkit::SkinnedBoxAnswers ok({L"Ok"});
  int beeps = 0;
  f.Beep = [&] { ++beeps; };
  for (int page : {0, 1}) {
    SCOPED_TRACE(page);
    f.ShowPage(page);
    fw::TDropTarget* target = f.FileDropTarget(page);
    ASSERT_NE(target, nullptr);
    RECT r{};
    ::GetWindowRect(f.FileList(page).Handle(), &r);
    const POINTL at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const int beepsBefore = beeps;

    fw::ComPtr<IDataObject> empty = fw::ComPtr<IDataObject>::Attach(new TEmptyDataObject);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragEnter(empty.Get(), 0, at, &effect), S_OK);
    EXPECT_NE(effect, DWORD(DROPEFFECT_NONE)) << "a drag without files refused on entry";
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->DragOver(0, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)) << "a drag without files refused while over the list";
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->Drop(empty.Get(), 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(beeps, beepsBefore + 1) << "no beep for a drop without files";
    EXPECT_TRUE(f.Entries(page).Items.empty());
    EXPECT_TRUE(ok.captions.empty());

    fw::ComPtr<IDataObject> files = fw::ComPtr<IDataObject>::Attach(new fw::TFileDataObject({file}));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->DragEnter(files.Get(), 0, at, &effect), S_OK);
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->Drop(files.Get(), 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(beeps, beepsBefore + 1);
    ASSERT_EQ(f.Entries(page).Items.size(), 1u);
    const std::wstring& added = f.Entries(page).Items[0].Path;
    EXPECT_TRUE(added.size() > 12 && added.substr(added.size() - 12) == L"\\dropped.txt") << WideToUtf8(added);
    EXPECT_TRUE(Exists(added));
  }
}
