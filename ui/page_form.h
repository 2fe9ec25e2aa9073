#pragma once
// TPageForm: the base of the forms the main window shows as its pages. A
// page form is made without an owner and parented to the page that hosts
// it, so page forms never need to know the main window.
#include <string>

#include "framework/std_controls.h"

class TPageForm : public TPanel {
 public:
  explicit TPageForm(std::wstring className);
  const wchar_t* ClassName() const override { return className_.c_str(); }

 private:
  std::wstring className_;
};
