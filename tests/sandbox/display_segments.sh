#!/usr/bin/env bash
# display_segments.sh BUILD_DIR SOURCE_DIR run|tests
# The programs against an X server whose IPC namespace holds shared-memory
# segments of its own (as a desktop's server does once other programs ran):
# an X client in the sandbox that named a segment of the sandbox's namespace
# to that server would have it attach another segment of the same number
# and die of BadValue (X_ShmPutImage). The server here offers MIT-SHM and
# holds a few small segments, numbered as the sandbox's first ones would be.
# Each part starts a server of its own:
#  run: scripts/run on BUILD_DIR (the tree given) with that
#     DISPLAY: the main window comes up and paints, a real click on its close
#     box ends the program, and scripts/run returns with its exit code 0 and
#     frees the build tree.
#  tests: the tests on that display (scripts/wine-ctest): the cleaners
#     window's junk scan.
# Runs outside the shared sandbox (label own-sandbox): both make their own.
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2") part=${3:-}
case "$part" in run|tests) ;; *) echo "display_segments: unknown part '$part' (run or tests)"; exit 1 ;; esac
for tool in bwrap ipcmk Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup"; exit 1; }
done
[ -f "$build/bin/TarnwellUninstaller.exe" ] || { echo "TarnwellUninstaller.exe is not built"; exit 1; }
work=$build/test-tmp/display-segments-$part
rm -rf "$work"; mkdir -p "$work" "$build/screenshots"

# The server in an IPC namespace of its own, made with its segments. It is
# bwrap's child: ended first, then bwrap (which leaves its child running
# when it is ended itself), and with this script if that is ended.
dfile=$work/display
bwrap --dev-bind / / --unshare-ipc --die-with-parent -- bash -c '
  for i in 1 2 3 4; do ipcmk -M 4096 >/dev/null || exit 1; done
  exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset' 3>"$dfile" >"$work/xvfb.log" 2>&1 &
xvfb=$!
run_pid=
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null
  pkill -TERM -P "$xvfb" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 200); do [ -s "$dfile" ] && break; sleep 0.05; done
num=$(tr -dc 0-9 <"$dfile")
[ -n "$num" ] || { echo "FAILED: the X server did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$num
case "$(xdpyinfo 2>/dev/null)" in *MIT-SHM*) ;; *) echo "FAILED: the X server offers no MIT-SHM"; exit 1 ;; esac

fail=0
bad() {
  echo "FAILED: $*"
  fail=1
  /usr/bin/import -window root "$build/screenshots/display_segments.png" 2>/dev/null &&
    echo "screenshot: $build/screenshots/display_segments.png"
}
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ! "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}

t0=$SECONDS
# scripts/run, closed by the user.
run_part() {
  log=$work/run.log
  "$src/scripts/run" --no-build --tree "$build" -- "--log=T:\\test-tmp\\display-segments-run\\run.log" >"$work/run.out" 2>"$work/run.err" &
  run_pid=$!
  ran() { ! kill -0 "$run_pid" 2>/dev/null; }
  shown() { grep -q '^closebox ' "$log" 2>/dev/null && grep -q '^page entry=0 ' "$log"; }
  if until_true 90 shown; then
    read -r x y < <(sed -n 's/^closebox x=\(-\?[0-9]*\) y=\(-\?[0-9]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p' "$log" |
                    tail -1 | awk '{ printf "%d %d", $1 + $3 / 2, $2 + $4 / 2 }')
    # A click on a window still being mapped may be lost; a second must do.
    for attempt in 1 2 3; do
      xdotool mousemove "$x" "$y" click 1
      until_true 10 ran && break
    done
    if until_true 60 ran; then
      wait "$run_pid"; rc=$?; run_pid=
      [ "$rc" = 0 ] || bad "scripts/run returned $rc"
      grep -q '^exit code=0$' "$log" || bad "the program did not log its exit code 0"
      flock -n "$build/.sandbox.lock" true || bad "scripts/run returned but the build tree is still locked"
    else
      bad "scripts/run did not return after the close box was clicked"
    fi
  else
    bad "the main window never came up under scripts/run"
  fi
  grep -q 'X Error' "$work/run.err" && bad "an X error under scripts/run"
  cat "$work/run.out" "$work/run.err"
  echo "display_segments: scripts/run took $((SECONDS - t0)) s"
}

# The tests on the same display.
tests_part() {
  if ctest --test-dir "$build" -N -R '^CleanersWindow[.]' 2>/dev/null | grep -q 'Total Tests: [1-9]'; then
    "$src/scripts/wine-ctest" "$build" -R '^CleanersWindow[.]' --output-on-failure >"$work/ctest.out" 2>&1 ||
      bad "the cleaners window's tests failed on the display"
    grep -q 'X Error' "$work/ctest.out" && bad "an X error under scripts/wine-ctest"
    grep -q '100% tests passed' "$work/ctest.out" || { bad "no test passed"; }
    tail -n 20 "$work/ctest.out"
  else
    echo "display_segments: the tools tests are not configured in this tree: nothing to run on the display"
    exit 77
  fi
  echo "display_segments: the tests took $((SECONDS - t0)) s"
}

"${part}_part"
[ $fail = 0 ] && echo "display_segments: the programs ran against a server holding segments"
exit $fail
