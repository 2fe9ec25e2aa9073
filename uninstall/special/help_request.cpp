/*
 * Checks a help request, mails it to the support mailbox and records it once it is sent.
 * RunHelpRequest drives the path: CheckHelpRequest finds the first bad field, SendHelpRequest
 * builds the message and talks to the server, and RecordSentRequest fills the stored state. The
 * result text carries the outcome between these steps: kMailSentResult means success, and any
 * other text is the cause shown to the user. Fields are trimmed wherever they are used, while the
 * description is cut to the limit but not trimmed.
 */
#include "uninstall/special/help_request.h"

#include <cstdio>

#include "base/text.h"
#include "shell/mail/smtp_client.h"
#include "shell/settings/ini_store.h"
#include "uninstall/special/request_state.h"
using namespace base;
using namespace shell;

namespace uninstall {

namespace {

TRequestCheck Tip(TRequestField field, std::wstring text, int height, int width) {
  TRequestCheck check;
  check.Field = field;
  check.Text = std::move(text);
  check.TipHeight = height;
  check.TipWidth = width;
  return check;
}

// Characters the link may carry as they are (RFC 3986 unreserved).
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works on the UTF-8 bytes, not the characters, so "é" becomes %C3%A9 and a blank %20. The bytes
// are taken as unsigned char because a negative value would print more than two hex digits.
std::wstring PercentEncoded(std::wstring_view text) {
  std::wstring out;
  for (unsigned char c : WideToUtf8(text)) {
    if (IsUnreserved(c)) {
      out += static_cast<wchar_t>(c);
    } else {
      // Holds the percent sign, two digits and the closing null.
      wchar_t unit[4];
      std::swprintf(unit, 4, L"%%%02X", c);
      out += unit;
    }
  }
  return out;
}

}  // namespace

std::wstring CutToDetailLimit(std::wstring_view text) {
  size_t units = 0, end = 0;
  for (; end < text.size(); ++end) {
    size_t width = 1;
    // 32-bit text holds a character beyond the BMP in one unit; the box
    // counts it as the two of Windows' text.
    if constexpr (sizeof(wchar_t) > 2) width = (static_cast<uint32_t>(text[end]) >> 16) != 0 ? 2 : 1;
    // Stops before the character that would pass the limit: in 32-bit text, 2047 units followed by
    // a two-unit character keep 2047.
    if (units + width > kDetailMaxLength) break;
    units += width;
  }
  // Never keep half of a surrogate pair (Windows' 16-bit text).
  if (end > 0 && end < text.size() && static_cast<uint32_t>(text[end - 1]) >= 0xD800 &&
      static_cast<uint32_t>(text[end - 1]) <= 0xDBFF)
    --end;
  return std::wstring(text.substr(0, end));
}

// Returns at the first failure, so the order of the checks decides which tip the user sees. The
// system and the description are not checked. `loaded` is written only when an attachment was
// named and read; otherwise it keeps what it held.
TRequestCheck CheckHelpRequest(const THelpRequest& request, TMailAttachment* loaded) {
  if (Trim(request.UserName).empty()) return Tip(TRequestField::UserName, L"Please enter your full name.", 75, 165);
  const std::wstring email = Trim(request.Email);
  if (email.empty())
    return Tip(TRequestField::MailAddress, L"Please enter your Email Address, to which we should reply.", 90, 190);
  if (!IsValidMailAddress(email))
    return Tip(TRequestField::MailAddress, L"Please enter a valid Email Address, to which we should reply.", 90, 190);
  if (Trim(request.ProgramName).empty())
    return Tip(TRequestField::ProgramName, L"Please enter Name of your Program.", 75, 210);
  if (Trim(request.Version).empty())
    return Tip(TRequestField::Version,
               L"Please enter version of the program, if these is no version information for the program, just "
               L"type in letter \"n\".",
               105, 250);
  const std::wstring path = Trim(request.Attachment);
  if (!path.empty()) {
    // Loaded into a local first, so a failed load leaves the caller's attachment untouched.
    TMailAttachment attachment;
    switch (LoadAttachment(path, kAttachmentMaxBytes, attachment)) {
      case TAttachmentLoad::Unreadable:
        return Tip(TRequestField::Attachment, L"The attachment cannot be read: " + path, 90, 250);
      case TAttachmentLoad::TooLarge:
        return Tip(TRequestField::Attachment, L"The attachment is larger than 10 MB.", 75, 210);
      case TAttachmentLoad::Loaded:
        if (loaded) *loaded = std::move(attachment);
        break;
    }
  }
  return TRequestCheck{};
}

std::wstring DefaultSupportHost(std::wstring_view mailbox) {
  // The last '@' counts; a mailbox without one is used whole as the domain.
  const size_t at = mailbox.rfind(L'@');
  return L"mail." + std::wstring(at == std::wstring_view::npos ? mailbox : mailbox.substr(at + 1));
}

TSupportMailSettings LoadSupportMailSettings(const TIniStore& store, std::wstring_view defaultMailbox) {
  TSupportMailSettings settings;
  try {
    settings.Mailbox = Trim(store.ReadString(kSupportMailSection, L"Mailbox", L""));
    settings.Host = Trim(store.ReadString(kSupportMailSection, L"Host", L""));
    const int32_t port = store.ReadInteger(kSupportMailSection, L"Port", kSupportPort);
    // The range is tested before the cast, which would otherwise wrap: 70000 would turn into port
    // 4464. Anything outside 1 to 65535 gives kSupportPort.
    settings.Port = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : kSupportPort;
  } catch (...) {
    // A failed read drops the values already read too, so settings are never half from the store
    // and half default.
    settings = TSupportMailSettings{};
  }
  // The mailbox must be settled before the host, because the default host is derived from it.
  if (settings.Mailbox.empty()) settings.Mailbox = defaultMailbox;
  if (settings.Host.empty()) settings.Host = DefaultSupportHost(settings.Mailbox);
  return settings;
}

std::wstring HelpRequestSubject(const THelpRequest& request) {
  return Trim(request.ProgramName) + kRequestSubjectSuffix;
}

std::wstring HelpRequestBody(const THelpRequest& request) {
  // Lines end in CR LF, and an empty line sets the description apart from the fields.
  return L"User Name: " + Trim(request.UserName) + L"\r\n" + L"Email: " + Trim(request.Email) + L"\r\n" +
         L"Program Name: " + Trim(request.ProgramName) + L"\r\n" + L"Version: " + Trim(request.Version) + L"\r\n" +
         L"OS: " + Trim(request.OSInfo) + L"\r\n" + L"\r\n" + CutToDetailLimit(request.Details);
}

TMailMessage BuildHelpMessage(const THelpRequest& request, const TSupportMailSettings& settings,
                              const TMailAttachment* attachment) {
  TMailMessage message;
  // The sender is the user, although the login in SendHelpRequest uses the support mailbox, which
  // is also the only recipient.
  message.From.Address = Trim(request.Email);
  message.From.Name = Trim(request.UserName);
  message.Subject = HelpRequestSubject(request);
  message.Priority = TMailPriority::mpNormal;
  message.Body = HelpRequestBody(request);
  message.Recipients = {settings.Mailbox};
  if (attachment) message.Attachments.push_back(*attachment);
  return message;
}

// Failures thrown while building, connecting or sending do not leave this function as exceptions;
// their message becomes the returned cause. An attachment that cannot be loaded returns before a
// client is created.
std::wstring SendHelpRequest(const THelpRequest& request, const TSupportMailSettings& settings, TJobContext& job,
                             const TNetSocketFactory& factory) {
  TMailAttachment attachment;
  const std::wstring path = Trim(request.Attachment);
  if (!path.empty()) {
    // Read again: the file may have changed since the form checked it.
    switch (LoadAttachment(path, kAttachmentMaxBytes, attachment)) {
      case TAttachmentLoad::Unreadable: return L"The attachment cannot be read: " + path;
      case TAttachmentLoad::TooLarge: return L"The attachment is larger than 10 MB.";
      case TAttachmentLoad::Loaded: break;
    }
  }
  TSmtpClient smtp(factory);
  smtp.SetJob(job);
  smtp.Host = settings.Host;
  smtp.Port = settings.Port;
  smtp.AuthenticationType = TAuthenticationType::atLogin;
  smtp.Username = settings.Mailbox;
  smtp.Password = settings.Password;
  smtp.ConnectTimeoutMs = settings.ConnectTimeoutMs;
  smtp.ReplyTimeoutMs = settings.ReplyTimeoutMs;
  std::wstring result;
  try {
    const TMailMessage message = BuildHelpMessage(request, settings, path.empty() ? nullptr : &attachment);
    smtp.Connect();
    smtp.Send(message);
    // Reached only when both Connect and Send returned without throwing.
    result = kMailSentResult;
  } catch (const Exception& e) {
    result = e.Message();
  } catch (const std::exception& e) {
    result = Utf8ToWide(e.what());
  }
  // Runs after success and after a caught failure alike.
  smtp.Disconnect();
  // An exception may carry no message; the caller still needs a cause to show.
  if (result.empty()) result = L"the mail could not be sent";
  return result;
}

std::wstring DeliveryStatusText(std::wstring_view result) {
  if (result == kMailSentResult) return L"Delivery Status: Mail Was Sent Successfully!";
  return L"Delivery Status: Mail did not Send - " + std::wstring(result);
}

std::wstring MailToLink(const THelpRequest& request, const TSupportMailSettings& settings) {
  // A valid address stays as it is, keeping its '@' readable; other text is encoded whole so that
  // a '?' or '&' in it cannot begin the link's parameters.
  const std::wstring to = IsValidMailAddress(settings.Mailbox) ? settings.Mailbox : PercentEncoded(settings.Mailbox);
  // Controls are removed from the subject, which is one line, while the body keeps its line breaks
  // as %0D%0A. The attachment is not part of the link.
  return L"mailto:" + to + L"?subject=" + PercentEncoded(RemoveControls(HelpRequestSubject(request))) + L"&body=" +
         PercentEncoded(HelpRequestBody(request));
}

// Stores the same trimmed and cut texts that the mail carried. The attachment's path is not
// recorded.
void RecordSentRequest(TRequestState& state, const THelpRequest& request, TDateTime now) {
  state.ProgramName = Trim(request.ProgramName);
  state.Description = CutToDetailLimit(request.Details);
  state.Email = Trim(request.Email);
  state.UserName = Trim(request.UserName);
  state.ProgramVersion = Trim(request.Version);
  state.OSInfo = Trim(request.OSInfo);
  state.LastSendTime = now;
  state.Status = true;
}

THelpRequestRun RunHelpRequest(const THelpRequest& request, const TSupportMailSettings& settings, TIniStore& store,
                               TDateTime now, TJobContext& job, const TNetSocketFactory& factory) {
  THelpRequestRun run;
  // Only the verdict is wanted here, so no `loaded` is passed; SendHelpRequest reads the
  // attachment itself.
  const TRequestCheck check = CheckHelpRequest(request);
  if (!check.Ok()) {
    run.Outcome = THelpRequestOutcome::Invalid;
    run.Result = check.Text;
    return run;
  }
  run.Result = SendHelpRequest(request, settings, job, factory);
  if (run.Result != kMailSentResult) {
    run.Outcome = THelpRequestOutcome::NotSent;
    return run;
  }
  run.Outcome = THelpRequestOutcome::Sent;
  // The stored state is loaded first, so whatever RecordSentRequest does not set is written back
  // as it was.
  TRequestState state = LoadRequestState(store);
  RecordSentRequest(state, request, now);
  // Saving has its own flag: a mail that went out but could not be recorded is still Sent, with
  // Saved false.
  run.Saved = SaveRequestState(store, state);
  return run;
}

}  // namespace uninstall
