#!/usr/bin/env bash
# run_display.sh BUILD_DIR SOURCE_DIR
# scripts/run with a DISPLAY, as the README has it, on a display without a
# window manager: the program runs in a Wine virtual desktop as large as the
# display (its window a child of the desktop's, which Wine frames and
# raises as Windows does), a program given with --also runs in the same
# session meanwhile (it holds a file and says so), a real click on the
# close box ends the program, and scripts/run then ends the --also program
# and returns with the program's exit code 0. Runs outside the shared
# sandbox (label own-sandbox), on a build tree of its own (own_tree.sh).
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2")
for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup"; exit 1; }
done
for p in TarnwellUninstaller uninstall_test_hold_open; do
  [ -f "$build/bin/$p.exe" ] || { echo "run_display: $p.exe is not built in this tree"; exit 77; }
done
. "$src/tests/sandbox/own_tree.sh" "$build" run-display
build=$TREE
work=$build/test-tmp/run-display
mkdir -p "$work"
echo held >"$work/held.txt"
unset DISPLAY
XVFB_SIZE=1024x768
. "$src/scripts/xvfb-start" || exit 1
run_pid=
own_tree_on_exit '[ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null; [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null; wait 2>/dev/null'
fail=0
bad() {
  echo "FAILED: $*"
  fail=1
  mkdir -p "$src/build/screenshots" 2>/dev/null
  /usr/bin/import -window root "$work/run_display.png" 2>/dev/null && echo "screenshot: $work/run_display.png"
}
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ! "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}
t='T:\test-tmp\run-display'
log=$work/run.log
"$src/scripts/run" --no-build --tree "$build" \
  --also "T:\\bin\\uninstall_test_hold_open.exe \"$t\\held.txt\" $t\\ready $t\\release" -- "--log=$t\\run.log" \
  >"$work/run.out" 2>"$work/run.err" &
run_pid=$!
ran() { ! kill -0 "$run_pid" 2>/dev/null; }
shown() { grep -q '^closebox ' "$log" 2>/dev/null && grep -q '^page entry=0 ' "$log"; }
if until_true 90 shown; then
  # The --also program runs in the session, holding its file.
  until_true 30 test -e "$work/ready" || bad "the program given with --also did not run"
  # The desktop is one X window as large as the display; the program's
  # window lies inside it.
  tree=$(xwininfo -root -tree)
  desktop=$(grep '"Default - Wine desktop"' <<<"$tree" | head -1)
  [[ "$desktop" == *" 1024x768+0+0 "* ]] || bad "no virtual desktop of the display's size: '$desktop'"
  main=$(grep -n '"Rorir Ezuveruzeri"' <<<"$tree" | head -1)
  desk_indent=$(sed 's/^\( *\).*/\1/' <<<"$desktop" | wc -c)
  main_indent=$(sed 's/^[0-9]*:\( *\).*/\1/' <<<"$main" | wc -c)
  [ -n "$main" ] && [ "$main_indent" -gt "$desk_indent" ] ||
    bad "the main window is no window of the virtual desktop: '$main'"
  read -r x y < <(sed -n 's/^closebox x=\(-\?[0-9]*\) y=\(-\?[0-9]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p' "$log" |
                  tail -1 | awk '{ printf "%d %d", $1 + $3 / 2, $2 + $4 / 2 }')
  xdotool mousemove "$x" "$y" click 1
  if until_true 60 ran; then
    wait "$run_pid"; rc=$?; run_pid=
    [ "$rc" = 0 ] || bad "scripts/run returned $rc"
    grep -q '^exit code=0$' "$log" || bad "the program did not log its exit code 0"
    pgrep -f 'run-display.held\.txt' >/dev/null && bad "the program given with --also still runs"
  else
    bad "scripts/run did not return after one click on the close box"
  fi
else
  bad "the main window never came up under scripts/run"
fi
cat "$work/run.out" "$work/run.err"
[ $fail = 0 ] && echo "run_display: the program ran in a virtual desktop beside the one given with --also"
exit $fail
