#pragma once
// "MoveInProgress", the program mover's note of the move it is making: INI
// text without extension beside MovedAppList, written in one step before
// the first change and removed after the last. A move cut short (the
// process ended, the machine went down) leaves it behind, and the mover's
// next start finishes the roll-back from it (RecoverInterruptedMove).
//
//   [MoveInProgress]
//   Direction      "move" or "back"
//   Program Name   the program's name in MovedAppList
//   SourcePath     its old folder (the junction once moved)
//   Beside         the folder beside SourcePath the operation uses: the
//                  original under a free name while it moves, or the copy
//                  being made while it moves back
//   MoveToPath     its folder on the data drive
//   MadeContainer  1 when the move made "TUninstaller Programs" itself
//
// The note is read as untrusted text: ParseMoveNote accepts only a note the
// mover could have written (full canonical paths, Beside a free name beside
// SourcePath in the operation's form, MoveToPath directly inside a folder
// "TUninstaller Programs"), so no note makes the recovery touch another
// folder. Portable.
#include <string>
#include <string_view>

namespace tools {

extern const wchar_t* const kMoveNoteFile;     // "MoveInProgress"
extern const wchar_t* const kMoveNoteSection;  // "MoveInProgress"

struct TMoveNote {
  bool MoveBack = false;
  std::wstring Name;
  std::wstring SourcePath;
  std::wstring Beside;
  std::wstring MoveToPath;
  bool MadeContainer = false;

  // UTF-16LE with BOM: paths may hold any character.
  std::string Bytes() const;
};

// The name Beside takes for an operation, before a free-name suffix.
std::wstring MoveNoteBesideBase(const std::wstring& sourceName, bool moveBack);

// True when a canonical path lies directly inside a folder named
// "TUninstaller Programs", where every move puts a program.
bool IsInMovedProgramsFolder(const std::wstring& canonical);

// Empty when `bytes` hold a note the mover could have written (set in
// `note`); else what is wrong with it.
std::wstring ParseMoveNote(std::string_view bytes, TMoveNote& note);

}  // namespace tools
