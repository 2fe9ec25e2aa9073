#pragma once
// Tfrm_UninstallWizard, "Uninstall Wizard": how the complete uninstall
// removes a target: by the program's own uninstaller (Tag 0), by the scan
// (Tag 1), or the uninstaller and then the scan (Tag 2). The run choices
// are open only when an Uninstall entry of the program was found. Closing
// the dialog any other way chooses nothing (-1). It fades in.
#include <string>
#include <vector>

#include "framework/image_list.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "ui/skinned_form.h"

namespace ui {
class TGlowButton;
}

namespace uninstall {

struct TWizardInput {
  std::wstring Name;   // the target's name
  std::wstring Notes;  // under the file button: the description and the path
  std::vector<int> EnabledTags;
  std::wstring IconPath = {};  // the file whose large icon the file button shows
};

class Tfrm_UninstallWizard : public ui::TSkinnedForm {
 public:
  explicit Tfrm_UninstallWizard(const TWizardInput& input);
  const wchar_t* ClassName() const { return L"Tfrm_UninstallWizard"; }

  int Choice = -1;
  TLabel* Label2 = nullptr;
  ui::TGlowButton* btn_FileDetails = nullptr;
  ui::TGlowButton* btn_ScanBySelf = nullptr;
  ui::TGlowButton* btn_ScanByTU = nullptr;
  ui::TGlowButton* btn_ScanByTUAndSelf = nullptr;
  ui::TGlowButton* btn_Restore = nullptr;  // "Cancel"
  ui::TGlowButton* rb_BasicLevel = nullptr;
  ui::TGlowButton* rb_AdvLevel = nullptr;
  TTimer tmi_AlphaFrm;

  // The three choice buttons: the choice is the sender's Tag.
  void btn_ScanBySelfClick(int tag);
  ui::TGlowButton* ChoiceButton(int tag) const;

 private:
  int fadeTag_ = 5;
  int alpha_ = 55;
  TImageList largeIcons_{TImageList::System(TImageList::SystemSize::Large)};
};

// The wizard, shown modally: its choice, -1 when closed without one.
int RunUninstallWizard(const TWizardInput& input);

}  // namespace uninstall
