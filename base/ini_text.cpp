/*
 * Holds INI text as a flat list with one record per line, and answers reads and writes by
 * searching that list. SetText sorts the lines into headers, keys and others; Text gives back the
 * raw form of untouched lines and rebuilds changed ones. A section is no object of its own, only
 * the stretch from its header to the next one, which FindSection and SectionEnd mark out for
 * FindKey. The typed writers go through WriteString, where names and values are checked. Line
 * indexes hold only until the list changes.
 */
#include "base/ini_text.h"

#include <set>
#include <unordered_map>

#include "base/exception.h"
#include "base/number.h"
#include "base/string_list.h"

namespace base {

namespace {

bool HasLineBreak(std::wstring_view s) { return s.find_first_of(L"\r\n") != std::wstring_view::npos; }

}  // namespace

void TIniText::SetText(std::wstring_view text) {
  std::vector<Line> lines;
  // Counted first: moving every line as the list grows costs more than
  // reading the text twice.
  size_t breaks = 0;
  // A CRLF counts twice, so the reservation can be too large but not too small: "a\r\nb" reserves
  // 3 places for 2 lines.
  for (wchar_t c : text) breaks += c == L'\r' || c == L'\n';
  lines.reserve(breaks + 1);
  auto addLine = [&lines](std::wstring_view rawView) {
    Line line;
    line.raw = std::wstring(rawView);
    const std::wstring t = Trim(rawView);
    if (!t.empty() && t[0] == L'[') {
      line.kind = Kind::Section;
      const size_t close = t.find(L']');
      // substr takes a length, not an end: in "[ab] x" the bracket is at 3, and length 2 gives
      // "ab".
      line.name = Trim(std::wstring_view(t).substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    } else if (!t.empty() && t[0] != L';') {
      const size_t eq = t.find(L'=');
      // Without '=' the line stays Other. "=x" becomes a key with an empty name, which WriteString
      // would refuse to create.
      if (eq != std::wstring::npos) {
        line.kind = Kind::Key;
        line.name = Trim(std::wstring_view(t).substr(0, eq));
        line.value = Trim(std::wstring_view(t).substr(eq + 1));
      }
    }
    lines.push_back(std::move(line));
  };
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r' && text[i] != L'\n') continue;
    addLine(text.substr(start, i - start));
    // Steps over the LF of a CRLF pair, which would otherwise end a second, empty line.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    start = i + 1;
  }
  // Text that ends in a line break gets no extra empty line here, while an unfinished last line is
  // still kept.
  if (start < text.size()) addLine(text.substr(start));
  // The old lines are replaced only after the whole text is parsed, so an exception on the way
  // leaves them as they were.
  lines_ = std::move(lines);
}

std::wstring TIniText::Text() const {
  std::wstring out;
  for (const Line& line : lines_) {
    if (!line.changed) {
      out += line.raw;
    } else if (line.kind == Kind::Section) {
      out += L'[';
      out += line.name;
      out += L']';
    } else {
      out += line.name;
      out += L'=';
      out += line.value;
    }
    out += L"\r\n";
  }
  return out;
}

void TIniText::SetBytes(std::string_view bytes, unsigned codePage) {
  TTextEncoding found;
  std::wstring text = DecodeText(bytes, codePage, &found);
  SetText(text);
  // Only remembered for the caller: Bytes does not consult it, so saving in the same encoding
  // means passing LoadedEncoding() there.
  loadedEncoding_ = found;
}

std::string TIniText::Bytes(TTextEncoding encoding, unsigned codePage) const {
  return EncodeText(Text(), encoding, codePage);
}

int TIniText::FindSection(std::wstring_view section) const {
  // Stored names are already trimmed, so the name asked for must be trimmed too before the two are
  // compared.
  const std::wstring name = Trim(section);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Section && AsciiSameText(lines_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// For the last section this gives the size of the list, so the result serves as an exclusive bound
// and as an insert position.
size_t TIniText::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
  return i;
}

int TIniText::FindKey(int header, std::wstring_view key) const {
  // Accepts the -1 of a failed FindSection, which lets the readers chain both lookups and test one
  // result.
  if (header < 0) return -1;
  const std::wstring name = Trim(key);
  const size_t end = SectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
    if (lines_[i].kind == Kind::Key && AsciiSameText(lines_[i].name, name)) return static_cast<int>(i);
  return -1;
}

bool TIniText::SectionExists(std::wstring_view section) const { return FindSection(section) >= 0; }

bool TIniText::ValueExists(std::wstring_view section, std::wstring_view key) const {
  return FindKey(FindSection(section), key) >= 0;
}

std::wstring TIniText::ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view def) const {
  const int i = FindKey(FindSection(section), key);
  return i < 0 ? std::wstring(def) : lines_[static_cast<size_t>(i)].value;
}

int32_t TIniText::ReadInteger(std::wstring_view section, std::wstring_view key, int32_t def) const {
  const int i = FindKey(FindSection(section), key);
  return i < 0 ? def : StrToIntDef(lines_[static_cast<size_t>(i)].value, def);
}

int64_t TIniText::ReadInt64(std::wstring_view section, std::wstring_view key, int64_t def) const {
  const int i = FindKey(FindSection(section), key);
  return i < 0 ? def : StrToInt64Def(lines_[static_cast<size_t>(i)].value, def);
}

bool TIniText::ReadBool(std::wstring_view section, std::wstring_view key, bool def) const {
  const int i = FindKey(FindSection(section), key);
  return i < 0 ? def : StrToBoolDef(lines_[static_cast<size_t>(i)].value, def);
}

double TIniText::ReadFloat(std::wstring_view section, std::wstring_view key, double def) const {
  const int i = FindKey(FindSection(section), key);
  return i < 0 ? def : StrToFloatDef(lines_[static_cast<size_t>(i)].value, def);
}

void TIniText::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  const std::wstring sectionName = Trim(section);
  const std::wstring keyName = Trim(key);
  // The line break test looks at the untrimmed argument, because trimming would remove a break at
  // either end and hide it. All the checks come before the first change, so a refused write leaves
  // the text as it was.
  if (HasLineBreak(section) || sectionName.find(L']') != std::wstring::npos)
    throw Exception(L"Invalid INI section name \"" + sectionName + L"\"");
  if (HasLineBreak(key) || keyName.empty() || keyName.find(L'=') != std::wstring::npos || keyName[0] == L'[' ||
      keyName[0] == L';')
    throw Exception(L"Invalid INI key name \"" + keyName + L"\"");
  if (HasLineBreak(value)) throw Exception(L"INI value of \"" + keyName + L"\" holds a line break");

