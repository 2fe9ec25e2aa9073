#!/usr/bin/env bash
# tests/archive/arc_driver_test.sh BUILD_DIR [EMULATOR...] -- ARC GENERATOR PART [ARG]
# The arc driver's surface, natively or as arc.exe under Wine (when an
# emulator is given), one part per CTest case:
#   table COMMAND SHARD SHARDS
#                   the archives of the bad-input table (written by GENERATOR;
#                   every SHARDS-th one, from number SHARD) through list, test
#                   or extract: exit code, message, output
#   surface         help, usage errors, a missing archive
#   editing         add, extract over existing files, masks, create's refusals
#                   and links
#   encryption      --password and --encrypt-headers both ways
#   sizes LEVEL KIND [few]
#                   create, test and extract files of every size around the
#                   library's blocks (zeros, pattern or random bytes); "few"
#                   takes a handful of them
set -uo pipefail
build=$1; shift
emu=()
while [ "$1" != "--" ]; do emu+=("$1"); shift; done
shift
exe=$1 gen=$2 part=$3; shift 3
work=$build/test-tmp/arc_driver_test/$part${1:+-$1}${2:+-$2}${3:+-$3}
rm -rf "$work"
mkdir -p "$work"
fail=0
if [ ${#emu[@]} -gt 0 ]; then
  win() { printf 'T:\\%s' "$(realpath -m --relative-to="$build" "$1" | tr / '\\')"; }
  windows=1
else
  win() { printf '%s' "$1"; }
  windows=0
fi
arc() { "${emu[@]}" "$exe" "$@"; }
check() { if ! "$@"; then echo "FAILED: $*"; fail=1; fi; }
# Every line on stderr is one of the driver's: "arc: WHAT: WHY".
one_line_errors() { ! grep -qv '^arc: ' "$1"; }
# A usage mistake: exit 64, nothing on stdout, and on stderr exactly the line
# naming it and the hint.
usage_mistake() {  # usage_mistake 'LINE' ARGS...
  local want=$1; shift
  arc "$@" > "$work/u.out" 2> "$work/u.err"; local rc=$?
  [ $rc = 64 ] || { echo "FAILED: arc $*: exit $rc, expected 64"; fail=1; }
  [ ! -s "$work/u.out" ] || { echo "FAILED: arc $*: stdout"; fail=1; }
  [ "$(tr -d '\r' < "$work/u.err")" = "$(printf '%s\n%s' "$want" "Try 'arc --help'.")" ] ||
    { echo "FAILED: arc $*: stderr:"; cat "$work/u.err"; fail=1; }
}

case $part in
table)
  command=$1 shard=$2 shards=$3
  "${emu[@]}" "$gen" "$(win "$work")" || { echo "FAILED: the generator"; exit 1; }
  tr -d '\r' < "$work/manifest.tsv" | awk -v shard="$shard" -v shards="$shards" 'NR % shards == shard || $1 == "control-chars.zip"' > "$work/manifest"
  while IFS=$'\t' read -r file listExit testExit extractExit message listOut; do
    case $command in
      list) want=$listExit; args=(list "$(win "$work/$file")") ;;
      test) want=$testExit; args=(test "$(win "$work/$file")") ;;
      extract) want=$extractExit; args=(extract "$(win "$work/$file")" "$(win "$work/out-$file")") ;;
    esac
    arc "${args[@]}" > "$work/$file.out" 2> "$work/$file.err"; rc=$?
    tr -d '\r' < "$work/$file.err" > "$work/$file.e"
    [ "$rc" = "$want" ] || { echo "FAILED: $command $file: exit $rc, expected $want"; cat "$work/$file.e"; fail=1; }
    one_line_errors "$work/$file.e" || { echo "FAILED: $command $file: stderr not in the driver's form"; fail=1; }
    if [ "$want" != 0 ] && [ -n "$message" ]; then
      grep -qF -- "$message" "$work/$file.e" || { echo "FAILED: $command $file: no '$message'"; cat "$work/$file.e"; fail=1; }
    fi
    [ "$want" = 0 ] && [ -s "$work/$file.e" ] && [ "$command" != list ] && { echo "FAILED: $command $file: stderr"; fail=1; }
    if [ "$command" = list ] && [ -n "$listOut" ]; then
      grep -qF -- "$listOut" "$work/$file.out" || { echo "FAILED: list $file: no '$listOut'"; fail=1; }
    fi
    if [ "$command" = extract ] && [ "$want" = 1 ]; then
      [ ! -e "$work/out-$file" ] || { echo "FAILED: extract $file: exit 1 left its target folder"; fail=1; }
    fi
  done < "$work/manifest"
  # One entry, one line: a name with a line feed cannot look like two entries.
  if [ "$command" = list ]; then
    check [ "$(tr -d '\r' < "$work/control-chars.zip.out" | wc -l)" = 4 ]
  fi
  ;;

