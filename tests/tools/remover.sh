#!/usr/bin/env bash
# remover.sh BUILD_DIR delete|shred|move|back|cut|force|busy|deny|nextstart
# remover-cli against Wine's file system, each part in a private copy of the
# clean prefix (the parts run side by side). Canaries lie outside the prefix
# behind Unix links (which Wine shows as a plain file, or as a folder link no
# Win32 call removes); every check reads the host's own view of the files.
# delete: a tree holding links to the canaries, a read-only file, a file
# link, a folder link, a missing path and the drive root in one run;
# shred: hard-linked files skipped, then shredded at each level and read
# through their second name outside the prefix, one whose other name lies
# in the system folder never written; a file link and a folder
# left; move: drive D: on another file system, a move that fails at the
# junction (Wine's disks hold none: the move says so), one without room,
# one with a file held open, each leaving the program hash-identical, no
# copy on D: and MovedAppList unwritten, and one onto a D: that is the
# program's own folder, refused as a folder a drive alias reaches, leaving
# nothing inside it; back: a hand-made
# moved program whose old path is a Unix folder link (no Win32 call removes
# it), and damaged MovedAppList entries; cut: a move whose process is killed
# while it copies, then `mover list`, which finds the program whole where it
# was; force: files other programs hold (open with no sharing, inside a
# folder, loaded as a library) while a pipe holder waits on its pipe: a
# plain delete leaves them, the force delete frees and names the holders
# while they keep running (their next write fails), a library waits for the
# next start in this program's own folder or goes with its program ended; a
# system file and a path through a link to the canaries are refused;
# nextstart: what waits for the next start is named there by this
# program's own folder alone, so a folder swapped for a link to the system
# folder afterwards leads the next start's delete nowhere; busy: force deletes while
# other programs keep starting and ending (Wine's server crashed, ending
# every program of the session, when the system's handle table was read
# then): each frees and deletes its file, and a program started first still
# runs at the end; deny: short (8.3) names of
# protected folders, of the program's own folder, and the Windows folder's
# own folders are refused (exit 3) with nothing gone. Runs inside
# scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "remover.sh $part: $*" >&2; exit 1; }
for f in remover-cli.exe Hexfell.dll uninstall_test_hold_open.exe tools_test_holder.exe update_core_tests.exe; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

. "$scripts/wine-test-prefix" "$build" "remover-$part"
c="$WINEPREFIX/drive_c"
mkdir -p "$c/remover" "$c/tw"
cp "$bin/remover-cli.exe" "$bin/Hexfell.dll" "$c/remover/"
cp "$bin/uninstall_test_hold_open.exe" "$c/remover/hold_open.exe"
cp "$bin/tools_test_holder.exe" "$c/remover/holder.exe"
# Only C: and the drives a part maps.
for l in "$WINEPREFIX"/dosdevices/?:; do
  [ "$l" = "$WINEPREFIX/dosdevices/c:" ] || rm -f "$l"
done

cli() { run 'C:\remover\remover-cli.exe' "$@"; }
expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
# check PYTHON WHAT: the expression on the driver's JSON (as `d`) must hold.
check() {
  /usr/bin/python3 -c "import json,sys; d=json.load(open('$WORK/out')); sys.exit(0 if ($1) else 1)" ||
    { cat "$WORK/out" "$WORK/err" >&2; fail "$2"; }
}
# manifest DIR: every entry below DIR (links not followed) with its kind,
# mode, size and digest or link target.
manifest() {
  /usr/bin/python3 - "$1" <<'EOF'
import hashlib, os, stat, sys
root = sys.argv[1]
for base, dirs, files in sorted(os.walk(root)):
    for name in sorted(dirs + files):
        p = os.path.join(base, name)
        s = os.lstat(p)
        rel = os.path.relpath(p, root)
        if stat.S_ISLNK(s.st_mode):
            print(rel, 'link', os.readlink(p))
        elif stat.S_ISDIR(s.st_mode):
            print(rel, 'dir', oct(s.st_mode & 0o777))
        else:
            print(rel, 'file', oct(s.st_mode & 0o777), s.st_size, hashlib.sha256(open(p, 'rb').read()).hexdigest())
EOF
}
same() {  # same DIR SAVED WHAT
  manifest "$1" > "$WORK/now.manifest"
  diff -u "$2" "$WORK/now.manifest" >&2 || fail "$3"
}

# Canaries outside the prefix, read-only where a change of attributes would show.
canary="$WORK/canary"
mkdir -p "$canary/dir"
echo canary > "$canary/file.txt"
chmod 444 "$canary/file.txt"
echo inner > "$canary/dir/inner.txt"
echo writable > "$canary/writable.txt"
manifest "$canary" > "$WORK/canary.manifest"

