#!/usr/bin/env bash
# scan.sh BUILD_DIR [--print]
# The leftover scan against Wine's real registry, disk, services and shell
# links: "FakeApp" (a 32-bit program) and its decoys installed in a private
# copy of the clean prefix (fakeapp_fixture.sh), then `uninstall-cli scan`
# of its executable must print exactly the expected JSON below: its
# Uninstall entry, service, file types, CLSIDs of both views, App Paths, Run
# values (one written with the folder's 8.3 name, which Wine generates),
# SharedDLLs value, Software key, files and its Start-menu and desktop
# shortcuts, and nothing of "FakeAppPro". A stop at the third report lists
# nothing; drive roots, system folders, both program folders and the
# profile are refused (exit 3) with nothing listed. Runs inside
# scripts/wine-ctest's sandbox. --print shows the scan's output instead.
set -euo pipefail
build=$(realpath "$1")
mode=${2:-compare}
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
cli="$build/bin/uninstall-cli.exe"
[ -f "$cli" ] || { echo "scan.sh: $cli missing" >&2; exit 1; }

. "$scripts/wine-test-prefix" "$build" scan
cd "$WINEPREFIX/drive_c"
. "$here/fakeapp_fixture.sh" "$build"
# Shortcuts no scan may trip over: empty, truncated, and one whose target
# lies on a drive that does not exist.
desk="$WINEPREFIX/drive_c/users/Public/Desktop"
: > "$desk/empty.lnk"
head -c 40 "$desk/FakeApp.lnk" > "$desk/truncated.lnk"
cp "$build/bin/uninstall_test_shortcut.exe" "$WINEPREFIX/drive_c/windows/temp/mklink.exe"
wine 'C:\windows\temp\mklink.exe' 'C:\users\Public\Desktop\nodrive.lnk' 'Q:\Program Files (x86)\FakeApp\FakeApp.exe' >/dev/null
mkdir -p "$WINEPREFIX/drive_c/progtest"
cp "$cli" "$WINEPREFIX/drive_c/progtest/uninstall-cli.exe"
run() { wine 'C:\progtest\uninstall-cli.exe' "$@"; }
fail() { echo "scan.sh: $*" >&2; exit 1; }

# The related names carry the folder's 8.3 form as Wine made it: a Run
# value written with it must be found too. (Not RunOnce: Wine's boot runs
# and removes those whenever its server starts anew.)
run classify "$FAKEAPP\\FakeApp.exe" > "$WORK/classify.raw" 2> "$WORK/err.txt" || {
  cat "$WORK/err.txt" >&2; fail "classify of FakeApp failed"; }
