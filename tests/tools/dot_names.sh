#!/usr/bin/env bash
# dot_names.sh BUILD_DIR
# Names that end in a dot or a blank, in every tool that deletes: beside
# "name" lie "name." and "name " (made on the host, where such names are
# plain), each with bytes of its own. A name given in the literal "\\?\"
# form, or found by a walk, is acted on as exactly that file; a plainly
# typed "name." keeps Win32's reading ("name"). Checked by the host's own
# view of the files: what was named is gone (or, backed up, holds its own
# bytes in the backup) and every neighbour is byte for byte as it was.
# remover-cli delete and shred, cleaner-cli junk clean (the held "name"
# that the scan leaves out must stay), uninstall-cli remove of a program
# folder. Runs inside scripts/wine-ctest's sandbox, in a private prefix.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "dot_names.sh: $*" >&2; exit 1; }
for f in remover-cli.exe Hexfell.dll cleaner-cli.exe uninstall-cli.exe uninstall_test_hold_open.exe; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

. "$scripts/wine-test-prefix" "$build" dot_names
c="$WINEPREFIX/drive_c"
mkdir -p "$c/dottest"
for f in remover-cli.exe Hexfell.dll cleaner-cli.exe uninstall-cli.exe uninstall_test_hold_open.exe; do
  cp "$bin/$f" "$c/dottest/"
done
cd "$c"

expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
# trio DIR NAME: NAME, "NAME." and "NAME " in DIR, each with bytes of its own.
trio() {
  mkdir -p "$1"
  printf 'plain %s\n' "$2" > "$1/$2"
  printf 'dot %s\n' "$2" > "$1/$2."
  printf 'blank %s\n' "$2" > "$1/$2 "
}
# left DIR NAME...: exactly these names remain of the trios in DIR, each
# with the bytes trio gave it.
left() {
  local dir=$1; shift
  /usr/bin/python3 - "$dir" "$@" <<'PY' || fail "after $what: $(ls -A "$dir" | sed 's/$/|/' | tr '\n' ' ')"
import os, sys
d, want = sys.argv[1], sorted(sys.argv[2:])
have = sorted(os.listdir(d))
assert have == want, (have, want)
for n in want:
    base = n.rstrip(". ")
    kind = "plain" if n == base else "dot" if n.endswith(".") else "blank"
    assert open(os.path.join(d, n)).read() == "%s %s\n" % (kind, base), n
PY
}

# ---- the forcible remover and the shredder
r="$c/rm"
for n in a b c d e; do trio "$r" "$n"; done
while IFS='|' read -r cmd typed code; do
  what="$cmd $typed"
  run 'C:\dottest\remover-cli.exe' $cmd "$typed"
  expect "$code" "$what"
done <<'CASES'
delete --force|\\?\C:\rm\a.|0
shred|\\?\C:\rm\b |0
delete|C:\rm\c.|0
shred|C:\rm\d |0
shred|\\?\C:\rm\e.|0
CASES
what="the remover's passes"
left "$r" "a" "a " "b" "b." "c." "c " "d." "d " "e" "e "

# ---- the junk clean
temp=$(wine cmd /c 'echo %TEMP%' | tr -d '\r')
t="$c/${temp#[Cc]:\\}"; t="${t//\\//}"
trio "$t/twdots" held
# The plain name is held open: the scan leaves it out, and a clean that
# took "held." for "held" would fail on it and leave "held." behind.
wine 'C:\dottest\uninstall_test_hold_open.exe' "$temp\\twdots\\held" 'C:\dottest\ready' 'C:\dottest\release' \
  > /dev/null 2>&1 &
for _ in $(seq 1 600); do [ -e "$c/dottest/ready" ] && break; sleep 0.05; done
[ -e "$c/dottest/ready" ] || fail "the holder did not start"
run 'C:\dottest\cleaner-cli.exe' junk clean
: > "$c/dottest/release"
wait
expect 0 "junk clean"
what="the junk clean"
left "$t/twdots" "held"

# ---- the complete uninstall's removal
trio "$c/DotApp" data
cp "$bin/uninstall_test_hold_open.exe" "$c/DotApp/dotapp.exe"
run 'C:\dottest\uninstall-cli.exe' remove 'C:\DotApp' --backup-root 'C:\bk' --name DotApp
expect 0 "remove"
[ ! -e "$c/DotApp" ] || fail "remove left $(ls -A "$c/DotApp" | tr '\n' '|')"
# Each name went into the backup with its own bytes.
/usr/bin/python3 - "$c/bk/Smart Scan" <<'PY' || fail "the backup does not hold each name's own bytes"
import os, sys
root = sys.argv[1]
sets = [os.path.join(root, s) for s in os.listdir(root) if os.path.isdir(os.path.join(root, s))]
assert len(sets) == 1, sets
info = [f for f in os.listdir(sets[0]) if f.endswith(".Info")]
lines = open(os.path.join(sets[0], info[0]), "rb").read()[2:].decode("utf-16-le").split("\r\n")
backups = {}
for line in lines:
    if line:
        backup, original = line.split('"')[1], line.split('"')[3]
        backups[original] = backup
# The program's folder went whole, or its files one by one.
folder = os.path.join(sets[0], backups["C:\\DotApp"]) if "C:\\DotApp" in backups else None
for name, kind in (("data", "plain"), ("data.", "dot"), ("data ", "blank")):
    where = os.path.join(folder, name) if folder else os.path.join(sets[0], backups["C:\\DotApp\\" + name])
    got = open(where).read()
    assert got == "%s data\n" % kind, (name, got, backups)
PY
echo "dot_names.sh passed"
