#!/usr/bin/env bash
# bench/cleaners_walk_speed.sh BUILD_DIR [FILES] [ROUNDS]
# An outside speed check, never a test: the junk cleaner's walk of a tree of
# FILES files (default 50,000, in 50 folders of two levels, small files)
# against a raw EnumFilesRecursive of the same tree, both timed by
# bin/cleaners_walk_bench.exe in one Wine process (ROUNDS rounds, default
# 5, medians). Prints its lines: the files each saw, both times, their ratio
# (the goal: at most 1.5), the walk without the in-use test and the walk
# testing each file by its whole path (the test before it went through the
# file's folder). Runs in the build tree's sandbox, in a private copy of its
# template prefix (test-tmp/cleaners_walk_speed, removed at the end).
set -euo pipefail
build=$(realpath "$1")
files=${2:-50000}
rounds=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../scripts" && pwd)
exe="$build/bin/cleaners_walk_bench.exe"
[ -f "$exe" ] || { echo "cleaners_walk_speed.sh: $exe missing" >&2; exit 1; }

if [ "${TW_SANDBOX:-}" != 1 ]; then
  exec "$scripts/sandbox" "$build" bash "$0" "$build" "$files" "$rounds"
fi

. "$scripts/wine-test-prefix" "$build" cleaners_walk_speed
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$WORK"' EXIT
tree="$WINEPREFIX/drive_c/walkbench"
/usr/bin/python3 - "$tree" "$files" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    folder = os.path.join(root, "group%02d" % (i % 50), "part%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%05d.tmp" % i), "wb") as f:
        f.write(b"x" * (i % 200))
PY
mkdir -p "$WINEPREFIX/drive_c/benchtest"
cp "$exe" "$WINEPREFIX/drive_c/benchtest/"
wine 'C:\benchtest\cleaners_walk_bench.exe' 'C:\walkbench' "$rounds" | tr -d '\r'
