#include "ui/page_form.h"

#include <vector>

#include "framework/messages.h"

HWND MainFormHandle = nullptr;

namespace {
// The paths SendUninstallProgram is sending from this thread right now.
thread_local std::vector<const std::wstring*> tSendingPaths;
}  // namespace

LRESULT SendUninstallProgram(HWND wnd, const std::wstring& path) {
  tSendingPaths.push_back(&path);
  struct Pop {
    ~Pop() { tSendingPaths.pop_back(); }
  } pop;
  return ::SendMessageW(wnd, WM_UNINSTALLPROGRAM, 0, reinterpret_cast<LPARAM>(&path));
}

const std::wstring* UninstallProgramPath(LPARAM lp) {
  for (const std::wstring* p : tSendingPaths)
    if (reinterpret_cast<LPARAM>(p) == lp) return p;
  return nullptr;
}

TPageForm::TPageForm(std::wstring className) : TPanel(nullptr), className_(std::move(className)) {
  SetColor(clWhite);
  SetCaption(className_);
  SetName(className_.substr(5));  // "frm_..." without the T
}
