#pragma once
// Calls into our force library Hexfell.dll, loaded for each call by its
// full path beside the program (AppFolder) and freed after it, never from
// the current folder or PATH.
#include <windows.h>
#include <string>

namespace shell {

enum class THexfellResult {
  Done,       // the process or file is gone
  Failed,     // the library tried and it is still there
  NoLibrary,  // Hexfell.dll or its export is missing: nothing was called
  NotAnsi,    // the path does not survive the ANSI code page: nothing was called
};

// FKillPro: ends the process (with the debug privilege).
THexfellResult HexfellKill(DWORD pid);
// FDelFile: clears the file's attributes and deletes it, else has it
// deleted at the next start of the system (still Failed: it is there now).
THexfellResult HexfellDelete(const std::wstring& path);

inline bool HexfellProcess(DWORD pid) { return HexfellKill(pid) == THexfellResult::Done; }
inline bool ForceDeleteFile(const std::wstring& path) { return HexfellDelete(path) == THexfellResult::Done; }

// Where the library is taken from.
std::wstring HexfellLibraryPath();
// The path in the ANSI code page when it comes back unchanged from it.
bool PathToAnsiExactly(const std::wstring& path, std::string& ansi);

}  // namespace shell
