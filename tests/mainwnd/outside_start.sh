# Sourced by the main window's tests from outside, after they set `name` (the
# folder under test-tmp/ and the screenshot's name) and `program_args` (more
# arguments for the program), with the script's own arguments:
#   BUILD_DIR EMULATOR... -- TarnwellUninstaller.exe
# Starts the program with --log into test-tmp/<name>/run.log ($log, its pid
# in $pid) and gives the helpers: fail (keeps screenshots/<name>.png and
# shows the log), until_true SECONDS CMD..., has_line, count_lines.
set -uo pipefail
build=$(realpath "$1"); shift
emu=()
while [ "$1" != "--" ]; do emu+=("$1"); shift; done
shift
exe=$1
command -v xdotool >/dev/null || { echo "xdotool is missing: run scripts/setup"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no X display"; exit 1; }
work=$build/test-tmp/$name
rm -rf "$work"; mkdir -p "$work" "$build/screenshots"
log=$work/run.log
winlog="T:\\test-tmp\\$name\\run.log"

"${emu[@]}" "$exe" "--log=$winlog" "${program_args[@]}" >"$work/out.txt" 2>&1 &
pid=$!

fail() {
  echo "FAILED: $*"
  /usr/bin/import -display "$DISPLAY" -window root "$build/screenshots/$name.png" 2>/dev/null &&
    echo "screenshot: $build/screenshots/$name.png"
  [ -f "$log" ] && { echo "--- log"; cat "$log"; }
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  exit 1
}
# Polls a condition for up to $1 seconds.
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ! "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}
has_line() { [ -f "$log" ] && grep -q "^$1" "$log"; }
count_lines() { if [ -f "$log" ]; then grep -c "^$1" "$log"; else echo 0; fi; }
