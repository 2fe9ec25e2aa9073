/*
 * Sends a help request on a worker thread while the calling thread goes on handling messages, then
 * posts the outcome as text to a window. The thread's end handler posts the text and sets the
 * shared flag that ends the waiting loop. The text travels as a heap array: PostMailSent allocates
 * it and TakeMailSentText frees it, so each message must be taken exactly once.
 */
#include "uninstall/forms/send_mail_thr.h"

#include <cstring>
#include <memory>

#include "framework/messages.h"
using namespace base;

namespace uninstall {

TSendThread::TSendThread(THelpRequest request, TSupportMailSettings settings)
    : fw::TThread(true), request_(std::move(request)), settings_(std::move(settings)) {}

void TSendThread::Execute() {
  TJobContext job(cancel_);
  try {
    result_ = SendHelpRequest(request_, settings_, job);
  } catch (const std::exception&) {
    result_ = L"the mail could not be sent";
  }
}

// The array belongs to the receiver only once the post succeeds; on failure it is freed here and
// false is returned.
bool PostMailSent(HWND receiver, const std::wstring& text) {
  if (!receiver || !::IsWindow(receiver)) return false;
  auto* copy = new wchar_t[text.size() + 1];
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  if (::PostMessageW(receiver, WM_MAILSENT, 0, reinterpret_cast<LPARAM>(copy))) return true;
  delete[] copy;
  return false;
}

std::wstring TakeMailSentText(LPARAM lp) {
  auto* text = reinterpret_cast<wchar_t*>(lp);
  if (!text) return {};
  std::wstring result(text);
  delete[] text;
  return result;
}

// Clears `abort` on entry, so only a stop set during the wait counts. The wait lasts at most 1 ms
// a round, so `abort` is noticed even when no message arrives.
void SendMailAndWait(HWND receiver, const THelpRequest& request, const TSupportMailSettings& settings, bool* abort) {
  if (abort) *abort = false;
  auto ended = std::make_shared<bool>(false);
  auto* thread = new TSendThread(request, settings);
  thread->FreeOnTerminate = true;
  thread->OnTerminate = [receiver, ended](fw::TThread& sender) {
    PostMailSent(receiver, static_cast<TSendThread&>(sender).Result());
    *ended = true;
  };
  thread->Start();
  bool quit = false;
  int quitCode = 0;
  bool abortSent = false;
  while (!*ended) {
    MSG msg;
    while (!*ended && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The program is ending: stop the send and pass the quit on after.
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    fw::CheckSynchronize();
    if (*ended) break;
    // The thread frees itself only after the end handler ran, so it is
    // still there while `ended` is unset.
    if (!abortSent && ((abort && *abort) || quit)) {
      thread->Abort();
      abortSent = true;
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  // The loop took WM_QUIT off the queue, so it is posted again for the caller's message loop, with
  // its exit code.
  if (quit) ::PostQuitMessage(quitCode);
}

}  // namespace uninstall
