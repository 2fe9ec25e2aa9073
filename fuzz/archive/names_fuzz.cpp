// Stored names: decoding never fails, and what is encoded decodes to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/zip_format.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Input bytes 0x00 0x08 give flags 0x0800, low byte first, so the fuzzer reaches every flag
  // combination.
  uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // An odd length gives extra the spare byte: 5 bytes split into 2 and 3.
  size_t cut = rest.size() / 2;
  std::string raw = rest.substr(0, cut), extra = rest.substr(cut);
  std::wstring name = arc::DecodeEntryName(raw, flags, extra, true);
  bool utf8 = false;
  std::string stored = arc::EncodeEntryName(name, utf8);
  // The flags come from utf8 alone and extra is empty, so the stored bytes must carry the whole
  // name.
  std::wstring again = arc::DecodeEntryName(stored, utf8 ? arc::kFlagUtf8 : 0, std::string(), true);
  if (again != name) abort();
  return 0;
}
