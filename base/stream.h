#pragma once
// Byte streams: the abstract TStream, a memory stream and a file stream.
// ReadBuffer/WriteBuffer throw EStreamError when fewer bytes than asked could
// be moved; Read/Write return what was moved. Positions and sizes are 64-bit.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"

namespace base {

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

enum class SeekOrigin { Begin, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Moves up to `count` bytes; returns how many were moved (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position. Seeking past the end is allowed (a later
  // write extends the stream); before the start throws.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Begin); }

  void ReadBuffer(void* buffer, int64_t count);         // throws on short read
  void WriteBuffer(const void* buffer, int64_t count);  // throws on short write
  // Copies `count` bytes from `source`'s position (0 = all of `source`, from
  // its start). Returns the number copied; throws when source runs short.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  const uint8_t* Memory() const { return data_.data(); }
  std::vector<uint8_t>& Bytes() { return data_; }
  const std::vector<uint8_t>& Bytes() const { return data_; }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& target) const;
  void LoadFromFile(const std::wstring& path);
  void SaveToFile(const std::wstring& path) const;
  // Writes a temporary file beside `path` and puts it in place only once it
  // is complete, so a full disk or a crash leaves the old file as it was.
  // On Windows the replacement keeps the old file's attributes and security.
  void SaveToFileReplacing(const std::wstring& path) const;

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A file on disk: POSIX natively, the wide Win32 API on Windows (names are
// always wide text). Opening failures throw EStreamError naming the path.
class TFileStream : public TStream {
 public:
  enum class Mode {
    OpenRead,       // existing file, read only, others may read and write
    OpenReadWrite,  // existing file
    Create,         // create or truncate, read and write
  };
  TFileStream(const std::wstring& path, Mode mode);
  ~TFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

  // Pushes written data to the disk; throws when the system reports a failure.
  void Flush();

  const std::wstring& FileName() const { return path_; }

 private:
  std::wstring path_;
  intptr_t handle_ = -1;  // fd natively, HANDLE on Windows
};

}  // namespace base
