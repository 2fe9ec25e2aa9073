// What a server's answer allows a resumable download to do.
#include "update/core/http_answer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
using namespace base;

using namespace update;

namespace {

// Follows a resumable download through its decisions without any network. An address is split into
// host, port and object, and a redirect is resolved against the address that was asked. Saved text
// and the size of the part on disk become a resume plan and its request headers, and that plan
// together with the server's answer picks the action. Content-Length headers are read into the
// answer first, because a length problem recorded there makes the decision fail whatever the
// status.
TEST(HttpUrl, Splits) {
  THttpUrl u;
  std::wstring why;
  ASSERT_TRUE(SplitHttpUrl(L"http://127.0.0.1:8080/a/b.ini", u, why));
  EXPECT_EQ(u.host, L"127.0.0.1");
  EXPECT_EQ(u.port, 8080);
  EXPECT_EQ(u.object, L"/a/b.ini");
  // The same object is filled again, so port 80 and the object "/" also show that the earlier 8080
  // and path do not linger when the address leaves them out.
  ASSERT_TRUE(SplitHttpUrl(L"HTTP://host", u, why));
  EXPECT_EQ(u.port, 80);
  EXPECT_EQ(u.object, L"/");
  // Refused are another scheme, port 0, a port above 65535, a port that is no number, a missing
  // host and empty text.
  for (auto bad : {L"https://h/x", L"http://h:0/x", L"http://h:99999/", L"http://h:abc/", L"http:///x", L""})
    EXPECT_FALSE(SplitHttpUrl(bad, u, why)) << bad;
}

TEST(HttpRedirect, LocationsResolveAgainstTheAskedAddress) {
  THttpUrl from;
  std::wstring why;
  // The port, the folder and the query are all there to be inherited or dropped. A relative
  // location replaces what follows the last slash, so next.ini becomes /site/upd/next.ini without
  // ?x=1, while a location that names its own host gets port 80 and not 8080. A fragment such as
  // #part is cut off, and blanks around the location are ignored.
  ASSERT_TRUE(SplitHttpUrl(L"http://127.0.0.1:8080/site/upd/UpdateInfo.ini?x=1", from, why));
  struct Case {
    const wchar_t* location;
    const wchar_t* host;
    uint16_t port;
    const wchar_t* object;
  } cases[] = {
      {L"http://other:81/a", L"other", 81, L"/a"},
      {L"HTTP://other", L"other", 80, L"/"},
      {L"//mirror/b/c.ini", L"mirror", 80, L"/b/c.ini"},
      {L"/root.ini", L"127.0.0.1", 8080, L"/root.ini"},
      {L"next.ini", L"127.0.0.1", 8080, L"/site/upd/next.ini"},
      {L"sub/next.ini?y=2#part", L"127.0.0.1", 8080, L"/site/upd/sub/next.ini?y=2"},
      {L" /spaced ", L"127.0.0.1", 8080, L"/spaced"},
  };
  for (const auto& c : cases) {
    THttpUrl to;
    ASSERT_TRUE(ResolveRedirect(from, c.location, to, why)) << c.location << ": " << why.size();
    EXPECT_EQ(to.host, c.host) << c.location;
    EXPECT_EQ(to.port, c.port) << c.location;
    EXPECT_EQ(to.object, c.object) << c.location;
  }
  for (const wchar_t* bad : {L"", L"  ", L"#only", L"https://secure/x", L"ftp://h/x", L"http://h:0/"}) {
    THttpUrl to;
    // The text is shared by the whole loop; without clearing it, a reason left by the previous
    // address would satisfy the check below.
    why.clear();
    EXPECT_FALSE(ResolveRedirect(from, bad, to, why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
  for (int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(IsRedirectStatus(status)) << status;
  // 300, 304 and 305 are in the 3xx range too, so testing the range alone would not do.
  for (int status : {200, 206, 300, 304, 305, 400, 416}) EXPECT_FALSE(IsRedirectStatus(status)) << status;
}

// Each of the first four plans lacks one thing: the text is empty or blank, the flag is false, or
// the size is zero.
TEST(HttpResume, OnlyWithSavedTextAndData) {
  EXPECT_FALSE(PlanResume(L"", true, 100).resume);
  EXPECT_FALSE(PlanResume(L"  ", true, 100).resume);
  EXPECT_FALSE(PlanResume(L"Mon", false, 100).resume);
  EXPECT_FALSE(PlanResume(L"Mon", true, 0).resume);
  TResumePlan p = PlanResume(L"Sat, 12 Dec 2026 10:00:00 GMT", true, 300);
  ASSERT_TRUE(p.resume);
  // A part of 300 bytes holds offsets 0 to 299, so the request continues at 300. If-Range carries
  // the saved text back, so that a server whose file has changed sends the whole file instead of a
  // tail that would not fit the part.
  EXPECT_EQ(ResumeHeaders(p), L"Range: bytes=300-\r\nIf-Range: Sat, 12 Dec 2026 10:00:00 GMT\r\n");
  EXPECT_EQ(ResumeHeaders(PlanResume(L"", true, 1)), L"");
}

// The same status leads to different actions depending on the plan. With a part of 300 bytes,
// "bytes 300-999/1000" must come with a length of 999 - 300 + 1 = 700 to be appended. A 206 that
// does not fit the part drops the range and asks again, but without a resume plan there is no
// range to drop, so an unasked 206 or 416 fails. A 416 whose total equals the part's size means
// nothing is left to read.
TEST(HttpAnswer, ActionsForAnswerAndPart) {
  const std::wstring lm = L"Sat, 12 Dec 2026 10:00:00 GMT";
  TResumePlan none;
  TResumePlan part = PlanResume(lm, true, 300);
  struct Case {
    const char* what;
    // Held by reference, so the plans above must be declared before the table and outlive it.
    const TResumePlan& plan;
    THttpAnswer answer;
    TAnswerAction action;
    int64_t toRead, total;
  } cases[] = {
      {"200 fresh", none, {200, true, 1000, L"", lm, L""}, TAnswerAction::WriteFromStart, 1000, 1000},
      {"200 without length", none, {200, false, 0, L"", lm, L""}, TAnswerAction::Fail, 0, 0},
      {"200 to a ranged request starts over",
       part,
       {200, true, 1000, L"", L"other", L""},
       TAnswerAction::WriteFromStart,
       1000,
       1000},
      {"206 at the part's end",
       part,
       {206, true, 700, L"bytes 300-999/1000", lm, L""},
       TAnswerAction::Append,
       700,
       1000},
      {"206 elsewhere", part, {206, true, 700, L"bytes 200-899/1000", lm, L""}, TAnswerAction::RetryWithoutRange, 0, 0},
      {"206 not to the end",
       part,
       {206, true, 100, L"bytes 300-399/1000", lm, L""},
       TAnswerAction::RetryWithoutRange,
       0,
       0},
      {"206 length mismatch",
       part,
       {206, true, 5, L"bytes 300-999/1000", lm, L""},
       TAnswerAction::RetryWithoutRange,
       0,
       0},
      {"206 other file",
       part,
       {206, true, 700, L"bytes 300-999/1000", L"Sun", L""},
       TAnswerAction::RetryWithoutRange,
       0,
       0},
      {"206 garbage range", part, {206, true, 700, L"bytes x-y/z", lm, L""}, TAnswerAction::RetryWithoutRange, 0, 0},
      {"206 unasked", none, {206, true, 700, L"bytes 0-699/700", lm, L""}, TAnswerAction::Fail, 0, 0},
      {"416 part is whole", part, {416, true, 0, L"bytes */300", L"", L""}, TAnswerAction::Complete, 0, 300},
      {"416 part too large", part, {416, true, 0, L"bytes */200", L"", L""}, TAnswerAction::RetryWithoutRange, 0, 0},
      {"416 unasked", none, {416, true, 0, L"bytes */200", L"", L""}, TAnswerAction::Fail, 0, 0},
      {"404", none, {404, true, 150, L"", L"", L""}, TAnswerAction::Fail, 0, 0},
      {"500 on resume", part, {500, true, 150, L"", L"", L""}, TAnswerAction::Fail, 0, 0},
      {"204", none, {204, true, 0, L"", L"", L""}, TAnswerAction::Fail, 0, 0},
  };
  for (const auto& c : cases) {
    TAnswerDecision d = DecideAnswer(c.plan, c.answer);
    EXPECT_EQ(d.action, c.action) << c.what;
    EXPECT_EQ(d.toRead, c.toRead) << c.what;
    EXPECT_EQ(d.total, c.total) << c.what;
    // Both outcomes turn the answer down, so both must carry a reason.
    if (d.action == TAnswerAction::Fail || d.action == TAnswerAction::RetryWithoutRange) {
      EXPECT_FALSE(d.why.empty()) << c.what;
    }
  }
}

// Repeated lengths are accepted when they agree, whether in separate headers or in one
// comma-separated list. The 19-digit number would still fit in 64 bits; it is refused by its count
// of digits.
TEST(HttpAnswer, ContentLengthHeadersMustAgreeOnOneNumber) {
  struct Case {
    const char* what;
    std::vector<std::wstring> headers;
    bool hasLength;
    int64_t length;
    const wchar_t* problem;  // part of lengthProblem, "" for none
  } cases[] = {
      {"none", {}, false, 0, L""},
      {"one", {L"1000"}, true, 1000, L""},
      {"blanks around it", {L" 1000 "}, true, 1000, L""},
      {"the same twice", {L"1000", L"1000"}, true, 1000, L""},
      {"the same in a list", {L"1000, 1000"}, true, 1000, L""},
      {"two different headers", {L"5", L"1000"}, false, 0, L"two different Content-Length headers (5 and 1000)"},
      {"two different in a list", {L"1000,5"}, false, 0, L"two different"},
      {"a sign", {L"+1000"}, false, 0, L"unreadable"},
      {"no number", {L"lots"}, false, 0, L"unreadable"},
      {"an empty item", {L"1000,"}, false, 0, L"unreadable"},
      {"beyond 18 digits", {L"1234567890123456789"}, false, 0, L"unreadable"},
  };
  for (const auto& c : cases) {
    // Starts with a length of 7 already set, so the cases without a usable length prove that
    // reading the headers clears the flag and does not just leave it alone.
    THttpAnswer a{200, true, 7, L"", L"", L""};
    ReadContentLength(c.headers, a);
    EXPECT_EQ(a.hasLength, c.hasLength) << c.what;
    if (c.hasLength) {
      EXPECT_EQ(a.contentLength, c.length) << c.what;
    }
    // Searching for an empty text succeeds in any string, so this line proves nothing for the
    // cases without a problem; the next one covers them.
    EXPECT_NE(a.lengthProblem.find(c.problem), std::wstring::npos) << c.what << ": " << WideToUtf8(a.lengthProblem);
    EXPECT_EQ(a.lengthProblem.empty(), *c.problem == L'\0') << c.what;
    // An answer whose length is in doubt is refused, whether whole or a part.
    const TAnswerDecision d = DecideAnswer(TResumePlan{}, a);
    if (!a.lengthProblem.empty()) {
      EXPECT_EQ(d.action, TAnswerAction::Fail) << c.what;
      EXPECT_EQ(d.why, a.lengthProblem) << c.what;
      // The range now starts where a part of 300 bytes ends. Even so the answer must fail: a
      // doubtful length is not treated like a range that does not fit, which would ask again
      // without the range.
      a.status = 206;
      a.contentRange = L"bytes 300-999/1000";
      EXPECT_EQ(DecideAnswer(PlanResume(L"Sat", true, 300), a).action, TAnswerAction::Fail) << c.what;
    }
  }
}

TEST(HttpAnswer, ContentRangeForms) {
  TContentRange r;
  EXPECT_TRUE(ParseContentRange(L"bytes 0-0/1", r));
  EXPECT_TRUE(ParseContentRange(L"bytes */5", r));
  EXPECT_EQ(r.total, 5);
  // -1 marks that no range was given, which keeps it apart from a range starting at offset 0.
  EXPECT_EQ(r.first, -1);
  EXPECT_TRUE(ParseContentRange(L"bytes 3-4/*", r));
  EXPECT_FALSE(ParseContentRange(L"bytes 5-4/10", r));
  // The last offset is inclusive, so a file of 10 bytes ends at 9 and 10 is already outside.
  EXPECT_FALSE(ParseContentRange(L"bytes 0-10/10", r));
  EXPECT_FALSE(ParseContentRange(L"bytes */*", r));
  EXPECT_FALSE(ParseContentRange(L"items 0-1/2", r));
  // Twenty digits do not fit in 64 bits; the number must be refused and not wrap round.
  EXPECT_FALSE(ParseContentRange(L"bytes 99999999999999999999-1/2", r));
}

}  // namespace
