/*
 * Runs the updater's main window from check to exit. It builds the controls, makes the update
 * record and starts the check; later news arrives as WM_UPDATECHECKED, with the state in wParam
 * and the record's address in lParam. That message fills the list, reports the end of a run or
 * passes on that there is nothing to update. In between, a 400 ms timer polls the items' status
 * and byte counts for the rows and gauges. List nodes hold just an index into the record's items,
 * so the record must outlive any painting. Closing asks the work to stop and polls until it has
 * ended.
 */
#include "update/ui/update_frm.h"

#include <algorithm>

#include "base/path_text.h"
#include "base/text.h"
#include "framework/application.h"
#include "framework/control_builder.h"
#include "framework/ini_file.h"
#include "framework/messages.h"
#include "shell/startup/product_profile.h"
#include "treeview/core/text_fit.h"
#include "treeview/win/string_tree_list.h"
#include "ui/alpha_tool_tips.h"
#include "ui/glow_button.h"
#include "ui/skinned_painters.h"
#include "update/check_to_update.h"
#include "update/core/updater_view.h"
#include "update/ui/live_update_frm.h"
#include "update/ui/updater_artwork.h"
#include "update/ui/updater_log.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace treeview;

namespace update {

namespace {

constexpr int kWidth = 519;
constexpr int kHeight = 360;
constexpr int kLeftWidth = 137;
constexpr int kBottomHeight = 46;
// PaintCell takes 5 px off the top and the bottom of a cell, which leaves 25 - 10 = 15 px for the
// text.
constexpr int kRowHeight = 25;
// The check box's width in the first column.
constexpr int kCheckArea = 16;
constexpr wchar_t kClickUpdate[] = L"Click \"Update\" to get started...";
constexpr wchar_t kFinishedParts[] =
    L"Update finished, parts of the selected updates may need to try again at next time.";
constexpr wchar_t kAllUpdated[] = L"All selected items have been updated.";

// The window's texts: fixed bounds, "&" shown as it is.
constexpr fw::LabelArgs kText{.autoSize = false, .transparent = true, .showAccelChar = false};

// In these two states a worker may still be active, so Stop and Close must ask it to end.
bool RunGoingOn(TUpdateState state) { return state == TUpdateState::Checking || state == TUpdateState::Updating; }

}  // namespace

Tfrm_Update::Tfrm_Update(Options options) : options_(std::move(options)) {
  // File paths are made by plain joining: without the backslash "C:\App" would give
  // "C:\AppUpdateInfo.ini". An empty folder stays empty, and the paths are then relative.
  if (!options_.appFolder.empty() && options_.appFolder.back() != L'\\') options_.appFolder += L'\\';
  SetCaption(Trim(CurrentProduct.ProductKey) + L" Update");
  SetBorderStyle(TFormBorderStyle::bsSingle);
  TWinControl& client = DressUpdaterWindow(*this, kWidth, kHeight);

  // The status pictures are picked by the index StatusIcon returns; the balls and disks are
  // animations whose four frames match the "% 4" in tmr_AviTimer.
  img_Status = LoadUpdaterFrames(L"UPDATE_STATUS", 6);
  img_DownlaodBalls = LoadUpdaterFrames(L"UPDATE_BALLS", 4);
  img_InstDisks = LoadUpdaterFrames(L"UPDATE_DISKS", 4);
  img_PC = LoadUpdaterPicture(kUpdatePcPicture);

  BuildBottomAndLeft(client);
  // x is 137 + 10 = 147 and w is 519 - 147 - 10 = 362, which holds the list's columns of 100 + 66
  // + 66 + 120 = 352 px.
  const int x = kLeftWidth + 10;
  const int w = kWidth - x - 10;
  BuildItemList(client, x, w);
  BuildProgress(client, x, w);

  tmr_Avi.SetEnabled(false);
  // One step every 400 ms takes a four-frame animation through a full turn in 1.6 s.
  tmr_Avi.SetInterval(400);
  tmr_Avi.SetOnTimer([this](TTimer&) { tmr_AviTimer(); });
  tmr_Exit.SetEnabled(false);
  // Started by btn_CloseClick when the window is closing; each tick asks again whether the work
  // has ended.
  tmr_Exit.SetInterval(50);
  tmr_Exit.SetOnTimer([this](TTimer&) { CloseWhenStopped(); });

  // The window's close box, Alt+F4 or a WM_CLOSE from outside act as
  // "Close".
  OnCloseQuery = [this](TForm&, bool& canClose) {
    // The query is refused each time: the way out is CloseWhenStopped, which ends the program once
    // no work is left.
    canClose = false;
    btn_CloseClick();
  };
  // Comes last because it starts the check, whose answer writes to the list, labels and buttons
  // built above.
  FormCreate();
}

// The buttons' strip along the bottom and the picture down the left.
void Tfrm_Update::BuildBottomAndLeft(TWinControl& client) {
  pl_Bottom = fw::Make<TPanel>({.parent = &client, .height = kBottomHeight, .align = TAlign::alBottom},
                               {.name = L"pl_Bottom", .color = 0xF4ECE4});
  pl_Bottom->BevelOuter = TBevelCut::bvNone;
  const TControlArgs button{.parent = pl_Bottom, .width = 90, .height = 28};
  // Update spans 309 to 399 and Close 411 to 501, 12 px apart and 18 px from the right edge; 9 +
  // 28 + 9 fills the strip's height of 46.
  btn_Update = fw::Make<TGlowButton>(fw::At(button, kWidth - 210, 9, L"Update"),
                                     {.name = L"btn_Update", .onClick = [this](TControl&) { btn_UpdateClick(); }});
  btn_Close = fw::Make<TGlowButton>(fw::At(button, kWidth - 108, 9, L"Close"),
                                    {.name = L"btn_Close", .onClick = [this](TControl&) { btn_CloseClick(); }});

  img_UpdateLeft =
      fw::Make<TImage>({.parent = &client, .width = kLeftWidth, .align = TAlign::alLeft}, {.name = L"img_UpdateLeft"});
  img_UpdateLeft->Picture().SetGraphic(LoadUpdaterPicture(kUpdateLeftPicture));
}

// The heading and the list of items with their check boxes.
void Tfrm_Update::BuildItemList(TWinControl& client, int x, int w) {
  lb_Major = fw::Make<TLabel>({.parent = &client, .left = x, .top = 10, .width = w, .height = 16},
                              {.name = L"lb_Major", .font = {.style = fsBold}, .label = kText});
  SetLabel(lb_Major, L"Updates List ");

  TTreeListCreateArgs args;
  args.owner = &client;
  args.parent = &client;
  args.left = x;
  args.top = 30;
  args.width = w;
  args.height = 168;
  tlv_UpdateItemLst = TStringTreeList::Create(args);
  TStringTreeList& tree = *tlv_UpdateItemLst;
  tree.SetName(L"tlv_UpdateItemLst");
  tree.SetColor(clWhite);
  tree.MiscOptions |= toCheckSupport;
  tree.SelectionOptions |= toFullRowSelect;
  tree.SetDefaultNodeHeight(kRowHeight);
  // A node's data is one size_t, the item's index. Item() turns it into the record's entry each
  // time, so no node keeps a pointer into the record.
  tree.SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  tree.SetPaintOptions(tree.PaintOptions & ~(toShowTreeLines | toShowButtons | toShowRoot));
  // The four columns share the list's width, Status the widest after Name.
  tree.ShowColumns({{L"Name", 100}, {L"Local Ver", 66}, {L"Latest Ver", 66}, {L"Status", 120}});
  // Runs when a node is set up, and the other handlers rely on the index stored here. The box
  // starts from the item's Unselected flag, so that flag must be settled before the nodes are
  // made.
  tree.OnInitNode = [this](TBaseTreeList& t, TInitNodeEvent& e) {
    *t.GetNodeDataAs<size_t>(e.node) = e.node->Index;
    t.SetNodeCheckType(e.node, ctCheckBox);
    const tAG_UpdateData* item = Item(e.node->Index);
    e.node->CheckState = item && !item->Unselected ? csCheckedNormal : csUncheckedNormal;
  };
  // The cells are drawn after the tree painted the row: no text of its own.
  tree.OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText.clear(); };
  // The choice is the user's until the run starts; the run reads it.
  tree.OnChecking = [this](TBaseTreeList&, TCheckingEvent& e) {
    e.allowed = info_ && info_->State == TUpdateState::Available;
  };
  tree.OnChecked = [this](TBaseTreeList& t, PTreeNode node) {
    tAG_UpdateData* item = Item(*t.GetNodeDataAs<size_t>(node));
    // The state is tested again, as it may have changed since OnChecking allowed the tick; the
    // choice must not change under a run that reads it.
    if (!item || !info_ || info_->State != TUpdateState::Available) return;
    item->Unselected = t.GetNodeCheckState(node) == csCheckedNormal ? 0 : 1;
  };
  tree.OnAfterCellPaint = [this](TTreeListControl& t, TAfterCellPaintEvent& e) {
    PaintCell(e.canvas, *t.GetNodeDataAs<size_t>(e.node), e.column, e.cellRect);
  };
}