surface)
  # help, -h, --help: usage on stdout, exit 0; unknown command or option: 64.
  for h in help -h --help; do
    arc "$h" > "$work/help.out" 2> "$work/help.err"; check [ $? = 0 ]
    check grep -q "^usage: arc list" "$work/help.out"
    check [ ! -s "$work/help.err" ]
  done
  usage_mistake "arc: unknown command 'frobnicate'" frobnicate
  usage_mistake "arc: unknown option '--bogus'" extract --bogus a.zip d
  usage_mistake "arc: no command given"
  usage_mistake "arc: test: wrong number of arguments" test
  usage_mistake "arc: create: wrong number of arguments" create --force a.zip
  usage_mistake "arc: create: wrong number of arguments" create --password
  usage_mistake "arc: --split 1g: a size in bytes, k or m, from 64k to 4096m" create --split 1g a.zip d
  # A missing archive: one line, no second diagnosis.
  arc test "$(win "$work/nosuch.zip")" > /dev/null 2> "$work/missing.err"; check [ $? = 1 ]
  tr -d '\r' < "$work/missing.err" > "$work/missing.e"
  check [ "$(wc -l < "$work/missing.e")" = 1 ]
  check grep -q "^arc: .*nosuch.zip: File not found" "$work/missing.e"
  ;;

