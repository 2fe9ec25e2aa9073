/*
 * Shows the user settings on two hand-drawn tab pages and stores them when Ok is pressed. The
 * constructor fills every option the caller left out, so the later steps use the paths, stores and
 * callback without checking them. FormShow loads the stored values into the settings object and
 * then into the controls; btn_OkClick goes the other way, from controls to object to storage.
 * activePage_ ties the tabs together: it decides which page is visible, how each tab is painted
 * and which controls are logged.
 */
#include "mainwnd/tu_settings_frm.h"

#include <exception>
#include <vector>

#include "framework/app_folder.h"
#include "framework/control_builder.h"
#include "mainwnd/run_key_store.h"
#include "mainwnd/updater_launch.h"
#include "mainwnd/window_log.h"
#include "shell/settings/win32/ini_file_store.h"
#include "shell/startup/product_profile.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
using namespace base;
using namespace shell;
using namespace ui;

namespace mainwnd {

namespace {

constexpr TColor kTabFrame = 0xB07830;
constexpr TColor kActiveTop = 0xE8A050;
constexpr TColor kActiveBottom = 0xB86A1E;
constexpr TColor kIdleTop = 0xFBF7F3;
constexpr TColor kIdleBottom = 0xE6DDD4;

// Blends each of the three colour bytes on its own, so none carries into its neighbour. Step 0
// gives a and step == steps gives b. For the active tab, row 10 of 20 between 0xE8A050 and
// 0xB86A1E gives 0xD08537; its low byte is 80 + (30 - 80) * 10 / 20 = 55. A steps value of 0 or
// less is taken as 1, so a one-pixel-high tab does not divide by zero.
TColor Mix(TColor a, TColor b, int step, int steps) {
  auto channel = [&](int shift) {
    const int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    return static_cast<TColor>(x + (y - x) * step / (steps > 0 ? steps : 1)) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// The labels size themselves to their texts.
constexpr fw::LabelArgs kText{.transparent = true};

// The owner and the parent are separate: the dialog passes its client area as owner and the page
// as parent, so the combo shows and hides with its page.
TComboBox* AddCombo(TWinControl& parent, TComponent* owner, const wchar_t* name, int x, int y,
                    std::vector<std::wstring> items) {
  TComboBox::CreateArgs a;
  a.owner = owner;
  a.parent = &parent;
  a.left = x;
  a.top = y;
  a.width = 200;
  a.height = 21;
  TComboBox* c = TComboBox::Create(a);
  c->SetName(name);
  c->SetItems(std::move(items));
  c->SetTabStop(true);
  return c;
}

// With mrNone the click handler decides what happens to the dialog; any other modalResult is
// carried by the button itself.
TGlowButton* AddButton(TWinControl& parent, TComponent* owner, const wchar_t* name, int x, int y, int w,
                       const wchar_t* text, int modalResult) {
  TGlowButton::CreateArgs a;
  a.owner = owner;
  a.parent = &parent;
  a.left = x;
  a.top = y;
  a.width = w;
  a.height = 26;
  a.caption = text;
  a.modalResult = modalResult;
  TGlowButton* b = TGlowButton::Create(a);
  b->SetName(name);
  b->SetTabStop(true);
  return b;
}

}  // namespace

Tfrm_TUSettings::Tfrm_TUSettings() : Tfrm_TUSettings(Options{}) {}

Tfrm_TUSettings::Tfrm_TUSettings(Options options) : options_(std::move(options)) {
  // The folder and file name are joined as they are, so AppFolder() has to end with a separator.
  if (options_.iniPath.empty()) options_.iniPath = AppFolder() + kSettingsFileName;
  if (options_.exePath.empty()) options_.exePath = fw::ModuleFileName();
  if (!options_.settings) options_.settings = &UserSettings;
  // options_.run is only a borrowed pointer. ownRun_ keeps the default store alive as long as the
  // dialog; a store or settings object passed in by the caller must outlive the dialog.
  if (!options_.run) {
    ownRun_ = std::make_unique<TRunKeyStore>();
    options_.run = ownRun_.get();
  }
  // CurrentProduct and the folder are read when the button is pressed, not when the dialog is
  // built.
  if (!options_.checkForUpdate)
    options_.checkForUpdate = [] { LaunchUpdater(CurrentProduct.ProductKey, L"Sundrel.exe", AppFolder()); };

  SetCaption(L"Tarnwell Uninstaller Settings");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetColor(clWhite);
  SetClientSize(497, 349);
  Position = TPosition::poMainFormCenter;
  // The form sees keys before the focused control does, so the Esc handler below also works while
  // a combo box or check box has the focus.
  KeyPreview = true;
  CancelModalResult = mrCancel;
  Client().Font().SetName(L"Tahoma");
  Client().Font().SetSize(8);

  TWinControl& c = Client();
  Label3 = fw::Make<TLabel>(
      {.owner = &c, .parent = &c, .left = 16, .top = 14, .caption = L"Personal settings for tarnwell uninstaller."},
      {.name = L"Label3", .label = kText});
  Label3->Font().SetStyle(fsBold);

  PageControl = fw::Make<TPanel>({.owner = &c, .parent = &c, .left = 12, .top = 40, .width = 473, .height = 252},
                                 {.name = L"PageControl", .color = clWhite});
  // Needs PageControl to exist already: it is the parent of the tabs and pages, and their sizes
  // are taken from it.
  BuildPages();

  // Ok has no modal result of its own, because btn_OkClick must save before the dialog closes.
  // Cancel closes without touching the settings.
  btn_Ok = AddButton(c, &c, L"btn_Ok", 306, 308, 84, L"&Ok", mrNone);
  btn_Ok->OnClick = [this](TControl&) { btn_OkClick(); };
  btn_Cancel = AddButton(c, &c, L"btn_Cancel", 400, 308, 84, L"&Cancel", mrCancel);

  OnKeyDown = [this](TForm&, TKeyEvent& e) {
    if (e.key == VK_ESCAPE) {
      ModalResult = mrCancel;
      e.handled = true;
    }
  };
  OnShow = [this](TForm&) { FormShow(); };
  OnClose = [this](TForm&, TCloseAction&) { LogFormClosed(ClassName(), ::GetTickCount64() - shownAt_); };
}

Tfrm_TUSettings::~Tfrm_TUSettings() = default;

// Tab i starts at i * (116 + 2), so the tabs stand at 0 and 118 with a two-pixel gap. Each page
// starts at 22 and is 252 - 21 - 1 = 230 high. Only page 0 starts visible, which must agree with
// the initial activePage_.
void Tfrm_TUSettings::BuildPages() {
  TWinControl& c = Client();
  const wchar_t* const captions[2] = {L"General Settings", L"Preferences"};
  const wchar_t* const tabNames[2] = {L"tab_GeneralSettings", L"tab_Preferences"};
  for (int i = 0; i < 2; ++i) {
    auto* tab = fw::Make<TPaintBox>(
        {.owner = &c,
         .parent = PageControl,
         .left = i * (kTabWidth + 2),
         .width = kTabWidth,
         .height = kTabHeight,
         .caption = captions[i]},
        {.name = tabNames[i], .cursor = crHandPoint, .onClick = [this, i](TControl&) { SetActivePage(i); }});
    // i is captured by value, so each tab keeps its own index after the loop ends.
    tab->OnPaint = [this, i](TPaintBox&, TCanvas& canvas) { PaintTab(i, canvas); };
    tabs[static_cast<size_t>(i)] = tab;

    auto* page =
        fw::Make<TPanel>({.owner = &c,
                          .parent = PageControl,
                          .top = kTabHeight + 1,
                          .width = PageControl->Width(),
                          .height = PageControl->Height() - kTabHeight - 1},
                         {.name = i == 0 ? L"ts_General" : L"ts_Preferences", .color = clWhite, .visible = i == 0});
    page->OnPaint = [](TPanel& p, TCanvas& canvas) {
      canvas.Brush().SetColor(kTabFrame);
      canvas.FrameRect(RECT{0, 0, p.Width(), p.Height()});
    };
    pages[static_cast<size_t>(i)] = page;
  }

  TPanel& general = *pages[0];
  const TControlArgs generalBox{.owner = &c, .parent = &general, .width = 330, .height = 17};
  lb_0 = fw::Make<TLabel>({.owner = &c,
                           .parent = &general,
                           .left = 20,
                           .top = 20,
                           .caption = L"List display mode in tarnwell uninstaller tab"},
                          {.name = L"lb_0", .label = kText});
  // The position in the list is the value stored in TuRmDispMode, from 0 for Titles to 3 for
  // Details. Reordering the items would change the meaning of settings already saved.
  cb_TuRmDispMode = AddCombo(general, &c, L"cb_TuRmDispMode", 20, 40, {L"Titles", L"Icons", L"List", L"Details"});
  ck_AutoStart = fw::Make<TCheckBox>(fw::At(generalBox, 20, 84, L"Start automatically with Windows"),
                                     {.name = L"ck_AutoStart", .color = clWhite});
  ck_AutoUpdate = fw::Make<TCheckBox>(fw::At(generalBox, 20, 110, L"Check for updates automatically"),
                                      {.name = L"ck_AutoUpdate", .color = clWhite});
  btn_ChkUpdate = AddButton(general, &c, L"btn_ChkUpdate", 20, 150, 130, L"Check for update", mrNone);
  btn_ChkUpdate->OnClick = [this](TControl&) { btn_ChkUpdateClick(); };

  TPanel& preferences = *pages[1];
  lb_1 = fw::Make<TLabel>({.owner = &c, .parent = &preferences, .left = 20, .top = 20, .caption = L"Favourite themes"},
                          {.name = L"lb_1", .label = kText});
  // As above, the item's position is the stored Themes value, 0 or 1.
  cb_Theme = AddCombo(preferences, &c, L"cb_Theme", 20, 40, {L"Default theme", L"Optional theme"});
  ck_PlaySound = fw::Make<TCheckBox>({.owner = &c,
                                      .parent = &preferences,
                                      .left = 20,
                                      .top = 84,
                                      .width = 330,
                                      .height = 17,
                                      .caption = L"Plays sound while clicking on mainmenu item"},
                                     {.name = L"ck_PlaySound", .color = clWhite});
}

void Tfrm_TUSettings::SetActivePage(int page) {
  // An index out of range or the page already shown changes nothing, so clicking the active tab
  // causes no repaint and no log lines.
  if (page < 0 || page > 1 || page == activePage_) return;
  activePage_ = page;
  for (int i = 0; i < 2; ++i) pages[static_cast<size_t>(i)]->SetVisible(i == page);
  // Both tabs change their look, the old one to idle and the new one to active. activePage_ is
  // already set, and PaintTab reads it.
  for (TPaintBox* tab : tabs) tab->Invalidate();
  // Before the dialog is shown nothing is logged here; FormShow logs the controls of whichever
  // page is active then.
  if (Visible()) LogControls();
}

void Tfrm_TUSettings::PaintTab(int index, TCanvas& canvas) {
  TPaintBox& tab = *tabs[static_cast<size_t>(index)];
  const bool active = index == activePage_;
  const int w = tab.Width(), h = tab.Height();
  // The gradient is drawn as one-pixel rows; h - 1 is the last row, so it gets exactly the bottom
  // colour.
  for (int y = 0; y < h; ++y) {
    canvas.Brush().SetColor(active ? Mix(kActiveTop, kActiveBottom, y, h - 1) : Mix(kIdleTop, kIdleBottom, y, h - 1));
    canvas.FillRect(RECT{0, y, w, y + 1});
  }
  canvas.Brush().SetColor(kTabFrame);
  // The active tab's frame is one pixel taller than the tab: at height 21 its bottom edge falls on
  // row 21, below the last row, 20. The tab therefore has no line under it and looks open towards
  // its page, while an idle tab keeps its bottom line.
  canvas.FrameRect(RECT{0, 0, w, h + (active ? 1 : 0)});
  canvas.Font().Assign(Client().Font());
  canvas.Font().SetColor(active ? clWhite : 0x404040);
  canvas.Font().SetStyle(active ? TFontStyles{fsBold} : TFontStyles{0});
  // Without a clear brush the text would be drawn on a filled box over the gradient. The solid
  // style is put back afterwards for the next use of the canvas.
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  RECT r{0, 0, w, h};
  canvas.DrawText(tab.Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void Tfrm_TUSettings::FormShow() {
  TUserSettings& s = *options_.settings;
  // Opening and loading share one try. If loading throws halfway, the whole object is reset, so no
  // mix of loaded and older values reaches the controls.
  try {
    TIniFileStore ini(options_.iniPath);
    LoadSettings(s, ini, options_.run, options_.exePath);
  } catch (const std::exception&) {
    // An unreadable file reads as no file: the defaults.
    s = TUserSettings{};
  }
  ck_PlaySound->SetChecked(s.PlaySound);
  cb_TuRmDispMode->SetItemIndex(s.TuRmDispMode);
  ck_AutoUpdate->SetChecked(s.AutoChkUpdate);
  cb_Theme->SetItemIndex(s.Themes);
  ck_AutoStart->SetChecked(s.AutoStart);
  shownAt_ = ::GetTickCount64();
  LogFormShown(*this, ClassName());
  LogControls();
}

void Tfrm_TUSettings::LogControls() {
  // These controls are on screen whichever page is active; those of the hidden page are left out.
  std::vector<TControl*> shown = {Label3, PageControl, tabs[0], tabs[1], btn_Ok, btn_Cancel};
  if (activePage_ == 0) {
    shown.insert(shown.end(), {lb_0, cb_TuRmDispMode, ck_AutoStart, ck_AutoUpdate, btn_ChkUpdate});
  } else {
    shown.insert(shown.end(), {lb_1, cb_Theme, ck_PlaySound});
  }
  for (TControl* c : shown) LogControl(ClassName(), *c);
}

void Tfrm_TUSettings::btn_OkClick() {
  // The values go into the settings object before the save is tried, which is why they still hold
  // in memory if it fails.
  TUserSettings& s = *options_.settings;
  s.PlaySound = ck_PlaySound->Checked();
  s.TuRmDispMode = cb_TuRmDispMode->ItemIndex();
  s.AutoChkUpdate = ck_AutoUpdate->Checked();
  s.Themes = cb_Theme->ItemIndex();
  s.AutoStart = ck_AutoStart->Checked();
  TSaveSettingsResult saved;
  try {
    TIniFileStore ini(options_.iniPath);
    saved = SaveSettings(s, ini, options_.run, options_.exePath);
  } catch (const std::exception& e) {
    // An exception is reported in the same way as an ini file that could not be written.
    saved.iniSaved = false;
    saved.iniError = Utf8ToWide(e.what());
  }
  // At most one message appears: a failed ini save hides a failed Run value.
  if (!saved.iniSaved) {
    WindowLog(L"settings save failed file=Set.ini");
    ShowSkinnedMessageBox(
        L"The settings could not be saved to \"Set.ini\" in the program folder. They apply until "
        L"the program ends.",
        CurrentProduct.ProductKey, MsgButton(mbOk), false);
  } else if (!saved.runKeySaved) {
    WindowLog(L"settings save failed run-value=TUStart");
    ShowSkinnedMessageBox(L"The start with Windows could not be changed in the registry.", CurrentProduct.ProductKey,
                          MsgButton(mbOk), false);
  }
  // The dialog closes with mrOk even after a failed save, since the new values are already in use.
  ModalResult = mrOk;
}

// The constructor guarantees a callback here. The button has no modal result, so the dialog stays
// open.
void Tfrm_TUSettings::btn_ChkUpdateClick() { options_.checkForUpdate(); }

}  // namespace mainwnd
