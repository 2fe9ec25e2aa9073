#pragma once
// Tfrm_ForcibleRemover, the "Forcible Remover": three pages behind page
// buttons. "Strong Remover" deletes the checked files and folders of its
// list plainly or forcibly, "File Shred" overwrites, renames and deletes
// files, "Program Mover" moves installed programs to a data drive behind a
// junction and back (the status dialog Tfrm_ProgramMoving runs each move).
// A thin window over the engines of tools/remover/: the lists' rules, the
// passes, the move plans and the dialog's table live there.
#include <windows.h>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/job_context.h"
#include "framework/drop_target.h"
#include "framework/graphic.h"
#include "framework/image_list.h"
#include "framework/menus.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "shell/programs/uninst_data.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_fs.h"
#include "tools/remover/mover_plan.h"
#include "tools/remover/mover_rules.h"
#include "tools/remover/program_sizes.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/shred.h"
#include "tools/remover/win32/remover_fs_win32.h"
#include "treeview/core/tree_types.h"
#include "ui/tool_window.h"

namespace ui {
class TGlowButton;
}
namespace treeview {
class TStringTreeList;
}
namespace treeview {
class TBaseTreeList;
}
namespace treeview {
class TCustomStringTreeList;
class TTreeListControl;
struct TGetTextEvent;
struct TAfterCellPaintEvent;
}  // namespace treeview

namespace tools {

class Tfrm_ProgramMoving;

class Tfrm_ForcibleRemover : public ui::TToolWindow {
 public:
  struct Options {
    // This program's folder: never deleted, shredded or moved; MovedAppList
    // lies here unless `appFolder` names another folder.
    std::wstring ownFolder;
    std::wstring appFolder;
    // The installed programs (the registry's by default).
    std::function<void(shell::TUnInstList& programs)> loadPrograms;
    // The mover's file system for a MovedAppList path (the real one by
    // default).
    std::function<std::unique_ptr<TMoverFs>(const std::wstring& listPath)> moverFs;
  };
  explicit Tfrm_ForcibleRemover(Options options = {});
  ~Tfrm_ForcibleRemover() override;

  // Components, by their names.
  TPaintBox* img_Header = nullptr;  // the header picture across the top
  TPaintBox* img_Symbol = nullptr;  // the symbol picture left of the title
  TLabel* lb_Title = nullptr;
  TLabel* lb_ScanStatus = nullptr;
  std::array<ui::TGlowButton*, 3> btn_Pages{};  // "Strong Remover", "File Shred", "Program Mover"
  TNotebook* ntbk_Uninstaller = nullptr;
  treeview::TStringTreeList* tlv_ForceDelList = nullptr;
  treeview::TStringTreeList* tlv_ShredFileList = nullptr;
  std::array<ui::TGlowButton*, 2> btn_Add{};  // page 0, page 1
  // The links under the lists of page 0 and 1: "Delete Selection" and
  // "Clean All", each with its hint.
  std::array<std::array<TLabel*, 2>, 2> lb_Links{};
  std::array<TCheckBox*, 3> rgrp_ShredLevel{};
  treeview::TStringTreeList* tlv_ProgramList = nullptr;
  treeview::TStringTreeList* tlv_ProgramMovedList = nullptr;
  ui::TGlowButton* btn_Next_1 = nullptr;
  ui::TGlowButton* btn_Back_0 = nullptr;
  ui::TGlowButton* btn_Return = nullptr;
  TPopupMenu pop_SysMenu;  // "Close", "Minimize": a right click on the title or the window
  TPopupMenu pop_ForceDel;
  TPopupMenu pop_AddMenu;
  TPopupMenu pop_AppMove;

  // The page shown (0 delete, 1 shred, 2 mover); a change is refused while
  // a program move is in progress.
  int Page() const { return page_; }
  void ShowPage(int page);
  int ShredLevel() const;
  void SetShredLevel(int level);

  // The list model of page 0 or 1, in list order.
  TRemoverList& Entries(int page) { return lists_[static_cast<size_t>(page)]; }
  treeview::TStringTreeList& FileList(int page) const { return page == 0 ? *tlv_ForceDelList : *tlv_ShredFileList; }

  // Adds paths to the current page's list as "Add" does (`fromDrop`: as a
  // drop from the shell, with its texts); refused ones are told.
  void AddPaths(const std::vector<std::wstring>& paths, bool fromDrop);
  void AddFilesClick();
  void AddFoldersClick();
  // btn_Next_1 (`forced`) and btn_Back_0.
  void ActionClick(bool forced);
  void RemoveSelectedItems();
  void CleanAllItems();
  void RemoveDeletedItems();

  // The mover page.
  const TMoverLists& MoverLists() const { return moverLists_; }
  void FillMoverLists();
  // A disk added or taken away since the mover's lists were filled (the
  // system's drives differ from those they were filled with) fills them
  // again while page 2 shows and nothing is moving: a new data disk is
  // offered without a restart.
  void CheckDrives();
  // "Move To..." and "Move Back": opens the status dialog for the selected
  // programs of the left or right list.
  void StartMove(bool moveBack);
  // Dragging programs between the two lists: a press on a program row, the
  // mouse moved past the drag distance with the button held, the release
  // over the other list. Rows of the left list dropped on the right list run
  // "Move To...", program rows of the right list dropped on the left list
  // "Move Back"; any other drop changes nothing.
  bool MoverDragging() const { return drag_.active; }
  // Selects the row of the program of this name in the left or right list.
  bool SelectProgram(const std::wstring& name, bool moved);
  TProgramSizes& Sizes() { return sizes_; }
  // Waits for the size thread to end (tests).
  void JoinSizeThread();

