#!/usr/bin/env bash
# stops_test.sh SOURCE_DIR WORK_DIR
# Runs scripts/fuzz on the deliberately faulty target (in its own fuzz tree
# under WORK_DIR) and checks that the run stopped at the signed overflow,
# kept the input that caused it, said where, and that the kept input
# reproduces the fault.
set -uo pipefail
src=$1 work=$2
mkdir -p "$work"
rm -rf "$work/build/findings" "$work/build/work" "$work/out.txt"
limit=240
start=$(date +%s)
FUZZ_BUILD=$work/build FUZZ_AREAS=selftest \
  "$src/scripts/fuzz" fuzz_selftest_overflow "$limit" -seed=1 >"$work/out.txt" 2>&1
rc=$?
took=$(( $(date +%s) - start ))
fail=0
check() { if ! "$@"; then echo "FAILED: $*"; fail=1; fi; }
check [ "$rc" != 0 ]
check grep -q "runtime error: signed integer overflow" "$work/out.txt"
check [ "$took" -lt "$limit" ]
found=$(sed -n 's/^scripts\/fuzz: finding: //p' "$work/out.txt" | head -n1)
check [ -n "$found" ]
check [ -f "$found" ]
if [ -f "$found" ]; then
  check [ "$(head -c 3 "$found")" = OVF ]
  byte=$(od -An -tu1 -j3 -N1 "$found" | tr -d ' ')
  check [ "${byte:-0}" -gt 122 ]
  "$work/build/bin/fuzz_selftest_overflow" "$found" >"$work/replay.txt" 2>&1
  check [ $? != 0 ]
  check grep -q "runtime error: signed integer overflow" "$work/replay.txt"
fi
if [ $fail != 0 ]; then echo "--- scripts/fuzz said:"; tail -n 40 "$work/out.txt"; fi
exit $fail
