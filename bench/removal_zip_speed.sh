#!/usr/bin/env bash
# bench/removal_zip_speed.sh BUILD_DIR [FILES] [MEGABYTES]
# An outside speed check, never a test: `uninstall-cli remove --zip` of a
# generated program folder (default 2,000 files, 200 MB; half of them
# random bytes, half compressible text, in 40 folders) against `zip -qr` of
# the same tree in the same run, both from a warm page cache and writing to
# the same file system. Prints both times and their ratio (the goal: at most
# 1.0, with the entries deflated on every core). The removal's time is taken whole (Wine's start, the scan, the one
# archive pass, the deletion); the time of a bare start of the driver is
# printed too, and the ratio without it, and the time of `arc create` of
# the tree under Wine (the archive pass alone, on the same library). BUILD_DIR is a Windows tree with
# bin/uninstall-cli.exe; runs in the build tree's sandbox, in a private copy
# of its template prefix (test-tmp/removal_zip_speed, removed at the end).
set -euo pipefail
build=$(realpath "$1")
files=${2:-2000}
megabytes=${3:-200}
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../scripts" && pwd)
cli="$build/bin/uninstall-cli.exe"
for f in "$cli" "$build/bin/arc.exe"; do [ -f "$f" ] || { echo "removal_zip_speed.sh: $f missing" >&2; exit 1; }; done
command -v zip >/dev/null || { echo "removal_zip_speed.sh: zip missing" >&2; exit 1; }

if [ "${TW_SANDBOX:-}" != 1 ]; then
  exec "$scripts/sandbox" "$build" bash "$0" "$build" "$files" "$megabytes"
fi

. "$scripts/wine-test-prefix" "$build" removal_zip_speed
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$WORK"' EXIT
app="$WINEPREFIX/drive_c/Program Files (x86)/BenchApp"
mkdir -p "$WORK/bk" "$WORK/ref"
ln -s "$WORK/bk" "$WINEPREFIX/dosdevices/d:"
mkdir -p "$WINEPREFIX/drive_c/progtest"
cp "$cli" "$WINEPREFIX/drive_c/progtest/uninstall-cli.exe"
cp "$build/bin/arc.exe" "$WINEPREFIX/drive_c/progtest/arc.exe"

/usr/bin/python3 - "$app" "$files" "$megabytes" <<'PY'
import os, random, sys
root, files, megabytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(2026)
size = megabytes * 1024 * 1024 // files
words = [b"uninstall", b"registry", b"backup", b"program", b"folder", b"value", b"restore", b"setup"]
os.makedirs(root, exist_ok=True)
open(os.path.join(root, "BenchApp.exe"), "wb").write(os.urandom(size))
for i in range(1, files):
    folder = os.path.join(root, "part%02d" % (i % 40))
    os.makedirs(folder, exist_ok=True)
    if i % 2:
        data = rng.randbytes(size)
    else:
        text = bytearray()
        while len(text) < size:
            text += b" ".join(rng.choice(words) for _ in range(12)) + b"\r\n"
        data = bytes(text[:size])
    open(os.path.join(folder, "file%04d.dat" % i), "wb").write(data)
PY
sync
du -sb "$app" | cut -f1 > "$WORK/bytes"

now() { date +%s.%N; }
# Warm: both read the tree from the page cache.
cat "$app"/*.exe "$app"/part*/* > /dev/null

# Times a command in seconds into the variable named first.
timed() {
  local var=$1 a b
  shift
  a=$(now)
  "$@"
  b=$(now)
  printf -v "$var" '%s' "$(echo "$b - $a" | bc -l)"
}
zipped() { (cd "$app/.." && zip -qr "$WORK/ref/BenchApp.zip" BenchApp); }
bare() { wine 'C:\progtest\uninstall-cli.exe' --help > /dev/null; }
arc_pass() { wine 'C:\progtest\arc.exe' create 'D:\arc.zip' 'C:\Program Files (x86)\BenchApp' > /dev/null; }
rc=0
removal() {
  wine 'C:\progtest\uninstall-cli.exe' remove 'C:\Program Files (x86)\BenchApp\BenchApp.exe' \
    --backup-root 'D:\root' --name Bench --zip --in-use continue > "$WORK/remove.json" 2> "$WORK/remove.err" || rc=$?
}

timed zip_s zipped
bare  # Wine's first start of a program costs more than the others
timed start_s bare
timed arc_s arc_pass
arc_size=$(stat -c %s "$WORK/bk/arc.zip")
rm -f "$WORK/bk/arc.zip"
timed remove_s removal
[ "$rc" = 0 ] || { cat "$WORK/remove.err" >&2; echo "removal_zip_speed.sh: remove exited $rc" >&2; exit 1; }
[ ! -e "$app" ] || { echo "removal_zip_speed.sh: the tree is still there" >&2; exit 1; }
archive=$(ls "$WORK/bk/root/Smart Scan/"*.zip)
entries=$(unzip -Z1 "$archive" | grep -vc '/$' || true)
[ "$entries" -ge "$files" ] || { echo "removal_zip_speed.sh: $entries files archived, not $files" >&2; exit 1; }

/usr/bin/python3 - "$zip_s" "$start_s" "$arc_s" "$remove_s" "$(cat "$WORK/bytes")" "$files" \
  "$(stat -c %s "$WORK/ref/BenchApp.zip")" "$arc_size" "$(stat -c %s "$archive")" <<'PY'
import sys
zip_s, start_s, arc_s, remove_s = map(float, sys.argv[1:5])
size, files, refsize, arcsize, oursize = map(int, sys.argv[5:10])
mb = lambda n: n / 1048576
print("tree            %d files, %.1f MB" % (files, mb(size)))
print("zip -qr         %6.2f s  (archive %.1f MB)" % (zip_s, mb(refsize)))
print("arc create      %6.2f s  (archive %.1f MB; the archive pass alone, under Wine)" % (arc_s, mb(arcsize)))
print("remove --zip    %6.2f s  (archive %.1f MB)" % (remove_s, mb(oursize)))
print("driver start    %6.2f s" % start_s)
print("ratio           %6.2f" % (remove_s / zip_s))
print("ratio w/o start %6.2f" % ((remove_s - start_s) / zip_s))
print("goal            %6.2f" % 1.0)
PY
