/*
 * Splits URLs and reads HTTP headers into values, then decides from them how a download starts,
 * continues or restarts. The path runs from SplitHttpUrl through PlanResume and ResumeHeaders to
 * the request, and from the answer's headers through ReadContentLength to DecideAnswer.
 * ResolveRedirect yields the next URL when the status calls for one. The TResumePlan that produced
 * the request headers must also reach DecideAnswer, because a partial answer is judged against its
 * from and lastModified.
 */
#include "update/core/http_answer.h"

#include "base/number.h"
#include "base/text.h"
using namespace base;

namespace update {

namespace {

// Plain decimal digits alone pass: no sign, blank or empty text. The limit of 18 digits keeps v
// below 10^18, well inside int64_t, so the multiplication cannot overflow. value is written on
// success alone.
bool ParseCount(std::wstring_view s, int64_t& value) {
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + (c - L'0');
  }
  value = v;
  return true;
}

}  // namespace

bool SplitHttpUrl(std::wstring_view url, THttpUrl& out, std::wstring& why) {
  std::wstring t = Trim(url);
  std::wstring_view v = t;
  size_t scheme = v.find(L"://");
  if (scheme != std::wstring_view::npos) {
    if (!AsciiSameText(v.substr(0, scheme), L"http")) return why = L"only http:// addresses are fetched", false;
    v.remove_prefix(scheme + 3);
  }
  size_t slash = v.find(L'/');
  std::wstring_view hostPort = v.substr(0, slash);
  // Query text stays in the object: "host:8080/a?b=1" splits into hostPort "host:8080" and object
  // "/a?b=1".
  out.object = slash == std::wstring_view::npos ? L"/" : std::wstring(v.substr(slash));
  size_t colon = hostPort.find(L':');
  out.port = 80;
  if (colon != std::wstring_view::npos) {
    int64_t port = 0;
    // The range check comes before the cast, since ParseCount accepts numbers far beyond uint16_t.
    // "host:" fails too, its port text being empty.
    if (!ParseCount(hostPort.substr(colon + 1), port) || port < 1 || port > 65535)
      return why = L"bad port in '" + t + L"'", false;
    out.port = static_cast<uint16_t>(port);
    hostPort = hostPort.substr(0, colon);
  }
  if (hostPort.empty()) return why = L"no host in '" + t + L"'", false;
  out.host = std::wstring(hostPort);
  return true;
}

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ResolveRedirect(const THttpUrl& from, std::wstring_view location, THttpUrl& to, std::wstring& why) {
  std::wstring t = Trim(location);
  if (size_t hash = t.find(L'#'); hash != std::wstring::npos) t.resize(hash);
  if (t.empty()) return why = L"redirect without a Location", false;
  if (t.find(L"://") != std::wstring::npos) return SplitHttpUrl(t, to, why);
  // Tested before the single '/' below, which would also match "//host/path" and take the host for
  // a path.
  if (t.starts_with(L"//")) return SplitHttpUrl(L"http:" + t, to, why);
  to = from;
  if (t[0] == L'/') {
    to.object = t;
    return true;
  }
  // Relative to the folder of the asked path (its query does not count).
  std::wstring_view path = from.object;
  // With from.object "/a/b.zip?x=/c" the cut leaves "/a/b.zip", the last '/' is at 2, and location
  // "c.zip" gives "/a/c.zip". Without the cut, the '/' inside the query would count as a folder.
  path = path.substr(0, path.find(L'?'));
  to.object = std::wstring(path.substr(0, path.rfind(L'/') + 1)) + t;
  if (to.object.empty() || to.object[0] != L'/') to.object = L"/" + to.object;
  return true;
}

TResumePlan PlanResume(std::wstring_view savedLastModified, bool partExists, int64_t partSize) {
  TResumePlan plan;
  std::wstring saved = Trim(savedLastModified);
  if (!saved.empty() && partExists && partSize > 0) {
    plan.resume = true;
    plan.from = partSize;
    plan.lastModified = saved;
  }
  return plan;
}

std::wstring ResumeHeaders(const TResumePlan& plan) {
  if (!plan.resume) return L"";
  return L"Range: bytes=" + IntToStr(plan.from) + L"-\r\nIf-Range: " + plan.lastModified + L"\r\n";
}

