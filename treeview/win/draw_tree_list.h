#pragma once
// The tree whose cells paint themselves: it keeps no text and asks an
// event for every content, width, margin and hint. Without a handler each
// question keeps its preset answer and nothing is painted.
#include "treeview/win/tree_list_control.h"

namespace treeview {

struct TPaintNodeEvent {
  const TCellPaintInfo& paintInfo;
};
struct TMeasureNodeWidthEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  int nodeWidth = 0;  // preset to 2 x TextMargin
};
struct TPaintHintEvent {
  TCanvas& hintCanvas;
  PTreeNode node{};
  RECT r{};
  TColumnIndex column{};
};
struct TMeasureHintEvent {
  PTreeNode node{};
  TColumnIndex column{};
  RECT r{};  // empty: no hint
};
struct TQueryContentMarginEvent {
  TCanvas& canvas;
  PTreeNode node{};
  TColumnIndex column{};
  TCellMarginKind marginType{};
  POINT margin{};  // preset to (0, 0)
};

class TCustomDrawTreeList : public TTreeListControl {
 public:
  static TCustomDrawTreeList* Create(const CreateArgs& args) { return Finish(new TCustomDrawTreeList(args), args); }
  std::function<void(TCustomDrawTreeList& sender, TPaintNodeEvent& event)> OnPaintNode;
  std::function<void(TCustomDrawTreeList& sender, TMeasureNodeWidthEvent& event)> OnMeasureNodeWidth;
  std::function<void(TCustomDrawTreeList& sender, TPaintHintEvent& event)> OnPaintHint;
  std::function<void(TCustomDrawTreeList& sender, TMeasureHintEvent& event)> OnMeasureHint;
  std::function<void(TCustomDrawTreeList& sender, TQueryContentMarginEvent& event)> OnQueryContentMargin;

  // The size of a node's hint (empty: none).
  virtual RECT DoGetNodeHintRect(PTreeNode Node, TColumnIndex Column);
  bool MeasureNodeHint(PTreeNode Node, TColumnIndex Column, RECT& R) override;
  bool PaintNodeHint(TCanvas& Canvas, PTreeNode Node, const RECT& R, TColumnIndex Column) override;
  POINT GetCellContentMargin(PTreeNode Node, TColumnIndex Column, TCellMarginKind Kind,
                             TCanvas* Canvas = nullptr) override;
  const wchar_t* ClassName() const override { return L"TCustomDrawTreeList"; }

 protected:
  explicit TCustomDrawTreeList(const CreateArgs& args) : TTreeListControl(args) {}
  void PaintCellContent(TCellPaintInfo& Info) override;
  int FireGetNodeWidth(TCanvas* Canvas, PTreeNode Node, TColumnIndex Column) override;

 private:
  // The handlers' canvas when the caller has none: the tree's font on a
  // scratch DC, so nothing drawn while asked reaches the screen.
  template <class F>
  void WithCanvas(TCanvas* Canvas, F&& f);
};

}  // namespace treeview
