// The SMTP client against a scripted server: the command sequence, replies
// arriving a byte at a time, the HELO fallback, the SIZE limit, dot-stuffing,
// and the one-line result of every way a server can fail.
#include "shell/mail/smtp_client.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "shell/mail/base64.h"
#include "tests/shell/fake_smtp.h"
using namespace base;
using namespace shell;

namespace {

// The body has what dot-stuffing must handle: a lone dot, which would end the data early if sent
// as it is, a line with two dots, and a last line that starts with a dot and has no line break.
TMailMessage Message() {
  TMailMessage m;
  m.From = {L"pat@example.test", L"Pat"};
  m.Recipients = {L"support@example.test"};
  m.Subject = L"Tool: Completely Remove Help Requests";
  m.Body = L"first\r\n.\r\n..two dots\r\n.end";
  return m;
}

// The client's result: empty when sent, else the error's one line.
std::wstring SendWith(TFakeSmtpServer& server, const TMailMessage& message = Message()) {
  // The factory ties the client to the fake server, so no real connection is made; host and port
  // matter because the error texts contain them.
  TSmtpClient smtp(FakeSocketFactory(server));
  smtp.Host = L"127.0.0.1";
  smtp.Port = 2525;
  smtp.AuthenticationType = TAuthenticationType::atLogin;
  smtp.Username = L"support@example.test";
  smtp.Password = L"Marrowdale5";
  std::wstring error;
  try {
    smtp.Connect();
    smtp.Send(message);
  } catch (const Exception& e) {
    error = e.Message();
  }
  // Runs after success and failure alike, and outside the try: it must not throw even if Connect
  // never succeeded.
  smtp.Disconnect();
  return error;
}

}  // namespace

TEST(SmtpClient, SendsTheWholeSequenceWithRepliesArrivingByteByByte) {
  TFakeSmtpServer server;
  // One byte per read, so a reply line must be put together from many reads before its code is
  // judged.
  server.chunk = 1;
  EXPECT_EQ(SendWith(server), L"");
  // The user name and the password go out as two separate Base64 lines after AUTH LOGIN. NOOP
  // after the data makes the server answer once more, which shows that it kept the session after
  // taking the mail.
  EXPECT_EQ(server.commands,
            (std::vector<std::string>{"EHLO [127.0.0.1]", "AUTH LOGIN", Base64Encode("support@example.test"),
                                      Base64Encode("Marrowdale5"), "MAIL FROM:<pat@example.test>",
                                      "RCPT TO:<support@example.test>", "DATA", "NOOP", "QUIT"}));
  EXPECT_EQ(server.user, "support@example.test");
  EXPECT_EQ(server.password, "Marrowdale5");
  // The data is the built message, line for line, closed by a lone dot.
  ASSERT_GE(server.data.size(), 3u);
  EXPECT_EQ(server.data.substr(server.data.size() - 3), ".\r\n");
  EXPECT_NE(server.data.find("\r\nSubject: Tool: Completely Remove Help Requests\r\n"), std::string::npos);
  EXPECT_TRUE(server.closed);
}

// 502 says the command is not implemented, so HELO is tried; 421 says the server is closing, and
// its text becomes the result.
TEST(SmtpClient, FallsBackToHeloOnlyWhenEhloIsRefused) {
  {
    TFakeSmtpServer server;
    server.replies["EHLO"] = "502 5.5.1 Command not implemented\r\n";
    EXPECT_EQ(SendWith(server), L"");
    ASSERT_GE(server.commands.size(), 2u);
    EXPECT_EQ(server.commands[1], "HELO [127.0.0.1]");
  }
  {
    // A server that is busy is not one without EHLO.
    TFakeSmtpServer server;
    server.replies["EHLO"] = "421 4.3.2 Service shutting down\r\n";
    EXPECT_EQ(SendWith(server), L"421 4.3.2 Service shutting down");
    EXPECT_EQ(std::count(server.commands.begin(), server.commands.end(), "HELO [127.0.0.1]"), 0);
  }
}

