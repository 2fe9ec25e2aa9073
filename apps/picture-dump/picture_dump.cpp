// picture-dump [--raw OUT [--force]] FILE: width, height, frame count and one
// SHA-256 a frame of the picture's RGBA pixels; --raw also writes the pixels.
#include <filesystem>
#include <string>
#include <vector>

#include "apps/picture-dump/picture_formats.h"
#include "base/console.h"
#include "base/exception.h"
#include "base/stream.h"
#include "base/text.h"
#include "shell/digest/sha256.h"

namespace {

const DriverInfo kDriver{
    "picture-dump",
    "usage: picture-dump [--raw OUT [--force]] FILE\n"
#ifdef _WIN32
    "  Decodes a PNG, GIF or JPEG picture (JPEG through GDI+) and prints\n"
#else
    "  Decodes a PNG or GIF picture (JPEG: the Windows build) and prints\n"
#endif
    "    width W\n"
    "    height H\n"
    "    frames N\n"
    "    frame I SHA256   (one line a frame, I from 0)\n"
    "  SHA256 is the digest of the frame's pixels as RGBA, 8 bits a channel,\n"
    "  top row first, no padding, no gamma correction, pixels with alpha 0\n"
    "  written as 00000000. A GIF's frame I is the screen after frames 0..I\n"
    "  with their disposal methods.\n"
    "  --raw OUT  also writes those pixels to OUT, every frame's in turn\n"
    "             (W*H*4 bytes a frame); an existing OUT is replaced only\n"
    "             with --force.\n"
    "  Exit: 0 done, 1 the picture cannot be loaded or OUT not written,\n"
    "  2 loaded with warnings, 3 OUT exists, 64 usage.\n"};

#define TW_LIST_PICTURE_FORMAT(name) &k##name##Format,
const PictureFormat* const kFormats[] = {TW_PICTURE_FORMATS(TW_LIST_PICTURE_FORMAT)};
#undef TW_LIST_PICTURE_FORMAT

std::filesystem::path HostPath(const std::wstring& path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  return std::filesystem::path(WideToUtf8(path));
#endif
}

int Run(const std::vector<std::wstring>& args) {
  std::wstring file, raw;
  bool force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--raw") {
      if (i + 1 == args.size()) return UsageError(kDriver, "--raw needs a file");
      raw = args[++i];
    } else if (a == L"--force") {
      force = true;
    } else if (a.size() > 1 && a[0] == L'-') {
      return UnknownCommand(kDriver, a);
    } else if (!file.empty()) {
      return UsageError(kDriver, "one file only");
    } else {
      file = a;
    }
  }
  if (file.empty()) return UsageError(kDriver, "no file given");
  if (force && raw.empty()) return UsageError(kDriver, "--force goes with --raw");
  const std::wstring what = L"cannot load " + file;
  std::error_code ec;
  if (std::filesystem::is_directory(HostPath(file), ec))
    return ReportError(kDriver, L"cannot read " + file, L"it is a folder");
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(file);
  } catch (const Exception&) {
    const bool exists = std::filesystem::exists(HostPath(file), ec);
    return ReportError(kDriver, L"cannot read " + file, exists ? L"the file cannot be read" : L"no such file");
  }
  // Refused before any decoding, so nothing is half done.
  if (!raw.empty() && !force && std::filesystem::exists(HostPath(raw), ec))
    return ReportError(kDriver, L"writing " + raw, L"the file exists (--force replaces it)", kExitRefused);
  const uint8_t* data = bytes.Memory();
  const size_t size = bytes.Bytes().size();
  const PictureFormat* format = nullptr;
  for (const PictureFormat* f : kFormats)
    if (f->matches(data, size)) format = f;
  if (!format) return ReportError(kDriver, what, L"not a picture format this reads");
  DumpedPicture picture;
  try {
    picture = format->decode(data, size);
  } catch (const Exception& e) {
    return ReportError(kDriver, what, e.Message());
  } catch (const std::bad_alloc&) {
    return ReportError(kDriver, what, L"out of memory");
  }
  if (!raw.empty()) {
    TMemoryStream pixels;
    for (const auto& frame : picture.frames) pixels.Bytes().insert(pixels.Bytes().end(), frame.begin(), frame.end());
    try {
      pixels.SaveToFileReplacing(raw);
    } catch (const Exception& e) {
      return ReportError(kDriver, L"writing " + raw, e.Message());
    }
  }
  std::string out = "width " + std::to_string(picture.width) + "\nheight " + std::to_string(picture.height) +
                    "\nframes " + std::to_string(picture.frames.size()) + "\n";
  for (size_t i = 0; i < picture.frames.size(); ++i)
    out += "frame " + std::to_string(i) + " " + BufferSHA256Hex(picture.frames[i].data(), picture.frames[i].size()) +
           "\n";
  ConsoleOut(out);
  for (const std::string& w : picture.warnings)
    ReportError(kDriver, "warning in " + WideToUtf8(file), w);
  return picture.warnings.empty() ? kExitDone : kExitPartial;
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Run)
