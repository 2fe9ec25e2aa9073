// Server replies from an untrusted server: the client runs a whole send
// against them. Whatever the server says, the send ends with "sent" or one
// short line of text, and never sends the message unless invited to.
// Input: the first byte is how many bytes each read hands out (0: all),
// the rest is everything the server says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/mail/smtp_client.h"

namespace {

class TReplaySocket final : public TNetSocket {
 public:
  TReplaySocket(std::string replies, size_t chunk, bool& dataSent)
      : replies_(std::move(replies)), chunk_(chunk), dataSent_(dataSent) {}
  void Connect(const std::wstring&, uint16_t, uint32_t, TJobContext&) override {}
  void SendAll(std::string_view bytes, uint32_t, TJobContext&) override {
    // The message's own text goes out only after a 354 invitation.
    if (bytes.find("Subject:") != std::string_view::npos) dataSent_ = true;
  }
  size_t Receive(char* buffer, size_t size, uint32_t, TJobContext&) override {
    if (replies_.empty()) throw ENetError(TNetFailure::Closed, L"connection closed");
    const size_t n = std::min({size, chunk_, replies_.size()});
    replies_.copy(buffer, n);
    replies_.erase(0, n);
    return n;
  }
  std::string LocalAddressLiteral() const override { return "[127.0.0.1]"; }
  void Close() override {}

 private:
  std::string replies_;
  size_t chunk_;
  bool& dataSent_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = data[0] ? data[0] : static_cast<size_t>(-1);
  const std::string replies(reinterpret_cast<const char*>(data + 1), size - 1);
  bool dataSent = false;
  TSmtpClient smtp([&] { return std::unique_ptr<TNetSocket>(new TReplaySocket(replies, chunk, dataSent)); });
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
  try {
    smtp.Connect();
    smtp.Send(message);
    sent = true;
  } catch (const Exception& e) {
    error = e.Message();
  }
  smtp.Disconnect();
  if (!sent && (error.empty() || error.size() > 400 || error.find_first_of(L"\r\n") != std::wstring::npos))
    __builtin_trap();
  if (sent && !dataSent) __builtin_trap();
  if (dataSent && replies.find("354") == std::string::npos) __builtin_trap();
  // A limit the server announced is never passed.
  if (dataSent && smtp.SizeLimit() && smtp.SizeLimit() < message.Build().size()) __builtin_trap();
  return 0;
}