bool ParseContentRange(std::wstring_view text, TContentRange& out) {
  std::wstring t = Trim(text);
  std::wstring_view v = t;
  if (v.size() < 6 || !AsciiSameText(v.substr(0, 6), L"bytes ")) return false;
  v.remove_prefix(6);
  size_t slash = v.find(L'/');
  if (slash == std::wstring_view::npos) return false;
  std::wstring_view range = v.substr(0, slash), total = v.substr(slash + 1);
  // All three fields go back to -1, so callers can tell a number that was not stated from a real
  // 0.
  out = {};
  if (total != L"*" && !ParseCount(total, out.total)) return false;
  if (range == L"*") return out.total >= 0;
  size_t dash = range.find(L'-');
  if (dash == std::wstring_view::npos) return false;
  if (!ParseCount(range.substr(0, dash), out.first) || !ParseCount(range.substr(dash + 1), out.last)) return false;
  if (out.last < out.first) return false;
  // last is a zero-based position: with total 100, "0-99/100" passes and "0-100/100" does not.
  if (out.total >= 0 && out.last >= out.total) return false;
  return true;
}

void ReadContentLength(const std::vector<std::wstring>& headers, THttpAnswer& answer) {
  answer.hasLength = false;
  answer.contentLength = 0;
  answer.lengthProblem.clear();
  for (const std::wstring& header : headers) {
    std::wstring_view rest = header;
    for (;;) {
      const size_t comma = rest.find(L',');
      const std::wstring item = Trim(rest.substr(0, comma));
      int64_t n = 0;
      if (!ParseCount(item, n)) {
        answer.lengthProblem = L"an unreadable Content-Length";
        answer.hasLength = false;
        return;
      }
      if (answer.hasLength && n != answer.contentLength) {
        answer.lengthProblem =
            L"two different Content-Length headers (" + IntToStr(answer.contentLength) + L" and " + IntToStr(n) + L")";
        answer.hasLength = false;
        return;
      }
      answer.hasLength = true;
      answer.contentLength = n;
      if (comma == std::wstring_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
}

TAnswerDecision DecideAnswer(const TResumePlan& plan, const THttpAnswer& answer) {
  TAnswerDecision d;
  // Each call comes before toRead or total is set, so a refusal carries 0 for both.
  auto fail = [&](TAnswerAction action, std::wstring why) {
    d.action = action;
    d.why = std::move(why);
    return d;
  };
  if (!answer.lengthProblem.empty()) return fail(TAnswerAction::Fail, answer.lengthProblem);
  switch (answer.status) {
    case 200:
      // Taken even when a resume was asked for, since a 200 carries the whole file. A stated
      // length of 0 is accepted.
      if (!answer.hasLength || answer.contentLength < 0)
        return fail(TAnswerAction::Fail, L"answer without Content-Length");
      d.action = TAnswerAction::WriteFromStart;
      d.toRead = d.total = answer.contentLength;
      return d;
    case 206: {
      if (!plan.resume) return fail(TAnswerAction::Fail, L"partial answer to a request for the whole file");
      TContentRange r;
      if (!ParseContentRange(answer.contentRange, r) || r.first < 0)
        return fail(TAnswerAction::RetryWithoutRange, L"unreadable Content-Range");
      if (r.first != plan.from) return fail(TAnswerAction::RetryWithoutRange, L"Content-Range starts elsewhere");
      if (r.total < 0 || r.last != r.total - 1)
        return fail(TAnswerAction::RetryWithoutRange, L"Content-Range does not reach the end");
      // In a 206 the Content-Length counts the part sent, not the whole file. With 1000 bytes
      // present and "bytes 1000-4999/5000" it must be 4000, which is also toRead, while total is
      // 5000.
      if (answer.hasLength && answer.contentLength != r.last - r.first + 1)
        return fail(TAnswerAction::RetryWithoutRange, L"Content-Length does not match Content-Range");
      if (!answer.lastModified.empty() && Trim(answer.lastModified) != plan.lastModified)
        return fail(TAnswerAction::RetryWithoutRange, L"the file changed on the server");
      d.action = TAnswerAction::Append;
      d.toRead = r.last - r.first + 1;
      d.total = r.total;
      return d;
    }
    case 416: {
      if (!plan.resume) return fail(TAnswerAction::Fail, L"HTTP 416");
      TContentRange r;
      if (ParseContentRange(answer.contentRange, r) && r.first < 0 && r.total == plan.from) {
        d.action = TAnswerAction::Complete;
        d.total = plan.from;
        return d;
      }
      return fail(TAnswerAction::RetryWithoutRange, L"the part does not fit the file on the server");
    }
    default: return fail(TAnswerAction::Fail, L"HTTP " + IntToStr(answer.status));
  }
}

}  // namespace update
