#include "uninstall/forms/find_program_frm.h"

#include "base/text.h"
#include "framework/messages.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/dialog_dress.h"
using namespace base;

using namespace ui;
using namespace treeview;

namespace uninstall {

namespace {

TFrm_FindDllProc* gWindow = nullptr;

constexpr TColor kBoxFrame = 0xC0C0C0;

}  // namespace

TFrm_FindDllProc* FindProgramWindow() { return gWindow; }

void OpenSearchWindow(const TUnInstList* list, HWND notify) {
  if (!gWindow) gWindow = new TFrm_FindDllProc();
  gWindow->SetTarget(list, notify);
  gWindow->Show();
  ::SetForegroundWindow(gWindow->Handle());
}

void HideSearchWindow() {
  if (gWindow) gWindow->Hide();
}

TFrm_FindDllProc::TFrm_FindDllProc() {
  gWindow = this;
  TDialogDress dress{L"Find any info in installed programs", 470, 400, TPosition::poScreenCenter};
  dress.minimizeBox = true;
  TWinControl& client = DressDialog(*this, dress);
  SetStayOnTop(true);

  Label1 = new TLabel(&client);
  Label1->SetParent(&client);
  Label1->Transparent = true;
  Label1->SetBounds(10, 10, 300, 14);
  Label1->SetCaption(L"What do you want to search:");

  e_Find = new TEdit(&client);
  e_Find->SetParent(&client);
  e_Find->SetBounds(10, 28, 330, 21);
  e_Find->OnChange = [this](TEdit& edit) { btn_Search->SetEnabled(!Trim(edit.Text()).empty()); };

  TGlowButton::CreateArgs args;
  args.owner = &client;
  args.parent = &client;
  args.left = 350;
  args.top = 26;
  args.width = 110;
  args.height = 25;
  args.caption = L"Search(&S)";
  btn_Search = TGlowButton::Create(args);
  btn_Search->SetEnabled(false);
  btn_Search->OnClick = [this](TControl&) { btn_SearchClick(); };

  ck_Matching = new TCheckBox(&client);
  ck_Matching->SetParent(&client);
  ck_Matching->SetBounds(10, 54, 250, 18);
  ck_Matching->SetCaption(L"Use matching search(?, *)");

  gb_Criteria = new TPanel(&client);
  gb_Criteria->SetParent(&client);
  gb_Criteria->SetBounds(10, 78, 450, 92);
  gb_Criteria->SetColor(kDialogFace);
  gb_Criteria->OnPaint = [](TPanel& panel, TCanvas& canvas) {
    canvas.Pen().SetColor(kBoxFrame);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Rectangle(RECT{0, 6, panel.Width(), panel.Height()});
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(panel.Color());
    RECT title{8, 0, 8 + canvas.TextWidth(L" Find Criteria ") , 14};
    canvas.FillRect(title);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.TextOut(8, 0, L" Find Criteria ");
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  };
  const struct {
    TCheckBox** box;
    const wchar_t* caption;
    int left, top;
  } boxes[] = {
      {&ck_FindName, L"Program Name", 10, 18}, {&ck_FindOwner, L"Company", 120, 18},
      {&ck_FindInfo, L"Version Info", 230, 18}, {&ck_FindDesc, L"Description", 340, 18},
      {&ck_FindLnk, L"Link Info", 10, 42},      {&ck_FindInstDate, L"Install Date", 120, 42},
      {&ck_FindCmd, L"Command Line", 230, 42},
  };
  for (const auto& b : boxes) {
    TCheckBox* box = new TCheckBox(gb_Criteria);
    box->SetParent(gb_Criteria);
    box->SetBounds(b.left, b.top, 105, 18);
    box->SetCaption(b.caption);
    *b.box = box;
  }
  ck_FindName->SetChecked(true);
  auto label = [&](const wchar_t* text, int left) {
    TLabel* l = new TLabel(gb_Criteria);
    l->SetParent(gb_Criteria);
    l->Transparent = true;
    l->SetBounds(left, 69, 50, 14);
    l->SetCaption(text);
    l->SetEnabled(false);
  };
  auto sizeEdit = [&](int left) {
    TEdit* e = new TEdit(gb_Criteria);
    e->SetParent(gb_Criteria);
    e->SetBounds(left, 66, 50, 20);
    e->SetText(L"0");
    e->SetEnabled(false);
    return e;
  };
  label(L"from", 10);
  e_SizeFrom = sizeEdit(40);
  label(L"to", 100);
  e_SizeTo = sizeEdit(120);
  label(L"Size(KB)", 180);

  TTreeListCreateArgs list;
  list.owner = &client;
  list.parent = &client;
  list.left = 10;
  list.top = 178;
  list.width = 450;
  list.height = 212;
  tlv_FndRetLst = TStringTreeList::Create(list);
  tlv_FndRetLst->SetName(L"tlv_FndRetLst");
  tlv_FndRetLst->SetColor(clWhite);
  tlv_FndRetLst->SetPaintOptions(tlv_FndRetLst->PaintOptions &
                                 ~(toShowTreeLines | toShowButtons | toShowRoot | toThemeAware));
  tlv_FndRetLst->SelectionOptions |= toFullRowSelect;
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
    e.cellText = e.column <= 0 ? record->DisplayName : FoundText(searched_, *hit, *record);
  };
  tlv_FndRetLst->OnGetImageIndex = [this](TTreeListControl&, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    const TSearchHit* hit = HitOf(e.node);
    if (const tAG_UnInstData* record = hit ? RecordOf(*hit) : nullptr) e.imageIndex = record->IconIndex;
  };
  tlv_FndRetLst->OnFocusChanged = [this](TBaseTreeList&, PTreeNode node, TColumnIndex) {
    const TSearchHit* hit = HitOf(node);
    if (hit && notify_ && ::IsWindow(notify_))
      ::SendMessageW(notify_, WM_SELECTPROGRAM, 0, static_cast<LPARAM>(hit->Item));
  };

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
    if (gWindow == this) gWindow = nullptr;
    Release();
  };
}

