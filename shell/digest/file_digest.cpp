#include "shell/digest/file_digest.h"

#include <vector>

#include "shell/digest/crc32.h"
#include "shell/digest/md5.h"
#include "shell/helpers/path_canon.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#endif

namespace {

constexpr size_t kChunk = 1 << 20;

// Calls `sink` for each chunk of the file; false when the file cannot be
// opened, is no regular file, is empty or a read fails.
template <typename Sink>
bool ReadWholeFile(const std::wstring& path, Sink&& sink) {
  if (path.empty()) return false;
  std::vector<uint8_t> buffer(kChunk);
  uint64_t total = 0;
#ifdef _WIN32
  std::wstring api = ToApiPath(path);
  HANDLE h = CreateFileW(api.empty() ? path.c_str() : api.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileType(h) == FILE_TYPE_DISK;
  while (ok) {
    DWORD got = 0;
    if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    sink(buffer.data(), static_cast<size_t>(got));
    total += got;
  }
  CloseHandle(h);
#else
  int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  while (ok) {
    ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    sink(buffer.data(), static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
  }
  close(fd);
#endif
  return ok && total > 0;
}

}  // namespace

std::string FileMD5Hex(const std::wstring& path) {
  TMD5Context ctx;
  MD5Init(ctx);
  bool ok = ReadWholeFile(path, [&](const uint8_t* p, size_t n) { MD5Update(ctx, p, n); });
  uint8_t digest[16];
  MD5Final(ctx, digest);
  return ok ? MD5DigestHex(digest) : std::string();
}

bool FileCRC32Checked(const std::wstring& path, uint32_t& crc) {
  crc = 0;
  bool ok = ReadWholeFile(path, [&](const uint8_t* p, size_t n) { crc = UpdateCRC32(crc, p, n); });
  if (!ok) crc = 0;
  return ok;
}

uint32_t FileCRC32(const std::wstring& path) {
  uint32_t crc = 0;
  FileCRC32Checked(path, crc);
  return crc;
}
