#pragma once
// Reading a set spanned over removable disks: one piece on each disk, all
// under the archive's own name, told apart by the disks' labels ("PKBACK#
// 001", ...). Only one disk is in the drive at a time, so each piece is
// copied off its disk into a temporary file as the user inserts it, and the
// set is read from those copies, which go when the set is freed. The user
// is asked for the last disk (it holds the directory), then the first, then
// each next one; a disk that is not the one asked for is asked for again.
#include <functional>
#include <memory>
#include <string>

#include "archive/fs.h"
#include "archive/volume_set.h"
#include "archive/zip_format.h"
#include "base/stream.h"

namespace arc {

// `cancel` comes in true; a handler that leaves it so ends the reading
// (25443). A missing handler ends it too (25270, naming the event).
struct TDiskPrompts {
  std::function<void(bool& cancel)> OnGetZipLastDisk;
  std::function<void(bool& cancel)> OnGetZipFirstDisk;
  // `volumeName`: the disk's number as text ("2", "3", ...).
  std::function<void(const std::wstring& volumeName, bool& cancel)> OnGetZipNextDisk;
};

using TSetReport = std::function<void(const std::wstring& fileName, const std::wstring& why, int code)>;

// The disk in the drive holds a piece of a spanned set. Unless it is the
// last, asks for the last disk until `archiveFile` there holds the set's
// end record; `stream` and `dir` are then read from it. False when that
// did not happen (reported).
bool AskLastDisk(TArchiveFS& fs, const std::wstring& archiveFile, std::unique_ptr<base::TStream>& stream,
                 TZipDirectory& dir, bool translateOem, const TDiskPrompts& prompts, const TSetReport& report);

// With the last of `count` disks in the drive, copies the pieces of the set
// off the disks into temporary files in `tempDir`, asking for each disk,
// and returns the set over them. nullptr when the reading was cancelled or
// a piece could not be copied (reported; no copy is left behind).
std::unique_ptr<TVolumeSet> OpenSpannedSet(TArchiveFS& fs, const std::wstring& archiveFile, int count,
                                           const std::wstring& tempDir, const TDiskPrompts& prompts,
                                           const TSetReport& report);

}  // namespace arc
