#pragma once
// Sends mail over SMTP: greeting, EHLO (HELO when the server refuses it),
// AUTH LOGIN, one MAIL FROM, a RCPT TO per recipient, DATA with the lines
// dot-stuffed, a NOOP, and QUIT. Plain text on the wire: no TLS.
//
// Every reply is awaited at most ReplyTimeoutMs, the connection at most
// ConnectTimeoutMs, and a cancel of the client's job is seen within 100 ms.
// Any failure throws ESmtpError whose message is the one line the user is
// shown:
//   - an unexpected reply: "<code> <server text>" (cut to a readable size);
//   - "cannot connect to <host>:<port>: <cause>";
//   - "no reply from <host>:<port> within <n> s";
//   - "the server at <host>:<port> closed the connection";
//   - "Sending aborted" after a cancel;
//   - "protocol error: the server at <host>:<port> answered before it was
//     asked" when a reply arrives before its command went out: a reply
//     counts only once read after its command, so the "250" that takes the
//     mail is never one the server sent without reading the data. The data
//     go out in pieces of kSmtpDataChunk with the end-of-data line last,
//     and the server is heard before each, so a reply that comes while the
//     message is still on its way is this error too.
// Each command up to the data and each piece of the data, the end-of-data
// line last, is a step of the job (its progress counts them, its pump runs):
// a cancel seen at a step sends nothing more, so a cancelled send never
// sends the end-of-data line and the server takes no mail.
// A message counts as taken only when the server, after its "250" for the
// data, still answers a NOOP (whatever its answer): one that hangs up
// instead has not shown it read the message.
// A server that announces a SIZE limit is told nothing the limit refuses:
// the message is checked before MAIL FROM.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/job_context.h"
#include "shell/mail/mail_message.h"
#include "shell/mail/net_socket.h"

namespace shell {

class ESmtpError : public base::Exception {
 public:
  using Exception::Exception;
};

enum class TAuthenticationType { atNone, atLogin };

constexpr uint32_t kSmtpConnectTimeoutMs = 15000;
constexpr uint32_t kSmtpReplyTimeoutMs = 30000;
// The most one reply may hold, all its lines together.
constexpr size_t kSmtpReplyMax = 64 * 1024;
// The data's pieces; the server is heard between them.
constexpr size_t kSmtpDataChunk = 64 * 1024;

class TSmtpClient {
 public:
  explicit TSmtpClient(TNetSocketFactory factory = NewTcpSocket);
  ~TSmtpClient();
  TSmtpClient(const TSmtpClient&) = delete;
  TSmtpClient& operator=(const TSmtpClient&) = delete;

  std::wstring Host;
  uint16_t Port = 25;
  TAuthenticationType AuthenticationType = TAuthenticationType::atNone;
  std::wstring Username;
  std::wstring Password;
  uint32_t ConnectTimeoutMs = kSmtpConnectTimeoutMs;
  uint32_t ReplyTimeoutMs = kSmtpReplyTimeoutMs;

  // The context whose cancel flag aborts and whose clock times the waits;
  // the client's own until another is set (which must outlive the client).
  void SetJob(base::TJobContext& job) { job_ = &job; }
  base::TJobContext& Job() { return *job_; }

  // Connects, reads the greeting, introduces itself and logs in.
  void Connect();
  // Sends one message on the open connection.
  void Send(const TMailMessage& message);
  // QUIT and close; never throws (a server gone already is no error here).
  void Disconnect();
  bool Connected() const { return socket_ != nullptr; }

  // What the server announced in its answer to EHLO (empty after HELO).
  const std::vector<std::string>& Extensions() const { return extensions_; }
  // The SIZE limit it announced, 0 for none.
  uint64_t SizeLimit() const { return sizeLimit_; }

 private:
  struct Reply {
    int code = 0;
    std::vector<std::string> lines;  // the text after each line's code
  };
  Reply ReadReply();
  // One step of the job: false from it closes the connection and throws
  // "Sending aborted".
  void Step();
  // A command that is a step of the send.
  Reply Command(const std::string& line);
  // A command after the mail went out (NOOP, QUIT): no step, since a
  // cancel there can no longer keep the mail from being taken.
  Reply Exchange(const std::string& line);
  // Throws the reply as the error unless its code is one of `expected`.
  void Expect(const Reply& reply, std::initializer_list<int> expected);
  [[noreturn]] void FailReply(const Reply& reply);
  [[noreturn]] void FailNet(const ENetError& e, bool connecting);
  [[noreturn]] void FailEarlyReply();
  void SendRaw(std::string_view bytes);
  std::string Where() const;

  TNetSocketFactory factory_;
  std::unique_ptr<TNetSocket> socket_;
  base::TJobContext ownJob_;
  base::TJobContext* job_ = &ownJob_;
  std::string received_;
  std::vector<std::string> extensions_;
  uint64_t sizeLimit_ = 0;
  int64_t steps_ = 0;
};

// The text of a SMTP transaction's data: every line ending in CR LF (a lone
// CR or LF becomes CR LF), a line starting with '.' doubled, and the
// closing ".\r\n" line.
std::string DotStuff(std::string_view message);

}  // namespace shell
