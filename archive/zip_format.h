#pragma once
// ZIP records: signatures, header layouts, the search for the central
// directory and the walk over it, extra fields, names and DOS date-times.
// All multi-byte fields are little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"

namespace arc {

enum : uint32_t {
  kSigLocal = 0x04034B50,
  kSigLocalEnc = 0x04034C50,
  kSigCentral = 0x02014B50,
  kSigCentralEnc = 0x02014C50,
  kSigEnd = 0x06054B50,
  kSigEndEnc = 0x06054C50,
  kSigEnd64Private = 0x06055B50,
  kSigEnd64PrivateEnc = 0x06055C50,
  kSigSpanMarker = 0x08074B50,
  kSigZip64End = 0x06064B50,
  kSigZip64Locator = 0x07064B50,
  kSigDataDescriptor = 0x08074B50,
};

enum : uint16_t {
  kExtraZip64 = 0x0001,
  kExtraPrivateSizes = 0x0064,
  kExtraUnicodePath = 0x7075,
};

enum : uint16_t {
  kFlagEncrypted = 0x0001,
  kFlagDataDescriptor = 0x0008,
  kFlagStrongEncryption = 0x0040,
  kFlagUtf8 = 0x0800
};

constexpr uint32_t kDosStampDefault = 0x00210020;  // 1980-01-01 00:01:00

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
void Append16(std::string& s, uint16_t v);
void Append32(std::string& s, uint32_t v);
void Append64(std::string& s, uint64_t v);

// Signature tests of the record kinds (plain and enciphered forms).
bool IsLocalSignature(uint32_t sig);
bool IsCentralSignature(uint32_t sig);
bool IsEndSignature(uint32_t sig);
bool IsEncipheredSignature(uint32_t sig);

// An enciphered header record (`fixed` bytes: 30 local, 46 central) with
// the `nameLength` bytes of its name right behind it, in place: the bytes
// after the signature and then the name, on one key stream that starts
// from the fixed header key state. The signature itself is left as it is.
void DecipherHeader(uint8_t* record, size_t fixed, size_t nameLength);
void EncipherHeader(uint8_t* record, size_t fixed, size_t nameLength);

// The end record (22-byte or 26-byte, plain or enciphered) that starts at
// `p`, where `avail` bytes can be read: its length, 0 when there is none or
// it does not fit; `record` receives its bytes, an enciphered record
// deciphered, so that its fields read as those of a plain one.
int DecodeEndRecord(const uint8_t* p, int64_t avail, uint8_t record[26]);

// Reads exactly `n` bytes at `pos`; false when the stream ends first or the
// place is negative.
bool ReadAt(base::TStream& s, int64_t pos, void* buf, int64_t n);

// One entry as the central directory (or, without one, its local header)
// describes it. Sizes and offsets are complete 64-bit values.
struct TZipEntry {
  uint16_t versionMadeBy = 20;
  uint16_t versionNeeded = 20;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosStamp = 0;  // date in the upper, time in the lower half
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t storedOffset = 0;  // local header offset as the archive gives it
  uint16_t diskStart = 0;
  uint16_t internalAttr = 0;
  uint32_t externalAttr = 0;
  std::string rawName;  // the name's bytes as stored
  std::string extra;
  std::string comment;
  std::wstring name;        // decoded; separators as stored
  bool enciphered = false;  // header signature in the enciphered form
  bool fromCentral = true;
  // Flag bit 11 with a name that is no UTF-8, and no Unicode path block
  // naming it: `name` is a guess that extraction refuses.
  bool nameNotUtf8 = false;

  // The entry lies (or goes on) on another volume of a multi-volume set.
  bool elsewhere = false;

  // Filled by ValidateLocalHeaders.
  int64_t headerOffset = 0;  // where the local header really is
  int64_t dataOffset = -1;   // first byte of the compressed data
  int problem = 0;           // error code that makes the entry unusable
  std::wstring problemWhy;   // what is wrong, where the code alone does not say

