#include "archive/header_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/messages.h"
#include "base/text.h"

namespace arc {

bool IsWalkedArcType(TArcType type) {
  switch (type) {
    case atAce:
    case atAceExe:
    case atArc:
    case atArcExe:
    case atPak:
    case atPakExe:
    case atArj:
    case atArjExe:
    case atBh:
    case atBhExe:
    case atCab:
    case atCabExe:
    case atGZip:
    case atHA:
    case atLha:
    case atLhaExe:
    case atLzh:
    case atLzhExe:
    case atMsGZ:
    case atRar:
    case atRarExe:
    case atTar:
    case atUUE:
    case atZoo: return true;
    default: return false;
  }
}

namespace {

// Where the extension of the last path element starts ("" has none).
size_t ExtensionDot(const std::wstring& name) {
  const size_t base = name.find_last_of(L"/\\");
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || (base != std::wstring::npos && dot < base)) return std::wstring::npos;
  return dot;
}

// Adds one to the decimal number that ends `digits`, keeping its width
// (and growing it when every digit was 9).
std::wstring Increment(std::wstring digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != L'9') {
      ++digits[i];
      return digits;
    }
    digits[i] = L'0';
  }
  return L"1" + digits;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// ".r00" style: the letter kept (or moved on after 99), the number counted up.
std::wstring NextLetterNumber(const std::wstring& name, size_t dot, wchar_t firstLetter, int firstNumber) {
  const std::wstring ext = name.substr(dot + 1);
  if (ext.size() == 3 && IsDigit(ext[1]) && IsDigit(ext[2])) {
    int n = (ext[1] - L'0') * 10 + (ext[2] - L'0') + 1;
    wchar_t letter = ext[0];
    if (n > 99) {
      n = 0;
      ++letter;
    }
    wchar_t buf[4] = {letter, static_cast<wchar_t>(L'0' + n / 10), static_cast<wchar_t>(L'0' + n % 10), 0};
    return name.substr(0, dot + 1) + buf;
  }
  wchar_t buf[4] = {firstLetter, static_cast<wchar_t>(L'0' + firstNumber / 10),
                    static_cast<wchar_t>(L'0' + firstNumber % 10), 0};
  return name.substr(0, dot + 1) + buf;
}

}  // namespace

std::wstring NextWalkVolumeName(TArcType type, const std::wstring& name, bool newRarNaming) {
  size_t dot = ExtensionDot(name);
  if (dot == std::wstring::npos) {
    dot = name.size();
  }
  switch (type) {
    case atRar:
    case atRarExe: {
      if (newRarNaming) {
        // name.part1.rar -> name.part2.rar: the last digits before the
        // extension, counted up in their width.
        size_t end = dot;
        size_t begin = end;
        while (begin > 0 && IsDigit(name[begin - 1])) --begin;
        if (begin < end) return name.substr(0, begin) + Increment(name.substr(begin, end - begin)) + L".rar";
      }
      if (dot == name.size()) return name + L".r00";
      return NextLetterNumber(name, dot, L'r', 0);
    }
    case atAce:
    case atAceExe:
      if (dot == name.size()) return name + L".c00";
      return NextLetterNumber(name, dot, L'c', 0);
    case atArj:
    case atArjExe:
      if (dot == name.size()) return name + L".a01";
      return NextLetterNumber(name, dot, L'a', 1);
    default: return std::wstring();
  }
}