// The state line, the two gauges and the progress text below the list.
void Tfrm_Update::BuildProgress(TWinControl& client, int x, int w) {
  LabInfo = fw::Make<TLabel>(
      {.parent = &client, .left = x, .top = 202, .width = w, .height = 16},
      {.name = L"LabInfo",
       .font = {.style = fsBold},
       .label = {
           .autoSize = false, .transparent = true, .showAccelChar = false, .alignment = TAlignment::taRightJustify}});
  SetLabel(LabInfo, L"Ready");
  lb_ItemPrgr = fw::Make<TLabel>(
      {.parent = &client, .left = x, .top = 224, .width = 84, .height = 16, .caption = L"Item Progress:"},
      {.name = L"lb_ItemPrgr", .label = kText});
  lb_TotalPrgr = fw::Make<TLabel>(
      {.parent = &client, .left = x, .top = 246, .width = 84, .height = 16, .caption = L"Total Progress:"},
      {.name = L"lb_TotalPrgr", .label = kText});
  gg_Item = fw::Make<TGauge>({.parent = &client, .left = x + 86, .top = 222, .width = w - 86, .height = 16},
                             {.name = L"gg_Item"});
  gg_Item->SetMaxValue(100);
  gg_Total = fw::Make<TGauge>({.parent = &client, .left = x + 86, .top = 244, .width = w - 86, .height = 16},
                              {.name = L"gg_Total"});
  // The real maximum is the number of ticked items, which is known only when btn_UpdateClick
  // starts a run.
  gg_Total->SetMaxValue(0);
  lb_UpPrgrInfo =
      fw::Make<TLabel>({.parent = &client, .left = x, .top = 272, .width = w, .height = 36},
                       {.name = L"lb_UpPrgrInfo",
                        .label = {.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false}});
  SetLabel(lb_UpPrgrInfo, kClickUpdate);
}

