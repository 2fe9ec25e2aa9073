#pragma once
// Walks the headers of the archive formats other than ZIP that the detection
// knows (RAR 1.5-4, ACE, ARJ, CAB, LHA levels 0-2, ZOO, ARC and PAK, tar,
// gzip, uuencoded files, HA, BH and the MS compressed type), without
// unpacking anything: one entry per stored file or folder, described with
// the fields a ZIP entry has.
//
// Every header is checked before its fields are used, and every step must
// move forward inside the file, so hostile offsets end the walk with 25114
// instead of looping or reading outside it. A file split over the volumes
// of a set (RAR, ACE, ARJ, CAB) is one entry whose packed size is the sum
// of its parts; the walk asks its caller for each following volume.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/detect.h"
#include "archive/fs.h"
#include "archive/zip_common.h"
#include "archive/zip_format.h"
#include "base/job_context.h"
#include "base/stream.h"

namespace arc {

struct THeaderWalkEntry {
  // Name with "/" between folders (folders end in "/"), sizes, CRC (a CRC-16
  // or tar checksum in the low bits; 0 where the format keeps none), method
  // as the header numbers it, DOS date-time, attributes (0x10 for a folder),
  // versions and the encrypted flag (bit 0 of `flags`).
  TZipEntry entry;
  // Where the entry's first header lies in the volume that holds it.
  int64_t offset = 0;
  // The file holding that header.
  std::wstring volume;
  // A uuencoded file is one entry that is reported without selection.
  bool selectable = true;
};

struct THeaderWalkSetup {
  TArcType type = atNA;
  std::wstring archiveFile;
  // Where the archive proper begins in the first file (behind a stub).
  int64_t archiveStart = 0;
  // The archive file's DOS date-time, for formats that keep none.
  uint32_t archiveDate = kDosStampDefault;
  // Names in 8-bit code pages: the OEM page when set, else the ANSI page.
  bool translateOem = true;
  // For Unix times and the archive file's attributes.
  TArchiveFS* fs = nullptr;

  // The next volume of a set, `name` as the format names it (the caller may
  // change it, e.g. to a file whose name differs only in case); `number`
  // counts volumes from 2. Null when it cannot be had; `cancelled` tells a
  // refusal of whoever was asked from a missing file.
  std::function<std::unique_ptr<base::TStream>(std::wstring& name, int number, bool& cancelled)> nextVolume;
  // Once per entry, in archive order; false stops the walk.
  std::function<bool(const THeaderWalkEntry& entry)> onEntry;
  // Its cancel is read before every header; null: none.
  base::TJobContext* job = nullptr;
};

struct THeaderWalkResult {
  // 0 when the walk reached the archive's end (or was stopped); else the
  // error that ended it: 25114 a bad header (nothing after it is listed),
  // 25244 a variant that is refused as a whole (RAR 5, RAR with enciphered
  // headers), 25235 a volume that could not be opened, 25443 a volume the
  // caller refused to give.
  int code = 0;
  // The file the error concerns and what is wrong.
  std::wstring file;
  std::wstring why;
  int entries = 0;
};

// True for the types this walk lists.
bool IsWalkedArcType(TArcType type);

// Walks `archive` (the first, or only, file of the archive).
THeaderWalkResult WalkArchiveHeaders(base::TStream& archive, const THeaderWalkSetup& setup);

// The name of the volume after `name` in a set of the type: RAR's
// ".partN.rar" and ".rar", ".r00", ".r01" ...; ACE's ".ace", ".c00", ...;
// ARJ's ".arj", ".a01", ... "" when the type numbers no volumes.
std::wstring NextWalkVolumeName(TArcType type, const std::wstring& name, bool newRarNaming);

}  // namespace arc
