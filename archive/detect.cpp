/*
 * Works out what kind of archive a stream holds, where it starts and which ZIP headers were seen.
 * Detector::Run reads the head and goes to DetectExecutable for a file starting with MZ, otherwise
 * to DetectPlain; both try signatures at known places first and a block scan last. Search looks
 * for the ZIP directory once and keeps the answer, which UseSearch copies into the result.
 * Attempts write start_ even when they fail, so Run sets it to 0 when no known type comes out.
 * Reader turns a read that throws into zero bytes, so the probes check byte counts.
 */
#include "archive/detect.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <vector>

#include "archive/zip_format.h"
using namespace base;

namespace arc {

// A range test on the enumerators' order: a format placed after atZoo or before atUnknown would
// not count as known.
bool IsKnownArcType(TArcType type) { return type > atUnknown && type <= atZoo; }

bool IsZipRecordType(TArcType type) { return type == atJar || type == atJarExe || type == atZip || type == atZipExe; }

// The two multi-disk types belong to the family but are not record types, so the callers that
// follow a record type with LocateZipAt pass them by.
bool IsZipFamilyType(TArcType type) { return IsZipRecordType(type) || type == atZipDS || type == atZipMV; }

std::wstring ArcTypeName(TArcType type) {
  switch (type) {
    case atNA: return L"not an archive of a known type";
    case atUnsupported: return L"unsupported archive";
    case atFileOpenErr: return L"file that cannot be opened";
    case atUnknown: return L"archive of an unknown type";
    case atAce: return L"ACE archive";
    case atAceExe: return L"self-extracting ACE archive";
    case atArc: return L"ARC archive";
    case atArcExe: return L"self-extracting ARC archive";
    case atArj: return L"ARJ archive";
    case atArjExe: return L"self-extracting ARJ archive";
    case atBh: return L"BH archive";
    case atBhExe: return L"self-extracting BH archive";
    case atCab: return L"CAB archive";
    case atCabExe: return L"self-extracting CAB archive";
    case atGZip: return L"gzip file";
    case atHA: return L"HA archive";
    case atJar: return L"JAR archive";
    case atJarExe: return L"self-extracting JAR archive";
    case atLha: return L"LHA archive";
    case atLhaExe: return L"self-extracting LHA archive";
    case atLzh: return L"LZH archive";
    case atLzhExe: return L"self-extracting LZH archive";
    case atMsGZ: return L"MS compressed file";
    case atPak: return L"PAK archive";
    case atPakExe: return L"self-extracting PAK archive";
    case atRar: return L"RAR archive";
    case atRarExe: return L"self-extracting RAR archive";
    case atTar: return L"tar archive";
    case atTarGZip: return L"gzip-compressed tar archive";
    case atUUE: return L"uuencoded file";
    case atZip: return L"ZIP archive";
    case atZipExe: return L"self-extracting ZIP archive";
    case atZipDS: return L"ZIP archive spanned over disks";
    case atZipMV: return L"ZIP archive split into volumes";
    case atZoo: return L"ZOO archive";
  }
  return L"archive";
}

int ClampZipCmntBufSize(int value) { return std::clamp(value, 2000, 32767); }

// Sums the 512 header bytes, counting the eight checksum bytes at 148 as spaces, and compares that
// with the octal digits stored there; other characters in the field are skipped. A block of zeros
// fails: its sum is 8 * 32 = 256 against a stored 0.
bool TarHeaderValid(const uint8_t* h) {
  uint32_t sum = 0;
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32u : h[i];
  uint32_t stored = 0;
  for (int i = 148; i < 156; ++i)
    if (h[i] >= '0' && h[i] <= '7') stored = stored * 8 + static_cast<uint32_t>(h[i] - '0');
  return sum == stored;
}

// Reads the volume number and letter from the file's extension, starting from a default letter for
// the type. "x.r07" as atRar gives number 7 + 1 = 8 and letter r; "x.rar" has no digits at its end
// and gives 0 and q. Types outside the switch leave both at 0.
void SetVolumeInfo(TArcType type, const std::wstring& fileName, int& volumeNumber, wchar_t& volumeLetter) {
  volumeNumber = 0;
  volumeLetter = 0;
  const wchar_t* byType;
  switch (type) {
    case atAce:
      byType = L"Ace";
      volumeLetter = L'C';
      break;
    case atArj:
      byType = L"Arj";
      volumeLetter = L'a';
      break;
    case atJar:
    case atJarExe:
      byType = L"Jar";
      volumeLetter = L'j';
      break;
    case atRar:
    case atRarExe:
      byType = L"Rar";
      volumeLetter = L'q';
      break;
    default: return;
  }
  size_t base = fileName.find_last_of(L"/\\");
  base = base == std::wstring::npos ? 0 : base + 1;
  size_t dot = fileName.rfind(L'.');
  // A dot before the last path separator belongs to a directory name, so "a.b/file" has no
  // extension and takes the type's own, which holds no digits.
  std::wstring ext = (dot == std::wstring::npos || dot < base) ? std::wstring(byType) : fileName.substr(dot + 1);
  if (ext.empty()) ext = byType;
  bool found = false;
  int number = 0;
  // Nine digits at most: the number stays an int.
  for (size_t i = ext.size(); i-- > 0 && ext.size() - i <= 9;) {
    if (ext[i] < L'0' || ext[i] > L'9') break;
    found = true;
    number = 0;
    // The number is computed anew for each digit gained on the left: "r12" gives 2 first, then 12.
    for (size_t k = i; k < ext.size(); ++k) number = number * 10 + (ext[k] - L'0');
    // True only for the last character, so the extension's first character becomes the letter just
    // when the extension ends in a digit.
    if (i + 1 == ext.size()) volumeLetter = ext[0];
  }
  if (found)
    volumeNumber = number + 1;
  else
    volumeNumber = (type == atArj || type == atArjExe) ? 1 : 0;
}

namespace {

constexpr int64_t kHeadSize = 32767;
constexpr int64_t kScanBlock = 32768;

// There is no length check, so the buffer must hold at least strlen(text) bytes. Signatures with a
// zero byte cannot go through here, as strlen would stop at it.
bool Is(const uint8_t* p, const char* text) { return std::memcmp(p, text, std::strlen(text)) == 0; }

// What has to happen besides taking the type; ApplySignature carries it out.
enum class SigAction { None, SpannedTest, SpannedTestAndSearch, StartAt7716 };
struct SigHit {
  TArcType type;
  SigAction action;
};

// Maps the first bytes of a possible archive to a type; `b` must have four readable bytes. The
// order matters: the four-byte test for B7 DF 54 57 comes before the two-byte test for B7 DF near
// the end, which would otherwise take a plain ARC file as self-extracting. With `exe` set, formats
// that have no self-extracting type give atUnsupported.
SigHit LookupSignature(const uint8_t* b, bool exe) {
  auto pick = [exe](TArcType atStart, TArcType inside) { return SigHit{exe ? inside : atStart, SigAction::None}; };
  if (b[0] == 0x42 && b[1] == 0x48 && b[2] == 0x05 && b[3] == 0x07) return pick(atBh, atBhExe);
  if (Is(b, "Rar!")) return pick(atRar, atRarExe);
  if (Is(b, "PKG5")) return pick(atUnknown, atUnknown);
  if (Is(b, "MSCF")) return pick(atCab, atCabExe);
  if (b[0] == 0xB7 && b[1] == 0xDF && b[2] == 0x54 && b[3] == 0x57)
    return exe ? SigHit{atArcExe, SigAction::StartAt7716} : SigHit{atArc, SigAction::None};
  if (b[0] == 0x13 && b[1] == 0x5D && b[2] == 0x65 && b[3] == 0x8C) return pick(atMsGZ, atUnsupported);
  // LHA headers carry their method, such as -lh5-, from the third byte on, so the first two bytes
  // may be anything.
  if (b[2] == '-' && b[3] == 'l') return pick(atLha, atLhaExe);
  if (b[0] == 0x1A) {
    if (b[1] == 0x02 || b[1] == 0x1E) return pick(atArc, atUnsupported);
    // Packed, squeezed and crunched entries head ARC archives as well.
    if (b[1] >= 0x03 && b[1] <= 0x07) return pick(atArc, atUnsupported);
    if (b[1] == 0x08 || b[1] == 0x09) return pick(atArc, atArcExe);
    if (b[1] == 0x0A || b[1] == 0x0B) return pick(atPak, atPakExe);
  }
  if ((b[0] == 0x1F && (b[1] == 0x1E || b[1] == 0x8B || b[1] == 0x9D || b[1] == 0x9E || b[1] == 0xA0)) ||
      (b[0] == 0x25 && b[1] == 0x21))
    return pick(atGZip, atUnsupported);
  if (b[0] == 'H' && b[1] == 'A') return pick(atHA, atUnsupported);
  if (b[0] == 'P' && (b[1] == 'K' || b[1] == 'L')) {
    // A file that starts with a central directory record or with the split-archive marker is part
    // of a set, so the drive decides which multi-disk type it is. Every other PK or PL pair counts
    // as ZIP, apart from the two endings excluded below.
    if (b[2] == 0x01 && b[3] == 0x02) return {atZipMV, SigAction::SpannedTestAndSearch};
    if (b[2] == 0x07 && b[3] == 0x08) return {atZipMV, SigAction::SpannedTest};
    if ((b[2] == 'G' && b[3] == '4') || (b[2] == 'C' && b[3] == 'I')) return {atNA, SigAction::None};
    return pick(atZip, atZipExe);
  }
  if (b[0] == 'Z' && b[1] == 'O') return pick(atZoo, atUnsupported);
  if (b[0] == 0xB7 && (b[1] == 0x92 || b[1] == 0xDF)) return {atArcExe, SigAction::StartAt7716};
  if (b[0] == 0x60 && b[1] == 0xEA) return pick(atArj, atArjExe);
  return {atNA, SigAction::None};
}

// Reads through a stream that may fail: every read is bounded by the
// stream's size and a failure reads as nothing.
class Reader {
 public:
  Reader(TStream& s, int64_t size) : s_(s), size_(size) {}
  int64_t Size() const { return size_; }

