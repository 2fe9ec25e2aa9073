/*
 * Shows the Start menu's Programs folders as a tree in a modal dialog and hands the chosen path
 * back through the caller's string. The constructor wires both views and builds the root. After
 * that, a change of the tree's selection lists that node's children in the flat list beside it,
 * reading the folder first if the node is still empty. A double click on a folder in the list
 * moves the tree's selection, which refills the list in turn. lastUsed_ remembers which view was
 * worked in, so that Ok knows where to read its answer.
 */
#include "uninstall/forms/sel_soft_in_prgrm_frm.h"

#include <windows.h>

#include "base/path_text.h"
#include "framework/control_builder.h"
#include "framework/hint_manager.h"
#include "shell/helpers/text_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/dialog_dress.h"
#include "uninstall/forms/path_tree.h"
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

namespace {

constexpr int kCsidlPrograms = 2;
constexpr int kCsidlCommonPrograms = 23;
const wchar_t kCaption[] = L"Select one program you wish to uninstall ...";
const wchar_t kDesktopIni[] = L"desktop.ini";

// A path that does not exist gives INVALID_FILE_ATTRIBUTES, which has every bit set, so it must be
// ruled out before the directory bit is tested.
bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Tfrm_SelSoftInPrgrm::Tfrm_SelSoftInPrgrm(std::wstring& result)
    : SystemImages(TImageList::System(TImageList::SystemSize::Small)),
      SystemImagesBig(TImageList::System(TImageList::SystemSize::Large)),
      result_(result) {
  TWinControl& client = DressDialog(*this, {kCaption, 600, 400});

  Label2 = fw::Make<TLabel>({.parent = &client, .left = 12, .top = 10, .width = 576, .height = 16, .caption = kCaption},
                            {.label = {.transparent = true}});

  auto tree = [&](int left, int width) {
    TStringTreeList* t = TStringTreeList::Create(fw::ArgsOf<TTreeListCreateArgs>(
        {.owner = &client, .parent = &client, .left = left, .top = 32, .width = width, .height = 312}));
    t->SetColor(clWhite);
    // A name or path its column cuts shows whole in a tip.
    t->ShowHint = true;
    t->HintMode = treeview::hmTooltip;
    t->SetDefaultText(L"");
    InitPathTree(*t);
    t->OnGetText = [](TCustomStringTreeList& s, TGetTextEvent& e) {
      // The trailing delimiter goes first: "C:\Menu\Games\" shows as "Games", where the name after
      // the last backslash would be empty.
      const TPathNodeData* d = PathNodeOf(s, e.node);
      e.cellText = d ? base::ExtractFileName(base::ExcludeTrailingPathDelimiter(d->Path)) : std::wstring();
    };
    t->OnGetImageIndex = [](TTreeListControl& s, TGetImageIndexEvent& e) { GetPathNodeImageIndex(s, e); };
    t->ShowHint = true;
    t->HintMode = hmHint;
    t->OnGetHint = [](TCustomStringTreeList& s, TGetHintEvent& e) {
      const TPathNodeData* d = PathNodeOf(s, e.node);
      if (d) e.hintText = L"Path: " + d->Path + L"\n\n" + L"Size: " + FormatByteSize(static_cast<double>(d->EntrySize));
    };
    // The selected entry reads white on the selection while the tree has
    // the focus.
    t->OnPaintText = [](TCustomStringTreeList& s, TPaintTextEvent& e) {
      e.canvas.Font().SetColor(s.IsNodeSelected(e.node) && s.Focused() ? clWhite : clBlack);
    };
    t->OnFocusChanged = [this, t](TBaseTreeList&, PTreeNode node, TColumnIndex) {
      // Losing the focused node keeps the last view on record, but the button's state is worked
      // out again either way.
      if (node) lastUsed_ = t;
      UpdateNextButton();
    };
    return t;
  };
  tlv_SoftUnloadTree = tree(12, 220);
  tlv_SoftUnloadTree->SetName(L"tlv_SoftUnloadTree");
  tlv_SoftUnloadTree->SetImages(&SystemImages);
  // A folder whose entries are all files keeps no expand button once listed.
  tlv_SoftUnloadTree->AutoOptions |= toAutoHideButtons;
  tlv_SoftUnloadTree->OnExpanding = [this](TBaseTreeList&, TExpandingEvent& e) {
    ExpandPathNode(*tlv_SoftUnloadTree, e.node, kDesktopIni, false);
  };
  tlv_SoftUnloadTree->OnChange = [this](TBaseTreeList&, PTreeNode node) {
    // While selecting_ is set the change comes from SelectTreeNode, which fills the list itself
    // afterwards.
    if (node && !selecting_) tlv_SoftUnloadTreeChange(node);
  };
  tlv_SoftUnloadTree->OnDblClick = [this](TControl&) {
    PTreeNode node = tlv_SoftUnloadTree->FocusedNode();
    // Only an entry without children counts as chosen by a double click; a folder with listed
    // entries stays open for browsing.
    if (node && tlv_SoftUnloadTree->IsNodeSelected(node) && !tlv_SoftUnloadTree->GetFirstVisibleChild(node))
      btn_Next_1Click();
  };

  tlv_SoftUnloadList = tree(240, 348);
  tlv_SoftUnloadList->SetName(L"tlv_SoftUnloadList");
  tlv_SoftUnloadList->SetImages(&SystemImagesBig);
  tlv_SoftUnloadList->SetDefaultNodeHeight(32);
  // The list is flat, so lines, buttons and root indentation would only take up room.
  tlv_SoftUnloadList->SetPaintOptions(tlv_SoftUnloadList->PaintOptions &
                                      ~(toShowTreeLines | toShowButtons | toShowRoot));
  tlv_SoftUnloadList->OnDblClick = [this](TControl&) { tlv_SoftUnloadListDblClick(tlv_SoftUnloadList->FocusedNode()); };

  const TControlArgs button{.parent = &client, .width = 100, .height = 30};
  btn_Next_1 = fw::Make<TGlowButton>(fw::At(button, 380, 356, L"Ok"),
                                     {.enabled = false, .onClick = [this](TControl&) { btn_Next_1Click(); }});
  btn_Back_0 = fw::Make<TGlowButton>(fw::At(button, 488, 356, L"Cancel"),
                                     {.onClick = [this](TControl&) { ModalResult = mrCancel; }});

  // The entries' paths show at once while the mouse rests on them.
  HintManager().HintPause = 100;
  InitSpecialFolders();
  BuildStartMenuRoot();
}

Tfrm_SelSoftInPrgrm::~Tfrm_SelSoftInPrgrm() {
  // The pause belongs to the shared hint manager, not to this form, so the constructor's 100 would
  // otherwise stay in force after the dialog is gone.
  HintManager().HintPause = 500;
  // The trees free their records before the form's image lists go.
  tlv_SoftUnloadList->Clear();
  tlv_SoftUnloadTree->Clear();
}

void Tfrm_SelSoftInPrgrm::BuildStartMenuRoot() {
  tlv_SoftUnloadList->Clear();
  tlv_SoftUnloadTree->Clear();
  const std::wstring user = GetSpecialFolder(kCsidlPrograms);
  const std::wstring common = GetSpecialFolder(kCsidlCommonPrograms);
  TPathNodeData root;
  root.Path = user;
  if (IsFolder(user) && !common.empty()) root.Path = common;
  PTreeNode node = AddPathNode(*tlv_SoftUnloadTree, nullptr, root);
  // Both folders' entries under one root; a group both have ("StartUp",
  // "Administrative Tools") is one node listing both folders.
  std::vector<TPathListingLine> listing = ListFolderLevel(user);
  // When both lookups give the same folder, compared without regard to case, the user's listing
  // alone is used and nothing is merged.
  if (!common.empty() && _wcsicmp(common.c_str(), user.c_str()) != 0) {
    TPickerFsWin32 fs;
    listing = MergeFolderListings(std::move(listing), ListFolderLevel(common), fs);
  }
  AddPathChildren(*tlv_SoftUnloadTree, node, listing, kDesktopIni, false);
  tlv_SoftUnloadTree->SetNodeExpanded(node, true);
  // Selecting the root also fills the list on the right, so the dialog opens with the top level
  // shown in both views.
  SelectTreeNode(node);
}

// Holds off the OnChange handler while the selection is cleared and set, then calls
// tlv_SoftUnloadTreeChange once itself. Without the flag the list could be refilled halfway
// through, and again at the end. A null node changes nothing.
void Tfrm_SelSoftInPrgrm::SelectTreeNode(PTreeNode node) {
  if (!node) return;
  selecting_ = true;
  tlv_SoftUnloadTree->ClearSelectionSilently();
  tlv_SoftUnloadTree->SetNodeSelected(node, true);
  tlv_SoftUnloadTree->SetFocusedNode(node);
  selecting_ = false;
  tlv_SoftUnloadTreeChange(node);
}

void Tfrm_SelSoftInPrgrm::SelectListNode(PTreeNode node) {
  if (!node) return;
  tlv_SoftUnloadList->ClearSelectionSilently();
  tlv_SoftUnloadList->SetNodeSelected(node, true);
  tlv_SoftUnloadList->SetFocusedNode(node);
  lastUsed_ = tlv_SoftUnloadList;
  UpdateNextButton();
}

// Needs a non-null node, which both callers check. A node without children is read from disk here,
// so a folder need not be expanded before it is selected; a node that stays empty is tried again
// at each selection. The list gets top-level nodes of its own, so a list entry is matched to its
// tree node by path, not by pointer.
void Tfrm_SelSoftInPrgrm::tlv_SoftUnloadTreeChange(PTreeNode node) {
  TStringTreeList& tree = *tlv_SoftUnloadTree;
  if (node->ChildCount == 0) ExpandPathNode(tree, node, kDesktopIni, false);
  TStringTreeList& list = *tlv_SoftUnloadList;
  list.BeginUpdate();
  list.Clear();
  for (PTreeNode child = tree.GetFirstChild(node); child; child = tree.GetNextSibling(child))
    if (const TPathNodeData* d = PathNodeOf(tree, child)) AddPathNode(list, nullptr, *d);
  list.EndUpdate();
  UpdateNextButton();
}

// The tree's root is the Programs folder itself and does not count as a choice; any other focused
// tree node, or any focused list entry, enables Ok.
void Tfrm_SelSoftInPrgrm::UpdateNextButton() {
  PTreeNode treeNode = tlv_SoftUnloadTree->FocusedNode();
  const bool treeChoice = treeNode && treeNode != tlv_SoftUnloadTree->GetFirstChild(nullptr);
  btn_Next_1->SetEnabled(treeChoice || tlv_SoftUnloadList->FocusedNode() != nullptr);
}

void Tfrm_SelSoftInPrgrm::tlv_SoftUnloadListDblClick(PTreeNode node) {
  const TPathNodeData* d = PathNodeOf(*tlv_SoftUnloadList, node);
  if (!d) return;
  // Whatever is not an existing folder is final: it is selected first, so that btn_Next_1Click
  // finds it.
  if (!IsFolder(d->Path)) {
    SelectListNode(node);
    btn_Next_1Click();
    return;
  }
  TStringTreeList& tree = *tlv_SoftUnloadTree;
  PTreeNode parent = tree.GetFirstSelectedNode();
  if (!parent) return;
  // The list mirrors the children of the selected tree node, so the folder is looked for just
  // there. With "Games" selected, a double click on "Chess" selects the "Chess" node under it.
  tree.SetNodeExpanded(parent, true);
  const std::wstring path = d->Path;  // the list is refilled below
  for (PTreeNode child = tree.GetFirstChild(parent); child; child = tree.GetNextSibling(child)) {
    const TPathNodeData* c = PathNodeOf(tree, child);
    if (c && c->Path == path) {
      SelectTreeNode(child);
      return;
    }
  }
}

// Closes with mrOk even when neither view yields a path; result_ then keeps what the caller put in
// it, so a caller must be ready for an unchanged string.
void Tfrm_SelSoftInPrgrm::btn_Next_1Click() {
  // The tree with the focus, else the one the user worked in last.
  TTreeListControl* source = tlv_SoftUnloadTree->Focused()   ? static_cast<TTreeListControl*>(tlv_SoftUnloadTree)
                             : tlv_SoftUnloadList->Focused() ? static_cast<TTreeListControl*>(tlv_SoftUnloadList)
                                                             : lastUsed_;
  if (source) {
    PTreeNode node = source->GetFirstSelectedNode();
    if (const TPathNodeData* d = PathNodeOf(*source, node)) result_ = d->Path;
  }
  ModalResult = mrOk;
}

// The form keeps a reference to `result`, not a copy, and lives only for this call.
bool RunSelSoftInPrgrm(std::wstring& result) {
  Tfrm_SelSoftInPrgrm form(result);
  return form.ShowModal() == mrOk;
}

}  // namespace uninstall
