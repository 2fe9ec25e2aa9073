#!/usr/bin/env bash
# entries_wine.sh BUILD_DIR delete|fix|run
# The programs page's actions on uninstall registrations, through
# uninstall-cli, against Wine's real registry in a private copy of the
# template prefix:
#   delete  delete-entry on entries in the 64-bit view, the 32-bit view and
#           the user's hive, whose keys hold values of every type, names
#           outside ASCII and subkeys: each key is gone, and Wine's own
#           `reg import` of the .Reg backup brings it back so that Wine's
#           `reg export` of it is byte for byte what it was before; with a
#           "Reg Scan" that is a file the command exits 1 and the key stays;
#           an entry of the user's that is a registry link to a machine
#           entry is refused (exit 3), with no backup written through it;
#   fix     fix-entries installer on a real MSI's registration (one of its
#           keys removed by hand first): every key of it is gone and in the
#           backup; fix-entries invalid on two entries without an uninstall
#           command, paced half a second apart;
#   run     run-uninstaller on an uninstaller that respawns from %TEMP%:
#           it returns only after the copy ended; with a time-out shorter
#           than the copy it exits 2; commands that name no file, an
#           undefined %NAME%, blanks only or 40,000 characters do not start.
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
cli="$build/bin/uninstall-cli.exe"
respawn="$build/bin/uninstall_test_respawn.exe"
for f in "$cli" "$respawn" "$build/bin/tools_test_reg_nul.exe"; do [ -f "$f" ] || { echo "entries_wine.sh: $f missing" >&2; exit 1; }; done
fail() { echo "entries_wine.sh $part: $*" >&2; exit 1; }
py=/usr/bin/python3

. "$here/tool_msi.sh"
. "$scripts/wine-test-prefix" "$build" "entries_$part"
drop="$WINEPREFIX/drive_c/enttest"
mkdir -p "$drop"
cp "$cli" "$drop/uninstall-cli.exe"
cd "$WINEPREFIX/drive_c"
U='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
UW='SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'