// Painting and both timers read info_, so the list is hidden and the timers are stopped before the
// record goes. FreeUpdateInfo then waits for the workers to end. The checking window was made by
// FormCreate and is deleted here; the global is nulled so that nothing finds the old pointer.
Tfrm_Update::~Tfrm_Update() {
  if (tlv_UpdateItemLst) tlv_UpdateItemLst->SetVisible(false);
  tmr_Avi.SetEnabled(false);
  tmr_Exit.SetEnabled(false);
  FreeUpdateInfo(info_);
  if (LiveUpdateForm) {
    delete LiveUpdateForm;
    LiveUpdateForm = nullptr;
  }
}

void Tfrm_Update::FormCreate() {
  // An address given in the options wins over the product's own.
  const std::wstring address = options_.updateUrl.empty() ? CurrentProduct.UpdateInfoUrl : options_.updateUrl;
  CreateUpdateInfo(info_, options_.appFolder, CurrentProduct.UpdateSiteUrl, address);
  // Set before the check starts, because the answer is sent to this handle.
  info_->NotifyWindow = Handle();
  // The next line relies on the constructor having set LiveUpdateForm.
  if (!LiveUpdateForm) new Tfrm_LiveUpdate();
  LiveUpdateForm->Show();
  // UpdateInfoAddress holds the address chosen above: CreateUpdateInfo stored it, so that call has
  // to come first.
  StartUpdateCheck(info_, options_.appFolder + L"UpdateInfo.ini", UpdateInfoAddress);
}

// Null stands for no record or an index past the end; callers skip the row then.
tAG_UpdateData* Tfrm_Update::Item(size_t index) const {
  if (!info_ || index >= info_->UpdateItems.size()) return nullptr;
  return info_->UpdateItems[index].Data.get();
}

void Tfrm_Update::SetLabel(TLabel* label, const std::wstring& text) {
  // An unchanged text is neither set again nor logged, so the log shows changes only.
  if (label->Caption() == text) return;
  label->SetCaption(text);
  UpdaterLog({L"label", label->Name(), text});
}

