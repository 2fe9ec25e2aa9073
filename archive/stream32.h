#pragma once
// The archive library's own stream family over base/ streams: a stream that
// runs on its owner's job context (cancel and pump between blocks), counts
// down its owner's remaining bytes and reports progress between blocks; handle and file streams opened through
// TArchiveFS; a growable memory stream; and the transforming streams that
// deflate, inflate, store or only checksum an entry on its way through.
//
// Sizes, positions and counts are 64-bit throughout. Deflate data is always
// raw (window bits -15): no zlib header, no Adler-32 trailer. No stream owns
// the stream it wraps, and none keeps process-wide state: CRC registers
// travel in the stream objects and the work records.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/fs.h"
#include "archive/zip_cipher.h"
#include "archive/zip_common.h"
#include "base/job_context.h"
#include "base/stream.h"

namespace arc {

class TStream32;
using TNotifyEvent = std::function<void(TStream32& sender)>;

// Granule of memory-stream growth.
constexpr int64_t kMemoryDelta = 8192;
// Working buffer of the transforming streams (0x1FFFE, deliberately not 128 KiB).
constexpr int64_t kTransformBufferSize = 131070;
// Block of a general copy.
constexpr int64_t kCopyChunk = 131072;
// Block of a storing copy.
constexpr int64_t kStoreChunk = 102400;
// Scratch block for skipping forward in inflated data.
constexpr int64_t kSkipChunk = 4096;
// Mode of TFileStream32 that creates the file (create or truncate).
constexpr uint16_t kModeCreate = 0xFFFF;

// zlib level of each TDeflateType: stored, fastest, default (6), best.
int DeflateLevel(TDeflateType level);

class TStream32 : public base::TStream {
 public:
  // Fired during a copy; a copy takes it from here when it starts.
  TNotifyEvent ProgressHandler;
  // The owner's job (nullptr = none). A running copy pumps it once per
  // block and reads its cancel before each block and after the pump.
  base::TJobContext* Job = nullptr;
  // The owner's count of bytes still to process in this pass (nullptr = none).
  int64_t* BytesLeft = nullptr;
  // Fired by a file read that delivered bytes.
  TNotifyEvent OnReadProgress;

  // The progress event of the copy in progress (or the one a storing or
  // checksumming pass gave this stream as a source).
  TNotifyEvent ActiveProgress;

  // Copies `count` bytes of `source` from its position into this stream;
  // count 0 copies the whole source from its start. Returns the bytes
  // actually copied: less than asked only when the cancel flag stopped the
  // copy. A source that runs short raises EStreamError("Stream read error"),
  // a short write EStreamError("Stream write error").
  virtual int64_t CopyFrom(base::TStream& source, int64_t count);

  // Fires `stream`'s ActiveProgress with `stream` as the sender.
  static void FireProgress(TStream32& stream);

 protected:
  // The copy loop itself, with its block size, on `job` (nullptr = none).
  int64_t CopyChunks(base::TStream& source, int64_t count, int64_t chunk, base::TJobContext* job);

  void Decrease(int64_t bytes) {
    if (BytesLeft) *BytesLeft -= bytes;
  }
};

// A stream over an opened stream of the file system ("handle"); the handle
// is not owned. A null handle means closed or failed: reads and writes move
// nothing, seeks answer -1.
class THandleStream32 : public TStream32 {
 public:
  explicit THandleStream32(base::TStream* handle) : Handle(handle) {}

  base::TStream* Handle = nullptr;
  bool Valid() const { return Handle != nullptr; }

  // A failed read counts as 0 bytes. When bytes came and OnReadProgress is
  // assigned, BytesLeft drops by the bytes read and the event fires.
  int64_t Read(void* buffer, int64_t count) override;
  // A failed write gives 0.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, base::SeekOrigin origin) override;
  int64_t Size() override;
  // Moves to `size` and truncates there; raises EStreamError on failure.
  void SetSize(int64_t size) override;

 protected:
  // The read itself, without progress: 0 for a failed read.
  int64_t ReadHandle(void* buffer, int64_t count);
};

// A file opened through TArchiveFS. Opening never raises: the caller tests
// Valid() and reports its own error. Mode kModeCreate creates the file: the
// bytes go to a new file beside it that takes the name in Close(), so a
// failed or abandoned write never leaves half a file under that name. Any
// other mode opens the existing file for reading (the file system lets
// others read and write it meanwhile).
class TFileStream32 : public THandleStream32 {
 public:
  TFileStream32(TArchiveFS& fs, const std::wstring& fileName, uint16_t mode);
  ~TFileStream32() override;

  int64_t Write(const void* buffer, int64_t count) override;

  const std::wstring& FileName() const { return fileName_; }
  // True once any write came up short; WriteOutOfSpace tells whether the
  // first such write found the disk full.
  bool WriteFailed() const { return writeFailed_; }
  bool WriteOutOfSpace() const { return outOfSpace_; }
  // Finishes the file: a created file is flushed and put in place unless a
  // write failed, in which case it is removed. False when the file is not
  // where it was asked to be. Closing twice is harmless.
  bool Close();

