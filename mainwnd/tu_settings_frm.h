#pragma once
// Tfrm_TUSettings: the settings dialog of the main window's menus. Opening
// it reads "Set.ini" and the Run value afresh (a change made in memory by a
// menu is replaced by what is stored); "&Ok" takes the controls' values
// into the settings and saves them, "&Cancel" and Esc leave everything as
// it was stored. A save that fails is reported in a message box naming
// "Set.ini"; the values still hold in memory.
#include <windows.h>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "shell/settings/user_settings.h"

namespace ui {
class TGlowButton;
}

namespace mainwnd {

class Tfrm_TUSettings : public TForm {
 public:
  struct Options {
    // "Set.ini" (empty: the program folder's).
    std::wstring iniPath;
    // The Run value (null: the current user's Run key).
    shell::TRunValueStore* run = nullptr;
    // The program the Run value starts (empty: this executable).
    std::wstring exePath;
    // The settings the dialog loads and changes (null: UserSettings).
    shell::TUserSettings* settings = nullptr;
    // "Check for update" (null: the updater of the program folder).
    std::function<void()> checkForUpdate;
  };
  Tfrm_TUSettings();
  explicit Tfrm_TUSettings(Options options);
  ~Tfrm_TUSettings() override;
  const wchar_t* ClassName() const { return L"Tfrm_TUSettings"; }

  TLabel* Label3 = nullptr;
  TPanel* PageControl = nullptr;
  // The two tabs, drawn by the dialog, and their pages.
  std::array<TPaintBox*, 2> tabs{};
  std::array<TPanel*, 2> pages{};
  TLabel* lb_0 = nullptr;
  TComboBox* cb_TuRmDispMode = nullptr;
  TCheckBox* ck_AutoStart = nullptr;
  TCheckBox* ck_AutoUpdate = nullptr;
  ui::TGlowButton* btn_ChkUpdate = nullptr;
  TLabel* lb_1 = nullptr;
  TComboBox* cb_Theme = nullptr;
  TCheckBox* ck_PlaySound = nullptr;
  ui::TGlowButton* btn_Ok = nullptr;
  ui::TGlowButton* btn_Cancel = nullptr;

  int ActivePage() const { return activePage_; }
  void SetActivePage(int page);

  void btn_OkClick();
  void btn_ChkUpdateClick();

  // Room for the longer caption in bold (the active tab's look) with a
  // margin: at 90 the active "General Settings" lost its first letter.
  static constexpr int kTabWidth = 116;
  static constexpr int kTabHeight = 21;

 private:
  void BuildPages();
  void FormShow();
  void PaintTab(int index, TCanvas& canvas);
  void LogControls();

  Options options_;
  std::unique_ptr<shell::TRunValueStore> ownRun_;
  int activePage_ = 0;
  ULONGLONG shownAt_ = 0;
};

}  // namespace mainwnd
