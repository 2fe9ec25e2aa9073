// The message builder: user text cannot add headers, non-ASCII text becomes
// encoded words in short lines, parts are base64 in lines of 76, and file
// names survive whatever characters they hold. (What a real mail parser
// makes of the result is checked against the SMTP sink.)
#include "shell/mail/mail_message.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "shell/mail/base64.h"
using namespace base;
using namespace shell;

namespace {

// Splits at CR LF only, so a bare CR or LF stays inside its line and shows up in the checks. An
// empty line in the middle is kept and a text's final CR LF adds none: "a\r\n\r\nb\r\n" gives "a",
// "", "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// value keeps the blank after the colon, so comparisons either trim it or expect it; lines is what
// the length checks measure.
struct Header {
  std::string name;
  std::string value;               // unfolded
  std::vector<std::string> lines;  // as written
};

// The header block of a message (or part), unfolded.
std::vector<Header> Headers(const std::string& message) {
  std::vector<Header> out;
  for (const auto& line : Lines(message)) {
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      EXPECT_FALSE(out.empty()) << "a continuation line first";
      if (out.empty()) break;
      // Only the line break is removed and the leading blank stays, since unfolding must give back
      // the blanks of the text exactly.
      out.back().value += line;
      out.back().lines.push_back(line);
      continue;
    }
    const size_t colon = line.find(':');
    EXPECT_NE(colon, std::string::npos) << "not a header line: " << line;
    out.push_back({line.substr(0, colon), line.substr(colon + 1), {line}});
  }
  return out;
}

// The result points into the vector passed in. With a temporary vector it may be used only within
// the same full expression; nullptr means no such header.
const Header* Find(const std::vector<Header>& headers, const std::string& name) {
  for (const auto& h : headers)
    if (h.name == name) return &h;
  return nullptr;
}

// Encoded words decoded; blanks between two words dropped, as RFC 2047 says.
std::wstring Decoded(const std::string& value) {
  // Bytes of all words and the plain text between them are joined first and turned into wide text
  // once at the end.
  std::string out;
  size_t pos = 0;
  bool lastWasWord = false;
  while (pos < value.size()) {
    const size_t start = value.find("=?UTF-8?B?", pos);
    const std::string between = value.substr(pos, start == std::string::npos ? std::string::npos : start - pos);
    // Text between words is dropped only when a word stands on both sides and nothing but blanks
    // lies between. Blanks before the first word, after the last one or next to plain text count
    // as content.
    if (!(lastWasWord && start != std::string::npos && between.find_first_not_of(" \t") == std::string::npos))
      out += between;
    if (start == std::string::npos) break;
    // 10 is the length of "=?UTF-8?B?". Base64 has no "?", so the first "?=" after the prefix is
    // the end of the word.
    const size_t end = value.find("?=", start + 10);
    std::string bytes;
    EXPECT_TRUE(Base64Decode(value.substr(start + 10, end - start - 10), bytes)) << value;
    out += bytes;
    pos = end + 2;
    lastWasWord = true;
  }
  return Utf8ToWide(out);
}

// An all-blank text needs its own answer: substr with npos as the start would throw.
std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::wstring Repeated(const std::wstring& text, int times) {
  std::wstring out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A valid message without attachments that each test changes in one or two places. Date, id and
// boundary are fixed so that results can be compared exactly, and the boundary is the one the
// tests pass to Parts.
TMailMessage Message() {
  TMailMessage m;
  m.From = {L"user@example.test", L"Pat Doe"};
  m.Recipients = {L"support@example.test"};
  m.Subject = L"Tool: Completely Remove Help Requests";
  m.Body = L"Hello";
  m.DateUnixSeconds = 1700000000;
  m.MessageId = "id1@example.test";
  m.Boundary = "=_b";
  return m;
}

// The parts between the boundaries: each part's header block and body.
std::vector<std::string> Parts(const std::string& message, const std::string& boundary) {
  std::vector<std::string> parts;
  // The CR LF before a boundary belongs to the boundary, not to the part, so it is in the marker
  // and never ends up in a part's body. Whatever precedes the first marker, the message's own
  // headers included, is not returned.
  const std::string marker = "\r\n--" + boundary;
  size_t pos = message.find(marker);
  while (pos != std::string::npos) {
    const size_t start = pos + marker.size();
    // A boundary followed by "--" closes the message, so no part starts there.
    if (message.compare(start, 2, "--") == 0) break;
    const size_t next = message.find(marker, start);
    parts.push_back(message.substr(start + 2, next - start - 2));
    pos = next;
  }
  return parts;
}

std::string PartBody(const std::string& part) { return part.substr(part.find("\r\n\r\n") + 4); }

// The seed fixes the bytes, so a failing size fails again with the same data.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

}  // namespace