// A refusal that is a well-formed reply leaves the session in step, so the client still says QUIT.
// After a time-out, a closed connection, a reply that is not SMTP or one that came too soon, it
// sends nothing more, and lastCommand is the command before the trouble.
TEST(SmtpClient, EachFailureEndsTheSendWithOneLine) {
  struct Case {
    const char* what;
    std::string key;    // reply to change ("" = none)
    std::string reply;  // its new text
    // What the server does when its script has nothing left to send: close the connection if true,
    // else stay silent until the client gives up.
    bool closeWhenSilent;
    std::wstring error;
    // Null if the failure comes before the client has sent a command at all.
    const char* lastCommand;  // the last command the client sent
  };
  const std::wstring where = L"127.0.0.1:2525";
  const Case cases[] = {
      {"greeting refused", "GREETING", "554 5.7.1 Go away\r\n", false, L"554 5.7.1 Go away", "QUIT"},
      {"multi-line refusal", "GREETING", "554-5.7.1 First\r\n554-second\r\n554 third\r\n", false,
       L"554 5.7.1 First second third", "QUIT"},
      {"login refused", "AUTH_PASSWORD", "535 5.7.8 Authentication credentials invalid\r\n", false,
       L"535 5.7.8 Authentication credentials invalid", "QUIT"},
      {"login not offered", "AUTH", "503 5.5.1 Error: authentication not enabled\r\n", false,
       L"503 5.5.1 Error: authentication not enabled", "QUIT"},
      {"sender refused", "MAIL", "550 5.7.1 Sender rejected\r\n", false, L"550 5.7.1 Sender rejected", "QUIT"},
      {"recipient refused", "RCPT", "550 5.1.1 No such user\r\n", false, L"550 5.1.1 No such user", "QUIT"},
      {"data refused", "DATA", "451 4.3.0 Try later\r\n", false, L"451 4.3.0 Try later", "QUIT"},
      {"mailbox full after the data", "DATA_END", "552 5.2.2 Mailbox full\r\n", false, L"552 5.2.2 Mailbox full",
       "QUIT"},
      {"not SMTP", "GREETING", "HTTP/1.1 400 Bad Request\r\n", false,
       L"unexpected reply from " + where + L": HTTP/1.1 400 Bad Request", nullptr},
      {"code without text", "MAIL", "550\r\n", false, L"550", "QUIT"},
      {"cut mid-line, then closed", "GREETING", "220 half a gree", true,
       L"the server at " + where + L" closed the connection", nullptr},
      {"cut mid-line, then silent", "GREETING", "220 half a gree", false, L"no reply from " + where + L" within 30 s",
       nullptr},
      {"silent after the login", "MAIL", "", false, L"no reply from " + where + L" within 30 s",
       "MAIL FROM:<pat@example.test>"},
      {"a line after the greeting that nobody asked for", "GREETING", "220 ready\r\n250 extra\r\n", false,
       L"protocol error: the server at " + where + L" answered before it was asked", nullptr},
      {"the data's answer sent with its invitation", "DATA", "354 go ahead\r\n250 2.0.0 Queued\r\n", false,
       L"protocol error: the server at " + where + L" answered before it was asked", "DATA"},
      {"the recipient's answer sent with the sender's", "MAIL", "250 2.1.0 OK\r\n250 2.1.5 OK\r\n", false,
       L"protocol error: the server at " + where + L" answered before it was asked", "MAIL FROM:<pat@example.test>"},
      {"control characters in the server's text", "MAIL", "550 bad\x01\x1b[2Jtext\r\n", false, L"550 bad[2Jtext",
       "QUIT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeSmtpServer server;
    server.closeWhenSilent = c.closeWhenSilent;
    if (c.key == "GREETING")
      server.greeting = c.reply;
    else
      server.replies[c.key] = c.reply;
    EXPECT_EQ(SendWith(server), c.error);
    if (c.lastCommand) {
      ASSERT_FALSE(server.commands.empty());
      EXPECT_EQ(server.commands.back(), c.lastCommand);
    } else {
      EXPECT_TRUE(server.commands.empty());
    }
    // Just the DATA_END row lets the message go out. In the row where 250 arrives together with
    // 354, the client must notice the extra line before it sends the first byte of the message.
    EXPECT_TRUE(server.data.empty() || c.key == "DATA_END");
  }
}

// The "250" that takes the mail counts only when it came after the whole
// data: a server that answers while the message is still going out, or
// hangs up instead of holding the session after its answer, has not shown
// it read the message, and the send fails.
TEST(SmtpClient, AReplyBeforeTheEndOfTheDataOrAHangUpAfterItIsNoSend) {
  const std::wstring early = L"protocol error: the server at 127.0.0.1:2525 answered before it was asked";
  const struct {
    const char* what;
    // The largest size_t is more than a message can hold, so that row answers after the end of the
    // data.
    size_t replyAfter;  // data bytes read before the data's reply
    bool hangUp;
    size_t attachment;
    std::wstring error;
    bool endOfData;  // whether the end-of-data line went out
  } cases[] = {
      {"one byte read, then 250", 1, false, 0, early, false},
      {"one byte read, then 250 and a hang-up", 1, true, 0, early, false},
      {"250 in the middle of a long message", 100000, false, 300000, early, false},
      {"250 after the whole data, then a hang-up", static_cast<size_t>(-1), true, 0,
       L"the connection to 127.0.0.1:2525 failed: connection reset", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeSmtpServer server;
    server.dataReplyAfter = c.replyAfter;
    server.hangUpAfterDataReply = c.hangUp;
    TMailMessage m = Message();
    if (c.attachment) m.Attachments.push_back({L"big.bin", std::string(c.attachment, 'b')});
    EXPECT_EQ(SendWith(server, m), c.error);
    // After an early reply the closing dot is never sent, so the server is left without a complete
    // message.
    EXPECT_EQ(server.endOfData, c.endOfData);
    ASSERT_FALSE(server.commands.empty());
    // No NOOP or QUIT reaches the server after the failure, not even in the last row, where it
    // took the whole message.
    EXPECT_EQ(server.commands.back(), "DATA");
  }
  // The long message goes whole to a server that waits for its end.
  TFakeSmtpServer server;
  TMailMessage m = Message();
  m.Attachments.push_back({L"big.bin", std::string(300000, 'b')});
  EXPECT_EQ(SendWith(server, m), L"");
  EXPECT_TRUE(server.endOfData);
  // Base64 turns 3 bytes into 4 characters, so 300,000 bytes alone make 400,000; line breaks and
  // headers come on top.
  EXPECT_GT(server.data.size(), 400000u);
  EXPECT_EQ(server.data.substr(server.data.size() - 3), ".\r\n");
}

TEST(SmtpClient, LongRepliesAreReadButNeverShownWhole) {
  {
    // A server may say much; 10,000 characters on one line still parse.
    TFakeSmtpServer server;
    server.replies["EHLO"] = "250-" + std::string(10000, 'x') + "\r\n250 AUTH LOGIN\r\n";
    EXPECT_EQ(SendWith(server), L"");
  }
  {
    TFakeSmtpServer server;
    server.greeting = "554 " + std::string(10000, 'y') + "\r\n";
    const std::wstring error = SendWith(server);
    EXPECT_EQ(error.substr(0, 8), L"554 yyyy");
    EXPECT_LT(error.size(), 220u);
  }
  {
    // Past 64 KiB a reply is no reply: the line never ends.
    TFakeSmtpServer server;
    server.greeting = "220-" + std::string(70000, 'z');
    EXPECT_EQ(SendWith(server), L"the reply from 127.0.0.1:2525 is too long");
    EXPECT_TRUE(server.commands.empty());
  }
  {
    TFakeSmtpServer server;
    server.greeting.clear();
    // Each line has 10 bytes: 5000 of them make 50,000, under 65,536, while the 9000 below make
    // 90,000. The limit is on the whole reply, not on one line.
    for (int i = 0; i < 5000; ++i) server.greeting += "220-more\r\n";
    server.greeting += "220 done\r\n";
    EXPECT_EQ(SendWith(server), L"");
    server.greeting.clear();
    for (int i = 0; i < 9000; ++i) server.greeting += "220-more\r\n";
    EXPECT_EQ(SendWith(server), L"the reply from 127.0.0.1:2525 is too long");
  }
}

// The limit comes from the SIZE line of the EHLO reply, and the client compares the message with
// it before MAIL: a 2000-byte attachment alone is over 500.
TEST(SmtpClient, AMessageOverTheServersSizeLimitIsNeverOffered) {
  TFakeSmtpServer server;
  server.replies["EHLO"] = "250-fake\r\n250-AUTH LOGIN\r\n250 SIZE 500\r\n";
  TMailMessage m = Message();
  m.Attachments.push_back({L"big.bin", std::string(2000, 'b')});
  const std::wstring error = SendWith(server, m);
  EXPECT_EQ(error.find(L"the message is larger than the server accepts ("), 0u) << WideToUtf8(error);
  EXPECT_NE(error.find(L"at most 500)"), std::wstring::npos);
  EXPECT_EQ(std::count_if(server.commands.begin(), server.commands.end(),
                          [](const std::string& c) { return c.rfind("MAIL", 0) == 0; }),
            0);
  // Within the limit it goes.
  server = TFakeSmtpServer{};
  server.replies["EHLO"] = "250-fake\r\n250-AUTH LOGIN\r\n250 SIZE 100000\r\n";
  EXPECT_EQ(SendWith(server, m), L"");
}

TEST(SmtpClient, ConnectFailuresNameHostPortAndCause) {
  TFakeSmtpServer server;
  server.connectFailure = L"connection refused";
  EXPECT_EQ(SendWith(server), L"cannot connect to 127.0.0.1:2525: connection refused");
  // SendWith still calls Disconnect here, on a client that never got a connection, and nothing is
  // sent.
  EXPECT_TRUE(server.commands.empty());
}

TEST(SmtpClient, AnAbortEndsTheSendWithoutAGoodbye) {
  TFakeSmtpServer server;
  // Built by hand and not through SendWith, because the job must be cancelled between Connect and
  // Send.
  TSmtpClient smtp(FakeSocketFactory(server));
  TJobContext job;
  smtp.SetJob(job);
  smtp.Host = L"127.0.0.1";
  smtp.Connect();
  job.Cancel();
  std::wstring error;
  try {
    smtp.Send(Message());
  } catch (const Exception& e) {
    error = e.Message();
  }
  smtp.Disconnect();
  EXPECT_EQ(error, L"Sending aborted");
  // Disconnect after an abort ends the session without QUIT, unlike after a refusal.
  EXPECT_EQ(std::count(server.commands.begin(), server.commands.end(), "QUIT"), 0);
  EXPECT_TRUE(server.data.empty());
}

// DotStuff doubles a dot at the start of a line, turns a lone CR or LF into CR LF, gives the last
// line a break if it has none and appends the closing dot line. Empty input gets just that closing
// line. In the row with the lone feed, the final "." becomes "..", so it cannot be taken for the
// end.
TEST(SmtpClient, DotStuffing) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ".\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
      {"no end", "no end\r\n.\r\n"},
      {".\r\n", "..\r\n.\r\n"},
      {"a\r\n.\r\nb", "a\r\n..\r\nb\r\n.\r\n"},
      {"..x\r\n.y", "...x\r\n..y\r\n.\r\n"},
      {"lone\nfeed\rreturn\r\n.", "lone\r\nfeed\r\nreturn\r\n..\r\n.\r\n"},
      {"mid.dot\r\n", "mid.dot\r\n.\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(DotStuff(c.in), c.out) << c.in;
}