  // Returns the number of bytes read, which is cut at the stream's end: asking for 100 bytes at 50
  // before the end gives 50. Read may deliver less than asked, hence the loop. After an exception
  // the result is 0 even if part of the buffer was filled.
  int64_t ReadAt(int64_t pos, void* buf, int64_t n) {
    if (pos < 0 || n <= 0 || pos >= size_) return 0;
    n = std::min(n, size_ - pos);
    int64_t got = 0;
    try {
      s_.Seek(pos, SeekOrigin::Begin);
      auto* p = static_cast<uint8_t*>(buf);
      while (got < n) {
        int64_t r = s_.Read(p + got, n - got);
        if (r <= 0) break;
        got += r;
      }
    } catch (...) {
      return 0;
    }
    return got;
  }
  bool Exact(int64_t pos, void* buf, int64_t n) { return ReadAt(pos, buf, n) == n; }

 private:
  TStream& s_;
  int64_t size_;
};

// The string table of a PE image, read from the bytes alone: the DOS
// header's pointer to the PE header, the resource directory found through
// the section table, type 6 (strings), the block of the wanted id, its first
// language. Any offset or size that does not fit gives nothing.
class PeStringTable {
 public:
  explicit PeStringTable(Reader& rd) : rd_(rd) { ok_ = Open(); }