TEST(MailMessage, UserTextNeverAddsAHeaderOrALine) {
  // Two literals are cut after \x85 and \x2028 because a hex escape swallows every hex digit after
  // it: uncut, "\x85Bcc" would be read as one escape.
  const std::wstring hostile[] = {
      L"Eve\r\nBcc: victim@example.test",
      L"Eve\nX-Injected: yes",
      L"Eve\rBcc: victim@example.test",
      L"Eve\r\n\r\nbody starts here",
      L"Eve\x85"
      L"Bcc: x@y.test\x2028"
      L"Cc: z@y.test",
      L"\t\x01\x1F\x7F",
  };
  for (const auto& text : hostile) {
    SCOPED_TRACE(WideToUtf8(text));
    TMailMessage m = Message();
    m.From.Name = text;
    m.Subject = text;
    m.Attachments.push_back({text + L".txt", "x"});
    const std::string built = m.Build();
    std::vector<std::string> names;
    for (const auto& h : Headers(built)) names.push_back(h.name);
    // Comparing the whole list catches an added header as well as a lost or moved one.
    EXPECT_EQ(names, (std::vector<std::string>{"Date", "From", "To", "Subject", "Message-ID", "MIME-Version",
                                               "Content-Type"}));
    // The hostile text has to survive as plain text less its control characters; dropping the
    // whole subject would fail here.
    const std::wstring clean = RemoveControls(text);
    EXPECT_EQ(Decoded(Trimmed(Find(Headers(built), "Subject")->value)), clean);
    const auto parts = Parts(built, "=_b");
    // The body is the first part and the attachment the second, whose headers carry the hostile
    // file name.
    ASSERT_EQ(parts.size(), 2u);
    std::vector<std::string> partHeaders;
    for (const auto& h : Headers(parts[1])) partHeaders.push_back(h.name);
    EXPECT_EQ(partHeaders,
              (std::vector<std::string>{"Content-Type", "Content-Transfer-Encoding", "Content-Disposition"}));
  }
}

TEST(MailMessage, NonAsciiHeadersBecomeEncodedWordsInLinesOf76) {
  const std::wstring texts[] = {
      L"Caf\u00e9 Cr\u00e8me M\u00fcller",
      std::wstring(200, L'\u00e9'),
      L"\u65e5\u672c\u8a9e\u306e\u30d7\u30ed\u30b0\u30e9\u30e0 " + std::wstring(40, L'\u30a2'),
      // A character outside the BMP, 4 bytes in UTF-8, at every offset.
      L"x\U0001F600y\U0001F600zz\U0001F600" + std::wstring(30, L'a') + Repeated(L"\U0001F600", 10),
      L"plain text that only looks like an =?encoded?= word",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(WideToUtf8(text));
    TMailMessage m = Message();
    m.From.Name = text;
    m.Subject = text;
    const auto headers = Headers(m.Build());
    for (const char* name : {"Subject", "From"}) {
      const Header* h = Find(headers, name);
      ASSERT_NE(h, nullptr);
      for (const auto& line : h->lines) EXPECT_LE(line.size(), 76u) << line;
      // A line of blanks alone could be taken for the end of the header block.
      for (const auto& line : h->lines) EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos);
    }
    EXPECT_EQ(Decoded(Trimmed(Find(headers, "Subject")->value)), text);
    const std::string from = Find(headers, "From")->value;
    // The display name is all that precedes "<", which works because none of the texts holds that
    // character. The address itself must stay readable, outside the encoded words.
    EXPECT_EQ(Decoded(Trimmed(from.substr(0, from.find('<')))), text);
    EXPECT_NE(from.find("<user@example.test>"), std::string::npos);
  }
}

