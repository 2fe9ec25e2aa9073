/*
 * Runs the search window over the list of installed programs and reports the focused hit to
 * another window. There is one window at a time: OpenSearchWindow makes it or reuses it, hands it
 * the list and the window to notify, then shows it. A search fills the results, and each tree node
 * holds an index into them; a hit in turn holds an index into the program list. HitOf and RecordOf
 * follow these two steps with range checks, so painting and focus changes go through them. The
 * program list is borrowed and must outlive its use here.
 */
#include "uninstall/forms/find_program_frm.h"

#include "base/text.h"
#include "framework/control_builder.h"
#include "framework/messages.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/dialog_dress.h"
using namespace base;

using namespace ui;
using namespace treeview;
using namespace shell;

namespace uninstall {

namespace {

// The open window, or null. The constructor sets it, and closing or destroying the window clears
// it.
TFrm_FindDllProc* gWindow = nullptr;

constexpr TColor kBoxFrame = 0xC0C0C0;

// A group box's frame drawn on a panel: a grey outline with the title
// standing in a gap of its top edge.
void PaintGroupFrame(TPanel& panel, TCanvas& canvas, const wchar_t* title) {
  canvas.Pen().SetColor(kBoxFrame);
  // With a clear brush only the outline is drawn, so the panel's face stays as it is.
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  // The top edge lies 6 pixels down, so that it meets the title, which starts at 0, part way down
  // its height.
  canvas.Rectangle(RECT{0, 6, panel.Width(), panel.Height()});
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(panel.Color());
  // Painted over the outline in the panel's colour to break the line behind the title: a title 80
  // pixels wide clears from x 8 to 88.
  RECT gap{8, 0, 8 + canvas.TextWidth(title), 14};
  canvas.FillRect(gap);
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  canvas.TextOut(8, 0, title);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

}  // namespace

TFrm_FindDllProc* FindProgramWindow() { return gWindow; }

void OpenSearchWindow(const TUnInstList* list, HWND notify) {
  if (!gWindow) gWindow = new TFrm_FindDllProc();
  // Done on every call, since a window that is already open may have been given another list or
  // another window to notify.
  gWindow->SetTarget(list, notify);
  gWindow->Show();
  ::SetForegroundWindow(gWindow->Handle());
}

void HideSearchWindow() {
  // Hiding keeps the window and its results for the next OpenSearchWindow, unlike closing, which
  // frees it.
  if (gWindow) gWindow->Hide();
}

TFrm_FindDllProc::TFrm_FindDllProc() {
  gWindow = this;
  TDialogDress dress{L"Find any info in installed programs", 470, 400, TPosition::poScreenCenter};
  dress.minimizeBox = true;
  TWinControl& client = DressDialog(*this, dress);
  SetStayOnTop(true);

  BuildSearchRow(client);
  BuildCriteria(client);
  BuildResultList(client);
  WireKeys();
}

void TFrm_FindDllProc::BuildSearchRow(TWinControl& client) {
  Label1 = fw::Make<TLabel>(
      {.parent = &client, .left = 10, .top = 10, .width = 300, .height = 14, .caption = L"What do you want to search:"},
      {.label = {.transparent = true}});
  e_Find = fw::Make<TEdit>({.parent = &client, .left = 10, .top = 28, .width = 330, .height = 21});
  // The button is made after this handler is set; the handler looks it up through the form only
  // when the text changes. Text of blanks alone leaves it disabled.
  e_Find->OnChange = [this](TEdit& edit) { btn_Search->SetEnabled(!Trim(edit.Text()).empty()); };
  btn_Search = fw::Make<TGlowButton>(
      {.parent = &client, .left = 350, .top = 26, .width = 110, .height = 25, .caption = L"Search(&S)"},
      {.enabled = false, .onClick = [this](TControl&) { btn_SearchClick(); }});
  ck_Matching = fw::Make<TCheckBox>(
      {.parent = &client, .left = 10, .top = 54, .width = 250, .height = 18, .caption = L"Use matching search(?, *)"});
}

void TFrm_FindDllProc::BuildCriteria(TWinControl& client) {
  gb_Criteria =
      fw::Make<TPanel>({.parent = &client, .left = 10, .top = 78, .width = 450, .height = 92}, {.color = kDialogFace});
  gb_Criteria->OnPaint = [](TPanel& panel, TCanvas& canvas) { PaintGroupFrame(panel, canvas, L" Find Criteria "); };

  const TControlArgs box{.parent = gb_Criteria, .width = 105, .height = 18};
  ck_FindName = fw::Make<TCheckBox>(fw::At(box, 10, 18, L"Program Name"));
  ck_FindOwner = fw::Make<TCheckBox>(fw::At(box, 120, 18, L"Company"));
  ck_FindInfo = fw::Make<TCheckBox>(fw::At(box, 230, 18, L"Version Info"));
  ck_FindDesc = fw::Make<TCheckBox>(fw::At(box, 340, 18, L"Description"));
  ck_FindLnk = fw::Make<TCheckBox>(fw::At(box, 10, 42, L"Link Info"));
  ck_FindInstDate = fw::Make<TCheckBox>(fw::At(box, 120, 42, L"Install Date"));
  ck_FindCmd = fw::Make<TCheckBox>(fw::At(box, 230, 42, L"Command Line"));
  // The only group ticked at the start, so a first search looks at names alone.
  ck_FindName->SetChecked(true);

  // The size range is shown dimmed: the search does not use it.
  const TControlArgs sizeLabel{.parent = gb_Criteria, .width = 50, .height = 14};
  const TControlArgs sizeEdit{.parent = gb_Criteria, .width = 50, .height = 20};
  const fw::ControlOptions dimmedLabel{.enabled = false, .label = {.transparent = true}};
  const fw::ControlOptions dimmedEdit{.enabled = false};
  fw::Make<TLabel>(fw::At(sizeLabel, 10, 69, L"from"), dimmedLabel);
  e_SizeFrom = fw::Make<TEdit>(fw::At(sizeEdit, 40, 66, L"0"), dimmedEdit);
  fw::Make<TLabel>(fw::At(sizeLabel, 100, 69, L"to"), dimmedLabel);
  e_SizeTo = fw::Make<TEdit>(fw::At(sizeEdit, 120, 66, L"0"), dimmedEdit);
  fw::Make<TLabel>(fw::At(sizeLabel, 180, 69, L"Size(KB)"), dimmedLabel);
}

void TFrm_FindDllProc::BuildResultList(TWinControl& client) {
  tlv_FndRetLst = TStringTreeList::Create(fw::ArgsOf<TTreeListCreateArgs>(
      {.owner = &client, .parent = &client, .left = 10, .top = 178, .width = 450, .height = 212}));
  tlv_FndRetLst->SetName(L"tlv_FndRetLst");
  tlv_FndRetLst->SetColor(clWhite);
  // A name or path its column cuts shows whole in a tip.
  tlv_FndRetLst->ShowHint = true;
  tlv_FndRetLst->HintMode = treeview::hmTooltip;
  tlv_FndRetLst->SetPaintOptions(tlv_FndRetLst->PaintOptions &
                                 ~(toShowTreeLines | toShowButtons | toShowRoot | toThemeAware));
  tlv_FndRetLst->SelectionOptions |= toFullRowSelect;
  // Must come before any node is added, as btn_SearchClick writes an index into each new node's
  // data.
  tlv_FndRetLst->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  tlv_FndRetLst->SetImages(&smallIcons_);
  tlv_FndRetLst->ShowColumns({{L"Program Name", 165}, {L"Other Infos", 280}});
  tlv_FndRetLst->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
    const TSearchHit* hit = HitOf(e.node);
    const tAG_UnInstData* record = hit ? RecordOf(*hit) : nullptr;
    if (!record) {
      e.cellText.clear();
      return;
    }
    // Uses the text of the last search, not what the edit box holds now, so the rows keep showing
    // why they were found while the user types.
    e.cellText = e.column <= 0 ? record->DisplayName : FoundText(searched_, *hit, *record);
  };
  tlv_FndRetLst->OnGetImageIndex = [this](TTreeListControl&, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    const TSearchHit* hit = HitOf(e.node);
    if (const tAG_UnInstData* record = hit ? RecordOf(*hit) : nullptr) e.imageIndex = record->IconIndex;
  };
  tlv_FndRetLst->OnFocusChanged = [this](TBaseTreeList&, PTreeNode node, TColumnIndex) {
    const TSearchHit* hit = HitOf(node);
    // The window to notify may have been destroyed since SetTarget, so it is checked first. The
    // send waits until that window has handled the message.
    if (hit && notify_ && ::IsWindow(notify_))
      ::SendMessageW(notify_, WM_SELECTPROGRAM, 0, static_cast<LPARAM>(hit->Item));
  };
}

void TFrm_FindDllProc::WireKeys() {
  // Lets the form see Escape and Enter before the focused control, so they work from the edit box,
  // the check boxes and the list alike.
  KeyPreview = true;
  OnKeyDown = [this](TForm&, TKeyEvent& e) {
    if (e.key == VK_ESCAPE) {
      e.handled = true;
      Close();
    } else if (e.key == VK_RETURN) {
      e.handled = true;
      btn_SearchClick();
    }
  };
  OnClose = [this](TForm&, TCloseAction& action) {
    // Freed once its messages are handled; the next search makes a new one.
    action = TCloseAction::caHide;
    // Cleared before the release, so that a search opened before the window is really freed makes
    // a new one instead of reusing this one.
    if (gWindow == this) gWindow = nullptr;
    Release();
  };
}

TFrm_FindDllProc::~TFrm_FindDllProc() {
  // The image list goes before the tree that draws from it.
  tlv_FndRetLst->SetImages(nullptr);
  // Compared first, because a newer window may already have taken this place between closing and
  // destruction.
  if (gWindow == this) gWindow = nullptr;
}

void TFrm_FindDllProc::SetTarget(const TUnInstList* list, HWND notify) {
  // Hits are indexes into the old list and would name other programs in a new one. Opening the
  // window again with the same list keeps the results.
  if (list != list_) ClearResults();
  list_ = list;
  notify_ = notify;
}

// Joins the ticked boxes into one set of flags; with none ticked the result is 0.
TSearchGroups TFrm_FindDllProc::Groups() const {
  TSearchGroups groups = 0;
  const std::pair<TCheckBox*, TSearchGroup> boxes[] = {
      {ck_FindName, sgName}, {ck_FindOwner, sgCompany}, {ck_FindInfo, sgVersion}, {ck_FindDesc, sgDescription},
      {ck_FindLnk, sgLink},  {ck_FindInstDate, sgDate}, {ck_FindCmd, sgCommand}};
  for (const auto& [box, group] : boxes)
    if (box->Checked()) groups |= SearchGroup(group);
  return groups;
}

void TFrm_FindDllProc::ClearResults() {
  tlv_FndRetLst->Clear();
  results_.clear();
}

void TFrm_FindDllProc::btn_SearchClick() {
  // Old hits go first, so that without a list the window ends up empty instead of showing an
  // earlier search.
  ClearResults();
  searched_ = e_Find->Text();
  if (!list_) return;
  // The results must be complete before the nodes are added, as each node's index points into
  // them.
  results_ = SearchPrograms(*list_, searched_, ck_Matching->Checked(), Groups());
  tlv_FndRetLst->BeginUpdate();
  for (size_t i = 0; i < results_.size(); ++i) {
    PTreeNode node = tlv_FndRetLst->AddChildNode(nullptr);
    *tlv_FndRetLst->GetNodeDataAs<size_t>(node) = i;
  }
  tlv_FndRetLst->EndUpdate();
}

// Returns null for no node or an index beyond the results. The pointer goes into `results_` and
// holds only until the next search or clear.
const TSearchHit* TFrm_FindDllProc::HitOf(PTreeNode node) const {
  if (!node) return nullptr;
  const auto* index = tlv_FndRetLst->GetNodeDataAs<size_t>(node);
  return index && *index < results_.size() ? &results_[*index] : nullptr;
}

// Checks the index against the list's present length, so a hit beyond the end of a list that has
// shrunk gives null and its row shows empty text.
const tAG_UnInstData* TFrm_FindDllProc::RecordOf(const TSearchHit& hit) const {
  return list_ && hit.Item >= 0 && hit.Item < list_->Count() ? &list_->Record(hit.Item) : nullptr;
}

}  // namespace uninstall
