#pragma once
// INI text held in memory: read, change and write it back with its comments,
// blank lines and order intact. Used for INI files of our own and for INI
// text from outside (a downloaded update description), so any input parses:
//
//  - Lines end at CRLF, LF or CR. Names and values are trimmed of blanks and
//    control characters, as the system's profile functions do.
//  - "[name]" (blanks before '[' allowed) starts a section; text after ']'
//    is ignored, and a header without ']' takes the rest of the line.
//  - "key=value" splits at the first '='. Lines starting with ';', blank
//    lines and lines without '=' are kept as they are and carry nothing.
//  - Lines before the first section are kept and carry nothing.
//  - Quotes around a value are part of it (they matter in command lines);
//    the system's reader would drop one enclosing pair.
//  - Section and key names compare without regard to ASCII case.
//  - Duplicates are kept in the text, and the first occurrence wins as with
//    the system's profile functions: reads and writes use the first section
//    of a name and its first key of a name. EraseSection removes every
//    section of the name and DeleteKey every line of the key in them, so an
//    erased entry cannot come back from a later duplicate.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace base {

class TStringList;

class TIniText {
 public:
  TIniText() = default;
  explicit TIniText(std::wstring_view text) { SetText(text); }

  void SetText(std::wstring_view text);
  // Every line followed by CRLF; unchanged lines exactly as they were read.
  std::wstring Text() const;
  // Bytes with a UTF-16LE or UTF-8 BOM are read as such, others in `codePage`.
  void SetBytes(std::string_view bytes, unsigned codePage = 0);
  std::string Bytes(TTextEncoding encoding, unsigned codePage = 0) const;
  TTextEncoding LoadedEncoding() const { return loadedEncoding_; }
  void Clear() { lines_.clear(); }

  bool SectionExists(std::wstring_view section) const;
  bool ValueExists(std::wstring_view section, std::wstring_view key) const;
  // A key that is present with an empty value reads as "", not as `def`.
  std::wstring ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view def) const;
  int32_t ReadInteger(std::wstring_view section, std::wstring_view key, int32_t def) const;
  int64_t ReadInt64(std::wstring_view section, std::wstring_view key, int64_t def) const;
  bool ReadBool(std::wstring_view section, std::wstring_view key, bool def) const;
  double ReadFloat(std::wstring_view section, std::wstring_view key, double def) const;

  // Throws Exception for a name or value that could not be read back as
  // written: a line break anywhere, '=' in a key, ']' in a section name,
  // a key starting with '[' or ';', an empty key.
  void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  void WriteInteger(std::wstring_view section, std::wstring_view key, int64_t value);
  void WriteBool(std::wstring_view section, std::wstring_view key, bool value);  // "1" / "0"
  void WriteFloat(std::wstring_view section, std::wstring_view key, double value);
  void DeleteKey(std::wstring_view section, std::wstring_view key);
  void EraseSection(std::wstring_view section);

  // Section names once each, in the order of their first appearance.
  std::vector<std::wstring> Sections() const;
  // Keys and pairs of the first section of that name, duplicates included.
  std::vector<std::wstring> SectionKeys(std::wstring_view section) const;
  std::vector<std::pair<std::wstring, std::wstring>> SectionValues(std::wstring_view section) const;
  struct SectionEntry {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> values;
  };
  // What Sections() and SectionValues() give for every section, in one pass:
  // for a text of many sections, where a lookup per section would cost the
  // square of their number.
  std::vector<SectionEntry> AllSections() const;
  // Replaces `list` with the "key=value" lines of the section.
  void ReadSectionValues(std::wstring_view section, TStringList& list) const;

 private:
  enum class Kind { Other, Section, Key };
  struct Line {
    Kind kind = Kind::Other;
    std::wstring raw;    // as read; empty for lines written since
    std::wstring name;   // section or key name
    std::wstring value;  // key lines
    bool changed = false;
  };
  // Index of the first header of `section`, or -1.
  int FindSection(std::wstring_view section) const;
  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const;
  int FindKey(int header, std::wstring_view key) const;

  std::vector<Line> lines_;
  TTextEncoding loadedEncoding_ = TTextEncoding::CodePage;
};

}  // namespace base
