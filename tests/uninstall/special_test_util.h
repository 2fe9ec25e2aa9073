#pragma once
// Whole files as bytes, for the special-uninstall tests' "Set.ini" fixtures.
#include <fstream>
#include <iterator>
#include <string>

#include "tests/base/temp_folder.h"

inline std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream(FsPath(path), std::ios::binary) << bytes;
}
