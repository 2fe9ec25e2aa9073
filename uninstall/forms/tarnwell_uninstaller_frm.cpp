/*
 * Lists the installed programs, shows the selected one's properties in a pane below, and starts
 * uninstalling, entry deletion, links and copying for it. Refresh1Click loads the records and
 * builds grid_, which maps a tree cell to a record number; painting, hints, mouse, keys and menu
 * find their record through it. The selection is the pair FocusNode and FocusColumn of the tree,
 * since in most views one row holds several programs. Records and nodes die with each reload, so
 * actions copy what they need, and busy_ keeps a second action from starting inside a running one.
 */
#include "uninstall/forms/tarnwell_uninstaller_frm.h"

#include <algorithm>
#include <shellapi.h>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/clipboard.h"
#include "framework/control_builder.h"
#include "framework/files.h"
#include "framework/gdi_handles.h"
#include "framework/messages.h"
#include "framework/shell_ui.h"
#include "framework/ui_job.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "shell/programs/installed_programs.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/core/text_fit.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/skinned_painters.h"
#include "uninstall/forms/find_program_frm.h"
#include "uninstall/forms/fix_uninstall_problem_frm.h"
#include "uninstall/programs/entry_removal.h"
#include "uninstall/programs/program_filter.h"
#include "uninstall/programs/program_texts.h"
#include "uninstall/programs/win32/entry_backup_win32.h"
#include "uninstall/win32/uninstaller_runner.h"
using namespace base;
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

Tfrm_TarnwellUninstaller* ProgramsPage = nullptr;

namespace {

// Posted to the page: a reload once it is shown, and the uninstall a
// double click asks for once the click itself is through.
constexpr UINT kReloadMessage = WM_APP + 0x31;
constexpr UINT kDoubleClickMessage = WM_APP + 0x32;

// TColor stores its bytes as blue, green, red, so 0xFF0000 is full blue and not red.
constexpr TColor kSelectionBlue = 0xFF0000;
constexpr TColor kFrameGrey = 0xC0C0C0;
constexpr int kIconsFramingRowHeight = 45;

// The position in this array is the display mode itself: the menu stores it in Tag, and
// tmi_TitlesClick writes that into the settings.
const wchar_t* const kViewStyleCaptions[4] = {L"Titles", L"Icons", L"List", L"Details"};

struct TCopyItem {
  int tag;
  const wchar_t* caption;
};
// The tag, not the position, is what CopyInfoValue receives. The entry with tag 10 gets a
// separator line before it in BuildMenu.
const TCopyItem kCopyItems[] = {{0, L"Program Name"}, {1, L"Publisher"},   {2, L"Version"},   {3, L"Home Page"},
                                {4, L"Help Page"},    {5, L"Update Page"}, {6, L"Telephone"}, {7, L"Command Line"},
                                {8, L"Location"},     {10, L"All Info"}};

// Puts the text on the clipboard as Unicode. On success Windows owns the memory block and it must
// not be freed here; on a failed lock or a failed SetClipboardData it is still ours and is
// released. False also when the clipboard cannot be opened.
bool PutOnClipboard(HWND owner, const std::wstring& text) {
  fw::TClipboardScope clipboard(owner);
  if (!clipboard.Open()) return false;
  bool done = false;
  ::EmptyClipboard();
  // Room for the closing null as well: "abc" needs (3 + 1) * 2 = 8 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = ::GlobalLock(memory)) {
      std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(p));
      ::GlobalUnlock(memory);
      done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!done) ::GlobalFree(memory);
  }
  return done;
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

}  // namespace

Tfrm_TarnwellUninstaller::Tfrm_TarnwellUninstaller(TProgramPageSettings settings, Options options)
    : TPageForm(L"Tfrm_TarnwellUninstaller"),
      settings_(settings),
      backupRoot_(options.backupRoot.empty() ? AppFolder() + L"BackUpDir" : std::move(options.backupRoot)),
      typeAhead_(std::make_unique<TTypeAheadSearch>(fw::SystemTickClock())) {
  // Set before anything is built, so code reached from the construction already finds the page.
  ProgramsPage = this;
  SetCaption(L"");
  SetColor(clWhite);
  InitSpecialFolders();
  BuildComponents();
  BuildMenu();
}

Tfrm_TarnwellUninstaller::~Tfrm_TarnwellUninstaller() {
  // Asks a load or an uninstaller wait that runs on stop_ to end, since both would otherwise go on
  // working for a page that is being taken down.
  stop_.Set();
  // The search window's rows point into this list.
  if (TFrm_FindDllProc* find = FindProgramWindow()) find->ClearResults();
  if (ProgramsPage == this) ProgramsPage = nullptr;
}

void Tfrm_TarnwellUninstaller::BuildComponents() {
  // Bottom first: the button bar, then the pane above it, then the list.
  BuildButtonBar();
  BuildInfoPane();
  BuildPropertyList();
  BuildProgramList();
}

void Tfrm_TarnwellUninstaller::BuildButtonBar() {
  pl_Buttons =
      fw::Make<TPanel>({.parent = this, .width = 600, .height = 40, .align = TAlign::alBottom}, {.color = clWhite});
  const TControlArgs bar{.parent = pl_Buttons, .width = 110, .height = 30};
  btn_Uninstall =
      fw::Make<TGlowButton>(fw::At(bar, 8, 5, L"Uninstall"), {.onClick = [this](TControl&) { Uninstall1Click(); }});
  btn_Delete =
      fw::Make<TGlowButton>(fw::At(bar, 126, 5, L"Delete"), {.onClick = [this](TControl&) { Delete1Click(); }});
  btn_FindProgram =
      fw::Make<TGlowButton>(fw::At(bar, 244, 5, L"Search"), {.onClick = [this](TControl&) { btn_FindProgramClick(); }});
  btn_ExtFun = fw::Make<TGlowButton>(fw::At(bar, 362, 5, L"Fix Problems"),
                                     {.onClick = [this](TControl&) { btn_ExtFunClick(); }});
}

