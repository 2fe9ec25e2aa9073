// Files made of the input, written into an archive and read back: the
// bytes must come back as they went in, at every level.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <string>

#include "archive/mem_fs.h"
#include "archive/unzip.h"
#include "archive/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  arc::TMemFS fs;
  fs.AddFolder(L"out");
  std::map<std::wstring, std::string> files;
  size_t pos = 1, n = 0;
  while (pos < size && n < 6) {
    size_t len = std::min<size_t>(size - pos, data[pos - 1] * 37u + 1);
    std::wstring name = L"f" + std::to_wstring(n++) + (data[0] & 1 ? L".bin" : L".zip");
    files[name] = std::string(reinterpret_cast<const char*>(data + pos), len);
    fs.AddFile(L"src/" + name, files[name]);
    pos += len;
  }
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"out/t.zip";
  zip.FileSpec = {L"src"};
  zip.DeflateType = static_cast<arc::TDeflateType>(data[0] % 4);
  if (zip.Compress() != static_cast<int>(files.size())) abort();
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = L"out/t.zip";
  unzip.SetExtractDir(L"back");
  unzip.FileSpec = {L"*.*"};
  if (unzip.ExtractFiles() != static_cast<int>(files.size())) abort();
  for (const auto& [name, bytes] : files)
    if (fs.FileBytes(L"back/" + name) != bytes) abort();
  return 0;
}
