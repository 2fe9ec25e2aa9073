#pragma once
// What the program mover's status dialog shows for each state: its header,
// its message, and the state of its two buttons; and the error texts. The
// window only copies these onto its controls every 100 ms. Portable.
#include <cstdint>
#include <string>

#include "tools/remover/mover_plan.h"

namespace tools {

// The text of an error code, then a NUL character and the caption of a box
// showing it ("" for codes without text). %S in a text is CurrentMoveText.
std::wstring MoveErrorText(int32_t code, bool moveBack, const std::wstring& currentMoveText);
// The text before the NUL character: what the dialog shows.
std::wstring MoveErrorMessage(int32_t code, bool moveBack, const std::wstring& currentMoveText);

// What the dialog says when there is no data drive to move a program to.
extern const wchar_t* const kNoDataDriveText;

struct TMoverDialogView {
  std::wstring Header;
  std::wstring Message;
  // The disk choice shows: a move is waiting and more than one data drive
  // can take it.
  bool DriveChoice = false;
  bool CancelEnabled = false;  // btn_Cancel
  bool StartEnabled = false;   // btn_StartMove
  std::wstring StartCaption;
};
TMoverDialogView MoverDialogView(const TMoverStatus& status);

// What btn_StartMove does in a state: start the waiting operation (send
// WM_MOVEPROGRAMS with 0), cancel the running one (MoverError := 9), or
// finish (send it with 1 and close); nothing in the other states.
enum class TStartMoveAction { None, Start, Cancel, Finish };
TStartMoveAction StartMoveAction(uint8_t moverState);

// Where the status dialog goes once the user has moved it: a rectangle
// in its owner's client coordinates pulled back inside a client area of
// that size. A right or bottom edge past the client's is pulled back to 4
// pixels from it; then a left or top below 2 becomes 0 (a dialog larger
// than the client keeps its header in view). The new top-left corner.
struct TDialogPlace {
  int Left = 0;
  int Top = 0;
};
TDialogPlace PullInsideOwner(int left, int top, int width, int height, int clientWidth, int clientHeight);

}  // namespace tools