delete() {
  v="$c/rm"
  mkdir -p "$v/victim/sub" "$v/victim2"
  echo a > "$v/victim/a.txt"
  echo b > "$v/victim/sub/b.txt"
  chmod 444 "$v/victim/sub/b.txt"
  ln -s "$canary/dir" "$v/victim/sub/to-canary-dir"
  ln -s "$canary/file.txt" "$v/victim/to-canary-file"
  ln -s "$canary/writable.txt" "$v/victim/to-writable"
  echo lookalike > "$v/victim2/x.txt"
  echo single > "$v/single.txt"
  chmod 444 "$v/single.txt"
  ln -s "$canary/file.txt" "$v/flink"
  ln -s "$canary/dir" "$v/dlink"
  ln -s "$canary/writable.txt" "$v/wlink"
  manifest "$v/victim2" > "$WORK/victim2.manifest"

  cli delete --force 'C:\rm\victim' 'C:\rm\single.txt' 'C:\rm\flink' 'C:\rm\dlink' 'C:\rm\missing' 'C:\rm\victim2\..\..' \
    'C:\rm\wlink'
  expect 2 "delete"
  check "[r['done'] for r in d['results']] == [False, True, False, False, False, False, False]" "done flags"
  check "'could not be deleted' in d['results'][0]['reason']" "the tree's reason"
  check "d['results'][2]['reason'].startswith('a link to another file') and 'link' in d['results'][3]['reason'] \
and d['results'][6]['reason'].startswith('a link to another file')" "the links' reasons"
  check "d['results'][4]['reason'] == 'no such file or folder'" "the missing path's reason"
  check "d['results'][5]['reason'] == 'Can not delete the entire disk.'" "the root's reason"
  # The tree went but for the links Wine cannot remove without touching
  # what they lead to (its delete of a link shown as a file removes the
  # file behind it); nothing behind a link changed, not even its mode.
  [ "$(cd "$v/victim" && find . | sort | tr '\n' ' ')" = ". ./sub ./sub/to-canary-dir ./to-canary-file ./to-writable " ] ||
    fail "left of the tree: $(cd "$v/victim" && find . | sort | tr '\n' ' ')"
  [ ! -e "$v/single.txt" ] || fail "the read-only file is still there"
  # Wine removes neither kind of link as a link; they stay, and what they
  # lead to is untouched.
  [ -L "$v/flink" ] && [ -L "$v/dlink" ] && [ -L "$v/wlink" ] || fail "the links: $(ls -l "$v")"
  same "$canary" "$WORK/canary.manifest" "the canaries changed"
  same "$v/victim2" "$WORK/victim2.manifest" "the look-alike folder changed"

  # A folder alone whose files all went but a link Wine cannot remove:
  # partly done, not "nothing changed".
  mkdir -p "$v/victim3"
  echo c > "$v/victim3/c.txt"
  ln -s "$canary/file.txt" "$v/victim3/to-canary-file"
  cli delete 'C:\rm\victim3'
  expect 2 "delete of a folder that keeps a link"
  check "d['results'][0]['done'] is False" "the partly deleted folder's result"
  [ ! -e "$v/victim3/c.txt" ] && [ -L "$v/victim3/to-canary-file" ] || fail "victim3: $(ls -l "$v/victim3")"
  same "$canary" "$WORK/canary.manifest" "the canaries changed"
}

shred() {
  x="$c/sh"
  mkdir -p "$x/folder" "$WORK/outside"
  echo in > "$x/folder/in.txt"
  for level in 0 1 2; do
    head -c 300000 /dev/urandom > "$x/hl$level"
    ln "$x/hl$level" "$WORK/outside/hl$level"
    cp "$x/hl$level" "$WORK/orig$level"
  done
  head -c 1000 /dev/urandom > "$x/readonly.bin"
  chmod 444 "$x/readonly.bin"
  : > "$x/empty"
  ln -s "$canary/file.txt" "$x/flink"
  ln -s "$canary/dir" "$x/dlink"

  # A file with a second name is left unless that is asked for.
  cli shred --level 2 'C:\sh\hl0'
  expect 1 "shred of a hard-linked file"
  check "d['results'][0]['done'] is False and '2 names' in d['results'][0]['reason']" "the hard link's reason"
  cmp -s "$x/hl0" "$WORK/orig0" && cmp -s "$WORK/outside/hl0" "$WORK/orig0" || fail "the skipped file changed"

  for level in 0 1 2; do
    cli shred --level $level --multi-link shred "C:\\sh\\hl$level"
    expect 0 "shred --level $level"
    want=$((level == 0 ? 1 : level == 1 ? 3 : 7))
    check "d['results'][0] == {'path': 'C:\\\\sh\\\\hl$level', 'done': True, 'passes': $want, 'reason': None}" \
      "level $level result"
    [ ! -e "$x/hl$level" ] || fail "hl$level is still there"
    # What the last pass left, read through the other name.
    /usr/bin/python3 - "$WORK/outside/hl$level" "$WORK/orig$level" $level <<'EOF' || fail "level $level: the last pass is not in the file"
import sys
got, orig, level = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), int(sys.argv[3])
assert len(got) == len(orig), 'size %d' % len(got)
if level == 0:
    assert got == b' ' * len(orig), 'not spaces'
