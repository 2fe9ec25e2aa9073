#pragma once
// The state of the user's help request about a hard-to-remove program, kept
// in "Set.ini" beside the program's settings, and the page's countdown: for
// 36 hours after a request was sent the page shows the time left until the
// promised answer; then, or when the clock shows a time before the request,
// it goes back to idle.
//
// [Special Uninstall]          LastSendTime (a day count since 1899-12-30,
//                              written with '.', read with '.' or ','),
//                              Status (1/0), Program Name, Email, UserName,
//                              ProgramVersion, OSInfo
// [Special Uninstall Problem]  Line0, Line1, ...: the description's lines
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace shell {
class TIniStore;
}

namespace uninstall {

inline constexpr wchar_t kRequestSection[] = L"Special Uninstall";
inline constexpr wchar_t kRequestProblemSection[] = L"Special Uninstall Problem";

// How long a request is shown as being handled.
constexpr int64_t kRequestWaitMs = int64_t{36} * 60 * 60 * 1000;
// The page's tick.
constexpr uint32_t kRequestTickMs = 1000;

struct TRequestState {
  base::TDateTime LastSendTime = 0;  // 0: none
  bool Status = false;               // a request is being handled
  std::wstring ProgramName;
  // Lines joined by CR LF; loading puts CR LF before every stored line.
  std::wstring Description;
  std::wstring Email;
  std::wstring UserName;
  std::wstring ProgramVersion;
  std::wstring OSInfo;
};

// Reads the state; whatever cannot be read keeps its idle default, and a
// send time outside the calendar (years 1..9999) reads as none. Never throws.
TRequestState LoadRequestState(const shell::TIniStore& store);
// Writes the state and saves the store; false (nothing thrown) when the
// store refused. Single-line fields are stored trimmed and without control
// characters; the description's leading empty lines are not stored, so a
// load and a save add nothing.
bool SaveRequestState(shell::TIniStore& store, const TRequestState& state);

// A day count as stored: '.' or ',' before the fraction; `def` for anything
// that is not a number.
base::TDateTime ParseDayCount(std::wstring_view text, base::TDateTime def);

// How a date and time are shown ("Submitted At: ...").
using TDateTimeText = std::wstring (*)(base::TDateTime);

// What the page shows for a state.
struct TRequestView {
  bool active = false;    // timer running, "resolved" link shown
  std::wstring timeLeft;  // empty: leave the label as it is
  std::wstring programLabel;
  std::wstring programHint;
};

// The page's texts for `active` (the state's Status, or idle).
TRequestView ShowRequestStatus(const TRequestState& state, bool active, TDateTimeText dateText = base::DateTimeToText);

// "H Hours, M Munites, S Seconds left" for what remains of the wait, with
// seconds rounded down.
std::wstring TimeLeftText(int64_t remainingMs);

struct TCountdownTick {
  TRequestView view;
  bool wentIdle = false;  // the state changed: save it
};

// One tick of the countdown at `now`. While the request is handled it gives
// the time left; at 36 hours, or when `now` is not after the send time, the
// state goes idle (Status false, no send time). An idle state stays idle.
TCountdownTick CountdownTick(TRequestState& state, base::TDateTime now, TDateTimeText dateText = base::DateTimeToText);

// "Resolved": the user says the program is gone.
void ResolveRequest(TRequestState& state);

}  // namespace uninstall
