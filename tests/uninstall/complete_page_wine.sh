#!/usr/bin/env bash
# complete_page_wine.sh BUILD_DIR setup|page
# The complete uninstall as a user runs it, through the program's window:
# `TarnwellUninstaller.exe --complete-uninstall=<FakeApp.exe> --exit-when-done`
# with its dialogs answered through their windows with real input by
# `guiprobe answer`, on a desktop of its own in a real-input lane (the
# wizard's scan; registry and file backup, no archive; continue past the
# files in use), on FakeApp
# installed by fakeapp_fixture.sh in the test's own prefix, while a program
# holds FakeApp's desktop shortcut and a file inside FakeApp's own folder
# open. Afterwards, as after `uninstall-cli remove`: FakeApp's files, keys and
# service are gone, the decoys are untouched, the set folder holds its index
# and .Reg and BackupRecord.ini its key; both held files are where they were,
# unchanged and in no backup, and the in-use warning was shown. FakeApp's
# Uninstall entry stays, since a file of its folder does: the programs list
# still offers what is left of it.
#   setup   installs FakeApp and the program into a prefix that the page
#           part copies (the CTest setup fixture);
#   page    the removal through the window and every check above.
# Runs inside scripts/wine-ctest's sandbox, on its X display.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
exe="$build/bin/TarnwellUninstaller.exe"
holder="$build/bin/uninstall_test_hold_open.exe"
probe="$build/bin/guiprobe.exe"
for f in "$exe" "$holder" "$probe"; do [ -f "$f" ] || { echo "complete_page_wine.sh: $f missing" >&2; exit 1; }; done
fail() { echo "complete_page_wine.sh $part: $*" >&2; [ -n "${WORK:-}" ] && [ -f "$WORK/out.txt" ] && cat "$WORK/out.txt" >&2; exit 1; }
display=${DISPLAY:-}
# The real-input lane's own display (as scripts/wine-run gives a program).
if [ -n "${CTEST_RESOURCE_GROUP_0_REAL_INPUT:-}" ] && [ -n "${TW_LANE_DISPLAYS:-}" ]; then
  lane=${CTEST_RESOURCE_GROUP_0_REAL_INPUT#id:}; lane=${lane%%,*}
  read -ra lane_displays <<<"$TW_LANE_DISPLAYS"
  display=${lane_displays[$lane]:-$display}
fi
[ -n "$display" ] || fail "no X display"

setup_dir="$build/test-tmp/complete_page_wine_setup"

if [ "$part" = setup ]; then
  # The page part starts from this prefix.
  WTP_KEEP_PREFIX=1
  . "$scripts/wine-test-prefix" "$build" complete_page_wine_setup
  . "$here/fakeapp_fixture.sh" "$build"
  printf 'FakeApp journal\n' > "$FAKEAPP_UNIX/data/journal.dat"
  mkdir -p "$WINEPREFIX/drive_c/progtest"
  cp "$exe" "$WINEPREFIX/drive_c/progtest/TarnwellUninstaller.exe"
  cp "$holder" "$WINEPREFIX/drive_c/progtest/hold_open.exe"
  cp "$probe" "$WINEPREFIX/drive_c/progtest/guiprobe.exe"
  # A server that ends cleanly writes the registry to the prefix's files,
  # which the page part copies.
  /usr/lib/wine/wineserver64 -k
  /usr/lib/wine/wineserver64 -w 2>/dev/null || true
  : > "$WORK/ready"
  echo "complete_page_wine.sh setup: FakeApp installed"
  exit 0
fi
[ "$part" = page ] || { echo "complete_page_wine.sh: unknown part $part" >&2; exit 64; }
[ -e "$setup_dir/ready" ] || fail "the setup fixture has not run"

. "$scripts/wine-test-prefix" "$build" complete_page_wine "$setup_dir/prefix"
export DISPLAY=$display
FAKEAPP='C:\Program Files (x86)\FakeApp'
FAKEAPP_UNIX="$WINEPREFIX/drive_c/Program Files (x86)/FakeApp"

progtest="$WINEPREFIX/drive_c/progtest"
cd "$WINEPREFIX/drive_c"

# Two holders: a shortcut the scan lists on its own, and a file inside the
# program folder the scan lists as a whole.
held_lnk='C:\users\Public\Desktop\FakeApp.lnk'
held_lnk_unix="$WINEPREFIX/drive_c/users/Public/Desktop/FakeApp.lnk"
held_dat="$FAKEAPP\\data\\journal.dat"
held_dat_unix="$FAKEAPP_UNIX/data/journal.dat"
lnk_sum=$(sha256sum "$held_lnk_unix" | cut -d' ' -f1)
pids=()
for n in 1 2; do
  if [ $n = 1 ]; then held=$held_lnk; else held=$held_dat; fi
  wine 'C:\progtest\hold_open.exe' "$held" "C:\\progtest\\ready$n" "C:\\progtest\\release$n" &
  pids+=($!)
done
release() { : > "$progtest/release1"; : > "$progtest/release2"; wait "${pids[@]}" 2>/dev/null || true; }
trap 'rc=$?; release; (exit $rc); _wtp_end' EXIT
for _ in $(seq 1 1200); do [ -e "$progtest/ready1" ] && [ -e "$progtest/ready2" ] && break; sleep 0.05; done
[ -e "$progtest/ready1" ] && [ -e "$progtest/ready2" ] || fail "the holders did not start"

# The wizard's second choice (scan only), the delete settings as they stand
# (registry and file backup, no archive), "Continue Anyway" past the files
# in use; guiprobe prints each window's texts as it answers it.
rc=0
timeout 240 /usr/lib/wine/wine64 'C:\progtest\guiprobe.exe' answer 200 'C:\progtest\TarnwellUninstaller.exe' \
  "\"--complete-uninstall=$FAKEAPP\\FakeApp.exe\" --exit-when-done" \
  'Uninstall Wizard|Uninstall "FakeApp" by#2' 'Confirm File Delete|Uninstall' \
  'Warning: Files are in use|Continue Anyway' </dev/null > "$WORK/out.txt" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the run through the windows failed ($rc)"
ui=$(tr -d '\r' < "$WORK/out.txt")

# The dialogs, in order, as they were answered.
[ "$(grep -c $'^Uninstall Wizard\tUninstall "FakeApp" by\tenabled$' <<< "$ui")" = 3 ] ||
  fail "the wizard was not offered all three choices"
grep -q $'^Confirm File Delete\tUninstall\tenabled$' <<< "$ui" || fail "no delete settings"
grep -q $'^Warning: Files are in use\tContinue Anyway\tenabled$' <<< "$ui" || fail "no in-use warning"
# The set the removal made: the one folder below Smart Scan.
sets=("$progtest/BackUpDir/Smart Scan"/*/)
[ "${#sets[@]}" = 1 ] && [ -d "${sets[0]}" ] || fail "no one backup set: ${sets[*]}"
name=$(basename "${sets[0]}")
base="C:\\progtest\\BackUpDir\\Smart Scan\\$name\\$name"
[[ "$name" =~ ^FakeApp\ \( ]] || fail "set name $name"

# Held files: where they were, unchanged, in no backup.
[ "$(sha256sum "$held_lnk_unix" | cut -d' ' -f1)" = "$lnk_sum" ] || fail "the held shortcut changed or went"
[ "$(cat "$held_dat_unix" 2>/dev/null)" = "FakeApp journal" ] || fail "the held file in the program folder moved or changed"
set_dir="$progtest/BackUpDir/Smart Scan/$name"
[ -d "$set_dir" ] || fail "no set folder $set_dir"
if find "$progtest/BackUpDir" -name 'journal.dat*' | grep -q .; then
  fail "a held file went into the backup"
fi

# Gone: FakeApp's files beside the held one, its group, keys and service;
# its Uninstall entry stays with the held file.
[ ! -e "$FAKEAPP_UNIX/FakeApp.exe" ] && [ ! -e "$FAKEAPP_UNIX/uninst.exe" ] && [ ! -e "$FAKEAPP_UNIX/data/settings.ini" ] ||
  fail "FakeApp's files are still there: $(cd "$FAKEAPP_UNIX" && find . -type f)"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/FakeApp" ] ||
  fail "the Start-menu group is still there"
[ -e "$WINEPREFIX/drive_c/Program Files (x86)/FakeAppPro/FakeAppPro.exe" ] || fail "the decoy's files are gone"
bat="$WINEPREFIX/drive_c/windows/temp/page_batch.bat"
printf '@echo off\r\n%s\r\n' \
  'reg query "HKLM\SOFTWARE\Wow6432Node\FakeApp" >nul 2>&1' 'echo key %errorlevel%' \
  'reg query "HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeApp" >nul 2>&1' 'echo uninstall %errorlevel%' \
  'sc query FakeAppSvc >nul 2>&1' 'echo service %errorlevel%' \
  'reg query "HKLM\SOFTWARE\Wow6432Node\FakeAppPro" >nul 2>&1' 'echo decoy-key %errorlevel%' \
  'sc query FakeAppProSvc >nul 2>&1' 'echo decoy-service %errorlevel%' > "$bat"
found=$(wine cmd /c 'C:\windows\temp\page_batch.bat' 2>/dev/null | tr -d '\r' | awk '{ print $1, ($2 == 0) }')
expected='key 0
uninstall 1
service 0
decoy-key 1
decoy-service 1'
[ "$found" = "$expected" ] || fail "after the removal, found (1) or not (0):
$found"

# The set: its index (no held file in it), its registry export, its key in
# BackupRecord.ini.
SET="$set_dir" NAME="$name" BASE="$base" RECORD="$progtest/BackUpDir/FileDelBk/BackupRecord.ini" /usr/bin/python3 -c '
import os, sys
s, name, base = os.environ["SET"], os.environ["NAME"], os.environ["BASE"]
info = open(os.path.join(s, name + ".Info"), "rb").read()
assert info[:2] == b"\xff\xfe", "index without its BOM"
lines = [l for l in info[2:].decode("utf-16-le").split("\r\n") if l]
assert lines, "empty index"
for l in lines:
    assert "journal.dat" not in l and "Desktop\\FakeApp.lnk" not in l, "a held file is in the index: " + l
    assert os.path.exists(os.path.join(s, l.split("\"")[1])), "no backup for " + l
assert os.path.isfile(os.path.join(s, name + ".Reg")), "no .Reg"
record = open(os.environ["RECORD"], "rb").read()
assert record[:2] == b"\xff\xfe", "BackupRecord.ini is not UTF-16"
assert ("%s.Info=1" % base) in record[2:].decode("utf-16-le"), "no BackupRecord.ini key"
' || fail "the backup set is wrong"
echo "complete_page_wine.sh: FakeApp removed through the page with backup, held files kept and reported"
