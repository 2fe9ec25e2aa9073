// The help request's stored state and the page's countdown, on every
// settings store the platform has: the INI text natively, and under Windows
// the system's profile functions too.
#include "uninstall/special/request_state.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>

#include "base/date_time.h"
#include "base/exception.h"
#include "base/text.h"
#include "tests/shell/settings_store_kinds.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace {

// Runs each test once per store kind. Tests save through one store object and load through another
// opened on the same path, so what they check has passed through the file and not merely through
// an object's memory.
class RequestStateStore : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each call opens a new store on the same path and hands it to the caller. In calls such as
  // SaveRequestState(*Open(), state) the store lives until the end of the full expression, so it
  // is destroyed before the next statement opens another.
  std::unique_ptr<TIniStore> Open() { return GetParam().open(path_); }
  TempFolder folder_;
  // Built from folder_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  std::wstring path_ = folder_.File(L"Set.ini");
};

const TDateTime kSent = EncodeDateTime(2025, 3, 1, 12, 0, 0, 0);
constexpr int64_t kHour = 3600000, kMinute = 60000, kSecond = 1000;
// Date values count in days, so milliseconds are divided by the 86400000 in a day: 36 hours are
// 129600000 ms, or 1.5 days. A negative argument gives a time before the sending.
TDateTime At(int64_t ms) { return kSent + static_cast<double>(ms) / 86400000.0; }

// A request in progress, sent at kSent. The description starts with a line break because
// LoadRequestState puts one before each line it reads; this is the form a loaded description has.
TRequestState Waiting() {
  TRequestState s;
  s.Status = true;
  s.LastSendTime = kSent;
  s.ProgramName = L"Tool 2.0";
  s.Description = L"\r\nIt stays.";
  return s;
}

}  // namespace

