#!/usr/bin/env bash
# wine_run_locale.sh BUILD_DIR SOURCE_DIR
# The suite's cases with names outside ASCII, run through scripts/wine-run
# with no locale at all (no LANG, no LC_*: a minimal root shell), as a user
# would start a driver: Wine can create such names on the host only in a
# UTF-8 locale, which wine-run (like wine-ctest and run) gives it itself. A
# locale the caller set to UTF-8 is kept as it is. Runs outside the shared
# sandbox (label own-sandbox): each wine-run makes its own.
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2")
bin=$build/bin
fail=0
check() { if "$@"; then :; else echo "FAILED: $*"; fail=1; fi; }
nolocale() { env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LC_COLLATE "$@"; }
unset WINEPREFIX

# The rule itself: no locale gets C.UTF-8, a UTF-8 one stays.
check [ "$(nolocale bash -c ". '$src/scripts/utf8-locale'; locale charmap; echo \${LC_ALL-unset}")" = "$(printf 'UTF-8\nC.UTF-8')" ]
check [ "$(nolocale LANG=C.UTF-8 bash -c ". '$src/scripts/utf8-locale'; echo \${LC_ALL-unset}")" = unset ]

# GoogleTest cases that make and list files with non-ASCII names.
ran=0
for spec in "framework_tests DirIterator.ListsADeepFolderWithNonAnsiNamesAndSkipsDotEntries" \
            "base_tests FileStream.ReadersShareAndNonAsciiNamesWork" \
            "archive_tests ArchiveBadInputs.UnicodePathBlockNamesTheExtractedFile" \
            "uninstall_tests RegTextRoundTrip.UnicodeExportImportsBackByteForByte"; do
  set -- $spec
  [ -f "$bin/$1.exe" ] || { echo "not built in this tree: $1"; continue; }
  ran=$((ran + 1))
  nolocale "$src/scripts/wine-run" "$bin/$1.exe" --gtest_filter="$2" >"$build/test-tmp/locale_$1.out" 2>&1
  rc=$?
  if [ $rc = 0 ] && grep -q '^\[  PASSED  \] 1 test' "$build/test-tmp/locale_$1.out"; then
    printf '%-76s ok\n' "$2"
  else
    echo "FAILED: $2 without a locale (exit $rc):"; tr -d '\r' <"$build/test-tmp/locale_$1.out" | tail -n 15; fail=1
  fi
  rm -f "$build/test-tmp/locale_$1.out"
done
# framework_tests and base_tests come with every Windows tree.
check [ $ran -ge 2 ]
[ $fail = 0 ] && echo "wine_run_locale: non-ASCII names work without a locale"
exit $fail
