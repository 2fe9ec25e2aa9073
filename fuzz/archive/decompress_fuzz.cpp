// The decompressing stream on any bytes, checked against zlib inflating the
// same bytes in one call: the same outcome, the same output, reads that never
// claim more than they produced, and a source left right behind the deflate
// data it used. Then the same bytes as plain data: compressed through the
// compressing stream (byte for byte what zlib makes) and inflated back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "archive/stream32.h"
using namespace base;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kOutputCap = 8u << 20;  // a bomb stops here

void Check(bool ok) {
  if (!ok) abort();
}

struct ZlibResult {
  int code = Z_OK;  // Z_STREAM_END, or the error, or Z_OK when capped
  Bytes out;
  size_t consumed = 0;
};

ZlibResult ZlibInflateAll(const uint8_t* data, size_t size) {
  ZlibResult r;
  z_stream s{};
  Check(inflateInit2(&s, -15) == Z_OK);
  s.next_in = const_cast<Bytef*>(data);
  s.avail_in = static_cast<uInt>(size);
  Bytes block(65536);
  for (;;) {
    s.next_out = block.data();
    s.avail_out = static_cast<uInt>(block.size());
    int code = inflate(&s, Z_NO_FLUSH);
    r.out.insert(r.out.end(), block.data(), block.data() + (block.size() - s.avail_out));
    if (code == Z_STREAM_END || code < 0 || code == Z_NEED_DICT) {
      r.code = code == Z_NEED_DICT ? Z_DATA_ERROR : code;
      break;
    }
    if (r.out.size() >= kOutputCap) break;
  }
  r.consumed = size - s.avail_in;
  inflateEnd(&s);
  return r;
}

Bytes ZlibDeflateAll(const Bytes& in, int level) {
  z_stream s{};
  Check(deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  Bytes out(deflateBound(&s, static_cast<uLong>(in.size())) + 64);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  Check(deflate(&s, Z_FINISH) == Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// memcmp with empty blocks allowed (their data pointers may be null).
bool SamePrefix(const uint8_t* a, const uint8_t* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

void PutInto(arc::TMemoryStream32& m, const uint8_t* data, size_t size) {
  if (size) m.WriteBuffer(data, static_cast<int64_t>(size));
}

// Inflates `data` (behind a small header) through TDecompressStream in reads
// of `readSize`, and compares with zlib.
void DecompressAndCompare(const uint8_t* data, size_t size, int64_t readSize) {
  const ZlibResult want = ZlibInflateAll(data, size);
  static const uint8_t header[5] = {'H', 'E', 'A', 'D', '!'};
  arc::TMemoryStream32 source;
  PutInto(source, header, sizeof header);
  PutInto(source, data, size);
  source.SetPosition(sizeof header);

  // One-byte reads are slow: they stop earlier.
  const size_t cap = static_cast<size_t>(std::min<int64_t>(kOutputCap, readSize * 65536));
  Bytes got;
  int result = 0;
  int64_t totalIn = 0;
  {
    arc::TDecompressStream d(source);
    Bytes block(static_cast<size_t>(readSize));
    for (;;) {
      const int64_t n = d.Read(block.data(), readSize);
      if (n < 0) {
        Check(!d.EndOfData);
        result = static_cast<int>(n);
        break;
      }
      Check(n <= readSize);
      got.insert(got.end(), block.begin(), block.begin() + n);
      Check(d.TotalOut() == static_cast<int64_t>(got.size()));
      if (n < readSize) {
        Check(d.EndOfData);  // a short read means the data ended, nothing else
        result = Z_STREAM_END;
        break;
      }
      if (d.EndOfData) {
        result = Z_STREAM_END;
        Check(d.Read(block.data(), 1) == 0);
        break;
      }
      if (got.size() >= cap) break;
    }
    totalIn = d.TotalIn();
  }
  if (got.size() >= cap || want.out.size() >= kOutputCap) {
    // Both stopped at the cap: compare what both made.
    const size_t n = std::min(got.size(), want.out.size());
    Check(SamePrefix(got.data(), want.out.data(), n));
    return;
  }
  if (result == Z_STREAM_END) {
    Check(want.code == Z_STREAM_END);
    Check(got == want.out);
    // The source stands right behind the deflate data that was used.
    Check(static_cast<size_t>(totalIn) == want.consumed);
    Check(source.Position() == static_cast<int64_t>(sizeof header + want.consumed));
  } else {
    Check(want.code != Z_STREAM_END);
    Check(got.size() <= want.out.size());
    Check(SamePrefix(got.data(), want.out.data(), got.size()));
    Check(source.Position() >= static_cast<int64_t>(sizeof header));
    Check(source.Position() <= static_cast<int64_t>(sizeof header + size));
  }
}

void RoundTrip(const uint8_t* data, size_t size, arc::TDeflateType level, size_t writeSize) {
  const Bytes plain(data, data + size);
  arc::TMemoryStream32 packed;
  {
    arc::TCompressStream z(packed, level);
    for (size_t at = 0; at < size; at += writeSize) {
      const size_t n = std::min(writeSize, size - at);
      Check(z.Write(data + at, static_cast<int64_t>(n)) == static_cast<int64_t>(n));
    }
    Check(z.Seek(0, SeekOrigin::Current) == static_cast<int64_t>(size));
    Check(z.Crc == (size ? static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size))) ^ 0xFFFFFFFFu : 0xFFFFFFFFu));
    z.Finish();
  }
  const Bytes compressed(packed.Memory(), packed.Memory() + packed.Size());
  if (level != arc::dtDeflateS) Check(compressed == ZlibDeflateAll(plain, arc::DeflateLevel(level)));

  static const uint8_t trailer[4] = {'P', 'K', 1, 2};
  PutInto(packed, trailer, sizeof trailer);
  packed.SetPosition(0);
  Bytes back(size + 1);
  {
    arc::TDecompressStream d(packed);
    const int64_t n = d.Read(back.data(), static_cast<int64_t>(back.size()));
    Check(n == static_cast<int64_t>(size));
    Check(d.EndOfData);
  }
  Check(SamePrefix(back.data(), data, size));
  Check(packed.Position() == static_cast<int64_t>(compressed.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const int64_t kReadSizes[] = {1, 7, 512, 4096, 32768, 131070, 200000};
  const uint8_t pick = size ? data[0] : 0;
  DecompressAndCompare(data, size, kReadSizes[pick % 7]);
  if (size > 1) DecompressAndCompare(data + 1, size - 1, kReadSizes[(pick >> 3) % 7]);
  static const size_t kWriteSizes[] = {1, 100, 4093, 1 << 20};
  const size_t writeSize = kWriteSizes[(pick >> 2) & 3];
  if (writeSize > 1 || size < 4096) RoundTrip(data, size, static_cast<arc::TDeflateType>(pick & 3), writeSize);
  return 0;
}