// A request counts down for 36 hours after its send time. Both ends are outside: at the send time
// itself or earlier, and from 36:00 on, the tick turns it idle.
TEST(RequestState, CountdownTable) {
  struct Case {
    const char* what;
    TDateTime now;
    const wchar_t* timeLeft;  // nullptr: the request went idle
  };
  // What is left is cut to whole seconds: at 1001 ms, 35:59:58.999 remains and 58 seconds are
  // shown. The 35:59 row must still give one full minute, although that fraction of a day has no
  // exact double value, so cutting the raw difference without allowing for rounding could show 59
  // seconds.
  const Case cases[] = {
      {"a millisecond after sending", At(1), L"35 Hours, 59 Munites, 59 Seconds left"},
      {"seconds round down", At(400), L"35 Hours, 59 Munites, 59 Seconds left"},
      {"one whole second", At(kSecond), L"35 Hours, 59 Munites, 59 Seconds left"},
      {"just past a second", At(kSecond + 1), L"35 Hours, 59 Munites, 58 Seconds left"},
      {"35:59 after sending", At(35 * kHour + 59 * kMinute), L"0 Hours, 1 Munites, 0 Seconds left"},
      {"half a second before the end", At(36 * kHour - 500), L"0 Hours, 0 Munites, 0 Seconds left"},
      {"a minute less a millisecond left", At(35 * kHour + 59 * kMinute + 1), L"0 Hours, 0 Munites, 59 Seconds left"},
      {"36:00 after sending", At(36 * kHour), nullptr},
      {"days later", At(100 * 24 * kHour), nullptr},
      {"at the send time", kSent, nullptr},
      {"the clock set back", At(-kSecond), nullptr},
      {"sent tomorrow", At(-24 * kHour), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, because CountdownTick clears the state it is given when the request
    // runs out; a shared one would leave the later rows idle.
    TRequestState state = Waiting();
    const TCountdownTick tick = CountdownTick(state, c.now);
    if (c.timeLeft) {
      EXPECT_TRUE(tick.view.active);
      EXPECT_FALSE(tick.wentIdle);
      EXPECT_EQ(tick.view.timeLeft, c.timeLeft);
      EXPECT_EQ(tick.view.programLabel, L"Program Name: Tool 2.0\r\nSubmitted At: 2025-03-01 12:00:00");
      EXPECT_TRUE(state.Status);
      EXPECT_EQ(state.LastSendTime, kSent);
    } else {
      EXPECT_FALSE(tick.view.active);
      // wentIdle marks the change itself. The tick only alters the state in memory, so this flag
      // tells the caller that a save is due.
      EXPECT_TRUE(tick.wentIdle);
      EXPECT_EQ(tick.view.timeLeft, L"0 Hours, 0 Minutes, 0 Seconds left");
      EXPECT_EQ(tick.view.programLabel, L"No problem in process or that has been resolved");
      EXPECT_FALSE(state.Status);
      EXPECT_EQ(state.LastSendTime, 0);
    }
  }
  // An idle request stays idle and asks for no save.
  TRequestState idle;
  // One hour after sending is well inside the 36 hours, so the unset Status alone keeps this
  // request idle, and the send time left in it does not revive it.
  idle.LastSendTime = kSent;
  const TCountdownTick tick = CountdownTick(idle, At(kHour));
  EXPECT_FALSE(tick.view.active);
  EXPECT_FALSE(tick.wentIdle);
}

TEST(RequestState, TheHintNamesWhatWasSent) {
  // The flag picks the hint, not the state: the same waiting request gives the details with true
  // and the "Submit Problem" text with false. The time left stays empty here, since the countdown
  // text comes from CountdownTick.
  const TRequestView view = ShowRequestStatus(Waiting(), true);
  EXPECT_NE(view.programHint.find(L"Program To Be Removed: Tool 2.0\r\nSubmitted Time: 2025-03-01 12:00:00\r\n"
                                  L"Problem Description: \r\nIt stays."),
            std::wstring::npos);
  EXPECT_TRUE(view.timeLeft.empty());
  EXPECT_NE(ShowRequestStatus(Waiting(), false).programHint.find(L"Submit Problem"), std::wstring::npos);
}

// One '.' or ',' may stand as the decimal separator, and blanks around the number are ignored. A
// second separator, an overflowing number, NAN, INF or other text gives the fallback passed as
// second argument, here 0.
TEST(RequestState, DayCountsReadWithEitherSeparator) {
  const struct {
    const wchar_t* text;
    double value;
  } cases[] = {
      {L"45717.5", 45717.5},
      {L"45717,5", 45717.5},
      {L" 45717.25 ", 45717.25},
      {L"45717", 45717},
      {L"-1.25", -1.25},
      {L"abc", 0},
      {L"", 0},
      {L"1,2,3", 0},
      {L"1.5,5", 0},
      {L"1e999", 0},
      {L"NAN", 0},
      {L"INF", 0},
  };
  // Exact comparison works because the fractions used, halves and quarters, are held exactly by a
  // double.
  for (const auto& c : cases) EXPECT_EQ(ParseDayCount(c.text, 0), c.value) << WideToUtf8(c.text);
}

// A description is stored as one key per line, numbered from Line0, with the blanks around each
// line trimmed.
TEST_P(RequestStateStore, ADescriptionOfThreeLinesRoundTrips) {
  TRequestState state = Waiting();
  state.Description = L"first line\r\n  second, trimmed  \r\nthird";
  ASSERT_TRUE(SaveRequestState(*Open(), state));
  {
    auto store = Open();
    const auto lines = store->ReadSection(kRequestProblemSection);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::pair<std::wstring, std::wstring>{L"Line0", L"first line"}));
    EXPECT_EQ(lines[1], (std::pair<std::wstring, std::wstring>{L"Line1", L"second, trimmed"}));
    EXPECT_EQ(lines[2], (std::pair<std::wstring, std::wstring>{L"Line2", L"third"}));
  }
  const TRequestState loaded = LoadRequestState(*Open());
  EXPECT_EQ(loaded.Description, L"\r\nfirst line\r\nsecond, trimmed\r\nthird");
  EXPECT_TRUE(loaded.Status);
  EXPECT_EQ(loaded.LastSendTime, kSent);
  EXPECT_EQ(loaded.ProgramName, L"Tool 2.0");
  // Load and save again: the file stays as it is, with no line added.
  const auto before = FileLines(path_);
  // The loaded text starts with a line break that the first save did not have. Saving must drop
  // it; stored as an empty Line0, it would add a line with every load and save.
  ASSERT_TRUE(SaveRequestState(*Open(), loaded));
  EXPECT_EQ(FileLines(path_), before);
}

// Single-line fields lose their line breaks and outer blanks, so "Eve\r\nBcc: x@y" becomes
// "EveBcc: x@y" and cannot start a new line in the INI text. Other sections of the file must
// survive the save.
TEST_P(RequestStateStore, FieldsKeepTheirTextAndNeighbours) {
  WriteBytes(path_,
             "[General]\r\nThemes=1\r\n\r\n[Special Uninstall Problem]\r\nLine0=old\r\nLine1=older\r\n"
             "Line2=oldest\r\n");
  TRequestState state = Waiting();
  state.ProgramName = L"  Caf\u00e9\r\nTool\u00a0\u20ac  ";
  state.UserName = L"Eve\r\nBcc: x@y";
  state.Email = L"eve@example.test";
  state.ProgramVersion = L"n";
  state.OSInfo = L"Windows 7";
  // Empty lines at the start are dropped while one between two texts is kept: Line0 is "only
  // line", Line1 is empty and Line2 is "after a gap". These replace the three old lines written
  // above.
  state.Description = L"\r\n\r\n  only line  \r\n\r\nafter a gap";
  ASSERT_TRUE(SaveRequestState(*Open(), state));
  auto store = Open();
  EXPECT_EQ(store->ReadString(L"General", L"Themes", L""), L"1");
  const TRequestState loaded = LoadRequestState(*store);
  EXPECT_EQ(loaded.ProgramName, L"Caf\u00e9Tool\u00a0\u20ac");
  EXPECT_EQ(loaded.UserName, L"EveBcc: x@y");
  EXPECT_EQ(loaded.Email, L"eve@example.test");
  EXPECT_EQ(loaded.ProgramVersion, L"n");
  EXPECT_EQ(loaded.OSInfo, L"Windows 7");
  EXPECT_EQ(loaded.Description, L"\r\nonly line\r\n\r\nafter a gap");
  EXPECT_EQ(store->ReadSection(kRequestProblemSection).size(), 3u);
}

