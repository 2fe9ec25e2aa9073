#pragma once
// Tfrm_GetProgramOpen, "Select an item running...": the running processes
// (refreshed every second) and the running services, those made by the
// system's maker hidden unless the manager's show-all options are on. "Ok"
// gives the chosen process's executable or the service's image path as
// stored, arguments included.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/image_list.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "shell/system/process_info.h"
#include "shell/system/serv_data.h"
#include "shell/system/win32/service_list.h"
#include "treeview/core/tree_types.h"
#include "ui/skinned_form.h"

namespace ui {
class TGlowButton;
}
namespace ui {
class TSkinnedPageControl;
}
namespace treeview {
class TStringTreeList;
}

namespace uninstall {

// Fills the service list's pictures: 0 a stopped, 1 a running service. The
// manager window draws them; its owner (the main window) hands its drawing
// down, so that this window knows no other tool's window. Without one the
// list shows no state pictures.
using TServiceStateImages = std::function<void(TImageList&)>;

class Tfrm_GetProgramOpen : public ui::TSkinnedForm {
 public:
  // `result` gets the chosen path on "Ok" (empty without a selection).
  explicit Tfrm_GetProgramOpen(std::wstring& result, const TServiceStateImages& stateImages = {});
  ~Tfrm_GetProgramOpen() override;
  const wchar_t* ClassName() const { return L"Tfrm_GetProgramOpen"; }

  TPaintBox* imb_Bk = nullptr;
  TLabel* Label2 = nullptr;
  ui::TSkinnedPageControl* pgctrl_SelOpenItem = nullptr;
  treeview::TStringTreeList* tls_GetProcessLst = nullptr;
  treeview::TStringTreeList* tls_GetServiceLst = nullptr;
  ui::TGlowButton* btn_Select = nullptr;
  ui::TGlowButton* btn_Back_0 = nullptr;
  ui::TGlowButton* btn_Close = nullptr;
  TTimer Timer1;
  TImageList SystemImages;
  TImageList img_ServLst;

  // Refreshes the process list in place and shows it again.
  void Timer1Timer();
  // The service page was chosen: the running services, listed anew.
  void pgctrl_SelOpenItemChange();
  // The chosen process's executable or service's image path into the
  // result; closes with OK.
  void btn_SelectClick();
  // Selects and focuses a row of either list (as a click does).
  void SelectRow(treeview::TStringTreeList& list, treeview::PTreeNode node);

  const shell::TProcessInfo* ProcessOf(treeview::PTreeNode node) const;
  const shell::tAG_ServData* ServiceOf(treeview::PTreeNode node) const;

 private:
  void BuildLists();
  void FillServices();
  void ListChanged(treeview::TStringTreeList& list);
  int ProcessIcon(shell::TProcessInfo& p);
  void DragWindow();

  std::wstring& result_;
  shell::TProcessList processes_;
  std::unique_ptr<shell::TServList> services_;
  shell::TProcessMakerCache makers_;
  bool filling_ = false;
};

// The running-program picker for the complete-uninstall page, shown
// modally. True
// on OK, with the chosen path in `result` (empty when nothing was
// selected).
bool RunGetProgramOpen(std::wstring& result, const TServiceStateImages& stateImages = {});

}  // namespace uninstall
