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
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2") part=${3:-golden}
export WINEPREFIX=$build/wineprefix
run="$src/scripts/wine-run"
cli_exe=$build/bin/uninstall-cli.exe
py=/usr/bin/python3
id=$$
work=$build/test-tmp/reg_golden_${part}_$id
win='T:\test-tmp\reg_golden_'${part}_$id
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
reg() { "$run" reg "$@" >/dev/null 2>&1; }
cli() { "$run" "$cli_exe" "$@"; }
same() {  # same <what> <file1> <file2>
  if cmp -s "$2" "$3"; then ok "$1"; else
    fail "$1: $2 and $3 differ"
    diff <(iconv -f UTF-16LE -t UTF-8 "$2" 2>/dev/null | cut -c1-160) \
         <(iconv -f UTF-16LE -t UTF-8 "$3" 2>/dev/null | cut -c1-160) | head -20
  fi
}
json() { grep -o "\"$1\":[0-9]*" | cut -d: -f2; }

K='HKCU\Software\TwGolden_'$id
KL='HKEY_CURRENT_USER\Software\TwGolden_'$id
K2='HKCU\Software\TwGolden2_'$id
cleanup() {
  for k in "$K" "$K2" "$K-X" "$K-nul" "$K-ansi" "$K-bad" "$K-all"; do reg delete "$k" /f; done
  cd / && rm -rf "$work"
}
trap cleanup EXIT


want() { [ "$part" = golden ] || [ "$part" = "$1" ]; }

