#pragma once
// The header walk's reader of one archive: the file being read, the
// entries it reports, the volumes it asks for, and one walk per format,
// each in a file of its own (walk_*.cpp) and chosen by the table in
// header_walk.cpp. Internal to the archive library.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "archive/header_walk.h"
#include "archive/messages.h"
#include "base/text.h"

namespace arc::walk {

inline bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// UTF-16 code units as text of this build's wchar_t.
inline std::wstring FromUtf16(const std::vector<uint16_t>& units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (uint16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return base::DecodeUtf16LE(bytes);
}

// Separators of every format as "/".
inline std::wstring Slashed(std::wstring s) {
  for (auto& c : s)
    if (c == L'\\') c = L'/';
  return s;
}

// The CRC-32 of two pieces joined, from their CRCs and the second's length:
// appending n zero bytes is a linear map of the CRC register, applied by
// squaring the one-bit operator (as zlib's combine does, but for any 64-bit
// length on every platform).
inline uint32_t Gf2Times(const uint32_t* mat, uint32_t vec) {
  uint32_t sum = 0;
  for (int i = 0; vec; ++i, vec >>= 1)
    if (vec & 1) sum ^= mat[i];
  return sum;
}
inline void Gf2Square(uint32_t* square, const uint32_t* mat) {
  for (int n = 0; n < 32; ++n) square[n] = Gf2Times(mat, mat[n]);
}
inline uint32_t CombineCrc32(uint32_t crc1, uint32_t crc2, uint64_t len2) {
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

inline std::string UpToNul(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

class Walker;

// One format's walk and the types it lists.
struct TWalkFormat {
  std::initializer_list<TArcType> types;
  void (Walker::*walk)();
};

class Walker {
 public:
  // The walk of `type`; null when no walk lists it.
  static const TWalkFormat* FindWalk(TArcType type);

  Walker(base::TStream& first, const THeaderWalkSetup& setup) : setup_(setup) { Use(first, setup.archiveFile); }

  // The walk of the setup's type (the table in header_walk.cpp).
  THeaderWalkResult Run();

 private:
  // -- the file being read -------------------------------------------------

  void Use(base::TStream& s, const std::wstring& name) {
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
      s_->Seek(pos, base::SeekOrigin::Begin);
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
    if (setup_.job && setup_.job->Cancelled()) stop_ = true;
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
  void Bad(const std::wstring& what, int64_t at) { Fail(kBadFileHeader, what + L" at offset " + std::to_wstring(at)); }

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
      w.entry.externalAttr |= base::kAttrDirectory;
    } else {
      w.entry.externalAttr &= ~static_cast<uint32_t>(base::kAttrDirectory);
      while (!name.empty() && name.back() == L'/') name.pop_back();
    }
    w.entry.name = name;
    w.entry.rawName = base::WideToUtf8(name);
  }

  void Emit(const THeaderWalkEntry& w) {
    ++emitted_;
    if (setup_.onEntry && !setup_.onEntry(w)) stop_ = true;
  }

  // An entry of a multi-volume set: a part continued from a volume before
  // the one listed has packed bytes that are not the file's; one continued
  // after it is held back until its last part adds its own. False: stop.
  bool EmitVolumePart(THeaderWalkEntry& w, bool before, bool after, uint64_t packed, uint64_t unpacked) {
    w.entry.compressedSize = before ? 0 : packed;
    w.entry.uncompressedSize = unpacked;
    if (after) {
      pending_ = std::make_unique<THeaderWalkEntry>(std::move(w));
      return true;
    }
    Emit(w);
    return !stop_;
  }

  void FlushPending() {
    if (!pending_) return;
    THeaderWalkEntry w = std::move(*pending_);
    pending_.reset();
    Emit(w);
  }

  std::wstring Oem(const std::string& bytes) const {
    if (IsAscii(bytes)) return base::CodePageToWide(bytes, 1252);
    return base::CodePageToWide(bytes, setup_.translateOem ? 437 : 1252);
  }
  std::wstring Utf8OrOem(const std::string& bytes) const {
    if (!IsAscii(bytes) && base::IsValidUtf8(bytes)) return base::Utf8ToWide(bytes);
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
    std::unique_ptr<base::TStream> next;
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

  // -- RAR 1.5 to 4 (walk_rar.cpp)
  void Rar();
  // Checks the marker and main header at `at`; rarPos_ is the first block.
  bool RarOpen(int64_t at, bool& newNaming, bool first);
  bool RarNext(bool newNaming, int64_t& pos);
  std::wstring RarName(const std::vector<uint8_t>& hdr, size_t nameLen, uint16_t flags, uint8_t host) const;
  // RAR's packed UTF-16 form: a high byte, then two-bit opcodes telling
  // whether the next character is one byte (with a zero or the high byte
  // above it), two bytes, or a run taken from the 8-bit name (optionally
  // shifted by a correction). Bounded by both inputs and 512 characters.
  static std::vector<uint16_t> RarUnicode(const std::string& name, const std::string& enc);
  bool RarFile(const std::vector<uint8_t>& hdr, uint16_t flags, int64_t pos);

  // -- ACE (walk_ace.cpp)
  void Ace();
  bool AceOpen(int64_t& pos, uint8_t& version);
  bool AceFile(const std::vector<uint8_t>& hdr, uint16_t flags, int64_t pos, uint8_t version);

  // -- ARJ (walk_arj.cpp)
  // One basic header with its extended headers; `next` is where its data
  // starts. False at the end of the archive (size 0) or on an error.
  bool ArjHeader(int64_t pos, std::vector<uint8_t>& hdr, int64_t& dataAt, bool& end);
  void Arj();

  // -- CAB (walk_cab.cpp)
  void Cab();
  bool CabOne(int64_t start, bool continuation, std::wstring& nextName);

  // -- LHA (walk_lha.cpp)
  void Lha();
  static uint16_t LhaMethod(const uint8_t* h) { return (h[5] >= '0' && h[5] <= '9') ? h[5] - '0' : 0; }
  static bool LhaFolder(const uint8_t* h) { return h[3] == 'l' && h[4] == 'h' && h[5] == 'd'; }

  // Extended headers from `at` with the first size `size`: the name, the
  // folder and the attributes they carry; `total` their bytes.
  bool LhaExtended(int64_t at, uint32_t size, int64_t limit, std::string& name, std::string& dir, uint32_t& attr,
                   bool& haveAttr, int64_t& total, bool& unicode);
  void LhaEmit(int64_t pos, const uint8_t* h, std::string dir, std::string name, uint32_t attr, uint32_t stamp,
               uint64_t packed, uint64_t unpacked, uint16_t crc, uint8_t level, bool unicode);
  bool LhaOld(int64_t pos, const uint8_t* h, uint8_t level, int64_t& next);
  bool LhaLevel2(int64_t pos, int64_t& next);

  // -- ZOO (walk_zoo.cpp)
  void Zoo();

  // -- ARC and PAK (walk_arc_pak.cpp)
  void ArcPak();

  // -- tar (walk_tar.cpp)
  static bool Octal(const uint8_t* p, size_t n, uint64_t& v);
  bool TarData(int64_t at, uint64_t size, std::string& out);
  // pax records "LEN key=value\n": the path and size they override.
  static void PaxRecords(const std::string& data, std::string& path, bool& havePath, uint64_t& size, bool& haveSize,
                         int64_t& mtime);
  void Tar();

  // -- gzip (walk_gzip.cpp)
  void GZip();

  // -- uuencoded files (walk_uue.cpp)
  void Uue();
  // The bytes the lines after "begin" decode to, up to "end" (or "====").
  uint64_t UueDecodedSize(int64_t pos, bool base64);

  // -- HA (walk_ha.cpp)
  void Ha();
  bool HaText(int64_t& p, std::string& out);

  // -- BH (walk_bh.cpp)
  void Bh();

  // -- the MS compressed type (13 5D 65 8C) (walk_ms_gz.cpp)
  void MsGZ();

  const THeaderWalkSetup& setup_;
  base::TStream* s_ = nullptr;
  std::unique_ptr<base::TStream> owned_;
  int64_t size_ = 0;
  std::wstring volumeName_;
  int volumes_ = 1;
  int64_t rarPos_ = 0;
  std::unique_ptr<THeaderWalkEntry> pending_;
  THeaderWalkResult result_;
  int emitted_ = 0;
  bool stop_ = false;
};

}  // namespace arc::walk
