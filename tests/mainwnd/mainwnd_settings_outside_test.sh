#!/usr/bin/env bash
# tests/mainwnd/mainwnd_settings_outside_test.sh BUILD_DIR EMULATOR... -- TarnwellUninstaller.exe
# The program from outside, on a Wine prefix of its own, installed in
# C:\TU with its skins and started from another current folder that holds a
# decoy "User Interface" folder. Real clicks (xdotool) where its --log says
# things are:
#  - the splash shows and closes before the main window;
#  - the skins come from the program's own folder (files=26) and its own
#    title picture is painted, not the decoy's;
#  - the caption's "Settings" link opens the dialog; ticking "Start
#    automatically with Windows" then "&Ok" makes the Run key (missing on a
#    fresh profile) with the quoted path; Set.ini then holds the six values
#    and keeps its other section; unticking then "&Ok" removes the value;
#  - the caption's close button ends the program with exit code 0.
set -uo pipefail
build=$(realpath "$1"); shift
emu=()
while [ "$1" != "--" ]; do emu+=("$1"); shift; done
shift
exe=$1
name=mainwnd_settings_outside
command -v xdotool >/dev/null || { echo "xdotool is missing: run scripts/setup"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no X display"; exit 1; }
display=$DISPLAY
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$scripts/wine-test-prefix" "$build" "$name"
export DISPLAY=$display
mkdir -p "$build/screenshots"
c=$WINEPREFIX/drive_c
log=$c/TU/run.log
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

mkdir -p "$c/TU" "$c/decoy/User Interface/UIPath_0"
cp "$exe" "$c/TU/TarnwellUninstaller.exe"
cp -r "$build/bin/User Interface" "$c/TU/"
printf '[Special]\r\nStatus=1\r\nProgramName=Tool 2.0\r\n' > "$c/TU/Set.ini"
# The decoy's title: plain magenta, and of another height.
/usr/bin/python3 - "$c/decoy/User Interface/UIPath_0/Title_Bkgrd.bmp" <<'EOF'
import struct, sys
w, h = 795, 60
row = bytes((255, 0, 255)) * w + b"\0" * ((4 - w * 3 % 4) % 4)
pixels = row * h
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54) + info + pixels)
EOF

wine_do() { "${emu[@]}" "$@" </dev/null; }
pid=
source "$(dirname "$0")/outside_helpers.sh"
line_no() { grep -n "^$1" "$log" | head -1 | cut -d: -f1; }
# The centre of the last "<prefix> x= y= w= h=" line.
centre() {
  grep "^$1 x=" "$log" | tail -1 |
    sed -n 's/.* x=\(-\?[0-9]*\) y=\(-\?[0-9]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk '{ printf "%d %d", $1 + $3 / 2, $2 + $4 / 2 }'
}
click() {  # click PREFIX: a real click at the centre of what the line names
  local x y
  read -r x y < <(centre "$1")
  [ -n "$x" ] || fail "no geometry for '$1'"
  xdotool mousemove "$x" "$y" click 1
}
run_value() { wine_do reg query "$run_key" /v TUStart 2>/dev/null | tr -d '\r' | sed -n 's/.*TUStart *REG_SZ *//p'; }

wine_do reg delete "$run_key" /f >/dev/null 2>&1
wine_do reg query "$run_key" >/dev/null 2>&1 && fail "the fresh profile already has a Run key"

cd "$c/decoy"
"${emu[@]}" 'C:\TU\TarnwellUninstaller.exe' '--log=C:\TU\run.log' '--update-url=http://127.0.0.1:1/UpdateInfo.ini' \
  </dev/null >"$WORK/out.txt" 2>&1 &
pid=$!

