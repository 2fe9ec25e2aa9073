// The header walk of RAR 1.5 to 4.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Walks the blocks of a RAR archive and of the volumes that follow it. RarOpen checks a volume's
// start and leaves the first block's position in rarPos_; file blocks then go to RarFile, and an
// end block or the end of the file may lead to RarNext. A file split over volumes waits in
// pending_ while its parts are added up. A pending entry therefore also tells the loop that
// another volume is needed.
void Walker::Rar() {
  bool newNaming = false;
  if (!RarOpen(setup_.archiveStart, newNaming, true)) return;
  int64_t pos = rarPos_;
  while (!Stopped()) {
    uint8_t h[7];
    if (!Read(pos, h, 7)) {
      // An old volume may end without an end block.
      if (pos == size_ && pending_) {
        if (!RarNext(newNaming, pos)) return;
        continue;
      }
      // Ending exactly at the end of the file with nothing pending is a normal finish; leftover
      // bytes too few for a block are not.
      if (pos != size_) Bad(L"a RAR block cut short", pos);
      return;
    }
    const uint8_t type = h[2];
    const uint16_t flags = Get16(h + 3), hsize = Get16(h + 5);
    if (hsize < 7 || type < 0x72 || type > 0x7B) {
      Bad(L"a RAR block of unknown type or size", pos);
      return;
    }
    std::vector<uint8_t> hdr(hsize);
    if (!Read(pos, hdr.data(), hsize)) {
      Bad(L"a RAR block cut short", pos);
      return;
    }
    uint64_t data = 0;
    // These two types have a packed size whatever flag 0x8000 says; other blocks have one only
    // with that flag. Flag 0x100 adds the upper 32 bits at offset 32.
    if (type == 0x74 || type == 0x7A) {
      if (hsize < 32) {
        Bad(L"a RAR file header too short", pos);
        return;
      }
      data = Get32(hdr.data() + 7);
      if ((flags & 0x100) && hsize >= 40) data |= static_cast<uint64_t>(Get32(hdr.data() + 32)) << 32;
    } else if (flags & 0x8000) {
      if (hsize < 11) {
        Bad(L"a RAR block too short for its size field", pos);
        return;
      }
      data = Get32(hdr.data() + 7);
    }
    if (type == 0x74 && !RarFile(hdr, flags, pos)) return;
    if (type == 0x7B) {
      // The end block says whether another volume follows.
      if ((flags & 0x0001) || pending_) {
        if (!RarNext(newNaming, pos)) return;
        continue;
      }
      return;
    }
    // Checking the size against the file first keeps the signed sum given to StepTo from
    // overflowing on a huge 64-bit value.
    const uint64_t room = static_cast<uint64_t>(size_ - pos);
    if (data > room) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    if (!StepTo(pos, pos + hsize + static_cast<int64_t>(data), pos)) return;
    // A volume can end right after a file's data, without an end block, so the change of volume is
    // made here too.
    if (pos == size_ && pending_) {
      if (!RarNext(newNaming, pos)) return;
    }
  }
}

// Checks the marker and main header at `at`; rarPos_ is the first block.
bool Walker::RarOpen(int64_t at, bool& newNaming, bool first) {
  uint8_t m[8];
  if (!Read(at, m, 7) || std::memcmp(m, "Rar!\x1a\x07", 6) != 0) {
    Bad(L"no RAR marker", at);
    return false;
  }
  // Only six bytes were compared above because the seventh tells the versions apart.
  if (m[6] == 0x01) {
    Fail(kInvalidArchiveType, L"version 5 of the format, which is not listed");
    return false;
  }
  if (m[6] != 0x00) {
    Bad(L"an unknown RAR marker", at);
    return false;
  }
  uint8_t h[7];
  if (!Read(at + 7, h, 7) || h[2] != 0x73 || Get16(h + 5) < 7) {
    Bad(L"no RAR main header", at + 7);
    return false;
  }
  const uint16_t flags = Get16(h + 3);
  // The blocks after such a main header could not be parsed, so the walk ends with its own error
  // here.
  if (flags & 0x0080) {
    Fail(kInvalidArchiveType, L"enciphered headers, which are not listed");
    return false;
  }
  // The first volume decides the naming scheme for the whole set; RarNext passes a throwaway copy
  // for the others.
  if (first) newNaming = (flags & 0x0010) != 0;
  rarPos_ = at + 7 + Get16(h + 5);
  if (rarPos_ > size_) {
    Bad(L"a RAR main header past the end of the file", at + 7);
    return false;
  }
  return true;
}

// Derives the next volume's name from the current one, switches to it and sets pos to its first
// block after the main header. pos is unchanged on failure, and the caller must then end the walk.
bool Walker::RarNext(bool newNaming, int64_t& pos) {
  const std::wstring next = NextWalkVolumeName(setup_.type, volumeName_, newNaming);
  if (!NextVolume(next)) return false;
  bool ignored = newNaming;
  if (!RarOpen(0, ignored, false)) return false;
  pos = rarPos_;
  return true;
}

