#!/usr/bin/env bash
# complete_links_wine.sh BUILD_DIR
# The complete uninstall's target check and removal against ways into the
# Windows folder that its own text does not show: a folder link
# (C:\data\j -> C:\windows\twcanary, C:\data\w -> C:\windows) and a drive
# letter that aliases the Windows folder (W: -> C:\windows). Each such
# target is refused by `check-target` and by `remove` (exit 3), and the
# canaries in C:\windows\twcanary keep their bytes; the same program
# reached without a trick (C:\data\plain) is accepted and removed.
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
cli="$build/bin/uninstall-cli.exe"
[ -f "$cli" ] || { echo "complete_links_wine.sh: $cli missing" >&2; exit 1; }

. "$scripts/wine-test-prefix" "$build" complete-links
c="$WINEPREFIX/drive_c"
cd "$c"
mkdir -p "$c/progtest"
cp "$cli" "$c/progtest/uninstall-cli.exe"
fail() { echo "complete_links_wine.sh: $*" >&2; exit 1; }
run() {  # run ARGS...: the driver's exit code in $rc, its output in $WORK/out and $WORK/err
  set +e
  wine 'C:\progtest\uninstall-cli.exe' "$@" > "$WORK/out.raw" 2> "$WORK/err.raw"
  rc=$?
  set -e
  tr -d '\r' < "$WORK/out.raw" > "$WORK/out"
  tr -d '\r' < "$WORK/err.raw" > "$WORK/err"
}

# The canaries: a program's files inside the Windows folder.
mkdir -p "$c/windows/twcanary/sub" "$c/data/plain/sub"
for d in "$c/windows/twcanary" "$c/data/plain"; do
  cp "$build/bin/uninstall_test_hold_open.exe" "$d/TwApp.exe"
  echo "canary data" > "$d/data.dat"
  echo "canary deep" > "$d/sub/deep.dat"
done
sums() { (cd "$c/windows/twcanary" && find . -type f -exec sha1sum {} + | sort); }
before=$(sums)
ln -s "$c/windows/twcanary" "$c/data/j"
ln -s "$c/windows" "$c/data/w"
ln -s ../drive_c/windows "$WINEPREFIX/dosdevices/w:"

for target in 'C:\data\j\TwApp.exe' 'C:\data\w\twcanary\TwApp.exe' 'W:\twcanary\TwApp.exe' \
              'C:\data\w\system32\services.exe' 'W:\system32\services.exe' 'C:\data\j'; do
  run check-target "$target"
  [ "$rc" = 3 ] || { cat "$WORK/out" "$WORK/err" >&2; fail "check-target $target: exit $rc, expected 3 (refused)"; }
  grep -q '"accepted":false' "$WORK/out" || fail "check-target $target: $(cat "$WORK/out")"
  echo "check-target $target: $(cat "$WORK/err")"
done
for target in 'C:\data\j\TwApp.exe' 'C:\data\w\twcanary\TwApp.exe' 'W:\twcanary\TwApp.exe' 'C:\data\j'; do
  run remove "$target" --no-reg-backup --no-file-backup --name TwApp
  [ "$rc" = 3 ] || { cat "$WORK/out" "$WORK/err" >&2; fail "remove $target: exit $rc, expected 3 (refused)"; }
  [ "$(sums)" = "$before" ] || fail "remove $target changed the canaries"
  echo "remove $target: $(cat "$WORK/err")"
done
[ -L "$c/data/j" ] && [ -L "$c/data/w" ] || fail "a link itself went"

# Reached without a trick, the same program is the program's to remove.
run check-target 'C:\data\plain\TwApp.exe'
[ "$rc" = 0 ] || { cat "$WORK/out" "$WORK/err" >&2; fail "check-target of the plain program: exit $rc"; }
run remove 'C:\data\plain\TwApp.exe' --no-reg-backup --no-file-backup --name TwApp
[ "$rc" = 0 ] || { cat "$WORK/out" "$WORK/err" >&2; fail "remove of the plain program: exit $rc"; }
[ ! -e "$c/data/plain/TwApp.exe" ] && [ ! -e "$c/data/plain/sub/deep.dat" ] || fail "the plain program stayed"
[ "$(sums)" = "$before" ] || fail "the canaries changed"
echo "complete_links_wine.sh: passed"
