// The complete-uninstall page's controls: the start page with its choices
// and the wait for a program's own uninstaller, the results page with the
// finish line, the two result lists and the summary of a removal, the
// pictures of the "Smart Scan"/"Uninstall" button and the order Tab walks.
#include <windows.h>
#include <algorithm>
#include <functional>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/control_builder.h"
#include "framework/files.h"
#include "framework/gdi_handles.h"
#include "framework/graphic.h"
#include "framework/ui_job.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/helpers/text_helpers.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "ui/skinned_painters.h"
#include "uninstall/complete/result_texts.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/scan/ai_scan_task.h"
using namespace base;
using namespace guard;
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

namespace {

constexpr TColor kPageColour = 0xFFFCF9;
constexpr TColor kPlaceholderGrey = 8421504;
constexpr TColor kEmptyListText = 6579300;
constexpr TColor kLinkBlue = 0xFF0000;

// A registry list node: its item, and -1 for the item's own row or the
// index of its child row (0 "RootKey", 1 "RegPath").
struct TRegRow {
  size_t item = 0;
  int child = -1;
};

// The pages' texts: fixed bounds, wrapped, on the page's colour.
constexpr fw::LabelArgs kPageText{.autoSize = false, .wordWrap = true, .transparent = true};
// A text of one line, laid out beside others.
constexpr fw::LabelArgs kLineText{.autoSize = false, .wordWrap = false, .transparent = true};

// The selection colour faded two thirds of the way to white.
TTLColor UnfocusedRowColour() {
  const COLORREF h = ::GetSysColor(COLOR_HIGHLIGHT);
  const auto towardsWhite = [](int c) { return 255 - (255 - c) / 3; };
  return RGB(towardsWhite(GetRValue(h)), towardsWhite(GetGValue(h)), towardsWhite(GetBValue(h)));
}

TStringTreeList* MakeList(TWinControl& parent, TAlign align, int height,
                          std::initializer_list<TTreeListControl::TColumnSpec> columns) {
  TStringTreeList* list = TStringTreeList::Create(fw::ArgsOf<TTreeListCreateArgs>(
      {.owner = &parent, .parent = &parent, .width = 560, .height = height, .align = align}));
  list->SetColor(clWhite);
  // A name or path its column cuts shows whole in a tip.
  list->ShowHint = true;
  list->HintMode = treeview::hmTooltip;
  list->SelectionOptions |= toFullRowSelect;
  list->SetPaintOptions(list->PaintOptions & ~(toShowTreeLines | toThemeAware));
  // The row a "Goto" command acts on shows while another window has the
  // focus too: the system's colour for that is the list's white, nearly.
  const TTLColor unfocused = UnfocusedRowColour();
  list->Colors.SetColor(TTLColors::UnfocusedSelectionColor, unfocused);
  list->Colors.SetColor(TTLColors::UnfocusedSelectionBorderColor, unfocused);
  list->ShowColumns(columns);
  return list;
}

// A line of text that lets what stands beside it follow its text: its font
// comes from its parents, which may change it after it was placed, so the
// layout is checked again as it paints (a change moves the neighbours and
// paints again, once).
class TLaidOutLabel : public TLabel {
 public:
  using TLabel::TLabel;
  std::function<void()> OnLaidOut;
  void Paint(TCanvas& canvas) override {
    if (OnLaidOut) OnLaidOut();
    TLabel::Paint(canvas);
  }
};

int TextWidth(TControl& control, const std::wstring& text, bool bold = false) {
  fw::ClientDC screen(nullptr);
  TCanvas measure(screen.Get());
  measure.Font().Assign(control.EffectiveFont());
  if (bold) measure.Font().SetStyle(static_cast<TFontStyles>(fsBold));
  const int w = measure.TextWidth(text);
  measure.SetHandle(nullptr);
  return w;
}

// The two pictures of btn_Uninstall, drawn for the program: a magnifier
// for the scan, a red cross for the removal.
void DrawButtonPictures(TImageList& list) {
  constexpr TColor kMask = 0xFF00FF;
  for (int picture = 0; picture < 2; ++picture) {
    TBitmap bitmap(16, 16);
    HDC dc = bitmap.Canvas().Handle();
    RECT all{0, 0, 16, 16};
    fw::BrushHandle mask(::CreateSolidBrush(static_cast<COLORREF>(kMask)));
    ::FillRect(dc, &all, mask.Get());
    if (picture == 0) {
      fw::PenHandle pen(::CreatePen(PS_SOLID, 2, RGB(0x1E, 0x5A, 0x9C)));
      fw::SelectGuard p(dc, pen.Get());
      fw::SelectGuard b(dc, ::GetStockObject(NULL_BRUSH));
      ::Ellipse(dc, 2, 2, 11, 11);
      ::MoveToEx(dc, 10, 10, nullptr);
      ::LineTo(dc, 14, 14);
    } else {
      fw::PenHandle pen(::CreatePen(PS_SOLID, 3, RGB(0xC8, 0x28, 0x28)));
      fw::SelectGuard p(dc, pen.Get());
      ::MoveToEx(dc, 3, 3, nullptr);
      ::LineTo(dc, 13, 13);
      ::MoveToEx(dc, 13, 3, nullptr);
      ::LineTo(dc, 3, 13);
    }
    list.AddMasked(bitmap, kMask);
  }
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void Tfrm_RorirEzuveruzeri::SetUpPage(TPanel& start, TPanel& results) {
  fw::Make<TLabel>({.parent = &start,
                    .left = 8,
                    .top = 6,
                    .width = 560,
                    .height = 44,
                    .caption = L"This function can fully clean leftover files, registry settings and all fragments "
                               L"of a program out of your PC.  It's very useful for programs which don't provide "
                               L"uninstaller for their uninstallation. If you fail to fully remove a program "
                               L"bySoftware Uninstaller (ie Add or Remove Program), try this."},
                   {.name = L"ptb_SmrtScanTitle", .label = kPageText});
  btn_SelSoftNotice = fw::Make<TLabel>({.parent = &start,
                                        .left = 8,
                                        .top = 54,
                                        .width = 560,
                                        .height = 20,
                                        .caption = L"Where is the file or program you want to remove/uninstall"},
                                       {.label = kPageText});
  auto choice = [&](int tag, const wchar_t* name, const wchar_t* caption) {
    // As wide as the path below, room for the longest choice.
    TGlowButton* b = fw::Make<TGlowButton>(
        {.parent = &start, .left = 9, .top = 76 + 45 * tag, .width = 385, .height = 33, .caption = caption},
        {.name = name, .onClick = [this, tag](TControl&) { btn_UninstPrgrmgrpClick(tag); }});
    b->Tag = tag;
    return b;
  };
  btn_UninstPrgrmgrp = choice(0, L"btn_UninstPrgrmgrp", L"I want to uninstall a program in Program Group");
  btn_UninstRunningFile = choice(1, L"btn_UninstRunningFile", L"I want to uninstall a program running");
  btn_UninstShrtcut =
      choice(2, L"btn_UninstShrtcut", L"I find shortcut files of the program which hasn't got an uninstaller");
  btn_UninstExefile = choice(3, L"btn_UninstExefile", L"I find executable files of the program in my PC");
  e_UninstallPath = fw::Make<TEdit>({.parent = &start, .left = 9, .top = 256, .width = 385, .height = 21},
                                    {.name = L"e_UninstallPath"});
  e_UninstallPath->SetReadOnly(true);
  // While empty and not being typed in, the edit shows what it is for.
  e_UninstallPath->WindowProcHook = [this](TMessageEvent& e) {
    if (e.msg != WM_PAINT || !e_UninstallPath->Text().empty() || e_UninstallPath->Focused()) return;
    HWND wnd = e_UninstallPath->Handle();
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(wnd, &ps);
    RECT r{};
    ::GetClientRect(wnd, &r);
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    TCanvas canvas(dc);
    canvas.Font().Assign(e_UninstallPath->EffectiveFont());
    canvas.Font().SetColor(kPlaceholderGrey);
    canvas.Font().SetStyle(static_cast<TFontStyles>(fsItalic));
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    RECT text{r.left + 2, r.top, r.right - 2, r.bottom};
    canvas.DrawText(L"file prepare to be uninstalled...", text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    canvas.SetHandle(nullptr);
    ::EndPaint(wnd, &ps);
    e.handled = true;
  };
  e_UninstallPath->OnEnter = [this](TWinControl&) { e_UninstallPath->Invalidate(); };
  auto* notice = fw::Make<TLaidOutLabel>({.parent = &start,
                                          .left = 9,
                                          .top = 284,
                                          .width = 420,
                                          .height = 20,
                                          .caption = L"You can also drag file to here, or drag this cross"},
                                         {.label = kLineText});
  btn_DragNotice = notice;
  // The line goes on after the cross (SetUpFinderAndDrop places both).
  lb_DragNoticeTail = fw::Make<TLabel>(
      {.parent = &start, .left = 300, .top = 284, .width = 100, .height = 20, .caption = L"to window..."},
      {.label = kLineText});
  notice->OnLaidOut = [this] { LayOutDragNotice(); };
  SetUpWaitPanel(start);

  SetUpFinishNotice(results);
  lb_Scan = fw::Make<TLabel>(
      {.parent = &results,
       .left = 4,
       .top = 40,
       .width = 520,
       .height = 100,
       .caption = L"\n\n       Scanning for all pieces of the selected program, \n\n       Please wait...\n"},
      {.name = L"lb_Scan", .visible = false, .label = kPageText});
  SetUpResultLists(results);
  SetUpSummary(results);
  DrawButtonPictures(buttonPictures_);
}

void Tfrm_RorirEzuveruzeri::SetUpWaitPanel(TPanel& start) {
  pl_WaitUninstaller = fw::Make<TPanel>({.parent = &start, .width = 560, .height = 300},
                                        {.name = L"pl_WaitUninstaller", .color = kPageColour, .visible = false});
  fw::Make<TLabel>({.parent = pl_WaitUninstaller,
                    .left = 20,
                    .top = 40,
                    .width = 500,
                    .height = 24,
                    .caption = L"Waiting for program's uninstaller to complete"},
                   {.font = {.style = fsBold}, .label = kPageText});
  fw::Make<TLabel>({.parent = pl_WaitUninstaller,
                    .left = 20,
                    .top = 80,
                    .width = 500,
                    .height = 44,
                    .caption = L"If you want to start uninstallation with TU without completion of the program's "
                               L"uninstaller, please click Abort to run scan by TU Now:"},
                   {.label = kPageText});
  btn_AbortUninstaller = fw::Make<TGlowButton>(
      {.parent = pl_WaitUninstaller, .left = 20, .top = 130, .width = 100, .height = 30, .caption = L"Abort"},
      {.name = L"btn_AbortUninstaller", .onClick = [this](TControl&) { btn_AbortUninstallerClick(); }});
}

void Tfrm_RorirEzuveruzeri::SetUpFinishNotice(TPanel& results) {
  pl_FinishNotice = fw::Make<TPanel>({.parent = &results, .width = 560, .height = 36, .align = TAlign::alTop},
                                     {.name = L"pl_FinishNotice", .color = kPageColour});
  // Placed by LayOutFinishNotice once their texts are known.
  const TControlArgs part{.parent = pl_FinishNotice, .top = 10, .width = 10, .height = 16};
  TLabel* before = fw::Make<TLabel>(fw::At(part, 0, 10, L"Completely scanned for "), {.label = kLineText});
  ptb_ResultReport = fw::Make<TPaintBox>({.parent = pl_FinishNotice}, {.name = L"ptb_ResultReport"});
  ptb_ResultReport->OnPaint = [this](TPaintBox&, TCanvas& canvas) { PaintResultReport(canvas); };
  TLabel* click = fw::Make<TLabel>(fw::At(part, 0, 10, L".  Click "), {.label = kLineText});
  lb_3 = fw::Make<TLabel>(fw::At(part, 0, 10, L"Unisntall"), {.name = L"lb_3",
                                                              .font = {.style = fsUnderline, .color = kLinkBlue},
                                                              .cursor = crHandPoint,
                                                              .label = kLineText,
                                                              .onClick = [this](TControl&) { btn_UninstallClick(); }});
  TLabel* after = fw::Make<TLabel>(fw::At(part, 0, 10, L" to start removing."), {.label = kLineText});
  // The line is laid out again whenever the name in it changes.
  finishParts_ = {before, click, lb_3, after};
  LayOutFinishNotice();
}

void Tfrm_RorirEzuveruzeri::LayOutFinishNotice() {
  // 8 pixels from the page's edge, as the summary's headline.
  int x = 8;
  auto place = [&](TControl* c, int width) {
    c->SetBounds(x, c == ptb_ResultReport ? 2 : 11, width, c == ptb_ResultReport ? 32 : 16);
    x += width;
  };
  place(finishParts_[0], TextWidth(*finishParts_[0], finishParts_[0]->Caption()));
  ptb_ResultReport->Hint = CurrentTargetName;
  // The name is drawn bold: measured bold, with room for the anti-aliased
  // text's overhang.
  place(ptb_ResultReport, TextWidth(*ptb_ResultReport, CurrentTargetName, true) + 50);
  for (size_t i = 1; i < finishParts_.size(); ++i)
    place(finishParts_[i], TextWidth(*finishParts_[i], finishParts_[i]->Caption()) + 2);
}

void Tfrm_RorirEzuveruzeri::PaintResultReport(TCanvas& canvas) {
  const int index = GetFileIconIndex(CurrentTargetShown);
  if (index >= 0) ::ImageList_Draw(largeIcons_.Handle(), index, canvas.Handle(), 4, 0, ILD_TRANSPARENT);
  TFont font;
  font.Assign(ptb_ResultReport->EffectiveFont());
  font.SetStyle(static_cast<TFontStyles>(fsBold));
  const int h = ptb_ResultReport->Height();
  DrawTextGdiPlus(canvas, font, RECT{40, std::max(0, (h - 14) / 2), ptb_ResultReport->Width() - 40, 16}, false,
                  ptb_ResultReport->Hint);
}

void Tfrm_RorirEzuveruzeri::SetUpResultLists(TPanel& results) {
  tlv_RegFoundLst = MakeList(results, TAlign::alTop, 150, {{L"Registry entries", 430}, {L"Type", 113}});
  tlv_RegFoundLst->SetName(L"tlv_RegFoundLst");
  tlv_RegFoundLst->SetTop(40);
  tlv_RegFoundLst->SetNodeDataSize(static_cast<int>(sizeof(TRegRow)));
  tlv_RegFoundLst->MiscOptions |= toCheckSupport;
  tlv_RegFoundLst->SetPaintOptions(tlv_RegFoundLst->PaintOptions | toShowButtons | toShowRoot);
  tlv_RegFoundLst->SetImages(&smallIcons_);
  tlv_RegFoundLst->OnInitNode = [](TBaseTreeList& tree, TInitNodeEvent& e) {
    TRegRow* row = tree.GetNodeDataAs<TRegRow>(e.node);
    if (!e.parentNode) {
      row->child = -1;
      tree.SetNodeCheckType(e.node, ctCheckBox);
      e.node->CheckState = csCheckedNormal;
      e.initialStates |= ivsHasChildren;
      return;
    }
    row->item = tree.GetNodeDataAs<TRegRow>(e.parentNode)->item;
    row->child = static_cast<int>(e.node->Index);
  };
  tlv_RegFoundLst->OnInitChildren = [](TBaseTreeList&, TInitChildrenEvent& e) { e.childCount = 2; };
  tlv_RegFoundLst->OnGetText = [this](TCustomStringTreeList& list, TGetTextEvent& e) {
    e.cellText.clear();
    const TRegRow* row = list.GetNodeDataAs<TRegRow>(e.node);
    if (!row || row->item >= task_->RegistryItems.size()) return;
    const tAG_RegData& r = *task_->RegistryItems[row->item];
    if (row->child < 0) {
      e.cellText = e.column <= 0 ? RegistryRowText(r) : r.Description;
    } else if (e.column <= 0) {
      e.cellText = row->child == 0 ? L"RootKey:   " + RegistryRootText(r) : L"RegPath:   " + RegistryRowText(r);
    }
  };
  tlv_RegFoundLst->OnGetImageIndex = [this](TTreeListControl& tree, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    const TRegRow* row = tree.GetNodeDataAs<TRegRow>(e.node);
    if (!row || row->child >= 0) return;
    if (regEditIcon_ < 0) regEditIcon_ = GetFileIconIndex(WindowsFolder() + L"\\RegEdit.exe");
    e.imageIndex = regEditIcon_;
  };
  tlv_RegFoundLst->OnAfterPaint = [this](TTreeListControl& tree, TAfterPaintEvent& e) {
    if (tree.GetRootNodeCount() != 0) return;
    e.canvas.Font().Assign(tree.EffectiveFont());
    e.canvas.Font().SetColor(kEmptyListText);
    e.canvas.Brush().SetStyle(TBrushStyle::bsClear);
    e.canvas.TextOut(5, 10 + tree.Header().Height(), L"No related registry information found");
  };

  tlv_FileFoundLst = MakeList(results, TAlign::alClient, 170, {{L"Files", 290}, {L"Size", 103}, {L"Type", 150}});
  tlv_FileFoundLst->SetName(L"tlv_FileFoundLst");
  tlv_FileFoundLst->SetNodeDataSize(static_cast<int>(sizeof(TFileRow)));
  tlv_FileFoundLst->SetPaintOptions(tlv_FileFoundLst->PaintOptions & ~(toShowButtons | toShowRoot));
  tlv_FileFoundLst->SetImages(&smallIcons_);
  tlv_FileFoundLst->OnGetText = [this](TCustomStringTreeList& list, TGetTextEvent& e) {
    const TFileRow* row = list.GetNodeDataAs<TFileRow>(e.node);
    e.cellText.clear();
    if (row && row->skipped) {
      // A folder the scope rule refused says why, as the cleaners' rows do;
      // it has no size, nothing of it being offered.
      if (row->item >= task_->SkippedScopes.size()) return;
      const TSkippedScope& s = task_->SkippedScopes[row->item];
      if (e.column <= 0) e.cellText = s.Folder;
      if (e.column == 2) e.cellText = L"Skipped: " + s.Reason;
      return;
    }
    if (!row || row->item >= task_->FileItems.size()) return;
    const tAG_RegData& f = *task_->FileItems[row->item];
    if (e.column <= 0) {
      e.cellText = f.Paths.empty() ? std::wstring() : f.Paths[0];
    } else if (e.column == 1) {
      const int64_t size = FileRowSize(row->item);
      e.cellText = size < 0 ? std::wstring() : FormatByteSize(static_cast<double>(size));
    } else {
      e.cellText = f.Description;
    }
  };
  tlv_FileFoundLst->OnGetImageIndex = [this](TTreeListControl& tree, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    // A skipped folder's row shows no picture, as the cleaners' does.
    const TFileRow* row = tree.GetNodeDataAs<TFileRow>(e.node);
    if (!row || row->skipped || row->item >= task_->FileItems.size()) return;
    tAG_RegData& f = *task_->FileItems[row->item];
    if (f.ImageIndex < 0 && !f.Paths.empty()) f.ImageIndex = std::max(0, GetFileIconIndex(f.Paths[0]));
    e.imageIndex = f.ImageIndex;
  };

  GotoFile1 = &pop_FileOpr.Items().Add(L"Goto File", [this](TMenuItem&) { GotoFile1Click(); });
  pop_FileOpr.OwnerDraw = true;
  SkinMenuItems(pop_FileOpr.Items());
  pop_FileOpr.OnPopup = [this](TPopupMenu&) {
    GotoFile1->Caption = menuList_ == tlv_RegFoundLst ? L"Goto Key" : L"Goto File";
  };
  for (TStringTreeList* list : {tlv_RegFoundLst, tlv_FileFoundLst}) {
    list->SelectionOptions |= toRightClickSelect;
    list->OnMouseUp = [this, list](TControl& sender, TMouseEvent& e) {
      if (e.button != TMouseButton::mbRight) return;
      menuList_ = list;
      const POINT at = sender.ClientToScreen({e.x, e.y});
      // Owned by the page's window, the menu leaves it active and the list
      // its focus: the row it acts on shows as the selected one.
      pop_FileOpr.Popup(at.x, at.y, ::GetAncestor(list->Handle(), GA_ROOT));
    };
  }
  OpenRegistryKey = [](const std::wstring& key) { JumpToRegistryKey(key, L""); };
  ShowFileInExplorer = [](const std::wstring& file) { SelectInExplorer(file); };
}

void Tfrm_RorirEzuveruzeri::SetUpSummary(TPanel& results) {
  pl_Summary = fw::Make<TPanel>({.parent = &results, .align = TAlign::alClient},
                                {.name = L"pl_Summary", .color = kPageColour, .visible = false});
  // The headline keeps 8 pixels from the page's edges: it sits in a band
  // of its own above the list.
  TPanel* headline =
      fw::Make<TPanel>({.parent = pl_Summary, .height = 56, .align = TAlign::alTop}, {.color = kPageColour});
  lb_Summary = fw::Make<TLabel>({.parent = headline, .left = 8, .top = 6, .width = 544, .height = 46},
                                {.name = L"lb_Summary", .label = kPageText});
  headline->OnResize = [this](TWinControl& band) {
    lb_Summary->SetBounds(8, 6, std::max(band.Width() - 16, 0), band.Height() - 8);
  };
  tlv_Summary = MakeList(*pl_Summary, TAlign::alClient, 200, {{L"Item", 400}, {L"What became of it", 150}});
  tlv_Summary->SetName(L"tlv_Summary");
  tlv_Summary->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  tlv_Summary->SetPaintOptions(tlv_Summary->PaintOptions & ~(toShowButtons | toShowRoot));
  tlv_Summary->OnGetText = [this](TCustomStringTreeList& list, TGetTextEvent& e) {
    const size_t* i = list.GetNodeDataAs<size_t>(e.node);
    e.cellText.clear();
    if (!i || *i >= summaryRows_.size()) return;
    e.cellText = e.column <= 0 ? summaryRows_[*i].first : summaryRows_[*i].second;
  };
}

// Tab walks the page's controls in this order, skipping those hidden or
// disabled; Shift+Tab walks back.
void Tfrm_RorirEzuveruzeri::SetUpTabOrder() {
  tabOrder_ = {btn_UninstPrgrmgrp, btn_UninstRunningFile, btn_UninstShrtcut, btn_UninstExefile,
               e_UninstallPath,    btn_AbortUninstaller,  tlv_RegFoundLst,   tlv_FileFoundLst,
               tlv_Summary,        btn_Restore,           btn_Rescan,        btn_Uninstall};
  for (TWinControl* control : tabOrder_) {
    control->SetTabStop(true);
    auto previous = control->WindowProcHook;
    control->WindowProcHook = [this, control, previous](TMessageEvent& e) {
      if (e.msg == WM_KEYDOWN && e.wp == VK_TAB) {
        FocusNextInTabOrder(control, ::GetKeyState(VK_SHIFT) < 0);
        e.handled = true;
        return;
      }
      if (previous) previous(e);
    };
  }
}

void Tfrm_RorirEzuveruzeri::FocusNextInTabOrder(TWinControl* from, bool back) {
  const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), from);
  if (at == tabOrder_.end()) return;
  const size_t n = tabOrder_.size();
  size_t i = static_cast<size_t>(at - tabOrder_.begin());
  for (size_t step = 1; step < n; ++step) {
    const size_t next = back ? (i + n - step) % n : (i + step) % n;
    TWinControl* c = tabOrder_[next];
    if (c->HandleAllocated() && ::IsWindowVisible(c->Handle()) && ::IsWindowEnabled(c->Handle())) {
      c->SetFocus();
      return;
    }
  }
}

void Tfrm_RorirEzuveruzeri::ShowResults(bool lists) {
  lb_Scan->SetVisible(!lists);
  pl_Summary->SetVisible(false);
  pl_FinishNotice->SetVisible(lists);
  tlv_RegFoundLst->SetVisible(lists);
  tlv_FileFoundLst->SetVisible(lists);
}

bool Tfrm_RorirEzuveruzeri::ShowingSummary() const { return pl_Summary && pl_Summary->Visible(); }

// The scan lists what it found; the removal also takes a Start-menu group
// that it leaves empty. Such a group is listed as a row of its own, so the
// list shows every item the removal takes.
void Tfrm_RorirEzuveruzeri::AddRemovalOnlyRows() {
  if (task_->FileItems.empty() || task_->Folders.ProgramGroupRoots.empty()) return;
  fw::ThreadJob job;
  const TProtectedTargets protect = MakeDenyList(ScanFs(), task_->Folders.AllFolders(), RunningProgramFolder(), job);
  TRemovalFsWin32 fs;
  const TRegDataList none;
  TRemovalPlan plan = PlanRemoval(fs, {none, task_->FileItems, protect, BackUpDir, BackUpDir});
  TakeEmptiedGroups(fs, plan, task_->Folders.ProgramGroupRoots, protect, BackUpDir);
  for (const TRemovalFile& f : plan.Files) {
    if (!f.IsFolder) continue;
    const bool listed = std::any_of(task_->FileItems.begin(), task_->FileItems.end(), [&](const auto& item) {
      return !item->Paths.empty() && SameScanText(item->Paths[0], f.Path);
    });
    if (listed) continue;
    // Before the first row inside it, as the scan lists a folder before
    // what it holds: the removal then takes the folder whole, its entries
    // with it, and one index line puts them all back.
    const auto inside = std::find_if(task_->FileItems.begin(), task_->FileItems.end(), [&](const auto& item) {
      return !item->Paths.empty() && PathIsBelow(item->Paths[0], f.Path);
    });
    task_->FileItems.insert(inside, MakeFileItem(f.Path, scan_label::kStartMenuFolder, 0));
  }
}

void Tfrm_RorirEzuveruzeri::FillLists() {
  tlv_FileFoundLst->Clear();
  tlv_RegFoundLst->Clear();
  fileSizes_.assign(task_->FileItems.size(), -1);
  std::vector<TFoundSize> sizes;
  fw::ThreadJob job;
  // The folders the scope rule would not let the removal take whole head
  // the list, where the program's own folder would have been.
  for (size_t i = 0; i < task_->SkippedScopes.size(); ++i)
    *tlv_FileFoundLst->GetNodeDataAs<TFileRow>(tlv_FileFoundLst->AddChildNode(nullptr)) = TFileRow{i, true};
  for (size_t i = 0; i < task_->FileItems.size(); ++i) {
    const tAG_RegData& f = *task_->FileItems[i];
    // A folder's listing number is its entry count: the row shows the
    // bytes below it instead.
    const bool folder = !f.Paths.empty() && IsFolder(f.Paths[0]);
    if (folder) {
      fileSizes_[i] = GetFolderSize(f.Paths[0], job, true);
    } else {
      fileSizes_[i] = f.Size;
    }
    sizes.push_back({f.Paths.empty() ? std::wstring() : f.Paths[0], fileSizes_[i], folder});
    *tlv_FileFoundLst->GetNodeDataAs<TFileRow>(tlv_FileFoundLst->AddChildNode(nullptr)) = TFileRow{i, false};
  }
  for (size_t i = 0; i < task_->RegistryItems.size(); ++i)
    *tlv_RegFoundLst->GetNodeDataAs<TRegRow>(tlv_RegFoundLst->AddChildNode(nullptr)) = TRegRow{i, -1};
  tlv_FileFoundLst->Header().Columns()[0]->SetText(L"Files  -  " + std::to_wstring(task_->FileItems.size()) +
                                                   L" items");
  tlv_FileFoundLst->Header().Columns()[1]->SetText(L"Size  -  " +
                                                   FormatByteSize(static_cast<double>(FoundFilesTotal(sizes))));
  tlv_RegFoundLst->Header().Columns()[0]->SetText(L"Registry entries  -  " +
                                                  std::to_wstring(task_->RegistryItems.size()) + L" items");
  LayOutFinishNotice();
  ptb_ResultReport->Invalidate();
}

int64_t Tfrm_RorirEzuveruzeri::FileRowSize(size_t item) const {
  return item < fileSizes_.size() ? fileSizes_[item] : -1;
}

bool Tfrm_RorirEzuveruzeri::RegistryItemTicked(size_t item) const {
  for (PTreeNode node = tlv_RegFoundLst->GetFirstChild(nullptr); node; node = tlv_RegFoundLst->GetNextSibling(node)) {
    const TRegRow* row = tlv_RegFoundLst->GetNodeDataAs<TRegRow>(node);
    if (row && row->item == item) return tlv_RegFoundLst->GetNodeCheckState(node) == csCheckedNormal;
  }
  return true;
}

void Tfrm_RorirEzuveruzeri::GotoFile1Click() {
  if (menuList_ == tlv_RegFoundLst) {
    PTreeNode node = tlv_RegFoundLst->FocusedNode();
    const TRegRow* row = node ? tlv_RegFoundLst->GetNodeDataAs<TRegRow>(node) : nullptr;
    if (!row || row->item >= task_->RegistryItems.size()) return;
    const tAG_RegData& r = *task_->RegistryItems[row->item];
    if (r.Paths.empty() || r.Roots.empty()) return;
    // The key the row shows: its last root and path.
    if (OpenRegistryKey) OpenRegistryKey(RootKeyName(r.Roots.back()) + L"\\" + r.Paths.back());
    return;
  }
  if (menuList_ != tlv_FileFoundLst) return;
  PTreeNode node = tlv_FileFoundLst->FocusedNode();
  const TFileRow* row = node ? tlv_FileFoundLst->GetNodeDataAs<TFileRow>(node) : nullptr;
  if (!row) return;
  std::wstring path;
  if (row->skipped && row->item < task_->SkippedScopes.size())
    path = task_->SkippedScopes[row->item].Folder;
  else if (!row->skipped && row->item < task_->FileItems.size() && !task_->FileItems[row->item]->Paths.empty())
    path = task_->FileItems[row->item]->Paths[0];
  if (!path.empty() && ShowFileInExplorer) ShowFileInExplorer(path);
}

void Tfrm_RorirEzuveruzeri::ShowSummary(const std::wstring& failure) {
  const TRemovalResult& r = *lastRemoval_;
  TRemovalSummaryInput in;
  in.Error = !failure.empty() ? L"the removal stopped: " + failure : r.Error;
  in.Cancelled = r.Cancelled;
  in.Removed = r.Removed;
  in.Kept = r.Kept;
  // What went is counted as the file list listed it, not as the removal
  // took it (a folder moved whole is one act for every row below it).
  for (const auto& f : task_->FileItems)
    if (!f->Paths.empty()) in.Listed.push_back(f->Paths[0]);
  in.RegistryRemoved = r.RegistryRemoved;
  in.RegistryKept = r.RegistryKept;
  in.RegistryKept.insert(in.RegistryKept.end(), unticked_.begin(), unticked_.end());
  in.ServicesDeleted = r.ServicesDeleted;
  in.BackupBase = r.BackupBase;
  in.BackupRegistry = lastSettings_.BackupRegistry();
  in.BackupFiles = lastSettings_.BackupFiles();
  in.CompressBackup = lastSettings_.CompressBackup();
  summaryRows_.clear();
  for (const TSummaryRow& row : RemovalSummaryRows(in)) summaryRows_.emplace_back(row.Item, row.Outcome);
  tlv_FileFoundLst->Clear();
  tlv_RegFoundLst->Clear();
  tlv_Summary->Clear();
  for (size_t i = 0; i < summaryRows_.size(); ++i)
    *tlv_Summary->GetNodeDataAs<size_t>(tlv_Summary->AddChildNode(nullptr)) = i;
  lb_Summary->SetCaption(RemovalSummaryHeadline(in));
  pl_FinishNotice->SetVisible(false);
  tlv_RegFoundLst->SetVisible(false);
  tlv_FileFoundLst->SetVisible(false);
  lb_Scan->SetVisible(false);
  pl_Summary->SetVisible(true);
  pl_Summary->BringToFront();
  PageChanged();
}

}  // namespace uninstall
