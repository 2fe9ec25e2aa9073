/*
 * Deletes from the last record to the first, so removals do not shift those still to check; a
 * record with a command can go only as an update, one without only as invalid.
 */
#include "uninstall/programs/program_filter.h"

#include "base/text.h"
using namespace base;
using namespace shell;

namespace uninstall {

void FilterProgramList(TUnInstList& list, bool hideUpdates, bool hideInvalid, TProgramFs& fs) {
  for (int i = list.Count() - 1; i >= 0; --i) {
    const tAG_UnInstData& record = list.Record(i);
    const std::wstring command = Trim(record.UninstallString);
    bool remove = false;
    if (!command.empty()) {
      remove = hideUpdates && record.IsSystemUpdate;
    } else if (hideInvalid) {
      remove = !fs.IsFile(record.UninstallString) && !fs.IsFolder(record.UninstallString);
    }
    if (remove) list.Delete(i);
  }
}

}  // namespace uninstall
