#!/usr/bin/env bash
# startup.sh BUILD_DIR run|files|objects|nul|reg_links|servers
# threats-cli against Wine's registry and disk, each part in a private copy
# of the clean prefix (the parts run side by side):
# run: values of HKLM's Run key in both views (one name in both) and of
# HKCU's RunOnce are listed with their incidence and location in source
# order, a DWORD value is listed without harm, and removing the 32-bit value
# leaves its 64-bit twin (cross-checked with `reg query`); files: shortcuts
# with and without arguments in the startup folders give their commands,
# desktop.ini is skipped, a ".JOB" task is listed and a ".txt" not, and
# C:\Autorun.inf is listed and removed; objects: an image hijack loses its
# Debugger value only, one toolbar GUID value goes and its sibling stays,
# a delay-load object shows the server of its own view, and a Run container
# key is never offered as a removal; nul: a Run value "Victim<NUL>x" beside
# "Victim" and a menu extension key "<NUL>" are listed whole and removing
# them leaves "Victim", the sibling key and MenuExt; reg_links: the user's
# RunOnce key and the machine's Run key registry links to canary keys:
# removing what is listed through them deletes nothing there, naming the
# link; servers: a delay-load value's server is unregistered only outside
# the system's folders (the "My Computer" class of shell32, a server in
# System32 or reached through a link into it) and when no other entry names
# it. Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "startup.sh: $*" >&2; exit 1; }
for f in threats-cli.exe uninstall_test_shortcut.exe tools_test_com_fixture.dll tools_test_reg_nul.exe; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

. "$scripts/wine-test-prefix" "$build" "startup-$part"
c="$WINEPREFIX/drive_c"
cd "$c"
mkdir -p "$c/tw"
cp "$bin/threats-cli.exe" "$bin/uninstall_test_shortcut.exe" "$bin/tools_test_com_fixture.dll" "$c/tw/"

cli() { run 'C:\tw\threats-cli.exe' "$@"; }
expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
# json PYTHON: the expression on the driver's JSON (as `d`), with `group(page,
# name)` the entries of a group ([] when the page shows no such group).
json() {
  /usr/bin/python3 -c "
import json
d = json.load(open('$WORK/out'))
def group(page, name):
    for p in d['pages']:
        if p['page'] == page:
            for g in p['groups']:
                if g['name'] == name:
                    return g['entries']
    return []
r = ($1)
print(r if r is not None else '')"
}
# import: the .reg text on stdin, in one call.
import() {
  { printf 'Windows Registry Editor Version 5.00\r\n\r\n'; sed 's/$/\r/'; } > "$c/tw/seed.reg"
  run reg import 'C:\tw\seed.reg'
  expect 0 "reg import"
}
# present KEY [VALUE]: whether `reg query` finds it (scripts/wine-test-prefix).
present() { reg_found "$@"; }
# The Windows path of an environment folder (%APPDATA%, ...).
win_path() { wine cmd /c "echo $1" | tr -d '\r'; }
# A Windows path as a host path, each name matched without regard to case
# as Windows does (a missing name is made).
host_path() {
  /usr/bin/python3 - "$c" "$1" <<'PY'
import os, sys
at = sys.argv[1]
for name in sys.argv[2][3:].split('\\'):
    if not name:
        continue
    hit = [n for n in (os.listdir(at) if os.path.isdir(at) else []) if n.lower() == name.lower()]
    at = os.path.join(at, hit[0] if hit else name)
os.makedirs(at, exist_ok=True)
print(at)
PY
}

RUN='Software\Microsoft\Windows\CurrentVersion\Run'
RUN32='Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run'

