#!/usr/bin/env bash
# tests/mainwnd/mainwnd_tray_test.sh BUILD_DIR EMULATOR... -- TarnwellUninstaller.exe
# The tray icon tried as a user would: a real right click (xdotool, through
# the X server) on the program's icon in Wine's system tray must pop the tray
# menu, with the shell's tip of the icon hidden first (one standing, or one
# whose delay runs out while the menu is open), and the menu's last item
# "Close" ends the program with exit code 0. A
# screenshot of the open menu is kept as screenshots/mainwnd_tray_menu.png.
name=mainwnd_tray
# A closed port: the update check fails at once and reaches nothing outside.
program_args=("--update-url=http://127.0.0.1:1/UpdateInfo.ini")
source "$(dirname "$0")/outside_start.sh" "$@"
tray_window() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -1; }
# The program's icon is the first one in the tray.
icon_at() {
  local w; w=$(tray_window)
  [ -n "$w" ] || return 1
  xdotool getwindowgeometry --shell "$w" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{ printf "%d %d", x + 9, y + 9 }'
}

until_true 60 has_line "menu row=4 " || fail "the window never came up"
until_true 30 test -n "$(tray_window)" || fail "no system tray window showed the icon"
read -r x y < <(icon_at)
unnamed() { xdotool search --onlyvisible --name '^$' 2>/dev/null | sort; }

# A right click at once, before the tip has shown: the tip's delay runs out
# while the menu is open, and the tip must not come over it then either.
xdotool mousemove "$x" "$((y + 1))"
before=$(unnamed)
xdotool mousemove "$x" "$y" click 3
new_windows() { comm -13 <(echo "$before") <(unnamed); }
until_true 10 test -n "$(new_windows)" || fail "a right click on the tray icon at $x,$y popped no menu"
menu=$(new_windows | head -1)
another() { [ -n "$(new_windows | grep -vx "$menu")" ]; }
until_true 2 another && fail "the tray's tip came over the menu opened before it showed"
# A click beside the menu (on the main window's status strip) closes it.
read -r sx sy < <(xdotool search --onlyvisible --name '^Rorir Ezuveruzeri$' getwindowgeometry --shell 2>/dev/null |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^HEIGHT=/{h=$2} END{ printf "%d %d", x + 40, y + h - 8 }')
xdotool mousemove "$sx" "$sy" click 1
menu_closed() { ! unnamed | grep -qx "$menu"; }
until_true 10 menu_closed || fail "a click beside the tray menu left it open"

# Resting on the icon shows the shell's tip (an unnamed window of its own);
# the menu must come without it standing over its lower items.
before=$(unnamed)
new_window() { comm -13 <(echo "$before") <(unnamed) | head -1; }
# The pointer moves a pixel now and then, as a resting hand does: the tip
# starts its delay from a move over the icon.
step=0
rest_on_icon() {
  step=$((1 - step))
  xdotool mousemove "$((x + step))" "$y"
  sleep 0.4
  test -n "$(new_window)"
}
until_true 15 rest_on_icon || fail "resting on the tray icon at $x,$y showed no tip"
tip=$(new_window)
before=$(unnamed)
xdotool click 3
# Wine's popup menus are unnamed windows of their own.
until_true 10 test -n "$(new_window)" || fail "a right click on the tray icon at $x,$y popped no menu"
menu=$(new_window)
# Nor may it come back while the menu is open (a tip left to itself shows
# again after its delay, the pointer resting on the icon).
tip_shows() { unnamed | grep -qx "$tip"; }
until_true 2 tip_shows && fail "the tray's tip stands over the menu"
/usr/bin/import -display "$DISPLAY" -window root "$build/screenshots/mainwnd_tray_menu.png" 2>/dev/null
# Its last item is "Close".
read -r mx my < <(xdotool getwindowgeometry --shell "$menu" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{ printf "%d %d", x + w / 2, y + h - h / 6 }')
xdotool mousemove "$mx" "$my" click 1
until_true 30 has_line "exit code=" || fail "the tray menu's Close did not end the program"
wait "$pid"; rc=$?
[ "$rc" = 0 ] || fail "the program ended with exit code $rc"
echo "a right click on the tray icon popped its menu, and its Close ended the program with 0"