golden() {
  if want roundtrip || want items; then
  # --- a key made by Wine's reg import from an outside fixture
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
  reg import "$win\\fixture.reg" || fail "reg import of the fixture"
  fi

  if want roundtrip; then
  reg export "$K" "$win\\wine1.reg" /y || fail "reg export"
  cli export "$K" "$win\\ours1.reg" >/dev/null || fail "uninstall-cli export exit code"
  same "export equals reg export" wine1.reg ours1.reg

  # --- Wine export, delete, our import, Wine export again
  reg delete "$K" /f
  out=$(cli import "$win\\wine1.reg"); rc=$?
  [ $rc = 0 ] && [ "$(json rejected <<<"$out")" = 0 ] && [ "$(json failed <<<"$out")" = 0 ] ||
    fail "import of reg export: rc=$rc $out"
  reg export "$K" "$win\\wine2.reg" /y
  same "our import of reg export" wine1.reg wine2.reg

  # --- our export, delete, Wine's reg import
  reg delete "$K" /f
  reg import "$win\\ours1.reg" || fail "reg import of our export"
  reg export "$K" "$win\\wine3.reg" /y
  same "reg import of our export" wine1.reg wine3.reg
  fi

  if want items; then
  # --- item list: a whole key twice, then two values of another key
  reg add "$K2" /v v1 /t REG_SZ /d one /f
  reg add "$K2" /v v2 /t REG_DWORD /d 2 /f
  reg export "$K\\Sub" "$win\\subA.reg" /y
  reg export "$K2" "$win\\k2A.reg" /y
  printf '%s\n%s\n%s\t%s\n%s\t%s\n' "$KL\\Sub" "$KL\\Sub" "$K2" v1 "$K2" v2 > items.txt
  cli export --items "$win\\items.txt" "$win\\items.reg" >/dev/null || fail "export --items exit code"
  for importer in wine ours; do
    reg delete "$K\\Sub" /f; reg delete "$K2" /f
    if [ $importer = wine ]; then reg import "$win\\items.reg" || fail "reg import of the item list"
    else cli import "$win\\items.reg" >/dev/null || fail "our import of the item list"; fi
    reg export "$K\\Sub" "$win\\subB.reg" /y; reg export "$K2" "$win\\k2B.reg" /y
    same "item list, whole key, $importer import" subA.reg subB.reg
    same "item list, two values, $importer import" k2A.reg k2B.reg
  done
  printf '%s\n%s\t%s\n' "$K-X" "$K2" nosuch > missing.txt
  out=$(cli export --items "$win\\missing.txt" "$win\\missing.reg"); rc=$?
  [ $rc = 1 ] && [ ! -e missing.reg ] && grep -q '"result":"key missing"' <<<"$out" &&
    grep -q '"result":"value missing"' <<<"$out" &&
    ok "only missing items: exit 1, listed, no file" || fail "missing items: rc=$rc $out"

  # --- exit codes: a file that cannot be written, a file that cannot be read
  : > plainfile
  cli export "$K" "$win\\plainfile\\x.reg" >/dev/null 2>&1; rc=$?
  [ $rc = 1 ] && [ ! -e plainfile/x.reg ] && ok "unwritable file: exit 1" || fail "unwritable file: rc=$rc"
  cli import "$win\\no such file.reg" >/dev/null 2>&1; rc=$?
  [ $rc = 1 ] && ok "unreadable file: exit 1" || fail "unreadable file: rc=$rc"

  fi

  if want values; then
  # --- REG_SZ data the quoted form cannot carry comes back byte for byte
  "$py" - "$KL-nul" <<'PY'
import sys
t = ("Windows Registry Editor Version 5.00\r\n\r\n[" + sys.argv[1] + "]\r\n"
     "\"inner\"=hex(1):61,00,00,00,62,00,00,00\r\n\"noterm\"=hex(1):61,00\r\n\"odd\"=hex(1):61,00,62\r\n\r\n")
open("hexsz.reg", "wb").write(b"\xff\xfe" + t.encode("utf-16-le"))
PY
  cli import "$win\\hexsz.reg" >/dev/null || fail "import of hex(1) data"
  "$run" reg query "$K-nul" > q1.txt 2>&1
  cli export "$K-nul" "$win\\n1.reg" >/dev/null
  same "hex(1) data exported as imported" hexsz.reg n1.reg
  reg delete "$K-nul" /f
  cli import "$win\\n1.reg" >/dev/null
  "$run" reg query "$K-nul" > q2.txt 2>&1
  cli export "$K-nul" "$win\\n2.reg" >/dev/null
  cmp -s q1.txt q2.txt && ok "reg query unchanged after export + import" || fail "reg query differs"
  same "hex(1) data after export + import" n1.reg n2.reg

  # --- REGEDIT4: ANSI bytes of hex(2) become the right REG_EXPAND_SZ
  printf 'REGEDIT4\r\n\r\n[%s]\r\n"s"="cafe"\r\n"x"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,41,00\r\n\r\n' \
    "$KL-ansi" > ansi.reg
  cli import "$win\\ansi.reg" >/dev/null || fail "REGEDIT4 import"
  "$run" reg query "$K-ansi" /v x > qa.txt 2>&1
  grep -q "REG_EXPAND_SZ" qa.txt && grep -qF '%SystemRoot%\A' qa.txt &&
    ok "REGEDIT4 hex(2) is REG_EXPAND_SZ" || { fail "REGEDIT4 hex(2)"; cat qa.txt; }
  cli export --ansi "$K-ansi" "$win\\ansi_out.reg" >/dev/null
  cmp -s ansi.reg ansi_out.reg && ok "REGEDIT4 export" || { fail "REGEDIT4 export"; diff <(cat -A ansi.reg) <(cat -A ansi_out.reg); }

  fi

  if want malformed1 || want malformed2 || want malformed3 || want malformed4; then
  # --- malformed input: documented result, rejected count, nothing in a wrong key
  "$py" - "$KL-bad" "$KL-X" <<'PY'
import sys
good, other = sys.argv[1], sys.argv[2]
head = "Windows Registry Editor Version 5.00\r\n\r\n[" + good + "]\r\n\"keep\"=\"yes\"\r\n"
le = lambda s: b"\xff\xfe" + s.encode("utf-16-le")
cases = [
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
for name, data, rejected, extra in cases:
    open("bad_" + name + ".reg", "wb").write(data)
    lines = ["\"keep\"=\"yes\"\r\n"] + ([extra] if extra else [])
    lines.sort(key=lambda l: l.split("=")[0].strip('"').lower())
    open("bad_" + name + ".want", "wb").write(le("Windows Registry Editor Version 5.00\r\n\r\n[" + good + "]\r\n" + "".join(lines) + "\r\n"))
    open("bad_" + name + ".rejected", "w").write(str(rejected))
PY
  cases=(bad_*.reg)
  case $part in
    malformed[1-4])
      quarter=$(( (${#cases[@]} + 3) / 4 ))
      cases=("${cases[@]:$(( (${part#malformed} - 1) * quarter )):$quarter}") ;;
  esac
  for f in "${cases[@]}"; do
    name=${f%.reg}
    reg delete "$K-bad" /f
    out=$(cli import "$win\\$f"); rc=$?
    want=$(cat "$name.rejected")
    got=$(json rejected <<<"$out")
    if [ "$want" = 0 ]; then wrc=0; else wrc=2; fi
    [ "$got" = "$want" ] && [ $rc = $wrc ] || fail "$name: rc=$rc $out (want $want rejected)"
    reg export "$K-bad" "$win\\$name.got" /y
    same "$name" "$name.want" "$name.got"
    if "$run" reg query "$K-X" >/dev/null 2>&1; then fail "$name wrote into another key"; fi
  done

  fi

  if want classes; then
  # --- speed against reg export on a big key (printed; also compared)
  t0=$(date +%s.%N); reg export 'HKLM\Software\Classes' "$win\\classes_wine.reg" /y; t1=$(date +%s.%N)
  cli export 'HKLM\Software\Classes' "$win\\classes_ours.reg" >/dev/null; rc=$?; t2=$(date +%s.%N)
  "$py" -c "import sys; w=$t1-$t0; o=$t2-$t1; print('HKLM\\\\Software\\\\Classes: reg export %.2f s, uninstall-cli export %.2f s, ratio %.2f' % (w, o, o/w))"
  [ $rc = 0 ] || fail "export of HKLM\\Software\\Classes: rc=$rc"
  same "HKLM\\Software\\Classes equals reg export" classes_wine.reg classes_ours.reg
  fi
}

full() {
  # A copy of the prefix as it is now, before the marker keys exist.
  cp -a "$WINEPREFIX" prefix2 || { fail "copy of the prefix"; return; }
  reg add "$K-all\\Inner" /v m /t REG_SZ /d marker /f
  reg add "$K-all" /v n /t REG_DWORD /d 7 /f
  out=$(cli export --all "$win\\all.reg"); rc=$?
  [ $rc = 0 ] || [ $rc = 2 ] || fail "export --all: rc=$rc $out"
  echo "export --all: $(stat -c %s all.reg) bytes, $out"
  reg export "$K-all" "$win\\all_a.reg" /y
  reg export 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' "$win\\cv_a.reg" /y
  (
    export WINEPREFIX=$work/prefix2 WINE_RUN_PERSIST=5
    # Gone from the copy, so only the import can bring it back.
    "$run" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /f >/dev/null 2>&1
    out=$("$run" "$cli_exe" import "$win\\all.reg"); echo "import into the copy: $out"
    "$run" reg export "$K-all" "$win\\all_b.reg" /y >/dev/null 2>&1
    "$run" reg export 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' "$win\\cv_b.reg" /y >/dev/null 2>&1
    /usr/lib/wine/wineserver64 -k 2>/dev/null
  )
  same "full backup restores the marker key" all_a.reg all_b.reg
  same "full backup restores a deleted system key" cv_a.reg cv_b.reg
}

case $part in
  golden|roundtrip|items|values|malformed[1-4]|classes) golden ;;
  full) full ;;
  *) echo "unknown part $part" >&2; exit 64 ;;
esac
[ $failures = 0 ] && echo "all passed" || echo "$failures failed"
[ $failures = 0 ]
