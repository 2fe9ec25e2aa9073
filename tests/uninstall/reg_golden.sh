#!/usr/bin/env bash
# reg_golden.sh BUILD_DIR SOURCE_DIR golden|roundtrip|items|values|malformed1..4|classes|full
# uninstall-cli's .reg export and import against Wine's reg.exe in the build
# tree's prefix (drive T: is the build tree). Run inside the sandbox
# (scripts/wine-ctest). Every key it makes carries this process's id and is
# deleted at the end.
#   golden: byte-for-byte exports, round trips both ways, item lists, data the
#           quoted form cannot carry, REGEDIT4, the malformed-input table, and
#           the export time of HKLM\Software\Classes against reg export.
#   full:   export --all, imported into a copy of the prefix, a few keys compared.
# golden is also run in parts side by side: roundtrip (exports, round trips),
# items (item lists, exit codes), values (hex(1) data, REGEDIT4), malformed1
# to malformed4 (the quarters of the table), classes (the big key).
# Starting a Windows program through wine-run costs most of a check's time,
# so the steps of a part go into one batch file that Wine's cmd runs in one
# start, each step's output, errors and exit code kept in files; the checks
# read those afterwards. Every key lives below one key of this run, deleted
# with the last batch.
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2") part=${3:-golden}
export WINEPREFIX=$build/wineprefix
# REG_GOLDEN_WINE_RUN: a stand-in for wine-run (reg_golden_cmd_restart.sh).
run=${REG_GOLDEN_WINE_RUN:-$src/scripts/wine-run}
cli_exe=$build/bin/uninstall-cli.exe
cli_win='T:\bin\uninstall-cli.exe'
py=/usr/bin/python3
id=$$
work=$build/test-tmp/reg_golden_${part}_$id
win='T:\test-tmp\reg_golden_'${part}_$id
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
same() {  # same <what> <file1> <file2>
  if cmp -s "$2" "$3"; then ok "$1"; else
    fail "$1: $2 and $3 differ"
    diff <(iconv -f UTF-16LE -t UTF-8 "$2" 2>/dev/null | cut -c1-160) \
         <(iconv -f UTF-16LE -t UTF-8 "$3" 2>/dev/null | cut -c1-160) | head -20
  fi
}
json() { grep -o "\"$1\":[0-9]*" | cut -d: -f2; }

# b TAG PROGRAM ARGS...: a step of the next batch; TAG.out, TAG.err, TAG.rc.
# PROGRAM is reg or cli (uninstall-cli); a file argument is a bare name,
# which lands in this run's folder.
batch=() batches=0
b() {
  local tag=$1 line a; shift
  case "$1" in cli) line=$cli_win ;; *) line=$1 ;; esac
  shift
  for a in "$@"; do
    case "$a" in
      *[%\"]*) echo "reg_golden.sh: cannot pass '$a' through cmd" >&2; exit 2 ;;
      *.reg|*.txt) [[ "$a" == *\\* ]] || a="$win\\$a" ;;
    esac
    case "$a" in
      *[\ \&\|\<\>\^\(\)\;,=]*|'') line+=" \"$a\"" ;;
      *) line+=" $a" ;;
    esac
  done
  batch+=("$line >\"$win\\$tag.out\" 2>\"$win\\$tag.err\"" ">\"$win\\$tag.rc\" echo %ERRORLEVEL%")
}
# Wine very rarely fails to start a program at all (exit non-zero, no
# output). wine-run starts the project's own programs again then, never
# Wine's cmd, which may have run part of its batch: so each batch first
# marks that cmd runs it, and a batch left without its mark never ran a
# step and is started again (twice at most), as wine-run does, saying so.
go() {  # runs the steps gathered since the last go, in one Wine start
  batches=$((batches + 1))
  local f=batch$batches.cmd mark=batch$batches.started try rc
  { echo "@echo off"; echo ">\"$win\\$mark\" echo started"; printf '%s\n' "${batch[@]}"; } |
    sed 's/$/\r/' > "$f"
  batch=()
  for try in 1 2 3; do
    "$run" cmd /c "$win\\$f" >/dev/null 2>&1
    rc=$?
    [ -e "$mark" ] && return
    echo "reg_golden.sh: Wine did not start cmd for $f (exit $rc, no step ran)$([ $try -lt 3 ] && echo '; starting it again')"
  done
}
rc() { tr -d '\r\n ' < "$1.rc" 2>/dev/null; }
out() { cat "$1.out" 2>/dev/null; }
# What a failed step said, for the failure message.
said() {
  [ -e "$1.rc" ] || { echo "the step never ran (cmd did not reach it)"; return; }
  echo "exit '$(rc "$1")', out '$(out "$1" | head -c 300)', err '$(head -c 300 "$1.err" 2>/dev/null)'"
}

