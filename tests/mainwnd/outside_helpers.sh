# Sourced by the main window's tests from outside: the helpers they share.
# They read $build, $name (the screenshot's name), $log (the program's
# --log file) and $pid (the program's process, empty when none runs).
#   fail WHY...                 keeps screenshots/<name>.png, shows the log, ends
#   until_true SECONDS CMD...   polls CMD until it holds; false after SECONDS
#   has_line PREFIX, count_lines PREFIX, more_than PREFIX N   on the log's lines
fail() {
  echo "FAILED: $*"
  /usr/bin/import -display "$DISPLAY" -window root "$build/screenshots/$name.png" 2>/dev/null &&
    echo "screenshot: $build/screenshots/$name.png"
  [ -f "$log" ] && { echo "--- log"; cat "$log"; }
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  exit 1
}
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ! "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}
has_line() { [ -f "$log" ] && grep -q "^$1" "$log"; }
count_lines() { if [ -f "$log" ]; then grep -c "^$1" "$log"; else echo 0; fi; }
more_than() { [ "$(count_lines "$1")" -gt "$2" ]; }