// The caller must have checked that the name lies within hdr, as RarFile does. With flag 0x200 the
// field is an 8-bit name, a zero and the packed UTF-16 form; if unpacking gives nothing, the 8-bit
// name is used. Without a zero the whole field is plain text.
std::wstring Walker::RarName(const std::vector<uint8_t>& hdr, size_t nameLen, uint16_t flags, uint8_t host) const {
  const uint8_t* p = hdr.data() + ((flags & 0x100) ? 40 : 32);
  const std::string bytes(reinterpret_cast<const char*>(p), nameLen);
  if (flags & 0x200) {
    const size_t zero = bytes.find('\0');
    if (zero == std::string::npos) return Utf8OrOem(bytes);
    std::vector<uint16_t> out = RarUnicode(bytes.substr(0, zero), bytes.substr(zero + 1));
    if (!out.empty()) return FromUtf16(out);
    return Oem(bytes.substr(0, zero));
  }
  if (host == 3) return Utf8OrOem(bytes);  // Unix hosts store UTF-8
  return Oem(bytes);
}

// RAR's packed UTF-16 form: a high byte, then two-bit opcodes telling
// whether the next character is one byte (with a zero or the high byte
// above it), two bytes, or a run taken from the 8-bit name (optionally
// shifted by a correction). Bounded by both inputs and 512 characters.
std::vector<uint16_t> Walker::RarUnicode(const std::string& name, const std::string& enc) {
  std::vector<uint16_t> out;
  const size_t maxChars = 512;
  size_t ep = 0;
  if (enc.empty()) return out;
  const uint16_t high = static_cast<uint8_t>(enc[ep++]);
  unsigned flags = 0, bits = 0;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(enc[i]); };
  while (ep < enc.size() && out.size() < maxChars) {
    // One flag byte serves four opcodes, highest bits first: 0x1B is 00 01 10 11, so cases 0, 1, 2
    // and 3 in turn.
    if (bits == 0) {
      flags = byte(ep++);
      bits = 8;
      if (ep >= enc.size()) break;
    }
    switch (flags >> 6) {
      case 0: out.push_back(byte(ep++)); break;
      case 1: out.push_back(static_cast<uint16_t>(byte(ep++) | (high << 8))); break;
      case 2:
        if (ep + 1 >= enc.size()) return out;
        out.push_back(static_cast<uint16_t>(byte(ep) | (byte(ep + 1) << 8)));
        ep += 2;
        break;
      case 3: {
        unsigned len = byte(ep++);
        if (len & 0x80) {
          if (ep >= enc.size()) return out;
          const uint8_t corr = byte(ep++);
          // The low seven bits plus 2 give the run length, so 0x83 means five characters. They
          // come from the 8-bit name at the position the output has reached, and the run stops
          // where that name ends.
          for (len = (len & 0x7F) + 2; len > 0 && out.size() < maxChars && out.size() < name.size(); --len)
            out.push_back(
                static_cast<uint16_t>(((static_cast<uint8_t>(name[out.size()]) + corr) & 0xFF) | (high << 8)));
        } else {
          for (len += 2; len > 0 && out.size() < maxChars && out.size() < name.size(); --len)
            out.push_back(static_cast<uint8_t>(name[out.size()]));
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    bits -= 2;
  }
  return out;
}

// Makes an entry from a file header or adds a further part to the pending one. Rar() has already
// made sure of 32 bytes; the 40 that flag 0x100 calls for are checked here before the upper size
// halves are read.
bool Walker::RarFile(const std::vector<uint8_t>& hdr, uint16_t flags, int64_t pos) {
  const uint8_t* h = hdr.data();
  const size_t nameAt = (flags & 0x100) ? 40 : 32;
  const size_t nameLen = Get16(h + 26);
  if ((flags & 0x100) && hdr.size() < 40) {
    Bad(L"a RAR file header too short", pos);
    return false;
  }
  if (nameAt + nameLen > hdr.size()) {
    Bad(L"a RAR file name past its header", pos);
    return false;
  }
  uint64_t packed = Get32(h + 7), unpacked = Get32(h + 11);
  if (flags & 0x100) {
    packed |= static_cast<uint64_t>(Get32(h + 32)) << 32;
    unpacked |= static_cast<uint64_t>(Get32(h + 36)) << 32;
  }
  const uint8_t host = h[15];
  const uint32_t crc = Get32(h + 16);
  const bool before = (flags & 0x01) != 0, after = (flags & 0x02) != 0;
  // A later part adds only its packed size: 100 and 50 bytes are listed as 150. If nothing is
  // pending, a continued part falls through and gets an entry of its own.
  if (before && pending_) {
    pending_->entry.compressedSize += packed;
    pending_->entry.crc = crc;  // the last part holds the whole file's CRC
    if (!after) FlushPending();
    return !stop_;
  }
  // An entry still waiting for a part must go out before a new file starts, or the new file's
  // parts would be added to it.
  FlushPending();
  THeaderWalkEntry w = NewEntry(pos);
  uint32_t attr = Get32(h + 28);
  // A folder is marked by all three bits being set together; one or two of them do not count.
  bool folder = (flags & 0xE0) == 0xE0;
  if (host == 3 || host == 5) {
    // Unix modes: only whether it is a folder carries over.
    folder = folder || (attr & 0xF000) == 0x4000;
    attr = folder ? kAttrDirectory : kAttrArchive;
  } else {
    folder = folder || (attr & kAttrDirectory) != 0;
    attr &= 0xFFFF;
  }
  w.entry.externalAttr = attr;
  Name(w, RarName(hdr, nameLen, flags, host), folder);
  w.entry.dosStamp = Get32(h + 20);
  w.entry.versionMadeBy = w.entry.versionNeeded = h[24];
  w.entry.method = h[25];
  w.entry.crc = crc;
  w.entry.flags = (flags & 0x04) ? kFlagEncrypted : 0;
  return EmitVolumePart(w, before, after, packed, unpacked);
}

}  // namespace arc::walk
