#pragma once
// Pop-up hints for every control of ours. The manager watches the mouse on
// the GUI thread's windows: when it rests on a control with ShowHint for
// the pause, the control is asked (TControl::HintShow) what to show and
// where, and a hint window comes up; it goes away after the hide timeout,
// on a click or key (unless the hint window keeps it), when the mouse
// leaves the control's cursor rectangle or the control, or when the
// control is destroyed. Moving within the cursor rectangle keeps the hint.
// A hint that follows another soon after uses the short pause.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>

#include "framework/hwnd_base.h"

class TControl;
class THintWindow;
class TTimer;

// What a control is asked before its hint shows. The manager fills the
// defaults; the control may change any field. Rectangles and the cursor
// position are client coordinates of the control, HintPos is on the screen.
struct THintInfo {
  TControl* HintControl = nullptr;
  // Makes the window that shows the hint (empty: a THintWindow). The
  // manager keeps one window and replaces it only when Key changes.
  std::function<std::unique_ptr<THintWindow>()> HintWindowClass;
  const void* HintWindowKey = nullptr;
  POINT HintPos{};
  int HintMaxWidth = 0;
  RECT CursorRect{};
  POINT CursorPos{};
  std::wstring HintStr;
  // Milliseconds until the hint hides (0: the manager's timeout for its
  // text).
  unsigned HideTimeout = 0;
  // Handed to the window's CalcHintRect and ActivateHint unchanged.
  void* HintData = nullptr;
};

// The pop-up window of a hint: a topmost, never activated, click-through
// window with a frame and the text in the system's tooltip colours. The
// mouse goes through it to the window below: each of its messages is
// handed on there (a press ends the hint first), as a hint that lies over
// its own control (a list's cut cell) must not take a click from it.
class THintWindow : public fw::HwndBase {
 public:
  THintWindow();
  ~THintWindow() override;

  // Screen size the window needs for Hint (left and top 0).
  virtual RECT CalcHintRect(int MaxWidth, const std::wstring& Hint, void* Data);
  // Shows the window at Rect (screen) with Hint.
  virtual void ActivateHint(RECT Rect, const std::wstring& Hint, void* Data);
  // False for a message that must not end the visible hint.
  virtual bool IsHintMsg(const MSG& Msg);
  virtual void ReleaseHint();
  bool Showing() { return HandleAllocated() && ::IsWindowVisible(Handle()); }
  const std::wstring& Text() const { return text_; }
  HFONT HintFont() const;

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  virtual void Paint(HDC dc);
  std::wstring text_;

 private:
  // Posts a mouse message the hint took to the window of this thread that
  // lies below it at that point.
  void PassMouseOn(UINT msg, WPARAM wp, LPARAM lp);
};

namespace fw {
// Makes the top-level window of `subject` the owner of the pop-up `tip`
// (no owner for a null subject). An owned window always stands above its
// owner, so a tip for a control of a modal dialog cannot open behind the
// dialog, and it never gets a task-bar button.
void OwnTipWindow(HWND tip, HWND subject);
}  // namespace fw

class THintManager {
 public:
  THintManager(const THintManager&) = delete;
  THintManager& operator=(const THintManager&) = delete;

  // Milliseconds: rest before the first hint, before a hint that follows
  // another within HintShortPause x 4 ... and how long a hint stays.
  unsigned HintPause = 500;
  unsigned HintShortPause = 50;
  unsigned HintHidePause = 2500;
  // Off: no control shows a hint.
  bool ShowHint = true;

  // Hides the hint and forgets the control until the mouse comes back.
  void CancelHint();
  // Hides the window but keeps the control, so the hint does not come
  // back while the mouse stays in its cursor rectangle.
  void HideHint();
  // The visible hint window, or null.
  THintWindow* ActiveHintWindow() const;
  // The control the hint belongs to (pending or shown), or null.
  TControl* HintControl() const;

  // Fed with the messages of the GUI thread's windows of ours that
  // Watches names.
  static bool Watches(UINT msg);
  void Observe(fw::HwndBase& window, UINT msg, WPARAM wp, LPARAM lp);

 private:
  friend THintManager& HintManager();
  THintManager();
  void MouseAt(TControl* control, POINT screen);
  void StartTimer(UINT ms, void (THintManager::*step)());
  void StopTimer();
  void PauseExpired();
  void HideExpired();
  void ShowFor(TControl* control, POINT screen);
  void HideWindow();
  TControl* Live() const;
  bool OwnsWindow(fw::HwndBase& window) const;

  TControl* control_ = nullptr;
  std::weak_ptr<void> controlLife_;
  RECT cursorRect_{};
  POINT lastScreen_{};
  bool shown_ = false;
  ULONGLONG lastShown_ = 0;
  std::unique_ptr<TTimer> timer_;
  void (THintManager::*timerStep_)() = nullptr;
  std::unique_ptr<THintWindow> window_;
  const void* windowKey_ = nullptr;
};

// The GUI thread's hint manager; made on first use, which also starts its
// watch over the windows' messages.
THintManager& HintManager();
