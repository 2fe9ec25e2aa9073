#!/usr/bin/env bash
# process_door.sh BUILD_DIR processes|services|files|mapped|inuse|removal
# The guard's door for processes, handles and services, through the drivers
# that reach it, each part in a private copy of the clean prefix:
# processes: `uninstall-cli kill-by-image` (the in-use warning's way) ends
# a program of ours, but neither Wine's services.exe nor a csrss.exe
# running from the system folder, which it names as refused (exit 3);
# services: `sysmgr-cli service stop|delete` refuses a system-start driver
# (Wine's MountMgr and one of ours), a boot-start driver and a service whose
# program lies below the Windows folder, and still deletes our own service;
# files: `sysmgr-cli force-delete` closes no handle inside a csrss.exe of the
# system folder (the holder's handle still writes) and, since that handle
# shares nothing, cannot move the file out of its place for the next start
# either: it leaves nothing for the next start by the file's name, and says
# so with the holder; mapped: a file mapped into a program's memory waits for
# the next start in this program's own folder, the program named, never
# reported freed;
# inuse: a complete uninstall (`uninstall-cli remove --in-use close`, as the
# in-use warning's "Close Open files & Continue") frees a file that a program
# outside the target's folder holds, and keeps one a csrss.exe of the system
# folder holds, naming it as the reason; removal: the complete uninstall
# deletes the program's own service but keeps its system-start driver, key,
# program file and the folders on its way, saying why.
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "process_door.sh: $*" >&2; exit 1; }
for f in sysmgr-cli.exe uninstall-cli.exe Hexfell.dll tools_test_sleeper.exe tools_test_holder.exe; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

. "$scripts/wine-test-prefix" "$build" "process-door-$part"
c="$WINEPREFIX/drive_c"
sys="$c/windows/system32"
cd "$c"
mkdir -p "$c/door" "$c/data"
cp "$bin/sysmgr-cli.exe" "$bin/uninstall-cli.exe" "$bin/Hexfell.dll" "$c/door/"
cp "$bin/tools_test_sleeper.exe" "$c/door/sleeper.exe"
cp "$bin/tools_test_holder.exe" "$c/door/holder.exe"

cli() { run 'C:\door\sysmgr-cli.exe' "$@"; }
ucli() { run 'C:\door\uninstall-cli.exe' "$@"; }
expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
json() { /usr/bin/python3 -c "import json,sys; d=json.load(open('$WORK/out')); r=($1); print(r if r is not None else '')"; }
wait_for() {  # wait_for FILE
  for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done
  fail "$1 never appeared"
}
# pid_of NAME: the Windows process id of the first process of that image name.
pid_of() {
  cli processes --samples 1; expect 0 "processes"
  json "next((q['pid'] for q in d if q['image_name'].lower() == '$1'), '')"
}

processes() {
  # A program of ours goes.
  wine 'C:\door\sleeper.exe' 120000 > /dev/null 2>&1 &
  for _ in $(seq 100); do [ -n "$(pid_of sleeper.exe)" ] && break; sleep 0.1; done
  ucli kill-by-image 'C:\door\sleeper.exe'; expect 0 "kill-by-image of our sleeper"
  [ "$(json "len(d['ended']) == 1 and d.get('kept', []) == []")" = True ] || fail "kill-by-image printed $(cat "$WORK/out")"

  # Wine's service manager, and a csrss.exe in the system folder, stay.
  services_pid=$(pid_of services.exe)
  [ -n "$services_pid" ] || fail "no services.exe runs"
  ucli kill-by-image 'C:\windows\system32\services.exe'; expect 3 "kill-by-image of services.exe"
  [ "$(json "d['ended'] == [] and d['kept'][0]['refused'] and d['kept'][0]['pid'] == $services_pid")" = True ] ||
    fail "kill-by-image of services.exe printed $(cat "$WORK/out")"
  grep -q "the system cannot run without this process" "$WORK/err" || fail "$(cat "$WORK/err")"
  [ "$(pid_of services.exe)" = "$services_pid" ] || fail "services.exe was ended"

  cp "$bin/tools_test_sleeper.exe" "$sys/csrss.exe"
  wine 'C:\windows\system32\csrss.exe' 120000 > /dev/null 2>&1 &
  csrss_pid=
  for _ in $(seq 100); do csrss_pid=$(pid_of csrss.exe); [ -n "$csrss_pid" ] && break; sleep 0.1; done
  [ -n "$csrss_pid" ] || fail "csrss.exe never showed"
  ucli kill-by-image 'C:\Windows\System32\CSRSS.EXE'; expect 3 "kill-by-image of csrss.exe"
  [ "$(json "d['kept'][0]['image'].lower().endswith('csrss.exe') and d['kept'][0]['refused']")" = True ] ||
    fail "kill-by-image of csrss.exe printed $(cat "$WORK/out")"
  [ "$(pid_of csrss.exe)" = "$csrss_pid" ] || fail "csrss.exe was ended"
  cli close "$csrss_pid"; expect 3 "close of csrss.exe"
  [ "$(pid_of csrss.exe)" = "$csrss_pid" ] || fail "csrss.exe was ended by close"
  # The fixtures end with the prefix's server when the script ends.
}

