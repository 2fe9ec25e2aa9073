#pragma once
// The nginx that tests/update/nginx.sh starts on 127.0.0.1 for the update
// tests (the CTest fixture UpdateNginx). Its folder lies in test-tmp beside
// the build tree's bin folder; the script writes the port it took there, and
// what a test puts under www/ is served.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/gui_driver.h"

namespace testkit {

inline std::filesystem::path UpdateServerDir() {
  return std::filesystem::path(BinFolder()).parent_path().parent_path() / L"test-tmp" / L"update-nginx";
}

// 0 when the fixture did not start the server.
inline int UpdateServerPort() {
  std::ifstream in(UpdateServerDir() / L"port");
  int port = 0;
  in >> port;
  return port;
}

// Writes a file whole, making its folders first (served pages, program folders).
inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testkit
