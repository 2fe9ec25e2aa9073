/*
 * Builds a dialog that collects a help request, checks it, hands it to a sending thread and shows
 * how the delivery went. Send reads the controls into a request, and the first field that fails
 * the check gets the focus and a tip. A request that passes is kept in copies_, and a panel covers
 * the form while it is sent. The result comes back as a WM_MAILSENT message, which WndProc passes
 * to MailSent. The flags sending_, finished_ and sent_ decide whether the form may close and what
 * the panel's button does.
 */
#include "uninstall/forms/mail_app_info_frm.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/control_builder.h"
#include "framework/messages.h"
#include "framework/shell_ui.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "ui/alpha_tool_tips.h"
#include "ui/glow_button.h"
#include "ui/png_picture.h"
#include "ui/skinned_controls.h"
#include "ui/skinned_painters.h"
#include "uninstall/forms/open_file_dialog.h"
#include "uninstall/forms/send_mail_thr.h"
using namespace base;
using namespace shell;

using namespace ui;

namespace uninstall {

std::function<void(Tfrm_MailAppInfo& form)> Tfrm_MailAppInfo::OnShown;

const wchar_t* const kSendViaOutlook = L"Click here to send via outlook";
const wchar_t* const kAttachmentFilter =
    L"Picture Files(*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|Document Files(*.txt;*.doc;*.rtf)|*.txt;*.doc;*.rtf|"
    L"PDF Files(*.pdf)|*.pdf|Compress Files(*.zip;*.rar)|*.zip;*.rar|All Supported Files(*.jpg;*.jpeg;*.bmp;*.txt;"
    L"*.doc;*.rtf;*.pdf;*.zip;*.rar)|*.jpg;*.jpeg;*.bmp;*.txt;*.doc;*.rtf;*.pdf;*.zip;*.rar";

namespace {

// Colours hold blue, green and red from the high byte down: 8421504 is 0x808080, a mid grey, and
// 15987699 is 0xF3F3F3, a very light one.
constexpr TColor kBorderColor = 8421504;
constexpr TColor kPanelColor = 15987699;
constexpr BYTE kPanelAlpha = 18;
constexpr TColor kSentColor = 32768;  // green
constexpr TColor kUnsentColor = 255;  // red
// FormShow posts this to the form itself, so that OnShown runs from the message loop and not
// inside the show event.
constexpr UINT kShownMessage = WM_APP + 0x51;

// The description box: several lines, Enter starts a new one, at most
// kDetailMaxLength characters.
class TDetailMemo : public TSkinnedEdit {
 public:
  using TSkinnedEdit::TSkinnedEdit;