  // String resource `id`, at most `maxChars` characters; "" when missing.
  std::u16string Get(uint32_t id, size_t maxChars) {
    std::u16string out;
    if (!ok_) return out;
    uint32_t typeDir, blockDir, dataEntry;
    // Strings lie in blocks of sixteen, and block ids start at 1: string 7 is in block 7 / 16 + 1
    // = 1 at index 7, string 16 in block 2 at index 0.
    if (!FindEntry(0, 6, true, typeDir) || !FindEntry(typeDir, id / 16 + 1, true, blockDir) ||
        !FirstEntry(blockDir, dataEntry))
      return out;
    uint8_t de[16];
    if (!ResRead(dataEntry, de, 16)) return out;
    int64_t off, avail;
    // The data entry holds an image address, unlike the directory offsets, which count from the
    // start of the resources. It therefore goes through the section table.
    if (!MapRva(Get32(de), off, avail)) return out;
    int64_t len = std::min<int64_t>(Get32(de + 4), avail);
    int64_t pos = 0;
    // A string is a 16-bit count followed by that many UTF-16 units, so the ones before the wanted
    // index have to be stepped over. Each step moves on by at least two bytes, and the check
    // against `len` ends the walk in a short block.
    for (uint32_t index = 0;; ++index) {
      uint8_t w[2];
      if (pos + 2 > len || !rd_.Exact(off + pos, w, 2)) return out;
      int64_t chars = Get16(w);
      if (pos + 2 + 2 * chars > len) return out;
      if (index == id % 16) {
        int64_t take = std::min<int64_t>(chars, static_cast<int64_t>(maxChars));
        std::vector<uint8_t> text(static_cast<size_t>(2 * take));
        if (take > 0 && !rd_.Exact(off + pos + 2, text.data(), 2 * take)) return out;
        for (int64_t i = 0; i < take; ++i) out.push_back(static_cast<char16_t>(Get16(text.data() + 2 * i)));
        return out;
      }
      pos += 2 + 2 * chars;
    }
  }

 private:
  struct Section {
    uint32_t va, rawSize, rawPtr;
  };

  bool Open() {
    uint8_t dos[64];
    if (!rd_.Exact(0, dos, 64) || dos[0] != 'M' || dos[1] != 'Z') return false;
    int64_t pe = Get32(dos + 0x3C);
    uint8_t coff[24];
    if (!rd_.Exact(pe, coff, 24) || !Is(coff, "PE") || coff[2] != 0 || coff[3] != 0) return false;
    uint16_t sections = Get16(coff + 6), optSize = Get16(coff + 20);
    std::vector<uint8_t> opt(optSize);
    if (optSize < 2 || !rd_.Exact(pe + 24, opt.data(), optSize)) return false;
    size_t countAt, dirsAt;
    // The optional header's magic tells PE32 (0x10B) from PE32+ (0x20B), whose data directories
    // begin 16 bytes later.
    switch (Get16(opt.data())) {
      case 0x10B:
        countAt = 92;
        dirsAt = 96;
        break;
      case 0x20B:
        countAt = 108;
        dirsAt = 112;
        break;
      default: return false;
    }
    // The resource directory is the third of the eight-byte data directories, at dirsAt + 16, so
    // at least three must be present and 24 bytes of them must fit.
    if (countAt + 4 > optSize || Get32(opt.data() + countAt) < 3 || dirsAt + 24 > optSize) return false;
    uint32_t resRva = Get32(opt.data() + dirsAt + 16), resSize = Get32(opt.data() + dirsAt + 20);
    if (resRva == 0 || resSize == 0 || sections == 0 || sections > 96) return false;
    std::vector<uint8_t> table(static_cast<size_t>(sections) * 40);
    // The section table follows the optional header, which itself comes after the 4-byte signature
    // and the 20-byte COFF header.
    if (!rd_.Exact(pe + 24 + optSize, table.data(), static_cast<int64_t>(table.size()))) return false;
    for (size_t i = 0; i < sections; ++i) {
      const uint8_t* s = table.data() + i * 40;
      sections_.push_back({Get32(s + 12), Get32(s + 16), Get32(s + 20)});
    }
    int64_t avail;
    if (!MapRva(resRva, resOff_, avail)) return false;
    resLen_ = std::min<int64_t>(resSize, avail);
    // The root directory's header alone takes 16 bytes.
    return resLen_ >= 16;
  }

