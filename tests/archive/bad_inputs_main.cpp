// Writes the table of damaged and hostile archives into a folder, with a
// manifest the driver's test reads: one line per archive, tab-separated:
// file, list exit, test exit, extract exit, a piece of the error text, a
// piece of the list's output.
#include <cstdio>
#include <string>

#include "tests/archive/bad_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: arc_bad_inputs FOLDER\n");
    return 64;
  }
  const std::string dir = argv[1];
  auto write = [&](const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  };
  std::string manifest;
  for (const auto& b : arctest::BadInputs()) {
    if (!write(b.file, b.bytes)) {
      std::fprintf(stderr, "arc_bad_inputs: cannot write %s\n", b.file.c_str());
      return 1;
    }
    manifest += b.file + "\t" + std::to_string(b.listExit) + "\t" + std::to_string(b.testExit) + "\t" +
                std::to_string(b.extractExit) + "\t" + b.message + "\t" + b.listOut + "\n";
  }
  return write("manifest.tsv", manifest) ? 0 : 1;
}
