#pragma once
// TSendThread: sends one help request to the support mailbox off the GUI
// thread, and SendMailAndWait, which runs one and keeps the GUI thread's
// messages flowing until it has ended. The result reaches the receiving
// window as WM_MAILSENT: WParam 0, LParam a heap copy of the text ("OK" or
// the cause) made with new[]; the receiver frees it with delete[]. When the
// window is gone or the post fails the sender frees it.
#include <windows.h>
#include <string>

#include "base/job_context.h"
#include "framework/threads.h"
#include "uninstall/special/help_request.h"

namespace uninstall {

class TSendThread : public fw::TThread {
 public:
  // Made suspended; Start() sends.
  TSendThread(THelpRequest request, TSupportMailSettings settings);
  // Asks the send to stop; the client sees it within 100 ms and the result
  // becomes "Sending aborted" (or what the server had answered by then).
  void Abort() { cancel_ = true; }
  // Set once Execute has returned.
  const std::wstring& Result() const { return result_; }

 protected:
  void Execute() override;

 private:
  THelpRequest request_;
  TSupportMailSettings settings_;
  base::TCancelFlag cancel_;
  std::wstring result_;
};

// Takes ownership of nothing: copies `text` to the heap and posts it as
// WM_MAILSENT to `receiver`; frees the copy itself when that fails. True
// when the message was posted.
bool PostMailSent(HWND receiver, const std::wstring& text);
// The text of a WM_MAILSENT LParam, freeing it.
std::wstring TakeMailSentText(LPARAM lp);

// Starts a TSendThread that frees itself, and returns once it has ended and
// its result was posted to `receiver`. Meanwhile the calling (GUI) thread
// dispatches its messages (a click may set `*abort`, which asks the thread
// to stop). `*abort` is cleared first. A WM_QUIT seen meanwhile stops the
// send and is posted again once it has ended.
void SendMailAndWait(HWND receiver, const THelpRequest& request, const TSupportMailSettings& settings, bool* abort);

}  // namespace uninstall
