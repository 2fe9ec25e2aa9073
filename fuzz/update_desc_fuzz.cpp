// The update description from an untrusted server: parse it, then run every
// check decision on what came out, as the check would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/core/http_answer.h"
#include "update/core/update_check.h"
#include "update/core/update_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TUpdateDescription info;
  ParseUpdateInfoBytes(info, std::string_view(reinterpret_cast<const char*>(data), size));
  PrepareBaseUrls(info, L"http://127.0.0.1/");
  for (auto& e : info.UpdateItems) {
    tAG_UpdateData& item = *e.Data;
    std::wstring url = BuildItemDownloadUrl(info, item, e.Name);
    THttpUrl split;
    std::wstring why;
    SplitHttpUrl(url, split, why);
    if (BuildItemLocalPath(item, e.Name, L"C:\\App\\")) {
      // Whatever the description says, the place is a plain path below the
      // folder: no climbing segment, no second root, no stream.
      const std::wstring& p = item.LocalPath;
      if (p.rfind(L"C:\\App\\", 0) != 0 || p.find(L':', 2) != std::wstring::npos ||
          p.find(L'/') != std::wstring::npos || p.find(L"\\\\") != std::wstring::npos ||
          (L"\\" + p + L"\\").find(L"\\..\\") != std::wstring::npos)
        __builtin_trap();
    }
    TLocalItemFacts facts;
    facts.iniVersion = info.TotalVersion;
    ItemNeedsUpdate(item, facts);
    CompareVersions(item.Version, info.TotalVersion);
    IsSafeUpdateEntryName(item.SavePath, why);
    TContentRange r;
    ParseContentRange(item.Description, r);
  }
  return 0;
}
