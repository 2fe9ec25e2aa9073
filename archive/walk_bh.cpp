// The header walk of BH.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Walks the archive record by record: a 37-byte header, the name, then the packed data, so the
// next header's position follows from the sizes just read. An entry is named and emitted before
// the position moves on. A cut or impossible record is reported through Bad and ends the walk.
void Walker::Bh() {
  int64_t pos = setup_.archiveStart;
  bool first = true;
  while (!Stopped()) {
    uint8_t h[37];
    const int64_t got = ReadSome(pos, h, 37);
    if (got == 0 && !first) return;
    if (got < 4 || Get32(h) != 0x07054842u) {
      // The walk ends at the first record that is no file header (the
      // archive's directory), but never before one entry.
      if (first) Bad(L"no BH header", pos);
      return;
    }
    if (got < 37) {
      Bad(L"a BH header cut short", pos);
      return;
    }
    first = false;
    const size_t nameLen = Get16(h + 35);
    std::string name(nameLen, '\0');
    if (!Read(pos + 37, name.data(), static_cast<int64_t>(nameLen))) {
      Bad(L"a BH name cut short", pos);
      return;
    }
    THeaderWalkEntry w = NewEntry(pos);
    w.entry.versionMadeBy = h[6];
    w.entry.versionNeeded = h[7];
    const uint16_t flags = Get16(h + 8);
    w.entry.flags = (flags & 1) ? kFlagEncrypted : 0;
    w.entry.method = Get16(h + 10);
    w.entry.dosStamp = Get32(h + 12);
    const uint64_t packed = Get32(h + 16);
    // An encrypted entry's packed size includes 12 extra bytes, so 300 is listed as 288. Smaller
    // sizes stay as they are, which keeps the unsigned subtraction from wrapping. The step to the
    // next header still needs the full `packed`.
    w.entry.compressedSize = (flags & 1) && packed > 11 ? packed - 12 : packed;
    w.entry.uncompressedSize = Get32(h + 20);
    w.entry.crc = Get32(h + 24);
    w.entry.externalAttr = Get32(h + 28) & 0xFFFF;
    const bool folder = (w.entry.externalAttr & kAttrDirectory) != 0;
    Name(w, Oem(name), folder);
    const int64_t dataAt = pos + 37 + static_cast<int64_t>(nameLen);
    if (packed > static_cast<uint64_t>(size_ - dataAt)) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    Emit(w);
    if (!StepTo(pos, dataAt + static_cast<int64_t>(packed), pos)) return;
  }
}

}  // namespace arc::walk
