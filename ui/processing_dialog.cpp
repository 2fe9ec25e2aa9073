/*
 * Shows a modal progress window while a timer drives the job in steps on the same thread.
 * RunWithProgressDialog fills the dialog, starts the timer and blocks in ShowModal, whose message
 * loop delivers the ticks that call the step. The texts and the gauge change through the setters,
 * called directly or by way of the WM_PRGR messages. Cancelling sets the shared flag and closes
 * the window; the step has to look at the flag to stop its own work.
 */
#include "ui/processing_dialog.h"

#include <algorithm>
using namespace base;

namespace ui {

TfrmDoPubPrgr::TfrmDoPubPrgr() {
  SetCaption(L"Processing");
  SetBorderStyle(TFormBorderStyle::bsNone);
  Position = TPosition::poScreenCenter;
  SetClientSize(550, 208);
  SetColor(0x808080);
  panel_.SetParent(&Client());
  // The panel is one pixel smaller than the 550 x 208 client area on each side, so the form's grey
  // shows as a thin frame.
  panel_.SetBounds(1, 1, 548, 206);
  panel_.SetColor(0xFAFAFA);
  sender_.SetParent(&panel_);
  sender_.Transparent = true;
  sender_.SetBounds(43, 6, 300, 16);
  titleBox_.SetParent(&panel_);
  titleBox_.SetBounds(72, 50, 461, 50);
  titleBox_.Font().SetName(L"Tahoma");
  titleBox_.Font().SetHeight(-12);
  titleBox_.Font().SetStyle(fsBold);
  // GDI text until the anti-aliased text routine is available here.
  titleBox_.OnPaint = [this](TPaintBox& box, TCanvas& canvas) {
    RECT r{0, 0, box.Width(), box.Height()};
    canvas.Font().Assign(box.Font());
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.DrawText(title_, r, DT_NOPREFIX);
  };
  doing_.SetParent(&panel_);
  doing_.SetAutoSize(false);
  doing_.SetWordWrap(true);
  doing_.SetBounds(18, 115, 515, 30);
  stop_.SetParent(&panel_);
  stop_.ShowEffectMode = TShowEffectMode::smSkey;
  stop_.SetCaption(L"Cancel");
  stop_.SetBounds(389, 155, 144, 39);
  stop_.OnClick = [this](TControl&) { CancelClick(); };
  gauge_.SetParent(&panel_);
  gauge_.SetBounds(18, 172, 356, 19);
  gauge_.ForeColor = 0xF29760;
  gauge_.SetMaxValue(100);
  timer_.SetEnabled(false);
  timer_.SetInterval(200);
}

TfrmDoPubPrgr::~TfrmDoPubPrgr() { timer_.SetEnabled(false); }

void TfrmDoPubPrgr::SetTitle(std::wstring title) {
  title_ = std::move(title);
  titleBox_.Repaint();
}
void TfrmDoPubPrgr::SetDoing(std::wstring text) { doing_.SetCaption(text); }
void TfrmDoPubPrgr::SetSender(std::wstring text) { sender_.SetCaption(text); }
// Values outside the gauge's range are pulled to its ends: 130 shows as 100 and -5 as 0.
void TfrmDoPubPrgr::SetPercent(int64_t percent) { gauge_.SetProgress(std::clamp<int64_t>(percent, 0, 100)); }

void TfrmDoPubPrgr::CancelClick() {
  // The flag is set before the window closes, so code that runs after ShowModal returns already
  // sees the cancellation.
  if (CancelFlag) CancelFlag->Set();
  ModalResult = mrCancel;
  Close();
}

LRESULT TfrmDoPubPrgr::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Copies the text while the message is being handled, so a sender using SendMessage may free its
  // string on return. The pointer must be valid in this process; null gives an empty text.
  auto text = [](LPARAM p) { return p ? std::wstring(reinterpret_cast<const wchar_t*>(p)) : std::wstring(); };
  switch (msg) {
    case WM_PRGR_SETALL: {
      // Without a text block the three texts stay as they are and only the percentage changes.
      const auto* all = reinterpret_cast<const PrgrAllTexts*>(lp);
      if (all) {
        SetSender(all->sender ? all->sender : L"");
        SetTitle(all->title ? all->title : L"");
        SetDoing(all->activity ? all->activity : L"");
      }
      SetPercent(static_cast<int64_t>(wp));
      return 0;
    }
    case WM_PRGR_SETTEXT: SetDoing(text(lp)); return 0;
    case WM_PRGR_SETTITLE: SetTitle(text(lp)); return 0;
    case WM_PRGR_STEP:
      SetDoing(text(lp));
      SetPercent(static_cast<int64_t>(wp));
      return 0;
    case WM_SYSCOMMAND:
      // Alt+F4 and the system menu's Close take the Cancel path: a dialog
      // gone from the screen must not leave its job running unseen.
      if ((wp & 0xFFF0) == SC_CLOSE) {
        CancelClick();
        return 0;
      }
      // The command sent from WM_LBUTTONDOWN below also passes here: 0xF012 masked is 0xF010,
      // which is not SC_CLOSE, so the base class handles it.
      return TForm::WndProc(msg, wp, lp);
    case WM_LBUTTONDOWN:
      ::ReleaseCapture();
      ::SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
      return 0;
    default: return TForm::WndProc(msg, wp, lp);
  }
}

void RunWithProgressDialog(const std::wstring& dataText, uint8_t mode,
                           const std::function<void(TfrmDoPubPrgr& dialog, TTimer& timer)>& step, TCancelFlag& cancel,
                           const std::wstring& senderText, const std::wstring& titleText,
                           const std::wstring& doingText) {
  TfrmDoPubPrgr dialog;
  dialog.DataText = dataText;
  dialog.Mode = mode;
  // A flag still set from an earlier run would look like a cancellation to the first step.
  cancel.Clear();
  dialog.CancelFlag = &cancel;
  dialog.SetTitle(titleText);
  dialog.SetDoing(doingText);
  dialog.SetSender(senderText);
  TTimer& timer = dialog.Timer();
  timer.SetInterval(200);
  // No guard against re-entry: steps rely on nested ticks while they pump
  // with the timer on, and switch it off themselves when they must not.
  timer.SetOnTimer([&dialog, &step](TTimer& t) {
    if (step) step(dialog, t);
  });
  timer.Tag = -1;
  // Started before ShowModal because that call returns only once the dialog has closed. The
  // callback holds references to dialog and step, so the timer is stopped again before either goes
  // away.
  timer.SetEnabled(true);
  dialog.ShowModal();
  timer.SetEnabled(false);
}

}  // namespace ui
