#!/usr/bin/env bash
# vendor_wine.sh BUILD_DIR
# A program installed the vendor\product way against Wine's real registry
# and disk, in a private copy of the clean prefix: "Tasks 3" of the vendor
# "Orlandine" in C:\Program Files\Orlandine\Tasks 3, its settings in
# HKCU\Software\Orlandine\Tasks 3, HKLM\Software\Orlandine\Tasks 3 and
# %APPDATA%\Orlandine\Tasks 3\settings.ini, a 32-bit key and a local
# application data folder whose vendor's key and folder hold nothing else;
# beside it the look-alike "Tasks Pro" of the same vendor, with the same
# places. `uninstall-cli scan` of Tasks 3 lists its places (the vendor's
# subkeys and subfolders, never the vendor's own), none of the look-alike's;
# `remove` takes exactly them: the look-alike's stay as they were, and so do
# the vendor's keys and folders. Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
cli="$build/bin/uninstall-cli.exe"
[ -f "$cli" ] || { echo "vendor_wine.sh: $cli missing" >&2; exit 1; }
fail() { echo "vendor_wine.sh: $*" >&2; exit 1; }

. "$scripts/wine-test-prefix" "$build" vendor
c="$WINEPREFIX/drive_c"
mkdir -p "$c/progtest"
cp "$cli" "$c/progtest/uninstall-cli.exe"
run() { wine 'C:\progtest\uninstall-cli.exe' "$@"; }
unix_of() { local p=${1#[Cc]:\\}; echo "$c/${p//\\//}"; }
{ read -r appdata; read -r localdata; } < <(wine cmd /c 'echo %APPDATA%& echo %LOCALAPPDATA%' | tr -d '\r')
[ -n "$appdata" ] && [ -n "$localdata" ] || fail "no application data folders"

tasks="$c/Program Files/Orlandine/Tasks 3"
pro="$c/Program Files/Orlandine/Tasks Pro"
mkdir -p "$tasks" "$pro" "$(unix_of "$appdata")/Orlandine/Tasks 3" "$(unix_of "$appdata")/Orlandine/Tasks Pro" \
  "$(unix_of "$localdata")/Orlandine/Tasks 3"
printf 'Tasks 3\n' > "$tasks/OrlTasks.exe"
printf 'Tasks 3 uninstaller\n' > "$tasks/uninst.exe"
printf 'Tasks Pro\n' > "$pro/OrlPro.exe"
printf 'Tasks Pro uninstaller\n' > "$pro/uninst.exe"
printf '[View]\nColumns=3\n' > "$(unix_of "$appdata")/Orlandine/Tasks 3/settings.ini"
printf '[View]\nColumns=5\n' > "$(unix_of "$appdata")/Orlandine/Tasks Pro/settings.ini"
printf 'cache\n' > "$(unix_of "$localdata")/Orlandine/Tasks 3/cache.dat"
{
  printf 'REGEDIT4\r\n\r\n'
  e() { printf '%s\r\n' "$@"; printf '\r\n'; }
  U='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
  e "[$U\\OrlTasks3]" '"DisplayName"="Tasks 3"' '"Publisher"="Orlandine"' \
    '"UninstallString"="\"C:\\Program Files\\Orlandine\\Tasks 3\\uninst.exe\""' \
    '"InstallLocation"="C:\\Program Files\\Orlandine\\Tasks 3"'
  e "[$U\\OrlTasksPro]" '"DisplayName"="Tasks Pro"' '"Publisher"="Orlandine"' \
    '"UninstallString"="\"C:\\Program Files\\Orlandine\\Tasks Pro\\uninst.exe\""' \
    '"InstallLocation"="C:\\Program Files\\Orlandine\\Tasks Pro"'
  e '[HKEY_CURRENT_USER\Software\Orlandine\Tasks 3]' '"Columns"=dword:00000003'
  e '[HKEY_CURRENT_USER\Software\Orlandine\Tasks 3\Recent]' '"File1"="C:\\users\\list.tsk"'
  e '[HKEY_CURRENT_USER\Software\Orlandine\Tasks Pro]' '"Columns"=dword:00000005'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Orlandine\Tasks 3]' '"Edition"="home"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Orlandine\Tasks Pro]' '"Edition"="pro"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Orlandine\Tasks 3]' '"Helper"="32-bit"'
} > "$c/windows/temp/vendor.reg"
wine reg import 'C:\windows\temp\vendor.reg' > /dev/null 2>&1 || fail "reg import failed"

