// The header walk of CAB.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Lists a cabinet and the cabinets that continue it. The loop calls CabOne for one volume at a
// time; that reads the header, the folder records and the file records, emits the entries and
// hands back the name of the following cabinet. An empty name, a stop or a volume that cannot be
// opened ends the loop. Only the first cabinet may begin at an offset; later ones are read from 0.
void Walker::Cab() {
  int64_t start = setup_.archiveStart;
  bool continuation = false;
  for (;;) {
    std::wstring nextName;
    if (!CabOne(start, continuation, nextName)) return;
    if (nextName.empty() || Stopped()) return;
    TArchiveFS& fs = setup_.fs ? *setup_.fs : DefaultFS();
    if (!NextVolume(fs.FolderOf(volumeName_) + nextName)) return;
    start = 0;
    continuation = true;
  }
}

bool Walker::CabOne(int64_t start, bool continuation, std::wstring& nextName) {
  uint8_t h[36];
  if (!Read(start, h, 36) || std::memcmp(h, "MSCF", 4) != 0) {
    Bad(L"no cabinet header", start);
    return false;
  }
  const uint32_t filesAt = Get32(h + 16);
  // The two version bytes become one number: 1 and 3 give 13.
  const uint16_t version = static_cast<uint16_t>(h[25] * 10 + h[24]);
  const uint16_t folders = Get16(h + 26), files = Get16(h + 28), flags = Get16(h + 30);
  int64_t p = start + 36;
  unsigned folderReserve = 0;
  if (flags & 0x0004) {
    uint8_t r[4];
    if (!Read(p, r, 4)) {
      Bad(L"a cabinet header cut short", start);
      return false;
    }
    folderReserve = r[2];
    // Skips the four bytes and the reserve they announce. The third byte is a reserve per folder
    // record, added to the stride of the folder loop.
    p += 4 + Get16(r);
  }
  // Reads a zero-ended string at p and moves p past the zero; it fails if no zero turns up within
  // 256 bytes. The strings lie one after another, so the previous cabinet's pair must be read to
  // reach the next one's.
  auto text = [&](std::string& out) {
    uint8_t buf[256];
    const int64_t got = ReadSome(p, buf, sizeof buf);
    size_t len = 0;
    while (len < static_cast<size_t>(got) && buf[len] != 0) ++len;
    if (len == static_cast<size_t>(got)) return false;
    out.assign(reinterpret_cast<const char*>(buf), len);
    p += static_cast<int64_t>(len) + 1;
    return true;
  };
  std::string prevCab, prevDisk, nextCab, nextDisk;
  if ((flags & 0x0001) && (!text(prevCab) || !text(prevDisk))) {
    Bad(L"a cabinet header cut short", start);
    return false;
  }
  if ((flags & 0x0002) && (!text(nextCab) || !text(nextDisk))) {
    Bad(L"a cabinet header cut short", start);
    return false;
  }
  std::vector<uint16_t> methods;
  for (unsigned i = 0; i < folders; ++i) {
    uint8_t f[8];
    if (!Read(p, f, 8)) {
      Bad(L"a cabinet folder record cut short", p);
      return false;
    }
    methods.push_back(Get16(f + 6) & 0x000F);
    p += 8 + folderReserve;
  }
  int64_t pos = start + filesAt;
  if (filesAt < 36 || pos > size_) {
    Bad(L"cabinet file records outside the file", start);
    return false;
  }
  for (unsigned i = 0; i < files && !Stopped(); ++i) {
    uint8_t r[16 + 257];
    const int64_t got = ReadSome(pos, r, sizeof r);
    size_t len = 0;
    while (16 + len < static_cast<size_t>(got) && r[16 + len] != 0) ++len;
    if (got < 17 || 16 + len >= static_cast<size_t>(got)) {
      Bad(L"a cabinet file record cut short", pos);
      return false;
    }
    const uint16_t folder = Get16(r + 8), attribs = Get16(r + 14);
    const std::string raw(reinterpret_cast<const char*>(r + 16), len);
    // Files continued from the cabinet before were listed there.
    const bool fromPrevious = folder == 0xFFFD || folder == 0xFFFF;
    if (!(continuation && fromPrevious)) {
      THeaderWalkEntry w = NewEntry(pos);
      w.entry.dosStamp = (static_cast<uint32_t>(Get16(r + 10)) << 16) | Get16(r + 12);
      w.entry.versionMadeBy = w.entry.versionNeeded = version;
      // A file record holds only the unpacked size, so both sizes get it.
      w.entry.compressedSize = w.entry.uncompressedSize = Get32(r);
      // 0xFFFE means the last folder, the two "from previous" values the first one. Without
      // folders `size() - 1` wraps to a huge index, which the range test on the next line turns
      // into method 0.
      const size_t fi = folder == 0xFFFE ? methods.size() - 1 : fromPrevious ? 0 : folder;
      w.entry.method = fi < methods.size() ? methods[fi] : 0;
      w.entry.externalAttr = attribs & 0x3F;
      const std::wstring name = (attribs & 0x80) ? Utf8ToWide(raw) : Oem(raw);
      Name(w, name, (attribs & kAttrDirectory) != 0);
      Emit(w);
    }
    if (!StepTo(pos, pos + 16 + static_cast<int64_t>(len) + 1, pos)) return false;
  }
  if (!nextCab.empty()) nextName = Oem(nextCab);
  return true;
}

}  // namespace arc::walk