namespace {

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// UTF-16 code units as text of this build's wchar_t.
std::wstring FromUtf16(const std::vector<uint16_t>& units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (uint16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return DecodeUtf16LE(bytes);
}

// Separators of every format as "/".
std::wstring Slashed(std::wstring s) {
  for (auto& c : s)
    if (c == L'\\') c = L'/';
  return s;
}

// The CRC-32 of two pieces joined, from their CRCs and the second's length:
// appending n zero bytes is a linear map of the CRC register, applied by
// squaring the one-bit operator (as zlib's combine does, but for any 64-bit
// length on every platform).
uint32_t Gf2Times(const uint32_t* mat, uint32_t vec) {
  uint32_t sum = 0;
  for (int i = 0; vec; ++i, vec >>= 1)
    if (vec & 1) sum ^= mat[i];
  return sum;
}
void Gf2Square(uint32_t* square, const uint32_t* mat) {
  for (int n = 0; n < 32; ++n) square[n] = Gf2Times(mat, mat[n]);
}
uint32_t CombineCrc32(uint32_t crc1, uint32_t crc2, uint64_t len2) {
  if (len2 == 0) return crc1;
  uint32_t even[32], odd[32];
  odd[0] = 0xEDB88320u;
  for (int n = 1; n < 32; ++n) odd[n] = 1u << (n - 1);
  Gf2Square(even, odd);  // two zero bits
  Gf2Square(odd, even);  // four
  do {
    Gf2Square(even, odd);
    if (len2 & 1) crc1 = Gf2Times(even, crc1);
    len2 >>= 1;
    if (len2 == 0) break;
    Gf2Square(odd, even);
    if (len2 & 1) crc1 = Gf2Times(odd, crc1);
    len2 >>= 1;
  } while (len2 != 0);
  return crc1 ^ crc2;
}

std::string UpToNul(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

class Walker {
 public:
  Walker(TStream& first, const THeaderWalkSetup& setup) : setup_(setup) {
    Use(first, setup.archiveFile);
  }

  THeaderWalkResult Run() {
    switch (setup_.type) {
      case atRar:
      case atRarExe: Rar(); break;
      case atAce:
      case atAceExe: Ace(); break;
      case atArj:
      case atArjExe: Arj(); break;
      case atCab:
      case atCabExe: Cab(); break;
      case atLha:
      case atLhaExe:
      case atLzh:
      case atLzhExe: Lha(); break;
      case atZoo: Zoo(); break;
      case atArc:
      case atArcExe:
      case atPak:
      case atPakExe: ArcPak(); break;
      case atTar: Tar(); break;
      case atGZip: GZip(); break;
      case atUUE: Uue(); break;
      case atHA: Ha(); break;
      case atBh:
      case atBhExe: Bh(); break;
      case atMsGZ: MsGZ(); break;
      default: Fail(kInvalidArchiveType, ArcTypeName(setup_.type) + L", not listed"); break;
    }
    FlushPending();
    result_.entries = emitted_;
    return result_;
  }

 private:
  // -- the file being read -------------------------------------------------

  void Use(TStream& s, const std::wstring& name) {
    s_ = &s;
    volumeName_ = name;
    try {
      size_ = std::max<int64_t>(s.Size(), 0);
    } catch (...) {
      size_ = 0;
    }
  }

  // Exactly `n` bytes at `pos`, or false.
  bool Read(int64_t pos, void* buf, int64_t n) {
    if (n == 0) return true;
    if (pos < 0 || n < 0 || pos > size_ || n > size_ - pos) return false;
    try {
      s_->Seek(pos, SeekOrigin::Begin);
      auto* p = static_cast<uint8_t*>(buf);
      int64_t got = 0;
      while (got < n) {
        const int64_t r = s_->Read(p + got, n - got);
        if (r <= 0) return false;
        got += r;
      }
    } catch (...) {
      return false;
    }
    return true;
  }
  // Up to `n` bytes at `pos`; how many were read.
  int64_t ReadSome(int64_t pos, void* buf, int64_t n) {
    if (pos < 0 || pos >= size_) return 0;
    n = std::min(n, size_ - pos);
    return Read(pos, buf, n) ? n : 0;
  }

  bool Stopped() {
    if (stop_) return true;
    if (setup_.cancelled && setup_.cancelled()) stop_ = true;
    return stop_;
  }

  // Ends the walk with an error; the first one counts.
  void Fail(int code, const std::wstring& why, const std::wstring& file = std::wstring()) {
    if (result_.code == 0) {
      result_.code = code;
      result_.file = file.empty() ? volumeName_ : file;
      result_.why = why;
    }
    stop_ = true;
  }
  void Bad(const std::wstring& what, int64_t at) {
    Fail(kBadFileHeader, what + L" at offset " + std::to_wstring(at));
  }

  // The next header must lie beyond the current one; data that runs past
  // the file's end means the archive was cut short.
  bool StepTo(int64_t& pos, int64_t next, int64_t headerAt) {
    if (next <= headerAt) {
      Bad(L"a header that leads back", headerAt);
      return false;
    }
    if (next > size_) {
      Bad(L"an entry that runs past the end of the file", headerAt);
      return false;
    }
    pos = next;
    return true;
  }

  // -- entries ---------------------------------------------------------------

  THeaderWalkEntry NewEntry(int64_t offset) {
    THeaderWalkEntry w;
    w.offset = offset;
    w.entry.headerOffset = offset;
    w.volume = volumeName_;
    w.entry.fromCentral = false;
    w.entry.versionMadeBy = 0;
    w.entry.versionNeeded = 0;
    return w;
  }

  // Sets the name (folders end in "/") and what marks a folder.
  static void Name(THeaderWalkEntry& w, std::wstring name, bool folder) {
    name = Slashed(std::move(name));
    if (folder) {
      if (name.empty() || name.back() != L'/') name += L'/';
      w.entry.externalAttr |= kAttrDirectory;
    } else {
      w.entry.externalAttr &= ~static_cast<uint32_t>(kAttrDirectory);
      while (!name.empty() && name.back() == L'/') name.pop_back();
    }
    w.entry.name = name;
    w.entry.rawName = WideToUtf8(name);
  }

  void Emit(const THeaderWalkEntry& w) {
    ++emitted_;
    if (setup_.onEntry && !setup_.onEntry(w)) stop_ = true;
  }

  void FlushPending() {
    if (!pending_) return;
    THeaderWalkEntry w = std::move(*pending_);
    pending_.reset();
    Emit(w);
  }

  std::wstring Oem(const std::string& bytes) const {
    if (IsAscii(bytes)) return CodePageToWide(bytes, 1252);
    return CodePageToWide(bytes, setup_.translateOem ? 437 : 1252);
  }
  std::wstring Utf8OrOem(const std::string& bytes) const {
    if (!IsAscii(bytes) && IsValidUtf8(bytes)) return Utf8ToWide(bytes);
    return Oem(bytes);
  }

  uint32_t UnixStamp(int64_t t) const {
    if (t <= 0) return setup_.archiveDate;
    try {
      TArchiveFS& fs = setup_.fs ? *setup_.fs : DefaultFS();
      const uint32_t stamp = fs.DosStampOf(t);
      return stamp ? stamp : kDosStampDefault;
    } catch (...) {
      return kDosStampDefault;
    }
  }

  // Opens the volume after the current one; false (with the error set)
  // when it cannot be had.
  bool NextVolume(const std::wstring& name) {
    std::wstring asked = name;
    bool cancelled = false;
    std::unique_ptr<TStream> next;
    if (volumes_ >= 999) {
      Fail(kOpenError, L"more than 999 volumes", asked);
      return false;
    }
    if (setup_.nextVolume) next = setup_.nextVolume(asked, volumes_ + 1, cancelled);
    if (!next) {
      FlushPending();
      Fail(cancelled ? kUserCanceled : kOpenError, cancelled ? std::wstring() : L"the next volume is missing", asked);
      return false;
    }
    ++volumes_;
    owned_ = std::move(next);
    Use(*owned_, asked);
    return true;
  }

  // -- RAR 1.5 to 4 ----------------------------------------------------------

  void Rar() {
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
      const uint64_t room = static_cast<uint64_t>(size_ - pos);
      if (data > room) {
        Bad(L"an entry that runs past the end of the file", pos);
        return;
      }
      if (!StepTo(pos, pos + hsize + static_cast<int64_t>(data), pos)) return;
      if (pos == size_ && pending_) {
        if (!RarNext(newNaming, pos)) return;
      }
    }
  }

  // Checks the marker and main header at `at`; rarPos_ is the first block.
  bool RarOpen(int64_t at, bool& newNaming, bool first) {
    uint8_t m[8];
    if (!Read(at, m, 7) || std::memcmp(m, "Rar!\x1a\x07", 6) != 0) {
      Bad(L"no RAR marker", at);
      return false;
    }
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
    if (flags & 0x0080) {
      Fail(kInvalidArchiveType, L"enciphered headers, which are not listed");
      return false;
    }
    if (first) newNaming = (flags & 0x0010) != 0;
    rarPos_ = at + 7 + Get16(h + 5);
    if (rarPos_ > size_) {
      Bad(L"a RAR main header past the end of the file", at + 7);
      return false;
    }
    return true;
  }

  bool RarNext(bool newNaming, int64_t& pos) {
    const std::wstring next = NextWalkVolumeName(setup_.type, volumeName_, newNaming);
    if (!NextVolume(next)) return false;
    bool ignored = newNaming;
    if (!RarOpen(0, ignored, false)) return false;
    pos = rarPos_;
    return true;
  }

  std::wstring RarName(const std::vector<uint8_t>& hdr, size_t nameLen, uint16_t flags, uint8_t host) const {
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
  static std::vector<uint16_t> RarUnicode(const std::string& name, const std::string& enc) {
    std::vector<uint16_t> out;
    const size_t maxChars = 512;
    size_t ep = 0;
    if (enc.empty()) return out;
    const uint16_t high = static_cast<uint8_t>(enc[ep++]);
    unsigned flags = 0, bits = 0;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(enc[i]); };
    while (ep < enc.size() && out.size() < maxChars) {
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
            for (len = (len & 0x7F) + 2; len > 0 && out.size() < maxChars && out.size() < name.size(); --len)
              out.push_back(static_cast<uint16_t>(((static_cast<uint8_t>(name[out.size()]) + corr) & 0xFF) | (high << 8)));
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

  bool RarFile(const std::vector<uint8_t>& hdr, uint16_t flags, int64_t pos) {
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
    if (before && pending_) {
      pending_->entry.compressedSize += packed;
      pending_->entry.crc = crc;  // the last part holds the whole file's CRC
      if (!after) FlushPending();
      return !stop_;
    }
    FlushPending();
    THeaderWalkEntry w = NewEntry(pos);
    uint32_t attr = Get32(h + 28);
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
    // A part continued from a volume before the one listed: its own packed
    // bytes are not the file's.
    w.entry.compressedSize = before ? 0 : packed;
    w.entry.uncompressedSize = unpacked;
    if (after) {
      pending_ = std::make_unique<THeaderWalkEntry>(std::move(w));
      return true;
    }
    Emit(w);
    return !stop_;
  }

  // -- ACE ---------------------------------------------------------------------

  void Ace() {
    int64_t pos = setup_.archiveStart;
    uint8_t version = 0;
    if (!AceOpen(pos, version)) return;
    while (!Stopped()) {
      uint8_t b[4];
      if (!Read(pos, b, 4)) {
        if (pos != size_) {
          Bad(L"an ACE header cut short", pos);
          return;
        }
        if (pending_) {
          if (!NextVolume(NextWalkVolumeName(setup_.type, volumeName_, false))) return;
          pos = 0;
          if (!AceOpen(pos, version)) return;
          continue;
        }
        return;
      }
      const uint16_t hsize = Get16(b + 2);
      if (hsize < 3) {
        Bad(L"an ACE header too short", pos);
        return;
      }
      std::vector<uint8_t> hdr(static_cast<size_t>(hsize) + 4);
      if (!Read(pos, hdr.data(), static_cast<int64_t>(hdr.size()))) {
        Bad(L"an ACE header cut short", pos);
        return;
      }
      const uint8_t type = hdr[4];
      const uint16_t flags = Get16(hdr.data() + 5);
      uint64_t data = 0;
      if (flags & 0x0001) {
        if (hsize < 7) {
          Bad(L"an ACE header too short for its size field", pos);
          return;
        }
        data = Get32(hdr.data() + 7);
      }
      if (type == 1 && !AceFile(hdr, flags, pos, version)) return;
      if (data > static_cast<uint64_t>(size_ - pos)) {
        Bad(L"an entry that runs past the end of the file", pos);
        return;
      }
      if (!StepTo(pos, pos + 4 + hsize + static_cast<int64_t>(data), pos)) return;
    }
  }

  bool AceOpen(int64_t& pos, uint8_t& version) {
    uint8_t h[31];
    if (!Read(pos, h, 31) || h[4] != 0 || std::memcmp(h + 7, "**ACE**", 7) != 0) {
      Bad(L"no ACE main header", pos);
      return false;
    }
    version = h[15];
    const int64_t next = pos + 4 + Get16(h + 2);
    if (Get16(h + 2) < 27 || next > size_) {
      Bad(L"an ACE main header of a wrong size", pos);
      return false;
    }
    pos = next;
    return true;
  }

  bool AceFile(const std::vector<uint8_t>& hdr, uint16_t flags, int64_t pos, uint8_t version) {
    const uint8_t* h = hdr.data();
    if (hdr.size() < 35 || 35 + static_cast<size_t>(Get16(h + 33)) > hdr.size()) {
      Bad(L"an ACE file header too short for its name", pos);
      return false;
    }
    const uint64_t packed = Get32(h + 7);
    // ACE keeps the CRC one's-complemented.
    const uint32_t crc = ~Get32(h + 23);
    const bool before = (flags & 0x1000) != 0, after = (flags & 0x2000) != 0;
    if (before && pending_) {
      pending_->entry.compressedSize += packed;
      pending_->entry.crc = crc;
      if (!after) FlushPending();
      return !stop_;
    }
    FlushPending();
    THeaderWalkEntry w = NewEntry(pos);
    w.entry.externalAttr = Get32(h + 19) & 0xFFFF;
    const std::string name(reinterpret_cast<const char*>(h + 35), Get16(h + 33));
    Name(w, Oem(name), (w.entry.externalAttr & kAttrDirectory) != 0);
    w.entry.dosStamp = Get32(h + 15);
    w.entry.versionMadeBy = w.entry.versionNeeded = version;
    w.entry.compressedSize = before ? 0 : packed;
    w.entry.uncompressedSize = Get32(h + 11);
    w.entry.crc = (w.entry.externalAttr & kAttrDirectory) ? 0 : crc;
    w.entry.method = h[27];
    w.entry.flags = (flags & 0x4000) ? kFlagEncrypted : 0;
    if (after) {
      pending_ = std::make_unique<THeaderWalkEntry>(std::move(w));
      return true;
    }
    Emit(w);
    return !stop_;
  }

  // -- ARJ ---------------------------------------------------------------------

  // One basic header with its extended headers; `next` is where its data
  // starts. False at the end of the archive (size 0) or on an error.
  bool ArjHeader(int64_t pos, std::vector<uint8_t>& hdr, int64_t& dataAt, bool& end) {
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

  void Arj() {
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

  // -- CAB ---------------------------------------------------------------------

  void Cab() {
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

  bool CabOne(int64_t start, bool continuation, std::wstring& nextName) {
    uint8_t h[36];
    if (!Read(start, h, 36) || std::memcmp(h, "MSCF", 4) != 0) {
      Bad(L"no cabinet header", start);
      return false;
    }
    const uint32_t filesAt = Get32(h + 16);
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
      p += 4 + Get16(r);
    }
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
        w.entry.compressedSize = w.entry.uncompressedSize = Get32(r);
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

  // -- LHA ---------------------------------------------------------------------

  void Lha() {
    int64_t pos = setup_.archiveStart;
    bool first = true;
    while (!Stopped()) {
      uint8_t h[26];
      const int64_t got = ReadSome(pos, h, 26);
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

  static uint16_t LhaMethod(const uint8_t* h) { return (h[5] >= '0' && h[5] <= '9') ? h[5] - '0' : 0; }
  static bool LhaFolder(const uint8_t* h) { return h[3] == 'l' && h[4] == 'h' && h[5] == 'd'; }

  // Extended headers from `at` with the first size `size`: the name, the
  // folder and the attributes they carry; `total` their bytes.
  bool LhaExtended(int64_t at, uint32_t size, int64_t limit, std::string& name, std::string& dir, uint32_t& attr,
                   bool& haveAttr, int64_t& total, bool& unicode) {
    total = 0;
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

  void LhaEmit(int64_t pos, const uint8_t* h, std::string dir, std::string name, uint32_t attr, uint32_t stamp,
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

  bool LhaOld(int64_t pos, const uint8_t* h, uint8_t level, int64_t& next) {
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
      const uint16_t first = Get16(hdr.data() + total - 2);
      if (!LhaExtended(pos + total, first, size_, name, dir, attr, haveAttr, extTotal, unicode)) return false;
      if (static_cast<uint64_t>(extTotal) > packed) {
        Bad(L"LHA extended headers larger than the entry", pos);
        return false;
      }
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

  bool LhaLevel2(int64_t pos, int64_t& next) {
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

  // -- ZOO ---------------------------------------------------------------------

  void Zoo() {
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

  // -- ARC and PAK -------------------------------------------------------------

  void ArcPak() {
    int64_t pos = setup_.archiveStart;
    std::vector<std::string> folders;
    bool first = true;
    while (!Stopped()) {
      uint8_t h[29];
      const int64_t got = ReadSome(pos, h, 29);
      if (got == 0 && !first) return;  // old archives end without a marker
      if (got < 2 || h[0] != 0x1A) {
        Bad(L"no ARC header", pos);
        return;
      }
      first = false;
      const uint8_t type = h[1];
      if (type == 0) return;
      if (type == 31) {
        if (folders.empty()) return;
        folders.pop_back();
        if (!StepTo(pos, pos + 2, pos)) return;
        continue;
      }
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

  // -- tar ---------------------------------------------------------------------

  static bool Octal(const uint8_t* p, size_t n, uint64_t& v) {
    v = 0;
    if (n > 0 && (p[0] & 0x80)) {
      // base-256 for values an octal field cannot hold
      if (p[0] != 0x80) return false;
      for (size_t i = 1; i < n; ++i) {
        if (v >> 55) return false;
        v = (v << 8) | p[i];
      }
      return true;
    }
    size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == 0)) ++i;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
      if (v >> 60) return false;
      v = v * 8 + (p[i] - '0');
    }
    return true;
  }

  bool TarData(int64_t at, uint64_t size, std::string& out) {
    if (size > (1u << 20)) {
      Bad(L"a tar name or extended header over 1 MB", at - 512);
      return false;
    }
    out.resize(static_cast<size_t>(size));
    if (!Read(at, out.data(), static_cast<int64_t>(size))) {
      Bad(L"a tar extended header cut short", at - 512);
      return false;
    }
    return true;
  }

  // pax records "LEN key=value\n": the path and size they override.
  static void PaxRecords(const std::string& data, std::string& path, bool& havePath, uint64_t& size, bool& haveSize,
                         int64_t& mtime) {
    size_t p = 0;
    while (p < data.size()) {
      size_t sp = data.find(' ', p);
      if (sp == std::string::npos) return;
      uint64_t len = 0;
      for (size_t i = p; i < sp; ++i) {
        if (data[i] < '0' || data[i] > '9' || len > data.size()) return;
        len = len * 10 + static_cast<uint64_t>(data[i] - '0');
      }
      if (len <= sp - p || p + len > data.size()) return;
      const std::string rec = data.substr(sp + 1, static_cast<size_t>(p + len - sp - 1));
      const size_t eq = rec.find('=');
      if (eq != std::string::npos) {
        const std::string key = rec.substr(0, eq);
        std::string value = rec.substr(eq + 1);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        if (key == "path") {
          path = value;
          havePath = true;
        } else if (key == "size") {
          uint64_t v = 0;
          bool ok = !value.empty();
          for (char c : value) {
            if (c < '0' || c > '9' || v > (UINT64_MAX / 10 - 10)) ok = false;
            else v = v * 10 + static_cast<uint64_t>(c - '0');
          }
          if (ok) {
            size = v;
            haveSize = true;
          }
        } else if (key == "mtime") {
          int64_t v = 0;
          for (char c : value) {
            if (c < '0' || c > '9') break;
            if (v < (INT64_MAX / 10 - 10)) v = v * 10 + (c - '0');
          }
          mtime = v;
        }
      }
      p += static_cast<size_t>(len);
    }
  }

  void Tar() {
    int64_t pos = setup_.archiveStart;
    std::string longName, paxPath;
    bool haveLong = false, havePath = false, haveSize = false;
    uint64_t paxSize = 0;
    int64_t paxTime = -1;
    while (!Stopped()) {
      uint8_t h[512];
      if (!Read(pos, h, 512)) {
        if (pos == size_ || pos == setup_.archiveStart) {
          if (pos == setup_.archiveStart) Bad(L"no tar header", pos);
          return;
        }
        Bad(L"a tar header cut short", pos);
        return;
      }
      if (std::all_of(h, h + 512, [](uint8_t c) { return c == 0; })) return;
      if (!TarHeaderValid(h)) {
        Bad(L"a tar header whose checksum is wrong", pos);
        return;
      }
      uint64_t size = 0, mtime = 0, sum = 0;
      if (!Octal(h + 124, 12, size) || !Octal(h + 136, 12, mtime)) {
        Bad(L"a tar header with a bad number", pos);
        return;
      }
      Octal(h + 148, 8, sum);
      const char type = static_cast<char>(h[156]);
      if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
        uint64_t ignored = 0;
        std::string data;
        if (!TarData(pos + 512, size, data)) return;
        if (type == 'L') {
          longName = UpToNul(reinterpret_cast<const uint8_t*>(data.data()), data.size());
          haveLong = true;
        } else if (type == 'x') {
          PaxRecords(data, paxPath, havePath, paxSize, haveSize, paxTime);
        }
        (void)ignored;
      } else {
        if (haveSize) size = paxSize;
        std::string name;
        if (havePath)
          name = paxPath;
        else if (haveLong)
          name = longName;
        else {
          name = UpToNul(h, 100);
          // A POSIX header may keep the start of a long name apart.
          if (std::memcmp(h + 257, "ustar\0", 6) == 0 && h[345] != 0) name = UpToNul(h + 345, 155) + "/" + name;
        }
        const bool folder = type == '5' || (!name.empty() && name.back() == '/' && (type == '0' || type == 0));
        const bool file = type == 0 || type == '0' || type == '1' || type == '2' || type == '7';
        if (folder || file) {
          THeaderWalkEntry w = NewEntry(pos);
          w.entry.externalAttr = folder ? static_cast<uint32_t>(kAttrDirectory) : 0u;
          Name(w, Utf8OrOem(name), folder);
          w.entry.dosStamp = UnixStamp(paxTime >= 0 ? paxTime : static_cast<int64_t>(mtime));
          const uint64_t stored = (type == '1' || type == '2' || folder) ? 0 : size;
          w.entry.compressedSize = w.entry.uncompressedSize = stored;
          w.entry.crc = static_cast<uint32_t>(sum);
          Emit(w);
        }
        haveLong = havePath = haveSize = false;
        paxTime = -1;
      }
      // Links and folders carry no data, whatever their size field says.
      const uint64_t data = (type == '1' || type == '2' || type == '5') ? 0 : size;
      const uint64_t blocks = (data + 511) / 512 * 512;
      if (data > static_cast<uint64_t>(size_) || blocks > static_cast<uint64_t>(size_ - pos - 512)) {
        Bad(L"an entry that runs past the end of the file", pos);
        return;
      }
      if (!StepTo(pos, pos + 512 + static_cast<int64_t>(blocks), pos)) return;
      if (pos == size_) return;
    }
  }

  // -- gzip --------------------------------------------------------------------

  void GZip() {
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
      base = base.substr(0, dot);
      if (ext == L".tgz" || ext == L".taz") base += L".tar";
    }
    w.entry.externalAttr = 0;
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
    if (flags & 0x02) p += 2;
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

  // -- uuencoded files ---------------------------------------------------------

  void Uue() {
    std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size_, 32768)));
    if (!Read(0, head.data(), static_cast<int64_t>(head.size()))) {
      Bad(L"a uuencoded file that cannot be read", 0);
      return;
    }
    const std::string text(head.begin(), head.end());
    size_t at = std::string::npos;
    bool base64 = false;
    for (size_t i = 0; i < text.size(); i = text.find('\n', i) == std::string::npos ? text.size() : text.find('\n', i) + 1) {
      if (text.compare(i, 6, "begin ") == 0) {
        at = i + 6;
        break;
      }
      if (text.compare(i, 13, "begin-base64 ") == 0) {
        at = i + 13;
        base64 = true;
        break;
      }
    }
    if (at == std::string::npos) {
      Bad(L"no line starting \"begin \"", 0);
      return;
    }
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(at, eol - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    const std::string name = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (name.empty()) {
      Bad(L"a \"begin\" line without a name", static_cast<int64_t>(at));
      return;
    }
    THeaderWalkEntry w = NewEntry(0);
    w.selectable = false;
    Name(w, Utf8OrOem(name), false);
    w.entry.dosStamp = setup_.archiveDate;
    w.entry.externalAttr = kAttrArchive;
    w.entry.compressedSize = static_cast<uint64_t>(size_);
    w.entry.uncompressedSize = UueDecodedSize(static_cast<int64_t>(eol) + 1, base64);
    Emit(w);
  }

  // The bytes the lines after "begin" decode to, up to "end" (or "====").
  uint64_t UueDecodedSize(int64_t pos, bool base64) {
    uint64_t total = 0;
    std::string line;
    std::vector<uint8_t> buf(65536);
    bool done = false;
    auto takeLine = [&]() {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (base64) {
        if (line == "====") return true;
        size_t chars = 0, pad = 0;
        for (char c : line) {
          if (c == '=') ++pad;
          else if (c != ' ') ++chars;
        }
        total += (chars + pad) / 4 * 3 - std::min<size_t>(pad, 2);
      } else {
        if (line == "end" || line.empty()) return line == "end";
        const unsigned n = (static_cast<uint8_t>(line[0]) - 32u) & 63u;
        total += n;
      }
      return false;
    };
    while (!done && pos < size_ && !Stopped()) {
      const int64_t got = ReadSome(pos, buf.data(), static_cast<int64_t>(buf.size()));
      if (got == 0) break;
      for (int64_t i = 0; i < got && !done; ++i) {
        if (buf[i] == '\n') {
          done = takeLine();
          line.clear();
        } else if (line.size() < 4096) {
          line.push_back(static_cast<char>(buf[i]));
        }
      }
      pos += got;
    }
    if (!done && !line.empty()) takeLine();
    return total;
  }

  // -- HA ----------------------------------------------------------------------

  void Ha() {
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
      if (p > size_ || w.entry.compressedSize > static_cast<uint64_t>(size_ - p)) {
        Bad(L"an entry that runs past the end of the file", pos);
        return;
      }
      Emit(w);
      if (!StepTo(pos, p + static_cast<int64_t>(w.entry.compressedSize), pos)) return;
    }
  }

  bool HaText(int64_t& p, std::string& out) {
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

  // -- BH ----------------------------------------------------------------------

  void Bh() {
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

  // -- the MS compressed type (13 5D 65 8C) ------------------------------------

  void MsGZ() {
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

  const THeaderWalkSetup& setup_;
  TStream* s_ = nullptr;
  std::unique_ptr<TStream> owned_;
  int64_t size_ = 0;
  std::wstring volumeName_;
  int volumes_ = 1;
  int64_t rarPos_ = 0;
  std::unique_ptr<THeaderWalkEntry> pending_;
  THeaderWalkResult result_;
  int emitted_ = 0;
  bool stop_ = false;
};

}  // namespace

THeaderWalkResult WalkArchiveHeaders(TStream& archive, const THeaderWalkSetup& setup) {
  return Walker(archive, setup).Run();
}

}  // namespace arc
