#pragma once
// The program's stored settings ("Set.ini" and its like) as sections of
// key=value text, whoever keeps them: `TIniTextStore` holds a file's text in
// memory (portable, used natively and by tests), `TIniFileStore`
// (shell/settings/win32/) goes through the system's profile functions on
// Windows. Settings models and request states read and write through this
// interface only, so the same code runs on both.
//
// Integers are decimal text and Booleans "1"/"0"; a Boolean reads as true
// for any number other than 0. Names compare without regard to ASCII case.
// Writes throw Exception when the store cannot take them; Save throws when
// the file cannot be written.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ini_text.h"

namespace shell {

class TIniStore {
 public:
  virtual ~TIniStore() = default;

  virtual std::wstring ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view def) const = 0;
  virtual void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) = 0;
  // The key=value pairs of a section in file order (empty when it is missing).
  virtual std::vector<std::pair<std::wstring, std::wstring>> ReadSection(std::wstring_view section) const = 0;
  virtual void EraseSection(std::wstring_view section) = 0;
  // Removes every line of the key from the section.
  virtual void DeleteKey(std::wstring_view section, std::wstring_view key) = 0;
  // Section names in file order.
  virtual std::vector<std::wstring> Sections() const = 0;
  // Puts what was written on disk.
  virtual void Save() = 0;

  // A value that is missing or no whole number gives `def`.
  int32_t ReadInteger(std::wstring_view section, std::wstring_view key, int32_t def) const;
  void WriteInteger(std::wstring_view section, std::wstring_view key, int64_t value);
  bool ReadBool(std::wstring_view section, std::wstring_view key, bool def) const;
  void WriteBool(std::wstring_view section, std::wstring_view key, bool value);
};

// An INI file read into memory whole and written back whole: Save puts a
// complete new file in place of the old one, so a failed save leaves the old
// file as it was. The file keeps its encoding; an 8-bit file that is given
// text its code page cannot hold is saved as UTF-16LE with BOM, so nothing
// becomes '?'.
class TIniTextStore final : public TIniStore {
 public:
  // Reads the file; a missing file is an empty store (Save creates it).
  // Throws Exception when the file exists but cannot be read.
  explicit TIniTextStore(std::wstring path);

  std::wstring ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view def) const override;
  void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) override;
  std::vector<std::pair<std::wstring, std::wstring>> ReadSection(std::wstring_view section) const override;
  void EraseSection(std::wstring_view section) override;
  void DeleteKey(std::wstring_view section, std::wstring_view key) override;
  std::vector<std::wstring> Sections() const override;
  void Save() override;

  const std::wstring& Path() const { return path_; }
  const base::TIniText& Text() const { return text_; }

 private:
  std::wstring path_;
  base::TIniText text_;
};

}  // namespace shell
