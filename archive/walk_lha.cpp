// The header walk of LHA.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Walks LHA headers of levels 0, 1 and 2. The loop reads the start of a header, picks LhaOld or
// LhaLevel2 by the level byte and steps to the position they return in `next`. Both readers settle
// the sizes and pass their findings to LhaEmit; LhaExtended collects names and attributes from the
// chained headers that levels 1 and 2 have. A false result from a reader ends the walk.
void Walker::Lha() {
  int64_t pos = setup_.archiveStart;
  bool first = true;
  while (!Stopped()) {
    uint8_t h[26];
    const int64_t got = ReadSome(pos, h, 26);
    // A zero first byte marks the end, except at level 2, where it is the low byte of a 16-bit
    // header size: a header of 256 bytes also starts with 0. That is why the level byte is looked
    // at as well.
    if (got == 0 || (got >= 1 && h[0] == 0 && (got < 21 || h[20] != 2))) {
      if (first) Bad(L"no LHA header", pos);
      return;
    }
    if (got < 22 || h[2] != '-' || h[6] != '-') {
      Bad(L"no LHA header", pos);
      return;
    }
    first = false;
    const uint8_t level = h[20];
    int64_t next = 0;
    if (level == 0 || level == 1) {
      if (!LhaOld(pos, h, level, next)) return;
    } else if (level == 2) {
      if (!LhaLevel2(pos, next)) return;
    } else {
      Bad(L"an LHA header of level " + std::to_wstring(level) + L", which is not listed", pos);
      return;
    }
    if (!StepTo(pos, next, pos)) return;
  }
}

// Extended headers from `at` with the first size `size`: the name, the
// folder and the attributes they carry; `total` their bytes.
bool Walker::LhaExtended(int64_t at, uint32_t size, int64_t limit, std::string& name, std::string& dir, uint32_t& attr,
                         bool& haveAttr, int64_t& total, bool& unicode) {
  total = 0;
  // A block ends with the size of the next one, and 0 closes the chain. Three bytes is the least
  // possible: a type byte and that size. The guard bounds the work on a damaged chain.
  for (int guard = 0; size != 0; ++guard) {
    if (size < 3 || guard > 4096 || at + size > limit) {
      Bad(L"an LHA extended header of a wrong size", at);
      return false;
    }
    std::vector<uint8_t> e(size);
    if (!Read(at, e.data(), size)) {
      Bad(L"an LHA extended header cut short", at);
      return false;
    }
    // Leaves out the type byte in front and the next size behind, so a block of 8 bytes has a body
    // of 5.
    const std::string body(reinterpret_cast<const char*>(e.data() + 1), size - 3);
    switch (e[0]) {
      case 0x01: name = body; break;
      case 0x02: dir = body; break;
      case 0x40:
        if (body.size() >= 2) {
          attr = Get16(e.data() + 1);
          haveAttr = true;
        }
        break;
      case 0x46:  // code page: 65001 marks UTF-8 names
        if (body.size() >= 4 && Get32(e.data() + 1) == 65001) unicode = true;
        break;
      default: break;
    }
    total += size;
    at += size;
    size = Get16(e.data() + size - 2);
  }
  return true;
}

// Joins folder and name, adding a separator only where the folder does not end in one already. `h`
// must be the start of the raw header, as the method and the folder mark are taken from it.
void Walker::LhaEmit(int64_t pos, const uint8_t* h, std::string dir, std::string name, uint32_t attr, uint32_t stamp,
                     uint64_t packed, uint64_t unpacked, uint16_t crc, uint8_t level, bool unicode) {
  THeaderWalkEntry w = NewEntry(pos);
  const bool folder = LhaFolder(h);
  std::string full = dir;
  if (!full.empty() && full.back() != '\xFF' && full.back() != '/' && full.back() != '\\' && !name.empty())
    full += '\xFF';
  full += name;
  std::wstring text;
  if (unicode && IsValidUtf8(full))
    text = Utf8ToWide(full);
  else {
    // 0xFF separates folders here but cannot occur in UTF-8 text, so it becomes '/' before
    // decoding.
    std::string plain = full;
    for (auto& c : plain)
      if (c == '\xFF') c = '/';
    text = Utf8OrOem(plain);
  }
  w.entry.externalAttr = attr & 0xFF;
  Name(w, text, folder);
  w.entry.method = LhaMethod(h);
  w.entry.versionMadeBy = w.entry.versionNeeded = level;
  w.entry.dosStamp = stamp;
  w.entry.compressedSize = packed;
  w.entry.uncompressedSize = unpacked;
  w.entry.crc = folder ? 0 : crc;
  Emit(w);
}

