// The tree control's window: its bridges to the header and the model's
// timers, construction and properties, invalidation and the message switch.
// Painting is in tree_list_paint.cpp (the pass over the rows),
// tree_list_cells.cpp (one cell's parts) and tree_list_header_paint.cpp;
// input in tree_list_input.cpp and the files it names.
#include "treeview/win/tree_list_control.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <windowsx.h>

#include "framework/exception_barrier.h"
#include "framework/gdi_handles.h"
#include "treeview/win/drag_image.h"
#include "treeview/win/drag_manager.h"
#include "treeview/win/tree_paint_helpers.h"
#include "treeview/win/tree_resources.h"
#include "treeview/win/tree_theme.h"

namespace treeview {

using tree_paint::ImageListHeight;
using tree_paint::ImageListWidth;

// ---- Bridges: the header's host and the model's timer host

class TTreeListControl::HeaderBridge : public THeaderHost {
 public:
  // Holds a plain reference: the control owns this bridge through headerBridge_, so t_ outlives
  // it.
  explicit HeaderBridge(TTreeListControl& t) : t_(t) {}
  // WM_DESTROY arrives while the handle is still allocated, so the second test is what silences
  // the header during teardown. The frame, invalidation and repaint calls below all depend on this
  // answer.
  bool HeaderHasWindow() const override { return t_.HandleAllocated() && !t_.destroyingWindow_; }
  // Before the window exists the control's outer width stands in for the client width, so columns
  // can be laid out ahead of CreateHandle, which recalculates them.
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
    // headerRect_ is brought up to date first because WM_NCPAINT and WM_NCHITTEST read it.
    // SWP_FRAMECHANGED then makes Windows send WM_NCCALCSIZE, where the band's height is taken
    // from the client; position, size and z-order stay as they are.
    t_.UpdateHeaderRect();
    ::SetWindowPos(t_.Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING | SWP_NOMOVE |
                       SWP_NOSIZE | SWP_NOZORDER);
  }
  // Both arguments are ignored: any header change repaints the whole frame and the client. The
  // band lies in the non-client area, which InvalidateRect cannot reach, hence RedrawWindow with
  // RDW_FRAME.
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
  // A request made without a usable window is dropped, not kept for later. A delay of 0 becomes 1
  // ms, and the callback captures the tree and the id, not this bridge.
  void StartTimer(int id, unsigned ms) override {
    if (!t_.HandleAllocated() || t_.destroyingWindow_) return;
    TTreeListControl* tree = &t_;
    t_.TWinControl::StartTimer(static_cast<UINT_PTR>(id), std::max(1u, ms), [tree, id] { tree->TimerExpired(id); });
  }
  void StopTimer(int id) override {
    // Unlike StartTimer this does not test destroyingWindow_, so a timer can still be stopped
    // while its window is being destroyed.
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
  // The bridges are declared before header_ in the class, so the header is built over a live host
  // and destroyed before it. Keep that member order.
  InitializeTreeUnit();
  PaintOptions = DefaultPaintOptions;
  SetColor(clWindow);
  SetBounds(0, 0, 200, 100);
  SetTabStop(true);
  // Border and scroll bars are merely stored here; FillCreateParams turns them into window styles
  // when the handle is made.
  borderStyle_ = args.borderStyle;
  scrollBars_ = args.scrollBars;
  // Without a window there is nothing to refresh, as CreateHandle builds the bitmaps itself. A
  // negative index counts as touching the line colour too. During an update the bitmaps are still
  // rebuilt but the client is not invalidated; a border colour redraws the frame even then.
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
  // The clipboard goes first because what it still has to render comes from the nodes that Clear
  // frees further down.
  fw::Guarded([&] { ReleaseClipboard(); });
  // The editor goes while the window and this class still exist.
  fw::Guarded([&] { CancelNodeEdit(); });
  fw::Guarded([&] { ReleaseDrag(); });
  // Nodes go while this class's overrides still exist; the model's own
  // destructor then finds nothing left to free.
  MiscOptions &= ~toReadOnly;
  // timerBridge_ is a member of this class and dies before the TBaseTreeList base does, so the
  // model has to let go of it here or keep a dangling pointer.
  SetTimerHost(nullptr);
  // Only OnFreeNode reaches an owner whose tree is going away: a change
  // that was pending, or one the clearing itself causes, is not reported.
  OnChange = nullptr;
  OnStructureChange = nullptr;
  fw::Guarded([&] { Clear(); });
  // From here the bridges report no usable window, so whatever the header calls while the members
  // are destroyed does not touch the handle.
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
  // The redraw bits are class styles, fixed when the window is made; this is why SetMiscOptions
  // recreates the window when toFullRepaintOnResize changes.
  p.classStyle = CS_DBLCLKS | ((MiscOptions & toFullRepaintOnResize) ? (CS_HREDRAW | CS_VREDRAW) : 0u);
}

void TTreeListControl::CreateHandle() {
  // While tsWindowCreating is set, a size message sent during creation lets Resized lay out the
  // header but skip the scroll bars, which are set up once below.
  TBaseTreeList::DoStateChange(tsWindowCreating);
  // A recreated window comes after a WM_DESTROY that left this flag true. Without the reset the
  // header and timer bridges would treat the new window as missing.
  destroyingWindow_ = false;
  TWinControl::CreateHandle();
  TBaseTreeList::DoStateChange(0, tsWindowCreating);
  explorerWindowTheme_ = false;  // a new window has the plain theme
  // The order matters from here on: the theme state is settled before the bitmaps are made, and
  // the columns have their widths before UpdateScrollBars, since RangeX is the sum of the visible
  // widths.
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
  // With the timers gone nothing would clear these flags, and a later window would start out with
  // notifications that seem pending.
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
    // tsSizing is the guard against re-entry. A bar that appears shrinks the client and calls
    // Resized again; the nested call lays out the header but skips this block. The guarded call
    // lets the flag be cleared even when the update fails.
    TBaseTreeList::DoStateChange(tsSizing);
    fw::Guarded([&] { UpdateScrollBars(true); });
    TBaseTreeList::DoStateChange(0, tsSizing);
  }
  // Comes last, since the column widths and scroll offsets that place the editor may have changed
  // above.
  UpdateEditorBounds();
}

