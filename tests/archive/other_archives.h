/*
 * Archives are put together by appending to strings, so the order of the statements is the order
 * of the bytes, and a string's current length serves as the next offset or size. An OtherEntry
 * describes one file or folder, the per-format helpers turn it into a header with its data, and
 * the Build functions chain those between whatever start and end marks the format has. The block
 * helpers can also be called directly, which lets a test assemble volumes or odd sequences by
 * hand. Numbers are little-endian through Le16 and Le32, except in tar, which writes octal text.
 * Lengths and checksums are taken from finished parts, so a field has to be added before the line
 * that measures it.
 */
#pragma once
// Builds small archives of the formats other than ZIP byte by byte, from
// the formats' published header layouts, with the data stored as is: the
// listing tests, and the header-walk fuzzer's seeds, need archives with
// exactly the headers (and the damage) a case asks for, including formats
// no tool here writes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/zip_format.h"

namespace arctest {

// This has to stay an aggregate: ArjMain sets the name by designated initializer, which a
// constructor would rule out.
struct OtherEntry {
  std::string name{};  // "/" between folders; a folder ends in "/"
  std::string data{};
  // The date is in the high half and the time in the low half. Formats that store the date first
  // therefore write the value shifted by 16 before the low word, while the others write it whole
  // with Le32.
  uint32_t dosStamp = 0x5A8C6B2E;  // 2025-04-12 13:25:28
  // Sets the header flag in the RAR, ACE, ARJ and BH builders and is ignored by the rest. The data
  // itself stays readable; BH merely puts 12 filler bytes in front.
  bool encrypted = false;
  bool IsFolder() const { return !name.empty() && name.back() == '/'; }
  std::string Bare() const { return IsFolder() ? name.substr(0, name.size() - 1) : name; }
  uint32_t Crc() const { return arc::Crc32(data.data(), data.size()); }
};

// Higher bits are dropped without notice, so 0x12345 becomes the bytes 45 23. Callers must keep
// sizes and counts below 65536.
inline std::string Le16(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline std::string WithBackslashes(std::string s) {
  for (auto& c : s)
    if (c == '/') c = '\\';
  return s;
}

// CRC-16 of the ARC, LHA and ZOO formats (polynomial 0xA001, start 0).
inline uint16_t Crc16(const std::string& s) { return arc::Crc16Update(0, s.data(), s.size()); }

// ---- RAR 1.5-4 ----
struct RarFilePart {
  OtherEntry entry{};
  uint16_t extraFlags = 0;             // 0x01 continued from before, 0x02 continued after
  uint8_t host = 2;                    // 2 Windows, 3 Unix
  std::string storedName{};            // the name field as stored, when not the entry's
  // The default means "use the size of the entry's data". A part that holds 10 bytes of a 30-byte
  // file sets 30 here.
  uint32_t unpackedSize = 0xFFFFFFFF;  // the whole file's size for a part
  std::string packed{};                // data of this part (default: the entry's data)
  // A separate switch, so that an empty packed string can be asked for as a part without data.
  bool usePacked = false;
};

// The checksum is the low half of a CRC-32 over the type, flags, size and fields. It covers
// neither itself nor the data behind the header, so a case can damage the data and keep a valid
// header.
inline std::string RarBlock(uint8_t type, uint16_t flags, const std::string& fields, const std::string& data = {}) {
  std::string body;
  body.push_back(static_cast<char>(type));
  body += Le16(flags);
  // The 7 counts the checksum (2), type (1), flags (2) and this size field (2). RarMain with its
  // six bytes of fields thus gives 13.
  body += Le16(static_cast<uint32_t>(7 + fields.size()));
  body += fields;
  const uint16_t crc = static_cast<uint16_t>(arc::Crc32(body.data(), body.size()) & 0xFFFF);
  return Le16(crc) + body + data;
}

// The length is spelled out because the marker ends in a zero byte, which a plain C string would
// lose.
inline std::string RarMarker() { return std::string("Rar!\x1a\x07\x00", 7); }
inline std::string RarMain(uint16_t flags) { return RarBlock(0x73, flags, std::string(6, '\0')); }

inline std::string RarFile(const RarFilePart& p) {
  const OtherEntry& e = p.entry;
  const std::string data = p.usePacked ? p.packed : e.data;
  // A stored name is written exactly as given, without turning slashes into backslashes, so a case
  // can supply any bytes.
  const std::string name = p.storedName.empty() ? WithBackslashes(e.Bare()) : p.storedName;
  // Bit 0x8000 announces that data follows the header, with its length in the first field. The
  // bits 0xE0 set together mark a folder.
  uint16_t flags = static_cast<uint16_t>(0x8000 | p.extraFlags);
  if (e.IsFolder()) flags |= 0xE0;
  if (e.encrypted) flags |= 0x04;
  // The host decides how a reader takes this value: Unix mode bits for host 3, DOS attributes
  // otherwise.
  uint32_t attr = p.host == 3 ? (e.IsFolder() ? 040755u : 0100644u) : (e.IsFolder() ? 0x10u : 0x20u);
  std::string f = Le32(static_cast<uint32_t>(data.size()));
  // This is the whole file's size while the field before it is this part's, so the two differ for
  // a split file. The CRC below also comes from the entry's full data and not from the packed
  // part.
  f += Le32(p.unpackedSize != 0xFFFFFFFF ? p.unpackedSize : static_cast<uint32_t>(e.data.size()));
  f.push_back(static_cast<char>(p.host));
  f += Le32(e.Crc());
  f += Le32(e.dosStamp);
  f.push_back(29);    // unpack version
  f.push_back(0x30);  // stored
  f += Le16(static_cast<uint32_t>(name.size()));
  f += Le32(attr);
  f += name;
  return RarBlock(0x74, flags, f, data);
}

inline std::string RarEnd(bool nextVolume = false) { return RarBlock(0x7B, nextVolume ? 0x4001 : 0x4000, ""); }

// The extra blocks go between the main header and the first file, which is where a case can place
// a block of another type.
inline std::string BuildRar(const std::vector<OtherEntry>& entries, uint16_t mainFlags = 0,
                            const std::string& beforeFiles = {}) {
  std::string out = RarMarker() + RarMain(mainFlags) + beforeFiles;
  for (const auto& e : entries) out += RarFile({.entry = e});
  return out + RarEnd();
}

// ---- ACE ----
inline std::string AceHeader(const std::string& body) {
  // The CRC covers the body alone, and the size written after it leaves out these four leading
  // bytes, whereas a RAR block counts its own.
  const uint16_t crc = static_cast<uint16_t>(arc::Crc32(body.data(), body.size()) & 0xFFFF);
  return Le16(crc) + Le16(static_cast<uint32_t>(body.size())) + body;
}

inline std::string AceMain(uint16_t flags = 0, uint8_t volume = 0) {
  std::string b;
  b.push_back(0);  // main header
  b += Le16(flags);
  b += "**ACE**";
  b.push_back(20);  // version to extract
  b.push_back(20);  // version made by
  b.push_back(2);   // host
  b.push_back(static_cast<char>(volume));
  b += Le32(0x5A8C6B2E);
  b += std::string(8, '\0');
  b.push_back(0);  // no AV string
  b += Le16(0);    // no comment
  return AceHeader(b);
}

// A part replaces the stored bytes and the packed size, while the original size and CRC still
// describe the whole entry. It is a pointer so that an empty part differs from no part.
inline std::string AceFile(const OtherEntry& e, uint16_t extraFlags = 0, const std::string* part = nullptr) {
  const std::string& data = part ? *part : e.data;
  const std::string name = WithBackslashes(e.Bare());
  std::string b;
  b.push_back(1);
  b += Le16(static_cast<uint16_t>(0x0001 | extraFlags | (e.encrypted ? 0x4000 : 0)));
  b += Le32(static_cast<uint32_t>(data.size()));
  b += Le32(static_cast<uint32_t>(e.data.size()));
  b += Le32(e.dosStamp);
  b += Le32(e.IsFolder() ? 0x10 : 0x20);
  b += Le32(~e.Crc());  // kept one's-complemented
  b.push_back(0);       // stored
  b.push_back(0);
  b += Le16(0);
  b += Le16(0);
  b += Le16(static_cast<uint32_t>(name.size()));
  b += name;
  return AceHeader(b) + data;
}

// No end mark is written: the archive stops after the last entry's data.
inline std::string BuildAce(const std::vector<OtherEntry>& entries) {
  std::string out = AceMain();
  for (const auto& e : entries) out += AceFile(e);
  return out;
}

// ---- ARJ ----
inline std::string ArjHeader(uint8_t fileType, uint8_t flags, const OtherEntry& e, uint32_t packedSize,
                             uint32_t origSize, uint32_t crc) {
  std::string h;
  // This counts the bytes of h before the name, itself included: 8 single bytes, four 32-bit
  // fields and three 16-bit ones, 8 + 16 + 6 = 30. A field added before the name must raise it.
  h.push_back(30);  // first header size
  h.push_back(11);  // archiver version
  h.push_back(1);   // minimum version
  h.push_back(0);   // MS-DOS
  h.push_back(static_cast<char>(flags));
  h.push_back(0);  // stored
  h.push_back(static_cast<char>(fileType));
  h.push_back(0);
  h += Le32(e.dosStamp);
  h += Le32(packedSize);
  h += Le32(origSize);
  h += Le32(crc);
  h += Le16(0);
  h += Le16(fileType == 3 ? 0x10 : 0x20);
  h += Le16(0);
  h += e.Bare();
  h.push_back(0);
  h.push_back(0);  // comment
  std::string out = "\x60\xEA";
  // The length runs from the first size byte through the two closing zeros, without the mark or
  // the CRC. For the main header's "a.arj" it is 30 + 5 + 2 = 37.
  out += Le16(static_cast<uint32_t>(h.size()));
  out += h;
  out += Le32(arc::Crc32(h.data(), h.size()));
  out += Le16(0);  // no extended header
  return out;
}

inline std::string ArjMain(uint8_t flags = 0) { return ArjHeader(2, flags, OtherEntry{.name = "a.arj"}, 0, 0, 0); }
// A header length of zero ends the archive. The explicit 4 keeps both zero bytes.
inline std::string ArjEnd() { return std::string("\x60\xEA\x00\x00", 4); }

inline std::string BuildArj(const std::vector<OtherEntry>& entries) {
  std::string out = ArjMain();
  for (const auto& e : entries) {
    const uint8_t type = e.IsFolder() ? 3 : 0;
    out += ArjHeader(type, e.encrypted ? 1 : 0, e, static_cast<uint32_t>(e.data.size()),
                     static_cast<uint32_t>(e.data.size()), e.IsFolder() ? 0 : e.Crc()) +
           e.data;
  }
  return out + ArjEnd();
}

// ---- CAB ----
struct CabFile {
  OtherEntry entry{};
  uint16_t folder = 0;  // 0xFFFD from the previous cabinet, 0xFFFE to the next
};

// Names of neighbouring cabinets sit between the fixed header and the folder record, so they are
// built first, along with the file records. The offsets depend on the length of both.
inline std::string BuildCab(const std::vector<CabFile>& files, const std::string& prevName = {},
                            const std::string& nextName = {}, uint16_t compression = 0) {
  uint16_t flags = 0;
  std::string names;
  if (!prevName.empty()) {
    flags |= 1;
    // Each string needs its own zero. It is built as a one-character string because appending the
    // literal "\0" would add nothing.
    names += prevName + std::string(1, '\0') + "disk" + std::string(1, '\0');
  }
  if (!nextName.empty()) {
    flags |= 2;
    names += nextName + std::string(1, '\0') + "disk" + std::string(1, '\0');
  }
  std::string records, data;
  for (const auto& f : files) {
    records += Le32(static_cast<uint32_t>(f.entry.data.size()));
    records += Le32(0);
    records += Le16(f.folder);
    records += Le16(f.entry.dosStamp >> 16);
    records += Le16(f.entry.dosStamp & 0xFFFF);
    records += Le16(0x20);
    records += WithBackslashes(f.entry.name);
    records.push_back(0);
    data += f.entry.data;
  }
  // The fixed header is 36 bytes and the one folder record 8. With no neighbours and a single
  // a.txt of 3 bytes, the folder is at 36, the files at 44, the data at 66 (a 16-byte record plus
  // 6 for the name), and the total is 69.
  const uint32_t folderAt = 36 + static_cast<uint32_t>(names.size());
  const uint32_t filesAt = folderAt + 8;
  const uint32_t dataAt = filesAt + static_cast<uint32_t>(records.size());
  std::string h = "MSCF" + Le32(0);
  h += Le32(dataAt + static_cast<uint32_t>(data.size()));
  h += Le32(0);
  h += Le32(filesAt);
  h += Le32(0);
  h.push_back(3);  // version 1.3
  h.push_back(1);
  h += Le16(1);  // one folder
  h += Le16(static_cast<uint32_t>(files.size()));
  h += Le16(flags);
  h += Le16(0x1234);
  h += Le16(0);
  h += names;
  h += Le32(dataAt) + Le16(1) + Le16(compression);
  return h + records + data;
}

// ---- LHA ----
inline std::string LhaEntry(const OtherEntry& e, int level) {
  const std::string method = e.IsFolder() ? "-lhd-" : "-lh0-";
  const std::string name = e.Bare();
  if (level == 0 || level == 1) {
    std::string h = method;
    // At level 1 this field also counts the extended headers, here one of 3 bytes: 10 bytes of
    // data are written as 13.
    h += Le32(static_cast<uint32_t>(e.data.size()) + (level == 1 ? 3 : 0));
    h += Le32(static_cast<uint32_t>(e.data.size()));
    h += Le32(e.dosStamp);
    h.push_back(level == 0 ? 0x20 : 0x20);
    h.push_back(static_cast<char>(level));
    // One byte holds the length, so a name must stay under 256 bytes at levels 0 and 1.
    h.push_back(static_cast<char>(name.size()));
    h += name;
    h += Le16(e.IsFolder() ? 0 : Crc16(e.data));
    std::string ext;
    if (level == 1) {
      h.push_back('M');
      h += Le16(0);  // no extended header after the base header ...
    }
    std::string sum_part = h;
    uint8_t sum = 0;
    for (char c : sum_part) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    std::string out;
    out.push_back(static_cast<char>(h.size()));
    out.push_back(static_cast<char>(sum));
    out += h;
    if (level == 1) {
      // ... save the size field, filled with one 3-byte empty header that
      // the skip size counts (the packed size excludes it).
      out.resize(out.size() - 2);
      out += Le16(3);
      out += std::string("\x00", 1) + Le16(0);
    }
    return out + e.data;
  }
  // level 2: the names in extended headers, each ending with the size of
  // the next one (0 after the last)
  std::vector<std::pair<char, std::string>> exts;
  const size_t slash = name.rfind('/');
  // The file name and the folder go into separate headers, types 1 and 2. The folder keeps its
  // closing separator, and 0xFF stands for each slash.
  exts.push_back({'\x01', slash == std::string::npos ? name : name.substr(slash + 1)});
  if (slash != std::string::npos) {
    std::string dir = name.substr(0, slash + 1);
    for (auto& c : dir)
      if (c == '/') c = '\xFF';
    exts.push_back({'\x02', dir});
  }
  std::string chain;
  for (size_t i = 0; i < exts.size(); ++i) {
    chain.push_back(exts[i].first);
    chain += exts[i].second;
    // A header's size is its text plus 3: the type byte and the two bytes of the following size.
    // For "d/a.txt" the base header announces 5 + 3 = 8, the name's header announces 2 + 3 = 5 for
    // the folder, and the folder's ends with 0.
    chain += Le16(i + 1 < exts.size() ? static_cast<uint32_t>(exts[i + 1].second.size() + 3) : 0);
  }
  std::string h = method;
  h += Le32(static_cast<uint32_t>(e.data.size()));
  h += Le32(static_cast<uint32_t>(e.data.size()));
  // This time is fixed, so changing an entry's dosStamp has no effect at level 2.
  h += Le32(1744464328);  // Unix time
  h.push_back(0x20);
  h.push_back(2);
  h += Le16(e.IsFolder() ? 0 : Crc16(e.data));
  h.push_back('U');
  h += Le16(static_cast<uint32_t>(exts[0].second.size() + 3));
  h += chain;
  // The total includes its own two bytes but not the data. A plain a.txt gives 26 fixed bytes plus
  // its 8-byte name header, 34.
  return Le16(static_cast<uint32_t>(h.size() + 2)) + h + e.data;
}

inline std::string BuildLha(const std::vector<OtherEntry>& entries, int level) {
  std::string out;
  for (const auto& e : entries) out += LhaEntry(e, level);
  // A zero where the next header's size would be ends the archive.
  return out + std::string(1, '\0');
}

// ---- ZOO ----
inline std::string BuildZoo(const std::vector<OtherEntry>& entries) {
  std::string out = "ZOO 2.10 Archive.\x1a";
  // The text is padded to 20 bytes, and the 14 that follow bring the header to 34, the offset
  // written for the first directory entry. The negated offset after it lets a reader check the
  // value.
  out.resize(20, '\0');
  out += Le32(0xFDC4A7DC);
  out += Le32(34);  // first directory entry
  out += Le32(static_cast<uint32_t>(-34));
  out.push_back(2);
  out.push_back(0);
  auto dirEntry = [](const OtherEntry& e, uint32_t next, uint32_t dataAt) {
    std::string d = Le32(0xFDC4A7DC);
    d.push_back(1);  // type 1
    d.push_back(0);  // stored
    d += Le32(next);
    d += Le32(dataAt);
    d += Le16(e.dosStamp >> 16);
    d += Le16(e.dosStamp & 0xFFFF);
    d += Le16(Crc16(e.data));
    d += Le32(static_cast<uint32_t>(e.data.size()));
    d += Le32(static_cast<uint32_t>(e.data.size()));
    d.push_back(1);
    d.push_back(0);
    d.push_back(0);  // not deleted
    d.push_back(0);
    d += Le32(0);
    d += Le16(0);
    // Names are cut to 12 characters so that the 13-byte field always ends in a zero. The fixed
    // width also keeps the entry at 51 bytes, which the offsets below rely on.
    std::string n = e.name.substr(0, 12);
    n.resize(13, '\0');
    d += n;
    return d;  // 51 bytes
  };
  for (const auto& e : entries) {
    // Offsets are absolute, so they are taken from the output's length before the entry is
    // appended. A first entry with 5 bytes of data starts at 34, its data at 85 and the next entry
    // at 90.
    const uint32_t here = static_cast<uint32_t>(out.size());
    const uint32_t dataAt = here + 51;
    const uint32_t next = dataAt + static_cast<uint32_t>(e.data.size());
    out += dirEntry(e, next, dataAt) + e.data;
  }
  // An entry whose next offset is 0 closes the chain.
  out += dirEntry(OtherEntry{}, 0, 0);
  return out;
}

// ---- ARC and PAK ----
inline std::string ArcHeader(uint8_t type, const std::string& name, const std::string& data, uint32_t dosStamp,
                             uint16_t crc) {
  std::string h = "\x1A";
  h.push_back(static_cast<char>(type));
  // As in ZOO, the name is cut to 12 characters and padded to 13 so that a zero always follows it.
  std::string n = name.substr(0, 12);
  n.resize(13, '\0');
  h += n;
  h += Le32(static_cast<uint32_t>(data.size()));
  h += Le16(dosStamp >> 16);
  h += Le16(dosStamp & 0xFFFF);
  h += Le16(crc);
  h += Le32(static_cast<uint32_t>(data.size()));
  return h;
}

// The type goes into the header unchecked and the data is stored as is, so a case can name another
// method without real packed data.
inline std::string BuildArc(const std::vector<OtherEntry>& entries, uint8_t type = 2) {
  std::string out;
  for (const auto& e : entries) out += ArcHeader(type, e.name, e.data, e.dosStamp, Crc16(e.data)) + e.data;
  return out + std::string("\x1A\x00", 2);
}

// ---- HA ----
inline std::string BuildHa(const std::vector<OtherEntry>& entries) {
  std::string out = "HA" + Le16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    // Path and name are separate fields. "d/a.txt" splits into "d\xFF" and "a.txt"; a top-level
    // folder "d/" has no slash left after Bare, so its path is empty and a lone zero is written
    // for it.
    std::string path, name = e.Bare();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      path = name.substr(0, slash + 1);
      name = name.substr(slash + 1);
      for (auto& c : path)
        if (c == '/') c = '\xFF';
    }
    out.push_back(static_cast<char>(0x20 | (e.IsFolder() ? 14 : 0)));
    out += Le32(static_cast<uint32_t>(e.data.size()));
    out += Le32(static_cast<uint32_t>(e.data.size()));
    out += Le32(e.Crc());
    out += Le32(1744464328);
    out += path + std::string(1, '\0') + name + std::string(1, '\0');
    // This first byte is the count of the machine bytes behind it, so the two must change
    // together.
    out.push_back(2);  // machine information: MS-DOS, attributes
    out.push_back(1);
    out.push_back(0x20);
    out += e.data;
  }
  return out;
}

