// Which target of the force delete an open file's final path names: the
// system's prefixes, letter case, 8.3 names met through the target's own
// final path, folder targets on path boundaries.
#include "tools/remover/held_paths.h"

#include <gtest/gtest.h>
#include <tuple>

#include "base/text.h"
using namespace base;

using namespace tools;

namespace {

TEST(RemoverHeldPaths, FinalPathsMeetTheirTargetsWhateverTheFormAndNeverANeighbour) {
  // Match answers with the position at which a target was added, so the numbers in the cases
  // depend on the order of these calls.
  THeldPathSet set;
  set.Add(L"C:\\Data\\held.txt", L"\\\\?\\C:\\Data\\held.txt", false);                           // 0
  set.Add(L"C:\\Data\\app", L"\\\\?\\C:\\Data\\app", true);                                      // 1
  // An open file reports its long name, which the typed 8.3 form would never equal; the target's
  // own final path is what makes them meet.
  set.Add(L"C:\\PROGRA~1\\Tool\\tool.dll", L"\\\\?\\C:\\Program Files\\Tool\\tool.dll", false);  // 2: typed short
  set.Add(L"\\\\server\\share\\doc.txt", L"\\\\?\\UNC\\server\\share\\doc.txt", false);          // 3
  // With no final path to go by, the typed path is used, and \\?\C:\Data\gone.txt still finds it.
  set.Add(L"C:\\Data\\gone.txt", L"", false);                                                    // 4: not opened
  set.Add(L"C:\\Data\\name.", L"\\\\?\\C:\\Data\\name.", false);  // 5: a literal trailing dot
  // Takes its place in the numbering but can never match: C:\Data\other.txt below must give none.
  set.Add(L"\\\\?\\\\\\?\\C:\\Data\\other.txt", L"", false);      // 6: a doubled prefix
  const size_t none = THeldPathSet::npos;
  // Near misses stand beside the matches: app covers app\bin\run.exe but not application\run.exe,
  // and a file target covers neither held.txt.bak nor held.
  const std::tuple<const wchar_t*, size_t> cases[] = {
      {L"\\\\?\\C:\\Data\\held.txt", 0},
      {L"\\\\?\\c:\\data\\HELD.TXT", 0},
      {L"\\??\\C:\\Data\\held.txt", 0},
      {L"C:/Data/held.txt", 0},
      {L"\\\\?\\C:\\Data\\held.txt.bak", none},
      {L"\\\\?\\C:\\Data\\held", none},
      {L"\\\\?\\C:\\Data\\app", 1},
      {L"\\\\?\\C:\\Data\\app\\", 1},
      {L"\\\\?\\C:\\Data\\App\\bin\\run.exe", 1},
      {L"\\\\?\\C:\\Data\\application\\run.exe", none},
      {L"\\\\?\\C:\\Data\\ap", none},
      {L"\\\\?\\C:\\Program Files\\Tool\\tool.dll", 2},
      {L"\\\\?\\C:\\program files\\tool\\TOOL.DLL", 2},
      {L"\\\\?\\UNC\\server\\share\\doc.txt", 3},
      {L"\\\\?\\UNC\\SERVER\\Share\\Doc.txt", 3},
      {L"\\\\server\\share\\doc.txt", 3},
      {L"\\\\?\\UNC\\server\\share2\\doc.txt", none},
      {L"\\\\?\\C:\\Data\\gone.txt", 4},
      {L"\\\\?\\C:\\Data\\name.", 5},
      {L"\\\\?\\C:\\Data\\name", none},
      {L"\\\\?\\C:\\Data\\other.txt", none},
      {L"\\\\?\\D:\\Data\\held.txt", none},
      {L"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\Data\\held.txt", none},
      {L"\\Device\\HarddiskVolume1\\Data\\held.txt", none},
      {L"\\\\?\\\\\\?\\C:\\Data\\held.txt", none},
      {L"\\\\?\\UNC\\?\\C:\\Data\\app\\run.exe", none},
      {L"", none},
  };
  for (const auto& [final, want] : cases) EXPECT_EQ(set.Match(final), want) << WideToUtf8(final);
}

TEST(RemoverHeldPaths, KeysAreCanonicalDriveOrShareText) {
  // A trailing backslash is dropped except at a drive root, where C: alone would mean something
  // else. A local administrative share becomes its drive, so localhost\C$\Data and C:\Data share
  // one key. A final dot stays, as these prefixes make it part of the name.
  const std::tuple<const wchar_t*, const wchar_t*> cases[] = {
      {L"\\\\?\\C:\\a\\b", L"C:\\a\\b"},
      {L"\\??\\C:\\a\\b\\", L"C:\\a\\b"},
      {L"\\\\?\\C:\\", L"C:\\"},
      {L"\\\\?\\UNC\\srv\\sh\\x", L"\\\\srv\\sh\\x"},
      {L"\\\\?\\UNC\\localhost\\C$\\Data", L"C:\\Data"},
      {L"\\\\?\\C:\\a\\dot.", L"C:\\a\\dot."},
      {L"\\\\?\\Volume{1}\\a\\", L"Volume{1}\\a"},
      // A doubled prefix names nothing the system opens: no key at all.
      {L"\\\\?\\\\\\?\\C:\\x", L""},
      {L"\\??\\\\\\?\\C:\\x", L""},
      {L"\\\\?\\\\??\\C:\\x", L""},
      {L"\\\\.\\\\\\.\\C:\\x", L""},
      {L"\\\\?\\UNC\\?\\C:\\x", L""},
      {L"", L""},
  };
  // An empty key means that the path names no target, which keeps malformed text from being
  // matched by its tail.
  for (const auto& [final, key] : cases) EXPECT_EQ(HeldPathKey(final), key) << WideToUtf8(final);
}

}  // namespace
