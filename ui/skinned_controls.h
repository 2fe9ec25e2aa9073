#pragma once
// The system edit, combo box and date-time picker in the programs' flat
// look: each is the system window, subclassed, with a one-pixel frame
// painted over the system's own painting (and into WM_PRINT/WM_PRINTCLIENT
// copies of it, so a picture of the window shows the same).
#include <windows.h>

#include "framework/std_controls.h"

namespace ui {

// A flat single border: 0xE88B46 outside, the edit's white inside it.
class TSkinnedEdit : public TEdit {
 public:
  explicit TSkinnedEdit(TComponent* owner = nullptr) : TEdit(owner) {}
  const wchar_t* ClassName() const override { return L"TSkinnedEdit"; }
  static constexpr COLORREF kFrame = 0xE88B46;

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // `dc` in window coordinates.
  void PaintFrame(HDC dc);
};

// The updater's combo box: an outline in 0xD5A554 and a white 18-pixel
// button with a triangle arrow; Tag -10 adds an inner outline and a framed
// button. Scrolling its list switches it to flat scroll bars.
class TSkinnedComboBox : public TComboBox {
 public:
  explicit TSkinnedComboBox(TComponent* owner = nullptr) : TComboBox(owner) {}
  const wchar_t* ClassName() const override { return L"TSkinnedComboBox"; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void PaintFrame(HDC dc);
};

// The updater's date-time picker with the framed look of a Tag -10 combo.
class TSkinnedDateTimePicker : public TWinControl {
 public:
  explicit TSkinnedDateTimePicker(TComponent* owner = nullptr);
  const wchar_t* ClassName() const override { return L"TSkinnedDateTimePicker"; }
  // The date shown (local time).
  SYSTEMTIME Date();
  void SetDate(const SYSTEMTIME& date);

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateHandle() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void PaintFrame(HDC dc);
};

// The flat frame of the updater's interposers on a control `width` x
// `height`: `framed` draws the inner outline and the button's outline.
void PaintFlatComboFrame(HDC dc, int width, int height, bool framed);

}  // namespace ui
