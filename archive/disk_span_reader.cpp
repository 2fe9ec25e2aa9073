/*
 * Puts a set together from disks that take turns in one drive. AskLastDisk comes first: it leaves
 * the last disk in the drive and its directory read, which OpenSpannedSet counts on when it copies
 * that piece before asking for any other. Every piece becomes a temporary file owned by a stream
 * that deletes it, so an early return cleans up by itself. Failures and cancellations go to the
 * caller's report and come back as false or nullptr.
 */
#include "archive/disk_span_reader.h"

#include <vector>

#include "archive/detect.h"
#include "archive/messages.h"
using namespace base;

namespace arc {

namespace {

// A copy of a disk's piece, deleted once it is closed.
class TPieceCopy : public TStream {
 public:
  TPieceCopy(TArchiveFS& fs, std::wstring path, std::unique_ptr<TStream> inner)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}
  ~TPieceCopy() override {
    // Closed by hand because members are destroyed only after this body has run, and Windows
    // normally refuses to delete a file that is still open.
    inner_.reset();
    fs_.DeleteFile(path_);
  }
  int64_t Read(void* buffer, int64_t count) override { return inner_->Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return inner_->Write(buffer, count); }
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_->Seek(offset, origin); }
  int64_t Size() override { return inner_->Size(); }
  void SetSize(int64_t size) override { inner_->SetSize(size); }

 private:
  TArchiveFS& fs_;
  std::wstring path_;
  std::unique_ptr<TStream> inner_;
};

// Whether the disk in the drive is disk `n` of the set: its label says so
// and it holds the archive.
bool IsDisk(TArchiveFS& fs, const std::wstring& archiveFile, int n) {
  // Asked afresh on each call, since the user may have changed the disk since the last one.
  const TDriveInfo drive = fs.DriveOf(archiveFile);
  if (!drive.ready || DiskNumberFromLabel(drive.label) != n) return false;
  return fs.Info(archiveFile).exists;
}

// Copies the piece on the disk in the drive into a new temporary file.
std::unique_ptr<TStream> CopyPiece(TArchiveFS& fs, const std::wstring& archiveFile, const std::wstring& tempDir,
                                   const TSetReport& report) {
  std::wstring path;
  std::unique_ptr<TStream> copy;
  try {
    copy = fs.CreateTemp(tempDir, path);
  } catch (const std::exception&) {
    copy.reset();
  }
  // A thrown error and a null stream end the same way here; no wrapper exists yet, so nothing is
  // deleted.
  if (!copy) {
    report(tempDir, L"no copy of the disk's piece can be made there", kOpenError);
    return nullptr;
  }
  // From here on the wrapper owns the file, so each failing return below also removes a
  // half-written copy.
  auto piece = std::make_unique<TPieceCopy>(fs, path, std::move(copy));
  try {
    std::unique_ptr<TStream> from = fs.OpenRead(archiveFile);
    if (!from) {
      report(archiveFile, std::wstring(), kOpenError);
      return nullptr;
    }
    piece->CopyFrom(*from, 0);
    // Copying leaves the position at the end; the set's reader gets the piece from its start.
    piece->Seek(0, SeekOrigin::Begin);
  } catch (const std::exception&) {
    report(archiveFile, L"the disk's piece cannot be copied to " + path, kReadError);
    return nullptr;
  }
  return piece;
}

}  // namespace

bool AskLastDisk(TArchiveFS& fs, const std::wstring& archiveFile, std::unique_ptr<TStream>& stream, TZipDirectory& dir,
                 bool translateOem, const TDiskPrompts& prompts, const TSetReport& report) {
  // Works on locals and moves them out only on success, so a wrong disk leaves the caller's
  // `stream` and `dir` as they were.
  auto isLast = [&] {
    TZipDirectory d;
    std::unique_ptr<TStream> s;
    try {
      s = fs.Info(archiveFile).exists ? fs.OpenRead(archiveFile) : nullptr;
      if (!s || !ReadZipDirectory(*s, d, translateOem) || !d.haveEnd) return false;
    } catch (const std::exception&) {
      // An unreadable disk counts as a wrong one: the user is asked again instead of the reading
      // ending.
      return false;
    }
    // Disk 2 of 3 is turned down, disk 3 of 3 taken; with a count of 1 or less the number isn't
    // compared.
    if (d.volumeCount > 1 && d.volume != d.volumeCount) return false;
    stream = std::move(s);
    dir = std::move(d);
    return true;
  };
  // When the last disk is already in, no handler is needed.
  if (isLast()) return true;
  if (!prompts.OnGetZipLastDisk) {
    report(archiveFile, L"OnGetZipLastDisk", kEventNotAssigned);
    return false;
  }
  do {
    bool cancel = true;
    prompts.OnGetZipLastDisk(cancel);
    if (cancel) {
      report(archiveFile, std::wstring(), kUserCanceled);
      return false;
    }
  } while (!isLast());
  return true;
}

std::unique_ptr<TVolumeSet> OpenSpannedSet(TArchiveFS& fs, const std::wstring& archiveFile, int count,
                                           const std::wstring& tempDir, const TDiskPrompts& prompts,
                                           const TSetReport& report) {
  if (tempDir.empty()) {
    report(archiveFile, L"TempDir", kPropertyNotAssigned);
    return nullptr;
  }
  const TDriveInfo tempDrive = fs.DriveOf(tempDir);
  // Copies must stay readable after their disk is taken out, so they can't lie on the removable
  // drive being swapped.
  if (tempDrive.kind == TDriveKind::Removable && tempDrive.root == fs.DriveOf(archiveFile).root) {
    report(tempDir, L"the temporary folder lies on the drive of the disks", kInvalidDirectory);
    return nullptr;
  }
  // Copies made so far go with this vector when the reading ends early.
  std::vector<std::unique_ptr<TStream>> pieces(static_cast<size_t>(count));
  // `count` must be at least 1, as back() on an empty vector is undefined.
  pieces.back() = CopyPiece(fs, archiveFile, tempDir, report);
  if (!pieces.back()) return nullptr;
  // For three disks this asks for 1 and 2 and fills slots 0 and 1; slot 2 already holds the last
  // piece.
  for (int n = 1; n < count; ++n) {
    const wchar_t* event = n == 1 ? L"OnGetZipFirstDisk" : L"OnGetZipNextDisk";
    // Checked only when its turn comes, so a two-disk set does without OnGetZipNextDisk.
    if (n == 1 ? !prompts.OnGetZipFirstDisk : !prompts.OnGetZipNextDisk) {
      report(archiveFile, event, kEventNotAssigned);
      return nullptr;
    }
    // Asked until the disk in the drive is the one wanted.
    do {
      bool cancel = true;
      if (n == 1)
        prompts.OnGetZipFirstDisk(cancel);
      else
        prompts.OnGetZipNextDisk(std::to_wstring(n), cancel);
      if (cancel) {
        report(archiveFile, std::wstring(), kUserCanceled);
        return nullptr;
      }
    } while (!IsDisk(fs, archiveFile, n));
    pieces[static_cast<size_t>(n - 1)] = CopyPiece(fs, archiveFile, tempDir, report);
    if (!pieces[static_cast<size_t>(n - 1)]) return nullptr;
  }
  auto set = std::make_unique<TVolumeSet>();
  // Added in disk order, not in the order copied; the set takes over each copy.
  for (int n = 1; n <= count; ++n)
    set->Add(archiveFile + L" (disk " + std::to_wstring(n) + L")", std::move(pieces[static_cast<size_t>(n - 1)]));
  return set;
}

}  // namespace arc