  // File offset of an image address and the bytes of its section's raw
  // data from there on (never past the end of the file).
  bool MapRva(uint32_t rva, int64_t& off, int64_t& avail) const {
    for (const Section& s : sections_) {
      // Addresses past a section's raw data have no bytes in the file and are not mapped. With va
      // 0x3000 and rawPtr 0x1200, address 0x3010 gives file offset 0x1210.
      if (rva < s.va || rva - s.va >= s.rawSize) continue;
      off = static_cast<int64_t>(s.rawPtr) + (rva - s.va);
      avail = std::min<int64_t>(static_cast<int64_t>(s.rawSize) - (rva - s.va), rd_.Size() - off);
      return avail > 0;
    }
    return false;
  }

  // Offsets count from the start of the resources, and a read must lie wholly inside them.
  bool ResRead(int64_t at, uint8_t* buf, int64_t n) {
    return at >= 0 && at + n <= resLen_ && rd_.Exact(resOff_ + at, buf, n);
  }

  // Reads one resource directory: its entries' name-or-id and offset words.
  bool Entries(uint32_t dir, std::vector<uint8_t>& entries, uint32_t& named, uint32_t& ids) {
    uint8_t head[16];
    if (!ResRead(dir, head, 16)) return false;
    // The header ends with the counts of named and numbered entries; the entries follow it
    // directly, eight bytes each, named ones first.
    named = Get16(head + 12);
    ids = Get16(head + 14);
    entries.resize(static_cast<size_t>(named + ids) * 8);
    return entries.empty() ||
           ResRead(static_cast<int64_t>(dir) + 16, entries.data(), static_cast<int64_t>(entries.size()));
  }

  // Finds the entry with number `id`. The top bit of the first word marks an entry with a text
  // name, which is skipped; the top bit of the second marks a subdirectory. An entry of the wrong
  // kind, a leaf where a directory is wanted or the reverse, ends the lookup with false.
  bool FindEntry(uint32_t dir, uint32_t id, bool wantDir, uint32_t& target) {
    std::vector<uint8_t> entries;
    uint32_t named, ids;
    if (!Entries(dir, entries, named, ids)) return false;
    for (uint32_t i = 0; i < named + ids; ++i) {
      const uint8_t* e = entries.data() + i * 8;
      uint32_t name = Get32(e), offset = Get32(e + 4);
      if ((name & 0x80000000u) || name != id) continue;
      if (((offset & 0x80000000u) != 0) != wantDir) return false;
      target = offset & 0x7FFFFFFFu;
      return true;
    }
    return false;
  }

  // Takes whichever language comes first. At this level the entry must be a leaf, so one that
  // leads to another directory is refused.
  bool FirstEntry(uint32_t dir, uint32_t& dataEntry) {
    std::vector<uint8_t> entries;
    uint32_t named, ids;
    if (!Entries(dir, entries, named, ids) || entries.empty()) return false;
    uint32_t offset = Get32(entries.data() + 4);
    if (offset & 0x80000000u) return false;
    dataEntry = offset;
    return true;
  }

  Reader& rd_;
  bool ok_ = false;
  std::vector<Section> sections_;
  int64_t resOff_ = 0, resLen_ = 0;
};

// What the ZIP search found. With `central` set, `start` is the position of the central directory;
// without it, `start` is the first local header, -1 when the blocks held none, or 0 when there was
// nothing to read.
struct SearchResult {
  int64_t start = 0;
  THeaderTypeState state = 0;
  int64_t sfx = 0;
  int64_t commentPos = 0;
  bool central = false;
  bool endsAtFileEnd = false;  // the end record and its comment reach the file's end
};

class Detector {
 public:
  Detector(TStream& s, const std::wstring& name, const TDetectOptions& opt)
      : rd_(s, SafeSize(s)), s_(s), name_(name), opt_(opt) {}

  TDetectResult Run() {
    r_.archiveSize = rd_.Size();
    TArcType t = atNA;
    // Shorter files stay atNA. The length is tested again after the read, since the head is
    // trimmed to what really arrived; from there on its first 20 bytes can be used unchecked.
    if (rd_.Size() > 19) {
      head_.resize(static_cast<size_t>(std::min(rd_.Size(), kHeadSize)));
      head_.resize(static_cast<size_t>(rd_.ReadAt(0, head_.data(), static_cast<int64_t>(head_.size()))));
      if (head_.size() > 19) t = (head_[0] == 'M' && head_[1] == 'Z') ? DetectExecutable() : DetectPlain();
    }
    if (IsKnownArcType(t)) {
      // Only a plain ZIP is renamed by its extension; a self-extracting one called .jar stays
      // atZipExe.
      if (t == atZip && IsJarName()) t = atJar;
      SetVolumeInfo(t, name_, r_.volumeNumber, r_.volumeLetter);
    } else {
      start_ = 0;
    }
    if (start_ < 0 || start_ > rd_.Size()) start_ = 0;
    r_.type = t;
    r_.archiveStart = start_;
    r_.archiveDate = ArchiveDate();
    return r_;
  }