P='HKCU\Software\TwGolden_'$id
PL='HKEY_CURRENT_USER\Software\TwGolden_'$id
K=$P'\main' KL=$PL'\main'
K2=$P'\two'
made=0
cleanup() {
  if [ $made = 1 ]; then b cleanup reg delete "$P" /f; go; fi
  cd / && rm -rf "$work"
}
trap cleanup EXIT
# The last step of a part's last batch: its keys go.
done_keys() { b cleanup reg delete "$P" /f; made=0; }

want() { [ "$part" = golden ] || [ "$part" = "$1" ]; }

fixture() {  # a key made by Wine's reg import from an outside fixture
  "$py" - "$KL" <<'PY'
import sys
k = sys.argv[1]
t = ("Windows Registry Editor Version 5.00\r\n\r\n[" + k + "]\r\n"
     "@=\"C:\\\\Program Files\\\\App\\\\app.exe\"\r\n"
     "\"a\\\"b\"=\"quote\"\r\n"
     "\"d10\"=dword:0000000a\r\n\"dmax\"=dword:ffffffff\r\n"
     "\"exp\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,00,00\r\n"
     "\"multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n"
     "\"q\"=hex(b):ff,ee,dd,cc,bb,aa,99,88\r\n"
     "\"emptybin\"=hex:\r\n\"emptynone\"=hex(0):\r\n"
     "\"abcde\"=hex:" + ",".join("%02x" % i for i in range(40)) + "\r\n"
     "\"long\"=\"" + "0123456789" * 300 + "\"\r\n"
     "\"crlf\"=\"first\\r\\nsecond\"\r\n"
     "\"line\\nfeed\"=\"lf in the name\"\r\n"
     "\"[sorted\"=dword:1\r\n\"_sorted\"=dword:2\r\n\"\u00e4\u20ac\"=\"\u00fc\"\r\n"
     "\r\n[" + k + "\\Sub]\r\n\"s\"=\"1\"\r\n"
     "\r\n[" + k + "\\Sub\\Deeper\\Deepest]\r\n@=\"d\"\r\n"
     "\r\n[" + k + "\\empty]\r\n\r\n")
open("fixture.reg", "wb").write(b"\xff\xfe" + t.encode("utf-16-le"))
PY
  made=1
  b fixture reg import fixture.reg
}

roundtrip() {
  fixture
  b wine1 reg export "$K" wine1.reg /y
  b ours1 cli export "$K" ours1.reg
  # Wine export, delete, our import, Wine export again
  b del1 reg delete "$K" /f
  b import1 cli import wine1.reg
  b wine2 reg export "$K" wine2.reg /y
  # our export, delete, Wine's reg import
  b del2 reg delete "$K" /f
  b import2 reg import ours1.reg
  b wine3 reg export "$K" wine3.reg /y
  done_keys
  go
  [ "$(rc fixture)" = 0 ] || fail "reg import of the fixture: $(said fixture)"
  [ "$(rc wine1)" = 0 ] || fail "reg export: $(said wine1)"
  [ "$(rc ours1)" = 0 ] || fail "uninstall-cli export: $(said ours1)"
  same "export equals reg export" wine1.reg ours1.reg
  local o; o=$(out import1)
  [ "$(rc import1)" = 0 ] && [ "$(json rejected <<<"$o")" = 0 ] && [ "$(json failed <<<"$o")" = 0 ] ||
    fail "import of reg export: $(said import1)"
  same "our import of reg export" wine1.reg wine2.reg
  [ "$(rc import2)" = 0 ] || fail "reg import of our export: $(said import2)"
  same "reg import of our export" wine1.reg wine3.reg
}

