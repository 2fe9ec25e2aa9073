/*
 * Paints gradients, popup menu items and a progress gauge on a TCanvas, and wraps the calls for a
 * tray icon. SkinMenuItems hooks a menu tree so that its measure and draw events reach the two
 * menu routines, which work from the item itself and from a map of short cut texts that
 * SetSkinnedShortCut fills. The gauge's setters keep progress_ within 0..max_, and Paint derives
 * both the filled width and the percentage from that pair. The menu and gauge painters leave their
 * pen and brush settings on the canvas, so a caller must not count on the old ones.
 */
#include "ui/skinned_painters.h"

#include <algorithm>
#include <map>

#include "ui/core/colour.h"
#include "ui/core/fit_text.h"

namespace ui {

// Entry i colours the gauge's row i + 1, since row 0 is the frame. The length, 17, is also the
// limit of the loop in TGauge::Paint.
const COLORREF kGaugeRowColors[17] = {0xD9BFA7, 0xE2C8B0, 0xE7CCB4, 0xE9CCB2, 0xE9CCB2, 0xDFBD9C,
                                      0xD8B08A, 0xDFB58C, 0xE3BB98, 0xE9C19E, 0xF1CAA7, 0xF9D5B1,
                                      0xFDE0BB, 0xFEEAC4, 0xFFF1CA, 0xFEF5D2, 0xFFF8CC};
const COLORREF kActiveTabRowColors[21] = {0x1AA63C, 0x56D073, 0xF6E0BC, 0xF7E2C0, 0xF8E4C5, 0xF8E7CA, 0xF9E9D0,
                                          0xFAECD5, 0xFBEEDB, 0xFCF0E0, 0xFCF3E5, 0xFDF5EA, 0xFFFAF6, 0xFFFBF8,
                                          0xFFFBF8, 0xFFFBF8, 0xFFFBF8, 0xFFFBF8, 0xFFFBF8, 0xFFFBF8, 0xFFFCF9};
const COLORREF kInactiveTabRowColors[21] = {0xFEF4E9, 0xFDF4E8, 0xFDF3E7, 0xFDF2E5, 0xFCF1E4, 0xFCF0E2, 0xFCEFE1,
                                            0xFBEEDF, 0xFBEDDE, 0xFAECDC, 0xF6E5D3, 0xF6E5D3, 0xF6E5D3, 0xF6E5D3,
                                            0xF6E5D3, 0xF6E5D3, 0xF6E5D3, 0xF6E5D3, 0xF6E5D3, 0xF6E4D1, 0xF6E4D1};

// With Top 0 and Bottom 20, rows 1 to 19 are drawn at positions 1/20 to 19/20. A rectangle less
// than two rows high draws nothing, so GradientColor never gets a span of 0 from here.
void FillGradientRows(TCanvas& canvas, COLORREF c1, COLORREF c2, bool oddRowsOnly, const RECT& r) {
  const int span = r.bottom - r.top;
  for (int y = r.top + 1; y <= r.bottom - 1; ++y) {
    // Parity is taken from the canvas row, not from the row within r: with Top 3 the first line
    // drawn is row 5.
    if (oddRowsOnly && (y % 2) == 0) continue;
    canvas.Pen().SetColor(GradientColor(c1, c2, y - r.top, span));
    canvas.MoveTo(r.left, y);
    canvas.LineTo(r.right - 1, y);
  }
}

// Positions start one before the gradient: with Left 1 and Right 101, columns 1 to 99 ask for -1
// to 97 out of 100.
void FillGradientColumns(TCanvas& canvas, COLORREF c1, COLORREF c2, bool includeLast, const RECT& r) {
  const int span = r.right - r.left;
  const int last = includeLast ? r.right - 1 : r.right - 2;
  for (int x = r.left; x <= last; ++x) {
    canvas.Pen().SetColor(GradientColor(c1, c2, x - r.left - 1, span));
    canvas.MoveTo(x, r.top);
    canvas.LineTo(x, r.bottom);
  }
}

// Mind the order of the last two arguments: the end comes before the start. Both ends are drawn,
// so 10 to 14 gives five pixels at 0/4 to 4/4.
void DrawGradientLine(TCanvas& canvas, COLORREF c1, COLORREF c2, bool horizontal, int fixed, int toPos, int fromPos) {
  for (int g = fromPos; g <= toPos; ++g) {
    // A line of one pixel would have a span of 0, so it takes c1 directly.
    COLORREF c = toPos == fromPos ? c1 : GradientColor(c1, c2, g - fromPos, toPos - fromPos);
    if (horizontal)
      canvas.SetPixel(g, fixed, c);
    else
      canvas.SetPixel(fixed, g, c);
  }
}

std::wstring FitTextToWidth(TCanvas& canvas, std::wstring_view text, int maxWidth, int ellipsisWidth) {
  return FitTextToWidth(
      text, maxWidth, [&](std::wstring_view t) { return canvas.TextWidth(t); }, ellipsisWidth);
}

namespace {
// Keyed by the item's address, so an entry belongs to that object and not to its caption. Being a
// function's static, the map is built on first use.
std::map<const TMenuItem*, std::wstring>& ShortCuts() {
  static std::map<const TMenuItem*, std::wstring> map;
  return map;
}
}  // namespace

void SetSkinnedShortCut(TMenuItem& item, std::wstring shortCut) { ShortCuts()[&item] = std::move(shortCut); }

void MeasureSkinnedMenuItem(const TMenuItem& item, TCanvas& canvas, int& width, int& height) {
  // The incoming height is scaled by 12/10, so 18 becomes 21.6 and then 22. A separator drops this
  // result for a fixed 10 and keeps its incoming width.
  height = static_cast<int>(RoundHalfEven(int64_t{height} * 12, 10));
  if (item.IsLine()) {
    height = 10;
    return;
  }
  width = canvas.TextWidth(item.Caption) + 15 + (item.Count() > 0 ? 10 : 0);
}

// Works from the back to the front: frame, background, caption or separator line, check mark, and
// last the region of the menu's window. Each step paints over the one before it, so the order
// matters.
void DrawSkinnedMenuItem(const TMenuItem& item, TCanvas& canvas, const RECT& rect, bool selected,
                         std::wstring_view shortCut) {
  if (!item.Visible) return;
  const RECT clip = canvas.ClipRect();
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  canvas.Pen().SetColor(0x666666);
  // The frame goes round the whole clip box, not round this item; the clear brush keeps it from
  // wiping the other items.
  canvas.Rectangle(clip);
  RECT r = rect;
  r.left += 1;
  r.right -= 1;
  // Only an item that touches the top or bottom of the clip box gives up a row there, which keeps
  // the frame visible. With a clip box of 0 to 100, an item at 78 to 100 ends at 99, while one at
  // 22 to 44 keeps its full height.
  if (r.bottom >= clip.bottom) r.bottom -= 1;
  if (r.top <= clip.top) r.top += 1;
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  if (selected) {
    FillGradientColumns(canvas, 0xDF9C20, 0xFFFFFF, false, r);
  } else {
    canvas.Brush().SetColor(0xFFFFFF);
    canvas.FillRect(r);
  }
  // A text passed by the caller wins over the map. The view then points into the map's own string,
  // which nothing changes during the drawing.
  if (shortCut.empty()) {
    auto found = ShortCuts().find(&item);
    if (found != ShortCuts().end()) shortCut = found->second;
  }
  // The short cut only decides the weight here, and the comparison is exact: "Alt+F4" stays plain.
  canvas.Font().SetStyle(shortCut == L"ALT+F4" ? TFontStyles{fsBold} : TFontStyles{0});
  COLORREF textColor = 0x000000;
  // Tested before the selection, so a disabled item stays grey under the bar too.
  if (!item.Enabled)
    textColor = 0xC0C0C0;
  else if (selected)
    textColor = 0xFFFFFF;
  canvas.Font().SetColor(textColor);
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  if (item.IsLine()) {
    canvas.Pen().SetColor(0x99A8AC);
    canvas.MoveTo(2, rect.top + 2);
    canvas.LineTo(rect.right, rect.top + 2);
  } else {
    RECT textRect{rect.left + 20, rect.top + 5, rect.right + 20, rect.bottom + 5};
    canvas.DrawText(item.Caption, textRect, DT_VCENTER);
  }
  if (item.Checked()) {
    // The mark is a letter in Marlett, where "a" is a tick and "h" a round bullet. The caption's
    // font is put back afterwards, or later text on this canvas would come out as symbols.
    TFont saved;
    saved.Assign(canvas.Font());
    canvas.Font().SetSymbolName(L"Marlett");
    canvas.TextOut(r.left + 5, (r.top + r.bottom) / 2 - 4, item.RadioItem ? L"h" : L"a");
    canvas.Font().Assign(saved);
  }
  // Hide the system's menu border: the menu window keeps a region 3 pixels
  // inside its rectangle. Without a window there is nothing to clip.
  if (HWND menuWindow = ::WindowFromDC(canvas.Handle())) {
    RECT wr;
    if (::GetWindowRect(menuWindow, &wr)) {
      HRGN rgn = ::CreateRectRgn(3, 3, wr.right - wr.left - 3, wr.bottom - wr.top - 3);
      // Once SetWindowRgn succeeds the system owns the region, so it is deleted only on failure.
      if (rgn && !::SetWindowRgn(menuWindow, rgn, TRUE)) ::DeleteObject(rgn);
    } else {
      // Repaint the selection by posting the keys to the menu itself, never
      // as input for the whole desktop.
      ::PostMessageW(menuWindow, WM_KEYDOWN, VK_UP, 0);
      ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
    }
  }
}

// Hooks the items below root, at every depth, but not root itself. The handlers capture nothing
// and work on the sender they are given; an invisible item keeps its incoming size.
void SkinMenuItems(TMenuItem& root) {
  for (int i = 0; i < root.Count(); ++i) {
    TMenuItem& item = root[i];
    item.OnMeasureItem = [](TMenuItem& sender, TMenuMeasureItemEvent& e) {
      if (sender.Visible) MeasureSkinnedMenuItem(sender, e.canvas, e.width, e.height);
    };
    item.OnAdvancedDrawItem = [](TMenuItem& sender, TCanvas& canvas, const RECT& r, TOwnerDrawState state) {
      DrawSkinnedMenuItem(sender, canvas, r, (state & odSelected) != 0);
    };
    SkinMenuItems(item);
  }
}

// Window, icon and tip are set before Add, so the icon appears complete. Cutting at 127 leaves
// room for the terminator in the shell's 128-character tip field.
bool TrayIconAdd(fw::TTrayIcon& tray, HICON icon, HWND wnd, UINT callbackMessage, std::wstring_view tip) {
  tray.SetWindow(wnd, callbackMessage, 3);
  tray.SetIcon(icon);
  tray.SetTip(tip.substr(0, 127));
  return tray.Add();
}

bool TrayIconRemove(fw::TTrayIcon& tray) { return tray.Remove(); }

bool TrayBalloon(fw::TTrayIcon& tray, std::wstring_view title, std::wstring_view text) {
  return tray.ShowBalloon(title.substr(0, 63), text.substr(0, 255), NIIF_WARNING, 5);
}

TGauge::TGauge(TComponent* owner) : TGraphicControl(owner) {}

void TGauge::SetBounds(int left, int top, int width, int height) {
  // 19 is the seventeen coloured rows plus one frame row above and one below.
  TGraphicControl::SetBounds(left, top, width, height >= 20 ? 19 : height);
}

void TGauge::SetProgress(int64_t value) {
  // Clamped before the comparison, so repeated values beyond the maximum cause no repaint: at 100
  // of 100, a call with 150 returns early.
  value = std::clamp<int64_t>(value, 0, std::max<int64_t>(0, max_));
  if (value == progress_) return;
  progress_ = value;
  Invalidate();
}

void TGauge::SetMaxValue(int64_t value) {
  max_ = std::max<int64_t>(0, value);
  // Runs after max_ has changed, to keep progress_ within it: lowering the maximum from 100 to 40
  // turns a progress of 70 into 40.
  progress_ = std::min(progress_, max_);
  Invalidate();
}

int TGauge::FilledWidth() const {
  if (max_ <= 0) return 0;
  int w = static_cast<int>(RoundHalfEven(progress_ * Width(), max_));
  // Keeps the fill off the right frame column: a full gauge 201 wide gives 200. At width 0 this is
  // -1, which Paint treats as nothing to fill.
  return std::min(w, Width() - 1);
}

int TGauge::Percent() const {
  if (max_ <= 0) return 0;
  // Halves round to the even number: 1 of 200 gives 0, 3 of 200 gives 2.
  return static_cast<int>(std::clamp<int64_t>(RoundHalfEven(progress_ * 100, max_), 0, 100));
}

void TGauge::Paint(TCanvas& canvas) {
  const int w = Width(), h = Height();
  canvas.Pen().SetColor(ForeColor);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(0xFFFFFF);
  canvas.Rectangle(0, 0, w, h);
  const int filled = FilledWidth();
  // An empty gauge ends here with its frame and white ground, so no "0%" is written.
  if (filled <= 0) return;
  // Stops above the bottom frame row and at the end of the colour table, whichever comes first.
  for (int row = 1; row <= h - 2 && row <= 17; ++row) {
    canvas.Pen().SetColor(kGaugeRowColors[row - 1]);
    canvas.MoveTo(1, row);
    canvas.LineTo(filled, row);
  }
  if (ShowText) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Font().SetColor(0xFF0000);
    canvas.TextOut(w / 2 - 5, 0, std::to_wstring(Percent()) + L"%");
  }
}

}  // namespace ui
