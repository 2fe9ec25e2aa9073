#!/usr/bin/env bash
# sysmgr.sh BUILD_DIR services|processes|files
# sysmgr-cli against Wine's service manager, processes and device set, each
# part in a private copy of the clean prefix (the parts run side by side):
# services: a service made by `sc create` is listed
# as "Manual"/"Local System", started, stopped and deleted (cross-checked
# with `sc query`), and RpcSs is neither stopped nor deleted; processes: a
# process of ours is listed with its path and user, one
# ended by `close`, another by `force-kill` (checked with `ps`, which shows
# Wine's processes by their Windows path), Wine's services.exe and its RpcSs
# host by neither, each refusal naming the process with the door's reason;
# without Hexfell.dll beside the
# driver force-kill fails and the process lives, and a Hexfell.dll planted
# in the current folder and on PATH is never loaded; files: Hexfell.dll
# exports exactly FKillPro and FDelFile, a read-only file and a file another
# program holds go by `force-delete` (the holder named, and still running),
# a file reached through a link to a canary outside the prefix is refused,
# and the device list is what Wine's SetupAPI gives, and a change of a device
# fails there with its text and changes nothing. Runs inside
# scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "sysmgr.sh: $*" >&2; exit 1; }
for f in sysmgr-cli.exe Hexfell.dll uninstall_test_stuck_service.exe tools_test_sleeper.exe tools_test_holder.exe \
         tools_test_planted_hexfell.dll; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

if [ "$part" = files ]; then
  # The exports need no prefix.
  exports=$(x86_64-w64-mingw32-objdump -p "$bin/Hexfell.dll" |
  awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[ *[0-9]+\]/ {print $NF; next} on {on=0}' |
  sort | tr '\n' ' ')
  [ "$exports" = "FDelFile FKillPro " ] || fail "Hexfell.dll exports '$exports'"
fi

. "$scripts/wine-test-prefix" "$build" "sysmgr-$part"
c="$WINEPREFIX/drive_c"
cd "$c"
mkdir -p "$c/sysmgr" "$c/nodll" "$c/plant"
cp "$bin/sysmgr-cli.exe" "$bin/Hexfell.dll" "$c/sysmgr/"
cp "$bin/uninstall_test_stuck_service.exe" "$c/sysmgr/svc.exe"
cp "$bin/tools_test_sleeper.exe" "$c/sysmgr/sleeper.exe"
cp "$bin/tools_test_holder.exe" "$c/sysmgr/holder.exe"
cp "$bin/sysmgr-cli.exe" "$c/nodll/"
cp "$bin/tools_test_planted_hexfell.dll" "$c/plant/Hexfell.dll"

cli() { run 'C:\sysmgr\sysmgr-cli.exe' "$@"; }
expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
# json PYTHON: runs the expression on the driver's JSON (as `d`); it
# prints what it returns.
json() { /usr/bin/python3 -c "import json,sys; d=json.load(open('$WORK/out')); r=($1); print(r if r is not None else '')"; }

services() {
  svc=TwSysmgrSvc
  run sc create $svc 'binPath=' 'C:\sysmgr\svc.exe stoppable' 'start=' demand 'DisplayName=' 'Tw Sysmgr Test'
  expect 0 "sc create"
  sc_state() { run sc query $svc; sed -n 's/.*STATE *: *\([0-9]*\).*/\1/p' "$WORK/out"; }
  cli services; expect 0 "services"
  got=$(json "[(s['display_name'], s['start_text'], s['user'], s['state'], s['image_path']) for s in d if s['service_name'] == '$svc']")
  [ "$got" = "[('Tw Sysmgr Test', 'Manual', 'Local System', 1, 'C:\\\\sysmgr\\\\svc.exe stoppable')]" ] ||
    fail "services lists $svc as $got"
  cli service start $svc; expect 0 "service start"
  for _ in $(seq 100); do [ "$(sc_state)" = 4 ] && break; sleep 0.2; done
  [ "$(sc_state)" = 4 ] || fail "$svc not running after start: $(cat "$WORK/out")"
  cli services; expect 0 "services"
  [ "$(json "[s['state'] for s in d if s['service_name'] == '$svc']")" = "[4]" ] || fail "$svc not listed running"
  # The stop waits until the service has stopped.
  cli service stop $svc; expect 0 "service stop"
  [ "$(sc_state)" = 1 ] || fail "$svc not stopped after stop: $(cat "$WORK/out")"
  cli service delete $svc; expect 0 "service delete"
  # Wine's sc says ERROR_SERVICE_DOES_NOT_EXIST (1060) by its exit code alone.
  run sc query $svc
  [ "$rc" != 0 ] && ! grep -q STATE "$WORK/out" || fail "sc query after delete: exit $rc, $(cat "$WORK/out")"
  cli service start $svc; expect 1 "start of the deleted service"
  grep -qx "sysmgr-cli: service start $svc: no such service" "$WORK/err" || fail "$(cat "$WORK/err")"

  # What the system needs is neither stopped nor deleted.
  rpc_state() { run sc query RpcSs; sed -n 's/.*STATE *: *\([0-9]*\).*/\1/p' "$WORK/out"; }
  before=$(rpc_state)
  [ -n "$before" ] || fail "sc query RpcSs: $(cat "$WORK/out")"
  cli service stop RpcSs; expect 3 "stop of RpcSs"
  cli service delete RpcSs; expect 3 "delete of RpcSs"
  [ "$(rpc_state)" = "$before" ] || fail "RpcSs changed: $(cat "$WORK/out")"
}

