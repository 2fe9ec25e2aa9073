#pragma once
// One TCP connection for the mail client, behind a small interface so that
// tests and the fuzz target can stand in a scripted server.
//
// Every wait is bounded and abortable: the real socket is non-blocking and
// waits in slices of at most 100 ms (`select` on Windows, `poll` natively,
// which has no limit on descriptor numbers), reading the job's cancel flag
// between them, so an abort is seen within 100 ms and a silent peer costs
// at most the timeout given. Deadlines are taken on the job's clock.
//
// Failures throw ENetError with a short cause ("connection refused", "timed
// out"); the caller puts it in context (host, port, what it was doing).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/job_context.h"

namespace shell {

enum class TNetFailure {
  Aborted,   // the job was cancelled
  TimedOut,  // the peer did not answer in time
  Closed,    // the peer closed the connection
  Failed,    // any other failure; the message names the cause
};

class ENetError : public base::Exception {
 public:
  ENetError(TNetFailure failure, std::wstring cause) : base::Exception(std::move(cause)), failure_(failure) {}
  TNetFailure Failure() const { return failure_; }

 private:
  TNetFailure failure_;
};

// Longest slice of a wait before the cancel flag is read again.
constexpr uint32_t kNetWaitSliceMs = 100;

class TNetSocket {
 public:
  virtual ~TNetSocket() = default;

  // Resolves `host` (a name or an address) and connects to the first of its
  // addresses that answers within the time left.
  virtual void Connect(const std::wstring& host, uint16_t port, uint32_t timeoutMs, base::TJobContext& job) = 0;
  // Sends every byte (within `timeoutMs` for the whole).
  virtual void SendAll(std::string_view bytes, uint32_t timeoutMs, base::TJobContext& job) = 0;
  // Waits for some bytes and returns how many arrived (1..size); throws
  // ENetError(Closed) when the peer closed the connection.
  virtual size_t Receive(char* buffer, size_t size, uint32_t timeoutMs, base::TJobContext& job) = 0;
  // True when bytes from the peer wait to be received now; never waits and
  // takes nothing (a closed or failed connection is false: the next
  // Receive reports it).
  virtual bool HasUnread() = 0;
  // The connection's own address as an address literal for a greeting:
  // "[192.0.2.1]" or "[IPv6:2001:db8::1]".
  virtual std::string LocalAddressLiteral() const = 0;
  virtual void Close() = 0;
};

using TNetSocketFactory = std::function<std::unique_ptr<TNetSocket>()>;

// A real TCP socket: BSD sockets natively, Winsock on Windows.
std::unique_ptr<TNetSocket> NewTcpSocket();

}  // namespace shell