services() {
  # Wine's mount manager.
  key='HKLM\System\CurrentControlSet\Services'
  reg_found "$key\MountMgr" Start || fail "Wine has no MountMgr service"
  cli service delete MountMgr; expect 3 "delete of MountMgr"
  # (Wine starts it on demand, from the system folder: refused for where it lies.)
  grep -q "sysmgr-cli: service delete MountMgr: .*; it is never deleted" "$WORK/err" || fail "$(cat "$WORK/err")"
  cli service stop MountMgr; expect 3 "stop of MountMgr"
  reg_found "$key\MountMgr" Start || fail "MountMgr was deleted"

  # Ours, by start type and by where the program lies. Wine's sc says why
  # it failed only on its error channel, which WINEDEBUG=-all silences: a
  # failed create said nothing, as a program Wine never started does.
  sc() { WINEDEBUG=-all,err+sc run sc "$@"; }
  sc create TwDoorSysDrv type= kernel start= system binPath= 'C:\data\ours.sys'; expect 0 "sc create system driver"
  sc create TwDoorBootDrv type= kernel start= boot binPath= 'C:\data\ours.sys'; expect 0 "sc create boot driver"
  sc create TwDoorWinSvc start= demand binPath= 'C:\windows\system32\door-test.exe'; expect 0 "sc create TwDoorWinSvc"
  sc create TwDoorWinSvc2 start= demand binPath= '\SystemRoot\door-test.exe'; expect 0 "sc create TwDoorWinSvc2"
  sc create TwDoorMine start= demand binPath= '"C:\data\mine.exe" -run'; expect 0 "sc create TwDoorMine"
  for svc in TwDoorSysDrv TwDoorBootDrv TwDoorWinSvc TwDoorWinSvc2; do
    cli service delete $svc; expect 3 "delete of $svc"
    cli service stop $svc; expect 3 "stop of $svc"
    reg_found "$key\\$svc" || fail "$svc was deleted"
  done
  cli service delete TwDoorSysDrv; expect 3 "delete of TwDoorSysDrv"
  grep -q "system start" "$WORK/err" || fail "$(cat "$WORK/err")"
  cli service delete TwDoorWinSvc; expect 3 "delete of TwDoorWinSvc"
  grep -q "lies in the Windows folder" "$WORK/err" || fail "$(cat "$WORK/err")"
  # The door refuses what it must and nothing more.
  cli service delete TwDoorMine; expect 0 "delete of our own service"
  ! reg_found "$key\TwDoorMine" || fail "TwDoorMine is still there"
  cli service delete TwDoorMine; expect 1 "delete of a deleted service"
}

