#pragma once
// The speech-bubble tool tip: one window per process, reused for every tip.
// It fades in, stays, fades out and hides; a left press anywhere in the
// program, a right press on the bubble or the program losing activation ends
// it early, and a press on the bubble runs its click action first. It never
// takes the activation from the window it explains.
#include <windows.h>
#include <memory>
#include <string>

#include "framework/form.h"
#include "ui/core/fade_schedules.h"

namespace ui {

using TClickTipProc = void (*)(void* userData);

class Tfrm_AlphaToolTips : public TForm {
 public:
  Tfrm_AlphaToolTips();
  ~Tfrm_AlphaToolTips() override;

  void* UserData = nullptr;
  TClickTipProc OnClickTip = nullptr;

  // The tip fades out from now on and hides after it.
  void StartFadeOut();

  int FadeTicks() const { return schedule_.FadeTicks(); }
  int TotalTicks() const { return schedule_.TotalTicks(); }
  int TicksLeft() const { return schedule_.TicksLeft(); }
  int TipLeft() const { return tipLeft_; }
  int TipTop() const { return tipTop_; }
  int TipWidth() const { return tipWidth_; }
  int TipHeight() const { return tipHeight_; }
  // The alpha value last given to the window (255 while opaque).
  int Alpha() const { return alpha_; }
  bool Blending() const { return blending_; }

  // What ShowAlphaToolTip does, on this window.
  void ShowTip(POINT point, const std::wstring& title, const std::wstring& text, int placement, int width, int height,
               int seconds, TClickTipProc onClickTip, void* userData);

  // One tick of the 100 ms timer (the timer calls it; tests may too).
  void Tick();

  // Paints the bubble onto `canvas` as the window shows it (white is the
  // see-through colour).
  void PaintBubble(TCanvas& canvas);

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  friend LRESULT CALLBACK AlphaTipMessageHook(int code, WPARAM wp, LPARAM lp);
  void ApplyAlpha(bool blending, int alpha);
  void StopTimer();
  void HideTip();
  // Presses seen in the thread's queue while the tip shows.
  void MousePressed(HWND target, UINT msg);
  bool IsTipWindow(HWND wnd);

  AlphaTipSchedule schedule_;
  TipPlacement place_;
  std::wstring title_, text_;
  int tipLeft_ = 0, tipTop_ = 0;
  int tipWidth_ = 0, tipHeight_ = 0;
  int alpha_ = 0;
  bool blending_ = true;
  bool timerOn_ = false;
  HHOOK hook_ = nullptr;
  HICON icon_ = nullptr;
};

// The one tip window of the process (null until the first tip and after it
// was destroyed).
extern Tfrm_AlphaToolTips* AlphaToolTip;

// Shows a tip near `point` (screen coordinates). Placement 0 above extending
// right, 1 above extending left, 2 below extending right, 3 below extending
// left; other values count as 0. A tip already showing is replaced at once.
void ShowAlphaToolTip(POINT point, const std::wstring& title, const std::wstring& text, int placement, int width,
                      int height, int seconds, TClickTipProc onClickTip = nullptr, void* userData = nullptr);

}  // namespace ui
