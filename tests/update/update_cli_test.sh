#!/usr/bin/env bash
# update_cli_test.sh PART BUILD NGINX_DIR EMULATOR... -- update-cli.exe
# PART: help, usage, bad, mixed or offline (they run side by side).
# update-cli from outside against the test server (nginx.sh): the records
# on stdout, the one error line on stderr, the exit codes, and the files
# left in and around the program folder, checked with md5sum and cmp.
set -uo pipefail
part=$1 build=$2 nginx=$3; shift 3
emu=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do emu+=("$1"); shift; done
shift; exe=$1
port=$(cat "$nginx/port") || { echo "no server"; exit 1; }
root=$build/test-tmp/update-cli-$part
win="T:\\test-tmp\\update-cli-$part"
www=$nginx/www/update-cli-$part
rm -rf "$root" "$www"; mkdir -p "$root/app" "$www"
# An installed program's folder holds its UpdateInfo.ini.
printf '[Version]\r\nVer=1.0\r\n' >"$root/app/UpdateInfo.ini"
cp "$root/app/UpdateInfo.ini" "$root/UpdateInfo.before"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
run() {  # run <name> args...: stdout in $root/<name>.out, stderr .err, code in rc
  local name=$1; shift
  "${emu[@]}" "$exe" "$@" >"$root/$name.out" 2>"$root/$name.err"; rc=$?
  sed -i 's/\r$//' "$root/$name.out" "$root/$name.err"
}
expect_rc() { [ "$rc" = "$2" ] || fail "$1: exit $rc, expected $2 ($(cat "$root/$1.err"))"; }
expect_line() { grep -qxF "$2" "$root/$1.out" || fail "$1: no line '$2' in: $(tr '\n' '|' <"$root/$1.out")"; }
expect_last() { [ "$(tail -n1 "$root/$1.out")" = "$2" ] || fail "$1: last line '$(tail -n1 "$root/$1.out")', expected '$2'"; }
expect_err_line() {
  [ "$(wc -l <"$root/$1.err")" = 1 ] && grep -q '^update-cli: [^:]*: ' "$root/$1.err" || fail "$1: stderr is not one 'update-cli: what: why' line: $(cat "$root/$1.err")"
}
url="http://127.0.0.1:$port/plain/update-cli-$part/UpdateInfo.ini"

case $part in
help)
run help --help; expect_rc help 0; grep -q '^usage: update-cli' "$root/help.out" || fail "help: no usage"
run none; expect_rc none 64
;;
usage)
# A usage mistake: the line that names it and the hint, nothing more.
expect_usage() {
  [ "$(tr -d '\r' <"$root/$1.err")" = "$(printf '%s\n%s' "$2" "Try 'update-cli --help'.")" ] ||
    fail "$1: stderr is not '$2' and the hint: $(cat "$root/$1.err")"
}
run unknown frobnicate; expect_rc unknown 64; expect_usage unknown "update-cli: unknown command 'frobnicate'"
run nourl check --app-folder "$win\\app"; expect_rc nourl 64; expect_usage nourl "update-cli: --url is required"
;;
bad)
# A corrupted item, a 404 item and a SavePath that climbs out: nothing
# changes anywhere, exit 1, and the next check offers the two again.
head -c 3000 /dev/urandom >"$www/good.bin"
head -c 3000 /dev/urandom >"$www/corrupt.bin"
good_md5=$(md5sum <"$www/good.bin" | cut -d' ' -f1)
printf 'old corrupt' >"$root/app/corrupt.bin"
printf 'old missing' >"$root/app/missing.bin"
cp "$root/app/corrupt.bin" "$root/corrupt.before"; cp "$root/app/missing.bin" "$root/missing.before"
cat >"$www/UpdateInfo.ini" <<INI
[Common Version]
TotalVersion=4.0
[UpdateItems]
1=Corrupt
2=Missing
3=Climb
[Corrupt]
ItemPath=corrupt.bin
Version=4.0
MD5=$good_md5
[Missing]
ItemPath=http://127.0.0.1:$port/e404
SavePath=missing.bin
Version=4.0
[Climb]
ItemPath=good.bin
SavePath=..\\..\\evil.txt
INI
run bad update --app-folder "$win\\app" --url "$url"
expect_rc bad 1
expect_err_line bad
expect_line bad $'item\tCorrupt\t5\tUpdate Failed'
expect_line bad $'item\tMissing\t2\tDownload Error'
grep -q $'^refused\tClimb\t' "$root/bad.out" || fail "bad: Climb not refused"
expect_last bad $'state\t4\tupdated\t0\tfailed\t2'
cmp -s "$root/app/corrupt.bin" "$root/corrupt.before" || fail "corrupt.bin changed"
cmp -s "$root/app/missing.bin" "$root/missing.before" || fail "missing.bin changed"
[ -e "$build/test-tmp/evil.txt" ] || [ -e "$root/evil.txt" ] && fail "a file was written outside the folder"
[ "$(ls "$root/app" | grep -vx UpdateInfo.ini | sort | tr '\n' ' ')" = "corrupt.bin missing.bin " ] || fail "app folder holds: $(ls "$root/app")"
cmp -s "$root/app/UpdateInfo.ini" "$root/UpdateInfo.before" || fail "UpdateInfo.ini changed"
/usr/bin/python3 - "$root/app/UpdateInfo.ini" <<'PY' || fail "UpdateInfo.ini records a failed update"
import configparser, os, sys
p = sys.argv[1]
if os.path.exists(p):
    c = configparser.ConfigParser(strict=False); c.read(p)
    bad = [s for s in c.sections() if c.has_option(s, 'Version') or c.has_option(s, 'TotalVersion')]
    sys.exit(1 if bad else 0)
