/*
 * Shows a borderless modal picker and hands back the image path of the chosen process or service
 * through the caller's string. Timer1Timer rebuilds the process list each second, while the
 * service list is filled whenever its page is opened. Rows hold bare pointers to records owned by
 * processes_ and services_, so a list must be cleared before its records are refreshed or
 * replaced. During a refill filling_ silences the lists' change events; ListChanged then sets the
 * Ok button and remembers the focused process for the next refresh or the next picker.
 */
#include "uninstall/forms/get_program_open_frm.h"

#include <windows.h>
#include <algorithm>

#include "framework/control_builder.h"
#include "framework/ui_job.h"
#include "shell/system/manager_rules.h"
#include "shell/system/win32/service_list.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "ui/skinned_page_control.h"
#include "uninstall/complete/picker_rules.h"
#include "uninstall/forms/dialog_dress.h"
#include "uninstall/forms/path_tree.h"
#include "uninstall/win32/running_programs.h"
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

namespace {

const wchar_t kCaption[] = L"Select an item running...";
constexpr int kWidth = 560;
constexpr int kHeight = 400;
constexpr TColor kFrameOuter = 8421504;
constexpr TColor kFrameInner = 12632256;

// The process chosen last, kept from one use of the picker to the next.
int64_t LastProcessId = -1;
// Zero means that the time is not known, and the id alone then decides. Otherwise both must match,
// because Windows can give the id of an ended process to a new one.
int64_t LastProcessCreateTime = 0;

}  // namespace

// result_ refers to the caller's string, which must outlive the form. Only btn_SelectClick writes
// to it, so cancelling leaves the string as it was.
Tfrm_GetProgramOpen::Tfrm_GetProgramOpen(std::wstring& result, const TServiceStateImages& stateImages)
    : SystemImages(TImageList::System(TImageList::SystemSize::Small)), img_ServLst(16, 16), result_(result) {
  SetBorderStyle(TFormBorderStyle::bsNone);
  TDialogDress dress{kCaption, kWidth, kHeight};
  dress.color = clWhite;
  TWinControl& client = DressDialog(*this, dress);
  // The callback is optional. The service list asks for image 1 for a running service and image 0
  // for any other, so the callback has to add them in that order.
  if (stateImages) stateImages(img_ServLst);

  // Without a border there is no title bar to drag by. Each control receives its own mouse
  // presses, so the handler is attached to every surface that should move the window.
  auto dragOnPress = [this](TControl& control) {
    control.OnMouseDown = [this](TControl&, TMouseEvent& e) {
      if (e.button == TMouseButton::mbLeft) DragWindow();
    };
  };
  imb_Bk = fw::Make<TPaintBox>({.parent = &client, .width = kWidth, .height = kHeight}, {.name = L"imb_Bk"});
  imb_Bk->OnPaint = [](TPaintBox&, TCanvas& canvas) {
    canvas.Brush().SetColor(kDialogFace);
    canvas.FillRect(RECT{0, 0, kWidth, kHeight});
    // With a clear brush, Rectangle draws the outline only; a solid one would paint over the face
    // just filled. The inner frame lies one pixel further in, from 1,1 to 559,399.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Pen().SetColor(kFrameOuter);
    canvas.Rectangle(0, 0, kWidth, kHeight);
    canvas.Pen().SetColor(kFrameInner);
    canvas.Rectangle(1, 1, kWidth - 1, kHeight - 1);
  };
  dragOnPress(*imb_Bk);

  Label2 = fw::Make<TLabel>({.parent = &client,
                             .left = 14,
                             .top = 12,
                             .width = 420,
                             .height = 18,
                             .caption = L"Select program from process or service list"},
                            {.name = L"Label2", .font = {.style = fsBold}, .label = {.transparent = true}});
  dragOnPress(*Label2);

  btn_Close = fw::Make<TGlowButton>(
      {.parent = &client, .left = kWidth - 30, .top = 8, .width = 20, .height = 20, .caption = L"x"},
      {.onClick = [this](TControl&) { ModalResult = mrCancel; }});

  pgctrl_SelOpenItem = fw::Make<TSkinnedPageControl>(
      {.parent = &client, .left = 12, .top = 38, .width = kWidth - 24, .height = kHeight - 94},
      {.name = L"pgctrl_SelOpenItem"});
  TPanel& processPage = pgctrl_SelOpenItem->AddPage(L"Select a process");
  TPanel& servicePage = pgctrl_SelOpenItem->AddPage(L"Select a service");
  dragOnPress(processPage);
  dragOnPress(servicePage);
  pgctrl_SelOpenItem->OnChange = [this](TSkinnedPageControl&) { pgctrl_SelOpenItemChange(); };
  BuildLists();

  // With a form of 560 by 400, Ok spans 336 to 436 and Cancel 444 to 544, 8 apart. Their top is
  // 354, 10 below the page control, which ends at 344. Ok starts disabled until ListChanged finds
  // a focused row.
  const TControlArgs button{.parent = &client, .width = 100, .height = 30};
  btn_Select = fw::Make<TGlowButton>(fw::At(button, kWidth - 224, kHeight - 46, L"Ok"),
                                     {.enabled = false, .onClick = [this](TControl&) { btn_SelectClick(); }});
  btn_Back_0 = fw::Make<TGlowButton>(fw::At(button, kWidth - 116, kHeight - 46, L"Cancel"),
                                     {.onClick = [this](TControl&) { ModalResult = mrCancel; }});

  InitSpecialFolders();
  // Opening the picker hides the system's own programs again, in the
  // manager too.
  ShowAllProcesses = false;
  Timer1.SetInterval(1000);
  Timer1.SetOnTimer([this](TTimer&) { Timer1Timer(); });
  Timer1.SetEnabled(true);
  // Fills the list at once instead of after the first second. It needs the lists from BuildLists
  // and reads ShowAllProcesses, so it comes after both.
  Timer1Timer();
}

