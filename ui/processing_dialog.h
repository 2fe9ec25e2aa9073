#pragma once
// The modal "Processing" dialog that long jobs of the GUI thread run in: a
// title, a line of current activity, a gauge and Cancel, fed by a step
// routine on a 200 ms timer and by the WM_PRGR_* messages (UTF-16 texts).
#include <windows.h>
#include <functional>
#include <memory>
#include <string>

#include "base/job_context.h"
#include "framework/form.h"
#include "framework/messages.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "ui/flat_button.h"
#include "ui/skinned_painters.h"

namespace ui {

// LParam of WM_PRGR_SETALL; each text may be null (taken as empty).
struct PrgrAllTexts {
  const wchar_t* sender;
  const wchar_t* title;
  const wchar_t* activity;
};

class TfrmDoPubPrgr : public TForm {
 public:
  TfrmDoPubPrgr();
  ~TfrmDoPubPrgr() override;

  uint8_t Mode = 0;
  std::wstring DataText;
  // The caller's stop flag: cleared when the dialog opens, set by Cancel
  // and by Alt+F4.
  base::TCancelFlag* CancelFlag = nullptr;

  TTimer& Timer() { return timer_; }
  const std::wstring& SenderText() const { return sender_.Caption(); }
  const std::wstring& TitleText() const { return title_; }
  const std::wstring& DoingText() const { return doing_.Caption(); }
  TGauge& Gauge() { return gauge_; }
  TMyFlatButton& StopButton() { return stop_; }

  void SetTitle(std::wstring title);
  void SetDoing(std::wstring text);
  void SetSender(std::wstring text);
  // Progress kept within 0..100.
  void SetPercent(int64_t percent);
  void CancelClick();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  TTimer timer_;
  TPanel panel_;
  TLabel sender_;
  TPaintBox titleBox_;
  TLabel doing_;
  TMyFlatButton stop_;
  TGauge gauge_;
  std::wstring title_;
};

// Runs `step` on every tick of the dialog's timer (Tag -1 at the start,
// never changed by the dialog) until it closes the dialog or Cancel is
// pressed. Nested ticks happen while a step pumps messages with the timer
// on; steps that do the whole job in one call switch the timer off first.
void RunWithProgressDialog(const std::wstring& dataText, uint8_t mode,
                           const std::function<void(TfrmDoPubPrgr& dialog, TTimer& timer)>& step,
                           base::TCancelFlag& cancel, const std::wstring& senderText, const std::wstring& titleText,
                           const std::wstring& doingText);

}  // namespace ui
