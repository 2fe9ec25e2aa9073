#pragma once
// The reference reader: libpng with expansion to 8-bit RGBA (palette and
// low-depth grey expanded, tRNS turned into alpha, 16-bit samples cut to
// their high byte), pixels with alpha 0 zeroed the way ours are.
#include <cstdint>
#include <string>
#include <vector>

struct OracleImage {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

OracleImage LibpngDecode(const std::vector<uint8_t>& file);

// A PNG written by libpng from samples packed as the file stores them
// (rows top-down, no filter bytes), with every filter allowed.
struct OracleSpec {
  int width = 1;
  int height = 1;
  int depth = 8;
  int type = 2;
  int interlace = 0;
  std::vector<uint8_t> palette;  // RGB triples
  std::vector<uint8_t> trns;     // raw tRNS chunk data
};
std::vector<uint8_t> LibpngEncode(const OracleSpec& spec, const std::vector<uint8_t>& packedRows);
