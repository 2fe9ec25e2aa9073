#pragma once
// Tfrm_ScanCleanBkup, the "Restore Center": the backups kept under
// "BackUpDir" on four pages (full registry backups grouped by day, junk and
// duplicate file backups, complete-uninstall sets), restoring and removing
// them, and a full registry backup. A thin window over RestoreEngine: every
// job runs inside the processing dialog on one job context whose cancel is
// the dialog's stop flag, and the dialog closes when the job says it ended,
// never on a progress figure.
#include <windows.h>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "framework/form.h"
#include "framework/image_list.h"
#include "framework/menus.h"
#include "framework/std_controls.h"
#include "treeview/core/tree_types.h"
#include "uninstall/restore/win32/restore_engine.h"

namespace ui {
class TGlowButton;
}
namespace ui {
class TSkinnedPageControl;
}
namespace treeview {
class TStringTreeList;
}
namespace ui {
class TfrmDoPubPrgr;
}

namespace uninstall {

class Tfrm_ScanCleanBkup : public TForm {
 public:
  struct Options {
    // The backup tree (empty: "BackUpDir" in the program folder).
    std::wstring backUpDir;
    // Only the last page (complete-uninstall sets) is offered, in a dialog
    // frame.
    bool uninstallPageOnly = false;
  };
  Tfrm_ScanCleanBkup();
  explicit Tfrm_ScanCleanBkup(Options options);
  ~Tfrm_ScanCleanBkup() override;
  const wchar_t* ClassName() const { return L"Tfrm_ScanCleanBkup"; }

  // Components, by their names.
  TLabel* lb_Title = nullptr;
  TLabel* lb_SubTitle = nullptr;
  ui::TSkinnedPageControl* PageControl = nullptr;
  treeview::TStringTreeList* tlv_RegBkupLst = nullptr;
  treeview::TStringTreeList* tlv_JunkBkLst = nullptr;
  treeview::TStringTreeList* tlv_DuplicateBkLst = nullptr;
  treeview::TStringTreeList* tlv_SmartCleanBkLst = nullptr;
  std::array<TLabel*, 4> lb_Descriptions{};
  ui::TGlowButton* btn_Restore = nullptr;
  ui::TGlowButton* btn_SpecifiedRestore = nullptr;
  ui::TGlowButton* btn_RegFullBkUp = nullptr;
  ui::TGlowButton* btn_Return = nullptr;
  TLabel* lb_RemoveBkUp = nullptr;
  // What the last restore brought back and what it did not.
  TLabel* lb_RestoreResult = nullptr;
  TPopupMenu pop_Menu;

  // The list of a page (0-3).
  treeview::TStringTreeList& List(int page) const { return *lists_[static_cast<size_t>(page)]; }
  // A page's rows as listed; on page 0 the day groups come first in their
  // order, each followed by its backups.
  struct Row {
    TBackupRow Backup;
    bool Group = false;  // page 0: a day's group row
  };
  const std::vector<Row>& Rows(int page) const { return rows_[static_cast<size_t>(page)]; }
  int ActivePage() const;

  void FillPage(int page);
  void btn_RestoreClick();
  void btn_SpecifiedRestoreClick();
  void btn_RegFullBkUpClick();
  void lb_RemoveBkUpClick();

  // The open dialog and the folder picker (the system's by default).
  std::function<std::wstring(const std::wstring& filter)> ChooseFile;
  std::function<std::wstring(const std::wstring& title)> ChooseFolder;
  // What each job left behind, as the user was told (for tests and logs).
  const std::vector<std::wstring>& LastProblems() const { return problems_; }
  // The stop flag of every job the window runs (the processing dialog's
  // Cancel sets it).
  base::TCancelFlag StopFlag;

 private:
  treeview::TStringTreeList* MakeBackupList(TWinControl& sheet, int page);
  void PageChanged();
  std::vector<treeview::PTreeNode> SelectedNodes(int page) const;
  const Row* RowOf(int page, treeview::PTreeNode node) const;
  // Runs `job` in the processing dialog and closes it when `job` returns.
  void RunJob(const std::wstring& data, uint8_t mode, const std::wstring& sender, const std::wstring& title,
              const std::wstring& doing,
              const std::function<void(base::TJobContext& job, ui::TfrmDoPubPrgr& dialog)>& job);
  void RestoreRegistryFile(const std::wstring& file, const std::wstring& title);
  void RestoreIndex(const std::wstring& info, const std::wstring& title);
  void Report(const std::wstring& what, const TSetRestore& result);
  void TellProblems(const std::wstring& what);

  std::wstring backUpDir_;
  std::array<treeview::TStringTreeList*, 4> lists_{};
  std::array<std::vector<Row>, 4> rows_;
  std::vector<std::wstring> problems_;
  // Image 0: the picture of a backup row (a top-level row).
  TImageList rowPictures_{TImageList(16, 16)};
};

// The open window while one exists.
extern Tfrm_ScanCleanBkup* frm_ScanCleanBkup;

// Opens the restore centre modally; it is made for this use and freed when
// closed.
void ShowRestoreCenter(const std::wstring& backUpDir = L"", bool uninstallPageOnly = false);

}  // namespace uninstall
