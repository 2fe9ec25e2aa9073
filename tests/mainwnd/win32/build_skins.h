#pragma once
// The skins the build drew, put where a test's program folder has them.
#include <string>

namespace mwtest {

// Copies bin/User Interface/UIPath_<s> into `programFolder` as the program
// finds them; false when one is missing.
bool CopyBuildSkins(const std::wstring& programFolder);

}  // namespace mwtest