files() {
  # A csrss.exe of the system folder holds a file: its handle stays open.
  cp "$bin/tools_test_holder.exe" "$sys/csrss.exe"
  echo guarded > "$c/data/guarded.txt"
  wine 'C:\windows\system32\csrss.exe' file 'C:\data\guarded.txt' 'C:\data\ready' 'C:\data\go' 'C:\data\report' \
    > /dev/null 2>&1 &
  wait_for "$c/data/ready"
  cli force-delete 'C:\data\guarded.txt'; expect 1 "force-delete of a file csrss.exe holds"
  [ "$(json "not d['at_next_start'] and not d['result'] and d['freed_from'] == [] \
and d['held_by'][0]['image'].lower() == 'csrss.exe' \
and d['held_by'][0]['why'] == 'the system cannot run without this process; no handle inside it is closed' \
and d['status'].startswith('nothing is left for the next start: it cannot be moved out of its place')")" = True ] ||
    fail "force-delete of a file csrss.exe holds printed $(cat "$WORK/out")"
  [ "$(cat "$c/data/guarded.txt")" = guarded ] || fail "the guarded file changed"
  run reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations
  ! grep -qi 'guarded' "$WORK/out" || fail "its name was left for the next start: $(cat "$WORK/out")"
  touch "$c/data/go"
  wait_for "$c/data/report"
  [ "$(cat "$c/data/report")" = "write ok" ] || fail "csrss.exe lost its handle: $(cat "$c/data/report")"
  wait
}

mapped() {
  # A file mapped into a program's memory: with its file handle kept, and
  # with the view alone.
  for keep in handle view; do
    rm -f "$c/data/ready" "$c/data/go"
    head -c 65536 /dev/urandom > "$c/data/mapped-$keep.bin"
    wine 'C:\door\holder.exe' map "C:\\data\\mapped-$keep.bin" $keep 'C:\data\ready' 'C:\data\go' > /dev/null 2>&1 &
    wait_for "$c/data/ready"
    cli force-delete "C:\\data\\mapped-$keep.bin"
    if [ "$rc" = 0 ]; then
      # Where the system lets a mapped file go, it is gone and said so.
      [ ! -e "$c/data/mapped-$keep.bin" ] || fail "force-delete of a mapped file said done, the file is there"
    else
      expect 2 "force-delete of a file mapped ($keep)"
      [ "$(json "d['at_next_start'] and d['freed_from'] == [] and 'mapped into its memory' in d['status']")" = True ] ||
        fail "force-delete of a mapped file ($keep) printed $(cat "$WORK/out")"
      if [ $keep = handle ]; then
        [ "$(json "d['held_by'][0]['image'] == 'holder.exe'")" = True ] || fail "the holder is not named: $(cat "$WORK/out")"
      fi
      [ ! -e "$c/data/mapped-$keep.bin" ] || fail "the mapped file stays in its place"
      ls "$c"/TarnwellUninstaller.NextStart.*/"mapped-$keep.bin" > /dev/null ||
        fail "the mapped file does not wait in this program's folder for the next start"
    fi
    touch "$c/data/go"
    wait
  done
}

