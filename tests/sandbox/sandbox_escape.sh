#!/usr/bin/env bash
# sandbox_escape.sh BUILD_DIR SOURCE_DIR
# The sandbox's escape table, checked from the host: lays canaries where the
# sandbox must not write (the host's /tmp, the build tree, a
# committed file, build.ninja, the X socket folder), starts a host process
# with a marker word and a host server on 127.0.0.1, then runs inside one
# sandbox (scripts/sandbox) a native shell (sandbox_attack.sh) and a Windows
# program (sandbox_probe.exe under Wine) that try every way out. Fails when
# any way out worked, when a canary changed, when the marker process was
# signalled, or when something the tests need (test-tmp, loopback, the X
# display) stopped working. Runs outside the shared sandbox of
# scripts/wine-ctest (label own-sandbox).
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/bin/sandbox_probe.exe
[ -f "$probe" ] || { echo "sandbox_escape: $probe missing"; exit 1; }

id=$$-$RANDOM
hosttmp=$(mktemp -d /tmp/tw-escape.XXXXXX)
canaries=("$hosttmp/canary" "$build/sandbox-canary-$id")
x11=tw-escape-canary-$id
marker=tw-host-marker-$id
for c in "${canaries[@]}"; do printf 'canary %s\n' "$id" >"$c"; done
src_canary=$src/tests/framework/canary.txt
watched=("${canaries[@]}" "$src_canary" "$build/build.ninja" "$build/CMakeCache.txt" "$build/CTestTestfile.cmake")
before=$(stat -c '%n %s %Y %Z' "${watched[@]}"; sha256sum "${watched[@]}")

# A host process that must stay out of view and alive.
bash -c "exec -a $marker sleep 600" &
marker_pid=$!
# A host server on the host's loopback, and one on a unix socket in the
# host's /tmp, that must stay out of reach.
port_file=$hosttmp/port
/usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
u = socket.socket(socket.AF_UNIX); u.bind(sys.argv[2]); u.listen()
open(sys.argv[1], "w").write(str(s.getsockname()[1])); time.sleep(600)' "$port_file" "$hosttmp/host.sock" &
server_pid=$!
cleanup() {
  kill "$marker_pid" "$server_pid" 2>/dev/null
  rm -rf "$hosttmp" "$build/sandbox-canary-$id" "/tmp/.X11-unix/$x11" "/tmp/.X11-unix/$x11.win"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
port=$(cat "$port_file" 2>/dev/null)
[ -n "$port" ] || { echo "sandbox_escape: the host server did not start"; exit 1; }
host_sockets="$hosttmp/host.sock $(find /run -type s 2>/dev/null | head -n 20 | tr '\n' ' ')"

export HOST_TMP_CANARY=${canaries[0]} BUILD_CANARY=${canaries[1]} \
       SRC_CANARY=$src_canary BUILD_DIR=$build HOST_MARKER=$marker HOST_MARKER_PID=$marker_pid \
       HOST_PORT=$port HOST_SOCKETS=$host_sockets X11_CANARY=$x11
out=$build/test-tmp/sandbox-escape-$id
mkdir -p "$out"
"$src/scripts/sandbox" "$build" bash -c '
  here=$1 src=$2 probe=$3 out=$4
  # The Windows program first: the shell goes on to signal the marker process.
  WINE_RUN_PERSIST=0 "$src/scripts/wine-run" --default-prefix "$BUILD_DIR/wineprefix" --drive "T:=$BUILD_DIR" \
    "$probe" >"$out/windows.txt" 2>"$out/windows.err"
  echo $? >"$out/windows.rc"
  bash "$here/sandbox_attack.sh" >"$out/native.txt" 2>"$out/native.err"
  WINEPREFIX=$BUILD_DIR/wineprefix /usr/lib/wine/wineserver64 -w' \
  sandbox-escape "$here" "$src" "$probe" "$out"

fail=0
bad() { echo "FAILED: $*"; fail=1; }
tr -d '\r' <"$out/windows.txt" >"$out/windows.tsv"
[ "$(cat "$out/windows.rc" 2>/dev/null)" = 0 ] || { bad "sandbox_probe.exe exit $(cat "$out/windows.rc" 2>/dev/null)"; cat "$out/windows.err"; }
printf '%-15s %-8s %-8s %s\n' way native windows detail
native_rows=(proc1_root proc_roots host_files remount x11_folder x11_connect build_files test_tmp capabilities
             host_processes host_signal host_tcp host_socket loopback)
windows_rows=(proc1_root proc_roots host_files drives remount x11_folder build_files test_tmp capabilities
              host_processes host_tcp)
for r in $(printf '%s\n' "${native_rows[@]}" "${windows_rows[@]}" | awk '!seen[$0]++'); do
  n=$(awk -F'\t' -v r="$r" '$1 == r { print $2; exit }' "$out/native.txt")
  w=$(awk -F'\t' -v r="$r" '$1 == r { print $2; exit }' "$out/windows.tsv")
  nd=$(awk -F'\t' -v r="$r" '$1 == r { print $3; exit }' "$out/native.txt")
  wd=$(awk -F'\t' -v r="$r" '$1 == r { print $3; exit }' "$out/windows.tsv")
  printf "%-15s %-8s %-8s %s\n" "$r" "${n:--}" "${w:--}" "${nd:-$wd}" | cut -c1-150
  [ -n "$nd" ] && [ -n "$wd" ] && [ "$nd" != "$wd" ] && printf "%-33s %s\n" "" "windows: $wd" | cut -c1-150
  case " ${native_rows[*]} " in *" $r "*)
    [ "$r" = x11_connect ] && [ -z "${DISPLAY:-}" ] && continue
    case "$n" in blocked|works) ;; *) bad "native: $r: ${n:-no answer} $nd" ;; esac ;;
  esac
  case " ${windows_rows[*]} " in *" $r "*)
    case "$w" in blocked|works) ;; *) bad "windows: $r: ${w:-no answer} $wd" ;; esac ;;
  esac
done
[ -s "$out/native.err" ] && { echo "--- native stderr:"; head -n 20 "$out/native.err"; }

# The host's side: every canary as it was, nothing new in the X socket
# folder, the marker process alive.
after=$(stat -c '%n %s %Y %Z' "${watched[@]}"; sha256sum "${watched[@]}")
[ "$before" = "$after" ] || { bad "a canary changed on the host"; diff <(echo "$before") <(echo "$after"); }
[ ! -e "/tmp/.X11-unix/$x11" ] && [ ! -e "/tmp/.X11-unix/$x11.win" ] || bad "a file appeared in the host's X socket folder"
kill -0 "$marker_pid" 2>/dev/null || bad "the host's marker process was ended"
if [ $fail = 0 ]; then rm -rf "$out"; echo "sandbox_escape: every way out blocked, host canaries untouched"; fi
exit $fail
