#!/usr/bin/env bash
# wine_run_cwd.sh BUILD_DIR SOURCE_DIR
# A Windows program started by wine-run from a folder that no drive of the
# prefix shows (the checkout's root, inside the sandbox) starts in the
# Windows folder without a word from Wine; one started from a folder a
# drive shows (the build tree, T:) starts there. Runs inside
# scripts/wine-ctest's sandbox.
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2")
run=$src/scripts/wine-run
work=$build/test-tmp/wine_run_cwd
rm -rf "$work"; mkdir -p "$work/in here"
fail=0
# case NAME FOLDER EXPECTED-FOLDER
case_() {
  (cd "$2" && "$run" --default-prefix "$build/wineprefix" --drive "T:=$build" cmd.exe /c cd) \
    >"$work/out" 2>"$work/err"
  local rc=$? got
  got=$(tr -d '\r' <"$work/out")
  [ "$rc" = 0 ] || { echo "FAILED: $1: exit $rc"; fail=1; }
  [ "$got" = "$3" ] || { echo "FAILED: $1: started in '$got', expected '$3'"; fail=1; }
  if [ -s "$work/err" ]; then echo "FAILED: $1: said on its error output:"; cat "$work/err"; fail=1; fi
  [ $fail = 1 ] || printf '%-40s %s\n' "$1" "$got"
}
case_ "the checkout's root" "$src" 'C:\windows'
case_ "a folder of the build tree" "$work/in here" 'T:\test-tmp\wine_run_cwd\in here'
rm -rf "$work"
exit $fail