 private:
  static int64_t SafeSize(TStream& s) {
    try {
      return std::max<int64_t>(s.Size(), 0);
    } catch (...) {
      return 0;
    }
  }

  // A separator after the last dot means that the dot is in a directory name, so "lib.jar/data" is
  // not a JAR name.
  bool IsJarName() const {
    size_t dot = name_.rfind(L'.');
    if (dot == std::wstring::npos || name_.find_first_of(L"/\\", dot) != std::wstring::npos) return false;
    std::wstring ext = name_.substr(dot);
    for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext == L".jar";
  }

  uint32_t ArchiveDate() {
    // Without a name, a file, a usable time or a working file system the default stamp is
    // returned; the date never makes detection fail.
    if (name_.empty()) return kDosStampDefault;
    try {
      TArchiveFS& fs = opt_.fs ? *opt_.fs : DefaultFS();
      TFsInfo info = fs.Info(name_);
      // The archive's creation time, or its last change where the file
      // system keeps no creation time.
      const int64_t when = info.ctime != 0 ? info.ctime : info.mtime;
      if (info.exists && when != 0) {
        uint32_t stamp = fs.DosStampOf(when);
        if (stamp != 0) return stamp;
      }
    } catch (...) {
    }
    return kDosStampDefault;
  }

  bool HeadHas(size_t at, const char* text) const {
    size_t n = std::strlen(text);
    return at + n <= head_.size() && std::memcmp(head_.data() + at, text, n) == 0;
  }
  bool AceAt7() const { return HeadHas(7, "**ACE**"); }

  // The library's central-directory search, run once per detection.
  const SearchResult& Search() {
    if (searched_) return search_;
    // Set before the work starts, so a search that finds nothing is not repeated either.
    searched_ = true;
    SearchResult& out = search_;
    const int64_t size = rd_.Size();
    TZipDirectory dir;
    bool ok = false;
    try {
      ok = ReadZipDirectory(s_, dir, false);
    } catch (...) {
      ok = false;
    }
    if (ok && dir.haveEnd && dir.haveCentral && dir.cdStart >= 0 && dir.cdStart <= size) {
      out.central = true;
      out.start = dir.cdStart;
      out.sfx = dir.sfxOffset;
      out.commentPos = dir.commentPosition;
      out.endsAtFileEnd = dir.commentPosition + static_cast<int64_t>(dir.comment.size()) == size;
      out.state = HeaderBit(htEnding) | HeaderBit(htCentral);
      if (dir.zip64) out.state |= HeaderBit(htLocator) | HeaderBit(htEnding64);
      if (dir.entries.empty()) {
        // An archive without entries has no local header to look for.
        out.state |= HeaderBit(htLocal);
      } else {
        uint8_t sig[4];
        // Stored offsets leave out the bytes in front of the archive, which sfxOffset adds: stored
        // offset 0 with an sfxOffset of 5000 puts the signature at 5000.
        int64_t at = static_cast<int64_t>(dir.entries.front().storedOffset) + dir.sfxOffset;
        if (dir.entries.front().storedOffset <= static_cast<uint64_t>(size) && rd_.Exact(at, sig, 4) &&
            IsLocalSignature(Get32(sig)))
          out.state |= HeaderBit(htLocal);
      }
      return out;
    }
    // No central directory: the first local header in the first blocks.
    const int64_t window = size <= kScanBlock ? size - 1 : kScanBlock;
    out.start = -1;
    if (window <= 0) {
      out.start = 0;
      return out;
    }
    // The three extra bytes let a signature that crosses into the next block be seen: with a
    // window of 32768, one at 32767 is still read whole in the first block. The loop starts no
    // match at or beyond the window, so no position is tested twice.
    std::vector<uint8_t> block(static_cast<size_t>(window + 3));
    for (int b = 0; b < 4; ++b) {
      int64_t pos = b * window;
      int64_t got = rd_.ReadAt(pos, block.data(), window + 3);
      if (got == 0) {
        if (b == 0) out.start = 0;
        break;
      }
      for (int64_t i = 0; i + 4 <= got && i < window; ++i) {
        if (block[i] == 0x50 && IsLocalSignature(Get32(block.data() + i))) {
          out.start = pos + i;
          out.state = HeaderBit(htLocal);
          return out;
        }
      }
    }
    return out;
  }

  // Takes the search's findings as the detection's.
  void UseSearch() {
    // Overwrites start_, with -1 as well when the search found nothing, so a caller with a
    // position of its own has to set it after this call.
    const SearchResult& z = Search();
    start_ = z.start;
    r_.headerState = z.state;
    r_.sfxOffset = z.central ? z.sfx : 0;
    r_.commentPosition = z.commentPos;
  }

  // Decides by the drive, not by the file's bytes. A removable disk whose label has PKBACK# as its
  // first word, in either case, as in "PKBACK# 001", is a disk of a spanned set; otherwise the
  // file counts as a split volume. A failed query gives atNA, which lets DetectPlain go on to its
  // other tests.
  TArcType SpannedDiskType() {
    TDriveInfo info;
    try {
      info = opt_.driveQuery ? opt_.driveQuery(name_) : (opt_.fs ? *opt_.fs : DefaultFS()).DriveOf(name_);
    } catch (...) {
      return atNA;
    }
    if (info.kind == TDriveKind::QueryFailed) return atNA;
    if (info.kind == TDriveKind::Removable) {
      std::wstring label = info.label.substr(0, info.label.find(L' '));
      for (auto& c : label) c = static_cast<wchar_t>(std::towupper(c));
      if (label == L"PKBACK#") return atZipDS;
    }
    return atZipMV;
  }

