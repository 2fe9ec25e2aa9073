#include "treeview/win/tree_list_control.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "framework/exception_barrier.h"
#include "framework/gdi_handles.h"
#include "treeview/core/caption_layout.h"
#include "treeview/core/text_fit.h"
#include "treeview/win/drag_image.h"
#include "treeview/win/drag_manager.h"
#include "treeview/win/row_blend.h"
#include "treeview/win/tree_resources.h"
#include "treeview/win/tree_theme.h"

namespace {
int ImageListWidth(HIMAGELIST l) {
  int w = 0, h = 0;
  if (l) ::ImageList_GetIconSize(l, &w, &h);
  return w;
}
int ImageListHeight(HIMAGELIST l) {
  int w = 0, h = 0;
  if (l) ::ImageList_GetIconSize(l, &w, &h);
  return h;
}
// A column's right edge; widths read from a stream may be huge.
int RightEdge(int left, int width) {
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(left) + width, INT_MAX / 2));
}
}  // namespace

// ---- Bridges: the header's host and the model's timer host

class TTreeListControl::HeaderBridge : public THeaderHost {
 public:
  explicit HeaderBridge(TTreeListControl& t) : t_(t) {}
  bool HeaderHasWindow() const override { return t_.HandleAllocated() && !t_.destroyingWindow_; }
  int HeaderClientWidth() const override { return t_.HandleAllocated() ? t_.ClientWidth() : t_.Width(); }
  int HeaderClientHeight() const override { return t_.HandleAllocated() ? t_.ClientHeight() : t_.Height(); }
  int HeaderBandWidth() const override { return t_.headerRect_.right - t_.headerRect_.left; }
  int HeaderScrollAmount() const override { return t_.EffectiveOffsetX(); }
  int HeaderControlHeight() const override { return t_.Height(); }
  TTLColor TreeColor() const override { return t_.Color(); }
  int TreeUpdateCount() const override { return t_.UpdateCount(); }
  TTLBiDiMode TreeBiDiMode() const override { return t_.BiDiMode(); }
  bool TreeAutoSort() const override { return t_.AutoOptions & toAutoSort; }
  void TreeSort(TColumnIndex c, TSortDirection d) override { t_.SortTree(c, d, false); }
  void ColumnResized(TColumnIndex c) override { t_.ColumnResized(c); }
  void MainColumnChanged() override { t_.MainColumnChanged(); }
  void HeaderFrameChanged() override {
    if (!HeaderHasWindow()) return;
    t_.UpdateHeaderRect();
    ::SetWindowPos(t_.Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING | SWP_NOMOVE |
                       SWP_NOSIZE | SWP_NOZORDER);
  }
  void InvalidateHeader(TColumnIndex, bool) override {
    if (HeaderHasWindow() && (t_.header_->Options() & hoVisible))
      ::RedrawWindow(t_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE | RDW_NOCHILDREN);
  }
  void RepaintTree() override {
    if (HeaderHasWindow() && t_.UpdateCount() == 0) t_.Invalidate();
  }

 private:
  TTreeListControl& t_;
};

class TTreeListControl::TimerBridge : public ITreeTimerHost {
 public:
  explicit TimerBridge(TTreeListControl& t) : t_(t) {}
  void StartTimer(int id, unsigned ms) override {
    if (!t_.HandleAllocated() || t_.destroyingWindow_) return;
    TTreeListControl* tree = &t_;
    t_.TWinControl::StartTimer(static_cast<UINT_PTR>(id), std::max(1u, ms), [tree, id] { tree->TimerExpired(id); });
  }
  void StopTimer(int id) override {
    if (t_.HandleAllocated()) t_.TWinControl::StopTimer(static_cast<UINT_PTR>(id));
  }

 private:
  TTreeListControl& t_;
};

void TTreeListControl::InvalidateHeaderBand(TColumnIndex Column, bool ExpandToBorder) {
  headerBridge_->InvalidateHeader(Column, ExpandToBorder);
}

// ---- Construction

TTreeListControl::TTreeListControl(const CreateArgs& args)
    : TWinControl(args.owner),
      headerBridge_(std::make_unique<HeaderBridge>(*this)),
      timerBridge_(std::make_unique<TimerBridge>(*this)),
      header_(std::make_unique<TTLHeader>(*headerBridge_)) {
  InitializeTreeUnit();
  PaintOptions = DefaultPaintOptions;
  SetColor(clWindow);
  SetBounds(0, 0, 200, 100);
  SetTabStop(true);
  borderStyle_ = args.borderStyle;
  scrollBars_ = args.scrollBars;
  Colors.OnChange = [this](int index) {
    if (!HandleAllocated()) return;
    if (index == TTLColors::TreeLineColor || index < 0) PrepareButtonAndLineBitmaps(true, true);
    if (index == TTLColors::BorderColor)
      ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
    else if (UpdateCount() == 0)
      Invalidate();
  };
}

TTreeListControl::~TTreeListControl() {
  fw::Guarded([&] { ReleaseClipboard(); });
  // The editor goes while the window and this class still exist.
  fw::Guarded([&] { CancelNodeEdit(); });
  fw::Guarded([&] { ReleaseDrag(); });
  // Nodes go while this class's overrides still exist; the model's own
  // destructor then finds nothing left to free.
  MiscOptions &= ~toReadOnly;
  SetTimerHost(nullptr);
  // Only OnFreeNode reaches an owner whose tree is going away: a change
  // that was pending, or one the clearing itself causes, is not reported.
  OnChange = nullptr;
  OnStructureChange = nullptr;
  fw::Guarded([&] { Clear(); });
  destroyingWindow_ = true;
}

void TTreeListControl::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  p.className = L"TwTreeList";
  p.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  const TScrollStyle bars = scrollBars_;
  if (bars == ssHorizontal || bars == ssBoth) p.style |= WS_HSCROLL;
  if (bars == ssVertical || bars == ssBoth) p.style |= WS_VSCROLL;
  if (borderStyle_ == tbsSingle) p.exStyle |= WS_EX_CLIENTEDGE;
  p.classStyle = CS_DBLCLKS | ((MiscOptions & toFullRepaintOnResize) ? (CS_HREDRAW | CS_VREDRAW) : 0u);
}

void TTreeListControl::CreateHandle() {
  TBaseTreeList::DoStateChange(tsWindowCreating);
  destroyingWindow_ = false;
  TWinControl::CreateHandle();
  TBaseTreeList::DoStateChange(0, tsWindowCreating);
  explorerWindowTheme_ = false;  // a new window has the plain theme
  UpdateThemeState();
  SetTimerHost(timerBridge_.get());
  PrepareButtonAndLineBitmaps(true, true);
  UpdateHeaderRect();
  header_->RecalculateHeader();
  if (header_->Options() & hoAutoResize) header_->Columns().FitAutoSizeColumn(true);
  headerBridge_->HeaderFrameChanged();
  UpdateScrollBars(true);
  RegisterDropTarget(true);
}

void TTreeListControl::HandleDestroyed() {
  // Pending delayed notifications die with the window, unfired.
  SetTimerHost(nullptr);
  TBaseTreeList::DoStateChange(0, tsChangePending | tsStructureChangePending);
  StopWheelPanning();
  lineBrush_.Reset();
  TWinControl::HandleDestroyed();
}

void TTreeListControl::DoStateChange(TTreeListStates Enter, TTreeListStates Leave) {
  // The cell under an ended edit shows its content again.
  if ((Leave & tsEditing) && InState(tsEditing) && EditNode()) InvalidateNode(EditNode());
  TBaseTreeList::DoStateChange(Enter, Leave);
}

void TTreeListControl::Resized() {
  TWinControl::Resized();
  if (!HandleAllocated()) return;
  UpdateHeaderRect();
  if (!(header_->Options() & hoAutoResize)) header_->RecalculateHeader();
  header_->SpringColumns();
  if (header_->Options() & hoAutoResize) header_->Columns().FitAutoSizeColumn(false);
  // Showing or hiding a bar resizes the client again: one pass at a time.
  if (!InState(tsSizing | tsWindowCreating) && ClientHeight() >= 1) {
    TBaseTreeList::DoStateChange(tsSizing);
    fw::Guarded([&] { UpdateScrollBars(true); });
    TBaseTreeList::DoStateChange(0, tsSizing);
  }
  UpdateEditorBounds();
}

void TTreeListControl::FontChanged() {
  TWinControl::FontChanged();
  if (HandleAllocated()) PrepareButtonAndLineBitmaps(true, false);
}

// ---- Properties

void TTreeListControl::Assign(const TPersistent& Source) {
  const auto* source = dynamic_cast<const TTreeListControl*>(&Source);
  if (!source || (MiscOptions & toReadOnly)) {
    TWinControl::Assign(Source);
    return;
  }
  if (source == this) return;
  const TTreeListControl& s = *source;
  SetAlign(s.Align());
  AutoScrollDelay = s.AutoScrollDelay;
  AutoScrollInterval = s.AutoScrollInterval;
  background_.Assign(s.background_);
  SetBevelEdges(s.bevelEdges_);
  SetBevelInner(s.bevelInner_);
  SetBevelKind(s.bevelKind_);
  SetBevelOuter(s.bevelOuter_);
  SetBevelWidth(s.bevelWidth_);
  SetBiDiMode(s.bidiMode_);
  // The border and the scroll bars are styles of the window: a new window
  // takes them.
  const bool restyle = borderStyle_ != s.borderStyle_ || scrollBars_ != s.scrollBars_;
  borderStyle_ = s.borderStyle_;
  scrollBars_ = s.scrollBars_;
  if (restyle && HandleAllocated()) RecreateWnd();
  SetBorderWidth(s.borderWidth_);
  ChangeDelay = s.ChangeDelay;
  SetCheckImageKind(s.checkImageKind_);
  SetColor(s.Color());
  Colors.Assign(s.Colors);
  SetCtl3D(s.ctl3d_);
  SetDefaultNodeHeight(s.DefaultNodeHeight());
  DragMode = s.DragMode;
  SetEnabled(s.Enabled());
  Font().Assign(const_cast<TTreeListControl&>(s).Font());
  header_->Assign(*s.header_);
  HotCursor = s.HotCursor;
  SetImages(s.images_);
  SetIndent(s.indent_);
  SetMargin(s.margin_);
  NodeAlignment = s.NodeAlignment;
  SetNodeDataSize(s.NodeDataSize());
  SetPaintOptions(s.PaintOptions);
  AnimationOptions = s.AnimationOptions;
  AutoOptions = s.AutoOptions;
  SelectionOptions = s.SelectionOptions;
  SetMiscOptions(s.MiscOptions);
  PopupMenu = s.PopupMenu;
  SetRootNodeCount(s.GetRootNodeCount());
  ScrollBarOptions = s.ScrollBarOptions;
  SetStateImages(s.stateImages_);
  SetTabStop(s.TabStop());
  SetVisible(s.Visible());
  SelectionCurveRadius = s.SelectionCurveRadius;
  SelectionBlendFactor = s.SelectionBlendFactor;
  RepaintAll();
}

void TTreeListControl::ShowColumns(std::initializer_list<TColumnSpec> columns, int headerHeight) {
  for (const TColumnSpec& c : columns) {
    TTreeListColumn* column = header_->Columns().Add();
    column->SetText(c.text);
    column->SetWidth(c.width);
  }
  header_->SetHeight(headerHeight);
  header_->SetOptions(header_->Options() | hoVisible);
}

void TTreeListControl::SetIndent(int Value) {
  if (Value == indent_) return;
  indent_ = Value;
  RepaintAll();
}

void TTreeListControl::SetMargin(int Value) {
  if (Value == margin_) return;
  margin_ = Value;
  RepaintAll();
}

