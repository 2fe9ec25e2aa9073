/*
 * Forwards each store operation to a TIniFile, copying the string views into std::wstring because
 * a view need not end in a null. Nothing is cached here, so each read asks TIniFile again.
 */
#include "shell/settings/win32/ini_file_store.h"

namespace shell {

std::wstring TIniFileStore::ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view def) const {
  return file_.ReadString(std::wstring(section), std::wstring(key), std::wstring(def));
}

void TIniFileStore::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  file_.WriteString(std::wstring(section), std::wstring(key), std::wstring(value));
}

std::vector<std::pair<std::wstring, std::wstring>> TIniFileStore::ReadSection(std::wstring_view section) const {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  // Copied once, as the loop below uses the section name for every key.
  const std::wstring name(section);
  // Key by key rather than the section's "key=value" lines, so a value
  // holding '=' comes back whole.
  for (const auto& key : file_.ReadSection(name)) out.emplace_back(key, file_.ReadString(name, key, L""));
  return out;
}

void TIniFileStore::EraseSection(std::wstring_view section) { file_.EraseSection(std::wstring(section)); }

void TIniFileStore::DeleteKey(std::wstring_view section, std::wstring_view key) {
  file_.DeleteKey(std::wstring(section), std::wstring(key));
}

std::vector<std::wstring> TIniFileStore::Sections() const { return file_.ReadSections(); }

// Unlike TIniTextStore, there is no text held here to encode or write, so UpdateFile is the whole
// of the save.
void TIniFileStore::Save() { file_.UpdateFile(); }

}  // namespace shell
