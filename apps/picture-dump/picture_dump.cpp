// picture-dump [--raw OUT [--force]] FILE: width, height, frame count and one
// SHA-256 a frame of the picture's RGBA pixels; --raw also writes the pixels.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/picture-dump/picture_formats.h"
#include "base/console.h"
#include "base/exception.h"
#include "base/stream.h"
#include "base/text.h"
#include "shell/digest/sha256.h"
using namespace base;
using namespace shell;

using namespace apps;

namespace {

// Decodes one picture and prints its size and a digest for each frame, and on request writes the
// raw pixels to a file. Run reads the arguments, loads the whole file and picks a decoder from
// kFormats by its first bytes. The decoder hands each frame to the sink, which digests and writes
// it at once. The text is printed only after decoding, and the renaming of the raw file, have
// succeeded, so a failed run prints no partial result.
const DriverInfo kDriver{"picture-dump",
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

// Makes each name in TW_PICTURE_FORMATS the address of its descriptor, so Gif becomes &kGifFormat.
// A new format therefore needs its name in that list and a descriptor of that name with external
// linkage.
#define TW_LIST_PICTURE_FORMAT(name) &k##name##Format,
const PictureFormat* const kFormats[] = {TW_PICTURE_FORMATS(TW_LIST_PICTURE_FORMAT)};
#undef TW_LIST_PICTURE_FORMAT

std::filesystem::path HostPath(const std::wstring& path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  // Other systems take file names as bytes, so the wide text is turned into UTF-8 first.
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
      // A lone "-" does not get here: it is taken as a file name.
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
  // Passing an error code keeps these file queries from throwing. If the folder test itself fails
  // it gives false, and the load below reports the problem.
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
  // Points into bytes, which must stay unchanged until the decoder has returned.
  const uint8_t* data = bytes.Memory();
  const size_t size = bytes.Bytes().size();
  const PictureFormat* format = nullptr;
  // The loop does not stop at a match, so if two formats took the same data the later one in the
  // table would be used.
  for (const PictureFormat* f : kFormats)
    if (f->matches(data, size)) format = f;
  if (!format) return ReportError(kDriver, what, L"not a picture format this reads");
  // Each frame is digested (and written) as it comes, and a frame that
  // repeats the one before takes its digest: no frame is kept.
  DumpedPicture picture;
  std::vector<std::string> digests;
  // Stays null without --raw. The sink captures it by reference, so it sees the file that is
  // opened further down.
  TStream* rawOut = nullptr;
  bool writing = false;  // the failure was the raw file's, not the decoder's
  const FrameSink sink = [&](const std::vector<uint8_t>& rgba, bool same) {
    // If the second of three frames repeats the first, the digests are h0, h0, h2. The raw file
    // still gets all three frames in full.
    digests.push_back(same && !digests.empty() ? digests.back() : BufferSHA256Hex(rgba.data(), rgba.size()));
    if (rawOut) {
      // If the write throws, the flag stays true and the handler below names the raw file instead
      // of the picture.
      writing = true;
      rawOut->WriteBuffer(rgba.data(), static_cast<int64_t>(rgba.size()));
      writing = false;
    }
  };
  // The raw pixels go to a file beside OUT that takes its name only once
  // every frame is in it, so a failure leaves OUT as it was.
  const std::wstring partial = raw + L".partial";
  std::unique_ptr<TFileStream> rawFile;
  auto dropPartial = [&] {
    // Closed before it is removed, because Windows does not normally delete a file that is still
    // open.
    rawFile.reset();
    std::error_code ignored;
    if (!raw.empty()) std::filesystem::remove(HostPath(partial), ignored);
  };
  try {
    if (!raw.empty()) {
      writing = true;
      rawFile = std::make_unique<TFileStream>(partial, TFileStream::Mode::Create);
      rawOut = rawFile.get();
      writing = false;
    }
    picture = format->decode(data, size, sink);
    if (rawFile) {
      writing = true;
      // Flushed and closed before the rename, so that late write errors show up while OUT is still
      // untouched and no open handle blocks the new name.
      rawFile->Flush();
      rawFile.reset();
      std::filesystem::rename(HostPath(partial), HostPath(raw));
    }
  } catch (const Exception& e) {
    dropPartial();
    return ReportError(kDriver, writing ? L"writing " + raw : what, e.Message());
  } catch (const std::filesystem::filesystem_error& e) {
    dropPartial();
    return ReportError(kDriver, L"writing " + raw, Utf8ToWide(e.code().message()));
  } catch (const std::bad_alloc&) {
    dropPartial();
    return ReportError(kDriver, what, L"out of memory");
  }
  std::string out = "width " + std::to_string(picture.width) + "\nheight " + std::to_string(picture.height) +
                    "\nframes " + std::to_string(digests.size()) + "\n";
  for (size_t i = 0; i < digests.size(); ++i) out += "frame " + std::to_string(i) + " " + digests[i] + "\n";
  ConsoleOut(out);
  // The warnings are reported after the result, and the code ReportError returns is dropped: the
  // next line decides the exit code.
  for (const std::string& w : picture.warnings) ReportError(kDriver, "warning in " + WideToUtf8(file), w);
  return picture.warnings.empty() ? kExitDone : kExitPartial;
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Run)
