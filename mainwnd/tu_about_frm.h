#pragma once
// Tfrm_TUAbout: the product's about box, opened modally from the main
// window's "About" item: name, version, web site and copyright from the
// selected product profile, inside a grey one-pixel frame.
#include <windows.h>

#include "framework/form.h"
#include "framework/std_controls.h"

namespace ui {
class TAALabel;
}
namespace ui {
class TGlowButton;
}

namespace mainwnd {

class Tfrm_TUAbout : public TForm {
 public:
  Tfrm_TUAbout();
  ~Tfrm_TUAbout() override;
  const wchar_t* ClassName() const { return L"Tfrm_TUAbout"; }

  TImage* Image1 = nullptr;
  TImage* img_Logo = nullptr;
  ui::TAALabel* lb_AppName = nullptr;
  TLabel* lb_VerShow = nullptr;
  TLabel* lb_WebSite = nullptr;
  TLabel* lb_CopyRight = nullptr;
  ui::TGlowButton* btn_Ok = nullptr;

  void lb_WebSiteClick();

 private:
  void FormShow();
  ULONGLONG shownAt_ = 0;
};

// The copyright line of the about box.
std::wstring AboutCopyrightText(const std::wstring& years, const std::wstring& domain);

}  // namespace mainwnd