void TTreeListControl::FontChanged() {
  TWinControl::FontChanged();
  if (HandleAllocated()) PrepareButtonAndLineBitmaps(true, false);
}

// ---- Properties

void TTreeListControl::Assign(const TPersistent& Source) {
  // A source of another class, and any source while this tree is read-only, goes to the base,
  // which raises the conversion error. Otherwise settings are copied one by one: a new property
  // needs its own line here, and event handlers are not taken over.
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
  // Creates nodes, so it runs after the default height and the node data size have been taken
  // over.
  SetRootNodeCount(s.GetRootNodeCount());
  ScrollBarOptions = s.ScrollBarOptions;
  SetStateImages(s.stateImages_);
  SetTabStop(s.TabStop());
  SetVisible(s.Visible());
  SelectionCurveRadius = s.SelectionCurveRadius;
  SelectionBlendFactor = s.SelectionBlendFactor;
  RepaintAll();
}

// Appends to the columns already there without clearing them: two calls with three specs each
// leave six columns.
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

// Rebuilds just the line bitmaps, and even during an update; the repaint is what waits. Before a
// window exists the value is stored and CreateHandle prepares both kinds.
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
  // The exclusive or leaves the bits that differ: 0101 changed to 0110 gives 0011. Theme work is
  // thus done when one of the theme options really flips, while the button bitmaps are rebuilt for
  // any change.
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
  // MiscOptions already holds the new value, so the recreated window gets the right class style,
  // and its CreateHandle registers the drop target again.
  if (changed & toFullRepaintOnResize) RecreateWnd();
  if (changed & toAcceptOLEDrop) RegisterDropTarget(MiscOptions & toAcceptOLEDrop);
}

// There is no test for an equal value, so setting the same list again repaints the rows after its
// pictures changed. The pointer is not owned.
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

// Tries the built-in set for the kind, then the caller's list, then the system set. A null result
// has two meanings: the theme draws the boxes, or, as for ckCustom without a list, there are none;
// CheckImageSize tells them apart.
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

// Measures without painting: a scratch cell record is filled just far enough for QueryCellImage to
// name the image. A negative index takes no room. With 16-pixel check, state and normal images
// each part is 18 and Total is 54.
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
    // The width comes from the list recorded in the slot, not from stateImages_, because a handler
    // may have named another list for this cell.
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

// With columns the range depends on their widths alone. Without them it is measured from the rows
// in view, so it can change as the tree scrolls vertically.
int TTreeListControl::RangeX() const {
  if (header_->HasColumns()) return header_->Columns().TotalVisibleWidth();
  return const_cast<TTreeListControl*>(this)->GetWidestRowExtent();
}

// FullRangeY is 64 bits wide: 200,000,000 rows of 18 pixels make 3,600,000,000, which is reported
// as 2,147,483,647 instead of wrapping to a negative number.
int TTreeListControl::RangeY() const { return static_cast<int>(std::min<int64_t>(FullRangeY(), INT_MAX)); }