void TTreeListControl::SetTextMargin(int Value) {
  if (Value == textMargin_) return;
  textMargin_ = Value;
  RepaintAll();
}

void TTreeListControl::SetLineStyle(TTLLineStyle Value) {
  if (Value == lineStyle_) return;
  lineStyle_ = Value;
  if (HandleAllocated()) PrepareButtonAndLineBitmaps(false, true);
  RepaintAll();
}

void TTreeListControl::SetButtonStyle(TTLButtonStyle Value) {
  if (Value == buttonStyle_) return;
  buttonStyle_ = Value;
  if (HandleAllocated()) PrepareButtonAndLineBitmaps(true, false);
  RepaintAll();
}

void TTreeListControl::SetButtonFillMode(TTLButtonFillMode Value) {
  if (Value == buttonFillMode_) return;
  buttonFillMode_ = Value;
  if (HandleAllocated()) PrepareButtonAndLineBitmaps(true, false);
  RepaintAll();
}

void TTreeListControl::SetCheckImageKind(TCheckImageKind Value) {
  if (Value == checkImageKind_) return;
  checkImageKind_ = Value;
  if (UpdateCount() == 0) RepaintAll();
}

void TTreeListControl::SetPaintOptions(uint32_t Value) {
  if (Value == PaintOptions) return;
  const uint32_t changed = Value ^ PaintOptions;
  PaintOptions = Value;
  if (!HandleAllocated()) return;
  PrepareButtonAndLineBitmaps(true, false);
  if (changed & (toThemeAware | toUseExplorerTheme)) {
    UpdateThemeState();
    // The border and the header change look with the theme.
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
    return;
  }
  RepaintAll();
}

void TTreeListControl::SetMiscOptions(uint32_t Value) {
  if (Value == MiscOptions) return;
  const uint32_t changed = Value ^ MiscOptions;
  MiscOptions = Value;
  if (!HandleAllocated()) return;
  if (changed & toCheckSupport) RepaintAll();
  if (changed & toFullRepaintOnResize) RecreateWnd();
  if (changed & toAcceptOLEDrop) RegisterDropTarget(MiscOptions & toAcceptOLEDrop);
}

void TTreeListControl::SetImages(TImageList* Value) {
  images_ = Value;
  RepaintAll();
}

void TTreeListControl::SetStateImages(TImageList* Value) {
  stateImages_ = Value;
  RepaintAll();
}

void TTreeListControl::SetCustomCheckImages(TImageList* Value) {
  customCheckImages_ = Value;
  RepaintAll();
}

HIMAGELIST TTreeListControl::GetCheckImageList(TCheckImageKind Kind) const { return TreeCheckImageSet(Kind); }

HIMAGELIST TTreeListControl::CheckImages() const {
  if (HIMAGELIST l = GetCheckImageList(checkImageKind_)) return l;
  if (customCheckImages_) return customCheckImages_->Handle();
  // The system's look without a list of the caller's: the theme draws the
  // boxes, and without visual styles the system-drawn set stands in, so
  // check boxes never vanish for want of a list.
  if (checkImageKind_ == ckSystemDefault && !InState(tsUseThemes)) return GetCheckImageList(ckSystem);
  return nullptr;
}

SIZE TTreeListControl::CheckImageSize() const {
  if (!(MiscOptions & toCheckSupport)) return {0, 0};
  if (HIMAGELIST l = CheckImages()) return {ImageListWidth(l), ImageListHeight(l)};
  // Themed system boxes need no list: the theme draws them 16 x 16.
  if (InState(tsUseThemes) && checkImageKind_ == ckSystemDefault) return {16, 16};
  return {0, 0};
}

TTreeListControl::TNodeImageWidths TTreeListControl::GetNodeImageWidths(PTreeNode Node, TColumnIndex Column,
                                                                        bool MainColumn) {
  TNodeImageWidths w;
  if (MainColumn && Node->CheckType != ctNone) {
    const SIZE check = CheckImageSize();
    if (check.cx > 0) w.Check = check.cx + 2;
  }
  TCellPaintInfo info;
  info.Node = Node;
  info.Column = Column;
  if (stateImages_) {
    QueryCellImage(info, ikState, imsState, stateImages_);
    const TCellImageInfo& s = info.ImageInfo[imsState];
    if (s.Index >= 0) w.State = ImageListWidth(s.ImageList) + 2;
  }
  if (images_) {
    QueryCellImage(info, ikNormal, imsNormal, images_);
    const TCellImageInfo& s = info.ImageInfo[imsNormal];
    if (s.Index >= 0) w.Normal = ImageListWidth(s.ImageList) + 2;
  }
  return w;
}

void TTreeListControl::RepaintAll() {
  if (HandleAllocated() && UpdateCount() == 0) Invalidate();
}

int TTreeListControl::RangeX() const {
  if (header_->HasColumns()) return header_->Columns().TotalVisibleWidth();
  return const_cast<TTreeListControl*>(this)->GetWidestRowExtent();
}

int TTreeListControl::RangeY() const { return static_cast<int>(std::min<int64_t>(FullRangeY(), INT_MAX)); }

void TTreeListControl::SetOffsetXY(int X, int Y) {
  OffsetX = std::min(X, 0);
  OffsetY = std::min(Y, 0);
  if (HandleAllocated()) {
    Invalidate();
    headerBridge_->InvalidateHeader(ColumnNone, false);
  }
}

TColumnIndex TTreeListControl::GetColumnAtClient(int X) const {
  if (!header_->HasColumns()) return ColumnNone;
  const TColumnIndex c = header_->Columns().ColumnAtPoint(X, 0, true);
  return c == ColumnInvalid ? ColumnNone : c;
}

RECT TTreeListControl::GetNodeDisplayRect(PTreeNode Node, TColumnIndex Column, bool TextOnly, bool) {
  RECT r{};
  if (!Node || Node == RootNode()) return r;
  const int64_t top = GetNodeTop(Node);
  if (top < 0) return r;
  r.top = static_cast<int>(top) + OffsetY;
  r.bottom = r.top + static_cast<int>(GetNodeHeight(Node));
  if (Column >= 0 && header_->Columns().IsValidColumn(Column)) {
    int left, right;
    header_->Columns().GetColumnBounds(Column, left, right);
    r.left = left;
    r.right = right;
  } else {
    r.left = OffsetX;
    r.right = std::max(ClientWidth(), RangeX()) + OffsetX;
  }
  if (TextOnly && (Column < 0 || Column == header_->GetMainColumn())) {
    const int levels = (PaintOptions & toFixedIndent) ? 1
                       : static_cast<int>(GetNodeLevel(Node)) + ((PaintOptions & toShowRoot) ? 1 : 0);
    r.left += levels * indent_ + margin_;
  }
  return r;
}

// ---- Invalidation hooks

void TTreeListControl::InvalidateNode(PTreeNode Node) {
  if (!HandleAllocated() || UpdateCount() > 0 || !Node || Node == RootNode()) return;
  RECT r = GetNodeDisplayRect(Node, ColumnNone, false);
  if (r.bottom > r.top) ::InvalidateRect(Handle(), &r, FALSE);
}

void TTreeListControl::InvalidateToBottom(PTreeNode Node) {
  if (!HandleAllocated() || UpdateCount() > 0) return;
  if (!Node || Node == RootNode()) {
    Invalidate();
    return;
  }
  RECT r = GetNodeDisplayRect(Node, ColumnNone, false);
  RECT client = ClientRect();
  if (r.bottom <= r.top) return;
  if (r.top < client.bottom) {
    r.bottom = client.bottom;
    r.left = client.left;
    r.right = client.right;
    ::InvalidateRect(Handle(), &r, FALSE);
  }
}

void TTreeListControl::InvalidateAll() { RepaintAll(); }

void TTreeListControl::InvalidateColumn(TColumnIndex Column) {
  if (!HandleAllocated() || UpdateCount() > 0 || !header_->Columns().IsValidColumn(Column)) return;
  RECT r = ClientRect();
  int left, right;
  header_->Columns().GetColumnBounds(Column, left, right);
  r.left = left;
  r.right = right;
  ::InvalidateRect(Handle(), &r, FALSE);
}

