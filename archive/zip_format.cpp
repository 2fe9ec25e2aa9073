/*
 * Turns the bytes of a ZIP archive into a list of entries. ReadZipDirectory searches the tail for
 * an end record, follows it to the central records, and falls back to walking the local headers
 * when that fails or yields too few entries. ValidateLocalHeaders runs afterwards on the same
 * TZipDirectory, compares entries with their local headers and fills in where their data lies.
 * Damage is recorded on the directory or on the entry, so what remains readable stays listed.
 * Enciphered records are deciphered before their fields are read; the remaining functions handle
 * extra fields, names and DOS time stamps.
 */
#include "archive/zip_format.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "archive/crc.h"
#include "archive/messages.h"
#include "archive/read_window.h"
#include "archive/zip_cipher.h"
#include "base/text.h"
using namespace base;

namespace arc {

// Low byte first on any host: 0x1234 is appended as 34 12. The wider versions build on this by
// appending their low half first.
void Append16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Append32(std::string& s, uint32_t v) {
  Append16(s, static_cast<uint16_t>(v));
  Append16(s, static_cast<uint16_t>(v >> 16));
}
void Append64(std::string& s, uint64_t v) {
  Append32(s, static_cast<uint32_t>(v));
  Append32(s, static_cast<uint32_t>(v >> 32));
}

bool IsLocalSignature(uint32_t sig) { return sig == kSigLocal || sig == kSigLocalEnc; }
bool IsCentralSignature(uint32_t sig) { return sig == kSigCentral || sig == kSigCentralEnc; }
bool IsEndSignature(uint32_t sig) {
  return sig == kSigEnd || sig == kSigEndEnc || sig == kSigEnd64Private || sig == kSigEnd64PrivateEnc;
}
bool IsEncipheredSignature(uint32_t sig) {
  return sig == kSigLocalEnc || sig == kSigCentralEnc || sig == kSigEndEnc || sig == kSigEnd64PrivateEnc;
}

// A trailing slash decides alone. The directory bit counts only for hosts whose attributes follow
// the DOS layout, and only without data, so an entry that has contents stays a file.
bool TZipEntry::IsFolder() const {
  if (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\')) return true;
  int host = Host();
  bool dosHost = host == 0 || host == 10 || host == 11 || host == 14;
  return dosHost && (externalAttr & 0x10) != 0 && uncompressedSize == 0;
}

bool ReadAt(TStream& s, int64_t pos, void* buf, int64_t n) {
  if (pos < 0) return false;
  s.Seek(pos, SeekOrigin::Begin);
  int64_t got = 0;
  auto* p = static_cast<uint8_t*>(buf);
  // One Read may deliver less than asked, so it is repeated until the range is full or the stream
  // gives nothing more. On false the buffer may be partly overwritten.
  while (got < n) {
    int64_t r = s.Read(p + got, n - got);
    if (r <= 0) break;
    got += r;
  }
  return got == n;
}

namespace {

bool ReadString(TReadWindow& rd, int64_t pos, size_t n, std::string& out) {
  const uint8_t* p = rd.Get(pos, static_cast<int64_t>(n));
  if (!p) {
    // On failure the caller still gets a string of the asked length, filled with zeros.
    out.assign(n, '\0');
    return false;
  }
  out.assign(reinterpret_cast<const char*>(p), n);
  return true;
}

// Enciphered header forms: the record's bytes after its signature, then the
// name, run on one key stream that restarts for every record.
void DecipherRecord(uint8_t* record, size_t length, std::string* name) {
  TZipCipher c = ZipHeaderKeyState();
  // The four signature bytes are stored plain and do not advance the keys.
  c.Decrypt(record + 4, length - 4);
  // The name continues the stream where the fixed part ended. A name read later therefore needs
  // the still enciphered fixed part run through again, which is why callers keep a copy of it.
  if (name && !name->empty()) c.Decrypt(name->data(), name->size());
}

// An end record found in the search window, deciphered when enciphered;
// its comment, never enciphered, is read from the window.
struct EndCandidate {
  int64_t pos;
  uint32_t sig;
  // Sized for the longer private record; an ordinary one fills only the first 22 bytes.
  uint8_t record[26];
};

bool IsPrivateEnd64(uint32_t sig) { return sig == kSigEnd64Private || sig == kSigEnd64PrivateEnc; }

constexpr uint64_t kInt64Max = 0x7FFFFFFFFFFFFFFFull;

std::wstring Count(uint64_t n) { return std::to_wstring(n); }

// Fills the directory geometry from the end record at `c`; false when the
// record does not lead to a central directory. An end record that places
// the directory on another volume is taken only when it ends the file.
bool TryEnd(TStream& s, const std::vector<uint8_t>& win, int64_t winStart, const EndCandidate& c, bool endsFile,
            TZipDirectory& dir) {
  const int64_t size = dir.archiveSize;
  const int64_t e = c.pos;
  const uint8_t* r = c.record;
  bool private64 = IsPrivateEnd64(c.sig);
  // The private form stores the directory offset in eight bytes instead of four. The comment
  // length is the last field in both, hence the read at recLen - 2.
  int64_t recLen = private64 ? 26 : 22;
  uint64_t thisDisk = Get16(r + 4), cdDisk = Get16(r + 6);
  uint16_t entries16 = Get16(r + 10);
  uint64_t cdSize = Get32(r + 12);
  uint64_t storedOffset = private64 ? Get64(r + 16) : Get32(r + 16);
  uint16_t commentLen = Get16(r + recLen - 2);
  uint64_t entries = entries16;
  bool zip64 = false;
  int64_t cdEnd = e;  // where the central directory ends

  uint8_t loc[20];
  if (!private64 && e >= 20 && ReadAt(s, e - 20, loc, 20) && Get32(loc) == kSigZip64Locator) {
    uint64_t z64Stored = Get64(loc + 8);
    uint8_t rec[56];
    int64_t z64Pos = -1;
    // The place right in front of the locator is tried first: it holds even when bytes were put
    // before the archive and the stored position no longer matches. The stored position is the
    // second choice.
    if (e - 20 - 56 >= 0 && ReadAt(s, e - 20 - 56, rec, 56) && Get32(rec) == kSigZip64End) {
      z64Pos = e - 20 - 56;
    } else if (size >= 56 && z64Stored <= static_cast<uint64_t>(size - 56) &&
               ReadAt(s, static_cast<int64_t>(z64Stored), rec, 56) && Get32(rec) == kSigZip64End) {
      z64Pos = static_cast<int64_t>(z64Stored);
    }
    // If neither place holds a Zip64 end record, the narrow fields of the ordinary end record stay
    // in force.
    if (z64Pos >= 0) {
      zip64 = true;
      thisDisk = Get32(rec + 16);
      cdDisk = Get32(rec + 20);
      entries = Get64(rec + 32);
      cdSize = Get64(rec + 40);
      storedOffset = Get64(rec + 48);
      // The directory ends where the Zip64 record begins, not at the ordinary end record, and its
      // start is counted back from here.
      cdEnd = z64Pos;
    }
  }
  if (thisDisk != 0 || cdDisk != 0) {
    // The end record is on the last volume of a set: it tells how many there are.
    const int last = static_cast<int>(std::min<uint64_t>(thisDisk, 0xFFFF)) + 1;
    if (cdDisk != thisDisk) {
      // Signature-like bytes inside other data could claim any volume numbers, so this claim is
      // believed only from a record that closes the file.
      if (!endsFile) return false;
      dir.haveEnd = true;
      dir.zip64 = zip64;
      dir.endPosition = e;
      // Start and end coincide, which leaves an empty directory range on this volume.
      dir.cdStart = e;
      dir.declaredEntries = entries;
      dir.volume = dir.volumeCount = last;
      dir.damage = kInvalidArchiveType;
      dir.damageWhy = L"volume " + Count(last) + L" of " + Count(last) +
                      L" of a multi-volume set, whose central directory starts on volume " + Count(cdDisk + 1) +
                      L": nothing can be read from this volume alone";
      return true;
    }
    // Disk numbers count from zero: thisDisk 2 makes this volume 3 of 3.
    dir.volume = dir.volumeCount = last;
  }
  // Keeps the start computed next from falling below zero.
  if (cdSize > static_cast<uint64_t>(cdEnd)) return false;
  int64_t cdStart = cdEnd - static_cast<int64_t>(cdSize);
  // An offset beyond what any file can hold says nothing about stubs in front.
  const bool offsetUsable = storedOffset <= kInt64Max;
  // The distance between where the directory is and where the record says it is equals the bytes
  // put in front of the archive. With cdEnd 10,500, cdSize 500 and a stored offset of 8,000, the
  // directory starts at 10,000 and sfx is 2,000.
  int64_t sfx = offsetUsable ? cdStart - static_cast<int64_t>(storedOffset) : 0;
  // An archive without entries has no central record whose signature could be checked.
  if (entries > 0 || cdSize > 0) {
    uint8_t hdr[4];
    if (!ReadAt(s, cdStart, hdr, 4) || !IsCentralSignature(Get32(hdr))) {
      // A directory placed where its stored offset says (bytes between it and the end record).
      if (storedOffset >= static_cast<uint64_t>(cdEnd)) return false;
      if (!ReadAt(s, static_cast<int64_t>(storedOffset), hdr, 4) || !IsCentralSignature(Get32(hdr))) return false;
      cdStart = static_cast<int64_t>(storedOffset);
      sfx = 0;
      // The size now spans the gap before the end record too; the parser stops there by itself, at
      // the first bytes without a central signature.
      cdSize = static_cast<uint64_t>(cdEnd - cdStart);
    }
  }
  dir.haveEnd = true;
  dir.zip64 = zip64;
  dir.endPosition = e;
  dir.cdStart = cdStart;
  dir.cdSize = cdSize;
  dir.declaredEntries = entries;
  dir.sfxOffset = sfx;
  if (!offsetUsable) {
    dir.damage = kBadFileHeader;
    dir.damageWhy = L"the end record gives no usable offset of the central directory";
  }
  dir.commentPosition = e + recLen;
  // The comment length may claim more than the file holds. The search window reaches to the end of
  // the file, so the clamped range lies inside it.
  int64_t avail = std::min<int64_t>(commentLen, size - dir.commentPosition);
  dir.comment.assign(reinterpret_cast<const char*>(win.data() + (e - winStart) + recLen),
                     static_cast<size_t>(std::max<int64_t>(avail, 0)));
  return true;
}

// The central records lie back to back: read in blocks of this size.
constexpr int64_t kCentralBlock = 1 << 20;

void ParseCentral(TStream& s, TZipDirectory& dir, bool translateOem) {
  // Reads records until one is cut off, lacks the central signature or reaches the end record.
  // Stopping early is not reported here; CheckCentral notices it by comparing the counts.
  int64_t pos = dir.cdStart;
  const int64_t limit = dir.endPosition;
  // dir.volume counts from 1, the disk field of an entry from 0.
  const uint64_t thisDisk = dir.volume > 0 ? static_cast<uint64_t>(dir.volume - 1) : 0;
  TReadWindow rd(s, kCentralBlock);
  // As many entries as the directory can hold, at most as many as declared.
  // Without Zip64 the count is the true one modulo 65,536 (a writer that
  // has more entries wraps it): where the directory has room for more, the
  // count is taken as wrapped as often as fits, so that 100,000 entries are
  // not moved to ever larger arrays as they are read.
  if (limit > pos) {
    const uint64_t room = static_cast<uint64_t>(limit - pos) / 46;
    uint64_t expected = std::min<uint64_t>(dir.declaredEntries, room);
    // For 100,000 entries the record declares 34,464. With room for 120,000, one whole wrap fits
    // into the remaining 85,536, and the estimate is 100,000 again.
    if (!dir.zip64) expected += (room - expected) / 65536 * 65536;
    dir.entries.reserve(static_cast<size_t>(expected));
  }
  uint8_t h[46], stored[46];
  while (pos + 46 <= limit) {
    const uint8_t* fixed = rd.Get(pos, 46);
    if (!fixed) break;
    std::memcpy(h, fixed, 46);
    uint32_t sig = Get32(h);
    if (!IsCentralSignature(sig)) break;
    TZipEntry e;
    e.enciphered = IsEncipheredSignature(sig);
    if (e.enciphered) {
      // Kept in enciphered form because the name, read further down, lies on the same key stream
      // behind these 46 bytes.
      std::memcpy(stored, h, 46);
      DecipherRecord(h, 46, nullptr);
    }
    e.versionMadeBy = Get16(h + 4);
    e.versionNeeded = Get16(h + 6);
    e.flags = Get16(h + 8);
    e.method = Get16(h + 10);
    // The date goes into the high half and the time into the low half, the layout DosStampParts
    // takes apart.
    e.dosStamp = (static_cast<uint32_t>(Get16(h + 14)) << 16) | Get16(h + 12);
    e.crc = Get32(h + 16);
    uint32_t csize = Get32(h + 20), usize = Get32(h + 24);
    uint16_t nameLen = Get16(h + 28), extraLen = Get16(h + 30), commentLen = Get16(h + 32);
    e.diskStart = Get16(h + 34);
    e.internalAttr = Get16(h + 36);
    e.externalAttr = Get32(h + 38);
    uint32_t offset = Get32(h + 42);
    int64_t p = pos + 46;
    // A record whose variable part would run into the end record ends the walk and is not listed.
    if (p + nameLen + extraLen + commentLen > limit) break;
    const uint8_t* v = rd.Get(p, nameLen + extraLen + commentLen);
    if (!v) break;
    const char* c = reinterpret_cast<const char*>(v);
    e.rawName.assign(c, nameLen);
    e.extra.assign(c + nameLen, extraLen);
    e.comment.assign(c + nameLen + extraLen, commentLen);
    // Only the name is deciphered; the extra field and the comment are used as they were read.
    if (e.enciphered) DecipherRecord(stored, 46, &e.rawName);
    TExtraSizes x;
    ApplyExtraSizes(e.extra, true, usize, csize, offset, x);
    // The 32-bit fields hold unless the extra field supplied a wider value.
    e.uncompressedSize = x.haveUncompressed ? x.uncompressed : usize;
    e.compressedSize = x.haveCompressed ? x.compressed : csize;
    e.storedOffset = x.haveOffset ? x.offset : offset;
    e.name = DecodeEntryName(e.rawName, e.flags, e.extra, translateOem, &e.nameNotUtf8);
    e.fromCentral = true;
    e.elsewhere = dir.volume > 0 && e.diskStart != thisDisk;
    dir.entries.push_back(std::move(e));
    pos = p + nameLen + extraLen + commentLen;
  }
  dir.haveCentral = true;
}

// Walks the local headers from the start; `cutAtEnd` tells whether the walk
// stopped at an entry whose data runs past the end of the stream.
void ParseLocal(TStream& s, TZipDirectory& dir, bool translateOem, bool& cutAtEnd) {
  cutAtEnd = false;
  int64_t pos = 0;
  const int64_t size = dir.archiveSize;
  TReadWindow rd(s);
  uint8_t h[30], stored[30];
  // In the first volume of a split set, a four-byte marker comes before the first local header.
  if (rd.ReadAt(0, h, 4) && Get32(h) == kSigSpanMarker) pos = 4;
  while (pos + 30 <= size) {
    if (!rd.ReadAt(pos, h, 30)) break;
    uint32_t sig = Get32(h);
    if (!IsLocalSignature(sig)) break;
    TZipEntry e;
    e.enciphered = IsEncipheredSignature(sig);
    if (e.enciphered) {
      std::memcpy(stored, h, 30);
      DecipherRecord(h, 30, nullptr);
    }
    e.versionNeeded = Get16(h + 4);
    // Local headers have no made-by field. The low byte of the needed version stands in, which
    // leaves the high byte zero.
    e.versionMadeBy = e.versionNeeded & 0xFF;
    e.flags = Get16(h + 6);
    e.method = Get16(h + 8);
    e.dosStamp = (static_cast<uint32_t>(Get16(h + 12)) << 16) | Get16(h + 10);
    e.crc = Get32(h + 14);
    uint32_t csize = Get32(h + 18), usize = Get32(h + 22);
    uint16_t nameLen = Get16(h + 26), extraLen = Get16(h + 28);
    if (nameLen == 0) break;
    // The header itself is there but its name or extra field is not: the entry is dropped and the
    // walk counts as cut off.
    if (!ReadString(rd, pos + 30, nameLen, e.rawName) || !ReadString(rd, pos + 30 + nameLen, extraLen, e.extra)) {
      cutAtEnd = true;
      break;
    }
    if (e.enciphered) DecipherRecord(stored, 30, &e.rawName);
    TExtraSizes x;
    ApplyExtraSizes(e.extra, false, usize, csize, 0, x);
    e.uncompressedSize = x.haveUncompressed ? x.uncompressed : usize;
    e.compressedSize = x.haveCompressed ? x.compressed : csize;
    // This is the true position in the stream. ValidateLocalHeaders therefore adds the stub offset
    // only to entries that came from the central directory.
    e.storedOffset = static_cast<uint64_t>(pos);
    e.name = DecodeEntryName(e.rawName, e.flags, e.extra, translateOem, &e.nameNotUtf8);
    e.fromCentral = false;
    if (e.IsFolder() == false && (e.flags & kFlagDataDescriptor) && e.compressedSize == 0) {
      // Sizes follow the data in a descriptor: the walk cannot go on safely.
      e.problem = kBadFileHeader;
      dir.entries.push_back(std::move(e));
      break;
    }
    const int64_t dataStart = pos + 30 + nameLen + extraLen;
    // Name and extra field were read in full, so dataStart is within the stream and the difference
    // is not negative.
    if (e.compressedSize > static_cast<uint64_t>(size - dataStart)) {
      e.problem = kBadLocalOffset;
      e.problemWhy = L"its " + Count(e.compressedSize) + L" bytes of data run past the end of the file";
      dir.entries.push_back(std::move(e));
      cutAtEnd = true;
      break;
    }
    const int64_t next = dataStart + static_cast<int64_t>(e.compressedSize);
    dir.entries.push_back(std::move(e));
    pos = next;
  }
  // A tail too short for another header also counts as a cut.
  if (pos + 30 > size && pos < size) cutAtEnd = true;
  dir.haveCentral = false;
}

// The most bytes an entry's data can unpack to: deflate gives at most 258
// bytes for two bits (1032 to 1), deflate64 65,538 bytes for 18 bits; any
// other method is not judged here.
uint64_t MaxUnpackedSize(const TZipEntry& e) {
  auto bound = [&](uint64_t ratio, uint64_t slack) {
    // Compares by division before multiplying, so a huge size saturates instead of wrapping. Ten
    // bytes of deflate data give a bound of 10 * 1032 + 1032 = 11,352.
    return e.compressedSize > (kInt64Max - slack) / ratio ? kInt64Max : e.compressedSize * ratio + slack;
  };
  if (e.IsEncrypted()) return kInt64Max;
  switch (e.method) {
    case 0: return e.compressedSize;
    case 8: return bound(1032, 1032);
    // 65,538 bytes for 18 bits make 29,128 for each packed byte.
    case 9: return bound(29128, 65538);
    default: return kInt64Max;
  }
}

// Entries the walk can use at all.
size_t Usable(const TZipDirectory& dir) {
  return static_cast<size_t>(
      std::count_if(dir.entries.begin(), dir.entries.end(), [](const TZipEntry& e) { return e.problem == 0; }));
}

bool LocalHeaderAt(TStream& s, int64_t pos) {
  uint8_t h[4];
  return pos >= 0 && ReadAt(s, pos, h, 4) && IsLocalSignature(Get32(h));
}

// After the central walk: an end record whose count the directory does not
// reach, or whose offset leads nowhere, marks the archive damaged; the
// local headers rescue what they can.
void CheckCentral(TStream& s, TZipDirectory& dir, bool translateOem, bool localStart) {
  const uint64_t read = dir.entries.size();
  // Writers without Zip64 records count more than 65,535 entries modulo 2^16.
  const bool shortOfEntries =
      dir.zip64 ? read != dir.declaredEntries : (read & 0xFFFF) != (dir.declaredEntries & 0xFFFF);
  if (dir.sfxOffset != 0 && !dir.entries.empty() && dir.volume == 0) {
    // Tests the entry with the lowest stored offset. If a local header lies at its stored position
    // but none at the shifted one, the shift came from a wrong offset in the end record and is
    // dropped.
    const TZipEntry* first = &dir.entries[0];
    for (const TZipEntry& e : dir.entries)
      if (e.storedOffset < first->storedOffset) first = &e;
    if (first->storedOffset <= static_cast<uint64_t>(dir.archiveSize)) {
      const int64_t stored = static_cast<int64_t>(first->storedOffset);
      if (!LocalHeaderAt(s, stored + dir.sfxOffset) && LocalHeaderAt(s, stored)) {
        dir.sfxOffset = 0;
        dir.damage = kBadFileHeader;
        dir.damageWhy = L"the end record gives a wrong offset of the central directory";
      }
    }
  }
  // Without Zip64, 70,000 entries read match a declared 4,464, since only the low 16 bits are
  // compared.
  if (!shortOfEntries) return;
  dir.damage = kBadFileHeader;
  dir.damageWhy = L"the central directory lists " + Count(read) + L" of the " + Count(dir.declaredEntries) +
                  L" entries the end record declares";
  // The walk needs a file that begins with a local header or the span marker. In a volume of a set
  // it would miss what lies on the others.
  if (!localStart || dir.volume != 0) return;
  TZipDirectory local;
  local.archiveSize = dir.archiveSize;
  bool cut = false;
  ParseLocal(s, local, translateOem, cut);
  // The central list gives way only to a walk that finds more usable entries, because local
  // headers lack attributes and comments.
  if (Usable(local) <= read) return;
  dir.entries = std::move(local.entries);
  // There is no trusted directory position any more, so validation lets data extend to the end of
  // the file.
  dir.haveCentral = false;
  dir.damageWhy += L"; the local headers are read instead";
}

}  // namespace

void DecipherHeader(uint8_t* record, size_t fixed, size_t nameLength) {
  // `fixed` includes the signature, and the name must follow the fixed part directly in the
  // buffer, since one run covers both.
  ZipHeaderKeyState().Decrypt(record + 4, fixed - 4 + nameLength);
}

void EncipherHeader(uint8_t* record, size_t fixed, size_t nameLength) {
  // Mirrors DecipherHeader: the same starting keys and range, with the signature left plain so
  // that the record can be recognised.
  ZipHeaderKeyState().Encrypt(record + 4, fixed - 4 + nameLength);
}

// Returns the record's length, 22 or 26, or 0 when no complete end record starts at `p`. The
// source bytes stay untouched; the plain form goes to `record`, with its signature as found.
int DecodeEndRecord(const uint8_t* p, int64_t avail, uint8_t record[26]) {
  if (avail < 4) return 0;
  const uint32_t sig = Get32(p);
  if (!IsEndSignature(sig)) return 0;
  const int length = IsPrivateEnd64(sig) ? 26 : 22;
  if (avail < length) return 0;
  std::copy(p, p + length, record);
  if (IsEncipheredSignature(sig)) DecipherRecord(record, static_cast<size_t>(length), nullptr);
  return length;
}

bool ReadZipDirectory(TStream& s, TZipDirectory& dir, bool translateOem) {
  dir = TZipDirectory();
  dir.archiveSize = s.Size();
  const int64_t size = dir.archiveSize;
  // Even an archive without entries has its 22-byte end record: an empty
  // file (a backup truncated to nothing) must not pass for one.
  if (size == 0) return false;
  uint8_t h[4];
  const bool headRead = size >= 4 && ReadAt(s, 0, h, 4);
  const bool spanMarker = headRead && Get32(h) == kSigSpanMarker;
  const bool localStart = headRead && (IsLocalSignature(Get32(h)) || spanMarker);
  bool endsFile = false;  // an end record (that led nowhere) ends the file
  if (size >= 22) {
    // The end record lies within the last 22 + 65,535 bytes (its comment is at most that long).
    int64_t winLen = std::min<int64_t>(size, 22 + 0xFFFF + 4);
    // The four bytes beyond 22 + 65,535 let a private 26-byte record with the longest comment fit:
    // 65,561 bytes at most.
    int64_t winStart = size - winLen;
    std::vector<uint8_t> win(static_cast<size_t>(winLen));
    if (!ReadAt(s, winStart, win.data(), winLen)) return false;
    std::vector<EndCandidate> exact, other;
    // Goes backwards, so within each list the record nearest the end of the file is tried first.
    for (int64_t i = winLen - 22; i >= 0; --i) {
      const uint8_t* p = win.data() + i;
      if (p[0] != 0x50) continue;
      EndCandidate c{winStart + i, Get32(p), {}};
      const int64_t recLen = DecodeEndRecord(p, winLen - i, c.record);
      if (recLen == 0) continue;
      // Where the record and its comment would end. Records that end exactly with the file go into
      // the preferred list; the other list covers archives with extra bytes behind them or a wrong
      // comment length.
      int64_t end = winStart + i + recLen + Get16(c.record + recLen - 2);
      (end == size ? exact : other).push_back(c);
    }
    endsFile = !exact.empty();
    for (auto* list : {&exact, &other}) {
      for (const EndCandidate& c : *list) {
        // Each candidate fills its own directory, so one that fails halfway leaves nothing behind
        // in `dir`.
        TZipDirectory attempt;
        attempt.archiveSize = size;
        if (TryEnd(s, win, winStart, c, list == &exact, attempt)) {
          dir = std::move(attempt);
          if (dir.damage == kInvalidArchiveType) return true;  // its directory is on another volume
          ParseCentral(s, dir, translateOem);
          CheckCentral(s, dir, translateOem, localStart);
          // Damage found by CheckCentral is more specific and is not replaced by the general note
          // about volumes.
          if (dir.volume > 0 && dir.damage == 0) {
            dir.damage = kInvalidArchiveType;
            dir.damageWhy = L"volume " + Count(dir.volume) + L" of " + Count(dir.volumeCount) +
                            L" of a multi-volume set: entries on the other volumes are left out";
          }
          return true;
        }
      }
    }
  }
  if (!localStart) {
    // False means the stream is not taken for a ZIP archive at all; true with `damage` set means
    // an archive that can be read in part or not at all.
    if (!endsFile) return false;
    // An end record at the very end, whose directory cannot be found: an
    // archive, damaged, of which nothing can be read.
    dir.haveEnd = true;
    dir.damage = kBadFileHeader;
    dir.damageWhy = L"the end record leads to no central directory, and no entry can be read";
    return true;
  }
  bool cut = false;
  ParseLocal(s, dir, translateOem, cut);
  if (spanMarker) {
    // The first volume of a set: an entry that goes on in the next volume
    // is not damaged, only elsewhere.
    dir.volume = 1;
    if (cut && !dir.entries.empty() && dir.entries.back().problem == kBadLocalOffset) {
      // The cut is expected at the end of a first volume, so the entry is only marked as lying
      // elsewhere, which also makes ValidateLocalHeaders pass over it.
      dir.entries.back().problem = 0;
      dir.entries.back().problemWhy.clear();
      dir.entries.back().elsewhere = true;
    }
    dir.damage = kInvalidArchiveType;
    dir.damageWhy = L"volume 1 of a multi-volume set: entries on the other volumes are left out";
    return true;
  }
  dir.damage = kBadFileHeader;
  dir.damageWhy =
      std::wstring(endsFile ? L"the end record leads to no central directory" : L"no central directory or end record") +
      (dir.entries.empty() ? L", and no entry can be read" : L"; the local headers are read");
  return true;
}

void ReadCentralRecords(TStream& s, TZipDirectory& dir, bool translateOem) { ParseCentral(s, dir, translateOem); }

void ValidateLocalHeaders(TStream& s, TZipDirectory& dir) {
  const int64_t size = dir.archiveSize;
  // With a central directory, entry data must end before it begins; after a local walk, only the
  // file's end limits it.
  const int64_t dataLimit = dir.haveCentral ? dir.cdStart : size;
  struct Span {
    int64_t begin, end;
    size_t index;
  };
  // Headers are read in blocks: consecutive small entries share one read.
  TReadWindow rd(s);
  std::vector<Span> spans;
  spans.reserve(dir.entries.size());
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    TZipEntry& e = dir.entries[i];
    if (e.problem || e.elsewhere) continue;
    // An impossible size is caught from the directory's own numbers, before anything is read.
    if (e.uncompressedSize > MaxUnpackedSize(e)) {
      e.problem = kBadFileHeader;
      e.problemWhy = L"declares " + Count(e.uncompressedSize) + L" bytes, more than its " + Count(e.compressedSize) +
                     L" bytes of data can hold";
      continue;
    }
    // Compared while still unsigned, because a value above the signed range would turn negative in
    // the cast below.
    if (e.storedOffset > static_cast<uint64_t>(size)) {
      e.problem = kBadLocalOffset;
      continue;
    }
    // With a stub of 2,000 bytes, a central entry stored at offset 0 has its header at 2,000.
    int64_t off = static_cast<int64_t>(e.storedOffset) + (e.fromCentral ? dir.sfxOffset : 0);
    if (off < 0 || off + 30 > dataLimit) {
      e.problem = kBadLocalOffset;
      continue;
    }
    uint8_t h[30], stored[30];
    if (!rd.ReadAt(off, h, 30) || !IsLocalSignature(Get32(h))) {
      e.problem = kBadLocalOffset;
      continue;
    }
    const bool localEnciphered = IsEncipheredSignature(Get32(h));
    if (localEnciphered) {
      std::memcpy(stored, h, 30);
      DecipherRecord(h, 30, nullptr);
    }
    uint16_t nameLen = Get16(h + 26), extraLen = Get16(h + 28);
    std::string localName;
    if (!ReadString(rd, off + 30, nameLen, localName)) {
      e.problem = kBadLocalOffset;
      continue;
    }
    if (localEnciphered) DecipherRecord(stored, 30, &localName);
    // Compares the raw bytes, so the outcome does not depend on how the names are decoded.
    if (localName != e.rawName) {
      e.problem = kBadFileHeader;
      continue;
    }
    e.headerOffset = off;
    e.dataOffset = off + 30 + nameLen + extraLen;
    // The first test bounds the compressed size, so the sum in the second cannot wrap around.
    if (e.compressedSize > static_cast<uint64_t>(dataLimit) ||
        static_cast<uint64_t>(e.dataOffset) + e.compressedSize > static_cast<uint64_t>(dataLimit)) {
      e.problem = kBadLocalOffset;
      continue;
    }
    spans.push_back({off, e.dataOffset + static_cast<int64_t>(e.compressedSize), i});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  // Entries sorted by start may not begin before the furthest end seen so far; touching is
  // allowed. Spans 0-100, 40-60 and 80-90 mark all three: the third is measured against 100, the
  // reach of the first, not against its neighbour's 60. Starting at -1 keeps the first span from
  // being marked.
  int64_t reach = -1;
  size_t reachIndex = 0;
  for (const Span& sp : spans) {
    if (sp.begin < reach) {
      dir.entries[sp.index].problem = kBadLocalOffset;
      dir.entries[reachIndex].problem = kBadLocalOffset;
    }
    if (sp.end > reach) {
      reach = sp.end;
      reachIndex = sp.index;
    }
  }
}

void ApplyExtraSizes(const std::string& extra, bool central, uint32_t usize32, uint32_t csize32, uint32_t offset32,
                     TExtraSizes& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
  size_t n = extra.size(), i = 0;
  while (i + 4 <= n) {
    uint16_t tag = Get16(p + i), len = Get16(p + i + 2);
    size_t dataStart = i + 4;
    // A block that claims more than is left ends the scan; values found in earlier blocks stay.
    if (dataStart + len > n) break;
    const uint8_t* d = p + dataStart;
    if (tag == kExtraZip64) {
      // The Zip64 block has no field marks: it lists, in fixed order, only the values whose 32-bit
      // field is all ones. In a central record with size and offset saturated but the packed size
      // given, the first eight bytes are the size and the next eight the offset.
      size_t k = 0;
      auto take = [&](uint64_t& v, bool& have) {
        // A block too short for a value leaves its `have` flag alone, and the caller falls back to
        // the 32-bit field.
        if (k + 8 <= len) {
          v = Get64(d + k);
          have = true;
          k += 8;
        }
      };
      // A local header's block holds both sizes whenever it is present.
      if (usize32 == 0xFFFFFFFFu || (!central && len >= 16)) take(out.uncompressed, out.haveUncompressed);
      if (csize32 == 0xFFFFFFFFu || (!central && len >= 16)) take(out.compressed, out.haveCompressed);
      if (central && offset32 == 0xFFFFFFFFu) take(out.offset, out.haveOffset);
    } else if (tag == kExtraPrivateSizes && len >= 4) {
      if (!out.haveCompressed) {
        // This block carries only the upper 16 bits of each value: a high part of 2 over 0x10
        // gives 0x200000010. Values already taken are kept, while a Zip64 block that comes later
        // still overwrites these.
        out.compressed = (static_cast<uint64_t>(Get16(d)) << 32) | csize32;
        out.haveCompressed = true;
      }
      if (!out.haveUncompressed) {
        out.uncompressed = (static_cast<uint64_t>(Get16(d + 2)) << 32) | usize32;
        out.haveUncompressed = true;
      }
      if (central && len >= 6 && !out.haveOffset) {
        out.offset = (static_cast<uint64_t>(Get16(d + 4)) << 32) | offset32;
        out.haveOffset = true;
      }
    }
    i = dataStart + len;
  }
}

std::string FindExtraBlock(const std::string& extra, uint16_t tag) {
  const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
  size_t n = extra.size(), i = 0;
  while (i + 4 <= n) {
    uint16_t t = Get16(p + i), len = Get16(p + i + 2);
    if (i + 4 + len > n) break;
    // Returns the first match without its four-byte tag and length. A missing block and an empty
    // one both give an empty string.
    if (t == tag) return extra.substr(i + 4, len);
    i += 4 + len;
  }
  return std::string();
}

std::string RemoveExtraBlocks(const std::string& extra, std::initializer_list<uint16_t> tags) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
  size_t n = extra.size(), i = 0;
  while (i + 4 <= n) {
    uint16_t t = Get16(p + i), len = Get16(p + i + 2);
    if (i + 4 + len > n) break;
    // Kept blocks are copied with tag and length, in their old order. A malformed tail ends the
    // loop and is not carried over.
    if (std::find(tags.begin(), tags.end(), t) == tags.end()) out.append(extra, i, 4 + len);
    i += 4 + len;
  }
  return out;
}

std::wstring DecodeEntryName(const std::string& raw, uint16_t flags, const std::string& extra, bool translateOem,
                             bool* notUtf8) {
  if (notUtf8) *notUtf8 = false;
  const bool flagged = (flags & kFlagUtf8) != 0;
  // The UTF-8 flag is believed only if the bytes really are UTF-8; otherwise the Unicode path
  // block gets its chance.
  if (flagged && IsValidUtf8(raw)) return Utf8ToWide(raw);
  std::string up = FindExtraBlock(extra, kExtraUnicodePath);
  // The block holds a version byte, the CRC-32 of the raw name and then the UTF-8 name from byte
  // 5. A CRC that differs means the raw name was changed without the block, so the block is
  // ignored.
  if (up.size() >= 5 && static_cast<uint8_t>(up[0]) == 1 &&
      Get32(reinterpret_cast<const uint8_t*>(up.data()) + 1) == Crc32(raw.data(), raw.size()))
    return Utf8ToWide(std::string_view(up).substr(5));
  if (flagged) {
    // Flagged, not valid and without a usable block: the name is converted all the same, and the
    // caller is told.
    if (notUtf8) *notUtf8 = true;
    return Utf8ToWide(raw);
  }
  bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  if (ascii) return std::wstring(raw.begin(), raw.end());
  // Code page 437 is the original DOS character set; 0 selects the system's ANSI page.
  return CodePageToWide(raw, translateOem ? 437 : 0);
}

std::string EncodeEntryName(const std::wstring& name, bool& utf8) {
  bool ascii = std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x80; });
  // ASCII has the same bytes in UTF-8, so such a name needs no flag and reports false.
  utf8 = !ascii;
  if (ascii) return std::string(name.begin(), name.end());
  return WideToUtf8(name);
}

