// The scripted answers of the test seam: lines taken in turn, a missing or
// unfitting line a mismatch, and one log line a box.
#include <gtest/gtest.h>

#include "ui/core/ui_script.h"

namespace {

const std::vector<std::wstring> kOkCancel = {L"ok", L"cancel"};
const std::vector<std::wstring> kYesNo = {L"yes", L"no"};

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

TEST(UiScript, EachBoxIsOneLogLine) {
  EXPECT_EQ(UiScriptLogLine(L"box", L"Notice", L"a\r\n\r\nb\rc\nd", L"ok"), "box Notice|a\\n\\nb\\nc\\nd|ok");
  EXPECT_EQ(UiScriptLogLine(L"box", L"Warning", L"caf\u00e9", L""), "box Warning|caf\xC3\xA9|mismatch");
}

}  // namespace
