#pragma once
// The two filters of the installed-programs page. Portable.
#include "shell/programs/program_fs.h"
#include "shell/programs/uninst_data.h"

namespace uninstall {

// Removes, last line first, the Windows updates that have an uninstall
// command (hideUpdates) and the entries without one (hideInvalid: an empty
// or blank command names no existing file or folder). Removed records are
// freed.
void FilterProgramList(shell::TUnInstList& list, bool hideUpdates, bool hideInvalid, shell::TProgramFs& fs);

}  // namespace uninstall
