#!/usr/bin/env bash
# bench/arc_create_speed.sh [BUILD_DIR] [MEGABYTES] [ROUNDS]
# An outside speed check, never a test: `arc create -6` of a folder of real
# files (the machine's own documentation, pictures and libraries, copied as
# plain files: no links, default 520 MB) against `zip -6 -qr` and
# `7z a -tzip -mx5 -mmt8` of the same folder in the same run. Every run
# reads from a warm page cache, writes to the same file system and is
# pinned with taskset to cores 0-7; the time printed is the best of ROUNDS
# (default 3). Then the archive library with one worker (archive_bench's
# CompressFolder_Arc/1, pinned to core 0). Prints times, sizes and the
# ratios (goals: at least 1.0x 7z's speed at no more than 1.025x its size,
# at least 4x zip's speed). BUILD_DIR is a native-release tree with
# bin/arc and bin/archive_bench (default build/native-release).
# ARC_CORPUS=DIR keeps the copied folder in DIR and reuses it next time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build/native-release}")
megabytes=${2:-520}
rounds=${3:-3}
arc="$build/bin/arc"
bench="$build/bin/archive_bench"
for f in "$arc" "$bench"; do [ -x "$f" ] || { echo "arc_create_speed.sh: $f missing" >&2; exit 1; }; done
for t in zip 7z taskset; do command -v $t >/dev/null || { echo "arc_create_speed.sh: $t missing" >&2; exit 1; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/arc_create_speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus=${ARC_CORPUS:-$work/corpus}
if [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  /usr/bin/python3 - "$corpus" "$megabytes" <<'PY'
import os, shutil, sys
dest, want = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
sources = ["/usr/share/doc", "/usr/share/icons", "/usr/share/pixmaps", "/usr/lib/x86_64-linux-gnu"]
total = 0
for src in sources:
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if total >= want:
                break
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            target = os.path.join(dest, src.strip("/").replace("/", "_"), os.path.relpath(path, src))
            try:
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(path, target)
            except OSError:
                continue
            total += os.path.getsize(target)
if total < want:
    sys.exit("arc_create_speed.sh: only %d MB of files found" % (total >> 20))
PY
  touch "$corpus/.complete"
fi
bytes=$(find "$corpus" -type f ! -name .complete -printf '%s\n' | awk '{s+=$1} END {print s}')
files=$(find "$corpus" -type f ! -name .complete | wc -l)
# Warm: every run reads the folder from the page cache.
find "$corpus" -type f -print0 | xargs -0 cat > /dev/null

now() { date +%s.%N; }
# best NAME COMMAND...: the shortest of $rounds runs, in seconds, into NAME.
best() {
  local var=$1 a b t min=
  shift
  for _ in $(seq "$rounds"); do
    rm -f "$work/out.zip"
    a=$(now)
    "$@" > /dev/null
    b=$(now)
    t=$(echo "$b - $a" | bc -l)
    if [ -z "$min" ] || [ "$(echo "$t < $min" | bc -l)" = 1 ]; then min=$t; fi
  done
  printf -v "$var" '%s' "$min"
}
pin="taskset -c 0-7"
load=$(cut -d' ' -f1-3 /proc/loadavg)
best zip_s $pin bash -c "cd '$corpus' && zip -6 -qr '$work/out.zip' . -x .complete"
zip_size=$(stat -c %s "$work/out.zip")
best sz_s $pin bash -c "cd '$corpus' && 7z a -tzip -mx5 -mmt8 '$work/out.zip' . '-x!.complete'"
sz_size=$(stat -c %s "$work/out.zip")
best arc_s $pin "$arc" create -6 "$work/out.zip" "$corpus"
arc_size=$(stat -c %s "$work/out.zip")
unzip -tqq "$work/out.zip" > /dev/null || { echo "arc_create_speed.sh: arc's archive does not test" >&2; exit 1; }
one=$(ARC_BENCH_FOLDER="$corpus" taskset -c 0 "$bench" --benchmark_filter='^CompressFolder_Arc/1/' \
  --benchmark_format=csv 2>/dev/null | grep '^"CompressFolder_Arc/1/' | cut -d, -f3)
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

/usr/bin/python3 - "$bytes" "$files" "$zip_s" "$zip_size" "$sz_s" "$sz_size" "$arc_s" "$arc_size" "$one" \
  "$load" "$load_end" <<'PY'
import sys
a = sys.argv[1:]
size, files = int(a[0]), int(a[1])
zip_s, zip_size, sz_s, sz_size, arc_s, arc_size = float(a[2]), int(a[3]), float(a[4]), int(a[5]), float(a[6]), int(a[7])
one_s = float(a[8]) / 1000 if a[8] else float("nan")
mb = lambda n: n / 1048576
print("corpus              %d files, %.1f MB (load %s at the start, %s at the end)" % (files, mb(size), a[9], a[10]))
print("zip -6 -qr          %6.2f s  %7.1f MB/s  archive %.1f MB" % (zip_s, mb(size) / zip_s, mb(zip_size)))
print("7z -tzip -mx5 -mmt8 %6.2f s  %7.1f MB/s  archive %.1f MB" % (sz_s, mb(size) / sz_s, mb(sz_size)))
print("arc create -6       %6.2f s  %7.1f MB/s  archive %.1f MB" % (arc_s, mb(size) / arc_s, mb(arc_size)))
print("arc, one worker     %6.2f s  %7.1f MB/s" % (one_s, mb(size) / one_s))
print("speed vs 7z         %6.2f  (goal >= 1.0)" % (sz_s / arc_s))
print("size vs 7z          %6.3f  (goal <= 1.025)" % (arc_size / sz_size))
print("speed vs zip -6     %6.2f  (goal >= 4.0)" % (zip_s / arc_s))
print("one worker vs zip   %6.2f" % (zip_s / one_s))
PY
