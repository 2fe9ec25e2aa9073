/*
 * Provides the streams an archive's bytes pass through: files, memory blocks, and transforms that
 * deflate, inflate, store or checksum on the way to or from another stream. CopyChunks is the
 * common pump; it reads blocks from a source, writes them to the stream it is called on, and stops
 * when the job is cancelled. A transform gets its CRC register, keys, byte counter and job from
 * SetWorkInfo, which belongs before the first byte, and tracks its own place in the underlying
 * stream. The keys are the caller's object and advance with the data, so the order of the passes
 * matters.
 */
#include "archive/stream32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <zlib.h>

#include "archive/crc.h"
#include "archive/messages.h"
using namespace base;

namespace arc {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// zlib counts in 32-bit units; larger buffers go in pieces of this size.
constexpr int64_t kZlibPiece = int64_t{1} << 30;

const wchar_t kOutOfMemory[] = L"Out of memory while expanding memory stream";

// Works on the raw register; starting value and closing inversion are left to the callers. Any
// width other than 16 is taken as 32, which is why the constructors check theirs with
// CheckedCrcWidth first.
uint32_t UpdateCrc(int width, uint32_t reg, const void* data, int64_t count) {
  if (count <= 0) return reg;
  if (width == 16) return Crc16Update(static_cast<uint16_t>(reg), data, static_cast<size_t>(count));
  return Crc32Update(reg, data, static_cast<size_t>(count));
}

int CheckedCrcWidth(int width) {
  if (width != 16 && width != 32) throw EStreamError(L"CRC width must be 16 or 32");
  return width;
}

}  // namespace

// The enum's ordinal picks the zlib level: 0 stores, 1 is fastest, 2 is zlib's default and 3 gives
// level 9. A value outside 0 to 3 falls back to the default.
int DeflateLevel(TDeflateType level) {
  static constexpr int kLevels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
  const int i = static_cast<int>(level);
  if (i < 0 || i > 3) return Z_DEFAULT_COMPRESSION;
  return kLevels[i];
}

// ---- TStream32 ----

int64_t TStream32::CopyFrom(TStream& source, int64_t count) { return CopyChunks(source, count, kCopyChunk, Job); }

