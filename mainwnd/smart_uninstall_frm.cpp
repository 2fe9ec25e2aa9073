/*
 * Builds the program's main window, switches its pages and joins it to the tray icon, the update
 * check, the skins and the settings file. The constructor loads the settings, builds controls and
 * menus and then creates the window; the skin, the menu rows and the home page wait for the first
 * show. Page changes run through the menu tree: the focus is asked for first, and the selection
 * change that follows leads to tlv_MainMenuChange, which makes page forms on demand. UserSettings
 * holds the choices that the menus, the settings dialog and the programs page share. Tray, update
 * and uninstall requests arrive in WndProc.
 */
#include "mainwnd/smart_uninstall_frm.h"

#include <cstdio>
#include <stdexcept>

#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/application.h"
#include "framework/control_builder.h"
#include "framework/messages.h"
#include "mainwnd/artwork.h"
#include "mainwnd/run_key_store.h"
#include "mainwnd/skin_images.h"
#include "mainwnd/splasher_frm.h"
#include "mainwnd/tu_about_frm.h"
#include "mainwnd/tu_settings_frm.h"
#include "mainwnd/window_log.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "shell/settings/win32/ini_file_store.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "ui/aa_label.h"
#include "ui/message_box.h"
#include "ui/skinned_painters.h"
#include "uninstall/forms/find_program_frm.h"
#include "uninstall/forms/tarnwell_uninstaller_frm.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;
using namespace uninstall;
using namespace update;

