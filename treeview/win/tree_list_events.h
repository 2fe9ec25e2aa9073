#pragma once
// The events of the tree control's window and of the string tree, in the
// framework's one shape (framework/events.h): a handler gets the sender and
// one struct named after its event. Fields a handler may change are plain
// fields preset to the default; `handled` stops the default drawing or key
// handling where an event has one; a permission is the answer `allowed`,
// which starts true. Events that only report a node or a column take the
// sender and that alone. Header events are sent by the tree's header.
#include <windows.h>
#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/events.h"
#include "framework/graphics.h"
#include "treeview/core/column_fit.h"
#include "treeview/core/format_registry.h"
#include "treeview/core/header_model.h"
#include "treeview/core/tree_options.h"
#include "treeview/core/tree_types.h"

class TImageList;
class TPopupMenu;
struct IDataObject;

namespace treeview {

class TTLDragManager;

// ---- Painting

// The whole visible tree is about to be (or was) painted into the canvas.
struct TBeforePaintEvent {
  TCanvas& canvas;
};
using TAfterPaintEvent = TBeforePaintEvent;

// A row is about to be painted; handled: the owner painted it, the tree
// paints nothing of it.
struct TBeforeItemPaintEvent : fw::HandledEvent {
  TCanvas& canvas;
  PTreeNode node{};
  RECT itemRect{};
};

// A whole row was painted.
struct TAfterItemPaintEvent {
  TCanvas& canvas;
  PTreeNode node{};
  RECT itemRect{};
};

// A row's background is about to be erased: with eaColor in itemColor,
// as the tree would (eaDefault), or not at all (eaNone).
struct TBeforeItemEraseEvent {
  TCanvas& canvas;
  PTreeNode node{};
  RECT itemRect{};
  TColor itemColor{};
  TItemEraseAction eraseAction = eaDefault;
};

// A row's background was erased.
struct TAfterItemEraseEvent {
  TCanvas& canvas;
  PTreeNode node{};
  RECT itemRect{};
};

// A cell is about to be painted (cpmPaint), or the tree asks how far its
// content is inset (cpmGetContentMargin); contentRect may shrink.
struct TBeforeCellPaintEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  TTLCellPaintMode cellPaintMode{};
  RECT cellRect{};
  RECT contentRect{};
};

// A cell was painted.
struct TAfterCellPaintEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  RECT cellRect{};
};

// The area below the last row; handled: the owner painted it.
struct TPaintBackgroundEvent : fw::HandledEvent {
  TCanvas& canvas;
  RECT rect{};
};

// The image of a cell (-1: none).
struct TGetImageIndexEvent {
  PTreeNode node{};
  TTLImageKind kind{};
  TColumnIndex column{};
  bool ghosted = false;
  int imageIndex = -1;
};

// Words for a cell's image, for those who cannot see it (accessibility).
struct TGetImageTextEvent {
  PTreeNode node{};
  TTLImageKind kind{};
  TColumnIndex column{};
  std::wstring imageText;
};

// The same with an image list of the cell's own (null: the tree's).
struct TGetImageIndexExEvent {
  PTreeNode node{};
  TTLImageKind kind{};
  TColumnIndex column{};
  bool ghosted = false;
  int imageIndex = -1;
  TImageList* imageList = nullptr;
};

// Whether a cell is empty, for spanning texts over empty neighbours.
struct TGetCellIsEmptyEvent {
  PTreeNode node{};
  TColumnIndex column{};
  bool isEmpty = true;
};

// The 8 x 8 pattern of custom tree lines.
struct TGetLineStyleEvent {
  const uint16_t* bits{};
};

// ---- Scrolling

// The view moved by deltaX, deltaY pixels.
struct TScrollEvent {
  int deltaX = 0;
  int deltaY = 0;
};

// A scroll bar (0 horizontal, 1 vertical) was shown or hidden.
struct TShowScrollbarEvent {
  int bar = 0;
  bool show = false;
};

// ---- Keys and mouse

// Compares a node with the incremental search text; 0 is a match.
struct TIncrementalSearchEvent {
  PTreeNode node{};
  const std::wstring& searchText;
  int result = 0;
};

// Every key before the tree handles it; the handler may change the key and
// its shift state, and handled keeps the tree's own handling away.
struct TKeyActionEvent : fw::HandledEvent {
  WORD charCode = 0;
  TShiftState shift = 0;
};

// The node under the mouse changed (either may be nil).
struct THotChangeEvent {
  PTreeNode oldNode = nullptr;
  PTreeNode newNode = nullptr;
};

// A row edge is dragged; allowed applies the height the drag reached.
struct TNodeHeightTrackingEvent {
  PTreeNode node{};
  TColumnIndex column{};
  TShiftState shift{};
  POINT trackPoint{};
  POINT p{};
  bool allowed = true;
};

// A double click on a row edge; allowed resets the row to the default height.
struct TNodeHeightDblClickResizeEvent {
  PTreeNode node{};
  TColumnIndex column{};
  TShiftState shift{};
  POINT p{};
  bool allowed = true;
};

