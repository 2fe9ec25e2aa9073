// picture-dump: prints a picture's size and a digest of each frame's RGBA,
// so that outside checks can compare our decoders with others (usage in
// kDriver).
#include "apps/picture-dump/picture_dump.h"

#include <openssl/sha.h>

#include <iterator>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/stream.h"
#include "base/text.h"

namespace {

const DriverInfo kDriver = {
    "picture-dump",
    "usage: picture-dump FILE\n"
    "  Loads a picture (GIF) and prints, one item a line:\n"
    "    width W          the logical screen's width\n"
    "    height H         and height\n"
    "    frames N         the number of frames that carry an image\n"
    "    frame I SHA256   the digest of frame I's RGBA (4 bytes a pixel, red\n"
    "                     first, rows top-down, see-through pixels 00000000):\n"
    "                     the screen after frames 0..I with their disposal\n"
    "  Exit: 0 loaded cleanly, 1 the picture cannot be read (nothing printed),\n"
    "  2 loaded with warnings (each on stderr), 64 usage.\n",
};

const PictureFormat kFormats[] = {
    {"GIF", &IsGif, &DumpGif},
};

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : digest) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

int Body(const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(kDriver, "a picture file is needed");
  if (args[0].size() > 1 && args[0][0] == L'-') return UnknownCommand(kDriver, args[0]);
  if (args.size() > 1) return UsageError(kDriver, "one picture file at a time");
  const std::wstring& path = args[0];
  std::vector<uint8_t> bytes;
  try {
    TMemoryStream file;
    file.LoadFromFile(path);
    bytes = std::move(file.Bytes());
  } catch (const Exception& e) {
    return ReportError(kDriver, L"reading " + path, e.Message());
  }
  const PictureFormat* format = nullptr;
  for (const PictureFormat& f : kFormats)
    if (f.recognises(bytes.data(), bytes.size())) format = &f;
  if (!format) return ReportError(kDriver, L"reading " + path, L"not a picture format this tool knows");
  PictureDump dump;
  try {
    dump = format->decode(bytes);
  } catch (const Exception& e) {
    return ReportError(kDriver, L"loading " + path, e.Message());
  }
  std::string out = "width " + std::to_string(dump.width) + "\nheight " + std::to_string(dump.height) +
                    "\nframes " + std::to_string(dump.frames.size()) + "\n";
  for (size_t i = 0; i < dump.frames.size(); ++i) out += "frame " + std::to_string(i) + " " + Sha256Hex(dump.frames[i]) + "\n";
  ConsoleOut(out);
  for (const std::wstring& w : dump.warnings) ReportError(kDriver, L"loading " + path, w, kExitPartial);
  return dump.warnings.empty() ? kExitDone : kExitPartial;
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Body)
