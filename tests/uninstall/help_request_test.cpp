// The help request: the form's checks in order, where the mail goes, what
// it carries, the whole request against a scripted server (a failed or
// refused one stores nothing), the driver's JSON form, and the mail-client
// link. (The same request against a real server: UninstallCliDriver.special.)
#include "uninstall/special/help_request.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "base/date_time.h"
#include "base/text.h"
#include "shell/mail/base64.h"
#include "shell/settings/ini_store.h"
#include "tests/base/temp_folder.h"
#include "tests/shell/fake_smtp.h"
#include "tests/shell/settings_store_kinds.h"
#include "uninstall/special/request_json.h"
#include "uninstall/special/request_state.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace {

// The request passes every check as it stands, so a test can spoil one field and know that the
// answer comes from that field. The mail and storage tests compare against these exact values, so
// a change here must be carried over to them.
THelpRequest Complete() {
  THelpRequest r;
  r.UserName = L"Pat Doe";
  r.Email = L"pat@example.test";
  r.ProgramName = L"Tool";
  r.Version = L"2.0";
  r.OSInfo = L"Windows 7";
  // A line holding a single dot ends the data of an SMTP mail. Having one in the middle of the
  // description shows whether the text after it still arrives.
  r.Details = L"It stays.\r\n.\r\nEven after a restart.";
  return r;
}

TSupportMailSettings Settings() {
  TSupportMailSettings s;
  s.Host = L"127.0.0.1";
  s.Port = 2525;
  s.Mailbox = L"support@tarnwell.example";
  return s;
}

// The base64 content of the message part whose headers contain `marker`.
std::string PartContent(const std::string& data, const std::string& marker) {
  const size_t at = data.find(marker);
  // An absent part gives an empty string, so the caller's comparison fails with a readable
  // difference instead of substr throwing.
  if (at == std::string::npos) return "";
  // The part's headers end at the first blank line after the marker, and the 4 skips the two line
  // breaks that form it.
  const size_t start = data.find("\r\n\r\n", at) + 4;
  // The next boundary line starts with two hyphens. The standard base64 alphabet has no hyphen, so
  // this search cannot stop inside the content.
  const size_t end = data.find("\r\n--", start);
  std::string bytes;
  EXPECT_TRUE(Base64Decode(data.substr(start, end - start), bytes));
  return bytes;
}

}  // namespace

// Several cases spoil two fields at once. The expected answer is then the field that comes first
// on the form, which proves the order and not just the presence of each check.
TEST(SpecialUninstallRequest, ChecksFollowTheFormsOrder) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; they
    // work only on the request passed to them.
    void (*change)(THelpRequest&);
    TRequestField field;
    const wchar_t* text;
    // The size expected for the tip that shows the text. Both numbers are 0 when there is nothing
    // to complain about.
    int height, width;
  };
  const Case cases[] = {
      {"nothing typed", [](THelpRequest& r) { r = THelpRequest{}; }, TRequestField::UserName,
       L"Please enter your full name.", 75, 165},
      {"a name of blanks",
       [](THelpRequest& r) {
         // Blanks and a tab count as no name. The address is emptied too, and must not be the
         // field that is reported.
         r.UserName = L" \t ";
         r.Email.clear();
       },
       TRequestField::UserName, L"Please enter your full name.", 75, 165},
      {"no address",
       [](THelpRequest& r) {
         r.Email = L"  ";
         r.ProgramName.clear();
       },
       TRequestField::MailAddress, L"Please enter your Email Address, to which we should reply.", 90, 190},
      {"not an address",
       [](THelpRequest& r) {
         // The text is not empty, so it gets past the first address check and must fail the second
         // one, which has its own wording. The empty program name behind it stays unreported.
         r.Email = L"pat at example";
         r.ProgramName.clear();
       },
       TRequestField::MailAddress, L"Please enter a valid Email Address, to which we should reply.", 90, 190},
      {"two addresses", [](THelpRequest& r) { r.Email = L"pat@example.test, eve@example.test"; },
       TRequestField::MailAddress, L"Please enter a valid Email Address, to which we should reply.", 90, 190},
      {"no program",
       [](THelpRequest& r) {
         r.ProgramName.clear();
         r.Version.clear();
       },
       TRequestField::ProgramName, L"Please enter Name of your Program.", 75, 210},
      {"no version", [](THelpRequest& r) { r.Version = L"\t"; }, TRequestField::Version,
       L"Please enter version of the program, if these is no version information for the program, just type in "
       L"letter \"n\".",
       105, 250},
      {"\"n\" for no version", [](THelpRequest& r) { r.Version = L"n"; }, TRequestField::None, L"", 0, 0},
      {"everything given", [](THelpRequest&) {}, TRequestField::None, L"", 0, 0},
      {"no description needed", [](THelpRequest& r) { r.Details.clear(); }, TRequestField::None, L"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    THelpRequest r = Complete();
    // Each case starts again from a fresh Complete(), so no change leaks into the next one.
    c.change(r);
    const TRequestCheck check = CheckHelpRequest(r);
    EXPECT_EQ(check.Field, c.field);
    EXPECT_EQ(check.Text, c.text);
    EXPECT_EQ(check.TipHeight, c.height);
    EXPECT_EQ(check.TipWidth, c.width);
  }
}

