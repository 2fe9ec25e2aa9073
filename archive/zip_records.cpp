/*
 * Builds ZIP headers and end records as byte strings, and writes a whole central directory from a
 * list of entries and offsets. Values that do not fit 32 bits are replaced by 0xFFFFFFFF in the
 * fixed fields and carried in a Zip64 block. An entry marked as enciphered has its finished record
 * run through the header cipher last, since lengths and fields must be in place by then.
 * WriteDirectoryRecords takes the directory's bounds from the stream position, so the stream must
 * stand right behind the last entry.
 */
#include "archive/zip_records.h"

#include "archive/zip_cipher.h"
using namespace base;

namespace arc {

namespace {
// The enciphered-header form of a record of `fixed` bytes followed by its
// name: signature byte 1 becomes "L", the rest of the fixed part and the
// name run through the cipher from the fixed header key state.
std::string Enciphered(std::string record, size_t fixed, size_t nameLength) {
  record[1] = 'L';
  TZipCipher c = ZipHeaderKeyState();
  // The four signature bytes stay readable, and so do the extra field and comment behind the name.
  // For a local header with an 8-byte name, 26 + 8 = 34 bytes are enciphered.
  c.Encrypt(record.data() + 4, fixed - 4 + nameLength);
  return record;
}
}  // namespace

std::string Zip64Extra(bool usize, uint64_t u, bool csize, uint64_t c, bool offset, uint64_t o) {
  std::string d;
  if (usize) Append64(d, u);
  if (csize) Append64(d, c);
  if (offset) Append64(d, o);
  if (d.empty()) return d;
  std::string b;
  Append16(b, kExtraZip64);
  // The length leaves out the block's own 4-byte header: two sizes give 16 here and a block of 20
  // bytes.
  Append16(b, static_cast<uint16_t>(d.size()));
  return b + d;
}

std::string LocalHeaderRecord(const TZipEntry& e, bool zip64, uint32_t crc, uint64_t csize, uint64_t usize) {
  std::string h;
  Append32(h, kSigLocal);
  Append16(h, zip64 ? 45 : 20);
  Append16(h, e.flags);
  Append16(h, e.method);
  Append16(h, static_cast<uint16_t>(e.dosStamp & 0xFFFF));
  Append16(h, static_cast<uint16_t>(e.dosStamp >> 16));
  Append32(h, crc);
  Append32(h, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(csize));
  Append32(h, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(usize));
  // Both sizes go in even when small, so a header rewritten with the final values is exactly as
  // long as the provisional one.
  const std::string extra = zip64 ? Zip64Extra(true, usize, true, csize, false, 0) : std::string();
  Append16(h, static_cast<uint16_t>(e.rawName.size()));
  Append16(h, static_cast<uint16_t>(extra.size()));
  h += e.rawName + extra;
  return e.enciphered ? Enciphered(std::move(h), 30, e.rawName.size()) : h;
}

std::string CentralRecord(const TZipEntry& e, uint64_t offset) {
  const bool bigU = e.uncompressedSize >= kMax32, bigC = e.compressedSize >= kMax32, bigO = offset >= kMax32;
  const std::string zip64Block = Zip64Extra(bigU, e.uncompressedSize, bigC, e.compressedSize, bigO, offset);
  // Old size blocks are removed first, or a reader could meet stale values before the new ones.
  std::string extra = RemoveExtraBlocks(e.extra, {kExtraZip64, kExtraPrivateSizes}) + zip64Block;
  if (extra.size() > 0xFFFF) extra = zip64Block;
  uint16_t madeBy = e.versionMadeBy, needed = e.versionNeeded;
  if (bigU || bigC || bigO) {
    // The low byte is the version and the high byte the host system, which is kept: 0x0314 becomes
    // 0x032D.
    if ((madeBy & 0xFF) < 45) madeBy = static_cast<uint16_t>((madeBy & 0xFF00) | 45);
    if (needed < 45) needed = 45;
  }
  std::string cd;
  Append32(cd, kSigCentral);
  Append16(cd, madeBy);
  Append16(cd, needed);
  Append16(cd, e.flags);
  Append16(cd, e.method);
  Append16(cd, static_cast<uint16_t>(e.dosStamp & 0xFFFF));
  Append16(cd, static_cast<uint16_t>(e.dosStamp >> 16));
  Append32(cd, e.crc);
  Append32(cd, bigC ? 0xFFFFFFFFu : static_cast<uint32_t>(e.compressedSize));
  Append32(cd, bigU ? 0xFFFFFFFFu : static_cast<uint32_t>(e.uncompressedSize));
  Append16(cd, static_cast<uint16_t>(e.rawName.size()));
  Append16(cd, static_cast<uint16_t>(extra.size()));
  Append16(cd, static_cast<uint16_t>(e.comment.size()));
  Append16(cd, 0);
  Append16(cd, e.internalAttr);
  Append32(cd, e.externalAttr);
  Append32(cd, bigO ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
  cd += e.rawName + extra + e.comment;
  return e.enciphered ? Enciphered(std::move(cd), 46, e.rawName.size()) : cd;
}

std::string EndRecords(uint64_t entries, uint64_t cdStart, uint64_t cdEnd, const std::string& archiveComment) {
  const uint64_t cdSize = cdEnd - cdStart;
  std::string tail;
  if (entries > 0xFFFF || cdStart >= kMax32 || cdSize >= kMax32) {
    Append32(tail, kSigZip64End);
    // Counts what follows this field: 2 + 2 + 4 + 4 + 4 * 8 = 44 bytes.
    Append64(tail, 44);
    Append16(tail, 45);
    Append16(tail, 45);
    Append32(tail, 0);
    Append32(tail, 0);
    Append64(tail, entries);
    Append64(tail, entries);
    Append64(tail, cdSize);
    Append64(tail, cdStart);
    Append32(tail, kSigZip64Locator);
    Append32(tail, 0);
    // The Zip64 end record is the first thing in `tail`, so it starts where the directory ends.
    Append64(tail, cdEnd);
    Append32(tail, 1);
  }
  const std::string comment = archiveComment.substr(0, 0xFFFF);
  const uint16_t count = entries > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(entries);
  Append32(tail, kSigEnd);
  Append16(tail, 0);
  Append16(tail, 0);
  Append16(tail, count);
  Append16(tail, count);
  Append32(tail, cdSize >= kMax32 ? 0xFFFFFFFFu : static_cast<uint32_t>(cdSize));
  Append32(tail, cdStart >= kMax32 ? 0xFFFFFFFFu : static_cast<uint32_t>(cdStart));
  Append16(tail, static_cast<uint16_t>(comment.size()));
  return tail + comment;
}

void WriteDirectoryRecords(TStream& out, const TDirectoryList& list, const std::string& comment) {
  const int64_t cdStart = out.Position();
  auto write = [&out](const std::string& piece) { out.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size())); };
  // Written in pieces of about a megabyte: a directory of many entries is
  // never held whole.
  std::string cd;
  for (const auto& [entry, offset] : list) {
    cd += CentralRecord(*entry, static_cast<uint64_t>(offset));
    if (cd.size() >= (1u << 20)) {
      write(cd);
      cd.clear();
    }
  }
  // The remainder must be out before Position is read below, as that position is taken for the
  // directory's end.
  write(cd);
  write(EndRecords(list.size(), static_cast<uint64_t>(cdStart), static_cast<uint64_t>(out.Position()), comment));
}

int64_t VerbatimEntryEnd(TStream& input, const TZipEntry& e, int64_t limit) {
  int64_t end = e.dataOffset + static_cast<int64_t>(e.compressedSize);
  if (!(e.flags & kFlagDataDescriptor)) return end;
  // Zeroed so that a short read at the end of the file does not pass for a signature.
  uint8_t sig[4] = {0};
  input.Seek(end, SeekOrigin::Begin);
  input.Read(sig, 4);
  const bool zip64 = !FindExtraBlock(e.extra, kExtraZip64).empty();
  // A descriptor is a CRC and two sizes: 4 + 2 * 4 = 12 bytes, or 4 + 2 * 8 = 20 with Zip64, and 4
  // more with a signature.
  const int64_t len = (zip64 ? 20 : 12) + (Get32(sig) == kSigDataDescriptor ? 4 : 0);
  // With data ending at 1000 and a 16-byte descriptor, a limit of 1016 gives 1016, but a limit of
  // 1010 gives 1000.
  return end + len <= limit ? end + len : end;
}

}  // namespace arc
