#pragma once
// TFrm_FindDllProc, "Find any info in installed programs": searches the
// fields of the programs the programs page lists and makes a chosen match
// the page's current item (WM_SELECTPROGRAM with its item number). One
// modeless window at most, on top of the others; it frees itself when
// closed. The search itself is uninstall/programs/program_search.h.
#include <windows.h>
#include <array>
#include <string>
#include <vector>

#include "framework/image_list.h"
#include "framework/std_controls.h"
#include "shell/programs/uninst_data.h"
#include "treeview/core/tree_types.h"
#include "ui/skinned_form.h"
#include "uninstall/programs/program_search.h"

namespace ui {
class TGlowButton;
}
namespace treeview {
class TStringTreeList;
}

namespace uninstall {

class TFrm_FindDllProc : public ui::TSkinnedForm {
 public:
  TFrm_FindDllProc();
  ~TFrm_FindDllProc() override;
  const wchar_t* ClassName() const { return L"TFrm_FindDllProc"; }

  // Components, by their names.
  TLabel* Label1 = nullptr;
  TEdit* e_Find = nullptr;
  ui::TGlowButton* btn_Search = nullptr;
  TCheckBox* ck_Matching = nullptr;
  TPanel* gb_Criteria = nullptr;
  TCheckBox* ck_FindName = nullptr;
  TCheckBox* ck_FindOwner = nullptr;
  TCheckBox* ck_FindInfo = nullptr;
  TCheckBox* ck_FindDesc = nullptr;
  TCheckBox* ck_FindLnk = nullptr;
  TCheckBox* ck_FindInstDate = nullptr;
  TCheckBox* ck_FindCmd = nullptr;
  // The size range: shown, never used.
  TEdit* e_SizeFrom = nullptr;
  TEdit* e_SizeTo = nullptr;
  treeview::TStringTreeList* tlv_FndRetLst = nullptr;

  // The list searched (not owned) and the window told of a chosen row.
  void SetTarget(const shell::TUnInstList* list, HWND notify);
  // The fields the ticked boxes enable.
  TSearchGroups Groups() const;
  void btn_SearchClick();
  // Empties the result list (the programs list is about to be refilled).
  void ClearResults();
  const std::vector<TSearchHit>& Results() const { return results_; }
  const std::wstring& SearchedText() const { return searched_; }

 private:
  void BuildSearchRow(TWinControl& client);
  void BuildCriteria(TWinControl& client);
  void BuildResultList(TWinControl& client);
  // Escape closes, Enter searches; closing frees the window.
  void WireKeys();
  const TSearchHit* HitOf(treeview::PTreeNode node) const;
  const shell::tAG_UnInstData* RecordOf(const TSearchHit& hit) const;

  TImageList smallIcons_{TImageList::System(TImageList::SystemSize::Small)};
  const shell::TUnInstList* list_ = nullptr;
  HWND notify_ = nullptr;
  std::wstring searched_;
  std::vector<TSearchHit> results_;
};

// The open search window, or null.
TFrm_FindDllProc* FindProgramWindow();
// Makes the window when there is none, gives it the list and the window to
// notify, and shows it.
void OpenSearchWindow(const shell::TUnInstList* list, HWND notify);
// Hides the window if there is one (the main menu changed page).
void HideSearchWindow();

}  // namespace uninstall
