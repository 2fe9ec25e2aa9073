#pragma once
// An INI file on disk through the system's profile functions, as the
// program's stored files ("Set.ini", "UpdateInfo.ini", "MovedAppList"...)
// expect.
//
// - A file name without a drive or UNC root is taken relative to
//   AppFolder(): the profile functions would otherwise look in the Windows
//   folder.
// - Integers and Booleans are read as text and parsed here (StrToIntDef,
//   StrToBoolDef): the profile API's own integer reader gives 0 for "yes"
//   and 12 for "12abc" under Wine. Booleans are written "1" / "0".
// - Nothing read is cut at a fixed size: buffers grow until the text fits.
// - Encoding: the profile functions keep a file in the encoding it has
//   (UTF-16LE when it starts with the BOM FF FE, the ANSI code page
//   otherwise). When text that the ANSI code page cannot hold is written,
//   a missing file is created as UTF-16LE with BOM, and an existing ANSI
//   file (one without a byte-order mark) is first rewritten as UTF-16LE
//   with BOM (its text unchanged), so no character becomes '?'. A file with
//   another byte-order mark is left in its encoding.
// - Writes that fail throw EIniFileException naming the file.
#include <cstdint>
#include <string>
#include <vector>

#include "base/exception.h"

namespace base {
class TStringList;
}

class EIniFileException : public base::Exception {
 public:
  using Exception::Exception;
};

class TIniFile {
 public:
  explicit TIniFile(const std::wstring& fileName);

  const std::wstring& FileName() const { return fileName_; }

  std::wstring ReadString(const std::wstring& section, const std::wstring& ident, const std::wstring& def) const;
  void WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value);
  int32_t ReadInteger(const std::wstring& section, const std::wstring& ident, int32_t def) const;
  void WriteInteger(const std::wstring& section, const std::wstring& ident, int32_t value);
  bool ReadBool(const std::wstring& section, const std::wstring& ident, bool def) const;
  void WriteBool(const std::wstring& section, const std::wstring& ident, bool value);

  // Section names, in file order.
  std::vector<std::wstring> ReadSections() const;
  // Key names of a section, in file order.
  std::vector<std::wstring> ReadSection(const std::wstring& section) const;
  // "name=value" lines of a section, in file order.
  std::vector<std::wstring> ReadSectionValues(const std::wstring& section) const;

  // The same into a string list, which is cleared first.
  void ReadSections(base::TStringList& list) const;
  void ReadSection(const std::wstring& section, base::TStringList& list) const;
  void ReadSectionValues(const std::wstring& section, base::TStringList& list) const;

  void EraseSection(const std::wstring& section);
  void DeleteKey(const std::wstring& section, const std::wstring& ident);
  // Case-insensitive, as the profile functions match names.
  bool SectionExists(const std::wstring& section) const;
  bool ValueExists(const std::wstring& section, const std::wstring& ident) const;

  // Makes the system write its cached copy of the file to disk.
  void UpdateFile();

 private:
  void PrepareFor(const std::wstring& text);
  std::wstring fileName_;
};
