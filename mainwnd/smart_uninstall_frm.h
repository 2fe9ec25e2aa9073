#pragma once
// Tfrm_SmartUninstall, the main window: a menu of five entries on the left,
// a notice board above a notebook on the right (the home page, the host of
// the three page forms, the "Advanced Tools" page), the tool windows, the
// tray icon with its menu, the result of the start-up update check, the
// start of the updater, and the request to uninstall a program completely.
//
// Its caption band is its own: the window keeps a fixed frame without
// system buttons, and the band above the client area is painted and hit
// tested by the caption bar (caption_bar.h, main_wnd_proc.h) in the look of
// the skin (apply_skin.h).
#include <windows.h>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/form.h"
#include "framework/menus.h"
#include "framework/shell_ui.h"
#include "framework/std_controls.h"
#include "mainwnd/apply_skin.h"
#include "mainwnd/caption_bar.h"
#include "mainwnd/layout/main_layout.h"
#include "mainwnd/main_wnd_proc.h"
#include "mainwnd/menu_string_tree.h"
#include "mainwnd/page_table.h"
#include "mainwnd/updater_launch.h"
#include "shell/settings/user_settings.h"
#include "ui/glow_button.h"
#include "update/update_info.h"

namespace mainwnd {

constexpr int kMainWindowWidth = 795;
constexpr int kMainWindowHeight = 580;
constexpr UINT kPendingUpdateBalloon = 0x1423;

class Tfrm_SmartUninstall : public TForm {
 public:
  struct Options {
    // Appends the geometry and page lines there (empty: no log).
    std::wstring logPath;
    // The folder of Set.ini, "UpdateInfo.ini" and the updater, with its
    // trailing backslash (empty: AppFolder()).
    std::wstring appFolder;
    // The address of the update description (empty: the product's).
    std::wstring updateUrl;
    // Whether the window starts the update check when it is made. The
    // record exists either way, so a test can report into it.
    bool runUpdateCheck = true;
    // The Run value of the settings (null: the current user's Run key).
    shell::TRunValueStore* runStore = nullptr;
  };
  Tfrm_SmartUninstall();
  explicit Tfrm_SmartUninstall(Options options);
  ~Tfrm_SmartUninstall() override;
  const wchar_t* ClassName() const { return L"Tfrm_SmartUninstall"; }

  // Components, by their names.
  TImage* img_StatusBar = nullptr;
  TImage* img_LeftBorder = nullptr;
  TImage* img_RightBorder = nullptr;
  TMenuStringTree* tlv_MainMenu = nullptr;
  TPanel* pl_Main = nullptr;
  TPaintBox* ptb_NoticeBoard = nullptr;
  TImage* img_HomeLogo = nullptr;
  TNotebook* ntbk_MainBody = nullptr;
  TMenuStringTree* tlv_WizardList = nullptr;
  std::array<ui::TGlowButton*, 4> homeButtons{};
  TLabel* lb_VersionInfo = nullptr;
  TLabel* lb_UpdateHere = nullptr;
  // Holds the strip the home page stretches along its bottom (never shown
  // itself).
  TImage* img_Bottom = nullptr;
  ui::TGlowButton* btn_DispMode = nullptr;
  std::array<TPanel*, 4> toolPanels{};
  // The title (an anti-aliased label) and links of each tool panel.
  std::array<std::vector<TControl*>, 4> toolLinks{};
  TPopupMenu Popup_Main;
  TPopupMenu pop_AdvFun;
  TPopupMenu pop_DispMode;
  TPopupMenu pop_AppMenu;
  TMenuItem* tmi_ShowFrm = nullptr;
  TMenuItem* tmi_StayOnTop = nullptr;
  // "Skin" / "Default", "Optional": the current one is marked.
  std::array<TMenuItem*, 2> tmi_Skins{};
  TMenuItem* tmi_TrayClose = nullptr;

  int CurrentEntry() const { return currentEntry_; }
  int SkinIndex() const { return skinIndex_; }
  // The settings the window reads: the process-wide ones.
  const shell::TUserSettings& Settings() const { return shell::UserSettings; }
  TCaptionBar& CaptionBar() { return captionBar_; }
  update::tAG_TotalUpdateInfo& UpdateInfo() { return *updateInfo_; }
  UINT PendingBalloon() const { return pendingBalloon_; }
  const std::wstring& ProgramFolder() const { return appFolder_; }
  fw::TTrayIcon& TrayIcon() { return tray_; }

