// The final-path judge over a table of links, drive aliases and unreadable
// places: what it refuses, and that it lets through what is reached without
// a trick.
#include "guard/final_path_judge.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/guard/final_path_fake.h"
using namespace base;
using namespace guard;

TEST(FinalPathJudge, RefusesWaysIntoGuardedFoldersAndNothingElse) {
  guard_test::FakeFinalPaths fs;
  fs.links[L"C:\\data\\j"] = L"C:\\Windows\\twcanary";
  fs.links[L"C:\\data\\w"] = L"C:\\Windows";
  fs.links[L"C:\\data\\apps"] = L"D:\\Apps";
  fs.aliases[L"W:"] = L"C:\\Windows";
  fs.unreadable.insert(L"C:\\DATA\\LOCKED");
  TFinalPathJudge judge(fs, {L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\Program Files\\Tarnwell\\tw.exe"});
  const struct {
    const wchar_t* path;
    bool refused;
    const wchar_t* final;  // the final path handed back when accepted
  } cases[] = {
      {L"C:\\data\\j\\TwApp.exe", true, L""},  // a link into the Windows folder
      {L"C:\\data\\j", true, L""},             // the link's folder itself
      {L"C:\\data\\w\\system32\\services.exe", true, L""},
      {L"W:\\system32\\services.exe", true, L""},  // a drive aliasing the Windows folder
      {L"W:\\", true, L""},
      {L"C:\\data\\locked", true, L""},  // its place cannot be read
      {L"C:\\Windows\\System32\\services.exe", false, L"C:\\Windows\\System32\\services.exe"},  // the text rules' case
      {L"C:\\data\\plain\\app.exe", false, L"C:\\data\\plain\\app.exe"},
      {L"C:\\data\\apps\\x\\app.exe", false, L"D:\\Apps\\x\\app.exe"},  // a link to no guarded folder
      {L"C:\\Program Files\\Tarnwell\\tw.exe", false, L"C:\\Program Files\\Tarnwell\\tw.exe"},
  };
  for (const auto& c : cases) {
    std::wstring final = L"unset";
    const std::wstring why = judge.Refusal(c.path, &final);
    EXPECT_EQ(!why.empty(), c.refused) << WideToUtf8(c.path) << ": " << WideToUtf8(why);
    EXPECT_EQ(final, c.final) << WideToUtf8(c.path);
  }
}

TEST(FinalPathJudge, AHardLinkOfAGuardedFileIsThatFile) {
  guard_test::FakeFinalPaths fs;
  fs.aliases[L"C:\\data\\copy.exe"] = L"C:\\Program Files\\Tarnwell\\tw.exe";
  TFinalPathJudge judge(fs, {L"C:\\Program Files\\Tarnwell\\tw.exe"});
  EXPECT_NE(judge.Refusal(L"C:\\data\\copy.exe"), L"");
  EXPECT_EQ(judge.Refusal(L"C:\\data\\other.exe"), L"");
}

// The system gives a final path in the case the names have on disk: a
// guarded folder typed in another case, beyond ASCII too, is still that
// folder named as itself, for the caller's text rules to judge.
TEST(FinalPathJudge, AGuardedFolderTypedInAnotherCaseIsNamedAsItself) {
  guard_test::FakeFinalPaths fs;
  fs.links[L"C:\\users\\élodie"] = L"C:\\Users\\Élodie";
  fs.links[L"C:\\data\\d"] = L"C:\\Users\\Élodie\\Desktop";
  TFinalPathJudge judge(fs, {L"C:\\Users\\Élodie\\Desktop"});
  std::wstring final;
  EXPECT_EQ(judge.Refusal(L"C:\\users\\élodie\\DESKTOP\\notes.txt", &final), L"");
  EXPECT_EQ(final, L"C:\\Users\\Élodie\\DESKTOP\\notes.txt");
  EXPECT_NE(judge.Refusal(L"C:\\data\\d\\notes.txt"), L"");
}

TEST(FinalPathJudge, PathTextHelpers) {
  EXPECT_EQ(WithoutLongPrefix(L"\\\\?\\C:\\x"), L"C:\\x");
  EXPECT_EQ(WithoutLongPrefix(L"\\\\?\\UNC\\srv\\share\\x"), L"\\\\srv\\share\\x");
  EXPECT_EQ(WithoutLongPrefix(L"C:\\x"), L"C:\\x");
}
