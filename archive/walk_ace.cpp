// The header walk of ACE.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Walks header by header: a block is 4 leading bytes, `hsize` bytes of header and then its data,
// if it has any. File headers go to AceFile, and other types are stepped over.
void Walker::Ace() {
  int64_t pos = setup_.archiveStart;
  uint8_t version = 0;
  if (!AceOpen(pos, version)) return;
  while (!Stopped()) {
    uint8_t b[4];
    if (!Read(pos, b, 4)) {
      // Ending exactly at the file's size is the normal end; leftover bytes too few for a header
      // are damage.
      if (pos != size_) {
        Bad(L"an ACE header cut short", pos);
        return;
      }
      // The last file goes on in the next volume, which opens with a main header of its own, so
      // the position restarts at 0.
      if (pending_) {
        if (!NextVolume(NextWalkVolumeName(setup_.type, volumeName_, false))) return;
        pos = 0;
        if (!AceOpen(pos, version)) return;
        continue;
      }
      return;
    }
    const uint16_t hsize = Get16(b + 2);
    // Type (1 byte) and flags (2 bytes) are the least a header holds; the size field needs 4 more,
    // hence the 7 below.
    if (hsize < 3) {
      Bad(L"an ACE header too short", pos);
      return;
    }
    // The 4 leading bytes are kept, so offsets into `hdr` count from the header's start.
    std::vector<uint8_t> hdr(static_cast<size_t>(hsize) + 4);
    if (!Read(pos, hdr.data(), static_cast<int64_t>(hdr.size()))) {
      Bad(L"an ACE header cut short", pos);
      return;
    }
    const uint8_t type = hdr[4];
    const uint16_t flags = Get16(hdr.data() + 5);
    uint64_t data = 0;
    if (flags & 0x0001) {
      if (hsize < 7) {
        Bad(L"an ACE header too short for its size field", pos);
        return;
      }
      data = Get32(hdr.data() + 7);
    }
    if (type == 1 && !AceFile(hdr, flags, pos, version)) return;
    if (data > static_cast<uint64_t>(size_ - pos)) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    // A header at 100 with `hsize` 40 and 500 bytes of data leads to 644.
    if (!StepTo(pos, pos + 4 + hsize + static_cast<int64_t>(data), pos)) return;
  }
}

// Moves `pos` past the main header only on success; on failure it stays at the header.
bool Walker::AceOpen(int64_t& pos, uint8_t& version) {
  uint8_t h[31];
  if (!Read(pos, h, 31) || h[4] != 0 || std::memcmp(h + 7, "**ACE**", 7) != 0) {
    Bad(L"no ACE main header", pos);
    return false;
  }
  version = h[15];
  const int64_t next = pos + 4 + Get16(h + 2);
  // 27 plus the 4 leading bytes makes the 31 bytes read above.
  if (Get16(h + 2) < 27 || next > size_) {
    Bad(L"an ACE main header of a wrong size", pos);
    return false;
  }
  pos = next;
  return true;
}

bool Walker::AceFile(const std::vector<uint8_t>& hdr, uint16_t flags, int64_t pos, uint8_t version) {
  const uint8_t* h = hdr.data();
  if (hdr.size() < 35 || 35 + static_cast<size_t>(Get16(h + 33)) > hdr.size()) {
    Bad(L"an ACE file header too short for its name", pos);
    return false;
  }
  const uint64_t packed = Get32(h + 7);
  // ACE keeps the CRC one's-complemented.
  const uint32_t crc = ~Get32(h + 23);
  const bool before = (flags & 0x1000) != 0, after = (flags & 0x2000) != 0;
  // A continued part adds its packed size and replaces the CRC, so the last part's CRC stands.
  // With nothing pending, the part starts an entry of its own below.
  if (before && pending_) {
    pending_->entry.compressedSize += packed;
    pending_->entry.crc = crc;
    if (!after) FlushPending();
    return !stop_;
  }
  FlushPending();
  THeaderWalkEntry w = NewEntry(pos);
  w.entry.externalAttr = Get32(h + 19) & 0xFFFF;
  const std::string name(reinterpret_cast<const char*>(h + 35), Get16(h + 33));
  Name(w, Oem(name), (w.entry.externalAttr & kAttrDirectory) != 0);
  w.entry.dosStamp = Get32(h + 15);
  w.entry.versionMadeBy = w.entry.versionNeeded = version;
  w.entry.crc = (w.entry.externalAttr & kAttrDirectory) ? 0 : crc;
  w.entry.method = h[27];
  w.entry.flags = (flags & 0x4000) ? kFlagEncrypted : 0;
  return EmitVolumePart(w, before, after, packed, Get32(h + 11));
}

}  // namespace arc::walk