namespace mainwnd {

namespace {

// Written once the first show is through, so that every control has its
// place on the screen.
constexpr UINT kLogGeometryMessage = WM_APP + 0x21;

constexpr TColor kMenuBackground = 0xF7F7F7;
constexpr TColor kDottedLineColor = 0xC0C0C0;

std::wstring Num(long v) { return std::to_wstring(v); }

std::wstring Geometry(POINT origin, int w, int h) {
  return L"x=" + Num(origin.x) + L" y=" + Num(origin.y) + L" w=" + Num(w) + L" h=" + Num(h);
}

}  // namespace

Tfrm_SmartUninstall::Tfrm_SmartUninstall() : Tfrm_SmartUninstall(Options{}) {}

// An empty folder or address option falls back to the program's own folder or the product's
// address. The body then runs in a fixed order: settings, controls, menus, and last FormCreate,
// which hands the finished controls to the skin code.
Tfrm_SmartUninstall::Tfrm_SmartUninstall(Options options)
    : logPath_(std::move(options.logPath)),
      appFolder_(options.appFolder.empty() ? AppFolder() : std::move(options.appFolder)),
      updateUrl_(options.updateUrl.empty() ? CurrentProduct.UpdateInfoUrl : std::move(options.updateUrl)),
      runUpdateCheck_(options.runUpdateCheck),
      runStore_(options.runStore),
      captionBar_(SkinImages()) {
  // File names are appended directly to the folder throughout this class, so it has to end in a
  // backslash.
  if (!appFolder_.empty() && appFolder_.back() != L'\\') appFolder_ += L'\\';
  // A store passed in by the caller is only borrowed and must outlive the window; ownRunStore_ is
  // set just when the window has to make its own.
  if (!runStore_) {
    ownRunStore_ = std::make_unique<TRunKeyStore>();
    runStore_ = ownRunStore_.get();
  }
  SetWindowLogPath(logPath_);
  SetCaption(L"Rorir Ezuveruzeri");
  // A fixed frame without system buttons: the caption band is painted by
  // the caption bar.
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetSystemButtons(false);
  SetBounds(0, 0, kMainWindowWidth, kMainWindowHeight);
  CenterOnScreen();
  SetColor(clWhite);
  Client().Font().SetName(L"Tahoma");
  Client().Font().SetSize(8);
  // Covers both opening the file and reading it. On a failure the half-read values are thrown away
  // as a whole, not mixed with defaults.
  try {
    TIniFileStore ini(appFolder_ + kSettingsFileName);
    LoadSettings(UserSettings, ini, runStore_, fw::ModuleFileName());
  } catch (const std::exception&) {
    // A damaged file must not keep the program from starting.
    UserSettings = TUserSettings{};
  }
  // Only remembered here. The skin is applied in FormShow, when the controls it changes have been
  // built.
  skinIndex_ = SkinIndexOf(UserSettings);
  BuildComponents();
  BuildMenus();
  OnShow = [this](TForm&) { FormShow(); };
  // Closing the window hides it and the program goes on in the tray. The Close items of the menus
  // end the program by calling Terminate.
  OnClose = [](TForm&, TCloseAction& action) { action = TCloseAction::caHide; };
  FormCreate();
}

Tfrm_SmartUninstall::~Tfrm_SmartUninstall() {
  // The check may still be fetching: nothing is reported to a window that
  // is going, and freeing the record waits for the check's thread.
  if (updateInfo_) updateInfo_->NotifyWindow = nullptr;
  FreeUpdateInfo(updateInfo_);
  TrayIconRemove(tray_);
  // A tool window that was closed has already emptied its slot in its OnClose handler, so the ones
  // deleted here are those still open.
  for (auto& slot : tools_) {
    delete slot.window;
    slot.window = nullptr;
  }
  // The page forms live in the notebook's host page: they go before it.
  for (auto& slot : pages_) slot.form.reset();
  // The handle is cleared only if it still names this window. HandleAllocated is asked first, so a
  // form without a window is not asked for its handle.
  if (MainFormHandle == (HandleAllocated() ? Handle() : nullptr)) MainFormHandle = nullptr;
  if (wndProc_) wndProc_->Uninstall();
  captionBar_.FreeBitmap();
  FreeSkinImages();
  // Leaves the path alone if it has been set to another file since this window set it.
  if (WindowLogPath() == logPath_) SetWindowLogPath(L"");
}

void Tfrm_SmartUninstall::BuildComponents() {
  TWinControl& c = Client();

  img_StatusBar = fw::Make<TImage>(
      {.parent = &c, .top = kMainWindowHeight - 17, .width = kMainWindowWidth, .height = 17, .align = TAlign::alBottom},
      {.name = L"img_StatusBar"});
  img_StatusBar->Stretch = true;
  img_LeftBorder = fw::Make<TImage>({.parent = &c, .width = 2, .height = 400, .align = TAlign::alLeft},
                                    {.name = L"img_LeftBorder", .visible = false});
  img_RightBorder = fw::Make<TImage>({.parent = &c, .width = 2, .height = 400, .align = TAlign::alRight},
                                     {.name = L"img_RightBorder", .visible = false});
  for (TImage* edge : {img_LeftBorder, img_RightBorder}) edge->Stretch = true;

  auto menuArgs = fw::ArgsOf<TMenuStringTree::CreateArgs>(
      {.owner = &c, .parent = &c, .width = 198, .height = 400, .align = TAlign::alLeft});
  // This is only the starting height. tlv_MainMenuChange sets the height of every row again from
  // the skin and the selection.
  menuArgs.defaultNodeHeight = 77;
  tlv_MainMenu = TMenuStringTree::Create(menuArgs);
  tlv_MainMenu->SetName(L"tlv_MainMenu");
  tlv_MainMenu->SetColor(kMenuBackground);
  tlv_MainMenu->SetDefaultText(L"");  // the cells are painted after the tree's own painting
  // A refusal here reaches both ways into a page: the tree's mouse handling and SelectMenuEntry,
  // which checks whether the focus really moved.
  tlv_MainMenu->OnFocusChanging = [this](TTreeListControl&, TFocusChangingEvent& e) {
    tlv_MainMenuFocusChanging(e.newNode, e.allowed);
  };
  // A null node reads as entry -1. That value is remembered, so a later selection of the former
  // entry counts as a change, while tlv_MainMenuChange itself ignores it.
  tlv_MainMenu->OnChange = [this](TBaseTreeList&, PTreeNode node) {
    // A click on the entry already shown selects it again: nothing changes.
    const int entry = EntryOf(node);
    if (entry == selectedEntry_) return;
    selectedEntry_ = entry;
    tlv_MainMenuChange(entry);
  };
  tlv_MainMenu->OnAfterCellPaint = [this](TTreeListControl&, TAfterCellPaintEvent& e) {
    PaintMenuCell(e.canvas, EntryOf(e.node), e.cellRect);
  };
  tlv_MainMenu->OnAfterPaint = [this](TTreeListControl&, TAfterPaintEvent& e) { PaintMenuAfter(e.canvas); };

  pl_Main = fw::Make<TPanel>({.parent = &c, .align = TAlign::alClient}, {.name = L"pl_Main", .color = clWhite});
  pl_Main->DoubleBuffered = true;

  ptb_NoticeBoard =
      fw::Make<TPaintBox>({.owner = &c, .parent = pl_Main, .width = 597, .height = 73, .align = TAlign::alTop},
                          {.name = L"ptb_NoticeBoard"});
  ptb_NoticeBoard->OnPaint = [this](TPaintBox&, TCanvas& canvas) { PaintNoticeBoard(canvas); };

  img_HomeLogo =
      fw::Make<TImage>({.owner = &c, .parent = pl_Main, .left = kHomeLogoLeft, .top = 12}, {.name = L"img_HomeLogo"});
  img_HomeLogo->Picture().SetGraphic(LoadLinkedPicture(kHomeLogoPicture));
  img_HomeLogo->SetTransparent(true);
  // As large as its picture.
  img_HomeLogo->SetBounds(kHomeLogoLeft, 12, img_HomeLogo->Picture().Width(), img_HomeLogo->Picture().Height());

  btn_DispMode = fw::Make<TGlowButton>(
      {.owner = &c, .parent = pl_Main, .left = 480, .top = 40, .width = 96, .height = 22, .caption = L"Display Mode"},
      {.name = L"btn_DispMode", .cursor = crHandPoint, .visible = false, .onClick = [this](TControl& s) {
         // The menu opens two pixels to the left of the button and on its last pixel row: with a
         // height of 22, that is y 21 of the button.
         const POINT p = s.ClientToScreen(POINT{-2, s.Height() - 1});
         pop_DispMode.Popup(p.x, p.y);
       }});
  SetHomeButtonLook(*btn_DispMode);

  ntbk_MainBody =
      fw::Make<TNotebook>({.owner = &c, .parent = pl_Main, .align = TAlign::alClient}, {.name = L"ntbk_MainBody"});
  // The order gives the page numbers: 0 is the home page, 1 the host for page forms and 2 the
  // tools. tlv_MainMenuChange asks for Pages(1) by number, so the host has to stay second.
  TPanel& home = ntbk_MainBody->AddPage(L"Home Page");
  TPanel& host = ntbk_MainBody->AddPage(L"Page Host");
  TPanel& tools = ntbk_MainBody->AddPage(L"Advanced Tools");
  home.SetColor(clWhite);
  host.SetColor(clWhite);
  tools.SetColor(clWhite);
  ntbk_MainBody->SetPageIndex(0);
  BuildHomePage(home);
  BuildToolsPage(tools);
}

void Tfrm_SmartUninstall::BuildHomePage(TPanel& page) {
  tlv_WizardList = TMenuStringTree::Create(
      fw::ArgsOf<TMenuStringTree::CreateArgs>({.owner = &Client(), .parent = &page, .align = TAlign::alClient}));
  tlv_WizardList->SetName(L"tlv_WizardList");
  tlv_WizardList->SetDefaultText(L"");
  tlv_WizardList->OnAfterPaint = [this](TTreeListControl&, TAfterPaintEvent& e) { PaintWizardList(e.canvas); };
  // The picture the list paints at its foot; never shown itself.
  img_Bottom = fw::Make<TImage>({.owner = &Client()}, {.name = L"img_Bottom", .visible = false});
  img_Bottom->Picture().SetGraphic(LoadLinkedPicture(kHomeBottomPicture));
  // Leaves the event as it came. What is being dragged is judged at the drop, in WizardListDrop.
  tlv_WizardList->OnDragOver = [](TMenuStringTree&, fw::DragEvent&) {};
  tlv_WizardList->OnDragDrop = [this](TMenuStringTree&, fw::DragEvent& e) { WizardListDrop(e); };

  for (int i = 0; i < 4; ++i) {
    const THomeButton& spec = HomeButtons()[static_cast<size_t>(i)];
    const TLayoutPoint at = HomeButtonPlace(i, THomeButtonState::rest);
    TGlowButton::CreateArgs a;
    a.owner = &Client();
    a.parent = tlv_WizardList;
    a.left = at.x;
    a.top = at.y;
    a.width = kHomeButtonWidth;
    a.height = kHomeButtonHeight;
    a.caption = spec.caption;
    TGlowButton* b = TGlowButton::Create(a);
    b->SetName(spec.name);
    // The tag has two uses: it is the menu entry that a click opens, and less 1 it is the button's
    // index in HomeButtons when it is painted. The table's tags therefore have to follow its
    // order, starting at 1.
    b->Tag = spec.tag;
    b->Cursor = crHandPoint;
    SetHomeButtonLook(*b);
    // The caption and the text below it are laid out by the home page's
    // rule, so the button paints only its face and glow.
    b->ShowCaption = false;
    b->OnDrawButton = [this](TCustomGlowButton& button, TDrawButtonEvent& e) { PaintHomeButton(button, e.canvas); };
    // The four mouse handlers move the button between its places: hover on entering, pressed while
    // the button is down, hover again on release. Leaving passes null, which sends the whole group
    // back to rest.
    b->OnMouseEnter = [this](TControl& s) { PlaceHomeButtons(&s, THomeButtonState::hover); };
    b->OnMouseDown = [this](TControl& s, TMouseEvent&) { PlaceHomeButtons(&s, THomeButtonState::pressed); };
    b->OnMouseUp = [this](TControl& s, TMouseEvent&) { PlaceHomeButtons(&s, THomeButtonState::hover); };
    b->OnMouseLeave = [this](TControl&) { PlaceHomeButtons(nullptr, THomeButtonState::rest); };
    b->OnClick = [this](TControl& s) { SelectMenuEntry(static_cast<int>(s.Tag)); };
    homeButtons[static_cast<size_t>(i)] = b;
  }

  // The two footer labels start at 0, 0 because the list's final height is not known yet; FormShow
  // puts them in place.
  const TControlArgs footer{.owner = &Client(), .parent = tlv_WizardList};
  lb_VersionInfo = fw::Make<TLabel>(fw::At(footer, 0, 0, L"Major Version: " + CurrentProduct.FullVersion),
                                    {.name = L"lb_VersionInfo", .label = {.transparent = true}});
  lb_UpdateHere =
      fw::Make<TLabel>(fw::At(footer, 0, 0, L"Checking for updates..."),
                       {.name = L"lb_UpdateHere", .label = {.transparent = true}, .onClick = [this](TControl& s) {
                          // The tag starts out different from 1 as far as this test is concerned
                          // until SetUpdateLabel sets it, so clicks during the check do nothing.
                          if (s.Tag == 1) StartUpdater();
                        }});
}

void Tfrm_SmartUninstall::BuildToolsPage(TPanel& page) {
  for (int g = 0; g < 4; ++g) {
    const TToolGroup& group = ToolGroups()[static_cast<size_t>(g)];
    // The place depends on the page's height, which can still change; the resize handler at the
    // end of this method computes it again by the same rule.
    const TLayoutPoint at = ToolPanelPlace(g, page.Height());
    auto* panel = fw::Make<TPanel>({.owner = &Client(),
                                    .parent = &page,
                                    .left = at.x,
                                    .top = at.y,
                                    .width = kToolPanelWidth,
                                    .height = kToolPanelHeight},
                                   {.name = group.panelName, .color = clWhite});
    toolPanels[static_cast<size_t>(g)] = panel;

    // Makes both kinds of text in a panel: links are indented to 24, coloured and shown with the
    // hand cursor, while plain text starts at 8 in the default look.
    auto addLabel = [&](const wchar_t* text, int top, bool link) {
      return fw::Make<TLabel>({.owner = &Client(), .parent = panel, .left = link ? 24 : 8, .top = top, .caption = text},
                              {.font = {.color = link ? TColor{0xC0701E} : clNone},
                               .cursor = link ? crHandPoint : crDefault,
                               .label = {.transparent = true}});
    };
    auto* title = fw::Make<TAALabel>({.owner = &Client(), .parent = panel, .left = 8, .top = 8, .caption = group.title},
                                     {.font = {.name = L"Tahoma", .size = 11, .style = fsBold, .color = 0x6B3A12},
                                      .cursor = crHandPoint,
                                      .onClick = [this, g](TControl&) { OpenTool(g); }});
    title->Effect.SetTransparent(true);
    // The hover style replaces the whole style set, so bold has to be named again or the title
    // would turn thin under the mouse.
    title->OnMouseEnter = [](TControl& s) { static_cast<TAALabel&>(s).Font().SetStyle(fsBold | fsUnderline); };
    title->OnMouseLeave = [](TControl& s) { static_cast<TAALabel&>(s).Font().SetStyle(fsBold); };
    toolLinks[static_cast<size_t>(g)].push_back(title);

    TLabel* description = addLabel(group.description, 34, false);
    // Automatic sizing is turned off before the bounds are set, so the text wraps inside 250 by 44
    // pixels instead of stretching the label.
    description->SetAutoSize(false);
    description->SetWordWrap(true);
    description->SetBounds(8, 34, 250, 44);

    // Links stand 22 pixels apart: the first at 84, the second at 106, the third at 128.
    int top = 84;
    for (const wchar_t* text : group.links) {
      TLabel* link = addLabel(text, top, true);
      link->OnMouseEnter = [](TControl& s) { static_cast<TLabel&>(s).Font().SetStyle(fsUnderline); };
      link->OnMouseLeave = [](TControl& s) { static_cast<TLabel&>(s).Font().SetStyle(0); };
      // A link opens the tool of its whole group, the same as the title does; which link was
      // clicked is not passed on.
      link->OnClick = [this, g](TControl&) { OpenTool(g); };
      toolLinks[static_cast<size_t>(g)].push_back(link);
      top += 22;
    }
  }
  // A skin changes the page's height: the panels follow.
  page.OnResize = [this](TWinControl& sender) {
    for (int g = 0; g < 4; ++g) {
      const TLayoutPoint at = ToolPanelPlace(g, sender.Height());
      toolPanels[static_cast<size_t>(g)]->SetBounds(at.x, at.y, kToolPanelWidth, kToolPanelHeight);
    }
  };
}

// Fills the four popup menus. Items that stand for a choice carry it in their Tag, and the check
// marks of skins and display modes are set when the menu opens, so a change made elsewhere shows
// up without any notice to the menu.
void Tfrm_SmartUninstall::BuildMenus() {
  Popup_Main.Items().Add(L" Minimize", [this](TMenuItem&) { ::ShowWindow(Handle(), SW_MINIMIZE); });
  TMenuItem& close = Popup_Main.Items().Add(L"Close", [](TMenuItem&) { Application().Terminate(); });
  close.Default = true;

  pop_AdvFun.Items().Add(L"Settings", [this](TMenuItem&) { tmi_SettingsClick(); });
  pop_AdvFun.Items().Add(L"Help", [this](TMenuItem&) { OpenHelp(); });
  pop_AdvFun.Items().Add(L"About", [this](TMenuItem&) { tmi_AboutClick(); });
  pop_AdvFun.Items().Add(L"Home", [](TMenuItem&) { fw::ShellOpen(CurrentProduct.HomeMenuUrl); });
  TMenuItem& skin = pop_AdvFun.Items().Add(L"Skin");
  for (int tag = 0; tag < 2; ++tag) {
    TMenuItem& item = skin.Add(tag == 0 ? L"Default" : L"Optional", [this](TMenuItem& sender) {
      // SetSkin runs first because it turns the tag into a valid skin number; the setting then
      // takes skinIndex_, not the raw tag.
      SetSkin(static_cast<int>(sender.Tag));
      UserSettings.Themes = skinIndex_;
      SaveUserChoices();
    });
    item.Tag = tag;
    item.RadioItem = true;
    item.GroupIndex = 2;
    tmi_Skins[static_cast<size_t>(tag)] = &item;
  }
  pop_AdvFun.OnPopup = [this](TPopupMenu&) {
    for (int tag = 0; tag < 2; ++tag) tmi_Skins[static_cast<size_t>(tag)]->SetChecked(tag == skinIndex_);
  };
  // The mark shows whether the window is topmost; it starts as a normal
  // window, so the mark starts clear.
  tmi_StayOnTop = &pop_AdvFun.Items().Add(L"Stay on Top", [this](TMenuItem&) { ToggleStayOnTop(); });

  const wchar_t* const modes[4] = {L"Titles", L"Icons", L"List", L"Details"};
  for (int tag = 0; tag < 4; ++tag) {
    TMenuItem& item = pop_DispMode.Items().Add(modes[tag], [this](TMenuItem& sender) {
      // With a programs page present the click is handed to it, and its OnSettingsChanged saves
      // the choice. Without one the setting is changed and saved here, ready for when the page is
      // made.
      if (ProgramsPage) {
        ProgramsPage->tmi_TitlesClick(sender);  // the page tells of the change
      } else {
        UserSettings.TuRmDispMode = static_cast<int32_t>(sender.Tag);
        SaveUserChoices();
      }
    });
    item.Tag = tag;
    item.RadioItem = true;
    item.GroupIndex = 1;
  }
  // The separator counts as an item: the modes are items 0 to 3, this is 4, and the two hide
  // choices are 5 and 6. The popup handler below uses those last two numbers, so an item added
  // before them must move them too.
  pop_DispMode.Items().Add(L"-");
  const auto hideClick = [this](TMenuItem& sender) {
    if (ProgramsPage) {
      ProgramsPage->tmi_HideBadItemClick(sender);
    } else {
      bool& flag = sender.Tag == 0 ? UserSettings.SoftUninstallHideUpdate : UserSettings.SoftUninstallHideBadItem;
      // The reference picks one of the two settings by the item's tag, and this line toggles the
      // setting itself, not a copy.
      flag = !flag;
      SaveUserChoices();
    }
  };
  TMenuItem& hideUpdates = pop_DispMode.Items().Add(L"Hide Microsoft Updates", hideClick);
  hideUpdates.Tag = 0;
  TMenuItem& hideBad = pop_DispMode.Items().Add(L"Hide Invalid Item(s)", hideClick);
  hideBad.Tag = 1;
  pop_DispMode.OnPopup = [](TPopupMenu& menu) {
    for (int i = 0; i < menu.Items().Count(); ++i) {
      TMenuItem& item = menu.Items()[i];
      if (item.RadioItem) item.SetChecked(item.Tag == DisplayModeOf(UserSettings));
    }
    menu.Items()[5].SetChecked(UserSettings.SoftUninstallHideUpdate);
    menu.Items()[6].SetChecked(UserSettings.SoftUninstallHideBadItem);
  };

  tmi_ShowFrm = &pop_AppMenu.Items().Add(L"TarnwellUninstaller", [this](TMenuItem&) { tmi_ShowFrmClick(); });
  pop_AppMenu.Items().Add(L"Settings", [this](TMenuItem&) { tmi_SettingsClick(); });
  pop_AppMenu.Items().Add(L"Update...", [this](TMenuItem&) { StartUpdater(); });
  tmi_TrayClose = &pop_AppMenu.Items().Add(L"Close", [](TMenuItem&) { Application().Terminate(); });
  // Done last, when the menus have their items, submenu included, because the skinning works on
  // the items it is given.
  for (TPopupMenu* menu : {&Popup_Main, &pop_AdvFun, &pop_DispMode, &pop_AppMenu}) {
    menu->OwnerDraw = true;
    SkinMenuItems(menu->Items());
  }
}

// Does the part of the setup that needs a window handle: icons, caption bar, tray icon and update
// check.
void Tfrm_SmartUninstall::FormCreate() {
  MainFormHandle = Handle();
  // LR_SHARED leaves the icon in the system's care, so it must not be destroyed by this class. If
  // the resource is missing, the stock application icon takes its place.
  HICON appIcon = static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (!appIcon) appIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  SetIcons(appIcon, appIcon);
  pl_Main->DoubleBuffered = true;
  InstallCaptionBar();
  // No notification area (a bare X server) is no error.
  TrayIconAdd(tray_, appIcon, Handle(), WM_TRAYNOTIFY,
              CurrentProduct.DisplayName + L"\r\rRemoves anything hard to delete");
  // The check runs whatever AutoChkUpdate says.
  CreateUpdateInfo(updateInfo_, appFolder_, CurrentProduct.UpdateSiteUrl, updateUrl_);
  // Set before the check starts: a check that finished first would have no window to report to.
  updateInfo_->NotifyWindow = Handle();
  if (runUpdateCheck_) StartUpdateCheck(updateInfo_, appFolder_ + L"UpdateInfo.ini", UpdateInfoAddress);
}

// Runs its body at the first show only. Hiding to the tray and showing again must not reset the
// chosen page or the menu rows.
void Tfrm_SmartUninstall::FormShow() {
  if (!firstShow_) return;
  firstShow_ = false;
  // The skin comes before the measuring below, since it can change the height of the page and with
  // it that of the list.
  SetSkin(skinIndex_);
  tlv_MainMenu->SetRootNodeCount(kMainMenuEntries);
  // The footer hangs from the list's lower edge: a list 400 pixels high puts both labels at 365.
  const int h = tlv_WizardList->ClientHeight();
  lb_VersionInfo->SetBounds(71, h - 35, 108, 13);
  // As wide as the version it shows: 108 pixels cut a longer one.
  lb_VersionInfo->AdjustBounds();
  lb_UpdateHere->SetBounds(251, h - 35, 228, 13);
  // Needs the rows made above. It takes the same path as a click, so the home page is set up by
  // tlv_MainMenuChange.
  SelectMenuEntry(0);
  // Raised along with the post, so that a move before the message arrives does not queue a second
  // one. The message carries 0, which leaves out the caption items.
  geometryLogPending_ = true;
  ::PostMessageW(Handle(), kLogGeometryMessage, 0, 0);
}

// Opens, appends to and closes the file for each line, so what was logged is on file even if the
// program ends abruptly. Binary mode keeps the line ends as a single "\n". A file that cannot be
// opened is passed over in silence.
void Tfrm_SmartUninstall::Log(const std::wstring& line) {
  if (logPath_.empty()) return;
  FILE* f = _wfopen(logPath_.c_str(), L"ab");
  if (!f) return;
  const std::string bytes = WideToUtf8(line) + "\n";
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Writes the places of the window and its main controls in screen coordinates, one line each, in
// the form that Geometry gives.
void Tfrm_SmartUninstall::LogGeometry() {
  Log(L"profile key=" + CurrentProduct.ProductKey + L" full=" + CurrentProduct.FullVersion + L" registry=" +
      CurrentProduct.RegistryPath);
  RECT w{};
  ::GetWindowRect(Handle(), &w);
  Log(L"window " + Geometry(POINT{w.left, w.top}, w.right - w.left, w.bottom - w.top));
  auto clientOf = [](TControl& c) {
    return Geometry(c.ClientToScreen(POINT{0, 0}), c.ClientWidth(), c.ClientHeight());
  };
  Log(L"notebook " + clientOf(*ntbk_MainBody));
  Log(L"wizardlist " + clientOf(*tlv_WizardList));
  // The caption's close button.
  const TLayoutBox close = CaptionItemRect(ciClose, w.right - w.left, captionBar_.Sizes());
  // The close box is measured from the window's corner, so the window's position is added: a
  // window at 100 with the box at 700 logs x=800.
  Log(L"closebox " +
      Geometry(POINT{w.left + close.left, w.top + close.top}, close.right - close.left, close.bottom - close.top));
  Log(L"control form=Tfrm_SmartUninstall name=lb_UpdateHere " +
      Geometry(lb_UpdateHere->ClientToScreen(POINT{0, 0}), lb_UpdateHere->Width(), lb_UpdateHere->Height()));
  for (int i = 0; i < static_cast<int>(tlv_MainMenu->GetRootNodeCount()); ++i) {
    const RECT r = tlv_MainMenu->GetNodeDisplayRect(tlv_MainMenu->RootNodeAt(i), ColumnNone, false);
    Log(L"menu row=" + Num(i) + L" " +
        Geometry(tlv_MainMenu->ClientToScreen(POINT{r.left, r.top}), r.right - r.left, r.bottom - r.top));
  }
}

TPageForm* Tfrm_SmartUninstall::PageForm(int entry) const {
  // Entries outside 1 to 3 have no page form and give null, as does an entry not opened yet.
  return entry >= 1 && entry <= 3 ? pages_[static_cast<size_t>(entry)].form.get() : nullptr;
}

int Tfrm_SmartUninstall::PageCreations(int entry) const {
  return entry >= 1 && entry <= 3 ? pages_[static_cast<size_t>(entry)].creations : 0;
}

// Opens a page from code by the same route as a click: the focus change may be refused by
// tlv_MainMenuFocusChanging, and the selection then triggers OnChange. Callers that need the page
// must check currentEntry_ afterwards.
void Tfrm_SmartUninstall::SelectMenuEntry(int entry) {
  PTreeNode node = tlv_MainMenu->RootNodeAt(entry);
  if (!node) return;
  // The focus is asked first: a refused change leaves the selection, and so
  // the page, as it is.
  tlv_MainMenu->SetFocusedNode(node);
  if (tlv_MainMenu->FocusedNode() == node) tlv_MainMenu->SetNodeSelected(node, true);
}

// Entries are the positions of the top-level rows, so the result can index MainMenuEntries once -1
// has been ruled out.
int Tfrm_SmartUninstall::EntryOf(PTreeNode node) { return node ? static_cast<int>(node->Index) : -1; }

void Tfrm_SmartUninstall::tlv_MainMenuFocusChanging(PTreeNode newNode, bool& allowed) {
  // While work is under way no other page may be opened. This also holds for changes made from
  // code, such as a dropped file.
  allowed = IsBusyStateIdle();
  if (!allowed) {
    fw::Beep();
    Log(L"veto entry=" + Num(EntryOf(newNode)));
  }
}

// Shows the page of a menu entry. It is reached from the tree's OnChange and, through
// skinTargets_, from the skin code, so it must also work when the entry is the current one.
void Tfrm_SmartUninstall::tlv_MainMenuChange(int node) {
  if (node < 0 || node >= kMainMenuEntries) return;
  // The menu is disabled for the length of the change, because making a page can take time and a
  // second click must not start another change inside this one.
  tlv_MainMenu->SetEnabled(false);
  // Enables the menu again on each way out, including an exception from a page's construction.
  struct Enable {
    TMenuStringTree* menu;
    ~Enable() { menu->SetEnabled(true); }
  } enable{tlv_MainMenu};

  HideSearchWindow();
  if (UserSettings.PlaySound) fw::PlaySoundFile(appFolder_ + L"clksnd.wav");
  // A row's height depends on whether it is selected, so the row left behind needs a new height as
  // well as the new one.
  for (PTreeNode n = tlv_MainMenu->GetFirstNode(); n; n = n->NextSibling)
    tlv_MainMenu->SetNodeHeight(n, static_cast<uint32_t>(MenuNodeHeight(skinIndex_, tlv_MainMenu->IsNodeSelected(n))));
  const TMainMenuEntry& entry = MainMenuEntries()[static_cast<size_t>(node)];
  ntbk_MainBody->SetPageIndex(entry.notebookPage);
  tlv_MainMenu->Invalidate();

  // PaintNoticeBoard takes its title and layout from this field, so it has to be set before the
  // board is next painted; the Invalidate below asks for that.
  currentEntry_ = node;
  btn_DispMode->SetVisible(node == 1);
  img_HomeLogo->SetVisible(node == 0);
  // The button's place follows the skin, and this method is what moves it: 486, 20 for skin 1 and
  // 480, 40 for skin 0.
  if (skinIndex_ == 1) {
    btn_DispMode->SetBounds(486, 20, btn_DispMode->Width(), btn_DispMode->Height());
  } else {
    btn_DispMode->SetBounds(480, 40, btn_DispMode->Width(), btn_DispMode->Height());
  }
  ptb_NoticeBoard->Invalidate();

  // The dash stands in the log for entries that have no form of their own.
  std::wstring formName = L"-";
  bool created = false;
  if (node >= 1 && node <= 3) {
    PageSlot& slot = pages_[static_cast<size_t>(node)];
    // A page is made at its first visit and then kept, so its state survives a visit to another
    // page and its creation count stays at 1.
    if (!slot.form) {
      for (const TPageEntry& p : PageTable())
        if (p.menuEntry == node) slot.form = p.create(pageHost_);
      // Reached when PageTable has no line for the entry or its function gave null; going on would
      // call through a null form below.
      if (!slot.form) throw std::logic_error("no page form for a menu entry");
      ++slot.creations;
      created = true;
      // Hooked up just after creation, and only if the new form is the programs page. Without it,
      // choices made on that page would not be saved by this window.
      if (ProgramsPage && slot.form.get() == ProgramsPage)
        ProgramsPage->OnSettingsChanged = [this] { SaveUserChoices(); };
    }
    TPanel& host = ntbk_MainBody->Pages(1);
    // One page form shows at a time: one left visible under it would keep
    // its controls in the Tab order, out of sight.
    for (int other = 1; other <= 3; ++other)
      if (other != node && pages_[static_cast<size_t>(other)].form) pages_[static_cast<size_t>(other)].form->Hide();
    // The form gets its parent before the alignment and the show, so it fills the host page and
    // does not appear as a window of its own.
    slot.form->SetParent(&host);
    slot.form->SetAlign(TAlign::alClient);
    slot.form->BringToFront();
    slot.form->Show();
    formName = slot.form->ClassName();
  }
  Log(L"page entry=" + Num(node) + L" notebook=" + Num(entry.notebookPage) + L" form=" + formName + L" created=" +
      (created ? L"1" : L"0"));
}

// Shows the tool window of a group and makes it if there is none. An open tool is brought forward
// again, so a group has one window at a time.
void Tfrm_SmartUninstall::OpenTool(int group) {
  if (group < 0 || group >= 4) return;
  ToolSlot& slot = tools_[static_cast<size_t>(group)];
  if (!slot.window) {
    TSkinnedForm* w = ToolTable()[static_cast<size_t>(group)].create();
    ++slot.creations;
    slot.window = w;
    // The window is captured by pointer as well as by group, so the handler acts on the window
    // that was closed and not on whatever the slot holds by then.
    w->OnClose = [this, group, w](TForm&, TCloseAction& action) {
      // Freed once its messages are handled; the next use makes a new one.
      action = TCloseAction::caHide;
      ToolSlot& s = tools_[static_cast<size_t>(group)];
      // The slot is emptied before the release, so neither OpenTool nor the destructor can reach a
      // window that is about to be freed.
      if (s.window == w) s.window = nullptr;
      w->Release();
    };
  }
  slot.window->Show();
  ::SetForegroundWindow(slot.window->Handle());
}

// Switches the window between hidden and shown, from the tray icon or its menu.
void Tfrm_SmartUninstall::tmi_ShowFrmClick() {
  for (int i = 0; i < Screen().FormCount(); ++i) {
    if (Screen().Forms(i)->Modal()) {
      // A modal dialog needs an answer first: hiding or showing its owner would get in its way, so
      // the window flashes instead.
      ++flashCount_;
      fw::FlashWindowTimes(Handle(), 3, FLASHW_TRAY | FLASHW_TIMERNOFG);
      return;
    }
  }
  if (::IsWindowVisible(Handle())) {
    Hide();
  } else {
    Show();
    ::ShowWindow(Handle(), SW_RESTORE);
    ::SetForegroundWindow(Handle());
  }
}

void Tfrm_SmartUninstall::ToggleStayOnTop() {
  SetStayOnTop(!StayOnTop());
  // The mark is read back from the window after the change, so it shows the state the window
  // really has.
  tmi_StayOnTop->SetChecked(StayOnTop());
}

bool Tfrm_SmartUninstall::StartUpdater() {
  return LaunchUpdater(CurrentProduct.ProductKey, L"Sundrel.exe", appFolder_);
}

// The icon passes the mouse message or the balloon notice itself in lp. Values not named here do
// nothing, and the answer is 0 in each case.
LRESULT Tfrm_SmartUninstall::HandleTrayNotify(LPARAM lp) {
  switch (lp) {
    case WM_LBUTTONDOWN: tmi_ShowFrmClick(); break;
    case WM_RBUTTONDOWN: {
      // Windows closes a tray menu on a click elsewhere only if a window of the program is in the
      // foreground, so this has to come before the popup.
      if (TForm* active = Screen().ActiveForm(); active && active->HandleAllocated())
        ::SetForegroundWindow(active->Handle());
      // The shell's tip of the icon would cover the menu's lower items: one
      // standing goes, and the icon has no tip while the menu is open, so
      // one whose delay runs out meanwhile has nothing to show.
      const std::wstring tip = tray_.Tip();
      tray_.SetTip(L"");
      fw::TTrayIcon::HideShellTip();
      POINT p;
      ::GetCursorPos(&p);
      pop_AppMenu.Popup(p.x, p.y);
      // The menu may have led to the icon's removal, so the tip is put back only on an icon that
      // is still there.
      if (tray_.Added()) tray_.SetTip(tip);
      break;
    }
    case NIN_BALLOONUSERCLICK:
      if (pendingBalloon_ == kPendingUpdateBalloon) {
        // Cleared before the updater starts, so a further click notice for the same balloon does
        // not start it twice.
        pendingBalloon_ = 0;
        StartUpdater();
      }
      break;
  }
  return 0;
}

// Takes the result of the update check and turns it into the label's text and, if updates wait, a
// balloon.
LRESULT Tfrm_SmartUninstall::HandleUpdateChecked(LPARAM lp) {
  // Only the window's own record is read: any other value is no record.
  if (!updateInfo_ || lp != reinterpret_cast<LPARAM>(updateInfo_.get())) return 0;
  const tAG_TotalUpdateInfo& info = *updateInfo_;
  bool balloon = false;
  // Tested before the state: an offline check found nothing either, and by its state alone it
  // could pass for a finished one. Both values are atomics because the check runs on its own
  // thread.
  if (info.ErrorCode.load() == kUpdateErrorOffline) {
    // The description never arrived: nothing is known either way, so the
    // label offers the updater, which checks again, and no balloon claims
    // that updates wait.
    SetUpdateLabel(L"Click here to check for TU update", true);
  } else if (info.State.load() == TUpdateState::Nothing) {
    SetUpdateLabel(L"Your TU is already the lastest version", false);
  } else {
    SetUpdateLabel(L"Click here to check for TU update", true);
    TrayBalloon(tray_, L"Updates Notice",
                L"Some updates for " + CurrentProduct.ProductKey + L" are available for the moment." +
                    L"To run update, please click here!");
    // Remembers what the balloon was about, so that HandleTrayNotify knows a click on it means the
    // updater.
    pendingBalloon_ = kPendingUpdateBalloon;
    balloon = true;
  }
  Log(L"update label=" + lb_UpdateHere->Caption() + L" clickable=" + (lb_UpdateHere->Tag == 1 ? L"1" : L"0") +
      L" balloon=" + (balloon ? L"1" : L"0"));
  return 0;
}

void Tfrm_SmartUninstall::SetUpdateLabel(const std::wstring& text, bool clickable) {
  lb_UpdateHere->SetCaption(text);
  // Passing false changes the text and leaves the tag and cursor as they are. Tag 1 is what the
  // label's click handler looks for.
  if (clickable) {
    lb_UpdateHere->Tag = 1;
    lb_UpdateHere->Cursor = crHandPoint;
  }
}

// Opens the uninstall page for a program path and starts the removal there. It gives 0 when the
// message is refused and 1 once a path was taken, whether or not the removal began.
LRESULT Tfrm_SmartUninstall::HandleUninstallProgram(LPARAM lp) {
  // Read only what SendUninstallProgram on this very thread is sending now.
  if (::InSendMessage()) return 0;
  const std::wstring* path = UninstallProgramPath(lp);
  if (!path) return 0;

  // Path and name are copied before messages are pumped below, so the later steps do not lean on
  // what the sender holds.
  const std::wstring target = *path;
  const std::wstring name = UninstallProgramDisplayName(lp);
  ::EnableWindow(Handle(), FALSE);
  // The window is disabled while the page is scanned and messages are pumped, so that the user
  // cannot switch pages in between. A failure has to enable it again before going on up, or the
  // window would stay dead to input.
  try {
    // This can be refused while other work is running, which is why the entry is checked again
    // before anything is uninstalled.
    SelectMenuEntry(2);
    if (RorirEzuveruzeriPage) RorirEzuveruzeriPage->btn_RescanClick();
    Application().ProcessMessages();
  } catch (...) {
    ::EnableWindow(Handle(), TRUE);
    throw;
  }
  ::EnableWindow(Handle(), TRUE);
  // The removal starts only with the right page showing and the target found on it; the target is
  // ticked after the rescan, which renews the list.
  if (currentEntry_ == 2 && RorirEzuveruzeriPage && RorirEzuveruzeriPage->CheckUninstallTarget(target, name))
    RorirEzuveruzeriPage->btn_UninstallClick();
  return 1;
}

// Accepts a single file and sends its path through the same message as other uninstall requests.
// Anything else gets a beep and no drop effect.
void Tfrm_SmartUninstall::WizardListDrop(fw::DragEvent& e) {
  std::wstring name;
  const int kind = GetDroppedFileName(e.data, e.formats, name);
  if (kind == dfOneFile) {
    SendUninstallProgram(MainFormHandle, name);
  } else {
    fw::Beep();
    e.effect = DROPEFFECT_NONE;
  }
}

// Receives the window's private messages and the few system messages it treats specially; the rest
// goes to the form.
LRESULT Tfrm_SmartUninstall::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TRAYNOTIFY: return HandleTrayNotify(lp);
    case WM_UPDATECHECKED: return HandleUpdateChecked(lp);
    case WM_UNINSTALLPROGRAM: return HandleUninstallProgram(lp);
    case kLogGeometryMessage:
      // Lowered before the logging, so that a move from now on can ask for a fresh log.
      geometryLogPending_ = false;
      LogGeometry();
      // The caption items are logged as they are painted, so the request is followed by a repaint
      // at once.
      if (wp) {  // after a move: the caption's items too, at their new places
        captionBar_.RequestItemLog();
        captionBar_.PaintCaptionBar(Handle());
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // The places logged at the first show go stale when the window moves
      // or changes size: they are logged again, once the move has settled
      // (the message is posted), and a reader takes the last ones.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      // A change with both flags set moved and sized nothing, for example a new place in the
      // window order, and is skipped. A plain move carries SWP_NOSIZE alone and is logged. The
      // pending flag folds the many steps of a drag into one message.
      if (!firstShow_ && !geometryLogPending_ && !logPath_.empty() &&
          !(pos->flags & SWP_NOMOVE && pos->flags & SWP_NOSIZE)) {
        geometryLogPending_ = true;
        ::PostMessageW(Handle(), kLogGeometryMessage, 1, 0);
      }
      break;
    }
    case WM_MOUSEWHEEL: {
      // Wheel input goes to the window under the cursor, not the focus:
      // once, to a window of this thread. A window that leaves it unhandled
      // passes it up to us again, and it must not go round.
      if (redirectingWheel_) break;
      // Wheel messages carry screen coordinates, which are negative on a monitor to the left of
      // the main one: 0xFF9C has to be read as -100, not 65436.
      POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      HWND under = ::WindowFromPoint(p);
      // Windows of other threads are left out, since sending to them could block this one until
      // they answer.
      if (under && under != Handle() && ::GetWindowThreadProcessId(under, nullptr) == ::GetCurrentThreadId()) {
        redirectingWheel_ = true;
        // Lowers the flag even if the other window's handler throws; left raised, it would turn
        // the redirection off for good.
        struct Clear {
          bool& flag;
          ~Clear() { flag = false; }
        } clear{redirectingWheel_};
        return ::SendMessageW(under, msg, wp, lp);
      }
      break;
    }
  }
  return TForm::WndProc(msg, wp, lp);
}

