#pragma once
// The name of a new .reg backup in a backup folder ("BackUpDir\Reg Scan"):
// the date and time it is named by + ".Reg", or with " _2", " _3"... before
// the extension when that name is taken; characters a file name cannot
// hold become "-". The restore centre's registry page groups these files by
// the part of the name before its first blank, the day. Portable.
#include <functional>
#include <string>

namespace shell {

std::wstring RegBackupFileName(const std::wstring& folder, const std::wstring& stamp,
                               const std::function<bool(const std::wstring&)>& exists);

}  // namespace shell
