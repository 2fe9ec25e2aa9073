#!/usr/bin/env bash
# tests/archive/arc_list_test.sh BUILD_DIR PART [EMULATOR...] -- ARC
# arc list (natively, or arc.exe under Wine when an emulator is given) on
# archives of the formats other than ZIP, held against an oracle: 7z l -slt
# where it reads the format, else the archived files or the listings of the
# shared samples' SOURCES.md.
# PART: samples (the shared samples beside the checkout, ../shared/fixtures/
# archives, read in place and never copied into the repository; without
# them the part is skipped, exit 77), refusals (the samples arc refuses to
# list, test or unpack, and a set with a piece missing) or made (archives the Debian tools make
# at test time: tar, gzip, ARJ volumes, ARC, CAB, uuencode).
# arc is called by its build path: Debian's arc program shares its name.
set -uo pipefail
build=$(realpath "$1") part=$2; shift 2
emu=()
while [ "$1" != "--" ]; do emu+=("$1"); shift; done
shift
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
out=$build/test-tmp/arc_list_out/$part
rm -rf "$out"
mkdir -p "$out"
fail=0
if [ ${#emu[@]} -gt 0 ]; then
  win() { printf 'T:\\%s' "$(realpath -m --relative-to="$build" "$1" | tr / '\\')"; }
else
  win() { printf '%s' "$1"; }
fi
arc() { "${emu[@]}" "$exe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
check() { if ! "$@"; then echo "FAILED: $*"; fail=1; fi; }
same() {  # what, ours, oracle
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1 lists differently"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20
    fail=1
  fi
}
# SIZE<TAB>CRC<TAB>NAME of arc list (folders end in "/").
ours() { arc list "$(win "$1")" | cut -f1,2,4; }
# The same from 7z's technical listing: no CRC is 00000000, folders get "/".
oracle7z() {
  7z l -slt "$1" | awk -F' = ' '
    /^----------$/ { body = 1; next }
    !body { next }
    /^Path = / { p = substr($0, 8); f = ""; s = ""; c = "" }
    /^Folder = / { f = $2 }
    /^Size = / { s = $2 }
    /^CRC = / { c = tolower($2) }
    /^$/ && p != "" { if (c == "") c = "00000000"; if (s == "") s = 0
                      printf "%s\t%s\t%s%s\n", s, c, p, (f == "+" ? "/" : ""); p = "" }
    END { if (p != "") { if (c == "") c = "00000000"; if (s == "") s = 0
                         printf "%s\t%s\t%s%s\n", s, c, p, (f == "+" ? "/" : "") } }'
}
# The archived files as arc lists them: size, CRC-32, path under $1.
files_crc32() {
  /usr/bin/python3 - "$1" <<'PY'
import os, sys, zlib
root = sys.argv[1]
for d, _, names in os.walk(root):
    for n in names:
        p = os.path.join(d, n)
        data = open(p, "rb").read()
        print("%d\t%08x\t%s" % (len(data), zlib.crc32(data), os.path.relpath(p, root)))
PY
}

if [ "$part" = samples ] || [ "$part" = refusals ]; then
  samples=$(realpath -m "$here/../../../shared/fixtures/archives")
  # A worktree finds them beside the checkout it was made from.
  if [ ! -f "$samples/SOURCES.md" ]; then
    common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null)
    [ -n "$common" ] && samples=$(realpath -m "$common/../../shared/fixtures/archives")
  fi
  if [ ! -f "$samples/SOURCES.md" ]; then
    echo "SKIPPED: no shared archive samples at $samples"
    exit 77
  fi
  # Under Wine the samples are reached through the build tree.
  src=$samples
  if [ ${#emu[@]} -gt 0 ]; then
    src=$out/samples
    mkdir -p "$src"
    cp "$samples"/* "$src"/ && chmod u+w "$src"/*
  fi
fi

if [ "$part" = samples ]; then
  # Sets are listed from their first piece.
  for f in test_read_format_rar.rar test_read_format_rar_unicode.rar Rar15.rar Rar.comment.rar Rar2.multi.rar \
           test_rar_multivolume_single_file.part1.rar test_read_format_rar_sfx.exe test_read_format_cab_multi.p1.cab \
           test_read_format_lha_header0.lzh test_read_format_lha_header1.lzh test_read_format_lha_header2.lzh; do
    got=$(ours "$src/$f"); rc=$?
    check [ $rc = 0 ]
    same "$f" "$got" "$(oracle7z "$samples/$f")"
  done
  # Formats 7z does not read: the listings SOURCES.md gives.
  for f in Ace.method2.ace Ace.encrypted.ace Ace.store.split.ace patool_t.zoo; do
    want=$(awk -v f="\`$f\`" 'index($0, f) == 1 { on = 1; next } on && /^```$/ { if (inside) exit; inside = 1; next }
                               on && inside { print }' "$samples/SOURCES.md")
    check [ -n "$want" ]
    got=$(ours "$src/$f"); rc=$?
    check [ $rc = 0 ]
    same "$f" "$got" "$want"
  done
  # LHA's method is N of -lhN-; ZOO's CRC-16 is zero-extended.
  check [ "$(arc list "$(win "$src/test_read_format_lha_header2.lzh")" | awk -F'\t' '$4 == "file1" { print $3 }')" = 5 ]
fi

if [ "$part" = refusals ]; then
  # Refused variants: exit 3, nothing listed; LHA level 3: a bad first header.
  for f in test_read_format_rar5_stored.rar:3:25244 test_read_format_rar_encryption_header.rar:3:25244 \
           test_read_format_lha_header3.lzh:1:25114; do
    name=${f%%:*} rest=${f#*:}; want=${rest%%:*} code=${rest#*:}
    arc list "$(win "$src/$name")" >"$out/refused.out" 2>"$out/refused.err"; rc=$?
    check [ $rc = "$want" ]
    check grep -q "\[$code\]" "$out/refused.err"
    check [ ! -s "$out/refused.out" ]
  done
  # Listed, never tested or unpacked.
  for cmd in test extract; do
    args=("$cmd" "$(win "$src/Rar15.rar")")
    [ $cmd = extract ] && args+=("$(win "$out/x")")
    arc "${args[@]}" >"$out/$cmd.out" 2>"$out/$cmd.err"; rc=$?
    check [ $rc = 3 ]
    check grep -q "RAR archive, not a ZIP archive \[25244\]" "$out/$cmd.err"
    check [ ! -e "$out/x" ]
  done
  # A piece of a set missing: what was found is listed, the piece named.
  mkdir -p "$out/cut"
  cp "$samples"/Rar2.multi.rar "$samples"/Rar2.multi.r0[0-3] "$out/cut"/
  arc list "$(win "$out/cut/Rar2.multi.rar")" >"$out/cut.out" 2>"$out/cut.err"; rc=$?
  check [ $rc = 2 ]
  check grep -q "Rar2.multi.r04.*\[25235\]" "$out/cut.err"
  check [ -s "$out/cut.out" ]
fi

if [ "$part" = made ]; then
  src=$out/src
  long=$(printf 'folder-with-a-rather-long-name-%.0s' 1 2 3 4)
  mkdir -p "$src/$long/deeper" "$src/empty"
  seq 1 20000 > "$src/numbers.txt"
  printf 'hello\n' > "$src/$long/deeper/$(printf 'file-%.0s' $(seq 1 25)).txt"
  head -c 50000 /dev/urandom > "$src/$long/random.bin"
  (cd "$out" && tar --format=gnu -cf gnu.tar -C src . && tar --format=pax -cf pax.tar -C src . \
    && gzip -c src/numbers.txt > named.gz && gzip -n -c src/numbers.txt > plain.gz) \
    || { echo "FAILED: making tar and gzip files"; fail=1; }
  for f in gnu.tar pax.tar named.gz plain.gz; do
    got=$(ours "$out/$f"); rc=$?
    check [ $rc = 0 ]
    # 7z names tar entries without "./" and keeps no checksum: names and
    # sizes are compared.
    case $f in
      *.tar) same "$f" "$(printf '%s\n' "$got" | cut -f1,3 | sed 's#\t\./#\t#; /\t$/d')" \
                  "$(oracle7z "$out/$f" | cut -f1,3 | sed 's#\t\./#\t#; /\t\/*$/d')" ;;
      *) same "$f" "$got" "$(oracle7z "$out/$f")" ;;
    esac
  done
  # ARJ in volumes: one entry per file, listed from the first volume.
  flat=$out/flat
  mkdir -p "$flat/sub"
  head -c 120000 /dev/urandom > "$flat/sub/big.bin"
  seq 1 3000 > "$flat/small.txt"
  (cd "$flat" && arj a -v40k -y -r "$out/v.arj" >/dev/null 2>&1) || { echo "FAILED: arj"; fail=1; }
  check [ -f "$out/v.a01" ]
  got=$(ours "$out/v.arj"); rc=$?
  check [ $rc = 0 ]
  same v.arj "$(printf '%s\n' "$got" | sort)" "$(files_crc32 "$flat" | sort)"
  # CAB by gcab.
  (cd "$flat" && gcab -c -z "$out/c.cab" small.txt sub/big.bin) || { echo "FAILED: gcab"; fail=1; }
  got=$(ours "$out/c.cab"); rc=$?
  check [ $rc = 0 ]
  same c.cab "$got" "$(oracle7z "$out/c.cab")"
  check [ "$(arc list "$(win "$out/c.cab")" | cut -f3 | sort -u)" = 1 ]
  # ARC: 8.3 names, CRC-16 (polynomial 0xA001) zero-extended.
  mkdir -p "$out/arcsrc"
  seq 1 4000 > "$out/arcsrc/NUMS.TXT"
  printf 'tiny' > "$out/arcsrc/TINY.TXT"
  (cd "$out/arcsrc" && /usr/bin/arc a "$out/x.arc" NUMS.TXT TINY.TXT >/dev/null) \
    || { echo "FAILED: arc"; fail=1; }
  want=$(/usr/bin/python3 - "$out/arcsrc" <<'PY'
import os, sys
def crc16(b):
    c = 0
    for x in b:
        c ^= x
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c
d = sys.argv[1]
for n in sorted(os.listdir(d)):
    b = open(os.path.join(d, n), "rb").read()
    print("%d\t%08x\t%s" % (len(b), crc16(b), n))
PY
)
  got=$(ours "$out/x.arc"); rc=$?
  check [ $rc = 0 ]
  same x.arc "$(printf '%s\n' "$got" | sort)" "$want"
  # uuencode: the name on the "begin" line, the decoded size.
  uuencode "$src/numbers.txt" "my numbers.txt" > "$out/n.uue"
  got=$(ours "$out/n.uue"); rc=$?
  check [ $rc = 0 ]
  same n.uue "$got" "$(printf '%s\t00000000\tmy numbers.txt' "$(stat -c %s "$src/numbers.txt")")"
fi

[ $fail = 0 ] && echo "arc list ($part): all checks passed"
exit $fail
