/*
 * Shows the state of one help request and counts down the time left until its answer. Each show
 * loads the state from the ini file, Apply turns a computed view into captions, link and timer,
 * and each timer tick asks CountdownTick for the next view. Sending a request or marking it
 * resolved changes state_, saves it and then redraws, so file and page stay in step. The date
 * logic lies in the request state functions; the page supplies the clock and the controls.
 */
#include "uninstall/forms/special_uninstaller_frm.h"

#include "framework/app_folder.h"
#include "framework/control_builder.h"
#include "shell/settings/win32/ini_file_store.h"
#include "shell/startup/product_profile.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "uninstall/forms/mail_app_info_frm.h"
using namespace base;
using namespace shell;

using namespace ui;

namespace uninstall {

Tfrm_SpecialUninstaller* frm_SpecialUninstaller = nullptr;
std::function<void(Tfrm_MailAppInfo& form)> Tfrm_SpecialUninstaller::OnPrepareMailForm;

namespace {

constexpr TColor kLinkHot = 0xFF0000;  // blue

const wchar_t* const kIntro =
    L"If you can't remove a program completely by Tarnwell Uninstaller or other uninstall tools as you requested, "
    L"sending us the details of the program. We guarantee that you can expect to get our solutions within 36 hours.";
const wchar_t* const kNoTimeLeft = L"0 Hours, 0 Minutes, 0 Seconds left";
const wchar_t* const kBefore = L"before you get our manual supports & solutions for full removal.";
const wchar_t* const kResolvedLink = L"If you have got your problems resolved, click here.";
const wchar_t* const kResolvedQuestion =
    L"Have you successfully removed your program? This will cancel & stop\r\nthe supports we are working on.\r\n\r\n"
    L"if you have problems with fully removing your other hard-to-delete\r\nprograms, contact us again for advanced "
    L"helps by sending us your\r\nproblem details.";

// Carries the saved state over into a mail request, so the form opens with the details last
// recorded. Two fields change their name on the way: ProgramVersion becomes Version and
// Description becomes Details.
THelpRequest RequestOf(const TRequestState& state) {
  THelpRequest r;
  r.UserName = state.UserName;
  r.Email = state.Email;
  r.ProgramName = state.ProgramName;
  r.Version = state.ProgramVersion;
  r.OSInfo = state.OSInfo;
  r.Details = state.Description;
  return r;
}

}  // namespace

Tfrm_SpecialUninstaller::Tfrm_SpecialUninstaller(Options options)
    : TPageForm(L"Tfrm_SpecialUninstaller"), setIni_(std::move(options.setIni)), now_(std::move(options.now)) {
  if (setIni_.empty()) setIni_ = AppFolder() + L"Set.ini";
  // A caller can pass its own clock; the countdown and the sending time both read now_, so they
  // cannot disagree about the time source.
  if (!now_) now_ = [] { return Now(); };
  frm_SpecialUninstaller = this;
  SetCaption(L"");
  SetBounds(0, 0, 560, 400);
  SetColor(clWhite);

  const fw::LabelArgs text{.autoSize = false, .wordWrap = true, .transparent = true};
  Label5 = fw::Make<TLabel>({.parent = this, .left = 24, .top = 20, .width = 500, .height = 48, .caption = kIntro},
                            {.label = text});
  lb_TimeLeft =
      fw::Make<TLabel>({.parent = this, .left = 24, .top = 80, .width = 500, .height = 30, .caption = kNoTimeLeft},
                       {.font = {.style = fsBold, .color = 0x0060C0}, .label = text});
  lb_TimeLeft->Font().SetSize(16);
  Label8 =
      fw::Make<TLabel>({.parent = this, .left = 24, .top = 114, .width = 500, .height = 18, .caption = kBefore},
                       {.label = {.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false}});
  lb_ProgramName =
      fw::Make<TLabel>({.parent = this, .left = 24, .top = 150, .width = 500, .height = 44}, {.label = text});
  lb_DoneRemoval =
      fw::Make<TLabel>({.parent = this, .left = 24, .top = 204, .width = 400, .height = 18, .caption = kResolvedLink},
                       {.font = {.style = fsUnderline},
                        .cursor = crHandPoint,
                        .visible = false,
                        .label = text,
                        .onClick = [this](TControl&) { lb_DoneRemovalClick(); }});
  lb_DoneRemoval->OnMouseEnter = [](TControl& c) { c.Font().SetColor(kLinkHot); };
  lb_DoneRemoval->OnMouseLeave = [](TControl& c) { c.Font().SetColor(clBlack); };

  btn_Uninstall = fw::Make<TGlowButton>(
      {.parent = this, .left = 24, .top = 240, .width = 150, .height = 32, .caption = L"Submit Problem"},
      {.onClick = [this](TControl&) { btn_UninstallClick(); }});

  tmr_WaitStatus.SetEnabled(false);
  tmr_WaitStatus.SetInterval(kRequestTickMs);
  tmr_WaitStatus.SetOnTimer([this](TTimer&) { tmr_WaitStatusTimer(); });
  // The file has not been read yet, so the page starts idle on an empty state. FormShow loads the
  // real one.
  ShowRequestStatus(false);
}

Tfrm_SpecialUninstaller::~Tfrm_SpecialUninstaller() {
  tmr_WaitStatus.SetEnabled(false);
  // A later page may have put itself into the global, so it is cleared only while it still points
  // here.
  if (frm_SpecialUninstaller == this) frm_SpecialUninstaller = nullptr;
}

void Tfrm_SpecialUninstaller::SetVisible(bool visible) {
  TPageForm::SetVisible(visible);
  // The main window shows the page each time its menu entry is chosen.
  if (visible) FormShow();
}

void Tfrm_SpecialUninstaller::FormShow() {
  frm_SpecialUninstaller = this;
  LoadRequestState();
  ShowRequestStatus(state_.Status);
  // The time left at once, not a second later; a request that has run out
  // meanwhile goes idle here.
  if (state_.Status) tmr_WaitStatusTimer();
}

void Tfrm_SpecialUninstaller::LoadRequestState() {
  try {
    TIniFileStore store(setIni_);
    // The qualification is needed: inside the class the plain name finds the member function,
    // which hides the free one.
    state_ = uninstall::LoadRequestState(store);
  } catch (...) {
    // A failed read counts as no request, so no half-filled state is left behind.
    state_ = TRequestState{};
  }
}

void Tfrm_SpecialUninstaller::SaveRequestState() {
  try {
    TIniFileStore store(setIni_);
    uninstall::SaveRequestState(store, state_);
  } catch (...) {
    // The page goes on with what it shows; the next show reads the file.
  }
}

void Tfrm_SpecialUninstaller::Apply(const TRequestView& view) {
  // The timer runs only while a request is active, and the link for ending the request is visible
  // for the same span.
  tmr_WaitStatus.SetEnabled(view.active);
  lb_DoneRemoval->SetVisible(view.active);
  // An empty time text means no change: the caption set earlier stays. The hint below follows the
  // same rule, while the program label is replaced even by an empty text.
  if (!view.timeLeft.empty()) lb_TimeLeft->SetCaption(view.timeLeft);
  lb_ProgramName->SetCaption(view.programLabel);
  if (!view.programHint.empty()) programHint_ = view.programHint;
  lb_ProgramName->Hint = programHint_;
  lb_ProgramName->ShowHint = !programHint_.empty();
}

void Tfrm_SpecialUninstaller::ShowRequestStatus(bool active) { Apply(uninstall::ShowRequestStatus(state_, active)); }

void Tfrm_SpecialUninstaller::tmr_WaitStatusTimer() {
  const TCountdownTick tick = CountdownTick(state_, now_());
  // When the countdown ends on this tick, the page is redrawn as idle and the state is saved. The
  // return keeps tick.view from being applied on top of that.
  if (tick.wentIdle) {
    ShowRequestStatus(false);
    SaveRequestState();
    return;
  }
  Apply(tick.view);
}

void Tfrm_SpecialUninstaller::btn_UninstallClick() {
  TSupportMailSettings settings;
  try {
    TIniFileStore store(setIni_);
    settings = LoadSupportMailSettings(store, CurrentProduct.SupportMail);
  } catch (...) {
    // Without readable settings the mail still has a destination: the product's own mailbox and
    // the host derived from it.
    settings.Mailbox = CurrentProduct.SupportMail;
    settings.Host = DefaultSupportHost(settings.Mailbox);
  }
  Tfrm_MailAppInfo form(settings);
  form.SetRequest(RequestOf(state_));
  if (OnPrepareMailForm) OnPrepareMailForm(form);
  form.ShowModal();
  // Closing the form without a sent mail leaves state and file as they were.
  if (!form.Sent()) return;
  // Read again: the file may have changed while the form was open.
  LoadRequestState();
  // What the user finally sent is recorded, not what the form was opened with, together with the
  // time after sending.
  RecordSentRequest(state_, form.Request(), now_());
  SaveRequestState();
  ShowRequestStatus(true);
}

void Tfrm_SpecialUninstaller::lb_DoneRemovalClick() {
  if (ShowSkinnedMessageBox(kResolvedQuestion, L"Confirm program Removed", MsgButton(mbOk) | MsgButton(mbCancel),
                            false) != kIdOk)
    return;
  // The state changes first, then it is saved, then the page is redrawn from it. Any answer but OK
  // has already returned above.
  ResolveRequest(state_);
  SaveRequestState();
  ShowRequestStatus(false);
}

}  // namespace uninstall
