// picture-dump FILE: width, height, frame count and one SHA-256 a frame of
// the picture's RGBA pixels.
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/picture-dump/picture_formats.h"
#include "base/console.h"
#include "base/exception.h"
#include "base/text.h"

namespace {

const DriverInfo kDriver{
    "picture-dump",
    "usage: picture-dump FILE\n"
    "  Decodes a PNG or GIF picture and prints\n"
    "    width W\n"
    "    height H\n"
    "    frames N\n"
    "    frame I SHA256   (one line a frame, I from 0)\n"
    "  SHA256 is the digest of the frame's pixels as RGBA, 8 bits a channel,\n"
    "  top row first, no padding, no gamma correction, pixels with alpha 0\n"
    "  written as 00000000.\n"
    "  Exit: 0 done, 1 the picture cannot be loaded, 2 loaded with warnings,\n"
    "  64 usage.\n"};

#define TW_LIST_PICTURE_FORMAT(name) &k##name##Format,
const PictureFormat* const kFormats[] = {TW_PICTURE_FORMATS(TW_LIST_PICTURE_FORMAT)};
#undef TW_LIST_PICTURE_FORMAT

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char buf[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

int Run(const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(kDriver, "no file given");
  if (args.size() > 1) return UsageError(kDriver, "one file only");
  if (args[0].size() > 1 && args[0][0] == L'-') return UnknownCommand(kDriver, args[0]);
  std::filesystem::path path(WideToUtf8(args[0]));
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  if (!in || std::filesystem::is_directory(path, ec))
    return ReportError(kDriver, "cannot read " + path.string(), "no such file");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PictureFormat* format = nullptr;
  for (const PictureFormat* f : kFormats)
    if (f->matches(bytes.data(), bytes.size())) format = f;
  if (!format) return ReportError(kDriver, "cannot load " + path.string(), "not a picture format this reads");
  DumpedPicture picture;
  try {
    picture = format->decode(bytes.data(), bytes.size());
  } catch (const Exception& e) {
    return ReportError(kDriver, L"cannot load " + Utf8ToWide(path.string()), e.Message());
  } catch (const std::bad_alloc&) {
    return ReportError(kDriver, "cannot load " + path.string(), "out of memory");
  }
  std::string out = "width " + std::to_string(picture.width) + "\nheight " + std::to_string(picture.height) +
                    "\nframes " + std::to_string(picture.frames.size()) + "\n";
  for (size_t i = 0; i < picture.frames.size(); ++i)
    out += "frame " + std::to_string(i) + " " + Sha256Hex(picture.frames[i]) + "\n";
  ConsoleOut(out);
  for (const std::string& w : picture.warnings) ReportError(kDriver, "warning in " + path.string(), w);
  return picture.warnings.empty() ? kExitDone : kExitPartial;
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Run)