 protected:
  // Adopts a stream the file system opened at `path`.
  TFileStream32(TArchiveFS& fs, std::unique_ptr<base::TStream> opened, const std::wstring& path);
  // Releases the handle after pushing written data to the disk; false when
  // the system reported a failure.
  bool ReleaseHandle(bool flush);

  TArchiveFS& fs_;
  std::unique_ptr<base::TStream> owned_;
  std::wstring fileName_;
  std::wstring pendingPath_;  // the new file while a created file is not in place
  bool writeFailed_ = false;
  bool outOfSpace_ = false;
  int unwinding_ = 0;  // uncaught exceptions when the stream was made
};

// A stream over a block of memory.
class TCustomMemoryStream32 : public TStream32 {
 public:
  // Copies min(count, Size - Position) bytes; 0 for a negative position or
  // count or when nothing is left.
  int64_t Read(void* buffer, int64_t count) override;
  // Any position, also before the start or beyond the end.
  int64_t Seek(int64_t offset, base::SeekOrigin origin) override;
  int64_t Size() override { return size_; }

  uint8_t* Memory() const { return memory_; }
  void SaveToStream(base::TStream& target) const;

 protected:
  void SetPointer(uint8_t* memory, int64_t size) {
    memory_ = memory;
    size_ = size;
  }
  uint8_t* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// A memory stream that owns its block and grows it in 8,192-byte granules.
class TMemoryStream32 : public TCustomMemoryStream32 {
 public:
  TMemoryStream32() = default;
  ~TMemoryStream32() override;

  // Grows to Position + Count, copies, advances. A negative position or
  // count, or an end at or before 0, writes nothing and returns 0.
  int64_t Write(const void* buffer, int64_t count) override;
  // Keeps the position unless it lies beyond the new size (it moves to the end).
  void SetSize(int64_t size) override;
  // Releases the block; size and position become 0.
  void Clear();
  void LoadFromStream(base::TStream& source);

  int64_t Capacity() const { return capacity_; }

 protected:
  void SetCapacity(int64_t capacity);
  // A capacity above 0 that differs from Size is raised to the next multiple
  // of 8,192; equal to Capacity: the block as it is; 0: the block is
  // released. Returns the block, which the caller takes over. Failure raises
  // EStreamError("Out of memory while expanding memory stream") and leaves
  // the block as it was.
  virtual uint8_t* Realloc(int64_t& newCapacity);

 private:
  int64_t capacity_ = 0;
};

// What a pass hands a transforming stream: the running CRC register, the
// cipher switch with the pass's own key state, the owner's remaining-byte
// counter and the owner's job (its cancel and pump).
//
// With Encrypt set the entry's CRC is already known (the encryption header
// carries it, so a pre-pass took it): the streams then leave Crc alone and
// run every byte of entry data through Keys instead. Keys belong to the
// pass and stand at the entry's first data byte; the stream moves them on
// as it goes, so the pass sees where the key stream stands afterwards.
struct TStreamWorkInfo {
  uint32_t Crc = 0xFFFFFFFFu;
  bool Encrypt = false;
  int64_t* BytesLeft = nullptr;
  base::TJobContext* Job = nullptr;
  TZipCipher* Keys = nullptr;
};

// Base of the transforming streams: a working buffer, the wrapped stream
// (not owned) with the position at which it continues, zlib's record and
// the work record.
class TCustomStream : public TStream32 {
 public:
  ~TCustomStream() override;

  uint8_t CrcWidth = 32;  // 16 or 32
  uint32_t Crc = 0xFFFFFFFFu;
  // Set by the decompressing stream when the deflate data ended.
  bool EndOfData = false;

  base::TStream& Stream() { return *stream_; }
  int64_t StreamPosition() const { return streamPosition_; }
  // Copies a pass's work record in. A record that asks for the cipher
  // without keys raises EArchive(kPropertyNotAssigned, "Keys"): there is no
  // key state to fall back on.
  virtual void SetWorkInfo(const TStreamWorkInfo& info);

  void SetSize(int64_t size) override;

 protected:
  explicit TCustomStream(base::TStream& stream);
  bool WorkCancelled() const { return Job && Job->Cancelled(); }
  // Enciphered entry data through Keys (the pass's); the CRC is then left
  // to a pre-pass.
  bool Encrypt = false;
  TZipCipher* Keys = nullptr;
  // Positions the wrapped stream where this stream continues.
  void Reposition();

  std::vector<uint8_t> buffer_;
  base::TStream* stream_;
  int64_t streamPosition_ = 0;
  struct ZState;
  std::unique_ptr<ZState> z_;
};

// Deflates what is written to it into the target stream.
class TCompressStream : public TCustomStream {
 public:
  TCompressStream(base::TStream& target, TDeflateType level, int windowBits = -15);
  // Finishes the deflate data unless Finish ran already or the stream is
  // destroyed by an exception; errors are swallowed there, so callers that
  // care call Finish.
  ~TCompressStream() override;

