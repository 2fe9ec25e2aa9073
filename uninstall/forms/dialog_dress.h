#pragma once
// The look the uninstall engine's dialogs share: a caption without the
// maximize box (and without the minimize box unless one is asked for), a
// place on the screen, a pale face and Tahoma 8 on every control, so that
// the dialogs cannot drift apart one by one.
#include <string>

#include "framework/form.h"
#include "ui/skinned_form.h"

namespace uninstall {

// The face of the dialogs, a white with a hint of blue.
constexpr TColor kDialogFace = 0xFFFCF9;

struct TDialogDress {
  std::wstring caption;
  int clientWidth = 0;
  int clientHeight = 0;
  TPosition position = TPosition::poMainFormCenter;
  bool minimizeBox = false;
  TColor color = kDialogFace;
};

// Dresses `form` and returns its client, on which the dialog's controls go.
// A border style other than the default is set before, as the client size
// depends on the frame.
TWinControl& DressDialog(ui::TSkinnedForm& form, const TDialogDress& dress);

}  // namespace uninstall
