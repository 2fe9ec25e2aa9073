#!/usr/bin/env bash
# tests/mainwnd/mainwnd_outside_test.sh BUILD_DIR EMULATOR... -- TarnwellUninstaller.exe
# The program tried from outside as a user would: real mouse clicks through
# the X server (xdotool) on each menu entry, where the program's --log says
# the rows are, then on the close box; each click must switch the page and
# the close box must end the program with exit code 0. A screenshot of the
# screen is kept in screenshots/ when a step fails.
name=mainwnd_outside
program_args=()
source "$(dirname "$0")/outside_start.sh" "$@"
centre() {  # the centre of a "... x= y= w= h=" line
  sed -n "s/^$1 x=\(-\?[0-9]*\) y=\(-\?[0-9]*\) w=\([0-9]*\) h=\([0-9]*\).*/\1 \2 \3 \4/p" "$log" | tail -1 |
    awk '{ printf "%d %d", $1 + $3 / 2, $2 + $4 / 2 }'
}

until_true 60 has_line "menu row=4 " || fail "the window never logged its geometry"
has_line "page entry=0 notebook=0" || fail "the home page was not shown first"
for entry in 1 2 3 4 0; do
  before=$(count_lines "page entry=$entry ")
  read -r x y < <(centre "menu row=$entry")
  [ -n "$x" ] || fail "no geometry for menu row $entry"
  # Counted anew at each poll: the page may switch after the click
  # returned. A click that lands while the window is still coming up (a
  # busy X server maps it late) is lost; a second one must work.
  switched=
  for attempt in 1 2 3; do
    xdotool mousemove "$x" "$y" click 1
    if until_true 10 more_than "page entry=$entry " "$before"; then switched=1; break; fi
  done
  [ -n "$switched" ] || fail "three clicks at $x,$y on menu row $entry did not switch the page"
done
grep -q "^page entry=4 notebook=2 form=- " "$log" || fail "entry 4 did not show the tools page"
grep -q "^page entry=2 notebook=1 form=Tfrm_RorirEzuveruzeri created=1" "$log" || fail "entry 2 did not make its page"

read -r x y < <(centre "closebox")
[ -n "$x" ] || fail "no geometry for the close box"
for attempt in 1 2 3; do
  xdotool mousemove "$x" "$y" click 1
  until_true 10 has_line "exit code=" && break
done
has_line "exit code=" || fail "three clicks on the close box did not end the program"
wait "$pid"; rc=$?
[ "$rc" = 0 ] || fail "the program ended with exit code $rc"
grep -q "^exit code=0$" "$log" || fail "the program logged another exit code"
echo "menu entries switched by real clicks, close box ended the program with 0"
