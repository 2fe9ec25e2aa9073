// The header walk of the MS compressed type (13 5D 65 8C).
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Lists an archive whose 54-byte main header lies at the start of the file. The extension records
// behind it must be followed to their end first, because the entries begin right after them. Then
// as many entries as the main header counts are read, each a 29-byte header, a name and packed
// data.
void Walker::MsGZ() {
  uint8_t a[54];
  if (!Read(0, a, 54) || Get32(a) != 0x8C655D13u) {
    Bad(L"no archive header", 0);
    return;
  }
  // Extension records: a 16-bit length that counts itself; 0 ends them.
  int64_t pos = 54;
  for (int guard = 0;; ++guard) {
    uint8_t e[2];
    if (!Read(pos, e, 2) || guard > 4096) {
      Bad(L"an extension record cut short", pos);
      return;
    }
    const uint16_t len = Get16(e);
    if (len == 0) {
      pos += 2;
      break;
    }
    // A length of 1 could not even cover its own two bytes, and stepping by it would lose the
    // record boundary.
    if (len < 2) {
      Bad(L"an extension record of a wrong size", pos);
      return;
    }
    pos += len;
  }
  const unsigned count = Get16(a + 12);
  for (unsigned i = 0; i < count && !Stopped(); ++i) {
    uint8_t h[29];
    if (!Read(pos, h, 29)) {
      Bad(L"an entry header cut short", pos);
      return;
    }
    const size_t nameLen = h[28];
    std::string name(nameLen, '\0');
    if (!Read(pos + 29, name.data(), static_cast<int64_t>(nameLen))) {
      Bad(L"an entry name cut short", pos);
      return;
    }
    THeaderWalkEntry w = NewEntry(pos);
    w.entry.uncompressedSize = Get32(h + 0);
    w.entry.compressedSize = Get32(h + 4);
    // The upper half of the stamp is stored first, so a single Get32 would swap the halves.
    w.entry.dosStamp = (static_cast<uint32_t>(Get16(h + 8)) << 16) | Get16(h + 10);
    w.entry.externalAttr = Get16(h + 12);
    const bool folder = (w.entry.externalAttr & kAttrDirectory) != 0;
    Name(w, Oem(name), folder);
    const int64_t dataAt = pos + 29 + static_cast<int64_t>(nameLen);
    if (w.entry.compressedSize > static_cast<uint64_t>(size_ - dataAt)) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    Emit(w);
    if (!StepTo(pos, dataAt + static_cast<int64_t>(w.entry.compressedSize), pos)) return;
  }
}

}  // namespace arc::walk
