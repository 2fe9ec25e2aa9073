#pragma once
// The tree-list control: the node model (TBaseTreeList) given a window. It
// paints rows into an offscreen row bitmap (lines, buttons, check images,
// images, selection, grid lines, cell content), keeps its header band in the
// non-client area, and runs the model's delayed notifications on window
// timers. Scroll bars, wheel, keyboard, mouse and the header's mouse are
// the input half (tree_list_input.cpp and the files it names).
#include <windows.h>
#include <objidl.h>
#include <commctrl.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/com_object.h"
#include "framework/controls.h"
#include "framework/graphic.h"
#include "framework/image_list.h"
#include "framework/menus.h"
#include "framework/std_controls.h"
#include "treeview/core/base_tree_list.h"
#include "treeview/core/drop_logic.h"
#include "treeview/core/format_registry.h"
#include "treeview/core/header_model.h"
#include "treeview/core/hint_geometry.h"
#include "treeview/core/hit_test.h"
#include "treeview/core/incremental_search.h"
#include "treeview/core/paint_logic.h"
#include "treeview/core/scroll_math.h"
#include "treeview/core/tree_colors.h"
#include "treeview/core/tree_options.h"
#include "treeview/win/glyph_memo.h"
#include "treeview/win/tree_list_events.h"

namespace treeview {

class TTreeListControl;
class TTLDragManager;
class TTLDragImage;

// One image slot of a cell.
struct TCellImageInfo {
  int Index = -1;
  int X = 0, Y = 0;
  bool Ghosted = false;
  HIMAGELIST ImageList = nullptr;
};

// What one pass hands every per-cell step. Rectangles are row-bitmap
// coordinates: x absolute, y from 0 to the node height.
struct TCellPaintInfo {
  TCanvas* Canvas = nullptr;
  TTreePaintOptions Options = 0;
  PTreeNode Node = nullptr;
  TColumnIndex Column = ColumnNone;
  TColumnPosition Position = 0;
  RECT CellRect{};
  RECT ContentRect{};
  int NodeWidth = 0;
  TTLAlignment Alignment = taLeftJustify;
  TTLBiDiMode BidiMode = bdLeftToRight;
  POINT BrushOrigin{};
  TCellImageInfo ImageInfo[4];
};

enum TTLBorderStyle : uint8_t { tbsNone, tbsSingle };

// What the tree hands its hint window (tree_list_hint.cpp): the node and
// column the hint is for, a draw tree's hint size, a fixed text (the tree's
// or a column's hint) and the cursor rectangle of the request.
struct TTLHintData {
  TTreeListControl* Owner = nullptr;
  PTreeNode HintNode = nullptr;
  TColumnIndex HintColumn = ColumnNone;
  RECT DrawRect{};
  std::wstring FixedText;
  std::wstring ShownText;
  TTLBiDiMode TextBidiMode = bdLeftToRight;
  TTLAlignment TextAlignment = taLeftJustify;
  TTLTooltipLineBreakStyle BreakStyle = hlbDefault;
  RECT LastHintRect{};
};

// The bevel ring drawn inside the window's own border. Edge bits are the
// ones DrawEdge takes.
enum TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };
enum TBevelEdge : uint8_t { beLeft = BF_LEFT, beTop = BF_TOP, beRight = BF_RIGHT, beBottom = BF_BOTTOM };
using TBevelEdges = uint8_t;
constexpr TBevelEdges AllBevelEdges = beLeft | beTop | beRight | beBottom;

// What ApplyScrollOffset does besides moving the offsets.
enum TScrollUpdateFlag : unsigned {
  sufRepaintHeader = 1,
  sufRepaintScrollBars = 2,
  sufScrollClient = 4,
  sufUpdateScrollBars = 8,
  sufAll = 15,
};
enum TTLDragMode : uint8_t { dmManual, dmAutomatic };

struct TTreeListCreateArgs : TControlArgs {
  TTLBorderStyle borderStyle = tbsSingle;
  TScrollStyle scrollBars = ssBoth;
};

class TTreeListControl : public TBaseTreeList, public TWinControl {
 public:
  ~TTreeListControl() override;