// Counts ticked items whatever their status; the result becomes the total gauge's maximum.
int Tfrm_Update::SelectedCount() const {
  if (!info_) return 0;
  return static_cast<int>(std::count_if(info_->UpdateItems.begin(), info_->UpdateItems.end(),
                                        [](const TUpdateItemEntry& e) { return !e.Data->Unselected; }));
}

// The order of the texts is the order of the columns, since PaintCell indexes the result by
// column. The name is the file name of SavePath, so "bin\tool.dll" shows as "tool.dll", or the
// entry's own name when there is no path. An unknown index gives an empty vector, which must not
// be indexed.
std::vector<std::wstring> Tfrm_Update::RowTexts(size_t index) const {
  const tAG_UpdateData* item = Item(index);
  if (!item) return {};
  const std::wstring name = item->SavePath.empty() ? info_->UpdateItems[index].Name : ExtractFileName(item->SavePath);
  return {name, item->LocalVer, item->Version,
          StatusCellText(item->Status, info_->State, item->Received, item->ItemSize)};
}

// Writes "row", the index, "1" for ticked or "0", then the four cell texts.
void Tfrm_Update::LogRows() {
  if (!UpdaterLogging() || !info_) return;
  for (size_t i = 0; i < info_->UpdateItems.size(); ++i) {
    std::vector<std::wstring> texts = RowTexts(i);
    std::vector<std::wstring> fields{L"row", std::to_wstring(i), info_->UpdateItems[i].Data->Unselected ? L"0" : L"1"};
    fields.insert(fields.end(), texts.begin(), texts.end());
    UpdaterLog(fields);
  }
}

LRESULT Tfrm_Update::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_UPDATECHECKED) return HandleUpdateChecked(wp, lp);
  return TForm::WndProc(msg, wp, lp);
}

LRESULT Tfrm_Update::HandleUpdateChecked(WPARAM wp, LPARAM lp) {
  // Only our own record: a message from elsewhere carries nothing we may
  // read.
  if (!info_ || reinterpret_cast<tAG_TotalUpdateInfo*>(lp) != info_.get()) return 0;
  // A check aborted by Close answers too: the program is ending anyway.
  if (closing_) return 0;
  UpdaterLog({L"checked", std::to_wstring(wp), std::to_wstring(static_cast<int>(info_->State.load())),
              std::to_wstring(info_->ErrorCode.load())});
  // wp is the state's number at the moment of sending, whereas info_->State may have moved on
  // since. The cases here must therefore match the values of TUpdateState.
  switch (wp) {
    case 2:
      ShowList();
      LogRows();
      break;
    case 4:
      RunFinished();
      LogRows();
      break;
    case 5:
      if (LiveUpdateForm) {
        LiveUpdateForm->ShowNoUpdate(NoUpdateView(*info_));
      } else if (!closing_) {
        Application().Terminate();
      }
      break;
    default: break;
  }
  return 0;
}

void Tfrm_Update::ShowList() {
  if (LiveUpdateForm) {
    LiveUpdateForm->QuietClose = true;
    LiveUpdateForm->Close();
  }
  // The title shows the installed version from the local file, or the default given here when the
  // file has none.
  TIniFile local(options_.appFolder + L"UpdateInfo.ini");
  SetLabel(lb_Major, UpdateListTitle(local.ReadString(L"Version", L"Ver", L"4.1.0.1")));
  // Every item starts ticked. The flags and rows_ must be ready before the node count is set,
  // because OnInitNode reads the flag and the timer skips rows that rows_ does not cover.
  for (TUpdateItemEntry& e : info_->UpdateItems) e.Data->Unselected = 0;
  rows_.assign(info_->UpdateItems.size(), TRowState{});
  tlv_UpdateItemLst->SetRootNodeCount(static_cast<uint32_t>(info_->UpdateItems.size()));
  tlv_UpdateItemLst->ValidateNode(nullptr, true);
  // Runs from here on, before any update starts, so that a changed status is picked up at the next
  // tick.
  tmr_Avi.SetEnabled(true);
  Show();
  ::SetForegroundWindow(Handle());
  LogUpdaterWindow(*this, ClassName());
  for (TControl* c : {static_cast<TControl*>(btn_Update), static_cast<TControl*>(btn_Close),
                      static_cast<TControl*>(tlv_UpdateItemLst)})
    LogUpdaterControl(*c);
}

