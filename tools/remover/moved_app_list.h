#pragma once
// "MovedAppList", the program mover's record of the programs it moved: INI
// text without extension in the program's folder.
//
//   [AppMovedList]          NAME=1 for every moved program
//   [NAME]                  Program Name, Program Size (bytes, 64-bit; older
//                           files hold smaller numbers), SourcePath (the old
//                           folder, now a junction), MoveToPath (where the
//                           program lives), ImagePath, MoveDateTime (days
//                           since 1899-12-30, the time of day as fraction)
//
// A program counts as moved when its name is a key of "AppMovedList"
// (ignoring case), that key reads as true and its own section exists. Any
// text loads: missing keys, sizes that are no numbers and paths that lead
// nowhere come back as they are, and each moved entry says what it lacks.
// Portable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/ini_text.h"

namespace tools {

extern const wchar_t* const kMovedAppListFile;     // "MovedAppList"
extern const wchar_t* const kMovedAppListSection;  // "AppMovedList"

struct TMovedAppEntry {
  std::wstring Name;
  int64_t Size = -1;  // -1: missing or no number
  std::wstring SourcePath;
  std::wstring MoveToPath;
  std::wstring ImagePath;
  base::TDateTime MoveDateTime = 0;
};

class TMovedAppList {
 public:
  TMovedAppList() = default;
  // Bytes as read from the file (UTF-16LE with BOM, UTF-8 with BOM, or the
  // ANSI code page).
  explicit TMovedAppList(std::string_view bytes) { ini_.SetBytes(bytes); }

  // The bytes to write back: the encoding the file had, or UTF-16LE with
  // BOM once a name needs characters the ANSI code page lacks.
  std::string Bytes() const;

  // Keys of "AppMovedList", as written.
  std::vector<std::wstring> MovedKeys() const;
  // Listed in "AppMovedList" at all, whatever its value.
  bool IsListed(std::wstring_view name) const;
  bool IsMoved(std::wstring_view name) const;
  // The entry of a moved program; false when it is not moved.
  bool Read(std::wstring_view name, TMovedAppEntry& entry) const;
  // Empty when a moved entry has what a move back needs; else what it
  // lacks.
  static std::wstring EntryProblem(const TMovedAppEntry& entry);

  // Records a move. Throws Exception for a name the file cannot hold
  // (MovedNameRefusal says which).
  void AddMoved(const TMovedAppEntry& entry);
  // Removes the key and erases the program's section.
  void RemoveMoved(std::wstring_view name);

 private:
  base::TIniText ini_;
};

// Empty when a program name can be a key and a section name of the list and
// come back the same: not empty, no "]", "=", line break, no blanks around
// it, not starting with "[" or ";".
std::wstring MovedNameRefusal(std::wstring_view name);

}  // namespace tools
