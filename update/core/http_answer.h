#pragma once
// The download's decisions, apart from the socket work: how a URL splits,
// whether a partial download may be resumed, and what an answer allows.
//
// A resumed request carries "Range: bytes=<present>-" and "If-Range" with
// the Last-Modified text saved beside the part, so a changed file comes back
// whole (200) instead of being glued to stale bytes. Only a 206 whose
// Content-Range starts exactly at the present size and runs to the end of
// the file appends; anything else that is not an error starts over.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct THttpUrl {
  std::wstring host;
  uint16_t port = 80;
  std::wstring object;  // starts with '/'
};
// "http://host[:port]/path" (the scheme may be left out). False with `why`
// for another scheme, no host, or a port that is no number in 1..65535.
bool SplitHttpUrl(std::wstring_view url, THttpUrl& out, std::wstring& why);

// Redirects are followed by the download itself, at most this many for
// one request: a server that redirects in a circle must not keep it busy.
constexpr int kMaxRedirects = 10;
// 301, 302, 303, 307 and 308.
bool IsRedirectStatus(int status);
// Where a redirect leads: `location` (the answer's Location) read against
// the address asked: "http://host[:port]/path", "//host/path", "/path", or a
// path relative to the asked one's folder; a fragment is dropped. False
// with `why` for another scheme, an empty location, or a bad host or port.
bool ResolveRedirect(const THttpUrl& from, std::wstring_view location, THttpUrl& to, std::wstring& why);

struct TResumePlan {
  bool resume = false;
  int64_t from = 0;           // bytes present
  std::wstring lastModified;  // the saved text, sent as If-Range
};
// Resume only with a non-empty saved Last-Modified and data present.
TResumePlan PlanResume(std::wstring_view savedLastModified, bool partExists, int64_t partSize);
// "Range: bytes=<from>-\r\nIf-Range: <text>\r\n", or "" when not resuming.
std::wstring ResumeHeaders(const TResumePlan& plan);

struct THttpAnswer {
  int status = 0;
  bool hasLength = false;
  int64_t contentLength = 0;
  std::wstring contentRange;
  std::wstring lastModified;
  // Set when the Content-Length headers cannot be one length: the answer
  // is refused, since which of them frames the body is anyone's guess.
  std::wstring lengthProblem;
};

// The answer's length from every Content-Length header it carried (a
// header may hold a comma-separated list): one number, however often
// repeated, sets it; differing or unreadable ones set lengthProblem.
void ReadContentLength(const std::vector<std::wstring>& headers, THttpAnswer& answer);

enum class TAnswerAction {
  Fail,               // an error answer: nothing is written
  WriteFromStart,     // the whole file follows: the part starts over
  Append,             // the rest follows the present part
  Complete,           // the present part is the whole file already
  RetryWithoutRange,  // unusable for the part: drop it, ask for the whole
};

struct TAnswerDecision {
  TAnswerAction action = TAnswerAction::Fail;
  int64_t toRead = 0;  // bytes the body must have
  int64_t total = 0;   // size of the finished file
  std::wstring why;    // for Fail and RetryWithoutRange
};

TAnswerDecision DecideAnswer(const TResumePlan& plan, const THttpAnswer& answer);

// "bytes S-E/T" (T may be "*") or "bytes */T" (E = -1). False when malformed.
struct TContentRange {
  int64_t first = -1, last = -1, total = -1;
};
bool ParseContentRange(std::wstring_view text, TContentRange& out);

}  // namespace update
