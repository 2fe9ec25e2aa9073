/*
 * Copies a finished archive onto a series of volumes, with a sink deciding what a volume is.
 * WriteArchive opens volume 1, copies the entries in the order of their data while noting the
 * volume and offset each lands on, patches those places into the central records, and closes with
 * the end records. Its bytes reach the sink through Put, which moves to the next volume when the
 * current one is full and keeps volume_ and written_ in step. The split sink collects its pieces
 * as temporaries and names them in Finish, so every Open and Write must come before that call.
 */
#include "archive/spanned_writer.h"

#include <algorithm>

#include "archive/detect.h"
#include "archive/messages.h"
#include "archive/zip_format.h"
using namespace base;

namespace arc {

// ---- split files --------------------------------------------------------

TSplitFileSink::TSplitFileSink(TArchiveFS& fs, std::wstring archiveFile, int64_t pieceSize)
    : fs_(fs), archive_(std::move(archiveFile)), pieceSize_(pieceSize) {}

// The open piece is closed before the files are deleted. After a Finish that succeeded temps_ is
// empty, so the finished set is left alone.
TSplitFileSink::~TSplitFileSink() {
  current_.reset();
  RemoveTemporaries();
}

void TSplitFileSink::RemoveTemporaries() {
  for (const std::wstring& t : temps_) fs_.DeleteFile(t);
  temps_.clear();
}

// The number serves only the limit check; a piece's place in the set is its index in temps_, so
// volumes must be opened in order. Closing the previous piece and zeroing written_ gives Room() a
// full piece again.
bool TSplitFileSink::Open(int number) {
  if (number > kMaxSetVolumes)
    return Fail(kMaxVolumes, archive_, L"the set would need more than " + std::to_wstring(kMaxSetVolumes) + L" pieces");
  current_.reset();
  std::wstring path;
  try {
    current_ = fs_.CreateTemp(fs_.FolderOf(archive_), path);
  } catch (const std::exception&) {
    current_.reset();
  }
  if (!current_) return Fail(kOpenError, archive_, L"no piece can be made beside the archive");
  temps_.push_back(path);
  written_ = 0;
  return true;
}

// A short count and an exception both count as failure. The file system is asked about space right
// after the failed write, to choose between a full disk and a plain write error.
bool TVolumeSink::WriteWhole(TArchiveFS& fs, TStream& out, const void* data, int64_t count, const std::wstring& file,
                             const wchar_t* full) {
  int64_t done = 0;
  try {
    done = out.Write(data, count);
  } catch (const std::exception&) {
    done = -1;
  }
  if (done == count) return true;
  const bool noRoom = fs.LastWriteOutOfSpace();
  return Fail(noRoom ? kDiskFull : kWriteError, file, noRoom ? full : L"");
}

bool TSplitFileSink::Write(const void* data, int64_t count) {
  // Cutting data to fit is the caller's task: a block larger than the room is refused whole, and
  // written_ moves only after a complete write.
  if (!current_ || count > Room()) return Fail(kWriteError, archive_, L"a piece was overfilled");
  if (!WriteWhole(fs_, *current_, data, count, temps_.back(), L"no room for the piece")) return false;
  written_ += count;
  return true;
}

// Names are given in two passes: first every name is checked to be free, then the pieces are
// renamed in order. A clash found in the first pass therefore leaves nothing to undo but the
// temporaries.
bool TSplitFileSink::Finish(bool ok) {
  current_.reset();
  if (!ok) {
    RemoveTemporaries();
    return false;
  }
  const int count = static_cast<int>(temps_.size());
  std::vector<std::wstring> names;
  // With three pieces, the first two get numbered names and the third, which holds the end
  // records, gets the archive's own name. Names can be settled only now, because the last piece is
  // not known earlier.
  for (int i = 1; i <= count; ++i) names.push_back(i == count ? archive_ : SplitVolumeName(i, archive_));
  // A set never replaces files of the same names: an older set's pieces
  // would mix with the new ones.
  for (const std::wstring& n : names)
    if (fs_.Info(n).exists || !FindFileIgnoringCase(fs_, n).empty()) {
      RemoveTemporaries();
      return Fail(kWriteError, n, L"exists, and is not overwritten");
    }
  for (int i = 0; i < count; ++i) {
    if (!fs_.ReplaceFile(temps_[static_cast<size_t>(i)], names[static_cast<size_t>(i)])) {
      // Pieces already renamed go as well: half a set is no set.
      for (int k = 0; k < i; ++k) fs_.DeleteFile(names[static_cast<size_t>(k)]);
      // The first i temporaries no longer exist under their old names, so they leave the list
      // before the rest are deleted.
      temps_.erase(temps_.begin(), temps_.begin() + i);
      RemoveTemporaries();
      return Fail(kWriteError, names[static_cast<size_t>(i)], L"the piece could not take its name");
    }
  }
  temps_.clear();
  names_ = names;
  return true;
}

// ---- the writer ---------------------------------------------------------

namespace {

// Puts the new local-header offset into a central record: into its Zip64
// block when the record keeps it there, else into the record itself.
bool PatchOffset(std::string& record, uint64_t offset) {
  // The record must be in plain form and complete, since its lengths are read from it. Its size
  // never changes here, so the length the caller measured stays right.
  auto* h = reinterpret_cast<uint8_t*>(record.data());
  if (Get32(h + 42) != 0xFFFFFFFFu) {
    if (offset >= 0xFFFFFFFFull) return false;
    Put32(h + 42, static_cast<uint32_t>(offset));
    return true;
  }
  const size_t nameLen = Get16(h + 28), extraLen = Get16(h + 30);
  size_t at = 46 + nameLen;
  const size_t end = at + extraLen;
  while (at + 4 <= end) {
    const uint16_t tag = Get16(h + at), size = Get16(h + at + 2);
    if (at + 4 + size > end) return false;
    if (tag == kExtraZip64) {
      // The Zip64 block holds only the fields whose 32-bit twins are all ones, in a fixed order.
      // With both sizes moved there, the offset starts 16 bytes into the block's data, which must
      // then be at least 24 bytes long.
      size_t field = at + 4;
      if (Get32(h + 24) == 0xFFFFFFFFu) field += 8;  // uncompressed size first
      if (Get32(h + 20) == 0xFFFFFFFFu) field += 8;  // then compressed size
      if (field + 8 > at + 4 + size) return false;
      Put64(h + field, offset);
      return true;
    }
    at += 4 + size;
  }
  return false;
}

}  // namespace

// Keeps the first error: a code already set, such as the read error from Copy, is not replaced.
// The sink then drops what it wrote.
bool TSpannedWriter::Fail(int code, const std::wstring& why) {
  if (errorCode_ == 0) {
    errorCode_ = code;
    errorWhy_ = why;
  }
  sink_.Finish(false);
  return false;
}

// The sink's error is copied before Finish(false) runs, so nothing recorded there can hide it. A
// sink that gave no code, as when a new volume has no room, counts as a write error.
bool TSpannedWriter::SinkFailed() {
  errorCode_ = sink_.ErrorCode() ? sink_.ErrorCode() : kWriteError;
  errorFile_ = sink_.ErrorFile();
  errorWhy_ = sink_.ErrorWhy();
  sink_.Finish(false);
  return false;
}

bool TSpannedWriter::NextVolume() {
  // volume_ counts from 0 and Open from 1, so with volume_ at 0 the next one is number 2. The
  // counters move only once the volume is open.
  if (!sink_.Open(volume_ + 2)) return false;
  ++volume_;
  written_ = 0;
  return true;
}

// Spreads the data over as many volumes as it takes: 100 bytes with 30 left become 30 here and 70
// on the next volume, if it has the room. A new volume is opened only while bytes remain, and one
// without room ends the loop instead of repeating it.
bool TSpannedWriter::Put(const uint8_t* data, int64_t count) {
  while (count > 0) {
    int64_t room = sink_.Room();
    if (room <= 0) {
      if (!NextVolume()) return false;
      room = sink_.Room();
      if (room <= 0) return false;
    }
    const int64_t n = std::min(room, count);
    if (!sink_.Write(data, n)) return false;
    data += n;
    count -= n;
    written_ += n;
  }
  return true;
}

bool TSpannedWriter::Copy(TStream& source, int64_t from, int64_t count) {
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)) + 1);
  source.Seek(from, SeekOrigin::Begin);
  while (count > 0) {
    const int64_t want = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
    int64_t got = 0;
    while (got < want) {
      const int64_t r = source.Read(buf.data() + got, want - got);
      if (r <= 0) break;
      got += r;
    }
    if (got != want) {
      // Setting the code here lets WriteArchive tell a source that ended early from a sink that
      // failed, as both return false.
      errorCode_ = kReadError;
      return false;
    }
    if (!Put(buf.data(), got)) return false;
    count -= got;
  }
  return true;
}

