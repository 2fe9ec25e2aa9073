#!/usr/bin/env bash
# gtest_main_test.sh PROBE
# The test programs' shared main, as a process that runs several cases
# (under Wine a few cases share one process) uses it: every case skipped
# exits 77, which CTest counts as skipped; a failure wins over a skip; a
# run that selects another number of cases than it was told fails, so a
# filter naming a case that is gone cannot pass by running nothing.
set -uo pipefail
probe=$1
fail=0
case_() {  # case_ NAME EXPECTED-EXIT ARGS...
  local name=$1 want=$2; shift 2
  "$probe" --gtest_also_run_disabled_tests "$@" > /dev/null 2> "$probe.err"
  local rc=$?
  [ $rc = "$want" ] || { echo "FAILED: $name: exit $rc, expected $want"; cat "$probe.err"; fail=1; }
}
case_ "one passes, one skips"  0  --gtest_filter=Probe.Passes:Probe.Skips --tw_expect_cases=2
case_ "all skip"               77 --gtest_filter=Probe.Skips --tw_expect_cases=1
case_ "a skip and a failure"   1  --gtest_filter=Probe.Skips:Probe.DISABLED_Fails --tw_expect_cases=2
case_ "a case is gone"         1  --gtest_filter=Probe.Passes:Probe.Gone --tw_expect_cases=2
grep -q "was to hold 2 case(s) and selected 1" "$probe.err" || { echo "FAILED: a case is gone: not said"; fail=1; }
case_ "nothing selected"       1  --gtest_filter=Probe.Gone --tw_expect_cases=1
case_ "no count"               64 --gtest_filter=Probe.Passes --tw_expect_cases=x
case_ "without a count"        0  --gtest_filter=Probe.Passes
rm -f "$probe.err"
[ $fail = 0 ] && echo "gtest main: skips, failures and missing cases reported by the exit code"
exit $fail
