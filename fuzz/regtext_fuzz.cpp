// The .reg parser on arbitrary bytes, read as they come (by their first two
// bytes) and read as UTF-16LE; whatever parses is written back in the Unicode
// form and must parse again to the same keys and values with nothing
// rejected (a REG_SZ of no bytes comes back as a lone NUL). Feeding the input in two pieces must give what one piece
// gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/registry/reg_text_parser.h"
#include "shell/registry/reg_text_writer.h"
#include "shell/registry/registry_store.h"
using namespace base;
using namespace shell;

namespace {

struct Event {
  bool key;
  uint32_t root;      // key
  std::wstring text;  // key path or value name
  uint32_t type;
  std::string data;
  bool operator==(const Event&) const = default;
};

class Collect : public RegTextEvents {
 public:
  std::vector<Event> events;
  int64_t rejected = 0;
  void OnKey(uint32_t root, std::wstring_view path) override {
    events.push_back({true, root, std::wstring(path), 0, {}});
  }
  void OnValue(std::wstring_view name, uint32_t type, std::string_view data) override {
    events.push_back({false, 0, std::wstring(name), type, std::string(data)});
  }
  void OnRejected(int64_t, std::string_view) override { ++rejected; }
};

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_regtext: %s\n", what);
    std::abort();
  }
}

Collect Parse(std::string_view bytes, size_t split) {
  Collect c;
  RegTextParser p(c, 1252);
  if (split > bytes.size()) split = bytes.size();
  p.Feed(bytes.substr(0, split));
  p.Feed(bytes.substr(split));
  p.Finish();
  Check(p.LinesRejected() == c.rejected, "rejected count differs from the events");
  return c;
}

std::string Write(const std::vector<Event>& events, RegTextForm form) {
  RegTextWriter w(form, 1252);
  w.WriteFileHeader();
  for (const Event& e : events) {
    if (e.key) {
      std::wstring text = RegRootName(e.root);
      if (!e.text.empty()) text += L"\\" + e.text;
      w.WriteKeyHeader(text);
    } else {
      w.WriteValue(e.text, e.type, e.data);
    }
  }
  w.WriteFileEnd();
  return w.Buffer();
}

void RoundTrip(std::string_view input, size_t split) {
  Collect first = Parse(input, input.size());
  Collect pieces = Parse(input, split);
  Check(first.events == pieces.events && first.rejected == pieces.rejected, "piecewise parse differs");

  std::string text = Write(first.events, RegTextForm::Unicode);
  Collect second = Parse(text, text.size() / 2);
  // The one change a trip makes: a REG_SZ without any data is written as ""
  // (as the registry tools write it) and comes back as a lone NUL.
  for (Event& e : first.events)
    if (!e.key && e.type == kRegTypeSz && e.data.empty()) e.data.assign(2, '\0');
  Check(second.rejected == 0, "written text has rejected lines");
  if (second.events != first.events) {
    size_t i = 0;
    while (i < first.events.size() && i < second.events.size() && first.events[i] == second.events[i]) ++i;
    std::fprintf(stderr, "first difference at event %zu of %zu / %zu\n", i, first.events.size(), second.events.size());
    for (const auto* list : {&first.events, &second.events}) {
      if (i >= list->size()) continue;
      const Event& e = (*list)[i];
      std::fprintf(stderr, "  key=%d root=%x type=%u text=", e.key, e.root, e.type);
      for (wchar_t c : e.text) std::fprintf(stderr, "%04x ", static_cast<unsigned>(c));
      std::fprintf(stderr, " data=");
      for (unsigned char c : e.data) std::fprintf(stderr, "%02x", c);
      std::fprintf(stderr, "\n");
    }
  }
  Check(second.events == first.events, "parse -> write -> parse differs");
  Write(first.events, RegTextForm::Ansi);  // must not fail, whatever it loses
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = size ? data[0] % (size + 1) : 0;
  RoundTrip(input, split);
  if (size < 2 || data[0] != 0xFF || data[1] != 0xFE) RoundTrip("\xFF\xFE" + std::string(input), split + 1);
  return 0;
}
