#pragma once
// The header of the tree control without a window: columns (widths, limits,
// positions, left edges, fixed area, auto-size and spring columns, width
// distribution), the header's own settings and its binary stream. The
// window side implements THeaderHost to be repainted and told about width
// changes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "treeview/core/tree_options.h"

// The Win32 side's image list; the model only keeps the reference.
class TImageList;

namespace treeview {

using TColumnPosition = uint32_t;

enum TTLColumnOption : uint16_t {
  coAllowClick = 1u << 0,
  coDraggable = 1u << 1,
  coEnabled = 1u << 2,
  coParentBidiMode = 1u << 3,
  coParentColor = 1u << 4,
  coResizable = 1u << 5,
  coShowDropMark = 1u << 6,
  coVisible = 1u << 7,
  coAutoSpring = 1u << 8,
  coFixed = 1u << 9,
  coSmartResize = 1u << 10,
  coAllowFocus = 1u << 11,
  coDisableAnimatedResize = 1u << 12,
  coWrapCaption = 1u << 13,
  coUseCaptionAlignment = 1u << 14,
};
constexpr uint16_t DefaultColumnOptions = 0x08FF;

enum TTLHeaderOption : uint16_t {
  hoAutoResize = 1u << 0,
  hoColumnResize = 1u << 1,
  hoDblClickResize = 1u << 2,
  hoDrag = 1u << 3,
  hoHotTrack = 1u << 4,
  hoOwnerDraw = 1u << 5,
  hoRestrictDrag = 1u << 6,
  hoShowHint = 1u << 7,
  hoShowImages = 1u << 8,
  hoShowSortGlyphs = 1u << 9,
  hoVisible = 1u << 10,
  hoAutoSpring = 1u << 11,
  hoFullRepaintOnResize = 1u << 12,
  hoDisableAnimatedResize = 1u << 13,
  hoHeightResize = 1u << 14,
  hoHeightDblClickResize = 1u << 15,
};
constexpr uint16_t DefaultHeaderOptions = 522;

enum THeaderStateFlag : uint16_t {
  hstColumnDrag = 1u << 1,
  hstColumnDragArmed = 1u << 2,
  hstStreaming = 1u << 3,
  hstSizingColumn = 1u << 4,
  hstSizingColumnArmed = 1u << 5,
  hstSizingHeight = 1u << 6,
  hstSizingHeightArmed = 1u << 7,
  hstDistributing = 1u << 8,
  hstRecalculating = 1u << 9,
  hstRecalcPending = 1u << 10,
};

// Scoped: the toolkit's button layouts carry the same names.
enum class TTLHeaderColumnLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TTreeListColumnStyle : uint8_t { vsText, vsOwnerDraw };
enum TTLHeaderStyle : uint8_t { hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle };

// What the header asks of its tree. Defaults describe a tree without a
// window.
class THeaderHost {
 public:
  virtual ~THeaderHost() = default;
  virtual bool HeaderHasWindow() const { return false; }
  // The tree's client size (its control size while it has no window).
  virtual int HeaderClientWidth() const { return 200; }
  virtual int HeaderClientHeight() const { return 100; }
  // Width of the header band (the tree's header rectangle).
  virtual int HeaderBandWidth() const { return HeaderClientWidth(); }
  // How far the non-fixed columns are scrolled to the left (>= 0).
  virtual int HeaderScrollAmount() const { return 0; }
  virtual int HeaderControlHeight() const { return 100; }
  virtual TTLColor TreeColor() const { return tlcolor::Window; }
  virtual TTLBiDiMode TreeBiDiMode() const { return bdLeftToRight; }
  virtual int TreeUpdateCount() const { return 0; }
  virtual bool TreeAutoSort() const { return false; }
  virtual void TreeSort(TColumnIndex, TSortDirection) {}
  virtual void ColumnResized(TColumnIndex) {}
  virtual void MainColumnChanged() {}
  virtual void HeaderFrameChanged() {}
  // The band (Column -1: all of it) or the whole tree needs painting.
  virtual void InvalidateHeader(TColumnIndex, bool /*ExpandToBorder*/) {}
  virtual void RepaintTree() {}
  virtual void HeaderScrollBarChanged() {}
};

class TTreeListColumns;
class TTLHeader;

class TTreeListColumn {
 public:
  explicit TTreeListColumn(TTreeListColumns& Owner);

