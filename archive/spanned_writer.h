#pragma once
// TSpannedWriter: copies a finished archive onto volumes, entry by entry,
// as a split or spanned set: every central record names the volume and the
// offset within it of its entry, the central directory follows on whatever
// volume is current, and the end records (with the Zip64 ones when the set
// needs them) are never cut between two volumes. Where the volumes go is
// the sink's business: split files of one size beside the archive, or one
// file on each of a series of removable disks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/fs.h"
#include "archive/zip_format.h"
#include "base/job_context.h"
#include "base/stream.h"

namespace arc {

// At most this many volumes make one set.
constexpr int kMaxSetVolumes = 999;
// Split pieces are no smaller than this.
constexpr int64_t kMinSplitSize = 64 * 1024;

class TVolumeSink {
 public:
  virtual ~TVolumeSink() = default;
  // Starts volume `number` (1-based); false when none can be had (the sink
  // tells why through Error()).
  virtual bool Open(int number) = 0;
  // Bytes the current volume can still take.
  virtual int64_t Room() = 0;
  virtual bool Write(const void* data, int64_t count) = 0;
  // Every volume written (`ok`): makes them the set; else removes what was
  // written. False when the set could not be put in place.
  virtual bool Finish(bool ok) = 0;
  // Whether the first volume opens with the spanning marker even when the
  // archive would fit on it.
  virtual bool MarkerAlways() const { return true; }

  int ErrorCode() const { return errorCode_; }
  const std::wstring& ErrorFile() const { return errorFile_; }
  const std::wstring& ErrorWhy() const { return errorWhy_; }

 protected:
  // Writes all of `count` to the volume file `out`; on failure records the
  // error against `file`, naming `full` as the reason when the file system
  // ran out of space.
  bool WriteWhole(TArchiveFS& fs, base::TStream& out, const void* data, int64_t count, const std::wstring& file,
                  const wchar_t* full);

  bool Fail(int code, const std::wstring& file, const std::wstring& why) {
    errorCode_ = code;
    errorFile_ = file;
    errorWhy_ = why;
    return false;
  }

 private:
  int errorCode_ = 0;
  std::wstring errorFile_, errorWhy_;
};

// Split files of at most `pieceSize` bytes: "x.z01", "x.z02", ... and the
// last under the archive's own name. The pieces are written as temporary
// files in the archive's folder and take their names only when all are
// complete; an existing file of one of those names is never replaced.
class TSplitFileSink : public TVolumeSink {
 public:
  TSplitFileSink(TArchiveFS& fs, std::wstring archiveFile, int64_t pieceSize);
  ~TSplitFileSink() override;

  bool Open(int number) override;
  int64_t Room() override { return pieceSize_ - written_; }
  bool Write(const void* data, int64_t count) override;
  bool Finish(bool ok) override;

  // The names the pieces got (after a Finish that succeeded).
  const std::vector<std::wstring>& Pieces() const { return names_; }

 private:
  void RemoveTemporaries();

  TArchiveFS& fs_;
  std::wstring archive_;
  int64_t pieceSize_;
  int64_t written_ = 0;
  std::unique_ptr<base::TStream> current_;
  std::vector<std::wstring> temps_, names_;
};

class TSpannedWriter {
 public:
  TSpannedWriter(TVolumeSink& sink, base::TJobContext& job) : sink_(sink), job_(job) {}

  // Copies `source`, a whole archive whose directory is `dir` (its local
  // headers checked), onto the sink's volumes and finishes the sink. False
  // on any failure or cancel; the sink then removed what it wrote.
  bool WriteArchive(base::TStream& source, const TZipDirectory& dir);

  int Volumes() const { return volume_ + 1; }
  int ErrorCode() const { return errorCode_; }
  const std::wstring& ErrorFile() const { return errorFile_; }
  const std::wstring& ErrorWhy() const { return errorWhy_; }

 private:
  bool Copy(base::TStream& source, int64_t from, int64_t count);
  bool Put(const uint8_t* data, int64_t count);
  bool NextVolume();
  bool Fail(int code, const std::wstring& why);
  bool SinkFailed();

  TVolumeSink& sink_;
  base::TJobContext& job_;
  int volume_ = 0;       // 0-based number of the current volume
  int64_t written_ = 0;  // bytes on the current volume
  int errorCode_ = 0;
  std::wstring errorFile_, errorWhy_;
};

}  // namespace arc
