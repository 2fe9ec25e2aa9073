/*
 * Carries a finished archive from a temporary file or a memory block into the old archive's place.
 * Finish and Discard are the two ways to end either stream: both set finished_ and settle
 * outcome_, so a second call changes nothing, and the destructor picks one through
 * EndUnlessFinished when neither ran. Finish weighs the reasons to keep the old archive, then
 * gives MoveIntoPlace a callback to run between the owner's begin and end events. For a file that
 * callback swaps in the temporary file; for memory it writes one first through SaveReplacing,
 * unless OnMoveFile takes over.
 */
#include "archive/temp_stream.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <memory>

#include "archive/messages.h"
using namespace base;

namespace arc {

const wchar_t kMemoryArchiveName[] = L"NoName";

// Opening never raises: a failure gives no stream.
TTempFileStream::TOpened TTempFileStream::OpenTemp(TArchiveFS& fs, uint16_t mode, const std::wstring& archiveName,
                                                   const std::wstring& tempDir) {
  TOpened o;
  try {
    if (mode == kTempMode) {
      o.stream = fs.CreateTemp(tempDir, o.path);
      if (!o.stream) o.path.clear();
    } else {
      o.path = archiveName;
      o.stream = fs.OpenRead(archiveName);
    }
  } catch (const std::exception&) {
    o.stream.reset();
  }
  // A path without a stream is left only when CreateTemp raised after filling it in; a plain null
  // return cleared it above. The half-made file is removed here.
  if (mode == kTempMode && !o.stream && !o.path.empty()) {
    fs.DeleteFile(o.path);
    o.path.clear();
  }
  return o;
}

namespace {

// Runs the end-of-move event however the move ended.
struct MoveEndGuard {
  const TMoveEndEvent& event;
  TStream32& sender;
  ~MoveEndGuard() {
    if (!event) return;
    try {
      event(sender);
    } catch (...) {
      // The move's own outcome is what the owner must see.
    }
  }
};

bool IsDriveLetterPath(const std::wstring& p) { return p.size() >= 2 && p[1] == L':' && std::iswalpha(p[0]); }

// What a temporary stream left to its destructor does: a pass that is
// failing (an exception on its way out since the stream was made) keeps the
// old archive; otherwise the new one is put in place. Errors were reported
// through OnError by whoever raised; the old archive stands.
template <class TTempStream>
void EndUnlessFinished(TTempStream& stream, bool finished, int unwinding) {
  if (finished) return;
  // Compared with the count from construction, not with zero: a stream made while another
  // exception is already unwinding starts at 1 and still finishes normally as long as the count
  // stays 1.
  if (std::uncaught_exceptions() > unwinding) {
    stream.Discard();
    return;
  }
  // Finish lets an exception from OnMoveFile through, and one leaving a destructor would terminate
  // the program.
  try {
    stream.Finish();
  } catch (...) {
  }
}
}  // namespace

bool SameDriveLetter(const std::wstring& a, const std::wstring& b) {
  return IsDriveLetterPath(a) && IsDriveLetterPath(b) && std::towupper(a[0]) == std::towupper(b[0]);
}

// ---- TTempArchiveStream ----

template <class TStreamBase>
int64_t TTempArchiveStream<TStreamBase>::CopyFrom(TStream& source, int64_t count) {
  return this->CopyChunks(source, count, kTempCopyChunk, this->Job);
}

template <class TStreamBase>
void TTempArchiveStream<TStreamBase>::Report(const std::wstring& extended, int code) {
  if (OnError) OnError(ArchiveName, extended, code);
}

template <class TStreamBase>
TTempOutcome TTempArchiveStream<TStreamBase>::MoveIntoPlace(const std::wstring& from,
                                                            const std::function<bool()>& replace) {
  // The handler's answer cancels the owner's job as well.
  bool cancel = CancelSet();
  bool replaced = false;
  {
    // Made before OnMoveBegin, so the end event fires even when the begin handler raises. The
    // block closes before the cancel is read again, so a cancel set in OnMoveEnd counts too.
    MoveEndGuard end{OnMoveEnd, *this};
    if (OnMoveBegin) OnMoveBegin(*this, ArchiveName, cancel, from);
    if (cancel && this->Job) this->Job->Cancel();
    if (!cancel) replaced = replace();
  }
  // A cancel during the replacement (while a memory archive is written out)
  // discards it as well.
  if (CancelSet()) cancel = true;
  // A completed replacement wins over a late cancel, since the old archive is already gone.
  return replaced ? TTempOutcome::Replaced : cancel ? TTempOutcome::Discarded : TTempOutcome::Failed;
}

// The member bodies are visible only in this file, so other files can link against these two bases
// alone.
template class TTempArchiveStream<TFileStream32>;
template class TTempArchiveStream<TMemoryStream32>;

// ---- TTempFileStream ----

TTempFileStream::TTempFileStream(TArchiveFS& fs, uint16_t mode, const std::wstring& archiveName,
                                 const std::wstring& tempDir)
    : TTempFileStream(fs, OpenTemp(fs, mode, archiveName, tempDir), mode, archiveName, tempDir) {}

TTempFileStream::TTempFileStream(TArchiveFS& fs, TOpened opened, uint16_t mode, const std::wstring& archiveName,
                                 const std::wstring& tempDir)
    : TTempArchiveStream(fs, std::move(opened.stream), opened.path), TempDir(tempDir) {
  IsTemp = mode == kTempMode;
  ArchiveName = archiveName;
  OpenMode = mode;
}

TTempFileStream::~TTempFileStream() { EndUnlessFinished(*this, finished_, unwinding_); }

int64_t TTempFileStream::Read(void* buffer, int64_t count) {
  const int64_t n = ReadHandle(buffer, count);
  if (n <= 0) return 0;
  // The counter is tested before it drops, so the read that crosses zero still fires: 10 left and
  // 100 read gives -90, and later reads stay silent.
  if (OnReadProgress && BytesLeft && *BytesLeft > 0) {
    *BytesLeft -= n;
    OnReadProgress(*this);
  }
  return n;
}

int64_t TTempFileStream::Write(const void* buffer, int64_t count) {
  if (!Valid()) return 0;  // the owner knows from Valid() already
  const int64_t n = TFileStream32::Write(buffer, count);
  // reported_ keeps a run of failing writes down to one OnError. Finish asks WriteFailed() itself,
  // so its verdict does not depend on the report.
  if (WriteFailed() && !reported_ && IsTemp) {
    reported_ = true;
    Report(FileName(), WriteOutOfSpace() ? kDiskFull : kWriteError);
  }
  return n;
}

void TTempFileStream::Discard() {
  if (finished_) return;
  finished_ = true;
  ReleaseHandle(false);
  // Outside kTempMode FileName() is the archive itself, so the IsTemp test is what keeps it from
  // being deleted.
  if (IsTemp && !FileName().empty()) fs_.DeleteFile(FileName());
  outcome_ = IsTemp ? TTempOutcome::Discarded : TTempOutcome::Closed;
}

TTempOutcome TTempFileStream::Finish() {
  if (finished_) return outcome_;
  if (!IsTemp) {
    finished_ = true;
    ReleaseHandle(false);
    return outcome_ = TTempOutcome::Closed;
  }
  if (!Valid() || WriteFailed()) {
    Discard();
    return outcome_ = TTempOutcome::Failed;
  }
  if (NothingToReplace()) {
    Discard();
    return outcome_;
  }
  // Set before any handler runs, so neither a nested Finish nor the destructor after a throw
  // starts a second replacement.
  finished_ = true;
  const std::wstring temp = FileName();
  // On the disk before it replaces the old archive: a crash must leave one
  // of the two whole.
  if (!ReleaseHandle(true)) {
    fs_.DeleteFile(temp);
    Report(temp, kWriteError);
    return outcome_ = TTempOutcome::Failed;
  }
  // Passed to OnMoveFile only. C:\tmp and c:\a.zip give true; network or relative paths without a
  // drive letter give false.
  const bool sameDrive = SameDriveLetter(TempDir, ArchiveName);
  outcome_ = TTempOutcome::Failed;
  try {
    outcome_ = MoveIntoPlace(temp, [&] {
      const bool replaced =
          OnMoveFile ? OnMoveFile(*this, ArchiveName, sameDrive, temp) : fs_.ReplaceFile(temp, ArchiveName);
      if (!replaced) Report(temp, kWriteError);
      return replaced;
    });
  } catch (...) {
    fs_.DeleteFile(temp);
    throw;
  }
  // A rename leaves nothing behind; an owner's move may have copied.
  if (outcome_ != TTempOutcome::Replaced || OnMoveFile) fs_.DeleteFile(temp);
  return outcome_;
}

// ---- TTempMemStream ----

TTempMemStream::TTempMemStream(TArchiveFS& fs, uint16_t mode, const std::wstring& archiveName)
    : FileName(mode == kTempMode ? std::wstring(kMemoryArchiveName) : archiveName),
      fs_(fs),
      unwinding_(std::uncaught_exceptions()) {
  IsTemp = mode == kTempMode;
  ArchiveName = archiveName;
  OpenMode = mode;
}

TTempMemStream::~TTempMemStream() { EndUnlessFinished(*this, finished_, unwinding_); }

int64_t TTempMemStream::Read(void* buffer, int64_t count) {
  const int64_t n = TMemoryStream32::Read(buffer, count);
  if (n > 0 && OnReadProgress) {
    Decrease(n);
    OnReadProgress(*this);
  }
  return n;
}

void TTempMemStream::Discard() {
  if (finished_) return;
  finished_ = true;
  Clear();
  outcome_ = IsTemp ? TTempOutcome::Discarded : TTempOutcome::Closed;
}

bool TTempMemStream::SaveReplacing() {
  std::wstring temp;
  std::unique_ptr<TStream> out;
  try {
    out = fs_.CreateTemp(fs_.FolderOf(ArchiveName), temp);
  } catch (const std::exception&) {
    out.reset();
  }
  if (!out) {
    if (!temp.empty()) fs_.DeleteFile(temp);
    Report(temp, kOpenError);
    return false;
  }
  int code = 0;
  try {
    // 600,000 bytes go out as 262,144, 262,144 and 75,712, with a cancel noticed after each piece.
    constexpr int64_t kBlock = int64_t{1} << 18;
    for (int64_t done = 0; done < Size() && code == 0;) {
      const int64_t n = std::min(kBlock, Size() - done);
      if (out->Write(Memory() + done, n) != n) code = fs_.LastWriteOutOfSpace() ? kDiskFull : kWriteError;
      done += n;
      if (OnSaveProgress) OnSaveProgress(done, Size());
      if (Job) Job->Pump();
      if (code == 0 && CancelSet()) code = kUserCanceled;
    }
    if (code == 0)
      if (auto* file = dynamic_cast<TFileStream*>(out.get())) file->Flush();
  } catch (const std::exception&) {
    if (code == 0) code = kWriteError;
  }
  // Closes the file before the swap, since Windows can refuse to rename one that is still open.
  out.reset();
  if (code == 0 && !fs_.ReplaceFile(temp, ArchiveName)) code = kWriteError;
  if (code != 0) {
    fs_.DeleteFile(temp);
    Report(temp, code);
    return false;
  }
  return true;
}

TTempOutcome TTempMemStream::Finish() {
  if (finished_) return outcome_;
  if (!IsTemp) {
    Discard();
    return outcome_;
  }
  if (NothingToReplace()) {
    Discard();
    return outcome_;
  }
  finished_ = true;
  // Stands if a handler raises, as the assignment below is then never reached.
  outcome_ = TTempOutcome::Failed;
  try {
    outcome_ = MoveIntoPlace(
        FileName, [&] { return OnMoveFile ? OnMoveFile(*this, ArchiveName, false, FileName) : SaveReplacing(); });
  } catch (...) {
    Clear();
    throw;
  }
  // Released only now, because OnMoveFile may read the archive from the block through its sender.
  Clear();
  return outcome_;
}

}  // namespace arc