editing)
  mkdir -p "$work/src/sub/deeper"
  printf 'one' > "$work/src/a.txt"
  printf 'two' > "$work/src/sub/b.txt"
  printf 'three' > "$work/src/sub/deeper/c.txt"
  # add: a file; the same file again; a missing file; a folder, recursively.
  arc add "$(win "$work/t.zip")" "$(win "$work/src/a.txt")" 2> "$work/add.err"; check [ $? = 0 ]
  check [ ! -s "$work/add.err" ]
  arc add "$(win "$work/t.zip")" "$(win "$work/src/a.txt")" 2> "$work/add.err"; check [ $? = 0 ]
  check [ ! -s "$work/add.err" ]
  arc add "$(win "$work/t.zip")" "$(win "$work/src/nothing.txt")" 2> "$work/add.err"; check [ $? = 1 ]
  check grep -q "nothing.txt: File not found" "$work/add.err"
  arc add "$(win "$work/t.zip")" "$(win "$work/src/sub")" 2> "$work/add.err"; check [ $? = 0 ]
  arc list "$(win "$work/t.zip")" | tr -d '\r' | cut -f4 | sort > "$work/names"
  check [ "$(tr '\n' ' ' < "$work/names")" = "a.txt sub/b.txt sub/deeper/c.txt " ]
  # A changed file: kept and named without --replace (exit 2), replaced with it.
  printf 'one, changed' > "$work/src/a.txt"
  touch -d '2030-01-01 12:00' "$work/src/a.txt"
  arc add "$(win "$work/t.zip")" "$(win "$work/src/a.txt")" 2> "$work/add.err"; check [ $? = 2 ]
  check grep -q "^arc: a.txt: .*kept (--replace replaces it)" "$work/add.err"
  check [ -z "$(grep "Required event" "$work/add.err")" ]
  arc extract "$(win "$work/t.zip")" "$(win "$work/x1")" a.txt > /dev/null; check [ $? = 0 ]
  check [ "$(cat "$work/x1/a.txt")" = one ]
  arc add --replace "$(win "$work/t.zip")" "$(win "$work/src/a.txt")" 2> "$work/add.err"; check [ $? = 0 ]
  arc extract "$(win "$work/t.zip")" "$(win "$work/x2")" a.txt > /dev/null; check [ $? = 0 ]
  check [ "$(cat "$work/x2/a.txt")" = "one, changed" ]

  # extract over existing files: each kept and named (exit 2) unless --overwrite.
  mkdir -p "$work/x3/sub"
  printf 'mine' > "$work/x3/a.txt"
  arc extract "$(win "$work/t.zip")" "$(win "$work/x3")" > /dev/null 2> "$work/ex.err"; check [ $? = 2 ]
  check grep -q "a.txt: exists, and is kept (--overwrite replaces it)" "$work/ex.err"
  check [ "$(cat "$work/x3/a.txt")" = mine ]
  check [ "$(cat "$work/x3/sub/b.txt")" = two ]
  arc extract --overwrite "$(win "$work/t.zip")" "$(win "$work/x3")" > /dev/null 2> "$work/ex.err"; check [ $? = 0 ]
  check [ "$(cat "$work/x3/a.txt")" = "one, changed" ]
  # Masks: one that matches nothing is named; none matching is exit 1, with nothing made.
  arc extract "$(win "$work/t.zip")" "$(win "$work/x4")" "*.none" > /dev/null 2> "$work/m.err"; check [ $? = 1 ]
  check grep -q "^arc: \*.none: no entry of the archive matches" "$work/m.err"
  check [ ! -e "$work/x4" ]
  arc extract "$(win "$work/t.zip")" "$(win "$work/x5")" "*.none" "b.txt" > /dev/null 2> "$work/m.err"; check [ $? = 2 ]
  check [ "$(find "$work/x5" -type f | wc -l)" = 1 ]
  # create refuses an existing archive; --force replaces it, but only with a
  # whole new one.
  cp "$work/t.zip" "$work/t.before"
  arc create "$(win "$work/t.zip")" "$(win "$work/src")" 2> "$work/c.err"; check [ $? = 3 ]
  check grep -q "t.zip: exists, and is not overwritten (--force replaces it)" "$work/c.err"
  check cmp -s "$work/t.zip" "$work/t.before"
  arc create --force "$(win "$work/t.zip")" "$(win "$work/nosuch")" 2> "$work/c.err"; check [ $? = 1 ]
  check cmp -s "$work/t.zip" "$work/t.before"
  mkdir -p "$work/other"
  printf 'other' > "$work/other/o.txt"
  arc create --force "$(win "$work/t.zip")" "$(win "$work/other")" 2> "$work/c.err"; check [ $? = 0 ]
  check [ ! -s "$work/c.err" ]
  check [ "$(arc list "$(win "$work/t.zip")" | tr -d '\r' | cut -f4)" = "o.txt" ]
  # Nothing of the replacing is left beside it.
  check [ "$(ls -A "$work" | grep -c '^\.arc-new')" = 0 ]
  cp "$work/t.before" "$work/t.zip"

  if [ $windows = 0 ]; then
    # Extracted files and folders get the usual modes, less the umask.
    (umask 022 && arc extract "$(win "$work/t.zip")" "$(win "$work/x6")" > /dev/null); check [ $? = 0 ]
    check [ "$(stat -c %a "$work/x6/a.txt")" = 644 ]
    check [ "$(stat -c %a "$work/x6/sub")" = 755 ]
    (umask 077 && arc extract "$(win "$work/t.zip")" "$(win "$work/x7")" > /dev/null); check [ $? = 0 ]
    check [ "$(stat -c %a "$work/x7/a.txt")" = 600 ]
    # A link among the target's folders is never followed.
    mkdir -p "$work/x8" "$work/elsewhere"
    ln -s "$work/elsewhere" "$work/x8/sub"
    arc extract "$work/t.zip" "$work/x8" > /dev/null 2> "$work/x8.err"; check [ $? = 2 ]
    check grep -q "x8/sub/b.txt: Invalid directory" "$work/x8.err"
    check [ -z "$(ls -A "$work/elsewhere")" ]
    check [ "$(cat "$work/x8/a.txt")" = "one, changed" ]
    # create names each link it leaves out, and stores none of them.
    mkdir -p "$work/links/real"
    printf 'x' > "$work/links/file.txt"
    ln -s file.txt "$work/links/to-file"
    ln -s real "$work/links/to-folder"
    ln -s /nonexistent "$work/links/dangling"
    arc create "$(win "$work/l.zip")" "$(win "$work/links")" 2> "$work/l.err"; check [ $? = 2 ]
    for l in to-file to-folder dangling; do check grep -q "links/$l: a link, left out" "$work/l.err"; done
    check [ "$(arc list "$work/l.zip" | cut -f4 | sort | tr '\n' ' ')" = "file.txt real/ " ]
  fi
  ;;