else:
    same = sum(a == b for a, b in zip(got, orig))
    assert same < len(orig) // 64, '%d bytes as they were' % same
    assert len(set(got)) == 256, 'not random'
EOF
  done

  # A file one of whose names lies in the Windows folder is never written,
  # whatever is confirmed: Wine lists no names of a file, so the door finds
  # them by the file's identity there. (The system folder's file is the
  # test's: Wine's own modules are shared with other prefixes.)
  cp "$bin/tools_test_holder.exe" "$c/windows/system32/twshred.exe"
  chmod 444 "$c/windows/system32/twshred.exe"
  ln "$c/windows/system32/twshred.exe" "$x/n.exe"
  cli shred --level 2 --multi-link shred 'C:\sh\n.exe'
  expect 3 "shred of a file named in the Windows folder too"
  check "d['results'][0]['done'] is False and d['results'][0]['passes'] == 0 \
and 'system32\\\\twshred.exe' in d['results'][0]['reason'].lower()" "the system name's reason"
  cmp -s "$c/windows/system32/twshred.exe" "$bin/tools_test_holder.exe" || fail "the system folder's file changed"
  [ "$(stat -c %a "$c/windows/system32/twshred.exe")" = 444 ] || fail "its read-only mark changed"
  [ -e "$x/n.exe" ] || fail "its other name went"
  rm "$x/n.exe"

  cli shred 'C:\sh\readonly.bin' 'C:\sh\empty' 'C:\sh\flink' 'C:\sh\dlink' 'C:\sh\folder'
  expect 2 "shred of the rest"
  check "[(r['done'], r['passes']) for r in d['results']] == [(True, 1), (True, 1), (False, 0), (False, 0), (False, 0)]" \
    "shred results"
  check "'link' in d['results'][2]['reason'] and 'link' in d['results'][3]['reason']" "the links' reasons"
  same "$canary" "$WORK/canary.manifest" "the canaries changed"
  # No shredded file is left under another name.
  [ "$(cd "$x" && find . | sort | tr '\n' ' ')" = ". ./dlink ./flink ./folder ./folder/in.txt " ] ||
    fail "left in the folder: $(cd "$x" && find . | sort | tr '\n' ' ')"
}

# A registry file of Uninstall entries: NAME LOCATION SIZE_KB lines.
install_programs() {
  {
    printf 'REGEDIT4\r\n'
    while read -r name location kb; do
      printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s]\r\n' "$name"
      printf '"DisplayName"="%s"\r\n"InstallLocation"="%s"\r\n"EstimatedSize"=dword:%08x\r\n' "$name" "$location" "$kb"
    done
  } > "$c/programs.reg"
  run regedit /S 'C:\programs.reg'
  expect 0 "regedit"
}

# D: on another file system than C:, as a second disk is.
map_d() {
  other=$(mktemp -d /tmp/remover_d.XXXXXX)
  [ "$(stat -c %d "$other")" != "$(stat -c %d "$c")" ] || fail "/tmp is on the file system of C:: no second drive"
  ln -s "$other" "$WINEPREFIX/dosdevices/d:"
}

make_app() {  # make_app FOLDER
  mkdir -p "$1/data" "$1/empty"
  head -c 200000 /dev/urandom > "$1/app.exe"
  echo "read me" > "$1/readme.txt"
  chmod 444 "$1/readme.txt"
  head -c 70000 /dev/urandom > "$1/data/db.bin"
}

