#pragma once
// Tfrm_Splasher: the borderless, topmost splash shown once before the main
// window. It closes itself on the second tick of its 600 ms timer (about
// 1.2 seconds) and refuses every earlier close request: a key, Alt+F4 or a
// WM_CLOSE from anywhere.
#include <windows.h>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "framework/timer.h"

namespace ui {
class TAALabel;
}

namespace mainwnd {

class Tfrm_Splasher : public TForm {
 public:
  Tfrm_Splasher();
  ~Tfrm_Splasher() override;
  const wchar_t* ClassName() const { return L"Tfrm_Splasher"; }

  // Shows a splash modally; returns once it has closed and is gone.
  static void Run();

  TImage* img_Splasher = nullptr;
  TImage* img_Logo = nullptr;
  ui::TAALabel* lb_TarnwellUninstall = nullptr;
  TLabel* lb_VerShow = nullptr;
  ui::TAALabel* lb_Notice = nullptr;
  TLabel* lb_Warn = nullptr;
  TLabel* lb_Warn_ = nullptr;
  TLabel* lb_CopyRight = nullptr;
  TLabel* lb_CpRight = nullptr;
  TTimer tmr_ToClose;

  int Ticks() const { return ticks_; }
  // Close requests refused so far.
  int Refused() const { return refused_; }

 private:
  void tmr_ToCloseTimer();
  int ticks_ = 0;
  int refused_ = 0;
  ULONGLONG shownAt_ = 0;
};

// The splash while one exists.
extern Tfrm_Splasher* frm_Splasher;

}  // namespace mainwnd