  TColumnIndex Index() const { return index_; }
  const std::wstring& Text() const { return text_; }
  void SetText(const std::wstring& Value);
  std::wstring Hint;
  // The caption as last laid out (the wrapped form with coWrapCaption).
  std::wstring CaptionText;
  int Width() const { return width_; }
  void SetWidth(int Value);
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int Value);
  int MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int Value);
  uint16_t Options() const { return options_; }
  void SetOptions(uint16_t Value);
  TColumnPosition Position() const { return position_; }
  void SetPosition(TColumnPosition Value);
  TTLColor Color() const { return color_; }
  void SetColor(TTLColor Value);
  TTLAlignment Alignment() const { return alignment_; }
  void SetAlignment(TTLAlignment Value);
  TTLAlignment CaptionAlignment() const { return captionAlignment_; }
  void SetCaptionAlignment(TTLAlignment Value);
  TTLAlignment GetCaptionAlignment() const {
    return (options_ & coUseCaptionAlignment) ? captionAlignment_ : alignment_;
  }
  TTLBiDiMode BiDiMode() const { return bidiMode_; }
  void SetBiDiMode(TTLBiDiMode Value);
  bool IsRightToLeftText() const { return bidiMode_ != bdLeftToRight; }
  int Margin() const { return margin_; }
  void SetMargin(int Value) {
    margin_ = Value < 0 ? 4 : Value;
    Changed();
  }
  int Spacing = 4;
  int ImageIndex = -1;
  TTLHeaderColumnLayout Layout = TTLHeaderColumnLayout::blGlyphLeft;
  TTreeListColumnStyle Style = vsText;
  int32_t Tag = 0;
  TCheckType CheckType = ctCheckBox;
  TCheckState CheckState = csUncheckedNormal;
  bool CheckBox = false;

  bool Visible() const { return options_ & coVisible; }
  bool Fixed() const { return (options_ & (coVisible | coFixed)) == (coVisible | coFixed); }
  // Client x of the left edge: scrolled unless fixed.
  int GetLeft() const;
  int HeaderLeft() const { return headerLeft_; }
  int PreviousWidth() const { return previousWidth_; }
  // The width a restore returns to becomes the current one.
  void KeepWidthAsPrevious() { previousWidth_ = width_; }
  bool ExtraPixelTaken() const { return extraPixelTaken_; }
  float SpringRemainder() const { return springRemainder_; }
  bool SameAs(const TTreeListColumn& Other) const;

  // Written by the header painter, read by click handling.
  int GlyphLeft = 0, GlyphTop = 0, GlyphRight = 0, GlyphBottom = 0;
  bool GlyphPainted = false;

 private:
  friend class TTreeListColumns;
  friend class TTLHeader;
  void Changed();
  TTreeListColumns& owner_;
  TColumnIndex index_ = 0;
  std::wstring text_;
  int width_ = 50;
  int minWidth_ = 10;
  int maxWidth_ = 10000;
  int previousWidth_ = 50;
  uint16_t options_ = DefaultColumnOptions;
  TColumnPosition position_ = 0;
  TTLColor color_ = tlcolor::Window;
  TTLAlignment alignment_ = taLeftJustify;
  TTLAlignment captionAlignment_ = taLeftJustify;
  TTLBiDiMode bidiMode_ = bdLeftToRight;
  int margin_ = 4;
  int headerLeft_ = 0;
  bool extraPixelTaken_ = false;
  float springRemainder_ = 0;
};

class TTreeListColumns {
 public:
  explicit TTreeListColumns(TTLHeader& Header);
  TTreeListColumns(const TTreeListColumns&) = delete;
  TTreeListColumns& operator=(const TTreeListColumns&) = delete;

