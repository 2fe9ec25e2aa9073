#!/usr/bin/env bash
# door.sh BUILD_DIR twin|alias|uninstall
# The remover's commands through the guarded door, against Wine's own
# Windows folder. twin: a folder "windows " (a blank at the end, made on the
# host, as any user makes one through "\\?\") deleted by its literal name
# goes alone, the real Windows folder keeps every entry; a folder twin
# "report." goes by sysmgr-cli force-delete and "report" beside it stays.
# alias: drives of the prefix mapped onto C:\windows and onto the profile
# are judged as the folders they lead to: delete, force delete and shred of
# a file in the Windows folder and delete of the Documents folder through
# them are refused (exit 3) with the canaries' bytes unchanged, while a
# file reached without a trick is deleted. uninstall: the complete
# uninstall of a program in "Twin App " (its scan walks that folder, not the
# "Twin App" beside it) takes its files alone. Runs inside scripts/wine-ctest's
# sandbox, in a private prefix.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "door.sh $part: $*" >&2; exit 1; }
for f in remover-cli.exe sysmgr-cli.exe uninstall-cli.exe Hexfell.dll; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

. "$scripts/wine-test-prefix" "$build" "door-$part"
c="$WINEPREFIX/drive_c"
mkdir -p "$c/door"
cp "$bin/remover-cli.exe" "$bin/sysmgr-cli.exe" "$bin/uninstall-cli.exe" "$bin/Hexfell.dll" "$c/door/"

expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
# listing DIR: the entries of DIR with a digest of each file, links not
# followed; subfolders by name and kind only.
listing() {
  /usr/bin/python3 - "$1" <<'PY'
import hashlib, os, stat, sys
d = sys.argv[1]
for n in sorted(os.listdir(d)):
    p = os.path.join(d, n)
    s = os.lstat(p)
    if stat.S_ISREG(s.st_mode):
        print(n, hashlib.sha256(open(p, 'rb').read()).hexdigest())
    else:
        print(n, stat.S_IFMT(s.st_mode))
PY
}
win="$c/windows"
echo 'door canary' > "$win/twcanary.txt"
listing "$win" > "$WORK/windows.before"
listing "$win/system32" > "$WORK/system32.before"
unchanged() {  # unchanged WHAT
  listing "$win" > "$WORK/windows.now"
  diff -u "$WORK/windows.before" "$WORK/windows.now" >&2 || fail "$1: the Windows folder changed"
  listing "$win/system32" > "$WORK/system32.now"
  diff -u "$WORK/system32.before" "$WORK/system32.now" >&2 || fail "$1: System32 changed"
}

case "$part" in
twin)
  mkdir -p "$c/windows /sub"
  echo twin > "$c/windows /twin.txt"
  echo twin > "$c/windows /sub/deep.txt"
  run 'C:\door\remover-cli.exe' delete --force '\\?\C:\windows '
  expect 0 "delete of the twin"
  [ ! -e "$c/windows " ] || fail "the twin stays: $(ls -A "$c/windows ")"
  unchanged "delete of the twin"

  mkdir -p "$c/data/report" "$c/data/report."
  echo report > "$c/data/report/r.txt"
  echo twin > "$c/data/report./t.txt"
  listing "$c/data/report" > "$WORK/report.before"
  run 'C:\door\sysmgr-cli.exe' force-delete '\\?\C:\data\report.'
  expect 0 "force delete of the folder twin"
  [ ! -e "$c/data/report." ] || fail "the folder twin stays"
  listing "$c/data/report" > "$WORK/report.now"
  diff -u "$WORK/report.before" "$WORK/report.now" >&2 || fail "the plain folder beside the twin changed"
  ;;
alias)
  user=$(cd "$c/users" && ls | grep -v '^Public$' | head -n 1)
  profile="$c/users/$user"
  mkdir -p "$profile/Documents/kept"
  echo document > "$profile/Documents/kept/doc.txt"
  listing "$profile/Documents/kept" > "$WORK/docs.before"
  ln -s ../drive_c/windows "$WINEPREFIX/dosdevices/x:"
  ln -s "../drive_c/users/$user" "$WINEPREFIX/dosdevices/y:"
  for cmd in 'delete' 'delete --force' 'shred'; do
    # shellcheck disable=SC2086
    run 'C:\door\remover-cli.exe' $cmd 'X:\twcanary.txt'
    expect 3 "$cmd through the drive mapped onto the Windows folder"
    grep -q 'twcanary' "$WORK/err" || fail "$cmd: the refusal is not said"
  done
  run 'C:\door\sysmgr-cli.exe' force-delete 'X:\twcanary.txt'
  expect 3 "sysmgr-cli force-delete through the drive mapped onto the Windows folder"
  run 'C:\door\remover-cli.exe' delete 'Y:\Documents'
  expect 3 "delete of the Documents folder through the drive mapped onto the profile"
  unchanged "the aliases"
  listing "$profile/Documents/kept" > "$WORK/docs.now"
  diff -u "$WORK/docs.before" "$WORK/docs.now" >&2 || fail "the Documents folder changed"
  # The same kind of item reached without a trick is deleted.
  mkdir -p "$c/data"
  echo plain > "$c/data/plain.txt"
  run 'C:\door\remover-cli.exe' delete 'C:\data\plain.txt'
  expect 0 "delete of a plain file"
  [ ! -e "$c/data/plain.txt" ] || fail "the plain file stays"
  ;;
uninstall)
  mkdir -p "$c/Twin App/sub" "$c/Twin App /sub"
  echo keep > "$c/Twin App/keep.txt"
  echo keep > "$c/Twin App/sub/keep.txt"
  echo twin > "$c/Twin App /twin.txt"
  echo twin > "$c/Twin App /sub/twin.txt"
  listing "$c/Twin App" > "$WORK/plain.before"
  listing "$c/Twin App/sub" > "$WORK/plain-sub.before"
  run 'C:\door\uninstall-cli.exe' remove '\\?\C:\Twin App ' --backup-root 'C:\bk' --name TwinApp
  expect 0 "remove of the twin"
  [ ! -e "$c/Twin App " ] || fail "the twin stays: $(find "$c/Twin App " | tr '\n' ' ')"
  [ -d "$c/Twin App/sub" ] || fail "the plain folder beside the twin lost its files: $(find "$c" -maxdepth 2 -name 'Twin*' | tr '\n' '|')"
  listing "$c/Twin App" > "$WORK/plain.now"
  listing "$c/Twin App/sub" > "$WORK/plain-sub.now"
  diff -u "$WORK/plain.before" "$WORK/plain.now" >&2 || fail "the plain folder beside the twin changed"
  diff -u "$WORK/plain-sub.before" "$WORK/plain-sub.now" >&2 || fail "the plain folder's subfolder changed"
  ;;
*) fail "unknown part" ;;
esac
echo "door.sh $part passed"
