// Entry names from any bytes: what survives must be a plain relative path.
// Answered output paths: what survives is made of safe names below a root,
// and making it canonical again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/entry_path.h"
#include "archive/zip_format.h"

namespace {
void CheckAnswer(const std::wstring& name) {
  for (wchar_t sep : {L'/', L'\\'}) {
    arc::TTargetPath t;
    if (!arc::CanonicalTargetPath(name, sep, t)) continue;
    if (t.segments.empty()) abort();
    for (const auto& s : t.segments)
      if (!arc::IsSafeSegment(s)) abort();
    std::wstring joined = t.Join(sep);
    arc::TTargetPath again;
    if (!arc::CanonicalTargetPath(joined, sep, again) || again.Join(sep) != joined) abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  for (uint16_t flags : {uint16_t{0}, uint16_t{arc::kFlagUtf8}}) {
    std::wstring name = arc::DecodeEntryName(raw, flags, std::string(), true);
    CheckAnswer(name);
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
