#pragma once
// Builds small ZIP archives byte by byte, so tests can make the malformed
// and hostile archives no well-behaved tool writes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "archive/crc.h"
#include "archive/zip_format.h"

namespace arctest {

// Raw deflate (no header, no trailer) by zlib alone, in one call: the
// reference the library's own output and input are held against. (zlib
// fails here only without memory.)
inline std::string ZlibRawDeflate(std::string_view in, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

struct RawEntry;
inline uint16_t Flags(const RawEntry& e);

struct RawEntry {
  std::string name{};
  std::string data{};  // stored as is (method 0) unless `method` says otherwise
  uint16_t method = 0;
  std::string localName{};  // empty: the same as `name`
  uint16_t flags = 0;
  uint32_t externalAttr = 0x20;
  uint16_t versionMadeBy = 20;
  std::string centralExtra{};
  std::string localExtra{};
  int64_t offsetOverride = -1;  // central header's local offset
  uint32_t crcOverride = 0;
  bool useCrcOverride = false;
  uint32_t usizeOverride = 0xFFFFFFFFu;  // 0xFFFFFFFF: the data's size
  std::string comment{};                 // the entry's, in its central record
  uint16_t internalAttr = 0;
  // As streaming writers leave an entry: the local header without CRC and
  // sizes (and the flag that says so), a data descriptor behind the data.
  bool descriptor = false;
  bool descriptorSignature = true;
};

inline uint16_t Flags(const RawEntry& e) {
  return static_cast<uint16_t>(e.flags | (e.descriptor ? arc::kFlagDataDescriptor : 0));
}

// `stub` stands in front of the first entry, as a self-extractor's code does.
inline std::string BuildZip(const std::vector<RawEntry>& entries, const std::string& comment = std::string(),
                            const std::string& stub = std::string()) {
  std::string out = stub, cd;
  std::vector<uint32_t> offsets;
  for (const auto& e : entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    const std::string& ln = e.localName.empty() ? e.name : e.localName;
    uint32_t crc = e.useCrcOverride ? e.crcOverride : arc::Crc32(e.data.data(), e.data.size());
    uint32_t usize = e.usizeOverride != 0xFFFFFFFFu ? e.usizeOverride : static_cast<uint32_t>(e.data.size());
    const uint32_t csize = static_cast<uint32_t>(e.data.size());
    arc::Append32(out, arc::kSigLocal);
    arc::Append16(out, 20);
    arc::Append16(out, Flags(e));
    arc::Append16(out, e.method);
    arc::Append32(out, 0x5A8C6000);  // 2025-04-12 12:00:00
    arc::Append32(out, e.descriptor ? 0 : crc);
    arc::Append32(out, e.descriptor ? 0 : csize);
    arc::Append32(out, e.descriptor ? 0 : usize);
    arc::Append16(out, static_cast<uint16_t>(ln.size()));
    arc::Append16(out, static_cast<uint16_t>(e.localExtra.size()));
    out += ln + e.localExtra + e.data;
    if (e.descriptor) {
      if (e.descriptorSignature) arc::Append32(out, arc::kSigDataDescriptor);
      arc::Append32(out, crc);
      arc::Append32(out, csize);
      arc::Append32(out, usize);
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    uint32_t crc = e.useCrcOverride ? e.crcOverride : arc::Crc32(e.data.data(), e.data.size());
    uint32_t usize = e.usizeOverride != 0xFFFFFFFFu ? e.usizeOverride : static_cast<uint32_t>(e.data.size());
    arc::Append32(cd, arc::kSigCentral);
    arc::Append16(cd, e.versionMadeBy);
    arc::Append16(cd, 20);
    arc::Append16(cd, Flags(e));
    arc::Append16(cd, e.method);
    arc::Append32(cd, 0x5A8C6000);
    arc::Append32(cd, crc);
    arc::Append32(cd, static_cast<uint32_t>(e.data.size()));
    arc::Append32(cd, usize);
    arc::Append16(cd, static_cast<uint16_t>(e.name.size()));
    arc::Append16(cd, static_cast<uint16_t>(e.centralExtra.size()));
    arc::Append16(cd, static_cast<uint16_t>(e.comment.size()));
    arc::Append16(cd, 0);
    arc::Append16(cd, e.internalAttr);
    arc::Append32(cd, e.externalAttr);
    arc::Append32(cd, e.offsetOverride >= 0 ? static_cast<uint32_t>(e.offsetOverride) : offsets[i]);
    cd += e.name + e.centralExtra + e.comment;
  }
  uint32_t cdStart = static_cast<uint32_t>(out.size());
  out += cd;
  arc::Append32(out, arc::kSigEnd);
  arc::Append16(out, 0);
  arc::Append16(out, 0);
  arc::Append16(out, static_cast<uint16_t>(entries.size()));
  arc::Append16(out, static_cast<uint16_t>(entries.size()));
  arc::Append32(out, static_cast<uint32_t>(cd.size()));
  arc::Append32(out, cdStart);
  arc::Append16(out, static_cast<uint16_t>(comment.size()));
  out += comment;
  return out;
}

// Bytes that compress somewhat, like text with noise in it; the same for
// the same seed.
inline std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = (i % 3 == 0) ? static_cast<char>(x >> 24) : static_cast<char>('a' + (i / 7) % 13);
  }
  return s;
}

// Incompressible bytes, the same for the same seed.
inline std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u ^ seed;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace arctest
