// The header walk of uuencoded files.
#include "archive/header_walker.h"
using namespace base;

namespace arc::walk {

// Looks for a "begin" or "begin-base64" line in the first 32768 bytes and emits one entry named
// after it. The data is not decoded: UueDecodedSize adds up what the following lines would yield,
// starting right after the line found here.
void Walker::Uue() {
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size_, 32768)));
  if (!Read(0, head.data(), static_cast<int64_t>(head.size()))) {
    Bad(L"a uuencoded file that cannot be read", 0);
    return;
  }
  const std::string text(head.begin(), head.end());
  size_t at = std::string::npos;
  bool base64 = false;
  // i moves from one line start to the next, so "begin " in the middle of a line is not taken.
  for (size_t i = 0; i < text.size();
       i = text.find('\n', i) == std::string::npos ? text.size() : text.find('\n', i) + 1) {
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
  // The first word after "begin" is skipped and the rest is the name, blanks included: "644 my
  // file.txt" gives "my file.txt".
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
uint64_t Walker::UueDecodedSize(int64_t pos, bool base64) {
  uint64_t total = 0;
  std::string line;
  std::vector<uint8_t> buf(65536);
  bool done = false;
  // Adds one line's bytes to total and returns true at the end marker. A trailing '\r' is cut
  // first, or the marker would not match in files with CRLF line ends.
  auto takeLine = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (base64) {
      if (line == "====") return true;
      size_t chars = 0, pad = 0;
      for (char c : line) {
        if (c == '=')
          ++pad;
        else if (c != ' ')
          ++chars;
      }
      // Four characters make three bytes, less one for each '=' up to two: "QUI=" gives 3 - 1 = 2.
      total += (chars + pad) / 4 * 3 - std::min<size_t>(pad, 2);
    } else {
      if (line == "end" || line.empty()) return line == "end";
      // The first character encodes the line's byte count: 'M' is 77 - 32 = 45. The mask turns a
      // backquote, 96 - 32 = 64, into 0.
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
  // Counts a last line that has no newline after it.
  if (!done && !line.empty()) takeLine();
  return total;
}

}  // namespace arc::walk
