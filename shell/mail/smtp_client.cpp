#include "shell/mail/smtp_client.h"

#include <algorithm>

#include "base/text.h"
#include "shell/mail/base64.h"
using namespace base;

namespace shell {

namespace {

// A server that stays silent after the mail was taken keeps the user waiting
// at most this long for its answer to QUIT.
constexpr uint32_t kQuitTimeoutMs = 5000;
// How much of a server's text an error shows.
constexpr size_t kServerTextShown = 200;
// The line that ends a transaction's data.
constexpr std::string_view kEndOfData = ".\r\n";

std::wstring Seconds(uint32_t ms) {
  if (ms % 1000 == 0) return std::to_wstring(ms / 1000) + L" s";
  return std::to_wstring(ms) + L" ms";
}

// Server text for the user: UTF-8 where it is, cut to a readable size, and
// one line.
std::wstring ServerText(const std::string& text) { return RemoveControls(Utf8ToWide(Excerpt(text, kServerTextShown))); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string DotStuff(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 64 + 8);
  bool lineStart = true;
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  if (!lineStart) out += "\r\n";
  out += ".\r\n";
  return out;
}

TSmtpClient::TSmtpClient(TNetSocketFactory factory) : factory_(std::move(factory)) {}

TSmtpClient::~TSmtpClient() {
  if (socket_) socket_->Close();
}

std::string TSmtpClient::Where() const {
  const std::string host = WideToUtf8(RemoveControls(Host));
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(Port);
}

void TSmtpClient::FailNet(const ENetError& e, bool connecting) {
  if (socket_) socket_->Close();
  socket_.reset();
  received_.clear();
  const std::wstring where = Utf8ToWide(Where());
  switch (e.Failure()) {
    case TNetFailure::Aborted: throw ESmtpError(L"Sending aborted");
    case TNetFailure::TimedOut:
      if (connecting) throw ESmtpError(L"cannot connect to " + where + L": timed out");
      throw ESmtpError(L"no reply from " + where + L" within " + Seconds(ReplyTimeoutMs));
    case TNetFailure::Closed: throw ESmtpError(L"the server at " + where + L" closed the connection");
    case TNetFailure::Failed: break;
  }
  if (connecting) throw ESmtpError(L"cannot connect to " + where + L": " + e.Message());
  throw ESmtpError(L"the connection to " + where + L" failed: " + e.Message());
}

void TSmtpClient::FailReply(const Reply& reply) {
  std::string text;
  for (const auto& line : reply.lines) {
    if (!text.empty() && !line.empty()) text += ' ';
    text += line;
    if (text.size() > kServerTextShown * 2) break;
  }
  std::wstring message = std::to_wstring(reply.code);
  const std::wstring shown = ServerText(text);
  if (!shown.empty()) message += L" " + shown;
  throw ESmtpError(message);
}

void TSmtpClient::Expect(const Reply& reply, std::initializer_list<int> expected) {
  if (std::find(expected.begin(), expected.end(), reply.code) == expected.end()) FailReply(reply);
}

void TSmtpClient::FailEarlyReply() {
  socket_->Close();
  socket_.reset();
  received_.clear();
  throw ESmtpError(L"protocol error: the server at " + Utf8ToWide(Where()) + L" answered before it was asked");
}

void TSmtpClient::SendRaw(std::string_view bytes) {
  if (!socket_) throw ESmtpError(L"not connected");
  // Without pipelining a server speaks only when spoken to: bytes waiting
  // now were sent before it saw what we are about to send, so they cannot
  // be its answer to it (a server that says "250" to data it never read).
  if (!received_.empty() || socket_->HasUnread()) FailEarlyReply();
  try {
    // Sending is bounded like a reply: a server that stops reading is as
    // good as one that stops answering.
    socket_->SendAll(bytes, ReplyTimeoutMs, *job_);
  } catch (const ENetError& e) {
    FailNet(e, false);
  }
}

TSmtpClient::Reply TSmtpClient::ReadReply() {
  if (!socket_) throw ESmtpError(L"not connected");
  Reply reply;
  size_t taken = 0;  // bytes of this reply consumed so far
  const uint64_t deadline = job_->NowMs() + ReplyTimeoutMs;
  for (;;) {
    const size_t end = received_.find('\n');
    if (end == std::string::npos ? taken + received_.size() > kSmtpReplyMax : taken + end + 1 > kSmtpReplyMax) {
      socket_->Close();
      socket_.reset();
      received_.clear();
      throw ESmtpError(L"the reply from " + Utf8ToWide(Where()) + L" is too long");
    }
    if (end == std::string::npos) {
      const uint64_t now = job_->NowMs();
      char buffer[4096];
      try {
        if (now >= deadline) throw ENetError(TNetFailure::TimedOut, L"timed out");
        const size_t got = socket_->Receive(buffer, sizeof buffer, static_cast<uint32_t>(deadline - now), *job_);
        received_.append(buffer, std::min(got, sizeof buffer));
      } catch (const ENetError& e) {
        FailNet(e, false);
      }
      continue;
    }
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    taken += end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool shaped = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
                        (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!shaped) {
      // Not SMTP: nothing further it says can be trusted.
      socket_->Close();
      socket_.reset();
      received_.clear();
      throw ESmtpError(L"unexpected reply from " + Utf8ToWide(Where()) + L": " + ServerText(line));
    }
    reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
    if (line.size() == 3 || line[3] == ' ') {
      // Anything after the reply's last line came before its command.
      if (!received_.empty()) FailEarlyReply();
      return reply;
    }
  }
}

void TSmtpClient::Step() {
  if (!socket_) throw ESmtpError(L"not connected");
  if (job_->Step(++steps_)) return;
  // Nothing more goes out, the goodbye included: a server that saw no
  // end-of-data line takes no mail.
  socket_->Close();
  socket_.reset();
  received_.clear();
  throw ESmtpError(L"Sending aborted");
}

TSmtpClient::Reply TSmtpClient::Exchange(const std::string& line) {
  SendRaw(line + "\r\n");
  return ReadReply();
}

TSmtpClient::Reply TSmtpClient::Command(const std::string& line) {
  Step();
  return Exchange(line);
}

void TSmtpClient::Connect() {
  Disconnect();
  extensions_.clear();
  sizeLimit_ = 0;
  steps_ = 0;
  socket_ = factory_();
  try {
    socket_->Connect(Host, Port, ConnectTimeoutMs, *job_);
  } catch (const ENetError& e) {
    FailNet(e, true);
  }
  Expect(ReadReply(), {220});

  const std::string me = socket_->LocalAddressLiteral();
  Reply hello = Command("EHLO " + me);
  if (hello.code >= 500 && hello.code <= 504) {
    hello = Command("HELO " + me);
    Expect(hello, {250});
  } else {
    Expect(hello, {250});
    extensions_.assign(hello.lines.begin() + 1, hello.lines.end());
    for (const auto& e : extensions_) {
      if (e.size() > 5 && AsciiSameText(Utf8ToWide(e.substr(0, 5)), L"SIZE ")) {
        uint64_t limit = 0;
        size_t i = 5;
        while (i < e.size() && IsDigit(e[i]) && limit < (uint64_t{1} << 50)) limit = limit * 10 + (e[i++] - '0');
        sizeLimit_ = limit;
      }
    }
  }

  if (AuthenticationType == TAuthenticationType::atLogin) {
    Expect(Command("AUTH LOGIN"), {334});
    Expect(Command(Base64Encode(WideToUtf8(Username))), {334});
    Expect(Command(Base64Encode(WideToUtf8(Password))), {235});
  }
}

void TSmtpClient::Send(const TMailMessage& message) {
  if (!socket_) throw ESmtpError(L"not connected");
  const std::string bytes = message.Build();
  if (sizeLimit_ && bytes.size() > sizeLimit_)
    throw ESmtpError(L"the message is larger than the server accepts (" + std::to_wstring(bytes.size()) +
                     L" bytes, at most " + std::to_wstring(sizeLimit_) + L")");
  Expect(Command("MAIL FROM:<" + WideToUtf8(message.From.Address) + ">"), {250});
  for (const auto& r : message.Recipients) Expect(Command("RCPT TO:<" + WideToUtf8(r) + ">"), {250, 251});
  Expect(Command("DATA"), {354});
  // The data go out in pieces, each only while the server is still silent,
  // and the end-of-data line last: a reply that comes before it went out
  // answers something other than the whole message (a server that reads a
  // byte and says "250").
  const std::string data = DotStuff(bytes);
  const std::string_view body(data.data(), data.size() - kEndOfData.size());
  for (size_t at = 0; at < body.size(); at += kSmtpDataChunk) {
    Step();
    SendRaw(body.substr(at, kSmtpDataChunk));
  }
  Step();
  SendRaw(kEndOfData);
  Expect(ReadReply(), {250});
  // A server that took the message holds the session for the next command;
  // one that hung up after its "250" may have read next to nothing of it.
  // Any answer shows it is there (a server without NOOP still took the mail).
  Exchange("NOOP");
}

void TSmtpClient::Disconnect() {
  if (!socket_) return;
  if (!job_->Cancelled()) {
    const uint32_t keep = ReplyTimeoutMs;
    ReplyTimeoutMs = std::min(ReplyTimeoutMs, kQuitTimeoutMs);
    try {
      Exchange("QUIT");
    } catch (...) {
      // The mail is sent or the failure already reported; the goodbye
      // does not matter.
    }
    ReplyTimeoutMs = keep;
  }
  if (socket_) socket_->Close();
  socket_.reset();
  received_.clear();
}

}  // namespace shell