run_keys() {
  import <<'REG'
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"TwBoth"="C:\\tw\\app64.exe -x"

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run]
"TwBoth"="C:\\tw\\app32.exe"
"TwOnly32"="\"C:\\tw\\only32.exe\" /s"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\RunOnce]
"TwOnce"="C:\\tw\\once.exe"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"TwDword"=dword:00000005
"TwBinary"=hex:de,ad,00
REG
  cli list --page 0; expect 0 "list"
  got=$(json "[(e['name'], e['incidence'], e['location'], e['command_line'], e['is_registry']) for e in group(0, 'Startup Programs List') if e['name'].startswith('Tw') and e['name'] not in ('TwDword', 'TwBinary')]")
  want="[('TwBoth', 'All Users\\\\Run', 'HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run', 'C:\\\\tw\\\\app64.exe -x', True), ('TwBoth', 'All Users\\\\Run', 'HKEY_LOCAL_MACHINE\\\\Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run', 'C:\\\\tw\\\\app32.exe', True), ('TwOnly32', 'All Users\\\\Run', 'HKEY_LOCAL_MACHINE\\\\Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run', '\"C:\\\\tw\\\\only32.exe\" /s', True), ('TwOnce', 'Current User\\\\Run Once', 'HKEY_CURRENT_USER\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce', 'C:\\\\tw\\\\once.exe', True)]"
  [ "$got" = "$want" ] || fail "Run entries listed as $got"
  # Values that are no text: no command, a note of what they hold.
  got=$(json "sorted((e['name'], e['incidence'], e['command_line'], e['exe_path'], e['value_note']) for e in group(0, 'Startup Programs List') if e['name'] in ('TwDword', 'TwBinary'))")
  want="[('TwBinary', 'Current User\\\\Run', '', '', 'Not a command: REG_BINARY value, 3 bytes: de ad 00'), ('TwDword', 'Current User\\\\Run', '', '', 'Not a command: REG_DWORD value 0x00000005 (5)')]"
  [ "$got" = "$want" ] || fail "values that are no text listed as $got"
  # The executable found in a quoted command.
  [ "$(json "[e['exe_path'] for e in group(0, 'Startup Programs List') if e['name'] == 'TwOnly32']")" = "['C:\\\\tw\\\\only32.exe']" ] ||
    fail "exe_path of TwOnly32: $(json "[e['exe_path'] for e in group(0, 'Startup Programs List') if e['name'] == 'TwOnly32']")"
  id32=$(json "[e['id'] for e in group(0, 'Startup Programs List') if e['name'] == 'TwBoth' and 'Wow6432Node' in e['location']][0]")
  cli remove "$id32"; expect 0 "remove of the 32-bit TwBoth"
  [ "$(json "d['removed']")" = "['$id32']" ] || fail "remove printed $(cat "$WORK/out")"
  present "HKLM\\$RUN32" TwBoth && fail "the 32-bit TwBoth is still there"
  present "HKLM\\$RUN" TwBoth || fail "the 64-bit TwBoth went too"
  present "HKLM\\$RUN32" TwOnly32 || fail "TwOnly32 went too"
  # The id of a removed entry now names the next one or nothing; a second
  # listing no longer shows it.
  cli list --page 0; expect 0 "list after remove"
  [ "$(json "len([e for e in group(0, 'Startup Programs List') if e['name'] == 'TwBoth'])")" = 1 ] ||
    fail "TwBoth listed $(json "len([e for e in group(0, 'Startup Programs List') if e['name'] == 'TwBoth'])") times after the removal"
}

