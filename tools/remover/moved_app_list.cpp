/*
 * Keeps the list of moved programs as INI text held in ini_. One program takes two places there, a
 * key in the list section and a section of its own, and AddMoved and RemoveMoved change both
 * together. Read goes through IsMoved, so it yields nothing unless the two agree.
 */
#include "tools/remover/moved_app_list.h"

#include "base/exception.h"
#include "base/number.h"
#include "base/text.h"
using namespace base;

namespace tools {

const wchar_t* const kMovedAppListFile = L"MovedAppList";
const wchar_t* const kMovedAppListSection = L"AppMovedList";

namespace {

// A line break inside a value would end its INI line and turn the rest into a line of its own, so
// each becomes a space.
std::wstring OneLine(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    if (c == L'\r' || c == L'\n') c = L' ';
  return out;
}

}  // namespace

std::wstring MovedNameRefusal(std::wstring_view name) {
  if (name.empty()) return L"the program has no name";
  if (Trim(name) != name) return L"the program's name begins or ends with a blank";
  for (wchar_t c : name)
    if (c < 0x20) return L"the program's name holds a control character";
  if (name.find(L']') != std::wstring_view::npos) return L"the program's name holds \"]\"";
  if (name.find(L'=') != std::wstring_view::npos) return L"the program's name holds \"=\"";
  if (name.front() == L'[' || name.front() == L';') return L"the program's name begins with \"[\" or \";\"";
  // Such a name would make the program's own section and the list one and the same, and AddMoved
  // would erase the whole list with it.
  if (AsciiSameText(name, kMovedAppListSection)) return L"the program's name is that of the list itself";
  return {};
}

std::string TMovedAppList::Bytes() const {
  TTextEncoding encoding = ini_.LoadedEncoding();
  const std::wstring text = ini_.Text();
  // Only the code page can lack a character; a file loaded in a Unicode encoding keeps it.
  if (encoding == TTextEncoding::CodePage && !FitsCodePage(text)) encoding = TTextEncoding::Utf16LE;
  return ini_.Bytes(encoding);
}

std::vector<std::wstring> TMovedAppList::MovedKeys() const { return ini_.SectionKeys(kMovedAppListSection); }

bool TMovedAppList::IsListed(std::wstring_view name) const {
  return !name.empty() && ini_.ValueExists(kMovedAppListSection, name);
}

bool TMovedAppList::IsMoved(std::wstring_view name) const {
  // A key with value 0, or one whose section is gone, is listed but not moved.
  return IsListed(name) && ini_.ReadBool(kMovedAppListSection, name, false) && ini_.SectionExists(name) &&
         !AsciiSameText(name, kMovedAppListSection);
}

bool TMovedAppList::Read(std::wstring_view name, TMovedAppEntry& entry) const {
  if (!IsMoved(name)) return false;
  entry = TMovedAppEntry{};
  entry.Name = std::wstring(name);
  int64_t size = -1;
  // Parsed into a local first: text that is no number, or a negative one, leaves entry.Size at its
  // default of -1.
  if (TryStrToInt64(ini_.ReadString(name, L"Program Size", L""), size) && size >= 0) entry.Size = size;
  entry.SourcePath = ini_.ReadString(name, L"SourcePath", L"");
  entry.MoveToPath = ini_.ReadString(name, L"MoveToPath", L"");
  entry.ImagePath = ini_.ReadString(name, L"ImagePath", L"");
  entry.MoveDateTime = ini_.ReadFloat(name, L"MoveDateTime", 0);
  return true;
}

std::wstring TMovedAppList::EntryProblem(const TMovedAppEntry& entry) {
  if (entry.SourcePath.empty()) return L"its entry in MovedAppList has no SourcePath";
  if (entry.MoveToPath.empty()) return L"its entry in MovedAppList has no MoveToPath";
  return {};
}

void TMovedAppList::AddMoved(const TMovedAppEntry& entry) {
  const std::wstring refusal = MovedNameRefusal(entry.Name);
  if (!refusal.empty()) throw Exception(refusal);
  // Erased first so that no value of an earlier move under this name survives. The name is checked
  // before that, so a refusal throws with the list unchanged.
  ini_.EraseSection(entry.Name);
  ini_.WriteString(kMovedAppListSection, entry.Name, L"1");
  ini_.WriteString(entry.Name, L"Program Name", entry.Name);
  ini_.WriteInteger(entry.Name, L"Program Size", entry.Size);
  ini_.WriteString(entry.Name, L"SourcePath", OneLine(entry.SourcePath));
  ini_.WriteString(entry.Name, L"MoveToPath", OneLine(entry.MoveToPath));
  ini_.WriteString(entry.Name, L"ImagePath", OneLine(entry.ImagePath));
  ini_.WriteFloat(entry.Name, L"MoveDateTime", entry.MoveDateTime);
}

void TMovedAppList::RemoveMoved(std::wstring_view name) {
  ini_.DeleteKey(kMovedAppListSection, name);
  // For the list's own name only the key goes; erasing that section would drop all the other
  // programs.
  if (!AsciiSameText(name, kMovedAppListSection)) ini_.EraseSection(name);
}

}  // namespace tools
