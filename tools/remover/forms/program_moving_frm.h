#pragma once
// Tfrm_ProgramMoving: the program mover's status dialog. Every 100 ms it
// shows the shared state of the remover window (MoverDialogView) and sets
// its two buttons; "Continue" asks the remover window to run the moves
// (WM_MOVEPROGRAMS with 0), "Cancel" while they run asks them to stop and
// roll back, "Finish"/"Exit" and the other "Cancel" end the operation
// (WM_MOVEPROGRAMS with 1) and close the dialog.
#include <functional>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "framework/timer.h"

namespace ui {
class TGlowButton;
}

namespace tools {

class Tfrm_ForcibleRemover;

class Tfrm_ProgramMoving : public TForm {
 public:
  explicit Tfrm_ProgramMoving(Tfrm_ForcibleRemover& remover);
  ~Tfrm_ProgramMoving() override;

  TPanel* pl_Header = nullptr;
  TLabel* lb_MovingMsg = nullptr;
  // The data drive a waiting move goes to, when more than one can take it.
  TComboBox* cbx_MoveToDisk = nullptr;
  ui::TGlowButton* btn_Cancel = nullptr;
  ui::TGlowButton* btn_StartMove = nullptr;
  TTimer tmr_WaitToStart;

  // The dialog is going (it frees itself when the move ends): whoever keeps
  // a pointer to it lets go.
  std::function<void(Tfrm_ProgramMoving& sender)> OnClosed;

  // Copies the state onto the controls (the timer's work).
  void ShowState();
  void btn_CancelClick();
  void btn_StartMoveClick();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Finish();
  // Once the user has moved it: back inside the owner's client area.
  void PullInside();
  Tfrm_ForcibleRemover& remover_;
  bool finished_ = false;
};

}  // namespace tools
