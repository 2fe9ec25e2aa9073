#pragma once
// Tfrm_SystemCleaner, the "System Cleaners" tool window: three pages
// (registry, privacy traces, junk files) that each tick categories, scan,
// list what was found under the selected category and remove what stays
// ticked, permanently (the registry page's after a .reg backup of it in
// the backup tree). The pages' states, texts, count column and result
// rows come from cleaner_pages; this window only wires them to its
// controls. Scans and cleans run on the GUI thread inside the tasks, whose
// jobs pump messages, so Stop, Abort and painting work meanwhile.
#include <windows.h>
#include <array>
#include <memory>
#include <vector>

#include "framework/image_list.h"
#include "framework/menus.h"
#include "framework/std_controls.h"
#include "tools/cleaners/cleaner_pages.h"
#include "tools/cleaners/one_key_clean.h"
#include "treeview/core/tree_types.h"
#include "ui/skinned_form.h"

namespace ui {
class TAALabel;
}
namespace ui {
class TGauge;
}
namespace ui {
class TGlowButton;
}
namespace ui {
class TSkinnedPageControl;
}
class TSplitter;
namespace ui {
class TPngPicture;
}
namespace treeview {
class TStringTreeList;
}
namespace treeview {
class TBaseTreeList;
}

namespace tools {

class TCleanerSystem;

class Tfrm_SystemCleaner : public ui::TSkinnedForm {
 public:
  // The tasks reach the system through `seams` (by default this machine's).
  Tfrm_SystemCleaner();
  explicit Tfrm_SystemCleaner(TCleanerSeams seams);
  ~Tfrm_SystemCleaner() override;
  const wchar_t* ClassName() const { return L"Tfrm_SystemCleaner"; }

  // Components, by their names.
  TPanel* img_RightLight = nullptr;  // the title strip
  TPaintBox* img_MinApp = nullptr;
  TPaintBox* img_MaxApp = nullptr;
  ui::TAALabel* lb_AppTitle = nullptr;
  ui::TAALabel* lb_AppSubTitle = nullptr;
  ui::TSkinnedPageControl* pgctrl_SysCleaners = nullptr;
  treeview::TStringTreeList* tls_RegistryScan = nullptr;
  treeview::TStringTreeList* tls_EvidenceScan = nullptr;
  treeview::TStringTreeList* tls_JunkfileScan = nullptr;
  treeview::TStringTreeList* tls_ScanResult = nullptr;
  ui::TGauge* gg_ScanPrgr = nullptr;
  TSplitter* Splitter1 = nullptr;
  ui::TGlowButton* btn_StartScan = nullptr;
  ui::TGlowButton* btn_Return = nullptr;
  TLabel* lb_Rescan = nullptr;
  TLabel* lb_ScanningMsg = nullptr;
  TLabel* lb_ScanStatus = nullptr;
  TPanel* pl_DelMsg = nullptr;
  TLabel* lb_DelNotice = nullptr;
  TLabel* lb_DelItemName = nullptr;
  ui::TGauge* gg_DelPrgrs = nullptr;
  ui::TGlowButton* btn_DelAbort = nullptr;
  TPopupMenu PopupMenu1;

  // The backup tree whose "Reg Scan" folder takes the registry clean's
  // backups (empty: "BackUpDir" in the program folder).
  std::wstring BackUpDir;

  int ActivePage() const;
  const TCleanerPageMachine& Page(int page) const { return pages_[static_cast<size_t>(page)]; }
  // The page's task; null when it could not be made.
  TCleanerTask* Task(int page) const { return SlotTask(tasks_, page); }
  treeview::TStringTreeList& Tree(int page) const { return *trees_[static_cast<size_t>(page)]; }
  // The rows the result list shows now, in list order.
  const std::vector<TResultRow>& ResultRows() const { return rows_; }
  // The node of the page's tree for a category (an evidence item).
  treeview::PTreeNode CategoryNode(int page, int category) const;

  void btn_RestoreClick();
  void btn_DelAbortClick();
  void lb_RescanClick();
  void pgctrl_SysCleanersChange();

 protected:
  bool CloseQuery() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Build();
  void BuildTitleStrip();
  void BuildResultList();
  void BuildDeletePanel();
  // The pictures of "User Interface\Cleaners" beside the program: the
  // title strip composed once, its buttons, the tab and tree icons.
  void LoadPictures();
  treeview::TStringTreeList* MakeTree(TWinControl& parent, int page);
  void BuildEvidenceTree();
  void ApplyControls(const TPageControls& controls);
  // The controls and status line as the page's state leaves them.
  void ShowAtRest(int page);
  void ShowCleanReport();
  void Scan(int page);
  void Clean(int page);
  void OnScanProgress(shell::TBasicScanTask& task);
  void OnCleanProgress(shell::TBasicScanTask& task);
  void TreeChecked(int page, treeview::PTreeNode node);
  void TreeSelected(int page, treeview::PTreeNode node);
  void FillResults(int page, treeview::PTreeNode node);
  void ClearResults();
  // The result list and its splitter together.
  void ShowResultList(bool show);
  std::vector<bool> TreeTicks(int page) const;
  TCountCell CountCell(int page, treeview::PTreeNode node) const;
  void StartMove();
  void TitleMouseMove(int x, int y);
  void PaintFrame();
  void PaintFrameOn(HDC dc, POINT origin);

  std::unique_ptr<TCleanerSystem> system_;
  std::unique_ptr<TRegBackupSink> regBackup_;
  std::unique_ptr<TBitmap> strip_;
  std::unique_ptr<ui::TPngPicture> stripMin_;
  std::unique_ptr<ui::TPngPicture> stripClose_;
  // The page tabs' and the trees' pictures (empty when their files are
  // missing).
  TImageList tabImages_{16, 16};
  TImageList categoryImages_{16, 16};

  AOneKeyScanType tasks_;
  std::array<TCleanerPageMachine, kCleanerPageCount> pages_;
  std::array<treeview::TStringTreeList*, kCleanerPageCount> trees_{};
  std::vector<TResultRow> rows_;
  TCleanProgress clean_;
  // Set while the window copies ticks into the lists itself.
  bool syncing_ = false;
};

// Where the window's pictures are: "User Interface\Cleaners\" in the
// program's folder.
std::wstring CleanerPictureFolder();

// The open window while one exists.
extern Tfrm_SystemCleaner* frm_SystemCleaner;

}  // namespace tools
