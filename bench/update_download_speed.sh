#!/usr/bin/env bash
# bench/update_download_speed.sh BUILD_DIR [MEGABYTES]
# An outside speed check, never a test: `update-cli bench-download` against
# a file of MEGABYTES (default 20) random bytes served by the update tests'
# nginx (tests/update/nginx.sh) on the sandbox's loopback. It prints the best
# of five rounds of a bare 64 KB InternetReadFile loop into memory, of the
# same loop writing each block to a file, of THttpFetch (the update run's
# download, into its part file) and of THTTPGet (the same on a worker thread,
# events on the GUI thread), with their ratios to the bare loop (the goal: at
# most 1.3 each) and, last on the line, to the bare loop into a file. BUILD_DIR is a Windows tree
# with bin/update-cli.exe; runs in the build tree's sandbox.
set -euo pipefail
build=$(realpath "$1")
megabytes=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../scripts" && pwd)
cli="$build/bin/update-cli.exe"
[ -f "$cli" ] || { echo "update_download_speed.sh: $cli missing" >&2; exit 1; }

if [ "${TW_SANDBOX:-}" != 1 ]; then
  exec "$scripts/sandbox" "$build" bash "$0" "$build" "$megabytes"
fi

nginx=$build/test-tmp/update_download_speed
trap 'bash "$here/../tests/update/nginx.sh" stop "$nginx" >/dev/null' EXIT
bash "$here/../tests/update/nginx.sh" start "$nginx" >/dev/null
head -c $((megabytes * 1024 * 1024)) /dev/urandom > "$nginx/www/bench.bin"
port=$(cat "$nginx/port")
"$scripts/wine-run" --default-prefix "$build/wineprefix" --drive "T:=$build" \
  "$cli" bench-download --url "http://127.0.0.1:$port/plain/bench.bin"
