// The header walk of tar.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Walks a tar file in 512-byte blocks, a header and then its data padded to a full block. Octal
// reads the number fields, TarData fetches the body of a long-name or pax record, and PaxRecords
// picks the overrides out of the latter. Tar() keeps those overrides until the next ordinary
// header, applies them to it and clears them. A block of zeros or the exact end of the file closes
// the walk normally.
bool Walker::Octal(const uint8_t* p, size_t n, uint64_t& v) {
  v = 0;
  if (n > 0 && (p[0] & 0x80)) {
    // base-256 for values an octal field cannot hold
    if (p[0] != 0x80) return false;
    for (size_t i = 1; i < n; ++i) {
      // Tested before the shift, so no set bit can be pushed out of the 64.
      if (v >> 55) return false;
      v = (v << 8) | p[i];
    }
    return true;
  }
  size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == 0)) ++i;
  // The number ends at the first character that is no octal digit: "0000644" gives 420. A blank
  // field gives 0 and counts as valid.
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
    if (v >> 60) return false;
    v = v * 8 + (p[i] - '0');
  }
  return true;
}

bool Walker::TarData(int64_t at, uint64_t size, std::string& out) {
  // Bounds the memory a size field can ask for. `at - 512` in the messages is the position of the
  // header itself.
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
void Walker::PaxRecords(const std::string& data, std::string& path, bool& havePath, uint64_t& size, bool& haveSize,
                        int64_t& mtime) {
  size_t p = 0;
  while (p < data.size()) {
    size_t sp = data.find(' ', p);
    if (sp == std::string::npos) return;
    uint64_t len = 0;
    for (size_t i = p; i < sp; ++i) {
      // LEN counts the whole record with its own digits, the blank and the newline, as in "12
      // path=abc\n". The test against data.size() stops a long row of digits before len can
      // overflow.
      if (data[i] < '0' || data[i] > '9' || len > data.size()) return;
      len = len * 10 + static_cast<uint64_t>(data[i] - '0');
    }
    // LEN must reach past the blank, which keeps the substr count from wrapping and makes p
    // advance on each round.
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
          if (c < '0' || c > '9' || v > (UINT64_MAX / 10 - 10))
            ok = false;
          else
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        // One bad character or a value too large drops the override, and the header's own size
        // stays in force.
        if (ok) {
          size = v;
          haveSize = true;
        }
      } else if (key == "mtime") {
        int64_t v = 0;
        for (char c : value) {
          // Stops at the fraction: "1700000000.25" gives 1700000000.
          if (c < '0' || c > '9') break;
          if (v < (INT64_MAX / 10 - 10)) v = v * 10 + (c - '0');
        }
        mtime = v;
      }
    }
    p += static_cast<size_t>(len);
  }
}

void Walker::Tar() {
  int64_t pos = setup_.archiveStart;
  std::string longName, paxPath;
  bool haveLong = false, havePath = false, haveSize = false;
  uint64_t paxSize = 0;
  int64_t paxTime = -1;
  while (!Stopped()) {
    uint8_t h[512];
    if (!Read(pos, h, 512)) {
      // An archive may end without its closing zero blocks; that is an error only if not even one
      // header was read.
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
      // The bodies of 'g' and 'K' records are read but not used; the step to the next header is
      // the same for all four types.
      if (!TarData(pos + 512, size, data)) return;
      if (type == 'L') {
        longName = UpToNul(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        haveLong = true;
      } else if (type == 'x') {
        PaxRecords(data, paxPath, havePath, paxSize, haveSize, paxTime);
      }
      (void)ignored;
    } else {
      // Has to come before the step below, since the pax size also decides where the next header
      // lies.
      if (haveSize) size = paxSize;
      std::string name;
      // A pax path wins over an 'L' name, and both win over the header's own field.
      if (havePath)
        name = paxPath;
      else if (haveLong)
        name = longName;
      else {
        name = UpToNul(h, 100);
        // A POSIX header may keep the start of a long name apart.
        if (std::memcmp(h + 257, "ustar\0", 6) == 0 && h[345] != 0) name = UpToNul(h + 345, 155) + "/" + name;
      }
      // A plain file type with a name ending in '/' is a folder too.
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
      // Overrides hold for one entry only. Left set, they would rename or resize the next one.
      haveLong = havePath = haveSize = false;
      paxTime = -1;
    }
    // Links and folders carry no data, whatever their size field says.
    const uint64_t data = (type == '1' || type == '2' || type == '5') ? 0 : size;
    // Rounds up to whole blocks: 700 becomes 1024, while 512 stays 512.
    const uint64_t blocks = (data + 511) / 512 * 512;
    // `data` is tested on its own because adding 511 to a value near the 64-bit limit would wrap
    // and make `blocks` look small.
    if (data > static_cast<uint64_t>(size_) || blocks > static_cast<uint64_t>(size_ - pos - 512)) {
      Bad(L"an entry that runs past the end of the file", pos);
      return;
    }
    if (!StepTo(pos, pos + 512 + static_cast<int64_t>(blocks), pos)) return;
    if (pos == size_) return;
  }
}

}  // namespace arc::walk
