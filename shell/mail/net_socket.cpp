/*
 * Implements a TCP client socket over Winsock or POSIX calls, with time limits and cancellation on
 * connecting, sending and receiving. The socket is non-blocking: an operation is tried first, and
 * only when it would block does the code wait for readiness and try again. Each operation turns
 * its timeout into one absolute deadline, which all its waits share. Failures leave as ENetError,
 * whose kind tells an abort, a timeout, a closed connection and other errors apart. Connect must
 * succeed before bytes can be sent or received; after a failed one the object holds no socket and
 * can be connected again.
 */
#include "shell/mail/net_socket.h"

#include <algorithm>
#include <string>

#include "base/text.h"

#ifdef _WIN32
#include <winsock2.h>
#include <mutex>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
using namespace base;

namespace shell {

namespace {

#ifdef _WIN32
using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
int LastSocketError() { return ::WSAGetLastError(); }
void CloseHandleOf(SocketHandle s) { ::closesocket(s); }
bool WouldBlock(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }
bool Interrupted(int code) { return code == WSAEINTR; }
constexpr int kSendFlags = 0;

// Winsock must be started before any other socket call. The startup runs once per process and its
// result is kept, so after a failure each later call throws the same error without trying again.
void StartWinsock() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data;
    result = ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (result != 0)
    throw ENetError(TNetFailure::Failed, L"the network is not available (error " + std::to_wstring(result) + L")");
}

std::wstring CauseText(int code) {
  switch (code) {
    case WSAECONNREFUSED: return L"connection refused";
    case WSAETIMEDOUT: return L"timed out";
    case WSAENETUNREACH: return L"network unreachable";
    case WSAEHOSTUNREACH: return L"host unreachable";
    case WSAECONNRESET: return L"connection reset";
    case WSAECONNABORTED: return L"connection aborted";
    case WSAENETDOWN: return L"network down";
    case WSAEADDRNOTAVAIL: return L"address not available";
    case WSAESHUTDOWN: return L"connection closed";
    default: return SystemErrorText(static_cast<unsigned long>(code));
  }
}
#else
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;
// Must be read directly after the failing call, since a later system call may overwrite errno.
int LastSocketError() { return errno; }
void CloseHandleOf(SocketHandle s) { ::close(s); }
// EINPROGRESS is what a non-blocking connect reports while it is under way; the other two come
// from send and recv. All mean "wait, then look again".
bool WouldBlock(int code) { return code == EWOULDBLOCK || code == EAGAIN || code == EINPROGRESS; }
bool Interrupted(int code) { return code == EINTR; }
// A peer that went away must give an error, not end the process.
constexpr int kSendFlags = MSG_NOSIGNAL;
void StartWinsock() {}

// Uses the same words as the Windows table, so a cause reads alike on both platforms. EPIPE is
// what send gives once the connection is shut down for writing.
std::wstring CauseText(int code) {
  switch (code) {
    case ECONNREFUSED: return L"connection refused";
    case ETIMEDOUT: return L"timed out";
    case ENETUNREACH: return L"network unreachable";
    case EHOSTUNREACH: return L"host unreachable";
    case ECONNRESET: return L"connection reset";
    case ECONNABORTED: return L"connection aborted";
    case ENETDOWN: return L"network down";
    case EADDRNOTAVAIL: return L"address not available";
    case EPIPE:
    case ESHUTDOWN: return L"connection closed";
    default: return SystemErrorText(static_cast<unsigned long>(code));
  }
}
#endif

[[noreturn]] void Fail(int code) { throw ENetError(TNetFailure::Failed, CauseText(code)); }

class TTcpSocket final : public TNetSocket {
 public:
  ~TTcpSocket() override { Close(); }

  void Connect(const std::wstring& host, uint16_t port, uint32_t timeoutMs, TJobContext& job) override;
  void SendAll(std::string_view bytes, uint32_t timeoutMs, TJobContext& job) override;
  size_t Receive(char* buffer, size_t size, uint32_t timeoutMs, TJobContext& job) override;
  bool HasUnread() override;
  std::string LocalAddressLiteral() const override;
  void Close() override {
    // The test makes closing twice harmless, which matters because Connect, ConnectOne and the
    // destructor all call this without checking first.
    if (socket_ != kNoSocket) CloseHandleOf(socket_);
    socket_ = kNoSocket;
  }

