/*
 * Decides whether a tree shows a hint under the cursor, then measures, paints and animates the
 * window that shows it. HintShow fills the tree's hintData_ and passes its address on;
 * CalcHintRect copies that into the window's data_, settles text and size, and has to run before
 * ActivateHint, which relies on the copy. ActivateHint captures the screen behind the window, has
 * BuildBuffer paint the hint once, and starts a timer whose steps Paint turns into a fade or
 * slide. The string tree overrides at the end supply the text and font that measuring and painting
 * both ask for.
 */
#include "treeview/win/tree_list_hint.h"

#include <algorithm>
#include <intrin.h>

#include "framework/gdi_handles.h"
#include "framework/portable/hint_text.h"
#include "treeview/win/string_tree_list.h"

namespace treeview {

namespace {

// Only the address serves as the key, so the value does not matter.
const int kTreeHintWindow = 0;  // the key of the tree's window class

bool HasMMX() {
  // Leaf 1 of CPUID returns its feature flags in EDX, stored in info[3]; bit 23 reports MMX.
  int info[4] = {};
  __cpuid(info, 1);
  return (info[3] & (1 << 23)) != 0;
}

RECT ToRect(const TTLRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }
TTLRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

fw::BitmapHandle NewBitmap(int w, int h) {
  fw::ClientDC screen;
  // Made from the screen DC because a fresh memory DC would give a monochrome bitmap. A zero size
  // would also yield a monochrome one, hence the minimum of 1 by 1.
  return fw::BitmapHandle(::CreateCompatibleBitmap(screen.Get(), std::max(w, 1), std::max(h, 1)));
}

}  // namespace

// ---- The tree's side of the hint request

THintAnimationType TTreeListControl::GetEffectiveHintAnimation() const {
  // Both start as FALSE, so a query that fails counts as the effect being switched off.
  BOOL animation = FALSE, fade = FALSE;
  ::SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
  ::SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
  return EffectiveHintAnimation(HintAnimation, animation != FALSE, fade != FALSE, HasMMX());
}

void TTreeListControl::GetNodeHintText(PTreeNode, TColumnIndex, std::wstring& Text,
                                       TTLTooltipLineBreakStyle& LineBreakStyle) {
  // Without an override every node and column gets the control's own Hint.
  Text = Hint;
  LineBreakStyle = hlbDefault;
}

void TTreeListControl::GetNodeTooltipText(PTreeNode Node, TColumnIndex Column, std::wstring& Text,
                                          TTLTooltipLineBreakStyle& LineBreakStyle) {
  GetNodeHintText(Node, Column, Text, LineBreakStyle);
}

void TTreeListControl::PrepareHintFont(TCanvas& Canvas, PTreeNode, TColumnIndex) { Canvas.Font().Assign(Font()); }

// Computes where a cell's text lies in client coordinates: the cell's bounds, less indent, margin
// and images, then the measured width placed by alignment. HintShow uses it to see if text is cut
// off, CalcHintRect and BuildBuffer to size and place the tooltip.
RECT TTreeListControl::GetCellTextRect(PTreeNode Node, TColumnIndex Column) {
  RECT r = GetNodeDisplayRect(Node, Column, false);
  // A row without height has no text to place, so the measuring is skipped.
  if (r.bottom <= r.top) return r;
  auto& cols = header_->Columns();
  const bool columns = header_->HasColumns() && cols.IsValidColumn(Column);
  int cellLeft = r.left, cellRight = r.right;
  // Without a valid column the cell spans the whole scrollable width. With an offset of 50, a
  // client width of 300 and a range of 500 it runs from -50 to 450.
  if (!columns) {
    cellLeft = -EffectiveOffsetX();
    cellRight = cellLeft + std::max(ClientWidth(), RangeX());
  }
  const TColumnIndex main = header_->GetMainColumn();
  const bool isMain = !columns || Column == main || main == ColumnNone;
  int i = 0;
  // Only the main column is indented. With toFixedIndent that is one step at any depth; otherwise
  // a level of 2 with toShowRoot and an indent of 18 gives (2 + 1) * 18 = 54.
  if (isMain)
    i = (PaintOptions & toFixedIndent)
            ? indent_
            : static_cast<int>(GetNodeLevel(Node) + ((PaintOptions & toShowRoot) ? 1 : 0)) * indent_;
  i += margin_ + GetNodeImageWidths(Node, Column, isMain).Total();
  int t;
  {
    fw::ClientDC screen;
    fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
    TCanvas canvas(dc.Get());
    canvas.Font().Assign(Font());
    t = FireGetNodeWidth(&canvas, Node, Column);
  }
  const int w = cellRight - cellLeft;
  // Text wider than the room left starts at the indent in each alignment. Centring uses the space
  // after the indent: cellLeft 100, w 200, i 20 and t 80 give 100 + (200 + 20 - 80) / 2 = 170, the
  // middle of 120 to 300. With t at 190 the formula gives 115, so the maximum lifts it to 120.
  const TTLAlignment align = columns ? cols[Column]->Alignment() : Alignment;
  int left = cellLeft + i;
  if (align == taRightJustify)
    left = std::max(cellLeft + i, cellRight - t);
  else if (align == taCenter)
    left = std::max(cellLeft + i, cellLeft + (w + i - t) / 2);
  // The right edge may pass the cell's edge. It is left unclipped so that HintShow can tell that
  // the text is cut off.
  return {left, r.top, left + t, r.bottom};
}

bool TTreeListControl::HintEligible(PTreeNode Node) {
  // The node being edited gets no hint while the editor is open.
  if (InState(tsEditing) && Node == FocusedNode()) return false;
  // The tree's program must be the one the user works in.
  DWORD pid = 0;
  ::GetWindowThreadProcessId(::GetForegroundWindow(), &pid);
  if (!Focused() && pid != ::GetCurrentProcessId()) return false;
  // A captured mouse means that a window of this thread is in the middle of a click or drag.
  if (::GetCapture() || !ShowHint) return false;
  if (InState(tsOLEDragging | tsOLEDragPending | tsDrawSelPending | tsDrawSelecting | tsScrolling)) return false;
  return !header_->Busy();
}

// Tooltips and header hints appear without delay; other hints keep the pause passed in.
void TTreeListControl::HintShowPause(const THintInfo& Info, unsigned& Pause) {
  if (HintMode == hmTooltip || ((header_->Options() & hoShowHint) && UseColumns() && InHeader(Info.CursorPos)))
    Pause = 0;
}

void TTreeListControl::CancelHint() {
  if (InState(tsHint)) {
    // The flag goes first, so a nested call made while the manager cancels finds tsHint clear and
    // does nothing.
    TBaseTreeList::DoStateChange(0, tsHint);
    HintManager().CancelHint();
  }
}

// Returns true only after filling Info and entering tsHint. Each refusal goes through the lambda
// below, which clears tsHint and LastHintRect so that no state of an earlier hint stays behind.
bool TTreeListControl::HintShow(THintInfo& Info) {
  const POINT p = Info.CursorPos;
  const bool overHeader = InHeader(p);
  TTLHitResult hit;
  if (!overHeader) GetHitResultAt(p.x, p.y, true, hit);
  PTreeNode node = hit.HitNode;
  TColumnIndex column = UseColumns() ? hit.HitColumn : ColumnNone;
  auto no = [&] {
    hintData_.LastHintRect = {};
    TBaseTreeList::DoStateChange(0, tsHint);
    return false;
  };
  if (!HintEligible(node)) return no();
  // Only a placeholder: CalcHintRect ignores the string passed to it and finds the real text
  // through HintData.
  Info.HintStr = L" ";
  hintData_ = TTLHintData{};
  hintData_.Owner = this;
  auto& cols = header_->Columns();

  if (overHeader) {
    if (!(header_->Options() & hoShowHint) || !UseColumns()) return no();
    // The header lies above the client area, at negative y. Adding its height makes the point
    // relative to the header: y of -10 under a height of 24 becomes 14.
    const TColumnIndex c = cols.ColumnAtPoint(p.x, p.y + header_->Height(), true);
    if (!cols.IsValidColumn(c) || (::GetKeyState(VK_LBUTTON) & 0x8000)) return no();
    int left, right;
    cols.GetColumnBounds(c, left, right);
    Info.CursorRect = {left, -static_cast<int>(header_->Height()), right, 0};
    POINT bottom{0, 0};
    ::ClientToScreen(Handle(), &bottom);
    // Keeps the hint below the header even if the proposed position is higher.
    Info.HintPos.y = std::max<int>(Info.HintPos.y, bottom.y);
    hintData_.FixedText = cols[c]->Hint;
    if (hintData_.FixedText.empty()) return no();
    column = c;
    // With no node, CalcHintRect and BuildBuffer take the FixedText path.
    node = nullptr;
  } else if (HintMode == hmDefault) {
    Info.HintStr = fw::GetShortHint(Hint);
    return no();
  } else if (node && column >= ColumnNone) {
    if (!MeasureNodeHint(node, column, hintData_.DrawRect)) return no();
    int colLeft = 0, colRight = ClientWidth();
    if (cols.IsValidColumn(column)) {
      cols.GetColumnBounds(column, colLeft, colRight);
      // Empty cells to the right lend their room to this one, so text running into them is not yet
      // cut off. The walk ends at the first cell with content.
      if (AutoOptions & toAutoSpanColumns) {
        for (TColumnIndex next = cols.VisibleColumnAfter(column); cols.IsValidColumn(next) && IsCellEmpty(node, next);
             next = cols.VisibleColumnAfter(next)) {
          int l, r;
          cols.GetColumnBounds(next, l, r);
          colRight = r;
        }
      }
    }
    if (HintMode == hmTooltip) {
      RECT r = GetCellTextRect(node, column);
      bool show;
      if (!node->Has(nsMultiline)) {
        const POINT m = GetCellContentMargin(node, column, cmkBottomRight);
        // The cursor must be on the text and inside the column's visible span, since the text
        // rectangle itself can reach beyond the column.
        show = ::PtInRect(&r, p) && p.x >= colLeft && p.x < colRight &&
               CellTextCutOff(FromRect(r), m.x, m.y, colLeft, colRight, ClientWidth(), ClientHeight());
      } else {
        // Multiline text gets no cut-off test here. CalcHintRect makes it after wrapping the text
        // and returns an empty rectangle if it fits.
        show = hit.Has(hzOnLabel);
        RECT client = ClientRect();
        ::IntersectRect(&r, &r, &client);
      }
      if (!show) return no();
      POINT at{r.left, r.top};
      ::ClientToScreen(Handle(), &at);
      Info.HintPos = at;
      Info.CursorRect = r;
    } else {
      // The row is narrowed to the column, so CursorRect covers just this cell.
      RECT row = GetNodeDisplayRect(node, ColumnNone, false);
      row.left = std::max<int>(row.left, colLeft);
      row.right = std::min<int>(row.right, colRight);
      Info.CursorRect = row;
      POINT bottom{0, row.bottom};
      ::ClientToScreen(Handle(), &bottom);
      // Places the hint at least 2 pixels under the row: with the row's bottom at 310 on screen, a
      // proposed 300 becomes 312 and a proposed 330 becomes 332.
      Info.HintPos.y = std::max<int>(Info.HintPos.y, bottom.y) + 2;
    }
  } else if (HintMode == hmHintAndDefault && !node) {
    hintData_.FixedText = fw::GetShortHint(Hint);
    if (hintData_.FixedText.empty()) return no();
    // Anywhere off the rows shows the same text.
    node = nullptr;
  } else {
    return no();
  }
  hintData_.HintNode = node;
  hintData_.HintColumn = column;
  // CalcHintRect starts from this rectangle when it sizes a single-line tooltip.
  hintData_.LastHintRect = Info.CursorRect;
  Info.HintWindowClass = [] { return std::make_unique<TTreeListHintWindow>(); };
  Info.HintWindowKey = &kTreeHintWindow;
  // Points at a member of the tree, so the tree must still exist when CalcHintRect copies the
  // data.
  Info.HintData = &hintData_;
  TBaseTreeList::DoStateChange(tsHint);
  return true;
}

// ---- The window

TTreeListHintWindow::TTreeListHintWindow() {
  // Stays off until ActivateHint has an animation to run. Each tick reads the clock, so the
  // interval sets smoothness and not the total time.
  animationTimer_.SetEnabled(false);
  animationTimer_.SetInterval(10);
  animationTimer_.SetOnTimer([this](TTimer&) { AnimationStep(); });
}

TTreeListHintWindow::~TTreeListHintWindow() = default;

bool TTreeListHintWindow::IsHintMsg(const MSG& Msg) {
  // The key range also covers character and system key messages.
  if (Msg.message == WM_NCMOUSEMOVE || (Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST)) return false;
  return THintWindow::IsHintMsg(Msg);
}

void TTreeListHintWindow::ReleaseHint() {
  animationTimer_.SetEnabled(false);
  // Drops the pointers to the tree and node, so a hidden window holds no reference to either.
  data_ = TTLHintData{};
  THintWindow::ReleaseHint();
}

// Sizes the hint and stores the text, break style, alignment and direction in data_ for the later
// painting. An empty rectangle means there is nothing to show.
RECT TTreeListHintWindow::CalcHintRect(int MaxWidth, const std::wstring&, void* Data) {
  if (!Data) return {};
  data_ = *static_cast<const TTLHintData*>(Data);
  TTreeListControl* tree = data_.Owner;
  PTreeNode node = data_.HintNode;
  const TColumnIndex column = data_.HintColumn;
  if (!tree) return {};
  auto& cols = tree->Header().Columns();
  const bool hasColumn = cols.IsValidColumn(column);
  data_.TextBidiMode = hasColumn ? cols[column]->BiDiMode() : tree->BiDiMode();
  data_.TextAlignment = hasColumn ? cols[column]->Alignment() : tree->Alignment;
  const bool tooltip = tree->HintMode == hmTooltip && node;

  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  TCanvas canvas(dc.Get());
  // A tooltip is measured in the cell's font, as BuildBuffer paints it; the two must agree or the
  // text will not fit its window.
  if (tooltip) {
    tree->PrepareHintFont(canvas, node, column);
  } else {
    canvas.Font().SetHandleValues(HintFont());
  }
  HDC h = canvas.Handle();
  fw::SelectGuard font(h, canvas.Font().Handle());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(h, &tm);
  textHeight_ = tm.tmHeight;

  data_.BreakStyle = hlbDefault;
  std::wstring text = data_.FixedText;
  if (text.empty() && node) {
    if (tooltip)
      tree->GetNodeTooltipText(node, column, text, data_.BreakStyle);
    else
      tree->GetNodeHintText(node, column, text, data_.BreakStyle);
  }
  data_.ShownText = text;
  if (node && !IsRectEmpty(&data_.DrawRect)) {
    // A draw tree's own size; it paints whatever it likes.
    RECT r = data_.DrawRect;
    ::OffsetRect(&r, -r.left, -r.top);
    return r;
  }
  if (text.empty()) return {};
  const int margin = tree->TextMargin();
  if (!tooltip) {
    // Without DT_WORDBREAK only line breaks in the text start new lines. Text of 100 by 13 with a
    // margin of 4 gives 110 by 19, leaving room for the frame and the offsets in BuildBuffer.
    RECT r{0, 0, MaxWidth, textHeight_};
    ::DrawTextW(h, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    r.bottom += 6;
    r.right += 2 * margin + 2;
    return r;
  }
  if (data_.BreakStyle == hlbDefault)
    data_.BreakStyle = node->Has(nsMultiline) ? hlbForceMultiLine : hlbForceSingleLine;
  RECT result;
  if (data_.BreakStyle == hlbForceMultiLine) {
    RECT cell = tree->GetCellTextRect(node, column);
    RECT client = tree->ClientRect();
    ::IntersectRect(&cell, &cell, &client);
    // DT_CALCRECT keeps the cell's width for wrapping and moves the bottom down to hold all lines;
    // a word wider than the cell widens the rectangle.
    RECT measured = cell;
    ::DrawTextW(h, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    result = cell;
    if (data_.TextBidiMode != bdLeftToRight)
      result.left = measured.left - margin + 1;
    else
      result.right = measured.right + margin;
    result.bottom = measured.bottom;
    result.right += 1;
    const int colWidth = hasColumn ? cols[column]->Width() : tree->ClientWidth();
    // If the wrapped text already fits in the node, the tooltip would only repeat what can be
    // seen.
    if (WrappedTextFits(FromRect(result), static_cast<int>(tree->GetNodeHeight(node)), colWidth, tree->ClientWidth(),
                        tree->ClientHeight()))
      return {};
  } else {
    result = data_.LastHintRect;
    // Leaves out the pixel row that the horizontal grid line takes.
    if (tree->PaintOptions & toShowHorzGridLines) result.bottom -= 1;
  }
  return ToRect(TooltipFrame(FromRect(result)));
}

void TTreeListHintWindow::ActivateHint(RECT Rect, const std::wstring& Hint, void* Data) {
  // ShownText is what CalcHintRect measured; Hint may be just HintShow's placeholder.
  text_ = data_.ShownText.empty() ? Hint : data_.ShownText;
  (void)Data;
  animationTimer_.SetEnabled(false);
  width_ = Rect.right - Rect.left;
  height_ = Rect.bottom - Rect.top;
  const RECT work = Screen().WorkArea();
  const fw::HintPlace at =
      fw::ClampHintPlace(Rect.left, Rect.top, width_, height_, work.left, work.top, work.right, work.bottom);
  // Positioned while still hidden, so that the screen copy below does not capture the hint itself.
  // The tree is made to paint its pending areas before that copy for the same reason: the
  // background must be current.
  HWND wnd = Handle();
  ::SetWindowPos(wnd, HWND_TOPMOST, at.Left, at.Top, width_, height_, SWP_NOACTIVATE | SWP_HIDEWINDOW);
  // What lies under the window, for the fade.
  if (data_.Owner && data_.Owner->HandleAllocated()) ::UpdateWindow(data_.Owner->Handle());
  background_ = NewBitmap(width_, height_);
  {
    // The scope ends the selection before Paint needs this bitmap, since a bitmap can be selected
    // into only one DC at a time.
    fw::ClientDC screen;
    fw::MemDCHandle mem(::CreateCompatibleDC(screen.Get()));
    fw::SelectGuard sel(mem.Get(), background_.Get());
    ::BitBlt(mem.Get(), 0, 0, width_, height_, screen.Get(), at.Left, at.Top, SRCCOPY);
  }
  BuildBuffer();
  animation_ = data_.Owner ? data_.Owner->GetEffectiveHintAnimation() : hatNone;
  duration_ = data_.Owner ? data_.Owner->AnimationDuration : 0;
  // A fade runs over 255 steps in twice the set duration, so 200 becomes 400. A slide takes one
  // step for each pixel row of the hint.
  if (animation_ == hatFade) {
    steps_ = 255;
    duration_ *= 2;
  } else if (animation_ == hatSlide) {
    steps_ = height_;
  }
  // step_ equal to steps_ means finished, and Paint then copies the buffer unchanged. This holds
  // without an animation too, whatever steps_ an earlier activation left.
  step_ = animation_ == hatNone || duration_ == 0 ? steps_ : 0;
  animationStart_ = ::GetTickCount64();
  ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::InvalidateRect(wnd, nullptr, FALSE);
  if (animation_ != hatNone && step_ < steps_) animationTimer_.SetEnabled(true);
}

void TTreeListHintWindow::AnimationStep() {
  // A hint hidden in the middle of its animation stops its own timer here.
  if (!HandleAllocated() || !::IsWindowVisible(Handle())) {
    animationTimer_.SetEnabled(false);
    return;
  }
  // The step follows from elapsed time, so late ticks skip steps instead of stretching the
  // animation.
  step_ = AnimationStepAt(::GetTickCount64() - animationStart_, duration_, steps_);
  if (step_ >= steps_) animationTimer_.SetEnabled(false);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

// Paints the finished hint once into buffer_; animation frames only combine this bitmap with
// background_. It needs width_, height_ and text_ set by ActivateHint.
void TTreeListHintWindow::BuildBuffer() {
  buffer_ = NewBitmap(width_, height_);
  fw::ClientDC screen;
  fw::MemDCHandle mem(::CreateCompatibleDC(screen.Get()));
  fw::SelectGuard sel(mem.Get(), buffer_.Get());
  TCanvas canvas(mem.Get());
  RECT r{0, 0, width_, height_};
  TTreeListControl* tree = data_.Owner;
  PTreeNode node = data_.HintNode;
  // A tree that paints the hint itself returns true, and no standard frame or text is added.
  if (tree && node && tree->PaintNodeHint(canvas, node, r, data_.HintColumn)) return;
  const bool tooltip = tree && tree->HintMode == hmTooltip && node;
  int textTop = 2;
  if (tooltip) {
    tree->PrepareHintFont(canvas, node, data_.HintColumn);
    const RECT cell = tree->GetCellTextRect(node, data_.HintColumn);
    // A single line is centred by the cell's height: a hint of 20 over a cell of 16 starts at 2.
    textTop = data_.BreakStyle == hlbForceMultiLine ? 1 : (height_ - (cell.bottom - cell.top)) / 2;
  } else {
    canvas.Font().SetHandleValues(HintFont());
    // Tooltips skip this and keep the colour that PrepareHintFont set.
    canvas.Font().SetColor(static_cast<TColor>(::GetSysColor(COLOR_INFOTEXT)));
  }
  HDC h = canvas.Handle();
  ::FillRect(h, &r, ::GetSysColorBrush(COLOR_INFOBK));
  ::FrameRect(h, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  fw::SelectGuard font(h, canvas.Font().Handle());
  ::SetTextColor(h, static_cast<COLORREF>(canvas.Font().Color() & 0xFFFFFF));
  ::SetBkMode(h, TRANSPARENT);
  const int margin = tree ? tree->TextMargin() : 4;
  RECT area{1, textTop, width_ - 1, height_ - 1};
  UINT format = DT_NOPREFIX;
  // Right-to-left text is aligned to the right edge, with the margin taken from that side. For a
  // margin of 4 the area ends at width_ - 4; left to right it begins at 5.
  if (data_.TextBidiMode != bdLeftToRight) {
    area.right -= margin - 1;
    format |= DT_RIGHT | DT_RTLREADING;
  } else {
    area.left += margin;
  }
  // Wraps as in CalcHintRect, so the lines break where they were measured.
  if (node && data_.BreakStyle == hlbForceMultiLine) format |= DT_WORDBREAK;
  ::DrawTextW(h, text_.c_str(), static_cast<int>(text_.size()), &area, format);
}

// Draws the current frame. In a slide, step_ rows show the hint's lower end and the rest shows the
// background: at height 20 and step 5, hint rows 15 to 19 land on rows 0 to 4, and background rows
// 5 to 19 stay in place.
void TTreeListHintWindow::Paint(HDC dc) {
  fw::ClientDC screen;
  fw::MemDCHandle src(::CreateCompatibleDC(screen.Get()));
  fw::MemDCHandle back(::CreateCompatibleDC(screen.Get()));
  fw::SelectGuard s1(src.Get(), buffer_.Get());
  fw::SelectGuard s2(back.Get(), background_.Get());
  if (animation_ == hatFade && step_ < steps_) {
    // The blend is put together off screen and copied in one go, so the bare background never
    // flashes in the window.
    fw::BitmapHandle target = NewBitmap(width_, height_);
    fw::MemDCHandle t(::CreateCompatibleDC(screen.Get()));
    fw::SelectGuard s3(t.Get(), target.Get());
    ::BitBlt(t.Get(), 0, 0, width_, height_, back.Get(), 0, 0, SRCCOPY);
    // One alpha applies to the whole bitmap. The cap matters because 256 would wrap to 0 in a BYTE
    // and make the hint vanish.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(std::min(255, FadeAlpha(step_))), 0};
    ::GdiAlphaBlend(t.Get(), 0, 0, width_, height_, src.Get(), 0, 0, width_, height_, bf);
    ::BitBlt(dc, 0, 0, width_, height_, t.Get(), 0, 0, SRCCOPY);
  } else if (animation_ == hatSlide && step_ < steps_) {
    // The lowest rows of the hint come down from the top.
    ::BitBlt(dc, 0, 0, width_, step_, src.Get(), 0, height_ - step_, SRCCOPY);
    ::BitBlt(dc, 0, step_, width_, height_ - step_, back.Get(), 0, step_, SRCCOPY);
  } else {
    ::BitBlt(dc, 0, 0, width_, height_, src.Get(), 0, 0, SRCCOPY);
  }
}

// ---- The string tree's texts and fonts

void TCustomStringTreeList::GetNodeHintText(PTreeNode Node, TColumnIndex Column, std::wstring& Text,
                                            TTLTooltipLineBreakStyle& LineBreakStyle) {
  // Runs first so that the handler starts from the default text and style, which stay in force if
  // it changes nothing.
  TTreeListControl::GetNodeHintText(Node, Column, Text, LineBreakStyle);
  if (!OnGetHint) return;
  TGetHintEvent e{Node, Column, LineBreakStyle, Text};
  OnGetHint(*this, e);
  Text = e.hintText;
  LineBreakStyle = e.lineBreakStyle;
}

void TCustomStringTreeList::GetNodeTooltipText(PTreeNode Node, TColumnIndex Column, std::wstring& Text,
                                               TTLTooltipLineBreakStyle& LineBreakStyle) {
  // With a handler set, its text replaces the cell's text in tooltips as well.
  if (OnGetHint) return GetNodeHintText(Node, Column, Text, LineBreakStyle);
  TTreeListControl::GetNodeTooltipText(Node, Column, Text, LineBreakStyle);
  // Replaces the text from the inherited call, of which only the line break style is kept.
  Text = GetNodeText(Node, Column);
}

void TCustomStringTreeList::PrepareHintFont(TCanvas& Canvas, PTreeNode Node, TColumnIndex Column) {
  TTreeListControl::PrepareHintFont(Canvas, Node, Column);
  // Called after the tree's font is assigned, which would otherwise overwrite any change made to
  // the canvas here.
  FirePaintText(Node, Canvas, Column, ttNormal);
}

}  // namespace treeview
