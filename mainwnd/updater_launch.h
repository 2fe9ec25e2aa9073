#pragma once
// Starting the live-update program from the program folder.
#include <string>

namespace mainwnd {

// Opens `folder` + `exeName` with `folder` as its working folder and the
// parameters " /ProgramName=" + key. The program is looked for in the
// program's own folder only: a bare name would be searched for in the
// current folder first, which after a start at logon is the system folder,
// and could start a planted file. False when the shell could not start it.
bool LaunchUpdater(const std::wstring& productKey, const std::wstring& exeName, const std::wstring& folder);

}  // namespace mainwnd
