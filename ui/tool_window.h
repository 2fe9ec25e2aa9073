#pragma once
// TToolWindow: the base of the modeless tool windows the main window opens
// from its "Advanced Tools" page. The main window keeps one of each, knows
// it by its form class name, and frees it when it is closed.
#include <string>

#include "ui/skinned_form.h"

namespace ui {

class TToolWindow : public TSkinnedForm {
 public:
  explicit TToolWindow(std::wstring className);
  const std::wstring& FormClassName() const { return className_; }

 private:
  std::wstring className_;
};

}  // namespace ui