move() {
  map_d
  for a in MoverApp BigApp HeldApp; do make_app "$c/Apps/$a"; done
  install_programs <<EOF
MoverApp C:\\\\Apps\\\\MoverApp 16
BigApp C:\\\\Apps\\\\BigApp 2147483647
HeldApp C:\\\\Apps\\\\HeldApp\\\\ 16
EOF
  for a in MoverApp BigApp HeldApp; do manifest "$c/Apps/$a" > "$WORK/$a.manifest"; done

  cli mover list --app-folder 'C:\tw'
  expect 0 "mover list"
  check "sorted((m['name'], m['source']) for m in d['movable'] if m['name'] in ('MoverApp','BigApp','HeldApp')) == \
[('BigApp', 'C:\\\\Apps\\\\BigApp'), ('HeldApp', 'C:\\\\Apps\\\\HeldApp'), ('MoverApp', 'C:\\\\Apps\\\\MoverApp')] \
and d['moved'] == []" "the lists"
  check "[m['size'] for m in d['movable'] if m['name'] == 'MoverApp'] == [270008]" "the measured size"

  # Wine's disks hold no junctions: the move rolls back and says so, never
  # "please reboot".
  cli mover move MoverApp --app-folder 'C:\tw'
  expect 1 "mover move MoverApp"
  check "d == {'error': 11, 'text': 'Can not move your program: the disk \"C:\\\\\" can not hold a link folder (a directory junction), which takes the program\\'s place there once it is moved.\\r\\nThe program was not moved.', 'dest': None}" \
    "the junction's failure"
  cli mover move BigApp --app-folder 'C:\tw'
  expect 1 "mover move BigApp"
  check "d['error'] == 3 and d['dest'] is None" "no room"

  wine 'C:\remover\hold_open.exe' 'C:\Apps\HeldApp\data\db.bin' 'C:\tw\ready' 'C:\tw\release' &
  holder=$!
  for _ in $(seq 200); do [ -e "$c/tw/ready" ] && break; sleep 0.05; done
  [ -e "$c/tw/ready" ] || fail "the file was never held"
  cli mover move HeldApp --app-folder 'C:\tw'
  expect 1 "mover move HeldApp"
  check "d['error'] == 4 and 'C:\\\\Apps\\\\HeldApp\\\\data\\\\db.bin' in d['text']" "the file in use"
  : > "$c/tw/release"
  wait "$holder"

  for a in MoverApp BigApp HeldApp; do same "$c/Apps/$a" "$WORK/$a.manifest" "$a changed"; done
  [ "$(cd "$c/Apps" && ls | tr '\n' ' ')" = "BigApp HeldApp MoverApp " ] || fail "beside the programs: $(ls "$c/Apps")"
  [ -z "$(ls -A "$other")" ] || fail "left on D:: $(cd "$other" && find . | tr '\n' ' ')"
  [ ! -e "$c/tw/MovedAppList" ] || fail "MovedAppList was written"

  # D: is the program's own folder: the folder is reached through a drive
  # alias, so it is no scope a move takes whole. Refused before anything is
  # made on D: (inside the program) or anything moves.
  make_app "$c/Apps/SelfApp"
  install_programs <<EOF
SelfApp C:\\\\Apps\\\\SelfApp 16
EOF
  manifest "$c/Apps/SelfApp" > "$WORK/SelfApp.manifest"
  rm "$WINEPREFIX/dosdevices/d:"
  ln -s "$c/Apps/SelfApp" "$WINEPREFIX/dosdevices/d:"
  cli mover move SelfApp --app-folder 'C:\tw'
  expect 3 "mover move SelfApp"
  grep -q 'drive alias' "$WORK/err" || fail "SelfApp: $(cat "$WORK/err")"
  same "$c/Apps/SelfApp" "$WORK/SelfApp.manifest" "SelfApp changed (a folder left inside it?)"
  [ ! -e "$c/tw/MovedAppList" ] || fail "MovedAppList was written"
  [ ! -e "$c/tw/MoveInProgress" ] || fail "the note of the move was left"
}