  Line keyLine;
  keyLine.kind = Kind::Key;
  keyLine.name = keyName;
  // Trimmed as SetText trims, so the value reads the same after a save and load, and the
  // comparison with the existing value below is like with like.
  keyLine.value = Trim(value);
  keyLine.changed = true;

  const int header = FindSection(sectionName);
  if (header < 0) {
    Line head;
    head.kind = Kind::Section;
    head.name = sectionName;
    head.changed = true;
    // A new section goes to the end of the text, where its header cannot take over lines that
    // belong to another section.
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(keyLine));
    return;
  }
  const int existing = FindKey(header, keyName);
  if (existing >= 0) {
    Line& line = lines_[static_cast<size_t>(existing)];
    if (line.value == keyLine.value) return;  // untouched lines keep their spelling
    // The key keeps the spelling it had in the text, but blanks around '=' are lost: writing 2 to
    // "size" turns "Size = 1" into "Size=2".
    keyLine.name = line.name;
    line = std::move(keyLine);
    return;
  }
  // After the section's last key, so blank lines and comments that separate
  // it from the next section stay where they are.
  size_t at = static_cast<size_t>(header) + 1;
  const size_t end = SectionEnd(static_cast<size_t>(header));
  // With the header at 0, keys at 1 and 2 and a blank line at 3, at ends as 3 and the new key goes
  // in before the blank line. A section without keys takes it right below the header.
  for (size_t i = at; i < end; ++i)
    if (lines_[i].kind == Kind::Key) at = i + 1;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(keyLine));
}

