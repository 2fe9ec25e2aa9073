// Any byte string loaded as a header stream either fails with ETreeListError
// and leaves the header as it was, or loads a header whose saved form loads
// again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/stream.h"
#include "treeview/core/header_model.h"
using namespace base;
using namespace treeview;

namespace {
class Host : public THeaderHost {};

std::vector<uint8_t> Save(const TTLHeader& h) {
  TMemoryStream s;
  h.SaveToStream(s);
  return s.Bytes();
}

bool Load(TTLHeader& h, const uint8_t* data, size_t size) {
  TMemoryStream s;
  if (size) s.WriteBuffer(data, static_cast<int64_t>(size));
  s.Seek(0, SeekOrigin::Begin);
  try {
    h.LoadFromStream(s);
    return true;
  } catch (const ETreeListError&) {
    return false;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host host;
  TTLHeader h(host);
  h.Columns().Add()->SetText(L"kept");
  const auto before = Save(h);
  if (!Load(h, data, size)) {
    if (Save(h) != before) {
      std::fprintf(stderr, "a failed load changed the header\n");
      std::abort();
    }
    return 0;
  }
  const auto first = Save(h);
  TTLHeader again(host);
  if (!Load(again, first.data(), first.size())) {
    std::fprintf(stderr, "a saved header does not load\n");
    std::abort();
  }
  if (Save(again) != first) {
    std::fprintf(stderr, "save/load/save differs\n");
    std::abort();
  }
  return 0;
}
