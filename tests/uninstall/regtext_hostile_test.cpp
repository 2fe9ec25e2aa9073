// The importer on line ends and comments as the registry tools read them, and
// on hostile input: values and lines past their caps, messages that quote
// the line, and an export of a key far deeper than a call stack would hold.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>

#include "base/stream.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_text_exporter.h"
#include "shell/registry/reg_text_importer.h"
#include "shell/registry/reg_text_parser.h"
#include "tests/uninstall/regtext_test_util.h"
using namespace base;
using namespace shell;

namespace {

constexpr uint32_t HKCU = kRegRootCurrentUser;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Imported {
  RegImportCounts counts;
  std::vector<std::string> messages;
};

// Feeds the file in pieces of `piece` bytes, so a CR LF pair, a UTF-16 unit
// or a long line may be split anywhere.
Imported Import(MemRegistry& reg, const std::string& file, size_t piece, size_t maxValue = 0, size_t maxLine = 0) {
  RegTextImporter importer(reg);
  RegTextParser parser(importer, 1252);
  if (maxValue) parser.SetMaxValueBytes(maxValue);
  if (maxLine) parser.SetMaxLineUnits(maxLine);
  for (size_t at = 0; at < file.size(); at += piece) parser.Feed(std::string_view(file).substr(at, piece));
  parser.Finish();
  return {importer.Counts(), importer.Messages()};
}

std::string Data(const MemRegistry& reg, const wchar_t* path, const wchar_t* name) {
  const MemRegistry::Value* v = reg.FindValue(HKCU, path, name);
  return v ? std::to_string(v->type) + ":" + v->data : std::string("missing");
}

// One text, every line end the tools write or accept, both forms, whole and
// byte by byte: the same keys and values, nothing rejected.
TEST(RegTextLineEnds, CrLfAndCrLfPairsInBothForms) {
  const std::string text =
      "HEADER\r\n"
      "\r\n"
      "; a comment\r\n"
      "# also a comment\r\n"
      "[HKEY_CURRENT_USER\\E]\r\n"
      "\"s\"=\"one\"\r\n"
      "\"h\"=hex:01,02,\\\r\n"
      "; a comment inside a continued list\r\n"
      "  03\r\n"
      "  #\"not\"=\"a value\"\r\n"
      "@=dword:7\r\n";
  struct Form {
    const char* name;
    std::string header;
    bool unicode;
  } forms[] = {{"REGEDIT4", "REGEDIT4", false}, {"Unicode", "Windows Registry Editor Version 5.00", true}};
  struct Ends {
    const char* name;
    const char* end;
  } ends[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
  for (const auto& form : forms) {
    for (const auto& end : ends) {
      std::string body = Replace(Replace(text, "HEADER", form.header), "\r\n", end.end);
      std::string file = form.unicode ? Utf16File(body) : body;
      for (size_t piece : {file.size(), size_t{1}, size_t{3}}) {
        std::string label = std::string(form.name) + ", " + end.name + ", pieces of " + std::to_string(piece);
        MemRegistry reg;
        Imported r = Import(reg, file, piece);
        EXPECT_EQ(r.counts.rejected, 0) << label << ": " << (r.messages.empty() ? "" : r.messages[0]);
        EXPECT_EQ(r.counts.keys, 1) << label;
        EXPECT_EQ(r.counts.values, 3) << label;
        EXPECT_EQ(Data(reg, L"E", L"s"), "1:" + SzData(L"one")) << label;
        EXPECT_EQ(Data(reg, L"E", L"h"), "3:" + Bytes({1, 2, 3})) << label;
        EXPECT_EQ(Data(reg, L"E", L""), "4:" + Bytes({7, 0, 0, 0})) << label;
        EXPECT_EQ(Data(reg, L"E", L"#\"not\""), "missing") << label;
      }
    }
  }
}

// ';' and '#' in and around hex lists, in both forms, with the results the
// system's own importer gives for these lines: inside a continued list
// only a line starting with ';' is a comment, one starting with '#' is data
// that drops the value; in a list a ';' ends the data (a backslash before
// it still continues the list, one after it does not), a '#' is a bad
// character. The value line after each case is always taken.
TEST(RegTextComments, SemicolonAndHashInHexLists) {
  struct Case {
    const char* what;
    const char* lines;
    const char* value;  // the hex of "v", nullptr when it must not be written
    int64_t rejected;
  } cases[] = {
      {"';' line in a continued list", "\"v\"=hex:11,22,\\\r\n  ;comment\r\n  33,44\r\n", "11223344", 0},
      {"';' line at the line start", "\"v\"=hex:11,22,\\\r\n;comment\r\n  33,44\r\n", "11223344", 0},
      {"'#' line in a continued list", "\"v\"=hex:11,22,\\\r\n  #comment\r\n  33,44\r\n", nullptr, 2},
      {"'#' line at the line start", "\"v\"=hex:11,22,\\\r\n#comment\r\n  33,44\r\n", nullptr, 2},
      {"';' after the continuing backslash", "\"v\"=hex:11,22,\\;comment\r\n  33,44\r\n", "11223344", 0},
      {"'#' after the continuing backslash", "\"v\"=hex:11,22,\\#comment\r\n  33,44\r\n", nullptr, 2},
      {"';' after a one-line list", "\"v\"=hex:11,22 ;comment\r\n", "1122", 0},
      {"';' right after the last byte", "\"v\"=hex(0):41,00;comment\r\n", "4100", 0},
      {"'#' after a one-line list", "\"v\"=hex:11,22 #comment\r\n", nullptr, 1},
      {"';' after the last line of a list", "\"v\"=hex:11,22,\\\r\n  33,44 ;comment\r\n", "11223344", 0},
      {"'#' after the last line of a list", "\"v\"=hex:11,22,\\\r\n  33,44 #comment\r\n", nullptr, 1},
      {"a backslash in the comment continues nothing", "\"v\"=hex:11,22,\\\r\n  33, ;c \\\r\n  44\r\n", "112233", 1},
      {"'#' where a statement begins", "#comment\r\n\"v\"=hex:11\r\n", "11", 0},
  };
  for (const auto& c : cases)
    for (bool unicode : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (unicode ? ", UTF-16" : ", REGEDIT4"));
      const std::string body = std::string(unicode ? "Windows Registry Editor Version 5.00" : "REGEDIT4") +
                               "\r\n\r\n[HKEY_CURRENT_USER\\C]\r\n" + c.lines + "\"after\"=\"x\"\r\n";
      MemRegistry reg;
      Imported r = Import(reg, unicode ? Utf16File(body) : body, body.size() * 2);
      EXPECT_EQ(r.counts.rejected, c.rejected) << (r.messages.empty() ? "" : r.messages[0]);
      const MemRegistry::Value* v = reg.FindValue(HKCU, L"C", L"v");
      if (c.value) {
        ASSERT_NE(v, nullptr);
        std::string hex;
        for (unsigned char b : v->data) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        EXPECT_EQ(hex, c.value);
      } else {
        EXPECT_EQ(v, nullptr);
      }
      EXPECT_NE(reg.FindValue(HKCU, L"C", L"after"), nullptr);
    }
}

// How many line ends a run of CR and LF makes: a CR LF pair is one end,
// anything else (LF CR, CR CR) two; line numbers in messages follow.
TEST(RegTextLineEnds, LineNumbersCountEachEndOnce) {
  struct Case {
    const char* ends;
    int64_t line;  // of the bad line after the key line
  } cases[] = {{"\r\n", 2}, {"\n\r", 3}, {"\r\r", 3}, {"\r\n\r\n", 3}, {"\n\n\r", 4}};
  for (const auto& c : cases) {
    MemRegistry reg;
    Imported r = Import(reg, "[HKEY_CURRENT_USER\\N]" + std::string(c.ends) + "bad\r\n", 1);
    ASSERT_EQ(r.counts.rejected, 1) << c.line;
    EXPECT_EQ(r.messages.at(0).substr(0, 6 + std::to_string(c.line).size()), "line " + std::to_string(c.line) + ":")
        << r.messages[0];
  }
}

struct Hostile {
  const char* what;
  std::string body;  // after "[HKEY_CURRENT_USER\Good]" and "keep"
  int64_t rejected;
  std::vector<std::pair<const wchar_t*, const wchar_t*>> present;  // key, value that must exist
  std::vector<std::pair<const wchar_t*, const wchar_t*>> absent;
};

// Generated inputs at caps scaled down (values 1 KiB, lines 4 Ki characters)
// so the table runs in a moment; the rules are the ones the default caps
// (64 MiB, 192 Mi characters) apply to real files.
TEST(RegTextHostile, ValuesAndLinesPastTheirCaps) {
  constexpr size_t kValue = 1024, kLine = 4096;
  const std::string atCap(kValue / 2 - 1, 'a');  // with its NUL exactly kValue bytes
  const std::string overCap(kValue / 2, 'a');
  std::string hexOver;
  for (size_t i = 0; i < kValue + 1; ++i) hexOver += (i % 20 == 19) ? "00,\\\r\n  " : "00,";
  hexOver += "00";
  const std::string longLine(kLine * 3, 'x');
  const std::string longKey = "[HKEY_CURRENT_USER\\" + std::string(kLine * 2, 'k') + "]";
  const Hostile cases[] = {
      {"string at the cap", "\"s\"=\"" + atCap + "\"\r\n", 0, {{L"Good", L"s"}}, {}},
      {"string over the cap, then a good value",
       "\"s\"=\"" + overCap + "\"\r\n\"t\"=\"1\"\r\n",
       1,
       {{L"Good", L"t"}},
       {{L"Good", L"s"}}},
      {"escaped string over the cap", "\"s\"=\"" + Replace(overCap, "a", "\\\\") + "\"\r\n", 1, {}, {{L"Good", L"s"}}},
      {"hex list over the cap across lines",
       "\"h\"=hex:" + hexOver + "\r\n\"t\"=\"1\"\r\n",
       1,
       {{L"Good", L"t"}},
       {{L"Good", L"h"}}},
      {"value line over the line cap: the key stays current",
       "\"l\"=\"" + longLine + "\"\r\n\"t\"=\"1\"\r\n",
       1,
       {{L"Good", L"t"}},
       {{L"Good", L"l"}}},
      {"key line over the line cap: its values are not written anywhere",
       longKey + "\r\n\"t\"=\"1\"\r\n[HKEY_CURRENT_USER\\After]\r\n\"a\"=\"1\"\r\n",
       2,
       {{L"After", L"a"}},
       {{L"Good", L"t"}}},
      {"line over the cap inside a hex list",
       "\"h\"=hex:01,\\\r\n" + longLine + "\r\n\"t\"=\"1\"\r\n",
       1,
       {{L"Good", L"t"}},
       {{L"Good", L"h"}}},
      {"no line end at all after the cap", "\"l\"=\"" + longLine + longLine, 1, {}, {{L"Good", L"l"}}},
  };
  for (const auto& c : cases) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Good]\r\n"
        "\"keep\"=\"yes\"\r\n" +
        c.body;
    for (bool unicode : {true, false}) {
      std::string file = unicode ? Utf16File(text) : "REGEDIT4\r\n" + text.substr(text.find('\n') + 1);
      for (size_t piece : {file.size(), size_t{1000}}) {
        std::string label =
            std::string(c.what) + (unicode ? ", Unicode" : ", REGEDIT4") + ", pieces of " + std::to_string(piece);
        MemRegistry reg;
        Imported r = Import(reg, file, piece, kValue, kLine);
        EXPECT_EQ(r.counts.rejected, c.rejected) << label;
        EXPECT_EQ(Data(reg, L"Good", L"keep"), "1:" + SzData(L"yes")) << label;
        for (const auto& [key, name] : c.present) EXPECT_NE(Data(reg, key, name), "missing") << label;
        for (const auto& [key, name] : c.absent) EXPECT_EQ(Data(reg, key, name), "missing") << label;
        // Nothing of an over-long key line became a key.
        EXPECT_EQ(reg.FindKey(HKCU, L"Good")->keys.size(), 0u) << label;
        EXPECT_EQ(reg.FindKey(HKCU, L"")->keys.size(),
                  c.present.size() > 0 && c.present[0].first == std::wstring(L"After") ? 2u : 1u)
            << label;
        // A message quotes at most about 200 characters of its line.
        for (const auto& m : r.messages) EXPECT_LE(m.size(), 320u) << label << ": " << m.substr(0, 400);
      }
    }
  }
}

