#pragma once
// For the tests that run their cases on every settings store the platform
// has (the INI text natively; under Windows the system's profile functions
// too), and look at the file the store wrote: whole files as bytes and as
// lines.
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "shell/settings/ini_store.h"
#include "tests/base/temp_folder.h"

inline std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream(FsPath(path), std::ios::binary) << bytes;
}

// The file as lines without their CR LF (the profile functions may end the
// file differently from the text store); blank lines left out on request,
// as the two stores put them in different places.
inline std::vector<std::string> FileLines(const std::wstring& path, bool skipBlank = false) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : ReadBytes(path)) {
    if (c == '\n') {
      if (!skipBlank || !line.empty()) lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<shell::TIniStore>(const std::wstring&)> open;
};

// The stores of this platform, for ::testing::ValuesIn (settings_store_kinds.cpp).
const std::vector<StoreKind>& SettingsStoreKinds();