// The program pane's frame, its three tabs and its "Pin" and "Details".
void Tfrm_TarnwellUninstaller::BuildInfoPane() {
  pl_ProgramInfo = fw::Make<TPanel>({.parent = this, .width = 600, .height = kPaneClosed, .align = TAlign::alBottom},
                                    {.name = L"pl_ProgramInfo", .color = clWhite});
  pl_ProgramInfo->OnPaint = [](TPanel& panel, TCanvas& canvas) {
    canvas.Pen().SetColor(kFrameGrey);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Rectangle(RECT{0, 0, panel.Width(), panel.Height()});
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  };
  const wchar_t* const tabs[3] = {L"Basic Properties", L"Website Link Info", L"More Information"};
  std::array<TGlowButton**, 3> tabButtons = {&btn_BasicInfo, &btn_WebLnkInfo, &btn_ExtInfo};
  // The tabs stand 122 pixels apart and are 118 wide, so they start at 4, 126 and 248 with a gap
  // of 4. The loop number is also the tab number that ShowPropertyTab takes.
  for (int t = 0; t < 3; ++t) {
    TGlowButton* b = fw::Make<TGlowButton>(
        {.parent = pl_ProgramInfo, .left = 4 + t * 122, .top = 2, .width = 118, .height = 20, .caption = tabs[t]},
        {.onClick = [this, t](TControl&) { ShowPropertyTab(t); }});
    b->Tag = t;
    *tabButtons[static_cast<size_t>(t)] = b;
  }
  btn_Fit = fw::Make<TGlowButton>(
      {.parent = pl_ProgramInfo, .left = 400, .top = 2, .width = 40, .height = 20, .caption = L"Pin"},
      {.onClick = [this](TControl&) { panePinned_ = btn_Fit->Down(); }});
  btn_Fit->Style = bsCheck;
  // Together with the group index this lets a second click release the button again; without it a
  // pressed button in a group would stay down.
  btn_Fit->SetAllowAllUp(true);
  btn_Fit->SetGroupIndex(7);
  btn_ShwInfo = fw::Make<TGlowButton>(
      {.parent = pl_ProgramInfo, .left = 444, .top = 2, .width = 60, .height = 20, .caption = L"Details"},
      {.onClick = [this](TControl&) { btn_ShwInfoClick(); }});
}

// The pane's table of the selected program's properties.
void Tfrm_TarnwellUninstaller::BuildPropertyList() {
  TTreeListCreateArgs pane;
  pane.owner = pl_ProgramInfo;
  pane.parent = pl_ProgramInfo;
  pane.left = 1;
  // The table begins where the closed pane ends, so it lies in the part that opening adds. Its
  // height is one pixel short of the open pane to leave the bottom frame line free.
  pane.top = kPaneClosed;
  pane.width = 536;
  pane.height = kPaneOpen - kPaneClosed - 1;
  pane.borderStyle = tbsNone;
  pane.scrollBars = ssNone;
  tls_ProgramProperty = TStringTreeList::Create(pane);
  tls_ProgramProperty->SetName(L"tls_ProgramProperty");
  tls_ProgramProperty->SetVisible(false);  // until the pane opens
  tls_ProgramProperty->SetPaintOptions(
      (tls_ProgramProperty->PaintOptions & ~(toShowTreeLines | toShowButtons | toShowRoot | toThemeAware)) |
      toShowHorzGridLines | toShowVertGridLines | toHideSelection | toAlwaysHideSelection | toHideFocusRect);
  tls_ProgramProperty->SetDefaultNodeHeight(20);
  for (int w : {150, 384}) tls_ProgramProperty->Header().Columns().Add()->SetWidth(w);
  tls_ProgramProperty->SetRootNodeCount(4);
  tls_ProgramProperty->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
    const int row = static_cast<int>(e.node->Index);
    if (e.column <= 0) {
      e.cellText = PropertyLabel(propertyTab_, row);
      return;
    }
    const tAG_UnInstData* record = CurrentRecord();
    // Asking for a value also brings buttons and menu items in line with the selection. This can
    // happen on each repaint, which is why UpdateSelectionActions leaves buttons alone that are
    // already in the right state.
    UpdateSelectionActions(record);
    e.cellText = record ? PropertyValue(propertyTab_, row, *record) : std::wstring();
  };
  tls_ProgramProperty->OnAfterPaint = [this](TTreeListControl&, TAfterPaintEvent& e) {
    e.canvas.Pen().SetColor(kFrameGrey);
    const int bottom = tls_ProgramProperty->ClientHeight() - 1;
    e.canvas.MoveTo(0, bottom);
    e.canvas.LineTo(tls_ProgramProperty->ClientWidth(), bottom);
  };
}

// The list of installed programs filling the rest.
void Tfrm_TarnwellUninstaller::BuildProgramList() {
  TTreeListCreateArgs args;
  args.owner = this;
  args.parent = this;
  args.align = TAlign::alClient;
  args.borderStyle = tbsNone;
  TProgramListTree* tree = TProgramListTree::Create(args);
  tls_SoftUninstall = tree;
  tree->SetName(L"tls_SoftUninstall");
  tree->SetColor(clWhite);
  tree->SetPaintOptions((tree->PaintOptions & ~(toThemeAware | toShowTreeLines | toShowButtons | toShowRoot)) |
                        toHideFocusRect | toHideSelection | toAlwaysHideSelection);
  tree->SelectionOptions |= toDisableDrawSelection;
  tree->IncrementalSearch = isNone;
  // The tree gets no text of its own, because PaintCell draws icon and text of each program; text
  // returned here would be drawn a second time.
  tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText.clear(); };
  tree->OnAfterCellPaint = [this](TTreeListControl&, TAfterCellPaintEvent& e) {
    PaintCell(e.canvas, e.node, e.column, e.cellRect);
  };
  tree->OnAfterItemPaint = [this](TTreeListControl&, TAfterItemPaintEvent& e) {
    if (DisplayMode() == dmIcons && e.node && e.node->Index == 0) PaintHeaderRow(e.canvas, e.itemRect);
  };
  tree->OnAfterPaint = [this](TTreeListControl&, TAfterPaintEvent& e) {
    // Only the Icons view draws the selected program's full name over the finished list. It spans
    // more than its own cell, so it has to come after all cells are painted.
    if (DisplayMode() != dmIcons) return;
    if (const tAG_UnInstData* r = CurrentRecord()) tls_SoftUninstall->PaintExpandedCaption(e.canvas, r->DisplayName);
  };
  tree->OnFocusChanging = [this](TTreeListControl&, TFocusChangingEvent& e) {
    TreeFocusChanging(e.newNode, e.allowed);
  };
  tree->OnItemMouseDown = [this](TProgramListTree&, TMouseEvent& e) { TreeMouseDown(e); };
  tree->OnMouseUp = [this](TControl& sender, TMouseEvent& e) {
    if (e.button != TMouseButton::mbRight) return;
    const POINT at = sender.ClientToScreen({e.x, e.y});
    PopupMenu1.Popup(at.x, at.y);
  };
  tree->OnPageKey = [this](TProgramListTree&, TKeyEvent& e) { TreeKey(e); };
  tree->OnItemHint = [this](TProgramListTree&, TItemHintEvent& e) { e.hint = HintAt(e.point); };
  tree->OnDragOver = [](TProgramListTree&, fw::DragEvent&) {};
  tree->OnDragDrop = [this](TProgramListTree&, fw::DragEvent& e) { DropFile(e); };
  tree->OnScroll = [this](TTreeListControl&, TScrollEvent&) {
    // The expanded name and the header lie on top of the cells, so the whole list is drawn again
    // instead of relying on moved pixels.
    if (DisplayMode() == dmIcons) tls_SoftUninstall->Invalidate();
  };
}

