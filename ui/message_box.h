#pragma once
// The skinned message box: text, caption, up to eleven answer buttons and an
// optional "Never show this message again!" box. Its message is a window of
// its own whose window text is the message: what reads the screen by its
// windows (a screen reader, a test) reads what the box says.
#include <cstdint>
#include <string>

namespace ui {

enum TMsgButtonKind : int {
  mbYes,
  mbNo,
  mbOk,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbNone,
};
// Bit n of a button set is kind n; bits 11-15 are ignored.
using TMsgButtons = uint16_t;
constexpr TMsgButtons MsgButton(TMsgButtonKind kind) { return static_cast<TMsgButtons>(1u << kind); }

// What the box returns for the button that closed it (the system's IDOK ..
// IDNO, then All, NoToAll and YesToAll).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
constexpr int kIdAll = 8;
constexpr int kIdNoToAll = 9;
constexpr int kIdYesToAll = 10;

// The result of the button that closed the box; kIdCancel for Escape, the
// close button or a failure; negated when the never-again box was checked.
int ShowSkinnedMessageBox(const std::wstring& text, const std::wstring& caption, TMsgButtons buttons,
                          bool showNeverAgainBox);

}  // namespace ui