# Runs the lines of a batch file in one Wine process.
batch() {
  local bat="$drop/batch.bat"
  { printf '@echo off\r\n'; printf '%s\r\n' "$@"; } > "$bat"
  wine cmd /c 'C:\enttest\batch.bat' 2>/dev/null | tr -d '\r'
  rm -f "$bat"
}
# uninstall-cli with its output in $out (stdout) and $err; its exit code in $rc.
cli() {
  rc=0
  wine 'C:\enttest\uninstall-cli.exe' "$@" >"$drop/out.txt" 2>"$drop/err.txt" || rc=$?
  out=$(tr -d '\r' < "$drop/out.txt")
  err=$(tr -d '\r' < "$drop/err.txt")
}
# A field of the JSON in $out.
field() {
  $py -c 'import json,sys; v=json.loads(sys.stdin.read())[sys.argv[1]]; print(v if isinstance(v,str) else json.dumps(v,separators=(",",":")))' "$1" <<<"$out"
}
# The host path of C:\... .
host() { local p=${1#C:\\}; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
key_exists() { reg_found "$1"; }
# A .reg file (UTF-16, as Wine's reg writes it) from text given with \n line ends.
write_reg() { $py -c 'import sys; open(sys.argv[1],"wb").write(b"\xff\xfe"+sys.stdin.read().replace("\n","\r\n").encode("utf-16-le"))' "$1"; }

case "$part" in
delete)
  $py - "$drop/fixture.reg" "$U" "$UW" <<'PY'
import sys
path, u, uw = sys.argv[1:4]
values = (
    '"DisplayName"="%s"\n'
    '"UninstallString"="C:\\\\enttest\\\\gone.exe /S"\n'
    '"Publisher"="Entry Works"\n'
    '@="the default value"\n'
    '"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,78,00,00,00\n'
    '"Multi"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\n'
    '"Size"=dword:ffffffff\n'
    '"Big"=hex(b):01,02,03,04,05,06,07,08\n'
    '"Blob"=hex:00,01,fe,ff\n'
    '"Empty"=""\n'
    '"caf\u00e9\u20ac"="\u65e5\u672c\u8a9e"\n')
text = "Windows Registry Editor Version 5.00\n\n"
for key, name in (("HKEY_LOCAL_MACHINE\\" + u + "\\TwEntry64", "Tw Entry 64"),
                  ("HKEY_LOCAL_MACHINE\\" + uw + "\\TwEntry32", "Tw Entry 32"),
                  ("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwEntryUser",
                   "Tw Entry User")):
    text += "[%s]\n" % key + values % name + "\n[%s\\Sub\\Deeper]\n\"Leaf\"=dword:00000001\n\n" % key
open(path, "wb").write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))
PY
  batch 'reg import C:\enttest\fixture.reg >nul' > /dev/null
  mkdir -p "$drop/bad"
  echo "not a folder" > "$drop/bad/Reg Scan"

  keys=("HKLM\\$U\\TwEntry64" "HKLM\\$UW\\TwEntry32" "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwEntryUser")
  for i in 0 1 2; do
    batch "reg export \"${keys[$i]}\" C:\\enttest\\before$i.reg /y >nul" > /dev/null
    [ -s "$drop/before$i.reg" ] || fail "the fixture key ${keys[$i]} is missing"
  done

  # A backup that cannot be written: nothing is deleted.
  cli delete-entry "${keys[0]}" --backup-root 'C:\enttest\bad'
  [ "$rc" = 1 ] || fail "delete-entry with Reg Scan a file: exit $rc, expected 1 ($err)"
  [ -n "$(field error)" ] || fail "delete-entry with Reg Scan a file printed no error: $out"
  [ "$(field deleted)" = "[]" ] || fail "delete-entry with Reg Scan a file deleted $(field deleted)"
  key_exists "${keys[0]}" || fail "the key went without its backup"

  for i in 0 1 2; do
    cli delete-entry "${keys[$i]}" --backup-root 'C:\enttest\bk'
    [ "$rc" = 0 ] || fail "delete-entry ${keys[$i]}: exit $rc ($err) $out"
    backup=$(field backup)
    case "$backup" in 'C:\enttest\bk\Reg Scan\'*.Reg) ;; *) fail "backup not in Reg Scan: $backup";; esac
    [ -s "$(host "$backup")" ] || fail "no backup file $backup"
    [ "$(field deleted)" != "[]" ] || fail "nothing deleted for ${keys[$i]}: $out"
    if key_exists "${keys[$i]}"; then fail "${keys[$i]} is still there"; fi
    batch "reg import \"$backup\" >nul 2>nul" > /dev/null
    batch "reg export \"${keys[$i]}\" C:\\enttest\\after$i.reg /y >nul" > /dev/null
    cmp -s "$drop/before$i.reg" "$drop/after$i.reg" || {
      diff <(iconv -f utf-16 -t utf-8 "$drop/before$i.reg") <(iconv -f utf-16 -t utf-8 "$drop/after$i.reg") >&2 || true
      fail "${keys[$i]} did not come back byte for byte from $backup"
    }
  done

  # The user's entry a registry link to a machine entry: a backup taken
  # through it would hold the machine key's values under the user's name.
  # It is refused whole: nothing is backed up, the machine key keeps its
  # bytes and the link stays.
  cp "$build/bin/tools_test_reg_nul.exe" "$drop/"
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\%s\\TwMachine]\r\n"DisplayName"="Tw Machine"\r\n"UninstallString"="C:\\\\enttest\\\\gone.exe"\r\n\r\n' \
    "$U" > "$drop/machine.reg"
  batch 'reg import C:\enttest\machine.reg >nul' > /dev/null
  linked='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TwLinked'
  wine 'C:\enttest\tools_test_reg_nul.exe' link "$linked" "HKLM\\$U\\TwMachine" || fail "making the link $linked"
  batch "reg export \"HKLM\\$U\\TwMachine\" C:\\enttest\\machine_before.reg /y >nul" > /dev/null
  cli delete-entry "$linked" --backup-root 'C:\enttest\bklink'
  [ "$rc" = 3 ] || fail "delete-entry of a registry link: exit $rc, expected 3 (refused) ($err) $out"
  case "$err" in *"registry link"*) ;; *) fail "the refusal of a registry link does not say so: $err" ;; esac
  [ -z "$(find "$drop/bklink" -type f 2>/dev/null)" ] || fail "a backup was written through the link: $(find "$drop/bklink" -type f)"
  batch "reg export \"HKLM\\$U\\TwMachine\" C:\\enttest\\machine_after.reg /y >nul" > /dev/null
  cmp -s "$drop/machine_before.reg" "$drop/machine_after.reg" || fail "the machine entry behind the link changed"
  wine 'C:\enttest\tools_test_reg_nul.exe' exists "$linked" || fail "the link went"
  echo "entries_wine.sh delete: three entries deleted after their backup, each restored byte for byte; a link refused"
  ;;

