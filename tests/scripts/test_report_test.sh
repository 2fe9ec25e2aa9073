#!/usr/bin/env bash
# test_report_test.sh BUILD_DIR SOURCE_DIR
# scripts/test-report after a CTest run, as scripts/test runs it: a small
# CTest project of its own holds a test that passes, one that fails, a
# GoogleTest-style skip, a process of several cases of which one skipped
# (as under Wine), a script that skips with exit 77, one that prints
# nothing before skipping, a test labelled slow, and one that fails its
# first attempt and passes the second (the run repeats failed tests, as the
# Windows run does). The report must name each skipped test with its own
# reason (and no other test), list the slow one apart with the command that
# runs it, and name the retried one with what its failed attempt said.
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2")
work=$build/test-tmp/test_report_test.$$
rm -rf "$work"; mkdir -p "$work/project"
trap 'rm -rf "$work"' EXIT
cat > "$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(report NONE)
enable_testing()
add_test(NAME Passes COMMAND sh -c "echo fine")
add_test(NAME Fails COMMAND sh -c "echo broken; exit 1")
add_test(NAME Gtest.Skips COMMAND sh -c "printf '[ RUN      ] Gtest.Skips\\nx.cpp:12: Skipped\\nunzip not installed\\n[  SKIPPED ] Gtest.Skips (0 ms)\\n'")
set_tests_properties(Gtest.Skips PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME Group.* COMMAND sh -c "printf '[ RUN      ] Group.Runs\n[       OK ] Group.Runs (3 ms)\n[ RUN      ] Group.Skips\ny.cpp:7: Skipped\nno second display\n[  SKIPPED ] Group.Skips (0 ms)\n[  PASSED  ] 1 test.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Group.Skips\n'")
set_tests_properties(Group.* PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Script.samples COMMAND sh -c "echo 'checking 4 archives'; echo 'the shared samples are missing: ../shared/fixtures/archives'; exit 77")
add_test(NAME Script.silent COMMAND sh -c "exit 77")
set_tests_properties(Script.samples Script.silent PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Takes.Minutes COMMAND sh -c "exit 0")
set_tests_properties(Takes.Minutes PROPERTIES LABELS slow)
add_test(NAME Flaky.Once COMMAND sh -c "if [ -e flaky.mark ]; then exit 0; fi; touch flaky.mark; echo 'FAILED: [ 1 = 0 ]'; exit 1")
CMAKE
cmake -S "$work/project" -B "$work/b" >/dev/null || { echo "FAILED: configuring the project"; exit 1; }
ctest --test-dir "$work/b" -LE slow --repeat until-pass:2 --output-on-failure > "$work/console.txt" 2>&1
"$src/scripts/test-report" tree "$work/console.txt" "$work/b" "$work/b/Testing/Temporary/LastTest.log" > "$work/report.txt"
rc=$?
cat "$work/report.txt"
fail=0
expect() { grep -qxF -- "$1" "$work/report.txt" || { echo "FAILED: no line '$1'"; fail=1; }; }
[ $rc = 0 ] || { echo "FAILED: exit $rc"; fail=1; }
expect "tree: skipped (4):"
expect "  Gtest.Skips: unzip not installed"
expect "  Script.samples: the shared samples are missing: ../shared/fixtures/archives"
expect "  Script.silent: skipped without a message"
expect "  Group.Skips (run in Group.*): no second display"
expect "tree: left out as slow (1; run them with \`ctest --test-dir $work/b -L slow\`):"
expect "  Takes.Minutes"
expect "tree: passed only on a retry (1):"
expect "  Flaky.Once: first attempt: FAILED: [ 1 = 0 ]"
expect "tree: retried: Flaky.Once"
expect "tree: 4 skipped, 1 slow left out, 1 retried"
# A test that passed at once or failed every attempt is neither skipped nor
# retried.
grep -q 'Passes\|Fails\|Group.Runs' "$work/report.txt" && { echo "FAILED: a test that ran is listed"; fail=1; }
[ $fail = 0 ] && echo "test-report: skipped, slow and retried tests named"
exit $fail
