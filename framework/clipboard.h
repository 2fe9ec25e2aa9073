#pragma once
// The clipboard, opened for as long as the scope lives. Another program
// (a clipboard viewer, a remote-desktop client, a second copy of ours) may
// hold it for a moment: the scope asks again for a short while before it
// gives up, as users expect a copy to work when nothing is wrong.
#include <windows.h>

namespace fw {

class TClipboardScope {
 public:
  explicit TClipboardScope(HWND owner);
  ~TClipboardScope();
  TClipboardScope(const TClipboardScope&) = delete;
  TClipboardScope& operator=(const TClipboardScope&) = delete;
  bool Open() const { return open_; }

 private:
  bool open_ = false;
};

}  // namespace fw