// A stream that keeps only the count and the last bytes written, for an
// export whose whole text would not be worth holding.
class TailStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    written += count;
    tail.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    if (tail.size() > 1 << 16) tail.erase(0, tail.size() - (1 << 15));
    return count;
  }
  int64_t Seek(int64_t, SeekOrigin) override { return written; }
  void SetSize(int64_t) override {}
  int64_t written = 0;
  std::string tail;
};

// Runs `body` on a thread with a 256 KiB stack: a walk that took a frame per
// level of a deep tree would overflow it.
void OnSmallStack(std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// The registry allows keys thousands of levels deep; an export walks one without
// a stack frame per level, writes every level, and the in-memory registry
// frees it the same way.
TEST(RegTextExport, KeyThousandsOfLevelsDeep) {
  constexpr int kDepth = 4000;
  std::wstring path = L"Deep";
  {
    MemRegistry reg;
    RegStoreKeyPtr key;
    std::wstring deepest = path;
    for (int i = 0; i < kDepth; ++i) deepest += L"\\k";
    ASSERT_EQ(reg.CreateKey(HKCU, deepest, key), kRegOk);
    ASSERT_EQ(reg.SetValue(*key, L"bottom", kRegTypeDword, Bytes({1, 0, 0, 0})), kRegOk);
    key.reset();
    TailStream out;
    RegExportReport report;
    OnSmallStack([&] { report = RegTextExporter(reg, out, RegTextForm::Ansi).ExportKey(L"HKCU\\Deep"); });
    EXPECT_TRUE(report.Complete());
    std::string last = "\\k]\r\n\"bottom\"=dword:00000001\r\n\r\n";
    ASSERT_GE(out.tail.size(), last.size());
    EXPECT_EQ(out.tail.substr(out.tail.size() - last.size()), last);
    // Every level has its header: the header lengths add up to the total.
    int64_t headers = 0;
    for (int d = 0; d <= kDepth; ++d)
      headers += 2 + 1 + 22 + 2 * d + 1 + 2;                 // CRLF [HKEY_CURRENT_USER\Deep(\k)*d] CRLF
    EXPECT_EQ(out.written, int64_t{10} + headers + 25 + 2);  // REGEDIT4 CRLF, the value line, the end
    OnSmallStack([&] { EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"Deep\\k"), kRegOk); });
    EXPECT_EQ(reg.FindKey(HKCU, L"Deep")->keys.size(), 0u);
    ASSERT_EQ(reg.CreateKey(HKCU, deepest, key), kRegOk);
    key.reset();
    // The registry, with the deep tree in it again, is freed on the small stack.
    OnSmallStack([&] { MemRegistry gone(std::move(reg)); });
  }
}

}  // namespace