bool Walker::LhaOld(int64_t pos, const uint8_t* h, uint8_t level, int64_t& next) {
  // The first byte does not count itself or the byte after it. The fixed part needs 22 bytes plus
  // the name and a 2-byte CRC; level 1 needs 3 more. A level 1 header with an 8-byte name is thus
  // at least 35 bytes long.
  const int64_t total = static_cast<int64_t>(h[0]) + 2;
  const size_t nameLen = h[21];
  if (total < 24 + static_cast<int64_t>(nameLen) + (level == 1 ? 3 : 0)) {
    Bad(L"an LHA header too short for its name", pos);
    return false;
  }
  std::vector<uint8_t> hdr(static_cast<size_t>(total));
  if (!Read(pos, hdr.data(), total)) {
    Bad(L"an LHA header cut short", pos);
    return false;
  }
  std::string name(reinterpret_cast<const char*>(hdr.data() + 22), nameLen), dir;
  const uint16_t crc = Get16(hdr.data() + 22 + nameLen);
  uint32_t attr = hdr[19];
  bool haveAttr = false, unicode = false;
  uint64_t packed = Get32(hdr.data() + 7);
  int64_t extTotal = 0;
  if (level == 1) {
    // The last two bytes of a level 1 header give the size of its first extended header.
    const uint16_t first = Get16(hdr.data() + total - 2);
    if (!LhaExtended(pos + total, first, size_, name, dir, attr, haveAttr, extTotal, unicode)) return false;
    if (static_cast<uint64_t>(extTotal) > packed) {
      Bad(L"LHA extended headers larger than the entry", pos);
      return false;
    }
    // At level 1 the packed size also counts the extended headers: 1000 with 40 bytes of them
    // leaves 960 bytes of data.
    packed -= static_cast<uint64_t>(extTotal);
  }
  const uint64_t room = static_cast<uint64_t>(size_ - pos - total - extTotal);
  if (packed > room) {
    Bad(L"an entry that runs past the end of the file", pos);
    return false;
  }
  LhaEmit(pos, h, dir, name, attr, Get32(hdr.data() + 15), packed, Get32(hdr.data() + 11), crc, level, unicode);
  next = pos + total + extTotal + static_cast<int64_t>(packed);
  return !stop_;
}

// At level 2 the 16-bit size covers the whole header with its extended part, so the chain must
// stay below `pos + total` and the packed size needs no correction. The time is a Unix time here,
// where LhaOld passes the stored stamp on unchanged.
bool Walker::LhaLevel2(int64_t pos, int64_t& next) {
  uint8_t h[26];
  if (!Read(pos, h, 26)) {
    Bad(L"an LHA header cut short", pos);
    return false;
  }
  const int64_t total = Get16(h);
  if (total < 26) {
    Bad(L"an LHA header too short", pos);
    return false;
  }
  std::string name, dir;
  uint32_t attr = kAttrArchive;
  bool haveAttr = false, unicode = false;
  int64_t extTotal = 0;
  if (!LhaExtended(pos + 26, Get16(h + 24), pos + total, name, dir, attr, haveAttr, extTotal, unicode)) return false;
  const uint64_t packed = Get32(h + 7);
  if (total > size_ - pos || packed > static_cast<uint64_t>(size_ - pos - total)) {
    Bad(L"an entry that runs past the end of the file", pos);
    return false;
  }
  LhaEmit(pos, h, dir, name, attr, UnixStamp(Get32(h + 15)), packed, Get32(h + 11), Get16(h + 21), 2, unicode);
  next = pos + total + static_cast<int64_t>(packed);
  return !stop_;
}

}  // namespace arc::walk
