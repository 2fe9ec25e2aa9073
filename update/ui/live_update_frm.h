#pragma once
// Tfrm_LiveUpdate: the updater's small checking window. A strip scrolls
// while the check runs; when nothing is to be updated (or the server could
// not be reached) its panel says so and "OK" ends the program. The program
// closes it quietly when the list of updates comes up.
#include <memory>

#include "framework/graphic.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "ui/skinned_form.h"
#include "update/core/updater_view.h"

namespace ui {
class TAALabel;
}
namespace ui {
class TGlowButton;
}

namespace update {

class Tfrm_LiveUpdate : public ui::TSkinnedForm {
 public:
  Tfrm_LiveUpdate();
  ~Tfrm_LiveUpdate() override;
  const wchar_t* ClassName() const { return L"Tfrm_LiveUpdate"; }

  // Set when the program closes the window itself: closing it then does
  // not end the program.
  bool QuietClose = false;

  // The no-update panel, with the error picture and text when the check
  // failed.
  // The panel after a check that offers nothing (NoUpdateView).
  void ShowNoUpdate(const TNoUpdateView& view);

  ui::TAALabel* AALabel1 = nullptr;
  TPaintBox* Hint_Info = nullptr;
  TPaintBox* Hint_Info_Rev = nullptr;
  TImage* img_Logo = nullptr;
  TImage* img_Band = nullptr;
  TPanel* pl_NoUpdateMsg = nullptr;
  TImage* img_Title = nullptr;
  TLabel* lb_NoUpdate = nullptr;
  TImage* img_ErrLnk = nullptr;
  ui::TGlowButton* btn_NoUpdate = nullptr;
  TTimer tmr_Avi;

  int StripTag() const { return tag_; }

 private:
  void FormShow();
  void tmr_AviTimer();
  void PaintStrip(TCanvas& canvas, bool mirrored);
  void SetNoUpdateText(const std::wstring& text);

  // img_Prgr and img_Prgr_Rev: the strip and its mirror image.
  std::unique_ptr<TBitmap> img_Prgr;
  std::unique_ptr<TBitmap> img_Prgr_Rev;
  int tag_ = 0;
};

// The open checking window, or null.
extern Tfrm_LiveUpdate* LiveUpdateForm;

}  // namespace update
