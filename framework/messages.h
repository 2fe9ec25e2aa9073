#pragma once
// The private window messages the programs' windows exchange, and the
// framework's own internal notifications. One list, so that no two meanings
// share a number by accident (the two that do share 0x1423 go to different
// receivers).
#include <windows.h>

// Tray icon callback to the main window (LParam: the mouse message).
constexpr UINT WM_TRAYNOTIFY = 0x46F;
// Update state to the main window and to the updater's window (WParam 2
// updates available, 4 finished, 5 nothing to do or failed; LParam the
// update record).
constexpr UINT WM_UPDATECHECKED = 0x1423;
// Percent (WParam) and text (LParam) to the processing dialog.
constexpr UINT WM_PRGR_STEP = 0x1423;
// The processing dialog's other texts (LParam: UTF-16 text, or for SETALL
// a PrgrAllTexts record; SETALL's WParam is the percent).
constexpr UINT WM_PRGR_SETALL = 0x1420;
constexpr UINT WM_PRGR_SETTEXT = 0x1421;
constexpr UINT WM_PRGR_SETTITLE = 0x1422;
// Completely uninstall the program at the path in LParam.
constexpr UINT WM_UNINSTALLPROGRAM = 0x1615;
// Select entry WParam of the programs page.
constexpr UINT WM_SELECTPROGRAM = 0x80F;
// From the program mover's status dialog to the forcible remover window.
constexpr UINT WM_MOVEPROGRAMS = 0x1401;
// The mail result text to the request form.
constexpr UINT WM_MAILSENT = 0x1657;

namespace fw {

// Internal notifications of the framework, above WM_APP so that they never
// meet the programs' own numbers. Each window class handles only its own.
enum : UINT {
  // Runs the synchronised calls waiting for the GUI thread.
  CM_SYNCHRONIZE = WM_APP + 0x3E00,
  // A thread's end event, posted to the GUI thread (LParam: the thread).
  CM_THREADDONE,
  // Frees a form released with Release() once its messages are done.
  CM_RELEASE,
  // Mouse entered / left a windowless control (LParam: the control).
  CM_MOUSEENTER,
  CM_MOUSELEAVE,
  // Enter or Escape (WParam: the key) handed to the button of a form that
  // answers it, in place of the key press.
  CM_DIALOGKEY,
  // A caption's accelerator character (WParam) handed to its control.
  CM_DIALOGCHAR,
  // WM_COMMAND, WM_DRAWITEM, WM_MEASUREITEM, WM_NOTIFY and the WM_CTLCOLOR*
  // colour requests, reflected from a parent to the child window they
  // concern: reflected number = CN_BASE + original number.
  CN_BASE = WM_APP + 0x3000,
  CN_COMMAND = CN_BASE + WM_COMMAND,
  CN_DRAWITEM = CN_BASE + WM_DRAWITEM,
  CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM,
  CN_NOTIFY = CN_BASE + WM_NOTIFY,
  CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT,
  CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX,
  CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN,
  CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC,
};

}  // namespace fw