files() {
  appdata=$(win_path '%APPDATA%')
  startup_w="$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"
  user=$(host_path "$startup_w")
  common=$(host_path "$(win_path '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs\\Startup")
  touch "$c/tw/app.exe"
  run 'C:\tw\uninstall_test_shortcut.exe' "$startup_w\\WithArgs.LNK" 'C:\tw\app.exe' '-min --tray'
  expect 0 "shortcut with arguments"
  run 'C:\tw\uninstall_test_shortcut.exe' "$startup_w\\Plain.lnk" 'C:\tw\app.exe'
  expect 0 "shortcut without arguments"
  printf '[.ShellClassInfo]\r\n' > "$user/desktop.ini"
  printf 'x' > "$common/tool.exe"
  printf 'not a link' > "$user/Broken.lnk"
  cli list --page 0; expect 0 "list"
  got=$(json "[(e['name'], e['incidence'], e['command_line'], e['is_registry']) for e in group(0, 'Startup Programs List') if not e['is_registry']]")
  case "$got" in
    "[('tool.exe', 'All Users', "*) ;;
    *) fail "the all-users entry is not first: $got (in $common and $user)" ;;
  esac
  names=$(json "sorted(e['name'] for e in group(0, 'Startup Programs List') if e['incidence'] == 'Current User')")
  [ "$names" = "['Broken.lnk', 'Plain.lnk', 'WithArgs.LNK']" ] || fail "user startup folder listed as $names"
  [ "$(json "[e['command_line'] for e in group(0, 'Startup Programs List') if e['name'] == 'WithArgs.LNK']")" = "['C:\\\\tw\\\\app.exe -min --tray']" ] ||
    fail "shortcut with arguments: $(json "[e['command_line'] for e in group(0, 'Startup Programs List') if e['name'] == 'WithArgs.LNK']")"
  [ "$(json "[e['command_line'] for e in group(0, 'Startup Programs List') if e['name'] == 'Plain.lnk']")" = "['\"C:\\\\tw\\\\app.exe\"']" ] ||
    fail "shortcut without arguments: $(json "[e['command_line'] for e in group(0, 'Startup Programs List') if e['name'] == 'Plain.lnk']")"
  [ "$(json "[e['command_line'].endswith('Broken.lnk') for e in group(0, 'Startup Programs List') if e['name'] == 'Broken.lnk']")" = "[True]" ] ||
    fail "a broken shortcut does not give its own path"
  # The shortcut is removed as a file.
  id=$(json "[e['id'] for e in group(0, 'Startup Programs List') if e['name'] == 'Plain.lnk'][0]")
  cli remove "$id"; expect 0 "remove of a shortcut"
  [ ! -e "$user/Plain.lnk" ] || fail "Plain.lnk is still there"
  [ -e "$user/WithArgs.LNK" ] || fail "WithArgs.LNK went too"

  tasks=$(find "$c/windows" -maxdepth 1 -iname tasks | head -1)
  [ -n "$tasks" ] || { tasks="$c/windows/Tasks"; mkdir -p "$tasks"; }
  printf 'job' > "$tasks/Backup.JOB"
  printf 'txt' > "$tasks/notes.txt"
  mkdir -p "$tasks/Folder.job"
  cli list --page 0; expect 0 "list of tasks"
  [ "$(json "[p['path'].split('\\\\')[-1] for p in group(0, 'scheduling Tasks')]")" = "['Backup.JOB']" ] ||
    fail "tasks listed as $(json "group(0, 'scheduling Tasks')")"

  printf '[autorun]\r\nopen=tw.exe\r\n' > "$c/Autorun.inf"
  cli list --page 2; expect 0 "list of components"
  [ "$(json "[(e['name'], e['file_path']) for e in group(2, 'Disk Auto Run Object')]")" = "[('Autorun.inf', 'C:\\\\Autorun.inf')]" ] ||
    fail "autorun files listed as $(json "group(2, 'Disk Auto Run Object')")"
  [ "$(json "group(2, 'Net Share Resources')")" = "[]" ] || fail "Wine lists a share"
  id=$(json "group(2, 'Disk Auto Run Object')[0]['id']")
  cli remove "$id"; expect 0 "remove of Autorun.inf"
  [ ! -e "$c/Autorun.inf" ] || fail "Autorun.inf is still there"
}

objects() {
  ifeo='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options'
  g1='{7E1A0001-0000-4000-8000-000000000001}'
  g2='{7E1A0001-0000-4000-8000-000000000002}'
  g4='{7E1A0001-0000-4000-8000-000000000004}'
  tb='HKCU\Software\Microsoft\Internet Explorer\Toolbar'
  dl='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\ShellServiceObjectDelayLoad'
  import <<'REG'
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\twvictim.exe]
"Debugger"="C:\\tw\\dbg.exe"
"GlobalFlag"=dword:00000002

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\twdword.exe]
"Debugger"=dword:00000001

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\twblank.exe]
"Debugger"="  "

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0001-0000-4000-8000-000000000001}]
@="Tw Bar"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0001-0000-4000-8000-000000000001}\InprocServer32]
@="C:\\tw\\bar.dll"

[HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\Toolbar]
"{7E1A0001-0000-4000-8000-000000000001}"=""
"{7E1A0001-0000-4000-8000-000000000002}"="Named Bar"
"{7E1A0001-0000-4000-8000-000000000003}"=hex:00

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\ShellServiceObjectDelayLoad]
"TwLoad"="{7E1A0001-0000-4000-8000-000000000004}"