Tfrm_GetProgramOpen::~Tfrm_GetProgramOpen() {
  // Stopped first, since a tick after the lists are cleared would put record pointers back into
  // them.
  Timer1.SetEnabled(false);
  // The lists let go of the records before they are freed.
  tls_GetProcessLst->Clear();
  tls_GetServiceLst->Clear();
}

// Passes the press on to Windows, which then moves the window itself. The capture is released
// first, or the pressed control would go on receiving the mouse messages.
void Tfrm_GetProgramOpen::DragWindow() {
  ::ReleaseCapture();
  ::SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
}

void Tfrm_GetProgramOpen::BuildLists() {
  // Sets up what both lists share. The columns, the texts and the icons differ and are added after
  // each call.
  auto makeList = [this](TPanel& page, std::initializer_list<TTreeListControl::TColumnSpec> columns) {
    TStringTreeList* list = TStringTreeList::Create(
        fw::ArgsOf<TTreeListCreateArgs>({.owner = &Client(), .parent = &page, .align = TAlign::alClient}));
    list->SetColor(clWhite);
    // A name or path its column cuts shows whole in a tip.
    list->ShowHint = true;
    list->HintMode = treeview::hmTooltip;
    list->SetDefaultText(L"");
    // Each node has room for one pointer to a record that the form owns; clearing a list frees no
    // records.
    list->SetNodeDataSize(static_cast<int>(sizeof(void*)));
    list->SetPaintOptions(list->PaintOptions & ~(toShowButtons | toShowRoot | toShowTreeLines | toThemeAware));
    list->SelectionOptions |= toFullRowSelect;
    list->ShowColumns(columns);
    list->OnPaintText = [](TCustomStringTreeList& t, TPaintTextEvent& e) {
      // White is used only for a selected row while the list has the focus; in an unfocused list
      // the selected row stays black.
      e.canvas.Font().SetColor(t.IsNodeSelected(e.node) && t.Focused() ? clWhite : clBlack);
    };
    // A refill clears, selects and focuses rows by itself. Those events are ignored, and the
    // refilling code calls ListChanged once when it is done.
    list->OnChange = [this, list](TBaseTreeList&, PTreeNode) {
      if (!filling_) ListChanged(*list);
    };
    list->OnDblClick = [this](TControl&) { btn_SelectClick(); };
    return list;
  };
  tls_GetProcessLst = makeList(pgctrl_SelOpenItem->Pages(0), {{L"Image Name", 140},
                                                              {L"Process ID", 65},
                                                              {L"User Name", 85},
                                                              {L"CPU", 40},
                                                              {L"Mem Usage", 70},
                                                              {L"Location", 290}});
  tls_GetProcessLst->SetName(L"tls_GetProcessLst");
  tls_GetProcessLst->SetImages(&SystemImages);
  tls_GetProcessLst->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
    const TProcessInfo* p = ProcessOf(e.node);
    e.cellText.clear();
    if (!p) return;
    e.cellText = ProcessColumnText(*p, e.column);
  };
  tls_GetProcessLst->OnGetImageIndex = [this](TTreeListControl&, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    // The cast lets ProcessIcon store the icon it finds in the record. That is allowed because the
    // records belong to processes_, which is not const.
    if (const TProcessInfo* p = ProcessOf(e.node)) e.imageIndex = ProcessIcon(const_cast<TProcessInfo&>(*p));
  };

  tls_GetServiceLst =
      makeList(pgctrl_SelOpenItem->Pages(1),
               {{L"Dispaly Name", 119}, {L"Service Name", 99}, {L"Description", 325}, {L"Type", 65}, {L"User", 80}});
  tls_GetServiceLst->SetName(L"tls_GetServiceLst");
  tls_GetServiceLst->SetImages(&img_ServLst);
  tls_GetServiceLst->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
    const tAG_ServData* s = ServiceOf(e.node);
    e.cellText.clear();
    if (!s) return;
    e.cellText = ServiceColumnText(*s, e.column);
  };
  tls_GetServiceLst->OnGetImageIndex = [this](TTreeListControl&, TGetImageIndexEvent& e) {
    const tAG_ServData* s = ServiceOf(e.node);
    if (!s || e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    // FillServices drops services that are not running, so the rows it makes get image 1.
    e.imageIndex = s->CurrentState == kServiceRunning ? 1 : 0;
  };
}