void TIniText::WriteInteger(std::wstring_view section, std::wstring_view key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniText::WriteBool(std::wstring_view section, std::wstring_view key, bool value) {
  WriteString(section, key, value ? L"1" : L"0");
}

void TIniText::WriteFloat(std::wstring_view section, std::wstring_view key, double value) {
  WriteString(section, key, FloatToStr(value));
}

void TIniText::DeleteKey(std::wstring_view section, std::wstring_view key) {
  const std::wstring sectionName = Trim(section);
  const std::wstring keyName = Trim(key);
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  bool inSection = false;
  for (Line& line : lines_) {
    // Decided anew at each header, so keys in later sections of the same name go too. Lines before
    // the first header are kept, as the flag starts out false.
    if (line.kind == Kind::Section) inSection = AsciiSameText(line.name, sectionName);
    if (inSection && line.kind == Kind::Key && AsciiSameText(line.name, keyName)) continue;
    kept.push_back(std::move(line));
  }
  lines_ = std::move(kept);
}

void TIniText::EraseSection(std::wstring_view section) {
  const std::wstring sectionName = Trim(section);
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  bool inSection = false;
  for (Line& line : lines_) {
    if (line.kind == Kind::Section) inSection = AsciiSameText(line.name, sectionName);
    // The header sets the flag before this test, so it is dropped with its section, as are the
    // comments and blank lines up to the next header.
    if (!inSection) kept.push_back(std::move(line));
  }
  lines_ = std::move(kept);
}

std::vector<std::wstring> TIniText::Sections() const {
  std::vector<std::wstring> names;
  std::set<std::wstring> seen;  // lower-cased, so many sections stay cheap
  // insert reports true only for a name not seen before, so the list keeps the spelling of the
  // first header.
  for (const Line& line : lines_)
    if (line.kind == Kind::Section && seen.insert(AsciiLower(line.name)).second) names.push_back(line.name);
  return names;
}

std::vector<std::wstring> TIniText::SectionKeys(std::wstring_view section) const {
  std::vector<std::wstring> keys;
  for (auto& pair : SectionValues(section)) keys.push_back(std::move(pair.first));
  return keys;
}

std::vector<std::pair<std::wstring, std::wstring>> TIniText::SectionValues(std::wstring_view section) const {
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  const int header = FindSection(section);
  if (header < 0) return pairs;
  const size_t end = SectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
    if (lines_[i].kind == Kind::Key) pairs.emplace_back(lines_[i].name, lines_[i].value);
  return pairs;
}

std::vector<TIniText::SectionEntry> TIniText::AllSections() const {
  std::vector<SectionEntry> sections;
  std::unordered_map<std::wstring, size_t> first;  // lower-cased name -> index in `sections`
  SectionEntry* current = nullptr;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      // A later section of a known name carries nothing: the first wins.
      auto [at, added] = first.try_emplace(AsciiLower(line.name), sections.size());
      current = nullptr;
      if (added) {
        sections.push_back({line.name, {}});
        // Points into the vector, which push_back may move; it stays valid because it is set again
        // after each push_back.
        current = &sections.back();
      }
    } else if (line.kind == Kind::Key && current) {
      current->values.emplace_back(line.name, line.value);
    }
  }
  return sections;
}

void TIniText::ReadSectionValues(std::wstring_view section, TStringList& list) const {
  // Cleared before the lookup, so a missing section leaves an empty list and not the old content.
  list.Clear();
  for (const auto& [key, value] : SectionValues(section)) list.Add(key + L"=" + value);
}

}  // namespace base