TEST(MailMessage, LongAsciiSubjectFoldsAtBlanksAndUnfoldsToItself) {
  std::wstring subject;
  // Every seventh word, from word0 on, is followed by two blanks, so a fold may meet a run of
  // them. The subject comes to 422 characters, far more than one line holds.
  for (int i = 0; i < 60; ++i) subject += L"word" + std::to_wstring(i) + (i % 7 ? L" " : L"  ");
  subject += L"end";
  TMailMessage m = Message();
  m.Subject = subject;
  const auto headers = Headers(m.Build());
  const Header* h = Find(headers, "Subject");
  ASSERT_NE(h, nullptr);
  ASSERT_GT(h->lines.size(), 1u);
  for (const auto& line : h->lines) {
    EXPECT_LE(line.size(), 78u) << line;
    EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos) << "a blank line in the header";
  }
  // substr(1) drops the blank after the colon. A fold that added a blank of its own, or lost one
  // of a pair, would make the subjects differ.
  EXPECT_EQ(Utf8ToWide(h->value.substr(1)), subject);
}

TEST(MailMessage, PartsAreBase64InLinesOf76AtEverySizeAroundALine) {
  // 57 bytes fill one line of 76 characters.
  for (size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 113u, 114u, 115u, 4000u}) {
    SCOPED_TRACE(size);
    TMailMessage m = Message();
    // The body mixes LF, CR and CR LF, and all three must come out as CR LF. The "." at the start
    // of the last line must come back single, not doubled.
    m.Body = L"line one\nline \u00e9 two\rthree\r\n." + std::wstring(size, L'b');
    // The attachment has exactly the size under test, so 57 bytes end on a full line and 58 start
    // a second; the body is 31 bytes longer once its breaks are CR LF.
    m.Attachments.push_back({L"data.bin", RandomBytes(size, static_cast<unsigned>(size))});
    const auto parts = Parts(m.Build(), "=_b");
    ASSERT_EQ(parts.size(), 2u);
    for (const auto& part : parts) {
      const std::string body = PartBody(part);
      for (const auto& line : Lines(body)) EXPECT_LE(line.size(), 76u);
    }
    std::string text, data;
    ASSERT_TRUE(Base64Decode(PartBody(parts[0]), text));
    EXPECT_EQ(text, "line one\r\nline \xC3\xA9 two\r\nthree\r\n." + std::string(size, 'b'));
    ASSERT_TRUE(Base64Decode(PartBody(parts[1]), data));
    EXPECT_EQ(data, m.Attachments[0].Data);
  }
}