items() {
  fixture
  # a whole key twice, then two values of another key
  b add1 reg add "$K2" /v v1 /t REG_SZ /d one /f
  b add2 reg add "$K2" /v v2 /t REG_DWORD /d 2 /f
  b subA reg export "$K\\Sub" subA.reg /y
  b k2A reg export "$K2" k2A.reg /y
  printf '%s\n%s\n%s\t%s\n%s\t%s\n' "$KL\\Sub" "$KL\\Sub" "$K2" v1 "$K2" v2 > items.txt
  b items cli export --items items.txt items.reg
  local importer
  for importer in wine ours; do
    b "del_sub_$importer" reg delete "$K\\Sub" /f
    b "del_k2_$importer" reg delete "$K2" /f
    if [ $importer = wine ]; then b import_wine reg import items.reg
    else b import_ours cli import items.reg; fi
    b "subB_$importer" reg export "$K\\Sub" "subB_$importer.reg" /y
    b "k2B_$importer" reg export "$K2" "k2B_$importer.reg" /y
  done
  printf '%s\n%s\t%s\n' "$P\\missing" "$K2" nosuch > missing.txt
  b missing cli export --items missing.txt missing.reg
  # exit codes: a file that cannot be written, a file that cannot be read
  : > plainfile
  b plainfile cli export "$K" "$win\\plainfile\\x.reg"
  b nofile cli import "$win\\no such file.reg"
  done_keys
  go
  [ "$(rc fixture)" = 0 ] || fail "reg import of the fixture: $(said fixture)"
  [ "$(rc items)" = 0 ] || fail "export --items: $(said items)"
  [ "$(rc import_wine)" = 0 ] || fail "reg import of the item list: $(said import_wine)"
  [ "$(rc import_ours)" = 0 ] || fail "our import of the item list: $(said import_ours)"
  for importer in wine ours; do
    same "item list, whole key, $importer import" subA.reg "subB_$importer.reg"
    same "item list, two values, $importer import" k2A.reg "k2B_$importer.reg"
  done
  local o; o=$(out missing)
  [ "$(rc missing)" = 1 ] && [ ! -e missing.reg ] && grep -q '"result":"key missing"' <<<"$o" &&
    grep -q '"result":"value missing"' <<<"$o" &&
    ok "only missing items: exit 1, listed, no file" || fail "missing items: $(said missing)"
  [ "$(rc plainfile)" = 1 ] && [ ! -e plainfile/x.reg ] && ok "unwritable file: exit 1" ||
    fail "unwritable file: $(said plainfile)"
  [ "$(rc nofile)" = 1 ] && ok "unreadable file: exit 1" || fail "unreadable file: $(said nofile)"
}

values() {
  local Knul=$P'\nul' Kansi=$P'\ansi'
  # REG_SZ data the quoted form cannot carry comes back byte for byte
  "$py" - "$PL\\nul" <<'PY'
import sys
t = ("Windows Registry Editor Version 5.00\r\n\r\n[" + sys.argv[1] + "]\r\n"
     "\"inner\"=hex(1):61,00,00,00,62,00,00,00\r\n\"noterm\"=hex(1):61,00\r\n\"odd\"=hex(1):61,00,62\r\n\r\n")
open("hexsz.reg", "wb").write(b"\xff\xfe" + t.encode("utf-16-le"))
PY
  made=1
  b import_hexsz cli import hexsz.reg
  b q1 reg query "$Knul"
  b n1 cli export "$Knul" n1.reg
  b del reg delete "$Knul" /f
  b import_n1 cli import n1.reg
  b q2 reg query "$Knul"
  b n2 cli export "$Knul" n2.reg
  # REGEDIT4: ANSI bytes of hex(2) become the right REG_EXPAND_SZ
  printf 'REGEDIT4\r\n\r\n[%s]\r\n"s"="cafe"\r\n"x"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,41,00\r\n\r\n' \
    "$PL\\ansi" > ansi.reg
  b import_ansi cli import ansi.reg
  b qa reg query "$Kansi" /v x
  b ansi_out cli export --ansi "$Kansi" ansi_out.reg
  done_keys
  go
  [ "$(rc import_hexsz)" = 0 ] || fail "import of hex(1) data: $(said import_hexsz)"
  same "hex(1) data exported as imported" hexsz.reg n1.reg
  [ -s q1.out ] && cmp -s q1.out q2.out && ok "reg query unchanged after export + import" || fail "reg query differs"
  same "hex(1) data after export + import" n1.reg n2.reg
  [ "$(rc import_ansi)" = 0 ] || fail "REGEDIT4 import: $(said import_ansi)"
  grep -q "REG_EXPAND_SZ" qa.out && grep -qF '%SystemRoot%\A' qa.out &&
    ok "REGEDIT4 hex(2) is REG_EXPAND_SZ" || { fail "REGEDIT4 hex(2)"; cat qa.out; }
  cmp -s ansi.reg ansi_out.reg && ok "REGEDIT4 export" || { fail "REGEDIT4 export"; diff <(cat -A ansi.reg) <(cat -A ansi_out.reg); }
}