void Tfrm_Update::RunFinished() {
  // Stopped first, so that no later tick moves the gauges away from the zero set below.
  tmr_Avi.SetEnabled(false);
  tlv_UpdateItemLst->Invalidate();
  gg_Item->SetProgress(0);
  gg_Total->SetProgress(0);
  btn_Update->SetEnabled(false);
  SetLabel(LabInfo, L"Finished");
  // The cautious text is set first and replaced below if everything succeeded; a fully successful
  // run therefore logs both.
  SetLabel(lb_UpPrgrInfo, kFinishedParts);
  // Unticked items do not count against success: with three items, one unticked and two Updated,
  // the run counts as complete. One ticked item in another status keeps the first text.
  const bool allUpdated = std::all_of(
      info_->UpdateItems.begin(), info_->UpdateItems.end(),
      [](const TUpdateItemEntry& e) { return e.Data->Unselected || e.Data->Status == TUpdateItemStatus::Updated; });
  if (allUpdated) SetLabel(lb_UpPrgrInfo, kAllUpdated);
}

void Tfrm_Update::btn_UpdateClick() {
  if (!info_ || closing_) return;
  // The same button starts and stops. While work goes on, a click means Stop, and this has to be
  // tested before the selection is looked at.
  if (RunGoingOn(info_->State)) {
    SetLabel(LabInfo, L"Update Canceled");
    SetLabel(lb_UpPrgrInfo, L"Update was canceled, you can recheck updates next time!");
    // Stays disabled: the state is Nothing after a stop, and a new run starts only from Available.
    btn_Update->SetEnabled(false);
    StopWithoutWaiting();
    tlv_UpdateItemLst->Invalidate();
    return;
  }
  const int selected = SelectedCount();
  // With three of five items ticked the gauge runs to 3.
  gg_Total->SetMaxValue(selected);
  if (selected == 0) {
    const RECT r = tlv_UpdateItemLst->BoundsRect();
    // The list covers y 30 to 198 from x 147, so the tip points at (146, 183) in the client area,
    // just beside the list's lower left corner.
    POINT at = Client().ClientToScreen(POINT{r.left - 1, r.bottom - 15});
    const std::wstring title = L"Warm Prompt";
    const std::wstring text = L"Please select some items you wish to update from above list and try again!";
    ShowAlphaToolTip(at, title, text, 2, 356, 90, 10);
    UpdaterLog({L"tip", title, text});
    return;
  }
  // A run needs a finished check that found items; in other states the click ends here.
  if (info_->State != TUpdateState::Available) return;
  SetLabel(lb_UpPrgrInfo, L"Downloading and updating files...");
  SetLabel(LabInfo, L"Updating");
  btn_Update->SetCaption(L"Stop");
  // StartUpdateThread sets the state to Updating before it returns, so the next click already
  // takes the Stop branch.
  StartUpdateThread(*info_, options_.appFolder + L"UpdateInfo.ini");
  tlv_UpdateItemLst->Invalidate();
}

void Tfrm_Update::StopWithoutWaiting() {
  // The state goes first: InfoStringDone drops an answer that arrives when the state is Nothing.
  // The calls after it only ask the workers to end.
  info_->State = TUpdateState::Nothing;
  if (info_->Runner) info_->Runner->Stop();
  if (info_->HttpGet) info_->HttpGet->Abort();
}

void Tfrm_Update::btn_CloseClick() {
  // Both the button and the window's close box lead here, and only the first call may act.
  if (closing_) return;
  closing_ = true;
  btn_Update->SetEnabled(false);
  btn_Close->SetEnabled(false);
  if (info_ && RunGoingOn(info_->State)) StopWithoutWaiting();
  // The run ends where it stands once it sees the stop; the window keeps
  // answering meanwhile, and the program ends only after it.
  CloseWhenStopped();
  if (closing_) tmr_Exit.SetEnabled(true);
}

void Tfrm_Update::CloseWhenStopped() {
  // Polling, rather than waiting, keeps this thread free for messages. NotifyUpdateState uses
  // SendMessageW, and a worker calling it is held until this window has answered. A worker that
  // was never made counts as ended.
  const bool running =
      info_ && ((info_->Runner && !info_->Runner->Finished()) || (info_->HttpGet && info_->HttpGet->Working()));
  if (running) return;
  tmr_Exit.SetEnabled(false);
  // Both workers have finished by now, so the waits inside StopUpdate do not hold up the window.
  if (info_) StopUpdate(info_);
  Application().Terminate();
}