void TTreeListControl::SetOffsetXY(int X, int Y) {
  // Offsets are zero or negative, so (10, -30) becomes (0, -30). There is no lower limit and no
  // scroll bar update here; ApplyScrollOffset is the call that clamps fully. The band is
  // invalidated too because it scrolls sideways with the rows.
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

// Returns client coordinates, or an all-zero rectangle for null, for the root and for a node whose
// top comes back negative. The invalidation methods recognise that by bottom not being greater
// than top. The last parameter is ignored.
RECT TTreeListControl::GetNodeDisplayRect(PTreeNode Node, TColumnIndex Column, bool TextOnly, bool) {
  RECT r{};
  if (!Node || Node == RootNode()) return r;
  const int64_t top = GetNodeTop(Node);
  if (top < 0) return r;
  // Absolute tree position to client position: a top of 400 with OffsetY -300 and a height of 18
  // gives 100 to 118.
  r.top = static_cast<int>(top) + OffsetY;
  r.bottom = r.top + static_cast<int>(GetNodeHeight(Node));
  if (Column >= 0 && header_->Columns().IsValidColumn(Column)) {
    int left, right;
    header_->Columns().GetColumnBounds(Column, left, right);
    r.left = left;
    r.right = right;
  } else {
    r.left = OffsetX;
    // A whole row covers the wider of client and range: client 300, range 500 and OffsetX -50 give
    // -50 to 450.
    r.right = std::max(ClientWidth(), RangeX()) + OffsetX;
  }
  if (TextOnly && (Column < 0 || Column == header_->GetMainColumn())) {
    const int levels = (PaintOptions & toFixedIndent)
                           ? 1
                           : static_cast<int>(GetNodeLevel(Node)) + ((PaintOptions & toShowRoot) ? 1 : 0);
    // With the default indent 18 and margin 4, a node of level 2 under toShowRoot starts its
    // content 3 * 18 + 4 = 58 pixels in; under toFixedIndent it is 22 at any level. Room for
    // images is not included.
    r.left += levels * indent_ + margin_;
  }
  return r;
}

// ---- Invalidation hooks

void TTreeListControl::InvalidateNode(PTreeNode Node) {
  // Nothing is remembered during an update, so the end of the update has to bring its own repaint.
  if (!HandleAllocated() || UpdateCount() > 0 || !Node || Node == RootNode()) return;
  RECT r = GetNodeDisplayRect(Node, ColumnNone, false);
  if (r.bottom > r.top) ::InvalidateRect(Handle(), &r, FALSE);
}

// For changes that move all rows below Node. A row at 100 in a client 300 high invalidates 100 to
// 300 over the full width; a row at 320 invalidates nothing. Null or the root means the whole
// client.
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
  // Every field of this class that can hold a node pointer must let go of it here, or it dangles
  // once the node is freed. A new PTreeNode field needs its own line.
  if (hotNode_ == Node) hotNode_ = nullptr;
  if (dropTargetNode_ == Node) dropTargetNode_ = nullptr;
  if (!dragSelection_.empty()) std::erase(dragSelection_, Node);
  if (hintData_.HintNode == Node) {
    CancelHint();
    hintData_.HintNode = nullptr;
  }
  if (heightNode_ == Node) {
    heightNode_ = nullptr;
    // A height drag whose row vanishes is ended whether it was running or still waiting for the
    // mouse to move.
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
    // The rectangle runs to the client's right edge because the columns further right shift as
    // well. With toAutoSpanColumns it also starts at the left edge, since a cell further left may
    // span into this column.
    if (!(AutoOptions & toAutoSpanColumns)) r.left = left;
    ::InvalidateRect(Handle(), &r, FALSE);
    headerBridge_->InvalidateHeader(Column, true);
  }
  // Silent while the header distributes widths among its columns. A negative Column skips the
  // repaint above but is still reported.
  if (OnColumnResize && !(header_->States() & hstDistributing)) OnColumnResize(*header_, Column);
  UpdateEditorBounds();
}

void TTreeListControl::MainColumnChanged() {
  CancelNodeEdit();
  if (accessible_) NotifyAccessible(EVENT_OBJECT_NAMECHANGE);
  RepaintAll();
}

