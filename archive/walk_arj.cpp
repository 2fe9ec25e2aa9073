// The header walk of ARJ.
#include "archive/header_walker.h"

namespace arc::walk {

// One basic header with its extended headers; `next` is where its data
// starts. False at the end of the archive (size 0) or on an error.
bool Walker::ArjHeader(int64_t pos, std::vector<uint8_t>& hdr, int64_t& dataAt, bool& end) {
  end = false;
  uint8_t b[4];
  if (!Read(pos, b, 4) || b[0] != 0x60 || b[1] != 0xEA) {
    Bad(L"no ARJ header", pos);
    return false;
  }
  const uint16_t size = Get16(b + 2);
  if (size == 0) {
    end = true;
    return false;
  }
  if (size > 2600 || size < 30) {
    Bad(L"an ARJ header of a wrong size", pos);
    return false;
  }
  hdr.resize(size);
  if (!Read(pos + 4, hdr.data(), size)) {
    Bad(L"an ARJ header cut short", pos);
    return false;
  }
  if (hdr[0] < 30 || hdr[0] > size) {
    Bad(L"an ARJ header whose fields pass its end", pos);
    return false;
  }
  int64_t at = pos + 4 + size + 4;
  for (int guard = 0;; ++guard) {
    uint8_t e[2];
    if (!Read(at, e, 2) || guard > 1000) {
      Bad(L"an ARJ extended header cut short", at);
      return false;
    }
    const uint16_t extSize = Get16(e);
    at += 2;
    if (extSize == 0) break;
    at += extSize + 4;
  }
  dataAt = at;
  return true;
}

void Walker::Arj() {
  int64_t pos = setup_.archiveStart;
  std::vector<uint8_t> hdr;
  int64_t dataAt = 0;
  bool end = false;
  // The main header first.
  if (!ArjHeader(pos, hdr, dataAt, end)) {
    if (end) Bad(L"no ARJ main header", pos);
    return;
  }
  uint8_t version = hdr[1], minVersion = hdr[2];
  pos = dataAt;
  while (!Stopped()) {
    if (!ArjHeader(pos, hdr, dataAt, end)) {
      if (end && pending_) {
        if (!NextVolume(NextWalkVolumeName(setup_.type, volumeName_, false))) return;
        pos = 0;
        if (!ArjHeader(pos, hdr, dataAt, end)) {
          if (end) Bad(L"no ARJ main header", pos);
          return;
        }
        pos = dataAt;
        continue;
      }
      return;
    }
    const uint8_t* h = hdr.data();
    const uint8_t flags = h[4];
    const uint64_t packed = Get32(h + 12);
    const size_t nameAt = h[0];
    const std::string name = UpToNul(h + nameAt, hdr.size() - nameAt);
    if (flags & 0x08) {
      // A continuation part of the file the previous volume began.
      if (pending_) {
        // Each part keeps the CRC of its own bytes: joined, they give the
        // file's.
        pending_->entry.compressedSize += packed;
        pending_->entry.crc = CombineCrc32(pending_->entry.crc, Get32(h + 20), Get32(h + 16));
        pending_->entry.uncompressedSize += Get32(h + 16);
        if (!(flags & 0x04)) FlushPending();
      }
    } else {
      FlushPending();
      THeaderWalkEntry w = NewEntry(pos);
      const uint8_t fileType = h[6];
      w.entry.externalAttr = Get16(h + 26);
      w.entry.versionMadeBy = h[1];
      w.entry.versionNeeded = h[2];
      w.entry.method = h[5];
      w.entry.dosStamp = Get32(h + 8);
      w.entry.compressedSize = packed;
      w.entry.uncompressedSize = Get32(h + 16);
      w.entry.crc = Get32(h + 20);
      w.entry.flags = (flags & 0x01) ? kFlagEncrypted : 0;
      const bool folder = fileType == 3;
      if (folder) w.entry.crc = 0;
      Name(w, Oem(name), folder);
      if (fileType != 4) {  // a volume label is no entry
        if (flags & 0x04)
          pending_ = std::make_unique<THeaderWalkEntry>(std::move(w));
        else
          Emit(w);
      }
    }
    (void)version;
    (void)minVersion;
    if (packed > static_cast<uint64_t>(size_ - dataAt)) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    if (!StepTo(pos, dataAt + static_cast<int64_t>(packed), pos)) return;
  }
}

}  // namespace arc::walk
