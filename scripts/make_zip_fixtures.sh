#!/usr/bin/env bash
# scripts/make_zip_fixtures.sh OUTDIR [--many] [--big]
# Makes the ZIP archives the archive tests read, with the real tools, at test
# time (nothing binary is kept in the repository). Every archive lands in
# OUTDIR; the files they were made from lie in OUTDIR/src. --many adds an
# archive of 66,000 entries, --big one with a single >4 GiB entry (slow).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 OUTDIR [--many] [--big]" >&2; exit 64; }
out=$1; shift
many=0 big=0
for a in "$@"; do
  case "$a" in --many) many=1 ;; --big) big=1 ;; *) echo "unknown option $a" >&2; exit 64 ;; esac
done
py=/usr/bin/python3
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/src"
mkdir -p "$out/src/docs/deep/deeper" "$out/src/bin" "$out/src/emptydir"
src=$out/src

# Text, binary, random, empty and exactly-one-block files (fixed seed: the
# same bytes every run).
$py - "$src" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(1234)
words = ["alpha", "beta", "gamma", "delta", "uninstall", "registry", "backup", "restore"]
with open(os.path.join(root, "readme.txt"), "w") as f:
    for i in range(4000):
        f.write(" ".join(rnd.choice(words) for _ in range(12)) + "\n")
with open(os.path.join(root, "bin", "random.bin"), "wb") as f:
    f.write(bytes(rnd.getrandbits(8) for _ in range(70000)))
with open(os.path.join(root, "bin", "pattern.dat"), "wb") as f:
    f.write(bytes((i * 7) % 251 for i in range(300000)))
open(os.path.join(root, "empty.txt"), "wb").close()
with open(os.path.join(root, "docs", "deep", "deeper", "note.ini"), "w") as f:
    f.write("[General]\r\nKey=Value\r\n" * 50)
with open(os.path.join(root, "docs", "small.txt"), "w") as f:
    f.write("x")
with open(os.path.join(root, "README"), "w") as f:
    f.write("no extension\n")
PY

rm -f "$out"/*.zip "$out"/*.exe
# Info-ZIP: deflate level 6, forced Zip64 records, and a stream to stdout
# (data descriptors, no seeking back).
(cd "$src" && zip -q -6 -r "$out/zip6.zip" .)
(cd "$src" && zip -q -fz -r "$out/zipfz.zip" .)
(cd "$src" && zip -q -r - . | cat > "$out/zipstream.zip")
# 7-Zip: deflate, deflate64, stored.
(cd "$src" && 7z a -bd -tzip -mm=Deflate "$out/7zdeflate.zip" . >/dev/null)
(cd "$src" && 7z a -bd -tzip -mm=Deflate64 "$out/7zdeflate64.zip" . >/dev/null)
(cd "$src" && 7z a -bd -tzip -mm=Copy "$out/7zstored.zip" . >/dev/null)
# Split sets of 64 KiB pieces (set.z01, ..., set.zip), deflated and stored,
# and the deflated one joined again as the listing's reference.
rm -rf "$out/split" "$out/split0"
mkdir -p "$out/split" "$out/split0"
(cd "$src" && zip -q -r -s 64k "$out/split/set.zip" .)
(cd "$src" && zip -q -0 -r -s 64k "$out/split0/set.zip" .)
zip -q -s 0 "$out/split/set.zip" --out "$out/split-joined.zip"
# A self-extractor stub in front of an archive whose offsets were not adjusted.
$py - "$out/sfx.exe" "$out/zip6.zip" <<'PY'
import sys
stub = b"MZ" + bytes((i * 13) % 256 for i in range(20000))
with open(sys.argv[1], "wb") as f, open(sys.argv[2], "rb") as z:
    f.write(stub + z.read())
PY

# Python: UTF-8 names, an empty file, folder entries, forced Zip64, a
# comment holding an end-record signature, and the hostile names.
$py - "$out" <<'PY'
import os, sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(os.path.join(out, "pyutf8.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("folder/", b"")
    z.writestr("folder/sub/", b"")
    z.writestr("folder/Grüße.txt", "Grüße aus dem Archiv\n" * 100)
    z.writestr("日本語/ファイル.txt", "テキスト\n" * 50)
    z.writestr("empty.dat", b"")
    z.writestr("stored.txt", b"kept as it is", compress_type=zipfile.ZIP_STORED)
with zipfile.ZipFile(os.path.join(out, "pyzip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for n in range(3):
        with z.open("big%d.bin" % n, "w", force_zip64=True) as f:
            f.write(bytes(range(256)) * 400)
with zipfile.ZipFile(os.path.join(out, "pycomment.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", "comment test\n" * 20)
    z.comment = b"comment with PK\x05\x06 inside it and more"
with zipfile.ZipFile(os.path.join(out, "traversal.zip"), "w") as z:
    for name in ["../evil.txt", "a/../../evil2.txt", "..\\evil3.txt", "/abs.txt", "C:x.txt", "a:b.txt",
                 "CON", "sub/nul.txt", "trail.", "ok.txt", "dir/ok2.txt"]:
        z.writestr(zipfile.ZipInfo(name), "payload " + name)
PY

if [ $many = 1 ]; then
$py - "$out" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(os.path.join(sys.argv[1], "pymany.zip"), "w", zipfile.ZIP_STORED) as z:
    for n in range(66000):
        z.writestr("d%03d/f%05d.txt" % (n // 1000, n), str(n))
PY
fi

if [ $big = 1 ]; then
$py - "$out" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(os.path.join(sys.argv[1], "pybig.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("zeros.bin", "w", force_zip64=True) as f:
        block = bytes(1 << 20)
        for _ in range(4096 + 16):
            f.write(block)
PY
fi
echo "$out"