// A count of 0 means the whole source from its start, not nothing; a negative count throws. With a
// chunk of 64, 150 bytes go as 64, 64 and 22. The result is less than the count when the job was
// cancelled.
int64_t TStream32::CopyChunks(TStream& source, int64_t count, int64_t chunk, TJobContext* job) {
  if (count < 0) throw EStreamError(L"Stream read error");
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
    if (count <= 0) return 0;
  }
  const int64_t block = std::min(count, chunk);
  std::vector<uint8_t> buffer(static_cast<size_t>(block));
  auto cancelled = [job] { return job && job->Cancelled(); };
  // FireProgress looks at ActiveProgress, so a handler put in ProgressHandler stays silent until a
  // copy arms it here.
  ActiveProgress = ProgressHandler;
  int64_t done = 0;
  while (done < count && !cancelled()) {
    const int64_t n = std::min(block, count - done);
    if (job) job->Pump();
    // Asked again because a cancel may come in while Pump runs; no further block is then read.
    if (cancelled()) break;
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

void TStream32::FireProgress(TStream32& stream) {
  if (stream.ActiveProgress) stream.ActiveProgress(stream);
}

// ---- THandleStream32 ----

int64_t THandleStream32::ReadHandle(void* buffer, int64_t count) {
  if (!Handle || count <= 0) return 0;
  try {
    const int64_t n = Handle->Read(buffer, count);
    return n > 0 ? n : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int64_t THandleStream32::Read(void* buffer, int64_t count) {
  const int64_t n = ReadHandle(buffer, count);
  if (n <= 0) return 0;
  // The remaining-byte counter moves here only when someone listens for read progress.
  if (OnReadProgress) {
    Decrease(n);
    OnReadProgress(*this);
  }
  return n;
}

// Failure shows as a short count instead of an exception; TFileStream32::Write relies on that to
// notice it.
int64_t THandleStream32::Write(const void* buffer, int64_t count) {
  if (!Handle || count <= 0) return 0;
  try {
    const int64_t n = Handle->Write(buffer, count);
    return n > 0 ? n : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int64_t THandleStream32::Seek(int64_t offset, SeekOrigin origin) {
  if (!Handle) return -1;
  return Handle->Seek(offset, origin);
}

int64_t THandleStream32::Size() {
  if (!Handle) return -1;
  return Handle->Size();
}

void THandleStream32::SetSize(int64_t size) {
  if (!Handle || size < 0) throw EStreamError(L"Stream size error");
  Handle->SetSize(size);
  // Leaves the position at the new end, whether the file grew or shrank.
  Handle->Seek(size, SeekOrigin::Begin);
}

// ---- TFileStream32 ----

TFileStream32::TFileStream32(TArchiveFS& fs, const std::wstring& fileName, uint16_t mode)
    : THandleStream32(nullptr), fs_(fs), fileName_(fileName), unwinding_(std::uncaught_exceptions()) {
  std::wstring created;
  try {
    // A new file is written under a temporary name in the target's folder, and Close gives it the
    // real one. A non-empty pendingPath_ marks that this step is still owed.
    if (mode == kModeCreate) {
      owned_ = fs.CreateTemp(fs.FolderOf(fileName), created);
      if (owned_) pendingPath_ = created;
    } else {
      owned_ = fs.OpenRead(fileName);
    }
  } catch (const std::exception&) {
    // Failure to open is not thrown: Handle stays null and the caller has to test it.
    owned_.reset();
    if (!created.empty()) fs.DeleteFile(created);
    pendingPath_.clear();
  }
  Handle = owned_.get();
}

TFileStream32::TFileStream32(TArchiveFS& fs, std::unique_ptr<TStream> opened, const std::wstring& path)
    : THandleStream32(opened.get()),
      fs_(fs),
      owned_(std::move(opened)),
      fileName_(path),
      unwinding_(std::uncaught_exceptions()) {}

TFileStream32::~TFileStream32() {
  if (pendingPath_.empty()) return;
  // Compares with the number of exceptions in flight at construction. A stream made during
  // clean-up starts at 1 and still closes normally at 1; only a further exception, making 2, means
  // its own write was abandoned.
  if (std::uncaught_exceptions() > unwinding_) {
    // The write was abandoned: the half-made file must not take the name.
    ReleaseHandle(false);
    fs_.DeleteFile(pendingPath_);
    return;
  }
  try {
    // The result is lost here, so a caller who must know whether the file took its name calls
    // Close itself.
    Close();
  } catch (...) {
  }
}

int64_t TFileStream32::Write(const void* buffer, int64_t count) {
  const int64_t n = THandleStream32::Write(buffer, count);
  // Only the first short write asks about disk space, so later failures cannot change the reason.
  // writeFailed_ also keeps Close from renaming the incomplete file.
  if (count > 0 && n < count && !writeFailed_) {
    writeFailed_ = true;
    outOfSpace_ = fs_.LastWriteOutOfSpace();
  }
  return n;
}

// A failed flush is reported through the result, and the file is closed all the same.
bool TFileStream32::ReleaseHandle(bool flush) {
  bool ok = true;
  if (flush) {
    if (auto* file = dynamic_cast<TFileStream*>(owned_.get())) {
      try {
        file->Flush();
      } catch (const std::exception&) {
        ok = false;
      }
    }
  }
  owned_.reset();
  Handle = nullptr;
  return ok;
}

// A stream without a pending file returns whether it was open, so a second Close returns false.
// For a new file, true means it now has its real name.
bool TFileStream32::Close() {
  const bool wasOpen = owned_ != nullptr;
  if (pendingPath_.empty()) {
    ReleaseHandle(false);
    return wasOpen;
  }
  const std::wstring created = pendingPath_;
  // Cleared before the work starts, so neither a second Close nor the destructor tries the rename
  // again.
  pendingPath_.clear();
  // The order matters: flush and close first, then rename. After a failed write the chain stops at
  // once with the file still open, which is why the failure branch releases it before deleting.
  const bool ok = !writeFailed_ && ReleaseHandle(true) && fs_.ReplaceFile(created, fileName_);
  if (!ok) {
    ReleaseHandle(false);
    fs_.DeleteFile(created);
  }
  return ok;
}

// ---- TCustomMemoryStream32 ----

int64_t TCustomMemoryStream32::Read(void* buffer, int64_t count) {
  if (position_ < 0 || count < 0) return 0;
  int64_t n = size_ - position_;
  if (n <= 0) return 0;
  n = std::min(n, count);
  if (n > 0) std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TCustomMemoryStream32::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : size_;
  // The overflow test runs before the addition. The new position may lie outside the data: past
  // the end Write fills the gap, while below zero both Read and Write return 0.
  if ((offset > 0 && base > kInt64Max - offset) || (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset))
    throw EStreamError(L"Stream seek error");
  position_ = base + offset;
  return position_;
}

void TCustomMemoryStream32::SaveToStream(TStream& target) const {
  if (size_ > 0) target.WriteBuffer(memory_, size_);
}

// ---- TMemoryStream32 ----

TMemoryStream32::~TMemoryStream32() { std::free(memory_); }

// The argument goes both ways: it comes back rounded up to a multiple of kMemoryDelta, which the
// mask requires to be a power of two. A capacity equal to the current size is kept exact.
uint8_t* TMemoryStream32::Realloc(int64_t& newCapacity) {
  if (newCapacity < 0) throw EStreamError(kOutOfMemory);
  if (newCapacity > 0 && newCapacity != size_) {
    if (newCapacity > kInt64Max - (kMemoryDelta - 1)) throw EStreamError(kOutOfMemory);
    newCapacity = (newCapacity + (kMemoryDelta - 1)) & ~(kMemoryDelta - 1);
  }
  if (newCapacity == capacity_) return memory_;
  if (newCapacity == 0) {
    std::free(memory_);
    return nullptr;
  }
  if (static_cast<uint64_t>(newCapacity) > std::numeric_limits<size_t>::max() / 2) throw EStreamError(kOutOfMemory);
  void* block = std::realloc(memory_, static_cast<size_t>(newCapacity));
  // When realloc fails the old block is still valid, and SetCapacity has not yet touched its
  // fields, so the stream stays as it was.
  if (!block) throw EStreamError(kOutOfMemory);
  return static_cast<uint8_t*>(block);
}

void TMemoryStream32::SetCapacity(int64_t capacity) {
  uint8_t* block = Realloc(capacity);
  memory_ = block;
  capacity_ = capacity;
}

void TMemoryStream32::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(L"Stream size error");
  const int64_t oldPosition = position_;
  const int64_t oldSize = size_;
  // Capacity comes first because it can throw; size and position change only after it succeeded. A
  // position beyond the new size is pulled back to the end.
  SetCapacity(size);
  // Growth shows zeros, never what the heap held before.
  if (size > oldSize) std::memset(memory_ + oldSize, 0, static_cast<size_t>(size - oldSize));
  size_ = size;
  if (oldPosition > size) position_ = size;
}

// Writing 5 bytes at position 15 of a 10-byte stream zeroes bytes 10 to 14 and makes the size 20.
// The sum of position and count is checked for overflow before anything is changed.
int64_t TMemoryStream32::Write(const void* buffer, int64_t count) {
  if (position_ < 0 || count < 0) return 0;
  if (count > kInt64Max - position_) throw EStreamError(L"Stream write error");
  const int64_t end = position_ + count;
  if (end <= 0) return 0;
  if (end > size_) {
    if (end > capacity_) SetCapacity(end);
    // A write beyond the end leaves zeros in the gap.
    if (position_ > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  if (count > 0) std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

void TMemoryStream32::Clear() {
  // Capacity 0 frees the block and leaves memory_ null, so the next Write allocates afresh.
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
}

// Takes the whole source, whatever its position was. A source that reports a negative size, as a
// handle stream without a handle does, gives an empty stream.
void TMemoryStream32::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t count = source.Size();
  SetSize(std::max<int64_t>(count, 0));
  if (count > 0) source.ReadBuffer(memory_, count);
  position_ = 0;
}

// ---- TCustomStream ----

struct TCustomStream::ZState {
  z_stream s{};
  // The flags record which zlib state was really started, so the destructor ends just that one,
  // even when a derived constructor threw.
  bool deflating = false;
  bool inflating = false;
};

namespace {
// calloc hands zlib zeroed memory and checks the product of items and size for overflow.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void ZFree(voidpf, voidpf address) { std::free(address); }
}  // namespace

TCustomStream::TCustomStream(TStream& stream)
    : buffer_(static_cast<size_t>(kTransformBufferSize)), stream_(&stream), z_(std::make_unique<ZState>()) {
  // The transform remembers its own place in the underlying stream, which other code may move
  // between calls.
  streamPosition_ = stream.Position();
  z_->s.zalloc = ZAlloc;
  z_->s.zfree = ZFree;
  z_->s.opaque = Z_NULL;
}

TCustomStream::~TCustomStream() {
  if (z_->deflating) deflateEnd(&z_->s);
  if (z_->inflating) inflateEnd(&z_->s);
}

// Belongs before the first byte, since it replaces the CRC register and the keys. The keys are
// shared with the caller and advance as data passes; without enciphering the pointer is null.
void TCustomStream::SetWorkInfo(const TStreamWorkInfo& info) {
  // Keys of our own (fresh, or some other pass's) would encipher with the
  // wrong key stream and give an entry no reader can open.
  if (info.Encrypt && !info.Keys) throw EArchive(kPropertyNotAssigned, L"Keys");
  Crc = info.Crc;
  Encrypt = info.Encrypt;
  Keys = info.Encrypt ? info.Keys : nullptr;
  BytesLeft = info.BytesLeft;
  Job = info.Job;
}

void TCustomStream::SetSize(int64_t) { throw EStreamError(L"Stream size error"); }

// Run before a transform touches the stream again, so that several users of one stream can take
// turns. The seek is skipped when nobody moved it.
void TCustomStream::Reposition() {
  if (stream_->Position() != streamPosition_) stream_->Seek(streamPosition_, SeekOrigin::Begin);
}

// ---- TCompressStream ----

TCompressStream::TCompressStream(TStream& target, TDeflateType level, int windowBits)
    : TCustomStream(target), unwinding_(std::uncaught_exceptions()) {
  Crc = 0xFFFFFFFFu;
  InitDeflate(level, windowBits);
}

TCompressStream::~TCompressStream() {
  // An exception on its way out means the entry is abandoned: its end is
  // not written behind whatever failed.
  if (finished_ || std::uncaught_exceptions() > unwinding_) return;
  try {
    Finish();
  } catch (...) {
  }
}

// windowBits goes to zlib as given; a negative value makes raw deflate data without the zlib
// header and trailer.
void TCompressStream::InitDeflate(TDeflateType level, int windowBits) {
  z_stream& s = z_->s;
  if (deflateInit2(&s, DeflateLevel(level), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EStreamError(L"Cannot start deflate");
  z_->deflating = true;
  s.next_out = buffer_.data();
  s.avail_out = static_cast<uInt>(kTransformBufferSize);
}

// The full count is returned even if a cancel stopped the work midway; the job tells of the
// cancel, not the result. After Finish nothing more is accepted.
int64_t TCompressStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || finished_) return 0;
  Reposition();
  CompressInput(static_cast<const uint8_t*>(buffer), count);
  return count;
}

void TCompressStream::CompressInput(const uint8_t* data, int64_t count) {
  z_stream& s = z_->s;
  while (count > 0 && !WorkCancelled()) {
    const uInt piece = static_cast<uInt>(std::min(count, kZlibPiece));
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = piece;
    while (s.avail_in > 0 && !WorkCancelled()) {
      // The whole remainder is counted off first, and what deflate left is given back when the
      // output filled up. With 1000 bytes waiting and 600 taken, the counter goes down by 1000 and
      // up by 400.
      Decrease(s.avail_in);
      const Bytef* before = s.next_in;
      const uInt available = s.avail_in;
      const int r = deflate(&s, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_BUF_ERROR) throw EStreamError(L"Deflate failed");
      const uInt used = available - s.avail_in;
      // Covers the plain bytes deflate really consumed. When enciphering, the register keeps the
      // value from the pre-pass.
      if (!Encrypt) Crc = Crc32Update(Crc, before, used);
      totalIn_ += used;
      if (s.avail_out == 0) {
        Decrease(-static_cast<int64_t>(s.avail_in));
        WriteOut(kTransformBufferSize);
      }
      FireProgress(*this);
    }
    const int64_t consumed = piece - s.avail_in;
    data += consumed;
    count -= consumed;
    // zlib must not keep a pointer into the caller's buffer, which may be gone by the next call.
    s.next_in = Z_NULL;
    s.avail_in = 0;
  }
}

// Compressed output leaves through here, so the keys advance in exactly the order the bytes are
// written. Enciphering happens in place, which is fine because the buffer is handed back to
// deflate as empty afterwards.
void TCompressStream::WriteOut(int64_t bytes) {
  if (Encrypt) Keys->Encrypt(buffer_.data(), static_cast<size_t>(bytes));
  stream_->WriteBuffer(buffer_.data(), bytes);
  totalOut_ += bytes;
  streamPosition_ += bytes;
  z_->s.next_out = buffer_.data();
  z_->s.avail_out = static_cast<uInt>(kTransformBufferSize);
}

void TCompressStream::Finish() {
  if (finished_) return;
  // Set before the work, so if finishing throws, the destructor does not try again.
  finished_ = true;
  FinishDeflate();
}

void TCompressStream::FinishDeflate() {
  z_stream& s = z_->s;
  Reposition();
  s.next_in = Z_NULL;
  s.avail_in = 0;
  int r = deflate(&s, Z_FINISH);
  // A full output buffer means deflate may have more to give, so it is emptied and deflate is
  // called again. The last, usually partial, buffer is written after the loop.
  while (r != Z_STREAM_END && s.avail_out == 0 && !WorkCancelled()) {
    if (r != Z_OK && r != Z_BUF_ERROR) break;
    WriteOut(kTransformBufferSize);
    r = deflate(&s, Z_FINISH);
  }
  if (r != Z_OK && r != Z_BUF_ERROR && r != Z_STREAM_END) throw EStreamError(L"Deflate failed");
  const int64_t pending = kTransformBufferSize - s.avail_out;
  if (pending > 0) WriteOut(pending);
}

// Supports only the question for the current position, answered in plain bytes taken in.
int64_t TCompressStream::Seek(int64_t offset, SeekOrigin origin) {
  if (origin == SeekOrigin::Current && offset == 0) return totalIn_;
  return -1;
}

// ---- TDecompressStream ----

TDecompressStream::TDecompressStream(TStream& source, int windowBits) : TCustomStream(source) {
  startPosition_ = streamPosition_;
  InitInflate(windowBits);
}

TDecompressStream::~TDecompressStream() {
  const z_stream& s = z_->s;
  if (Encrypt && s.avail_in > 0) {
    // The keys ran over the whole refill; bring them back to the first
    // unused byte by running the used (now plain) bytes again.
    *Keys = refillKeys_;
    for (const Bytef* p = buffer_.data(); p < s.next_in; ++p) Keys->Update(*p);
  }
  try {
    // Hands unread input back to the source: with the stream at 5000 and 120 bytes unused it is
    // set to 4880, just behind the deflate data.
    if (s.avail_in > 0) stream_->Seek(streamPosition_ - s.avail_in, SeekOrigin::Begin);
  } catch (...) {
  }
  EndInflate();
}

void TDecompressStream::SetWorkInfo(const TStreamWorkInfo& info) {
  TCustomStream::SetWorkInfo(info);
  // The keys must already stand at the first byte of the deflate data. One copy serves a rewind to
  // the start, the other the return to the start of the latest refill.
  if (Encrypt) startKeys_ = refillKeys_ = *Keys;
}

void TDecompressStream::InitInflate(int windowBits) {
  z_stream& s = z_->s;
  s.next_in = buffer_.data();
  s.avail_in = 0;
  if (inflateInit2(&s, windowBits) != Z_OK) throw EStreamError(L"Cannot start inflate");
  z_->inflating = true;
}

// Drops buffered input along with the inflate state, so the next Read refills from the source.
void TDecompressStream::ResetInflate() {
  inflateReset(&z_->s);
  z_->s.next_in = buffer_.data();
  z_->s.avail_in = 0;
}

// Clearing the flag keeps the base destructor from ending the same zlib state twice.
void TDecompressStream::EndInflate() {
  if (!z_->inflating) return;
  inflateEnd(&z_->s);
  z_->inflating = false;
}

// Returns the number of plain bytes, or a negative zlib code once the data proves bad. That code
// replaces the count even if this call made some bytes, and it is repeated until a Seek back to
// the start clears it.
int64_t TDecompressStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (error_ != 0) return error_;
  if (EndOfData) return 0;
  z_stream& s = z_->s;
  Reposition();
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t produced = 0;
  while (produced < count) {
    if (s.avail_in == 0) {
      // The refill asks for what the caller asked, within the buffer.
      const int64_t want = std::min(count, kTransformBufferSize);
      int64_t n = stream_->Read(buffer_.data(), want);
      // An empty refill does not stop the loop: inflate is still called, as it may hold output it
      // had no room for earlier.
      if (n < 0) n = 0;
      streamPosition_ += n;
      s.next_in = buffer_.data();
      s.avail_in = static_cast<uInt>(n);
      if (n > 0) {
        if (Encrypt) {
          // Saved before Decrypt moves the keys on; the destructor needs them to step back to the
          // first unused byte.
          refillKeys_ = *Keys;
          Keys->Decrypt(buffer_.data(), static_cast<size_t>(n));
        }
        FireProgress(*this);
      }
    }
    const uInt room = static_cast<uInt>(std::min(count - produced, kZlibPiece));
    s.next_out = out + produced;
    s.avail_out = room;
    const uInt inBefore = s.avail_in;
    int r = inflate(&s, Z_NO_FLUSH);
    const int64_t made = room - s.avail_out;
    produced += made;
    totalOut_ += made;
    totalIn_ += inBefore - s.avail_in;
    if (r == Z_STREAM_END) {
      EndOfData = true;
      break;
    }
    if (r != Z_OK) {
      // Z_BUF_ERROR here means the source ended inside the deflate data.
      if (r > 0) r = Z_DATA_ERROR;
      error_ = r;
      return r;
    }
  }
  return produced;
}

void TDecompressStream::SkipForward(int64_t bytes) {
  uint8_t scratch[kSkipChunk];
  while (bytes > 0) {
    const int64_t n = Read(scratch, std::min(bytes, kSkipChunk));
    // Stops early at the end of the data or on an error, so the caller has to look at where it
    // arrived.
    if (n <= 0) break;
    bytes -= n;
  }
}

// Positions count plain bytes, and the only way back is to the start. From 1000, a seek to 1500
// inflates and drops 500 bytes, while a seek to 400 leaves the stream at 1000; the result tells
// which place was reached.
int64_t TDecompressStream::Seek(int64_t offset, SeekOrigin origin) {
  if (origin == SeekOrigin::Begin && offset == 0) {
    // Back to where this stream's deflate data starts (not to the start of
    // the source, which usually holds headers in front of it).
    ResetInflate();
    // The keys go back along with the data, or the first bytes would be deciphered with a later
    // key state.
    if (Encrypt) *Keys = refillKeys_ = startKeys_;
    stream_->Seek(startPosition_, SeekOrigin::Begin);
    streamPosition_ = startPosition_;
    totalOut_ = totalIn_ = 0;
    EndOfData = false;
    error_ = 0;
  } else if (origin == SeekOrigin::Current && offset >= 0) {
    SkipForward(offset);
  } else if (origin == SeekOrigin::Begin && offset > totalOut_) {
    SkipForward(offset - totalOut_);
  }
  return totalOut_;
}

// ---- TStoreStream ----

TStoreStream::TStoreStream(TStream& target, const TStreamWorkInfo& info, int crcWidth) : TCustomStream(target) {
  CrcWidth = static_cast<uint8_t>(CheckedCrcWidth(crcWidth));
  SetWorkInfo(info);
  // From here on Encrypt decides whether the CRC is left alone, and EncryptOutput whether the
  // bytes are enciphered.
  EncryptOutput = Encrypt;
  // Enciphering: the pre-pass's CRC, which the encryption header carries.
  if (!Encrypt) Crc = CrcWidth == 16 ? 0u : 0xFFFFFFFFu;
}

int64_t TStoreStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // The CRC is taken over the plain bytes, before any enciphering.
  if (!Encrypt) Crc = UpdateCrc(CrcWidth, Crc, buffer, count);
  if (EncryptOutput && !Keys) throw EArchive(kPropertyNotAssigned, L"Keys");
  Decrease(count);
  if (EncryptOutput) {
    // Through the working buffer: the caller may still need its bytes plain
    // (a pass that falls back to storing what it tried to deflate).
    const auto* from = static_cast<const uint8_t*>(buffer);
    for (int64_t done = 0; done < count;) {
      const int64_t n = std::min(count - done, kTransformBufferSize);
      std::memcpy(buffer_.data(), from + done, static_cast<size_t>(n));
      Keys->Encrypt(buffer_.data(), static_cast<size_t>(n));
      stream_->WriteBuffer(buffer_.data(), n);
      done += n;
    }
  } else {
    stream_->WriteBuffer(buffer, count);
  }
  streamPosition_ += count;
  // Progress goes to the source's handler, which StoreFrom armed, not to this stream's own.
  if (SourceRef) FireProgress(*SourceRef);
  return count;
}

int64_t TStoreStream::Seek(int64_t offset, SeekOrigin origin) {
  if (origin == SeekOrigin::Current && offset == 0) return 0;
  return -1;
}

// Works like CopyChunks but accepts short reads: a source that ends early ends the copy, and the
// result shows how much was stored. Here too a count of 0 means the whole source.
int64_t TStoreStream::StoreFrom(TStream32& source, int64_t count) {
  if (count < 0) throw EStreamError(L"Stream read error");
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
    if (count <= 0) return 0;
  }
  const int64_t block = std::min(count, kStoreChunk);
  std::vector<uint8_t> buffer(static_cast<size_t>(block));
  auto cancelled = [this] { return SourceJob && SourceJob->Cancelled(); };
  source.ActiveProgress = SourceProgress;
  int64_t done = 0;
  while (done < count && !cancelled()) {
    const int64_t n = std::min(block, count - done);
    // Two jobs may be involved: Job is pumped, while SourceJob decides about cancelling.
    if (Job) Job->Pump();
    if (cancelled()) break;
    const int64_t got = source.Read(buffer.data(), n);
    if (got <= 0) break;
    WriteBuffer(buffer.data(), got);
    done += got;
  }
  return done;
}

int64_t TStoreStream::StoreFile(TStream32& source) {
  source.Job = SourceJob;
  source.ProgressHandler = SourceProgress;
  // The pointer stays set after the call, so the source must live as long as anything is written
  // through this stream.
  SourceRef = &source;
  return StoreFrom(source, 0);
}

// ---- TCalcStreamCRC ----

TCalcStreamCRC::TCalcStreamCRC(TStream& source, const TNotifyEvent& progressHandler, TJobContext* job,
                               const TStreamWorkInfo& info, int crcWidth, int64_t count)
    : TCustomStream(source) {
  CrcWidth = static_cast<uint8_t>(CheckedCrcWidth(crcWidth));
  SetWorkInfo(info);
  CrcValue = CrcWidth == 16 ? 0u : 0xFFFFFFFFu;
  // SetWorkInfo has just set the job from info; one passed separately takes precedence.
  if (job) Job = job;
  ProgressHandler = progressHandler;
  // A checksum pre-pass neither moves the remaining-byte counter nor reports
  // progress: the real pass over the same bytes does both.
  source32_ = dynamic_cast<TStream32*>(&source);
  if (source32_) source32_->ActiveProgress = nullptr;
  // The whole pass runs inside the constructor, through this class's own Write. CopyFrom arms this
  // stream's progress, but Write looks at the source's, which was cleared above.
  Copied = CopyFrom(source, count);
}

int64_t TCalcStreamCRC::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  CrcValue = UpdateCrc(CrcWidth, CrcValue, buffer, count);
  if (source32_ && source32_->ActiveProgress) {
    Decrease(count);
    FireProgress(*source32_);
  }
  return count;
}

// ---- helpers ----

uint32_t StreamCRC32(TStream& source, const TStreamWorkInfo& info, TJobContext* job,
                     const TNotifyEvent& progressHandler, int64_t count) {
  // The result is the raw register; the closing XOR with all ones is left to the caller. The
  // source is then rewound for the real pass.
  TCalcStreamCRC calc(source, progressHandler, job, info, 32, count);
  source.SetPosition(0);
  return calc.CrcValue;
}

bool DeflateStream(TStream& source, TStream& target, const TStreamWorkInfo& info, int windowBits,
                   const TNotifyEvent& progressHandler, TDeflateType level, uint32_t& crc) {
  TCompressStream deflater(target, level, windowBits);
  // Replaces the register the constructor had set with info.Crc, so a plain pass needs all ones
  // there to end with a standard CRC-32.
  deflater.SetWorkInfo(info);
  deflater.ProgressHandler = progressHandler;
  if (auto* source32 = dynamic_cast<TStream32*>(&source)) source32->Job = info.Job;
  deflater.CopyFrom(source, 0);
  // Enciphering, the CRC came from the pre-pass and the register stayed put.
  if (!info.Encrypt) crc = deflater.Crc ^ 0xFFFFFFFFu;
  const bool done = !(info.Job && info.Job->Cancelled());
  // Called here and not left to the destructor, which would swallow its errors. It also runs after
  // a cancel, when the result is already false.
  deflater.Finish();
  return done;
}

}  // namespace arc