// The node data is itself a pointer, hence the pointer to a pointer. A null node, missing data and
// an unset pointer all give null. The result is good only until the next refresh, which may free
// the record.
const TProcessInfo* Tfrm_GetProgramOpen::ProcessOf(PTreeNode node) const {
  if (!node) return nullptr;
  auto* const* slot = tls_GetProcessLst->GetNodeDataAs<const TProcessInfo*>(node);
  return slot ? *slot : nullptr;
}

const tAG_ServData* Tfrm_GetProgramOpen::ServiceOf(PTreeNode node) const {
  if (!node) return nullptr;
  auto* const* slot = tls_GetServiceLst->GetNodeDataAs<const tAG_ServData*>(node);
  return slot ? *slot : nullptr;
}

// Looks the icon up on first use and keeps the answer in the record. A negative result is stored
// as kIconNone, and image 0 is then returned without another lookup. A result equal to
// kIconNotLookedUp is stored the same way, or the search would be repeated on every paint.
int Tfrm_GetProgramOpen::ProcessIcon(TProcessInfo& p) {
  if (p.IconIndex == kIconNotLookedUp) {
    TPickerFsWin32 fs;
    const int icon =
        GetFileIconIndex(ProcessIconPath(p.ProcessId, p.ImagePath, p.ImageName, WindowsFolder(), SystemFolder(), fs));
    p.IconIndex = icon < 0 || icon == kIconNotLookedUp ? kIconNone : icon;
  }
  return p.IconIndex == kIconNone ? 0 : p.IconIndex;
}

void Tfrm_GetProgramOpen::Timer1Timer() {
  fw::ThreadJob job;
  TStringTreeList& list = *tls_GetProcessLst;
  // The list is rebuilt every second, so the scroll position is saved here and put back after
  // EndUpdate; otherwise the view would jump while the user reads.
  const POINT offset = list.GetScrollOffset();
  filling_ = true;
  list.BeginUpdate();
  // The refresh frees the records of processes gone: the list lets go of
  // them first.
  list.Clear();
  RefreshPickerProcesses(processes_, job);
  // Comes after the refresh, because it compares against the processes that are left.
  makers_.ForgetGone(processes_);
  PTreeNode remembered = nullptr;
  for (size_t i = 0; i < processes_.Count(); ++i) {
    TProcessInfo& p = processes_[i];
    PTreeNode node = list.AddChildNode(nullptr);
    *list.GetNodeDataAs<const TProcessInfo*>(node) = &p;
    // Processes of the system's maker still get a row, but a hidden one. The maker is asked for
    // only while ShowAllProcesses is off.
    if (!ShowAllProcesses && makers_.MadeBySystemMaker(p)) list.SetNodeVisible(node, false);
    // The test for a negative id comes before the cast, since -1 would turn into 4294967295. If
    // 1234 was chosen and a new process now has that id, the differing creation time keeps it from
    // being selected.
    if (LastProcessId >= 0 && p.ProcessId == static_cast<uint32_t>(LastProcessId) &&
        (LastProcessCreateTime == 0 || p.CreateTime == LastProcessCreateTime))
      remembered = node;
  }
  if (remembered) {
    list.SetNodeSelected(remembered, true);
    list.SetFocusedNode(remembered);
  }
  list.EndUpdate();
  list.SetScrollOffset(offset);
  filling_ = false;
  // Both pages share the Ok button. With the service page in front, calling this would set the
  // button by the focus of the hidden process list.
  if (pgctrl_SelOpenItem->ActivePageIndex() == 0) ListChanged(list);
}

