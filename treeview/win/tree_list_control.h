#pragma once
// The tree-list control: the node model (TBaseTreeList) given a window. It
// paints rows into an offscreen row bitmap (lines, buttons, check images,
// images, selection, grid lines, cell content), keeps its header band in the
// non-client area, and runs the model's delayed notifications on window
// timers. Scrolling, keyboard and mouse come later; their hooks do nothing.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/controls.h"
#include "framework/graphic.h"
#include "framework/image_list.h"
#include "treeview/core/base_tree_list.h"
#include "treeview/core/header_model.h"
#include "treeview/core/paint_logic.h"
#include "treeview/core/tree_colors.h"
#include "treeview/core/tree_options.h"

class TTreeListControl;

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
};

enum TTLBorderStyle : uint8_t { tbsNone, tbsSingle };

struct TTreeListCreateArgs : TControlArgs {
  TTLBorderStyle borderStyle = tbsSingle;
  TScrollStyle scrollBars = ssBoth;
};

class TTreeListControl : public TBaseTreeList, public TWinControl {
 public:
  explicit TTreeListControl(TComponent* owner = nullptr);
  ~TTreeListControl() override;

  // ---- Appearance ----
  TTLColors Colors;
  TScrollBarOptions ScrollBarOptions;
  uint32_t AnimationOptions = 0;
  TTLHeader& Header() { return *header_; }
  const TTLHeader& Header() const { return *header_; }
  int Indent() const { return indent_; }
  void SetIndent(int Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  int TextMargin() const { return text_margin_; }
  void SetTextMargin(int Value);
  TTLNodeAlignment NodeAlignment = naProportional;
  TTLLineMode LineMode = lmNormal;
  TTLLineStyle LineStyle() const { return line_style_; }
  void SetLineStyle(TTLLineStyle Value);
  TTLButtonStyle ButtonStyle() const { return button_style_; }
  void SetButtonStyle(TTLButtonStyle Value);
  TTLButtonFillMode ButtonFillMode() const { return button_fill_mode_; }
  void SetButtonFillMode(TTLButtonFillMode Value);
  TCheckImageKind CheckImageKind() const { return check_image_kind_; }
  void SetCheckImageKind(TCheckImageKind Value);
  TTLDrawSelectionMode DrawSelectionMode = smDottedRectangle;
  uint32_t SelectionCurveRadius = 0;
  uint8_t SelectionBlendFactor = 128;
  TTLAlignment Alignment = taLeftJustify;
  TTLBorderStyle BorderStyle() const { return border_style_; }
  void SetPaintOptions(uint32_t Value);
  void SetMiscOptions(uint32_t Value);
  // Image lists the caller keeps alive (null: none).
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* Value);
  TImageList* StateImages() const { return state_images_; }
  void SetStateImages(TImageList* Value);
  TImageList* CustomCheckImages() const { return custom_check_images_; }
  void SetCustomCheckImages(TImageList* Value);
  // The check image set for a kind (null for ckCustom / ckSystemDefault).
  virtual HIMAGELIST GetCheckImageList(TCheckImageKind Kind) const;
  HIMAGELIST CheckImages() const;
  // The picture behind the rows (shown with toShowBackground when it holds
  // a bitmap), tiled or, with toStaticBackground, fixed in the client at
  // the background offset.
  TPicture& Background() { return background_; }
  int BackgroundOffsetX() const { return background_offset_x_; }
  void SetBackgroundOffsetX(int Value);
  int BackgroundOffsetY() const { return background_offset_y_; }
  void SetBackgroundOffsetY(int Value);
  // The tree's reading order; columns carry their own.
  TTLBiDiMode BiDiMode() const { return bidi_mode_; }
  void SetBiDiMode(TTLBiDiMode Value);
  bool UseRightToLeftAlignment() const { return bidi_mode_ == bdRightToLeft; }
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
  RECT HeaderRect() const { return header_rect_; }
  RECT GetNodeDisplayRect(PTreeNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped = true);
  TColumnIndex GetColumnAtClient(int X) const;
  // How far OnBeforeCellPaint insets the cell's content (0, 0 without the
  // handler); whatever the handler draws while asked is discarded.
  POINT GetCellContentMargin(PTreeNode Node, TColumnIndex Column, TCellMarginKind Kind, TCanvas* Canvas = nullptr);

