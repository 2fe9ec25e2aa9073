// .reg text speed on a generated registry text of about 50 MB (Unicode form):
//   Parse   vs SplitLines: the parser (with a sink that only counts) against a
//                          loop that only splits the same buffer into lines;
//   Write   vs HexFormat:  the writer against a loop that only hex-formats
//                          the same value bytes into UTF-16 "xx," text.
// Compare the times of each pair in the same run.
#include <array>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shell/registry/reg_text_parser.h"
#include "shell/registry/reg_text_writer.h"
#include "shell/registry/registry_store.h"
using namespace base;
using namespace shell;

namespace {

// Generates keys and values once, writes them as .reg text with RegTextWriter and measures four
// loops over the result. Generated keeps three views of the same data: the records for the writer,
// the written text for the parser and line splitter, and the joined value bytes for the hex
// formatter. The parser's input is therefore the writer's own output, and a change in the writer's
// format changes what the parser is timed on. Each benchmark fetches the data before its timed
// loop.
struct Value {
  std::wstring name;
  uint32_t type;
  std::string data;
};
struct Key {
  std::wstring path;
  std::vector<Value> values;
};

struct Data {
  std::vector<Key> keys;
  std::string text;      // the written file
  std::string allBytes;  // every value's data, concatenated
};

const Data& Generated() {
  static const Data data = [] {
    Data d;
    // A fixed seed, and mt19937 is specified to give the same numbers everywhere, so the keys and
    // values repeat from run to run.
    std::mt19937 rng(12345);
    size_t approx = 0;
    // approx estimates the text size and is tested only between keys, so the last key is complete
    // and the total ends a little above 52,428,800. Names, headers and line breaks are not
    // counted.
    for (int k = 0; approx < 50u << 20; ++k) {
      Key key;
      key.path = L"HKEY_LOCAL_MACHINE\\Software\\Bench\\Key" + std::to_wstring(k);
      for (int v = 0; v < 12; ++v) {
        Value val;
        val.name = L"Value" + std::to_wstring(v);
        int kind = rng() % 10;
        // Kinds 0 to 5 are hex data, 6 to 8 strings and 9 a DWORD, so about 60, 30 and 10 percent
        // of the values.
        if (kind < 6) {
          val.type = v % 3 == 0 ? kRegTypeBinary : kRegTypeExpandSz;
          val.data.resize(16 + rng() % 600);
          for (auto& c : val.data) c = static_cast<char>(rng());
          // A byte is written as two digits and a comma, each two bytes wide in the Unicode form:
          // 100 bytes of data count as 600.
          approx += val.data.size() * 3 * 2;
        } else if (kind < 9) {
          val.type = kRegTypeSz;
          size_t len = 8 + rng() % 120;
          for (size_t i = 0; i < len; ++i) {
            // A backslash at positions 0, 17, 34 and so on puts characters into the text that .reg
            // strings must escape; the rest are random lower-case letters.
            char16_t c = static_cast<char16_t>(i % 17 == 0 ? u'\\' : u'a' + rng() % 26);
            val.data.push_back(static_cast<char>(c & 0xFF));
            val.data.push_back(static_cast<char>(c >> 8));
          }
          val.data.append(2, '\0');
          approx += len * 2;
        } else {
          val.type = kRegTypeDword;
          uint32_t x = rng();
          val.data.assign(reinterpret_cast<const char*>(&x), 4);
          approx += 40;
        }
        // The bytes have to be appended before the value is moved into the key, which gives up its
        // data.
        d.allBytes += val.data;
        key.values.push_back(std::move(val));
      }
      d.keys.push_back(std::move(key));
    }
    RegTextWriter w(RegTextForm::Unicode);
    w.WriteFileHeader();
    for (const Key& key : d.keys) {
      w.WriteKeyHeader(key.path);
      for (const Value& v : key.values) w.WriteValue(v.name, v.type, v.data);
    }
    w.WriteFileEnd();
    // The writer is finished and not used again, so its buffer can be moved out instead of copying
    // some 50 MB.
    d.text = std::move(w.Buffer());
    return d;
  }();
  return data;
}

// Adds up what the parser reports and stores none of it, so the parse time holds almost no work of
// the receiver.
class CountingSink : public RegTextEvents {
 public:
  int64_t keys = 0, values = 0, bytes = 0, rejected = 0;
  void OnKey(uint32_t, std::wstring_view) override { ++keys; }
  void OnValue(std::wstring_view, uint32_t, std::string_view data) override {
    ++values;
    bytes += static_cast<int64_t>(data.size());
  }
  void OnRejected(int64_t, std::string_view) override { ++rejected; }
};

void BM_SplitLines(benchmark::State& state) {
  const std::string& text = Generated().text;
  std::u16string line;
  for (auto _ : state) {
    int64_t lines = 0, units = 0;
    // Starts after the first UTF-16 unit, where a Unicode .reg file has its byte-order mark.
    const char* p = text.data() + 2;
    const char* end = text.data() + text.size();
    // The same work the parser does before it looks at a line: units out of
    // the bytes, cut at LF.
    while (p + 1 < end) {
      line.clear();
      while (p + 1 < end) {
        // The casts to uint8_t prevent sign extension where char is signed: the bytes E9 00 must
        // give 0x00E9, but a negative p[0] would set the high bits as well.
        char16_t u = static_cast<char16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
        p += 2;
        if (u == u'\n') break;
        line.push_back(u);
      }
      ++lines;
      units += static_cast<int64_t>(line.size());
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = Generated().text;
  for (auto _ : state) {
    CountingSink sink;
    RegTextParser parser(sink);
    // Feeds pieces of 1 MiB; substr shortens the last one. The cuts ignore line ends, so the
    // parser has to carry an unfinished line from one Feed to the next, and Finish tells it that
    // no more text follows.
    for (size_t at = 0; at < text.size(); at += 1 << 20) parser.Feed(std::string_view(text).substr(at, 1 << 20));
    parser.Finish();
    // A rejected line takes a different path from a parsed one, so a time that includes any is not
    // a valid result.
    if (sink.rejected) state.SkipWithError("generated text has rejected lines");
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_HexFormat(benchmark::State& state) {
  const std::string& bytes = Generated().allBytes;
  // One ready six-byte group per byte value, in UTF-16 with the low byte first: 0xAF gives 'a', 0,
  // 'f', 0, ',', 0.
  static const auto kTable = [] {
    std::vector<std::array<char, 6>> t(256);
    for (int b = 0; b < 256; ++b) t[b] = {"0123456789abcdef"[b >> 4], 0, "0123456789abcdef"[b & 15], 0, ',', 0};
    return t;
  }();
  std::string out(bytes.size() * 6, '\0');
  for (auto _ : state) {
    char* p = out.data();
    for (unsigned char b : bytes) {
      std::memcpy(p, kTable[b].data(), 6);
      p += 6;
    }
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the buffer as read, so the copies of one iteration can't be dropped
    // because the next overwrites them.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_Write(benchmark::State& state) {
  const Data& d = Generated();
  for (auto _ : state) {
    RegTextWriter w(RegTextForm::Unicode);
    // Taken as an export takes it: in pieces of about 64 KiB.
    w.SetLongDataHook([&w] { w.Taken(); });
    w.WriteFileHeader();
    for (const Key& key : d.keys) {
      w.WriteKeyHeader(key.path);
      for (const Value& v : key.values) {
        w.WriteValue(v.name, v.type, v.data);
        // Tested after each value, so the buffer can pass 65,536 by what one value adds before it
        // is given up.
        if (w.Buffer().size() >= 65536) w.Taken();
      }
    }
    w.WriteFileEnd();
    benchmark::DoNotOptimize(w.CharsWritten());
  }
  // The rate counts value bytes, as in BM_HexFormat, and not the longer text written from them;
  // the two rates can be compared with each other but not with those of BM_Parse.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.allBytes.size()));
}

BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
