/*
 * Writes and reads back the note of a move in progress. Bytes turns a TMoveNote into INI text, and
 * ParseMoveNote takes such text apart again, checking each path against the others before it hands
 * anything out. Both directions rely on MoveNoteBesideBase for the form of the name beside the
 * source folder.
 */
#include "tools/remover/move_note.h"

#include "base/ini_text.h"
#include "base/path_text.h"
#include "base/text.h"
#include "shell/helpers/path_canon.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_plan.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

const wchar_t* const kMoveNoteFile = L"MoveInProgress";
const wchar_t* const kMoveNoteSection = L"MoveInProgress";

namespace {

// A full canonical path below a drive's root.
bool IsCanonicalDrivePath(const std::wstring& path) {
  // More than three characters rules out a bare root such as "C:\". A path that CanonicalPath
  // would alter in any way is refused, not corrected.
  return path.size() > 3 && path[1] == L':' && path[2] == L'\\' && CanonicalPath(path) == path;
}

bool IsDigits(std::wstring_view text) {
  // Empty text is refused, so a base name followed by a lone space does not pass as a free name.
  if (text.empty() || text.size() > 9) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// `name` is `base`, or `base` + " " + a number (the free-name suffix).
bool IsFreeNameOf(std::wstring_view name, std::wstring_view base) {
  if (name.size() < base.size() || !AsciiSameText(name.substr(0, base.size()), base)) return false;
  const std::wstring_view rest = name.substr(base.size());
  return rest.empty() || (rest[0] == L' ' && IsDigits(rest.substr(1)));
}

}  // namespace

bool IsInMovedProgramsFolder(const std::wstring& canonical) {
  const std::wstring parent = ScanFileDir(canonical);
  // The size test keeps out a program folder lying directly in a drive's root: "D:\App" has the
  // parent "D:\".
  return parent.size() > 3 && SameScanText(ScanFileName(parent), kMovedProgramsFolder);
}

std::string TMoveNote::Bytes() const {
  TIniText ini;
  ini.WriteString(kMoveNoteSection, L"Direction", MoveBack ? L"back" : L"move");
  ini.WriteString(kMoveNoteSection, L"Program Name", Name);
  ini.WriteString(kMoveNoteSection, L"SourcePath", SourcePath);
  ini.WriteString(kMoveNoteSection, L"Beside", Beside);
  ini.WriteString(kMoveNoteSection, L"MoveToPath", MoveToPath);
  ini.WriteBool(kMoveNoteSection, L"MadeContainer", MadeContainer);
  return ini.Bytes(TTextEncoding::Utf16LE);
}

std::wstring MoveNoteBesideBase(const std::wstring& sourceName, bool moveBack) {
  return sourceName + (moveBack ? L" (moving back)" : L" (moving)");
}

std::wstring ParseMoveNote(std::string_view bytes, TMoveNote& note) {
  TIniText ini;
  ini.SetBytes(bytes);
  if (!ini.SectionExists(kMoveNoteSection)) return L"it has no section [MoveInProgress]";
  auto read = [&](const wchar_t* key) { return ini.ReadString(kMoveNoteSection, key, L""); };
  TMoveNote n;
  const std::wstring direction = read(L"Direction");
  if (direction == L"back")
    n.MoveBack = true;
  else if (direction != L"move")
    return L"its Direction is neither \"move\" nor \"back\"";
  n.Name = read(L"Program Name");
  // The same test guards AddMoved, so a name accepted here can also be a key in the list.
  if (const std::wstring why = MovedNameRefusal(n.Name); !why.empty()) return why;
  n.SourcePath = read(L"SourcePath");
  n.Beside = read(L"Beside");
  n.MoveToPath = read(L"MoveToPath");
  n.MadeContainer = ini.ReadBool(kMoveNoteSection, L"MadeContainer", false);
  if (!IsCanonicalDrivePath(n.SourcePath)) return L"its SourcePath is no full canonical path";
  if (!IsCanonicalDrivePath(n.Beside)) return L"its Beside is no full canonical path";
  if (!IsCanonicalDrivePath(n.MoveToPath)) return L"its MoveToPath is no full canonical path";
  // For SourcePath "C:\Apps\Foo" and Direction "move", "C:\Apps\Foo (moving)" and "C:\Apps\Foo
  // (moving) 2" pass; "C:\Apps\Foo (moving back)" and any other parent folder do not.
  if (!SameScanText(ScanFileDir(n.Beside), ScanFileDir(n.SourcePath)) ||
      !IsFreeNameOf(ScanFileName(n.Beside), MoveNoteBesideBase(ScanFileName(n.SourcePath), n.MoveBack)))
    return L"its Beside is not the mover's name beside SourcePath";
  if (!IsInMovedProgramsFolder(n.MoveToPath))
    return L"its MoveToPath is not inside a folder \"" + std::wstring(kMovedProgramsFolder) + L"\"";
  // Assigned only after every check, so a refused note leaves the caller's `note` as it was.
  note = std::move(n);
  return {};
}

}  // namespace tools