  // The page form of entry 1, 2 or 3 (null until first shown), and how
  // many times each was made.
  ui::TPageForm* PageForm(int entry) const;
  int PageCreations(int entry) const;
  // The open tool window of group 0 to 3 (null when none), how many were
  // made, and opening one as its links do.
  ui::TSkinnedForm* ToolWindow(int group) const { return tools_[static_cast<size_t>(group)].window; }
  int ToolCreations(int group) const { return tools_[static_cast<size_t>(group)].creations; }
  void OpenTool(int group);
  // The times the tray's show/hide flashed instead of acting.
  int FlashCount() const { return flashCount_; }

  // What a click on a home button does: selects that menu entry.
  void SelectMenuEntry(int entry);
  // The show/hide command of the tray menu.
  void tmi_ShowFrmClick();
  // Runs the updater of the product from the program folder.
  bool StartUpdater();
  // Writes one line to the log (nothing without one).
  void Log(const std::wstring& line);

  // Skins, settings and about box.
  // Makes `skin` the window's skin (not saved).
  void SetSkin(int skin);
  // Writes the user settings as they are now into Set.ini (the run key
  // is left alone): a skin, display mode or filter the user picks from a
  // menu is what the next start and the Settings dialog show.
  void SaveUserChoices();
  // The "Settings" items: the dialog, then on OK the stored theme and
  // display mode.
  void tmi_SettingsClick();
  // The "About" item.
  void tmi_AboutClick();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  struct ToolSlot {
    ui::TSkinnedForm* window = nullptr;
    int creations = 0;
  };
  struct PageSlot {
    std::unique_ptr<ui::TPageForm> form;
    int creations = 0;
  };
  void BuildComponents();
  void BuildHomePage(TPanel& page);
  void BuildToolsPage(TPanel& page);
  void BuildMenus();
  void FormCreate();
  void FormShow();
  void LogGeometry();
  void tlv_MainMenuChange(int node);
  void tlv_MainMenuFocusChanging(treeview::PTreeNode newNode, bool& allowed);
  // The menu entry a node stands for (-1 for none).
  static int EntryOf(treeview::PTreeNode node);
  void PaintMenuCell(TCanvas& canvas, int node, const RECT& cell);
  void PaintMenuAfter(TCanvas& canvas);
  void PaintNoticeBoard(TCanvas& canvas);
  void PaintWizardList(TCanvas& canvas);
  void PaintHomeButton(ui::TCustomGlowButton& button, TCanvas& canvas);
  static void SetHomeButtonLook(ui::TGlowButton& button);
  void PlaceHomeButtons(TControl* moved, THomeButtonState state);
  void InstallCaptionBar();
  void CaptionItemAction(int item);
  void OpenHelp();
  void PaintMenuCellSkin(TCanvas& canvas, int node, const RECT& cell);
  void WizardListDrop(fw::DragEvent& e);
  LRESULT HandleTrayNotify(LPARAM lp);
  LRESULT HandleUpdateChecked(LPARAM lp);
  void SetUpdateLabel(const std::wstring& text, bool clickable);
  LRESULT HandleUninstallProgram(LPARAM lp);
  void ToggleStayOnTop();

  // The settings the installed-programs page reads and changes.
  TPageHost pageHost_{{shell::UserSettings.TuRmDispMode, shell::UserSettings.SoftUninstallHideUpdate,
                       shell::UserSettings.SoftUninstallHideBadItem}};
  int skinIndex_ = 0;
  int currentEntry_ = 0;
  // The entry the menu's selection last reported (-1: none).
  int selectedEntry_ = -1;
  UINT pendingBalloon_ = 0;
  bool firstShow_ = true;
  // A geometry log is posted and not yet written.
  bool geometryLogPending_ = false;
  int flashCount_ = 0;
  bool redirectingWheel_ = false;
  std::wstring logPath_;
  std::wstring appFolder_;
  std::wstring updateUrl_;
  bool runUpdateCheck_ = true;
  std::unique_ptr<update::tAG_TotalUpdateInfo> updateInfo_;
  fw::TTrayIcon tray_;
  std::array<PageSlot, 4> pages_{};
  std::array<ToolSlot, 4> tools_{};
  shell::TRunValueStore* runStore_ = nullptr;
  std::unique_ptr<shell::TRunValueStore> ownRunStore_;
  TCaptionBar captionBar_;
  TSkinTargets skinTargets_;
  std::unique_ptr<TMainWndProc> wndProc_;
};

}  // namespace mainwnd
