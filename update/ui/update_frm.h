#pragma once
// Tfrm_Update: the updater's main window. It makes the update record and
// starts the check with the checking window in front; on the check's
// answer it lists the items to update (check boxes, versions, status with
// icon and percent), and runs, stops and reports the update of the ticked
// ones. Closing it during a run stops the run and waits for it to end
// before the program exits, so no item is left half put in place.
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

#include "framework/form.h"
#include "framework/graphic.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "update/update_info.h"

namespace ui {
class TGauge;
}
namespace ui {
class TGlowButton;
}
namespace treeview {
class TStringTreeList;
}
class TControl;

namespace update {

class Tfrm_Update : public TForm {
 public:
  struct Options {
    // The product key from the command line.
    std::wstring productKey;
    // The program folder (with its trailing backslash).
    std::wstring appFolder;
    // The description's address in place of the product's (tests).
    std::wstring updateUrl;
  };
  explicit Tfrm_Update(Options options);
  ~Tfrm_Update() override;
  const wchar_t* ClassName() const { return L"Tfrm_Update"; }

  tAG_TotalUpdateInfo* Info() const { return info_.get(); }
  // The texts of row `index` as painted: name, Local Ver, Latest Ver,
  // Status.
  std::vector<std::wstring> RowTexts(size_t index) const;

  TImage* img_UpdateLeft = nullptr;
  TLabel* lb_Major = nullptr;
  treeview::TStringTreeList* tlv_UpdateItemLst = nullptr;
  TLabel* LabInfo = nullptr;
  TLabel* lb_UpPrgrInfo = nullptr;
  TLabel* lb_ItemPrgr = nullptr;
  TLabel* lb_TotalPrgr = nullptr;
  ui::TGauge* gg_Item = nullptr;
  ui::TGauge* gg_Total = nullptr;
  TPanel* pl_Bottom = nullptr;
  ui::TGlowButton* btn_Update = nullptr;
  ui::TGlowButton* btn_Close = nullptr;
  TTimer tmr_Avi;
  // Status icons (18 x 18), download animation (14 x 14) and install
  // animation (13 x 13), four frames each; the computer icon (14 x 15).
  std::vector<std::unique_ptr<TGraphic>> img_Status;
  std::vector<std::unique_ptr<TGraphic>> img_DownlaodBalls;
  std::vector<std::unique_ptr<TGraphic>> img_InstDisks;
  std::unique_ptr<TGraphic> img_PC;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  struct TRowState {
    int frame = 0;
    TUpdateItemStatus painted = TUpdateItemStatus::NotUpdated;
  };

  // The constructor's groups of controls.
  void BuildBottomAndLeft(TWinControl& client);
  void BuildItemList(TWinControl& client, int x, int w);
  void BuildProgress(TWinControl& client, int x, int w);
  void FormCreate();
  LRESULT HandleUpdateChecked(WPARAM wp, LPARAM lp);
  void ShowList();
  void RunFinished();
  void btn_UpdateClick();
  void btn_CloseClick();
  void tmr_AviTimer();
  void PaintCell(TCanvas& canvas, size_t index, int column, const RECT& cell);
  void SetLabel(TLabel* label, const std::wstring& text);
  void LogRows();
  int SelectedCount() const;
  // Asks the check or the run to stop without waiting for it; the exit
  // timer then waits for its end.
  void StopWithoutWaiting();
  void CloseWhenStopped();
  tAG_UpdateData* Item(size_t index) const;

  Options options_;
  std::unique_ptr<tAG_TotalUpdateInfo> info_;
  std::vector<TRowState> rows_;
  int lastTotal_ = -1;
  bool closing_ = false;
  TTimer tmr_Exit;
};

}  // namespace update