# A move whose process is killed half way through its copy: the program's
# folder has stepped aside and a partial copy lies on D:. The next mover
# command puts the program back whole where it was before it lists.
cut() {
  map_d
  a="$c/Apps/CutApp"
  mkdir -p "$a/data"
  head -c 300000 /dev/urandom > "$a/app.exe"
  /usr/bin/python3 -c "import os,sys
for i in range(1500): open(os.path.join(sys.argv[1], 'part%d.bin' % i), 'wb').write(os.urandom(40000))" "$a/data"
  install_programs <<EOF
CutApp C:\\\\Apps\\\\CutApp 16
EOF
  manifest "$a" > "$WORK/CutApp.manifest"
  copy="$other/TUninstaller Programs/CutApp/data"
  /usr/lib/wine/wine64 'C:\remover\remover-cli.exe' mover move CutApp --app-folder 'C:\tw' \
    < /dev/null > "$WORK/cut.out" 2> "$WORK/cut.err" &
  mover=$!
  # Cut short once the copy is under way: some files on D:, not all.
  for _ in $(seq 1200); do
    n=$(find "$copy" -maxdepth 1 -type f 2>/dev/null | wc -l || true)
    [ "$n" -ge 20 ] && break
    kill -0 "$mover" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$mover" 2>/dev/null || fail "the move ended before it was cut short: $(cat "$WORK/cut.out" "$WORK/cut.err")"
  kill -KILL "$mover"
  { wait "$mover"; } 2>/dev/null || true
  [ -d "$c/Apps/CutApp (moving)" ] && [ ! -e "$a" ] || fail "not cut short mid-move: $(ls "$c/Apps")"
  [ -e "$c/tw/MoveInProgress" ] || fail "no note of the move in progress"
  n=$(find "$copy" -maxdepth 1 -type f | wc -l)
  [ "$n" -lt 1500 ] || fail "the copy was whole ($n files) when the move was cut short"

  cli mover list --app-folder 'C:\tw'
  expect 0 "mover list after the cut"
  check "'rolled back' in d['interrupted'] and 'C:\\\\Apps\\\\CutApp' in d['interrupted'] and \
[m['source'] for m in d['movable'] if m['name'] == 'CutApp'] == ['C:\\\\Apps\\\\CutApp']" "the list after the cut"
  grep -q 'rolled back' "$WORK/err" || fail "the roll-back was not said: $(cat "$WORK/err")"
  same "$a" "$WORK/CutApp.manifest" "CutApp is not whole where it was"
  [ "$(cd "$c/Apps" && ls | tr '\n' ' ')" = "CutApp " ] || fail "beside the program: $(ls "$c/Apps")"
  [ -z "$(ls -A "$other")" ] || fail "left on D:: $(cd "$other" && find . -maxdepth 2 | tr '\n' ' ')"
  [ ! -e "$c/tw/MovedAppList" ] || fail "MovedAppList was written"
  [ ! -e "$c/tw/MoveInProgress" ] || fail "the note stays after the roll-back"

  # Said once: the next start finds nothing to do.
  cli mover list --app-folder 'C:\tw'
  expect 0 "mover list again"
  check "d['interrupted'] is None" "a second roll-back"
}

back() {
  map_d
  moved="$other/TUninstaller Programs/MovedApp"
  make_app "$moved"
  mkdir -p "$c/Apps"
  ln -s "$moved" "$c/Apps/MovedApp"
  install_programs <<EOF
MovedApp C:\\\\Apps\\\\MovedApp 16
Damaged C:\\\\Apps\\\\Damaged 16
Elsewhere C:\\\\Apps\\\\Elsewhere 16
EOF
  printf '%s\r\n' '[AppMovedList]' 'MovedApp=1' 'Damaged=1' 'Elsewhere=1' '[MovedApp]' 'Program Name=MovedApp' \
    'Program Size=270008' 'SourcePath=C:\Apps\MovedApp' 'MoveToPath=D:\TUninstaller Programs\MovedApp' \
    '[Damaged]' 'Program Size=many' 'SourcePath=C:\Apps\Damaged' \
    '[Elsewhere]' 'SourcePath=C:\Apps\Elsewhere' 'MoveToPath=X:\TUninstaller Programs\Elsewhere' > "$c/tw/MovedAppList"
  cp "$c/tw/MovedAppList" "$WORK/MovedAppList"
  manifest "$moved" > "$WORK/moved.manifest"

  cli mover list --app-folder 'C:\tw'
  expect 0 "mover list"
  check "sorted((m['name'], m['source'], m['move_to']) for m in d['moved']) == [('Damaged', 'C:\\\\Apps\\\\Damaged', ''), \
('Elsewhere', 'C:\\\\Apps\\\\Elsewhere', 'X:\\\\TUninstaller Programs\\\\Elsewhere'), \
('MovedApp', 'C:\\\\Apps\\\\MovedApp', 'D:\\\\TUninstaller Programs\\\\MovedApp')]" "the moved list"

  # The old path is a folder link no Win32 call removes: the copy made
  # beside it goes again, and the program stays where it was moved.
  cli mover back MovedApp --app-folder 'C:\tw'
  expect 1 "mover back MovedApp"
  check "d == {'error': 6, 'text': 'Can not move program back: can not delete the source link folder.', 'dest': None}" \
    "the link that stays"
  cli mover back Damaged --app-folder 'C:\tw'
  expect 3 "mover back Damaged"
  grep -q "no MoveToPath" "$WORK/err" || fail "Damaged: $(cat "$WORK/err")"
  cli mover back Elsewhere --app-folder 'C:\tw'
  expect 3 "mover back Elsewhere"
  grep -q 'is the drive X:\\ connected' "$WORK/err" || fail "Elsewhere: $(cat "$WORK/err")"
  cli mover move MovedApp --app-folder 'C:\tw'
  expect 3 "mover move of a moved program"

  same "$moved" "$WORK/moved.manifest" "the moved program changed"
  [ "$(readlink "$c/Apps/MovedApp")" = "$moved" ] || fail "the link changed"
  [ "$(cd "$c/Apps" && ls | tr '\n' ' ')" = "MovedApp " ] || fail "beside the link: $(ls "$c/Apps")"
  cmp -s "$c/tw/MovedAppList" "$WORK/MovedAppList" || fail "MovedAppList changed"
}

