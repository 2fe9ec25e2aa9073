// The SMTP client against real servers on 127.0.0.1: the aiosmtpd sink of
// tests/shell/smtp_sink.py (the CTest fixture SmtpSink starts it) parses
// each mail it takes with Python's email package, and these tests compare
// what it decoded with what was sent; then every kind of bad server.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "base/text.h"
#include "shell/mail/smtp_client.h"

#ifdef _WIN32
#include <windows.h>
#endif
using namespace base;
using namespace shell;

namespace fs = std::filesystem;

namespace {

// test-tmp/smtp-sink of the build tree, whose bin/ holds this program.
fs::path SinkDir() {
#ifdef _WIN32
  wchar_t exe[MAX_PATH];
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const fs::path self(exe);
#else
  const fs::path self = fs::read_symlink("/proc/self/exe");
#endif
  return self.parent_path().parent_path() / "test-tmp" / "smtp-sink";
}

std::map<std::string, uint16_t> Ports() {
  std::map<std::string, uint16_t> ports;
  std::ifstream in(SinkDir() / "ports");
  std::string name;
  int port = 0;
  while (in >> name >> port) ports[name] = static_cast<uint16_t>(port);
  return ports;
}

using Mail = std::map<std::string, std::string>;

Mail ReadMail(const fs::path& file) {
  Mail mail;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    std::string bytes;
    for (size_t i = blank + 1; i + 1 < line.size(); i += 2)
      bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    mail[line.substr(0, blank)] = bytes;
  }
  return mail;
}

// The mails the sink took from `sender`.
std::vector<Mail> MailsFrom(const std::string& sender) {
  std::vector<Mail> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(SinkDir() / "mail", ec)) {
    if (entry.path().extension() != ".txt") continue;
    Mail mail = ReadMail(entry.path());
    if (mail["mail_from"] == sender) found.push_back(std::move(mail));
  }
  return found;
}

std::string UniqueSender() {
  std::random_device random;
  std::string sender = "t";
  sender.append(std::to_string(random())).append(std::to_string(random() % 1000)).append("@example.test");
  return sender;
}

std::string Normalised(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

class SmtpSink : public ::testing::Test {
 protected:
  void SetUp() override {
    ports_ = Ports();
    ASSERT_TRUE(ports_.count("good")) << "no sink in " << SinkDir().string()
                                      << ": tests/shell/smtp_sink.py runs as the fixture SmtpSink.start";
  }

  void Configure(TSmtpClient& smtp, const std::string& server) {
    smtp.Host = L"127.0.0.1";
    smtp.Port = ports_.at(server);
    smtp.AuthenticationType = TAuthenticationType::atLogin;
    smtp.Username = L"support@sink.test";
    smtp.Password = L"Marrowdale5";
  }

  static TMailMessage Message(const std::string& sender) {
    TMailMessage m;
    m.From = {Utf8ToWide(sender), L"Zo\u00eb \u00c5ngstr\u00f6m"};
    m.Recipients = {L"support@sink.test"};
    m.Subject = L"Caf\u00e9 Tool 2.0: Completely Remove Help Requests";
    m.Body = L"It stays.\r\n.\r\n.hidden line\r\n\u65e5\u672c\u8a9e";
    return m;
  }

  std::wstring Send(TSmtpClient& smtp, const TMailMessage& m) {
    std::wstring result;
    try {
      smtp.Connect();
      smtp.Send(m);
    } catch (const Exception& e) {
      result = e.Message();
    }
    smtp.Disconnect();
    return result;
  }

  // One send to a server that must refuse it: the result is one clear line
  // that begins with `start` (or is `exactly`), and the sink took nothing.
  // `waitBound`, when given, bounds the time spent: a wait that is not
  // bounded hangs far past it.
  void ExpectRefusedWithOneClearLine(const char* server, const std::wstring& password, const std::wstring& recipient,
                                     size_t attachment, const std::wstring& start, const std::wstring& exactly,
                                     std::optional<std::chrono::seconds> waitBound) {
    const std::string sender = UniqueSender();
    TMailMessage m = Message(sender);
    m.Recipients = {recipient};
    if (attachment) m.Attachments.push_back({L"a.bin", std::string(attachment, 'a')});
    TSmtpClient smtp;
    Configure(smtp, server);
    smtp.Password = password;
    smtp.ReplyTimeoutMs = 1000;
    const auto begin = std::chrono::steady_clock::now();
    const std::wstring result = Send(smtp, m);
    const auto took = std::chrono::steady_clock::now() - begin;
    if (!exactly.empty()) {
      EXPECT_EQ(result, exactly);
    }
    EXPECT_NE(result, L"");
    EXPECT_EQ(result.rfind(start, 0), 0u) << WideToUtf8(result);
    EXPECT_LT(result.size(), 220u);
    EXPECT_EQ(result.find_first_of(L"\r\n"), std::wstring::npos);
    if (waitBound) {
      EXPECT_LT(took, *waitBound);
    }
    EXPECT_TRUE(MailsFrom(sender).empty());
  }

  std::map<std::string, uint16_t> ports_;
};

}  // namespace

