// Server replies from an untrusted server: the client runs a whole send
// against them. Whatever the server says, the send ends with "sent" or one
// short line of text, never sends the message unless invited to, and
// reports it sent only on a reply the server gave after the data went out.
// Input: the first byte is how many bytes each read hands out (0: all);
// the rest is what the server says, in pieces split at NUL bytes: the
// first piece is there on connecting, each later one arrives when the
// client has sent something (a piece with two replies in it is a server
// that answers before it is asked; the data go out as the message's text,
// then the end-of-data line, then a NOOP).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/mail/smtp_client.h"
using namespace base;
using namespace shell;

namespace {

struct TReplayLog {
  bool dataSent = false;
  bool dataEnded = false;        // the end-of-data line went out
  size_t waitingDuringData = 0;  // bytes the server had said and the client not read, at each piece of the data
  bool readAfterData = false;    // something was read after the end-of-data line
};

class TReplaySocket final : public TNetSocket {
 public:
  TReplaySocket(std::vector<std::string> pieces, size_t chunk, TReplayLog& log)
      : pieces_(std::move(pieces)), chunk_(chunk), log_(log) {}
  void Connect(const std::wstring&, uint16_t, uint32_t, TJobContext&) override { Release(); }
  void SendAll(std::string_view bytes, uint32_t, TJobContext&) override {
    // The message's own text goes out only after a 354 invitation, in
    // pieces, the end-of-data line last.
    if (bytes.find("Subject:") != std::string_view::npos) log_.dataSent = true;
    if (log_.dataSent && !log_.dataEnded) {
      log_.waitingDuringData += pending_.size();
      if (bytes == ".\r\n") log_.dataEnded = true;
    }
    Release();
  }
  size_t Receive(char* buffer, size_t size, uint32_t, TJobContext&) override {
    if (pending_.empty()) {
      if (next_ >= pieces_.size()) throw ENetError(TNetFailure::Closed, L"connection closed");
      throw ENetError(TNetFailure::TimedOut, L"timed out");
    }
    const size_t n = std::min({size, chunk_, pending_.size()});
    pending_.copy(buffer, n);
    pending_.erase(0, n);
    if (log_.dataEnded) log_.readAfterData = true;
    return n;
  }
  bool HasUnread() override { return !pending_.empty(); }
  std::string LocalAddressLiteral() const override { return "[127.0.0.1]"; }
  void Close() override {}

 private:
  void Release() {
    if (next_ < pieces_.size()) pending_ += pieces_[next_++];
  }

  std::vector<std::string> pieces_;
  size_t next_ = 0;
  std::string pending_;
  size_t chunk_;
  TReplayLog& log_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = data[0] ? data[0] : static_cast<size_t>(-1);
  const std::string replies(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> pieces(1);
  for (const char c : replies) {
    if (c == '\0')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  TReplayLog log;
  TSmtpClient smtp([&] { return std::unique_ptr<TNetSocket>(new TReplaySocket(pieces, chunk, log)); });
  smtp.Host = L"127.0.0.1";
  smtp.AuthenticationType = TAuthenticationType::atLogin;
  smtp.Username = L"support@example.test";
  smtp.Password = L"secret";
  TMailMessage message;
  message.From = {L"pat@example.test", L"Pat"};
  message.Recipients = {L"support@example.test"};
  message.Subject = L"Tool: Completely Remove Help Requests";
  message.Body = L"text\r\n.\r\n";
  message.Attachments.push_back({L"a.bin", std::string(300, 'a')});
  std::wstring error;
  bool sent = false;
  bool readAfterData = false;  // before Send returned, not by the goodbye
  try {
    smtp.Connect();
    smtp.Send(message);
    sent = true;
    readAfterData = log.readAfterData;
  } catch (const Exception& e) {
    error = e.Message();
  }
  smtp.Disconnect();
  if (!sent && (error.empty() || error.size() > 400 || error.find_first_of(L"\r\n") != std::wstring::npos))
    __builtin_trap();
  if (sent && !log.dataSent) __builtin_trap();
  if (log.dataSent && replies.find("354") == std::string::npos) __builtin_trap();
  // Taken only on an answer given after the whole data: nothing said while
  // they went out waited unread, and something was read after them.
  if (sent && (!log.dataEnded || log.waitingDuringData != 0 || !readAfterData)) __builtin_trap();
  // A limit the server announced is never passed.
  if (log.dataSent && smtp.SizeLimit() && smtp.SizeLimit() < message.Build().size()) __builtin_trap();
  return 0;
}