void Tfrm_Update::tmr_AviTimer() {
  if (!info_) return;
  TStringTreeList& tree = *tlv_UpdateItemLst;
  std::vector<TUpdateItemStatus> statuses;
  for (PTreeNode node = tree.GetFirstNode(); node; node = tree.GetNextNode(node)) {
    const size_t i = *tree.GetNodeDataAs<size_t>(node);
    tAG_UpdateData* item = Item(i);
    if (!item || i >= rows_.size()) continue;
    // Read once, so that all tests in this pass see the same value even if the run changes it
    // meanwhile.
    const TUpdateItemStatus status = item->Status;
    statuses.push_back(status);
    TRowState& row = rows_[i];
    const bool busy = status == TUpdateItemStatus::Downloading || status == TUpdateItemStatus::Updating;
    // Frames go 0, 1, 2, 3 and back to 0, each row counting for itself; an idle row keeps its
    // frame.
    if (busy) row.frame = (row.frame + 1) % 4;
    if (status == TUpdateItemStatus::Downloading)
      gg_Item->SetProgress(ItemGaugePosition(item->Received, item->ItemSize, gg_Item->MaxValue()));
    // Busy rows are redrawn at every tick for animation and percent. Others are redrawn only when
    // the status differs from the one last seen, so a row going from Updating to Updated gets one
    // last redraw and then rests.
    if (busy || status != row.painted) tree.RepaintNode(node);
    row.painted = status;
  }
  const int total = static_cast<int>(TotalGaugePosition(statuses));
  // lastTotal_ starts at -1, so the first position of 0 or more is written too; after that only
  // changes reach the gauge.
  if (total != lastTotal_) {
    lastTotal_ = total;
    gg_Total->SetProgress(total);
  }
}

void Tfrm_Update::PaintCell(TCanvas& canvas, size_t index, int column, const RECT& cell) {
  const tAG_UpdateData* item = Item(index);
  if (!item || column < 0 || column > 3) return;
  const std::vector<std::wstring> texts = RowTexts(index);
  // A clear brush lets the text keep the row's background, selection included.
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  canvas.Font().SetName(L"Tahoma");
  canvas.Font().SetStyle(0);
  canvas.Font().SetColor(clBlack);
  RECT r = cell;
  r.top += 5;
  r.bottom -= 5;
  r.left += 4;
  const TUpdateItemStatus status = item->Status;
  if (column == 0) {
    // The first column leaves room for the check box: the tree's margin, 16 px for the box and a
    // gap of 4.
    r.left = cell.left + tlv_UpdateItemLst->Margin() + kCheckArea + 4;
    const TUpdateState state = info_->State;
    // Icons appear only once a run has started; before that the name sits right beside the check
    // box.
    if (state == TUpdateState::Updating || state == TUpdateState::Finished) {
      const int x = r.left;
      const int y = cell.top + 3;
      const size_t frame = index < rows_.size() ? static_cast<size_t>(rows_[index].frame) : 0;
      const TStatusIcon icon = StatusIcon(status, !item->Unselected);
      const TGraphic* picture = nullptr;
      if (icon.picture == TStatusPicture::StatusImage) {
        if (static_cast<size_t>(icon.index) < img_Status.size()) picture = img_Status[icon.index].get();
      } else if (icon.picture == TStatusPicture::DownloadBalls) {
        if (frame < img_DownlaodBalls.size()) picture = img_DownlaodBalls[frame].get();
      } else {
        // The disk is drawn second, 5 px right and down, so that it lies on top of the computer.
        if (img_PC) canvas.Draw(x, y, *img_PC);
        if (frame < img_InstDisks.size() && img_InstDisks[frame]) canvas.Draw(x + 5, y + 5, *img_InstDisks[frame]);
      }
      if (picture) canvas.Draw(x, y, *picture);
      // Makes room for the 18 px icon and a 7 px gap, whether or not a picture was found.
      r.left += 25;
    }
  } else if (column == 3) {
    canvas.Font().SetColor(static_cast<TColor>(StatusColour(status)));
  }
  const std::wstring& text = texts[static_cast<size_t>(column)];
  // Must follow the font settings, as the width is measured with the canvas's current font. A 66
  // px cell leaves 66 - 4 - 8 = 54 px for its text.
  const std::wstring shown = ShortenStringToWidth(text, (r.right - r.left) - 8,
                                                  [&canvas](std::wstring_view s) { return canvas.TextWidth(s); });
  canvas.TextOut(r.left, r.top, shown);
}

}  // namespace update