// Services are read anew each time their page is opened; the process list needs no refill here
// because the timer keeps it current. ListChanged then fits the Ok button to the list now in
// front.
void Tfrm_GetProgramOpen::pgctrl_SelOpenItemChange() {
  if (pgctrl_SelOpenItem->ActivePageIndex() == 1) FillServices();
  ListChanged(pgctrl_SelOpenItem->ActivePageIndex() == 1 ? *tls_GetServiceLst : *tls_GetProcessLst);
}

void Tfrm_GetProgramOpen::FillServices() {
  auto fresh = std::make_unique<TServList>();
  GetServiceList(*fresh);
  // The erasing is done before any row takes the address of an element, because it can move the
  // elements that remain.
  fresh->erase(std::remove_if(fresh->begin(), fresh->end(),
                              [](const tAG_ServData& s) { return s.CurrentState != kServiceRunning; }),
               fresh->end());
  ShowAllServices = false;
  TStringTreeList& list = *tls_GetServiceLst;
  const POINT offset = list.GetScrollOffset();
  filling_ = true;
  list.BeginUpdate();
  // The old records live until services_ is assigned, so the rows pointing to them are cleared
  // just before. Unlike in the process list, no earlier choice is selected again.
  list.Clear();
  services_ = std::move(fresh);
  for (const tAG_ServData& s : *services_) {
    PTreeNode node = list.AddChildNode(nullptr);
    *list.GetNodeDataAs<const tAG_ServData*>(node) = &s;
    if (!IsServiceShown(s, ShowAllServices)) list.SetNodeVisible(node, false);
  }
  list.EndUpdate();
  list.SetScrollOffset(offset);
  filling_ = false;
}

void Tfrm_GetProgramOpen::ListChanged(TStringTreeList& list) {
  PTreeNode node = list.FocusedNode();
  btn_Select->SetEnabled(node != nullptr);
  if (&list == tls_GetProcessLst) {
    // With no focused process the remembered one is kept, so an empty focus does not wipe the last
    // choice.
    if (const TProcessInfo* p = ProcessOf(node)) {
      LastProcessId = p->ProcessId;
      LastProcessCreateTime = p->CreateTime;
    }
  }
}

// Replaces the selection with one row; a null node only clears it. ListChanged is called directly
// because the clearing is silent.
void Tfrm_GetProgramOpen::SelectRow(TStringTreeList& list, PTreeNode node) {
  list.ClearSelectionSilently();
  if (node) {
    list.SetNodeSelected(node, true);
    list.SetFocusedNode(node);
  }
  ListChanged(list);
}

// The string is emptied first, so with no row selected, or a record without a path, the dialog
// still ends with mrOk and an empty result. A double click on a list comes through here as well.
void Tfrm_GetProgramOpen::btn_SelectClick() {
  result_.clear();
  if (pgctrl_SelOpenItem->ActivePageIndex() == 1) {
    if (const tAG_ServData* s = ServiceOf(tls_GetServiceLst->GetFirstSelectedNode())) result_ = s->ImagePath;
  } else if (const TProcessInfo* p = ProcessOf(tls_GetProcessLst->GetFirstSelectedNode())) {
    result_ = p->ImagePath;
  }
  ModalResult = mrOk;
}

// True means the picker was accepted, not that a path was found, so the caller has to allow for an
// empty string. On false the string is unchanged.
bool RunGetProgramOpen(std::wstring& result, const TServiceStateImages& stateImages) {
  Tfrm_GetProgramOpen form(result, stateImages);
  return form.ShowModal() == mrOk;
}

}  // namespace uninstall
