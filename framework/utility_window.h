#pragma once
// The GUI thread's message-only window (HWND_MESSAGE): it carries the timers
// that have no control of their own and the wake-up message that makes the
// loop run its pump hooks. Never visible, never enumerated as a top-level
// window.
#include <windows.h>

namespace fw {

// Created on first use; call it on the GUI thread first.
HWND UtilityWindow();
// The window if the GUI thread has made it, else nullptr; any thread.
HWND UtilityWindowIfCreated();

// Routes WM_TIMER of the utility window with this id to `callback(context)`.
// Returns the timer id (0 on failure). The callback runs inside the
// exception barrier.
using UtilityTimerProc = void (*)(void* context);
UINT_PTR StartUtilityTimer(UINT ms, UtilityTimerProc callback, void* context);
void StopUtilityTimer(UINT_PTR id);

// Posted to the utility window to wake the loop.
constexpr UINT kWakeMessage = WM_APP + 0x3F00;

}  // namespace fw