  bool IsFolder() const;
  bool IsEncrypted() const { return (flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0; }
  // Host system of the attributes: 0 MS-DOS, 3 Unix, 10/11 NTFS, 14 VFAT.
  int Host() const { return versionMadeBy >> 8; }
};

struct TZipDirectory {
  int64_t archiveSize = 0;
  bool haveEnd = false;      // an end record was found
  bool haveCentral = false;  // entries come from the central directory
  bool zip64 = false;        // a published Zip64 end record was used
  int64_t endPosition = -1;  // position of the end record used
  int64_t cdStart = 0;       // real position of the central directory
  uint64_t cdSize = 0;
  uint64_t declaredEntries = 0;
  int64_t sfxOffset = 0;  // bytes before the archive proper
  int64_t commentPosition = 0;
  std::string comment;
  std::vector<TZipEntry> entries;
  // What is wrong with the archive as a whole, once for every reader to
  // report: 25114 for damaged records (the entries are then what could be
  // rescued), 25244 for one volume of a multi-volume set; 0 when sound.
  int damage = 0;
  std::wstring damageWhy;
  // One volume of a multi-volume set: its 1-based number, and the number
  // of volumes when this one tells it (the last); both 0 for a whole archive.
  int volume = 0;
  int volumeCount = 0;
};

// Adds a size read from an archive to a running total without overflow:
// the total stays at the largest value instead.
inline int64_t AddSize(int64_t total, uint64_t size) {
  constexpr uint64_t kMax = 0x7FFFFFFFFFFFFFFFull;
  const uint64_t room = total < 0 ? kMax : kMax - static_cast<uint64_t>(total);
  return size >= room ? static_cast<int64_t>(kMax) : total + static_cast<int64_t>(size);
}

// Reads what the central directory lists, or, when an archive has none (or
// a damaged one that lists fewer entries than the local headers do), what
// its local headers list from the start; `dir.damage` says so. Returns
// false when the stream holds no ZIP records at all (then `dir.entries` is
// empty), an empty stream included: a file too short for an end record is
// no archive, not an empty one (writers that create into an empty file
// look at its size first). Every size and offset is checked against the
// stream's length before use.
bool ReadZipDirectory(base::TStream& stream, TZipDirectory& dir, bool translateOem = true);

// Walks the central records from `dir.cdStart` up to `dir.endPosition` into
// `dir.entries`, offsets as stored; for a directory whose place the caller
// worked out (the pieces of a set read as one stream).
void ReadCentralRecords(base::TStream& stream, TZipDirectory& dir, bool translateOem = true);

// Reads every entry's local header: records where its data begins and marks
// entries that cannot be used (a local header missing or naming another
// file, a size no file can have: 25114; data overlapping another entry or
// the directory, or lying outside the archive: 25115). Entries on other
// volumes are left alone.
void ValidateLocalHeaders(base::TStream& stream, TZipDirectory& dir);

// Extra-field walk: values of the published Zip64 block (in the order the
// format gives them, only for fields that hold 0xFFFFFFFF) and the private
// 48-bit block of old backups.
struct TExtraSizes {
  uint64_t uncompressed = 0, compressed = 0, offset = 0;
  bool haveUncompressed = false, haveCompressed = false, haveOffset = false;
};
void ApplyExtraSizes(const std::string& extra, bool central, uint32_t usize32, uint32_t csize32, uint32_t offset32,
                     TExtraSizes& out);
// Finds one block of an extra field; empty when missing.
std::string FindExtraBlock(const std::string& extra, uint16_t tag);
// The extra field without the blocks of the given tags.
std::string RemoveExtraBlocks(const std::string& extra, std::initializer_list<uint16_t> tags);

// Names: flag bit 11 means UTF-8; else (or when the flagged bytes are no
// UTF-8) a Unicode path block whose CRC fits the stored name; else the OEM
// code page (or the ANSI page without `translateOem`). A flagged name that
// is no UTF-8 and has no such block sets `notUtf8` and is decoded with
// U+FFFD for what does not fit, for showing only.
std::wstring DecodeEntryName(const std::string& raw, uint16_t flags, const std::string& extra, bool translateOem,
                             bool* notUtf8 = nullptr);
// The bytes to store and whether they need flag bit 11: ASCII as is, else UTF-8.
std::string EncodeEntryName(const std::wstring& name, bool& utf8);

// DOS date-times (local time, 2-second steps).
uint32_t DosStampFromParts(int year, int month, int day, int hour, int minute, int second);
// False for a stamp that is no valid date and time.
bool DosStampParts(uint32_t stamp, int& year, int& month, int& day, int& hour, int& minute, int& second);
// Days since 1899-12-30 with the time as fraction; 0 or invalid gives
// 1980-01-01 00:01:00.
double DosStampToDateTime(uint32_t stamp);

}  // namespace arc
