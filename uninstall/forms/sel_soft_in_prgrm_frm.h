#pragma once
// Tfrm_SelSoftInPrgrm, "Select one program you wish to uninstall ...": the
// Start menu's Programs folders (the user's and everybody's) as a folder
// tree on the left and the entries of the chosen folder, shortcuts
// included, on the right. "Ok" gives the path of the chosen entry.
#include <string>

#include "framework/image_list.h"
#include "framework/std_controls.h"
#include "treeview/core/tree_types.h"
#include "ui/skinned_form.h"

namespace ui {
class TGlowButton;
}
namespace treeview {
class TStringTreeList;
}
namespace treeview {
class TTreeListControl;
}

namespace uninstall {

class Tfrm_SelSoftInPrgrm : public ui::TSkinnedForm {
 public:
  // `result` gets the chosen path on "Ok"; it is left alone otherwise.
  explicit Tfrm_SelSoftInPrgrm(std::wstring& result);
  ~Tfrm_SelSoftInPrgrm() override;
  const wchar_t* ClassName() const { return L"Tfrm_SelSoftInPrgrm"; }

  TLabel* Label2 = nullptr;
  treeview::TStringTreeList* tlv_SoftUnloadTree = nullptr;
  treeview::TStringTreeList* tlv_SoftUnloadList = nullptr;
  ui::TGlowButton* btn_Next_1 = nullptr;
  ui::TGlowButton* btn_Back_0 = nullptr;
  TImageList SystemImages;
  TImageList SystemImagesBig;

  // The root: the Programs folder, its entries from both Programs folders.
  void BuildStartMenuRoot();
  // The tree's selection moved to `node`: its children are listed on the
  // right.
  void tlv_SoftUnloadTreeChange(treeview::PTreeNode node);
  // A double click on a list entry: a folder opens in the tree, anything
  // else is chosen.
  void tlv_SoftUnloadListDblClick(treeview::PTreeNode node);
  // The selected entry of the tree or list last worked in goes into the
  // result; closes with OK.
  void btn_Next_1Click();
  // Selects and focuses `node` of the tree (as a click does).
  void SelectTreeNode(treeview::PTreeNode node);
  // Selects and focuses `node` of the list (as a click does).
  void SelectListNode(treeview::PTreeNode node);

 private:
  void UpdateNextButton();
  std::wstring& result_;
  treeview::TTreeListControl* lastUsed_ = nullptr;
  bool selecting_ = false;
};

// The Start-menu picker for the complete-uninstall page, shown modally.
// True on OK, with the chosen path in `result` (which may stay empty).
bool RunSelSoftInPrgrm(std::wstring& result);

}  // namespace uninstall
