// Any bytes as the pieces of a split set: listed and extracted into memory
// by its last piece. Nothing may crash, hang or land outside the target.
//
// Input: one byte with the number of pieces (2 to 9), a 32-bit little-
// endian length for each piece but the last, then the pieces' bytes; the
// last piece takes what is left.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/detect.h"
#include "archive/mem_fs.h"
#include "archive/unzip.h"
#include "archive/zip_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int count = 2 + data[0] % 8;
  size_t at = 1;
  std::vector<size_t> lengths;
  for (int i = 0; i + 1 < count; ++i) {
    if (at + 4 > size) return 0;
    lengths.push_back(static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8) |
                      (static_cast<size_t>(data[at + 2]) << 16) | (static_cast<size_t>(data[at + 3]) << 24));
    at += 4;
  }
  arc::TMemFS fs;
  fs.AddFolder(L"in");
  fs.AddFolder(L"out");
  for (int i = 0; i + 1 < count; ++i) {
    const size_t n = std::min(lengths[static_cast<size_t>(i)], size - at);
    fs.AddFile(arc::SplitVolumeName(i + 1, L"in/set.zip"), std::string(reinterpret_cast<const char*>(data + at), n));
    at += n;
  }
  fs.AddFile(L"in/set.zip", std::string(reinterpret_cast<const char*>(data + at), size - at));
  arc::TZipView view(&fs);
  view.ArchiveFile = L"in/set.zip";
  view.FileSpec = {L"*.*"};
  view.ShowEmptyDirs = true;
  view.CheckLocalHeaders = true;
  view.OnRead = [](const arc::TZipEntry&, int) {};
  view.ReadDirectory();
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = L"in/set.zip";
  unzip.SetExtractDir(L"out");
  unzip.FileSpec = {L"*.*"};
  unzip.CreateStoredDirs = true;
  const int extracted = unzip.ExtractFiles();
  int files = 0;
  for (const auto& f : fs.FilesIn(L"")) {
    if (f.compare(0, 3, L"in/") == 0) continue;
    if (f.compare(0, 4, L"out/") != 0) abort();  // escaped the target folder
    ++files;
  }
  if (files > extracted) abort();
  return 0;
}
