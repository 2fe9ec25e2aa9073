/*
 * Shows the state of a program move and turns the user's clicks into messages and flags for the
 * remover window, which does the moving. Both sides share the remover's MoverStatus: a timer reads
 * it through MoverDialogView and refreshes the controls, while the drive box and the buttons write
 * the choice or the cancel back. A start is posted as WM_MOVEPROGRAMS with lParam 0; the end is
 * sent once with lParam 1, before the dialog closes and releases itself. The remover is held by
 * reference and must outlive the dialog.
 */
#include "tools/remover/forms/program_moving_frm.h"

#include "framework/control_builder.h"
#include "framework/messages.h"
#include "tools/remover/forms/forcible_remover_frm.h"
#include "tools/remover/mover_dialog.h"
#include "ui/glow_button.h"
using namespace ui;

namespace tools {

namespace {

constexpr TColor kDialogColor = 0xFDFDFD;
constexpr TColor kHeaderColor = 0xB3824E;
constexpr int kDialogHeight = 290;
// 290 - 44 = 246: 30 pixel buttons end at 276, 14 above the bottom edge. The drive box, 22 high
// and 4 lower, shares their centre line at 261.
constexpr int kButtonTop = kDialogHeight - 44;

}  // namespace

Tfrm_ProgramMoving::Tfrm_ProgramMoving(Tfrm_ForcibleRemover& remover) : remover_(remover) {
  SetCaption(L"Moving Programs");
  SetBorderStyle(TFormBorderStyle::bsNone);
  // Taller than the status alone needs: a failed move's text says what
  // failed and where the program is now.
  SetClientSize(457, kDialogHeight);
  SetColor(kDialogColor);
  // Over its owner, at (180, 200) of the owner's client area.
  POINT at{180, 200};
  ::ClientToScreen(remover.Handle(), &at);
  // Screen coordinates, since the dialog is an owned top-level window and not a child of the
  // remover.
  SetBounds(at.x, at.y, 457, kDialogHeight);
  ::SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(remover.Handle()));
  TWinControl& client = Client();

  pl_Header = fw::Make<TPanel>({.parent = &client, .width = 457, .height = 30},
                               {.font = {.style = fsBold, .color = clWhite}, .color = kHeaderColor});
  // The borderless window has no caption to drag, so a left press here starts the system's move
  // loop. Capture must be released first, or the panel would keep the mouse.
  pl_Header->OnMouseDown = [this](TControl&, TMouseEvent& e) {
    if (e.button != TMouseButton::mbLeft) return;
    ::ReleaseCapture();
    ::SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  };

  // With showAccelChar off, an ampersand in a name or path is shown as it is instead of
  // underlining the next letter.
  lb_MovingMsg =
      fw::Make<TLabel>({.parent = &client, .left = 14, .top = 38, .width = 430, .height = kButtonTop - 44},
                       {.label = {.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false}});

  const TControlArgs button{.parent = &client, .width = 100, .height = 30};
  btn_StartMove = fw::Make<TGlowButton>(fw::At(button, 230, kButtonTop, L"Continue"),
                                        {.onClick = [this](TControl&) { btn_StartMoveClick(); }});
  btn_Cancel = fw::Make<TGlowButton>(fw::At(button, 340, kButtonTop, L"Cancel"),
                                     {.onClick = [this](TControl&) { btn_CancelClick(); }});
  cbx_MoveToDisk =
      fw::Make<TComboBox>({.parent = &client, .left = 14, .top = kButtonTop + 4, .width = 200, .height = 22});
  {
    std::vector<std::wstring> items;
    // With drives D and E and E chosen, the index becomes 1; without a match the first entry is
    // shown.
    int chosen = 0;
    const TMoverStatus& st = remover_.MoverStatus;
    for (size_t i = 0; i < st.Drives.size(); ++i) {
      items.push_back(L"Move to disk " + st.Drives[i]);
      if (st.Drives[i] == st.ChosenDrive) chosen = static_cast<int>(i);
    }
    cbx_MoveToDisk->SetItems(std::move(items));
    if (!st.Drives.empty()) cbx_MoveToDisk->SetItemIndex(chosen);
  }
  cbx_MoveToDisk->OnChange = [this](TComboBox& box) {
    TMoverStatus& st = remover_.MoverStatus;
    const int i = box.ItemIndex();
    // A choice counts only in state 1; in other states the box leaves ChosenDrive alone.
    if (st.MoverState == 1 && i >= 0 && static_cast<size_t>(i) < st.Drives.size()) st.ChosenDrive = st.Drives[i];
    ShowState();
  };

