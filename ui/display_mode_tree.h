#pragma once
// TDisplayModeStringTree: the string tree laid out as a grid of items for
// one of four views (Titles, Icons, List, Details). Every row carries
// several items side by side; the owner maps its items onto rows and
// columns and calls PaintItemCell from its after-cell-paint event. The tree
// holds the system's small, large and extra-large image lists (shared, never
// destroyed here); the geometry itself is ui/core/display_mode.h.
#include <windows.h>
#include <cstdint>
#include <string>

#include "framework/image_list.h"
#include "treeview/win/string_tree_list.h"
#include "ui/core/display_mode.h"

namespace ui {

// The shell's image list of size code Size (2: 48 x 48), or null when the
// shell has no such list.
HIMAGELIST GetShellImageList(int Size);

class TDisplayModeStringTree : public treeview::TStringTreeList {
 public:
  static TDisplayModeStringTree* Create(const CreateArgs& args) {
    return Finish(new TDisplayModeStringTree(args), args);
  }
  ~TDisplayModeStringTree() override;
  const wchar_t* ClassName() const override { return L"TStringTreeList"; }

  // The mode cells are laid out, measured, painted and hit-tested in.
  uint8_t DisplayMode = dmTitles;
  // The mode the owner reads and asks for.
  uint8_t ViewMode = dmIcons;
  // The focused item: its column within FocusNode's row (-1: none).
  int32_t FocusColumn = -1;
  treeview::PTreeNode FocusNode = nullptr;
  TImageList SmallImages;
  TImageList LargeImages;
  // Empty when the shell has no 48-pixel list.
  TImageList ExtraLargeImages;

  // Extra left offset of the first column's items, also added to its
  // width; one value for every tree of the process.
  static inline int ItemLeftMargin = 10;

  // The list for a mode: Titles extra large, Icons large, List and Details
  // small.
  TImageList& ModeImages(uint8_t Mode);

  // Clears the tree and rebuilds its columns and empty rows for Mode.
  void SetDisplayMode(uint8_t Mode, int ItemCount, int ListColumnWidth);
  void ScrollItemIntoView(uint8_t Mode, treeview::PTreeNode Node, int Column);
  // One item into CellRect (canvas coordinates; Left 0 is the first
  // column). A selected item's text is filled with the canvas brush, which
  // the owner has set to its selection colour.
  void PaintItemCell(TCanvas& Canvas, bool Selected, const std::wstring& Text, int ImageIndex, const RECT& CellRect,
                     int Column);
  // Icons mode: the focused item's whole caption, wrapped, over its cell.
  void PaintExpandedCaption(TCanvas& Canvas, const std::wstring& Text);
  bool IsPointOnItem(const RECT& CellRect, POINT Point, const std::wstring& Text);
  // Kind: mrItem, mrIcon or mrText.
  RECT GetModeRect(uint8_t Mode, int Kind, const RECT& CellRect) const;

 protected:
  explicit TDisplayModeStringTree(const CreateArgs& args);

 private:
  // Text widths in the tree's own font (the painting canvas may differ).
  int MeasureText(std::wstring_view text);
};

}  // namespace ui