 private:
  // Returns once the socket is ready for the direction asked; throws on
  // abort, at the deadline, or when the wait itself fails.
  void WaitReady(bool forWrite, uint64_t deadline, TJobContext& job) const;
  // Connects the open socket to one address; false with `error` set when
  // that address refused (the next may answer).
  bool ConnectOne(const sockaddr* address, int length, uint64_t deadline, TJobContext& job, int& error);

  // Owned by this object; kNoSocket means not connected, and the other methods test for it before
  // using the handle.
  SocketHandle socket_ = kNoSocket;
};

// Waits in slices of at most kNetWaitSliceMs, so a cancelled job is noticed within about one slice
// even if the peer stays silent. A slice that runs out or is interrupted goes round again.
// Cancellation is tested before the deadline, so it wins when both apply.
void TTcpSocket::WaitReady(bool forWrite, uint64_t deadline, TJobContext& job) const {
  for (;;) {
    if (job.Cancelled()) throw ENetError(TNetFailure::Aborted, L"aborted");
    const uint64_t now = job.NowMs();
    // Besides ending the wait, this keeps the unsigned `deadline - now` below from wrapping round.
    if (now >= deadline) throw ENetError(TNetFailure::TimedOut, L"timed out");
    const uint32_t slice = static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kNetWaitSliceMs));
#ifdef _WIN32
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(socket_, &set);
    FD_SET(socket_, &errors);  // a failed non-blocking connect shows here on Windows
    // Whole seconds and the rest in microseconds: a slice of 1250 ms becomes 1 and 250000.
    timeval tv{static_cast<long>(slice / 1000), static_cast<long>((slice % 1000) * 1000)};
    const int r = ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, &tv);
#else
    // poll rather than select: select cannot watch a descriptor numbered
    // FD_SETSIZE or above, which a busy process may well be given.
    pollfd p{socket_, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int r = ::poll(&p, 1, static_cast<int>(slice));
#endif
    // An error on the socket also counts as ready. The caller finds it by repeating its send or
    // recv, or by reading SO_ERROR after a connect.
    if (r > 0) return;
    if (r < 0) {
      const int code = LastSocketError();
      if (!Interrupted(code)) Fail(code);
    }
  }
}

bool TTcpSocket::ConnectOne(const sockaddr* address, int length, uint64_t deadline, TJobContext& job, int& error) {
  // Drops the socket left from the previous address, as a new one is needed for each attempt and
  // its family may differ.
  Close();
  socket_ = ::socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP);
  // Not fatal for the whole connect: the system may lack this address family while the next
  // address uses another.
  if (socket_ == kNoSocket) {
    error = LastSocketError();
    return false;
  }
#ifdef _WIN32
  u_long nonBlocking = 1;
  if (::ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0) Fail(LastSocketError());
#else
  const int flags = ::fcntl(socket_, F_GETFL, 0);
  if (flags < 0 || ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) < 0) Fail(LastSocketError());
  ::fcntl(socket_, F_SETFD, FD_CLOEXEC);
#endif
  if (::connect(socket_, address, length) == 0) return true;
  const int code = LastSocketError();
  if (!WouldBlock(code)) {
    error = code;
    return false;
  }
  // A timeout or abort here throws instead of returning false, which ends the whole Connect.
  WaitReady(true, deadline, job);
  // Becoming writable only says that the attempt has finished. SO_ERROR holds its outcome, with 0
  // for a connection that stands.
  int soError = 0;
#ifdef _WIN32
  int size = sizeof soError;
  if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &size) != 0)
    soError = LastSocketError();
#else
  socklen_t size = sizeof soError;
  if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &soError, &size) != 0) soError = LastSocketError();
#endif
  if (soError == 0) return true;
  error = soError;
  return false;
}

