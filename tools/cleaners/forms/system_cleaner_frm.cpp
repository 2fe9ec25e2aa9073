/*
 * Builds the cleaner window in code and joins its controls to the cleaner tasks, one page with a
 * category tree for each. A page machine per page decides what the buttons may do; the window
 * shows the controls that machine asks for and passes clicks on to it. Scans and cleans run
 * through RunPageScan and RunPageClean with a progress callback, and a scope guard puts the
 * controls back afterwards. One result list moves between the pages; its nodes hold indexes into
 * rows_, whose rows point into the tasks' entries, so the list and rows_ must be emptied before
 * those entries go.
 */
#include "tools/cleaners/forms/system_cleaner_frm.h"

#include <algorithm>
#include <functional>

#include "framework/app_folder.h"
#include "framework/control_builder.h"
#include "framework/splitter.h"
#include "shell/win32/scan_task_host.h"
#include "tools/cleaners/win32/cleaner_fs_win32.h"
#include "tools/cleaners/win32/reg_backup_sink_win32.h"
#include "treeview/win/string_tree_list.h"
#include "ui/aa_label.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/png_picture.h"
#include "ui/skinned_page_control.h"
#include "ui/skinned_painters.h"
using namespace shell;
using namespace ui;
using namespace treeview;

namespace tools {

// Set by Build and reset by the destructor, so it is null whenever no window has registered
// itself.
Tfrm_SystemCleaner* frm_SystemCleaner = nullptr;

namespace {

// Client size in pixels. Positions at the right and bottom edges are worked out from it: the Scan
// button's left is 810 - 250 = 560 and its top 607 - 48 = 559.
constexpr int kWidth = 810;
constexpr int kHeight = 607;
// Everything below the strip is placed from this height: the status line at 64 + 8 = 72, the page
// control from 94 to 524, the scan message at 530.
constexpr int kStripHeight = 64;
constexpr TColor kFrameGrey = 4868682;  // red, green and blue 74 each
// Colours hold blue in the high byte and red in the low one: 0x8A4A1E is red 30, green 74, blue
// 138.
constexpr TColor kStripLeft = 0x8A4A1E;
constexpr TColor kStripRight = 0xD89A4C;
constexpr TColor kLinkBlue = 0xFF0000;
constexpr TColor kIconMask = 0xFF00FF;  // magenta: see-through in the icon strips
// Scan progress can be reported far more often than the eye needs; the tree's counts are redrawn
// only when more than this has passed.
constexpr int kRepaintEveryMs = 150;
constexpr WPARAM kMoveByCaption = 61458;  // SC_MOVE | HTCAPTION

// Runs `done` when it goes out of scope, by a return or an exception.
struct TAtExit {
  // Must hold a callable that does not throw: the destructor calls it without a test, and an
  // exception leaving a destructor ends the program. A copy of the object would run it a second
  // time.
  std::function<void()> done;
  ~TAtExit() { done(); }
};

// Node data of the evidence tree.
using TEvidenceNodeData = TEvidenceNode;

}  // namespace

// system_ is made in the initialiser list because the tasks are created from its seams in the
// body. The tasks have to exist before Build, which makes the page machines and trees from them.
Tfrm_SystemCleaner::Tfrm_SystemCleaner() : system_(std::make_unique<TCleanerSystem>()) {
  CreateOneKeyTasks(reinterpret_cast<uintptr_t>(this), tasks_, kCleanerPageCount - 1, *Win32ScanTaskHost(),
                    system_->Seams());
  Build();
}

// Takes the caller's seams and makes no TCleanerSystem here; from then on the window is built in
// the same way.
Tfrm_SystemCleaner::Tfrm_SystemCleaner(TCleanerSeams seams) {
  CreateOneKeyTasks(reinterpret_cast<uintptr_t>(this), tasks_, kCleanerPageCount - 1, *Win32ScanTaskHost(), seams);
  Build();
}

// The body runs while the members and the controls still exist, which is what lets it detach one
// from the other in a chosen order.
Tfrm_SystemCleaner::~Tfrm_SystemCleaner() {
  // The lists point into the tasks' entries: empty them first.
  rows_.clear();
  // The controls go after these members: they must not keep pointing at
  // the image lists.
  for (TStringTreeList* tree : {tls_RegistryScan, tls_EvidenceScan, tls_JunkfileScan, tls_ScanResult})
    if (tree) tree->SetImages(nullptr);
  // Can be null if Build did not get as far as making the page control, hence the test.
  if (pgctrl_SysCleaners) pgctrl_SysCleaners->Images = nullptr;
  // Comes after rows_ is cleared, because each row's Entry points into what is freed here.
  FreeOneKeyTasks(tasks_);
  // If another window was built since, the pointer belongs to that one and stays as it is.
  if (frm_SystemCleaner == this) frm_SystemCleaner = nullptr;
}

// The order matters. BuildTitleStrip loads the image lists that the page control and the trees
// test with Count(); the trees must exist before BuildEvidenceTree fills one of them; and the
// pages must exist before BuildResultList puts its controls on page 0.
void Tfrm_SystemCleaner::Build() {
  frm_SystemCleaner = this;
  // Each page has its own machine, so a finished scan on one page keeps its state while another
  // page is shown.
  for (int page = 0; page < kCleanerPageCount; ++page)
    pages_[static_cast<size_t>(page)] = TCleanerPageMachine(Task(page));
  SetCaption(kCleanerTitle);
  BiMaximize = false;
  // Without a system border the window has no caption to drag and no edge: StartMove and
  // PaintFrame stand in for them.
  SetBorderStyle(TFormBorderStyle::bsNone);
  Position = TPosition::poScreenCenter;
  SetClientSize(kWidth, kHeight);
  SetColor(clWhite);
  TWinControl& client = Client();
  client.OnMouseDown = [this](TControl&, TMouseEvent& e) {
    if (e.button == TMouseButton::mbLeft) StartMove();
  };
  BuildTitleStrip();

  lb_ScanStatus =
      fw::Make<TLabel>({.parent = &client, .left = 16, .top = kStripHeight + 8, .width = kWidth - 32, .height = 18},
                       {.label = {.autoSize = false, .transparent = true}});
  pgctrl_SysCleaners = fw::Make<TSkinnedPageControl>(
      {.parent = &client, .left = 10, .top = kStripHeight + 30, .width = kWidth - 20, .height = 430});
  // The list is empty when its picture file did not load; the tabs then go without images.
  if (tabImages_.Count() > 0) pgctrl_SysCleaners->Images = &tabImages_;
  for (int page = 0; page < kCleanerPageCount; ++page) {
    TPanel& sheet = pgctrl_SysCleaners->AddPage(CleanerPageCaption(page), page);
    trees_[static_cast<size_t>(page)] = MakeTree(sheet, page);
  }
  // These are second names for the pointers in trees_, not further trees.
  tls_RegistryScan = trees_[kCleanerPageRegistry];
  tls_EvidenceScan = trees_[kCleanerPageEvidence];
  tls_JunkfileScan = trees_[kCleanerPageJunk];
  BuildEvidenceTree();
  BuildResultList();

  lb_ScanningMsg =
      fw::Make<TLabel>({.parent = &client,
                        .left = 16,
                        .top = kStripHeight + 466,
                        .width = kWidth - 32,
                        .height = 32,
                        .caption = kClickScanNow},
                       {.label = {.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false}});
  // Starts disabled; ApplyControls enables it when the page's machine says so.
  lb_Rescan = fw::Make<TLabel>(
      {.parent = &client, .left = 16, .top = kHeight - 40, .width = 60, .height = 18, .caption = L"Rescan"},
      {.font = {.color = kLinkBlue},
       .cursor = crHandPoint,
       .enabled = false,
       .label = {.transparent = true},
       .onClick = [this](TControl&) { lb_RescanClick(); }});
  lb_Rescan->OnMouseEnter = [this](TControl&) { lb_Rescan->Font().SetStyle(fsUnderline); };
  lb_Rescan->OnMouseLeave = [this](TControl&) { lb_Rescan->Font().SetStyle(0); };
  // Shared by both buttons. They span 560 to 670 and 680 to 790, which leaves 10 pixels between
  // them and 20 at the right edge.
  const TControlArgs bottomButton{.parent = &client, .width = 110, .height = 32};
  // One button scans, stops and cleans. Its caption comes from ApplyControls and its action from
  // the page machine at the moment of the click.
  btn_StartScan = fw::Make<TGlowButton>(fw::At(bottomButton, kWidth - 250, kHeight - 48, L"Scan Now"),
                                        {.onClick = [this](TControl&) { btn_RestoreClick(); }});
  btn_Return = fw::Make<TGlowButton>(fw::At(bottomButton, kWidth - 130, kHeight - 48, L"Return"),
                                     {.onClick = [this](TControl&) { Close(); }});
  BuildDeletePanel();

  // Hooked up last, since the handler touches the gauge, the result list, the splitter, the delete
  // panel and the bottom buttons, which must all exist by then.
  pgctrl_SysCleaners->OnChange = [this](TSkinnedPageControl&) { pgctrl_SysCleanersChange(); };
  OnShow = [this](TForm&) {
    // The handler is also called directly, so the first page is set up even if setting the index
    // raises no change.
    pgctrl_SysCleaners->SetActivePageIndex(0);
    pgctrl_SysCleanersChange();
  };
}

// The title strip: drags the window, shows the window buttons under the
// mouse, offers Close and Minimize on a right click.
void Tfrm_SystemCleaner::BuildTitleStrip() {
  TWinControl& client = Client();
  // Inset by one pixel on the left, top and right, which leaves the grey window frame visible
  // around it.
  img_RightLight =
      fw::Make<TPanel>({.parent = &client, .left = 1, .top = 1, .width = kWidth - 2, .height = kStripHeight});
  // Needs img_RightLight for the strip's size, and must come before the strip buttons, which take
  // the picture pointers as they are at that moment.
  LoadPictures();
  // Copies the strip composed by LoadPictures if there is one; otherwise draws the plain gradient
  // row by row.
  img_RightLight->OnPaint = [this](TPanel& strip, TCanvas& canvas) {
    const RECT r = strip.ClientRect();
    if (strip_) {
      ::BitBlt(canvas.Handle(), 0, 0, strip_->Width(), strip_->Height(), strip_->Canvas().Handle(), 0, 0, SRCCOPY);
      return;
    }
    for (int y = r.top; y < r.bottom; ++y) DrawGradientLine(canvas, kStripLeft, kStripRight, true, y, r.right, 0);
  };
  img_RightLight->OnMouseDown = [this](TControl& sender, TMouseEvent& e) {
    if (e.button == TMouseButton::mbLeft) {
      StartMove();
    } else if (e.button == TMouseButton::mbRight) {
      // The event's position is relative to the strip, while the popup menu is placed in screen
      // coordinates.
      const POINT at = sender.ClientToScreen({e.x, e.y});
      PopupMenu1.Popup(at.x, at.y, Handle());
    }
  };
  img_RightLight->OnMouseMove = [this](TControl&, TMouseEvent& e) { TitleMouseMove(e.x, e.y); };
  // `right` is the distance from the strip's right edge to the button's left edge. The strip is
  // 808 wide, so 60 puts a button at 748 to 770 and 35 at 773 to 795. The paint handler keeps the
  // raw picture pointer, so the picture must stay alive and in place as long as the button can
  // paint.
  auto strip_button = [&](const wchar_t* text, const TPngPicture* picture, int right,
                          std::function<void(TControl&)> click) {
    TPaintBox* b = fw::Make<TPaintBox>(
        fw::At({.parent = img_RightLight, .width = 22, .height = 22}, img_RightLight->Width() - right, 9, text),
        {.cursor = crHandPoint, .visible = false, .onClick = std::move(click)});
    b->OnPaint = [picture](TPaintBox& box, TCanvas& canvas) {
      const RECT r = box.ClientRect();
      if (picture) {
        picture->Draw(canvas, r);
        return;
      }
      // Without its picture the button shows its sign.
      canvas.Font().SetColor(clWhite);
      canvas.Font().SetStyle(fsBold);
      canvas.Brush().SetStyle(TBrushStyle::bsClear);
      RECT text = r;
      ::DrawTextW(canvas.Handle(), box.Caption().c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    return b;
  };
  img_MinApp = strip_button(L"_", stripMin_.get(), 60, [this](TControl&) { ::ShowWindow(Handle(), SW_MINIMIZE); });
  // Closes the window, whatever its name suggests; the strip has no maximise button.
  img_MaxApp = strip_button(L"x", stripClose_.get(), 35, [this](TControl&) { Close(); });
  auto title = [&](const std::wstring& text, int top, int height, bool bold) {
    TAALabel* l = fw::Make<TAALabel>(
        {.parent = img_RightLight, .left = 16, .top = top, .width = 600, .height = height},
        {.font = {.height = bold ? -20 : -12, .style = bold ? TFontStyles{fsBold} : TFontStyles{0}, .color = clWhite}});
    l->Effect.SetTransparent(true);
    l->SetCaption(text);
    // The label covers part of the strip and gets the clicks there itself, so it has to start the
    // drag too.
    l->OnMouseDown = [this](TControl&, TMouseEvent& e) {
      if (e.button == TMouseButton::mbLeft) StartMove();
    };
    return l;
  };
  lb_AppTitle = title(kCleanerTitle, 8, 28, true);
  lb_AppSubTitle = title(kCleanerSubTitle, 38, 18, false);
  PopupMenu1.Items().Add(L"Close", [this](TMenuItem&) { Close(); });
  PopupMenu1.Items().Add(L"Minimize", [this](TMenuItem&) { ::ShowWindow(Handle(), SW_MINIMIZE); });
  PopupMenu1.OwnerDraw = true;
  SkinMenuItems(PopupMenu1.Items());
}

// The result list and the scan gauge move to the page shown.
void Tfrm_SystemCleaner::BuildResultList() {
  TWinControl& client = Client();
  TTreeListCreateArgs args;
  args.owner = &client;
  // Just a first place: pgctrl_SysCleanersChange gives the list, the gauge and the splitter the
  // active page as parent.
  args.parent = &pgctrl_SysCleaners->Pages(0);
  args.align = TAlign::alBottom;
  args.height = 170;
  tls_ScanResult = TStringTreeList::Create(args);
  tls_ScanResult->SetColor(clWhite);
  // A name or path its column cuts shows whole in a tip.
  tls_ScanResult->ShowHint = true;
  tls_ScanResult->HintMode = treeview::hmTooltip;
  tls_ScanResult->MiscOptions |= toCheckSupport;
  tls_ScanResult->SelectionOptions |= toFullRowSelect;
  // A node stores an index into rows_, not a pointer, so replacing the vector leaves no node with
  // a dangling address.
  tls_ScanResult->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  tls_ScanResult->ShowColumns({{L"Item", 265}, {L"Detail", 500}});
  tls_ScanResult->OnGetText = [this](TCustomStringTreeList& tree, TGetTextEvent& e) {
    const size_t i = *tree.GetNodeDataAs<size_t>(e.node);
    // An index past the end gets no text; the other handlers of this list make the same range test
    // before they use a row.
    if (i >= rows_.size()) return;
    e.cellText = e.column == 1 ? rows_[i].Column1 : rows_[i].Column0;
  };
  // A tick is kept in two places: in the row for this list, and through SetResultRowTicked for the
  // task. Anything other than a full check counts as unticked.
  tls_ScanResult->OnChecked = [this](TBaseTreeList& tree, PTreeNode node) {
    const size_t i = *tree.GetNodeDataAs<size_t>(node);
    if (i < rows_.size()) {
      rows_[i].Ticked = tree.GetNodeCheckState(node) == csCheckedNormal;
      SetResultRowTicked(ActivePage(), rows_[i], rows_[i].Ticked);
    }
  };
  if (categoryImages_.Count() > 0) tls_ScanResult->SetImages(&categoryImages_);
  tls_ScanResult->OnGetImageIndex = [this](TTreeListControl& tree, TGetImageIndexEvent& e) {
    // A row shows the picture of its position in the list; a row of a
    // clean's report (no entry behind it) none.
    const size_t i = *tree.GetNodeDataAs<size_t>(e.node);
    if (i < rows_.size() && !rows_[i].Entry) return;
    if (e.column == 0 && (e.kind == ikNormal || e.kind == ikSelected)) e.imageIndex = static_cast<int>(e.node->Index);
  };
  tls_ScanResult->SetVisible(false);

  // Shares the page between its tree and the result list; shown with the
  // list, right above it.
  Splitter1 = new TSplitter(&client);
  Splitter1->SetAlign(TAlign::alBottom);
  Splitter1->SetHeight(4);
  Splitter1->SetColor(clWhite);
  Splitter1->MinSize = 60;
  Splitter1->SetVisible(false);

  // Owned by the client area, not by the page it sits on, because its parent changes with the
  // page.
  gg_ScanPrgr = fw::Make<TGauge>(
      {.owner = &client, .parent = &pgctrl_SysCleaners->Pages(0), .height = 19, .align = TAlign::alBottom},
      {.visible = false});
  // The scale is passed to GaugePosition on each report, so progress is turned into a position
  // from 0 to 100.
  gg_ScanPrgr->SetMaxValue(100);
}

// Shown while cleaning.
void Tfrm_SystemCleaner::BuildDeletePanel() {
  // Centred across the window: (810 - 420) / 2 = 195. It lies over the page control, so
  // ApplyControls brings it to the front when it shows it.
  pl_DelMsg = fw::Make<TPanel>(
      {.parent = &Client(), .left = (kWidth - 420) / 2, .top = 230, .width = 420, .height = 130}, {.color = clWhite});
  pl_DelMsg->BevelOuter = TBevelCut::bvRaised;
  const fw::LabelArgs plain{.autoSize = false, .transparent = true, .showAccelChar = false};
  const TControlArgs line{.parent = pl_DelMsg, .width = 392, .height = 18};
  fw::Make<TLabel>(fw::At(line, 14, 12, kCleaningHeader), {.font = {.style = fsBold}, .label = plain});
  lb_DelNotice = fw::Make<TLabel>(fw::At(line, 14, 40, kDeletingNotice), {.label = plain});
  lb_DelItemName = fw::Make<TLabel>(fw::At(line, 14, 60), {.label = plain});
  gg_DelPrgrs =
      fw::Make<TGauge>({.parent = pl_DelMsg, .left = 14, .top = 82, .width = 392, .height = 19}, {.visible = false});
  btn_DelAbort = fw::Make<TGlowButton>(
      {.parent = pl_DelMsg, .left = 310, .top = 88, .width = 96, .height = 30, .caption = L"Abort"},
      {.onClick = [this](TControl&) { btn_DelAbortClick(); }});
  pl_DelMsg->SetVisible(false);
}

// Makes the tree of any page, but the node data differs: the evidence tree holds a
// TEvidenceNodeData per node, the others an int with the category number. Each handler picks the
// type by page, and reading the wrong one would misread the node's memory. The evidence tree is
// left empty here and filled by BuildEvidenceTree.
TStringTreeList* Tfrm_SystemCleaner::MakeTree(TWinControl& parent, int page) {
  TStringTreeList* tree = TStringTreeList::Create(
      fw::ArgsOf<TTreeListCreateArgs>({.owner = &parent, .parent = &parent, .align = TAlign::alClient}));
  tree->SetColor(clWhite);
  tree->MiscOptions |= toCheckSupport;
  tree->SelectionOptions |= toFullRowSelect;
  tree->SetPaintOptions(tree->PaintOptions | toShowButtons | toShowRoot);
  tree->ShowColumns({{L"Category", 250}, {L"Found", 350}});
  TCleanerTask* task = Task(page);
  if (page == kCleanerPageEvidence) {
    tree->SetNodeDataSize(static_cast<int>(sizeof(TEvidenceNodeData)));
  } else {
    tree->SetNodeDataSize(static_cast<int>(sizeof(int)));
    const std::vector<bool> ticks = InitialCategoryTicks(page);
    // The ticks are captured by value, since the handler outlives this function's local vector.
    // The tree is flat, so a node's position among the roots is its category number.
    tree->OnInitNode = [ticks](TBaseTreeList& t, TInitNodeEvent& e) {
      *t.GetNodeDataAs<int>(e.node) = static_cast<int>(e.node->Index);
      t.SetNodeCheckType(e.node, ctTriStateCheckBox);
      const bool ticked = e.node->Index < ticks.size() && ticks[e.node->Index];
      e.node->CheckState = ticked ? csCheckedNormal : csUncheckedNormal;
    };
    // Set after OnInitNode, so the nodes this creates find the handler in place.
    tree->SetRootNodeCount(static_cast<uint32_t>(ticks.size()));
  }
  tree->OnGetText = [this, page](TCustomStringTreeList& t, TGetTextEvent& e) {
    if (e.column > 0) {  // the count column is painted after the cell
      e.cellText.clear();
      return;
    }
    if (page == kCleanerPageEvidence) {
      e.cellText = EvidenceNodeText(*t.GetNodeDataAs<TEvidenceNodeData>(e.node));
    } else if (TCleanerTask* task = Task(page)) {
      e.cellText = task->CategoryName(*t.GetNodeDataAs<int>(e.node));
    } else {
      e.cellText.clear();
    }
  };
  // The count is painted by hand because each cell brings its own colour; OnGetText leaves the
  // column empty so that no second text lies under it.
  tree->OnAfterCellPaint = [this, page](TTreeListControl&, TAfterCellPaintEvent& e) {
    if (e.column != 1) return;
    const TCountCell cell = CountCell(page, e.node);
    if (!cell.Shown) return;
    e.canvas.Font().SetColor(cell.Colour);
    e.canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // Drawn 6 pixels below the cell's top, kept inside the row.
    const int height = e.canvas.TextHeight(cell.Text);
    // In a row from 100 to 118 a text 13 high goes to min(106, 105) = 105. A text 20 high gives
    // 98, which the max on the drawing line lifts back to 100, so it is cut at the bottom and not
    // at the top.
    const int top = std::min<int>(e.cellRect.top + 6, e.cellRect.bottom - height);
    e.canvas.TextOut(e.cellRect.left + 4, std::max<int>(e.cellRect.top, top), cell.Text);
  };
  if (categoryImages_.Count() > 0) tree->SetImages(&categoryImages_);
  tree->OnGetImageIndex = [page](TTreeListControl& t, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    e.imageIndex = page == kCleanerPageEvidence ? EvidenceNodeImage(*t.GetNodeDataAs<TEvidenceNodeData>(e.node))
                                                : *t.GetNodeDataAs<int>(e.node);
  };
  tree->OnChecked = [this, page](TBaseTreeList&, PTreeNode node) { TreeChecked(page, node); };
  tree->OnChange = [this, page](TBaseTreeList&, PTreeNode node) { TreeSelected(page, node); };
  if (!task) tree->SetEnabled(false);
  // CategoryNode and TreeTicks read node data and check states that OnInitNode fills in, so the
  // nodes are initialised now and not when a row first shows.
  tree->ValidateNode(nullptr, true);
  return tree;
}

// Builds three levels: one root, the groups, and each group's items. Check states are written
// straight to the nodes, so the state of a parent is worked out here from its items.
void Tfrm_SystemCleaner::BuildEvidenceTree() {
  TStringTreeList& tree = *tls_EvidenceScan;
  const std::vector<bool> ticks = InitialCategoryTicks(kCleanerPageEvidence);
  auto add = [&](PTreeNode parent, TEvidenceNode data, TCheckState state) {
    PTreeNode node = tree.AddChildNode(parent);
    *tree.GetNodeDataAs<TEvidenceNodeData>(node) = data;
    tree.SetNodeCheckType(node, ctTriStateCheckBox);
    node->CheckState = state;
    return node;
  };
  const bool allTicked = std::all_of(ticks.begin(), ticks.end(), [](bool t) { return t; });
  // The root starts either checked or mixed. One unticked item is enough for mixed, as with the
  // favourites and Send To items, which start unticked.
  PTreeNode root = add(nullptr, {TEvidenceNode::Root, 0}, allTicked ? csCheckedNormal : csMixedNormal);
  PTreeNode firstGroup = nullptr;
  for (int g = 0; g < kEvidenceGroupCount; ++g) {
    const std::vector<int> items = EvidenceItemsUnder({TEvidenceNode::Group, g});
    // For a group of 10 items, 10 ticked gives a checked group, 0 an unchecked one and 9 a mixed
    // one.
    int ticked = 0;
    for (int i : items) ticked += ticks[static_cast<size_t>(i)] ? 1 : 0;
    const TCheckState groupState = ticked == static_cast<int>(items.size()) ? csCheckedNormal
                                   : ticked == 0                            ? csUncheckedNormal
                                                                            : csMixedNormal;
    PTreeNode group = add(root, {TEvidenceNode::Group, g}, groupState);
    if (!firstGroup) firstGroup = group;
    for (int i : items)
      add(group, {TEvidenceNode::Item, i}, ticks[static_cast<size_t>(i)] ? csCheckedNormal : csUncheckedNormal);
  }
  tree.ValidateNode(nullptr, true);
  tree.SetNodeExpanded(root, true);
  tree.SetNodeExpanded(firstGroup, true);
}

// Searches the nodes one by one and returns null if no node stands for the category.
PTreeNode Tfrm_SystemCleaner::CategoryNode(int page, int category) const {
  TStringTreeList& tree = Tree(page);
  for (PTreeNode n = tree.GetFirstNode(); n; n = tree.GetNextNode(n)) {
    if (page != kCleanerPageEvidence) {
      if (*tree.GetNodeDataAs<int>(n) == category) return n;
    } else {
      const TEvidenceNode d = *tree.GetNodeDataAs<TEvidenceNodeData>(n);
      // The kind must be tested too: groups and items are both numbered from 0, so group 2 and
      // item 2 carry the same Index.
      if (d.NodeKind == TEvidenceNode::Item && d.Index == category) return n;
    }
  }
  return nullptr;
}

// The result is used as an array index. The clamp turns an index of -1, for no active page, into
// 0.
int Tfrm_SystemCleaner::ActivePage() const {
  return std::clamp(pgctrl_SysCleaners->ActivePageIndex(), 0, kCleanerPageCount - 1);
}

// Gives one flag per category, or an empty vector for a page without a task. A category with no
// node stays false, and a mixed node counts as unticked.
std::vector<bool> Tfrm_SystemCleaner::TreeTicks(int page) const {
  TCleanerTask* task = Task(page);
  std::vector<bool> ticks(task ? static_cast<size_t>(task->CategoryCount()) : 0, false);
  for (size_t i = 0; i < ticks.size(); ++i)
    if (PTreeNode n = CategoryNode(page, static_cast<int>(i)))
      ticks[i] = Tree(page).GetNodeCheckState(n) == csCheckedNormal;
  return ticks;
}

TCountCell Tfrm_SystemCleaner::CountCell(int page, PTreeNode node) const {
  TCleanerTask* task = Task(page);
  // The default cell returned here is what the painter tests through Shown.
  if (!task || !node) return {};
  const TPageState state = Page(page).State();
  TStringTreeList& tree = Tree(page);
  // The casts are unchecked: they hold only while the task at each page index is of the class
  // named here and the tree's nodes carry the matching data type.
  switch (page) {
    case kCleanerPageRegistry:
      return RegistryCountCell(*static_cast<TRegScanTask*>(task), *tree.GetNodeDataAs<int>(node), state);
    case kCleanerPageJunk:
      return JunkCountCell(*static_cast<TJunkScanTask*>(task), *tree.GetNodeDataAs<int>(node), state);
    default:
      return EvidenceCountCell(*static_cast<TEvidenceScanTask*>(task), *tree.GetNodeDataAs<TEvidenceNodeData>(node),
                               state);
  }
}

// Changes the active page's tree and the shared controls. It leaves lb_ScanningMsg alone, so a
// caller that wants the machine's message must set it itself.
void Tfrm_SystemCleaner::ApplyControls(const TPageControls& c) {
  const int page = ActivePage();
  btn_StartScan->SetCaption(c.ButtonCaption);
  btn_StartScan->SetEnabled(c.ButtonEnabled);
  Tree(page).SetEnabled(c.TreeEnabled);
  lb_Rescan->SetEnabled(c.RescanEnabled);
  btn_Return->SetEnabled(c.ReturnEnabled);
  pgctrl_SysCleaners->SetEnabled(c.PagesEnabled);
  gg_ScanPrgr->SetVisible(c.GaugeVisible);
  pl_DelMsg->SetVisible(c.DeletePanelVisible);
  if (c.DeletePanelVisible) pl_DelMsg->BringToFront();
  // The count cells depend on the page's state, which may just have changed, so they are painted
  // again.
  Tree(page).Invalidate();
}

void Tfrm_SystemCleaner::pgctrl_SysCleanersChange() {
  const int page = ActivePage();
  // The rows belong to the page being left and must not show under the new page's tree.
  ClearResults();
  TPanel& sheet = pgctrl_SysCleaners->Pages(page);
  gg_ScanPrgr->SetParent(&sheet);
  tls_ScanResult->SetParent(&sheet);
  Splitter1->SetParent(&sheet);  // after the list: aligned right above it
  // The machine kept its state while the page was hidden, so a page already scanned comes back as
  // scanned. Its result list stays empty until a category is selected.
  const TPageControls c = Page(page).Controls();
  ApplyControls(c);
  lb_ScanStatus->SetCaption(CleanerPageHint(page));
  lb_ScanningMsg->SetCaption(c.ScanningMsg);
}

// The list is emptied before rows_, so no node is left with an index that has no row.
void Tfrm_SystemCleaner::ClearResults() {
  tls_ScanResult->Clear();
  rows_.clear();
  ShowResultList(false);
}

void Tfrm_SystemCleaner::ShowResultList(bool show) {
  tls_ScanResult->SetVisible(show);
  Splitter1->SetVisible(show);
}

void Tfrm_SystemCleaner::btn_RestoreClick() {
  const int page = ActivePage();
  if (!Task(page)) return;
  switch (Page(page).ButtonAction()) {
    // Only asks the task to stop. The controls change when the run returns and the guard in Scan
    // restores them.
    case TButtonAction::Stop: Task(page)->RequestStop(); break;
    case TButtonAction::ScanNow: Scan(page); break;
    case TButtonAction::Clean: Clean(page); break;
  }
}

void Tfrm_SystemCleaner::Scan(int page) {
  TCleanerTask& task = *Task(page);
  TCleanerPageMachine& machine = pages_[static_cast<size_t>(page)];
  // The rows point into entries held by the task, so they are dropped before a new scan can
  // replace those entries.
  ClearResults();
  const std::vector<bool> ticks = TreeTicks(page);
  // The copy is moved into the scanning state to learn whether a scan may start and which controls
  // go with it. The real machine is handed to RunPageScan still at rest.
  TCleanerPageMachine scanning = machine;
  if (!scanning.BeginScan()) return;
  ApplyControls(scanning.Controls());
  gg_ScanPrgr->SetProgress(0);
  // OnScanProgress uses this as the time of the last repaint and moves it forward.
  task.StartTick = ::GetTickCount();
  // Puts the controls back on an exception as well, so the window is not left with its scanning
  // controls.
  const TAtExit restore{[this, page] { ShowAtRest(page); }};
  RunPageScan(machine, task, ticks, [this](TBasicScanTask& t) { OnScanProgress(t); });
}

void Tfrm_SystemCleaner::OnScanProgress(TBasicScanTask& task) {
  lb_ScanningMsg->SetCaption(L"Scanning for: " + task.ItemText);
  // With no total there is nothing to measure against, and the gauge keeps its position.
  if (task.ProgressTotal != 0)
    gg_ScanPrgr->SetProgress(
        GaugePosition(task.ProgressCount, task.ProgressTotal, static_cast<int>(gg_ScanPrgr->MaxValue())));
  const uint32_t now = ::GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps to 0: from 0xFFFFFFF0 to 0x90 it
  // gives 160, which is over 150 and repaints.
  if (now - task.StartTick > kRepaintEveryMs) {
    Tree(ActivePage()).Invalidate();
    task.StartTick = now;
  }
}

void Tfrm_SystemCleaner::Clean(int page) {
  TCleanerTask& task = *Task(page);
  // The question is built from the task before anything changes, so Cancel leaves the page and its
  // list as they were.
  const std::wstring question = CleanConfirmText(page, task);
  if (ShowSkinnedMessageBox(question, kNoticeCaption, MsgButton(mbOk) | MsgButton(mbCancel), false) != kIdOk) return;
  TCleanerPageMachine& machine = pages_[static_cast<size_t>(page)];
  // As in Scan, a copy is tried first: it supplies the controls for the running clean, while the
  // real machine goes to RunPageClean.
  TCleanerPageMachine cleaning = machine;
  if (!cleaning.BeginClean()) return;
  // Must come before the run, because the listed rows point at entries the clean works on.
  ClearResults();
  ApplyControls(cleaning.Controls());
  lb_DelItemName->SetCaption(L"");
  // Only the registry task has a Backup to set; for the other tasks the cast gives null and the
  // block is skipped.
  if (auto* registry = dynamic_cast<TRegScanTask*>(&task)) {
    // The assignment destroys the sink of an earlier clean, to which the task may still point, so
    // Backup must be set again right after it. The sink is a member because the task keeps a raw
    // pointer that outlasts this function.
    regBackup_ = std::make_unique<TRegBackupSinkWin32>(BackUpDir.empty() ? AppFolder() + L"BackUpDir" : BackUpDir);
    registry->Backup = regBackup_.get();
  }
  const TAtExit restore{[this, page] {
    // Goes first: it sets lb_ScanningMsg from the machine, and ShowCleanReport then replaces that
    // text with the report.
    ShowAtRest(page);
    ShowCleanReport();
  }};
  RunPageClean(machine, task, clean_, [this](TBasicScanTask& t) { OnCleanProgress(t); });
  // The guard runs only after the message box has closed, so the controls are restored here first;
  // otherwise the delete panel would stay up behind the box. The guard then repeats both calls
  // with the same result.
  if (!clean_.BackupError.empty()) {
    ShowAtRest(page);
    ShowCleanReport();
    ShowSkinnedMessageBox(L"Nothing was removed: " + clean_.BackupError + L".", kNoticeCaption, MsgButton(mbOk), false);
  }
}

// What the clean removed stays in view until the next scan or page change.
void Tfrm_SystemCleaner::ShowCleanReport() {
  lb_ScanningMsg->SetCaption(CleanReportText(clean_));
  tls_ScanResult->Clear();
  // Copied from clean_, so the report does not depend on the task's entries. The list was cleared
  // just before, which keeps old indexes from meeting new rows.
  rows_ = clean_.Done;
  for (size_t i = 0; i < rows_.size(); ++i)
    *tls_ScanResult->GetNodeDataAs<size_t>(tls_ScanResult->AddChildNode(nullptr)) = i;
  ShowResultList(!rows_.empty());
}

void Tfrm_SystemCleaner::OnCleanProgress(TBasicScanTask& task) {
  gg_DelPrgrs->SetProgress(clean_.Notice(task, static_cast<int>(gg_DelPrgrs->MaxValue())));
  lb_DelNotice->SetCaption(kDeletingNotice);
  lb_DelItemName->SetCaption(task.ItemText);
}

// Only sets a flag in clean_, the object handed to RunPageClean. The panel goes away when that
// call returns and Clean's guard runs.
void Tfrm_SystemCleaner::btn_DelAbortClick() { clean_.Abort = true; }

// Starts no scan itself. If the machine refuses, nothing changes; otherwise the old results go and
// the controls follow the machine's new state.
void Tfrm_SystemCleaner::lb_RescanClick() {
  const int page = ActivePage();
  if (!pages_[static_cast<size_t>(page)].Rescan()) return;
  ClearResults();
  ShowAtRest(page);
}

// Reads the real machine, so the outcome of the run decides what is shown. ApplyControls works on
// the active page, so `page` has to be that one.
void Tfrm_SystemCleaner::ShowAtRest(int page) {
  const TPageControls c = Page(page).Controls();
  ApplyControls(c);
  lb_ScanningMsg->SetCaption(c.ScanningMsg);
}

// A tick means two things: before a scan it selects a category for the task, after a scan it ticks
// or unticks the rows listed. In the other states it has no effect on the task.
void Tfrm_SystemCleaner::TreeChecked(int page, PTreeNode node) {
  if (syncing_ || page != ActivePage()) return;
  TCleanerTask* task = Task(page);
  if (!task) return;
  if (Page(page).ButtonAction() == TButtonAction::ScanNow) {
    // Before a scan the ticks are the categories'.
    TStringTreeList& tree = Tree(page);
    // Stays -1 for the root and the groups, which are no categories of the task. Scan reads the
    // items' states from the tree again, so those decide what is scanned.
    int category = -1;
    if (page != kCleanerPageEvidence) {
      category = *tree.GetNodeDataAs<int>(node);
    } else {
      const TEvidenceNode d = *tree.GetNodeDataAs<TEvidenceNodeData>(node);
      if (d.NodeKind == TEvidenceNode::Item) category = d.Index;
    }
    if (category >= 0) task->SetCategoryTicked(category, tree.GetNodeCheckState(node) == csCheckedNormal);
    return;
  }
  if (Page(page).State() != TPageState::ScanDone) return;
  // After a scan, every row listed takes the state of the node clicked (a
  // parent that became mixed through it is not the one clicked).
  const TCheckState state = Tree(page).GetNodeCheckState(node);
  if (state != csCheckedNormal && state != csUncheckedNormal) return;
  const bool ticked = state == csCheckedNormal;
  // While this is set, check events that come back into this handler return at once.
  syncing_ = true;
  for (PTreeNode row = tls_ScanResult->GetFirstNode(); row; row = tls_ScanResult->GetNextSibling(row)) {
    const size_t i = *tls_ScanResult->GetNodeDataAs<size_t>(row);
    // Rows without an entry, such as a skipped folder's, have nothing to tick and keep their
    // state.
    if (i >= rows_.size() || !rows_[i].Entry) continue;
    rows_[i].Ticked = ticked;
    SetResultRowTicked(page, rows_[i], ticked);
    row->CheckState = ticked ? csCheckedNormal : csUncheckedNormal;
  }
  syncing_ = false;
  tls_ScanResult->Invalidate();
}

// Results are listed only once the page's scan is done; before that a selection leaves the list as
// it is.
void Tfrm_SystemCleaner::TreeSelected(int page, PTreeNode node) {
  if (page != ActivePage() || !node || Page(page).State() != TPageState::ScanDone) return;
  FillResults(page, node);
}

void Tfrm_SystemCleaner::FillResults(int page, PTreeNode node) {
  TCleanerTask* task = Task(page);
  if (!task) return;
  TStringTreeList& tree = Tree(page);
  // Emptied before rows_ is replaced: the new vector may be shorter than the old list, and an old
  // node would then show another row or none.
  tls_ScanResult->Clear();
  switch (page) {
    case kCleanerPageRegistry:
      rows_ = RegistryResultRows(*static_cast<TRegScanTask*>(task), *tree.GetNodeDataAs<int>(node));
      break;
    case kCleanerPageJunk:
      rows_ = JunkResultRows(*static_cast<TJunkScanTask*>(task), *tree.GetNodeDataAs<int>(node));
      break;
    default:
      rows_ = EvidenceResultRows(*static_cast<TEvidenceScanTask*>(task), *tree.GetNodeDataAs<TEvidenceNodeData>(node));
      break;
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    PTreeNode row = tls_ScanResult->AddChildNode(nullptr);
    *tls_ScanResult->GetNodeDataAs<size_t>(row) = i;
    // A skipped folder's row says why; there is nothing in it to tick.
    tls_ScanResult->SetNodeCheckType(row, rows_[i].Entry ? ctTriStateCheckBox : ctNone);
    row->CheckState = rows_[i].Ticked ? csCheckedNormal : csUncheckedNormal;
  }
  // A category with nothing to list hides the list and the splitter, which gives the tree the
  // whole page.
  ShowResultList(!rows_.empty());
}

bool Tfrm_SystemCleaner::CloseQuery() {
  // All pages are asked, not just the active one. A refusal ends here, before the base class is
  // consulted.
  std::vector<TCleanerPageMachine> pages(pages_.begin(), pages_.end());
  if (!CleanerWindowMayClose(pages)) return false;
  return TSkinnedForm::CloseQuery();
}

// The mouse press has captured the mouse for the control. Releasing it lets the system's own move
// loop take over, as if the caption had been pressed; SendMessageW returns when the drag ends.
void Tfrm_SystemCleaner::StartMove() {
  ::ReleaseCapture();
  ::SendMessageW(Handle(), WM_SYSCOMMAND, kMoveByCaption, 0);
}

std::wstring CleanerPictureFolder() { return AppFolder() + L"User Interface\\Cleaners\\"; }

void Tfrm_SystemCleaner::LoadPictures() {
  const std::wstring folder = CleanerPictureFolder();
  // A missing or damaged picture leaves its place drawn in code.
  auto png = [&](const wchar_t* name) -> std::unique_ptr<TPngPicture> {
    // Each file is tried on its own, so one that fails does not stop the others. Null stands for
    // both a failed load and an empty picture, and callers need one test.
    auto picture = std::make_unique<TPngPicture>();
    try {
      picture->LoadFromFile(folder + name);
    } catch (const std::exception&) {
      return nullptr;
    }
    return picture->Empty() ? nullptr : std::move(picture);
  };
  auto strip = [&](const wchar_t* name, TImageList& list) {
    TBitmap bitmap;
    try {
      bitmap.LoadFromFile(folder + name);
    } catch (const std::exception&) {
      return;
    }
    // The strip must be one cell high and a whole number of cells wide. If cells were 16 wide, a
    // strip of 64 would give four images, while one of 70 would be left out because 6 pixels
    // remain.
    if (bitmap.Height() == list.Height() && bitmap.Width() % list.Width() == 0) list.AddMasked(bitmap, kIconMask);
  };
  stripMin_ = png(L"StripMin.png");
  stripClose_ = png(L"StripClose.png");
  strip(L"Tabs.bmp", tabImages_);
  strip(L"Categories.bmp", categoryImages_);
  std::unique_ptr<TPngPicture> left = png(L"StripLeft.png"), right = png(L"StripRight.png");
  const int width = img_RightLight->Width(), height = img_RightLight->Height();
  // Needs both pictures and room for them side by side. Otherwise strip_ stays null and the paint
  // handler draws its own gradient.
  if (!left || !right || left->Width() + right->Width() > width) return;
  // The left picture, the right one at the strip's end, and between them
  // each row's gradient from the left picture's last pixel to the right
  // one's first.
  strip_ = std::make_unique<TBitmap>(width, height);
  TCanvas& canvas = strip_->Canvas();
  // With a strip 808 wide and pictures of 200 and 150, the gap runs from 200 up to 658. Each row's
  // gradient then takes its colours from pixels 199 and 658, so it meets both pictures without a
  // visible edge.
  const int gapFrom = left->Width(), gapTo = width - right->Width();
  left->Draw(canvas, RECT{0, 0, gapFrom, height});
  right->Draw(canvas, RECT{gapTo, 0, width, height});
  ::GdiFlush();
  // Reads the bitmap's memory directly, three bytes per pixel in the order blue, green, red. GDI
  // may hold drawing back in a batch, so the flush above has to come before the first read.
  auto pixel = [&](int x, int y) {
    const uint8_t* p = strip_->ScanLine(y) + x * 3;
    return RGB(p[2], p[1], p[0]);
  };
  for (int y = 0; y < height; ++y)
    DrawGradientLine(canvas, pixel(gapFrom - 1, y), pixel(gapTo, y), true, y, gapTo - 1, gapFrom);
}

// The limits repeat the places given to strip_button: left edges 60 and 35 from the right, 22
// pixels wide, rows 9 to 31. At x = 750 the distance is 58 and Minimize shows; at 780 it is 28 and
// Close shows; at 771 it is 37 and neither does. Move a button and these numbers must follow.
void Tfrm_SystemCleaner::TitleMouseMove(int x, int y) {
  const int right = img_RightLight->Width() - x;
  const bool band = y >= 9 && y <= 31;
  img_MinApp->SetVisible(band && right <= 60 && right >= 38);
  img_MaxApp->SetVisible(band && right <= 35 && right >= 13);
}

void Tfrm_SystemCleaner::PaintFrame() {
  // This DC covers the whole window with its origin at the top left corner, so the frame is drawn
  // from 0, 0. It must be released after use.
  HDC dc = ::GetWindowDC(Handle());
  if (!dc) return;
  PaintFrameOn(dc, {0, 0});
  ::ReleaseDC(Handle(), dc);
}

// `origin`: where the window's top left corner is in the DC's coordinates.
void Tfrm_SystemCleaner::PaintFrameOn(HDC dc, POINT origin) {
  RECT r{};
  ::GetWindowRect(Handle(), &r);
  HBRUSH brush = ::CreateSolidBrush(kFrameGrey);
  // GetWindowRect answers in screen coordinates, so only the size is taken from it: a window from
  // 100, 50 to 910, 657 gives a frame of 810 by 607 at `origin`.
  const RECT frame{origin.x, origin.y, origin.x + r.right - r.left, origin.y + r.bottom - r.top};
  ::FrameRect(dc, &frame, brush);
  ::DeleteObject(brush);
}

LRESULT Tfrm_SystemCleaner::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The base class paints first, so that the frame drawn below ends up on top of it.
  const LRESULT result = TSkinnedForm::WndProc(msg, wp, lp);
  // A print of the window's frame (a picture of the window) gets the grey
  // frame the screen shows over the window's edge.
  if (msg == WM_PRINT && wp && (lp & PRF_NONCLIENT)) PaintFrameOn(reinterpret_cast<HDC>(wp), {0, 0});
  // Drawn again after each paint, because painting the client area can cover the frame.
  if (msg == WM_PAINT) PaintFrame();
  return result;
}

}  // namespace tools