// ---- BH ----
inline std::string BuildBh(const std::vector<OtherEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    // Bare removed a folder's closing slash, and it goes back on here as a backslash.
    const std::string name = WithBackslashes(e.Bare()) + (e.IsFolder() ? "\\" : "");
    // Twelve bytes stand in for the encryption header. They count in the packed size but not in
    // the original size or the CRC: "abc" is written as 15 packed and 3 unpacked.
    const std::string data = e.encrypted ? std::string(12, 'h') + e.data : e.data;
    std::string h = Le32(0x07054842);
    // The fixed fields, signature and this size included, add up to 37, and the name follows them.
    // A new field has to raise the number.
    h += Le16(static_cast<uint32_t>(37 + name.size()));
    h.push_back(20);
    h.push_back(20);
    h += Le16(e.encrypted ? 1 : 0);
    h += Le16(0);  // stored
    h += Le32(e.dosStamp);
    h += Le32(static_cast<uint32_t>(data.size()));
    h += Le32(static_cast<uint32_t>(e.data.size()));
    h += Le32(e.Crc());
    h += Le32(e.IsFolder() ? 0x10 : 0x20);
    h += std::string(3, '\0');
    h += Le16(static_cast<uint32_t>(name.size()));
    out += h + name + data;
  }
  return out;
}