TEST(SpecialUninstallRequest, TheAttachmentMustBeAReadableFileOfAtMostTenMiB) {
  TempFolder folder;
  const std::wstring empty = folder.File(L"empty.txt"), exact = folder.File(L"exact.bin"),
                     over = folder.File(L"over.bin"), named = folder.File(L"caf\u00e9 \u2116.log");
  WriteBytes(empty, "");
  // The limit is 10 * 1024 * 1024 = 10485760 bytes and is inclusive: this file just passes, and
  // the next one, a single byte longer, is refused.
  WriteBytes(exact, std::string(10 * 1024 * 1024, 'x'));
  WriteBytes(over, std::string(10 * 1024 * 1024 + 1, 'x'));
  WriteBytes(named, "log");
  struct Case {
    std::wstring path;
    TRequestField field;
    std::wstring text;
  };
  const std::wstring missing = folder.File(L"missing.txt");
  // An empty or blank path means no attachment and is accepted, and so is a file of zero bytes.
  // Blanks around a path are dropped before the file is opened, as the padded name shows.
  const Case cases[] = {
      {L"", TRequestField::None, L""},
      {L"   ", TRequestField::None, L""},
      {empty, TRequestField::None, L""},
      {exact, TRequestField::None, L""},
      {L"  " + named + L" ", TRequestField::None, L""},
      {missing, TRequestField::Attachment, L"The attachment cannot be read: " + missing},
      {folder.File(L""), TRequestField::Attachment, L"The attachment cannot be read: " + Trim(folder.File(L""))},
      {over, TRequestField::Attachment, L"The attachment is larger than 10 MB."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    THelpRequest r = Complete();
    r.Attachment = c.path;
    TMailAttachment loaded;
    // The second argument is optional. When given, it receives the loaded file, so a caller can
    // check and load in one step.
    const TRequestCheck check = CheckHelpRequest(r, &loaded);
    EXPECT_EQ(check.Field, c.field);
    EXPECT_EQ(check.Text, c.text);
  }
  THelpRequest r = Complete();
  r.Attachment = named;
  TMailAttachment loaded;
  ASSERT_TRUE(CheckHelpRequest(r, &loaded).Ok());
  // The attachment keeps only the last part of the path as its name, with the characters outside
  // ASCII intact.
  EXPECT_EQ(loaded.FileName, L"caf\u00e9 \u2116.log");
  EXPECT_EQ(loaded.Data, "log");
  // The checks before it come first.
  r.Version.clear();
  // Now both the version and the attachment are bad, and the version has to be the one reported.
  r.Attachment = missing;
  EXPECT_EQ(CheckHelpRequest(r).Field, TRequestField::Version);
  // A file gone between the check and the send: the send says why, and
  // never reaches the server.
  TFakeSmtpServer server;
  TJobContext job;
  // The request still has no version, yet the answer is about the attachment: SendHelpRequest does
  // not repeat the form's field checks. A caller that needs them must run CheckHelpRequest first
  // or go through RunHelpRequest, which answers Invalid.
  EXPECT_EQ(SendHelpRequest(r, Settings(), job, FakeSocketFactory(server)),
            L"The attachment cannot be read: " + missing);
  EXPECT_EQ(server.connects, 0);
}

TEST(SpecialUninstallRequest, TheServerComesFromSetIniOrTheProductsMailbox) {
  TempFolder folder;
  const std::wstring path = folder.File(L"Set.ini");
  const std::wstring product = L"support@tarnwelluninstaller.example";
  {
    // The file does not exist yet, so every setting has to come from a default. The inner block
    // ends this store before the cases below write the file.
    TIniTextStore store(path);
    const TSupportMailSettings s = LoadSupportMailSettings(store, product);
    EXPECT_EQ(s.Mailbox, product);
    // Without a Host entry the host is "mail." followed by the part of the mailbox after the @.
    EXPECT_EQ(s.Host, L"mail.tarnwelluninstaller.example");
    EXPECT_EQ(s.Port, 25);
    EXPECT_EQ(s.Password, L"Marrowdale5");
  }
  // A host that is absent or empty is derived from the mailbox in effect, so a Mailbox entry alone
  // also moves the host to mail.corp.example. A port of 0, one above 65535 or one that is not a
  // number falls back to 25. Cutting 70000 down to 16 bits would give 4464 instead, which this
  // table would catch.
  const struct {
    const char* section;
    const wchar_t* host;
    const wchar_t* mailbox;
    uint16_t port;
  } cases[] = {
      {"Host=relay.example\r\nMailbox=help@corp.example\r\nPort=2525\r\n", L"relay.example", L"help@corp.example",
       2525},
      {"Mailbox=help@corp.example\r\n", L"mail.corp.example", L"help@corp.example", 25},
      {"Host= relay.example \r\nPort=0\r\n", L"relay.example", L"support@tarnwelluninstaller.example", 25},
      {"Port=70000\r\n", L"mail.tarnwelluninstaller.example", L"support@tarnwelluninstaller.example", 25},
      {"Port=abc\r\nHost=\r\n", L"mail.tarnwelluninstaller.example", L"support@tarnwelluninstaller.example", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    WriteBytes(path, std::string("[Support Mail]\r\n") + c.section);
    // A new store for each case makes sure that the file just written is read, not values held
    // from the case before.
    TIniTextStore store(path);
    const TSupportMailSettings s = LoadSupportMailSettings(store, product);
    EXPECT_EQ(s.Host, c.host);
    EXPECT_EQ(s.Mailbox, c.mailbox);
    EXPECT_EQ(s.Port, c.port);
  }
}

TEST(SpecialUninstallRequest, TheMailCarriesEveryTypedField) {
  TempFolder folder;
  const std::wstring file = folder.File(L"report.txt");
  // The length is given because the first byte is zero, which would otherwise end the literal at
  // once. It counts 3 bytes and the 7 characters of " report".
  WriteBytes(file, std::string("\x00\x01\xFF report", 10));
  THelpRequest r = Complete();
  r.UserName = L"  Zo\u00eb  ";
  r.Attachment = file;
  TFakeSmtpServer server;
  TJobContext job;
  EXPECT_EQ(SendHelpRequest(r, Settings(), job, FakeSocketFactory(server)), L"OK");
  EXPECT_EQ(server.user, "support@tarnwell.example");
  EXPECT_EQ(server.password, "Marrowdale5");
  // This must be an ASSERT, since the next lines index up to command 5. The four commands before
  // MAIL FROM are not compared here.
  ASSERT_GE(server.commands.size(), 6u);
  // The sender of the envelope is the user's own address, although the login above uses the
  // support mailbox.
  EXPECT_EQ(server.commands[4], "MAIL FROM:<pat@example.test>");
  EXPECT_EQ(server.commands[5], "RCPT TO:<support@tarnwell.example>");
  EXPECT_NE(server.data.find("\r\nSubject: Tool: Completely Remove Help Requests\r\n"), std::string::npos);
  // The name is trimmed, turned into UTF-8 and written as an encoded word. The address follows on
  // a continuation line, which has to start with a blank to belong to the same header.
  EXPECT_NE(server.data.find("\r\nFrom: =?UTF-8?B?" + Base64Encode("Zo\xC3\xAB") + "?=\r\n <pat@example.test>\r\n"),
            std::string::npos);
  // The dot line of the description is stuffed on the wire only inside the
  // base64 text, so the data holds no lone dot before its end.
  EXPECT_EQ(server.data.find("\r\n.\r\n"), server.data.size() - 5);
  // Decoding gives back the description with its dot line and the text after it. An empty line
  // separates the labelled fields from the description.
  EXPECT_EQ(PartContent(server.data, "text/plain"),
            "User Name: Zo\xC3\xAB\r\nEmail: pat@example.test\r\nProgram Name: Tool\r\nVersion: 2.0\r\n"
            "OS: Windows 7\r\n\r\nIt stays.\r\n.\r\nEven after a restart.");
  EXPECT_EQ(PartContent(server.data, "filename=\"report.txt\""), std::string("\x00\x01\xFF report", 10));
}

TEST(SpecialUninstallRequest, OnlyASentMailIsStored) {
  TempFolder folder;
  const std::wstring path = folder.File(L"Set.ini");
  // The file holds an earlier request with Status=0 and an unrelated section, so both a partial
  // update and a lost section would show.
  const std::string before =
      "[General]\r\nThemes=1\r\n[Special Uninstall]\r\nLastSendTime=45000.25\r\nStatus=0\r\nProgram Name=Old\r\n";
  const TDateTime now = EncodeDateTime(2025, 3, 1, 12, 0, 0, 0);
  struct Case {
    const char* what;
    void (*setup)(THelpRequest&, TFakeSmtpServer&, TJobContext&);
    THelpRequestOutcome outcome;
    std::wstring result;
    int connects;
  };
  // The expected text is what the user gets to see: the server's own reply without its line break,
  // or a local message naming the host and port. A 250 alone does not count as success. If it
  // arrives before the data has been sent, or the connection breaks right after it, the outcome is
  // still NotSent.
  const Case cases[] = {
      {"invalid: nothing is sent", [](THelpRequest& r, TFakeSmtpServer&, TJobContext&) { r.Version.clear(); },
       THelpRequestOutcome::Invalid,
       L"Please enter version of the program, if these is no version information for the program, just type in "
       L"letter \"n\".",
       0},
      {"server down", [](THelpRequest&, TFakeSmtpServer& s, TJobContext&) { s.connectFailure = L"connection refused"; },
       THelpRequestOutcome::NotSent, L"cannot connect to 127.0.0.1:2525: connection refused", 1},
      {"password refused",
       [](THelpRequest&, TFakeSmtpServer& s, TJobContext&) {
         s.replies["AUTH_PASSWORD"] = "535 5.7.8 Authentication credentials invalid\r\n";
       },
       THelpRequestOutcome::NotSent, L"535 5.7.8 Authentication credentials invalid", 1},
      {"refused after the data",
       [](THelpRequest&, TFakeSmtpServer& s, TJobContext&) { s.replies["DATA_END"] = "552 5.2.2 Mailbox full\r\n"; },
       THelpRequestOutcome::NotSent, L"552 5.2.2 Mailbox full", 1},
      {"the data answered before it was sent",
       [](THelpRequest&, TFakeSmtpServer& s, TJobContext&) { s.replies["DATA"] = "354 go\r\n250 2.0.0 Queued\r\n"; },
       THelpRequestOutcome::NotSent, L"protocol error: the server at 127.0.0.1:2525 answered before it was asked", 1},
      {"one byte of the data read, then 250 and a hang-up",
       [](THelpRequest&, TFakeSmtpServer& s, TJobContext&) {
         // The fake server answers after reading one byte of the data, so its 250 cannot stand for
         // a mail that was received whole.
         s.dataReplyAfter = 1;
         s.hangUpAfterDataReply = true;
       },
       THelpRequestOutcome::NotSent, L"protocol error: the server at 127.0.0.1:2525 answered before it was asked", 1},
      {"a hang-up after the data's 250",
       [](THelpRequest&, TFakeSmtpServer& s, TJobContext&) { s.hangUpAfterDataReply = true; },
       THelpRequestOutcome::NotSent, L"the connection to 127.0.0.1:2525 failed: connection reset", 1},
      {"aborted", [](THelpRequest&, TFakeSmtpServer&, TJobContext& job) { job.Cancel(); }, THelpRequestOutcome::NotSent,
       L"Sending aborted", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, before);
    THelpRequest r = Complete();
    TFakeSmtpServer server;
    TJobContext job;
    c.setup(r, server, job);
    TIniTextStore store(path);
    const THelpRequestRun run = RunHelpRequest(r, Settings(), store, now, job, FakeSocketFactory(server));
    EXPECT_EQ(run.Outcome, c.outcome);
    EXPECT_EQ(run.Result, c.result);
    EXPECT_FALSE(run.Saved);
    // The fake counts attempts, so a refused connection still counts as 1, while an invalid or
    // cancelled request gives 0.
    EXPECT_EQ(server.connects, c.connects);
    // The comparison is on bytes, so even rewriting the file with the same values in another
    // layout would fail.
    EXPECT_EQ(ReadBytes(path), before);
  }

  WriteBytes(path, before);
  TFakeSmtpServer server;
  TJobContext job;
  TIniTextStore store(path);
  const THelpRequestRun run = RunHelpRequest(Complete(), Settings(), store, now, job, FakeSocketFactory(server));
  EXPECT_EQ(run.Outcome, THelpRequestOutcome::Sent);
  EXPECT_EQ(run.Result, L"OK");
  EXPECT_TRUE(run.Saved);
  // A second store reads the file again, which proves that the values reached the disk and not
  // just the memory of the first store.
  TIniTextStore saved(path);
  const TRequestState state = LoadRequestState(saved);
  EXPECT_TRUE(state.Status);
  EXPECT_EQ(state.LastSendTime, now);
  EXPECT_EQ(state.ProgramName, L"Tool");
  EXPECT_EQ(state.UserName, L"Pat Doe");
  EXPECT_EQ(state.Email, L"pat@example.test");
  EXPECT_EQ(state.ProgramVersion, L"2.0");
  EXPECT_EQ(state.OSInfo, L"Windows 7");
  // The stored description starts with a line break that the typed text does not have.
  EXPECT_EQ(state.Description, L"\r\nIt stays.\r\n.\r\nEven after a restart.");
  EXPECT_EQ(saved.ReadString(L"General", L"Themes", L""), L"1");
}

TEST(SpecialUninstallRequest, TheRequestFileIsOneFlatJsonObject) {
  THelpRequestFile file;
  std::wstring error;
  // One input covers a leading byte order mark, line breaks between members, the escapes and
  // numbers next to strings. The pair d83d, de00 must join into one character: 0x10000 + 0x3D *
  // 0x400 + 0x200 = 0x1F600.
  ASSERT_TRUE(ParseHelpRequestJson(
      "\xEF\xBB\xBF{\"name\": \"Zo\\u00eb \\ud83d\\ude00\", \"email\":\"z@example.test\", \"program\":\"Tool\",\n"
      " \"version\":\"n\", \"os\":\"Vista\", \"detail\":\"a\\r\\nb\\t\\\"c\\\"\", \"attachment\":\"C:\\\\x.txt\",\n"
      " \"host\":\"127.0.0.1\", \"port\": 2525, \"mailbox\":\"help@sink.test\", \"password\":\"pw\",\n"
      " \"timeout_s\": 1.5}",
      file, error))
      << WideToUtf8(error);
  EXPECT_EQ(file.request.UserName, L"Zo\u00eb \U0001F600");
  EXPECT_EQ(file.request.Details, L"a\r\nb\t\"c\"");
  EXPECT_EQ(file.request.Attachment, L"C:\\x.txt");
  EXPECT_EQ(file.request.OSInfo, L"Vista");
  TSupportMailSettings settings = Settings();
  ApplyRequestOverrides(file, settings);
  EXPECT_EQ(settings.Host, L"127.0.0.1");
  EXPECT_EQ(settings.Port, 2525);
  EXPECT_EQ(settings.Mailbox, L"help@sink.test");
  EXPECT_EQ(settings.Password, L"pw");
  // The file gives seconds and the settings hold milliseconds, so 1.5 becomes 1500.
  EXPECT_EQ(settings.ReplyTimeoutMs, 1500u);

  // Absent keys keep the form's starting values; a long description is cut
  // to what the box holds.
  THelpRequestFile small;
  ASSERT_TRUE(ParseHelpRequestJson("{\"detail\":\"" + std::string(3000, 'd') + "\"}", small, error));
  EXPECT_EQ(small.request.OSInfo, L"Windows XP");
  EXPECT_EQ(small.request.Details.size(), 2048u);
  // An absent port stays without a value, which keeps it distinct from any number the file could
  // give.
  EXPECT_FALSE(small.port.has_value());

  const struct {
    std::string text;
    const wchar_t* error;
  } bad[] = {
      {"", L"line 1: the request must be one JSON object"},
      {"[]", L"line 1: the request must be one JSON object"},
      {"{\"name\":\"a\"", L"line 1: ',' or '}' is expected"},
      {"{\"name\":\"a}", L"line 1: a string is not closed"},
      {"{\"name\":\"a\"} x", L"line 1: text follows the object"},
      {"{\n\"nmae\":\"a\"}", L"unknown key \"nmae\""},
      {"{\"name\":\"a\",\"name\":\"b\"}", L"line 1: \"name\" is given twice"},
      {"{\"name\":1}", L"\"name\" must be a string"},
      {"{\"name\":null}", L"line 1: \"name\" must be a string or a number"},
      {"{\"name\":{\"x\":1}}", L"line 1: \"name\" must be a string or a number"},
      {"{\"port\":\"25\"}", L"\"port\" must be a whole number from 1 to 65535"},
      {"{\"port\":0}", L"\"port\" must be a whole number from 1 to 65535"},
      {"{\"port\":25.5}", L"\"port\" must be a whole number from 1 to 65535"},
      {"{\"timeout_s\":0}", L"\"timeout_s\" must be a number of seconds from 0 to 3600"},
      {"{\"name\":\"a\nb\"}", L"line 2: a control character inside a string"},
      {"{\"name\":\"\\x\"}", L"line 1: unknown escape in a string"},
      {"{\"name\":\"\\u12\"}", L"line 1: \\u needs four hex digits"},
      {"{\"port\":-}", L"line 1: a malformed number for \"port\""},
      {"{\n\n\"name\" \"a\"}", L"line 3: ':' is expected after \"name\""},
  };
  for (const auto& c : bad) {
    THelpRequestFile untouched;
    // The name set here must outlive the failed parse: a bad file leaves the caller's object
    // alone, even where a valid name was read before the error.
    untouched.request.UserName = L"kept";
    EXPECT_FALSE(ParseHelpRequestJson(c.text, untouched, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(untouched.request.UserName, L"kept");
  }
}

TEST(SpecialUninstallRequest, DeliveryLineAndMailClientLink) {
  EXPECT_EQ(DeliveryStatusText(L"OK"), L"Delivery Status: Mail Was Sent Successfully!");
  EXPECT_EQ(DeliveryStatusText(L"535 no"), L"Delivery Status: Mail did not Send - 535 no");
  THelpRequest r = Complete();
  r.ProgramName = L"Caf\u00e9 & Co";
  const std::wstring link = MailToLink(r, Settings());
  // The & of the program name is escaped as %26, so the first raw & is the one that starts the
  // body. Escaping works on UTF-8 bytes, which turns the accented letter into %C3%A9.
  EXPECT_EQ(link.substr(0, link.find(L'&')),
            L"mailto:support@tarnwell.example?subject=Caf%C3%A9%20%26%20Co%3A%20Completely%20Remove%20Help%20Requests");
  EXPECT_NE(link.find(L"&body=User%20Name%3A%20Pat%20Doe%0D%0A"), std::wstring::npos);
  // The body has the same order of fields as the mail, with %0D%0A for each line break and two of
  // them before the description.
  EXPECT_NE(link.find(L"Version%3A%202.0%0D%0AOS%3A%20Windows%207%0D%0A%0D%0AIt%20stays."), std::wstring::npos);
}
