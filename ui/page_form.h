#pragma once
// TPageForm: the base of the forms the main window shows as its pages. A
// page form is made without an owner and parented to the page that hosts
// it, so page forms never need to know the main window: what they ask of
// it goes through the main window's handle and its messages, declared here.
#include <windows.h>
#include <string>

#include "framework/std_controls.h"

namespace ui {

class TPageForm : public TPanel {
 public:
  explicit TPageForm(std::wstring className);
  const wchar_t* ClassName() const override { return className_.c_str(); }

 private:
  std::wstring className_;
};

// The main window's handle while it exists.
extern HWND MainFormHandle;

// Sends WM_UNINSTALLPROGRAM with `path` to `wnd` and returns once it is
// handled. The path is known to the receiver only for the duration of the
// send: a posted message, or one sent from another thread or process, is
// ignored.
LRESULT SendUninstallProgram(HWND wnd, const std::wstring& path);
// The same for an installed-program entry: `displayName` (its DisplayName)
// names the program, as the path's file name ("uninstall", "unins000")
// would not.
LRESULT SendUninstallProgram(HWND wnd, const std::wstring& path, const std::wstring& displayName);
// Whether `lp` of a WM_UNINSTALLPROGRAM is a path SendUninstallProgram is
// sending from this thread right now (the receiver reads nothing else).
const std::wstring* UninstallProgramPath(LPARAM lp);
// The entry's DisplayName sent with that path; empty when none was.
std::wstring UninstallProgramDisplayName(LPARAM lp);

}  // namespace ui