  // Consumes the whole buffer (unless cancelled) and returns Count.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Read(void*, int64_t) override { return -1; }
  // Answers only the position query (offset 0 from the current position)
  // with the bytes consumed so far; every other seek gives -1.
  int64_t Seek(int64_t offset, base::SeekOrigin origin) override;

  // Writes the end of the deflate data; the target then stands right behind
  // it. Raises when the target cannot take it. Runs once.
  virtual void Finish();
  int64_t TotalIn() const { return totalIn_; }
  int64_t TotalOut() const { return totalOut_; }

 protected:
  virtual void InitDeflate(TDeflateType level, int windowBits);
  virtual void CompressInput(const uint8_t* data, int64_t count);
  virtual void FinishDeflate();
  void WriteOut(int64_t bytes);

 private:
  int64_t totalIn_ = 0;
  int64_t totalOut_ = 0;
  bool finished_ = false;
  int unwinding_ = 0;
};

// Inflates the source stream on read, deciphering each refill first when the
// work record says Encrypt. Destroying it returns the input it read ahead but
// did not use to the source, so the source then stands right behind the
// deflate data, and so do the keys.
class TDecompressStream : public TCustomStream {
 public:
  explicit TDecompressStream(base::TStream& source, int windowBits = -15);
  ~TDecompressStream() override;

  // Fills the caller's buffer. Returns the bytes produced: fewer than Count
  // only when the deflate data ended (EndOfData is set then); a negative
  // zlib result when the data is corrupt or the source ran out before the
  // end of the deflate data.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return -1; }
  // Offset 0 from the start restarts at the beginning of the deflate data;
  // a forward offset from the current position, or one beyond the output so
  // far from the start, skips forward by inflating; other seeks do nothing.
  // Returns the total output so far.
  int64_t Seek(int64_t offset, base::SeekOrigin origin) override;

  int64_t TotalOut() const { return totalOut_; }
  // The source bytes consumed so far.
  int64_t TotalIn() const { return totalIn_; }

  void SetWorkInfo(const TStreamWorkInfo& info) override;

 protected:
  virtual void ResetInflate();
  virtual void EndInflate();
  virtual void InitInflate(int windowBits);

 private:
  void SkipForward(int64_t bytes);
  // The keys where the deflate data starts and where the last refill
  // started: the key stream only runs forward, so going back means
  // starting again from a saved state.
  TZipCipher startKeys_;
  TZipCipher refillKeys_;
  int64_t startPosition_ = 0;
  int64_t totalOut_ = 0;
  int64_t totalIn_ = 0;
  int error_ = 0;
};

// Copies an entry's bytes into the target while computing their CRC, or,
// with Encrypt, enciphering them (the CRC then is the pre-pass's, taken
// from the work record).
class TStoreStream : public TCustomStream {
 public:
  TStoreStream(base::TStream& target, const TStreamWorkInfo& info, int crcWidth = 32);

  TStream32* SourceRef = nullptr;
  // Set from the work record's Encrypt. The caller's buffer is left as it
  // was: the enciphered bytes are made in the working buffer.
  bool EncryptOutput = false;
  // The job the source is given during a copy: its cancel stops the copy.
  base::TJobContext* SourceJob = nullptr;
  TNotifyEvent SourceProgress;

  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Read(void*, int64_t) override { return -1; }
  int64_t Seek(int64_t offset, base::SeekOrigin origin) override;

  // Copies `count` bytes of `source` (0 = all, from its start) in 100 KB
  // blocks, pumping this stream's job once per block. Stops at a source that
  // runs dry or at SourceJob's cancel and returns the bytes stored, so a file
  // that shrank while it was stored shows as a short count.
  virtual int64_t StoreFrom(TStream32& source, int64_t count);
  // Stores the whole source, giving it SourceJob and SourceProgress.
  int64_t StoreFile(TStream32& source);
};

// Only computes the CRC of what passes through; all its work happens in the
// constructor, on `job` (nullptr: the work record's).
class TCalcStreamCRC : public TCustomStream {
 public:
  TCalcStreamCRC(base::TStream& source, const TNotifyEvent& progressHandler, base::TJobContext* job,
                 const TStreamWorkInfo& info, int crcWidth, int64_t count);

  uint32_t CrcValue = 0;  // the raw register
  int64_t Copied = 0;     // bytes that went through

  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Read(void*, int64_t) override { return -1; }
  int64_t Seek(int64_t, base::SeekOrigin) override { return -1; }

 private:
  TStream32* source32_ = nullptr;
};

// The raw CRC-32 register over `count` bytes of `source` (0 = all); the
// source is at 0 afterwards. The caller complements the result.
uint32_t StreamCRC32(base::TStream& source, const TStreamWorkInfo& info, base::TJobContext* job,
                     const TNotifyEvent& progressHandler, int64_t count);

// Deflates the whole source into the target and sets `crc` to the finished
// CRC-32 of the source. False when info.Job was cancelled. The target
// stands right behind the deflate data afterwards.
bool DeflateStream(base::TStream& source, base::TStream& target, const TStreamWorkInfo& info, int windowBits,
                   const TNotifyEvent& progressHandler, TDeflateType level, uint32_t& crc);

}  // namespace arc
