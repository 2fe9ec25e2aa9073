// The header walk of gzip.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Turns a gzip or compress(1) file into a single entry. The header's optional fields are stepped
// over in their stored order, since the position of each depends on the one before; that leaves p
// at the packed data. The CRC and unpacked size come from the last eight bytes of the file.
void Walker::GZip() {
  const int64_t start = setup_.archiveStart;
  uint8_t h[10];
  if (!Read(start, h, 10) || h[0] != 0x1F) {
    Bad(L"no gzip header", start);
    return;
  }
  THeaderWalkEntry w = NewEntry(start);
  // The archive's own name without its extension, when none is stored.
  std::wstring base = setup_.archiveFile;
  const size_t slash = base.find_last_of(L"/\\");
  if (slash != std::wstring::npos) base = base.substr(slash + 1);
  const size_t dot = base.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) {
    std::wstring ext = AsciiLower(base.substr(dot));
    // "notes.txt.gz" becomes "notes.txt" and "src.tgz" becomes "src.tar"; a name whose only dot
    // comes first is kept whole.
    base = base.substr(0, dot);
    if (ext == L".tgz" || ext == L".taz") base += L".tar";
  }
  w.entry.externalAttr = 0;
  // The attributes are optional: if they cannot be had, the exception is dropped and the entry is
  // listed with 0.
  try {
    TArchiveFS& fs = setup_.fs ? *setup_.fs : DefaultFS();
    w.entry.externalAttr = fs.Info(setup_.archiveFile).attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem);
  } catch (...) {
  }
  if (h[1] == 0x9D) {
    // compress(1) data: nothing in it but the stream.
    Name(w, base, false);
    w.entry.dosStamp = setup_.archiveDate;
    w.entry.compressedSize = static_cast<uint64_t>(size_ - start);
    Emit(w);
    return;
  }
  if (h[1] != 0x8B && h[1] != 0x9E) {
    Bad(L"a gzip header of an unknown kind", start);
    return;
  }
  const uint8_t flags = h[3];
  if (flags & 0xE0) {
    Bad(L"a gzip header with reserved flags", start);
    return;
  }
  int64_t p = start + 10;
  if (flags & 0x04) {
    uint8_t x[2];
    if (!Read(p, x, 2)) {
      Bad(L"a gzip header cut short", start);
      return;
    }
    p += 2 + Get16(x);
  }
  std::string stored;
  // Leaves p just past the terminating zero, reading as many blocks as that takes. Text beyond
  // 32768 bytes is dropped but still scanned, so the next field is found; a null `out` only skips.
  auto zeroEnded = [&](std::string* out) {
    std::string s;
    for (;;) {
      uint8_t buf[256];
      const int64_t got = ReadSome(p, buf, sizeof buf);
      if (got == 0) return false;
      for (int64_t i = 0; i < got; ++i) {
        if (buf[i] == 0) {
          p += i + 1;
          if (out) *out = s;
          return true;
        }
        if (s.size() < 32768) s.push_back(static_cast<char>(buf[i]));
      }
      p += got;
    }
  };
  if ((flags & 0x08) && !zeroEnded(&stored)) {
    Bad(L"a gzip name cut short", start);
    return;
  }
  if ((flags & 0x10) && !zeroEnded(nullptr)) {
    Bad(L"a gzip comment cut short", start);
    return;
  }
  // The two-byte header checksum is skipped, not verified.
  if (flags & 0x02) p += 2;
  // Guarantees that the packed size computed below, `size_ - p - 8`, is not negative.
  if (p + 8 > size_) {
    Bad(L"a gzip file without its trailer", start);
    return;
  }
  uint8_t t[8];
  if (!Read(size_ - 8, t, 8)) {
    Bad(L"a gzip trailer that cannot be read", size_ - 8);
    return;
  }
  Name(w, (flags & 0x08) ? Slashed(CodePageToWide(stored, 28591)) : base, false);
  const uint32_t mtime = Get32(h + 4);
  w.entry.dosStamp = mtime ? UnixStamp(mtime) : setup_.archiveDate;
  w.entry.method = h[2];
  w.entry.compressedSize = static_cast<uint64_t>(size_ - p - 8);
  w.entry.crc = Get32(t);
  w.entry.uncompressedSize = Get32(t + 4);
  Emit(w);
}

}  // namespace arc::walk
