// The header walk of ARC and PAK.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Folders are nested archives in the same run of headers. The stack of their names gives each
// entry its path: file C inside A and B becomes "A/B/C".
void Walker::ArcPak() {
  int64_t pos = setup_.archiveStart;
  std::vector<std::string> folders;
  bool first = true;
  while (!Stopped()) {
    uint8_t h[29];
    const int64_t got = ReadSome(pos, h, 29);
    // Only after a first header may the file just end; an empty one is an error.
    if (got == 0 && !first) return;  // old archives end without a marker
    if (got < 2 || h[0] != 0x1A) {
      Bad(L"no ARC header", pos);
      return;
    }
    first = false;
    const uint8_t type = h[1];
    if (type == 0) return;
    if (type == 31) {
      // This 2-byte marker closes the innermost folder, and ends the walk when none is open.
      if (folders.empty()) return;
      folders.pop_back();
      if (!StepTo(pos, pos + 2, pos)) return;
      continue;
    }
    // Type 1 has no field for the unpacked size, so its header is 4 bytes shorter and the packed
    // size serves for both.
    const int64_t hsize = type == 1 ? 25 : 29;
    if (got < hsize) {
      Bad(L"an ARC header cut short", pos);
      return;
    }
    std::string prefix;
    for (const auto& f : folders) prefix += f + "/";
    const std::string name = prefix + UpToNul(h + 2, 13);
    const uint64_t packed = Get32(h + 15);
    THeaderWalkEntry w = NewEntry(pos);
    // The date goes in the high half and the time in the low one, as in a DOS stamp.
    w.entry.dosStamp = (static_cast<uint32_t>(Get16(h + 19)) << 16) | Get16(h + 21);
    w.entry.crc = Get16(h + 23);
    w.entry.compressedSize = packed;
    w.entry.uncompressedSize = type == 1 ? packed : Get32(h + 25);
    w.entry.method = type;
    if (type == 30) {
      // A folder: its entries follow as a nested archive.
      w.entry.externalAttr = kAttrDirectory;
      w.entry.crc = 0;
      w.entry.compressedSize = w.entry.uncompressedSize = 0;
      Name(w, Oem(name), true);
      Emit(w);
      folders.push_back(UpToNul(h + 2, 13));
      if (folders.size() > 256) {
        Bad(L"ARC folders nested too deep", pos);
        return;
      }
      // Steps over the header alone, so that the folder's contents are walked next.
      if (!StepTo(pos, pos + hsize, pos)) return;
      continue;
    }
    w.entry.externalAttr = kAttrArchive;
    Name(w, Oem(name), false);
    if (packed > static_cast<uint64_t>(size_ - pos - hsize)) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    Emit(w);
    if (!StepTo(pos, pos + hsize + static_cast<int64_t>(packed), pos)) return;
  }
}

}  // namespace arc::walk
