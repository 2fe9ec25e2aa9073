// The scripted answers of the test seam: lines taken in turn, a missing or
// unfitting line a mismatch, and one log line a box.
#include <gtest/gtest.h>

#include "ui/core/ui_script.h"
using namespace ui;

namespace {

const std::vector<std::wstring> kOkCancel = {L"ok", L"cancel"};
const std::vector<std::wstring> kYesNo = {L"yes", L"no"};

// Four answers are queued behind a byte order mark. A line is used up even when the box does not
// offer it, so one wrong answer does not shift the later ones.
TEST(UiScript, AnswersAreTakenInTurnAndAnUnfittingOrMissingLineIsAMismatch) {
  TUiScript script("\xEF\xBB\xBF" "ok\r\n\r\n  YES \nok\ncancel");
  EXPECT_EQ(script.Remaining(), 4u) << "the blank line is no answer";
  EXPECT_EQ(script.Next(kOkCancel), L"ok");
  EXPECT_EQ(script.Next(kYesNo), L"yes") << "blanks and case do not matter";
  EXPECT_EQ(script.Next(kYesNo), L"") << "ok is not offered by a Yes/No box";
  EXPECT_EQ(script.Next(kOkCancel), L"cancel") << "the unfitting line was used up";
  EXPECT_EQ(script.Next(kOkCancel), L"") << "no line left";
  EXPECT_EQ(TUiScript("").Next(kOkCancel), L"");
}

TEST(UiScript, APickLineGivesItsPathInTheCaseWritten) {
  // The word matches in either case and may be followed by a space or a tab. Blanks inside the
  // path stay, those at its end go. Each call uses up one line, fitting or not.
  TUiScript script("PICK C:\\Program Files\\App\\App.exe  \npick\npicker C:\\x\nok\npick\tD:\\A B.lnk");
  EXPECT_EQ(script.NextArgument(L"pick"), L"C:\\Program Files\\App\\App.exe");
  EXPECT_EQ(script.NextArgument(L"pick"), L"") << "a pick without a path";
  EXPECT_EQ(script.NextArgument(L"pick"), L"") << "another word that starts alike";
  EXPECT_EQ(script.NextArgument(L"pick"), L"") << "an answer of another box, used up";
  EXPECT_EQ(script.NextArgument(L"pick"), L"D:\\A B.lnk");
  EXPECT_EQ(script.NextArgument(L"pick"), L"") << "no line left";
}

TEST(UiScript, EachBoxIsOneLogLine) {
  // CR LF, a lone CR and a lone LF each become one backslash and n, which keeps the entry on a
  // single line.
  EXPECT_EQ(UiScriptLogLine(L"box", L"Notice", L"a\r\n\r\nb\rc\nd", L"ok"), "box Notice|a\\n\\nb\\nc\\nd|ok");
  // An empty answer is logged as a mismatch, and the text is written as UTF-8.
  EXPECT_EQ(UiScriptLogLine(L"box", L"Warning", L"caf\u00e9", L""), "box Warning|caf\xC3\xA9|mismatch");
}

}  // namespace