[HKEY_LOCAL_MACHINE\Software\Classes\Wow6432Node\CLSID\{7E1A0001-0000-4000-8000-000000000004}\InprocServer32]
@="C:\\tw\\load32.dll"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0001-0000-4000-8000-000000000004}\InprocServer32]
@="C:\\tw\\load64.dll"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects\{7E1A0001-0000-4000-8000-000000000005}]

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects\NotAGuid]

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0001-0000-4000-8000-000000000005}]
@="Tw Helper"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0001-0000-4000-8000-000000000005}\InprocServer32]
@="C:\\tw\\tools_test_com_fixture.dll"
REG

  cli list; expect 0 "list"
  [ "$(json "[(e['name'], e['file_path']) for e in group(2, 'Image Hijacks') if e['name'].startswith('tw')]")" = "[('twvictim.exe', 'C:\\\\tw\\\\dbg.exe')]" ] ||
    fail "image hijacks listed as $(json "group(2, 'Image Hijacks')")"
  got=$(json "[(e['display_name'], e['value_name'], e['file_path']) for e in group(1, 'ToolBar') if e['item_name'].startswith('{7E1A')]")
  [ "$got" = "[('Tw Bar', '$g1', 'C:\\\\tw\\\\bar.dll'), ('Named Bar', '$g2', '')]" ] || fail "toolbars listed as $got"
  got=$(json "[(e['name'], e['clsid'], e['key'], e['file_path']) for e in group(2, 'Embedded Explorer Com/ActiveX') if e['name'] == 'TwLoad']")
  [ "$got" = "[('TwLoad', '$g4', 'HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\ShellServiceObjectDelayLoad', 'C:\\\\tw\\\\load32.dll')]" ] ||
    fail "delay-load objects listed as $got"

  hijack=$(json "[e['id'] for e in group(2, 'Image Hijacks') if e['name'] == 'twvictim.exe'][0]")
  bar=$(json "[e['id'] for e in group(1, 'ToolBar') if e['value_name'] == '$g1'][0]")
  load=$(json "[e['id'] for e in group(2, 'Embedded Explorer Com/ActiveX') if e['name'] == 'TwLoad'][0]")
  got=$(json "sorted((e['display_name'], e['item_name'], e['file_path']) for e in group(1, 'BHO') if e['item_name'] in ('NotAGuid', '{7E1A0001-0000-4000-8000-000000000005}'))")
  [ "$got" = "[('', 'NotAGuid', ''), ('Tw Helper', '{7E1A0001-0000-4000-8000-000000000005}', 'C:\\\\tw\\\\tools_test_com_fixture.dll')]" ] ||
    fail "helper objects listed as $got"
  helper=$(json "[e['id'] for e in group(1, 'BHO') if e['display_name'] == 'Tw Helper'][0]")
  cli remove "$hijack" "$bar" "$load" "$helper"
  expect 0 "remove of the hijack, the toolbar, the delay-load object and the helper object"
  [ -e "$c/tw/tools_test_com_fixture.dll.unregistered" ] || fail "the helper object's server was not unregistered"
  present 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects\{7E1A0001-0000-4000-8000-000000000005}' &&
    fail "the helper object's key is still there"
  # One query per key: the values each still holds.
  values() { run reg query "$1"; expect 0 "reg query $1"; sed -n 's/^    \([^ ]*\) .*/\1/p' "$WORK/out" | sort | tr '\n' ' '; }
  [ "$(values "$ifeo\\twvictim.exe")" = "GlobalFlag " ] ||
    fail "twvictim.exe holds $(values "$ifeo\\twvictim.exe") after the removal (only GlobalFlag must stay)"
  got=$(values "$tb")
  case "$got" in *"$g1"*) fail "the toolbar value $g1 is still there" ;; esac
  case "$got" in *"$g2"*) ;; *) fail "the sibling toolbar value went too: $got" ;; esac
  case "$(values "$dl")" in *TwLoad*) fail "the delay-load value is still there" ;; esac
  # The class of a server that is no file is left alone.
  present "HKLM\\Software\\Classes\\CLSID\\$g4\\InprocServer32" || fail "the 64-bit class went"
}

