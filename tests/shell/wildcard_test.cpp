/*
 * Tests the wildcard matcher in three ways: a table of fixed cases, a bound on its work, and,
 * outside Windows, a comparison with Python's fnmatch on random input. A last test covers the
 * choice of unique names, with a lambda standing in for the file system. The comparison needs
 * /usr/bin/python3 and passes its cases through a scratch file.
 */
#include "shell/files/wildcard.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "shell/files/unique_name.h"
#include "tests/shell/test_files.h"
using namespace base;
using namespace shell;

// The whole text must match, so "*a" takes "bba" but not "bab". In "**?*" the question mark still
// needs one character, which "x" supplies while the stars take nothing.
TEST(filehelpers_Wildcard, Table) {
  const struct {
    const wchar_t* pattern;
    const wchar_t* text;
    bool match;
  } cases[] = {
      {L"*.TXT", L"readme.txt", true},
      {L"?", L"", false},
      {L"*", L"", true},
      {L"", L"", true},
      {L"", L"a", false},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"*a", L"bba", true},
      {L"*a", L"bab", false},
      {L"a*b*c", L"aXbYbZc", true},
      {L"a*b*c", L"aXbYc", true},
      {L"a*b*c", L"aXcYb", false},
      {L"**?*", L"x", true},
      {L"*~*.tmp", L"~WRL0001.TMP", true},
      {L"\x0416*", L"\x0436\x0443\x043A", true},  // Cyrillic case folds
      {L"\x00C9T\x00C9", L"\x00E9t\x00E9", true},
      {L"[ab]", L"[ab]", true},  // brackets are plain characters
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << WideToUtf8(c.pattern) << " vs " << WideToUtf8(c.text);
  EXPECT_FALSE(MatchesAnyWildcard(L"x", {}));
  EXPECT_TRUE(MatchesAnyWildcard(L"x.log", {L"*.tmp", L"*.LOG"}));
  // A mask of 0 accepts any attributes. Otherwise bits must be shared: 0x22 and 0x02 share 0x02,
  // while 0x20 and 0x06 share none.
  EXPECT_TRUE(MatchAttrMask(0x20, 0));
  EXPECT_TRUE(MatchAttrMask(0x22, 0x02));
  EXPECT_FALSE(MatchAttrMask(0x20, 0x06));
}

// A matcher that retries every star at every position would need a number of steps growing with a
// high power of the length when the final "b" is missing. Here 100,000 characters must cost fewer
// than 400,000 steps.
TEST(filehelpers_Wildcard, ManyStarsDoLinearWork) {
  std::wstring text(100000, L'a');
  uint64_t steps = 0;
  EXPECT_FALSE(WildcardMatch(L"*a*a*a*a*a*a*b", text, &steps));
  EXPECT_LT(steps, 4 * text.size());
  EXPECT_TRUE(WildcardMatch(L"*a*a*a*a*a*a*a", text, &steps));
  EXPECT_LT(steps, 4 * text.size());
}

#ifndef _WIN32
TEST(filehelpers_Wildcard, AgreesWithPythonFnmatchcase) {
  // Random patterns and names over a small alphabet with both letter cases;
  // both sides upper-cased as the matcher defines.
  std::mt19937 rng(1234);
  // Brackets are left out because fnmatch reads them as a character set and this matcher as plain
  // characters. Tab and newline are absent too, as they separate the fields of the case file.
  const std::wstring patternChars = L"aAbB*?.";
  const std::wstring textChars = L"aAbB.";
  std::vector<std::pair<std::wstring, std::wstring>> cases;
  for (int i = 0; i < 3000; ++i) {
    std::wstring p, t;
    // Patterns get 0 to 6 characters and texts 0 to 8, so empty ones occur on both sides. The
    // fixed seed repeats the same cases in each run.
    for (int n = rng() % 7; n > 0; --n) p += patternChars[rng() % patternChars.size()];
    for (int n = rng() % 9; n > 0; --n) t += textChars[rng() % textChars.size()];
    cases.emplace_back(p, t);
  }
  TestFolder dir(L"fnmatch");
  std::string input;
  for (const auto& [p, t] : cases) input += WideToUtf8(p) + "\t" + WideToUtf8(t) + "\n";
  WriteBytes(dir.Path(L"cases.txt"), input);
  // Just the newline is stripped, so the tab survives even when both fields are empty. One digit
  // is printed per case in input order, which lets the loop below pair line i with case i.
  std::string cmd =
      "/usr/bin/python3 -c 'import sys,fnmatch\n"
      "for line in open(sys.argv[1]):\n"
      "  p,t=line.rstrip(\"\\n\").split(\"\\t\")\n"
      "  print(1 if fnmatch.fnmatchcase(t.upper(),p.upper()) else 0)' '" +
      WideToUtf8(dir.Path(L"cases.txt")) + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[16];
  size_t i = 0;
  while (std::fgets(line, sizeof line, pipe) && i < cases.size()) {
    bool expected = line[0] == '1';
    EXPECT_EQ(WildcardMatch(cases[i].first, cases[i].second), expected)
        << WideToUtf8(cases[i].first) << " vs " << WideToUtf8(cases[i].second);
    ++i;
  }
  // The exit status catches a script that failed, and the count catches output that ended early;
  // without them, missing lines would go unnoticed.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(i, cases.size());
}
#endif

// The predicate sees folder plus candidate: app and app_1 are taken, so app_2 is returned, as a
// name without its folder. Names that could point outside the folder, and the empty one, give an
// empty result.
TEST(filehelpers_UniqueName, SkipsTakenNamesAndRefusesEscapes) {
  std::vector<std::wstring> taken = {L"D:\\bk\\app", L"D:\\bk\\app_1"};
  auto exists = [&](const std::wstring& p) { return std::find(taken.begin(), taken.end(), p) != taken.end(); };
  EXPECT_EQ(WideToUtf8(MakeUniqueNameWith(L"D:\\bk\\", L"app", L"_", exists)), "app_2");
  EXPECT_EQ(WideToUtf8(MakeUniqueNameWith(L"D:\\bk\\", L"other", L"_", exists)), "other");
  for (const wchar_t* bad : {L"..", L".", L"", L"a\\b", L"a/b", L"C:x"})
    EXPECT_EQ(MakeUniqueNameWith(L"D:\\bk\\", bad, L"_", exists), L"") << WideToUtf8(bad);
}