encryption)
  mkdir -p "$work/src/sub"
  printf 'secret one' > "$work/src/a.txt"
  head -c 300000 /dev/urandom > "$work/src/sub/r.bin"
  seq 1 100000 > "$work/src/sub/n.txt"
  arc create --password 'pa ss' "$(win "$work/e.zip")" "$(win "$work/src")" 2> "$work/c.err"; check [ $? = 0 ]
  check [ ! -s "$work/c.err" ]
  arc test --password 'pa ss' "$(win "$work/e.zip")" > /dev/null 2> "$work/t.err"; check [ $? = 0 ]
  # Several passwords: the one that fits is found; none that fits is exit 1
  # with one line per entry, and nobody is asked.
  arc test --password nope --password 'pa ss' "$(win "$work/e.zip")" > /dev/null 2>&1; check [ $? = 0 ]
  arc test --password nope "$(win "$work/e.zip")" > /dev/null 2> "$work/w.err" < /dev/null; check [ $? = 1 ]
  tr -d '\r' < "$work/w.err" > "$work/w.e"
  check one_line_errors "$work/w.e"
  # (one line each; a wrong password passes the one-byte check once in 256,
  # and the entry then fails its CRC instead)
  check [ "$(wc -l < "$work/w.e")" = 3 ]
  check grep -q 'Invalid password: no --password given fits the entry \[26517\]' "$work/w.e"
  check [ -z "$(grep nope "$work/w.e")" ]
  arc extract "$(win "$work/e.zip")" "$(win "$work/none")" > /dev/null 2>&1 < /dev/null; check [ $? = 1 ]
  check [ ! -e "$work/none" ]
  arc extract --password 'pa ss' "$(win "$work/e.zip")" "$(win "$work/back")" > /dev/null; check [ $? = 0 ]
  check diff -r "$work/src" "$work/back"
  # Enciphered headers: arc lists the names, other tools see none.
  arc create --encrypt-headers --password x "$(win "$work/h.zip")" "$(win "$work/src")"; check [ $? = 0 ]
  check [ "$(arc list "$(win "$work/h.zip")" | tr -d '\r' | cut -f4 | sort | tr '\n' ' ')" = "a.txt sub/n.txt sub/r.bin " ]
  check [ -z "$(grep -a 'n.txt' "$work/h.zip")" ]
  arc extract --password x "$(win "$work/h.zip")" "$(win "$work/back2")" > /dev/null; check [ $? = 0 ]
  check diff -r "$work/src" "$work/back2"
  # add encrypts what it adds.
  printf 'added' > "$work/added.txt"
  arc add --password 'pa ss' "$(win "$work/e.zip")" "$(win "$work/added.txt")"; check [ $? = 0 ]
  arc test --password 'pa ss' "$(win "$work/e.zip")" > /dev/null; check [ $? = 0 ]
  arc create --password > /dev/null 2>&1; check [ $? = 64 ]
  if command -v unzip > /dev/null; then
    unzip -tqq -P 'pa ss' "$work/e.zip" > /dev/null; check [ $? = 0 ]
    unzip -tqq -P wrong "$work/e.zip" > /dev/null 2>&1; check [ $? != 0 ]
  fi
  if command -v 7z > /dev/null; then
    7z t '-ppa ss' "$work/e.zip" > /dev/null; check [ $? = 0 ]
  fi
  ;;

sizes)
  level=$1 kind=$2 few=${3:-}
  mkdir -p "$work/src"
  if [ -n "$few" ]; then
    sizes="0 1 32767 32768 65537 262143 262200 262360 524300 786500 1048600 1048700"
  else
    sizes=$(for b in 32768 65536 262144; do
              k=0
              while [ $((k * b)) -le $((1048576 + 4096)) ]; do
                for d in -2 -1 0 1 2 56 216; do [ $((k * b + d)) -ge 0 ] && echo $((k * b + d)); done
                k=$((k + 1))
              done
            done | sort -nu)
  fi
  # One process writes them all: prefixes of one block of bytes.
  /usr/bin/python3 - "$work/src" "$kind" $sizes <<'PY' || { echo "FAILED: making the files"; exit 1; }
import os, random, sys
folder, kind, sizes = sys.argv[1], sys.argv[2], [int(n) for n in sys.argv[3:]]
top = max(sizes)
if kind == "zeros": data = bytes(top)
elif kind == "pattern": data = (b"tarnwell-" * (top // 9 + 1))[:top]
else: data = random.Random(7).randbytes(top)
for n in sizes:
    with open(os.path.join(folder, "f%d.bin" % n), "wb") as f: f.write(data[:n])
PY
  # Each step names itself, its exit code and what it said when it fails.
  succeeds() {  # succeeds COMMAND ARGS...
    local step=$1
    arc "$@" > "$work/$step.out" 2>&1; local rc=$?
    [ $rc = 0 ] || { echo "FAILED: arc $step: exit $rc"; tr -d '\r' < "$work/$step.out"; fail=1; }
  }
  succeeds create "-$level" "$(win "$work/t.zip")" "$(win "$work/src")"
  succeeds test "$(win "$work/t.zip")"
  succeeds extract "$(win "$work/t.zip")" "$(win "$work/back")"
  check diff -r "$work/src" "$work/back"
  ;;
esac
[ $fail = 0 ] && rm -rf "$work"
exit $fail
