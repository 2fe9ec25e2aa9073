// Runs the `programs` subcommand on its own, for the Wine test of the list.
#include <string>
#include <vector>

#include "base/console.h"

int CmdPrograms(const std::vector<std::wstring>& args);

TW_DRIVER_MAIN(CmdPrograms)