TFrm_FindDllProc::~TFrm_FindDllProc() {
  // The image list goes before the tree that draws from it.
  tlv_FndRetLst->SetImages(nullptr);
  if (gWindow == this) gWindow = nullptr;
}

void TFrm_FindDllProc::SetTarget(const TUnInstList* list, HWND notify) {
  if (list != list_) ClearResults();
  list_ = list;
  notify_ = notify;
}

TSearchGroups TFrm_FindDllProc::Groups() const {
  TSearchGroups groups = 0;
  const std::pair<TCheckBox*, TSearchGroup> boxes[] = {
      {ck_FindName, sgName}, {ck_FindOwner, sgCompany},   {ck_FindInfo, sgVersion}, {ck_FindDesc, sgDescription},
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
  ClearResults();
  searched_ = e_Find->Text();
  if (!list_) return;
  results_ = SearchPrograms(*list_, searched_, ck_Matching->Checked(), Groups());
  tlv_FndRetLst->BeginUpdate();
  for (size_t i = 0; i < results_.size(); ++i) {
    PTreeNode node = tlv_FndRetLst->AddChildNode(nullptr);
    *tlv_FndRetLst->GetNodeDataAs<size_t>(node) = i;
  }
  tlv_FndRetLst->EndUpdate();
}

const TSearchHit* TFrm_FindDllProc::HitOf(PTreeNode node) const {
  if (!node) return nullptr;
  const auto* index = tlv_FndRetLst->GetNodeDataAs<size_t>(node);
  return index && *index < results_.size() ? &results_[*index] : nullptr;
}

const tAG_UnInstData* TFrm_FindDllProc::RecordOf(const TSearchHit& hit) const {
  return list_ && hit.Item >= 0 && hit.Item < list_->Count() ? &list_->Record(hit.Item) : nullptr;
}

}  // namespace uninstall