// The cursor over the rows (or over the header band).
struct TGetCursorEvent {
  TCursor cursor = crDefault;
};
using TGetHeaderCursorEvent = TGetCursorEvent;

// The menu of a node: asked for the node and then its parents while
// askParent stays true and no menu is given; node nil and column -1 for
// empty space; the header asks with node nil and its column.
struct TGetPopupMenuEvent {
  PTreeNode node{};
  TColumnIndex column{};
  POINT p{};
  bool askParent = true;
  TPopupMenu* popupMenu = nullptr;
};

// F1: the help topic of a node (0: ask its parent).
struct TGetHelpContextEvent {
  PTreeNode node{};
  TColumnIndex column{};
  int helpContext = 0;
};

// A click or double click in the rows, in the column of the press.
struct TColumnClickEvent {
  TColumnIndex column{};
  TShiftState shift{};
};
using TColumnDblClickEvent = TColumnClickEvent;

// Whether the focus may move from one cell to another.
struct TFocusChangingEvent {
  PTreeNode oldNode{};
  PTreeNode newNode{};
  TColumnIndex oldColumn{};
  TColumnIndex newColumn{};
  bool allowed = true;
};

// ---- Header

// A caption was clicked, double-clicked or its image clicked, in header
// coordinates (client X, client Y plus the band's height).
struct THeaderClickEvent {
  TColumnIndex column{};
  TMouseButton button{};
  TShiftState shift{};
  int x{};
  int y{};
};
using THeaderDblClickEvent = THeaderClickEvent;
using THeaderImageClickEvent = THeaderClickEvent;

// The raw mouse on the header band, in header coordinates.
struct THeaderMouseDownEvent {
  TMouseButton button{};
  TShiftState shift{};
  int x{};
  int y{};
};
using THeaderMouseUpEvent = THeaderMouseDownEvent;
struct THeaderMouseMoveEvent {
  TShiftState shift{};
  int x{};
  int y{};
};

// Before a caption drag starts.
struct THeaderDraggingEvent {
  TColumnIndex column{};
  bool allowed = true;
};

// A column was dropped at a new position.
struct THeaderDraggedEvent {
  TColumnIndex column{};
  TColumnPosition oldPosition{};
};

// A column was dragged out of the header (or dropped on itself).
struct THeaderDraggedOutEvent {
  TColumnIndex column{};
  POINT dropPosition{};
};

// Whether the splitter at p may resize the column.
struct TCanSplitterResizeColumnEvent {
  POINT p{};
  TColumnIndex column{};
  bool allowed = true;
};

// A column splitter drag starts.
struct TBeforeColumnWidthTrackingEvent {
  TColumnIndex column{};
  TShiftState shift{};
};

// A column splitter is dragged; trackPoint is the drag's origin.
struct TColumnWidthTrackingEvent {
  TColumnIndex column{};
  TShiftState shift{};
  POINT trackPoint{};
  POINT p{};
  bool allowed = true;
};

// A double click on a column splitter fits the column unless refused.
struct TColumnWidthDblClickResizeEvent {
  TColumnIndex column{};
  TShiftState shift{};
  POINT p{};
  bool allowed = true;
};

// Before the header's height is dragged from its bottom edge.
struct TBeforeHeaderHeightTrackingEvent {
  TShiftState shift{};
};

// While the height is dragged: p.y is the distance from the band's bottom
// edge, which the handler may change; allowed applies it.
struct THeaderHeightTrackingEvent {
  POINT p{};
  TShiftState shift{};
  bool allowed = true;
};

// A double click on the band's bottom edge restores its default height
// unless refused.
struct THeaderHeightDblClickResizeEvent {
  POINT p{};
  TShiftState shift{};
  bool allowed = true;
};

// ---- Columns fitted to their content

// Before a fit of several columns: the fit type may change, and allowed
// false leaves every column as it is.
struct TBeforeAutoFitColumnsEvent {
  TSmartAutoFitType smartAutoFitType = smaUseColumnOption;
  bool allowed = true;
};

// Before one column of a fit: a type set here applies to this column;
// allowed false leaves it as it is.
struct TBeforeAutoFitColumnEvent {
  TColumnIndex column{};
  TSmartAutoFitType smartAutoFitType = smaUseColumnOption;
  bool allowed = true;
};

// Before a column's widest content is measured: all rows, or (smart) the
// rows in view.
struct TBeforeGetMaxColumnWidthEvent {
  TColumnIndex column{};
  bool useSmartColumnWidth = false;
};

// The widest content found, which the handler may change.
struct TAfterGetMaxColumnWidthEvent {
  TColumnIndex column{};
  int maxWidth{};
};

// A press on a node of a tree whose drags start by hand: allowed, false
// at first, lets the press start a drag.
struct TDragAllowedEvent {
  PTreeNode node{};
  TColumnIndex column{};
  bool allowed = false;
};

