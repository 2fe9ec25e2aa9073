#pragma once
// Tfrm_RorirEzuveruzeri: the main window's complete-uninstall page. The
// user names a target (a Start-menu entry, a running program, a shortcut,
// an executable, a dropped file); the uninstall wizard chooses the
// program's own uninstaller, a scan, or both; the scan's findings fill two
// lists; "Uninstall" asks for the backup options and hands everything to
// RemovalExecutor in the processing dialog, with the in-use warning for
// files in use, then says what went and what stayed. The page itself
// removes nothing.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/job_context.h"
#include "framework/image_list.h"
#include "framework/menus.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "ui/page_form.h"
#include "uninstall/complete/wizard_state.h"

class TForm;
namespace ui {
class TGlowButton;
}
namespace guard {
class TScanFs;
}
namespace treeview {
class TStringTreeList;
}

namespace uninstall {

class TAIScanTask;
struct TRemovalResult;
struct TRemovalKept;

class Tfrm_RorirEzuveruzeri : public ui::TPageForm {
 public:
  Tfrm_RorirEzuveruzeri();
  ~Tfrm_RorirEzuveruzeri() override;

  // Takes `path` as the target: refuses this program, the shell, the core
  // processes and what the classifier refuses (with a box), then asks the
  // wizard. True when a scan shall follow.
  bool CheckUninstallTarget(const std::wstring& path);
  // The same for a target taken from an installed-program entry: the
  // entry's DisplayName names the program in the wizard, the scan's
  // software-key lookup and the backup set (an uninstall command's file
  // name, "uninstall" or "unins000", would name another product).
  bool CheckUninstallTarget(const std::wstring& path, const std::wstring& displayName);
  // Page 0: scans the target; page 1: removes what was found.
  void btn_UninstallClick();
  // "Go back": the lists cleared, page 0, no target.
  void btn_RescanClick();
  // The restore centre on its uninstall backups.
  void btn_RestoreClick();
  // Ends the wait for a program's own uninstaller; the scan then follows.
  void btn_AbortUninstallerClick();
  // The four choice buttons by Tag: 2 a shortcut, 3 an executable (open
  // dialogs); 0 and 1 the pickers.
  void btn_UninstPrgrmgrpClick(int tag);
  // A dropped file list: 0 one file, 1 several, 2 a folder (GetDroppedFileName).
  void DropTarget(int kind, const std::wstring& name);

  // The running-program picker's service pictures (TServiceStateImages of
  // get_program_open_frm.h), set by the page's owner.
  std::function<void(TImageList&)> ServiceStateImages;

  TNotebook* ntbk_SmartMain = nullptr;
  ui::TGlowButton* btn_UninstPrgrmgrp = nullptr;
  ui::TGlowButton* btn_UninstRunningFile = nullptr;
  ui::TGlowButton* btn_UninstShrtcut = nullptr;
  ui::TGlowButton* btn_UninstExefile = nullptr;
  TLabel* btn_SelSoftNotice = nullptr;
  TLabel* btn_DragNotice = nullptr;
  TLabel* lb_DragNoticeTail = nullptr;  // "to window...", after the cross
  TEdit* e_UninstallPath = nullptr;
  TPanel* pl_WaitUninstaller = nullptr;
  ui::TGlowButton* btn_AbortUninstaller = nullptr;
  TPanel* pl_FinishNotice = nullptr;
  TPaintBox* ptb_ResultReport = nullptr;
  TLabel* lb_3 = nullptr;
  TLabel* lb_Scan = nullptr;
  treeview::TStringTreeList* tlv_RegFoundLst = nullptr;
  treeview::TStringTreeList* tlv_FileFoundLst = nullptr;
  TPopupMenu pop_FileOpr;
  TMenuItem* GotoFile1 = nullptr;
  // What the last removal did, shown in place of the lists until "Go back".
  TPanel* pl_Summary = nullptr;
  TLabel* lb_Summary = nullptr;
  treeview::TStringTreeList* tlv_Summary = nullptr;
  TPanel* pl_Bottom = nullptr;
  ui::TGlowButton* btn_Uninstall = nullptr;
  ui::TGlowButton* btn_Rescan = nullptr;
  ui::TGlowButton* btn_Restore = nullptr;

  std::wstring CurrentTarget;
  std::wstring CurrentTargetShown;
  std::wstring CurrentTargetName;
  // The backup tree ("BackUpDir" beside the program unless set).
  std::wstring BackUpDir;
  TAIScanTask& Task() { return *task_; }
  // What the last removal did.
  const TRemovalResult& LastRemoval() const { return *lastRemoval_; }
  // The page shows the last removal's summary.
  bool ShowingSummary() const;
  // The summary's rows as shown: item, then what became of it.
  const std::vector<std::pair<std::wstring, std::wstring>>& SummaryRows() const { return summaryRows_; }
  // "Goto Key" / "Goto File" for the selected row of the list the menu was
  // opened from (the menu's own window has the focus by then).
  void GotoFile1Click();
  // Where the command leads: the registry editor at a key ("HKEY_...\\path"),
  // Explorer at a file. The system's by default; tests put their own.
  std::function<void(const std::wstring& key)> OpenRegistryKey;
  std::function<void(const std::wstring& file)> ShowFileInExplorer;
  // A row of the file list: an item the removal takes (its index in the
  // task's FileItems), or a folder the scope rule would not let be taken
  // whole (its index in the task's SkippedScopes), shown with its reason:
  // nothing of such a row is removed.
  struct TFileRow {
    size_t item = 0;
    bool skipped = false;
  };
  // The size a file row shows: a file's bytes, a folder's bytes (-1: not
  // known, shown empty).
  int64_t FileRowSize(size_t item) const;
  // The registry items the user left ticked (all of them unless a box was
  // cleared).
  bool RegistryItemTicked(size_t item) const;

