#!/usr/bin/env bash
# wine_run_hang_report.sh BUILD_DIR
# A program still running when its test's deadline (TW_HANG_REPORT_AFTER)
# comes is reported on wine-run's error output, thread by thread, with the
# processes beside it; the program runs on undisturbed and its own output
# and exit status stay as they were. A program that ends in time gets no
# report and no wait for the deadline.
# Runs inside scripts/wine-ctest's sandbox.
set -uo pipefail
build=$(realpath "$1")
run=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run
work=$build/test-tmp/wine_run_hang_report
rm -rf "$work"; mkdir -p "$work"
fail=0
# `pause` waits for a key until its input ends: four seconds here.
start=$(date +%s)
{ sleep 4; echo; } | TW_HANG_REPORT_AFTER=1 "$run" --default-prefix "$build/wineprefix" cmd.exe /c pause \
  > "$work/out" 2> "$work/err"
rc=$?
[ "$rc" = 0 ] || { echo "FAILED: late program: exit $rc"; fail=1; }
grep -q 'Press any key' "$work/out" || { echo "FAILED: late program: its own output is missing"; fail=1; }
grep -qE '^wine-run: cmd\.exe \(process [0-9]+\) still runs after 1 s; its threads:$' "$work/err" ||
  { echo "FAILED: late program: not reported"; fail=1; }
grep -qE '^  thread [0-9]+: state [RSDTtZ], waits in [^,]+, call ' "$work/err" ||
  { echo "FAILED: late program: no thread named with its state"; fail=1; }
grep -q 'wineserver' "$work/err" || { echo "FAILED: late program: the processes beside it are not listed"; fail=1; }
[ "$(grep -c 'still runs after' "$work/err")" = 1 ] || { echo "FAILED: late program: reported more than once"; fail=1; }
[ $fail = 0 ] || cat "$work/err"
start=$(date +%s)
echo | TW_HANG_REPORT_AFTER=30 "$run" --default-prefix "$build/wineprefix" cmd.exe /c pause > "$work/out" 2> "$work/err"
rc=$? took=$(( $(date +%s) - start ))
[ "$rc" = 0 ] || { echo "FAILED: program in time: exit $rc"; fail=1; }
[ -s "$work/err" ] && { echo "FAILED: program in time: reported"; cat "$work/err"; fail=1; }
[ "$took" -lt 25 ] || { echo "FAILED: program in time: wine-run waited for the deadline ($took s)"; fail=1; }
[ $fail = 0 ] && echo "wine-run: a program past its test's deadline is reported, one in time is not"
exit $fail