TEST_F(SmtpSink, TheWholeExchangeArrivesAsTyped) {
  const std::string sender = UniqueSender();
  TMailMessage m = Message(sender);
  std::mt19937 gen(7);
  std::string data(100003, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  m.Attachments.push_back({L"r\u00e9sum\u00e9 \u2116 1.bin", data});
  TSmtpClient smtp;
  Configure(smtp, "good");
  ASSERT_EQ(Send(smtp, m), L"");

  const auto mails = MailsFrom(sender);
  ASSERT_EQ(mails.size(), 1u);
  Mail mail = mails[0];
  EXPECT_EQ(mail["auth_user"], "support@sink.test");
  EXPECT_EQ(mail["auth_password"], "Marrowdale5");
  EXPECT_EQ(mail["rcpt_to"], "support@sink.test");
  EXPECT_EQ(mail["defects"], "0");
  EXPECT_EQ(mail["from_count"], "1");
  EXPECT_EQ(mail["from_name"], WideToUtf8(m.From.Name));
  EXPECT_EQ(mail["from_address"], sender);
  EXPECT_EQ(mail["to"], "support@sink.test");
  EXPECT_EQ(mail["subject"], WideToUtf8(m.Subject));
  EXPECT_EQ(Normalised(mail["body"]), Normalised(WideToUtf8(m.Body)));
  EXPECT_EQ(mail["attachments"], "1");
  EXPECT_EQ(mail["attachment_name"], WideToUtf8(m.Attachments[0].FileName));
  EXPECT_TRUE(mail["attachment"] == data) << "the attachment's bytes differ";
  EXPECT_EQ(mail["headers"], "Date,From,To,Subject,Message-ID,MIME-Version,Content-Type");
  std::istringstream raw(mail["raw"]);
  for (std::string line; std::getline(raw, line);) EXPECT_LE(line.size(), 999u);
}

TEST_F(SmtpSink, EveryBadServerGivesOneClearLineAndTakesNothing) {
  struct Case {
    const char* what;
    const char* server;
    std::wstring password;
    std::wstring recipient;
    size_t attachment;     // bytes
    std::wstring start;    // the result begins so
    std::wstring exactly;  // or is exactly this ("" = only the start counts)
  };
  const std::wstring at = L"127.0.0.1:";
  auto port = [&](const char* name) { return std::to_wstring(ports_.at(name)); };
  const Case cases[] = {
      {"nobody listens", "closed", L"Marrowdale5", L"support@sink.test", 0, L"",
       L"cannot connect to " + at + port("closed") + L": connection refused"},
      {"never speaks", "silent", L"Marrowdale5", L"support@sink.test", 0, L"",
       L"no reply from " + at + port("silent") + L" within 1 s"},
      {"greeting cut mid-line", "cut", L"Marrowdale5", L"support@sink.test", 0, L"",
       L"the server at " + at + port("cut") + L" closed the connection"},
      {"10,000 characters of refusal", "long", L"Marrowdale5", L"support@sink.test", 0, L"554 xxxxxxxx", L""},
      {"login refused", "good", L"wrong", L"support@sink.test", 0, L"",
       L"535 5.7.8 Authentication credentials invalid"},
      {"mailbox full after the data", "good", L"Marrowdale5", L"full@sink.test", 0, L"", L"552 5.2.2 Mailbox full"},
      {"the data answered before it was sent", "eager", L"Marrowdale5", L"support@sink.test", 0, L"",
       L"protocol error: the server at " + at + port("eager") + L" answered before it was asked"},
      {"over the server's SIZE", "tiny", L"Marrowdale5", L"support@sink.test", 3000,
       L"the message is larger than the server accepts (", L""},
      // Whether its "250" or its hang-up is seen first is the network's
      // timing; either way the mail is not sent.
      {"one byte of the data read, then 250 and a hang-up", "sip", L"Marrowdale5", L"support@sink.test", 0, L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefusedWithOneClearLine(c.server, c.password, c.recipient, c.attachment, c.start, c.exactly,
                                  std::chrono::seconds(10));
  }
}

// A server that answers 250 while a message of megabytes is still going out
// (its receive buffer is small, so the message cannot have left whole). Apart
// from the table above: building and encoding the 12 MB message is most of its
// time, which the table's bound on waiting does not measure.
TEST_F(SmtpSink, AReplyWhileTheMessageIsStillGoingOutIsAProtocolError) {
  const std::wstring port = std::to_wstring(ports_.at("early"));
  ExpectRefusedWithOneClearLine("early", L"Marrowdale5", L"support@sink.test", 12000000, L"",
                                L"protocol error: the server at 127.0.0.1:" + port + L" answered before it was asked",
                                std::nullopt);
}

TEST_F(SmtpSink, AnAbortIsSeenWhileTheServerIsSilent) {
  TSmtpClient smtp;
  Configure(smtp, "silent");
  TJobContext job;
  smtp.SetJob(job);
  std::chrono::steady_clock::time_point cancelled;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelled = std::chrono::steady_clock::now();
    job.Cancel();
  });
  const std::wstring result = Send(smtp, Message(UniqueSender()));
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_EQ(result, L"Sending aborted");
  // Slices of 100 ms; the margin is for a loaded machine, far below the
  // 30 s the reply would otherwise be awaited.
  EXPECT_LT(ended - cancelled, std::chrono::milliseconds(1500));
}