  // Drop, cross-hair finder, blinking notice, tool tips and the result
  // lists' headers (rorir_ezuveruzeri_finder.cpp).
  TWinControl* btn_DragToGetWinProc = nullptr;
  TTimer tmr_Blenk;
  // A file list dropped on the start page (WM_DROPFILES); frees it.
  void DropFiles(struct HDROP__* drop);
  // One tick of tmr_Blenk.
  void tmr_BlenkTimer();
  // The cross-hair: pressed, dragged to a screen point, released there.
  void FinderDown();
  void FinderMove(POINT screen);
  void FinderUp(POINT screen);
  void FinderLost();
  // The window the cross-hair frames now (null when none).
  HWND FinderWindow() const { return finderWnd_; }
  // The see-through form laid over the page while the cross-hair is
  // dragged; the line to the cursor is drawn on it.
  TForm* FinderOverlay() const { return overlay_.get(); }
  // The hover frame a choice button (by Tag) shows: 11 at rest, 0 fully lit.
  int HoverFrame(int tag) const;

 protected:
  // The page takes files dropped from the shell (WM_DROPFILES).
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  struct Seams;
  // The scan's file-system seam, shared by the removal's preview.
  guard::TScanFs& ScanFs();
  bool OnScanStage(TAIScanTask& task);
  void ScanTarget();
  void ConfirmAndRemove();
  void PageChanged();
  void FillLists();
  void SetUpFinderAndDrop(TPanel& start);
  void SetUpResultHeaders();
  void ShowScanTip();
  void HideScanTip();
  void SetUpPage(TPanel& start, TPanel& results);
  void SetUpResultLists(TPanel& results);
  void SetUpFinishNotice(TPanel& results);
  void SetUpSummary(TPanel& results);
  void SetUpWaitPanel(TPanel& start);
  void SetUpTabOrder();
  void FocusNextInTabOrder(TWinControl* from, bool back);
  void LayOutFinishNotice();
  // The cross-hair and the notice's part after it, behind its first part.
  void LayOutDragNotice();
  bool layingOutNotice_ = false;
  void LayOutBottom();
  void ShowResults(bool lists);
  void ShowSummary(const std::wstring& failure);
  void AddRemovalOnlyRows();
  bool RunOwnUninstallerAndWait(const std::wstring& command);
  void PaintResultReport(TCanvas& canvas);
  void ShowNoTargetTip();
  void FrameWindow(HWND wnd);
  void ShowFinderOverlay();
  void MoveFinderLine(POINT screen);
  void HideFinderOverlay();
  // Ends a drag of the cross-hair: sheet hidden, frame removed. False when none ran.
  bool EndFinderDrag();
  void SetUpHoverFrames();
  ui::TGlowButton* ChoiceButton(int tag) const;
  void HoverTick(int tag);

  // The result list pop_FileOpr was last opened from.
  treeview::TStringTreeList* menuList_ = nullptr;
  HWND finderWnd_ = nullptr;
  bool finding_ = false;
  std::unique_ptr<TForm> overlay_;
  // The finder's line in screen points: from the cross-hair to the last
  // point drawn.
  POINT lineStart_{};
  POINT lineEnd_{};
  int blinkLeft_ = 0;
  std::array<TImageList, 4> hoverFrames_{TImageList(24, 24), TImageList(24, 24), TImageList(24, 24),
                                         TImageList(24, 24)};
  std::array<TTimer, 4> hoverTimers_;
  std::array<int, 4> hoverStep_{};

  // The pictures of btn_Uninstall: the scan's on page 0, the removal's on
  // page 1.
  enum { kPictureScan = 0, kPictureUninstall = 1 };
  TImageList buttonPictures_{TImageList(16, 16)};
  TSmartDeleteSettings lastSettings_;
  // The registry rows the user left unticked for the last removal.
  std::vector<TRemovalKept> unticked_;
  // Sizes of the file rows, by item: folders summed once per scan.
  std::vector<int64_t> fileSizes_;
  std::vector<std::pair<std::wstring, std::wstring>> summaryRows_;
  std::vector<TWinControl*> tabOrder_;
  // The finish line's texts around ptb_ResultReport, in order.
  std::vector<TControl*> finishParts_;
  TImageList smallIcons_{TImageList::System(TImageList::SystemSize::Small)};
  TImageList largeIcons_{TImageList::System(TImageList::SystemSize::Large)};
  int regEditIcon_ = -1;
  base::TCancelFlag abortWait_;

  std::unique_ptr<Seams> seams_;
  std::unique_ptr<TAIScanTask> task_;
  std::unique_ptr<TRemovalResult> lastRemoval_;
};

// Set while the complete-uninstall page exists.
extern Tfrm_RorirEzuveruzeri* RorirEzuveruzeriPage;

}  // namespace uninstall
