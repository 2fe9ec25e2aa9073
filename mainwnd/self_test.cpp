/*
 * Drives the real window with posted mouse messages and pumps the queue until the expected page is
 * showing or ten seconds have passed. The first step that fails fills in the reason and ends the
 * run with 1.
 */
#include "mainwnd/self_test.h"

#include <windows.h>

#include "framework/application.h"
#include "mainwnd/smart_uninstall_frm.h"
using namespace ui;
using namespace treeview;

namespace mainwnd {

namespace {

bool WaitFor(const auto& done, DWORD ms) {
  // The condition is tested before the clock, so a state already reached succeeds even with a
  // limit of 0.
  const ULONGLONG end = ::GetTickCount64() + ms;
  while (!done()) {
    if (::GetTickCount64() > end) return false;
    SleepAndPump(nullptr, 1);
  }
  return true;
}

}  // namespace

int RunMainWindowSelfTest(Tfrm_SmartUninstall& form, std::wstring& failure) {
  TMenuStringTree& menu = *form.tlv_MainMenu;
  if (!WaitFor(
          [&] { return static_cast<int>(menu.GetRootNodeCount()) == kMainMenuEntries && form.CurrentEntry() == 0; },
          10000)) {
    failure = L"the menu did not come up on the home page";
    return 1;
  }
  // The second 2 clicks the entry already shown, and its creation count must still be 1. The run
  // ends back on the home page, entry 0.
  const int order[] = {1, 2, 2, 3, 4, 0};
  for (int entry : order) {
    const RECT r = menu.GetNodeDisplayRect(menu.RootNodeAt(entry), ColumnNone, false);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::PostMessageW(menu.Handle(), WM_MOUSEMOVE, 0, at);
    ::PostMessageW(menu.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(menu.Handle(), WM_LBUTTONUP, 0, at);
    const int page = MainMenuEntries()[static_cast<size_t>(entry)].notebookPage;
    const bool ok = WaitFor(
        [&] {
          if (form.CurrentEntry() != entry || form.ntbk_MainBody->PageIndex() != page) return false;
          // Entries 0 and 4 have no page form, so the notebook page is the last thing checked for
          // them.
          if (entry < 1 || entry > 3) return true;
          const TPageForm* f = form.PageForm(entry);
          return f && f->Showing() && form.PageCreations(entry) == 1;
        },
        10000);
    if (!ok) {
      failure = L"entry " + std::to_wstring(entry) + L" did not show its page";
      return 1;
    }
    if (Application().Terminated()) {
      failure = L"the program was asked to end during the self-test";
      return 1;
    }
  }
  return 0;
}

}  // namespace mainwnd
