#pragma once
// The pages the main window hosts in its notebook (entries 1 to 3 of its
// menu) and the tool windows of its "Advanced Tools" page, each by its form
// class, made by the area that owns it. Entry 1 is the installed-programs
// page, entry 2 the complete-uninstall page, entry 3 the special-uninstall
// page.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/form.h"
#include "ui/page_form.h"
#include "ui/skinned_form.h"
#include "ui/tool_window.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/programs/program_page_settings.h"

namespace mainwnd {

// What the main window hands the pages it makes: the settings the
// installed-programs page reads and changes.
struct TPageHost {
  uninstall::TProgramPageSettings programSettings;
};

struct TPageEntry {
  int menuEntry;
  const wchar_t* className;
  std::function<std::unique_ptr<ui::TPageForm>(TPageHost& host)> create;
};
// Entries 1, 2 and 3 of the main menu.
const std::vector<TPageEntry>& PageTable();

// A tool of the "Advanced Tools" page: a TToolWindow (ui/tool_window.h) of
// its area.
struct TToolEntry {
  const wchar_t* className;
  // A modeless window made with new; it frees itself when it is closed.
  std::function<ui::TSkinnedForm*()> create;
};
// The four tool groups of the "Advanced Tools" page, in panel order.
const std::vector<TToolEntry>& ToolTable();

}  // namespace mainwnd