  // ---- Appearance ----
  TTLColors Colors;
  TScrollBarOptions ScrollBarOptions;
  uint32_t AnimationOptions = 0;
  // Milliseconds a toggle slide takes (0: no slide).
  uint32_t AnimationDuration = 200;
  TTLHeader& Header() { return *header_; }
  const TTLHeader& Header() const { return *header_; }
  // What toAutoSort sorts by as an update ends or children come: the
  // header's sort column and direction.
  TColumnIndex HeaderSortColumn() const override { return header_ ? header_->SortColumn() : ColumnNone; }
  TSortDirection HeaderSortDirection() const override { return header_ ? header_->SortDirection() : sdAscending; }
  // The lists of the program's windows: columns of fixed captions and
  // widths, added in order, under a header band shown `headerHeight` high.
  struct TColumnSpec {
    std::wstring text;
    int width;
  };
  void ShowColumns(std::initializer_list<TColumnSpec> columns, int headerHeight = 20);
  int Indent() const { return indent_; }
  void SetIndent(int Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  int TextMargin() const { return textMargin_; }
  void SetTextMargin(int Value);
  TTLNodeAlignment NodeAlignment = naProportional;
  TTLLineMode LineMode = lmNormal;
  TTLLineStyle LineStyle() const { return lineStyle_; }
  void SetLineStyle(TTLLineStyle Value);
  TTLButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TTLButtonStyle Value);
  TTLButtonFillMode ButtonFillMode() const { return buttonFillMode_; }
  void SetButtonFillMode(TTLButtonFillMode Value);
  TCheckImageKind CheckImageKind() const { return checkImageKind_; }
  void SetCheckImageKind(TCheckImageKind Value);
  TTLDrawSelectionMode DrawSelectionMode = smDottedRectangle;
  uint32_t SelectionCurveRadius = 0;
  uint8_t SelectionBlendFactor = 128;
  TTLAlignment Alignment = taLeftJustify;
  // Bevel and border ring: each takes room from the client (non-client
  // area), the header band sits inside it.
  TBevelEdges BevelEdges() const { return bevelEdges_; }
  void SetBevelEdges(TBevelEdges Value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut Value);
  TBevelKind BevelKind() const { return bevelKind_; }
  void SetBevelKind(TBevelKind Value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int Value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int Value);
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool Value);
  // The window's own border as a (negative) inset per side.
  void GetBorderSize(SIZE& Size);
  // Draws bevel and border ring into DC (window coordinates).
  virtual void PaintBevelAndBorder(HDC DC);
  void SetPaintOptions(uint32_t Value);
  void SetMiscOptions(uint32_t Value);
  // Image lists the caller keeps alive (null: none).
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* Value);
  TImageList* StateImages() const { return stateImages_; }
  void SetStateImages(TImageList* Value);
  TImageList* CustomCheckImages() const { return customCheckImages_; }
  void SetCustomCheckImages(TImageList* Value);
  // The check image set for a kind (null for ckCustom / ckSystemDefault).
  virtual HIMAGELIST GetCheckImageList(TCheckImageKind Kind) const;
  HIMAGELIST CheckImages() const;
  // The size of the check images the rows show, {0, 0} when they show none:
  // the set in use, or the theme's 16 x 16 system boxes.
  SIZE CheckImageSize() const;
  // The room a node's check, state and normal images take in a cell, each
  // with its 2-pixel gap (0 where the cell shows none). Checks belong to
  // the main column.
  struct TNodeImageWidths {
    int Check = 0, State = 0, Normal = 0;
    int Total() const { return Check + State + Normal; }
  };
  TNodeImageWidths GetNodeImageWidths(PTreeNode Node, TColumnIndex Column, bool MainColumn);
  // The picture behind the rows (shown with toShowBackground when it holds
  // a bitmap), tiled or, with toStaticBackground, fixed in the client at
  // the background offset.
  TPicture& Background() { return background_; }
  int BackgroundOffsetX() const { return backgroundOffsetX_; }
  void SetBackgroundOffsetX(int Value);
  int BackgroundOffsetY() const { return backgroundOffsetY_; }
  void SetBackgroundOffsetY(int Value);
  // The tree's reading order; columns carry their own.
  TTLBiDiMode BiDiMode() const { return bidiMode_; }
  void SetBiDiMode(TTLBiDiMode Value);
  bool UseRightToLeftAlignment() const { return bidiMode_ == bdRightToLeft; }
  // Visual styles in use: toThemeAware on a system with themes.
  bool UsesThemes() const { return InState(tsUseThemes); }
  // The explorer look: themed, toUseExplorerTheme, Windows 6 or later.
  bool UsesExplorerTheme() const;

  // ---- View ----
  int RangeX() const;
  int RangeY() const;
  // The effective horizontal offset (>= 0).
  int EffectiveOffsetX() const;
  // How far a right-to-left tree's columns sit from the client's left edge.
  int ComputeRightToLeftOffset(bool ExcludeScrollBar);
  void SetOffsetXY(int X, int Y);
  // The header rectangle in window coordinates.
  RECT HeaderRect() const { return headerRect_; }
  RECT GetNodeDisplayRect(PTreeNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped = true);
  TColumnIndex GetColumnAtClient(int X) const;
  // How far OnBeforeCellPaint insets the cell's content (0, 0 without the
  // handler); whatever the handler draws while asked is discarded.
  virtual POINT GetCellContentMargin(PTreeNode Node, TColumnIndex Column, TCellMarginKind Kind,
                                     TCanvas* Canvas = nullptr);

  // ---- Painting ----
  // Renders Window (absolute tree coordinates) of the tree into Target at
  // TargetPoint.
  void PaintTree(TCanvas& TargetCanvas, const RECT& Window, POINT TargetPoint, TTreePaintOptions PaintOptions);
  void RepaintNode(PTreeNode Node);
  void InvalidateColumn(TColumnIndex Column) override;
  // Draws the band of the header into DC (window coordinates of the tree).
  void DrawHeader(HDC DC, const RECT& TargetRect, int HorizontalOffset);

  // ---- Nodes ----
  bool FireFocusChanging(PTreeNode OldNode, PTreeNode NewNode, TColumnIndex OldColumn, TColumnIndex NewColumn) override;
  int ViewHeight() const override { return ClientHeight(); }
  bool ColumnAllowsFocus(TColumnIndex Column) const override { return header_->ColumnAllowsFocus(Column); }
  PTreeNode HotNode() const { return hotNode_; }
  void ToggleNode(PTreeNode Node) override;

  // ---- Scrolling ----
  uint32_t BottomSpace() const { return bottomSpace_; }
  void SetBottomSpace(uint32_t Value);
  int64_t FullRangeY() const;
  POINT GetScrollOffset() const { return {OffsetX, OffsetY}; }
  void SetScrollOffset(POINT P) { ApplyScrollOffset(P.x, P.y, sufAll); }
  void SetScrollOffsetX(int X) { ApplyScrollOffset(X, OffsetY, sufAll); }
  void SetScrollOffsetY(int Y) { ApplyScrollOffset(OffsetX, Y, sufAll); }
  // Clamps and applies new offsets; False when nothing moved.
  bool ApplyScrollOffset(int64_t X, int64_t Y, unsigned Flags, const RECT* ClipRect = nullptr);
  bool ScrollIntoView(PTreeNode Node, bool Center, bool Horizontally = false) override;
  bool ScrollColumnIntoView(TColumnIndex Column, bool Center);
  TColumnIndex HotColumn() const { return hotColumn_; }
  bool HotButton() const { return hotButton_; }
  // Where the mouse is, as hot tracking found it; repaints what changed.
  void SetHot(PTreeNode Node, TColumnIndex Column, bool OnButton);
  // The drop target and the mode of the last drag-over; repaints both rows.
  PTreeNode DropTargetNode() const override { return dropTargetNode_; }
  TDropMode LastDropMode() const { return lastDropMode_; }
  void SetDropTarget(PTreeNode Node, TDropMode Mode);
  // The rubber band in absolute tree coordinates, corners in any order;
  // drawn while tsDrawSelecting holds.
  RECT SelectionBand() const { return selectionBand_; }
  void SetSelectionBand(const RECT& Band);
  // A band is pending from the press in empty space until the mouse moved
  // past the drag threshold, then drawn until the release.
  bool RubberBandActive() const { return InState(tsDrawSelPending | tsDrawSelecting); }
  // Milliseconds before scrolling starts near an edge, and between steps.
  uint32_t AutoScrollDelay = 1000;
  uint32_t AutoScrollInterval = 1;
  // The directions (asd* bits) the last mouse move asked for.
  unsigned AutoScrollDirectionSet() const { return scrollDirections_; }
  // The panning window of a middle click (null when none).
  HWND PanningWindow() const { return panningWindow_; }
  // The cursor a running panning shows (null when none runs).
  HCURSOR PanningCursor() const { return panningCursor_; }
  void ScrollNodeToTop(PTreeNode Node);
  void ScrollNodeToBottom(PTreeNode Node);
  void UpdateVerticalScrollBar(bool DoRepaint);
  void UpdateHorizontalScrollBar(bool DoRepaint);

  // ---- Input ----
  void GetHitResultAt(int X, int Y, bool Relative, TTLHitResult& Result);
  // The key handling of the tree; subclasses that add keys call it for
  // everything they do not handle. False when the key did nothing here.
  virtual bool WMKeyDown(WORD Key, TShiftState Shift);
  TTLIncrementalSearch IncrementalSearch = isNone;
  TTLSearchDirection IncrementalSearchDirection = sdForward;
  TTLSearchStart IncrementalSearchStart = ssFocusedNode;
  unsigned IncrementalSearchTimeout = 1000;
  const std::wstring& SearchText() const { return searcher_.Text(); }
  TTLDragMode DragMode = dmManual;
  // The context menu of the whole tree and of the header band (null:
  // none; the caller keeps them alive).
  TPopupMenu* PopupMenu = nullptr;
  TPopupMenu* HeaderPopupMenu = nullptr;
  // The help topic of the tree when no node names one (0: none).
  int HelpContext = 0;
  // Shows the node's menu at a client point (OnGetPopupMenu asked for the
  // node, then its parents).
  virtual void ShowNodePopup(PTreeNode Node, TColumnIndex Column, POINT Position);
  virtual bool HasPopupAt(PTreeNode Node, TColumnIndex Column, POINT Position);
  // The cursor over the hot node under toHotTrack (crDefault: the control's).
  TCursor HotCursor = crDefault;
  // ---- Columns fitted to their content (Ctrl + numeric-pad plus and minus)
  // The widest content of Column over all visible rows, or over the rows
  // in view with UseSmartColumnWidth; the column's width when the running
  // operation was cancelled.
  int GetMaxColumnWidth(TColumnIndex Column, bool UseSmartColumnWidth = false);
  // Fits the visible, resizable columns at the positions RangeStart to
  // RangeEnd (negative: to the last) to their content.
  void AutoFitColumns(bool Animated = true, TSmartAutoFitType SmartAutoFitType = smaUseColumnOption,
                      TColumnIndex RangeStart = 0, TColumnIndex RangeEnd = ColumnNone);
  // Every visible, resizable column back to its previous width.
  void RestoreColumnWidths();
  void RestorePreviousWidth(TColumnIndex Column);
  // Changes a column's width (clamped to its limits) in 32 steps that
  // slide what lies right of it, unless the header or the column turn the
  // animation off; the width itself is set at the end.
  void ResizeAnimated(TColumnIndex Column, int NewWidth);
  // Without columns, the horizontal range: the widest of the rows in view
  // (indentation, images, text).
  int GetWidestRowExtent();

  // Copies the settings of another tree (not its nodes, only their number);
  // a read-only tree, or another class of source, raises EConvertError.
  void Assign(const TPersistent& Source) override;

  // ---- Hints (tree_list_hint.cpp) ----
  TTLHintMode HintMode = hmDefault;
  THintAnimationType HintAnimation = hatSystemDefault;
  // hatSystemDefault resolved by the system's tooltip settings.
  THintAnimationType GetEffectiveHintAnimation() const;
  virtual void GetNodeHintText(PTreeNode Node, TColumnIndex Column, std::wstring& Text,
                               TTLTooltipLineBreakStyle& LineBreakStyle);
  virtual void GetNodeTooltipText(PTreeNode Node, TColumnIndex Column, std::wstring& Text,
                                  TTLTooltipLineBreakStyle& LineBreakStyle);
  // The font a cell's tooltip shows in (a string tree applies OnPaintText).
  virtual void PrepareHintFont(TCanvas& Canvas, PTreeNode Node, TColumnIndex Column);
  // A draw tree sizes (False: no hint) and paints its node hints itself.
  virtual bool MeasureNodeHint(PTreeNode, TColumnIndex, RECT&) { return true; }
  virtual bool PaintNodeHint(TCanvas&, PTreeNode, const RECT&, TColumnIndex) { return false; }
  // The rectangle of a cell's text in client coordinates, unclipped.
  RECT GetCellTextRect(PTreeNode Node, TColumnIndex Column);
  const TTLHintData& HintData() const { return hintData_; }

  // ---- Accessibility (accessibility_factory.cpp) ----
  // The accessible object of the tree and of its focused node, once a
  // provider made them (IAccessible; empty without providers).
  fw::ComPtr<IUnknown>& AccessibleObject() { return accessible_; }
  fw::ComPtr<IUnknown>& AccessibleItem() { return accessibleItem_; }
  // Words for the image of a cell (OnGetImageText; empty without a handler),
  // for an accessibility provider to read out.
  std::wstring GetImageText(PTreeNode Node, TTLImageKind Kind, TColumnIndex Column);
  std::function<void(TTreeListControl& sender, TGetImageTextEvent& event)> OnGetImageText;
  bool HintShow(THintInfo& Info) override;
  void HintShowPause(const THintInfo& Info, unsigned& Pause) override;
  void CancelHint() override;

  // ---- Events (tree_list_events.h) ----
  std::function<void(TTreeListControl& sender, TBeforePaintEvent& event)> OnBeforePaint;
  std::function<void(TTreeListControl& sender, TAfterPaintEvent& event)> OnAfterPaint;
  std::function<void(TTreeListControl& sender, TBeforeItemPaintEvent& event)> OnBeforeItemPaint;
  std::function<void(TTreeListControl& sender, TAfterItemPaintEvent& event)> OnAfterItemPaint;
  std::function<void(TTreeListControl& sender, TBeforeItemEraseEvent& event)> OnBeforeItemErase;
  std::function<void(TTreeListControl& sender, TAfterItemEraseEvent& event)> OnAfterItemErase;
  std::function<void(TTreeListControl& sender, TBeforeCellPaintEvent& event)> OnBeforeCellPaint;
  std::function<void(TTreeListControl& sender, TAfterCellPaintEvent& event)> OnAfterCellPaint;
  std::function<void(TTreeListControl& sender, TPaintBackgroundEvent& event)> OnPaintBackground;
  std::function<void(TTreeListControl& sender, TGetImageIndexEvent& event)> OnGetImageIndex;
  // Asked before OnGetImageIndex, which it replaces; it may name another
  // image list for the cell.
  std::function<void(TTreeListControl& sender, TGetImageIndexExEvent& event)> OnGetImageIndexEx;
  std::function<void(TTreeListControl& sender, TGetCellIsEmptyEvent& event)> OnGetCellIsEmpty;
  std::function<void(TTreeListControl& sender, TGetLineStyleEvent& event)> OnGetLineStyle;
  std::function<void(TTreeListControl& sender, TScrollEvent& event)> OnScroll;
  std::function<void(TTreeListControl& sender, TShowScrollbarEvent& event)> OnShowScrollbar;
  std::function<void(TTreeListControl& sender, TIncrementalSearchEvent& event)> OnIncrementalSearch;
  std::function<void(TTreeListControl& sender, TKeyActionEvent& event)> OnKeyAction;
  std::function<void(TTreeListControl& sender, THotChangeEvent& event)> OnHotChange;
  std::function<void(TTreeListControl& sender, TNodeHeightTrackingEvent& event)> OnNodeHeightTracking;
  std::function<void(TTreeListControl& sender, TNodeHeightDblClickResizeEvent& event)> OnNodeHeightDblClickResize;
  std::function<void(TTreeListControl& sender, TGetCursorEvent& event)> OnGetCursor;
  // The cursor over the header band: the sizing cursors on its bottom edge
  // and on column splitters, crDefault elsewhere (then the band's own).
  std::function<void(TTLHeader& sender, TGetHeaderCursorEvent& event)> OnGetHeaderCursor;
  std::function<void(TTreeListControl& sender, TGetPopupMenuEvent& event)> OnGetPopupMenu;
  std::function<void(TTreeListControl& sender, TGetHelpContextEvent& event)> OnGetHelpContext;
  std::function<void(TTreeListControl& sender, TColumnClickEvent& event)> OnColumnClick;
  std::function<void(TTreeListControl& sender, TColumnDblClickEvent& event)> OnColumnDblClick;
  std::function<void(TTreeListControl& sender, TFocusChangingEvent& event)> OnFocusChanging;
  std::function<void(TTLHeader& sender, THeaderClickEvent& event)> OnHeaderClick;
  std::function<void(TTLHeader& sender, THeaderDblClickEvent& event)> OnHeaderDblClick;
  // The raw mouse on the header band; they fire with or without columns.
  std::function<void(TTLHeader& sender, THeaderMouseDownEvent& event)> OnHeaderMouseDown;
  std::function<void(TTLHeader& sender, THeaderMouseMoveEvent& event)> OnHeaderMouseMove;
  std::function<void(TTLHeader& sender, THeaderMouseUpEvent& event)> OnHeaderMouseUp;
  // A click on a caption's image; OnHeaderClick fires instead when unset.
  std::function<void(TTLHeader& sender, THeaderImageClickEvent& event)> OnHeaderImageClick;
  // A column's caption check box changed its state.
  std::function<void(TTLHeader& sender, TColumnIndex column)> OnHeaderCheckStateChanged;
  std::function<void(TTLHeader& sender, THeaderDraggingEvent& event)> OnHeaderDragging;
  std::function<void(TTLHeader& sender, THeaderDraggedEvent& event)> OnHeaderDragged;
  std::function<void(TTLHeader& sender, THeaderDraggedOutEvent& event)> OnHeaderDraggedOut;
  std::function<void(TTLHeader& sender, TCanSplitterResizeColumnEvent& event)> OnCanSplitterResizeColumn;
  std::function<void(TTLHeader& sender, TBeforeColumnWidthTrackingEvent& event)> OnBeforeColumnWidthTracking;
  std::function<void(TTLHeader& sender, TColumnWidthTrackingEvent& event)> OnColumnWidthTracking;
  std::function<void(TTLHeader& sender, TColumnIndex column)> OnAfterColumnWidthTracking;
  std::function<void(TTLHeader& sender, TColumnWidthDblClickResizeEvent& event)> OnColumnWidthDblClickResize;
  std::function<void(TTLHeader& sender, TColumnIndex column)> OnColumnResize;
  std::function<void(TTLHeader& sender, THeaderDrawEvent& event)> OnHeaderDraw;
  std::function<void(TTLHeader& sender, THeaderDrawQueryElementsEvent& event)> OnHeaderDrawQueryElements;
  std::function<void(TTLHeader& sender, TAdvancedHeaderDrawEvent& event)> OnAdvancedHeaderDraw;
  std::function<void(TTLHeader& sender, TBeforeHeaderHeightTrackingEvent& event)> OnBeforeHeaderHeightTracking;
  std::function<void(TTLHeader& sender, THeaderHeightTrackingEvent& event)> OnHeaderHeightTracking;
  std::function<void(TTLHeader& sender)> OnAfterHeaderHeightTracking;
  std::function<void(TTLHeader& sender, THeaderHeightDblClickResizeEvent& event)> OnHeaderHeightDblClickResize;
  std::function<void(TTLHeader& sender, TBeforeAutoFitColumnsEvent& event)> OnBeforeAutoFitColumns;
  std::function<void(TTLHeader& sender, TBeforeAutoFitColumnEvent& event)> OnBeforeAutoFitColumn;
  std::function<void(TTLHeader& sender, TColumnIndex column)> OnAfterAutoFitColumn;
  std::function<void(TTLHeader& sender)> OnAfterAutoFitColumns;
  std::function<void(TTLHeader& sender, TBeforeGetMaxColumnWidthEvent& event)> OnBeforeGetMaxColumnWidth;
  std::function<void(TTLHeader& sender, TAfterGetMaxColumnWidthEvent& event)> OnAfterGetMaxColumnWidth;
  std::function<void(TTreeListControl& sender, TDragAllowedEvent& event)> OnDragAllowed;

  // ---- Drag and drop (tree_list_drag.cpp) ----
  // What others may do with nodes dragged out (an empty set: anything).
  TDragOperations DragOperations = DefaultDragOperations;
  TTLDragImageKind DragImageKind = diComplete;
  int DragWidth = 200, DragHeight = 350;
  // Milliseconds a drag hovers over a closed parent before it opens.
  uint32_t AutoExpandDelay = 1000;
  std::function<void(TTreeListControl& sender, TDragOverEvent& event)> OnDragOver;
  std::function<void(TTreeListControl& sender, TDragDropEvent& event)> OnDragDrop;
  std::function<void(TTreeListControl& sender)> OnStartDrag;
  std::function<void(TTreeListControl& sender, TEndDragEvent& event)> OnEndDrag;
  std::function<void(TTreeListControl& sender, TCreateDataObjectEvent& event)> OnCreateDataObject;
  std::function<void(TTreeListControl& sender, TCreateDragManagerEvent& event)> OnCreateDragManager;
  // Arms a drag from the last press (Immediate: starts it now); Threshold
  // pixels of movement start it (negative: the system's distance).
  void BeginNodeDrag(bool Immediate, int Threshold = -1);
  bool IsDragging() const { return InState(tsOLEDragging | tsOLEDragPending); }
  // The tree's drag source and drop target, made on first use.
  TTLDragManager& GetDragManager();
  // The picture of the dragged rows (null while none shows).
  TTLDragImage* DragImage() const { return dragImage_.get(); }
  // The nodes of the running drag, in tree order, without descendants.
  const TNodeArray& DragSelection() const { return dragSelection_; }
  virtual uint32_t ProposeDropEffect(TTreeListControl* Source, TShiftState Shift, POINT Pt, uint32_t AllowedEffects);
  // The standard insertion of a drop: moves nodes between trees of this
  // process (Effect then becomes none, so the source deletes nothing),
  // copies them otherwise. False for amNoWhere or when nothing was taken.
  bool ProcessDrop(IDataObject* DataObject, PTreeNode TargetNode, uint32_t& Effect, TTLNodeAttachMode AttachMode);
  // The drag manager's calls; points in screen coordinates.
  virtual HRESULT OLEDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect);
  virtual HRESULT OLEDragOver(TTreeListControl* Source, DWORD KeyState, TDragState State, POINT Pt, DWORD& Effect);
  virtual void OLEDragLeave();
  virtual HRESULT OLEDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect);
  virtual void DragDone();
  virtual void ExpandDropTarget();
  virtual bool CanShowDragImage() const { return DragImageKind != diNoImage; }
  // The drag manager is going.
  void DragManagerGone(TTLDragManager* Manager);

  // The one way to make a tree: the creation options go to the
  // constructor, and the parent, bounds and alignment follow once the whole
  // object exists, so that its window is made by its own class.
  using CreateArgs = TTreeListCreateArgs;
  static TTreeListControl* Create(const CreateArgs& args) { return Finish(new TTreeListControl(args), args); }
  // Border and scroll bars are styles of the window, given at creation.
  TTLBorderStyle BorderStyle() const { return borderStyle_; }
  TScrollStyle ScrollBars() const { return scrollBars_; }

  // ---- Clipboard (tree_list_clipboard.cpp) ----
  // The formats this tree offers, by registered name (none until set).
  TClipboardFormats& ClipboardFormats();
  void SetClipboardFormats(const std::vector<std::wstring>& Names) { ClipboardFormats().Assign(Names); }
  TTLNodeAttachMode DefaultPasteMode = amAddChildLast;
  std::function<void(TTreeListControl& sender, TGetUserClipboardFormatsEvent& event)> OnGetUserClipboardFormats;
  std::function<void(TTreeListControl& sender, TNodeCopyingEvent& event)> OnNodeCopying;
  std::function<void(TTreeListControl& sender, TRenderOLEDataEvent& event)> OnRenderOLEData;
  virtual std::vector<TFormatSpec> GetNativeFormats();
  // Fills Medium for one format: the tree data here (any other format goes
  // to OnRenderOLEData), text in the string tree.
  virtual HRESULT RenderData(const FORMATETC& Format, STGMEDIUM& Medium, bool ForClipboard);
  virtual void CopySelectionToClipboard();
  virtual void CutSelectionToClipboard();
  virtual bool PasteClipboard();
  // The live tree of this process a data object came from, or null.
  TTreeListControl* TreeFromDataObject(IDataObject* Data);
  bool InsertFromDataObject(TTreeListControl* Source, IDataObject* Data, PTreeNode Target, TTLNodeAttachMode Mode,
                            bool OptimizedMove);
  void MarkSelectionForClipboard();
  void ClearCutCopyMarks();
  void CompleteCut();
  // The clipboard's data object of this tree was released.
  void ClipboardObjectGone(class TTLDataObject* Object);

  const wchar_t* ClassName() const override { return L"TTreeListControl"; }
  using TWinControl::Handle;
  using TWinControl::Invalidate;

 protected:
  explicit TTreeListControl(const CreateArgs& args);
  virtual TTreeClass ClipboardTreeClass() const { return TTreeClass::Base; }
  // Renders what the clipboard holds of this tree while it still can, then
  // cuts the data object loose (the most derived destructor calls it).
  void ReleaseClipboard();
  template <class Tree>
  static Tree* Finish(Tree* tree, const CreateArgs& args) {
    tree->ApplyArgs(args);
    return tree;
  }

  // Whether the control has the focus, as a painting pass found it at its
  // start: asking the window system is a round trip to its server, too
  // dear for every cell. Outside a pass it asks.
  bool PaintFocused() const { return InState(tsPainting) ? paintFocused_ : Focused(); }

  // ---- In-place editing (tree_list_editing.cpp) ----
  void UpdateEditorBounds() override;
  bool InputEnabled() const override { return Enabled(); }
  int EditColumnCount() const override;

  // ---- Model hooks ----
  void InvalidateNode(PTreeNode Node) override;
  void InvalidateToBottom(PTreeNode Node) override;
  void InvalidateAll() override;
  void forgetNode(PTreeNode Node) override;
  void DoStateChange(TTreeListStates Enter, TTreeListStates Leave = 0) override;
  void UpdateScrollBars(bool DoRepaint) override;
  void AnimateToggle(PTreeNode Node, int64_t Delta) override;
  TColumnIndex ColumnForFocusedNode(TColumnIndex Current) const override;
  TColumnIndex ColumnForSelectedNode(TColumnIndex Current) const override;
  void AccessibleStateChanged() override;
  void AccessibleFocusChanged() override;
  void NotifyAccessible(DWORD Event);

  // ---- Window ----
  void FillCreateParams(CreateParams& params) override;
  void CreateHandle() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void HandleDestroyed() override;
  void Resized() override;
  void FontChanged() override;
  void KeyDown(TKeyEvent& e) override;
  void KeyUp(TKeyEvent& e) override;

  // ---- Input steps descendants may replace ----
  // 0 when Node matches the incremental search text (OnIncrementalSearch,
  // when assigned, decides instead).
  virtual int CompareSearchText(PTreeNode, const std::wstring&) { return 0; }
  // The text the system tree-view's item query reports for a node.
  virtual std::wstring ItemQueryText(PTreeNode) { return {}; }

  // ---- Painting steps descendants may replace ----
  virtual void PaintCellContent(TCellPaintInfo&) {}
  virtual int FireGetNodeWidth(TCanvas*, PTreeNode, TColumnIndex) { return 0; }
  virtual TColumnIndex GetNextPaintColumn(TCellPaintInfo& PaintInfo);
  virtual bool IsCellEmpty(PTreeNode Node, TColumnIndex Column);
  virtual void MainColumnChanged();
  virtual void WindowFontChanged() {}
  void QueryCellImage(TCellPaintInfo& PaintInfo, TTLImageKind Kind, TCellImageSlot Slot, TImageList* Default);
  // Painters descendants may replace.
  virtual void PaintDropMark(TCanvas& Canvas, PTreeNode Node, const RECT& R);
  virtual void DrawSelectionRectangle(TCanvas& Canvas, int WindowLeft, const RECT& SelectionRect,
                                      const RECT& TargetRect);
  // The background picture over R of a canvas whose pixels sit at R +
  // Offset in client coordinates.
  virtual void PaintStaticBackground(TCanvas& Canvas, const RECT& R, POINT Offset);
  virtual void PaintTiledBackground(TCanvas& Canvas, const RECT& R, POINT Offset);
  bool ShowsBackground() const;
  int GetCheckImageIndex(PTreeNode Node) const;
  void HookCanvasFontChange(TCanvas& Canvas);
  void UnhookCanvasFontChange(TCanvas& Canvas);
  bool FontChangedFlag = false;
  // The tree's font colours resolved for the row bitmap.
  TColor FontColor() { return Font().Color(); }

 private:
  class HeaderBridge;
  class TimerBridge;
  class KeyView;
  friend class HeaderBridge;
  friend class TimerBridge;
  friend class KeyView;
  // ---- Input (tree_list_input.cpp; rows: tree_list_mouse.cpp, keys: tree_list_keys.cpp,
  // scrolling: tree_list_scroll.cpp, header band: tree_list_header_input.cpp) ----
  // True when the message was the input half's, with its result.
  bool InputMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  bool ButtonDownMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool ButtonUpMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool DoubleClickMessage(UINT msg, WPARAM wp, LPARAM lp);
  void ProcessMouseDown(TMouseButton Button, WPARAM Keys, int X, int Y);
  void ProcessMouseUp(TMouseButton Button, WPARAM Keys, int X, int Y);
  void ProcessMouseDblClick(TMouseButton Button, WPARAM Keys, int X, int Y);
  void TrackHotNode(int X, int Y);
  void ClearHotNode();
  void FireHotChange(PTreeNode OldNode, PTreeNode NewNode);
  // The raw header mouse, in header coordinates.
  void FireHeaderMouseDown(TMouseButton Button, int X, int Y);
  void FireHeaderMouseUp(TMouseButton Button, int X, int Y);
  void HandleMouseMove(WPARAM Keys, int X, int Y);
  // ---- Rubber band, automatic scrolling and panning (tree_list_band.cpp) ----
  void StartBand(int X, int Y, TShiftState Shift);
  void EndBand();
  bool UpdateBand(int X, int Y);
  bool BandSelect();
  void InvalidateBandArea(const RECT& A, const RECT& B);
  bool CanAutoScroll() const;
  TAutoScrollView AutoScrollView() const;
  unsigned GetAutoScrollDirections(int X, int Y);
  void ArmAutoScroll(int X, int Y);
  void AutoScrollTimer();
  void TimerScroll();
  void StopAutoScroll();
  bool Panning() const { return InState(tsWheelPanning | tsWheelScrolling); }
  void StartWheelPanning(POINT Position);
  void StopWheelPanning();
  void UpdatePanningCursor(int X, int Y);
  static LRESULT CALLBACK PanningWindowProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp);
  // Node heights dragged at a fixed column's row edge.
  bool NodeHeightEdgeAt(const TTLHitResult& Hit, PTreeNode& Node);
  bool SetTreeCursor();
  void ToggleHeaderCheckState(TColumnIndex Column);
  void HeaderHoverTimer();
  void ToggleWithChildrenAbove(PTreeNode Node);
  TPopupMenu* NodePopupMenu(PTreeNode Node, TColumnIndex Column, POINT Position);
  void PopupAt(TPopupMenu& Menu, POINT Screen);
  void ShowHelp();
  void WMVScroll(int Code);
  void WMHScroll(int Code);
  void MouseWheel(int Delta, WPARAM Keys);
  void SearchIncrementally(wchar_t C);
  void StopInputTimers();
  LRESULT TreeViewMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool IsLiveNode(PTreeNode Node) const;
  void ShowBar(int Bar, bool Show);
  // Whether each bar (horizontal, vertical) was last shown, for reporting
  // only real changes (an emptied range hides a bar before ShowBar runs).
  bool barShown_[2] = {false, false};
  bool FireDragAllowed(PTreeNode Node, TColumnIndex Column);
  void FireAfterHeaderHeightTracking();
  // The bottom edge of the header band, where its height is dragged.
  bool InHeightSplitterArea(POINT Client) const;
  // Header mouse: true when the header took the message.
  bool HeaderMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  bool HeaderPressAt(POINT Client, POINT Screen, bool NonClient);
  bool HeaderMoveTo(POINT Client, POINT Screen);
  bool HeaderReleaseAt(POINT Client, POINT Screen, bool NonClient);
  bool HeaderDblClickAt(POINT Client, bool NonClient);
  bool InHeader(POINT Client) const;
  bool IsOnColumnSplitter(POINT Client);
  void ProcessHeaderClick(POINT Client, TMouseButton Button, bool Force, bool DoubleClick);
  POINT ClientOfScreen(POINT Screen) const;
  void InvalidateHeaderBand(TColumnIndex Column, bool ExpandToBorder);
  // ---- The header band's paint (tree_list_header_paint.cpp) ----
  struct HeaderPass;
  void DrawHeaderBackdrop(HeaderPass& Pass);
  void DrawHeaderCell(HeaderPass& Pass, TColumnIndex Index, const RECT& Cell, bool LastVisible);
  void DrawHeaderCellFace(HeaderPass& Pass, THeaderPaintInfo& Info, THeaderPaintElements Req);
  void DrawHeaderCellContent(HeaderPass& Pass, THeaderPaintInfo& Info, THeaderPaintElements Req);
  // ---- The paint pass (tree_list_paint.cpp) ----
  struct PaintPass;
  void PaintRows(TCanvas& Target, const RECT& Window, POINT TargetPoint, TTreePaintOptions Options);
  PaintPass BeginPaintPass(const RECT& Window, POINT TargetPoint, TTreePaintOptions Options);
  bool PaintRow(PaintPass& Pass, PTreeNode Node, int Height, POINT BrushOrigin, const RECT& TargetRect);
  bool PaintRowCells(PaintPass& Pass, TCellPaintInfo& Info);
  bool PrepareCell(PaintPass& Pass, TCellPaintInfo& Info);
  bool PaintCell(PaintPass& Pass, TCellPaintInfo& Info, bool IsMain);
  void PlaceCellImages(PaintPass& Pass, TCellPaintInfo& Info, bool IsMain);
  void DrawCellGridLines(PaintPass& Pass, TCellPaintInfo& Info, bool IsMain);
  bool RowGone(PaintPass& Pass);
  bool IsEditedCell(const PaintPass& Pass, TColumnIndex Column) const;
  void PaintBelow(TCanvas& Target, const RECT& Window, POINT TargetPoint, int Top, int MaxBottom,
                  TTreePaintOptions Options, TColumnIndex FirstColumn);
  // ---- One cell's parts (tree_list_cells.cpp) ----
  // Offset turns the row's pixels into target (client) coordinates.
  void EraseRow(TCanvas& Canvas, TCellPaintInfo& Info, const RECT& R, POINT Offset, TTreePaintOptions Options);
  void PaintCellSelection(TCellPaintInfo& Info, int WindowLeft, int MaxWidth);
  void DrawTreeLines(TCellPaintInfo& Info, int VAlign, int Levels, const TLineImage& Image);
  void DrawLineSegment(TCellPaintInfo& Info, int X, bool Reverse, TTLLineType Type, int VAlign, int Height);
  void DrawHorzDottedLine(TCellPaintInfo& Info, int Left, int Right, int Y);
  void DrawVertDottedLine(TCellPaintInfo& Info, int Top, int Bottom, int X);
  void DrawNodeButton(TCellPaintInfo& Info, int ButtonX, int ButtonY);
  void DrawCheckImage(TCellPaintInfo& Info);
  void DrawNodeImage(TCellPaintInfo& Info, TCellImageSlot Slot, bool DoOverlay);
  void ComputeVerticalAlignment(PTreeNode Node, bool ShowImages, bool ShowState, int& VAlign, int& ButtonY);
  void PrepareButtonAndLineBitmaps(bool NeedButtons, bool NeedLines);
  void UpdateHeaderRect();
  // Room bevel and border width take on each side (left, top, right, bottom).
  RECT BevelAndBorderInsets() const;
  void BevelChanged();
  // Themes: decided at creation, on WM_THEMECHANGED and when toThemeAware
  // or toUseExplorerTheme change.
  void UpdateThemeState();
  void PaintThemedBorder(HRGN UpdateRegion);
  void ColumnResized(TColumnIndex Column);
  bool UseColumns() const { return header_->HasColumns(); }
  void RepaintAll();
  void CheckedFocusStates();

  std::unique_ptr<HeaderBridge> headerBridge_;
  std::unique_ptr<TimerBridge> timerBridge_;
  std::unique_ptr<TTLHeader> header_;
  int indent_ = 18;
  int margin_ = 4;
  int textMargin_ = 4;
  TTLLineStyle lineStyle_ = lsDotted;
  TTLButtonStyle buttonStyle_ = bsRectangle;
  TTLButtonFillMode buttonFillMode_ = fmTreeColor;
  TCheckImageKind checkImageKind_ = ckLightCheck;
  TTLBorderStyle borderStyle_ = tbsSingle;
  TScrollStyle scrollBars_ = ssBoth;
  TBevelEdges bevelEdges_ = AllBevelEdges;
  TBevelCut bevelInner_ = TBevelCut::bvRaised;
  TBevelCut bevelOuter_ = TBevelCut::bvLowered;
  TBevelKind bevelKind_ = bkNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  bool ctl3d_ = true;
  TImageList* images_ = nullptr;
  TImageList* stateImages_ = nullptr;
  TImageList* customCheckImages_ = nullptr;
  RECT headerRect_{};
  PTreeNode hotNode_ = nullptr;
  bool paintFocused_ = false;
  TColumnIndex hotColumn_ = ColumnNone;
  bool hotButton_ = false;
  RECT selectionBand_{};
  RECT previousBand_{};
  TShiftState bandShift_ = 0;
  unsigned scrollDirections_ = 0;
  uint32_t scrollTimerStart_ = 0;
  bool scrollTimerArmed_ = false;
  HWND panningWindow_ = nullptr;
  fw::BitmapHandle panningImage_;
  HCURSOR panningCursor_ = nullptr;
  PTreeNode heightNode_ = nullptr;
  TColumnIndex heightColumn_ = ColumnNone;
  POINT heightOrigin_{};
  TPicture background_;
  int backgroundOffsetX_ = 0, backgroundOffsetY_ = 0;
  TTLBiDiMode bidiMode_ = bdLeftToRight;
  bool explorerWindowTheme_ = false;
  PTreeNode dropTargetNode_ = nullptr;
  TDropMode lastDropMode_ = dmNowhere;
  fw::BitmapHandle plusBm_, minusBm_;
  int buttonWidth_ = 9, buttonHeight_ = 9;
  fw::BrushHandle lineBrush_;
  // Check boxes, buttons and images as this pass drew them (see glyph_memo.h).
  TGlyphMemo glyphMemo_;
  fw::BitmapHandle lineBits_;
  bool destroyingWindow_ = false;
  uint32_t bottomSpace_ = 0;
  TIncrementalSearcher searcher_;
  POINT lastClick_{};
  POINT dragStart_{};
  POINT sizingOrigin_{};
  bool headerPressed_ = false;
  std::function<void()> savedFontChange_;
  bool fontHooked_ = false;
  TTLHintData hintData_;
  bool HintEligible(PTreeNode Node);
  fw::ComPtr<IUnknown> accessible_, accessibleItem_;
  // WM_GETOBJECT: False when the message stays unanswered.
  bool AnswerGetObject(WPARAM wp, LPARAM lp, LRESULT& result);
  std::unique_ptr<TClipboardFormats> clipboardFormats_;
  class TTLDataObject* clipboardObject_ = nullptr;
  // ---- Drag and drop (tree_list_drag.cpp) ----
  virtual void RunOLEDrag(POINT StartPoint);
  void BuildDragImage(POINT HotSpot);
  void DragOverStep(TTreeListControl* Source, DWORD KeyState, TDragState State, POINT Client, DWORD& Effect);
  TDragScrollView DragScrollView();
  void DragScrollTimer();
  void EndDropTarget();
  // Registers the window as a drop target (with toAcceptOLEDrop) or revokes it.
  void RegisterDropTarget(bool Register);
  // The tree is going: drag manager, data object and picture let go of it.
  void ReleaseDrag();
  bool DragThresholdReached(int X, int Y) const;
  TTLDragManager* dragManager_ = nullptr;  // holds one reference
  std::unique_ptr<TTLDragImage> dragImage_;
  class TTLDataObject* dragObject_ = nullptr;  // the running drag's, referenced
  TNodeArray dragSelection_;
  int dragThreshold_ = 4;
  bool dropTargetActive_ = false;
  bool dropRegistered_ = false;
  POINT lastDragPoint_{};
};

}  // namespace treeview
