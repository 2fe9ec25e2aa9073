/*
 * Draws a row of tabs and keeps one child panel per tab, with the active panel visible. pages_
 * holds the panels and tab data, and active_ is an index into it, or -1 until the first page is
 * added. TabRect works out tab positions afresh on each call, and both Paint and MouseDown go
 * through it, so drawing and clicking agree. Choosing a page, by click or by call, passes through
 * SetActivePageIndex, which also raises OnChange.
 */
#include "ui/skinned_page_control.h"

#include <algorithm>

#include "ui/skinned_painters.h"

namespace ui {

namespace {
constexpr COLORREF kTabFrame = 0xCF8303;
constexpr COLORREF kPageFrame = 0x808080;
}  // namespace

TSkinnedPageControl::TSkinnedPageControl(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 289, 193);
  SetColor(static_cast<TColor>(0xFFFFFF));
  DoubleBuffered = true;
}

TPanel& TSkinnedPageControl::AddPage(const std::wstring& caption, int imageIndex) {
  auto* panel = new TPanel(this);
  panel->SetParent(this);
  Page p;
  p.panel = panel;
  p.caption = caption;
  p.imageIndex = imageIndex;
  pages_.push_back(p);
  PlacePages();
  // The first page becomes active at once, which also fires OnChange if it is already set; later
  // pages start hidden.
  if (active_ < 0)
    SetActivePageIndex(0);
  else
    panel->Hide();
  Invalidate();
  return *panel;
}

void TSkinnedPageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount() || index == active_) return;
  if (!pages_[static_cast<size_t>(index)].enabled || !pages_[static_cast<size_t>(index)].visible) return;
  // Set before the panels switch, so that OnChange sees the new ActivePageIndex().
  active_ = index;
  for (int i = 0; i < PageCount(); ++i) Pages(i).SetVisible(i == index);
  Invalidate();
  if (OnChange) OnChange(*this);
}

void TSkinnedPageControl::SetPageEnabled(int index, bool enabled) {
  if (index < 0 || index >= PageCount()) return;
  pages_[static_cast<size_t>(index)].enabled = enabled;
  Invalidate();
}

void TSkinnedPageControl::SetTabVisible(int index, bool visible) {
  if (index < 0 || index >= PageCount()) return;
  pages_[static_cast<size_t>(index)].visible = visible;
  Invalidate();
}

// Adds up the widths from a left margin of 2. Captions 40 and 60 pixels wide give tabs from 2 to
// 62 and from 62 to 142; an image adds 21 to its tab. A hidden tab has zero width, a negative
// index gives an empty rectangle, and an index past the end gives the last page's.
RECT TSkinnedPageControl::TabRect(int index) {
  HDC screen = ::GetDC(nullptr);
  TCanvas measure(screen);
  measure.Font().Assign(EffectiveFont());
  int left = 2;
  RECT r{};
  for (int i = 0; i <= index && i < PageCount(); ++i) {
    const Page& p = pages_[static_cast<size_t>(i)];
    int width = p.visible ? measure.TextWidth(p.caption) + 20 : 0;
    if (p.visible && Images && p.imageIndex >= 0 && p.imageIndex < Images->Count() && p.imageIndex <= 255) width += 21;
    r = RECT{left, 0, left + width, kTabHeight - 1};
    left += width;
  }
  // The canvas outlives the DC, so it lets go of it first.
  measure.SetHandle(nullptr);
  ::ReleaseDC(nullptr, screen);
  return r;
}

void TSkinnedPageControl::DrawSkinnedTab(TCanvas& canvas, int index, bool active, const RECT& r) {
  const Page& p = pages_[static_cast<size_t>(index)];
  HDC dc = canvas.Handle();
  HPEN pen = ::CreatePen(PS_SOLID, 1, kTabFrame);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom + 1);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  const COLORREF* rows = active ? kActiveTabRowColors : kInactiveTabRowColors;
  for (int i = 0; i < 21; ++i) {
    const int y = r.top + 1 + i;
    // A tab from TabRect runs from 0 to 21, so rows 1 to 20 are filled and the last colour is not
    // reached.
    if (y >= r.bottom) break;
    RECT line{r.left + 1, y, r.right - 1, y + 1};
    HBRUSH b = ::CreateSolidBrush(rows[i]);
    ::FillRect(dc, &line, b);
    ::DeleteObject(b);
  }
  // This row is also the top line of the page frame, which Paint drew earlier: the light colour
  // opens the active tab towards its page, and the frame colour closes the others.
  RECT bottom{r.left + 1, r.bottom, r.right - 1, r.bottom + 1};
  HBRUSH b = ::CreateSolidBrush(active ? 0xFFFCF9 : kTabFrame);
  ::FillRect(dc, &bottom, b);
  ::DeleteObject(b);

  int textWidth = r.right - r.left;
  if (Images && p.imageIndex >= 0 && p.imageIndex < Images->Count() && p.imageIndex <= 255) {
    Images->Draw(canvas, r.left + 5, r.top + 2, p.imageIndex, p.enabled);
    textWidth -= 21;
  }
  canvas.Font().Assign(EffectiveFont());
  canvas.Font().SetColor(static_cast<TColor>(p.enabled ? 0x000000 : 0x808080));
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  std::wstring caption = p.caption;
  if (canvas.TextWidth(caption) >= textWidth - 10) caption = FitTextToWidth(canvas, caption, textWidth - 10);
  RECT tr{r.right - textWidth + 5, r.top, r.right, r.bottom};
  canvas.DrawText(caption, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TSkinnedPageControl::Paint(TCanvas& canvas) {
  HDC dc = canvas.Handle();
  const int w = Width(), h = Height();
  HPEN pen = ::CreatePen(PS_SOLID, 1, kPageFrame);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, 0, kTabHeight - 1, w, h);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::SetPixelV(dc, 0, kTabHeight - 1, kPageFrame);
  ::SetPixelV(dc, 0, kTabHeight, kPageFrame);
  ::SetPixelV(dc, 1, kTabHeight, ColorToRGB(Color()));
  for (int i = 0; i < PageCount(); ++i)
    if (pages_[static_cast<size_t>(i)].visible) DrawSkinnedTab(canvas, i, i == active_, TabRect(i));
}

void TSkinnedPageControl::MouseDown(TMouseEvent& e) {
  if (e.button == TMouseButton::mbLeft && e.y < kTabHeight) {
    for (int i = 0; i < PageCount(); ++i) {
      const RECT r = TabRect(i);
      if (!pages_[static_cast<size_t>(i)].visible) continue;
      // The right edge is exclusive, so where two tabs meet only the right-hand one matches; the
      // bottom is inclusive because the tab's last row is painted there.
      if (e.x >= r.left && e.x < r.right && e.y >= r.top && e.y <= r.bottom) {
        SetActivePageIndex(i);
        break;
      }
    }
  }
  TWinControl::MouseDown(e);
}

// At the initial 289 x 193 a page gets 287 x 170 at (1, 22), just inside the frame; the limit at
// zero keeps a very small control from asking for negative sizes.
void TSkinnedPageControl::PlacePages() {
  for (Page& p : pages_)
    p.panel->SetBounds(1, kTabHeight, std::max(0, Width() - 2), std::max(0, Height() - kTabHeight - 1));
}

void TSkinnedPageControl::Resized() {
  TWinControl::Resized();
  PlacePages();
}

}  // namespace ui