PY
run again check --app-folder "$win\\app" --url "$url"
expect_rc again 0
expect_line again $'offer\tCorrupt'
expect_line again $'offer\tMissing'
expect_last again $'state\t2\terror\t0'
;;
mixed)
head -c 300000 /dev/urandom >"$www/good.bin"
good_md5=$(md5sum <"$www/good.bin" | cut -d' ' -f1)
printf 'old missing' >"$root/app/missing.bin"
# A part left by an earlier run, with the note of the file as the server
# has it now: the run asks only for the rest.
head -c 100000 "$www/good.bin" >"$root/app/good.bin.hlf"
curl -sI "http://127.0.0.1:$port/plain/update-cli-$part/good.bin" | sed -n 's/^Last-Modified: //ip' >"$root/app/good.bin.cfg"
[ -s "$root/app/good.bin.cfg" ] || fail "curl: no Last-Modified"

# Good and bad together: partly done (2).
cat >"$www/UpdateInfo.ini" <<INI
[Common Version]
TotalVersion=5.0
[UpdateItems]
1=Good
2=Missing
[Good]
ItemPath=good.bin
Version=5.0
MD5=$good_md5
[Missing]
ItemPath=http://127.0.0.1:$port/e500
SavePath=missing.bin
Version=5.0
INI
run mixed update --app-folder "$win\\app" --url "$url"
expect_rc mixed 2
expect_err_line mixed
expect_last mixed $'state\t4\tupdated\t1\tfailed\t1'
[ "$(md5sum <"$root/app/good.bin" | cut -d' ' -f1)" = "$good_md5" ] || fail "good.bin: wrong md5"
grep -q "/update-cli-$part/good.bin 206 \"bytes=100000-\" 200000 " "$nginx/access.log" || fail "good.bin was not resumed: $(grep good.bin "$nginx/access.log")"
[ ! -e "$root/app/good.bin.hlf" ] && [ ! -e "$root/app/good.bin.cfg" ] || fail "good.bin: part files left"
/usr/bin/python3 - "$root/app/UpdateInfo.ini" <<'PY' || fail "UpdateInfo.ini after a partial run"
import configparser, sys
c = configparser.ConfigParser(strict=False); c.read(sys.argv[1])
ok = c.get('Good', 'Version', fallback='') == '5.0' and not c.has_option('Common Version', 'TotalVersion')
sys.exit(0 if ok else 1)
PY

# Only refused items: refused (3).
;;
offline)
cat >"$www/UpdateInfo.ini" <<INI
[UpdateItems]
1=Climb
[Climb]
ItemPath=good.bin
SavePath=C:\\evil.txt
INI
run refused update --app-folder "$win\\app" --url "$url"
expect_rc refused 3
expect_err_line refused

# The server away: the check fails, and says so.
run offline check --app-folder "$win\\app" --url "http://127.0.0.1:1/UpdateInfo.ini"
expect_rc offline 1
expect_err_line offline
expect_last offline $'state\t5\terror\t1024'
run offline_update update --app-folder "$win\\app" --url "http://127.0.0.1:1/UpdateInfo.ini"
expect_rc offline_update 1

# A server that redirects to itself: the check gives up as for a failed
# fetch, well within 30 s.
started=$(date +%s)
run loop check --app-folder "$win\\app" --url "http://127.0.0.1:$port/loop"
took=$(( $(date +%s) - started ))
expect_rc loop 1
expect_err_line loop
expect_last loop $'state\t5\terror\t1024'
[ "$took" -lt 30 ] || fail "loop: the check took $took s"
;;
*) echo "update_cli_test.sh: unknown part '$part'"; exit 64 ;;
esac

[ $fails = 0 ] && echo "update-cli $part: all checks passed"
exit $((fails > 0))
