# Sourced by the main window's tests from outside, after they set `name` (the
# folder under test-tmp/ and the screenshot's name) and `program_args` (more
# arguments for the program), with the script's own arguments:
#   BUILD_DIR EMULATOR... -- TarnwellUninstaller.exe
# Starts the program with --log into test-tmp/<name>/run.log ($log, its pid
# in $pid) and gives the helpers of outside_helpers.sh.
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

source "$(dirname "${BASH_SOURCE[0]}")/outside_helpers.sh"