  TArcType ApplySignature(const uint8_t* b, bool exe) {
    SigHit h = LookupSignature(b, exe);
    switch (h.action) {
      case SigAction::None: return h.type;
      case SigAction::SpannedTest: return SpannedDiskType();
      case SigAction::SpannedTestAndSearch: {
        TArcType t = SpannedDiskType();
        UseSearch();
        return t;
      }
      case SigAction::StartAt7716:
        // The type is returned even if the file is too short for this start; start_ then keeps its
        // value.
        if (7716 < rd_.Size()) start_ = 7716;
        return h.type;
    }
    return h.type;
  }

  // A ZIP type found at `at`: the search decides where its records are; when
  // it finds none the archive is taken to start at `at`.
  void LocateZipAt(int64_t at, const uint8_t* sig) {
    UseSearch();
    // A start from the search wins over `at`, which is used only when the search gave 0 or -1.
    if (start_ <= 0) {
      start_ = at;
      if (r_.headerState == 0 && IsLocalSignature(Get32(sig))) r_.headerState = HeaderBit(htLocal);
    }
  }

  TArcType DetectExecutable() {
    // A ZIP behind a stub of any size whose records all agree wins over the
    // stub's chance bytes looking like another format's signature.
    const SearchResult& z = Search();
    // All three conditions must hold: a directory, a local header where its first entry points,
    // and an end record whose comment stops exactly at the file's end. ZIP data lying inside a
    // larger program fails the last one.
    if (z.central && (z.state & HeaderBit(htLocal)) && z.endsAtFileEnd) {
      UseSearch();
      return atZipExe;
    }
    TArcType t = DetectFixedSfx();
    if (t != atNA) return t;
    t = DetectFromStringResources();
    if (IsKnownArcType(t)) return t;

    // The end of the DOS image, from the page counts of the MZ header.
    int64_t e = (static_cast<int64_t>(Get16(head_.data() + 4)) - 1) * 512 + Get16(head_.data() + 2);
    uint8_t b[4];
    // The page count includes the last, partly used page: 3 pages with 100 bytes in the last give
    // 2 * 512 + 100 = 1124.
    if (e > 0 && e + 4 <= rd_.Size() && rd_.Exact(e, b, 4)) {
      // The ARJ mark may come two bytes later; moving `e` puts it at the front, where
      // LookupSignature expects it.
      if (b[2] == 0x60 && b[3] == 0xEA) e += 2;
      start_ = e;
      // A local ZIP header here is not settled by signature but left to the directory search
      // further down.
      if (e + 4 <= rd_.Size() && rd_.Exact(e, b, 4) && Get32(b) != kSigLocal) {
        t = ApplySignature(b, true);
        if (IsZipRecordType(t)) LocateZipAt(e, b);
        if (IsKnownArcType(t)) return t;
      }
    }
    // A signature tried above may have gone through UseSearch, so its comment position is cleared
    // before the fallbacks.
    r_.commentPosition = 0;
    if (Search().start > 0) {
      UseSearch();
      return atZipExe;
    }
    // From 17000 no match can lie at position 0, so the scan gives the self-extracting type of
    // each format.
    return ScanForSignatures(17000);
  }

  TArcType DetectFixedSfx() {
    const int64_t size = rd_.Size();
    uint8_t b[6];
    for (int64_t at : {6674, 6867, 7716, 8601, 13138}) {
      // The 0x1A mark alone proves little; the next byte must also be one of the four that tell
      // ARC from PAK.
      if (size <= at + 2 || !rd_.Exact(at, b, 2) || b[0] != 0x1A) continue;
      TArcType t = (b[1] == 0x08 || b[1] == 0x09) ? atArcExe : (b[1] == 0x0A || b[1] == 0x0B) ? atPakExe : atNA;
      if (t != atNA) {
        start_ = at;
        return t;
      }
    }
    // The method text "-lh?-" starts two bytes into an LHA header, so a match at 1947 puts the
    // archive at 1945. The fourth character is not tested.
    if (size > 1952 && rd_.Exact(1947, b, 6) && b[0] == 0x2D && b[1] == 0x6C && b[2] == 0x68 && b[4] == 0x2D) {
      start_ = 1945;
      return atLhaExe;
    }
    for (int64_t at : {7612, 25661}) {
      if (size > at + 4 && rd_.Exact(at, b, 4) && Get32(b) == kSigLocal) {
        start_ = at;
        const SearchResult& z = Search();
        // With a directory the search sets start_ to the directory's position; without one the
        // fixed offset stands.
        if (z.central) {
          UseSearch();
        } else {
          r_.headerState = HeaderBit(htLocal);
        }
        return atZipExe;
      }
    }
    return atNA;
  }