await() {  # await FILE WHAT
  for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done
  fail "$2 never came"
}
pending() { run reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations; }

force() {
  f="$c/fd"
  mkdir -p "$f/folder/sub" "$f/lib"
  echo held > "$f/held.txt"
  echo inner > "$f/folder/sub/inner.txt"
  echo free > "$f/folder/free.txt"
  cp "$bin/tools_test_holder.exe" "$f/lib/lib.dll"
  cp "$bin/tools_test_holder.exe" "$f/lib/lib2.dll"
  ln -s "$canary/dir" "$f/jump"
  cp "$c/windows/system32/kernel32.dll" "$WORK/kernel32.dll"
  H='C:\remover\holder.exe'
  # A pipe with a thread blocked on it stays open all along: no search may
  # wait on it.
  wine "$H" pipe 'C:\fd\r0' 'C:\fd\go0' > /dev/null 2>&1 &
  wine "$H" file 'C:\fd\held.txt' 'C:\fd\r1' 'C:\fd\go1' 'C:\fd\report1' > /dev/null 2>&1 &
  wine "$H" file 'C:\fd\folder\sub\inner.txt' 'C:\fd\r2' 'C:\fd\go2' 'C:\fd\report2' > /dev/null 2>&1 &
  wine "$H" load 'C:\fd\lib\lib.dll' 'C:\fd\r3' 'C:\fd\go3' > /dev/null 2>&1 &
  wine "$H" load 'C:\fd\lib\lib2.dll' 'C:\fd\r4' 'C:\fd\go4' > /dev/null 2>&1 &
  for r in r0 r1 r2 r3 r4; do await "$f/$r" "holder $r"; done

  # A plain delete frees nothing and leaves nothing for the next start.
  cli delete 'C:\fd\held.txt'
  expect 1 "plain delete of a held file"
  check "d['results'][0]['done'] is False and 'in use' in d['results'][0]['reason'] \
and d['results'][0]['at_next_start'] is False and d['results'][0]['freed_from'] == []" "the plain delete's result"
  [ -e "$f/held.txt" ] || fail "the plain delete removed the held file"
  pending
  [ "$rc" != 0 ] || fail "a plain delete scheduled something: $(cat "$WORK/out")"

  cli delete --force 'C:\fd\held.txt' 'C:\fd\folder'
  expect 0 "force delete of a held file and a folder holding one"
  check "all(r['done'] and len(r['freed_from']) == 1 and r['freed_from'][0]['image'] == 'holder.exe' \
and r['status'] == 'Deleted (freed from holder.exe, pid %d)' % r['freed_from'][0]['pid'] for r in d['results'])" \
    "the holders named"
  check "d['results'][0]['freed_from'] != d['results'][1]['freed_from']" "each file its own holder"
  [ ! -e "$f/held.txt" ] && [ ! -e "$f/folder" ] || fail "left: $(cd "$f" && find . | sort | tr '\n' ' ')"
  # The holders kept running; their handle is gone from under them.
  touch "$f/go1" "$f/go2"
  await "$f/report1" "the first holder's report"
  await "$f/report2" "the second holder's report"
  [ "$(cat "$f/report1")" = "write failed 6" ] && [ "$(cat "$f/report2")" = "write failed 6" ] ||
    fail "the holders' writes: $(cat "$f/report1") / $(cat "$f/report2")"

  # A loaded library has no handle to close: it waits for the next start,
  # moved out of its place into this program's own folder for it, whose
  # name alone the system is given.
  cli delete --force 'C:\fd\lib\lib.dll'
  expect 2 "force delete of a loaded library"
  check "d['results'][0]['done'] is False and d['results'][0]['at_next_start'] is True \
and d['results'][0]['status'] == 'Deleted at next start (in use by holder.exe as a program file)'" "the library's result"
  [ ! -e "$f/lib/lib.dll" ] || fail "the library is still in its place"
  waiting=$(find "$c" -maxdepth 1 -name 'TarnwellUninstaller.NextStart.*')
  cmp -s "$waiting/lib.dll" "$bin/tools_test_holder.exe" || fail "the library does not wait in $waiting"
  pending
  grep -qi 'TarnwellUninstaller.NextStart.[0-9a-f]*\\lib.dll' "$WORK/out" || fail "not scheduled: $(cat "$WORK/out")"
  ! grep -qi 'fd\\lib' "$WORK/out" || fail "its old place is named: $(cat "$WORK/out")"
  # Allowed to end its program, it goes now.
  cli delete --force --end-programs 'C:\fd\lib\lib2.dll'
  expect 0 "force delete of a loaded library, ending its program"
  check "d['results'][0]['done'] and d['results'][0]['freed_from'][0]['image'] == 'holder.exe' \
and d['results'][0]['status'].endswith(', ended)')" "the library's program ended"
  [ ! -e "$f/lib/lib2.dll" ] || fail "the library is still there"

  # Refused whatever the force: a system file, a path through a link.
  cli delete --force --end-programs 'C:\windows\system32\kernel32.dll' 'C:\fd\jump\inner.txt'
  expect 3 "force delete of protected and linked targets"
  check "'system folder' in d['results'][0]['reason'] and 'a link in its folders' in d['results'][1]['reason']" \
    "the refusals"
  cmp -s "$c/windows/system32/kernel32.dll" "$WORK/kernel32.dll" || fail "kernel32.dll changed"
  same "$canary" "$WORK/canary.manifest" "the canaries changed"

  touch "$f/go0" "$f/go3"
  wait
}

