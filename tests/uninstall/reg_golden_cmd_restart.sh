#!/usr/bin/env bash
# reg_golden_cmd_restart.sh BUILD_DIR SOURCE_DIR: reg_golden.sh's roundtrip
# part with a wine-run whose first start of Wine's cmd is a start that Wine
# failed (exit 1, nothing run, no output): the batch is started again, the
# notice says so, and the part passes as it would have.
# With REG_GOLDEN_FAILED_ONCE set it is that wine-run.
set -uo pipefail
if [ -n "${REG_GOLDEN_FAILED_ONCE:-}" ]; then
  if [ ! -e "$REG_GOLDEN_FAILED_ONCE" ]; then : > "$REG_GOLDEN_FAILED_ONCE"; exit 1; fi
  exec "$REG_GOLDEN_REAL_WINE_RUN" "$@"
fi
build=$(realpath "$1") src=$(realpath "$2")
work=$build/test-tmp/reg_golden_cmd_restart_$$
mkdir -p "$work" && trap 'rm -rf "$work"' EXIT
once=$work/failed-once
REG_GOLDEN_FAILED_ONCE=$once REG_GOLDEN_REAL_WINE_RUN=$src/scripts/wine-run REG_GOLDEN_WINE_RUN=$(realpath "$0") \
  bash "$src/tests/uninstall/reg_golden.sh" "$build" "$src" roundtrip > "$work/out" 2>&1
rc=$?
cat "$work/out"
fail=0
[ $rc = 0 ] || { echo "FAILED: the part failed after cmd's failed start (exit $rc)"; fail=1; }
[ -e "$once" ] || { echo "FAILED: the stand-in never refused a start"; fail=1; }
grep -qx "reg_golden.sh: Wine did not start cmd for batch1.cmd (exit 1, no step ran); starting it again" "$work/out" ||
  { echo "FAILED: the restart is not named"; fail=1; }
[ $fail = 0 ] && echo "a batch Wine did not start is started again, and said so"
exit $fail