uint32_t DosStampFromParts(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return kDosStampDefault & 0xFFFF0000u;  // 1980-01-01 00:00
  // Seven bits hold the year, so 1980 + 127 is the last one possible. The other parts are not
  // checked and must come in range.
  if (year > 2107) year = 2107;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are kept in steps of two, so an odd one is rounded down. 2024-05-17 13:45:31 gives
  // date 0x58B1 and time 0x6DAF, and reads back as 13:45:30.
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

bool DosStampParts(uint32_t stamp, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  uint32_t date = stamp >> 16, time = stamp & 0xFFFF;
  year = 1980 + static_cast<int>(date >> 9);
  month = static_cast<int>((date >> 5) & 0x0F);
  day = static_cast<int>(date & 0x1F);
  hour = static_cast<int>(time >> 11);
  minute = static_cast<int>((time >> 5) & 0x3F);
  second = static_cast<int>((time & 0x1F) * 2);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The parts are already filled in when false is returned. The bit fields can hold months 0 and
  // 13 to 15, hours up to 31 and seconds up to 62, so each is tested; the month comes first
  // because it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int maxDay = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= maxDay && hour < 24 && minute < 60 && second < 60;
}

double DosStampToDateTime(uint32_t stamp) {
  int y, mo, d, h, mi, s;
  // A zero stamp, like an impossible date further down, is replaced by the default stamp, so a
  // date always comes out.
  if (stamp == 0) stamp = kDosStampDefault;
  if (!DosStampParts(stamp, y, mo, d, h, mi, s)) DosStampParts(kDosStampDefault, y, mo, d, h, mi, s);
  // Days from 1899-12-30 (civil-from-days arithmetic).
  auto daysFromCivil = [](int yy, int mm, int dd) {
    // Counts years from March, which puts the leap day last: 1 March is day 0 and 29 February day
    // 365.
    yy -= mm <= 2;
    int era = (yy >= 0 ? yy : yy - 399) / 400;
    int yoe = yy - era * 400;
    int doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 to 1970-01-01. It cancels out below, where two such counts are
    // subtracted.
    return era * 146097 + doe - 719468;
  };
  double days = daysFromCivil(y, mo, d) - daysFromCivil(1899, 12, 30);
  // The time of day becomes a fraction: 1980-01-01 12:00 gives 29221.5.
  return days + (h * 3600 + mi * 60 + s) / 86400.0;
}

}  // namespace arc
