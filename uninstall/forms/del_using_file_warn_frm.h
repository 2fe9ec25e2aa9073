#pragma once
// Tfrm_DelUsingFileWarn, "Warning: Files are in use": shown during a
// complete uninstall when found files cannot be opened exclusively. "Close
// Open files && Continue" ends the running programs whose executable is
// one of the files; "Continue Anyway" ends nothing. The removal goes on
// either way.
#include <string>
#include <vector>

#include "framework/std_controls.h"
#include "ui/skinned_form.h"

namespace ui { class TGlowButton; }
namespace treeview { class TStringTreeList; }

namespace uninstall {

class Tfrm_DelUsingFileWarn : public ui::TSkinnedForm {
 public:
  explicit Tfrm_DelUsingFileWarn(const std::vector<std::wstring>& paths);
  const wchar_t* ClassName() const { return L"Tfrm_DelUsingFileWarn"; }

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  treeview::TStringTreeList* tlv_InUseFileLst = nullptr;
  ui::TGlowButton* btn_CloseFiles = nullptr;
  ui::TGlowButton* btn_Cancel = nullptr;

  // Ends the programs of every listed file, in order, then closes with OK.
  void btn_CloseFilesClick();

 private:
  std::vector<std::wstring> paths_;
};

// The warning for `paths`: answered by the UI script ("in-use close" or
// "in-use continue") when one is set, else shown modally; "close" ends the
// programs of the files. True when they were closed.
bool RunInUseWarning(const std::vector<std::wstring>& paths);

}  // namespace uninstall
