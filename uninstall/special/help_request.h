#pragma once
// The help request about a hard-to-remove program: what the user typed, the
// form's checks in their order with their tool-tip texts, the mail sent to
// the support mailbox, and the whole send as the mail thread runs it. The
// request form, its thread and the console driver all go through these, so
// they check, send and record alike.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/job_context.h"
#include "shell/mail/mail_message.h"
#include "shell/mail/net_socket.h"

namespace shell {
class TIniStore;
}

namespace uninstall {

struct TRequestState;

struct THelpRequest {
  std::wstring UserName;
  std::wstring Email;
  std::wstring ProgramName;
  std::wstring Version;
  std::wstring OSInfo = L"Windows XP";
  std::wstring Details;
  std::wstring Attachment;  // a file's path, or empty for none
};

// The operating systems the form offers, and the one it starts with.
inline constexpr const wchar_t* kRequestOSItems[] = {L"Windows 98",   L"Windows Me",   L"Windows 2000",
                                                     L"Windows 2003", L"Windows XP",   L"Vista",
                                                     L"Windows 7",    L"Windows 2008", L"Others"};
inline constexpr int kDefaultRequestOS = 4;

// The description box takes at most this many characters (UTF-16 units).
constexpr size_t kDetailMaxLength = 2048;
constexpr int64_t kAttachmentMaxBytes = int64_t{10} * 1024 * 1024;
// The support server's login password and port, fixed by the product.
inline constexpr wchar_t kSupportPassword[] = L"Marrowdale5";
constexpr uint16_t kSupportPort = 25;
inline constexpr wchar_t kRequestSubjectSuffix[] = L": Completely Remove Help Requests";

// The tool tip of a failed check.
inline constexpr wchar_t kRequestTipTitle[] = L"Warm Prompt";
constexpr int kRequestTipSeconds = 10;

enum class TRequestField { None, UserName, MailAddress, ProgramName, Version, Attachment };

struct TRequestCheck {
  TRequestField Field = TRequestField::None;  // None: everything needed is there
  std::wstring Text;                          // the tool tip's text
  int TipHeight = 0;
  int TipWidth = 0;
  bool Ok() const { return Field == TRequestField::None; }
};

// The form's checks in order, each on the trimmed text: name, e-mail address
// (given, then one valid address), program name, version ("n" stands for
// none), then the attachment when one is named (it must be a readable file
// of at most 10 MiB; `loaded`, when given, receives it).
TRequestCheck CheckHelpRequest(const THelpRequest& request, shell::TMailAttachment* loaded = nullptr);

// `text` cut to what the description box holds.
std::wstring CutToDetailLimit(std::wstring_view text);

// Where requests go: "[Support Mail]" of "Set.ini" (Host, Mailbox, Port),
// else the product's support mailbox on its domain's mail host at port 25.
struct TSupportMailSettings {
  std::wstring Host;
  uint16_t Port = kSupportPort;
  std::wstring Mailbox;  // recipient and login name
  std::wstring Password = kSupportPassword;
  uint32_t ConnectTimeoutMs = 15000;
  uint32_t ReplyTimeoutMs = 30000;
};
inline constexpr wchar_t kSupportMailSection[] = L"Support Mail";
// "mail." and the domain of `mailbox`.
std::wstring DefaultSupportHost(std::wstring_view mailbox);
TSupportMailSettings LoadSupportMailSettings(const shell::TIniStore& store, std::wstring_view defaultMailbox);

// The subject: the program's name and the request suffix.
std::wstring HelpRequestSubject(const THelpRequest& request);
// The body: the typed fields, one a line, then the description.
std::wstring HelpRequestBody(const THelpRequest& request);
shell::TMailMessage BuildHelpMessage(const THelpRequest& request, const TSupportMailSettings& settings,
                                     const shell::TMailAttachment* attachment);

// The mail thread's run: loads the attachment, connects, logs in, sends and
// disconnects. Returns "OK" when the server took the mail, otherwise the
// cause ("Sending aborted" once `job` is cancelled).
std::wstring SendHelpRequest(const THelpRequest& request, const TSupportMailSettings& settings, base::TJobContext& job,
                             const shell::TNetSocketFactory& factory = shell::NewTcpSocket);
inline constexpr wchar_t kMailSentResult[] = L"OK";

// The form's delivery line for a result of SendHelpRequest.
std::wstring DeliveryStatusText(std::wstring_view result);
// The mail-client link offered after a failed send: a new mail to the
// support mailbox with the request's subject and body.
std::wstring MailToLink(const THelpRequest& request, const TSupportMailSettings& settings);

// The page after a sent mail: the request's fields, the send time, waiting.
void RecordSentRequest(TRequestState& state, const THelpRequest& request, base::TDateTime now);

enum class THelpRequestOutcome { Sent, NotSent, Invalid };
struct THelpRequestRun {
  THelpRequestOutcome Outcome = THelpRequestOutcome::NotSent;
  std::wstring Result;  // "OK", the cause, or the tool tip's text
  bool Saved = false;
};
// The whole request as the form and page do it: check, send, and only when
// the mail was sent record it in `store`. Nothing is written otherwise.
THelpRequestRun RunHelpRequest(const THelpRequest& request, const TSupportMailSettings& settings,
                               shell::TIniStore& store, base::TDateTime now, base::TJobContext& job,
                               const shell::TNetSocketFactory& factory = shell::NewTcpSocket);

}  // namespace uninstall
