#pragma once
// Tfrm_TarnwellUninstaller, the installed-programs page of the main window:
// the programs in one of four views (Titles, Icons, List, Details) with a
// property pane for the current one, and what can be done with it: its own
// uninstaller run and waited out, the complete uninstall handed to the main
// window, its uninstall registration deleted after a backup, its details
// copied or opened; two filters, type-ahead, the search window and the
// repair window. The program list, its layout on the tree's rows, the texts
// and the removal rules are uninstall/programs/; this is the window.
#include <windows.h>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/job_context.h"
#include "framework/menus.h"
#include "framework/std_controls.h"
#include "shell/programs/uninst_data.h"
#include "ui/page_form.h"
#include "uninstall/forms/program_list_tree.h"
#include "uninstall/programs/program_grid.h"
#include "uninstall/programs/program_page_settings.h"
#include "uninstall/programs/type_ahead.h"

namespace ui {
class TGlowButton;
}
namespace treeview {
class TStringTreeList;
}

namespace uninstall {

class Tfrm_TarnwellUninstaller : public ui::TPageForm {
 public:
  struct Options {
    // The backup tree whose "Reg Scan" folder takes the entries' backups
    // (empty: "BackUpDir" in the program folder).
    std::wstring backupRoot;
  };
  explicit Tfrm_TarnwellUninstaller(TProgramPageSettings settings, Options options = {});
  ~Tfrm_TarnwellUninstaller() override;
  // Told after the user changed the display mode or a hide filter (the
  // settings record is changed by then): the owner keeps the choice.
  std::function<void()> OnSettingsChanged;

  // Components, by their names.
  TProgramListTree* tls_SoftUninstall = nullptr;
  TPanel* pl_ProgramInfo = nullptr;
  treeview::TStringTreeList* tls_ProgramProperty = nullptr;
  ui::TGlowButton* btn_BasicInfo = nullptr;
  ui::TGlowButton* btn_WebLnkInfo = nullptr;
  ui::TGlowButton* btn_ExtInfo = nullptr;
  ui::TGlowButton* btn_Fit = nullptr;
  ui::TGlowButton* btn_ShwInfo = nullptr;
  TPanel* pl_Buttons = nullptr;
  ui::TGlowButton* btn_Uninstall = nullptr;
  ui::TGlowButton* btn_Delete = nullptr;
  ui::TGlowButton* btn_FindProgram = nullptr;
  ui::TGlowButton* btn_ExtFun = nullptr;
  TPopupMenu PopupMenu1;
  TMenuItem* Uninstall1 = nullptr;
  TMenuItem* DeepUninstallwithTU1 = nullptr;
  TMenuItem* Delete1 = nullptr;
  TMenuItem* Goto1 = nullptr;
  TMenuItem* tim_Location = nullptr;
  TMenuItem* tmi_RegPath = nullptr;
  TMenuItem* tmi_HomePage = nullptr;
  TMenuItem* tmi_SupportLnk = nullptr;
  TMenuItem* tmi_CopyInfo = nullptr;
  TMenuItem* Properties1 = nullptr;
  TMenuItem* ViewStyle1 = nullptr;
  std::array<TMenuItem*, 4> tmi_ViewStyles{};  // tmi_Titles, tmi_Icons, tmi_List, tmi_Details
  TMenuItem* DisplayMode1 = nullptr;
  TMenuItem* tmi_HideUpdate = nullptr;
  TMenuItem* tmi_HideBadItem = nullptr;
  TMenuItem* Refresh1 = nullptr;
  TMenuItem* Repair1 = nullptr;