  tmr_WaitToStart.SetInterval(100);
  tmr_WaitToStart.SetOnTimer([this](TTimer&) { ShowState(); });
  tmr_WaitToStart.SetEnabled(true);
  // Every way of closing passes here, so the remover gets its end message even when no button was
  // used.
  OnClose = [this](TForm&, TCloseAction& action) {
    action = TCloseAction::caHide;
    Finish();
    Release();
  };
  ShowState();
}

Tfrm_ProgramMoving::~Tfrm_ProgramMoving() {
  tmr_WaitToStart.SetEnabled(false);
  if (OnClosed) OnClosed(*this);
}

// Runs ten times a second, so each property is compared first and set only when it differs, which
// spares needless repainting.
void Tfrm_ProgramMoving::ShowState() {
  const TMoverDialogView view = MoverDialogView(remover_.MoverStatus);
  if (pl_Header->Caption() != view.Header) pl_Header->SetCaption(view.Header);
  if (lb_MovingMsg->Caption() != view.Message) lb_MovingMsg->SetCaption(view.Message);
  if (btn_Cancel->Enabled() != view.CancelEnabled) btn_Cancel->SetEnabled(view.CancelEnabled);
  if (btn_StartMove->Enabled() != view.StartEnabled) btn_StartMove->SetEnabled(view.StartEnabled);
  if (btn_StartMove->Caption() != view.StartCaption) btn_StartMove->SetCaption(view.StartCaption);
  if (cbx_MoveToDisk->Visible() != view.DriveChoice) cbx_MoveToDisk->SetVisible(view.DriveChoice);
}

// Ends the operation once: the remover window takes its controls back.
void Tfrm_ProgramMoving::Finish() {
  if (finished_) return;
  // Set before the message goes out: the buttons call Finish and then Close, whose OnClose calls
  // it again.
  finished_ = true;
  tmr_WaitToStart.SetEnabled(false);
  ::SendMessageW(remover_.Handle(), WM_MOVEPROGRAMS, remover_.MoverStatus.MoveBack ? 1 : 0, 1);
}

// Leaves MoveCancel untouched; a running move is stopped through btn_StartMove instead.
void Tfrm_ProgramMoving::btn_CancelClick() {
  Finish();
  Close();
}

void Tfrm_ProgramMoving::btn_StartMoveClick() {
  switch (StartMoveAction(remover_.MoverStatus.MoverState)) {
    case TStartMoveAction::Start:
      ::PostMessageW(remover_.Handle(), WM_MOVEPROGRAMS, remover_.MoverStatus.MoveBack ? 1 : 0, 0);
      break;
    case TStartMoveAction::Cancel:
      // The running copy or scan stops at its next entry and rolls back.
      btn_StartMove->SetEnabled(false);
      // The dialog stays open here, and the timer goes on showing how the cancelled move ends.
      remover_.MoverStatus.MoverError = 9;
      remover_.MoveCancel = true;
      break;
    case TStartMoveAction::Finish:
      Finish();
      Close();
      break;
    case TStartMoveAction::None: break;
  }
}

void Tfrm_ProgramMoving::PullInside() {
  RECT window{}, client{};
  ::GetWindowRect(Handle(), &window);
  ::GetClientRect(remover_.Handle(), &client);
  POINT corner{window.left, window.top};
  ::ScreenToClient(remover_.Handle(), &corner);
  const int width = window.right - window.left, height = window.bottom - window.top;
  // The client rectangle starts at 0, 0, so its right and bottom are the owner's width and height,
  // in the same coordinates as the corner.
  const TDialogPlace at = PullInsideOwner(corner.x, corner.y, width, height, client.right, client.bottom);
  if (at.Left == corner.x && at.Top == corner.y) return;
  POINT screen{at.Left, at.Top};
  ::ClientToScreen(remover_.Handle(), &screen);
  SetBounds(screen.x, screen.y, width, height);
}

LRESULT Tfrm_ProgramMoving::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = TForm::WndProc(msg, wp, lp);
  // Sent when a drag has ended, so the correction does not fight the mouse.
  if (msg == WM_EXITSIZEMOVE) PullInside();
  return result;
}

}  // namespace tools
