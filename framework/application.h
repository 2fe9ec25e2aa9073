#pragma once
// The application object: the message loop, the terminate request, the main
// form and the one place where exceptions reach the user. GUI thread only.
//
// There is no hidden application window: the main form is a top-level
// window of its own, and closing it ends Run().
#include <windows.h>
#include <exception>
#include <functional>
#include <string>

class TForm;

class TApplication {
 public:
  // Receives the message of an exception and the exception itself.
  using ExceptionHook = std::function<void(const std::wstring& message, std::exception_ptr error)>;

  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Registers the common controls and remembers the GUI thread.
  void Initialize();

  // The form whose closing ends Run(). The application does not own it.
  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form) { mainForm_ = form; }
  // Run() shows the main form first unless this is cleared.
  bool ShowMainForm = true;

  // Title of the message boxes the application shows itself.
  std::wstring Title;

  // Dispatches messages until Terminate() or WM_QUIT, or until the main
  // form's window is gone.
  void Run();
  // Dispatches every waiting message, then returns. A WM_QUIT met here
  // sets Terminated() instead of being lost.
  void ProcessMessages();
  // Asks the loop to end: sets the flag and posts WM_QUIT.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Sets the flag without posting (for pumps that consumed a WM_QUIT).
  void NoteQuit(int exitCode);
  // The WM_QUIT code Run() ended on (0 otherwise).
  int ExitCode() const { return exitCode_; }
  // Clears the flag so that a later Run() loops again (a test process runs
  // several loops one after the other).
  void ResetTerminated() {
    terminated_ = false;
    exitCode_ = 0;
  }

  // Reports an exception to the user: a message box by default, or the
  // hook when one is set. Never throws.
  void HandleException(std::exception_ptr error) noexcept;
  // Returns the hook that was in place.
  ExceptionHook SetExceptionHook(ExceptionHook hook);

  DWORD GuiThreadId() const { return guiThread_; }

 private:
  friend TApplication& Application();
  TApplication();

  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  int exitCode_ = 0;
  DWORD guiThread_ = 0;
  ExceptionHook hook_;
};

// The process's application object.
TApplication& Application();

// Sleeps `ms` milliseconds, then dispatches the calling thread's waiting
// messages for `wnd` (0: every window of the thread) until none is left.
// A WM_QUIT taken from the queue is not dispatched; it sets the
// application's terminate flag, so the main loop ends once the caller's long
// job returns, instead of the user's request to quit being lost.
void SleepAndPump(HWND wnd, DWORD ms);

namespace fw {

// Functions every pump (Run, ProcessMessages, SleepAndPump) calls after it
// has dispatched what was waiting: synchronised calls from worker threads
// are serviced this way. GUI thread only. Returns an id for RemovePumpHook.
int AddPumpHook(std::function<void()> hook);
void RemovePumpHook(int id);
void RunPumpHooks();
// Wakes the GUI thread's loop from any thread, so that it runs the pump
// hooks soon.
void WakeGuiThread();

// The text of an exception: the wide message of our Exception, the UTF-8
// text of a std::exception, "Unknown error" otherwise.
std::wstring ExceptionText(std::exception_ptr error);

}  // namespace fw
