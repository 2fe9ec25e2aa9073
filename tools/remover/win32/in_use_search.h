#pragma once
// The force delete's holder search lent to the complete uninstall's in-use
// warning (shell::SetInUseHolderSearch), so that "Close Open files &&
// Continue" finds a file's holders as the force delete does: the handles
// other processes hold on it, and the programs that run it.
#include <string>
#include <vector>

#include "shell/system/in_use_holder_search.h"

namespace tools {

std::vector<shell::TInUseHolder> FindFileHolders(const std::vector<std::wstring>& paths);

// Sets FindFileHolders as the in-use warning's search.
void UseForceDeleteHolderSearch();

}  // namespace tools
