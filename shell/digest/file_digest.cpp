/*
 * Reads a file or other chunk source once, front to back, and feeds each chunk to a running CRC-32
 * or MD5. A file is opened first, and its status decides whether reading starts at all; one shared
 * loop then fills the caller's buffer and hands the bytes to a lambda that updates the digest.
 * Status, byte count and system error come back in one result, and a digest counts only when that
 * result is Done.
 */
#include "shell/digest/file_digest.h"

#include <algorithm>
#include <cerrno>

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
using namespace base;
#endif

namespace shell {

namespace {

using TChunkSink = std::function<void(const uint8_t* data, size_t size)>;

// The one loop every digest of a file or source runs.
TFileCrc ReadChunks(const TChunkSource& source, std::vector<uint8_t>& buffer, const TChunkSink& sink) {
  // A buffer that already has a size keeps it, so one allocation can serve many files.
  if (buffer.empty()) buffer.resize(kFileDigestBuffer);
  TFileCrc result;
  for (;;) {
    const int64_t got = source(buffer.data(), buffer.size());
    if (got < 0) {
      // Chunks read before the failure have already gone to the sink, so callers must drop what it
      // gathered.
      result.status = TFileReadStatus::ReadFailed;
      return result;
    }
    if (got == 0) break;
    // A source that reports more than the capacity is cut to it, so the sink never gets a range
    // past the buffer.
    const size_t n = std::min(static_cast<size_t>(got), buffer.size());
    sink(buffer.data(), n);
    result.size += n;
  }
  result.status = TFileReadStatus::Done;
  return result;
}

// A file opened for reading to its end, with the system's error code of the
// step that failed.
class TReadOnlyFile {
 public:
  explicit TReadOnlyFile(const std::wstring& path) {
    // The status is still CannotOpen here, and the error code stays 0 because no system call was
    // made.
    if (path.empty()) return;
#ifdef _WIN32
    // "\\?\" lifts the length limit; relative text is handed over as it is.
    const std::wstring api = ApiPathOf(path);
    // No backup-semantics flag is passed, so opening a folder fails here and ends as CannotOpen.
    handle_ = ::CreateFileW(api.empty() ? path.c_str() : api.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      error_ = ::GetLastError();
      return;
    }
    status_ = ::GetFileType(handle_) == FILE_TYPE_DISK ? TFileReadStatus::Done : TFileReadStatus::NotAFile;
#else
    fd_ = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = static_cast<uint32_t>(errno);
      return;
    }
    struct stat st {};
    // Opening a folder read-only succeeds here, so its type has to be asked for; asking the
    // descriptor and not the path judges the very file that was opened.
    if (::fstat(fd_, &st) != 0) {
      error_ = static_cast<uint32_t>(errno);
      status_ = TFileReadStatus::ReadFailed;
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      status_ = TFileReadStatus::NotAFile;
      return;
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    status_ = TFileReadStatus::Done;
#endif
  }
  ~TReadOnlyFile() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  // Done once the file is open and is a disk file.
  TFileReadStatus Status() const { return status_; }
  uint32_t Error() const { return error_; }

  int64_t Read(uint8_t* buffer, size_t capacity) {
    // The cap of 1 GiB keeps the size within a DWORD; a short read does no harm because ReadChunks
    // goes on until it gets 0.
    const size_t want = std::min<size_t>(capacity, size_t(1) << 30);
#ifdef _WIN32
    DWORD got = 0;
    if (!::ReadFile(handle_, buffer, static_cast<DWORD>(want), &got, nullptr)) {
      error_ = ::GetLastError();
      return -1;
    }
    return got;
#else
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, want);
      if (got >= 0) return got;
      // A signal that arrives before any data is no failure, so the read is repeated.
      if (errno == EINTR) continue;
      error_ = static_cast<uint32_t>(errno);
      return -1;
    }
#endif
  }

 private:
  TFileReadStatus status_ = TFileReadStatus::CannotOpen;
  uint32_t error_ = 0;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

TFileCrc ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& buffer, const TChunkSink& sink) {
  TReadOnlyFile file(path);
  TFileCrc result;
  if (file.Status() != TFileReadStatus::Done) {
    result.status = file.Status();
    result.systemError = file.Error();
    return result;
  }
  result = ReadChunks([&](uint8_t* p, size_t n) { return file.Read(p, n); }, buffer, sink);
  // ReadChunks returns a fresh result without an error code, so the file's own is added after the
  // loop.
  result.systemError = file.Error();
  return result;
}

}  // namespace

TFileCrc SourceCRC32(const TChunkSource& source, std::vector<uint8_t>& buffer) {
  uint32_t crc = 0;
  TFileCrc result = ReadChunks(source, buffer, [&](const uint8_t* p, size_t n) { crc = UpdateCRC32(crc, p, n); });
  if (result.ok()) result.crc = crc;
  return result;
}

TFileCrc FileCRC32Of(const std::wstring& path, std::vector<uint8_t>& buffer) {
  uint32_t crc = 0;
  TFileCrc result = ReadWholeFile(path, buffer, [&](const uint8_t* p, size_t n) { crc = UpdateCRC32(crc, p, n); });
  if (result.ok()) result.crc = crc;
  return result;
}

uint32_t FileCRC32(const std::wstring& path) {
  std::vector<uint8_t> buffer;
  return FileCRC32Of(path, buffer).crc;
}

std::string FileMD5Hex(const std::wstring& path) {
  TMD5Context ctx;
  MD5Init(ctx);
  std::vector<uint8_t> buffer;
  const TFileCrc read = ReadWholeFile(path, buffer, [&](const uint8_t* p, size_t n) { MD5Update(ctx, p, n); });
  uint8_t digest[16];
  // This runs after a failed read too, because it wipes the context; the test below then drops the
  // digest.
  MD5Final(ctx, digest);
  // An empty file gives "" as a missing one does; a caller that wants the
  // digest of zero bytes takes it itself.
  return read.ok() && read.size > 0 ? MD5DigestHex(digest) : std::string();
}

}  // namespace shell
