#pragma once
// The installed-program list as one JSON document, UTF-8 with "\n" line
// ends: {"programs":[...]}, one object per line of the list, in list order.
// Used by the console driver and its tests. Portable.
#include <string>

#include "uninstall/programs/uninst_data.h"

std::string ProgramsToJson(const TUnInstList& list);