// Painting.

void Tfrm_SmartUninstall::PaintMenuCell(TCanvas& canvas, int node, const RECT& cell) {
  // The row is looked up again from its number, as the cell painter is given the entry and not the
  // node.
  const bool selected = tlv_MainMenu->IsNodeSelected(tlv_MainMenu->RootNodeAt(node));
  PaintMenuCellSkin(canvas, node, cell);
  // Skin 0 draws its own divider on the last pixel row of the cell, one above bottom, because a
  // rectangle's bottom edge lies outside it.
  if (skinIndex_ == 0) {
    canvas.Pen().SetColor(0xC8D0D4);
    canvas.Pen().SetWidth(1);
    canvas.MoveTo(cell.left, cell.bottom - 1);
    canvas.LineTo(cell.right, cell.bottom - 1);
  }
  TFont font;
  font.Assign(tlv_MainMenu->EffectiveFont());
  font.SetSize(10);
  font.SetStyle(selected ? TFontStyles{fsBold} : TFontStyles{0});
  font.SetColor(selected ? clWhite : 0x333333);
  canvas.Font().Assign(font);
  const int textHeight = canvas.TextHeight(L"A");
  // Centres one line of text: a cell 77 high with text 16 high starts it 30 pixels below the top.
  const int y = cell.top + (cell.bottom - cell.top - textHeight) / 2;
  const std::wstring text = MainMenuEntries()[static_cast<size_t>(node)].menuText;
  // The last two numbers of the rectangle are a width and a height, not a right and bottom edge: a
  // cell from 0 to 198 gives text from 60 with a width of 138.
  DrawTextGdiPlus(canvas, font, RECT{cell.left + 60, y, cell.right - cell.left - 60, textHeight + 4}, false, text);
}