  int GetCount() const { return static_cast<int>(items_.size()); }
  // Throws EListError-like Exception outside 0..Count-1.
  TTreeListColumn* GetItem(TColumnIndex Index) const;
  TTreeListColumn* operator[](TColumnIndex Index) const { return GetItem(Index); }
  TTreeListColumn* Add();
  void Clear();
  // Removes one column with the index fix-ups of the header.
  void Delete(TColumnIndex Index);
  bool IsValidColumn(TColumnIndex Column) const { return Column >= 0 && Column < GetCount(); }
  const std::vector<TColumnIndex>& PositionMap() const { return positionMap_; }
  TColumnIndex ColumnAtPosition(TColumnPosition Position) const;

  // Hit test in header coordinates (Y from the header's top); ColumnInvalid
  // when none. Relative: non-fixed columns are scrolled.
  TColumnIndex ColumnAtPoint(int X, int Y, bool Relative) const;
  void GetColumnBounds(TColumnIndex Column, int& Left, int& Right) const;
  TColumnIndex FirstVisibleColumn(bool OnlyFocusable = false) const;
  TColumnIndex LastVisibleColumn(bool OnlyFocusable = false) const;
  TColumnIndex ColumnAfter(TColumnIndex Column) const;
  TColumnIndex ColumnBefore(TColumnIndex Column) const;
  TColumnIndex VisibleColumnAfter(TColumnIndex Column, bool OnlyFocusable = false) const;
  TColumnIndex VisibleColumnBefore(TColumnIndex Column, bool OnlyFocusable = false) const;
  std::vector<TColumnIndex> GetVisibleColumns() const;
  int FixedColumnsWidth() const;
  int TotalVisibleWidth() const;
  int GetAverageScrollableWidth(int Indent) const;
  bool SameAs(const TTreeListColumns& Other) const;

  void RecomputeLefts(bool Force);
  void FitAutoSizeColumn(bool Force);
  void ResetPositions(bool RightToLeft);
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }

  int NewColumnWidth = 50;
  TColumnIndex HotColumn = ColumnNone;
  TColumnIndex PressedColumn = ColumnNone;
  TColumnIndex SizingColumn = ColumnNone;
  TColumnIndex ClickedColumn = ColumnNone;
  TColumnIndex DragColumn = ColumnNone;
  TColumnIndex DropColumn = ColumnNone;
  bool DropOnLeft = false;

  TTLHeader& Header() const { return header_; }
  THeaderHost& Host() const;

 private:
  friend class TTreeListColumn;
  friend class TTLHeader;
  void Update(TTreeListColumn* Item);
  void SyncPositionMapLength();
  void MovePositionEntry(TColumnPosition From, TColumnPosition To);
  void Reindex();

  TTLHeader& header_;
  std::vector<std::unique_ptr<TTreeListColumn>> items_;
  std::vector<TColumnIndex> positionMap_;
  int updateCount_ = 0;
  bool clearing_ = false;
};

struct TTLFixedAreaConstraints {
  // 0..100, 0 = no limit.
  uint8_t MaxHeightPercent = 0, MaxWidthPercent = 0, MinHeightPercent = 0, MinWidthPercent = 0;
  bool operator==(const TTLFixedAreaConstraints&) const = default;
};

// The header's font as the stream carries it.
struct TTLFontData {
  std::wstring Name = L"Tahoma";
  int32_t Height = -11;
  TTLColor Color = tlcolor::WindowText;
  int32_t Pitch = 0;
  uint8_t Style = 0;
  bool operator==(const TTLFontData&) const = default;
};

class TTLHeader {
 public:
  explicit TTLHeader(THeaderHost& Host);
  TTLHeader(const TTLHeader&) = delete;
  TTLHeader& operator=(const TTLHeader&) = delete;

  THeaderHost& Host() const { return host_; }
  TTreeListColumns& Columns() { return columns_; }
  const TTreeListColumns& Columns() const { return columns_; }
  bool HasColumns() const { return columns_.GetCount() > 0; }

