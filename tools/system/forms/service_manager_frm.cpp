/*
 * Runs one fixed-size, borderless window with three notebook pages that list devices, services and
 * processes and let the user act on the chosen row. A page change or a Refresh button runs
 * Notebook1PageChanged, which reads a fresh list, refills that page's tree and hands the selection
 * to an action rule that sets the menu items and the two shared buttons. Tree nodes hold bare
 * pointers into devices_, services_ and processes_, so a tree has to let go of its records before
 * they are freed. The flag filling_ keeps selection events quiet while a tree is refilled. Button
 * clicks pass through the menu items, whose handlers ask for confirmation, do the work and bring
 * the tree up to date where needed.
 */
#include "tools/system/forms/service_manager_frm.h"

#include <algorithm>
#include <shellapi.h>

#include "framework/control_builder.h"
#include "framework/shell_ui.h"
#include "framework/ui_job.h"
#include "guard/win32/process_door_win32.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "shell/system/manager_rules.h"
#include "shell/system/protected_system.h"
#include "shell/system/win32/hexfell_client.h"
#include "shell/system/win32/process_list.h"
#include "shell/system/win32/service_list.h"
#include "shell/system/win32/setupapi_devices.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/flat_button.h"
#include "ui/glow_button.h"
#include "ui/png_picture.h"
#include "ui/skinned_painters.h"
using namespace shell;
using namespace ui;
using namespace treeview;