 protected:
  // ES_AUTOHSCROLL has to go, since a multiline edit that has it scrolls sideways instead of
  // wrapping long lines. ES_WANTRETURN keeps Enter in the box, where a dialog would otherwise
  // press its default button.
  void FillCreateParams(CreateParams& params) override {
    TSkinnedEdit::FillCreateParams(params);
    params.style = (params.style & ~static_cast<DWORD>(ES_AUTOHSCROLL)) | ES_MULTILINE | ES_WANTRETURN |
                   ES_AUTOVSCROLL | WS_VSCROLL;
  }
  // The limit belongs to the window, so it is set again whenever the handle is made anew. It holds
  // back typing and pasting but not text set by the program, which is why DetailForBox and
  // RequestFromControls cut the text themselves.
  void CreateHandle() override {
    TSkinnedEdit::CreateHandle();
    ::SendMessageW(Handle(), EM_LIMITTEXT, kDetailMaxLength, 0);
  }
};

// A description as the box shows it: the stored text starts with a line
// break that would only show as an empty first line.
std::wstring DetailForBox(std::wstring text) {
  // Skips all leading CR and LF characters, so "\r\n\r\nHelp" becomes "Help"; leading spaces stay.
  // The cut comes afterwards, so the skipped breaks do not use up the limit. A text of breaks
  // alone gives an empty box.
  size_t start = 0;
  while (start < text.size() && (text[start] == L'\r' || text[start] == L'\n')) ++start;
  return CutToDetailLimit(std::wstring_view(text).substr(start));
}

// A delivery result's picture from "User Interface\Mail" beside the
// program; null when it is missing or damaged (a mark is drawn instead).
std::unique_ptr<TPngPicture> LoadResultPicture(const wchar_t* name) {
  auto picture = std::make_unique<TPngPicture>();
  // A picture that cannot be read must not keep the form from being built, so the exception ends
  // here and the caller gets null.
  try {
    picture->LoadFromFile(MailPictureFolder() + name);
  } catch (const std::exception&) {
    return nullptr;
  }
  return picture->Empty() ? nullptr : std::move(picture);
}

// Without its picture, a result shows a mark drawn here.
void PaintMark(TCanvas& canvas, int size, bool sent) {
  canvas.Pen().SetColor(sent ? kSentColor : kUnsentColor);
  canvas.Pen().SetWidth(3);
  canvas.Brush().SetColor(clWhite);
  canvas.Ellipse(1, 1, size - 1, size - 1);
  // The strokes scale with the box by integer division. At size 28 the tick runs (7,14), (11,19),
  // (21,8), and the cross joins (9,9) with (18,18) and (18,9) with (9,18).
  if (sent) {
    canvas.MoveTo(size / 4, size / 2);
    canvas.LineTo(size * 2 / 5, size * 7 / 10);
    canvas.LineTo(size * 3 / 4, size * 3 / 10);
  } else {
    canvas.MoveTo(size / 3, size / 3);
    canvas.LineTo(size * 2 / 3, size * 2 / 3);
    canvas.MoveTo(size * 2 / 3, size / 3);
    canvas.LineTo(size / 3, size * 2 / 3);
  }
}

// The form's captions: as wide as their text, the "&" shown as it is.
constexpr fw::LabelArgs kText{.transparent = true, .showAccelChar = false};

}  // namespace

Tfrm_MailAppInfo::Tfrm_MailAppInfo(TSupportMailSettings settings) : settings_(std::move(settings)) {
  SetCaption(L"Sending details of your Hard-to-Delete program to us");
  // A dialog's frame: a close button, no minimise or maximise button.
  SetBorderStyle(TFormBorderStyle::bsDialog);
  Position = TPosition::poScreenCenter;
  SetClientSize(470, 396);
  SetColor(clWhite);

  // The controls come first, because the timer and event handlers set below reach them through the
  // member pointers.
  BuildRequestFields();
  BuildButtons();
  BuildSendPanel();

  tmr_SendWaitObj.SetEnabled(false);
  tmr_SendWaitObj.SetInterval(500);
  // The gauge shows only that the form is alive, not how much is sent: it gains 5 every half
  // second and starts over on reaching the maximum. With a maximum of 100, 95 is followed by 0.
  tmr_SendWaitObj.SetOnTimer([this](TTimer&) {
    const int64_t next = gg_ScanPrgr->Progress() + 5;
    gg_ScanPrgr->SetProgress(next >= gg_ScanPrgr->MaxValue() ? 0 : next);
  });

  OnPaint = [](TForm& form, TPaintEvent&) {
    TCanvas& canvas = form.Canvas();
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Pen().SetColor(kBorderColor);
    canvas.Pen().SetWidth(1);
    canvas.Rectangle(0, 0, form.ClientWidth(), form.ClientHeight());
  };
  OnShow = [this](TForm&) { FormShow(); };
  OnCloseQuery = [this](TForm&, bool& canClose) {
    // Closing while the thread sends would leave it writing to a form that
    // is gone: Abort stops it first.
    if (sending_) canClose = false;
  };
  // The index counts from 1, so 2 opens the dialog on the filter's second pair, Document Files.
  ChooseFile = [](HWND owner) { return AskOpenFile(owner, kAttachmentFilter, 2); };
  OpenLink = [](const std::wstring& link) { fw::ShellOpen(link, L"", L"open"); };
}

void Tfrm_MailAppInfo::BuildRequestFields() {
  TWinControl& client = Client();
  // A caption and its edit box on one line.
  auto field = [&](const wchar_t* caption, int top, int width) {
    fw::Make<TLabel>({.parent = &client, .left = 16, .top = top + 3, .width = 110, .height = 16, .caption = caption},
                     {.label = kText});
    return fw::Make<TSkinnedEdit>({.parent = &client, .left = 130, .top = top, .width = width, .height = 21});
  };

  e_UserName = field(L"Your Name", 16, 320);
  e_MailAddress = field(L"Your Email", 44, 320);
  e_ProgramName = field(L"Program Name", 72, 320);
  e_Version = field(L"Version", 100, 320);
  fw::Make<TLabel>({.parent = &client, .left = 16, .top = 131, .width = 110, .height = 16, .caption = L"OS"},
                   {.label = kText});
  e_OS = fw::Make<TComboBox>({.parent = &client, .left = 130, .top = 128, .width = 200, .height = 21});
  e_OS->SetItems(std::vector<std::wstring>(std::begin(kRequestOSItems), std::end(kRequestOSItems)));
  // SetRequest leaves this choice standing when the stored system is empty or not in the list.
  e_OS->SetItemIndex(kDefaultRequestOS);
  e_Attachment = field(L"Attachment", 156, 280);
  btn_AddFile =
      fw::Make<TGlowButton>({.parent = &client, .left = 416, .top = 154, .width = 34, .height = 28, .caption = L"..."},
                            {.onClick = [this](TControl&) { btn_AddFileClick(); }});
  fw::Make<TLabel>({.parent = &client, .left = 16, .top = 186, .width = 200, .height = 16, .caption = L"Detail (2048)"},
                   {.label = kText});
  mo_Detail = fw::Make<TDetailMemo>({.parent = &client, .left = 16, .top = 204, .width = 434, .height = 130});
}

void Tfrm_MailAppInfo::BuildButtons() {
  TWinControl& client = Client();
  const TControlArgs bottom{.parent = &client, .width = 95, .height = 28};
  btn_SendDetail = fw::Make<TGlowButton>(fw::At(bottom, 250, 352, L"Send"),
                                         {.onClick = [this](TControl&) { btn_SendDetailClick(); }});
  btn_Cancel = fw::Make<TGlowButton>(fw::At(bottom, 355, 352, L"Cancel"),
                                     {.onClick = [this](TControl&) { ModalResult = mrCancel; }});
}

void Tfrm_MailAppInfo::BuildSendPanel() {
  TWinControl& client = Client();
  // Hidden and without bounds until btn_SendDetailClick sizes it, takes the picture behind it and
  // shows it.
  pl_SendFailNotice = fw::Make<TPanel>({.parent = &client}, {.color = kPanelColor, .visible = false});
  pl_SendFailNotice->OnPaint = [this](TPanel&, TCanvas& canvas) {
    if (showBackground_) canvas.Draw(0, 0, background_);
  };
  TPanel& panel = *pl_SendFailNotice;
  // The result's mark, sent or not, where the status begins; drawn when its
  // picture is missing.
  const TControlArgs mark{.parent = &panel, .left = 24, .top = 126, .width = 28, .height = 28};
  sentPicture_ = LoadResultPicture(L"Sent.png");
  unsentPicture_ = LoadResultPicture(L"UnSent.png");
  // Both marks take the same place beside the status; MailSent shows one of them, and a new send
  // hides both.
  img_Sent = fw::Make<TPaintBox>(mark, {.visible = false});
  img_Sent->OnPaint = [this](TPaintBox& box, TCanvas& canvas) {
    if (sentPicture_) {
      sentPicture_->Draw(canvas, box.ClientRect());
    } else {
      PaintMark(canvas, box.Width(), true);
    }
  };
  img_UnSent = fw::Make<TPaintBox>(mark, {.visible = false});
  img_UnSent->OnPaint = [this](TPaintBox& box, TCanvas& canvas) {
    if (unsentPicture_) {
      unsentPicture_->Draw(canvas, box.ClientRect());
    } else {
      PaintMark(canvas, box.Width(), false);
    }
  };
  lb_SentStatus =
      fw::Make<TLabel>({.parent = &panel,
                        .left = 60,
                        .top = 126,
                        .width = 390,
                        .height = 48,
                        .caption = L"Sending mail, please wait..."},
                       {.label = {.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false}});
  gg_ScanPrgr = fw::Make<TGauge>({.parent = &panel, .left = 60, .top = 180, .width = 370, .height = 18});
  gg_ScanPrgr->ShowText = false;
  // Stays disabled until MailSent reports a failure. The colour 0xFF0000 is blue, as the low byte
  // holds red.
  lb_SendViaOutlook = fw::Make<TLabel>(
      {.parent = &panel, .left = 60, .top = 210, .width = 300, .height = 16, .caption = kSendViaOutlook},
      {.font = {.color = 0xFF0000},
       .cursor = crHandPoint,
       .enabled = false,
       .label = kText,
       .onClick = [this](TControl&) { lb_SendViaOutlookClick(); }});
  lb_SendViaOutlook->OnMouseEnter = [](TControl& c) {
    if (c.Enabled()) c.Font().SetStyle(c.Font().Style() | fsUnderline);
  };
  // Clears the underline without asking whether the label is enabled, so that none is left behind
  // if it was disabled under the mouse.
  lb_SendViaOutlook->OnMouseLeave = [](TControl& c) { c.Font().SetStyle(c.Font().Style() & ~fsUnderline); };
  btn_Sent = fw::Make<TGlowButton>(
      {.parent = &panel, .left = 185, .top = 250, .width = 100, .height = 28, .caption = L"Abort"},
      {.onClick = [this](TControl&) { btn_SentClick(); }});
}

Tfrm_MailAppInfo::~Tfrm_MailAppInfo() {
  // A result still on its way is freed with its message.
  MSG msg;
  // Only WM_MAILSENT is taken out of the queue. TakeMailSentText takes over the text behind
  // lParam, so it must be called just once for each message.
  if (HandleAllocated())
    while (::PeekMessageW(&msg, Handle(), WM_MAILSENT, WM_MAILSENT, PM_REMOVE)) TakeMailSentText(msg.lParam);
}

void Tfrm_MailAppInfo::SetRequest(const THelpRequest& request) {
  e_UserName->SetText(request.UserName);
  e_MailAddress->SetText(request.Email);
  e_ProgramName->SetText(request.ProgramName);
  e_Version->SetText(request.Version);
  e_Attachment->SetText(request.Attachment);
  mo_Detail->SetText(DetailForBox(request.Details));
  const auto& items = e_OS->Items();
  // The stored name is trimmed and must then match an item exactly; otherwise the selection stays
  // as it is.
  const auto at = std::find(items.begin(), items.end(), Trim(request.OSInfo));
  if (!request.OSInfo.empty() && at != items.end()) e_OS->SetItemIndex(static_cast<int>(at - items.begin()));
}

THelpRequest Tfrm_MailAppInfo::RequestFromControls() const {
  THelpRequest r;
  r.UserName = e_UserName->Text();
  r.Email = e_MailAddress->Text();
  r.ProgramName = e_ProgramName->Text();
  r.Version = e_Version->Text();
  r.OSInfo = e_OS->Text();
  // Cut here as well, because the box's own limit does not apply to text set by the program.
  r.Details = CutToDetailLimit(mo_Detail->Text());
  r.Attachment = e_Attachment->Text();
  return r;
}

std::wstring MailPictureFolder() { return AppFolder() + L"User Interface\\Mail\\"; }

RECT MailFormRegionBox(int width, int height, int frame) {
  // CreateRectRgn leaves out the right and bottom edges. With a width of 476 and a frame of 3,
  // left is 2 and right is 475, so columns 2 to 474 stay. The client area covers 3 to 472, which
  // leaves one frame pixel on the left and two on the right.
  return RECT{frame - 1, frame - 1, width - frame + 2, height - frame + 2};
}

void Tfrm_MailAppInfo::FormShow() {
  sent_ = false;
  // Most of the frame is cut away: the caption and the client area stay,
  // the grey border painted round the client edges it.
  RECT window{}, client{};
  ::GetWindowRect(Handle(), &window);
  ::GetClientRect(Handle(), &client);
  const int width = window.right - window.left, height = window.bottom - window.top;
  // The client rectangle starts at 0, so its right edge is its width, and half the difference is
  // one side's frame: (476 - 470) / 2 = 3. The region made from this box belongs to the system
  // once SetWindowRgn has taken it, so it is not deleted here.
  const RECT box = MailFormRegionBox(width, height, (width - client.right) / 2);
  ::SetWindowRgn(Handle(), ::CreateRectRgn(box.left, box.top, box.right, box.bottom), TRUE);
  // Gives Request() something to return before the first send. Values must therefore be set with
  // SetRequest before the form is shown to be part of it.
  copies_ = RequestFromControls();
  if (OnShown) ::PostMessageW(Handle(), kShownMessage, 0, 0);
}

TSkinnedEdit* Tfrm_MailAppInfo::EditOf(TRequestField field) const {
  // Null means that there is no field to complain about, which btn_SendDetailClick reads as a
  // passed check. A new field needs a case here, or its failed check would let the request go out.
  switch (field) {
    case TRequestField::UserName: return e_UserName;
    case TRequestField::MailAddress: return e_MailAddress;
    case TRequestField::ProgramName: return e_ProgramName;
    case TRequestField::Version: return e_Version;
    case TRequestField::Attachment: return e_Attachment;
    case TRequestField::None: break;
  }
  return nullptr;
}

void Tfrm_MailAppInfo::btn_AddFileClick() {
  // An empty answer, as after a cancelled dialog, keeps the attachment already entered.
  const std::wstring file = ChooseFile ? ChooseFile(Handle()) : std::wstring();
  if (!file.empty()) e_Attachment->SetText(file);
}

void Tfrm_MailAppInfo::btn_SendDetailClick() {
  if (sending_) return;
  const THelpRequest request = RequestFromControls();
  // Stored on success too, so LastCheck() does not keep an old failure after the request has
  // passed.
  lastCheck_ = CheckHelpRequest(request);
  if (TSkinnedEdit* e = EditOf(lastCheck_.Field)) {
    // The focus moves first: the tip comes last, over whatever that raised.
    ::SendMessageW(e->Handle(), EM_SETSEL, 0, -1);
    e->SetFocus();
    ShowAlphaToolTip(e->ClientToScreen(POINT{-5, 15}), kRequestTipTitle, lastCheck_.Text, 0, lastCheck_.TipWidth,
                     lastCheck_.TipHeight, kRequestTipSeconds);
    return;
  }
  // From here on the send and the mail link both use this copy, not the controls.
  copies_ = request;

  // The panel over a faded picture of the form.
  TPanel& panel = *pl_SendFailNotice;
  // The order matters: the panel gets the client area's size first, and the picture is taken
  // before the panel is made visible, so that it shows the form's controls and not the panel. Only
  // then is the panel aligned and brought to the front.
  panel.SetBounds(0, 0, Client().Width(), Client().Height());
  showBackground_ = SnapshotBehindPanel(background_, panel, kPanelAlpha, kPanelColor);
  panel.SetAlign(TAlign::alClient);
  lb_SentStatus->Font().SetSize(9);
  lb_SentStatus->Font().SetColor(clBlack);
  lb_SentStatus->SetCaption(L"Sending mail, please wait...");
  lb_SendViaOutlook->SetEnabled(false);
  img_Sent->SetVisible(false);
  img_UnSent->SetVisible(false);
  gg_ScanPrgr->SetProgress(0);
  gg_ScanPrgr->SetVisible(true);
  btn_Sent->SetCaption(L"Abort");
  panel.SetVisible(true);
  panel.BringToFront();
  // Greys the close command for the time of the send; OnCloseQuery refuses closing by other ways
  // while sending_ is set.
  EnableClose(false);
  tmr_SendWaitObj.SetEnabled(true);

  // The flags are set before the send starts, since setting them afterwards could overwrite what
  // MailSent has stored. The thread's side watches abort_ by address, so the form has to outlive
  // the send.
  sending_ = true;
  finished_ = false;
  SendMailAndWait(Handle(), copies_, settings_, &abort_);
}

LRESULT Tfrm_MailAppInfo::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The message carries the text in lParam, and TakeMailSentText takes it over, so the message
  // must not be passed on or read a second time.
  if (msg == WM_MAILSENT) {
    MailSent(TakeMailSentText(lp));
    return 0;
  }
  if (msg == kShownMessage) {
    if (OnShown) OnShown(*this);
    return 0;
  }
  return TForm::WndProc(msg, wp, lp);
}