nul_names() {
  # A Run value named "Victim<NUL>x" beside "Victim", and a menu extension
  # key named "<NUL>" beside "TwKeep": each is an entry of its own, and its
  # removal takes exactly it.
  cp "$bin/tools_test_reg_nul.exe" "$c/tw/"
  nul() { run 'C:\tw\tools_test_reg_nul.exe' "$@"; }
  nul value "HKCU\\$RUN" Victim 'C:\tw\victim.exe'; expect 0 "making Victim"
  nul value "HKCU\\$RUN" 'Victim%00x' 'C:\tw\other.exe /x'; expect 0 "making Victim<NUL>x"
  menu='HKCU\Software\Microsoft\Internet Explorer\MenuExt'
  nul value "$menu\\TwKeep" '' 'C:\tw\keep.htm'; expect 0 "making TwKeep"
  nul value "$menu\\%00" '' 'C:\tw\nul.htm'; expect 0 "making the <NUL> menu key"
  cli list; expect 0 "list"
  got=$(json "sorted((e['name'], e['command_line']) for e in group(0, 'Startup Programs List') if e['name'].startswith('Victim'))")
  [ "$got" = "[('Victim', 'C:\\\\tw\\\\victim.exe'), ('Victim\\x00x', 'C:\\\\tw\\\\other.exe /x')]" ] || fail "Run values listed as $got"
  got=$(json "sorted((e['display_name'], e['file_path']) for e in group(1, 'Menu Extensions'))")
  case "$got" in *"('\\x00', 'C:\\\\tw\\\\nul.htm')"*"('TwKeep', 'C:\\\\tw\\\\keep.htm')"*) ;; *) fail "menu extensions listed as $got" ;; esac
  ids=$(json "' '.join([e['id'] for e in group(0, 'Startup Programs List') if e['name'] == 'Victim\\x00x'] + [e['id'] for e in group(1, 'Menu Extensions') if e['display_name'] == '\\x00'])")
  [ "$(echo "$ids" | wc -w)" = 2 ] || fail "ids of the <NUL> entries: $ids"
  # shellcheck disable=SC2086
  cli remove $ids; expect 0 "remove of the <NUL> entries"
  present "HKCU\\$RUN" Victim || fail "removing Victim<NUL>x removed Victim"
  nul exists "HKCU\\$RUN" 'Victim%00x'; [ "$rc" = 1 ] || fail "Victim<NUL>x is still there"
  present "$menu\\TwKeep" || fail "removing the <NUL> menu key removed its sibling"
  present "$menu" || fail "removing the <NUL> menu key removed MenuExt"
  nul exists "$menu\\%00"; [ "$rc" = 1 ] || fail "the <NUL> menu key is still there"
}

reg_links() {
  # The user's RunOnce key a registry link to a key of the user, and the
  # machine's Run key one to another key of the machine (as an
  # administrator or a program can make one), each holding a canary value:
  # their removal through the startup list deletes nothing there and says
  # which link it met (the canaries' `reg export`s compared); a Run value
  # beside them, reached without a link, still goes.
  cp "$bin/tools_test_reg_nul.exe" "$c/tw/"
  nul() { run 'C:\tw\tools_test_reg_nul.exe' "$@"; }
  local canaries=('HKCU\Software\TwVictim' 'HKLM\Software\TwMachineVictim') n
  nul value "${canaries[0]}" TwCanary 'C:\tw\canary.exe'; expect 0 "making the user's canary"
  nul value "${canaries[1]}" TwMachineCanary 'C:\tw\machine-canary.exe'; expect 0 "making the machine's canary"
  nul link 'HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce' "${canaries[0]}"
  expect 0 "linking RunOnce"
  run reg delete "HKLM\\$RUN" /f; expect 0 "deleting the machine's Run key"
  nul link "HKLM\\$RUN" "${canaries[1]}"; expect 0 "linking the machine's Run key"
  nul value "HKCU\\$RUN" TwPlain 'C:\tw\plain.exe'; expect 0 "making a Run value"
  present "HKLM\\$RUN" TwMachineCanary || fail "the machine's Run link does not lead to its canary"
  for n in 0 1; do
    run reg export "${canaries[$n]}" "C:\\tw\\before$n.reg" /y; expect 0 "reg export ${canaries[$n]}"
  done
  cli list; expect 0 "list"
  ids=$(json "' '.join(e['id'] for p in d['pages'] for g in p['groups'] for e in g['entries'] if e.get('name') in ('TwCanary', 'TwMachineCanary', 'TwPlain'))")
  [ "$(echo "$ids" | wc -w)" -ge 3 ] || fail "not all three entries listed: $ids"
  machine=$(json "' '.join(e['id'] for p in d['pages'] for g in p['groups'] for e in g['entries'] if e.get('name') == 'TwMachineCanary')")
  # shellcheck disable=SC2086
  cli remove $ids; expect 2 "remove (the linked entries kept)"
  # The reason names the link and where it leads.
  want="REGISTRY LINK HKEY_LOCAL_MACHINE\\${RUN^^} (TO HKEY_LOCAL_MACHINE\\SOFTWARE\\TWMACHINEVICTIM)"
  [ "$(json "any(k['id'] in '$machine'.split() and r'$want' in k['reason'].upper() for k in d['kept'])")" = True ] ||
    fail "the machine's entry is not kept naming its link: $(cat "$WORK/out")"
  for n in 0 1; do
    run reg export "${canaries[$n]}" "C:\\tw\\after$n.reg" /y; expect 0 "reg export ${canaries[$n]} after"
    cmp -s "$c/tw/before$n.reg" "$c/tw/after$n.reg" || fail "${canaries[$n]} changed"
  done
  nul exists "HKCU\\$RUN" TwPlain; [ "$rc" = 1 ] || fail "the plain Run value stayed"
}