void TTreeListControl::RepaintNode(PTreeNode Node) {
  if (!Node || Node == RootNode() || !HandleAllocated()) return;
  RECT r = GetNodeDisplayRect(Node, ColumnNone, false);
  ::RedrawWindow(Handle(), &r, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

void TTreeListControl::forgetNode(PTreeNode Node) {
  if (hotNode_ == Node) hotNode_ = nullptr;
  if (dropTargetNode_ == Node) dropTargetNode_ = nullptr;
  if (!dragSelection_.empty()) std::erase(dragSelection_, Node);
  if (hintData_.HintNode == Node) {
    CancelHint();
    hintData_.HintNode = nullptr;
  }
  if (heightNode_ == Node) {
    heightNode_ = nullptr;
    TBaseTreeList::DoStateChange(0, tsNodeHeightTracking | tsNodeHeightTrackPending);
  }
  searcher_.Forget(Node);
  TBaseTreeList::forgetNode(Node);
}

void TTreeListControl::ColumnResized(TColumnIndex Column) {
  if (!HandleAllocated() || destroyingWindow_) return;
  // The columns' total width is the horizontal range: a widened column
  // may need the bar, a narrowed one may not.
  UpdateHorizontalScrollBar(true);
  if (Column >= 0) {
    RECT r = ClientRect();
    int left, right;
    header_->Columns().GetColumnBounds(Column, left, right);
    if (!(AutoOptions & toAutoSpanColumns)) r.left = left;
    ::InvalidateRect(Handle(), &r, FALSE);
    headerBridge_->InvalidateHeader(Column, true);
  }
  if (OnColumnResize && !(header_->States() & hstDistributing)) OnColumnResize(*header_, Column);
  UpdateEditorBounds();
}

void TTreeListControl::MainColumnChanged() {
  CancelNodeEdit();
  if (accessible_) NotifyAccessible(EVENT_OBJECT_NAMECHANGE);
  RepaintAll();
}

void TTreeListControl::UpdateHeaderRect() {
  RECT r{0, 0, Width(), Height()};
  SIZE border{0, 0};
  GetBorderSize(border);
  ::InflateRect(&r, border.cx, border.cy);
  const RECT inset = BevelAndBorderInsets();
  r.left += inset.left;
  r.top += inset.top;
  r.right -= inset.right;
  r.bottom -= inset.bottom;
  if (header_->Options() & hoVisible)
    r.bottom = r.left > r.right ? 0 : r.top + header_->Height();
  else
    r.bottom = r.top;
  headerRect_ = r;
}

// ---- Nodes

bool TTreeListControl::FireFocusChanging(PTreeNode OldNode, PTreeNode NewNode, TColumnIndex OldColumn,
                                         TColumnIndex NewColumn) {
  TFocusChangingEvent e{OldNode, NewNode, OldColumn, NewColumn,
                        TBaseTreeList::FireFocusChanging(OldNode, NewNode, OldColumn, NewColumn)};
  if (OnFocusChanging) OnFocusChanging(*this, e);
  return e.allowed;
}

TColumnIndex TTreeListControl::ColumnForFocusedNode(TColumnIndex Current) const {
  return header_->ColumnForFocusedNode(Current);
}

TColumnIndex TTreeListControl::ColumnForSelectedNode(TColumnIndex Current) const {
  return header_->ColumnForSelectedNode(Current);
}

// ---- Window messages

LRESULT TTreeListControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT inputResult = 0;
  if (InputMessage(msg, wp, lp, inputResult)) return inputResult;
  switch (msg) {
    case WM_GETOBJECT:
      if (LRESULT answer = 0; AnswerGetObject(wp, lp, answer)) return answer;
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      fw::PaintScope ps(Handle());
      RECT area = ps.Area();
      if (area.right <= area.left || area.bottom <= area.top) return 0;
      TCanvas canvas(ps.Get());
      const int shift = (UseRightToLeftAlignment() && header_->HasColumns()) ? ComputeRightToLeftOffset(true) : 0;
      const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
      RECT client = ClientRect();
      if (fixed > 0) {
        RECT window{-shift, -OffsetY, std::min<int>(fixed, client.right) - shift, client.bottom - OffsetY};
        PaintTree(canvas, window, {0, 0}, ScreenPaintOptions);
        if (client.right > fixed) {
          RECT rest{fixed + EffectiveOffsetX() - shift, -OffsetY, client.right + EffectiveOffsetX() - shift,
                    client.bottom - OffsetY};
          PaintTree(canvas, rest, {fixed, 0}, ScreenPaintOptions);
        }
      } else {
        RECT window{area.left + EffectiveOffsetX() - shift, area.top - OffsetY,
                    area.right + EffectiveOffsetX() - shift, area.bottom - OffsetY};
        PaintTree(canvas, window, {area.left, area.top}, ScreenPaintOptions);
      }
      return 0;
    }
    case WM_PRINTCLIENT: {
      if ((lp & PRF_CHECKVISIBLE) && !::IsWindowVisible(Handle())) return 0;
      HDC dc = reinterpret_cast<HDC>(wp);
      if (!dc) return 0;
      TCanvas canvas(dc);
      RECT client = ClientRect();
      // The same right-to-left shift as on screen, so a print shows what
      // the window shows.
      const int shift = (UseRightToLeftAlignment() && header_->HasColumns()) ? ComputeRightToLeftOffset(true) : 0;
      RECT window{EffectiveOffsetX() - shift, -OffsetY, client.right + EffectiveOffsetX() - shift,
                  client.bottom - OffsetY};
      PaintTree(canvas, window, {0, 0}, PrintClientPaintOptions);
      return 0;
    }
    case WM_NCCALCSIZE: {
      LRESULT r = TWinControl::WndProc(msg, wp, lp);
      RECT* rc = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      const RECT inset = BevelAndBorderInsets();
      // A window smaller than its ring keeps an empty client, never an
      // inverted one.
      rc->left = std::min<LONG>(rc->left + inset.left, rc->right);
      rc->right = std::max<LONG>(rc->right - inset.right, rc->left);
      rc->top = std::min<LONG>(rc->top + inset.top, rc->bottom);
      rc->bottom = std::max<LONG>(rc->bottom - inset.bottom, rc->top);
      if (header_->Options() & hoVisible) rc->top = std::min<LONG>(rc->top + header_->Height(), rc->bottom);
      return r;
    }
    case WM_NCHITTEST: {
      LRESULT r = TWinControl::WndProc(msg, wp, lp);
      if (header_->Options() & hoVisible) {
        RECT w;
        ::GetWindowRect(Handle(), &w);
        POINT p{GET_X_LPARAM(lp) - w.left, GET_Y_LPARAM(lp) - w.top};
        if (::PtInRect(&headerRect_, p)) return HTBORDER;
      }
      return r;
    }
    case WM_NCPAINT: {
      HRGN update = reinterpret_cast<HRGN>(wp);
      const bool themedEdge = InState(tsUseThemes) && (::GetWindowLongPtrW(Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
      LRESULT r = 0;
      if (themedEdge) {
        // The default handling paints scroll bars and the rest, but not the
        // edge ring, which the theme paints below.
        RECT w;
        ::GetWindowRect(Handle(), &w);
        ::InflateRect(&w, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
        fw::RegionHandle inner(::CreateRectRgnIndirect(&w));
        if (update && update != reinterpret_cast<HRGN>(1)) ::CombineRgn(inner.Get(), inner.Get(), update, RGN_AND);
        r = ::DefWindowProcW(Handle(), msg, reinterpret_cast<WPARAM>(inner.Get()), lp);
      } else {
        r = TWinControl::WndProc(msg, wp, lp);
      }
      const bool band = header_->Options() & hoVisible;
      if (band || bevelKind_ != bkNone || borderWidth_ > 0) {
        HDC dc = ::GetWindowDC(Handle());
        if (dc) {
          if (band) fw::Guarded([&] { DrawHeader(dc, headerRect_, -EffectiveOffsetX()); });
          fw::Guarded([&] { PaintBevelAndBorder(dc); });
          ::ReleaseDC(Handle(), dc);
        }
      }
      if (themedEdge) fw::Guarded([&] { PaintThemedBorder(update); });
      return r;
    }
    case WM_THEMECHANGED: {
      LRESULT r = TWinControl::WndProc(msg, wp, lp);
      UpdateThemeState();
      PrepareButtonAndLineBitmaps(true, false);
      ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
      return r;
    }
    case WM_PRINT: {
      if ((lp & PRF_CHECKVISIBLE) && !::IsWindowVisible(Handle())) return 0;
      if ((header_->Options() & hoVisible) && wp) DrawHeader(reinterpret_cast<HDC>(wp), headerRect_, -EffectiveOffsetX());
      if ((lp & PRF_NONCLIENT) && wp) fw::Guarded([&] { PaintBevelAndBorder(reinterpret_cast<HDC>(wp)); });
      break;
    }
    case WM_SETFONT: {
      LRESULT r = TWinControl::WndProc(msg, wp, lp);
      WindowFontChanged();
      return r;
    }
    case WM_COPY:
      fw::Guarded([&] { CopySelectionToClipboard(); });
      return 0;
    case WM_CUT:
      fw::Guarded([&] { CutSelectionToClipboard(); });
      return 0;
    case WM_PASTE:
      fw::Guarded([&] { PasteClipboard(); });
      return 0;
    case WM_DESTROY:
      destroyingWindow_ = true;
      SetTimerHost(nullptr);
      RegisterDropTarget(false);
      break;
    case 0xB7D0:
      return 1;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

// ---- Button and line bitmaps

namespace {
HBITMAP MakeButtonBitmap(HDC screen, int w, int h) { return ::CreateCompatibleBitmap(screen, w, h); }
}  // namespace

void TTreeListControl::PrepareButtonAndLineBitmaps(bool NeedButtons, bool NeedLines) {
  fw::ClientDC screen;
  const COLORREF magenta = RGB(255, 0, 255);
  if (NeedButtons) {
    buttonWidth_ = buttonHeight_ = 9;
    std::unique_ptr<treetheme::ThemeData> theme;
    if (InState(tsUseThemes) && HandleAllocated()) {
      theme = std::make_unique<treetheme::ThemeData>(Handle(), L"TREEVIEW");
      SIZE size{};
      if (UsesExplorerTheme() && theme->PartSize(screen.Get(), treetheme::TVP_GLYPH, treetheme::GLPS_OPENED, size)) {
        buttonWidth_ = size.cx;
        buttonHeight_ = size.cy;
      }
    }
    const int w = buttonWidth_;
    for (int minus = 0; minus < 2; ++minus) {
      fw::BitmapHandle bm(MakeButtonBitmap(screen.Get(), w, buttonHeight_));
      bool retry = false;
      fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
      {
        fw::SelectGuard sel(dc.Get(), bm.Get());
        RECT all{0, 0, w, buttonHeight_};
        fw::BrushHandle mb(::CreateSolidBrush(magenta));
        ::FillRect(dc.Get(), &all, mb.Get());
        fw::PenHandle line(::CreatePen(PS_SOLID, 1, ColorToRGB(Colors.GetColor(TTLColors::TreeLineColor))));
        fw::PenHandle fontPen(::CreatePen(PS_SOLID, 1, ColorToRGB(Font().Color())));
        if (buttonStyle_ == bsTriangle) {
          fw::BrushHandle black(::CreateSolidBrush(RGB(0, 0, 0)));
          fw::PenHandle bp(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
          fw::SelectGuard b(dc.Get(), black.Get());
          fw::SelectGuard p(dc.Get(), bp.Get());
          POINT m[3] = {{0, 2}, {8, 2}, {4, 6}};
          POINT pl[3] = {{2, 0}, {6, 4}, {2, 8}};
          ::Polygon(dc.Get(), minus ? m : pl, 3);
        } else if (buttonFillMode_ == fmShaded) {
          // The shaded look: a light face darkening toward the bottom
          // right inside a frame in the line colour, the sign in the font's.
          for (int y = 1; y < w - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
              const int shade = 255 - 6 * (x + y);
              ::SetPixelV(dc.Get(), x, y, RGB(shade, shade, std::min(255, shade + 8)));
            }
          fw::SelectGuard b(dc.Get(), ::GetStockObject(NULL_BRUSH));
          fw::SelectGuard p(dc.Get(), line.Get());
          ::Rectangle(dc.Get(), 0, 0, w, w);
          fw::SelectGuard fp(dc.Get(), fontPen.Get());
          ::MoveToEx(dc.Get(), 2, w / 2, nullptr);
          ::LineTo(dc.Get(), w - 2, w / 2);
          if (!minus) {
            ::MoveToEx(dc.Get(), w / 2, 2, nullptr);
            ::LineTo(dc.Get(), w / 2, w - 2);
          }
        } else {
          COLORREF fill = buttonFillMode_ == fmWindowColor ? ::GetSysColor(COLOR_WINDOW) : ColorToRGB(Color());
          fw::BrushHandle fb(buttonFillMode_ == fmTransparent ? nullptr : ::CreateSolidBrush(fill));
          fw::SelectGuard b(dc.Get(), fb.Valid() ? static_cast<HGDIOBJ>(fb.Get()) : ::GetStockObject(NULL_BRUSH));
          fw::SelectGuard p(dc.Get(), line.Get());
          ::Rectangle(dc.Get(), 0, 0, w, w);
          fw::SelectGuard fp(dc.Get(), fontPen.Get());
          ::MoveToEx(dc.Get(), 2, w / 2, nullptr);
          ::LineTo(dc.Get(), w - 2, w / 2);
          if (!minus) {
            ::MoveToEx(dc.Get(), w / 2, 2, nullptr);
            ::LineTo(dc.Get(), w / 2, w - 2);
          }
        }
        // Under visual styles the theme's glyphs replace the drawn ones.
        if (theme && theme->Valid()) {
          RECT glyph{0, 0, w, buttonHeight_};
          ::FillRect(dc.Get(), &glyph, mb.Get());
          if (!theme->DrawBackground(dc.Get(), treetheme::TVP_GLYPH,
                                     minus ? treetheme::GLPS_OPENED : treetheme::GLPS_CLOSED, glyph)) {
            // A theme without glyphs: this button again, classic.
            theme.reset();
            retry = true;
          }
        }
      }
      if (retry) {
        --minus;
        continue;
      }
      (minus ? minusBm_ : plusBm_) = std::move(bm);
    }
  }
  if (NeedLines) {
    static const uint16_t dotted[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    static const uint16_t solid[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint16_t* bits = lineStyle_ == lsSolid ? solid : dotted;
    if (lineStyle_ == lsCustomStyle && OnGetLineStyle) {
      TGetLineStyleEvent e{bits};
      OnGetLineStyle(*this, e);
      if (e.bits) bits = e.bits;
    }
    lineBits_.Reset(::CreateBitmap(8, 8, 1, 1, bits));
    lineBrush_.Reset(::CreatePatternBrush(lineBits_.Get()));
  }
}

// ---- Header painting

namespace {

void FillColor(HDC dc, const RECT& r, COLORREF c) {
  fw::BrushHandle b(::CreateSolidBrush(c));
  ::FillRect(dc, &r, b.Get());
}

void Line(HDC dc, COLORREF c, std::initializer_list<POINT> pts) {
  fw::PenHandle pen(::CreatePen(PS_SOLID, 1, c));
  fw::SelectGuard s(dc, pen.Get());
  auto it = pts.begin();
  ::MoveToEx(dc, it->x, it->y, nullptr);
  for (++it; it != pts.end(); ++it) ::LineTo(dc, it->x, it->y);
}

// The orange strip of a hot cell, three rows at the bottom, from the
// utility pieces: left, middles while they fit, right.
void DrawHotStrip(HDC dc, const RECT& r) {
  HIMAGELIST u = TreeUtilityImages();
  const int y = r.bottom - 3, width = r.right - r.left;
  if (width > 32) {
    ::ImageList_DrawEx(u, kUtilityHotLeft, dc, r.left, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    for (int x = r.left + 16; x + 16 < r.right - 16; x += 16)
      ::ImageList_DrawEx(u, kUtilityHotMiddle, dc, x, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    ::ImageList_DrawEx(u, kUtilityHotRight, dc, r.right - 16, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  } else {
    ::ImageList_DrawEx(u, kUtilityHotRight, dc, r.right - 16, y, 16, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    ::ImageList_DrawEx(u, kUtilityHotLeft, dc, r.left, y, width / 2, 3, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  }
}

void DrawXPItem(HDC dc, const RECT& r, bool hot, bool pressed, bool rightEdge) {
  FillColor(dc, r, pressed ? RGB(222, 223, 216) : hot ? RGB(250, 248, 243) : RGB(235, 234, 219));
  if (pressed) {
    Line(dc, RGB(165, 165, 151), {{r.left, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}});
    Line(dc, RGB(193, 194, 184), {{r.left + 1, r.bottom - 2}, {r.left + 1, r.top}, {r.right - 1, r.top}});
    Line(dc, RGB(208, 209, 201), {{r.left + 2, r.bottom - 2}, {r.left + 2, r.top + 1}, {r.right - 1, r.top + 1}});
    return;
  }
  if (rightEdge) {
    Line(dc, RGB(199, 197, 178), {{r.right - 2, r.top + 3}, {r.right - 2, r.bottom - 5}});
    Line(dc, RGB(255, 255, 255), {{r.right - 1, r.top + 3}, {r.right - 1, r.bottom - 5}});
  }
  if (hot) {
    DrawHotStrip(dc, r);
    return;
  }
  Line(dc, RGB(224, 222, 207), {{r.left, r.bottom - 3}, {r.right, r.bottom - 3}});
  Line(dc, RGB(213, 210, 195), {{r.left, r.bottom - 2}, {r.right, r.bottom - 2}});
  Line(dc, RGB(203, 199, 184), {{r.left, r.bottom - 1}, {r.right, r.bottom - 1}});
}

}  // namespace

void TTreeListControl::DrawHeader(HDC DC, const RECT& TargetRect, int HorizontalOffset) {
  if (TargetRect.right <= TargetRect.left || TargetRect.bottom <= TargetRect.top) return;
  auto& cols = header_->Columns();
  const int bw = std::max<int>(headerRect_.right, TargetRect.right - TargetRect.left);
  const int bh = std::max<int>(headerRect_.bottom, TargetRect.bottom);
  fw::MemDCHandle mem(::CreateCompatibleDC(DC));
  fw::BitmapHandle bm(::CreateCompatibleBitmap(DC, bw, bh));
  fw::SelectGuard selBm(mem.Get(), bm.Get());
  HDC dc = mem.Get();
  TCanvas canvas(dc);
  canvas.Font().SetName(header_->Font.Name);
  canvas.Font().SetHeight(header_->Font.Height);
  canvas.Font().SetColor(header_->Font.Color);
  const bool advanced = (header_->Options() & hoOwnerDraw) && OnAdvancedHeaderDraw && OnHeaderDrawQueryElements;
  const bool simple = !advanced && (header_->Options() & hoOwnerDraw) && OnHeaderDraw;
  THeaderPaintInfo info;
  info.PaintCanvas = &canvas;
  const bool styled = InState(tsUseThemes);
  std::unique_ptr<treetheme::ThemeData> theme;
  if (styled) {
    theme = std::make_unique<treetheme::ThemeData>(Handle(), L"HEADER");
    if (!theme->Valid()) theme.reset();
  }
  // Background of the whole band.
  bool backdone = false;
  if (advanced) {
    info.ItemRect = TargetRect;
    THeaderDrawQueryElementsEvent query{info};
    OnHeaderDrawQueryElements(*header_, query);
    if (query.elements & hpBackdrop) {
      TAdvancedHeaderDrawEvent draw{info, hpBackdrop};
      OnAdvancedHeaderDraw(*header_, draw);
      backdone = true;
    }
  }
  if (!backdone) {
    if (theme)
      theme->DrawBackground(dc, treetheme::HP_HEADERITEMRIGHT, treetheme::HIS_NORMAL, TargetRect);
    else if (header_->Style() == hsXPStyle)
      DrawXPItem(dc, headerRect_, false, false, false);
    else
      FillColor(dc, TargetRect, ColorToRGB(header_->Background()));
  }
  // A right-to-left tree's columns start at its right-to-left offset.
  int edge = TargetRect.left + ((UseRightToLeftAlignment() && header_->HasColumns()) ? ComputeRightToLeftOffset(false) : 0);
  int prevRight = TargetRect.left;
  bool offsetApplied = false;
  const TColumnIndex lastVisible = cols.LastVisibleColumn();
  for (TColumnIndex idx : cols.PositionMap()) {
    TTreeListColumn* c = cols.GetItem(idx);
    if (!c->Visible()) continue;
    if (!c->Fixed() && !offsetApplied) {
      edge += HorizontalOffset;
      offsetApplied = true;
    }
    RECT cell{prevRight, TargetRect.top, std::max(prevRight, RightEdge(edge, c->Width())), headerRect_.bottom};
    cell.left = std::max<LONG>(cell.left, edge);
    edge = RightEdge(edge, c->Width());
    prevRight = cell.right;
    if (cell.right <= TargetRect.left) continue;
    if (cell.left >= TargetRect.right) break;
    RECT clip;
    ::IntersectRect(&clip, &cell, &TargetRect);
    fw::RegionHandle rgn(::CreateRectRgnIndirect(&clip));
    ::SelectClipRgn(dc, rgn.Get());
    info = THeaderPaintInfo{};
    info.PaintCanvas = &canvas;
    info.PaintColumn = c;
    info.IsHot = idx == cols.HotColumn && (header_->Options() & hoHotTrack) && (c->Options() & coEnabled);
    info.IsPressed = idx == cols.PressedColumn;
    info.IsEnabled = (c->Options() & coEnabled) && Enabled();
    info.ShowImage = (header_->Options() & hoShowImages) && header_->Images() && c->ImageIndex >= 0;
    info.ShowSortMark = idx == header_->SortColumn() && (header_->Options() & hoShowSortGlyphs);
    if ((c->Options() & coShowDropMark) && idx == cols.DropColumn && idx != cols.DragColumn)
      info.DropMarkSide = cols.DropOnLeft ? dmmLeft : dmmRight;
    info.ShowRightEdge = !(header_->Style() != hsThickButtons && (header_->Options() & hoAutoResize) &&
                           bevelKind_ != bkNone && idx == lastVisible);
    info.ItemRect = cell;
    THeaderPaintElements req = 0;
    if (advanced) {
      THeaderDrawQueryElementsEvent query{info};
      OnHeaderDrawQueryElements(*header_, query);
      req = query.elements;
    }
    const bool ownerCell = simple && c->Style == vsOwnerDraw;
    if (!ownerCell) {
      if (req & hpBackdrop) {
        TAdvancedHeaderDrawEvent draw{info, hpBackdrop};
        OnAdvancedHeaderDraw(*header_, draw);
      } else if (theme) {
        theme->DrawBackground(dc, treetheme::HP_HEADERITEM,
                              info.IsPressed ? treetheme::HIS_PRESSED
                              : info.IsHot   ? treetheme::HIS_HOT
                                             : treetheme::HIS_NORMAL,
                              cell);
      } else if (header_->Style() == hsXPStyle) {
        DrawXPItem(dc, cell, info.IsHot, info.IsPressed, info.ShowRightEdge);
      } else {
        RECT e = cell;
        UINT edgeKind = header_->Style() == hsThickButtons ? EDGE_RAISED : BDR_RAISEDINNER;
        UINT flags = header_->Style() == hsThickButtons ? 0x380B : header_->Style() == hsPlates ? 0x380F : 0x280B;
        if (info.IsPressed) {
          edgeKind = header_->Style() == hsThickButtons ? EDGE_RAISED : BDR_SUNKENOUTER;
          flags = header_->Style() == hsThickButtons ? 0x780F : 0x280F;
        } else if (info.ShowRightEdge) {
          flags |= BF_RIGHT;
        }
        ::DrawEdge(dc, &e, edgeKind, flags);
      }
    }
    if (ownerCell) {
      THeaderDrawEvent draw{canvas, c, cell, info.IsHot, info.IsPressed, info.DropMarkSide};
      OnHeaderDraw(*header_, draw);
    } else {
      RECT inner = cell;
      ::InflateRect(&inner, -2, -2);
      TCaptionLayoutInput in;
      in.Cell = {inner.left, inner.top, inner.right, inner.bottom};
      in.HasText = !c->Text().empty();
      if (in.HasText) {
        const SIZE s = canvas.TextExtent(c->Text());
        in.TextWidth = s.cx;
        in.TextHeight = s.cy;
      }
      in.ShowSortMark = info.ShowSortMark;
      // A check box column shows the tree's check image instead of its own.
      HIMAGELIST glyphList = nullptr;
      int glyphIndex = -1;
      if (info.ShowImage) {
        if (c->CheckBox) {
          glyphList = CheckImages();
          glyphIndex = CheckImageIndex(c->CheckType, c->CheckState, info.IsEnabled, false);
        } else {
          glyphList = header_->Images()->Handle();
          glyphIndex = c->ImageIndex;
        }
        in.ShowImage = glyphList != nullptr;
        in.ImageWidth = ImageListWidth(glyphList);
        in.ImageHeight = ImageListHeight(glyphList);
      }
      in.Layout = c->Layout;
      in.Alignment = c->GetCaptionAlignment();
      in.RightToLeft = c->IsRightToLeftText();
      in.Margin = c->Margin();
      in.Spacing = c->Spacing;
      const TCaptionLayout lay = ComputeCaptionLayout(in);
      const int shift = info.IsPressed ? 1 : 0;
      RECT text{lay.TextBounds.Left + shift, lay.TextBounds.Top + shift, lay.TextBounds.Right + shift,
                lay.TextBounds.Bottom + shift};
      info.TextRect = text;
      info.SortMarkPoint = {lay.SortX + shift, lay.SortY + shift};
      info.ImagePoint = {lay.ImageX + shift, lay.ImageY + shift};
      info.GlyphPainted = false;
      c->GlyphPainted = false;
      // The image gives way to a sort glyph that would cover it.
      if (in.ShowImage && glyphIndex >= 0 && !(req & hpImage) &&
          (!info.ShowSortMark || c->IsRightToLeftText() || info.SortMarkPoint.x >= info.ImagePoint.x + in.ImageWidth)) {
        ::ImageList_DrawEx(glyphList, glyphIndex, dc, info.ImagePoint.x, info.ImagePoint.y, 0, 0, CLR_NONE,
                           info.IsEnabled ? CLR_NONE : ColorToRGB(clBtnFace),
                           info.IsEnabled ? ILD_TRANSPARENT : ILD_TRANSPARENT | ILD_BLEND50);
        info.GlyphPainted = true;
        info.GlyphRect = {info.ImagePoint.x, info.ImagePoint.y, info.ImagePoint.x + in.ImageWidth,
                          info.ImagePoint.y + in.ImageHeight};
        // Clicks find the image in header coordinates.
        c->GlyphPainted = true;
        c->GlyphLeft = info.GlyphRect.left - TargetRect.left;
        c->GlyphTop = info.GlyphRect.top - TargetRect.top;
        c->GlyphRight = info.GlyphRect.right - TargetRect.left;
        c->GlyphBottom = info.GlyphRect.bottom - TargetRect.top;
      }
      if (in.HasText && !(req & hpCaption)) {
        c->CaptionText = c->Text();
        auto measure = [&](std::wstring_view s) { return canvas.TextWidth(s); };
        std::wstring shown = ShortenStringToWidth(c->Text(), text.right - text.left, measure);
        ::SetBkMode(dc, TRANSPARENT);
        UINT fmt = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
        if (info.IsEnabled) {
          // Under visual styles the theme shows the hot cell; the caption
          // keeps its colour.
          canvas.Font().SetColor(info.IsHot && !styled ? Colors.GetColor(TTLColors::HeaderHotColor)
                                                       : header_->Font.Color);
          canvas.DrawText(shown, text, fmt);
        } else {
          RECT t1 = text;
          ::OffsetRect(&t1, 1, 1);
          canvas.Font().SetColor(clBtnHighlight);
          canvas.DrawText(shown, t1, fmt);
          canvas.Font().SetColor(clBtnShadow);
          canvas.DrawText(shown, text, fmt);
        }
        canvas.Font().SetColor(header_->Font.Color);
      }
      if (info.ShowSortMark && !(req & hpSortMark))
        ::ImageList_DrawEx(TreeUtilityImages(), UtilitySortGlyph(header_->SortDirection() == sdAscending, styled), dc,
                           info.SortMarkPoint.x, info.SortMarkPoint.y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
      if (info.DropMarkSide != dmmNone && !(req & hpDropMark)) {
        const int y = (inner.top + inner.bottom - 16) / 2;
        if (info.DropMarkSide == dmmLeft)
          ::ImageList_DrawEx(TreeUtilityImages(), kUtilityDropLeft, dc, inner.left, y, 0, 0, CLR_NONE, CLR_NONE,
                             ILD_TRANSPARENT);
        else
          ::ImageList_DrawEx(TreeUtilityImages(), kUtilityDropRight, dc, inner.right - 16, y, 0, 0, CLR_NONE,
                             CLR_NONE, ILD_TRANSPARENT);
      }
      const THeaderPaintElements parts = req & (hpImage | hpCaption | hpSortMark | hpDropMark);
      if (advanced && parts) {
        const int saved = ::SaveDC(dc);
        TAdvancedHeaderDrawEvent draw{info, parts};
        OnAdvancedHeaderDraw(*header_, draw);
        ::RestoreDC(dc, saved);
      }
    }
    ::SelectClipRgn(dc, nullptr);
  }
  ::BitBlt(DC, TargetRect.left, TargetRect.top, TargetRect.right - TargetRect.left, TargetRect.bottom - TargetRect.top,
           dc, TargetRect.left, TargetRect.top, SRCCOPY);
}

// ---- Cell painters

namespace {
// The DC's text and background colours, put back on leaving: the canvas
// sets the text colour only when it selects its font, so a line painter
// must not leave its own colour behind for the cell texts.
class DCColorsGuard {
 public:
  explicit DCColorsGuard(HDC dc) : dc_(dc), text_(::GetTextColor(dc)), back_(::GetBkColor(dc)) {}
  ~DCColorsGuard() {
    ::SetTextColor(dc_, text_);
    ::SetBkColor(dc_, back_);
  }
  DCColorsGuard(const DCColorsGuard&) = delete;
  DCColorsGuard& operator=(const DCColorsGuard&) = delete;

 private:
  HDC dc_;
  COLORREF text_, back_;
};
}  // namespace

void TTreeListControl::HookCanvasFontChange(TCanvas& Canvas) {
  if (fontHooked_) return;
  savedFontChange_ = Canvas.Font().OnChange;
  Canvas.Font().OnChange = [this] {
    FontChangedFlag = true;
    if (savedFontChange_) savedFontChange_();
  };
  fontHooked_ = true;
}

void TTreeListControl::UnhookCanvasFontChange(TCanvas& Canvas) {
  if (!fontHooked_) return;
  Canvas.Font().OnChange = savedFontChange_;
  savedFontChange_ = nullptr;
  fontHooked_ = false;
}

TColumnIndex TTreeListControl::GetNextPaintColumn(TCellPaintInfo& PaintInfo) {
  return header_->Columns().VisibleColumnAfter(PaintInfo.Column);
}

bool TTreeListControl::IsCellEmpty(PTreeNode Node, TColumnIndex Column) {
  TGetCellIsEmptyEvent e{Node, Column};
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(*this, e);
  return e.isEmpty;
}

int TTreeListControl::GetCheckImageIndex(PTreeNode Node) const {
  const bool enabled = !Node->Has(nsDisabled) && const_cast<TTreeListControl*>(this)->Enabled();
  return CheckImageIndex(static_cast<TCheckType>(Node->CheckType), static_cast<TCheckState>(Node->CheckState),
                         enabled, Node == hotNode_);
}

void TTreeListControl::QueryCellImage(TCellPaintInfo& Info, TTLImageKind Kind, TCellImageSlot Slot,
                                      TImageList* Default) {
  TCellImageInfo& s = Info.ImageInfo[Slot];
  s.Index = -1;
  s.Ghosted = false;
  TImageList* list = nullptr;
  if (OnGetImageIndexEx) {
    TGetImageIndexExEvent e{Info.Node, Kind, Info.Column};
    OnGetImageIndexEx(*this, e);
    s.Ghosted = e.ghosted;
    s.Index = e.imageIndex;
    list = e.imageList;
  } else if (OnGetImageIndex) {
    TGetImageIndexEvent e{Info.Node, Kind, Info.Column};
    OnGetImageIndex(*this, e);
    s.Ghosted = e.ghosted;
    s.Index = e.imageIndex;
  }
  if (!list) list = Default;
  s.ImageList = list ? list->Handle() : nullptr;
  if (!s.ImageList) s.Index = -1;
}

void TTreeListControl::ComputeVerticalAlignment(PTreeNode Node, bool ShowImages, bool ShowState, int& VAlign,
                                                int& ButtonY) {
  const int h = static_cast<int>(GetNodeHeight(Node));
  switch (NodeAlignment) {
    case naFromBottom: VAlign = h - Node->Align; break;
    case naFromTop: VAlign = Node->Align; break;
    default: {
      int ih = 0;
      if (ShowImages || ShowState)
        ih = ShowImages ? images_->Height() : stateImages_->Height();
      else if (PaintOptions & toShowButtons)
        ih = buttonHeight_;
      VAlign = ih ? ::MulDiv(h - ih, Node->Align, 100) + ih / 2 : ::MulDiv(h, Node->Align, 100);
    }
  }
  ButtonY = VAlign - buttonHeight_ / 2;
}

void TTreeListControl::DrawHorzDottedLine(TCellPaintInfo& Info, int Left, int Right, int Y) {
  HDC dc = Info.Canvas->Handle();
  RECT r{std::min(Left, Right), Y, std::max(Left, Right) + 1, Y + 1};
  ::FillRect(dc, &r, lineBrush_.Get());
}

void TTreeListControl::DrawVertDottedLine(TCellPaintInfo& Info, int Top, int Bottom, int X) {
  HDC dc = Info.Canvas->Handle();
  RECT r{X, std::min(Top, Bottom), X + 1, std::max(Top, Bottom) + 1};
  ::FillRect(dc, &r, lineBrush_.Get());
}

void TTreeListControl::DrawLineSegment(TCellPaintInfo& Info, int X, bool Reverse, TTLLineType Type, int VAlign,
                                       int Height) {
  const int top = Info.CellRect.top;
  const int m = X + indent_ / 2, v = top + VAlign, bottom = top + Height, farEnd = Reverse ? X : X + indent_;
  const int nearEdge = Reverse ? X + indent_ : X;
  switch (Type) {
    case ltBottomRight:
      DrawVertDottedLine(Info, v, bottom, m);
      DrawHorzDottedLine(Info, m, farEnd, v);
      break;
    case ltTopDown: DrawVertDottedLine(Info, top, bottom, m); break;
    case ltTopDownRight:
      DrawVertDottedLine(Info, top, bottom, m);
      DrawHorzDottedLine(Info, m, farEnd, v);
      break;
    case ltRight: DrawHorzDottedLine(Info, m, farEnd, v); break;
    case ltTopRight:
      DrawVertDottedLine(Info, top, v, m);
      DrawHorzDottedLine(Info, m, farEnd, v);
      break;
    case ltLeft: DrawVertDottedLine(Info, top, bottom, nearEdge); break;
    case ltLeftBottom:
      DrawVertDottedLine(Info, top, bottom, nearEdge);
      DrawHorzDottedLine(Info, X, X + indent_, bottom);
      break;
    default: break;
  }
}

void TTreeListControl::DrawTreeLines(TCellPaintInfo& Info, int VAlign, int Levels, const TLineImage& Image) {
  HDC dc = Info.Canvas->Handle();
  DCColorsGuard keep(dc);
  const int h = static_cast<int>(GetNodeHeight(Info.Node));
  // Right to left the levels run in from the cell's right edge.
  const bool rtl = Info.BidiMode != bdLeftToRight;
  auto levelX = [&](int i) {
    return rtl ? static_cast<int>(Info.CellRect.right) - indent_ - i * indent_
               : static_cast<int>(Info.CellRect.left) + i * indent_;
  };
  ::SetBkColor(dc, ColorToRGB(Color()));
  if (LineMode == lmBands) {
    if (!(Info.Options & tpGridLines)) return;
    TLineImage b(Image.size(), ltNone);
    const bool open = Info.Node->Has(nsExpanded) && !Info.Node->Has(nsAllChildrenHidden);
    for (size_t k = Image.size(); k-- > 0;) {
      if (open) {
        b[k] = ltLeft;
        continue;
      }
      switch (Image[k]) {
        case ltBottomRight:
        case ltTopDownRight:
        case ltRight:
        case ltTopRight: b[k] = ltLeftBottom; break;
        case ltNone:
        case ltTopDown:
          b[k] = (k + 1 < Image.size() && (Image[k + 1] == ltNone || Image[k + 1] == ltTopRight)) ? b[k + 1] : ltLeft;
          break;
        default: break;
      }
    }
    ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
    for (int i = 0; i < Levels && i < static_cast<int>(b.size()); ++i)
      DrawLineSegment(Info, levelX(i), rtl, b[static_cast<size_t>(i)], VAlign, h - 1);
    return;
  }
  ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::TreeLineColor)));
  for (int i = 0; i < Levels && i < static_cast<int>(Image.size()); ++i)
    DrawLineSegment(Info, levelX(i), rtl, Image[static_cast<size_t>(i)], VAlign, h);
}

void TTreeListControl::DrawNodeButton(TCellPaintInfo& Info, int ButtonX, int ButtonY) {
  const bool expanded = Info.Node->Has(nsExpanded);
  HBITMAP bm = expanded ? minusBm_.Get() : plusBm_.Get();
  HDC dc = Info.Canvas->Handle();
  const int x = Info.BidiMode != bdLeftToRight ? static_cast<int>(Info.CellRect.right) - ButtonX - buttonWidth_
                                               : static_cast<int>(Info.CellRect.left) + ButtonX;
  const int y = Info.CellRect.top + ButtonY;
  if (UsesExplorerTheme()) {
    treetheme::ThemeData theme(Handle(), L"TREEVIEW");
    const bool hot = Info.Node == hotNode_ && hotButton_ && (PaintOptions & toHotTrack);
    const RECT r{x, y, x + buttonWidth_, y + buttonHeight_};
    if (theme.DrawBackground(dc, hot ? treetheme::TVP_HOTGLYPH : treetheme::TVP_GLYPH,
                             expanded ? treetheme::GLPS_OPENED : treetheme::GLPS_CLOSED, r))
      return;
  }
  if (!bm) return;
  glyphMemo_.Draw(dc, x, y, {reinterpret_cast<uintptr_t>(bm), 0, 0, buttonWidth_, buttonHeight_},
                  [&](HDC target, int tx, int ty) {
                    fw::MemDCHandle src(::CreateCompatibleDC(target));
                    fw::SelectGuard sel(src.Get(), bm);
                    ::TransparentBlt(target, tx, ty, buttonWidth_, buttonHeight_, src.Get(), 0, 0, buttonWidth_,
                                     buttonHeight_, RGB(255, 0, 255));
                  });
}

void TTreeListControl::DrawCheckImage(TCellPaintInfo& Info) {
  const TCellImageInfo& s = Info.ImageInfo[imsCheck];
  if (s.Index < 0) return;
  if (InState(tsUseThemes) && checkImageKind_ == ckSystemDefault) {
    treetheme::ThemeData theme(Handle(), L"BUTTON");
    const RECT r{s.X - 1, s.Y, s.X + 16, s.Y + 16};
    HDC dc = Info.Canvas->Handle();
    int part = 0, state = 0;
    if (s.Index <= 8) {
      part = treetheme::BP_RADIOBUTTON;
      state = s.Index;
    } else if (s.Index <= 20) {
      part = treetheme::BP_CHECKBOX;
      state = s.Index - 8;
    } else if (s.Index <= 24) {
      part = treetheme::BP_PUSHBUTTON;
      state = s.Index - 20;
    }
    if (theme.DrawBackground(dc, part, state, r)) {
      if (part == treetheme::BP_PUSHBUTTON)
        ::ImageList_DrawEx(TreeUtilityImages(), 4, dc, s.X - 1, s.Y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
      return;
    }
  }
  if (!s.ImageList) return;
  COLORREF fg = CLR_DEFAULT;
  if (Info.Node->Has(nsSelected) && !s.Ghosted)
    fg = ColorToRGB(Colors.GetColor(PaintFocused() ? TTLColors::FocusedSelectionColor : TTLColors::UnfocusedSelectionColor));
  int w = 0, h = 0;
  ::ImageList_GetIconSize(s.ImageList, &w, &h);
  glyphMemo_.Draw(Info.Canvas->Handle(), s.X, s.Y, {reinterpret_cast<uintptr_t>(s.ImageList), s.Index, fg, w, h},
                  [&](HDC target, int x, int y) {
                    ::ImageList_DrawEx(s.ImageList, s.Index, target, x, y, 0, 0, CLR_NONE, fg, ILD_TRANSPARENT);
                  });
}

namespace {
// An image drawn half way into Colour (a cut node's or a disabled node's
// look). The image lists' own blend is a dither that some systems leave
// out, so the image goes on normally and every pixel it changed is then
// mixed 50:50 with the colour.
void DrawImageBlended(HIMAGELIST List, int Index, HDC DC, int X, int Y, UINT Style, COLORREF Colour) {
  int w = 0, h = 0;
  if (!::ImageList_GetIconSize(List, &w, &h) || w <= 0 || h <= 0) return;
  void* bits = nullptr;
  fw::BitmapHandle work(fw::CreateDib32(nullptr, w, h, &bits));
  fw::MemDCHandle mem(::CreateCompatibleDC(DC));
  if (!work.Get() || !mem.Get() || !bits) {
    ::ImageList_DrawEx(List, Index, DC, X, Y, 0, 0, CLR_NONE, Colour, Style | ILD_BLEND50);
    return;
  }
  fw::SelectGuard sel(mem.Get(), work.Get());
  ::BitBlt(mem.Get(), 0, 0, w, h, DC, X, Y, SRCCOPY);
  const size_t count = static_cast<size_t>(w) * h;
  std::vector<uint32_t> before(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + count);
  ::ImageList_DrawEx(List, Index, mem.Get(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, Style & ~(ILD_BLEND25 | ILD_BLEND50));
  ::GdiFlush();
  auto* px = static_cast<uint32_t*>(bits);
  const uint32_t r = GetRValue(Colour), g = GetGValue(Colour), b = GetBValue(Colour);
  for (size_t i = 0; i < count; ++i) {
    if (px[i] == before[i]) continue;
    const uint32_t p = px[i];
    px[i] = ((((p >> 16) & 0xFF) + r) / 2) << 16 | ((((p >> 8) & 0xFF) + g) / 2) << 8 | (((p & 0xFF) + b) / 2);
  }
  ::BitBlt(DC, X, Y, w, h, mem.Get(), 0, 0, SRCCOPY);
}
}  // namespace

void TTreeListControl::DrawNodeImage(TCellPaintInfo& Info, TCellImageSlot Slot, bool DoOverlay) {
  TCellImageInfo& s = Info.ImageInfo[Slot];
  if (!s.ImageList || s.Index < 0) return;
  TCellImageInfo& overlay = Info.ImageInfo[imsOverlay];
  if (DoOverlay)
    QueryCellImage(Info, ikOverlay, imsOverlay, images_);
  else
    overlay.Index = -1;
  overlay.X = s.X;
  overlay.Y = s.Y;
  const bool cutNode = Info.Node->Has(nsCutOrCopy) && InState(tsCutPending);
  const bool focusedLook = PaintFocused() || (PaintOptions & toGhostedIfUnfocused);
  const bool drawEnabled = !Info.Node->Has(nsDisabled) && Enabled();
  const bool selectedLook = Info.Node->Has(nsSelected) && !(SelectionOptions & toFullRowSelect) &&
                            !(MiscOptions & toGridExtensions);
  UINT extra = 0;
  if (focusedLook && (PaintOptions & toUseBlendedImages) && (s.Ghosted || selectedLook || cutNode))
    extra |= ILD_BLEND50;
  // The list's own overlay masks cover overlay numbers 1..15; a higher
  // index has no mask and is painted as a second image.
  UINT mask = 0;
  if (overlay.Index >= 0 && overlay.Index <= 14) mask = INDEXTOOVERLAYMASK(static_cast<UINT>(overlay.Index) + 1);
  const COLORREF blend = s.Ghosted || !Info.Node->Has(nsSelected) ? ColorToRGB(Color()) : CLR_DEFAULT;
  HDC dc = Info.Canvas->Handle();
  auto draw = [&](HIMAGELIST list, int index, UINT style) {
    if (!drawEnabled) {
      // The disabled look: blended with the button face, as image lists
      // show a disabled item everywhere else in the program.
      DrawImageBlended(list, index, dc, s.X, s.Y, style | ILD_TRANSPARENT, ColorToRGB(clBtnFace));
      return;
    }
    if (style & ILD_BLEND50) {
      DrawImageBlended(list, index, dc, s.X, s.Y, style | ILD_TRANSPARENT,
                       blend == CLR_DEFAULT ? ::GetSysColor(COLOR_HIGHLIGHT) : blend);
      return;
    }
    int w = 0, h = 0;
    ::ImageList_GetIconSize(list, &w, &h);
    glyphMemo_.Draw(dc, s.X, s.Y, {reinterpret_cast<uintptr_t>(list), index, uint64_t{blend} << 32 | style, w, h},
                    [&](HDC target, int x, int y) {
                      ::ImageList_DrawEx(list, index, target, x, y, 0, 0, CLR_NONE, blend, style | ILD_TRANSPARENT);
                    });
  };
  draw(s.ImageList, s.Index, extra | mask);
  if (overlay.Index >= 15 && overlay.ImageList) draw(overlay.ImageList, overlay.Index, extra);
}

void TTreeListControl::PaintCellSelection(TCellPaintInfo& Info, int WindowLeft, int MaxWidth) {
  TCanvas& canvas = *Info.Canvas;
  HDC dc = canvas.Handle();
  const TColumnIndex col = Info.Column;
  const bool explorer = UsesExplorerTheme();
  std::unique_ptr<treetheme::ThemeData> theme;
  RECT fullRow{0, Info.CellRect.top, RangeX(), Info.CellRect.bottom};
  if (explorer) {
    if (PaintOptions & toShowVertGridLines) --fullRow.right;
    theme = std::make_unique<treetheme::ThemeData>(Handle(), L"TREEVIEW");
  }
  if ((Info.Options & tpColumnColor) && header_->Columns().IsValidColumn(col)) {
    fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(header_->Columns()[col]->Color())));
    ::FillRect(dc, &Info.CellRect, b.Get());
  }
  if (OnBeforeCellPaint) {
    TBeforeCellPaintEvent e{canvas, Info.Node, col, cpmPaint, Info.CellRect, Info.ContentRect};
    OnBeforeCellPaint(*this, e);
    Info.ContentRect = e.contentRect;
  }
  RECT inner = Info.ContentRect;
  if (!(MiscOptions & toGridExtensions)) {
    const int w = Info.NodeWidth;
    if (Info.Alignment == taLeftJustify) {
      if (inner.left + w < inner.right) inner.right = inner.left + w;
    } else if (Info.Alignment == taRightJustify) {
      if (w < inner.right - inner.left) inner.left = inner.right - w;
    } else if (w < inner.right - inner.left) {
      inner.left = (inner.left + inner.right - w) / 2;
      inner.right = inner.left + w;
    }
  }
  const bool fullRowSelect = SelectionOptions & toFullRowSelect;
  const bool wide = (MiscOptions & toGridExtensions) || fullRowSelect;
  const bool focusedPair = PaintFocused() || (PaintOptions & toPopupMode);
  const bool hotCell = Info.Node == hotNode_ && (col == hotColumn_ || fullRowSelect);
  // The themed item part: across the whole row clipped to the cell when the
  // selection is wide, else over the content.
  auto drawThemed = [&](int state) {
    if (!theme) return false;
    if (wide) return theme->DrawBackground(dc, treetheme::TVP_TREEITEM, state, fullRow, &Info.CellRect);
    return theme->DrawBackground(dc, treetheme::TVP_TREEITEM, state, inner);
  };
  if ((col == FocusedColumn() || fullRowSelect) && (Info.Options & tpSelection)) {
    const bool isDrop = Info.Node == dropTargetNode_;
    if ((isDrop && (lastDropMode_ == dmOnNode || Info.Node->Has(nsSelected))) ||
        (!isDrop && Info.Node->Has(nsSelected))) {
      const TColor fill = isDrop ? Colors.GetColor(TTLColors::DropTargetColor)
                                 : Colors.GetColor(focusedPair ? TTLColors::FocusedSelectionColor
                                                               : TTLColors::UnfocusedSelectionColor);
      const TColor border = isDrop ? Colors.GetColor(TTLColors::DropTargetBorderColor)
                                   : Colors.GetColor(focusedPair ? TTLColors::FocusedSelectionBorderColor
                                                                 : TTLColors::UnfocusedSelectionBorderColor);
      if (wide) inner = Info.CellRect;
      if (inner.right > inner.left && inner.bottom > inner.top) {
        bool done = false;
        if (!isDrop && explorer) {
          // The hot cell gets its hot-selected look below instead.
          done = (hotCell && (PaintOptions & toHotTrack)) ||
                 drawThemed(focusedPair ? treetheme::TREIS_SELECTED : treetheme::TREIS_SELECTEDNOTFOCUS);
        }
        if (!done && (PaintOptions & toUseBlendedSelection)) {
          RECT r = inner;
          ::OffsetRect(&r, -WindowLeft, 0);
          r.left = std::clamp<LONG>(r.left, 0, MaxWidth);
          r.right = std::clamp<LONG>(r.right, 0, MaxWidth);
          done = BlendColorIntoDC(dc, r, ColorToRGB(fill), SelectionBlendFactor);
        }
        if (!done) {
          fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(fill)));
          fw::PenHandle p(::CreatePen(PS_SOLID, 1, ColorToRGB(border)));
          fw::SelectGuard sb(dc, b.Get());
          fw::SelectGuard sp(dc, p.Get());
          const int r = static_cast<int>(SelectionCurveRadius);
          ::RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, r, r);
        }
      }
    }
  }
  if (explorer && (PaintOptions & toHotTrack) && hotCell) {
    if (wide) inner = Info.CellRect;
    drawThemed(Info.Node->Has(nsSelected) && !(PaintOptions & toAlwaysHideSelection) ? treetheme::TREIS_HOTSELECTED
                                                                                      : treetheme::TREIS_HOT);
  }
  const bool explorerRow = !(SelectionOptions & toExtendedFocus) && fullRowSelect && explorer;
  if ((col == FocusedColumn() || fullRowSelect) && (Info.Options & tpFocusRect) && focusedPair &&
      Info.Node == FocusedNode() && (col == FocusedColumn() || explorerRow)) {
    const COLORREF oldText = ::SetTextColor(dc, RGB(255, 255, 255));
    const COLORREF oldBk = ::SetBkColor(dc, RGB(0, 0, 0));
    RECT f = explorerRow ? fullRow : (MiscOptions & toGridExtensions) ? Info.CellRect : inner;
    if (explorer) ::InflateRect(&f, -1, -1);
    ::DrawFocusRect(dc, &f);
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBk);
  }
}

void TTreeListControl::EraseRow(TCanvas& Canvas, TCellPaintInfo& Info, const RECT& R0, POINT Offset,
                                TTreePaintOptions Options) {
  RECT r{R0.left, 0, R0.right, R0.bottom - R0.top};
  TBeforeItemEraseEvent erase{Canvas, Info.Node, r, Color()};
  if (OnBeforeItemErase) OnBeforeItemErase(*this, erase);
  const TColor itemColor = erase.itemColor;
  const TItemEraseAction action = erase.eraseAction;
  HDC dc = Canvas.Handle();
  if (action == eaColor) {
    fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(itemColor)));
    ::FillRect(dc, &r, b.Get());
  } else if (action == eaDefault) {
    if (Options & tpBackground) {
      if (PaintOptions & toStaticBackground)
        PaintStaticBackground(Canvas, r, Offset);
      else
        PaintTiledBackground(Canvas, r, Offset);
    } else if ((Options & tpSelection) && (SelectionOptions & toFullRowSelect) && Info.Node->Has(nsSelected) &&
               !(PaintOptions & toUseBlendedSelection) && !UsesExplorerTheme()) {
      // The row's own colour first, so that rounded corners show it.
      fw::BrushHandle back(::CreateSolidBrush(ColorToRGB(Color())));
      ::FillRect(dc, &r, back.Get());
      RECT sel = r;
      if (PaintOptions & toShowHorzGridLines) --sel.bottom;
      const bool focusedPair = PaintFocused() || (PaintOptions & toPopupMode);
      fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(
          Colors.GetColor(focusedPair ? TTLColors::FocusedSelectionColor : TTLColors::UnfocusedSelectionColor))));
      fw::PenHandle p(::CreatePen(PS_SOLID, 1, ColorToRGB(Colors.GetColor(
                                                   focusedPair ? TTLColors::FocusedSelectionBorderColor
                                                               : TTLColors::UnfocusedSelectionBorderColor))));
      fw::SelectGuard sb(dc, b.Get());
      fw::SelectGuard sp(dc, p.Get());
      const int rad = static_cast<int>(SelectionCurveRadius);
      ::RoundRect(dc, sel.left, sel.top, sel.right, sel.bottom, rad, rad);
    } else {
      fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(Color())));
      ::FillRect(dc, &r, b.Get());
    }
  }
  if (OnAfterItemErase) {
    TAfterItemEraseEvent e{Canvas, Info.Node, r};
    OnAfterItemErase(*this, e);
  }
}

// ---- The pass

namespace {

// The row bitmap: a 32-bit DIB section in a memory DC, freed with the pass.
class RowBitmap {
 public:
  RowBitmap(HDC reference, int width) : width_(std::max(width, 1)), dc_(::CreateCompatibleDC(reference)) {}
  ~RowBitmap() {
    if (old_) ::SelectObject(dc_.Get(), old_);
  }
  RowBitmap(const RowBitmap&) = delete;
  RowBitmap& operator=(const RowBitmap&) = delete;
  HDC DC() const { return dc_.Get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Resize(int height) {
    if (height == height_) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width_;
    bi.bmiHeader.biHeight = std::max(height, 1);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    fw::BitmapHandle bm(::CreateDIBSection(dc_.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    HGDIOBJ prev = ::SelectObject(dc_.Get(), bm.Get());
    if (!old_) old_ = prev;
    bitmap_ = std::move(bm);
    height_ = height;
  }

 private:
  int width_;
  int height_ = 0;
  fw::MemDCHandle dc_;
  fw::BitmapHandle bitmap_;
  HGDIOBJ old_ = nullptr;
};

// tsPainting for the pass, left on every exit.
class PaintingState {
 public:
  explicit PaintingState(TBaseTreeList& t) : t_(t) { t_.DoStateChange(tsPainting); }
  ~PaintingState() { t_.DoStateChange(0, tsPainting); }

 private:
  TBaseTreeList& t_;
};

}  // namespace

void TTreeListControl::PaintTree(TCanvas& TargetCanvas, const RECT& Window, POINT TargetPoint,
                                 TTreePaintOptions PaintOptionsArg) {
  if (InState(tsPainting)) return;
  PaintingState painting(*this);
  paintFocused_ = Focused();
  glyphMemo_.Clear();
  if (!lineBrush_.Valid() || !plusBm_.Valid()) PrepareButtonAndLineBitmaps(true, true);
  if (OnBeforePaint) {
    TBeforePaintEvent e{TargetCanvas};
    OnBeforePaint(*this, e);
  }
  PaintRows(TargetCanvas, Window, TargetPoint, PaintOptionsArg);
  if (OnAfterPaint) {
    TAfterPaintEvent e{TargetCanvas};
    OnAfterPaint(*this, e);
  }
}

void TTreeListControl::PaintRows(TCanvas& Target, const RECT& Window, POINT TargetPoint, TTreePaintOptions Options) {
  HDC targetDC = Target.Handle();
  const int windowWidth = Window.right - Window.left;
  if (windowWidth <= 0 || Window.bottom <= Window.top) return;
  TTreePaintOptions opts = Options;
  if ((PaintOptions & toAlwaysHideSelection) || (!PaintFocused() && (PaintOptions & toHideSelection)))
    opts &= static_cast<TTreePaintOptions>(~tpSelection);
  if (PaintOptions & toHideFocusRect) opts &= static_cast<TTreePaintOptions>(~tpFocusRect);
  const bool useColumns = UseColumns();
  const bool showImages = images_ != nullptr;
  const bool showState = stateImages_ != nullptr;
  HIMAGELIST checkList = CheckImages();
  const SIZE checkSize = CheckImageSize();
  const bool showChecks = checkSize.cx > 0;
  const bool linesHidden = (PaintOptions & toHideTreeLinesIfThemed) && InState(tsUseThemes);
  if (ShowsBackground() && (Options & tpBackground)) opts |= tpBackground;
  else opts &= static_cast<TTreePaintOptions>(~tpBackground);
  // The rubber band, ordered, in row-bitmap coordinates of the first row.
  const TTLRect band = SortRectCorners(
      {selectionBand_.left, selectionBand_.top, selectionBand_.right, selectionBand_.bottom});
  RECT selRect{band.Left, band.Top, band.Right, band.Bottom};
  const bool useSel = InState(tsDrawSelecting) && !band.Empty();
  const TColumnIndex mainColumn = header_->GetMainColumn();
  auto& cols = header_->Columns();

  int nodeTop = -1;
  PTreeNode node = GetNodeAtPosition(0, Window.top, false, nodeTop);
  if (!node) nodeTop = Window.top;
  if (useSel) ::OffsetRect(&selRect, 0, -nodeTop);
  RECT targetRect{TargetPoint.x, TargetPoint.y + nodeTop - Window.top, TargetPoint.x + windowWidth, 0};
  const int maxBottom = TargetPoint.y + (Window.bottom - Window.top);
  TColumnIndex firstColumn = ColumnInvalid;

  if (node) {
    RowBitmap row(targetDC, windowWidth);
    TCanvas canvas(row.DC());
    canvas.Font().Assign(Font());
    fw::RegionHandle clip(::CreateRectRgn(0, 0, 0, 0));
    const RECT rowRect{0, 0, std::max(ClientWidth(), RangeX()), 0};
    while (node && targetRect.top < maxBottom) {
      int selectLevel = 0;
      const TLineImage lineImage = BuildLineImage(*this, node, PaintOptions, linesHidden, selectLevel);
      const int indentSize = static_cast<int>(lineImage.size());
      const int levels = (PaintOptions & toFixedIndent) ? 1 : indentSize;
      const int buttonX = ButtonOffsetX(levels, indent_, buttonWidth_);
      if (node->Has(nsSelected) && !(PaintOptions & toChildrenAbove)) ++selectLevel;
      const int h = static_cast<int>(GetNodeHeight(node));
      // A handler asked about the row may delete its node: the pass ends
      // there and the window paints again.
      TNodeWatch watch(*this, node);
      auto rowGone = [&] {
        if (!watch.Gone()) return false;
        InvalidateAll();
        return true;
      };
      TCellPaintInfo info;
      info.Canvas = &canvas;
      info.Node = node;
      info.BrushOrigin = {Window.left & 1, nodeTop & 1};
      nodeTop += h;
      targetRect.bottom = targetRect.top + h;
      if (selectLevel > 0 || !(opts & tpSelectedOnly)) {
        row.Resize(h);
        HDC dc = row.DC();
        ::SetWindowOrgEx(dc, Window.left, 0, nullptr);
        ::SetBrushOrgEx(dc, info.BrushOrigin.x, info.BrushOrigin.y, nullptr);
        RECT itemRect = rowRect;
        itemRect.bottom = h;
        int vAlign = 0, buttonY = 0;
        ComputeVerticalAlignment(node, showImages, showState, vAlign, buttonY);
        bool custom = false;
        if (OnBeforeItemPaint) {
          TBeforeItemPaintEvent e{{}, canvas, node, itemRect};
          OnBeforeItemPaint(*this, e);
          custom = e.handled;
          if (rowGone()) return;
        }
        if (!custom) {
          info.Options = opts;
          EraseRow(canvas, info, {Window.left, targetRect.top, Window.right, targetRect.bottom},
                   {TargetPoint.x - Window.left, targetRect.top}, opts);
          if (rowGone()) return;
          info.CellRect = itemRect;
          TColumnIndex next = ColumnInvalid;
          if (useColumns) {
            info.Column = cols.FirstVisibleColumn();
            if (info.Column >= 0) {
              TTreeListColumn* c = cols[info.Column];
              info.CellRect.left = c->HeaderLeft();
              info.CellRect.right = RightEdge(c->HeaderLeft(), c->Width());
              info.Position = c->Position();
            }
          } else {
            info.Column = ColumnNone;
            info.Position = 0;
          }
          while (info.CellRect.left < Window.right && (!useColumns || info.Column != ColumnInvalid)) {
            TTreeListColumn* column = nullptr;
            if (useColumns) {
              info.Column = cols.ColumnAtPosition(info.Position);
              if (firstColumn == ColumnInvalid) firstColumn = info.Column;
              column = cols[info.Column];
              info.BidiMode = column->BiDiMode();
              info.Alignment = column->Alignment();
            } else {
              info.BidiMode = bidiMode_;
              info.Alignment = Alignment;
            }
            const bool rtl = info.BidiMode != bdLeftToRight;
            if (rtl && info.Alignment != taCenter)
              info.Alignment = info.Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
            info.Options = opts;
            if (InState(tsEditing) && node == EditNode() && (!useColumns || info.Column == EditColumn()))
              info.Options &= static_cast<TTreePaintOptions>(~tpSelection);
            if (!useColumns || (node->Has(nsSelected) && (SelectionOptions & toFullRowSelect) &&
                                (info.Options & tpSelection)) ||
                (column && (column->Options() & coParentColor)))
              info.Options &= static_cast<TTreePaintOptions>(~tpColumnColor);
            const bool isMain = !useColumns || info.Column == mainColumn;
            if (useColumns && (!column->Visible() || ((opts & tpMainColumnOnly) && !isMain))) {
              next = cols.VisibleColumnAfter(info.Column);
            } else {
              next = useColumns ? GetNextPaintColumn(info) : ColumnInvalid;
              if (info.CellRect.right > Window.left) {
                info.NodeWidth = FireGetNodeWidth(&canvas, node, info.Column);
                info.ContentRect = info.CellRect;
                if (rtl)
                  info.ContentRect.right -= margin_;
                else
                  info.ContentRect.left += margin_;
                for (auto& slot : info.ImageInfo) slot = TCellImageInfo{};
                // Images go in from the leading side, each taking its width
                // and 2 pixels.
                auto place = [&](TCellImageInfo& s, int listW, int listH) {
                  s.Y = info.ContentRect.top + vAlign - listH / 2;
                  if (rtl) {
                    s.X = info.ContentRect.right - listW;
                    info.ContentRect.right -= listW + 2;
                  } else {
                    s.X = info.ContentRect.left;
                    info.ContentRect.left += listW + 2;
                  }
                };
                if (isMain && showChecks && node->CheckType != ctNone) {
                  TCellImageInfo& s = info.ImageInfo[imsCheck];
                  s.ImageList = checkList;
                  s.Index = GetCheckImageIndex(node);
                  if (s.Index >= 0) place(s, checkSize.cx, checkSize.cy);
                }
                if (showState) {
                  QueryCellImage(info, ikState, imsState, stateImages_);
                  if (info.ImageInfo[imsState].Index >= 0)
                    place(info.ImageInfo[imsState], ImageListWidth(info.ImageInfo[imsState].ImageList),
                          ImageListHeight(info.ImageInfo[imsState].ImageList));
                }
                if (showImages) {
                  QueryCellImage(info, node->Has(nsSelected) ? ikSelected : ikNormal, imsNormal, images_);
                  if (info.ImageInfo[imsNormal].Index >= 0)
                    place(info.ImageInfo[imsNormal], ImageListWidth(info.ImageInfo[imsNormal].ImageList),
                          ImageListHeight(info.ImageInfo[imsNormal].ImageList));
                }
                if (rowGone()) return;
                if (isMain) {
                  const int shift = rtl ? -levels * indent_ : levels * indent_;
                  if (rtl)
                    info.ContentRect.right += shift;
                  else
                    info.ContentRect.left += shift;
                  for (auto slot : {imsNormal, imsState, imsCheck}) info.ImageInfo[slot].X += shift;
                }
                if (useColumns) {
                  // Clip in device units: the row bitmap's origin is Window.left.
                  ::SetRectRgn(clip.Get(), info.CellRect.left - Window.left, info.CellRect.top,
                               info.CellRect.right - Window.left, info.CellRect.bottom);
                  ::SelectClipRgn(dc, clip.Get());
                }
                if ((info.Options & tpGridLines) && (PaintOptions & toShowHorzGridLines)) {
                  DCColorsGuard keep(dc);
                  ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
                  ::SetBkColor(dc, ColorToRGB(Color()));
                  int left = info.CellRect.left;
                  int right = info.CellRect.right;
                  if (isMain && LineMode == lmBands) {
                    if (rtl) {
                      right -= levels * indent_ + 1;
                    } else {
                      left += levels * indent_;
                      right -= 1;
                    }
                  }
                  DrawHorzDottedLine(info, left, right, info.CellRect.bottom - 1);
                  --info.CellRect.bottom;
                  --info.ContentRect.bottom;
                }
                if (useColumns && (info.Options & tpGridLines) && (PaintOptions & toShowVertGridLines) &&
                    (!(header_->Options() & hoAutoResize) ||
                     info.Position + 1 < static_cast<TColumnPosition>(cols.GetCount()))) {
                  DCColorsGuard keep(dc);
                  ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
                  ::SetBkColor(dc, ColorToRGB(Color()));
                  if (!(rtl && IsCellEmpty(node, info.Column)))
                    DrawVertDottedLine(info, info.CellRect.top, info.CellRect.bottom, info.CellRect.right - 1);
                  --info.CellRect.right;
                  --info.ContentRect.right;
                }
                PaintCellSelection(info, Window.left, row.Width());
                if (isMain) {
                  if ((PaintOptions & toShowTreeLines) && !linesHidden) DrawTreeLines(info, vAlign, levels, lineImage);
                  if ((PaintOptions & toShowButtons) && node->Has(nsHasChildren) &&
                      !(node->Has(nsAllChildrenHidden) && (AutoOptions & toAutoHideButtons)))
                    DrawNodeButton(info, buttonX, buttonY);
                  if (info.ImageInfo[imsCheck].Index >= 0) DrawCheckImage(info);
                }
                if (info.ImageInfo[imsState].Index >= 0) DrawNodeImage(info, imsState, false);
                if (info.ImageInfo[imsNormal].Index >= 0) DrawNodeImage(info, imsNormal, true);
                if (!(InState(tsEditing) && node == EditNode() && (!useColumns || info.Column == EditColumn())))
                  PaintCellContent(info);
                if (OnAfterCellPaint) {
                  TAfterCellPaintEvent e{canvas, node, info.Column, info.CellRect};
                  OnAfterCellPaint(*this, e);
                }
                if (rowGone()) return;
              }
            }
            if (!useColumns) break;
            ::SelectClipRgn(dc, nullptr);
            if (info.CellRect.left >= Window.right || next == ColumnInvalid) break;
            TTreeListColumn* n = cols[next];
            info.Position = n->Position();
            info.Column = next;
            if (n->Visible()) {
              info.CellRect.left = n->HeaderLeft();
              info.CellRect.right = RightEdge(n->HeaderLeft(), n->Width());
              info.CellRect.bottom = h;
            }
          }
          if (OnAfterItemPaint) {
            TAfterItemPaintEvent e{canvas, node, itemRect};
            OnAfterItemPaint(*this, e);
            if (rowGone()) return;
          }
          if (node == dropTargetNode_ && (PaintOptions & toShowDropmark) && (info.Options & tpDropMark))
            PaintDropMark(canvas, node, itemRect);
        }
        if (useSel) DrawSelectionRectangle(canvas, Window.left, selRect, {0, 0, row.Width(), row.Height()});
        ::SetWindowOrgEx(dc, 0, 0, nullptr);
        ::BitBlt(targetDC, targetRect.left, targetRect.top, row.Width(), h, dc, 0, 0, SRCCOPY);
      }
      targetRect.top += h;
      if (useSel) ::OffsetRect(&selRect, 0, -h);
      if (targetRect.top >= maxBottom) break;
      node = GetNextVisible(node, true);
    }
  }
  if (targetRect.top < maxBottom) PaintBelow(Target, Window, TargetPoint, targetRect.top, maxBottom, opts, firstColumn);
}

void TTreeListControl::PaintBelow(TCanvas& Target, const RECT& Window, POINT TargetPoint, int Top, int MaxBottom,
                                  TTreePaintOptions Options, TColumnIndex FirstColumn) {
  const int width = Window.right - Window.left;
  const int height = MaxBottom - Top;
  RowBitmap area(Target.Handle(), width);
  area.Resize(height);
  HDC dc = area.DC();
  TCanvas canvas(dc);
  ::SetWindowOrgEx(dc, TargetPoint.x, 0, nullptr);
  bool handled = false;
  if (OnPaintBackground) {
    TPaintBackgroundEvent e{{}, canvas, {0, 0, width, height}};
    OnPaintBackground(*this, e);
    handled = e.handled;
  }
  if (!handled) {
    fw::BrushHandle tree(::CreateSolidBrush(ColorToRGB(Color())));
    const int areaRight = TargetPoint.x + width;
    if (Options & tpBackground) {
      ::SetWindowOrgEx(dc, 0, 0, nullptr);
      const RECT all{0, 0, width, height};
      if (PaintOptions & toStaticBackground)
        PaintStaticBackground(canvas, all, {TargetPoint.x, Top});
      else
        PaintTiledBackground(canvas, all, {TargetPoint.x, Top});
    } else if (UseColumns()) {
      auto& cols = header_->Columns();
      // Column edges in client coordinates.
      TColumnIndex c = FirstColumn;
      if (c == ColumnInvalid) {
        c = cols.FirstVisibleColumn();
        while (c >= 0) {
          int l, r;
          cols.GetColumnBounds(c, l, r);
          if (r > 0) break;
          c = cols.VisibleColumnAfter(c);
        }
      }
      int x = TargetPoint.x;
      const bool fullLines = (Options & tpGridLines) && (PaintOptions & toShowVertGridLines) &&
                             (PaintOptions & toFullVertGridLines);
      while (c >= 0) {
        int l, r;
        cols.GetColumnBounds(c, l, r);
        if (l >= areaRight) break;
        TTreeListColumn* column = cols[c];
        RECT strip{l, 0, r, height};
        if (fullLines && !((header_->Options() & hoAutoResize) &&
                           column->Position() + 1 == static_cast<TColumnPosition>(cols.GetCount()))) {
          ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
          ::SetBkColor(dc, ColorToRGB(Color()));
          RECT line{r - 1, 0, r, height};
          ::FillRect(dc, &line, lineBrush_.Get());
          --strip.right;
        }
        fw::BrushHandle b(::CreateSolidBrush(
            ColorToRGB((column->Options() & coParentColor) ? Color() : column->Color())));
        ::FillRect(dc, &strip, b.Get());
        x = r;
        c = cols.VisibleColumnAfter(c);
      }
      RECT rest{std::max<LONG>(x, TargetPoint.x), 0, areaRight, height};
      if (rest.right > rest.left) ::FillRect(dc, &rest, tree.Get());
      ::SetWindowOrgEx(dc, 0, 0, nullptr);
    } else {
      ::SetWindowOrgEx(dc, 0, 0, nullptr);
      RECT all{0, 0, width, height};
      ::FillRect(dc, &all, tree.Get());
    }
  }
  ::SetWindowOrgEx(dc, 0, 0, nullptr);
  if (InState(tsDrawSelecting)) {
    const TTLRect band = SortRectCorners(
        {selectionBand_.left, selectionBand_.top, selectionBand_.right, selectionBand_.bottom});
    if (!band.Empty()) {
      RECT sel{band.Left, band.Top, band.Right, band.Bottom};
      ::OffsetRect(&sel, -Window.left, OffsetY - Top);
      DrawSelectionRectangle(canvas, 0, sel, {0, 0, width, height});
    }
  }
  ::BitBlt(Target.Handle(), TargetPoint.x, Top, width, height, dc, 0, 0, SRCCOPY);
}
