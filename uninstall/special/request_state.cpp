/*
 * Keeps a help request in the store and turns it, together with the current time, into the texts
 * the page shows. LoadRequestState yields a TRequestState; CountdownTick either leaves it active
 * or resolves it, and has ShowRequestStatus build the view. Nothing is remembered between calls:
 * the caller owns the state and must save it when a tick reports wentIdle, because neither
 * CountdownTick nor ResolveRequest touches the store. Exceptions while loading or saving end here,
 * as an idle state or as false.
 */
#include "uninstall/special/request_state.h"

#include <cmath>
#include <vector>

#include "base/number.h"
#include "base/text.h"
#include "shell/mail/mail_message.h"
#include "shell/settings/ini_store.h"
using namespace base;
using namespace shell;

namespace uninstall {

namespace {

// TDateTime counts days, so a difference multiplied by this is in milliseconds: 0.5 gives
// 43,200,000.
constexpr int64_t kMsPerDay = int64_t{24} * 60 * 60 * 1000;

// A value that must stay on one line of the file and of the page.
std::wstring OneLine(std::wstring_view text) { return Trim(RemoveControls(text)); }

// CR LF, a lone CR and a lone LF each end one line, so "a\r\nb\rc" gives a, b, c. The result has
// at least one element: an empty text gives one empty line.
std::vector<std::wstring> SplitLines(std::wstring_view text) {
  std::vector<std::wstring> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') {
      if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

std::wstring Whole(int64_t value) { return FloatToStr(static_cast<double>(value)); }

}  // namespace

TDateTime ParseDayCount(std::wstring_view text, TDateTime def) {
  std::wstring s(text);
  // A file written where ',' separates the fraction still reads.
  if (s.find(L'.') == std::wstring::npos) {
    // Only a single comma is taken as the fraction mark: "45000,5" becomes "45000.5", while a text
    // with two commas, or with a '.' already in it, is left as it stands.
    const size_t comma = s.find(L',');
    if (comma != std::wstring::npos && s.find(L',', comma + 1) == std::wstring::npos) s[comma] = L'.';
  }
  // NaN as the fallback marks a failed parse without using up a real number; the finite test then
  // turns it, and an infinity too, into `def`.
  const double value = StrToFloatDef(s, std::nan(""));
  return std::isfinite(value) ? value : def;
}

TRequestState LoadRequestState(const TIniStore& store) {
  TRequestState state;
  // An exception halfway drops the fields already read as well, so a caller never gets a
  // half-filled request.
  try {
    TDateTimeParts parts;
    const TDateTime sent = ParseDayCount(store.ReadString(kRequestSection, L"LastSendTime", L""), 0);
    // Only the yes or no of the decoding counts, `parts` is not used. A finite number can still
    // lie outside the calendar and must not get as far as the date text.
    state.LastSendTime = TryDecodeDateTime(sent, parts) ? sent : 0;
    state.Status = store.ReadBool(kRequestSection, L"Status", false);
    state.ProgramName = store.ReadString(kRequestSection, L"Program Name", L"");
    // Line0=a and Line1=b load as "\r\na\r\nb". The keys are not looked at, so the order is the
    // one ReadSection returns.
    for (const auto& [key, value] : store.ReadSection(kRequestProblemSection)) state.Description += L"\r\n" + value;
    state.Email = store.ReadString(kRequestSection, L"Email", L"");
    state.UserName = store.ReadString(kRequestSection, L"UserName", L"");
    state.ProgramVersion = store.ReadString(kRequestSection, L"ProgramVersion", L"");
    state.OSInfo = store.ReadString(kRequestSection, L"OSInfo", L"");
  } catch (...) {
    // An unreadable store is an idle request.
    return TRequestState{};
  }
  return state;
}

bool SaveRequestState(TIniStore& store, const TRequestState& state) {
  try {
    store.WriteString(kRequestSection, L"LastSendTime", FloatToStr(state.LastSendTime));
    store.WriteBool(kRequestSection, L"Status", state.Status);
    store.WriteString(kRequestSection, L"Program Name", OneLine(state.ProgramName));
    // Without this, a description shorter than the last one would leave old higher-numbered lines
    // behind, and the next load would append them.
    store.EraseSection(kRequestProblemSection);
    int number = 0;
    for (const auto& line : SplitLines(state.Description)) {
      const std::wstring text = OneLine(line);
      // `number` stays 0 until a line with text is stored, so only leading blank lines are
      // dropped, among them the one that loading puts in front. Later ones keep their number:
      // "\r\na\r\n\r\nb" is written as Line0=a, an empty Line1 and Line2=b.
      if (number == 0 && text.empty()) continue;
      store.WriteString(kRequestProblemSection, L"Line" + std::to_wstring(number++), text);
    }
    store.WriteString(kRequestSection, L"Email", OneLine(state.Email));
    store.WriteString(kRequestSection, L"UserName", OneLine(state.UserName));
    store.WriteString(kRequestSection, L"ProgramVersion", OneLine(state.ProgramVersion));
    store.WriteString(kRequestSection, L"OSInfo", OneLine(state.OSInfo));
    store.Save();
    return true;
  } catch (...) {
    return false;
  }
}

std::wstring TimeLeftText(int64_t remainingMs) {
  if (remainingMs < 0) remainingMs = 0;
  // Each unit is the remainder of the next larger one, and hours are not carried into days.
  // 5,025,999 ms gives 1, 23 and 45; the last 999 ms are dropped.
  const int64_t hours = remainingMs / 3600000;
  const int64_t minutes = remainingMs % 3600000 / 60000;
  const int64_t seconds = remainingMs % 60000 / 1000;
  return Whole(hours) + L" Hours, " + Whole(minutes) + L" Munites, " + Whole(seconds) + L" Seconds left";
}

TRequestView ShowRequestStatus(const TRequestState& state, bool active, TDateTimeText dateText) {
  TRequestView view;
  view.active = active;
  if (!active) {
    view.timeLeft = L"0 Hours, 0 Minutes, 0 Seconds left";
    view.programLabel = L"No problem in process or that has been resolved";
    view.programHint =
        L"This indicates that you haven't sent any requests for advanced helps to fully remove\r\n"
        L"your hard-to-delete program, or your problems have been resolved. If you still need\r\n"
        L"other more helps, your can click on below button that says Submit Problem to send\r\n"
        L"your problems to us, and you'll get all problems done within 36 hours.";
    return view;
  }
  // timeLeft stays empty on this path; CountdownTick fills it in afterwards.
  const std::wstring sent = dateText(state.LastSendTime);
  view.programLabel = L"Program Name: " + state.ProgramName + L"\r\n" + L"Submitted At: " + sent;
  view.programHint =
      L"You have sent out your problems to us and we've been working on that\r\n"
      L"for you, you can expect to get an effective solution from us to fully\r\n"
      L"remove your program as you requested within 36 hours since you sent\r\n"
      L"out the details: \r\n\r\nProgram To Be Removed: " +
      state.ProgramName + L"\r\n" + L"Submitted Time: " + sent + L"\r\n" + L"Problem Description: " + state.Description;
  return view;
}

TCountdownTick CountdownTick(TRequestState& state, TDateTime now, TDateTimeText dateText) {
  TCountdownTick tick;
  if (!state.Status) {
    tick.view = ShowRequestStatus(state, false, dateText);
    return tick;
  }
  // The span in whole milliseconds, so that the split below cannot show
  // "60 Seconds" from a fraction just under a minute.
  const double spanMs = std::round((now - state.LastSendTime) * static_cast<double>(kMsPerDay));
  // Written as a negation so that NaN also goes idle, along with zero and a clock set back. The
  // upper bound is tested while the value is still a double, so the later cast to int64_t only
  // sees spans below 129,600,000.
  if (!(spanMs > 0) || spanMs >= static_cast<double>(kRequestWaitMs)) {
    ResolveRequest(state);
    tick.wentIdle = true;
    tick.view = ShowRequestStatus(state, false, dateText);
    return tick;
  }
  tick.view = ShowRequestStatus(state, true, dateText);
  // At least 1 ms is left here. 90 minutes after sending, 129,600,000 - 5,400,000 = 124,200,000
  // ms, shown as 34 hours, 30 minutes, 0 seconds.
  tick.view.timeLeft = TimeLeftText(kRequestWaitMs - static_cast<int64_t>(spanMs));
  return tick;
}

// The program, description and contact fields stay in the state; only the send time and the flag
// are cleared.
void ResolveRequest(TRequestState& state) {
  state.LastSendTime = 0;
  state.Status = false;
}

}  // namespace uninstall
