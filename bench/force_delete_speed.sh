#!/usr/bin/env bash
# bench/force_delete_speed.sh BUILD_DIR [HANDLES] [ROUNDS] [hog|mixed]
# An outside speed check, never a test: Hexfell.dll's FDelFile of a file
# another program holds open with no sharing, while a third program holds
# HANDLES open handles (default 20,000): with `hog` (the default, the worst
# case) every one of them a disk file whose name must be asked, with
# `mixed` one in ten, the others events. Each round starts a new
# holder of a new file and times the call (force_delete_bench.exe); prints
# each round and the best. The goal: at most 1 s. BUILD_DIR is a Windows
# tree with bin/force_delete_bench.exe, bin/Hexfell.dll and
# bin/tools_test_holder.exe; runs in the build tree's sandbox, in a private
# copy of its template prefix (test-tmp/force_delete_speed, removed at the
# end).
set -euo pipefail
build=$(realpath "$1")
handles=${2:-20000}
rounds=${3:-3}
kind=${4:-hog}
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../scripts" && pwd)
for f in force_delete_bench.exe Hexfell.dll tools_test_holder.exe; do
  [ -f "$build/bin/$f" ] || { echo "force_delete_speed.sh: $build/bin/$f missing" >&2; exit 1; }
done

if [ "${TW_SANDBOX:-}" != 1 ]; then
  exec "$scripts/sandbox" "$build" bash "$0" "$build" "$handles" "$rounds" "$kind"
fi

. "$scripts/wine-test-prefix" "$build" force_delete_speed
trap 'touch "$c/fd/go"; /usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$WORK"' EXIT
c="$WINEPREFIX/drive_c"
mkdir -p "$c/fd" "$c/bench"
cp "$build/bin/force_delete_bench.exe" "$build/bin/Hexfell.dll" "$build/bin/tools_test_holder.exe" "$c/bench/"
await() { for _ in $(seq 1200); do [ -e "$1" ] && return 0; sleep 0.1; done; echo "force_delete_speed.sh: $1 never came" >&2; exit 1; }

echo hog > "$c/fd/hog.txt"
wine 'C:\bench\tools_test_holder.exe' "$kind" 'C:\fd\hog.txt' "$handles" 'C:\fd\hogready' 'C:\fd\go' > /dev/null 2>&1 &
await "$c/fd/hogready"
best=
for round in $(seq "$rounds"); do
  echo held > "$c/fd/held$round.txt"
  wine 'C:\bench\tools_test_holder.exe' file "C:\\fd\\held$round.txt" "C:\\fd\\ready$round" 'C:\fd\go' \
    "C:\\fd\\report$round" > /dev/null 2>&1 &
  await "$c/fd/ready$round"
  line=$(wine 'C:\bench\force_delete_bench.exe' "C:\\fd\\held$round.txt" | tr -d '\r')
  IFS=$'\t' read -r total files ms deleted <<< "$line"
  echo "round $round: ${ms} ms, $total handles in the system, $files file handles of other processes, deleted $deleted"
  [ "$deleted" = 1 ] || { echo "force_delete_speed.sh: the held file was not deleted" >&2; exit 1; }
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "best: $best ms (load average $(cut -d' ' -f1-3 /proc/loadavg))"
