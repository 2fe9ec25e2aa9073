#pragma once
// Digests of whole files, read in chunks through ordinary reads: a mapped
// view faults when another process truncates the file under it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell {

// Size a reading buffer gets when its owner hands it over empty. Large
// enough that a read call costs little per byte, small enough to come from
// the ordinary heap: under Wine a fresh 1 MB block per file cost several
// times the reading itself when many small files are read.
constexpr size_t kFileDigestBuffer = size_t(1) << 16;

// How reading a file to its end went.
enum class TFileReadStatus {
  Done,        // every byte was read (an empty file included)
  CannotOpen,  // missing, no access, a folder on Windows, an empty path
  NotAFile,    // opened, but no disk file (a folder natively, a pipe, a device)
  ReadFailed,  // a read failed part way
};

// The CRC-32 of a file's bytes as read now. `crc` and `size` mean something
// only when `status` is Done; a failure never reads as a CRC of 0.
struct TFileCrc {
  TFileReadStatus status = TFileReadStatus::CannotOpen;
  uint32_t crc = 0;
  uint64_t size = 0;         // bytes read
  uint32_t systemError = 0;  // the system's code for a failure (GetLastError, errno); 0 when none was given
  bool ok() const { return status == TFileReadStatus::Done; }
};

// Puts up to `capacity` bytes into `buffer`; returns how many, 0 at the end,
// a negative number when the read failed.
using TChunkSource = std::function<int64_t(uint8_t* buffer, size_t capacity)>;

// CRC-32 of everything `source` gives, read through `buffer` (the caller's,
// kept for the next call; sized kFileDigestBuffer when empty). A failure
// gives ReadFailed, also after data was read.
TFileCrc SourceCRC32(const TChunkSource& source, std::vector<uint8_t>& buffer);

// CRC-32 of the file at `path` (opened for reading with every sharing mode,
// so files in use can be read), through the caller's reusable `buffer`. An
// empty file is Done with CRC 0; callers that must not accept one test size.
TFileCrc FileCRC32Of(const std::wstring& path, std::vector<uint8_t>& buffer);

// 32 lower-case hex digits; "" for a missing, empty or unreadable file or a
// folder (also when a read fails part way).
std::string FileMD5Hex(const std::wstring& path);
// CRC-32 of the file's bytes; 0 where it cannot be read to its end.
uint32_t FileCRC32(const std::wstring& path);

}  // namespace shell
