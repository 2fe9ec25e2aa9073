#pragma once
// The streams a compressor pass builds its new archive in. A temporary file
// (or memory block) takes the whole new archive; only when the pass ends
// well does it replace the old archive, in one step. A cancelled pass, a
// pass that found nothing to write (OpenMode 0), a write the disk could not
// take or an exception on its way out leaves the old archive byte for byte
// as it was; the temporary file is gone afterwards in every case.
//
// The replacement runs in Finish(), or in the destructor when Finish was not
// called. Move events let the owner show the step and do it its own way.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/fs.h"
#include "archive/stream32.h"

namespace arc {

// Mode of a temporary stream that is to become the archive.
constexpr uint16_t kTempMode = 0xFFFF;
// Name of an archive built in memory.
extern const wchar_t kMemoryArchiveName[];  // "NoName"
// Block of a temporary stream's copy.
constexpr int64_t kTempCopyChunk = 100000;

enum class TTempOutcome {
  Closed,     // not temporary: only closed
  Replaced,   // the new archive took the old one's place
  Discarded,  // cancelled or nothing to write: the old archive untouched
  Failed,     // a write, flush or the replacement failed: the old archive untouched
};

// The owner's handlers. OnMoveBegin may set `cancel` to keep the old
// archive. OnMoveFile puts the temporary archive in place of the archive and
// returns whether it did; when it is not assigned the stream does it itself
// with one TArchiveFS::ReplaceFile. OnMoveEnd fires whenever OnMoveBegin
// did, also when the move failed or raised. OnError receives the library's
// codes: 25160 "Disk full" when the file system refused a write, 25136 when
// the finished archive could not be flushed or put in place.
using TMoveBeginEvent =
    std::function<void(TStream32& sender, const std::wstring& archiveName, bool& cancel, const std::wstring& fileName)>;
using TMoveFileEvent = std::function<bool(TStream32& sender, const std::wstring& archiveName, bool sameDrive,
                                          const std::wstring& fileName)>;
using TMoveEndEvent = std::function<void(TStream32& sender)>;
using TArchiveErrorEvent = std::function<void(const std::wstring& fileName, const std::wstring& extended, int code)>;

// What both temporary streams share: the archive they are to replace, the
// owner's handlers, the copy on the owner's job (TStream32::Job: its cancel
// keeps the old archive), and the one way a replacement runs between
// OnMoveBegin and OnMoveEnd.
template <class TStreamBase>
class TTempArchiveStream : public TStreamBase {
 public:
  using TStreamBase::TStreamBase;

  bool IsTemp = false;
  std::wstring ArchiveName;
  // kTempMode while the archive is to be replaced; the owner sets 0 when the
  // pass decides there is nothing to write.
  uint16_t OpenMode = 0;

  TMoveBeginEvent OnMoveBegin;
  TMoveFileEvent OnMoveFile;
  TMoveEndEvent OnMoveEnd;
  TArchiveErrorEvent OnError;

  // Copies in 100,000-byte blocks on Job.
  int64_t CopyFrom(base::TStream& source, int64_t count) override;

 protected:
  bool CancelSet() const { return this->Job && this->Job->Cancelled(); }
  // Cancelled, or nothing to write, or nowhere to put it.
  bool NothingToReplace() const { return CancelSet() || OpenMode == 0 || ArchiveName.empty(); }
  void Report(const std::wstring& extended, int code);
  // OnMoveBegin (which may keep the old archive), then `replace` unless it
  // did; OnMoveEnd fires however that ended. `from` is what the handlers
  // are told stands in for the new archive.
  TTempOutcome MoveIntoPlace(const std::wstring& from, const std::function<bool()>& replace);

  bool finished_ = false;
  TTempOutcome outcome_ = TTempOutcome::Closed;
};

class TTempFileStream : public TTempArchiveStream<TFileStream32> {
 public:
  // Mode kTempMode: a new temporary file made by TArchiveFS::CreateTemp in
  // `tempDir` (give the archive's own folder, so that the replacement is a
  // rename on one volume). Any other mode opens `archiveName` itself for
  // reading. Failure leaves Valid() false; nothing raises.
  TTempFileStream(TArchiveFS& fs, uint16_t mode, const std::wstring& archiveName, const std::wstring& tempDir);
  ~TTempFileStream() override;

  std::wstring TempDir;

  // A plain read; with OnReadProgress assigned and the owner's counter above
  // 0, the counter drops by the bytes read and the event fires.
  int64_t Read(void* buffer, int64_t count) override;
  // A short write means the file system could take no more: reported once
  // as 25160, and the archive will not be replaced.
  int64_t Write(const void* buffer, int64_t count) override;

  // Replaces the archive as described above; runs once. An exception from
  // OnMoveFile travels on after OnMoveEnd fired and the temporary file was
  // removed.
  TTempOutcome Finish();
  // Gives up: closes and removes the temporary file, fires nothing.
  void Discard();

 private:
  struct TOpened {
    std::unique_ptr<base::TStream> stream;
    std::wstring path;
  };
  static TOpened OpenTemp(TArchiveFS& fs, uint16_t mode, const std::wstring& archiveName, const std::wstring& tempDir);
  TTempFileStream(TArchiveFS& fs, TOpened opened, uint16_t mode, const std::wstring& archiveName,
                  const std::wstring& tempDir);
  bool reported_ = false;
};

class TTempMemStream : public TTempArchiveStream<TMemoryStream32> {
 public:
  // Mode kTempMode: an archive in memory named "NoName" that is to replace
  // `archiveName`; any other mode: FileName is the archive, IsTemp false.
  TTempMemStream(TArchiveFS& fs, uint16_t mode, const std::wstring& archiveName);
  ~TTempMemStream() override;

  std::wstring FileName;
  // While the block is written out: bytes done of all. The job is pumped
  // and its cancel read after each piece (a cancel keeps the old archive).
  // OnMoveFile is told sameDrive false.
  std::function<void(int64_t done, int64_t size)> OnSaveProgress;

  // A plain read; with OnReadProgress assigned the owner's counter drops by
  // the bytes read and the event fires.
  int64_t Read(void* buffer, int64_t count) override;

  // Writes the block to the archive (through a temporary file in its folder
  // and one ReplaceFile, unless OnMoveFile does it) and releases the block.
  TTempOutcome Finish();
  void Discard();

 private:
  bool SaveReplacing();
  TArchiveFS& fs_;
  int unwinding_ = 0;
};

// True when both paths start with the same drive letter (case-insensitive).
bool SameDriveLetter(const std::wstring& a, const std::wstring& b);

}  // namespace arc