// ---- Drag and drop: what a drag over the tree and a drop on it report.
class TTreeListControl;
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
// A drag enters, moves over or leaves the tree. source is the tree the
// nodes come from (null for another program); effect (DROPEFFECT bits)
// holds the proposal and takes the handler's choice; accept, false at
// first, lets the drop happen.
struct TDragOverEvent {
  TTreeListControl* source{};
  TShiftState shift{};
  TDragState state{};
  POINT pt{};  // client coordinates
  TDropMode mode{};
  uint32_t effect{};
  bool accept = false;
};
// Something was dropped: the data object, the clipboard formats it offers
// in its order, and the effect the handler may change (the source sees it).
struct TDragDropEvent {
  TTreeListControl* source{};
  IDataObject* dataObject{};
  std::vector<uint32_t> formats;
  TShiftState shift{};
  POINT pt{};
  uint32_t effect{};
  TDropMode mode{};
};
// A drag of this tree's nodes ended with effect (DROPEFFECT_NONE when it
// was cancelled or refused), the cursor at pt (client coordinates).
struct TEndDragEvent {
  POINT pt{};
  uint32_t effect{};
};
// The data object a drag carries; left null, the tree makes its own.
struct TCreateDataObjectEvent {
  IDataObject* dataObject{};  // a reference the tree takes over
};

// The tree's drag source and drop target is made: a manager made here for
// this tree (a reference the tree takes over) replaces the tree's own.
struct TCreateDragManagerEvent {
  TTLDragManager* dragManager{};
};

// A format the tree offers beyond its own tree data (added through
// OnGetUserClipboardFormats) is asked for: the handler fills the medium
// and says how it went in `result`.
struct TRenderOLEDataEvent {
  const FORMATETC& format;
  STGMEDIUM& medium;
  bool forClipboard = false;
  HRESULT result = E_FAIL;
};

// The owner-drawn header's record.
enum THeaderPaintPart : uint8_t {
  hpBackdrop = 1u << 0,
  hpDropMark = 1u << 1,
  hpImage = 1u << 2,
  hpSortMark = 1u << 3,
  hpCaption = 1u << 4,
};
using THeaderPaintElements = uint8_t;
enum TTLDropMarkMode : uint8_t { dmmNone, dmmLeft, dmmRight };
struct THeaderPaintInfo {
  TCanvas* PaintCanvas = nullptr;
  TTreeListColumn* PaintColumn = nullptr;
  RECT ItemRect{};
  RECT TextRect{};
  bool IsHot = false, IsPressed = false, IsEnabled = true, ShowImage = false, ShowSortMark = false,
       ShowRightEdge = true;
  TTLDropMarkMode DropMarkSide = dmmNone;
  POINT ImagePoint{}, SortMarkPoint{};
  // Where the caption image went, when it was drawn (a click there is a
  // click on the image, not the caption).
  bool GlyphPainted = false;
  RECT GlyphRect{};
};

// An owner-drawn caption (hoOwnerDraw, vsOwnerDraw columns).
struct THeaderDrawEvent {
  TCanvas& canvas;
  TTreeListColumn* column{};
  RECT rect{};
  bool hover{};
  bool pressed{};
  TTLDropMarkMode dropMark{};
};

// Which parts of a caption (or of the band's backdrop) the owner draws.
struct THeaderDrawQueryElementsEvent {
  THeaderPaintInfo& paintInfo;
  THeaderPaintElements elements = 0;
};

// The owner draws the parts it asked for.
struct TAdvancedHeaderDrawEvent {
  THeaderPaintInfo& paintInfo;
  THeaderPaintElements elements{};
};

// ---- String tree

// The text of a cell, preset to the tree's DefaultText.
struct TGetTextEvent {
  PTreeNode node{};
  TColumnIndex column{};
  TVSTTextType textType{};
  std::wstring cellText{};
};

// A cell text is about to be painted (or measured): the canvas's font and
// colour may change.
struct TPaintTextEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  TVSTTextType textType{};
};

// An edit produced a new text for a cell.
struct TNewTextEvent {
  PTreeNode node{};
  TColumnIndex column{};
  const std::wstring& newText;
};

// A text does not fit its cell; handled: result is the shortened text.
struct TShortenStringEvent : fw::HandledEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  const std::wstring& text;
  int textSpace{};
  std::wstring result{};
};

// The measured width of a cell text may change.
struct TMeasureTextWidthEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  const std::wstring& text;
  int width{};
};

// A cell text is about to be drawn; handled: the owner drew it.
struct TDrawTextEvent : fw::HandledEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  const std::wstring& text;
  RECT cellRect{};
};

// The formats a tree offers, which the owner may change.
struct TGetUserClipboardFormatsEvent {
  std::vector<TFormatSpec>& formats;
};

// A node read from transferred data is about to stay under Target.
struct TNodeCopyingEvent {
  PTreeNode node = nullptr;
  PTreeNode target = nullptr;
  bool allowed = true;
};

}  // namespace treeview
