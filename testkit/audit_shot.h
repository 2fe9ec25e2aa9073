#pragma once
// The audit of a form (testkit/form_audit.h) as a GoogleTest check uses it:
// the faults, with the form's picture kept in screenshots/ when there are
// any (screenshots/<test>_audit_<form>.bmp).
#include <cwctype>
#include <string>
#include <vector>

#include "framework/form.h"
#include "testkit/form_audit.h"
#include "testkit/shot_on_failure.h"

namespace testkit {

inline std::vector<std::string> AuditKeepingShot(TForm& form, const std::string& name, const AuditOptions& options) {
  std::vector<std::string> faults = AuditForm(form, name, options);
  if (!faults.empty()) {
    std::wstring file;
    for (char c : name) file += std::iswalnum(static_cast<wint_t>(c)) ? static_cast<wchar_t>(c) : L'_';
    const std::wstring path = SaveScreenshot(ScreenPixels(form.Handle()), L"audit_" + file);
    faults.push_back("picture: " + std::string(path.begin(), path.end()));
  }
  return faults;
}

}  // namespace testkit
