#pragma once
// MainWndProc: the main window's own window procedure, installed through
// the form's WindowProcHook. The window keeps its fixed frame; the top band
// (the caption band) and a border of the caption bar's width are its
// non-client area, painted by TCaptionBar instead of the system:
//  - WM_ACTIVATE, WM_NCPAINT and WM_NCACTIVATE do not reach the system;
//    the band is painted instead, and the focus is put back where it was
//    when the window lost the activation;
//  - WM_NCCALCSIZE makes the client area the window less the band and the
//    border;
//  - WM_NCHITTEST finds the hot link or button (hit code 160, which moves
//    nothing and sizes nothing) and repaints the band once per change of
//    the hot item; the rest of the band moves the window;
//  - a release acts only on the item the press began on;
//  - a right press on the band outside the items pops the band's menu.
#include <windows.h>
#include <functional>

#include "framework/controls.h"

class TForm;

namespace mainwnd {

class TCaptionBar;

// The hit code of a caption item.
constexpr LRESULT kCaptionItemHit = 160;

class TMainWndProc {
 public:
  struct Actions {
    // A release on the item the press began on (0..5).
    std::function<void(int item)> onItem;
    // A right press on the band outside the items, at a screen point.
    std::function<void(POINT screen)> onBandMenu;
  };
  TMainWndProc(TForm& form, TCaptionBar& bar, Actions actions);
  // Makes this the form's WindowProcHook.
  void Install();
  void Uninstall();

  void MainWndProc(TMessageEvent& e);

 private:
  LRESULT CalcSize(WPARAM wp, LPARAM lp, LRESULT inherited);
  LRESULT HitTest(LPARAM lp, LRESULT inherited);
  void Activate(WPARAM wp);
  void SetHot(int item);

  TForm& form_;
  TCaptionBar& bar_;
  Actions actions_;
  // The control that had the focus when the window was last deactivated.
  HWND lastFocus_ = nullptr;
  bool trackingLeave_ = false;
};

}  // namespace mainwnd