until_true 60 has_line "menu row=4 " || fail "the window never logged its geometry"
grep -q "^form class=Tfrm_Splasher .* w=456 h=263$" "$log" || fail "no splash of 456 x 263"
closed=$(line_no "form-closed class=Tfrm_Splasher ms=")
window=$(line_no "window x=")
[ -n "$closed" ] && [ "$closed" -lt "$window" ] || fail "the splash did not close before the main window came"
ms=$(sed -n 's/^form-closed class=Tfrm_Splasher ms=\([0-9]*\)$/\1/p' "$log")
[ "${ms:-0}" -ge 1100 ] || fail "the splash closed after ${ms:-?} ms, before its timer's second tick"
grep -q '^skin index=0 folder=C:\\TU\\User Interface\\UIPath_0\\ files=26 height=580 band=87 border=1$' "$log" ||
  fail "the skin did not come from the program's own folder"

# The caption shows the program's own title picture.
until_true 20 has_line "caption item=5 " || fail "the caption bar was never painted"
read -r wx wy < <(sed -n 's/^window x=\(-\?[0-9]*\) y=\(-\?[0-9]*\).*/\1 \2/p' "$log" | tail -1)
shot=$WORK/screen.png
/usr/bin/import -display "$DISPLAY" -window root "$shot" 2>/dev/null || fail "no screenshot"
pixel() { /usr/bin/convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n '2s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'; }
ours=$(pixel "$c/TU/User Interface/UIPath_0/Title_Bkgrd.bmp" 400 5)
seen=$(pixel "$shot" $((wx + 400)) $((wy + 5)))
[ -n "$ours" ] && [ "$seen" = "$ours" ] || fail "the caption shows #$seen at 400,5, the title picture #$ours"
[ "$seen" != FF00FF ] || fail "the decoy's title was painted"

# Settings: autostart on.
click "caption item=1"
until_true 20 has_line "control form=Tfrm_TUSettings name=ck_AutoStart " || fail "the Settings link opened no dialog"
click "control form=Tfrm_TUSettings name=ck_AutoStart"
click "control form=Tfrm_TUSettings name=btn_Ok"
until_true 20 more_than "form-closed class=Tfrm_TUSettings" 0 || fail "&Ok did not close the dialog"
value=$(run_value)
[ "$value" = '"C:\TU\TarnwellUninstaller.exe"' ] || fail "TUStart is '$value' after ticking the box"
/usr/bin/python3 - "$c/TU/Set.ini" <<'EOF' || fail "Set.ini does not hold what the dialog saved"
import configparser, sys
ini = configparser.ConfigParser(interpolation=None)
ini.optionxform = str
ini.read(sys.argv[1])
general = dict(ini["General"])
want = {"TuRmDispMode": "1", "AutoChkUpdate": "0", "Themes": "0", "PlaySound": "0",
        "SoftUninstallHideUpdate": "1", "SoftUninstallHideBadItem": "1"}
assert general == want, general
assert dict(ini["Special"]) == {"Status": "1", "ProgramName": "Tool 2.0"}, dict(ini["Special"])
EOF

# Settings again: the box shows the value; unticking removes it.
before=$(count_lines "control form=Tfrm_TUSettings name=ck_AutoStart ")
click "caption item=1"
until_true 20 more_than "control form=Tfrm_TUSettings name=ck_AutoStart " "$before" ||
  fail "the Settings link did not open the dialog again"
click "control form=Tfrm_TUSettings name=ck_AutoStart"
click "control form=Tfrm_TUSettings name=btn_Ok"
until_true 20 more_than "form-closed class=Tfrm_TUSettings" 1 || fail "&Ok did not close the dialog"
[ -z "$(run_value)" ] || fail "TUStart is still there after unticking the box"
wine_do reg query "$run_key" >/dev/null 2>&1 || fail "the Run key went with the value"

# The caption's close button ends the program.
click "caption item=5"
until_true 30 has_line "exit code=" || fail "the close button did not end the program"
wait "$pid"; rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with exit code $rc"
grep -q "^exit code=0$" "$log" || fail "the program logged another exit code"
echo "splash first, own skins and title, autostart on and off through the dialog, close button ended with 0"
