// The header walk of ZOO.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Follows the chain of directory entries whose first offset stands at byte 24 of the archive
// header. An entry holds the offset of the next one at byte 6, so one whose byte 30 is not zero is
// left out of the output while its link is still followed.
void Walker::Zoo() {
  uint8_t a[34];
  if (!Read(0, a, 34) || Get32(a + 20) != 0xFDC4A7DCu) {
    Bad(L"no ZOO archive header", 0);
    return;
  }
  int64_t pos = Get32(a + 24);
  int64_t last = 0;
  while (!Stopped()) {
    uint8_t d[58];
    const int64_t got = ReadSome(pos, d, 58);
    // 51 bytes hold the fixed fields up to the 13-byte name at 38 (38 + 13 = 51), so an entry cut
    // off there can still be read. The long-name lengths at 56 and 57 need the full 58.
    if (got < 51 || Get32(d) != 0xFDC4A7DCu) {
      Bad(L"no ZOO directory entry", pos);
      return;
    }
    const int64_t next = Get32(d + 6);
    // The chain ends with an empty entry.
    if (next == 0) return;
    if (d[30] == 0) {
      THeaderWalkEntry w = NewEntry(pos);
      std::string name = UpToNul(d + 38, 13), dir;
      if (d[4] == 2 && got >= 58) {
        const size_t nameLen = d[56], dirLen = d[57];
        std::vector<uint8_t> v(nameLen + dirLen);
        if (!v.empty() && Read(pos + 58, v.data(), static_cast<int64_t>(v.size()))) {
          const std::string longName = UpToNul(v.data(), nameLen);
          if (!longName.empty()) name = longName;
          dir = UpToNul(v.data() + nameLen, dirLen);
        }
      }
      if (!dir.empty() && dir.back() != '/') dir += '/';
      Name(w, Oem(dir + name), false);
      w.entry.method = d[5];
      w.entry.dosStamp = (static_cast<uint32_t>(Get16(d + 14)) << 16) | Get16(d + 16);
      w.entry.crc = Get16(d + 18);
      w.entry.uncompressedSize = Get32(d + 20);
      w.entry.compressedSize = Get32(d + 24);
      w.entry.versionMadeBy = w.entry.versionNeeded = static_cast<uint16_t>(d[28] * 10 + d[29]);
      w.entry.externalAttr = kAttrArchive;
      const uint32_t commentAt = Get32(d + 32), commentLen = Get16(d + 36);
      if (commentAt != 0 && commentLen != 0) {
        std::string c(commentLen, '\0');
        if (Read(commentAt, c.data(), commentLen)) w.entry.comment = c;
      }
      // Added in 64 bits, so an offset of 0xFFFFFFFF plus a size of 2 gives 4294967297 rather than
      // wrapping to 1.
      if (static_cast<uint64_t>(Get32(d + 10)) + w.entry.compressedSize > static_cast<uint64_t>(size_)) {
        Bad(L"an entry that runs past the end of the file", pos);
        return;
      }
      Emit(w);
    }
    last = pos;
    if (!StepTo(pos, next, last)) return;
  }
}

}  // namespace arc::walk
