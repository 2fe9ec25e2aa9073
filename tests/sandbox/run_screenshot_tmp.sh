#!/usr/bin/env bash
# run_screenshot_tmp.sh BUILD_DIR SOURCE_DIR
# scripts/run's screenshot path (no DISPLAY: a private Xvfb, the main window
# awaited, build/screenshots/main.png; the program started from its copy in
# the prefix's Program Files) from a checkout under /tmp, as a CI
# clone may lie: the sandbox hides /tmp and shows the checkout again
# read-only, and the screenshot folder inside it must stay writable. The
# checkout is a copy of scripts/ with the tree's build folder linked in
# (`--no-build`: nothing is built here). Runs outside the shared sandbox
# (label own-sandbox), on a build tree of its own (own_tree.sh): scripts/run
# makes its own sandbox of that tree.
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2")
. "$src/tests/sandbox/own_tree.sh" "$build" run-screenshot
build=$TREE
work=$(mktemp -d /tmp/tw-run-checkout.XXXXXX)
own_tree_on_exit 'rm -rf "$work"'
cp -a "$src/scripts" "$work/"
mkdir -p "$work/build"
ln -s "$build" "$work/build/windows"
: >"$work/stamp"   # what run writes is newer
unset DISPLAY
(cd / && bash "$work/scripts/run" --no-build) >"$work/run.out" 2>"$work/run.err"
rc=$?
cat "$work/run.out" "$work/run.err"
fail=0
check() { if "$@"; then :; else echo "FAILED: $*"; fail=1; fi; }
shot=$work/build/screenshots/main.png
check [ $rc = 0 ]
check grep -qxF "screenshot: $shot" "$work/run.out"
check [ "$(/usr/bin/identify -format '%m %wx%h' "$shot" 2>/dev/null)" = "PNG 1024x768" ]
# The program ran from its copy in the prefix's Program Files, a folder it
# may write to (its backups go beside it), not from the read-only bin/.
installed="$build/wineprefix/drive_c/Program Files/Tarnwell Uninstaller"
check cmp -s "$build/bin/TarnwellUninstaller.exe" "$installed/TarnwellUninstaller.exe"
check [ -d "$installed/User Interface/UIPath_0" ]
# The screenshot is the only thing written into the checkout.
check [ -z "$(find "$work" -newer "$work/stamp" -type f ! -path "$shot" ! -name 'run.out' ! -name 'run.err')" ]
[ $fail = 0 ] && echo "run_screenshot_tmp: screenshot taken from a checkout under /tmp"
exit $fail