  // The programs shown; a record's position is its item number.
  shell::TUnInstList InstalledPrograms;
  const TProgramGrid& Grid() const { return grid_; }
  // The current item (none: Row -1) and its record (null: none).
  TItemCell CurrentItem() const;
  shell::tAG_UnInstData* CurrentRecord();
  // The record at a column of a row; null for no row, a negative column or
  // one past the row's last item.
  shell::tAG_UnInstData* GetItemRecord(treeview::PTreeNode row, int column);
  int PropertyTab() const { return propertyTab_; }
  bool PanePinned() const { return panePinned_; }
  int DisplayMode() const { return settings_.DisplayMode(); }
  // True while an uninstaller runs: the list is neither reloaded nor acted on.
  bool Busy() const { return busy_ > 0; }

  // Fills the tree; `reload` reads the programs from the system again
  // (false lays the same programs out anew).
  void Refresh1Click(bool reload);
  // A view-style item (Tag 0 Titles ... 3 Details), also the main window's.
  void tmi_TitlesClick(TMenuItem& sender);
  // A filter item (Tag 0 hide updates, 1 hide invalid items): its check
  // mark toggles and the filter follows it.
  void tmi_HideBadItemClick(TMenuItem& sender);
  void Uninstall1Click();
  void Delete1Click();
  void DeepUninstallwithTU1Click();
  void btn_FindProgramClick();
  void btn_ExtFunClick();
  void Properties1Click();
  // Puts a value of the current program on the clipboard (tags of the
  // "Copy" items: 0 name ... 8 location, 10 all info).
  void CopyInfo(int tag);
  // Makes program n current (WM_SELECTPROGRAM); other numbers are ignored.
  void SelectProgram(int n);
  bool RunStandardUninstall();
  bool DeleteUninstallEntry(bool silent);
  // The property tab (0-2): the pane opens and shows it.
  void ShowPropertyTab(int tab);
  // Shows or collapses the pane as btn_ShwInfo does.
  void btn_ShwInfoClick();

  // Milliseconds between two keys of one type-ahead prefix.
  static constexpr int kTypeAheadMs = 500;
  static constexpr int kPaneOpen = 103;
  static constexpr int kPaneClosed = 24;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void SetVisible(bool visible) override;

 private:
  void BuildComponents();
  void BuildButtonBar();
  void BuildInfoPane();
  void BuildPropertyList();
  void BuildProgramList();
  void BuildMenu();
  void PopupMenu1Popup();
  void PaintCell(TCanvas& canvas, treeview::PTreeNode node, int column, const RECT& cell);
  void PaintHeaderRow(TCanvas& canvas, const RECT& row);
  void EnsureIcon(shell::tAG_UnInstData& record);
  int MeasureWidestName();
  void TreeMouseDown(const TMouseEvent& e);
  void TreeFocusChanging(treeview::PTreeNode newNode, bool& allowed);
  void TreeKey(const TKeyEvent& e);
  void SetPaneHeight(int height);
  void UpdatePane();
  void UpdateSelectionActions(const shell::tAG_UnInstData* record);
  void Goto(int which);
  void DropFile(fw::DragEvent& e);
  std::wstring HintAt(POINT point);
  bool DeleteUninstallEntryAsked();
  // Backs up and deletes the registrations of a program (a copy of its
  // record); false when nothing was deleted, which the user is told.
  bool RemoveEntry(const shell::tAG_UnInstData& record);
  // Runs `action` (none: nothing) and, when it says so, reloads the list
  // with the scroll position kept.
  void KeepingScroll(bool (Tfrm_TarnwellUninstaller::*action)());

  TProgramPageSettings settings_;
  std::wstring backupRoot_;
  TProgramGrid grid_;
  std::unique_ptr<TTypeAheadSearch> typeAhead_;
  int propertyTab_ = 0;
  bool panePinned_ = false;
  bool paneExpanded_ = false;
  treeview::PTreeNode clickedRow_ = nullptr;
  int savedOffsetX_ = 0;
  int busy_ = 0;
  bool selecting_ = false;
  base::TCancelFlag stop_;
};

// The page while it exists.
extern Tfrm_TarnwellUninstaller* ProgramsPage;

}  // namespace uninstall