short=$(tr -d '\r' < "$WORK/classify.raw" | /usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["class"] == 0, d
assert d["target_folders"] == ["C:\\Program Files (x86)\\FakeApp"], d
assert d["related_names"][1] == "%ProgramFiles(x86)%\\FakeApp", d
assert d["uninstall_entry"]["key"] == "FakeApp", d
print(d["related_names"][2])')
[ -n "$short" ] && [ "$short" != "$FAKEAPP" ] || fail "no 8.3 form of $FAKEAPP: '$short'"
wine reg add 'HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Run' /v FakeAppFinish \
  /d "$short\\FakeApp.exe /finish" /f >/dev/null

run scan "$FAKEAPP\\FakeApp.exe" > "$WORK/out.raw" 2> "$WORK/err.txt" || {
  cat "$WORK/err.txt" >&2; fail "scan of FakeApp failed"; }
# The 8.3 name is Wine's choice: written as SHORT in the expected text.
tr -d '\r' < "$WORK/out.raw" | SHORT="$short" /usr/bin/python3 -c '
import os, sys
sys.stdout.write(sys.stdin.read().replace(os.environ["SHORT"].replace("\\", "\\\\"), "SHORT"))' > "$WORK/out.json"
if [ "$mode" = --print ]; then cat "$WORK/out.json"; exit 0; fi

cat > "$WORK/expected.json" <<'JSON'
{"class":0,"refused":false,"program_name":"FakeApp","files":[
{"description":"Folder (Target location)","path":"C:\\Program Files (x86)\\FakeApp","size":0},
{"description":"Accessorial Document","path":"C:\\Program Files (x86)\\FakeApp\\data","size":1},
{"description":"Accessorial Document","path":"C:\\Program Files (x86)\\FakeApp\\data\\settings.ini","size":17},
{"description":"Accessorial Document","path":"C:\\Program Files (x86)\\FakeApp\\fake32.dll","size":26},
{"description":"Accessorial Document","path":"C:\\Program Files (x86)\\FakeApp\\FakeApp.dll","size":19},
{"description":"Accessorial Document","path":"C:\\Program Files (x86)\\FakeApp\\FakeApp.exe","size":21},
{"description":"Accessorial Document","path":"C:\\Program Files (x86)\\FakeApp\\shared.dll","size":23},
{"description":"Accessorial Document","path":"C:\\Program Files (x86)\\FakeApp\\uninst.exe","size":20},
{"description":"Shortcut (Start Menu)","path":"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\FakeApp\\FakeApp.lnk","size":446},
{"description":"Shortcut (Start Menu)","path":"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\FakeApp\\Uninstall FakeApp.lnk","size":443},
{"description":"Shortcut (All User's DeskTop)","path":"C:\\users\\Public\\Desktop\\FakeApp.lnk","size":446}
],"registry":[
{"description":"Uninstall Entry","related_text":"\"C:\\Program Files (x86)\\FakeApp\\uninst.exe\"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FakeApp","value":null}]},
{"description":"Service / Driver","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeAppSvc","value":null}]},
{"description":"File Type","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.fakedoc","value":null}]},
{"description":"File Type","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\FakeApp.Document","value":null}]},
{"description":"File Type","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.fakeopen","value":null}]},
{"description":"File Type","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\FakeApp.Open","value":null}]},
{"description":"Dll, Com/ActiveX ID","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{F0A0A0A0-0000-4000-8000-000000000001}","value":null}]},
{"description":"Dll/Com/ActiveX ID","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib\\{F0B0B0B0-0000-4000-8000-000000000001}","value":null}]},
{"description":"Dll/Com/ActiveX ID","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\TypeLib\\{F0B0B0B0-0000-4000-8000-000000000001}","value":null}]},
{"description":"Dll, Com/ActiveX ID","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{F0A0A0A0-0000-4000-8000-000000000002}","value":null}]},
{"description":"Dll/Com/ActiveX ID","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib\\{F0B0B0B0-0000-4000-8000-000000000002}","value":null}]},
{"description":"Dll/Com/ActiveX ID","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\TypeLib\\{F0B0B0B0-0000-4000-8000-000000000002}","value":null}]},
{"description":"Dll Entry","related_text":"C:\\Program Files (x86)\\FakeApp\\shared.dll","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs","value":"C:\\Program Files (x86)\\FakeApp\\shared.dll"}]},
{"description":"Application Path","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FakeApp.exe","value":null}]},
{"description":"Application Path","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FakeApp.exe","value":null}]},
{"description":"Run Location","related_text":"\"C:\\Program Files (x86)\\FakeApp\\FakeApp.exe\" /tray","locations":[{"key":"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run","value":"FakeApp"}]},
{"description":"Run Location","related_text":"SHORT\\FakeApp.exe /finish","locations":[{"key":"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run","value":"FakeAppFinish"}]},
{"description":"Software Entry","related_text":"","locations":[{"key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\FakeApp","value":null}]}
]}
JSON
diff -u "$WORK/expected.json" "$WORK/out.json" || fail "the scan differs from the expected one"
! grep -q FakeAppPro "$WORK/out.json" || fail "a decoy was listed"

# Stopped at the third report: nothing listed.
run scan "$FAKEAPP\\FakeApp.exe" --stop-after 3 > "$WORK/stop.raw"
tr -d '\r' < "$WORK/stop.raw" | grep -qx '{"class":0,"refused":false,"program_name":"FakeApp","files":\[\],"registry":\[\]}' ||
  { cat "$WORK/stop.raw" >&2; fail "a stopped scan listed something"; }

# Refused targets: exit 3, nothing but the refusal on stdout. (Every kind
# of refusal is in the native tests; here the real folders of a prefix.)
profile=$(wine cmd /c 'echo %USERPROFILE%' | tr -d '\r')
refused() {
  local rc=0
  run "$1" "$2" > "$WORK/refused.raw" 2>/dev/null || rc=$?
  [ "$rc" = 3 ] || fail "$1 '$2' exited $rc, not 3"
  tr -d '\r' < "$WORK/refused.raw" | grep -q '^{"refused":true,"reason":"[^"]' ||
    { cat "$WORK/refused.raw" >&2; fail "$1 '$2' printed more than its refusal"; }
}
for target in 'C:\' 'C:\windows' 'C:\Program Files' 'C:\Program Files (x86)\' "${short%\\*}" "$profile" 'C:\progtest'; do
  refused classify "$target"
done
refused scan 'c:'
refused scan "$profile"
echo "scan.sh: FakeApp scanned as expected, no decoy, unsafe targets refused"