  // ---- Painting ----
  // Renders Window (absolute tree coordinates) of the tree into Target at
  // TargetPoint.
  void PaintTree(TCanvas& TargetCanvas, const RECT& Window, POINT TargetPoint, TTreePaintOptions PaintOptions);
  void RepaintNode(PTreeNode Node);
  void InvalidateColumn(TColumnIndex Column);
  // Draws the band of the header into DC (window coordinates of the tree).
  void DrawHeader(HDC DC, const RECT& TargetRect, int HorizontalOffset);

  // ---- Nodes ----
  void SetNodeCheckType(PTreeNode Node, TCheckType Value);
  void SetNodeCheckState(PTreeNode Node, TCheckState Value);
  void SetFocusedNode(PTreeNode Node) override;
  PTreeNode HotNode() const { return hot_node_; }
  TColumnIndex HotColumn() const { return hot_column_; }
  bool HotButton() const { return hot_button_; }
  // Where the mouse is, as hot tracking found it; repaints what changed.
  void SetHot(PTreeNode Node, TColumnIndex Column, bool OnButton);
  // The drop target and the mode of the last drag-over; repaints both rows.
  PTreeNode DropTargetNode() const { return drop_target_node_; }
  TDropMode LastDropMode() const { return last_drop_mode_; }
  void SetDropTarget(PTreeNode Node, TDropMode Mode);
  // The rubber band in absolute tree coordinates, corners in any order;
  // drawn while tsDrawSelecting holds.
  RECT SelectionBand() const { return selection_band_; }
  void SetSelectionBand(const RECT& Band);
  void ScrollNodeToTop(PTreeNode Node);

  // ---- Events (the Sender is the tree) ----
  std::function<void(TTreeListControl*, TCanvas&)> OnBeforePaint;
  std::function<void(TTreeListControl*, TCanvas&)> OnAfterPaint;
  std::function<void(TTreeListControl*, TCanvas&, PTreeNode, const RECT&, bool& CustomDraw)> OnBeforeItemPaint;
  std::function<void(TTreeListControl*, TCanvas&, PTreeNode, const RECT&)> OnAfterItemPaint;
  std::function<void(TTreeListControl*, TCanvas&, PTreeNode, const RECT&, TColor& ItemColor,
                     TItemEraseAction& EraseAction)>
      OnBeforeItemErase;
  std::function<void(TTreeListControl*, TCanvas&, PTreeNode, const RECT&)> OnAfterItemErase;
  std::function<void(TTreeListControl*, TCanvas&, PTreeNode, TColumnIndex, TTLCellPaintMode, const RECT& CellRect,
                     RECT& ContentRect)>
      OnBeforeCellPaint;
  std::function<void(TTreeListControl*, TCanvas&, PTreeNode, TColumnIndex, const RECT& CellRect)> OnAfterCellPaint;
  std::function<void(TTreeListControl*, TCanvas&, const RECT&, bool& Handled)> OnPaintBackground;
  std::function<void(TTreeListControl*, PTreeNode, TTLImageKind, TColumnIndex, bool& Ghosted, int& ImageIndex)>
      OnGetImageIndex;
  // Asked before OnGetImageIndex, which it replaces; it may name another
  // image list for the cell.
  std::function<void(TTreeListControl*, PTreeNode, TTLImageKind, TColumnIndex, bool& Ghosted, int& ImageIndex,
                     TImageList*& ImageList)>
      OnGetImageIndexEx;
  std::function<void(TTreeListControl*, PTreeNode, TColumnIndex, bool& IsEmpty)> OnGetCellIsEmpty;
  std::function<void(TTreeListControl*, const uint16_t*& Bits)> OnGetLineStyle;
  std::function<void(TTreeListControl*, PTreeNode, TCheckState& NewState, bool& Allowed)> OnChecking;
  std::function<void(TTreeListControl*, PTreeNode)> OnChecked;
  std::function<void(TTreeListControl*, PTreeNode OldNode, PTreeNode NewNode, TColumnIndex OldColumn,
                     TColumnIndex NewColumn, bool& Allowed)>
      OnFocusChanging;
  std::function<void(TTLHeader&, TColumnIndex)> OnColumnResize;
  std::function<void(TTLHeader&, TCanvas&, TTreeListColumn*, const RECT&, bool Hover, bool Pressed,
                     TTLDropMarkMode)>
      OnHeaderDraw;
  std::function<void(TTLHeader&, THeaderPaintInfo&, THeaderPaintElements&)> OnHeaderDrawQueryElements;
  std::function<void(TTLHeader&, THeaderPaintInfo&, THeaderPaintElements)> OnAdvancedHeaderDraw;