  int Height() const { return height_; }
  void SetHeight(int Value);
  int MinHeight() const { return minHeight_; }
  void SetMinHeight(int Value);
  int MaxHeight() const { return maxHeight_; }
  void SetMaxHeight(int Value);
  int DefaultHeight() const { return defaultHeight_; }
  void SetDefaultHeight(int Value);
  uint16_t Options() const { return options_; }
  void SetOptions(uint16_t Value);
  TColumnIndex GetMainColumn() const { return columns_.GetCount() > 0 ? mainColumn_ : ColumnNone; }
  void SetMainColumn(TColumnIndex Value);
  // Caption images (shown with hoShowImages). Not owned; the band repaints
  // when it changes.
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* Value);
  TColumnIndex SortColumn() const { return sortColumn_; }
  void SetSortColumn(TColumnIndex Value);
  TSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TSortDirection Value);
  TColumnIndex AutoSizeIndex() const { return autoSizeIndex_; }
  void SetAutoSizeIndex(TColumnIndex Value);
  TTLColor Background() const { return background_; }
  void SetBackground(TTLColor Value);
  TTLHeaderStyle Style() const { return style_; }
  void SetStyle(TTLHeaderStyle Value);
  const TTLFixedAreaConstraints& FixedAreaConstraints() const { return constraints_; }
  // Index 0 MaxHeight, 1 MaxWidth, 2 MinHeight, 3 MinWidth.
  void SetConstraintPercent(int Index, int Value);
  TTLFontData Font;
  bool ParentFont = false;
  uint16_t States() const { return states_; }
  // The mouse states (sizing, dragging) are set by the tree's window.
  void EnterState(uint16_t s) { states_ |= s; }
  void LeaveState(uint16_t s) { states_ &= static_cast<uint16_t>(~s); }
  bool Busy() const {
    return states_ & (hstColumnDrag | hstColumnDragArmed | hstSizingColumn | hstSizingColumnArmed | hstSizingHeight |
                      hstSizingHeightArmed);
  }
  bool ColumnAllowsFocus(TColumnIndex Column) const {
    return columns_.IsValidColumn(Column) && (columns_.GetItem(Column)->Options() & coAllowFocus);
  }
  // The column a newly focused node takes: the main column when Current is
  // no visible column; Current while no column shows at all.
  TColumnIndex ColumnForFocusedNode(TColumnIndex Current) const;
  // The column a selection puts the focus into when Current is none or
  // hidden: the main column when it shows and takes the focus, else the
  // first visible one that takes it (none when no such column exists).
  // Without a main column Current stays.
  TColumnIndex ColumnForSelectedNode(TColumnIndex Current) const;

  void RecalculateHeader();
  void SpringColumns();
  // Applies ChangeBy over the columns with all Mask bits in the index range;
  // returns the change actually applied.
  int DistributeWidthChange(int ChangeBy, TColumnIndex RangeStart, TColumnIndex RangeEnd, uint16_t Mask);
  int LastHeaderWidth() const { return lastHeaderWidth_; }

  // The binary layout (version 6). LoadFromStream reads into a new header
  // first and changes this one only when the whole stream is sound; a bad
  // stream raises ETreeListError and leaves this header as it was.
  void SaveToStream(base::TStream& Stream) const;
  void LoadFromStream(base::TStream& Stream);
  // Takes the other header's settings and columns (through the stream
  // above) and its caption images.
  void Assign(const TTLHeader& Source);

 private:
  friend class TTreeListColumns;
  friend class TTreeListColumn;

  THeaderHost& host_;
  TTreeListColumns columns_;
  int height_ = 17;
  int minHeight_ = 10;
  int maxHeight_ = 10000;
  int defaultHeight_ = 17;
  uint16_t options_ = DefaultHeaderOptions;
  TColumnIndex mainColumn_ = ColumnNone;
  TImageList* images_ = nullptr;
  TColumnIndex sortColumn_ = ColumnNone;
  TSortDirection sortDirection_ = sdAscending;
  TColumnIndex autoSizeIndex_ = 0;
  TTLColor background_ = tlcolor::BtnFace;
  TTLHeaderStyle style_ = hsThickButtons;
  TTLFixedAreaConstraints constraints_;
  uint16_t states_ = 0;
  int lastHeaderWidth_ = 0;
};

// Column options of older stream versions as today's 16-bit set.
uint16_t ConvertStoredColumnOptions(uint32_t Stored, int Version);

}  // namespace treeview
