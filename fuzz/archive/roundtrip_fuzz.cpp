// Files made of the input, written into an archive, tested and read back:
// the bytes must come back as they went in, at every level.
//
// The first byte chooses the level (bits 0-1), the files' extension (bit 2)
// and the form of the rest (bit 3). The plain form cuts the rest into files
// (each piece's length from the byte in front of it). The run-length form
// reads 3-byte records (value, count, shift): a run of (count + 1) << shift
// bytes of the value (shifts taken modulo 22), so that a few bytes of input
// make files of megabytes that compress well, and sums of runs reach any
// size around the library's blocks (32 KiB to 2 MiB); a shift of 255 ends
// a file. The files of one input hold at most a few megabytes together.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "archive/mem_fs.h"
#include "archive/unzip.h"
#include "archive/zip.h"

namespace {

constexpr size_t kMaxFiles = 6;
constexpr size_t kRunFileCap = 3u << 20;  // beyond the 2 MiB from which files are written in the background
constexpr size_t kRunTotalCap = 4u << 20;

void PlainFiles(const uint8_t* data, size_t size, std::map<std::wstring, std::string>& files, const wchar_t* ext) {
  size_t pos = 1, n = 0;
  while (pos < size && n < kMaxFiles) {
    size_t len = std::min<size_t>(size - pos, data[pos - 1] * 37u + 1);
    files[L"f" + std::to_wstring(n++) + ext] = std::string(reinterpret_cast<const char*>(data + pos), len);
    pos += len;
  }
}

void RunLengthFiles(const uint8_t* data, size_t size, std::map<std::wstring, std::string>& files, const wchar_t* ext) {
  std::string current;
  size_t n = 0, total = 0;
  auto close = [&] {
    files[L"f" + std::to_wstring(n++) + ext] = std::move(current);
    current.clear();
  };
  for (size_t pos = 1; pos + 3 <= size && n < kMaxFiles; pos += 3) {
    const uint8_t value = data[pos], count = data[pos + 1], shift = data[pos + 2];
    if (shift == 0xFF) {
      close();
      continue;
    }
    const size_t want = (static_cast<size_t>(count) + 1) << (shift % 22);
    const size_t run = std::min({want, kRunFileCap - current.size(), kRunTotalCap - total});
    current.append(run, static_cast<char>(value));
    total += run;
  }
  if (n < kMaxFiles && !current.empty()) close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const wchar_t* ext = data[0] & 4 ? L".zip" : L".bin";  // .zip files are stored, never deflated
  std::map<std::wstring, std::string> files;
  if (data[0] & 8)
    RunLengthFiles(data, size, files, ext);
  else
    PlainFiles(data, size, files, ext);
  if (files.empty()) return 0;
  arc::TMemFS fs;
  fs.AddFolder(L"out");
  for (const auto& [name, bytes] : files) fs.AddFile(L"src/" + name, bytes);
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"out/t.zip";
  zip.FileSpec = {L"src"};
  zip.DeflateType = static_cast<arc::TDeflateType>(data[0] % 4);
  if (zip.Compress() != static_cast<int>(files.size())) abort();
  arc::TUnZip test(&fs);
  test.ArchiveFile = L"out/t.zip";
  test.FileSpec = {L"*.*"};
  test.TestOnly = true;
  if (test.ExtractFiles() != static_cast<int>(files.size()) || !test.Errors().empty()) abort();
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = L"out/t.zip";
  unzip.SetExtractDir(L"back");
  unzip.FileSpec = {L"*.*"};
  if (unzip.ExtractFiles() != static_cast<int>(files.size())) abort();
  for (const auto& [name, bytes] : files)
    if (fs.FileBytes(L"back/" + name) != bytes) abort();
  return 0;
}
