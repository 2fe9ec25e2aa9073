// Entry names from any bytes: what survives must be a plain relative path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/entry_path.h"
#include "archive/zip_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  for (uint16_t flags : {uint16_t{0}, uint16_t{arc::kFlagUtf8}}) {
    std::wstring name = arc::DecodeEntryName(raw, flags, std::string(), true);
    std::vector<std::wstring> segs;
    if (!arc::SanitizeEntryPath(name, segs)) {
      if (!segs.empty()) abort();
      continue;
    }
    if (segs.empty()) abort();
    for (const auto& s : segs) {
      if (s.empty() || s == L"." || s == L"..") abort();
      if (s.back() == L'.' || s.back() == L' ') abort();
      if (arc::IsDeviceName(s)) abort();
      for (wchar_t c : s)
        if (c < 0x20 || c == L'/' || c == L'\\' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
            c == L'>' || c == L'|')
          abort();
    }
  }
  return 0;
}