  // Shared with the status dialog: what it shows, and the cancel of the
  // running move.
  TMoverStatus MoverStatus;
  base::TCancelFlag MoveCancel;
  Tfrm_ProgramMoving* MovingDialog() const { return movingDialog_; }
  // Sounds when a drop on a file list carries no files (a seam for tests).
  std::function<void()> Beep = [] { ::MessageBeep(0); };
  // The shell drop target of page 0 or 1's file list once shown; null before.
  fw::TDropTarget* FileDropTarget(int page) const { return drops_.at(static_cast<size_t>(page)); }
  // What the last run of moves ended with, one outcome per program.
  const std::vector<TMoveOutcome>& LastMoves() const { return lastMoves_; }
  // What the last fill of the mover page found of a move cut short.
  const TMoveRecovery& LastRecovery() const { return lastRecovery_; }

  // The open dialog and the folder picker (the system's by default).
  std::function<std::vector<std::wstring>()> ChooseFiles;
  std::function<std::wstring(const std::wstring& title)> ChooseFolder;
  // What the last action click showed first (for tests and logs).
  TRemoverPrompt::Kind LastPromptKind() const { return lastPrompt_; }
  // The texts of the refusals the last AddPaths told.
  const std::vector<std::wstring>& LastRefusals() const { return refusals_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool CloseQuery() override;

 private:
  TImageList smallIcons_;
  TImageList bigIcons_;
  struct MoverRow {
    int kind = 0;  // 0 left program, 1 disk node, 2 moved program
    size_t index = 0;
  };
  // The window's component list, a group at a time, in tab order.
  void BuildHeader();
  void BuildPages();
  void BuildFilePage(int page);
  treeview::TStringTreeList* MakeFileList(TPanel& sheet, int page, int height);
  void BuildListLinks(TPanel& sheet, int page, int top);
  void BuildShredLevels(TPanel& sheet, int top);
  void BuildMoverPage();
  void WireMoverList(treeview::TStringTreeList& list, bool moved);
  void MoverRowText(treeview::TCustomStringTreeList& tree, treeview::TGetTextEvent& e);
  void PaintExpandedRow(treeview::TTreeListControl& tree, treeview::TAfterCellPaintEvent& e);
  void BuildActionButtons();
  void BuildMenus();
  // The file lists take the shell's drops once they have windows.
  void RegisterDropTargets();
  // The single selected program row of a mover list is 80 pixels high and
  // shows the program's details; every other row is 27.
  void UpdateExpandedRow(treeview::TStringTreeList& list);
  bool IsExpandedRow(treeview::TBaseTreeList& list, treeview::PTreeNode node);
  // The program's icon in the system lists, looked up once: its own file's,
  // or the Windows Installer's when that file is missing.
  int ProgramIcon(tAG_MovedAppData& program);
  void RebuildFileList(int page);
  void SyncChecks(int page);
  void RunPass(int page, bool forced);
  void RunSelectedMoves(bool moveBack);
  void StopSizeThread();
  void StartSizeThread();
  void SetBusy(bool busy);
  std::wstring MovedAppListPath() const;
  std::vector<const tAG_MovedAppData*> SelectedPrograms(bool moved) const;
  void ShowPopupAt(TPopupMenu& menu, TControl& sender, int x, int y);
  // The drag between the mover lists, on their mouse events.
  struct MoverDrag {
    treeview::TStringTreeList* source = nullptr;  // the list pressed on a program row
    POINT start{};                                // where, on the screen
    bool active = false;                          // moved past the drag distance
    treeview::TStringTreeList* marked = nullptr;  // the list showing the drop mark
  };
  bool IsProgramRow(treeview::TBaseTreeList& list, treeview::PTreeNode node);
  void MoverPress(treeview::TStringTreeList& list, const TMouseEvent& e);
  void MoverDragMove(treeview::TStringTreeList& list, const TMouseEvent& e);
  // What a drop at the screen point runs (None: refused), the list and
  // the row under it.
  TMoveAction MoverDropAt(POINT screen, treeview::TStringTreeList*& over, treeview::PTreeNode& node) const;
  void EndMoverDrag(bool drop, POINT screen);

  Options options_;
  int page_ = 0;
  std::array<TRemoverList, 2> lists_;
  TRemoverFsWin32 fs_;
  TRemoverProtection protect_;
  TMoverLists moverLists_;
  TMovedAppList movedList_;
  std::vector<std::wstring> diskRoots_;
  // The system's drives (GetLogicalDrives) when the mover's lists were filled.
  uint32_t driveMask_ = 0;
  TProgramSizes sizes_;
  base::TCancelFlag sizeStop_;
  std::thread sizeThread_;
  TTimer sizeTimer_;
  Tfrm_ProgramMoving* movingDialog_ = nullptr;
  std::vector<TMoveOutcome> lastMoves_;
  TMoveRecovery lastRecovery_;
  TRemoverPrompt::Kind lastPrompt_ = TRemoverPrompt::Kind::Confirm;
  std::vector<std::wstring> refusals_;
  std::array<fw::TDropTarget*, 2> drops_{};
  std::unique_ptr<TGraphic> headerPicture_;
  std::unique_ptr<TGraphic> symbolPicture_;
  bool running_ = false;
  MoverDrag drag_;
};

// The open window while one exists.
extern Tfrm_ForcibleRemover* frm_ForcibleRemover;

}  // namespace tools
