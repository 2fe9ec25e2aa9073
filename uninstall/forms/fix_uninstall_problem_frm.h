#pragma once
// Tfrm_FixUninstallProblem, "Fixs Uninstall Problems": removes broken or
// troublesome program registrations. Page 0 lists the programs without an
// uninstall command, page 1 the Windows Installer registrations; the user
// ticks rows and "Fix Now" backs up every registry location of the ticked
// rows into one .Reg in "BackUpDir\Reg Scan", then deletes them, row after
// row, half a second apart. A row leaves the list only when all its
// locations are gone. Opened modally by the programs page, which reloads
// its list when the window reports a change.
#include <windows.h>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/menus.h"
#include "framework/std_controls.h"
#include "shell/programs/uninst_data.h"
#include "treeview/core/tree_types.h"
#include "ui/skinned_form.h"
#include "uninstall/programs/entry_removal.h"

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

class Tfrm_FixUninstallProblem : public ui::TSkinnedForm {
 public:
  struct Options {
    // The backup tree (empty: "BackUpDir" in the program folder).
    std::wstring backupRoot;
  };
  explicit Tfrm_FixUninstallProblem(Options options = {});
  ~Tfrm_FixUninstallProblem() override;
  const wchar_t* ClassName() const { return L"Tfrm_FixUninstallProblem"; }

  // Components, by their names.
  ui::TSkinnedPageControl* pgctrl_Main = nullptr;
  TLabel* lb_InvalidText = nullptr;
  TLabel* mm_SpecialText = nullptr;
  treeview::TStringTreeList* tls_InvalidUninstLst = nullptr;
  treeview::TStringTreeList* tls_SpecialUninstLst = nullptr;
  ui::TGlowButton* btn_Uninstall = nullptr;  // "Fix Now"
  ui::TGlowButton* btn_Delete = nullptr;     // "Return"
  TPopupMenu pop_List;
  TMenuItem* CheckAll1 = nullptr;
  TMenuItem* CheckNone1 = nullptr;
  TMenuItem* RemoveInvalidInfo1 = nullptr;

  // Whether a removal ran (the opener then reloads its list).
  bool Changed() const { return changed_; }
  int ActivePage() const;
  treeview::TStringTreeList& List(int page) const { return *lists_[static_cast<size_t>(page)]; }
  // The record of a row of a page; null for none.
  const shell::tAG_UnInstData* RecordOf(int page, treeview::PTreeNode node) const;
  // Pause after each removed row.
  uint32_t PaceMs = 500;
  // What the last removal did (for tests and logs).
  const TEntryRemovalResult& LastRemoval() const { return lastRemoval_; }

  // Fills the active page's list anew.
  void PageChanged();
  // "Select All" (true) and "Clear All" (false) on the active page.
  void CheckAll(bool check);
  // "Fix Now" and "Fix / Remove".
  void btn_UninstallClick();

 private:
  std::wstring backupRoot_;
  std::array<treeview::TStringTreeList*, 2> lists_{};
  std::array<shell::TUnInstList, 2> records_;
  TEntryRemovalResult lastRemoval_;
  bool changed_ = false;
};

}  // namespace uninstall
