#pragma once
// A scripted SMTP server behind the mail client's socket interface, for the
// tests that need no network: it answers each command line from a table
// the test may change, keeps what the client sent, and hands its replies
// out in chunks of a chosen size (one byte, to prove replies are put back
// together across reads).
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/mail/base64.h"
#include "shell/mail/net_socket.h"

struct TFakeSmtpServer {
  // Replies by command word (upper case); a missing word gets "500 what".
  std::string greeting = "220 fake.test ESMTP ready\r\n";
  std::map<std::string, std::string> replies = {
      {"EHLO", "250-fake.test greets you\r\n250-AUTH LOGIN PLAIN\r\n250-SIZE 10000000\r\n250 8BITMIME\r\n"},
      {"HELO", "250 fake.test\r\n"},
      {"AUTH", "334 VXNlcm5hbWU6\r\n"},
      {"AUTH_USER", "334 UGFzc3dvcmQ6\r\n"},
      {"AUTH_PASSWORD", "235 2.7.0 Authentication successful\r\n"},
      {"MAIL", "250 2.1.0 OK\r\n"},
      {"RCPT", "250 2.1.5 OK\r\n"},
      {"DATA", "354 End data with <CR><LF>.<CR><LF>\r\n"},
      {"DATA_END", "250 2.0.0 Queued\r\n"},
      {"NOOP", "250 2.0.0 OK\r\n"},
      {"QUIT", "221 2.0.0 Bye\r\n"},
  };
  size_t chunk = 1 << 20;        // most bytes one Receive hands out
  std::wstring connectFailure;   // non-empty: Connect fails with this cause
  bool closeWhenSilent = false;  // nothing to say: closed (else: timed out)
  // A server that answers the data early: once it has read this many bytes
  // of them it gives the data's reply and reads the rest without a word.
  size_t dataReplyAfter = static_cast<size_t>(-1);
  // It hangs up right after the data's reply (reading nothing more).
  bool hangUpAfterDataReply = false;

  // What the client did.
  int connects = 0;
  std::vector<std::string> commands;  // each line outside the data, as sent
  std::string user, password;         // decoded from AUTH LOGIN
  std::string data;                   // the data as sent, up to and with "."
  bool endOfData = false;             // the end-of-data line arrived
  bool closed = false;
};

class TFakeSocket final : public shell::TNetSocket {
 public:
  explicit TFakeSocket(TFakeSmtpServer& server) : s_(server) {}

  void Connect(const std::wstring&, uint16_t, uint32_t, base::TJobContext& job) override {
    if (job.Cancelled()) throw shell::ENetError(shell::TNetFailure::Aborted, L"aborted");
    ++s_.connects;
    if (!s_.connectFailure.empty()) throw shell::ENetError(shell::TNetFailure::Failed, s_.connectFailure);
    pending_ = s_.greeting;
  }

  void SendAll(std::string_view bytes, uint32_t, base::TJobContext& job) override {
    if (job.Cancelled()) throw shell::ENetError(shell::TNetFailure::Aborted, L"aborted");
    if (hungUp_) throw shell::ENetError(shell::TNetFailure::Failed, L"connection reset");
    if (inData_ && !answeredEarly_ && s_.dataReplyAfter != static_cast<size_t>(-1)) {
      dataRead_ += bytes.size();
      if (dataRead_ >= s_.dataReplyAfter) {
        answeredEarly_ = true;
        Answer("DATA_END");
        if (s_.hangUpAfterDataReply) {
          hungUp_ = true;
          return;
        }
      }
    }
    in_ += bytes;
    for (size_t end; (end = in_.find("\r\n")) != std::string::npos;) {
      const std::string line = in_.substr(0, end);
      in_.erase(0, end + 2);
      Take(line);
    }
  }

  size_t Receive(char* buffer, size_t size, uint32_t, base::TJobContext& job) override {
    if (job.Cancelled()) throw shell::ENetError(shell::TNetFailure::Aborted, L"aborted");
    if (pending_.empty()) {
      if (s_.closeWhenSilent || hungUp_) throw shell::ENetError(shell::TNetFailure::Closed, L"connection closed");
      throw shell::ENetError(shell::TNetFailure::TimedOut, L"timed out");
    }
    const size_t n = std::min({size, s_.chunk, pending_.size()});
    pending_.copy(buffer, n);
    pending_.erase(0, n);
    return n;
  }

  bool HasUnread() override { return !pending_.empty(); }
  std::string LocalAddressLiteral() const override { return "[127.0.0.1]"; }
  void Close() override { s_.closed = true; }

 private:
  void Answer(const std::string& key) {
    const auto it = s_.replies.find(key);
    pending_ += it != s_.replies.end() ? it->second : "500 " + key + " not understood\r\n";
  }

  void Take(const std::string& line) {
    if (inData_) {
      s_.data += line + "\r\n";
      if (line == ".") {
        inData_ = false;
        s_.endOfData = true;
        if (!answeredEarly_) {
          Answer("DATA_END");
          hungUp_ = s_.hangUpAfterDataReply;
        }
      }
      return;
    }
    s_.commands.push_back(line);
    if (authStep_ == 1) {
      shell::Base64Decode(line, s_.user);
      authStep_ = 2;
      return Answer("AUTH_USER");
    }
    if (authStep_ == 2) {
      shell::Base64Decode(line, s_.password);
      authStep_ = 0;
      return Answer("AUTH_PASSWORD");
    }
    std::string verb = line.substr(0, line.find(' '));
    for (auto& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (verb == "AUTH" && s_.replies["AUTH"].rfind("334", 0) == 0) authStep_ = 1;
    if (verb == "DATA" && s_.replies["DATA"].rfind("354", 0) == 0) inData_ = true;
    Answer(verb);
  }

  TFakeSmtpServer& s_;
  std::string in_;
  std::string pending_;
  bool inData_ = false;
  int authStep_ = 0;
  size_t dataRead_ = 0;
  bool answeredEarly_ = false;
  bool hungUp_ = false;
};

// A factory the client takes, serving every connection from `server`.
inline shell::TNetSocketFactory FakeSocketFactory(TFakeSmtpServer& server) {
  return [&server] { return std::unique_ptr<shell::TNetSocket>(new TFakeSocket(server)); };
}