void TTcpSocket::Connect(const std::wstring& host, uint16_t port, uint32_t timeoutMs, TJobContext& job) {
  StartWinsock();
  Close();
  if (job.Cancelled()) throw ENetError(TNetFailure::Aborted, L"aborted");
  // Taken before the name lookup, so the time spent there and on every address counts against the
  // same limit.
  const uint64_t deadline = job.NowMs() + timeoutMs;
#ifdef _WIN32
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  const std::wstring service = std::to_wstring(port);
  if (::GetAddrInfoW(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw ENetError(TNetFailure::Failed, L"host not found");
  // Frees the address list on each way out, be it the return from the loop or an exception. It is
  // declared after the check above, so it never holds null.
  struct Free {
    ADDRINFOW* p;
    ~Free() { ::FreeAddrInfoW(p); }
  } freeLater{found};
#else
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(WideToUtf8(host).c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw ENetError(TNetFailure::Failed, L"host not found");
  struct Free {
    addrinfo* p;
    ~Free() { ::freeaddrinfo(p); }
  } freeLater{found};
#endif
  int error = 0;
  // Addresses are tried in the order the resolver gave them, and the first that connects wins. If
  // all refuse, `error` holds the cause from the last one tried.
  for (auto* a = found; a; a = a->ai_next) {
    try {
      if (ConnectOne(a->ai_addr, static_cast<int>(a->ai_addrlen), deadline, job, error)) return;
    } catch (...) {
      // Without this a half-open socket would remain, and SendAll and Receive would take the
      // object for connected.
      Close();
      throw;
    }
  }
  Close();
  Fail(error);
}

// The deadline covers all the bytes, not each chunk. When this throws, part of the data may
// already have gone out, so sending the same bytes again could repeat that part.
void TTcpSocket::SendAll(std::string_view bytes, uint32_t timeoutMs, TJobContext& job) {
  if (socket_ == kNoSocket) throw ENetError(TNetFailure::Closed, L"not connected");
  const uint64_t deadline = job.NowMs() + timeoutMs;
  size_t done = 0;
  while (done < bytes.size()) {
    if (job.Cancelled()) throw ENetError(TNetFailure::Aborted, L"aborted");
    // The cap of 1048576 bytes keeps the length within int and lets cancellation be tested between
    // chunks. send may take less than offered, hence the advance by `n`.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 20));
    const auto n = ::send(socket_, bytes.data() + done, chunk, kSendFlags);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const int code = LastSocketError();
    if (Interrupted(code)) continue;
    if (!WouldBlock(code)) Fail(code);
    WaitReady(true, deadline, job);
  }
}

// Returns as soon as some bytes have arrived, possibly fewer than `size`, so callers must loop
// until they have what they need. It never returns 0. `size` must be above 0, because a recv of no
// bytes can give 0, which is taken here for the peer's closing.
size_t TTcpSocket::Receive(char* buffer, size_t size, uint32_t timeoutMs, TJobContext& job) {
  if (socket_ == kNoSocket) throw ENetError(TNetFailure::Closed, L"not connected");
  const uint64_t deadline = job.NowMs() + timeoutMs;
  const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
  for (;;) {
    if (job.Cancelled()) throw ENetError(TNetFailure::Aborted, L"aborted");
    const auto n = ::recv(socket_, buffer, chunk, 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) throw ENetError(TNetFailure::Closed, L"connection closed");
    const int code = LastSocketError();
    if (Interrupted(code)) continue;
    if (!WouldBlock(code)) Fail(code);
    WaitReady(false, deadline, job);
  }
}

// MSG_PEEK leaves the byte in the queue for the next Receive. A connection closed by the peer or
// in error also gives false, so false does not prove that the connection is alive.
bool TTcpSocket::HasUnread() {
  if (socket_ == kNoSocket) return false;
  char byte = 0;
  // The socket is non-blocking: an empty queue is "would block", not a wait.
  return ::recv(socket_, &byte, 1, MSG_PEEK) > 0;
}

std::string TTcpSocket::LocalAddressLiteral() const {
  // sockaddr_storage is large enough for either family; `ss_family` then tells which cast is
  // right.
  sockaddr_storage address{};
#ifdef _WIN32
  int length = sizeof address;
#else
  socklen_t length = sizeof address;
#endif
  char text[64] = {};
  if (socket_ != kNoSocket && ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    if (address.ss_family == AF_INET &&
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text))
      return std::string("[") + text + "]";
    if (address.ss_family == AF_INET6 &&
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text))
      return std::string("[IPv6:") + text + "]";
  }
  // Reached without a socket, when the address cannot be read, or for another address family.
  return "localhost";
}

}  // namespace

// The object starts without a socket; Winsock startup and socket creation wait until Connect, so
// network errors appear there.
std::unique_ptr<TNetSocket> NewTcpSocket() { return std::make_unique<TTcpSocket>(); }

}  // namespace shell