malformed() {
  # malformed input: documented result, rejected count, nothing in a wrong
  # key. Each case has a key of its own below bad\, so one reg export of
  # bad\ shows them all; a case's "other" key is below X\.
  "$py" - "$PL\\bad" "$PL\\X" <<'PY'
import sys
bad, X = sys.argv[1], sys.argv[2]
le = lambda s: b"\xff\xfe" + s.encode("utf-16-le")
def cases(good, other):
    head = "Windows Registry Editor Version 5.00\r\n\r\n[" + good + "]\r\n\"keep\"=\"yes\"\r\n"
    return [
 ("before_key", le("Windows Registry Editor Version 5.00\r\n\"x\"=\"1\"\r\n" + head[40:]), 1, ""),
 ("deletion", le(head + "[-" + other + "]\r\n\"a\"=\"1\"\r\n"), 2, ""),
 ("unknown_root", le(head + "[HKEY_NOWHERE\\X]\r\n\"a\"=\"1\"\r\n"), 2, ""),
 ("dword9", le(head + "\"d\"=dword:000000001\r\n"), 1, ""),
 ("hex20000", le(head + "\"t\"=hex(20000):01,02\r\n"), 0, "\"t\"=hex(20000):01,02\r\n"),
 ("no_comma", le(head + "\"h\"=hex:01,02\\\r\n  03\r\n"), 2, ""),
 ("truncated", le(head + "\"h\"=hex:01,02,\\\r\n  03,\\"), 1, ""),
 ("open_quote", le(head + "\"q\"=\"abc\r\n"), 1, ""),
 ("bad_escape", le(head + "\"q\"=\"a\\qb\"\r\n"), 1, ""),
 ("big_endian", b"\xfe\xff" + (head + "\"b\"=\"e\"\r\n").encode("utf-16-be"), 0, "\"b\"=\"e\"\r\n"),
 ("odd_bytes", le(head + "\"o\"=dword:1\r\n") + b"A", 1, "\"o\"=dword:00000001\r\n"),
 ("long_line", le(head + "\"l\"=\"" + "L" * 200000 + "\"\r\n"), 0, "\"l\"=\"" + "L" * 200000 + "\"\r\n"),
 ("nul_in_text", le(head + "\"z\"=\"a\0b\"\r\n\"n\"=dword:2\r\n"), 1, "\"n\"=dword:00000002\r\n"),
]
for name in [c[0] for c in cases("", "")]:
    good = bad + "\\" + name
    data, rejected, extra = [c[1:] for c in cases(good, X + "\\" + name) if c[0] == name][0]
    open("bad_" + name + ".reg", "wb").write(data)
    lines = ["\"keep\"=\"yes\"\r\n"] + ([extra] if extra else [])
    lines.sort(key=lambda l: l.split("=")[0].strip('"').lower())
    open("bad_" + name + ".want", "wb").write(le("Windows Registry Editor Version 5.00\r\n\r\n[" + good + "]\r\n" + "".join(lines) + "\r\n"))
    open("bad_" + name + ".rejected", "w").write(str(rejected))
PY
  local cases=(bad_*.reg) f name
  case $part in
    malformed[1-4])
      local quarter=$(( (${#cases[@]} + 3) / 4 ))
      cases=("${cases[@]:$(( (${part#malformed} - 1) * quarter )):$quarter}") ;;
  esac
  made=1
  for f in "${cases[@]}"; do b "${f%.reg}" cli import "$f"; done
  b export_bad reg export "$P\\bad" bad_all.reg /y
  b query_x reg query "$P\\X" /s
  done_keys
  go
  # reg export of bad\ split into one file per case key, as reg export of
  # that key alone writes it.
  "$py" - "$PL\\bad" <<'PY'
import sys
prefix = "[" + sys.argv[1] + "\\"
try:
    text = open("bad_all.reg", "rb").read()[2:].decode("utf-16-le")
except OSError:
    sys.exit(0)
head, *blocks = text.split("\r\n\r\n[")
for block in blocks:
    block = "[" + block
    if not block.startswith(prefix):
        continue
    name = block[len(prefix):block.index("]")]
    if "\\" in name:
        continue
    body = block if block.endswith("\r\n\r\n") else block + "\r\n\r\n"
    open("bad_" + name + ".got", "wb").write(b"\xff\xfe" + (head + "\r\n\r\n" + body).encode("utf-16-le"))
PY
  local o got want wrc
  for f in "${cases[@]}"; do
    name=${f%.reg}
    o=$(out "$name")
    want=$(cat "$name.rejected")
    got=$(json rejected <<<"$o")
    if [ "$want" = 0 ]; then wrc=0; else wrc=2; fi
    [ "$got" = "$want" ] && [ "$(rc "$name")" = $wrc ] || fail "$name: want $want rejected: $(said "$name")"
    same "$name" "$name.want" "$name.got"
  done
  if [ "$(rc query_x)" = 0 ]; then fail "written into another key: $(grep -o 'X\\[^ ]*' query_x.out | tr '\r\n' '  ')"
  else ok "nothing written into another key"; fi
}

classes() {
  # speed against reg export on a big key (printed; also compared)
  t0=$(date +%s.%N); "$run" reg export 'HKLM\Software\Classes' "$win\\classes_wine.reg" /y >/dev/null 2>&1; t1=$(date +%s.%N)
  "$run" "$cli_exe" export 'HKLM\Software\Classes' "$win\\classes_ours.reg" >/dev/null; rc=$?; t2=$(date +%s.%N)
  "$py" -c "import sys; w=$t1-$t0; o=$t2-$t1; print('HKLM\\\\Software\\\\Classes: reg export %.2f s, uninstall-cli export %.2f s, ratio %.2f' % (w, o, o/w))"
  [ $rc = 0 ] || fail "export of HKLM\\Software\\Classes: rc=$rc"
  same "HKLM\\Software\\Classes equals reg export" classes_wine.reg classes_ours.reg
}

golden() {
  want roundtrip && roundtrip
  want items && items
  want values && values
  if want malformed1 || want malformed2 || want malformed3 || want malformed4; then malformed; fi
  want classes && classes
}

full() {
  local Kall=$P'\all' fonts='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
  # The copy starts from the tree's clean template, never from the run's
  # prefix: other tests write that one as it is copied (a window test puts a
  # csrss.exe into its system folder and takes it away), and a copy of a live
  # prefix fails on a file gone between the listing and the read. The marker
  # keys and the deleted fonts key come back only by the import either way.
  "$src/scripts/wine-test-template" "$build" 9>&- &&
    "$src/scripts/wine-prefix-copy" "$build/test-tmp/prefix-template" prefix2 "T:=$build" ||
    { fail "copy of the template prefix"; return; }
  made=1
  b add1 reg add "$Kall\\Inner" /v m /t REG_SZ /d marker /f
  b add2 reg add "$Kall" /v n /t REG_DWORD /d 7 /f
  b all cli export --all all.reg
  b all_a reg export "$Kall" all_a.reg /y
  b cv_a reg export "$fonts" cv_a.reg /y
  done_keys
  go
  [ "$(rc all)" = 0 ] || [ "$(rc all)" = 2 ] || fail "export --all: $(said all)"
  echo "export --all: $(stat -c %s all.reg) bytes, $(out all)"
  (
    export WINEPREFIX=$work/prefix2 WINE_RUN_PERSIST=5
    # Gone from the copy, so only the import can bring it back.
    b del_fonts reg delete "$fonts" /f
    b import_all cli import all.reg
    b all_b reg export "$Kall" all_b.reg /y
    b cv_b reg export "$fonts" cv_b.reg /y
    go
    echo "import into the copy: $(out import_all)"
    /usr/lib/wine/wineserver64 -k 2>/dev/null
    /usr/lib/wine/wineserver64 -w 2>/dev/null
  )
  same "full backup restores the marker key" all_a.reg all_b.reg
  same "full backup restores a deleted system key" cv_a.reg cv_b.reg
}

case $part in
  golden|roundtrip|items|values|malformed[1-4]|classes) golden ;;
  full) full ;;
  *) echo "unknown part $part" >&2; exit 64 ;;
esac
echo "$batches batch(es) of Windows steps"
[ $failures = 0 ] && echo "all passed" || echo "$failures failed"
[ $failures = 0 ]