namespace tools {

// Set by the constructor to the newest window. The destructor clears it only if it still points to
// the window being destroyed, so an older window going away does not wipe out a newer one.
Tfrm_ServiceManager* frm_ServiceManager = nullptr;

namespace {

// A 16x16 picture of a tree's image list: drawn on magenta, which the list
// takes as see-through.
template <typename Draw>
void AddMaskedPicture(TImageList& list, Draw draw) {
  // Magenta has equal red and blue parts, so the value reads the same in either byte order. A
  // drawing must not use this exact colour for something meant to be seen, since those pixels turn
  // see-through.
  constexpr TColor kMask = 0xFF00FF;
  TBitmap b(16, 16);
  TCanvas& c = b.Canvas();
  c.Brush().SetColor(kMask);
  c.FillRect(RECT{0, 0, 16, 16});
  draw(c);
  list.AddMasked(b, kMask);
}

}  // namespace

// Appends one picture, so its index is the list's count before the call. RefreshDevices reads that
// count first and keeps it in deviceImage_.
void AddDeviceImage(TImageList& list) {
  AddMaskedPicture(list, [](TCanvas& c) {
    // A card with its chip and the pins of its edge.
    c.Pen().SetColor(0x505050);
    // Colour values carry blue in the high byte and red in the low one: 0x4F8F3F is red 3F, green
    // 8F, blue 4F, a green card.
    c.Brush().SetColor(0x4F8F3F);
    c.Rectangle(1, 3, 15, 12);
    c.Brush().SetColor(0x303030);
    c.Pen().SetColor(0x303030);
    c.Rectangle(4, 5, 10, 10);
    c.Pen().SetColor(0x20A0D0);
    // The pins stand at x = 3, 5, 7, 9, 11 and 13, six in all, just below the card's edge.
    for (int x = 3; x < 14; x += 2) {
      c.MoveTo(x, 12);
      c.LineTo(x, 15);
    }
  });
}

// The two pictures of the service tree: a stopped (grey) and a running
// (green) service, drawn once.
void AddServiceStateImages(TImageList& list) {
  // The order of the fills fixes the picture indexes: grey becomes 0 and green 1 in a list that
  // was empty before. The service tree's OnGetImageIndex returns these numbers directly, so
  // swapping the two would swap the states shown.
  for (TColor fill : {TColor(0xA0A0A0), TColor(0x30A030)}) {
    AddMaskedPicture(list, [fill](TCanvas& c) {
      c.Pen().SetColor(0x505050);
      c.Brush().SetColor(0xE0E0E0);
      c.Rectangle(1, 2, 15, 14);
      c.Brush().SetColor(fill);
      c.Pen().SetColor(fill);
      c.Ellipse(4, 5, 12, 13);
    });
  }
}

namespace {

// The window cannot be resized, so the positions in the Build methods are plain pixel numbers that
// assume this width and height. A change here has to be followed through there.
constexpr int kWidth = 796;
constexpr int kHeight = 596;
constexpr TColor kSelectedText = 0xFFFFFF;
constexpr TColor kEmptyListText = 0xFF0000;  // blue
constexpr TColor kFrameOuter = 0x85715C;
constexpr TColor kFrameInner = 0xDBB894;
constexpr TColor kNotebookFrame = 0x808080;
constexpr TColor kHeaderBand = 0xF6EEE8;
// The header picture starts at 1 and is one pixel less high than this, which leaves the frame's
// top line free. PaintBackground uses the same height for its plain band, so both forms of the
// header end at the same row.
constexpr int kHeaderHeight = 100;
// The pictures linked into the program (scripts/gen-artwork.py, group
// "manager"); the window paints plain colours without them.
const wchar_t kBackgroundPicture[] = L"MANAGER_BK_PNG";
const wchar_t kHeaderPicture[] = L"MANAGER_HEADER_PNG";
const wchar_t kSymbolPicture[] = L"MANAGER_SYMBOL_PNG";
const wchar_t kServiceTreePicture[] = L"MANAGER_TREE_PNG";
// How far the service list's background is faded towards white.
constexpr BYTE kServiceTreeFade = 180;

const wchar_t* const kNotes =
    L"Use below utilities to manage the PC device drivers, system services && processes.\n\nNotes: These settings are "
    L"critical parts of the OS, any changes of them might be risky, please manage them under expert guidance or you "
    L"are "
    L"familiar with them!";
const wchar_t* const kTerminateWarning =
    L"WARNING: Terminating a process can cause undesired\n\rresults including loss of data and system instability. "
    L"The\n\rprocess will not be given the chance to save its state or\n\rdata before it is terminated. Are you sure "
    L"you want to\n\rterminate the process?";

}  // namespace

Tfrm_ServiceManager::Tfrm_ServiceManager() : Tfrm_ServiceManager(Options{}) {}

// The order of the steps matters. The components come first because the pages are laid into
// Notebook1 and take their sizes from it, and the menus come last. No list is read here: the first
// read happens when OnShow runs the page change.
Tfrm_ServiceManager::Tfrm_ServiceManager(Options options)
    : makeDevices_(std::move(options.makeDevices)),
      devices_(std::make_unique<TDeviceList>()),
      services_(std::make_unique<TServList>()),
      img_DevLst(TImageList::Borrowed(nullptr)),
      img_ServLst(16, 16),
      SystemImages(TImageList::System(TImageList::SystemSize::Small)) {
  // The maker is stored, not called. RefreshDevices calls it when it first needs the device
  // interface, so a caller can pass its own source through the options.
  if (!makeDevices_) makeDevices_ = [] { return std::make_unique<SetupApiDevices>(); };
  frm_ServiceManager = this;
  SetCaption(L"System Service/Driver  Manger");
  SetBorderStyle(TFormBorderStyle::bsNone);
  BiMaximize = false;
  SetClientSize(kWidth, kHeight);
  Position = TPosition::poMainFormCenter;
  SetColor(clWhite);
  Client().Font().SetName(L"Tahoma");
  Client().Font().SetSize(8);
  AddServiceStateImages(img_ServLst);
  // The three function members set here are the window's ways out to message boxes, the browser
  // and the process door. They are plain members, so they can be replaced after construction, and
  // the code that calls them copes with an empty one.
  AskBox = [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return fw::PlainMessageBox(owner, text, caption, flags);
  };
  OpenAddress = [this](const std::wstring& address) {
    ::ShellExecuteW(Handle(), L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  EndRefusal = [](uint32_t pid) { return guard::ProcessEndRefusal(pid); };
  BuildComponents();
  BuildPages();
  BuildMenus();

  // The window's outline: rounded corners.
  ::SetWindowRgn(Handle(), ::CreateRoundRectRgn(0, 0, kWidth, kHeight - 1, 13, 13), TRUE);
  InitSpecialFolders();
  // The answers are not looked at. Without these rights the window still opens, and a process or
  // service that needs them simply fails later, at its own step.
  EnablePrivilege(L"SeDebugPrivilege");
  EnablePrivilege(L"SeSecurityPrivilege");

  // Milliseconds, so the process list is made again about every one and a half seconds, and only
  // while its page is the active one. The handler does nothing on the other two pages.
  tmr_RefreshCPU.SetInterval(1500);
  // The process list alone, made again: its buttons stay as they are
  // between (a press held across the refresh is not lost) and then follow
  // the process still chosen.
  tmr_RefreshCPU.SetOnTimer([this](TTimer&) {
    if (ActivePage() == 2) RefreshProcesses();
  });
  tmr_RefreshCPU.SetEnabled(true);
  OnShow = [this](TForm&) {
    btn_Drive->SetDown(true);
    // If page 0 is already current, the page-change work is called directly, since setting the
    // same index is no change to rely on. From another page, setting the index leads to the same
    // work through OnPageChanged.
    if (Notebook1->PageIndex() == 0)
      Notebook1PageChanged();
    else
      Notebook1->SetPageIndex(0);
    ComposePictures();
  };
}

Tfrm_ServiceManager::~Tfrm_ServiceManager() {
  // The timer stops first, so no refresh can start on trees and lists that are being taken down.
  tmr_RefreshCPU.SetEnabled(false);
  // The trees go before the records they point to.
  for (TStringTreeList* tree : {tls_DeviceLst, tls_ServiceLst, tls_ProcessLst})
    if (tree) tree->Clear();
  if (frm_ServiceManager == this) frm_ServiceManager = nullptr;
}

// Stops the process refresh before the base class decides how the window closes. If the decision
// is caNone the window stays open, and the timer has to run again or the process page would stand
// still.
void Tfrm_ServiceManager::DoClose(TCloseAction& action) {
  tmr_RefreshCPU.SetEnabled(false);
  TSkinnedForm::DoClose(action);
  if (action == TCloseAction::caNone) tmr_RefreshCPU.SetEnabled(true);
}

// With no AskBox set the answer is IDCANCEL. The callers go on only for IDOK or IDYES, so a
// missing box means that nothing is changed.
int Tfrm_ServiceManager::Ask(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
  return AskBox ? AskBox(owner, text, caption, flags) : IDCANCEL;
}

// Gives the press to the system's own window-move loop, which a window without a title bar would
// otherwise not get. The capture goes first, because the pressed control holds it and the move
// would not receive the mouse.
void Tfrm_ServiceManager::DragWindow() {
  ::ReleaseCapture();
  ::SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
}

void Tfrm_ServiceManager::BuildComponents() {
  // The background box spans the whole client area and is made first, so the header, buttons and
  // notebook that follow lie over it.
  TWinControl& c = Client();
  BuildHeader(c);
  BuildButtons(c);
  BuildNotebook(c);
}

// The background and the header, which drag the window and open its menu.
void Tfrm_ServiceManager::BuildHeader(TWinControl& c) {
  // The handler reacts to the left button alone, which leaves a right press free for the menu
  // handlers. It captures the window, not this local lambda, so it stays valid after BuildHeader
  // returns.
  auto dragOnPress = [this](TControl& control) {
    control.OnMouseDown = [this](TControl&, TMouseEvent& e) {
      if (e.button == TMouseButton::mbLeft) DragWindow();
    };
  };

  imb_Bk = fw::Make<TPaintBox>({.parent = &c, .width = kWidth, .height = kHeight}, {.name = L"imb_Bk"});
  imb_Bk->OnPaint = [this](TPaintBox&, TCanvas& canvas) { PaintBackground(canvas); };
  dragOnPress(*imb_Bk);
  imb_Bk->OnMouseUp = [this](TControl& s, TMouseEvent& e) {
    // The background reaches down the whole window, but its menu opens only in the top rows, up to
    // y = 80. A right click at y = 81 or lower does nothing.
    if (e.button != TMouseButton::mbRight || e.y > 80) return;
    const POINT p = s.ClientToScreen({e.x, e.y});
    pop_MainMenu.Popup(p.x, p.y);
  };

  // Both header pictures share this handler. The mouse position is relative to the control that
  // was hit, so it is turned into screen coordinates through that control before the menu opens
  // there.
  auto headerMenu = [this](TControl& s, TMouseEvent& e) {
    if (e.button != TMouseButton::mbRight) return;
    const POINT p = s.ClientToScreen({e.x, e.y});
    pop_MainMenu.Popup(p.x, p.y);
  };
  // Either picture may come back empty. The two paint handlers test for that and then draw
  // nothing, which lets the background show instead.
  headerPicture_ = LoadLinkedPng(kHeaderPicture);
  symbolPicture_ = LoadLinkedPng(kSymbolPicture);
  img_HeaderDrag =
      fw::Make<TPaintBox>({.parent = &c, .left = 1, .top = 1, .width = kWidth - 2, .height = kHeaderHeight - 1},
                          {.name = L"img_HeaderDrag"});
  img_HeaderDrag->OnPaint = [this](TPaintBox&, TCanvas& canvas) {
    if (headerPicture_) canvas.Draw(0, 0, *headerPicture_);
  };
  dragOnPress(*img_HeaderDrag);
  img_HeaderDrag->OnMouseUp = headerMenu;
  img_Symbol =
      fw::Make<TPaintBox>({.parent = &c, .left = 20, .top = 14, .width = 48, .height = 48}, {.name = L"img_Symbol"});
  img_Symbol->OnPaint = [this](TPaintBox&, TCanvas& canvas) {
    if (symbolPicture_) canvas.Draw(0, 0, *symbolPicture_);
  };
  dragOnPress(*img_Symbol);
  img_Symbol->OnMouseUp = headerMenu;

  Label2 = fw::Make<TLabel>(
      {.parent = &c, .left = 80, .top = 14, .width = 500, .height = 26},
      {.name = L"Label2", .font = {.style = fsBold, .color = clBlack}, .label = {.transparent = true}});
  Label2->Font().SetSize(14);
  // The doubled ampersand shows as a single one. A lone one would be taken as the mark of a
  // shortcut key.
  Label2->SetCaption(L"Device, Services && Process Manager");
  dragOnPress(*Label2);

  lb_Notes =
      fw::Make<TLabel>({.parent = &c, .left = 80, .top = 44, .width = 690, .height = 56, .caption = kNotes},
                       {.name = L"lb_Notes", .label = {.autoSize = false, .wordWrap = true, .transparent = true}});
  dragOnPress(*lb_Notes);

  MyFlatButton3 =
      CreateCaptionGlyphButton(c, L"MyFlatButton3", L"0", kWidth - 54, [this] { ::ShowWindow(Handle(), SW_MINIMIZE); });
  MyFlatButton2 = CreateCaptionGlyphButton(c, L"MyFlatButton2", L"r", kWidth - 30, [this] { Close(); });
}

// The three page buttons and the two action buttons under the pages.
void Tfrm_ServiceManager::BuildButtons(TWinControl& c) {
  const TControlArgs pageButton{.parent = &c, .width = 137, .height = 30};
  btn_Drive = fw::Make<TGlowButton>(fw::At(pageButton, 20, 108, L"PC Devices"), {.name = L"btn_Drive"});
  btn_Services = fw::Make<TGlowButton>(fw::At(pageButton, 162, 108, L"System Services"), {.name = L"btn_Services"});
  btn_Process = fw::Make<TGlowButton>(fw::At(pageButton, 304, 108, L"Process Manager"), {.name = L"btn_Process"});
  // The tag is the page index: 0 for devices, 1 for services, 2 for processes. This order must
  // match the AddPage calls in BuildNotebook and the button array in ShowPage.
  int tag = 0;
  for (TGlowButton* b : {btn_Drive, btn_Services, btn_Process}) {
    // A shared group index makes the three buttons exclude one another, so pressing one releases
    // the one that was down.
    b->SetGroupIndex(1);
    b->Tag = tag++;
    b->OnClick = [this](TControl& s) { ShowPage(static_cast<int>(s.Tag)); };
  }
  btn_Drive->SetDown(true);

  const TControlArgs actionButton{.parent = &c, .width = 137, .height = 37};
  btn_Close = fw::Make<TGlowButton>(fw::At(actionButton, 480, 542, L"Enable"), {.name = L"btn_Close"});
  btn_Delete = fw::Make<TGlowButton>(fw::At(actionButton, 630, 542, L"Delete"), {.name = L"btn_Delete"});
  // The button does no work of its own: it clicks the menu item of the active page. Button and
  // menu therefore share one handler, with its check of the enabled state and its confirmation
  // box.
  btn_Close->OnClick = [this](TControl&) {
    switch (ActivePage()) {
      case 0: tmi_EnableDevice->Click(); break;
      case 1: tmi_EnableServ->Click(); break;
      default: tmi_CloseProc->Click(); break;
    }
  };
  btn_Delete->OnClick = [this](TControl&) {
    switch (ActivePage()) {
      case 0: tmi_DeleteDevice->Click(); break;
      case 1: tmi_DeleteServ->Click(); break;
      default: tmi_FoceCloseProc->Click(); break;
    }
  };
}

// The framed notebook of the three pages.
void Tfrm_ServiceManager::BuildNotebook(TWinControl& c) {
  // The frame stands six pixels outside the notebook on each side: 26 - 20 and 154 - 148 at the
  // top left, and 755 - 743 = 12 for both sides of the width. Moving one means moving the other.
  PaintBox1 =
      fw::Make<TPaintBox>({.parent = &c, .left = 20, .top = 148, .width = 755, .height = 378}, {.name = L"PaintBox1"});
  PaintBox1->OnPaint = [](TPaintBox& box, TCanvas& canvas) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Pen().SetColor(kNotebookFrame);
    canvas.Pen().SetWidth(1);
    canvas.RoundRect(0, 0, box.Width(), box.Height(), 11, 11);
  };

  Notebook1 =
      fw::Make<TNotebook>({.parent = &c, .left = 26, .top = 154, .width = 743, .height = 366}, {.name = L"Notebook1"});
  Notebook1->AddPage(L"Devices Page").SetColor(clWhite);
  Notebook1->AddPage(L"Services Page").SetColor(clWhite);
  Notebook1->AddPage(L"Processes Page").SetColor(clWhite);
  // The index is set before the handler is attached. The other way round, a page change here could
  // run Notebook1PageChanged while the trees do not exist yet.
  Notebook1->SetPageIndex(0);
  Notebook1->OnPageChanged = [this](TNotebook&) { Notebook1PageChanged(); };
}

// Makes a tree with the look and the sorting that the three pages share. The caller adds the
// columns, the images and the callbacks that know what its nodes hold, OnCompareNodes among them,
// on which the header sort depends.
TStringTreeList* Tfrm_ServiceManager::MakeTree(TPanel& page, int top, int height, int nodeHeight) {
  TTreeListCreateArgs args;
  args.owner = &Client();
  args.parent = &page;
  args.left = 0;
  args.top = top;
  // The pages not shown yet have no size of their own: the notebook's.
  args.width = Notebook1->Width();
  args.height = height;
  TStringTreeList* tree = TStringTreeList::Create(args);
  tree->SetColor(clWhite);
  // A name or path its column cuts shows whole in a tip.
  tree->ShowHint = true;
  tree->HintMode = treeview::hmTooltip;
  tree->SetDefaultText(L"");
  // One size serves the three trees. Device nodes hold a DeviceNode, which contains a pointer
  // among its fields. Service and process nodes hold a single record pointer, which fits into the
  // same space. A larger node type would need this size raised.
  tree->SetNodeDataSize(static_cast<int>(sizeof(DeviceNode)));
  tree->SetDefaultNodeHeight(static_cast<uint32_t>(nodeHeight));
  // Buttons and tree lines are turned off because two of the three lists are flat. BuildDevicePage
  // turns them on again for its groups.
  tree->SetPaintOptions(tree->PaintOptions & ~(toShowButtons | toShowRoot | toShowTreeLines | toThemeAware));
  tree->SelectionOptions |= toFullRowSelect | toRightClickSelect;
  tree->OnPaintText = [](TCustomStringTreeList& t, TPaintTextEvent& e) {
    e.canvas.Font().SetColor(t.IsNodeSelected(e.node) ? kSelectedText : clBlack);
  };
  // A header click sorts by that column; the same column again turns the
  // order round. The order holds through every refill, which sorts again
  // as its update ends.
  tree->AutoOptions |= toAutoSort;
  tree->Header().SetOptions(tree->Header().Options() | hoShowSortGlyphs);
  tree->OnHeaderClick = [tree](TTLHeader& header, THeaderClickEvent& e) {
    // A negative column means that the click hit no column, and there is nothing to sort by.
    if (e.button != TMouseButton::mbLeft || e.column < 0) return;
    // A first click on column 2 sorts it ascending, a second one descending, a third ascending
    // again. A click on another column starts ascending, whatever the direction was before.
    const bool turn = header.SortColumn() == e.column && header.SortDirection() == sdAscending;
    // Column and direction change inside one update, so the tree sorts once for the final pair and
    // not for a half-changed one.
    tree->BeginUpdate();
    header.SetSortColumn(e.column);
    header.SetSortDirection(turn ? sdDescending : sdAscending);
    tree->EndUpdate();
  };
  return tree;
}

void Tfrm_ServiceManager::BuildPages() {
  BuildDevicePage();
  BuildServicePage();
  BuildProcessPage();
}

// Leaves 34 pixels under the tree for the bottom row: a notebook 366 high gives a tree of 332.
// BuildBottomRow starts its controls at this height, so both stay in step.
int Tfrm_ServiceManager::PageTreeHeight() const { return Notebook1->Height() - 34; }

// Lays the check box and the two buttons under a page's tree and hands them back through the
// reference parameters. The flag's address is kept by the click handler, so the flag must live at
// least as long as the box.
void Tfrm_ServiceManager::BuildBottomRow(TPanel& page, const wchar_t* check, const wchar_t* checkName,
                                         const wchar_t* refreshName, const wchar_t* exportName, TCheckBox*& box,
                                         TGlowButton*& refreshButton, TGlowButton*& exportButton, bool& flag) {
  const int top = PageTreeHeight();
  // With a tree height of 332 the box covers rows 340 to 360 of the page's 366. A click stores the
  // choice, and the fill methods read it the next time they run.
  box = fw::Make<TCheckBox>(
      {.owner = &Client(), .parent = &page, .left = 4, .top = top + 8, .width = 420, .height = 20, .caption = check},
      // The choice outlives the window; the box starts unchecked with each one.
      {.name = checkName, .onClick = [flag = &flag](TControl& s) { *flag = static_cast<TCheckBox&>(s).Checked(); }});
  const TControlArgs button{.owner = &Client(), .parent = &page, .top = top + 6, .width = 80, .height = 24};
  // Refresh takes the same path as a page change, so the list, the captions and the enabled states
  // are set again together.
  refreshButton =
      fw::Make<TGlowButton>(fw::At(button, Notebook1->Width() - 170, button.top, L"Refresh"),
                            {.name = refreshName, .onClick = [this](TControl&) { Notebook1PageChanged(); }});
  exportButton =
      fw::Make<TGlowButton>(fw::At(button, Notebook1->Width() - 84, button.top, L"Export"), {.name = exportName});
}

void Tfrm_ServiceManager::BuildDevicePage() {
  TPanel& devices = Notebook1->Pages(0);
  tls_DeviceLst = MakeTree(devices, 0, PageTreeHeight(), 21);
  tls_DeviceLst->SetName(L"tls_DeviceLst");
  // This is the one tree with two levels, groups and their devices, so it needs the expand buttons
  // and lines that MakeTree took away.
  tls_DeviceLst->SetPaintOptions(tls_DeviceLst->PaintOptions | toShowButtons | toShowRoot | toShowTreeLines);
  tls_DeviceLst->ShowColumns({{L"Driver Name", 300}, {L"Description", 155}, {L"Comments", 95}});
  tls_DeviceLst->SetImages(&img_DevLst);
  tls_DeviceLst->OnGetText = [this](TCustomStringTreeList& t, TGetTextEvent& e) {
    // Columns 0 and 1 have text here. The third one, Comments, is left at the tree's empty default
    // text.
    if (e.column > 1) return;
    const auto* n = t.GetNodeDataAs<DeviceNode>(e.node);
    if (!n) return;
    if (n->device) {
      e.cellText = e.column == 1 ? n->device->Description : n->device->Name;
    } else if (e.column <= 0) {
      // The group's caption gets the number of its rows that are visible, not of those it holds.
      // If seven devices sit in the group and four are filtered out, the caption is built with 3.
      // It is counted at each request, so it follows the filter.
      int visible = 0;
      for (PTreeNode c = t.GetFirstChild(e.node); c; c = t.GetNextSibling(c)) visible += t.IsNodeVisible(c) ? 1 : 0;
      e.cellText = DeviceGroupCaption(n->kind, visible);
    }
  };
  tls_DeviceLst->OnGetImageIndex = [this](TTreeListControl& t, TGetImageIndexEvent& e) {
    if (e.column > 0) return;
    const tAG_DeviceData* d = DeviceOf(e.node);
    // The device's class picture comes first and the drawn one stands in when the class has none.
    // If neither exists, or the node is a group, the handler leaves without setting an image.
    const int image = d && d->ClassImageIndex >= 0 ? d->ClassImageIndex : deviceImage_;
    if (!d || image < 0 || !img_DevLst.Handle()) return;
    (void)t;
    if (e.kind == ikNormal || e.kind == ikSelected) e.imageIndex = image;
    // A State of zero or more is used directly as the overlay's image index. A negative one means
    // that no overlay is drawn.
    if (e.kind == ikOverlay && d->State >= 0) e.imageIndex = d->State;
  };
  tls_DeviceLst->OnAfterPaint = [this](TTreeListControl& t, TAfterPaintEvent& e) {
    // A tree without root nodes is the sign for the message. When OpenSet fails the device list
    // stays empty, no group is made, and this text takes the place of the rows.
    if (t.GetRootNodeCount() != 0) return;
    TCanvas& canvas = e.canvas;
    canvas.Font().SetName(L"Tahoma");
    canvas.Font().SetSize(14);
    canvas.Font().SetStyle(fsBold);
    canvas.Font().SetColor(kEmptyListText);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.TextOut(50, 70, L"Could not initialize SetupAPI,");
    canvas.TextOut(50, 100, L"Devices List can not be populated.");
  };
  tls_DeviceLst->OnChange = [this](TBaseTreeList&, PTreeNode) {
    // Clearing and refilling also change the selection. Without this test DeviceSelected would run
    // on a half-built tree, so the code that fills the tree calls it once itself when it is done.
    if (!filling_) DeviceSelected();
  };
  // Devices within their groups; the groups keep their order.
  tls_DeviceLst->OnCompareNodes = [this](TBaseTreeList&, TCompareNodesEvent& e) {
    const tAG_DeviceData* a = DeviceOf(e.node1);
    const tAG_DeviceData* b = DeviceOf(e.node2);
    // Two groups, for which DeviceOf gives null, compare as equal, whatever column is sorted.
    e.result = a && b ? CompareDeviceRows(*a, *b, e.column) : 0;
  };
  tls_DeviceLst->OnDblClick = [this](TControl&) {
    // Brings the menu item up to date with the selected row before it is used, since
    // tmi_EnableDeviceClick goes by the item's Enabled and Tag. A double click on a group opens or
    // closes it instead.
    DeviceSelected();
    PTreeNode node = SelectedNode(*tls_DeviceLst);
    if (node && !DeviceOf(node)) {
      tls_DeviceLst->ToggleNode(node);
      return;
    }
    tmi_EnableDeviceClick();
  };
  tls_DeviceLst->PopupMenu = &pop_DeviceManage;
  BuildBottomRow(devices, L"Show All Drivers(Including system drivers)", L"ck_ShwAllDrivers", L"btn_RefreshDrive",
                 L"btn_ExportDrive", ck_ShwAllDrivers, btn_RefreshDrive, btn_ExportDrive, ShowAllDrivers);
}

void Tfrm_ServiceManager::BuildServicePage() {
  TPanel& services = Notebook1->Pages(1);
  tls_ServiceLst = MakeTree(services, 0, PageTreeHeight(), 19);
  tls_ServiceLst->SetName(L"tls_ServiceLst");
  tls_ServiceLst->ShowColumns(
      {{L"Dispaly Name", 119}, {L"Service Name", 99}, {L"Description", 325}, {L"Type", 65}, {L"User", 80}});
  tls_ServiceLst->SetImages(&img_ServLst);
  tls_ServiceLst->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
    const tAG_ServData* s = ServiceOf(e.node);
    if (!s) return;
    e.cellText = ServiceColumnText(*s, e.column);
  };
  tls_ServiceLst->OnGetImageIndex = [this](TTreeListControl&, TGetImageIndexEvent& e) {
    const tAG_ServData* s = ServiceOf(e.node);
    if (!s || e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    // These are the indexes from AddServiceStateImages. Anything but running gets the grey
    // picture, so a paused or still starting service looks like a stopped one.
    e.imageIndex = s->CurrentState == kServiceRunning ? 1 : 0;
  };
  tls_ServiceLst->OnChange = [this](TBaseTreeList&, PTreeNode) {
    if (!filling_) ServiceSelected();
  };
  tls_ServiceLst->OnCompareNodes = [this](TBaseTreeList&, TCompareNodesEvent& e) {
    const tAG_ServData* a = ServiceOf(e.node1);
    const tAG_ServData* b = ServiceOf(e.node2);
    e.result = a && b ? CompareServiceRows(*a, *b, e.column) : 0;
  };
  tls_ServiceLst->PopupMenu = &pop_ServiceManage;
  BuildBottomRow(services, L"Show All Servies(Including system services)", L"ck_ShowAllServ", L"btn_RefService",
                 L"btn_ExportService", ck_ShowAllServ, btn_RefService, btn_ExportService, ShowAllServices);
}

void Tfrm_ServiceManager::BuildProcessPage() {
  TPanel& processes = Notebook1->Pages(2);
  tls_ProcessLst = MakeTree(processes, 0, PageTreeHeight(), 19);
  tls_ProcessLst->SetName(L"tls_ProcessLst");
  tls_ProcessLst->ShowColumns({{L"Image Name", 140},
                               {L"Process ID", 65},
                               {L"User Name", 85},
                               {L"CPU", 40},
                               {L"Mem Usage", 70},
                               {L"Location", 290}});
  // The icons are indexes into the system's shared small image list, the numbers that ProcessIcon
  // returns. An index from another list would show the wrong picture.
  tls_ProcessLst->SetImages(&SystemImages);
  tls_ProcessLst->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
    const TProcessInfo* p = ProcessOf(e.node);
    if (!p) return;
    e.cellText = ProcessColumnText(*p, e.column);
  };
  tls_ProcessLst->OnGetImageIndex = [this](TTreeListControl& t, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    // Reads the pointer without const, unlike ProcessOf, because ProcessIcon stores the icon it
    // finds in the record.
    auto* const* slot = t.GetNodeDataAs<TProcessInfo*>(e.node);
    if (!slot || !*slot) return;
    e.imageIndex = ProcessIcon(**slot);
  };
  tls_ProcessLst->OnChange = [this](TBaseTreeList&, PTreeNode) {
    if (!filling_) ProcessSelected();
  };
  tls_ProcessLst->OnCompareNodes = [this](TBaseTreeList&, TCompareNodesEvent& e) {
    const TProcessInfo* a = ProcessOf(e.node1);
    const TProcessInfo* b = ProcessOf(e.node2);
    e.result = a && b ? CompareProcessRows(*a, *b, e.column) : 0;
  };
  tls_ProcessLst->PopupMenu = &pop_ProcessManage;
  BuildBottomRow(processes, L"Show All Progresses(Including system progresses)", L"ck_ShwAllProgress",
                 L"btn_RefreshProcess", L"btn_ExportProcess", ck_ShwAllProgress, btn_RefreshProcess, btn_ExportProcess,
                 ShowAllProcesses);
}

// Fills the four menus and keeps the addresses of the six action items, which the selection
// methods enable and the buttons click. The addresses rely on the menu not moving its items as
// more are added.
void Tfrm_ServiceManager::BuildMenus() {
  pop_MainMenu.Items().Add(L"&Close", [this](TMenuItem&) { Close(); });
  pop_MainMenu.Items().Add(L"-");
  pop_MainMenu.Items().Add(L"Minimize", [this](TMenuItem&) { ::ShowWindow(Handle(), SW_MINIMIZE); });

  tmi_EnableDevice = &pop_DeviceManage.Items().Add(L"Enable Device", [this](TMenuItem&) { tmi_EnableDeviceClick(); });
  tmi_DeleteDevice = &pop_DeviceManage.Items().Add(L"Delete Device", [this](TMenuItem&) { tmi_DeleteDeviceClick(); });
  pop_DeviceManage.Items().Add(L"-");
  pop_DeviceManage.Items().Add(L"Refresh Devices", [this](TMenuItem&) { RefreshDevices(); });
  pop_DeviceManage.Items().Add(L"-");
  pop_DeviceManage.Items().Add(L"Device Info in google", [this](TMenuItem&) { InfoInGoogleClick(0); });

  tmi_EnableServ = &pop_ServiceManage.Items().Add(L"Enable Service", [this](TMenuItem&) { tmi_EnableServClick(); });
  tmi_DeleteServ = &pop_ServiceManage.Items().Add(L"Delete Service", [this](TMenuItem&) { tmi_DeleteServClick(); });
  pop_ServiceManage.Items().Add(L"-");
  pop_ServiceManage.Items().Add(L"Refresh Services", [this](TMenuItem&) { RefreshServices(); });
  pop_ServiceManage.Items().Add(L"-");
  pop_ServiceManage.Items().Add(L"Service Info in google", [this](TMenuItem&) { InfoInGoogleClick(1); });

  tmi_CloseProc = &pop_ProcessManage.Items().Add(L"Close Process", [this](TMenuItem&) { tmi_CloseProcClick(); });
  tmi_FoceCloseProc =
      &pop_ProcessManage.Items().Add(L"Force Close Process", [this](TMenuItem&) { tmi_FoceCloseProcClick(); });
  pop_ProcessManage.Items().Add(L"-");
  pop_ProcessManage.Items().Add(L"Refresh Processes", [this](TMenuItem&) { RefreshProcesses(); });
  pop_ProcessManage.Items().Add(L"-");
  pop_ProcessManage.Items().Add(L"Process Info in google", [this](TMenuItem&) { InfoInGoogleClick(2); });

  // Nothing is selected yet: no action is offered.
  for (TMenuItem* item :
       {tmi_EnableDevice, tmi_DeleteDevice, tmi_EnableServ, tmi_DeleteServ, tmi_CloseProc, tmi_FoceCloseProc})
    item->Enabled = false;
  for (TPopupMenu* menu : {&pop_MainMenu, &pop_DeviceManage, &pop_ServiceManage, &pop_ProcessManage}) {
    menu->OwnerDraw = true;
    SkinMenuItems(menu->Items());
  }
}

// The background (each row in the colour of the picture's first pixel of
// that row) and the service list's background (the picture faded towards
// white, as wide as the list, each row from its third column on in the
// colour of its first), once, when the window is first shown.
void Tfrm_ServiceManager::ComposePictures() {
  // The mark is set before the loading, so a picture that is missing is not looked for again at
  // the next showing.
  if (composed_) return;
  composed_ = true;
  if (auto picture = LoadLinkedPng(kBackgroundPicture)) {
    TBitmap source;
    picture->AssignTo(source);
    background_.SetSize(kWidth, kHeight);
    TCanvas& c = background_.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(RECT{0, 0, kWidth, kHeight});
    c.Draw(0, 0, source);
    // The loop stops at the shorter of window and picture. A picture 400 rows high colours rows 0
    // to 399 and leaves the rest white, and a higher one is cut at the window's height. The colour
    // is read from the source, not from the bitmap being drawn over.
    for (int y = 0; y < std::min(kHeight, source.Height()); ++y) {
      c.Pen().SetColor(source.Canvas().Pixel(0, y));
      c.MoveTo(1, y);
      c.LineTo(kWidth, y);
    }
    imb_Bk->Invalidate();
  }
  if (auto picture = LoadLinkedPng(kServiceTreePicture)) {
    TBitmap source;
    picture->AssignTo(source);
    TBitmap faded(source.Width(), source.Height());
    faded.Canvas().Draw(0, 0, source);
    FadeBitmap(faded, kServiceTreeFade);
    // The bitmap is at least as wide as the picture, so a list narrower than the picture does not
    // cut it, and a wider list is filled by the line drawn in each row.
    const int width = std::max(tls_ServiceLst->Width(), faded.Width());
    serviceBackground_.SetSize(width, faded.Height());
    TCanvas& c = serviceBackground_.Canvas();
    c.Draw(0, 0, faded);
    for (int y = 0; y < faded.Height(); ++y) {
      c.Pen().SetColor(faded.Canvas().Pixel(0, y));
      c.MoveTo(2, y);
      c.LineTo(width, y);
    }
    tls_ServiceLst->Background().Bitmap().Assign(serviceBackground_);
    tls_ServiceLst->SetPaintOptions(tls_ServiceLst->PaintOptions | toShowBackground | toStaticBackground);
    tls_ServiceLst->Invalidate();
  }
}

void Tfrm_ServiceManager::PaintBackground(TCanvas& canvas) {
  // Without a composed background, two plain areas are painted in its place: the header band and
  // the white body below it. The frame is drawn afterwards in both cases, so the areas cannot
  // cover it.
  if (!background_.Empty()) {
    canvas.Draw(0, 0, background_);
  } else {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(kHeaderBand);
    canvas.FillRect(RECT{1, 1, kWidth - 1, kHeaderHeight});
    canvas.Brush().SetColor(clWhite);
    canvas.FillRect(RECT{1, kHeaderHeight, kWidth - 1, kHeight - 2});
  }
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  // The outer line is two pixels wide and the inner one lies one pixel further in. Their corner
  // size of 13 is that of the window region set in the constructor; with different values the
  // corners would cut through the frame.
  canvas.Pen().SetWidth(2);
  canvas.Pen().SetColor(kFrameOuter);
  canvas.RoundRect(0, 0, kWidth - 1, kHeight - 2, 13, 13);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetColor(kFrameInner);
  canvas.RoundRect(1, 1, kWidth - 2, kHeight - 3, 13, 13);
}

// A notebook without a current page gives a negative index, which counts as page 0 here, so the
// callers' switches need no case for it.
int Tfrm_ServiceManager::ActivePage() const { return std::max(0, Notebook1->PageIndex()); }

// An index outside 0 to 2 is ignored before it reaches the array. Changing the notebook's page
// then triggers the refresh through OnPageChanged.
void Tfrm_ServiceManager::ShowPage(int page) {
  TGlowButton* buttons[] = {btn_Drive, btn_Services, btn_Process};
  if (page < 0 || page > 2) return;
  buttons[page]->SetDown(true);
  Notebook1->SetPageIndex(page);
}

// Touches a button only when its state really changes. The process page comes through here at each
// timer refresh, and setting the same state again could disturb a button the user is holding down.
void Tfrm_ServiceManager::SetActions(bool first, bool second) {
  if (btn_Close->Enabled() != first) btn_Close->SetEnabled(first);
  if (btn_Delete->Enabled() != second) btn_Delete->SetEnabled(second);
}

void Tfrm_ServiceManager::Notebook1PageChanged() {
  // Both actions go off before the list is read, so nothing can be started against the previous
  // page's selection. The refresh turns them on again if its selection allows it.
  SetActions(false, false);
  switch (ActivePage()) {
    case 0:
      RefreshDevices();
      // The caption is set after the refresh, because the refresh ends in DeviceSelected, which
      // may have put a caption of its own on this button.
      btn_Close->SetCaption(L"Disable Device");
      btn_Delete->SetCaption(L"Uninstall Device");
      break;
    case 1:
      RefreshServices();
      btn_Close->SetCaption(L"Stop Service");
      btn_Delete->SetCaption(L"Uninstall Service");
      break;
    default:
      RefreshProcesses();
      btn_Close->SetCaption(L"Close Process");
      btn_Delete->SetCaption(L"Force Kill Process");
      break;
  }
}

// Gives null when nothing is selected. The methods that turn a node into a record accept that and
// return null in turn.
PTreeNode Tfrm_ServiceManager::SelectedNode(TStringTreeList& tree) const { return tree.GetFirstSelectedNode(); }

// ---- Devices

const tAG_DeviceData* Tfrm_ServiceManager::DeviceOf(PTreeNode node) const {
  // Null comes back for no node, for a node without data and for a group row, so callers need a
  // single test to know that a device is chosen.
  if (!node) return nullptr;
  const auto* n = tls_DeviceLst->GetNodeDataAs<DeviceNode>(node);
  return n ? n->device : nullptr;
}

void Tfrm_ServiceManager::RefreshDevices() {
  // A new set replaces the old one: the tree lets go of the old records
  // and images before they go.
  filling_ = true;
  // The guard is needed around the clearing too, as losing the selected row may raise OnChange.
  tls_DeviceLst->Clear();
  filling_ = false;
  img_DevLst = TImageList::Borrowed(nullptr);
  deviceImage_ = -1;
  auto fresh = std::make_unique<TDeviceList>();
  // The device interface is made once and kept. Later refreshes open a new set on the same object.
  if (!deviceApi_) deviceApi_ = makeDevices_();
  std::wstring error;
  devicesFailed_ = !deviceApi_->OpenSet(error);
  if (!devicesFailed_) {
    // A device source other than SetupApiDevices offers no class pictures here, so img_DevLst
    // stays without a handle and the drawn picture below is used.
    auto* setupApi = dynamic_cast<SetupApiDevices*>(deviceApi_.get());
    if (setupApi && setupApi->ClassImageList()) img_DevLst = TImageList::Borrowed(setupApi->ClassImageList());
    EnumDeviceList(*deviceApi_, *fresh);
    // A device whose class has no picture (any device, where the system
    // has no class pictures at all) shows a drawn one, never a blank.
    if (std::any_of(fresh->begin(), fresh->end(), [](const tAG_DeviceData& d) { return d.ClassImageIndex < 0; })) {
      if (!img_DevLst.Handle()) img_DevLst = TImageList(16, 16);
      // The count before adding is the new picture's index: 40 pictures, numbered 0 to 39, give
      // 40. A list just made gives 0.
      deviceImage_ = img_DevLst.Count();
      AddDeviceImage(img_DevLst);
    }
  }
  // The previous records are freed here, which is possible because the tree was cleared at the
  // start. After a failed OpenSet the new list is empty.
  devices_ = std::move(fresh);
  FillDeviceTree();
  tls_DeviceLst->SetOffsetXY(0, 0);
  DeviceSelected();
}

void Tfrm_ServiceManager::FillDeviceTree() {
  TStringTreeList& tree = *tls_DeviceLst;
  // The offset is taken before the tree is cleared, as an empty tree has no scroll position to
  // give back. It is set again once the rows exist.
  const POINT offset = tree.GetScrollOffset();
  filling_ = true;
  tree.BeginUpdate();
  tree.Clear();
  // A group is made when its first device turns up, so a kind without devices has no empty
  // heading. The groups therefore stand in the order in which their kinds first appear in
  // devices_.
  PTreeNode groups[2] = {nullptr, nullptr};  // [hidden, normal]
  for (const tAG_DeviceData& d : *devices_) {
    const int kind = d.Hidden ? 0 : 1;
    PTreeNode& group = groups[kind];
    if (!group) {
      group = tree.AddChildNode(nullptr);
      *tree.GetNodeDataAs<DeviceNode>(group) = DeviceNode{kind, nullptr};
    }
    PTreeNode node = tree.AddChildNode(group);
    *tree.GetNodeDataAs<DeviceNode>(node) = DeviceNode{-1, &d};
    // Only hidden devices are subject to the filter. A filtered row is still added, just not
    // visible, so the tree holds a node for each record.
    if (d.Hidden && !IsDeviceShown(d, ShowAllDrivers)) tree.SetNodeVisible(node, false);
  }
  PTreeNode first = tree.GetFirstChild(nullptr);
  if (first) {
    // The expanding goes by position: the first group is closed and the second, if there is one,
    // is opened.
    tree.SetNodeExpanded(first, false);
    if (PTreeNode second = tree.GetNextSibling(first)) tree.SetNodeExpanded(second, true);
  }
  tree.SetScrollOffset(offset);
  // The update ends while filling_ is still set, so events raised by the closing sort do not reach
  // DeviceSelected.
  tree.EndUpdate();
  filling_ = false;
}

void Tfrm_ServiceManager::DeviceSelected() {
  const tAG_DeviceData* d = deviceApi_ ? DeviceOf(SelectedNode(*tls_DeviceLst)) : nullptr;
  TActionRule rule;
  rule.FirstCaption = L" - ";
  // An index of -1 tells the rule that no device is chosen, which covers both an empty selection
  // and a group row. Before the device interface exists, the default rule with its placeholder
  // caption applies.
  if (deviceApi_) rule = DeviceActionRule(*deviceApi_, d ? d->DeviceIndex : -1);
  // The tag carries the direction of the action to tmi_EnableDeviceClick: 0 means enable, another
  // value means disable.
  tmi_EnableDevice->Tag = rule.FirstTag;
  tmi_EnableDevice->Caption = rule.FirstCaption;
  tmi_EnableDevice->Enabled = rule.FirstEnabled;
  tmi_DeleteDevice->Enabled = rule.SecondEnabled;
  // An empty caption means that the rule has no wish, and the button keeps the text it has.
  if (!rule.FirstButtonCaption.empty()) btn_Close->SetCaption(rule.FirstButtonCaption);
  SetActions(rule.FirstEnabled, rule.SecondEnabled);
}

void Tfrm_ServiceManager::tmi_EnableDeviceClick() {
  if (!tmi_EnableDevice->Enabled || !deviceApi_) return;
  const tAG_DeviceData* d = DeviceOf(SelectedNode(*tls_DeviceLst));
  if (!d) return;
  // The number is copied out, so nothing after the box depends on the record still being there.
  const int index = d->DeviceIndex;
  auto fresh = std::make_unique<TDeviceList>();
  bool changed = false;
  if (tmi_EnableDevice->Tag == 0) {
    if (Ask(tls_DeviceLst->Handle(), L"Sure you want to enable this device?", L"Start Device", MB_OKCANCEL) != IDOK)
      return;
    changed = EnableDevice(*deviceApi_, index, *fresh);
  } else {
    if (Ask(tls_DeviceLst->Handle(),
            L"Caution: Start to disable this device? It's too risky to stop a device, \r\nand it may cause to fail to "
            L"access network or fail to use the USB,\r\nsound devices or other critical devices etc.\r\n\r\nSure you "
            L"want to continue?",
            L"Disable Device", MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
      return;
    changed = DisableDevice(*deviceApi_, index, *fresh);
  }
  // On a failure the new list is dropped, and the tree and its records stay as they were.
  if (!changed) return;
  // After the swap the tree still points into the old list, now held by fresh. It must stay alive
  // until FillDeviceTree has cleared those nodes.
  devices_.swap(fresh);
  FillDeviceTree();
  // The old records go only now that the tree shows the new ones.
  fresh.reset();
  DeviceSelected();
}

void Tfrm_ServiceManager::tmi_DeleteDeviceClick() {
  if (!tmi_DeleteDevice->Enabled || !deviceApi_) return;
  const tAG_DeviceData* d = DeviceOf(SelectedNode(*tls_DeviceLst));
  if (!d) return;
  const int index = d->DeviceIndex;
  if (Ask(tls_DeviceLst->Handle(),
          L"Start to remove this Device? This may uninstall all related devices\r\nand unload all drivers of it, and "
          L"the operation is high risky.\r\n\r\nSure you really want to continue?",
          L"Confirm Device Removal", MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
    return;
  // The list EjectDevice fills is not shown: the tree shows the device
  // until the next refresh, whose new set replaces this one.
  TDeviceList ejected;
  // Filled by EjectDevice when it fails. The box then serves as a plain notice, and its answer is
  // not used.
  TEjectError error;
  if (!EjectDevice(*deviceApi_, index, ejected, error)) Ask(tls_DeviceLst->Handle(), error.Text, error.Caption, MB_OK);
}

// ---- Services

const tAG_ServData* Tfrm_ServiceManager::ServiceOf(PTreeNode node) const {
  if (!node) return nullptr;
  // The node's data is itself a pointer, so this gives the address of that pointer. It is tested
  // before it is followed.
  auto* const* slot = tls_ServiceLst->GetNodeDataAs<const tAG_ServData*>(node);
  return slot ? *slot : nullptr;
}

void Tfrm_ServiceManager::RefreshServices() {
  auto fresh = std::make_unique<TServList>();
  GetServiceList(*fresh);
  // Unlike RefreshDevices, this does not clear the tree beforehand. The swap keeps the old records
  // in fresh, so the nodes stay valid until FillServiceTree clears them.
  services_.swap(fresh);
  FillServiceTree();
  // The old records go once the tree shows the new ones.
  fresh.reset();
  ServiceSelected();
}

void Tfrm_ServiceManager::FillServiceTree() {
  TStringTreeList& tree = *tls_ServiceLst;
  filling_ = true;
  tree.BeginUpdate();
  const POINT offset = tree.GetScrollOffset();
  tree.Clear();
  for (const tAG_ServData& s : *services_) {
    PTreeNode node = tree.AddChildNode(nullptr);
    *tree.GetNodeDataAs<const tAG_ServData*>(node) = &s;
    // Filtered services stay in the tree as invisible rows, so the filter changes what is seen and
    // not which records have a node.
    if (!IsServiceShown(s, ShowAllServices)) tree.SetNodeVisible(node, false);
  }
  tree.SetScrollOffset(offset);
  tree.EndUpdate();
  filling_ = false;
}

void Tfrm_ServiceManager::ServiceSelected() {
  // The rule accepts null for no selection. Unlike a device's, the direction is not kept in a tag:
  // tmi_EnableServClick looks at the record's state again.
  const TActionRule rule = ServiceActionRule(ServiceOf(SelectedNode(*tls_ServiceLst)));
  tmi_EnableServ->Caption = rule.FirstCaption;
  tmi_EnableServ->Enabled = rule.FirstEnabled;
  tmi_DeleteServ->Enabled = rule.SecondEnabled;
  if (!rule.FirstButtonCaption.empty()) btn_Close->SetCaption(rule.FirstButtonCaption);
  SetActions(rule.FirstEnabled, rule.SecondEnabled);
}

void Tfrm_ServiceManager::tmi_EnableServClick() {
  if (!tmi_EnableServ->Enabled) return;
  const tAG_ServData* s = ServiceOf(SelectedNode(*tls_ServiceLst));
  if (!s) return;
  // A copy: the list is made anew while the stop waits.
  const std::wstring name = s->ServiceName;
  HWND owner = tls_ServiceLst->Handle();
  // Only a service listed as stopped is started. One that is running, paused or between states
  // takes the stopping branch. The state is the one read when the list was made.
  if (s->CurrentState == kServiceStopped) {
    if (Ask(owner, L"Sure you want to enable this Service?", L"Start Service", MB_OKCANCEL) != IDOK) return;
    if (!StartServiceByName(name))
      Ask(owner, L"Failed to start service, please retry later.", L"Error Start Service", MB_OK | MB_ICONERROR);
  } else {
    if (Ask(owner,
            L"Sure you want to disable this Service? It's recommended that you\r\nsave all your work carried out by "
            L"this service before disabling it.\r\n\r\nThis may close all services depend on it. ",
            L" Stop Service", MB_OKCANCEL) != IDOK)
      return;
    // Its item is disabled for a service of a protected name; the door
    // also refuses the drivers and services the system needs.
    fw::ThreadJob job;
    const guard::TDoorResult stopped = guard::GuardedStopService(name, job);
    // Three outcomes are told apart: a refusal shows the door's reason, success says nothing, and
    // the remaining case shows the general error.
    if (stopped.Refused())
      Ask(owner, L"The service " + name + L" is not stopped: " + stopped.Why + L".", L"Error Stop Service",
          MB_OK | MB_ICONERROR);
    else if (!stopped.Done())
      Ask(owner, L"Failed to stop service, some errors occurred during stopping it,\r\nplease retry later.",
          L"Error Stop Service", MB_OK | MB_ICONERROR);
  }
  // The list is read again after a failure as well, since the service's state may have moved in
  // the meantime. A cancelled question has returned before this.
  RefreshServices();
}

void Tfrm_ServiceManager::tmi_DeleteServClick() {
  if (!tmi_DeleteServ->Enabled) return;
  const tAG_ServData* s = ServiceOf(SelectedNode(*tls_ServiceLst));
  if (!s) return;
  // The name is copied before the question opens, so neither the deletion nor its error text needs
  // the record afterwards.
  const std::wstring name = s->ServiceName;
  if (Ask(tls_ServiceLst->Handle(),
          L"Caution: Start to delete this service? This may cause to loss\r\ndata you're working with and system "
          L"instability.\r\n\r\nSure you want to continue?",
          L"Confirm Service Delete", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  // A failing delete is silent; what the door refuses is said.
  const guard::TDoorResult deleted = guard::GuardedDeleteService(name);
  if (deleted.Refused())
    Ask(tls_ServiceLst->Handle(), L"The service " + name + L" is not deleted: " + deleted.Why + L".",
        L"Error Delete Service", MB_OK | MB_ICONERROR);
  RefreshServices();
}

// ---- Processes

const TProcessInfo* Tfrm_ServiceManager::ProcessOf(PTreeNode node) const {
  if (!node) return nullptr;
  auto* const* slot = tls_ProcessLst->GetNodeDataAs<TProcessInfo*>(node);
  return slot ? *slot : nullptr;
}

bool Tfrm_ServiceManager::ProcessShown(const TProcessInfo& p) {
  // With the show-all flag set the maker is not looked up at all. RefreshProcesses drops what
  // processMakers_ remembers about processes that have gone.
  return ShowAllProcesses || !processMakers_.MadeBySystemMaker(p);
}

int Tfrm_ServiceManager::ProcessIcon(TProcessInfo& p) {
  if (IsSystemProcessId(p.ProcessId)) {
    // System process ids share the icon of rundll32.exe, looked up once for the window. The value
    // -2 marks it as not looked up yet.
    if (rundllIcon_ == -2) rundllIcon_ = GetFileIconIndex(SystemFolder() + L"\\rundll32.exe");
    return rundllIcon_;
  }
  // The file is looked for once per record and the result kept in it, because this runs from the
  // tree's image callback, which painting calls again and again.
  if (p.IconIndex == kIconNotLookedUp) {
    std::wstring path = p.ImagePath;
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    const auto isFile = [](const std::wstring& f) {
      const DWORD a = ::GetFileAttributesW(f.c_str());
      return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    };
    // ImagePath may name the file or just its folder. With "C:\Tools\" and "a.exe", the trailing
    // backslash goes, "C:\Tools" turns out to be a folder, and "C:\Tools\a.exe" is tried. If that
    // is no file either, the system folder's "a.exe" is taken without a further test.
    if (!isFile(path)) {
      path += L"\\" + p.ImageName;
      if (!isFile(path)) path = SystemFolder() + L"\\" + p.ImageName;
    }
    const int icon = GetFileIconIndex(path);
    // Should the lookup return the very value that means not looked up, kIconNone is stored
    // instead. Otherwise the search would start again at each paint.
    p.IconIndex = icon == kIconNotLookedUp ? kIconNone : icon;
  }
  // A process for which no icon was found shows the image at index 0.
  return p.IconIndex == kIconNone ? 0 : p.IconIndex;
}

void Tfrm_ServiceManager::RefreshProcesses() {
  fw::ThreadJob job;
  TStringTreeList& tree = *tls_ProcessLst;
  // Taken before the tree is emptied and passed on to FillProcessTree, which could no longer read
  // it by then. This keeps the list from jumping back to the top at each timer refresh.
  const POINT offset = tree.GetScrollOffset();
  filling_ = true;
  tree.BeginUpdate();
  // The records of processes gone are freed by the refresh: the tree lets
  // go of them first.
  tree.Clear();
  RefreshProcessList(processes_, job);
  // Comes after the refresh, because it compares against the new list to find out which processes
  // are gone.
  processMakers_.ForgetGone(processes_);
  FillProcessTree(offset);
  tree.EndUpdate();
  filling_ = false;
  // The list is flat, so walking the root nodes is enough. Hidden rows are left out: 80 processes
  // of which 50 are filtered give "Image Name  (30)".
  uint32_t visible = 0;
  for (PTreeNode n = tls_ProcessLst->GetFirstChild(nullptr); n; n = tls_ProcessLst->GetNextSibling(n))
    visible += tls_ProcessLst->IsNodeVisible(n) ? 1 : 0;
  tls_ProcessLst->Header().Columns()[0]->SetText(L"Image Name  (" + std::to_wstring(visible) + L")");
  // The process chosen again is the chosen one: the items and buttons
  // follow it, as they follow a click.
  ProcessSelected();
  ++processRefreshes_;
}

void Tfrm_ServiceManager::FillProcessTree(POINT offset) {
  TStringTreeList& tree = *tls_ProcessLst;
  tree.Clear();
  // Stays null when the process last chosen has ended, and then no row is selected. A negative
  // RememberedProcessId means that none was chosen yet, and a remembered creation time of 0 lets
  // the id alone decide.
  PTreeNode remembered = nullptr;
  for (size_t i = 0; i < processes_.Count(); ++i) {
    TProcessInfo& p = processes_[i];
    PTreeNode node = tree.AddChildNode(nullptr);
    *tree.GetNodeDataAs<TProcessInfo*>(node) = &p;
    if (!ProcessShown(p)) tree.SetNodeVisible(node, false);
    // The process last chosen, not another that took its id since.
    if (RememberedProcessId >= 0 && p.ProcessId == static_cast<uint32_t>(RememberedProcessId) &&
        (rememberedCreateTime_ == 0 || p.CreateTime == rememberedCreateTime_))
      remembered = node;
  }
  if (remembered) {
    // Selecting the row here happens while filling_ is set, so OnChange stays quiet.
    // RefreshProcesses calls ProcessSelected when the tree is complete.
    tree.SetNodeSelected(remembered, true);
    tree.SetFocusedNode(remembered);
  }
  tree.SetScrollOffset(offset);
}

void Tfrm_ServiceManager::ProcessSelected() {
  const TProcessInfo* p = ProcessOf(SelectedNode(*tls_ProcessLst));
  // With no row selected, the remembered process is kept, so the next refresh selects it again if
  // it is still running.
  if (p) {
    RememberedProcessId = static_cast<int32_t>(p->ProcessId);
    rememberedCreateTime_ = p->CreateTime;
  }
  // The chosen process alone is asked: the door reads a process's services
  // and marks, too dear for every row at every refresh.
  std::wstring refusal;
  // Asks through the replaceable function where one is set, and the door directly otherwise. An
  // empty text means no objection, and the rule turns the text into the two enabled states.
  if (p) refusal = EndRefusal ? EndRefusal(p->ProcessId) : guard::ProcessEndRefusal(p->ProcessId);
  const TActionRule rule = ProcessActionRule(p, refusal);
  tmi_CloseProc->Enabled = rule.FirstEnabled;
  tmi_FoceCloseProc->Enabled = rule.SecondEnabled;
  SetActions(rule.FirstEnabled, rule.SecondEnabled);
}

namespace {

// The error box's text for a process the door refuses to end: its reason
// where the system's would stand.
std::wstring EndRefusedText(const std::wstring& subject, const std::wstring& why) {
  // The reason is expected without a closing full stop, as one is added here. Subject "X" and
  // reason "it is needed" end as "X: it is needed."
  return L"The operation could not be completed.\r\n\r\n" + subject + L": " + why + L".";
}

}  // namespace

void Tfrm_ServiceManager::tmi_CloseProcClick() {
  if (!tmi_CloseProc->Enabled) return;
  // The question comes before the record is looked up. The timer may renew the list while the box
  // is open, and a pointer fetched earlier could then refer to a freed record.
  if (Ask(Handle(), kTerminateWarning, L"Tarnwell Uninstaller", MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
  const TProcessInfo* p = ProcessOf(SelectedNode(*tls_ProcessLst));
  if (!p) return;
  // A process that cannot be opened, or whose id another process has taken
  // since the list was made, is left alone without a word; one the door
  // refuses (it may have become so since it was chosen) is named with the
  // door's reason.
  const guard::TDoorResult result = guard::GuardedEndProcess(p->ProcessId, 0, p->CreateTime);
  // Only a refusal and a failed attempt open a box. The row goes away with the next timer refresh,
  // so no refresh is started here.
  if (result.Refused())
    Ask(Handle(), EndRefusedText(result.Subject, result.Why), L"Error Terminate Process", MB_OK | MB_ICONERROR);
  else if (result.Outcome == guard::TDoorOutcome::Failed)
    Ask(Handle(), L"The operation could not be completed.\r\n\r\nAccess is denied.", L"Error Terminate Process",
        MB_OK | MB_ICONERROR);
}

void Tfrm_ServiceManager::tmi_FoceCloseProcClick() {
  if (!tmi_FoceCloseProc->Enabled) return;
  if (Ask(Handle(), std::wstring(kTerminateWarning) + L"\r\n\r\nThis will forcibly kill the process from kernel mode.",
          L"Tarnwell Uninstaller", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  // Fetched after the question for the same reason as in tmi_CloseProcClick: the records may have
  // been replaced while the box was open.
  const TProcessInfo* p = ProcessOf(SelectedNode(*tls_ProcessLst));
  if (!p) return;
  // Copies: the list is made anew while a box is open.
  const DWORD pid = p->ProcessId;
  // The library takes an id alone: the id is checked to be the listed
  // process's just before.
  if (p->CreateTime != 0 && !IsSameProcess(pid, p->CreateTime)) return;
  // The library ends through the door too, but answers only done or not:
  // the door is asked here before it, and again after it failed (the
  // process may have changed between), so that a refusal says the door's
  // reason rather than a failure of the library.
  const auto refused = [&] {
    guard::TProcessFacts facts;
    // The call also fills facts, from which the error text takes the name of the process. An empty
    // reason means that the process may be ended.
    const std::wstring why = guard::ProcessEndRefusal(pid, &facts);
    if (!why.empty())
      Ask(Handle(), EndRefusedText(guard::ProcessSubject(facts), why), L"Error Forcibly Kill Process",
          MB_OK | MB_ICONERROR);
    return !why.empty();
  };
  // The chain stops at the first part that settles the matter: a refusal already told to the user,
  // a successful end, or a refusal found after a failed end. The general error below is reached
  // only if the door raised no objection twice and the call still failed.
  if (refused() || HexfellProcess(pid) || refused()) return;
  Ask(Handle(), L"The operation could not be completed.\r\n\r\nCould not load driver model.",
      L"Error Forcibly Kill Process", MB_OK | MB_ICONERROR);
}

// ---- Web search

void Tfrm_ServiceManager::InfoInGoogleClick(int page) {
  // Stays empty when nothing is selected or, on the device page, when a group row is chosen. The
  // search is then skipped.
  std::wstring term;
  if (page == 0) {
    if (const tAG_DeviceData* d = DeviceOf(SelectedNode(*tls_DeviceLst))) term = d->Name;
  } else if (page == 1) {
    // The search uses the display name, while starting, stopping and deleting a service go by
    // ServiceName.
    if (const tAG_ServData* s = ServiceOf(SelectedNode(*tls_ServiceLst))) term = s->DisplayName;
  } else if (const TProcessInfo* p = ProcessOf(SelectedNode(*tls_ProcessLst))) {
    term = p->ImageName;
  }
  if (term.empty() || !OpenAddress) return;
  OpenAddress(WebSearchAddress(term));
}

}  // namespace tools