// ---- the type with signature 13 5D 65 8C ----
inline std::string BuildMsGZ(const std::vector<OtherEntry>& entries) {
  std::string h = Le32(0x8C655D13);
  h += std::string(8, '\0');
  h += Le16(static_cast<uint32_t>(entries.size()));
  // Fills the header with zeros up to offset 54, where the extension records begin.
  h.resize(54, '\0');
  h += Le16(6) + Le32(0);  // one extension record
  h += Le16(0);
  for (const auto& e : entries) {
    const std::string name = WithBackslashes(e.Bare());
    h += Le32(static_cast<uint32_t>(e.data.size()));
    h += Le32(static_cast<uint32_t>(e.data.size()));
    h += Le16(e.dosStamp >> 16);
    h += Le16(e.dosStamp & 0xFFFF);
    h += Le16(e.IsFolder() ? 0x10 : 0x20);
    h += std::string(14, '\0');
    // A single byte again, so the name can't be longer than 255 bytes.
    h.push_back(static_cast<char>(name.size()));
    h += name + e.data;
  }
  return h;
}

// ---- tar ----
inline std::string TarBlock(const std::string& name, char type, const std::string& data, bool posix = true,
                            const std::string& prefix = {}) {
  std::string h(512, '\0');
  // Longer names are cut at 100 bytes, and a name of exactly 100 has no zero after it.
  std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 100));
  std::memcpy(h.data() + 100, "0000644", 7);
  char num[16];
  // Eleven octal digits fill the field up to its last byte, which stays zero from the initial
  // fill. Ten bytes of data become 00000000012.
  std::snprintf(num, sizeof num, "%011o", static_cast<unsigned>(data.size()));
  std::memcpy(h.data() + 124, num, 11);
  std::memcpy(h.data() + 136, "14770000000", 11);
  h[156] = type;
  if (posix) {
    // The literal is split because "\000" in one piece would be read as a single octal escape and
    // the version digits would be lost.
    std::memcpy(h.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memcpy(h.data() + 345, prefix.data(), std::min<size_t>(prefix.size(), 155));
  } else {
    std::memcpy(h.data() + 257, "ustar  \0", 8);
  }
  // The sum is defined with its own field read as eight blanks, so they must be in place before
  // the loop. Afterwards six digits and a zero overwrite seven of them and the last blank stays.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  // The bytes are read as unsigned, or those above 127 would lower the sum.
  for (unsigned char c : h) sum += c;
  std::snprintf(num, sizeof num, "%06o", sum);
  std::memcpy(h.data() + 148, num, 7);
  std::string padded = data;
  // Rounds up to whole 512-byte blocks: 1 byte takes 512, 512 stays as it is, and no data adds no
  // block.
  padded.resize((data.size() + 511) / 512 * 512, '\0');
  return h + padded;
}

inline std::string BuildTar(const std::vector<OtherEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += TarBlock(e.name, e.IsFolder() ? '5' : '0', e.data);
  // Two zero-filled blocks mark the end.
  return out + std::string(1024, '\0');
}

}  // namespace arctest