  // Creation arguments: parent, bounds, border and scroll bars.
  static std::unique_ptr<TTreeListControl> Create(const TTreeListCreateArgs& args);
  void ApplyCreateArgs(const TTreeListCreateArgs& args);

  const wchar_t* ClassName() const override { return L"TTreeListControl"; }
  using TWinControl::Handle;
  using TWinControl::Invalidate;

 protected:
  // ---- Model hooks ----
  void InvalidateNode(PTreeNode Node) override;
  void InvalidateToBottom(PTreeNode Node) override;
  void InvalidateAll() override;
  void forgetNode(PTreeNode Node) override;
  void DoStateChange(TTreeListStates Enter, TTreeListStates Leave = 0) override;

  // ---- Window ----
  void FillCreateParams(CreateParams& params) override;
  void CreateHandle() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void HandleDestroyed() override;
  void Resized() override;
  void FontChanged() override;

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
  friend class HeaderBridge;
  friend class TimerBridge;
  void PaintRows(TCanvas& Target, const RECT& Window, POINT TargetPoint, TTreePaintOptions Options);
  void PaintBelow(TCanvas& Target, const RECT& Window, POINT TargetPoint, int Top, int MaxBottom,
                  TTreePaintOptions Options, TColumnIndex FirstColumn);
  // Offset turns the row's pixels into target (client) coordinates.
  void EraseRow(TCanvas& Canvas, TCellPaintInfo& Info, const RECT& R, POINT Offset, TTreePaintOptions Options);
  void PaintCellSelection(TCellPaintInfo& Info, int WindowLeft, int MaxWidth);
  void DrawTreeLines(TCellPaintInfo& Info, int VAlign, int Levels, const TLineImage& Image);
  void DrawLineSegment(TCellPaintInfo& Info, int X, bool Reverse, TTLLineType Type, int VAlign, int Height);
  void DrawHorzDottedLine(TCellPaintInfo& Info, int Left, int Right, int Y);
  void DrawVertDottedLine(TCellPaintInfo& Info, int Top, int Bottom, int X);
  void DrawNodeButton(TCellPaintInfo& Info, int ButtonX, int ButtonY);
  void DrawCheckImage(TCellPaintInfo& Info);
  void DrawNodeImage(TCellPaintInfo& Info, TCellImageSlot Slot);
  void ComputeVerticalAlignment(PTreeNode Node, bool ShowImages, bool ShowState, int& VAlign, int& ButtonY);
  void PrepareButtonAndLineBitmaps(bool NeedButtons, bool NeedLines);
  void UpdateHeaderRect();
  // Themes: decided at creation, on WM_THEMECHANGED and when toThemeAware
  // or toUseExplorerTheme change.
  void UpdateThemeState();
  void PaintThemedBorder(HRGN UpdateRegion);
  void ColumnResized(TColumnIndex Column);
  bool UseColumns() const { return header_->HasColumns(); }
  void RepaintAll();
  void CheckedFocusStates();

  std::unique_ptr<HeaderBridge> header_bridge_;
  std::unique_ptr<TimerBridge> timer_bridge_;
  std::unique_ptr<TTLHeader> header_;
  int indent_ = 18;
  int margin_ = 4;
  int text_margin_ = 4;
  TTLLineStyle line_style_ = lsDotted;
  TTLButtonStyle button_style_ = bsRectangle;
  TTLButtonFillMode button_fill_mode_ = fmTreeColor;
  TCheckImageKind check_image_kind_ = ckLightCheck;
  TTLBorderStyle border_style_ = tbsSingle;
  TImageList* images_ = nullptr;
  TImageList* state_images_ = nullptr;
  TImageList* custom_check_images_ = nullptr;
  RECT header_rect_{};
  PTreeNode hot_node_ = nullptr;
  TColumnIndex hot_column_ = ColumnNone;
  bool hot_button_ = false;
  RECT selection_band_{};
  TPicture background_;
  int background_offset_x_ = 0, background_offset_y_ = 0;
  TTLBiDiMode bidi_mode_ = bdLeftToRight;
  bool explorer_window_theme_ = false;
  PTreeNode drop_target_node_ = nullptr;
  TDropMode last_drop_mode_ = dmNowhere;
  fw::BitmapHandle plus_bm_, minus_bm_;
  int button_width_ = 9, button_height_ = 9;
  fw::BrushHandle line_brush_;
  fw::BitmapHandle line_bits_;
  bool destroying_window_ = false;
  std::function<void()> saved_font_change_;
  bool font_hooked_ = false;
};