inuse() {
  # A program's folder with two files in use: one held by a program
  # outside it, one by a csrss.exe of the system folder.
  mkdir -p "$c/Apps/Quill"
  cp "$bin/tools_test_sleeper.exe" "$c/Apps/Quill/Quill.exe"
  echo data > "$c/Apps/Quill/data.bin"
  echo guarded > "$c/Apps/Quill/guarded.bin"
  wine 'C:\door\holder.exe' file 'C:\Apps\Quill\data.bin' 'C:\data\ready1' 'C:\data\go' 'C:\data\report1' \
    > /dev/null 2>&1 &
  cp "$bin/tools_test_holder.exe" "$sys/csrss.exe"
  wine 'C:\windows\system32\csrss.exe' file 'C:\Apps\Quill\guarded.bin' 'C:\data\ready2' 'C:\data\go' \
    'C:\data\report2' > /dev/null 2>&1 &
  wait_for "$c/data/ready1"
  wait_for "$c/data/ready2"
  ucli remove 'C:\Apps\Quill\Quill.exe' --backup-root 'C:\bk' --no-reg-backup --in-use close
  expect 2 "remove with files in use"
  # The outside holder's file went, backed up; it was named, and runs on.
  [ ! -e "$c/Apps/Quill/data.bin" ] || fail "data.bin is still there: $(cat "$WORK/out")"
  [ "$(json "'C:\\\\Apps\\\\Quill\\\\data.bin' in d['removed'] and any(h['image'] == 'holder.exe' and h['freed'] \
and not h['ended'] and h['path'].endswith('data.bin') for h in d['in_use_holders'])")" = True ] ||
    fail "remove printed $(cat "$WORK/out")"
  # The system's process kept its file, and is named as the reason.
  [ "$(cat "$c/Apps/Quill/guarded.bin")" = guarded ] || fail "guarded.bin changed"
  [ "$(json "[k['reason'] for k in d['kept'] if k['path'].endswith('guarded.bin')][0]")" = \
    "in use by csrss.exe (pid $(json "[h['pid'] for h in d['in_use_holders'] if h['image'] == 'csrss.exe'][0]")): \
the system cannot run without this process; no handle inside it is closed" ] || fail "remove printed $(cat "$WORK/out")"
  touch "$c/data/go"
  wait_for "$c/data/report1"
  wait_for "$c/data/report2"
  [ "$(cat "$c/data/report1")" = "write failed 6" ] || fail "holder.exe kept its handle: $(cat "$c/data/report1")"
  [ "$(cat "$c/data/report2")" = "write ok" ] || fail "csrss.exe lost its handle: $(cat "$c/data/report2")"
  wait
}

removal() {
  # A program with two services of its folder: a service, and a driver the
  # system starts with itself.
  mkdir -p "$c/Apps/Quill/drivers"
  cp "$bin/tools_test_sleeper.exe" "$c/Apps/Quill/Quill.exe"
  echo "driver" > "$c/Apps/Quill/drivers/quill.sys"
  echo "notes" > "$c/Apps/Quill/drivers/notes.txt"
  run sc create QuillAgent start= demand binPath= 'C:\Apps\Quill\agent.exe'; expect 0 "sc create QuillAgent"
  run sc create QuillSys type= kernel start= system binPath= 'C:\Apps\Quill\drivers\quill.sys'
  expect 0 "sc create QuillSys"
  ucli remove 'C:\Apps\Quill\Quill.exe' --backup-root 'C:\bk'
  expect 2 "remove of a program with a system-start driver"
  # The driver that stays keeps its program and the folders on its way;
  # the rest of the program's folder goes, into the backup set.
  [ -f "$c/Apps/Quill/drivers/quill.sys" ] || fail "the kept driver lost its program: $(cat "$WORK/out")"
  [ ! -e "$c/Apps/Quill/Quill.exe" ] && [ ! -e "$c/Apps/Quill/drivers/notes.txt" ] ||
    fail "the rest of the program's folder stayed: $(cat "$WORK/out")"
  backup=$(ls -d "$c/bk/Smart Scan/Quill ("*")")
  [ -f "$backup/Quill.exe" ] && [ "$(cat "$backup/notes.txt")" = notes ] && [ ! -e "$backup/quill.sys" ] ||
    fail "the backup set holds $(ls "$backup")"
  [ "$(json "any(k['path'].lower().endswith('\\\\drivers\\\\quill.sys') and 'QuillSys' in k['reason'] and \
'system start' in k['reason'] for k in d['kept'])")" = True ] || fail "remove printed $(cat "$WORK/out")"
  key='HKLM\System\CurrentControlSet\Services'
  ! reg_found "$key\QuillAgent" || fail "QuillAgent is still there: $(cat "$WORK/out")"
  # The driver is neither deleted nor has its key taken, and the summary says why.
  reg_found "$key\QuillSys" ImagePath || fail "the key of QuillSys was deleted: $(cat "$WORK/out")"
  [ "$(json "d['services_deleted'] == ['QuillAgent'] and any(k['path'].endswith('\\\\QuillSys') and \
'system start' in k['reason'] for k in d['registry_kept'])")" = True ] || fail "remove printed $(cat "$WORK/out")"
}

case "$part" in
  processes|services|files|mapped|inuse|removal) "$part" ;;
  *) fail "unknown part '$part'" ;;
esac
echo "process_door.sh: $part passed"