void Tfrm_TarnwellUninstaller::BuildMenu() {
  TMenuItem& items = PopupMenu1.Items();
  Uninstall1 = &items.Add(L"Uninstall", [this](TMenuItem&) { Uninstall1Click(); });
  DeepUninstallwithTU1 = &items.Add(L"Complete Uninstall", [this](TMenuItem&) { DeepUninstallwithTU1Click(); });
  Delete1 = &items.Add(L"Delete Entry", [this](TMenuItem&) { Delete1Click(); });
  items.Add(L"-");
  Goto1 = &items.Add(L"Goto...");
  tim_Location = &Goto1->Add(L"Location", [this](TMenuItem&) { Goto(0); });
  tmi_RegPath = &Goto1->Add(L"Registry Path", [this](TMenuItem&) { Goto(1); });
  tmi_HomePage = &Goto1->Add(L"Publisher URL", [this](TMenuItem&) { Goto(2); });
  tmi_SupportLnk = &Goto1->Add(L"Support URL", [this](TMenuItem&) { Goto(3); });
  tmi_CopyInfo = &items.Add(L"Copy...");
  for (const TCopyItem& c : kCopyItems) {
    if (c.tag == 10) tmi_CopyInfo->Add(L"-");
    // The handlers read the tag from the item that was clicked, so one piece of code serves every
    // entry of the loop.
    TMenuItem& item =
        tmi_CopyInfo->Add(c.caption, [this](TMenuItem& sender) { CopyInfo(static_cast<int>(sender.Tag)); });
    item.Tag = c.tag;
  }
  Properties1 = &items.Add(L"Properties", [this](TMenuItem&) { Properties1Click(); });
  ViewStyle1 = &items.Add(L"View Style");
  for (int tag = 0; tag < 4; ++tag) {
    TMenuItem& item = ViewStyle1->Add(kViewStyleCaptions[tag], [this](TMenuItem& sender) { tmi_TitlesClick(sender); });
    item.Tag = tag;
    // Radio items with one group index show a single mark among the four views; PopupMenu1Popup
    // sets it from the current mode.
    item.RadioItem = true;
    item.GroupIndex = 1;
    tmi_ViewStyles[static_cast<size_t>(tag)] = &item;
  }
  DisplayMode1 = &items.Add(L"Display Mode");
  tmi_HideUpdate = &DisplayMode1->Add(L"Hide Microsoft Updates", [this](TMenuItem& s) { tmi_HideBadItemClick(s); });
  tmi_HideUpdate->Tag = 0;
  tmi_HideBadItem = &DisplayMode1->Add(L"Hide Invalid Item(s)", [this](TMenuItem& s) { tmi_HideBadItemClick(s); });
  tmi_HideBadItem->Tag = 1;
  Refresh1 = &items.Add(L"Refresh", [this](TMenuItem&) { Refresh1Click(true); });
  items.Add(L"Search...", [this](TMenuItem&) { btn_FindProgramClick(); });
  Repair1 = &items.Add(L"Repair Errors");
  Repair1->Visible = false;
  PopupMenu1.OwnerDraw = true;
  // Runs after the last Add, so that the submenus and their entries are there when the items are
  // given their look.
  SkinMenuItems(PopupMenu1.Items());
  PopupMenu1.OnPopup = [this](TPopupMenu&) { PopupMenu1Popup(); };
}

// Brings the menu up to date just before it opens. UpdateSelectionActions decides which groups are
// visible, and the rest enables or hides single entries by what the record holds, so a blank link
// or location cannot be chosen.
void Tfrm_TarnwellUninstaller::PopupMenu1Popup() {
  tAG_UnInstData* record = CurrentRecord();
  UpdateSelectionActions(record);
  TProgramFsWin32 fs;
  DeepUninstallwithTU1->Enabled = record && !CompleteUninstallPath(*record, fs).empty();
  tmi_HideUpdate->SetChecked(settings_.SoftUninstallHideUpdate);
  tmi_HideBadItem->SetChecked(settings_.SoftUninstallHideBadItem);
  for (TMenuItem* item : tmi_ViewStyles) item->SetChecked(item->Tag == DisplayMode());
  const auto has = [](const std::wstring& v) { return !Trim(v).empty(); };
  tim_Location->Enabled = record && has(record->InstallLocation);
  tmi_RegPath->Enabled = record && !record->RegPaths.empty() && has(record->RegPaths.back());
  tmi_HomePage->Enabled = record && has(record->URLInfoAbout);
  tmi_SupportLnk->Enabled = record && has(record->HelpLink);
  for (int i = 0; i < tmi_CopyInfo->Count(); ++i) {
    TMenuItem& item = (*tmi_CopyInfo)[i];
    // A value the record lacks hides its copy entry altogether. Separators have no tag of their
    // own to ask about and are passed over.
    if (!item.IsLine()) item.Visible = record && !CopyInfoValue(static_cast<int>(item.Tag), *record).empty();
  }
}

// With a program selected the menu offers the actions on that program; without one it offers view,
// display and refresh instead. The two sets exclude each other. The Search entry belongs to
// neither and stays.
void Tfrm_TarnwellUninstaller::UpdateSelectionActions(const tAG_UnInstData* record) {
  const bool has = record != nullptr;
  for (TMenuItem* item : {Uninstall1, Delete1, Goto1, Properties1, DeepUninstallwithTU1, tmi_CopyInfo})
    item->Visible = has;
  for (TMenuItem* item : {ViewStyle1, DisplayMode1, Refresh1}) item->Visible = !has;
  if (btn_Delete->Enabled() != has) btn_Delete->SetEnabled(has);
  if (btn_Uninstall->Enabled() != has) btn_Uninstall->SetEnabled(has);
}

