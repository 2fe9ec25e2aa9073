/*
 * Lets tests decide which paths exist and build raw registry values by hand. A test first fills
 * the table with AddFile and AddFolder; attribute lookups and the search by extension then read it
 * under upper-cased paths, so ASCII case does not matter. ExecutablePart works on the text alone
 * and never consults the table. Some calls leave a record that a test can check afterwards. The
 * free functions produce value data as bytes and store it in a MemRegistry.
 */
#pragma once
// A file system made of a table of paths, for the installed-program list.
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "shell/programs/program_fs.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_text_importer.h"
#include "shell/registry/utf16_units.h"

class FakeProgramFs : public shell::TProgramFs {
 public:
  // Parent folders are not added along with a file, and adding a path again replaces its
  // attributes.
  void AddFile(const std::wstring& path) { attrs_[base::AsciiUpper(path)] = 0x20; }
  void AddFolder(const std::wstring& path) { attrs_[base::AsciiUpper(path)] = base::kAttrDirectory; }

  void InitSpecialFolders() override { ++inits; }
  uint32_t Attributes(const std::wstring& path) override {
    auto it = attrs_.find(base::AsciiUpper(path));
    return it == attrs_.end() ? base::kNoFileAttributes : it->second;
  }
  // Stands in for the command-line parser: a quoted path, else the text from
  // the drive letter up to the first ".exe" or ".dll" (or the first blank).
  std::wstring ExecutablePart(const std::wstring& text, bool allowSecondDrive, bool) override {
    exeCalls.push_back({text, allowSecondDrive});
    if (!text.empty() && text[0] == L'"') {
      const size_t end = text.find(L'"', 1);
      return end == std::wstring::npos ? std::wstring() : text.substr(1, end - 1);
    }
    const size_t colon = text.find(L":\\");
    // A drive letter must precede the colon; at position 0 the subtraction below would wrap.
    if (colon == std::wstring::npos || colon == 0) return std::wstring();
    const std::wstring rest = text.substr(colon - 1);
    const std::wstring upper = base::AsciiUpper(rest);
    size_t end = std::wstring::npos;
    for (const wchar_t* ext : {L".EXE", L".DLL"}) {
      // The earlier of the two extensions wins, and the end lies just past its four characters.
      const size_t p = upper.find(ext);
      if (p != std::wstring::npos && (end == std::wstring::npos || p + 4 < end)) end = p + 4;
    }
    // Without a blank the end stays npos, and substr then returns the whole rest.
    if (end == std::wstring::npos) end = rest.find(L' ');
    return rest.substr(0, end);
  }
  std::wstring FirstFileWithExtension(const std::wstring& folder, const std::wstring& extension) override {
    searched.push_back(folder);
    // The backslash keeps a search in C:\\App from matching C:\\AppData.
    const std::wstring prefix = base::AsciiUpper(folder) + L"\\";
    for (const auto& [path, attr] : attrs_) {
      if (attr & base::kAttrDirectory) continue;
      if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
          path.find(L'\\', prefix.size()) == std::wstring::npos && path.size() >= extension.size() &&
          path.compare(path.size() - extension.size(), extension.size(), base::AsciiUpper(extension)) == 0) {
        // This is the upper-cased table key, the first match in sorted order.
        return path;
      }
    }
    return std::wstring();
  }
  std::wstring WindowsFolder() override { return L"C:\\windows"; }
  std::wstring SystemFolder() override { return L"C:\\windows\\system32"; }

  struct ExeCall {
    std::wstring text;
    bool allowSecondDrive;
  };
  std::vector<ExeCall> exeCalls;
  std::vector<std::wstring> searched;
  int inits = 0;

 private:
  std::map<std::wstring, uint32_t> attrs_;
};

// The two zero bytes are the UTF-16 terminator of the string.
inline std::string SzBytes(std::wstring_view text) {
  return shell::Utf16UnitsToBytes(shell::ToUtf16Units(text)) + std::string(2, '\0');
}

// Lowest byte first: 0x12345678 becomes 78 56 34 12.
inline std::string DwordBytes(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Creates the key and sets raw values on it.
inline void SetRaw(shell::MemRegistry& reg, uint32_t root, const std::wstring& path, const std::wstring& name,
                   uint32_t type, const std::string& data) {
  shell::RegStoreKeyPtr key;
  reg.CreateKey(root, path, key);
  // The data must already be in stored form, as SzBytes and DwordBytes give it; the type is not
  // checked against it here.
  reg.SetValue(*key, name, type, data);
}
