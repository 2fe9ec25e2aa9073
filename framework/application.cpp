/*
 * Runs the message loops of the GUI thread and the hooks that follow them. Run, ProcessMessages
 * and SleepAndPump dispatch through the same helper and then call RunPumpHooks. Whichever loop
 * takes WM_QUIT records it with NoteQuit, so a nested loop that removes the message still ends
 * Run. Exceptions from hooks end in HandleException.
 */
#include "framework/application.h"

#include <commctrl.h>
#include <map>
#include <vector>

#include "base/exception.h"
#include "base/text.h"
#include "framework/form.h"
#include "framework/utility_window.h"
using namespace base;

namespace {

// Ids only grow, so hooks run in the order they were added and an old id cannot remove a newer
// hook. Nothing locks the map: use it from one thread.
struct PumpHooks {
  std::map<int, std::function<void()>> hooks;
  int nextId = 1;
};

PumpHooks& Hooks() {
  static PumpHooks hooks;
  return hooks;
}

void DispatchOne(MSG& msg) {
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

}  // namespace

TApplication::TApplication() : guiThread_(::GetCurrentThreadId()) {}

TApplication& Application() {
  static TApplication app;
  return app;
}

void TApplication::Initialize() {
  guiThread_ = ::GetCurrentThreadId();
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&icc);
  // Asked for early so that WakeGuiThread finds a window to post to.
  fw::UtilityWindow();
}

void TApplication::Run() {
  if (mainForm_) {
    // Needed even when the form stays hidden, because the loop below ends once the form has no
    // handle.
    mainForm_->Handle();
    if (ShowMainForm) mainForm_->Show();
  }
  while (!terminated_) {
    if (mainForm_ && !mainForm_->HandleAllocated()) break;
    MSG msg;
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      NoteQuit(static_cast<int>(msg.wParam));
      break;
    }
    // On an error msg holds nothing to dispatch.
    if (got == -1) break;
    DispatchOne(msg);
    fw::RunPumpHooks();
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      NoteQuit(static_cast<int>(msg.wParam));
      // Keeps draining the queue; Run sees the flag at its next check.
      continue;
    }
    DispatchOne(msg);
  }
  fw::RunPumpHooks();
}

// The flag alone would not end a wait in GetMessage, so a quit message is posted too. It goes to
// the calling thread's queue, and taking it sets the exit code to 0.
void TApplication::Terminate() {
  terminated_ = true;
  ::PostQuitMessage(0);
}

void TApplication::NoteQuit(int exitCode) {
  terminated_ = true;
  exitCode_ = exitCode;
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
  try {
    const std::wstring text = fw::ExceptionText(error);
    if (hook_) {
      hook_(text, error);
      return;
    }
    HWND owner = (mainForm_ && mainForm_->HandleAllocated()) ? mainForm_->Handle() : nullptr;
    ::MessageBoxW(owner, text.c_str(), Title.empty() ? nullptr : Title.c_str(), MB_OK | MB_ICONERROR);
  } catch (...) {
    // Reporting failed (out of memory, a throwing hook): nothing may leave
    // this edge, so the report is dropped.
  }
}

// Returns the previous hook, so a caller can put it back later.
TApplication::ExceptionHook TApplication::SetExceptionHook(ExceptionHook hook) {
  std::swap(hook, hook_);
  return hook;
}

// Messages wait for the whole sleep. With a window given, those for unrelated windows stay queued.
void SleepAndPump(HWND wnd, DWORD ms) {
  ::Sleep(ms);
  MSG msg;
  while (::PeekMessageW(&msg, wnd, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      Application().NoteQuit(static_cast<int>(msg.wParam));
      continue;
    }
    DispatchOne(msg);
  }
  fw::RunPumpHooks();
}

namespace fw {

int AddPumpHook(std::function<void()> hook) {
  auto& h = Hooks();
  const int id = h.nextId++;
  h.hooks.emplace(id, std::move(hook));
  return id;
}

void RemovePumpHook(int id) { Hooks().hooks.erase(id); }

void RunPumpHooks() {
  // A hook may add or remove hooks: run a snapshot of the ids.
  std::vector<int> ids;
  for (const auto& [id, hook] : Hooks().hooks) ids.push_back(id);
  for (int id : ids) {
    auto it = Hooks().hooks.find(id);
    // A hook removed by an earlier one in this pass is skipped; one added now waits for the next
    // pass.
    if (it == Hooks().hooks.end()) continue;
    // The copy keeps the function alive if the hook removes itself while running.
    auto hook = it->second;
    try {
      hook();
    } catch (...) {
      Application().HandleException(std::current_exception());
    }
  }
}

// Either message makes a waiting GetMessage return, after which Run calls the hooks.
void WakeGuiThread() {
  // Our own utility window only: a search by class name would also find
  // those of other processes.
  if (HWND wnd = fw::UtilityWindowIfCreated()) {
    ::PostMessageW(wnd, kWakeMessage, 0, 0);
  } else {
    ::PostThreadMessageW(Application().GuiThreadId(), WM_NULL, 0, 0);
  }
}

std::wstring ExceptionText(std::exception_ptr error) {
  // Rethrowing a null pointer is undefined, so it is answered first.
  if (!error) return L"Unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToWide(e.what());
  } catch (...) {
  }
  return L"Unknown error";
}

}  // namespace fw