// ---- The list

TItemCell Tfrm_TarnwellUninstaller::CurrentItem() const {
  const PTreeNode row = tls_SoftUninstall->FocusNode;
  if (!row || tls_SoftUninstall->FocusColumn < 0) return {};
  return {static_cast<int>(row->Index), tls_SoftUninstall->FocusColumn};
}

// Turns a tree cell into its record, or null for no row, a negative column, or a cell without a
// program. The upper bound is checked too, so a number outside the loaded list gives null. The
// pointer holds only until the list is filled again.
tAG_UnInstData* Tfrm_TarnwellUninstaller::GetItemRecord(PTreeNode row, int column) {
  if (!row || column < 0) return nullptr;
  const int item = ItemAt(grid_, {static_cast<int>(row->Index), column});
  return item >= 0 && item < InstalledPrograms.Count() ? &InstalledPrograms.Record(item) : nullptr;
}

tAG_UnInstData* Tfrm_TarnwellUninstaller::CurrentRecord() {
  return GetItemRecord(tls_SoftUninstall->FocusNode, tls_SoftUninstall->FocusColumn);
}

int Tfrm_TarnwellUninstaller::MeasureWidestName() {
  // The list may not have a window yet, and asking for its handle would create one; a null handle
  // is passed instead.
  fw::ClientDC dc(tls_SoftUninstall->HandleAllocated() ? tls_SoftUninstall->Handle() : nullptr);
  // A fresh device context carries the system font, whose widths differ from those of the list's
  // own font.
  fw::SelectGuard font(dc.Get(), tls_SoftUninstall->EffectiveFont().Handle());
  int widest = 0;
  for (int i = 0; i < InstalledPrograms.Count(); ++i) {
    const std::wstring& name = InstalledPrograms.Record(i).DisplayName;
    SIZE size{};
    ::GetTextExtentPoint32W(dc.Get(), name.c_str(), static_cast<int>(std::min<size_t>(name.size(), 4096)), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  // The columns are laid out from this width. A longest name of 180 pixels gives 204, and an empty
  // list still gives 24.
  return widest + 24;
}

// Rebuilds the tree. With reload the records are read again from the registry and filtered;
// without it the records and their numbers stay, and only the layout is redone, which
// TreeMouseDown uses after the pane changed the list's height. The selection is lost in both
// cases, so callers that want it back must set it themselves.
void Tfrm_TarnwellUninstaller::Refresh1Click(bool reload) {
  if (busy_) return;
  // The search window's rows point at the records that may be cleared below, so they have to go
  // first.
  if (TFrm_FindDllProc* find = FindProgramWindow()) find->ClearResults();
  TProgramListTree& tree = *tls_SoftUninstall;
  tree.SetEnabled(false);
  tree.BeginUpdate();
  // Restores the tree on every way out, including the early return after a stopped load and an
  // exception. Updating ends before the tree is enabled again.
  struct Guard {
    TProgramListTree& tree;
    ~Guard() {
      tree.EndUpdate();
      tree.SetEnabled(true);
    }
  } guard{tree};
  tree.Clear();
  // Nodes, grid and type-ahead position all refer to the rows just removed. Any one of them kept
  // would lead to a node that no longer exists or to a wrong program.
  tree.FocusNode = nullptr;
  tree.FocusColumn = -1;
  grid_ = {};
  typeAhead_->Reset();
  clickedRow_ = nullptr;

  if (reload) {
    // Loading can take a while; a refresh, uninstall or delete arriving during it sees busy_ and
    // returns, so the list is not filled twice at once.
    ++busy_;
    struct Done {
      int& busy;
      ~Done() { --busy; }
    } done{busy_};
    InstalledPrograms.Clear();
    // The local variable named guard does not get in the way here: before "::" only namespaces and
    // types are looked up.
    guard::TRegistryDoorStore registry;
    TProgramFsWin32 fs;
    fw::ThreadJob job(stop_);
    LoadInstalledPrograms({registry, fs, &job}, InstalledPrograms);
    FilterProgramList(InstalledPrograms, settings_.SoftUninstallHideUpdate, settings_.SoftUninstallHideBadItem, fs);
  }
  // After a stopped load the tree stays empty, as the records may be incomplete.
  if (stop_.IsSet()) return;

  const int mode = DisplayMode();
  // A static of the tree class and not of this one tree; it is set before SetDisplayMode so the
  // layout can take it into account.
  TDisplayModeStringTree::ItemLeftMargin = mode == dmIcons ? 5 : 0;
  const int count = InstalledPrograms.Count();
  tree.SetDisplayMode(static_cast<uint8_t>(mode), count, MeasureWidestName());
  if (mode == dmDetails) {
    const struct {
      const wchar_t* caption;
      int width;
    } columns[3] = {{L"Product Name", 250}, {L"Size", 75}, {L"Publisher", 210}};
    for (int c = 0; c < 3 && c < tree.Header().Columns().GetCount(); ++c) {
      tree.Header().Columns()[c]->SetText(columns[c].caption);
      tree.Header().Columns()[c]->SetWidth(columns[c].width);
    }
  }
  // In the Icons view the first and last row frame the programs, and the first one carries the
  // header text. Both get a fixed height, and the check for two rows makes sure they are different
  // rows.
  if (mode == dmIcons && tree.GetRootNodeCount() >= 2) {
    tree.SetNodeHeight(tree.RootNodeAt(0), kIconsFramingRowHeight);
    tree.SetNodeHeight(tree.RootNodeAt(static_cast<int>(tree.GetRootNodeCount()) - 1), kIconsFramingRowHeight);
  }
  // Built last, because the map needs the final number of columns and rows, which SetDisplayMode
  // has just settled.
  grid_ = MapProgramItems(mode, count, tree.Header().Columns().GetCount(), static_cast<int>(tree.GetRootNodeCount()));
  UpdatePane();
}

void Tfrm_TarnwellUninstaller::tmi_TitlesClick(TMenuItem& sender) {
  const int mode = static_cast<int>(sender.Tag);
  if (mode < 0 || mode > 3) return;
  settings_.TuRmDispMode = mode;
  tls_SoftUninstall->ViewMode = static_cast<uint8_t>(mode);
  Refresh1Click(true);
  if (OnSettingsChanged) OnSettingsChanged();
}

void Tfrm_TarnwellUninstaller::tmi_HideBadItemClick(TMenuItem& sender) {
  // The click toggles the mark here, and the setting is then read back from it. The tag tells
  // which of the two filters is meant.
  sender.SetChecked(!sender.Checked());
  if (sender.Tag == 0) settings_.SoftUninstallHideUpdate = sender.Checked();
  if (sender.Tag == 1) settings_.SoftUninstallHideBadItem = sender.Checked();
  Refresh1Click(true);
  if (OnSettingsChanged) OnSettingsChanged();
}

// ---- Painting

void Tfrm_TarnwellUninstaller::EnsureIcon(tAG_UnInstData& record) {
  // -1 means not looked up yet. The result is kept in the record, so the file is asked for its
  // icon at the first painting and not at each one.
  if (record.IconIndex != -1) return;
  if (!fw::FileExists(record.IconPath)) {
    // Without an icon file a system program lends its icon: one for system updates, another for
    // entries that have an uninstall command, a third for the rest. The path is stored in the
    // record as well.
    const wchar_t* stand = record.IsSystemUpdate                   ? L"\\wupdmgr.exe"
                           : !Trim(record.UninstallString).empty() ? L"\\msiexec.exe"
                                                                   : L"\\csrss.exe";
    record.IconPath = SystemFolder() + stand;
  }
  record.IconIndex = GetFileIconIndex(record.IconPath);
}

void Tfrm_TarnwellUninstaller::PaintCell(TCanvas& canvas, PTreeNode node, int column, const RECT& cell) {
  if (!node) return;
  const int mode = DisplayMode();
  const int row = static_cast<int>(node->Index);
  // In Details a row is one program and its further columns are properties, so column 0 finds the
  // record. In the other views the column itself picks the program.
  const int itemColumn = mode == dmDetails ? 0 : column;
  tAG_UnInstData* record = GetItemRecord(node, itemColumn);
  if (!record) return;
  const TItemCell current = CurrentItem();
  const bool selected = current.Row == row && (mode == dmDetails || current.Column == column);
  const bool focused = tls_SoftUninstall->HandleAllocated() && ::GetFocus() == tls_SoftUninstall->Handle();
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  if (selected) {
    // The selection is blue while the list has the keyboard focus and grey while it has not, with
    // the text colour chosen to match.
    canvas.Brush().SetColor(focused ? kSelectionBlue : clBtnFace);
    canvas.Font().SetColor(focused ? clWhite : clBlack);
  } else {
    canvas.Brush().SetColor(clWhite);
    canvas.Font().SetColor(clBlack);
  }
  EnsureIcon(*record);
  if (mode == dmDetails && column > 0) {
    if (selected) canvas.FillRect(cell);
    const std::wstring text = column == 1 ? EstimatedSizeText(*record) : record->Publisher;
    // Two pixels stay free on each side: a cell 75 wide leaves 71 for the text, which is shortened
    // to fit and starts 2 pixels in.
    const std::wstring shown = ShortenStringToWidth(text, cell.right - cell.left - 4,
                                                    [&](std::wstring_view t) { return canvas.TextWidth(t); });
    const TBrushStyle style = canvas.Brush().Style();
    // A clear brush keeps the text from painting a box over the selection colour. The old style is
    // put back, since the canvas is shared with the cells that follow.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    RECT r{cell.left + 2, cell.top, cell.right, cell.bottom};
    canvas.DrawText(shown, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    canvas.Brush().SetStyle(style);
    return;
  }
  tls_SoftUninstall->PaintItemCell(canvas, selected, ProgramItemText(mode, *record), record->IconIndex, cell, column);
}

void Tfrm_TarnwellUninstaller::PaintHeaderRow(TCanvas& canvas, const RECT& row) {
  // The canvas goes back to the tree afterwards, so font and brush style are saved here and
  // restored before the line below the title is drawn.
  TFont font;
  font.Assign(canvas.Font());
  canvas.Font().SetStyle(fsBold);
  canvas.Font().SetColor(clBlack);
  const TBrushStyle style = canvas.Brush().Style();
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  canvas.TextOut(row.left + 12, row.top + 3,
                 L"Normally Installed Programs - " + std::to_wstring(InstalledPrograms.Count()));
  canvas.Brush().SetStyle(style);
  canvas.Font().Assign(font);
  DrawGradientLine(canvas, 0xFFB56A, 0xFFFFFF, true, row.top + 20, row.left + 300, row.left + 8);
}

// ---- Mouse, focus and keys

void Tfrm_TarnwellUninstaller::TreeMouseDown(const TMouseEvent& e) {
  const POINT point{e.x, e.y};
  const bool doubleClick = (e.shift & ssDouble) != 0;
  TProgramListTree& tree = *tls_SoftUninstall;
  // Remembered only while nothing is selected, which is the scroll position before the pane opens.
  // A later click beside the programs returns the list to it.
  if (!CurrentItem().Valid()) savedOffsetX_ = tree.OffsetX;
  TTLHitResult hit;
  tree.GetHitResultAt(point.x, point.y, true, hit);
  const int mode = DisplayMode();
  const int headerColumn = hit.HitColumn;
  const int itemColumn = mode == dmDetails ? 0 : headerColumn;
  // The old selection goes before the new one is checked, so a click on empty space leaves nothing
  // selected.
  tree.FocusNode = nullptr;
  tree.FocusColumn = -1;
  bool onItem = false;
  if (tAG_UnInstData* record = GetItemRecord(hit.HitNode, itemColumn)) {
    if (mode == dmDetails) {
      onItem = headerColumn >= 0;
    } else {
      const RECT cell = tree.GetNodeDisplayRect(hit.HitNode, headerColumn, false);
      // Outside Details a cell is wider than what is drawn in it, so only a hit on the program's
      // item itself counts, not one anywhere in the cell.
      onItem = tree.IsPointOnItem(cell, point, ProgramItemText(mode, *record));
    }
  }
  if (onItem) {
    clickedRow_ = hit.HitNode;
    tree.FocusNode = hit.HitNode;
    tree.FocusColumn = itemColumn;
    if (doubleClick) ::PostMessageW(Handle(), kDoubleClickMessage, 0, 0);
  }
  tree.Invalidate();
  UpdatePane();

  // A pinned pane keeps its height whatever is clicked; the new selection was already shown in it
  // above.
  if (panePinned_) return;
  const int height = onItem ? kPaneOpen : kPaneClosed;
  if (pl_ProgramInfo->Height() == height) return;
  const TItemCell cell = CurrentItem();
  // Taken before the pane changes: the refresh below clears selection and grid_, and the number is
  // then the only way to find the same program. Its left edge is kept as well, so it can return to
  // the same place on the screen.
  const int number = ItemAt(grid_, cell);
  const int left = cell.Valid() ? tree.GetNodeDisplayRect(tree.FocusNode, cell.Column, false).left : 0;
  SetPaneHeight(height);
  if (mode == dmList && hit.HitNode) {
    // The rows follow the list's height: lay the same programs out again.
    Refresh1Click(false);
    if (!onItem || number < 0) {
      tree.SetScrollOffsetX(savedOffsetX_);
      return;
    }
    const TItemCell moved = ItemCellOf(grid_, number);
    if (!moved.Valid()) return;
    clickedRow_ = nullptr;
    tree.FocusNode = tree.RootNodeAt(moved.Row);
    tree.FocusColumn = moved.Column;
    const int columnWidth = tree.Header().Columns().GetCount() ? tree.Header().Columns()[0]->Width() : 0;
    // Puts the moved program back under the pointer. With columns of 200 pixels, new column 3 and
    // an old left edge of 40 the offset is -600 + 40 = -560, so the column that starts at 600
    // appears at 40 again.
    tree.SetScrollOffsetX(-(columnWidth * moved.Column) + left);
    tree.Invalidate();
    UpdatePane();
  }
}

void Tfrm_TarnwellUninstaller::TreeFocusChanging(PTreeNode newNode, bool& allowed) {
  // SelectProgram and TreeKey set this while they move the focus themselves; the change is then
  // let through unjudged, and FocusNode stays as they set it.
  if (selecting_) return;
  // The row must hold a program in the selected column. After a mouse press only the row that was
  // hit may follow, which stops the tree from choosing another one; with no press pending any such
  // row will do. The mark is cleared below, so it counts for one change.
  allowed =
      GetItemRecord(newNode, tls_SoftUninstall->FocusColumn) != nullptr && (!clickedRow_ || clickedRow_ == newNode);
  if (allowed) {
    tls_SoftUninstall->FocusNode = newNode;
    UpdatePane();
  }
  clickedRow_ = nullptr;
}

// Handles the keys the list does not leave to the tree: moving within a row, actions on the
// selected program, search and menu. Whatever is left is turned into a character and looked up as
// the beginning of a name.
void Tfrm_TarnwellUninstaller::TreeKey(const TKeyEvent& e) {
  const WORD key = e.key;
  const TShiftState shift = e.shift;
  TProgramListTree& tree = *tls_SoftUninstall;
  const bool ctrl = (shift & ssCtrl) != 0;
  switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_DELETE:
    case VK_F5: {
      const TItemCell current = CurrentItem();
      if (!current.Valid() || current.Row >= static_cast<int>(grid_.Rows.size()) ||
          grid_.Rows[static_cast<size_t>(current.Row)].empty())
        return;
      const int last = static_cast<int>(grid_.Rows[static_cast<size_t>(current.Row)].size()) - 1;
      if (key == VK_LEFT || key == VK_RIGHT) {
        // Stays inside the row: with three programs and column 2 selected, the right arrow gives
        // 3, which is clamped back to 2.
        tree.FocusColumn = std::clamp(current.Column + (key == VK_LEFT ? -1 : 1), 0, last);
        tree.ScrollItemIntoView(static_cast<uint8_t>(DisplayMode()), tree.FocusNode, tree.FocusColumn);
      }
      tree.Invalidate();
      UpdatePane();
      // The Delete key starts the uninstaller and not the deletion of the entry. Like F5 it needs
      // a selected program, as the check above returns without one.
      if (key == VK_DELETE) Uninstall1Click();
      if (key == VK_F5) KeepingScroll(nullptr);
      return;
    }
    case VK_F3: btn_FindProgramClick(); return;
    case VK_APPS: {
      // The menu key opens the item's menu at the item, as a right click
      // does at the pointer.
      if (!CurrentItem().Valid() || !tree.FocusNode) return;
      const RECT r = tree.GetNodeDisplayRect(tree.FocusNode, tree.FocusColumn, false);
      const POINT at = tree.ClientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      PopupMenu1.Popup(at.x, at.y);
      return;
    }
    default: break;
  }
  if (ctrl && key == 'F') {
    btn_FindProgramClick();
    return;
  }
  // The character the key types, Ctrl left out.
  BYTE state[256] = {};
  ::GetKeyboardState(state);
  state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0;
  wchar_t chars[8] = {};
  const int n = ::ToUnicode(key, ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC), state, chars, 8, 0);
  // ToUnicode answers 0 for a key without a character, a negative number for a dead key and more
  // than 1 for several characters. None of these can continue a search.
  if (n != 1) return;
  const wchar_t c = chars[0];
  // Characters that trimming removes are no search text, apart from the space, which occurs inside
  // names.
  if (c != L' ' && Trim(std::wstring(1, c)).empty()) return;
  TItemCell current = CurrentItem();
  // The cell goes in as the starting point and comes back as the match. Without a match the
  // selection stays as it is.
  if (!typeAhead_->Search(c, kTypeAheadMs, grid_, InstalledPrograms, current)) return;
  clickedRow_ = nullptr;
  selecting_ = true;
  tree.FocusNode = tree.RootNodeAt(current.Row);
  tree.FocusColumn = current.Column;
  tree.SetFocusedNode(tree.FocusNode);
  selecting_ = false;
  tree.ScrollItemIntoView(static_cast<uint8_t>(DisplayMode()), tree.FocusNode, tree.FocusColumn);
  tree.Invalidate();
  UpdatePane();
}

// Selects the program with number n in the loaded list, as the search window asks for by
// WM_SELECTPROGRAM. A number that the present layout does not show is ignored.
void Tfrm_TarnwellUninstaller::SelectProgram(int n) {
  if (grid_.Rows.empty()) return;
  const TItemCell cell = ItemCellOf(grid_, n);
  if (!cell.Valid()) return;
  TProgramListTree& tree = *tls_SoftUninstall;
  PTreeNode row = tree.RootNodeAt(cell.Row);
  if (!row) return;
  clickedRow_ = nullptr;
  // Held around SetFocusedNode so that TreeFocusChanging neither refuses the row nor selects
  // another one in its place.
  selecting_ = true;
  tree.FocusNode = row;
  tree.FocusColumn = cell.Column;
  tree.SetFocusedNode(row);
  selecting_ = false;
  tree.ScrollItemIntoView(static_cast<uint8_t>(DisplayMode()), row, cell.Column);
  tree.Invalidate();
  UpdatePane();
  // A pick in the search window leaves that window active and in front:
  // the focus taken here would bring this window over it, and the second
  // press of a double click would land on the list under the pointer.
  if (tree.HandleAllocated() && ::GetActiveWindow() == ::GetAncestor(tree.Handle(), GA_ROOT)) ::SetFocus(tree.Handle());
}

std::wstring Tfrm_TarnwellUninstaller::HintAt(POINT point) {
  TTLHitResult hit;
  tls_SoftUninstall->GetHitResultAt(point.x, point.y, true, hit);
  const int column = DisplayMode() == dmDetails ? 0 : hit.HitColumn;
  const tAG_UnInstData* record = GetItemRecord(hit.HitNode, column);
  return record ? ProgramHintText(*record) : std::wstring();
}

// ---- The pane

void Tfrm_TarnwellUninstaller::SetPaneHeight(int height) {
  if (pl_ProgramInfo->Height() == height) return;
  pl_ProgramInfo->SetHeight(height);
  // The closed pane hides the details: neither Tab nor a click may reach
  // them there.
  tls_ProgramProperty->SetVisible(height > kPaneClosed);
  // Only the full height counts as open. At the height Properties1Click passes through, the button
  // reads "Details" for a moment.
  paneExpanded_ = height == kPaneOpen;
  btn_ShwInfo->SetCaption(paneExpanded_ ? L"Hide" : L"Details");
  AlignControls();
}

void Tfrm_TarnwellUninstaller::UpdatePane() {
  UpdateSelectionActions(CurrentRecord());
  tls_ProgramProperty->Invalidate();
}

void Tfrm_TarnwellUninstaller::ShowPropertyTab(int tab) {
  if (tab < 0 || tab > 2) return;
  SetPaneHeight(kPaneOpen);
  propertyTab_ = tab;
  tls_ProgramProperty->Invalidate();
}

void Tfrm_TarnwellUninstaller::btn_ShwInfoClick() { SetPaneHeight(paneExpanded_ ? kPaneClosed : kPaneOpen); }

void Tfrm_TarnwellUninstaller::Properties1Click() {
  if (pl_ProgramInfo->Height() == kPaneOpen) {
    // Shrinks and opens again, so the user sees where the details are.
    SetPaneHeight(90);
    fw::ThreadJob job;
    job.SleepAndPump(80);
  }
  SetPaneHeight(kPaneOpen);
}

// ---- Actions

void Tfrm_TarnwellUninstaller::KeepingScroll(bool (Tfrm_TarnwellUninstaller::*action)()) {
  TProgramListTree& tree = *tls_SoftUninstall;
  // Read at the very start, because the refresh empties the tree and with it the scroll position.
  // An action that returns false changed nothing worth loading, and the list is left alone.
  const int x = tree.OffsetX, y = tree.OffsetY;
  if (action && !(this->*action)()) return;
  Refresh1Click(true);
  tree.SetScrollOffsetY(y);
  tree.SetScrollOffsetX(x);
}

void Tfrm_TarnwellUninstaller::Uninstall1Click() {
  if (busy_) return;
  KeepingScroll(&Tfrm_TarnwellUninstaller::RunStandardUninstall);
}

void Tfrm_TarnwellUninstaller::Delete1Click() {
  if (busy_) return;
  KeepingScroll(&Tfrm_TarnwellUninstaller::DeleteUninstallEntryAsked);
}

// Asks, runs the program's own uninstaller and waits for it. The result tells KeepingScroll
// whether to load the list again: false after a cancel or without a selection, true when the entry
// may have changed.
bool Tfrm_TarnwellUninstaller::RunStandardUninstall() {
  const tAG_UnInstData* current = CurrentRecord();
  if (!current) return false;
  // The list may be filled again while the uninstaller runs and its
  // records freed: what is needed is copied first.
  const tAG_UnInstData record = *current;
  const std::wstring notice = L"Notice: It is about to call the uninstaller of " + Quoted(record.DisplayName) +
                              L" for it's uninstallation!" + L"\r\n\r\n" + L"Contine?";
  if (fw::PlainMessageBox(Handle(), notice, L"Notice", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return false;

  // Raised only after the question was confirmed and lowered when the inner block ends. It has to
  // be down again before KeepingScroll reloads, or Refresh1Click would return without doing
  // anything.
  ++busy_;
  TUninstallRun run;
  {
    struct Done {
      int& busy;
      ~Done() { --busy; }
    } done{busy_};
    btn_Uninstall->SetEnabled(false);
    btn_Delete->SetEnabled(false);
    // A stop left over from earlier would end the new run at once.
    stop_.Clear();
    fw::ThreadJob job(stop_);
    UninstallerRunner runner(job);
    run = runner.Run(record.UninstallString);
  }
  // The buttons were switched off for the run; this sets them by the selection that is there now.
  UpdateSelectionActions(CurrentRecord());
  if (!run.Started) {
    const std::wstring text =
        L"An error occurred while trying to remove " + record.DisplayName +
        L". It may has already been uninstalled.\r\n\r\nWould you like to remove the uninstalling " +
        L"information of " + record.DisplayName + L" from registry?";
    if (ShowSkinnedMessageBox(text, L"Notice", MsgButton(mbYes) | MsgButton(mbNo), false) == kIdYes)
      RemoveEntry(record);
    // The list is read again whatever was answered, since an uninstaller that cannot start often
    // means that the entry is out of date.
    return true;
  }
  return !record.RegRoots.empty();
}

bool Tfrm_TarnwellUninstaller::DeleteUninstallEntryAsked() { return DeleteUninstallEntry(false); }

// Deletes the registry entry without running an uninstaller. With silent set the question is
// skipped, while messages about a failure still appear. The record is copied before the question,
// as the box lets other messages through.
bool Tfrm_TarnwellUninstaller::DeleteUninstallEntry(bool silent) {
  const tAG_UnInstData* current = CurrentRecord();
  if (!current) return false;
  const tAG_UnInstData record = *current;
  if (!silent) {
    const std::wstring text =
        L"Warning: It is about to delete the Uninstalling information of " + Quoted(record.DisplayName) +
        L" from\r\nregistry! After removing, you won ' t be able to " + L" uninstall this program through\r\n" +
        Quoted(L"Add or Remove Programs") + L" in the Control Panel of your system." + L"\r\r" + L"Continue?" +
        L"\r\r" + L"Suggestion: Please try Uninstalling Operation before carrying out this operation!";
    if (ShowSkinnedMessageBox(text, L"Warning", MsgButton(mbOk) | MsgButton(mbCancel), false) != kIdOk) return false;
  }
  return RemoveEntry(record);
}

// Has the entry backed up and removed, and reports what went wrong. False means that nothing was
// deleted, because of a refusal or a failed backup. Leftovers still give true: part of the entry
// is gone, so the list has to be loaded again.
bool Tfrm_TarnwellUninstaller::RemoveEntry(const tAG_UnInstData& record) {
  guard::TRegistryDoorStore registry;
  fw::ThreadJob job;
  TEntryBackupSinkWin32 sink(job);
  EntryRemoval removal(registry, sink, job, RegScanFolderOf(backupRoot_), NowFileStamp());
  const TEntryRemovalResult result = removal.Remove({&record});
  // One record went in, so the first outcome is the one that belongs to it.
  const TEntryOutcome& out = result.Entries.front();
  if (!out.Refusal.empty()) {
    ShowSkinnedMessageBox(
        L"The uninstalling information of " + record.DisplayName + L" was not deleted: " + out.Refusal + L".",
        CurrentProduct.ProductKey, MsgButton(mbOk), false);
    return false;
  }
  if (!result.BackupError.empty()) {
    ShowSkinnedMessageBox(L"The uninstalling information of " + record.DisplayName +
                              L" was not deleted, because its backup could not be made:\r\n" + result.BackupError,
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
    return false;
  }
  if (!out.Kept.empty()) {
    std::wstring text = L"Some of the uninstalling information of " + record.DisplayName +
                        L" could not be deleted (its backup is " + result.BackupFile + L"):";
    for (const TEntryKept& k : out.Kept) text += L"\r\n" + k.Location + L": " + k.Reason;
    ShowSkinnedMessageBox(text, CurrentProduct.ProductKey, MsgButton(mbOk), false);
  }
  return true;
}

void Tfrm_TarnwellUninstaller::DeepUninstallwithTU1Click() {
  const tAG_UnInstData* record = CurrentRecord();
  if (!record || !MainFormHandle) return;
  TProgramFsWin32 fs;
  const std::wstring path = CompleteUninstallPath(*record, fs);
  // The entry's own name names the program: the path is often its
  // uninstaller's ("uninstall.exe", "unins000.exe"). Copied: the list may
  // be filled again while the page works.
  const std::wstring name = record->DisplayName;
  if (!path.empty()) SendUninstallProgram(MainFormHandle, path, name);
}

void Tfrm_TarnwellUninstaller::DropFile(fw::DragEvent& e) {
  std::wstring name;
  // Only a drop of exactly one file is passed on to the main window. Anything else beeps, and
  // DROPEFFECT_NONE tells the drag source that nothing was taken.
  const int kind = GetDroppedFileName(e.data, e.formats, name);
  if (kind == dfOneFile && MainFormHandle) {
    SendUninstallProgram(MainFormHandle, name);
  } else {
    fw::Beep();
    e.effect = DROPEFFECT_NONE;
  }
}

void Tfrm_TarnwellUninstaller::btn_FindProgramClick() { OpenSearchWindow(&InstalledPrograms, Handle()); }

void Tfrm_TarnwellUninstaller::btn_ExtFunClick() {
  if (busy_) return;
  bool changed = false;
  {
    Tfrm_FixUninstallProblem window({backupRoot_});
    window.ShowModal();
    // Copied out before the block destroys the window, so that the reload runs with the window
    // already gone.
    changed = window.Changed();
  }
  if (changed) Refresh1Click(true);
}

void Tfrm_TarnwellUninstaller::Goto(int which) {
  const tAG_UnInstData* record = CurrentRecord();
  if (!record) return;
  switch (which) {
    case 0:
      if (fw::DirectoryExists(record->InstallLocation))
        ::ShellExecuteW(nullptr, nullptr, L"Explorer.exe", record->InstallLocation.c_str(), nullptr, SW_SHOWNORMAL);
      break;
    case 1:
      // The two lists are checked separately because each one's last element is read, and that is
      // undefined on an empty list.
      if (!record->RegPaths.empty() && !record->RegRoots.empty())
        JumpToRegistryKey(RegKeyText(record->RegRoots.back(), record->RegPaths.back()), L"");
      break;
    case 2:
      if (!Trim(record->URLInfoAbout).empty()) fw::ShellOpen(Trim(record->URLInfoAbout));
      break;
    case 3:
      if (!Trim(record->HelpLink).empty()) fw::ShellOpen(Trim(record->HelpLink));
      break;
  }
}

void Tfrm_TarnwellUninstaller::CopyInfo(int tag) {
  const tAG_UnInstData* record = CurrentRecord();
  if (!record) return;
  PutOnClipboard(Handle(), CopyInfoValue(tag, *record));
}

// ---- Messages

void Tfrm_TarnwellUninstaller::SetVisible(bool visible) {
  TPageForm::SetVisible(visible);
  // Each show fills the list anew, once the page has its size.
  if (visible && HandleAllocated()) ::PostMessageW(Handle(), kReloadMessage, 0, 0);
}

LRESULT Tfrm_TarnwellUninstaller::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SELECTPROGRAM:
      // On 64-bit Windows an LPARAM is wider than int: 4294967296 would be cut down to 0 and
      // select the first program. Values outside the range are dropped.
      if (lp >= 0 && lp <= INT32_MAX) SelectProgram(static_cast<int>(lp));
      return 0;
    case kReloadMessage: {
      MSG more;
      // Several shows in a row fill the list once.
      while (::PeekMessageW(&more, Handle(), kReloadMessage, kReloadMessage, PM_REMOVE)) {
      }
      // The page may have been hidden again since the message was posted; the next show posts
      // another one.
      if (Showing()) Refresh1Click(true);
      return 0;
    }
    case kDoubleClickMessage:
      // The selection can disappear between the double click and this message, for instance
      // through a reload, so it is checked again.
      if (CurrentRecord()) Uninstall1Click();
      return 0;
  }
  return TPageForm::WndProc(msg, wp, lp);
}

}  // namespace uninstall