void Tfrm_SmartUninstall::PaintMenuAfter(TCanvas& canvas) {
  if (skinIndex_ != 0) return;
  canvas.Pen().SetColor(0xB7B7B8);
  canvas.Pen().SetWidth(1);
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  // Drawn so that only its right side is seen. With a client area of 198 by 400 the left and top
  // sides fall at -1 and the bottom at row 400, all outside, and the line stands in column 197.
  // The clear brush keeps the rows from being painted over.
  canvas.Rectangle(RECT{-1, -1, tlv_MainMenu->ClientWidth(), tlv_MainMenu->ClientHeight() + 1});
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void Tfrm_SmartUninstall::PaintNoticeBoard(TCanvas& canvas) {
  const int w = ptb_NoticeBoard->Width(), h = ptb_NoticeBoard->Height();
  // The skin's picture, or its colours when the skin lacks it.
  if (const TGraphic* board = SkinImages().Find(L"HomeTop_Bkgrd.bmp"); board && !board->Empty()) {
    SkinImages().Draw(canvas, L"HomeTop_Bkgrd.bmp", 0, 0);
  } else {
    // Drawn in plain colours with a line along the lower edge, so the board stays readable without
    // its picture.
    canvas.Brush().SetColor(0xFBF6F0);
    canvas.FillRect(RECT{0, 0, w, h});
    canvas.Pen().SetColor(0xE0D8D0);
    canvas.MoveTo(0, h - 1);
    canvas.LineTo(w, h - 1);
  }
  const TLayoutPoint origin = NoticeBoardTextOrigin(currentEntry_, h);
  const int x = origin.x, y = origin.y;
  // Moving a control asks for another paint, so the logo is moved only when it is out of place.
  // Without the test, each painting would cause the next.
  if (img_HomeLogo->Top() != y - 5)
    img_HomeLogo->SetBounds(img_HomeLogo->Left(), y - 5, img_HomeLogo->Width(), img_HomeLogo->Height());
  // currentEntry_ indexes the table without a check here; tlv_MainMenuChange sets it only after
  // testing the range.
  const TMainMenuEntry& entry = MainMenuEntries()[static_cast<size_t>(currentEntry_)];
  TFont font;
  font.Assign(Client().Font());
  font.SetSize(14);
  font.SetColor(0x6B3A12);
  DrawTextGdiPlus(canvas, font, RECT{x, y, 1024, 1024}, false, entry.boardTitle);
  // The same font object is reused at size 8 for the subtitle, 27 pixels below the title.
  font.SetSize(8);
  font.SetColor(0x555555);
  DrawTextGdiPlus(canvas, font, RECT{x, y + 27, 1024, 1024}, false, entry.boardSubtitle);
}

void Tfrm_SmartUninstall::PaintWizardList(TCanvas& canvas) {
  const int w = tlv_WizardList->ClientWidth(), h = tlv_WizardList->ClientHeight();
  // The strip keeps its own height and is stretched to the list's width: 60 pixels high in a list
  // of 400, it starts at 340. A missing picture leaves the foot empty.
  if (const TGraphic* strip = img_Bottom->Picture().Graphic(); strip && !strip->Empty())
    canvas.StretchDraw(RECT{0, h - strip->Height(), w, h}, *strip);
  for (int x : DottedLineXs(w)) canvas.SetPixel(x, DottedLineY(h), kDottedLineColor);
}

// Shared by the home page's large buttons and the small Display Mode button; the height decides
// which font they get.
void Tfrm_SmartUninstall::SetHomeButtonLook(TGlowButton& button) {
  TGlowButtonAppearance& a = button.Appearance;
  a.Color = 0xFFFFFF;
  a.ColorTo = 0xFFECDA;
  a.ColorMirror = 0xFFFFFF;
  a.ColorMirrorTo = 0xFFE2C8;
  a.BorderColor = 0xE0B99B;
  // Called after the last colour, so the button takes them over together.
  a.Changed();
  button.Font().SetName(L"Tahoma");
  // At 22 pixels the Display Mode button stays at size 8 and not bold.
  button.Font().SetSize(button.Height() > 30 ? 11 : 8);
  if (button.Height() > 30) button.Font().SetStyle(fsBold);
}

void Tfrm_SmartUninstall::PaintHomeButton(TCustomGlowButton& button, TCanvas& canvas) {
  const int w = button.Width();
  // Relies on tags that begin at 1; a button with tag 0 would index far outside the table.
  const THomeButton& spec = HomeButtons()[static_cast<size_t>(button.Tag - 1)];
  TFont font;
  font.Assign(button.Font());
  font.SetColor(0x6B3A12);
  DrawTextGdiPlus(canvas, font, RECT{55, 8, w - 55, 24}, false, HomeCardTitle(spec));
  canvas.Font().SetName(L"Tahoma");
  canvas.Font().SetSize(8);
  canvas.Font().SetStyle(0);
  canvas.Font().SetColor(0x555555);
  // A clear brush lets the button's face show through behind the text. The solid style is put back
  // at the end for whatever paints next.
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  // The wrapped height decides where the text starts, so that its last line
  // stays inside the button.
  const std::wstring paragraph = HomeCardText(spec);
  const TLayoutBox first = HomeButtonTextBox(spec.tag);
  // Starts with no height: DT_CALCRECT draws nothing and moves the bottom down to fit the wrapped
  // text, so bottom less top is the height needed.
  RECT measure{first.left, first.top, first.right, first.top};
  canvas.DrawText(paragraph, measure, DT_WORDBREAK | DT_CALCRECT);
  const TLayoutBox box = HomeButtonTextBoxFor(spec.tag, measure.bottom - measure.top);
  RECT text{box.left, box.top, box.right, box.bottom};
  canvas.DrawText(paragraph, text, DT_WORDBREAK);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

// Puts one button in the given state and the others at rest, so a button left raised by a missed
// mouse message falls back as soon as another one moves.
void Tfrm_SmartUninstall::PlaceHomeButtons(TControl* moved, THomeButtonState state) {
  for (size_t i = 0; i < homeButtons.size(); ++i) {
    TGlowButton* b = homeButtons[i];
    const TLayoutPoint at = HomeButtonPlace(static_cast<int>(i), b == moved ? state : THomeButtonState::rest);
    // Buttons already in place are left alone, which spares them a repaint on each mouse message.
    if (b->Left() != at.x || b->Top() != at.y) b->SetBounds(at.x, at.y, kHomeButtonWidth, kHomeButtonHeight);
  }
}

// Skins, caption band, settings and about box.

void Tfrm_SmartUninstall::InstallCaptionBar() {
  captionBar_.font.Assign(Client().Font());
  captionBar_.CreateBitmap();
  // These are plain pointers to controls the form has built, so this has to run after
  // BuildComponents and before the first SetSkin.
  skinTargets_.form = this;
  skinTargets_.fontTargets.assign(homeButtons.begin(), homeButtons.end());
  skinTargets_.fontTargets.push_back(lb_UpdateHere);
  skinTargets_.noticeBoard = ptb_NoticeBoard;
  skinTargets_.menu = tlv_MainMenu;
  skinTargets_.statusStrip = img_StatusBar;
  skinTargets_.leftBorder = img_LeftBorder;
  skinTargets_.rightBorder = img_RightBorder;
  skinTargets_.mainPanel = pl_Main;
  // Calls the page change directly, because the tree's OnChange ignores an entry that is already
  // shown, while a new skin needs new row heights and a new button place. With no row selected it
  // passes -1, which does nothing.
  skinTargets_.menuChange = [this] { tlv_MainMenuChange(EntryOf(tlv_MainMenu->GetFirstSelectedNode())); };
  // Without a frame there is no band to take over, so wndProc_ stays null; the destructor tests
  // for that.
  if (BorderStyle() == TFormBorderStyle::bsNone) return;
  TMainWndProc::Actions actions;
  actions.onItem = [this](int item) { CaptionItemAction(item); };
  actions.onBandMenu = [this](POINT p) { Popup_Main.Popup(p.x, p.y); };
  wndProc_ = std::make_unique<TMainWndProc>(*this, captionBar_, std::move(actions));
  wndProc_->Install();
}

void Tfrm_SmartUninstall::SetSkin(int skin) {
  // Takes whatever number the settings hold: 1 is the second skin, and anything else, such as 7 or
  // -1, becomes 0.
  skinIndex_ = skin == 1 ? 1 : 0;
  ApplySkin(skinIndex_, skinTargets_, captionBar_, SkinImages(), appFolder_);
  Invalidate();
}

void Tfrm_SmartUninstall::SaveUserChoices() {
  // A failed save is logged and goes no further, so a read-only folder costs the user the stored
  // choice but not the running program. Failures come both as a result and as an exception.
  try {
    TIniFileStore ini(appFolder_ + kSettingsFileName);
    // No run store is passed, so a change of skin or display mode does not touch the start with
    // Windows.
    const TSaveSettingsResult saved = SaveSettings(UserSettings, ini, nullptr, L"");
    if (!saved.iniSaved) Log(L"settings not saved: " + saved.iniError);
  } catch (const std::exception&) {
    Log(L"settings not saved");
  }
}

// Help is a web page: where no browser opens it, the user is told where it
// is instead of seeing nothing happen.
void Tfrm_SmartUninstall::OpenHelp() {
  if (fw::OpenInBrowser(CurrentProduct.HelpUrl)) return;
  ShowSkinnedMessageBox(L"No web browser could be opened to show the help.\r\n\r\nThe help is at: " +
                            CurrentProduct.HelpUrl + L"\r\nOpen this address in a web browser.",
                        L"Help", MsgButton(mbOk), false);
}

// Carries out a press on a caption item, called by the window procedure with the item's number.
// Numbers not listed do nothing.
void Tfrm_SmartUninstall::CaptionItemAction(int item) {
  switch (item) {
    case ciAbout: tmi_AboutClick(); break;
    case ciSettings: tmi_SettingsClick(); break;
    case ciHelp: OpenHelp(); break;
    case ciAdvFunction: {
      captionBar_.PaintCaptionBar(Handle());
      RECT w{};
      ::GetWindowRect(Handle(), &w);
      // Opens the menu 3 pixels left of the button group, measured from the window's right edge:
      // with a right edge at 900 and a group 120 wide, that is x 777.
      pop_AdvFun.Popup(w.left + (w.right - w.left) - captionBar_.buttonGroupWidth - 3, w.top + 14);
      break;
    }
    case ciMinimize: ::ShowWindow(Handle(), SW_MINIMIZE); break;
    // Goes through OnClose, so the caption's close button hides the window and does not end the
    // program.
    case ciClose: Close(); break;
  }
}

void Tfrm_SmartUninstall::tmi_SettingsClick() {
  Tfrm_TUSettings::Options options;
  options.iniPath = appFolder_ + kSettingsFileName;
  // The dialog works on the same run store as the window, including one handed in through the
  // options.
  options.run = runStore_;
  options.checkForUpdate = [this] { StartUpdater(); };
  Tfrm_TUSettings dialog(std::move(options));
  // Leaving the dialog any other way skips the skin change and the refresh below.
  if (dialog.ShowModal() != mrOk) return;
  SetSkin(SkinIndexOf(UserSettings));
  // A programs page already shown takes the display mode chosen there (its
  // settings are the user settings the dialog wrote).
  if (ProgramsPage) {
    // The list's view is set first, so that the refresh after it already fills the list in the new
    // mode.
    ProgramsPage->tls_SoftUninstall->ViewMode = static_cast<uint8_t>(ProgramsPage->DisplayMode());
    ProgramsPage->Refresh1Click(true);
    Log(L"programs page display=" + Num(ProgramsPage->tls_SoftUninstall->DisplayMode));
  }
}

void Tfrm_SmartUninstall::tmi_AboutClick() {
  Tfrm_TUAbout about;
  about.ShowModal();
}

// Paints the picture layers of a menu row in order: background, icon, then the corner.
// PaintMenuCell puts the text on top. Pictures the skin lacks are left out by Draw.
void Tfrm_SmartUninstall::PaintMenuCellSkin(TCanvas& canvas, int node, const RECT& cell) {
  static constexpr const wchar_t* kIcons[kMainMenuEntries] = {L"HomePageMenu.png", L"SoftwareDelMenu.png",
                                                              L"SoftwareSmartDelMenu.png",
                                                              L"SoftwareSpecialDelMenu.png", L"AdvancedToolMenu.png"};
  const TSkinImages& images = SkinImages();
  if (tlv_MainMenu->IsNodeSelected(tlv_MainMenu->RootNodeAt(node))) {
    images.Draw(canvas, L"SelectMenu_Bkgrd.bmp", cell.left, cell.top);
  } else if (skinIndex_ == 1) {
    images.Draw(canvas, L"UnSelMenuItem.bmp", cell.left, cell.top);
  }
  // The home icon's height is used for the whole menu, so the icons share one top offset: an icon
  // 32 high in a cell of 77 starts 22 pixels down.
  const int iconHeight = images.Height(L"HomePageMenu.png");
  images.Draw(canvas, kIcons[node], cell.left + 10, cell.top + (cell.bottom - cell.top - iconHeight) / 2);
  // Drawn last, so that the rounded corner lies over the background of the first row.
  if (skinIndex_ == 1 && node == 0) images.Draw(canvas, L"LeftTopRound.png", cell.left, cell.top);
}

}  // namespace mainwnd
