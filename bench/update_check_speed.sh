#!/usr/bin/env bash
# bench/update_check_speed.sh BUILD_DIR
# An outside speed check, never a test: `update-cli check` of update
# descriptions of 1,000 and of 64,000 items served by the update tests'
# nginx (tests/update/nginx.sh) on the sandbox's loopback, each item's file
# missing (so every one is offered) and a third of them named in the local
# UpdateInfo.ini. Prints the best of two runs of each and their ratio (the
# goal: at most 20, which linear work meets with room for the program's
# start). BUILD_DIR is a Windows tree with bin/update-cli.exe; runs in the
# build tree's sandbox.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../scripts" && pwd)
cli="$build/bin/update-cli.exe"
[ -f "$cli" ] || { echo "update_check_speed.sh: $cli missing" >&2; exit 1; }

if [ "${TW_SANDBOX:-}" != 1 ]; then
  exec "$scripts/sandbox" "$build" bash "$0" "$build"
fi

work=$build/test-tmp/update_check_speed
nginx=$work/nginx
trap 'bash "$here/../tests/update/nginx.sh" stop "$nginx" >/dev/null' EXIT
rm -rf "$work"
mkdir -p "$work"
bash "$here/../tests/update/nginx.sh" start "$nginx" >/dev/null
port=$(cat "$nginx/port")
/usr/bin/python3 - "$nginx/www" "$work" <<'PY'
import os, sys
www, work = sys.argv[1], sys.argv[2]
for n in (1000, 64000):
    lines = ["[Common Version]", "TotalVersion=2.0", "[UpdateItems]"]
    lines += ["i%d=Item%d" % (i, i) for i in range(n)]
    local = ["[Version]", "Ver=1.0"]
    for i in range(n):
        lines += ["[Item%d]" % i, "ItemPath=bin/f%d.dll" % i, "Version=2.0", "ItemSize=%d" % (1000 + i)]
        if i % 3 == 0:
            local += ["[Item%d]" % i, "Version=1.0"]
    open(os.path.join(www, "desc%d.ini" % n), "w", newline="\r\n").write("\n".join(lines) + "\n")
    app = os.path.join(work, "app%d" % n)
    os.makedirs(app)
    open(os.path.join(app, "UpdateInfo.ini"), "w", newline="\r\n").write("\n".join(local) + "\n")
PY

wine_run() { "$scripts/wine-run" --default-prefix "$build/wineprefix" --drive "T:=$build" "$@"; }
now() { date +%s.%N; }
best() {  # best <items>: the best of two runs, in seconds
  local n=$1 b=999999 a e t
  for _ in 1 2; do
    a=$(now)
    wine_run "$cli" check --app-folder "T:\\test-tmp\\update_check_speed\\app$n" \
      --url "http://127.0.0.1:$port/plain/desc$n.ini" > "$work/out$n.txt"
    e=$(now)
    t=$(echo "$e - $a" | bc -l)
    b=$(echo "if ($t < $b) $t else $b" | bc -l)
  done
  [ "$(grep -c '^offer' "$work/out$n.txt")" = "$n" ] || { echo "update_check_speed.sh: $n items not all offered" >&2; exit 1; }
  echo "$b"
}
wine_run "$cli" --help > /dev/null  # Wine's first start of a program costs more than the others
a=$(now); wine_run "$cli" --help > /dev/null; e=$(now)
start=$(echo "$e - $a" | bc -l)
small=$(best 1000)
large=$(best 64000)
printf 'driver start       %6.2f s\n' "$start"
printf 'check 1000 items   %6.2f s\n' "$small"
printf 'check 64000 items  %6.2f s\n' "$large"
printf 'ratio              %6.2f\n' "$(echo "$large / $small" | bc -l)"
printf 'per item, 64000 against 1000, without the start  %6.2f\n' \
  "$(echo "(($large - $start) / 64000) / (($small - $start) / 1000)" | bc -l)"
