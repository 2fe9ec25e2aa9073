#pragma once
// The string tree's own in-place editor: a Unicode multi-line "Edit"
// placed over the cell, driven by the tree through its edit link. The link
// owns the edit control; the control keeps the link alive while linked.
// When the last reference to the link goes, the control frees itself from
// its own message queue (or at once when it never got a window).
#include <windows.h>
#include <memory>
#include <string>

#include "framework/controls.h"
#include "treeview/core/edit_link.h"

namespace treeview {

class TCustomStringTreeList;
class TStringEditLink;

class TTLEdit : public TWinControl {
 public:
  explicit TTLEdit(TStringEditLink* Link);
  // Fits the width to the text while typing (single-line nodes).
  virtual void AutoAdjustSize();
  // Frees the control once its queue reaches the request; a control without
  // a window is freed at once.
  virtual void PostRelease();
  std::wstring EditText();
  bool Modified();
  void Link(std::shared_ptr<ITLEditLink> Ref) { ref_ = std::move(Ref); }
  void Unlink();
  // Makes the window (again) with the styles below; the edit stays linked.
  void RemakeWindow();
  bool Linked() const { return link_ != nullptr; }
  // Styles of the next window: set before the window is made again.
  bool Multiline = false;
  bool Themed = false;
  TTLAlignment TextAlignment = taLeftJustify;
  const wchar_t* ClassName() const override { return L"TTLEdit"; }

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void HandleDestroyed() override;

 private:
  std::shared_ptr<ITLEditLink> ref_;
  TStringEditLink* link_;
  bool releasePending_ = false;
  bool remaking_ = false;
};

class TStringEditLink : public ITLEditLink, public std::enable_shared_from_this<TStringEditLink> {
 public:
  static std::shared_ptr<TStringEditLink> Create();
  ~TStringEditLink() override;
  bool BeginEditing() override;
  bool CancelEditing() override;
  bool FinishEditing() override;
  bool PrepareEditing(TBaseTreeList& Tree, PTreeNode Node, TColumnIndex Column) override;
  TTLRect GetEditorBounds() override;
  void ForwardMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) override;
  void SetEditorBounds(TTLRect R) override;

  TTLEdit* Edit() const { return edit_; }
  TCustomStringTreeList* Tree() const { return tree_; }
  PTreeNode Node() const { return node_; }
  TColumnIndex Column() const { return column_; }
  bool Stopping() const { return stopping_; }

 protected:
  TStringEditLink();

 private:
  TTLEdit* edit_;
  TCustomStringTreeList* tree_ = nullptr;
  PTreeNode node_ = nullptr;
  TColumnIndex column_ = ColumnNone;
  TTLAlignment alignment_ = taLeftJustify;
  RECT textBounds_{};
  bool stopping_ = false;
};

}  // namespace treeview