fix)
  # A real Installer registration (a 32-bit per-machine package).
  tool_msi "$WORK" "$drop/tool.msi" "Osprey Tool" 1.2.0 "Osprey Works" 6A1E2B3C-4D5E-4F60-8A71-92B3C4D5E6F7 1B2C3D4E-5F60-4A71-8B92-A3B4C5D6E7F8 2C3D4E5F-6071-4B82-9CA3-B4C5D6E7F809
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwBrokenA]\r\n"DisplayName"="Tw Broken A"\r\n\r\n[HKEY_LOCAL_MACHINE\\%s\\TwBrokenB]\r\n"DisplayName"="Tw Broken B"\r\n"UninstallString"="   "\r\n\r\n' \
    "$UW" > "$drop/broken.reg"
  wine msiexec /i 'C:\enttest\tool.msi' /qn
  batch 'reg import C:\enttest\broken.reg >nul' > /dev/null

  cli programs
  locations=$($py -c '
import json, sys
for p in json.loads(sys.stdin.read())["programs"]:
    if p["DisplayName"] == "Osprey Tool":
        print("\n".join(p["locations"]))' <<<"$out")
  [ "$(wc -l <<<"$locations")" -ge 3 ] || fail "the package's registration has too few locations: $locations"
  product=$(grep -m1 '^HKEY_CLASSES_ROOT\\Installer\\Products\\' <<<"$locations") || fail "no product key in $locations"
  packed=${product##*\\}
  # One key of it removed by hand: it counts as gone.
  batch "reg delete HKCR\\Installer\\Features\\$packed /f >nul" > /dev/null

  cli fix-entries installer --backup-root 'C:\enttest\bk' --pace-ms 0 "$product"
  [ "$rc" = 0 ] || fail "fix-entries installer: exit $rc ($err) $out"
  [ "$(field removed)" = '["Osprey Tool"]' ] || fail "fix-entries installer removed $(field removed)"
  backup=$(host "$(field backup)")
  text=$(iconv -f utf-16 -t utf-8 "$backup" | tr -d '\r')
  while IFS= read -r loc; do
    [[ "$loc" == *"Installer\\Features\\"* ]] && continue
    grep -qF "[$loc]" <<<"$text" || fail "$loc is not in the backup"
  done <<<"$locations"
  while IFS= read -r loc; do
    if key_exists "$loc"; then fail "$loc is still there"; fi
  done <<<"$locations"

  start=$(date +%s%N)
  cli fix-entries invalid --backup-root 'C:\enttest\bk' \
    'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\TwBrokenA' "HKLM\\$UW\\TwBrokenB"
  took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$rc" = 0 ] || fail "fix-entries invalid: exit $rc ($err) $out"
  [ "$(field removed)" = '["Tw Broken A","Tw Broken B"]' ] || fail "fix-entries invalid removed $(field removed)"
  [ "$took_ms" -ge 1000 ] || fail "two entries took $took_ms ms, not half a second apart"
  cli fix-entries invalid 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TwBrokenA'
  [ "$rc" = 1 ] || fail "a location no row holds any more: exit $rc"
  echo "entries_wine.sh fix: the package's keys and two broken entries removed after their backup"
  ;;

run)
  cp "$respawn" "$drop/respawn.exe"
  $py - "$drop/run.reg" "$U" <<'PY'
import sys
path, u = sys.argv[1], sys.argv[2].replace("\\", "\\\\")
def entry(name, command):
    command = command.replace("\\", "\\\\").replace('"', '\\"')
    return '[HKEY_LOCAL_MACHINE\\%s\\%s]\n"DisplayName"="%s"\n"UninstallString"="%s"\n\n' % (u.replace("\\\\", "\\"), name, name, command)
text = "Windows Registry Editor Version 5.00\n\n"
text += entry("TwRespawn", '"C:\\enttest\\respawn.exe" C:\\enttest\\marker1.txt --child-ms 2500')
text += entry("TwSlow", '"C:\\enttest\\respawn.exe" C:\\enttest\\marker2.txt --child-ms 8000')
text += entry("TwNoFile", 'C:\\enttest\\nothing here.exe /S')
text += entry("TwUndefined", '%UNDEFINED%\\x.exe')
text += entry("TwBlank", '   ')
text += entry("TwLong", 'C:\\enttest\\respawn.exe ' + 'x' * 40000)
open(path, "wb").write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))
PY
  batch 'reg import C:\enttest\run.reg >nul' > /dev/null

  cli run-uninstaller "HKLM\\$U\\TwRespawn"
  [ -f "$drop/marker1.txt" ] || fail "run-uninstaller returned before the respawned copy ended: $out"
  [ "$rc" = 0 ] || fail "run-uninstaller: exit $rc ($err)"
  [ "$(field started)" = true ] || fail "not started: $out"
  [ "$(field waited_ms)" -ge 2500 ] || fail "waited only $(field waited_ms) ms: $out"

  cli run-uninstaller "HKLM\\$U\\TwSlow" --timeout-s 1
  [ "$rc" = 2 ] || fail "a time-out: exit $rc, expected 2 ($err)"
  [ ! -f "$drop/marker2.txt" ] || fail "the slow copy cannot have ended within the time-out"
  grep -q "uninstall-cli: running the uninstaller of .*TwSlow: still running after the time-out" <<<"$err" ||
    fail "no time-out message: $err"

  for name in TwNoFile TwUndefined TwBlank TwLong; do
    cli run-uninstaller "HKLM\\$U\\$name"
    [ "$rc" = 1 ] || fail "$name: exit $rc, expected 1 ($out)"
    [ "$(field started)" = false ] || fail "$name started: $out"
    [ -n "$(field error)" ] || fail "$name: no error: $out"
  done
  echo "entries_wine.sh run: waited for the respawned uninstaller, time-out and unstartable commands reported"
  ;;
*)
  fail "unknown part"
  ;;
esac
