#pragma once
// Tfrm_DelUsingFileWarn, "Warning: Files are in use": shown during a
// complete uninstall when found files cannot be opened exclusively, each
// with its size, the date it was last written and the programs that hold
// it (the force delete's holder search), the columns as wide as their texts. "Close
// Open files && Continue" closes their handles to the files, or, where that
// fails or a program runs a file, ends the program, through the guard's
// door: a process the system needs and this program are never touched, and
// stay named as the reason a file is kept. "Continue Anyway" ends nothing.
// The removal goes on either way.
#include <string>
#include <vector>

#include "framework/image_list.h"
#include "framework/std_controls.h"
#include "ui/skinned_form.h"
#include "uninstall/win32/in_use_holders.h"

namespace ui {
class TGlowButton;
}
namespace treeview {
class TStringTreeList;
}

namespace uninstall {

// A listed file a holder still keeps after the button, and why.
struct TInUseKept {
  std::wstring Path;
  std::wstring Why;
};

class Tfrm_DelUsingFileWarn : public ui::TSkinnedForm {
 public:
  explicit Tfrm_DelUsingFileWarn(const std::vector<std::wstring>& paths);
  const wchar_t* ClassName() const { return L"Tfrm_DelUsingFileWarn"; }

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  treeview::TStringTreeList* tlv_InUseFileLst = nullptr;
  ui::TGlowButton* btn_CloseFiles = nullptr;
  ui::TGlowButton* btn_Cancel = nullptr;

  // Frees every listed file from its holders, then closes with OK.
  void btn_CloseFilesClick();
  // After the button: the files a holder still keeps.
  std::vector<TInUseKept> Kept;

 private:
  // Each column as wide as its texts; the dialog grows for them, as far as
  // the screen allows, and what it cannot show comes off the Item column,
  // whose cells then show whole in the list's hint.
  void FitColumns();

  std::vector<std::wstring> paths_;
  std::vector<shell::TInUseHolder> holders_;
  // Each path's small system icon, looked up once (-2 until then).
  TImageList smallIcons_{TImageList::System(TImageList::SystemSize::Small)};
  std::vector<int> iconIndex_;
};

// The warning for `paths`, shown modally; "Close Open files & Continue"
// frees the files from their holders. True when that was chosen; `kept` then gets the
// files a holder still keeps, and why.
bool RunInUseWarning(const std::vector<std::wstring>& paths, std::vector<TInUseKept>* kept = nullptr);

}  // namespace uninstall