  TArcType DetectFromStringResources() {
    PeStringTable strings(rd_);
    // Reads string resources 1 to 7 of the program as decimal archive offsets. A missing string,
    // one with a non-digit or an offset past the end stops the loop, while an offset with no known
    // signature behind it moves on to the next string. The limit of five characters keeps an
    // offset at 99999 or below.
    for (uint32_t id = 1; id <= 7; ++id) {
      std::u16string text = strings.Get(id, 5);
      if (text.empty()) break;
      int64_t number = 0;
      bool digits = true;
      for (char16_t c : text) {
        if (c < u'0' || c > u'9') digits = false;
        number = number * 10 + (c - u'0');
      }
      if (!digits || number >= rd_.Size()) break;
      start_ = number;
      uint8_t b[14];
      // ACE has its marker seven bytes into the header, so 7 + 7 = 14 bytes are needed to see it;
      // the other signatures need four.
      int64_t got = rd_.ReadAt(number, b, 14);
      if (got == 14 && std::memcmp(b + 7, "**ACE**", 7) == 0) return atAceExe;
      if (got < 4) continue;
      TArcType t = ApplySignature(b, true);
      if (IsZipRecordType(t)) LocateZipAt(number, b);
      if (IsKnownArcType(t)) return t;
    }
    return atNA;
  }

  TArcType DetectPlain() {
    size_t skip = 0;
    while (skip < head_.size() && head_[skip] == 0) ++skip;
    // A 128-byte header in front of an LHA archive.
    if (skip > 0 && rd_.Size() - static_cast<int64_t>(skip) > 132 && HeadHas(130, "-l")) {
      // The match at 130 is the method text, two bytes into the LHA header at 128.
      start_ = 128;
      return atLha;
    }
    // LookupSignature reads four bytes, so that many must remain after the leading zeros.
    TArcType t = skip + 4 <= head_.size() ? ApplySignature(head_.data() + skip, false) : atNA;
    switch (t) {
      case atFileOpenErr:
      case atUnknown: return t;
      case atJar:
      case atJarExe:
      case atZip:
      case atZipExe:
        UseSearch();
        if (!(r_.headerState & HeaderBit(htLocal)) && start_ == 0) {
          start_ = static_cast<int64_t>(skip);
          r_.headerState |= HeaderBit(htLocal);
        }
        return t;
      case atZipDS:
      case atZipMV:
        UseSearch();
        if (r_.headerState == 0) r_.headerState = HeaderBit(htLocal);
        return t;
      default:
        // The bytes before the ACE marker at offset 7 can look like another format's signature, so
        // the marker overrules a type found from them.
        if (IsKnownArcType(t) && AceAt7()) t = atAce;
        break;
    }
    if (IsKnownArcType(t)) return t;
    if (AceAt7()) return atAce;
    if (IsUUEncoded()) return atUUE;
    if (IsTarArchive()) return atTar;
    if (Search().start > 0) {
      UseSearch();
      // The last volume of a split set holds the directory of all of them:
      // its entries lie on the other volumes.
      if (EndRecordDiskNumber() != 0) {
        t = SpannedDiskType();
        if (IsKnownArcType(t)) return t;
      }
      return atZip;
    }
    // No ZIP start was found, but an end record with a disk number other than 0 still shows a
    // volume of a set.
    if (EndRecordDiskNumber() != 0) {
      t = SpannedDiskType();
      if (IsKnownArcType(t)) {
        UseSearch();
        return t;
      }
    }
    return ScanForSignatures(0);
  }

  // Looks only at line starts in the first 5000 bytes. "begin 6" or "begin 7", the first digit of
  // a file mode, decides at once. Any other line with "begin" merely arms the test, and a later
  // line starting with M, the length character of a full 45-byte line, confirms it.
  bool IsUUEncoded() const {
    const size_t n = std::min<size_t>(head_.size(), 5000);
    bool armed = false;
    for (size_t i = 0; i + 2 < n; ++i) {
      if (i > 0 && head_[i - 1] != '\n') continue;
      if (i + 5 <= n && std::memcmp(head_.data() + i, "begin", 5) == 0) {
        if (i + 7 <= n && head_[i + 5] == ' ' && (head_[i + 6] == '6' || head_[i + 6] == '7')) return true;
        armed = true;
      } else if (armed && head_[i] == 'M') {
        return true;
      }
    }
    return false;
  }

  bool IsTarArchive() {
    if (rd_.Size() <= 512 || head_.size() < 512) return false;
    const uint8_t* h = head_.data();
    // Type V is a volume label, so the header after it is the one to check. If that fails, start_
    // goes back to -1, undoing the 512 set here.
    if (h[156] == 'V' && rd_.Size() >= 1024 && head_.size() >= 1024) {
      h += 512;
      start_ = 512;
    }
    if (TarHeaderValid(h)) return true;
    start_ = -1;
    return false;
  }

  // The disk number of the last end record in the file's tail; 0 when none.
  int EndRecordDiskNumber() {
    // An end record has 22 fixed bytes and a comment of up to 65535, so it must begin within this
    // tail.
    const int64_t len = std::min<int64_t>(rd_.Size(), 22 + 0xFFFF + 4);
    std::vector<uint8_t> tail(static_cast<size_t>(len));
    if (!rd_.Exact(rd_.Size() - len, tail.data(), len)) return 0;
    uint8_t record[26];
    // Going backwards meets the last record first. At least 22 bytes follow each position tried.
    for (int64_t i = len - 22; i >= 0; --i)
      if (tail[i] == 0x50 && DecodeEndRecord(tail.data() + i, len - i, record) != 0) return Get16(record + 4);
    return 0;
  }