busy() {
  f="$c/fd"
  mkdir -p "$f"
  H='C:\remover\holder.exe'
  # Started first, and asked to end last: a program of the session all along.
  wine "$H" pipe 'C:\fd\r0' 'C:\fd\go0' > /dev/null 2>&1 &
  witness=$!
  await "$f/r0" "the first program"
  # Programs starting and ending one after another, six at a time (a test
  # program of the project: threads, windows, a few dozen handles each).
  churn() {
    while [ ! -e "$WORK/busy.stop" ]; do
      wine "$bin/update_core_tests.exe" --gtest_filter='UpdateDownloadUrl.*' > /dev/null 2>&1
    done
  }
  churners=()
  for _ in 1 2 3 4 5 6; do churn & churners+=($!); done
  # A failed check ends the script: the programs beside it end too.
  trap 'touch "$WORK/busy.stop"; for r in $(seq 0 8); do touch "$f/go$r"; done' EXIT
  for round in $(seq 8); do
    echo held > "$f/held$round.txt"
    wine "$H" file "C:\fd\held$round.txt" "C:\fd\r$round" "C:\fd\go$round" "C:\fd\report$round" > /dev/null 2>&1 &
    await "$f/r$round" "holder $round"
    cli delete --force "C:\fd\held$round.txt"
    expect 0 "force delete $round beside programs starting and ending"
    check "d['results'][0]['done'] and d['results'][0]['freed_from'][0]['image'] == 'holder.exe'" \
      "round $round's holder named"
    [ ! -e "$f/held$round.txt" ] || fail "round $round: the file is still there"
    touch "$f/go$round"
  done
  touch "$WORK/busy.stop"
  wait "${churners[@]}"
  kill -0 "$witness" 2>/dev/null || fail "the program started first has ended: Wine's server went down"
  touch "$f/go0"
  wait
}

# A force delete leaves nothing for the next start by a name another program
# could redirect: a folder holding a library in use, named like a file of
# the system folder, is force-deleted, then swapped for a link to the system
# folder (what malware that holds the folder would do); the list the system
# carries out at its next start names only this program's own folder, and
# that start (Wine's boot) deletes the held file there and nothing of the
# Windows folder. (Wine takes a library named like one of its own from its
# own, so the system folder's twin is the test's.)
nextstart() {
  d="$c/data"
  mkdir -p "$d/x"
  cp "$bin/tools_test_holder.exe" "$d/x/twheld.dll"
  cp "$bin/tools_test_holder.exe" "$c/windows/system32/twheld.dll"
  echo beside > "$d/x/beside.txt"
  files_of() { (cd "$1" && find . -type f -printf '%p %s\n' | sort); }
  files_of "$c/windows" > "$WORK/windows.before"
  wine 'C:\remover\holder.exe' load 'C:\data\x\twheld.dll' 'C:\data\r1' 'C:\data\go1' > /dev/null 2>&1 &
  holder=$!
  await "$d/r1" "the holder"
  cli delete --force 'C:\data\x'
  expect 2 "force delete of a folder holding a library in use"
  check "d['results'][0]['at_next_start'] is True and d['results'][0]['done'] is False \
and d['results'][0]['status'] == 'Deleted at next start (in use by holder.exe as a program file)'" "the folder's result"
  # The program ends, and the folder is swapped for the link.
  touch "$d/go1"
  wait "$holder" || true
  rm -rf "$d/x"
  ln -s "$c/windows/system32" "$d/x"
  pending
  [ "$rc" = 0 ] || fail "nothing is left for the next start: $(cat "$WORK/err")"
  /usr/bin/python3 - "$WORK/out" <<'EOF2' || fail "the next start's list: $(cat "$WORK/out")"
import re, sys
text = open(sys.argv[1], encoding='utf-8', errors='replace').read()
line = next(l for l in text.splitlines() if 'PendingFileRenameOperations' in l)
names = [n for n in line.split('REG_MULTI_SZ', 1)[1].strip().split('\\0') if n]
assert names, 'no names'
for n in names:
    assert re.match(r'^\\\?\?\\C:\\TarnwellUninstaller\.NextStart\.[0-9a-f]{16}(\\twheld\.dll)?$', n, re.I), n
EOF2
  waiting=$(find "$c" -maxdepth 1 -name 'TarnwellUninstaller.NextStart.*')
  [ "$(ls "$waiting")" = twheld.dll ] || fail "the next-start folder holds: $(ls -la "$waiting")"
  # The next start: Wine's boot carries out the list.
  wine wineboot -r > /dev/null 2>&1 || true
  [ ! -e "$waiting/twheld.dll" ] || fail "the next start did not delete the held file"
  files_of "$c/windows" > "$WORK/windows.after"
  missing=$(comm -23 "$WORK/windows.before" "$WORK/windows.after")
  [ -z "$missing" ] || fail "changed or gone in the Windows folder: $missing"
  cmp -s "$c/windows/system32/twheld.dll" "$bin/tools_test_holder.exe" || fail "the system folder's twheld.dll changed"
}

