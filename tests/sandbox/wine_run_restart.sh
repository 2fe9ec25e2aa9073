#!/usr/bin/env bash
# wine_run_restart.sh BUILD_DIR
# Wine very rarely fails to start a process: exit 1, nothing on either
# stream. wine-run starts one of the project's programs again when it ended
# so without making the file its crash guard makes at start, and never
# starts again a program that ran, nor one that is not the project's. A
# stand-in for Wine's loader fails the first FAILS starts, then runs Wine.
# The notice of a restart goes to the file WINE_RUN_NOTICES names, so the
# program's own error output stays as it wrote it; with none named, to it.
# Runs inside scripts/wine-ctest's sandbox.
set -uo pipefail
build=$(realpath "$1")
run=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run
work=$build/test-tmp/wine_run_restart
rm -rf "$work"; mkdir -p "$work"
cat > "$work/wine64" <<'SH'
#!/usr/bin/env bash
n=$(( $(cat "$COUNT" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$COUNT"
[ "$n" -gt "$FAILS" ] || exit 1
exec /usr/lib/wine/wine64 "$@"
SH
chmod +x "$work/wine64"
fail=0
# case NAME FAILS EXPECTED-STARTS EXPECTED-EXIT PROGRAM ARGS...
case_() {
  local name=$1 fails=$2 starts=$3 want=$4; shift 4
  rm -f "$work/count" "$work/notices"
  COUNT=$work/count FAILS=$fails WINE64=$work/wine64 WINE_RUN_NOTICES=${NOTICES-$work/notices} \
    "$run" --default-prefix "$build/wineprefix" --drive "T:=$build" "$@" > "$work/out" 2> "$work/err"
  local rc=$? n
  n=$(cat "$work/count" 2>/dev/null || echo 0)
  [ "$rc" = "$want" ] || { echo "FAILED: $name: exit $rc, expected $want"; cat "$work/err"; fail=1; }
  [ "$n" = "$starts" ] || { echo "FAILED: $name: started $n times, expected $starts"; fail=1; }
}
arc=$build/bin/arc.exe
case_ "not started once" 1 2 0 "$arc" --help
grep -q '^usage: arc list' "$work/out" || { echo "FAILED: not started once: no usage on stdout"; fail=1; }
grep -qx "wine-run: Wine did not start arc.exe (exit 1, no output); starting it again" "$work/notices" ||
  { echo "FAILED: not started once: the restart is not named"; cat "$work/notices"; fail=1; }
[ -s "$work/err" ] && { echo "FAILED: not started once: the notice reached the program's error output"; cat "$work/err"; fail=1; }
case_ "never started" 5 3 1 "$arc" --help
[ "$(grep -c 'starting it again' "$work/notices")" = 2 ] || { echo "FAILED: never started: two restarts not named"; fail=1; }
NOTICES= case_ "no notice file" 1 2 0 "$arc" --help
grep -qx "wine-run: Wine did not start arc.exe (exit 1, no output); starting it again" "$work/err" ||
  { echo "FAILED: no notice file: the restart is not named on the error output"; cat "$work/err"; fail=1; }
# A program that ran and failed made its file: it is not started again.
case_ "ran and failed" 0 1 1 "$arc" test 'T:\test-tmp\wine_run_restart\nosuch.zip'
grep -q '^arc: ' "$work/err" || { echo "FAILED: ran and failed: the driver's error is missing"; fail=1; }
# Wine's own programs make no such file: their failures stand.
case_ "not the project's" 0 1 1 cmd.exe /c exit 1
[ $fail = 0 ] && echo "wine-run: a program Wine did not start is started again, and only such a one"
exit $fail
