/*
 * Opens the clipboard by asking up to 40 times, 25 ms apart, and closes it only when one of those
 * tries succeeded.
 */
#include "framework/clipboard.h"

namespace fw {

namespace {
constexpr int kOpenAttempts = 40;  // some 1 s in all
constexpr DWORD kOpenPauseMs = 25;
}  // namespace

TClipboardScope::TClipboardScope(HWND owner) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (::OpenClipboard(owner)) {
      open_ = true;
      return;
    }
    ::Sleep(kOpenPauseMs);
  }
}

TClipboardScope::~TClipboardScope() {
  if (open_) ::CloseClipboard();
}

}  // namespace fw