# short_name FOLDER NAME: the 8.3 alias Wine gives NAME in FOLDER.
short_name() {
  wine cmd /c "dir /x $1" | tr -d '\r' | NAME="$2" /usr/bin/python3 -c '
import os, sys
for line in sys.stdin:
    if "<DIR>" not in line: continue
    rest = line.split("<DIR>", 1)[1].split(None, 1)
    if len(rest) == 2 and rest[1].strip() == os.environ["NAME"]:
        print(rest[0]); break'
}
# sizes DIR: every entry below DIR with its size (links not followed).
sizes() { (cd "$1" && find . -printf '%p %y %s\n' | sort); }

deny() {
  cd "$c"
  own="$c/Tarnwell Remover"
  mkdir -p "$own"
  cp "$bin/remover-cli.exe" "$bin/Hexfell.dll" "$own/"
  local pd pf ow
  pd=$(short_name 'C:\' ProgramData)
  pf=$(short_name 'C:\' 'Program Files')
  ow=$(short_name 'C:\' 'Tarnwell Remover')
  [ -n "$pd" ] && [ -n "$pf" ] && [ -n "$ow" ] || fail "no short names: '$pd' '$pf' '$ow'"
  watched=(ProgramData 'Program Files' windows/Fonts windows/system32/drivers windows/system32/wbem 'Tarnwell Remover')
  for d in "${watched[@]}"; do sizes "$c/$d" > "$WORK/before.${d//\//_}"; done
  # Run from its own folder by its long name: that folder is this program's.
  # A share the sandbox cannot reach is refused as well: its long form
  # cannot be read.
  own_cli() { run 'C:\Tarnwell Remover\remover-cli.exe' "$@"; }
  while IFS='|' read -r args want; do
    # shellcheck disable=SC2086
    eval "own_cli $args"
    expect 3 "$args"
    check "all(not r['done'] and r['reason'] for r in d['results'])" "$args: a result done"
    check "$want" "$args: the reason"
  done <<EOF2
delete --force 'C:\\$pd'|'ProgramData' in d['results'][0]['reason']
delete --force 'C:\\$pd\\Microsoft'|'ProgramData' in d['results'][0]['reason']
delete 'C:\\$pf'|'Program Files' in d['results'][0]['reason']
delete --force 'c:\\$ow\\Hexfell.dll'|"uninstaller's folder" in d['results'][0]['reason']
shred 'C:\\$ow\\remover-cli.exe'|"uninstaller's folder" in d['results'][0]['reason']
delete --force 'C:\\windows\\Fonts'|'lies in the system folder' in d['results'][0]['reason']
delete 'C:\\windows\\system32\\drivers' 'C:\\windows\\system32\\wbem'|all('system folder' in r['reason'] for r in d['results'])
delete --force '\\\\?\\C:\\windows\\fonts\\'|'system folder' in d['results'][0]['reason']
delete --force '\\\\localhost\\C\$\\windows\\Fonts'|any(w in d['results'][0]['reason'] for w in ('system folder', 'cannot be established'))
shred 'C:\\windows\\system32\\kernel32.dll'|'system folder' in d['results'][0]['reason']
EOF2
  for d in "${watched[@]}"; do
    sizes "$c/$d" > "$WORK/after.${d//\//_}"
    cmp -s "$WORK/before.${d//\//_}" "$WORK/after.${d//\//_}" || fail "$d changed"
  done
}

case "$part" in
  delete|shred|move|back|cut|force|busy|deny|nextstart) "$part" ;;
  *) fail "unknown part '$part'" ;;
esac
echo "remover.sh: $part passed"