// A bad file may already load as idle or may be turned idle by the first tick. Only the second
// case reports wentIdle and is saved, so the stored send time is checked for 0 only then; Status
// must read as false either way.
TEST_P(RequestStateStore, BadFilesReadAsIdleAndTheTickPutsThemRight) {
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a send time that is no number", "[Special Uninstall]\r\nLastSendTime=abc\r\nStatus=1\r\n"},
      {"a send time past the calendar", "[Special Uninstall]\r\nLastSendTime=1e300\r\nStatus=1\r\n"},
      {"a send time in the future", "[Special Uninstall]\r\nLastSendTime=2958000\r\nStatus=1\r\n"},
      {"a status that is no number", "[Special Uninstall]\r\nLastSendTime=45717.5\r\nStatus=yes\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path_, c.file);
    TRequestState state = LoadRequestState(*Open());
    const TCountdownTick tick = CountdownTick(state, kSent);
    EXPECT_FALSE(tick.view.active);
    if (tick.wentIdle) {
      ASSERT_TRUE(SaveRequestState(*Open(), state));
    }
    const TRequestState after = LoadRequestState(*Open());
    EXPECT_FALSE(after.Status);
    if (tick.wentIdle) {
      EXPECT_EQ(after.LastSendTime, 0);
    }
  }
}

// With 200 lines the numbers reach three digits, so sorting the keys as text, which puts Line10
// before Line2, would break the expected order.
TEST_P(RequestStateStore, TwoHundredLinesLoadInOrderAndSaveBack) {
  std::string file = "[Special Uninstall]\r\nStatus=1\r\nLastSendTime=45717,5\r\n[Special Uninstall Problem]\r\n";
  std::wstring expected;
  for (int i = 0; i < 200; ++i) {
    file += "Line" + std::to_string(i) + "=line " + std::to_string(i) + "\r\n";
    expected += L"\r\nline " + std::to_wstring(i);
  }
  WriteBytes(path_, file);
  const TRequestState loaded = LoadRequestState(*Open());
  EXPECT_EQ(loaded.Description, expected);
  EXPECT_EQ(loaded.LastSendTime, 45717.5);
  ASSERT_TRUE(SaveRequestState(*Open(), loaded));
  auto store = Open();
  EXPECT_EQ(store->ReadSection(kRequestProblemSection).size(), 200u);
  // Written back with '.', whatever separator it was read with.
  EXPECT_EQ(store->ReadString(kRequestSection, L"LastSendTime", L""), L"45717.5");
}

// Running out clears only the status and the send time; the program name stays in the file.
TEST_P(RequestStateStore, ReachingTheEndIsStored) {
  ASSERT_TRUE(SaveRequestState(*Open(), Waiting()));
  TRequestState state = LoadRequestState(*Open());
  const TCountdownTick tick = CountdownTick(state, At(36 * kHour));
  ASSERT_TRUE(tick.wentIdle);
  ASSERT_TRUE(SaveRequestState(*Open(), state));
  auto store = Open();
  EXPECT_EQ(store->ReadString(kRequestSection, L"Status", L""), L"0");
  EXPECT_EQ(store->ReadString(kRequestSection, L"LastSendTime", L""), L"0");
  EXPECT_EQ(store->ReadString(kRequestSection, L"Program Name", L""), L"Tool 2.0");
}

// The kind's name becomes part of the test's name, so a failure shows which store it came from.
// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, RequestStateStore, ::testing::ValuesIn(SettingsStoreKinds()),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

namespace {
// A store that refuses everything, as a locked or damaged file would.
class TBrokenStore final : public TIniStore {
 public:
  std::wstring ReadString(std::wstring_view, std::wstring_view, std::wstring_view) const override {
    throw Exception(L"unreadable");
  }
  void WriteString(std::wstring_view, std::wstring_view, std::wstring_view) override { throw Exception(L"locked"); }
  std::vector<std::pair<std::wstring, std::wstring>> ReadSection(std::wstring_view) const override {
    throw Exception(L"unreadable");
  }
  void EraseSection(std::wstring_view) override { throw Exception(L"locked"); }
  void DeleteKey(std::wstring_view, std::wstring_view) override { throw Exception(L"locked"); }
  std::vector<std::wstring> Sections() const override { throw Exception(L"unreadable"); }
  void Save() override { throw Exception(L"locked"); }
};
}  // namespace

// Neither call may let the store's exception out, as that would fail the test: loading falls back
// to an idle state, and saving returns false.
TEST(RequestState, AStoreThatFailsIsIdleAndReportsTheSave) {
  TBrokenStore broken;
  const TRequestState state = LoadRequestState(broken);
  EXPECT_FALSE(state.Status);
  EXPECT_EQ(state.LastSendTime, 0);
  EXPECT_FALSE(SaveRequestState(broken, Waiting()));
}
