// The main of every GoogleTest program of the project.
//
// Under Wine one test process runs several cases (a Wine start costs more
// than most cases), and CTest then sees the process, not each case:
//  --tw_expect_cases=N  the run fails unless exactly N cases were selected,
//                       so a filter naming a case that is gone or renamed
//                       cannot pass by running nothing;
//  exit 77              when every case that ran skipped (CTest counts the
//                       process as skipped); a failure always wins, and a
//                       case skipped beside others that passed is named in
//                       GoogleTest's own summary, which the report reads.
//
// On Windows, a process that holds a real-input lane (scripts/wine-ctest
// names it in CTEST_RESOURCE_GROUP_0_REAL_INPUT) starts on a desktop of its
// own, so that no window another test activates on the shared desktop ends
// its hint, drag or edit, or takes its keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <string>
#endif

namespace {

constexpr int kAllSkipped = 77;

// Takes --tw_expect_cases=N out of argv; -1 when it is not given.
int TakeExpectedCases(int& argc, char** argv) {
  static const char kFlag[] = "--tw_expect_cases=";
  int expected = -1;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) {
      char* end = nullptr;
      const long n = std::strtol(argv[i] + sizeof kFlag - 1, &end, 10);
      expected = (end && *end == '\0' && n >= 0 && n < 1000000) ? static_cast<int>(n) : -2;
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  return expected;
}

#ifdef _WIN32
// The desktop stays open for the life of the process: every window the
// process makes lives on it.
bool EnterLaneDesktop() {
  if (!std::getenv("CTEST_RESOURCE_GROUP_0_REAL_INPUT")) return true;
  const std::wstring name = L"TwLane" + std::to_wstring(::GetCurrentProcessId());
  HDESK desk = ::CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desk || !::SetThreadDesktop(desk)) return false;
  // Wine starts a process to give a new desktop its desktop window and waits
  // ten seconds for it, which a loaded machine can miss: the first window
  // made there then fails. The desktop is ready once that window exists.
  const ULONGLONG start = ::GetTickCount64();
  while (!::GetDesktopWindow()) {
    if (::GetTickCount64() - start >= 60000) {
      std::fprintf(stderr, "this lane's desktop got no desktop window in 60 s (Wine never started its process)\n");
      return false;
    }
  }
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int expected = TakeExpectedCases(argc, argv);
  if (expected == -2) {
    std::fprintf(stderr, "--tw_expect_cases wants a count\n");
    return 64;
  }
#ifdef _WIN32
  if (!EnterLaneDesktop()) {
    std::fprintf(stderr, "could not make this real-input lane's desktop (error %lu)\n", ::GetLastError());
    return 1;
  }
#endif
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (expected >= 0 && unit.test_to_run_count() != expected) {
    std::fprintf(stderr, "this run was to hold %d case(s) and selected %d: a case is gone or renamed\n", expected,
                 unit.test_to_run_count());
    return 1;
  }
  if (rc != 0) return rc;
  if (unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count()) return kAllSkipped;
  return 0;
}