void Tfrm_MailAppInfo::MailSent(const std::wstring& result) {
  lb_SentStatus->Font().SetSize(8);
  // Only this exact result counts as sent; any other text is a failure, which DeliveryStatusText
  // turns into the status shown.
  sent_ = result == kMailSentResult;
  lb_SentStatus->SetCaption(DeliveryStatusText(result));
  if (sent_) {
    lb_SentStatus->Font().SetColor(kSentColor);
    btn_Sent->SetCaption(L"Done");
    img_Sent->SetVisible(true);
  } else {
    lb_SentStatus->Font().SetColor(kUnsentColor);
    btn_Sent->SetCaption(L"Close");
    lb_SendViaOutlook->SetEnabled(true);
    img_UnSent->SetVisible(true);
  }
  // From here OnCloseQuery lets the form close again, and btn_SentClick closes it instead of
  // asking for an abort.
  sending_ = false;
  finished_ = true;
  tmr_SendWaitObj.SetEnabled(false);
  gg_ScanPrgr->SetVisible(false);
  // With the faded picture gone, the repaint leaves the panel in its plain colour behind the
  // result.
  showBackground_ = false;
  pl_SendFailNotice->Invalidate();
  EnableClose(true);
}

void Tfrm_MailAppInfo::btn_SentClick() {
  // One button, two roles. After the result it closes the form, with mrOk only if the mail went
  // out. Before that it just raises the flag, and the form stays open until the thread's result
  // arrives.
  if (finished_) {
    ModalResult = sent_ ? mrOk : mrCancel;
    return;
  }
  abort_ = true;
  btn_Sent->SetCaption(L"Aborting...");
}

void Tfrm_MailAppInfo::lb_SendViaOutlookClick() {
  if (!lb_SendViaOutlook->Enabled()) return;
  // A new mail to the support mailbox with what the form would have sent.
  if (OpenLink) OpenLink(MailToLink(copies_, settings_));
  ModalResult = mrCancel;
}

void Tfrm_MailAppInfo::EnableClose(bool enable) {
  // Without a window there is no system menu to change.
  if (!HandleAllocated()) return;
  ::EnableMenuItem(::GetSystemMenu(Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

}  // namespace uninstall
