#!/usr/bin/env bash
# tests/archive/arc_exe_test.sh BUILD_DIR PART [EMULATOR...] -- ARC
# Runs arc (natively, or arc.exe under Wine when an emulator is given) on
# archives the native tools make at test time into the build tree (which
# Wine sees as T:), and checks arc's own archives with those tools.
# PART: fixtures (makes the archives the others read), read1, read2, read3,
# damaged, other1, other2, split, splitwrite, create, or all; CTest runs the parts side by side.
set -uo pipefail
build=$(realpath "$1") part=$2; shift 2
want() { [ "$part" = all ] || [ "$part" = "$1" ]; }
emu=()
while [ "$1" != "--" ]; do emu+=("$1"); shift; done
shift
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
fx=$build/test-tmp/arc_exe_fixtures out=$build/test-tmp/arc_exe_out/$part
if want fixtures; then
  rm -rf "$fx"
  bash "$here/../../scripts/make_zip_fixtures.sh" "$fx" >/dev/null || { echo "fixture script failed"; exit 1; }
  [ "$part" = all ] || exit 0
fi
[ -f "$fx/zip6.zip" ] || { echo "no fixtures in $fx: run the part 'fixtures' first"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
fail=0
if [ ${#emu[@]} -gt 0 ]; then
  win() { printf 'T:\\%s' "$(realpath -m --relative-to="$build" "$1" | tr / '\\')"; }
  sep='\\'
else
  win() { printf '%s' "$1"; }
  sep=/
fi
arc() { "${emu[@]}" "$exe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
pylist() {
  /usr/bin/python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print("%d\t%08x\t%d\t%s" % (i.file_size, i.CRC, i.compress_type, i.filename.replace(chr(92), "/")))' "$1"
}
check() { if ! "$@"; then echo "FAILED: $*"; fail=1; fi; }

read_set=()
want read1 && read_set+=(zip6.zip zipfz.zip zipstream.zip)
want read2 && read_set+=(7zdeflate.zip 7zdeflate64.zip 7zstored.zip)
want read3 && read_set+=(pyutf8.zip pyzip64.zip sfx.exe)
for z in "${read_set[@]}"; do
  like=$z; [ "$z" = sfx.exe ] && like=zip6.zip
  got=$(arc list "$(win "$fx/$z")"); rc=$?
  check [ "$rc" = 0 ]
  check [ "$got" = "$(pylist "$fx/$like")" ]
  arc test "$(win "$fx/$z")" >/dev/null; check [ $? = 0 ]
  arc extract "$(win "$fx/$z")" "$(win "$out")$sep$z" >/dev/null; check [ $? = 0 ]
  case $z in
    py*) /usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$fx/$z" "$out/py_$z"
         check diff -r "$out/$z" "$out/py_$z" ;;
    *) check diff -r "$out/$z" "$fx/src" ;;
  esac
done

if want damaged; then
# Hostile names: exit 2, only the safe entries, nothing outside the target.
mkdir -p "$out/hostile/in"
arc extract "$(win "$fx/traversal.zip")" "$(win "$out/hostile/in")" >/dev/null 2>"$out/hostile.err"
check [ $? = 2 ]
check [ "$(cd "$out/hostile" && find . -type f | sort | tr '\n' ' ')" = "./in/abs.txt ./in/dir/ok2.txt ./in/ok.txt " ]
check grep -q "25245" "$out/hostile.err"

# Not an archive, missing archive: exit 1.
head -c 3000 /dev/urandom > "$out/noise.zip"
arc list "$(win "$out/noise.zip")" >/dev/null 2>&1; check [ $? = 1 ]
arc test "$(win "$out/missing.zip")" >/dev/null 2>&1; check [ $? = 1 ]

# Self-extractors with large stubs, one with another format's bytes at a
# fixed stub offset: still the ZIP archive behind them.
/usr/bin/python3 - "$out" "$fx/zip6.zip" <<'PY'
import random, sys
out, z = sys.argv[1], open(sys.argv[2], "rb").read()
rnd = random.Random(7)
noise = bytes(rnd.getrandbits(8) for _ in range(300000))
open(out + "/bigsfx.exe", "wb").write(b"MZ" + noise + z)
stub = bytearray(30000); stub[0:2] = b"MZ"; stub[6674:6676] = b"\x1a\x08"
open(out + "/arcbytes.exe", "wb").write(bytes(stub) + z)
PY
for z in bigsfx.exe arcbytes.exe; do
  got=$(arc list "$(win "$out/$z")"); rc=$?
  check [ "$rc" = 0 ]
  check [ "$got" = "$(pylist "$fx/zip6.zip")" ]
  arc test "$(win "$out/$z")" >/dev/null; check [ $? = 0 ]
done

# A ZIP without its central directory: its local headers, exit 2.
/usr/bin/python3 - "$out/nocd.zip" "$fx/7zstored.zip" <<'PY'
import sys
z = open(sys.argv[2], "rb").read()
open(sys.argv[1], "wb").write(z[:z.find(b"PK\x01\x02")])
PY
got=$(arc list "$(win "$out/nocd.zip")" 2>"$out/nocd.err"); rc=$?
check [ "$rc" = 2 ]
check [ "$got" = "$(pylist "$fx/7zstored.zip")" ]
check grep -q "no central directory" "$out/nocd.err"
fi

if want other1 || want other2; then
# Archives of other formats: listed from their headers (a damaged one is
# exit 1 with its first header named bad), never tested or extracted (exit 3,
# the format named, nothing written); no format at all is exit 1.
mkdir -p "$out/other"
(cd "$fx/src" && tar cf "$out/other/a.tar" . && tar czf "$out/other/a.tgz" . && gzip -c readme.txt > "$out/other/r.gz" \
  && 7z a -bd -t7z "$out/other/a.7z" readme.txt >/dev/null) || { echo "FAILED: making the other formats"; fail=1; }
/usr/bin/python3 - "$out/other" <<'PY'
import os, sys
d = sys.argv[1]
open(os.path.join(d, "a.rar"), "wb").write(b"Rar!\x1a\x07\x00" + bytes(200))
open(os.path.join(d, "a.cab"), "wb").write(b"MSCF\x00\x00\x00\x00" + bytes(200))
# A self-extractor whose stub is followed by a RAR archive.
open(os.path.join(d, "setup.exe"), "wb").write(b"MZ" + bytes(20000) + b"Rar!\x1a\x07\x00" + bytes(200))
PY
formats=()
# name:kind:exit of list
want other1 && formats+=(a.tar:"tar archive":0 a.tgz:"gzip file":0 r.gz:"gzip file":0 a.rar:"RAR archive":1)
want other2 && formats+=(a.cab:"CAB archive":1 setup.exe:"self-extracting RAR archive":1 a.7z:"no archive type recognised":1)
for f in "${formats[@]}"; do
  name=${f%%:*} rest=${f#*:}; kind=${rest%:*} listExit=${rest##*:}
  for cmd in list test extract; do
    args=("$cmd" "$(win "$out/other/$name")")
    [ $cmd = extract ] && args+=("$(win "$out/other/x_$name")")
    arc "${args[@]}" >"$out/other/$cmd.out" 2>"$out/other/$cmd.err"; rc=$?
    if [ $cmd = list ]; then
      check [ $rc = "$listExit" ]
      if [ "$listExit" = 0 ]; then check [ -s "$out/other/$cmd.out" ]; else check grep -q "Bad file header\|no archive type" "$out/other/$cmd.err"; fi
      continue
    fi
    if [ "$name" = a.7z ]; then check [ $rc = 1 ]; else check [ $rc = 3 ]; fi
    check grep -q "$kind" "$out/other/$cmd.err"
    check grep -q "not a ZIP archive" "$out/other/$cmd.err"
    check [ ! -s "$out/other/$cmd.out" ]
  done
  check [ -z "$(ls -A "$out/other/x_$name" 2>/dev/null)" ]
done

fi

if want split; then
# Split sets named by their last piece: listed, tested and extracted whole.
for set in split split0; do
  got=$(arc list "$(win "$fx/$set/set.zip")"); rc=$?
  check [ "$rc" = 0 ]
  # The stored set differs from the joined deflated one only in its methods.
  cols='$1"\t"$2"\t"$4'
  check [ "$(printf '%s\n' "$got" | awk -F'\t' "{print $cols}")" = "$(pylist "$fx/split-joined.zip" | awk -F'\t' "{print $cols}")" ]
  arc test "$(win "$fx/$set/set.zip")" >/dev/null; check [ $? = 0 ]
  arc extract "$(win "$fx/$set/set.zip")" "$(win "$out/$set")" >/dev/null; check [ $? = 0 ]
  check diff -r "$out/$set" "$fx/src"
done
# A missing piece is named (25235); the entries on the others are still read.
mkdir -p "$out/gap"
cp "$fx/split0/"* "$out/gap/"
check [ "$(ls "$out/gap" | wc -l)" -ge 5 ]
rm "$out/gap/set.z03"
arc list "$(win "$out/gap/set.zip")" >/dev/null 2>"$out/gap-list.err"; check [ $? = 2 ]
check grep -q "set.z03: .*\[25235\]" "$out/gap-list.err"
arc extract "$(win "$out/gap/set.zip")" "$(win "$out/gap-out")" >/dev/null 2>"$out/gap-extract.err"; check [ $? = 2 ]
check grep -q "set.z03: .*\[25235\]" "$out/gap-extract.err"
check cmp "$out/gap-out/docs/small.txt" "$fx/src/docs/small.txt"
check cmp "$out/gap-out/bin/random.bin" "$fx/src/bin/random.bin"
check [ ! -e "$out/gap-out/readme.txt" ]
fi

if want splitwrite; then
# arc's own split sets: pieces of at most SIZE bytes, the first opening with
# the spanning marker, read by 7z as they are and by unzip once joined.
mkdir -p "$out/ours"
arc create -0 --split 100k "$(win "$out/ours/set.zip")" "$(win "$fx/src")" >/dev/null; check [ $? = 0 ]
check [ "$(ls "$out/ours" | wc -l)" -ge 6 ]
for p in "$out/ours/"*; do check [ "$(stat -c %s "$p")" -le 102400 ]; done
check [ "$(head -c 4 "$out/ours/set.z01" | od -An -tx1 | tr -d ' ')" = 504b0708 ]
check 7z t "$out/ours/set.zip" -bso0
zip -q -s 0 "$out/ours/set.zip" --out "$out/ours-joined.zip"
check unzip -tqq "$out/ours-joined.zip"
arc extract "$(win "$out/ours/set.zip")" "$(win "$out/ours-out")" >/dev/null; check [ $? = 0 ]
check diff -r "$out/ours-out" "$fx/src"
# With a password and enciphered headers: no piece shows a name, and arc
# reads the set back.
mkdir -p "$out/ours-enc"
arc create -0 --password pw --encrypt-headers --split 100k "$(win "$out/ours-enc/set.zip")" "$(win "$fx/src")" >/dev/null
check [ $? = 0 ]
check [ "$(ls "$out/ours-enc" | wc -l)" -ge 6 ]
check [ "$(cat "$out/ours-enc/"* | grep -c -a readme.txt)" = 0 ]
arc extract --password pw "$(win "$out/ours-enc/set.zip")" "$(win "$out/ours-enc-out")" >/dev/null; check [ $? = 0 ]
check diff -r "$out/ours-enc-out" "$fx/src"
# Adding to a set: refused as it stands, every piece unchanged.
sums=$(cd "$out/ours" && sha256sum * | sort)
arc add "$(win "$out/ours/set.zip")" "$(win "$fx/src/readme.txt")" 2>/dev/null; check [ $? = 1 ]
check [ "$(cd "$out/ours" && sha256sum * | sort)" = "$sums" ]
# Creating over an older set, or with a size below 64k: refused, nothing made.
arc create --split 64k "$(win "$out/ours/set.zip")" "$(win "$fx/src")" 2>/dev/null; check [ $? = 3 ]
cp -a "$out/ours" "$out/ours-kept"
rm "$out/ours/set.zip"
arc create --split 64k "$(win "$out/ours/set.zip")" "$(win "$fx/src")" 2>/dev/null; check [ $? = 3 ]
check [ ! -e "$out/ours/set.zip" ]
# --force replaces a set whole: a set of fewer pieces leaves none of the
# older set's behind, and a single archive replaces a set.
arc create -9 --force --split 512k "$(win "$out/ours-kept/set.zip")" "$(win "$fx/src")" >/dev/null; check [ $? = 0 ]
pieces=$(ls "$out/ours-kept" | wc -l)
check [ "$pieces" -lt 6 ]
check [ "$(ls "$out/ours-kept" | grep -c '^set\.z[0-9][0-9]$')" = $((pieces - 1)) ]
check 7z t "$out/ours-kept/set.zip" -bso0
arc create --force "$(win "$out/ours-kept/set.zip")" "$(win "$fx/src")" >/dev/null; check [ $? = 0 ]
check [ "$(ls -A "$out/ours-kept")" = set.zip ]
check unzip -tqq "$out/ours-kept/set.zip"
for bad in 65535 63k 1g x 10kk; do
  arc create --split "$bad" "$(win "$out/bad.zip")" "$(win "$fx/src")" 2>/dev/null; check [ $? = 64 ]
done
check [ ! -e "$out/bad.zip" ]
fi

if want create; then
# Our archives pass the other tools.
for lvl in 0 1 6 9; do
  arc create -$lvl "$(win "$out/ours$lvl.zip")" "$(win "$fx/src")" >/dev/null; check [ $? = 0 ]
  check unzip -tqq "$out/ours$lvl.zip"
  check 7z t "$out/ours$lvl.zip" -bso0
done
# add: one file, then the same again, then a missing one.
arc add "$(win "$out/added.zip")" "$(win "$fx/src/readme.txt")"; check [ $? = 0 ]
arc add "$(win "$out/added.zip")" "$(win "$fx/src/readme.txt")"; check [ $? = 0 ]
arc add "$(win "$out/added.zip")" "$(win "$fx/src/nothing.txt")" 2>/dev/null; check [ $? = 1 ]
check [ "$(unzip -Z1 "$out/added.zip")" = "readme.txt" ]
# Two names differing only in letter case: both stored; a target that folds
# case (Windows) keeps the first and reports the second (exit 2), one that
# does not gets both.
mkdir -p "$out/cased"
printf upper >"$out/cased/Index.html"
printf lower >"$out/cased/index.html"
arc create "$(win "$out/cased.zip")" "$(win "$out/cased")" >/dev/null; check [ $? = 0 ]
check [ "$(unzip -p "$out/cased.zip" Index.html)" = upper ]
check [ "$(unzip -p "$out/cased.zip" index.html)" = lower ]
for how in kept overwrite; do
  flag=(); [ $how = overwrite ] && flag=(--overwrite)
  said=$(arc extract "${flag[@]}" "$(win "$out/cased.zip")" "$(win "$out/cased_$how")" 2>&1 >/dev/null); rc=$?
  if [ ${#emu[@]} -gt 0 ]; then
    check [ "$rc" = 2 ]
    check grep -q "only in letter case" <<<"$said"
    check [ "$(ls "$out/cased_$how" | wc -l)" = 1 ]
    first=$(unzip -Z1 "$out/cased.zip" | head -1)
    check [ "$(ls "$out/cased_$how")" = "$first" ]
    check [ "$(cat "$out/cased_$how/$first")" = "$(unzip -p "$out/cased.zip" "$first")" ]
  else
    check [ "$rc" = 0 ]
    check diff -r "$out/cased_$how" "$out/cased"
  fi
done
fi

exit $fail
