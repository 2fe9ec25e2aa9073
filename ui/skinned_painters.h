#pragma once
// The common look of the programs' windows: gradient painters, owner-drawn
// menus, the skinned gauge and the tray helpers.
#include <windows.h>
#include <string>
#include <string_view>

#include "framework/controls.h"
#include "framework/graphics.h"
#include "framework/menus.h"
#include "framework/shell_ui.h"

namespace ui {

// Rows Top + 1 .. Bottom - 1 (only odd ones when oddRowsOnly), each a line
// from Left to Right - 1 in the colour at (y - Top) / (Bottom - Top).
void FillGradientRows(TCanvas& canvas, COLORREF color1, COLORREF color2, bool oddRowsOnly, const RECT& r);
// Columns Left .. Right - 2 (Right - 1 with includeLast), each from Top to
// Bottom in the colour at (x - Left - 1) / (Right - Left).
void FillGradientColumns(TCanvas& canvas, COLORREF color1, COLORREF color2, bool includeLast, const RECT& r);
// One pixel per position fromPos..toPos along a row (horizontal) or column.
void DrawGradientLine(TCanvas& canvas, COLORREF color1, COLORREF color2, bool horizontal, int fixed, int toPos,
                      int fromPos);

// FitTextToWidth measured on the canvas's font.
std::wstring FitTextToWidth(TCanvas& canvas, std::wstring_view text, int maxWidth, int ellipsisWidth = 0);

// Owner-drawn popup menus: white items, a blue-to-white bar under the
// selected one, a grey frame, bold for the item whose short cut is
// "ALT+F4".
void MeasureSkinnedMenuItem(const TMenuItem& item, TCanvas& canvas, int& width, int& height);
void DrawSkinnedMenuItem(const TMenuItem& item, TCanvas& canvas, const RECT& rect, bool selected,
                         std::wstring_view shortCut = {});
// Makes every item of the tree owner-drawn through the two routines above;
// `shortCutOf` names an item's short cut text (may be empty).
void SkinMenuItems(TMenuItem& root);
// The short cut shown on a skinned item (kept by the toolkit, since the
// framework's items carry none).
void SetSkinnedShortCut(TMenuItem& item, std::wstring shortCut);

// The tray icon of a window: identifier 3, the tip cut to 127 characters.
bool TrayIconAdd(fw::TTrayIcon& tray, HICON icon, HWND wnd, UINT callbackMessage, std::wstring_view tip);
bool TrayIconRemove(fw::TTrayIcon& tray);
// A warning balloon; title cut to 63, text to 255 characters.
bool TrayBalloon(fw::TTrayIcon& tray, std::wstring_view title, std::wstring_view text);

// The skinned progress gauge: a frame in ForeColor, the filled part in the
// seventeen gauge rows, and optionally the percentage in blue.
class TGauge : public TGraphicControl {
 public:
  explicit TGauge(TComponent* owner = nullptr);
  const wchar_t* ClassName() const override { return L"TGauge"; }
  // A height of 20 or more is kept at 19 (the colour rows run out there).
  void SetBounds(int left, int top, int width, int height) override;

  int64_t Progress() const { return progress_; }
  // Kept within 0..MaxValue.
  void SetProgress(int64_t value);
  int64_t MaxValue() const { return max_; }
  void SetMaxValue(int64_t value);
  bool ShowText = true;
  COLORREF ForeColor = 0x000000;

  // Filled width: Round(Progress / MaxValue x Width), at most Width - 1, 0
  // when MaxValue is 0.
  int FilledWidth() const;
  int Percent() const;
  void Paint(TCanvas& canvas) override;

 private:
  int64_t progress_ = 0;
  int64_t max_ = 100;
};

// The colours of the gauge's rows 1-17 and of the tabs' rows 1-21.
extern const COLORREF kGaugeRowColors[17];
extern const COLORREF kActiveTabRowColors[21];
extern const COLORREF kInactiveTabRowColors[21];

}  // namespace ui
