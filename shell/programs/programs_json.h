#pragma once
// The installed-program list as one JSON document, UTF-8 with "\n" line
// ends: {"programs":[...]}, one object per line of the list, in list order.
// Used by the console driver and its tests. Portable.
#include <string>

#include "base/json_writer.h"
#include "shell/programs/uninst_data.h"

namespace shell {

std::string ProgramsToJson(const TUnInstList& list);
// One record as ProgramsToJson writes it, on one line without a line end:
// {"key":...,"DisplayName":...,...,"locations":[...]}.
std::string ProgramRecordToJson(const std::wstring& key, const tAG_UnInstData& record);

}  // namespace shell
