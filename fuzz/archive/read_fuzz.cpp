// Any bytes as an archive: list, validate, test and extract into memory.
// Nothing may crash, and nothing may land outside the target folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/mem_fs.h"
#include "archive/unzip.h"
#include "archive/zip_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  arc::TMemFS fs;
  fs.AddFile(L"in/a.zip", std::string(reinterpret_cast<const char*>(data), size));
  fs.AddFolder(L"out");
  arc::TZipView view(&fs);
  view.ArchiveFile = L"in/a.zip";
  view.FileSpec = {L"*.*"};
  view.ShowEmptyDirs = true;
  view.CheckLocalHeaders = true;
  uint64_t total = 0;
  view.OnRead = [&](const arc::TZipEntry& e, int) { total += e.uncompressedSize; };
  view.ReadDirectory();
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = L"in/a.zip";
  unzip.SetExtractDir(L"out");
  unzip.FileSpec = {L"*.*"};
  unzip.CreateStoredDirs = true;
  int extracted = unzip.ExtractFiles();
  int files = 0;
  for (const auto& f : fs.FilesIn(L"")) {
    if (f == L"in/a.zip") continue;
    if (f.compare(0, 4, L"out/") != 0) abort();  // escaped the target folder
    ++files;
  }
  // Entries of the same name overwrite each other, so there can be fewer
  // files than entries restored, never more.
  if (files > extracted) abort();
  return 0;
}