TEST(MailMessage, FileNamesAreQuotedOrPercentEncodedInPieces) {
  struct Case {
    std::wstring name;
    std::string simple;  // the parameter when the name is written as it is
  };
  // An empty second field means that the name must come in the encoded form: for non-ASCII
  // letters, for a quote or backslash, and for plain names too long for one line, such as the one
  // with 90 letters.
  const Case cases[] = {
      {L"report.txt", "filename=\"report.txt\""},
      {L"two words.log", "filename=\"two words.log\""},
      {L"caf\u00e9.txt", ""},
      {L"quote\"and\\back.txt", ""},
      {std::wstring(120, L'\u00e9') + L".doc", ""},
      {std::wstring(90, L'a') + L".txt", ""},
      {L"line\r\nbreak.txt", "filename=\"linebreak.txt\""},
      {L"", "filename=\"attachment\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    TMailMessage m = Message();
    m.Attachments.push_back({c.name, "x"});
    const auto parts = Parts(m.Build(), "=_b");
    ASSERT_EQ(parts.size(), 2u);
    const auto headers = Headers(parts[1]);
    const Header* d = Find(headers, "Content-Disposition");
    ASSERT_NE(d, nullptr);
    for (const auto& line : d->lines) EXPECT_LE(line.size(), 78u) << line;
    const std::string value = d->value;
    if (!c.simple.empty()) {
      EXPECT_NE(value.find(c.simple), std::string::npos) << value;
      continue;
    }
    // Rejoin filename*=UTF-8''... or filename*0*=UTF-8''...; filename*1*=...
    std::string joined;
    // Piece -1 stands for the unnumbered form. If that is absent, the loop goes on with pieces 0,
    // 1, 2 and stops at the first number not found, so a gap in the numbering shows as a cut name.
    for (int piece = -1;; ++piece) {
      const std::string key = piece < 0 ? "filename*=" : "filename*" + std::to_string(piece) + "*=";
      const size_t at = value.find(key);
      if (at == std::string::npos) {
        if (piece < 0) continue;
        break;
      }
      // For the last parameter find gives npos; the length is then huge and substr stops at the
      // end of the value.
      std::string text = value.substr(at + key.size(), value.find(';', at) - at - key.size());
      if (text.rfind("UTF-8''", 0) == 0) text = text.substr(7);
      joined += text;
      if (piece < 0) break;
    }
    std::string bytes;
    for (size_t i = 0; i < joined.size(); ++i) {
      if (joined[i] == '%') {
        bytes += static_cast<char>(std::stoi(joined.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        bytes += joined[i];
      }
    }
    EXPECT_EQ(Utf8ToWide(bytes), RemoveControls(c.name));
  }
}

TEST(MailMessage, AddressesMustBeOneLocalAtDomain) {
  for (const wchar_t* good : {L"a@b", L"pat.doe+tag@mail.example.test", L"x_y-z@sub.example"})
    EXPECT_TRUE(IsValidMailAddress(good)) << WideToUtf8(good);
  // An address also goes into SMTP command lines, where a line break would start another command
  // and "," or ">" would change whom it names.
  for (const wchar_t* bad : {L"", L"plain", L"@example.test", L"a@", L"a@b@c", L"a b@c", L"a@b c", L"<a@b>", L"a@b>",
                             L"a@b,c@d", L"a@b\r\nRCPT TO:<c@d>", L"caf\u00e9@example.test", L"a@.b", L"a@b.",
                             L"a@b..c", L"\"a\"@b", L"a@b;c", L"a@b\tc"})
    EXPECT_FALSE(IsValidMailAddress(bad)) << WideToUtf8(bad);
  // 255 characters in all, otherwise well formed: refused for length alone.
  EXPECT_FALSE(IsValidMailAddress(std::wstring(250, L'a') + L"@b.cd"));

  TMailMessage m = Message();
  // Unlike a display name, a bad address is not cleaned of its controls: Build throws.
  m.From.Address = L"pat@example.test\r\nBcc: x@y";
  EXPECT_THROW(m.Build(), EMailError);
  // A fresh message, so that the throws below can come only from the recipients: first one entry
  // holding two addresses, then an empty list.
  m = Message();
  m.Recipients = {L"support@example.test", L"two@x, three@y"};
  EXPECT_THROW(m.Build(), EMailError);
  m.Recipients.clear();
  EXPECT_THROW(m.Build(), EMailError);
}

TEST(MailMessage, DateAndIdentifiers) {
  TMailMessage m = Message();
  m.DateUnixSeconds = 951782400;  // a leap day
  auto headers = Headers(m.Build());
  EXPECT_EQ(Find(headers, "Date")->value, " Tue, 29 Feb 2000 00:00:00 +0000");
  EXPECT_EQ(Find(headers, "Message-ID")->value, " <id1@example.test>");
  // Made up when not given: different for two messages, on the sender's domain.
  m.MessageId.clear();
  m.Boundary.clear();
  // Both come from the same unchanged message with the same date, so the difference must be made
  // inside Build.
  const auto a = Headers(m.Build()), b = Headers(m.Build());
  EXPECT_NE(Find(a, "Message-ID")->value, Find(b, "Message-ID")->value);
  EXPECT_NE(Find(a, "Message-ID")->value.find("@example.test>"), std::string::npos);
  // Content-Type carries the boundary, so this shows that the made-up boundaries differ too.
  EXPECT_NE(Find(a, "Content-Type")->value, Find(b, "Content-Type")->value);
}
