// The header walk of HA.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Lists as many entries as the count in the four-byte header at the start of the file says. An
// entry is 17 fixed bytes, two zero-ended strings read by HaText, a block with its own length
// byte, and the packed data.
void Walker::Ha() {
  uint8_t a[4];
  if (!Read(0, a, 4) || a[0] != 'H' || a[1] != 'A') {
    Bad(L"no HA header", 0);
    return;
  }
  const unsigned count = Get16(a + 2);
  int64_t pos = 4;
  for (unsigned i = 0; i < count && !Stopped(); ++i) {
    uint8_t h[17];
    if (!Read(pos, h, 17)) {
      Bad(L"an HA header cut short", pos);
      return;
    }
    int64_t p = pos + 17;
    std::string path, name;
    if (!HaText(p, path) || !HaText(p, name)) {
      Bad(L"an HA name cut short", pos);
      return;
    }
    uint8_t mdi[1];
    if (!Read(p, mdi, 1)) {
      Bad(L"an HA header cut short", pos);
      return;
    }
    p += 1 + mdi[0];
    // The first byte holds two values: 0x21 means version 2 and method 1. Method 14 marks a
    // folder.
    const uint8_t method = h[0] & 0x0F;
    THeaderWalkEntry w = NewEntry(pos);
    const bool folder = method == 14;
    w.entry.externalAttr = folder ? kAttrDirectory : kAttrArchive;
    // HA keeps 0xFF between folders.
    std::replace(path.begin(), path.end(), '\xFF', '/');
    Name(w, Oem(path + name), folder);
    w.entry.versionMadeBy = w.entry.versionNeeded = h[0] >> 4;
    w.entry.method = method;
    w.entry.compressedSize = Get32(h + 1);
    w.entry.uncompressedSize = Get32(h + 5);
    w.entry.crc = Get32(h + 9);
    w.entry.dosStamp = UnixStamp(Get32(h + 13));
    // p is tested first because the skipped block may carry it past the end, where the subtraction
    // would become a huge unsigned number.
    if (p > size_ || w.entry.compressedSize > static_cast<uint64_t>(size_ - p)) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    Emit(w);
    if (!StepTo(pos, p + static_cast<int64_t>(w.entry.compressedSize), pos)) return;
  }
}

// Takes the text up to a zero and moves p past it. If there is none within 256 bytes it returns
// false and leaves p and out untouched.
bool Walker::HaText(int64_t& p, std::string& out) {
  uint8_t buf[256];
  const int64_t got = ReadSome(p, buf, sizeof buf);
  for (int64_t i = 0; i < got; ++i) {
    if (buf[i] == 0) {
      out.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(i));
      p += i + 1;
      return true;
    }
  }
  return false;
}

}  // namespace arc::walk