bool TSpannedWriter::WriteArchive(TStream& source, const TZipDirectory& dir) {
  volume_ = 0;
  written_ = 0;
  errorCode_ = 0;
  if (!dir.haveCentral || dir.damage != 0 || dir.volume != 0)
    return Fail(kBadFileHeader, L"only a whole, sound archive is made a set");
  if (!sink_.Open(1)) return SinkFailed();
  const int64_t size = source.Size();
  // The archive counts as too big for one volume once it comes within 10000 bytes of filling it:
  // 95000 bytes against a room of 100000 get the marker. The marker goes through Put, so the first
  // entry's offset becomes 4.
  if (sink_.MarkerAlways() || size + 10000 > sink_.Room()) {
    uint8_t marker[4];
    Put32(marker, kSigSpanMarker);
    if (!Put(marker, 4)) return SinkFailed();
  }
  // Entries in the order of their data; each runs to the next one (its
  // data descriptor with it), the last to the central directory.
  const size_t n = dir.entries.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  for (const TZipEntry& e : dir.entries)
    if (e.problem || e.dataOffset < 0) return Fail(kBadFileHeader, L"the archive has an entry that cannot be read");
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return dir.entries[a].headerOffset < dir.entries[b].headerOffset; });
  // Both are indexed by directory position, not by copy order, because the central records are
  // rewritten in directory order.
  std::vector<uint32_t> disk(n);
  std::vector<uint64_t> offset(n);
  for (size_t k = 0; k < n; ++k) {
    if (job_.Cancelled()) return Fail(kUserCanceled, std::wstring());
    const TZipEntry& e = dir.entries[order[k]];
    const int64_t from = e.headerOffset;
    // Headers at 0 and 500 with the directory at 900 give the runs 0 to 500 and 500 to 900. After
    // the sort only the last run can be negative, when its header lies behind the directory's
    // start.
    const int64_t to = k + 1 < n ? dir.entries[order[k + 1]].headerOffset : dir.cdStart;
    if (to < from) return Fail(kBadFileHeader, L"entries overlap");
    // A local header is never the last bytes of a volume: readers look for
    // its signature where the directory places it.
    if (sink_.Room() < 4 && !NextVolume()) return SinkFailed();
    disk[order[k]] = static_cast<uint32_t>(volume_);
    offset[order[k]] = static_cast<uint64_t>(written_);
    if (!Copy(source, from, to - from)) return errorCode_ == kReadError ? Fail(kReadError, L"") : SinkFailed();
    if (!job_.Step(static_cast<int64_t>(k + 1), static_cast<int64_t>(n) + 1))
      return Fail(kUserCanceled, std::wstring());
  }
  // The central directory, record by record, with the new places.
  if (sink_.Room() < 4 && !NextVolume()) return SinkFailed();
  // Taken after the possible change of volume, so both name the place where the first central
  // record really begins.
  const uint32_t cdDisk = static_cast<uint32_t>(volume_);
  const uint64_t cdOffset = static_cast<uint64_t>(written_);
  uint64_t cdSize = 0;
  std::vector<int> recordVolume(n);
  int64_t pos = dir.cdStart;
  // Relies on dir.entries standing in the order of the central records: record i receives disk[i]
  // and offset[i].
  for (size_t i = 0; i < n; ++i) {
    uint8_t h[46];
    if (!ReadAt(source, pos, h, 46) || !IsCentralSignature(Get32(h)))
      return Fail(kBadFileHeader, L"the central directory cannot be copied");
    // An enciphered record is changed in plain form and enciphered again.
    const bool enciphered = IsEncipheredSignature(Get32(h));
    // Only the fixed part is deciphered at first, to learn the lengths. The whole record is then
    // read afresh from the source, so its bytes are not deciphered twice.
    if (enciphered) DecipherHeader(h, 46, 0);
    const uint16_t nameLen = Get16(h + 28);
    const int64_t len = 46 + nameLen + Get16(h + 30) + Get16(h + 32);
    std::string record(static_cast<size_t>(len), '\0');
    if (!ReadAt(source, pos, record.data(), len)) return Fail(kReadError, std::wstring());
    auto* r = reinterpret_cast<uint8_t*>(record.data());
    if (enciphered) DecipherHeader(r, 46, nameLen);
    if (!PatchOffset(record, offset[i])) return Fail(kWriteError, L"an entry's place needs a Zip64 offset");
    Put16(r + 34, static_cast<uint16_t>(disk[i]));
    if (enciphered) EncipherHeader(r, 46, nameLen);
    // A central record may be cut between volumes, unlike the end records. Moving on when no room
    // is left makes recordVolume name the volume that holds the record's first byte.
    if (sink_.Room() <= 0 && !NextVolume()) return SinkFailed();
    recordVolume[i] = volume_;
    if (!Put(reinterpret_cast<const uint8_t*>(record.data()), len)) return SinkFailed();
    cdSize += static_cast<uint64_t>(len);
    pos += len;
  }
  // The end records, whole on one volume.
  const bool zip64 = n >= 0xFFFF || cdSize >= 0xFFFFFFFFull || cdOffset >= 0xFFFFFFFFull;
  std::string end;
  // The Zip64 end record takes 56 bytes, its locator 20 and the classic end record 22, so a
  // 10-byte comment gives 32, or 108 with Zip64.
  const int64_t endSize = (zip64 ? 56 + 20 : 0) + 22 + static_cast<int64_t>(dir.comment.size());
  if (sink_.Room() < endSize) {
    if (!NextVolume()) return SinkFailed();
    if (sink_.Room() < endSize) return Fail(kWriteError, L"the end records do not fit on one volume");
  }
  const uint32_t last = static_cast<uint32_t>(volume_);
  // When the end records had to open a new volume, no central record began there and this count is
  // 0.
  const uint64_t onLastDisk =
      static_cast<uint64_t>(std::count(recordVolume.begin(), recordVolume.end(), static_cast<int>(last)));
  if (zip64) {
    const uint64_t at = static_cast<uint64_t>(written_);
    Append32(end, kSigZip64End);
    // The size field leaves out the signature and itself: 56 - 12 = 44.
    Append64(end, 44);
    Append16(end, 45);
    Append16(end, 45);
    Append32(end, last);
    Append32(end, cdDisk);
    Append64(end, onLastDisk);
    Append64(end, n);
    Append64(end, cdSize);
    Append64(end, cdOffset);
    Append32(end, kSigZip64Locator);
    Append32(end, last);
    Append64(end, at);
    Append32(end, last + 1);
  }
  // A value too large for its field is stored as all ones, which sends readers to the Zip64
  // record: 70000 entries are written as 0xFFFF.
  auto clip16 = [](uint64_t v) { return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF)); };
  auto clip32 = [](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFull)); };
  Append32(end, kSigEnd);
  Append16(end, clip16(last));
  Append16(end, clip16(cdDisk));
  Append16(end, clip16(onLastDisk));
  Append16(end, clip16(n));
  Append32(end, clip32(cdSize));
  Append32(end, clip32(cdOffset));
  Append16(end, static_cast<uint16_t>(dir.comment.size()));
  end += dir.comment;
  if (!Put(reinterpret_cast<const uint8_t*>(end.data()), static_cast<int64_t>(end.size()))) return SinkFailed();
  // The last chance to cancel: after Finish the volumes are a set.
  if (job_.Cancelled()) return Fail(kUserCanceled, std::wstring());
  // A failed Finish(true) is not followed by Finish(false); the sink has to clean up within the
  // call, as the split sink does.
  if (!sink_.Finish(true)) {
    errorCode_ = sink_.ErrorCode();
    errorFile_ = sink_.ErrorFile();
    errorWhy_ = sink_.ErrorWhy();
    return false;
  }
  job_.Step(static_cast<int64_t>(n) + 1, static_cast<int64_t>(n) + 1);
  return true;
}

}  // namespace arc
