#pragma once
// Tfrm_SmartDeleteSetting, "Confirm File Delete": the last question before
// the complete uninstall removes what its scan found, with the three backup
// options (registry, files, compressed files; compression only with the
// file backup). "Uninstall" closes with OK.
#include <string>

#include "framework/image_list.h"
#include "framework/std_controls.h"
#include "ui/skinned_form.h"
#include "uninstall/complete/wizard_state.h"

namespace ui {
class TGlowButton;
}

namespace uninstall {

class Tfrm_SmartDeleteSetting : public ui::TSkinnedForm {
 public:
  // `iconPath`: the file whose icon stands for the program ("" for none).
  explicit Tfrm_SmartDeleteSetting(const std::wstring& programName, const std::wstring& iconPath = L"");
  const wchar_t* ClassName() const { return L"Tfrm_SmartDeleteSetting"; }

  TLabel* lb_Title = nullptr;
  TPaintBox* img_Software = nullptr;  // the program's icon
  int SoftwareIcon() const { return softwareIcon_; }
  TCheckBox* ck_BkReg = nullptr;
  TCheckBox* ck_BkFile = nullptr;
  TCheckBox* ck_ZipFile = nullptr;
  TLabel* lb_BkReg = nullptr;
  TLabel* lb_BkFile = nullptr;
  TLabel* lb_ZipFile = nullptr;
  ui::TGlowButton* btn_SmartCleaner = nullptr;  // "Uninstall"
  ui::TGlowButton* btn_PowerCleaner = nullptr;  // "Cancel"

  // The three outputs.
  const TSmartDeleteSettings& Settings() const { return settings_; }
  // A click on a label toggles its box (the compress box only while it is
  // enabled).
  void LabelClick(TCheckBox* box);

 private:
  void Sync();
  TSmartDeleteSettings settings_;
  bool syncing_ = false;
  TImageList largeIcons_{TImageList::System(TImageList::SystemSize::Large)};
  int softwareIcon_ = -1;
};

// The delete settings, shown modally. False when not confirmed.
bool RunSmartDeleteSetting(const std::wstring& programName, TSmartDeleteSettings& settings,
                           const std::wstring& iconPath = L"");

}  // namespace uninstall
