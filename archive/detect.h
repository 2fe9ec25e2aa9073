#pragma once
// Archive type detection: which archive format a file holds, where the
// archive proper begins (behind a self-extractor stub, a MacBinary header or
// leading zeros), and for ZIP the records the central-directory search found.
// Detection only reads; every offset it takes from the file is checked
// against the file before use, and a read failure counts as "not found".
#include <cstdint>
#include <functional>
#include <string>

#include "archive/fs.h"
#include "archive/zip_common.h"
#include "base/stream.h"

namespace arc {

// Records the central-directory search found; a set of (1 << THeaderType).
enum THeaderType { htLocal, htCentral, htEnding, htLocator, htEnding64 };
using THeaderTypeState = uint8_t;
constexpr THeaderTypeState HeaderBit(THeaderType t) { return static_cast<THeaderTypeState>(1u << t); }

using TDriveQuery = std::function<TDriveInfo(const std::wstring& archivePath)>;

struct TDetectOptions {
  // For the archive's date; nullptr: the platform's file system.
  TArchiveFS* fs = nullptr;
  // Without one, the file system's answer.
  TDriveQuery driveQuery;
};

struct TDetectResult {
  TArcType type = atNA;
  // Where the archive proper begins; for ZIP the central directory's start
  // (or the first local header when there is no central directory). Always
  // within 0..archiveSize.
  int64_t archiveStart = 0;
  THeaderTypeState headerState = 0;
  // Bytes in front of a ZIP archive whose stored offsets were not adjusted,
  // as the central-directory search works them out (negative when the
  // stored offsets point beyond the directory, as in an archive cut short
  // at its front).
  int64_t sfxOffset = 0;
  // Where the ZIP archive comment starts (0 when no end record was found).
  int64_t commentPosition = 0;
  int64_t archiveSize = 0;
  // The archive file's DOS date-time; 0x00210020 when it cannot be read.
  uint32_t archiveDate = 0x00210020;
  // Volume numbering of multi-volume formats (SetVolumeInfo).
  int volumeNumber = 0;
  wchar_t volumeLetter = 0;

  bool Has(THeaderType t) const { return (headerState & HeaderBit(t)) != 0; }
};

// True for every type that names an archive format (not atNA, atUnsupported,
// atFileOpenErr, atUnknown).
bool IsKnownArcType(TArcType type);
// ZIP types whose records the search locates: atJar, atJarExe, atZip, atZipExe.
bool IsZipRecordType(TArcType type);
// Those plus the spanned and split sets (atZipDS, atZipMV).
bool IsZipFamilyType(TArcType type);
// A short English name of the type for messages ("RAR archive", "self-
// extracting ARJ archive", ...).
std::wstring ArcTypeName(TArcType type);

// Detects the type of the archive in `stream`; `fileName` gives the
// extension rules (".jar", volume numbers) and the archive's date. Never
// throws for bad input or a failing stream.
TDetectResult DetectArcType(base::TStream& stream, const std::wstring& fileName, const TDetectOptions& options = {});

// Opens `path` on `fs` and detects it: a missing file is atNA, one that
// cannot be opened atFileOpenErr.
TDetectResult DetectArchiveFile(TArchiveFS& fs, const std::wstring& path, const TDetectOptions& options = {});

// The first four bytes of an archive looked up in the signature table, as
// found at the start of a file or inside an executable. Signatures whose
// type depends on the drive (spanned or split ZIP) give atZipMV here.
TArcType ArcTypeOfSignature(const uint8_t bytes[4], bool insideExe);

// The checksum test of one 512-byte tar header.
bool TarHeaderValid(const uint8_t* header512);

// Volume number and letter from the archive's extension, for the formats
// that number their volumes (ACE, ARJ, JAR, RAR); others give 0 and no letter.
void SetVolumeInfo(TArcType type, const std::wstring& fileName, int& volumeNumber, wchar_t& volumeLetter);

// Names of the pieces of a set. The base of a name is the name without its
// last extension, so that dots inside a name ("backup.2024.zip") stay.
// The name of piece `n` (1-based) of a split ZIP set: the base with ".z"
// and at least two digits ("set.z05", "set.z123").
std::wstring SplitVolumeName(int n, const std::wstring& archiveFile);
// Moves `n` on by one and names that piece; with `lastKeepsName` piece
// `lastN` and every later one is the archive itself.
void NextSplitVolumeName(const std::wstring& archiveFile, int& n, std::wstring& name, bool lastKeepsName, int lastN);
// The extension of volume `n` of a set of `type` whose volume letter is
// `letter` (SetVolumeInfo): ".C00", ".a07", ".r12", ".123"; RAR names of the
// form "x.part1.rar" give ".part03.rar" (the width of their part number).
std::wstring VolumeExtension(TArcType type, const std::wstring& name, int n, wchar_t letter);
// The folder and base of `name` with VolumeExtension; empty for an empty
// name or a negative `n`.
std::wstring VolumeName(TArcType type, const std::wstring& name, int n, wchar_t letter);
// The disk number a "PKBACK# nnn" volume label gives; 0 for any other label.
uint16_t DiskNumberFromLabel(const std::wstring& label);
// The existing file whose name equals `path`'s ignoring case, in `path`'s
// folder: the piece a set names "x.C00" may lie there as "x.c00" where names
// are case-sensitive. Empty when there is none.
std::wstring FindFileIgnoringCase(TArchiveFS& fs, const std::wstring& path);

// The archive-comment buffer size, kept within 2,000..32,767.
int ClampZipCmntBufSize(int value);

}  // namespace arc