  // Looks for the signatures of the formats whose archives follow other
  // data, in up to 11 blocks from `from`. Sets ArchiveStart (0 when nothing
  // was found).
  TArcType ScanForSignatures(int64_t from) {
    start_ = 0;
    const int64_t size = rd_.Size();
    if (from >= size) return atNA;
    // A few bytes beyond each block, so that a signature across a block
    // boundary is still seen.
    constexpr int64_t kAhead = 16;
    std::vector<uint8_t> block(static_cast<size_t>(kScanBlock + kAhead));
    // Eleven blocks of 32768 bytes cover 360448 bytes, so a scan from 17000 ends at 377448.
    for (int n = 0; n < 11; ++n) {
      const int64_t pos = from + n * kScanBlock;
      if (pos >= size) break;
      const int64_t got = rd_.ReadAt(pos, block.data(), kScanBlock + kAhead);
      if (got == 0) break;
      // Matches start only inside the block proper; the bytes beyond it are for looking ahead and
      // are scanned again as the next block's beginning.
      const int64_t last = std::min(got, kScanBlock);
      for (int64_t i = 0; i < last; ++i) {
        const uint8_t* p = block.data() + i;
        const int64_t avail = got - i, at = pos + i;
        if (avail < 4) break;
        if (p[0] == '*' && avail >= 5 && at >= 7 && std::memcmp(p, "**ACE", 5) == 0) {
          // The marker lies seven bytes into the ACE header: one at 20007 means an archive at
          // 20000. The test at >= 7 keeps the start from going negative.
          start_ = at - 7;
          return at == 7 ? atAce : atAceExe;
        }
        if (p[0] == 0x2D && avail >= 5 && at >= 2 && p[1] == 0x6C && p[2] == 0x68 && p[4] == 0x2D) {
          start_ = at - 2;
          return at == 2 ? atLha : atLhaExe;
        }
        // With fewer than eight bytes left the excluded run cannot be checked, and the four-byte
        // match stands.
        if (p[0] == 0x42 && p[1] == 0x48 && p[2] == 0x05 && p[3] == 0x07 &&
            !(avail >= 8 && p[4] == 0x0F && p[5] == 0x94 && p[6] == 0xC3 && p[7] == 0x84)) {
          start_ = at;
          return at == 0 ? atBh : atBhExe;
        }
        if (p[0] == 'M' && avail >= 8 && std::memcmp(p, "MSCF\0\0\0\0", 8) == 0) {
          if (from == 0) break;
          start_ = at;
          return atCabExe;
        }
        if (p[0] == 0x50 && Get32(p) == kSigLocal &&
            !(avail >= 8 && p[4] == 0x74 && p[5] == 0x0B && p[6] == 0x3D && p[7] == 0x00)) {
          LocateZipAt(at, p);
          return from == 0 ? atZip : atZipExe;
        }
        if (p[0] == 'R' && std::memcmp(p, "Rar!", 4) == 0) {
          start_ = at;
          return at == 0 ? atRar : atRarExe;
        }
        if (p[0] == 0x60 && p[1] == 0xEA) {
          int64_t s = Get16(p + 2);
          // Two bytes match easily by chance, so a second mark is required where the next ARJ
          // header would begin: 2 bytes of mark, 2 of size, `s` of header, 4 of CRC and 2 of
          // extension size. A size of 40 puts it at p[50].
          if (i + s < 32758 && s + 12 <= avail && p[s + 10] == 0x60 && p[s + 11] == 0xEA) {
            start_ = at;
            return at == 0 ? atArj : atArjExe;
          }
        }
      }
    }
    return atNA;
  }

  Reader rd_;
  TStream& s_;
  // The name and options are held by reference, so a Detector must not outlive the call that made
  // it.
  const std::wstring& name_;
  const TDetectOptions& opt_;
  std::vector<uint8_t> head_;
  TDetectResult r_;
  int64_t start_ = -1;
  bool searched_ = false;
  SearchResult search_;
};

}  // namespace

// Gives the type alone and drops the action, so no drive is queried: a split-archive marker is
// always atZipMV here.
TArcType ArcTypeOfSignature(const uint8_t bytes[4], bool insideExe) { return LookupSignature(bytes, insideExe).type; }

TDetectResult DetectArcType(TStream& stream, const std::wstring& fileName, const TDetectOptions& options) {
  return Detector(stream, fileName, options).Run();
}

TDetectResult DetectArchiveFile(TArchiveFS& fs, const std::wstring& path, const TDetectOptions& options) {
  TDetectResult r;
  // An empty path or a missing file returns the default result, whereas a file that exists but
  // does not open gives atFileOpenErr.
  if (path.empty() || !fs.Info(path).exists) return r;
  std::unique_ptr<TStream> s;
  try {
    s = fs.OpenRead(path);
  } catch (...) {
    s.reset();
  }
  if (!s) {
    r.type = atFileOpenErr;
    return r;
  }
  TDetectOptions withFs = options;
  // Without a file system in the options, the date and drive queries use the one the file was
  // opened from, not the default.
  if (!withFs.fs) withFs.fs = &fs;
  return DetectArcType(*s, path, withFs);
}

}  // namespace arc
