#pragma once
// What picture-dump prints of a picture, whatever its format: the screen
// size and each frame as RGBA (4 bytes a pixel, red first, rows top-down,
// see-through pixels written as 00000000).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PictureDump {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> frames;
  // What the load reported without failing.
  std::vector<std::wstring> warnings;
};

// A decoder answers whether the bytes are its format, and decodes them
// (throwing an exception with the reader's text when it cannot).
struct PictureFormat {
  const char* name;
  bool (*recognises)(const uint8_t* data, size_t size);
  PictureDump (*decode)(const std::vector<uint8_t>& bytes);
};

bool IsGif(const uint8_t* data, size_t size);
PictureDump DumpGif(const std::vector<uint8_t>& bytes);
