#pragma once
// A server of the test's own on 127.0.0.1, for answers nginx will not give:
// one that accepts and never answers, and one that stops in the middle of
// its body. Each connection gets `answer` (possibly empty) after the
// request's headers have arrived; then the connection is closed, or with
// `holdOpen` kept open and silent until the server stops. With
// `byteEveryMs`, the answer's headers go at once and its body a byte at a
// time with that pause between, as a server that trickles.
#include <winsock2.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <ws2tcpip.h>

class LoopbackServer {
 public:
  LoopbackServer(std::string answer, bool holdOpen, DWORD byteEveryMs = 0)
      : answer_(std::move(answer)), holdOpen_(holdOpen), byteEveryMs_(byteEveryMs) {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener_, 8);
    int len = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    // A connection of our own wakes the accept (closing the socket under it
    // does not, under Wine).
    SOCKET wake = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<u_short>(port_));
    ::connect(wake, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::closesocket(wake);
    ::closesocket(listener_);
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (SOCKET s : open_) ::closesocket(s);
      open_.clear();
    }
    thread_.join();
    ::WSACleanup();
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }
  std::wstring Url(const wchar_t* path) const { return L"http://127.0.0.1:" + std::to_wstring(port_) + path; }

 private:
  void Serve() {
    while (!stopping_) {
      SOCKET c = ::accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      if (stopping_) {
        ::closesocket(c);
        return;
      }
      // The request's headers, up to the blank line.
      std::string got;
      char buf[4096];
      while (got.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      ++requests_;
      if (byteEveryMs_) {
        const size_t body = std::min(answer_.find("\r\n\r\n") + 4, answer_.size());
        bool open = ::send(c, answer_.data(), static_cast<int>(body), 0) > 0;
        for (size_t i = body; open && i < answer_.size() && !stopping_; ++i) {
          ::Sleep(byteEveryMs_);
          open = ::send(c, answer_.data() + i, 1, 0) == 1;
        }
      } else if (!answer_.empty()) {
        ::send(c, answer_.data(), static_cast<int>(answer_.size()), 0);
      }
      if (holdOpen_) {
        std::lock_guard<std::mutex> hold(lock_);
        open_.push_back(c);
      } else {
        ::shutdown(c, SD_BOTH);
        ::closesocket(c);
      }
    }
  }

  const std::string answer_;
  const bool holdOpen_;
  const DWORD byteEveryMs_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex lock_;
  std::vector<SOCKET> open_;
  std::thread thread_;
};
