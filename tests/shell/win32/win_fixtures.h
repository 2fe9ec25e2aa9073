#pragma once
// Fixture helpers of the Windows tests: directory links made the way the
// system at hand allows, and child processes run to completion.
#include <windows.h>
#include <string>

// Creates a directory link `link` -> `target`: a symbolic link where the
// system makes real ones, else (Wine) a Unix symbolic link made by /bin/ln.
// True when `link` then shows as a reparse-point folder.
bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target);
// Runs a command line, waits up to `timeoutMs`; the exit code, or -1.
int RunWait(const std::wstring& commandLine, DWORD timeoutMs = 60000);
// A file's bytes decoded from UTF-16LE (a leading BOM dropped).
std::wstring ReadUtf16File(const std::wstring& path);
