// The update description from an untrusted server: parse it, then run every
// check decision on what came out, as the check would, with the same text
// read as the local "UpdateInfo.ini".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "update/core/http_answer.h"
#include "update/core/update_check.h"
#include "update/core/update_records.h"
using namespace base;

using namespace update;

namespace {

// The installed side from the same text: every item "present" when its
// name is even in length.
class TextLocal : public TLocalUpdateState {
 public:
  explicit TextLocal(std::wstring_view text) : ini_(text) {}
  TLocalItemFacts Facts(const tAG_UpdateData& item, const std::wstring& name) override {
    TLocalItemFacts f;
    f.iniVersion = ini_.Value(name, L"Version");
    f.iniItemPath = ini_.Value(name, L"ItemPath");
    f.exists = f.readable = name.size() % 2 == 0;
    f.md5 = WideToUtf8(item.MD5);
    return f;
  }

 private:
  TLocalUpdateIni ini_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TUpdateRecord info;
  info.AppFolder = L"C:\\App\\";
  ParseUpdateInfoBytes(info, bytes);
  PrepareBaseUrls(info, L"http://127.0.0.1/");
  for (auto& e : info.UpdateItems) {
    tAG_UpdateData& item = *e.Data;
    std::wstring url = BuildItemDownloadUrl(info, item, e.Name);
    THttpUrl split;
    std::wstring why;
    if (SplitHttpUrl(url, split, why)) {
      // A redirect to whatever the item's text says stays an http:// address
      // with a host and a path from the root.
      THttpUrl next;
      if (ResolveRedirect(split, item.Description, next, why) &&
          (next.host.empty() || next.object.empty() || next.object[0] != L'/'))
        __builtin_trap();
    }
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
  // The whole comparison, with the text as its own local file: what is left
  // is a part of what was offered, in its order.
  const size_t offered = info.UpdateItems.size();
  TextLocal local(DecodeText(bytes, 65001));
  CompareWithLocal(info, local);
  if (info.UpdateItems.size() + info.Refused.size() > offered) __builtin_trap();
  return 0;
}