# listed_pid WHERE WHAT: the process id of the first process (`q`) of the
# list for which the Python condition WHERE holds, in $listed; the list is
# asked again until one shows.
listed_pid() {
  listed=
  for _ in $(seq 50); do
    cli processes --samples 1; expect 0 "processes"
    listed=$(json "next((q['pid'] for q in d if $1), '')")
    [ -n "$listed" ] && return 0
    sleep 0.2
  done
  fail "$2 never showed in the process list"
}
# start_sleeper: a fixture process; its Windows process id in $pid.
start_sleeper() {
  wine 'C:\sysmgr\sleeper.exe' 120000 > /dev/null 2>&1 &
  listed_pid "q['image_name'].lower() == 'sleeper.exe' and q['pid'] not in ($seen)" "the sleeper"
  pid=$listed
  seen="$seen $pid,"
}
in_ps() { ps -eo args | grep -F 'C:\sysmgr\sleeper.exe' | grep -v grep | wc -l; }
gone_from_ps() {  # gone_from_ps COUNT: waits until ps shows COUNT sleepers
  for _ in $(seq 50); do [ "$(in_ps)" = "$1" ] && return 0; sleep 0.1; done
  fail "ps shows $(in_ps) sleepers, expected $1"
}
processes() {
  seen="-1,"
  start_sleeper
  got=$(json "[(q['image_path'], bool(q['user_name']), 0 <= q['cpu'] <= 100) for q in d if q['pid'] == $pid]")
  [ "$got" = "[('C:\\\\sysmgr\\\\sleeper.exe', True, True)]" ] || fail "sleeper listed as $got"
  [ "$(in_ps)" = 1 ] || fail "ps does not show the sleeper: $(ps -eo args)"
  cli close "$pid"; expect 0 "close"
  gone_from_ps 0

  start_sleeper
  cli force-kill "$pid"; expect 0 "force-kill"
  gone_from_ps 0

  # Without Hexfell.dll beside the driver nothing ends the process, and the
  # one planted in the current folder and on PATH is never loaded.
  start_sleeper
  (cd "$c/plant" && WINEPATH='C:\plant' run 'C:\nodll\sysmgr-cli.exe' force-kill "$pid"
   [ "$rc" = 1 ] || fail "force-kill without the library: exit $rc"
   grep -q "Could not load driver model" "$WORK/err" || fail "force-kill without the library: $(cat "$WORK/err")")
  [ ! -e "$c/plant/planted-loaded.txt" ] || fail "the planted Hexfell.dll was loaded"
  [ "$(in_ps)" = 1 ] || fail "the sleeper did not live through a force-kill without the library"
  cli close "$pid"; expect 0 "close"
  gone_from_ps 0

  # Wine's service manager is a process the system needs.
  cli processes --samples 1; expect 0 "processes"
  services_pid=$(json "next(q['pid'] for q in d if q['image_name'].lower() == 'services.exe')")
  cli close "$services_pid"; expect 3 "close of services.exe"
  grep -q "services.exe: the system cannot run without this process" "$WORK/err" || fail "$(cat "$WORK/err")"
  cli force-kill "$services_pid"; expect 3 "force-kill of services.exe"
  cli processes --samples 1; expect 0 "processes"
  [ "$(json "any(q['pid'] == $services_pid for q in d)")" = True ] || fail "services.exe was ended"

  # So is Wine's RpcSs host, by the service it runs, not by its name: each
  # refusal names it with the door's reason.
  run sc start RpcSs  # started on demand; already running is no failure
  listed_pid "q['image_name'].lower() == 'rpcss.exe'" "rpcss.exe"
  rpcss_pid=$listed
  for how in close force-kill; do
    cli $how "$rpcss_pid"; expect 3 "$how of rpcss.exe"
    grep -qx "sysmgr-cli: $how $rpcss_pid: rpcss.exe: it runs the service RpcSs, which is never stopped; it is never ended" \
      "$WORK/err" || fail "$how of rpcss.exe: $(cat "$WORK/err")"
  done
  cli processes --samples 1; expect 0 "processes"
  [ "$(json "any(q['pid'] == $rpcss_pid for q in d)")" = True ] || fail "rpcss.exe was ended"
  wait
}