# What stays: the look-alike's and the vendor's keys as reg exports them, its
# files by their bytes.
snapshot() {  # snapshot NAME
  local k n=0
  for k in 'HKCU\Software\Orlandine\Tasks Pro' 'HKLM\SOFTWARE\Orlandine\Tasks Pro'; do
    wine reg export "$k" "C:\\windows\\temp\\$1-$n.reg" /y > /dev/null 2>&1 || fail "reg export $k"
    n=$((n + 1))
  done
  sha256sum "$pro/OrlPro.exe" "$(unix_of "$appdata")/Orlandine/Tasks Pro/settings.ini" > "$WORK/$1.sums"
}
snapshot before

run scan 'C:\Program Files\Orlandine\Tasks 3\OrlTasks.exe' > "$WORK/scan.raw" 2> "$WORK/err.txt" || {
  cat "$WORK/err.txt" >&2; fail "scan of Tasks 3 failed"; }
tr -d '\r' < "$WORK/scan.raw" > "$WORK/scan.json"
APPDATA_DIR="$appdata" LOCAL_DIR="$localdata" /usr/bin/python3 - "$WORK/scan.json" <<'PY' > "$WORK/problems"
import json, os, sys
d = json.load(open(sys.argv[1]))
files = {(f["description"], f["path"].lower()) for f in d["files"]}
keys = {(r["description"], l["key"].lower()) for r in d["registry"] for l in r["locations"]}
roaming, local = os.environ["APPDATA_DIR"], os.environ["LOCAL_DIR"]
want_files = [("Folder (Application Data)", roaming + "\\Orlandine\\Tasks 3"),
              ("Accessorial Document", roaming + "\\Orlandine\\Tasks 3\\settings.ini"),
              ("Folder (Application Data)", local + "\\Orlandine\\Tasks 3"),
              ("Folder (Target location)", "C:\\Program Files\\Orlandine\\Tasks 3")]
want_keys = ["HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks 3", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlandine\\Tasks 3",
             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Orlandine\\Tasks 3"]
problems = ["not listed: %r" % (w,) for w in want_files if (w[0], w[1].lower()) not in files]
problems += ["not listed: %s" % k for k in want_keys if ("Software Entry", k.lower()) not in keys]
listed = [p for _, p in files] + [k for _, k in keys]
problems += ["the look-alike's: %s" % p for p in listed if "tasks pro" in p]
problems += ["the vendor's own: %s" % p for p in listed if p.endswith("\\orlandine")]
print("\n".join(problems), end="")
PY
[ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "the scan listed wrongly"; }

rc=0
run remove 'C:\Program Files\Orlandine\Tasks 3\OrlTasks.exe' --backup-root 'C:\bk' > "$WORK/remove.raw" 2> "$WORK/err.txt" ||
  rc=$?
[ "$rc" = 0 ] || { cat "$WORK/remove.raw" "$WORK/err.txt" >&2; fail "remove exited $rc"; }
for k in 'HKCU\Software\Orlandine\Tasks 3' 'HKLM\SOFTWARE\Orlandine\Tasks 3' 'HKLM\SOFTWARE\Wow6432Node\Orlandine\Tasks 3'; do
  ! reg_found "$k" || fail "$k stayed"
done
for f in "$(unix_of "$appdata")/Orlandine/Tasks 3" "$(unix_of "$localdata")/Orlandine/Tasks 3" "$tasks"; do
  [ ! -e "$f" ] || fail "$f stayed"
done
for k in 'HKCU\Software\Orlandine' 'HKLM\SOFTWARE\Orlandine' 'HKLM\SOFTWARE\Wow6432Node\Orlandine'; do
  reg_found "$k" || fail "the vendor's key $k went"
done
[ -d "$(unix_of "$localdata")/Orlandine" ] || fail "the vendor's local folder went"
snapshot after
for n in 0 1; do
  cmp -s "$c/windows/temp/before-$n.reg" "$c/windows/temp/after-$n.reg" || fail "the look-alike's key $n changed"
done
diff -u "$WORK/before.sums" "$WORK/after.sums" >&2 || fail "the look-alike's files changed"
echo "vendor_wine.sh: Tasks 3's settings found and removed, Tasks Pro's and the vendor's keys kept"
