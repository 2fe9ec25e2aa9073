#pragma once
// ExtractExePath: finds the first file path inside a command line or an
// uninstall string; NamesMissingPath: whether a value's text names only
// files or folders that are not there. The file system is reached through
// the environment's attribute probe, so the parser runs and is tested
// natively. Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_attributes.h"

namespace shell {

struct TExePathEnv {
  // Names as they appear in command lines ("%ProgramFiles%") and their
  // folders without trailing backslash, for 64-bit callers ...
  std::vector<std::pair<std::wstring, std::wstring>> SpecialFolders;
  // ... and for callers reading the 32-bit view, where "%ProgramFiles%" is
  // the x86 program folder.
  std::vector<std::pair<std::wstring, std::wstring>> SpecialFolders32;
  // Every drive letter the system has, upper and lower case.
  std::wstring DriveLetters;
  // With wow64 a path below SystemFolder is also probed below SysWow64Folder.
  std::wstring SystemFolder;
  std::wstring SysWow64Folder;
  // File attributes of a path, kNoFileAttributes when it cannot be read.
  std::function<uint32_t(const std::wstring& path)> Attributes;
};

// Positions are 1-based; the caller takes the path as the text from `first`
// to `last`. The text is edited in place (a special-folder name replaced by
// its folder, "\..\" resolved by dropping the part before it). True means a path was located but
// neither it nor it with ".Exe" appended exists (an invalid entry); every
// other outcome gives False. Where no path is located (no drive path or "%",
// a drive letter the system lacks, a second drive path refused) first and
// last are 0.
bool ExtractExePathWith(const TExePathEnv& env, std::wstring& text, int& first, int& last, bool allowSecondDrive,
                        bool wow64 = false);

// The one test of a value for a missing file, wherever a cleaner asks it.
// A text is read as ExtractExePathWith reads it (quotes, arguments, a
// special folder's "%name%" at its start, also behind a quote). A text
// that is a list of paths ("C:\A;C:\B", often with a ";" at its end) is
// judged part by part, empty parts ignored: it is missing only when every
// part names something that is not there. Where a part names no path, the
// text is no such list (a command line whose arguments hold a ";") and is
// judged whole. False wherever no path is found.
bool NamesMissingPath(const TExePathEnv& env, std::wstring_view text, bool wow64 = false);

}  // namespace shell