// A real server takes a mail only at the end-of-data line: a send cancelled
// at its last step (just before that line) or in the middle of its data
// leaves no mail there, where the same send let run leaves one.
TEST_F(SmtpSink, ASendCancelledAtAnyStepBeforeItsEndLeavesNoMailAtTheServer) {
  const auto run = [&](int64_t cancelAt, const std::string& sender) {
    TMailMessage m = Message(sender);
    m.Attachments.push_back({L"log.bin", std::string(2 * kSmtpDataChunk, 'l')});
    TSmtpClient smtp;
    Configure(smtp, "good");
    TJobContext job;
    smtp.SetJob(job);
    int64_t steps = 0;
    job.SetProgressSink([&](int64_t, int64_t) {
      if (++steps == cancelAt) job.Cancel();
    });
    const std::wstring result = Send(smtp, m);
    return std::make_pair(result, steps);
  };
  const std::string whole = UniqueSender();
  const auto [sent, steps] = run(0, whole);
  ASSERT_EQ(sent, L"");
  EXPECT_EQ(MailsFrom(whole).size(), 1u);
  ASSERT_GE(steps, 10);  // the login, the envelope, three pieces and the end
  for (const int64_t at : {steps - 2, steps}) {
    SCOPED_TRACE(testing::Message() << "cancelled at step " << at << " of " << steps);
    const std::string sender = UniqueSender();
    const auto [result, seen] = run(at, sender);
    EXPECT_EQ(result, L"Sending aborted");
    EXPECT_EQ(seen, at);
    EXPECT_TRUE(MailsFrom(sender).empty()) << "the server took the mail";
  }
}
