/*
 * Applies one shared set of caption, size, place, colour and font settings to a dialog, then
 * returns the client area for the caller to fill with controls.
 */
#include "uninstall/forms/dialog_dress.h"

using namespace ui;

namespace uninstall {

TWinControl& DressDialog(TSkinnedForm& form, const TDialogDress& dress) {
  form.SetCaption(dress.caption);
  form.BiMaximize = false;
  form.BiMinimize = dress.minimizeBox;
  form.Position = dress.position;
  form.SetClientSize(dress.clientWidth, dress.clientHeight);
  form.SetColor(dress.color);
  TWinControl& client = form.Client();
  client.Font().SetName(L"Tahoma");
  client.Font().SetSize(8);
  return client;
}

}  // namespace uninstall