servers() {
  # A component's server is unregistered only when it lies outside the
  # system's folders and no other listed entry names it. The system's own
  # "My Computer" class named by a delay-load value: removing the value
  # leaves shell32's classes. A mark-leaving server in System32, reached
  # also through a folder link; one that a helper object names too; and,
  # the control, one named by its entry alone, which is unregistered.
  sys32="$c/windows/system32"
  cp "$bin/tools_test_com_fixture.dll" "$sys32/twserver.dll"
  mkdir -p "$c/tw/shared" "$c/tw/lone"
  cp "$bin/tools_test_com_fixture.dll" "$c/tw/shared/server.dll"
  cp "$bin/tools_test_com_fixture.dll" "$c/tw/lone/server.dll"
  ln -s "$sys32" "$c/tw/syslink"
  computer='{20D04FE0-3AEA-1069-A2D8-08002B30309D}'
  present "HKLM\\Software\\Classes\\CLSID\\$computer\\InprocServer32" || fail "the prefix has no My Computer class"
  import <<'REG'
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\ShellServiceObjectDelayLoad]
"TwComputer"="{20D04FE0-3AEA-1069-A2D8-08002B30309D}"
"TwSystem"="{7E1A0002-0000-4000-8000-000000000001}"
"TwLinked"="{7E1A0002-0000-4000-8000-000000000002}"
"TwShared"="{7E1A0002-0000-4000-8000-000000000003}"
"TwLone"="{7E1A0002-0000-4000-8000-000000000004}"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0002-0000-4000-8000-000000000001}\InprocServer32]
@="C:\\windows\\system32\\twserver.dll"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0002-0000-4000-8000-000000000002}\InprocServer32]
@="C:\\tw\\syslink\\twserver.dll"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0002-0000-4000-8000-000000000003}\InprocServer32]
@="C:\\tw\\shared\\server.dll"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects\{7E1A0002-0000-4000-8000-000000000005}]

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0002-0000-4000-8000-000000000005}]
@="Tw Shared Helper"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0002-0000-4000-8000-000000000005}\InprocServer32]
@="C:\\TW\\Shared\\server.dll"

[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{7E1A0002-0000-4000-8000-000000000004}\InprocServer32]
@="C:\\tw\\lone\\server.dll"
REG
  dl='HKLM\Software\Microsoft\Windows\CurrentVersion\ShellServiceObjectDelayLoad'
  cli list; expect 0 "list"
  ids=$(json "' '.join(e['id'] for e in group(2, 'Embedded Explorer Com/ActiveX') if e['name'] in ('TwComputer', 'TwSystem', 'TwLinked', 'TwShared', 'TwLone') and 'Wow6432Node' not in e['key'])")
  [ "$(echo "$ids" | wc -w)" = 5 ] || fail "delay-load entries listed as $(json "group(2, 'Embedded Explorer Com/ActiveX')")"
  # shellcheck disable=SC2086
  cli remove $ids; expect 0 "remove of the delay-load entries"
  for name in TwComputer TwSystem TwLinked TwShared TwLone; do
    present "$dl" "$name" && fail "the delay-load value $name is still there"
  done
  present "HKLM\\Software\\Classes\\CLSID\\$computer\\InprocServer32" || fail "shell32 was unregistered: My Computer's class went"
  [ ! -e "$sys32/twserver.dll.unregistered" ] || fail "a server in System32 was unregistered"
  [ ! -e "$c/tw/syslink/twserver.dll.unregistered" ] || fail "a server reached through a link into System32 was unregistered"
  [ ! -e "$c/tw/shared/server.dll.unregistered" ] || fail "a server a helper object still names was unregistered"
  [ -e "$c/tw/lone/server.dll.unregistered" ] || fail "the server its entry alone named was not unregistered"
  present 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects\{7E1A0002-0000-4000-8000-000000000005}' ||
    fail "the helper object went"
}

case "$part" in
  run) run_keys ;;
  servers) servers ;;
  nul) nul_names ;;
  reg_links) reg_links ;;
  files) files ;;
  objects) objects ;;
  *) fail "unknown part $part" ;;
esac
echo "startup.sh $part: ok"
