#!/usr/bin/env bash
# wine_run_locale.sh BUILD_DIR SOURCE_DIR TEST_PROGRAM CASE
# The suite's cases with names outside ASCII, run through scripts/wine-run
# with no locale at all (no LANG, no LC_*: a minimal root shell), as a user
# would start a driver: Wine can create such names on the host only in a
# UTF-8 locale, which wine-run (like wine-ctest and run) gives it itself. A
# locale the caller set to UTF-8 is kept as it is. Runs outside the shared
# sandbox (label own-sandbox), on a build tree of its own (own_tree.sh):
# each wine-run makes its own sandbox of that tree. One case a test (each
# wine-run costs seconds): CASE of the GoogleTest program TEST_PROGRAM.
set -uo pipefail
[ $# = 4 ] || { echo "usage: wine_run_locale.sh BUILD_DIR SOURCE_DIR TEST_PROGRAM CASE"; exit 1; }
build=$(realpath "$1") src=$(realpath "$2") program=$3 case=$4
[ -f "$build/bin/$program.exe" ] || { echo "SKIPPED: $program is not built in this tree"; exit 77; }
. "$src/tests/sandbox/own_tree.sh" "$build" "wine-run-locale-$program"
build=$TREE
bin=$build/bin
fail=0
check() { if "$@"; then :; else echo "FAILED: $*"; fail=1; fi; }
nolocale() { env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LC_COLLATE "$@"; }
unset WINEPREFIX

# The rule itself: no locale gets C.UTF-8, a UTF-8 one stays.
check [ "$(nolocale bash -c ". '$src/scripts/utf8-locale'; locale charmap; echo \${LC_ALL-unset}")" = "$(printf 'UTF-8\nC.UTF-8')" ]
check [ "$(nolocale LANG=C.UTF-8 bash -c ". '$src/scripts/utf8-locale'; echo \${LC_ALL-unset}")" = unset ]

# A GoogleTest case that makes and lists files with non-ASCII names.
out=$build/test-tmp/locale.out
nolocale "$src/scripts/wine-run" "$bin/$program.exe" --gtest_filter="$case" >"$out" 2>&1
rc=$?
if [ $rc = 0 ] && grep -q '^\[  PASSED  \] 1 test' "$out"; then
  printf '%-76s ok\n' "$case"
else
  echo "FAILED: $case without a locale (exit $rc):"; tr -d '\r' <"$out" | tail -n 15; fail=1
fi
[ $fail = 0 ] && echo "wine_run_locale: non-ASCII names work without a locale"
exit $fail
