#!/usr/bin/env bash
# wine_run_hang_report.sh BUILD_DIR
# A program still running when its test's deadline (TW_HANG_REPORT_AFTER)
# comes is reported on wine-run's error output, thread by thread, with the
# processes beside it; the program runs on undisturbed and its own output
# and exit status stay as they were. A program that ends in time gets no
# report and no wait for the deadline. Both ways of passing the output on:
# relayed as it grows, and whole at the end (WINE_RUN_RELAY=end, a test's
# GoogleTest cases), which relays it from the deadline on.
# Runs inside scripts/wine-ctest's sandbox.
set -uo pipefail
build=$(realpath "$1")
run=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run
work=$build/test-tmp/wine_run_hang_report
rm -rf "$work"; mkdir -p "$work"
fail=0
for mode in 1 end; do
  export WINE_RUN_RELAY=$mode
  # `pause` waits for a key, given here once the report and the text it
  # printed have been passed on: what a program printed is passed on while
  # it still runs once it is reported (a test's timeout would end it with
  # what was passed on by then).
  rm -f "$work/key"; mkfifo "$work/key"
  TW_HANG_REPORT_AFTER=1 "$run" --default-prefix "$build/wineprefix" cmd.exe /c pause \
    < "$work/key" > "$work/out" 2> "$work/err" &
  runner=$! seen=
  exec 4>"$work/key"
  SECONDS=0
  while [ $SECONDS -lt 30 ]; do
    grep -q 'still runs after' "$work/err" && grep -q 'Press any key' "$work/out" && { seen=1; break; }
    sleep 0.1
  done
  [ -n "$seen" ] ||
    { echo "FAILED: relay $mode: late program: its output is not passed on while it runs past the deadline"; fail=1; }
  echo >&4; exec 4>&-
  wait "$runner"
  rc=$?
  [ "$rc" = 0 ] || { echo "FAILED: relay $mode: late program: exit $rc"; fail=1; }
  [ "$(grep -c 'Press any key' "$work/out")" = 1 ] ||
    { echo "FAILED: relay $mode: late program: its own output is not there once"; cat "$work/out"; fail=1; }
  grep -qE '^wine-run: cmd\.exe \(process [0-9]+\) still runs after 1 s; its threads:$' "$work/err" ||
    { echo "FAILED: relay $mode: late program: not reported"; fail=1; }
  grep -qE '^  thread [0-9]+: state [RSDTtZ], waits in [^,]+, call ' "$work/err" ||
    { echo "FAILED: relay $mode: late program: no thread named with its state"; fail=1; }
  grep -q 'wineserver' "$work/err" || { echo "FAILED: relay $mode: late program: the processes beside it are not listed"; fail=1; }
  [ "$(grep -c 'still runs after' "$work/err")" = 1 ] || { echo "FAILED: relay $mode: late program: reported more than once"; fail=1; }
  [ $fail = 0 ] || { cat "$work/err"; break; }
  # In time: both streams whole, the exit status as it was, no report.
  start=$(date +%s)
  echo | TW_HANG_REPORT_AFTER=30 "$run" --default-prefix "$build/wineprefix" cmd.exe /c 'pause & echo gone 1>&2 & exit 3' \
    > "$work/out" 2> "$work/err"
  rc=$? took=$(( $(date +%s) - start ))
  [ "$rc" = 3 ] || { echo "FAILED: relay $mode: program in time: exit $rc"; fail=1; }
  grep -q 'Press any key' "$work/out" || { echo "FAILED: relay $mode: program in time: its output is missing"; fail=1; }
  [ "$(tr -d '\r' < "$work/err" | sed 's/ *$//')" = gone ] ||
    { echo "FAILED: relay $mode: program in time: its error output is not all there was"; cat "$work/err"; fail=1; }
  [ "$took" -lt 25 ] || { echo "FAILED: relay $mode: program in time: wine-run waited for the deadline ($took s)"; fail=1; }
done
[ $fail = 0 ] && echo "wine-run: a program past its test's deadline is reported, one in time is not, its output passed on whole either way"
exit $fail