files() {
  # Not in the driver's own folder: the deny list keeps that.
  mkdir -p "$c/data" "$WORK/canary"
  echo data > "$c/data/read only.txt"
  run cmd /c attrib +r 'C:\data\read only.txt'
  [ ! -w "$c/data/read only.txt" ] || fail "attrib +r left the file writable"
  cli force-delete 'C:\data\read only.txt'; expect 0 "force-delete"
  [ "$(cat "$WORK/out")" = '{"result":true,"exists":false,"status":"Deleted","freed_from":[],"held_by":[],"at_next_start":false}' ] ||
    fail "force-delete printed $(cat "$WORK/out")"
  [ ! -e "$c/data/read only.txt" ] || fail "the read-only file is still there"

  # A file another program holds with no sharing: freed, the holder named
  # and still running.
  echo held > "$c/data/held.txt"
  wine 'C:\sysmgr\holder.exe' file 'C:\data\held.txt' 'C:\data\ready' 'C:\data\go' 'C:\data\report' \
    > /dev/null 2>&1 &
  for _ in $(seq 600); do [ -e "$c/data/ready" ] && break; sleep 0.1; done
  cli force-delete 'C:\data\held.txt'; expect 0 "force-delete of a held file"
  [ "$(json "d['freed_from'][0]['image'] == 'holder.exe' and d['status'].startswith('Deleted (freed from holder.exe, pid ')")" = True ] ||
    fail "force-delete of a held file printed $(cat "$WORK/out")"
  [ ! -e "$c/data/held.txt" ] || fail "the held file is still there"
  touch "$c/data/go"
  for _ in $(seq 600); do [ -e "$c/data/report" ] && break; sleep 0.1; done
  [ "$(cat "$c/data/report" 2>/dev/null)" = "write failed 6" ] || fail "the holder's write: $(cat "$c/data/report" 2>/dev/null)"
  wait

  # Through a link to a folder outside the prefix: refused, the canary kept.
  echo canary > "$WORK/canary/c.txt"
  ln -s "$WORK/canary" "$c/data/jump"
  cli force-delete 'C:\data\jump\c.txt'; expect 3 "force-delete through a link"
  grep -q "a link in its folders leads elsewhere" "$WORK/err" || fail "$(cat "$WORK/err")"
  [ "$(cat "$WORK/canary/c.txt")" = canary ] || fail "the canary changed"

  cli devices
  if [ "$rc" = 0 ]; then
    cp "$WORK/out" "$WORK/devices-before"
    [ "$(json "all(x['name'] for x in d['devices']) and d['error'] is None and len(d['devices']) > 0")" = True ] ||
      fail "devices: $(cat "$WORK/out")"
    index=$(json "d['devices'][0]['index']")
    cli device disable "$index"; expect 1 "device disable under Wine"
    [ "$(json "d['ok'] is False and bool(d['error'])")" = True ] || fail "device disable printed $(cat "$WORK/out")"
    cli devices; expect 0 "devices after the refused change"
    cmp -s "$WORK/out" "$WORK/devices-before" || fail "the device list changed: $(cat "$WORK/out")"
  else
    expect 1 "devices"
    [ "$(json "d['devices'] == [] and bool(d['error'])")" = True ] || fail "devices: $(cat "$WORK/out")"
  fi
}

case "$part" in
  services|processes|files) "$part" ;;
  *) fail "unknown part '$part'" ;;
esac
echo "sysmgr.sh: $part passed"
