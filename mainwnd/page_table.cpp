/*
 * Maps menu entries and tool groups to functions that make the matching form, so no form is
 * constructed until its function is called. Pages come back as owning pointers, tools as plain
 * pointers made with new. Both tables are local statics, built at the first call and handed out by
 * reference.
 */
#include "mainwnd/page_table.h"

#include "tools/cleaners/forms/system_cleaner_frm.h"
#include "tools/remover/forms/forcible_remover_frm.h"
#include "tools/startup/forms/malware_cleaner_frm.h"
#include "tools/system/forms/service_manager_frm.h"
#include "uninstall/forms/special_uninstaller_frm.h"
#include "uninstall/forms/tarnwell_uninstaller_frm.h"
using namespace uninstall;

using namespace tools;

namespace mainwnd {

const std::vector<TPageEntry>& PageTable() {
  static const std::vector<TPageEntry> table = {
      {1, L"Tfrm_TarnwellUninstaller",
       [](TPageHost& host) { return std::make_unique<Tfrm_TarnwellUninstaller>(host.programSettings); }},
      {2, L"Tfrm_RorirEzuveruzeri",
       [](TPageHost&) {
         // The page's running-program picker shows services with the
         // manager window's state pictures.
         auto page = std::make_unique<Tfrm_RorirEzuveruzeri>();
         page->ServiceStateImages = AddServiceStateImages;
         return page;
       }},
      {3, L"Tfrm_SpecialUninstaller", [](TPageHost&) { return std::make_unique<Tfrm_SpecialUninstaller>(); }},
  };
  return table;
}

// The position is the group number: OpenTool indexes this table with 0 to 3, so its order has to
// match that of ToolGroups.
const std::vector<TToolEntry>& ToolTable() {
  static const std::vector<TToolEntry> table = {
      {L"Tfrm_SystemCleaner", [] { return new Tfrm_SystemCleaner(); }},
      {L"Tfrm_ForcibleRemover", [] { return new Tfrm_ForcibleRemover(); }},
      {L"Tfrm_ServiceManager", [] { return new Tfrm_ServiceManager(); }},
      {L"Tfrm_MalwareCleaner", [] { return new Tfrm_MalwareCleaner(); }},
  };
  return table;
}

}  // namespace mainwnd