// In window coordinates, and to be kept in step with WM_NCCALCSIZE, which takes the same insets
// and height from the client. GetBorderSize answers negative values, so InflateRect shrinks: 200 x
// 100 with a border of -2, no ring and a header 20 high gives (2, 2, 198, 22). A hidden header
// leaves an empty rectangle.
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
  // The base class decides first and its verdict is the event's starting value, which the handler
  // may overturn either way.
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
  // The input half sees each message first; what it takes does not reach the switch below.
  if (InputMessage(msg, wp, lp, inputResult)) return inputResult;
  switch (msg) {
    case WM_GETOBJECT:
      if (LRESULT answer = 0; AnswerGetObject(wp, lp, answer)) return answer;
      break;
    // Claims the background as erased, because PaintTree covers the area itself and a separate
    // erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      // Opened before the test for an empty area: leaving without it would keep the update region,
      // and Windows would send WM_PAINT again.
      fw::PaintScope ps(Handle());
      RECT area = ps.Area();
      if (area.right <= area.left || area.bottom <= area.top) return 0;
      TCanvas canvas(ps.Get());
      const int shift = (UseRightToLeftAlignment() && header_->HasColumns()) ? ComputeRightToLeftOffset(true) : 0;
      const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
      RECT client = ClientRect();
      // Fixed columns stay put while the rest scrolls, so they take a pass of their own. With
      // fixed 80, client width 300, scroll offset 50 and no shift, the first pass renders tree x 0
      // to 80 at 0 and the second renders 130 to 350 at 80.
      if (fixed > 0) {
        RECT window{-shift, -OffsetY, std::min<int>(fixed, client.right) - shift, client.bottom - OffsetY};
        PaintTree(canvas, window, {0, 0}, ScreenPaintOptions);
        if (client.right > fixed) {
          RECT rest{fixed + EffectiveOffsetX() - shift, -OffsetY, client.right + EffectiveOffsetX() - shift,
                    client.bottom - OffsetY};
          PaintTree(canvas, rest, {fixed, 0}, ScreenPaintOptions);
        }
      } else {
        // Without fixed columns just the invalid area is rendered: client x 10 to 60 with a scroll
        // offset of 50 is tree x 60 to 110, drawn at 10.
        RECT window{area.left + EffectiveOffsetX() - shift, area.top - OffsetY, area.right + EffectiveOffsetX() - shift,
                    area.bottom - OffsetY};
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
      // The default handling goes first and takes off the window's own border and scroll bars; the
      // ring and then the header band come out of what is left.
      LRESULT r = TWinControl::WndProc(msg, wp, lp);
      // With a nonzero wp, lp points to NCCALCSIZE_PARAMS, whose first rectangle is the one to
      // adjust; otherwise lp is the rectangle itself.
      RECT* rc = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      const RECT inset = BevelAndBorderInsets();
      // A window smaller than its ring keeps an empty client, never an
      // inverted one.
      rc->left = std::min<LONG>(rc->left + inset.left, rc->right);
      // Clamped against the left edge already moved: for 0 to 3 with insets of 2, left becomes 2
      // and right max(1, 2) = 2, an empty width.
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
        // headerRect_ is in window coordinates, so the screen point is made relative to the
        // window's corner. The signed macros keep points on monitors left of or above the primary
        // one correct.
        POINT p{GET_X_LPARAM(lp) - w.left, GET_Y_LPARAM(lp) - w.top};
        // HTBORDER makes the mouse over the band arrive as non-client messages, without offering
        // to size the window.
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
        // A wp of 1 stands for the whole frame and is not a region handle, so it must not be
        // combined. Both regions are in screen coordinates.
        if (update && update != reinterpret_cast<HRGN>(1)) ::CombineRgn(inner.Get(), inner.Get(), update, RGN_AND);
        r = ::DefWindowProcW(Handle(), msg, reinterpret_cast<WPARAM>(inner.Get()), lp);
      } else {
        r = TWinControl::WndProc(msg, wp, lp);
      }
      const bool band = header_->Options() & hoVisible;
      if (band || bevelKind_ != bkNone || borderWidth_ > 0) {
        HDC dc = ::GetWindowDC(Handle());
        if (dc) {
          // Each step is guarded on its own, so ReleaseDC below is still reached when painting
          // fails. The negative offset scrolls the captions along with the rows.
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
      if ((header_->Options() & hoVisible) && wp)
        DrawHeader(reinterpret_cast<HDC>(wp), headerRect_, -EffectiveOffsetX());
      if ((lp & PRF_NONCLIENT) && wp) fw::Guarded([&] { PaintBevelAndBorder(reinterpret_cast<HDC>(wp)); });
      // The band and ring are drawn here, then the default handling takes over and asks for the
      // client through WM_PRINTCLIENT.
      break;
    }
    case WM_SETFONT: {
      LRESULT r = TWinControl::WndProc(msg, wp, lp);
      WindowFontChanged();
      return r;
    }
    // Guarded because an exception must not travel through the system's message dispatch.
    case WM_COPY: fw::Guarded([&] { CopySelectionToClipboard(); }); return 0;
    case WM_CUT: fw::Guarded([&] { CutSelectionToClipboard(); }); return 0;
    case WM_PASTE: fw::Guarded([&] { PasteClipboard(); }); return 0;
    case WM_DESTROY:
      // The handle is still valid at this point, which revoking the drop target needs. The flag
      // goes up first so that nothing done during teardown repaints the header or starts a timer.
      destroyingWindow_ = true;
      SetTimerHost(nullptr);
      RegisterDropTarget(false);
      break;
    case 0xB7D0: return 1;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

}  // namespace treeview
