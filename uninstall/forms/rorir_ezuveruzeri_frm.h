#pragma once
// Tfrm_RorirEzuveruzeri: the main window's complete-uninstall page. The
// user names a target (a Start-menu entry, a running program, a shortcut,
// an executable, a dropped file); the uninstall wizard chooses the
// program's own uninstaller, a scan, or both; the scan's findings fill two
// lists; "Uninstall" asks for the backup options and hands everything to
// RemovalExecutor in the processing dialog, with the in-use warning for
// files in use. The page itself removes nothing.
#include <array>
#include <memory>
#include <string>

#include "framework/image_list.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "ui/page_form.h"
#include "uninstall/complete/wizard_state.h"

class TAIScanTask;
class TForm;
class TGlowButton;
class TStringTreeList;
struct TRemovalResult;

class Tfrm_RorirEzuveruzeri : public TPageForm {
 public:
  Tfrm_RorirEzuveruzeri();
  ~Tfrm_RorirEzuveruzeri() override;

  // Takes `path` as the target: refuses this program, the shell, the core
  // processes and what the classifier refuses (with a box), then asks the
  // wizard. True when a scan shall follow.
  bool CheckUninstallTarget(const std::wstring& path);
  // Page 0: scans the target; page 1: removes what was found.
  void btn_UninstallClick();
  // "Go back": the lists cleared, page 0, no target.
  void btn_RescanClick();
  // The restore centre on its uninstall backups.
  void btn_RestoreClick();
  // The four choice buttons by Tag: 2 a shortcut, 3 an executable (open
  // dialogs); 0 and 1 the pickers.
  void btn_UninstPrgrmgrpClick(int tag);
  // A dropped file list: 0 one file, 1 several, 2 a folder (GetDroppedFileName).
  void DropTarget(int kind, const std::wstring& name);

  TNotebook* ntbk_SmartMain = nullptr;
  TGlowButton* btn_UninstPrgrmgrp = nullptr;
  TGlowButton* btn_UninstRunningFile = nullptr;
  TGlowButton* btn_UninstShrtcut = nullptr;
  TGlowButton* btn_UninstExefile = nullptr;
  TLabel* btn_SelSoftNotice = nullptr;
  TLabel* btn_DragNotice = nullptr;
  TEdit* e_UninstallPath = nullptr;
  TLabel* pl_FinishNotice = nullptr;
  TStringTreeList* tlv_RegFoundLst = nullptr;
  TStringTreeList* tlv_FileFoundLst = nullptr;
  TGlowButton* btn_Uninstall = nullptr;
  TGlowButton* btn_Rescan = nullptr;
  TGlowButton* btn_Restore = nullptr;

  std::wstring CurrentTarget;
  std::wstring CurrentTargetShown;
  std::wstring CurrentTargetName;
  // The backup tree ("BackUpDir" beside the program unless set).
  std::wstring BackUpDir;
  TAIScanTask& Task() { return *task_; }
  // What the last removal did.
  const TRemovalResult& LastRemoval() const { return *lastRemoval_; }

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
  bool OnScanStage(TAIScanTask& task);
  void ScanTarget();
  void ConfirmAndRemove();
  void PageChanged();
  void FillLists();
  void SetUpFinderAndDrop(TPanel& start);
  void SetUpResultHeaders();
  void ShowScanTip();
  void ShowNoTargetTip();
  void FrameWindow(HWND wnd);
  void ShowFinderOverlay();
  void MoveFinderLine(POINT screen);
  void HideFinderOverlay();
  // Ends a drag of the cross-hair: sheet hidden, frame removed. False when none ran.
  bool EndFinderDrag();
  void SetUpHoverFrames();
  TGlowButton* ChoiceButton(int tag) const;
  void HoverTick(int tag);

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

  std::unique_ptr<Seams> seams_;
  std::unique_ptr<TAIScanTask> task_;
  std::unique_ptr<TRemovalResult> lastRemoval_;
};

// Set while the complete-uninstall page exists.
extern Tfrm_RorirEzuveruzeri* RorirEzuveruzeriPage;
