#include "ui/page_form.h"

TPageForm::TPageForm(std::wstring className) : TPanel(nullptr), className_(std::move(className)) {
  SetColor(clWhite);
  SetCaption(className_);
  SetName(className_.substr(5));  // "frm_..." without the T
}
