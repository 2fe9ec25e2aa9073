#!/usr/bin/env bash
# e2e_uninstall.sh BUILD_DIR setup|move|zip|badroot|crossdrive|entry
# The complete uninstall against Wine's real registry, disk and services.
#   setup   installs FakeApp and its decoys (fakeapp_fixture.sh) with an empty
#           logs folder and registry values of every type, and takes the
#           snapshot: `reg export` of the keys the removal touches and a sha256
#           manifest of drive_c outside windows\ (the CTest setup fixture);
#   move    `remove` while a desktop shortcut of FakeApp is held open: that
#           one is reported in use and kept unchanged, everything else found
#           is gone (the Start-menu group its shortcuts leave empty too), the
#           decoys are untouched, the set folder holds the index, the .Reg
#           and its BackupRecord.ini key; `restore` brings back the snapshot
#           byte for byte, FakeAppSvc known to the service manager again, and
#           removes the set;
#   zip     the same with --zip: one loose .zip and .Reg, every removed file
#           in the archive, empty folders back after the restore;
#   badroot a backup root whose "Smart Scan" is a file: `remove` exits 1,
#           says what to do, and nothing changes;
#   crossdrive  as move, with the backup drive on another file system (the
#           sandbox's own /tmp), so every move into the set and back is a
#           verified copy and a delete.
#   entry   `remove` while a file inside FakeApp's own folder is held: the
#           file and the folders on its way stay, and so does FakeApp's
#           Uninstall entry, each said kept with its reason; once the file
#           is let go, `remove` of the folder (the programs page's target
#           when the uninstaller is gone) takes the rest and the entry.
# The backup root is drive D:, a folder of the test's own in test-tmp (for
# crossdrive in /tmp), outside drive_c. Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
cli="$build/bin/uninstall-cli.exe"
holder="$build/bin/uninstall_test_hold_open.exe"
for f in "$cli" "$holder"; do [ -f "$f" ] || { echo "e2e_uninstall.sh: $f missing" >&2; exit 1; }; done
fail() { echo "e2e_uninstall.sh $part: $*" >&2; exit 1; }
setup_dir="$build/test-tmp/e2e_uninstall_setup"

# Registry keys of the snapshot (file name, key).
keys=(
  "hkcu_software|HKCU\\Software"
  "wow|HKLM\\Software\\Wow6432Node"
  "classes|HKLM\\Software\\Classes"
  "cv|HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"
  "svc|HKLM\\SYSTEM\\CurrentControlSet\\Services\\FakeAppSvc"
  "prosvc|HKLM\\SYSTEM\\CurrentControlSet\\Services\\FakeAppProSvc"
)

# Runs the lines of a batch file in one Wine process: every `wine` start
# costs a quarter second, more on a loaded machine.
batch() {
  local bat="$WINEPREFIX/drive_c/windows/temp/e2e_batch.bat"
  { printf '@echo off\r\n'; printf '%s\r\n' "$@"; } > "$bat"
  wine cmd /c 'C:\windows\temp\e2e_batch.bat' 2>/dev/null | tr -d '\r'
  rm -f "$bat"
}

# Exports of the keys (UTF-16 as reg writes them) into $1.
export_keys() {
  mkdir -p "$1"
  local k name key lines=()
  for k in "${keys[@]}"; do
    name=${k%%|*} key=${k#*|}
    rm -f "$WINEPREFIX/drive_c/windows/temp/$name.reg"
    lines+=("reg export \"$key\" \"C:\\windows\\temp\\$name.reg\" /y >nul 2>&1")
  done
  batch "${lines[@]}" >/dev/null
  for k in "${keys[@]}"; do
    name=${k%%|*}
    if [ -e "$WINEPREFIX/drive_c/windows/temp/$name.reg" ]; then
      mv "$WINEPREFIX/drive_c/windows/temp/$name.reg" "$1/$name.reg"
    else
      : > "$1/$name.reg"  # the key is missing
    fi
  done
  # HKCU\Software is always there: without it the batch did not run.
  [ -s "$1/hkcu_software.reg" ] || fail "reg export wrote nothing into $1"
}

# sha256 of every file, every folder and link of drive_c outside windes\ (and
# Wine's own temporary files).
manifest() {
  /usr/bin/python3 - "$WINEPREFIX/drive_c" > "$1" <<'PY'
import hashlib, os, sys
root = sys.argv[1]
out = []
for d, dirs, files in os.walk(root):
    rel = os.path.relpath(d, root)
    if rel == "windows" or rel.startswith("windows" + os.sep) or "Temp" in rel.split(os.sep):
        dirs[:] = []
        continue
    dirs.sort()
    out.append("D " + rel)
    for n in sorted(files + [x for x in dirs if os.path.islink(os.path.join(d, x))]):
        p = os.path.join(d, n)
        if os.path.islink(p):
            out.append("L %s -> %s" % (os.path.join(rel, n), os.readlink(p)))
        else:
            out.append("F %s %s" % (os.path.join(rel, n), hashlib.sha256(open(p, "rb").read()).hexdigest()))
print("\n".join(out))
PY
}

# Exports equal byte for byte, but for the order of values inside one key
# (the registry keeps values in the order they were written, and a value
# deleted and restored is written last) and for Wine's own font lists
# (written whenever a process first loads the graphics library). Prints the
# first difference.
same_exports() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import os, sys
a, b = sys.argv[1], sys.argv[2]
def blocks(path):
    raw = open(path, "rb").read()
    text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("latin-1")
    lines = text.replace("\r\n", "\n").split("\n")
    out, cur, item = [], None, ""
    for line in lines:
        if line.startswith("[") and not item:
            cur = [line, []]
            out.append(cur)
            continue
        item = item + line if item else line
        if item.endswith("\\"):
            continue
        if item and cur is not None:
            cur[1].append(item)
        item = ""
    return [(k, sorted(v)) for k, v in out if "Fonts" not in k[1:-1].split("\\")]
bad = 0
for name in sorted(os.listdir(a)):
    x, y = blocks(os.path.join(a, name)), blocks(os.path.join(b, name))
    if x != y:
        bad += 1
        for bx, by in zip(x + [None] * len(y), y + [None] * len(x)):
            if bx != by:
                print("%s: %r != %r" % (name, bx, by))
                break
sys.exit(1 if bad else 0)
PY
}

run() { wine 'C:\progtest\uninstall-cli.exe' "$@"; }

if [ "$part" = setup ]; then
  # The parts start from this prefix.
  WTP_KEEP_PREFIX=1
  . "$scripts/wine-test-prefix" "$build" e2e_uninstall_setup
  . "$here/fakeapp_fixture.sh" "$build"
  mkdir -p "$FAKEAPP_UNIX/logs"
  # Compressible files of sizes around the compressed removal's 64 KiB read
  # buffer: its check of each file against the archive crosses buffer edges.
  /usr/bin/python3 - "$FAKEAPP_UNIX/data" <<'PY'
import sys
for n in (65535, 65536, 65537, 131073):
    open("%s/edge%d.dat" % (sys.argv[1], n), "wb").write((b"FakeApp data line\n" * (n // 18 + 1))[:n])
PY
  # Values of every type, written by Wine's reg from a UTF-16 file.
  /usr/bin/python3 - "$WINEPREFIX/drive_c/windows/temp/types.reg" <<'PY'
import sys
t = ('Windows Registry Editor Version 5.00\r\n\r\n'
     '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\FakeApp\\Settings]\r\n'
     '"Text"="Grüße \u4e2d\u6587 \U0001F600"\r\n'
     '"Expand"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n'
     '"Binary"=hex:00,01,02,fe,ff\r\n'
     '"Dword"=dword:deadbeef\r\n'
     '"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n'
     '"Qword"=hex(b):01,02,03,04,05,06,07,08\r\n'
     '"None"=hex(0):01,02\r\n'
     '"Odd"=hex(4a):11,22\r\n'
     '@="default"\r\n\r\n')
open(sys.argv[1], "wb").write(b"\xff\xfe" + t.encode("utf-16-le"))
PY
  wine reg import 'C:\windows\temp\types.reg' >/dev/null 2>&1 || fail "reg import of the typed values failed"
  rm -f "$WINEPREFIX/drive_c/windows/temp/types.reg"
  mkdir -p "$WINEPREFIX/drive_c/progtest"
  cp "$cli" "$WINEPREFIX/drive_c/progtest/uninstall-cli.exe"
  cp "$holder" "$WINEPREFIX/drive_c/progtest/hold_open.exe"
  # Whatever Wine writes on a program's first start happens before the snapshot.
  wine 'C:\progtest\uninstall-cli.exe' backups --backup-root 'C:\windows\temp' >/dev/null
  export_keys "$WORK/snapshot"
  manifest "$WORK/snapshot.manifest"
  grep -q 'Program Files (x86)/FakeApp/logs$' "$WORK/snapshot.manifest" || fail "no empty logs folder in the snapshot"
  # A server that ends cleanly writes the registry to the prefix's files,
  # which the cases copy: they start once it has ended, never while it
  # still ends its programs and writes the hives (a copy then took the
  # registry of before the install, or lost a hive's temporary file midway).
  /usr/lib/wine/wineserver64 -k
  /usr/lib/wine/wineserver64 -w
  echo "e2e_uninstall.sh setup: FakeApp installed and snapshot taken"
  exit 0
fi

[ -e "$setup_dir/snapshot.manifest" ] || fail "the setup fixture has not run"
# This case's prefix is a copy of the one the snapshot was taken of.
. "$scripts/wine-test-prefix" "$build" "e2e_uninstall_$part" "$setup_dir/prefix"
mkdir -p "$WORK/scratch"
if [ "$part" = crossdrive ]; then
  # $WORK/bk leads to another file system: a rename there fails as it does
  # between two drives.
  other=$(mktemp -d /tmp/e2e_crossdrive.XXXXXX)
  ln -s "$other" "$WORK/bk"
  [ "$(stat -c %d "$other")" != "$(stat -c %d "$WINEPREFIX/drive_c")" ] ||
    fail "/tmp is on the file system of the prefix: no second drive to try"
else
  mkdir -p "$WORK/bk"
fi
ln -s "$WORK/bk" "$WINEPREFIX/dosdevices/d:"
ln -s "$WORK/scratch" "$WINEPREFIX/dosdevices/e:"
FAKEAPP='C:\Program Files (x86)\FakeApp'
snap="$setup_dir/snapshot"

unchanged() {
  export_keys "$WORK/$1"
  manifest "$WORK/$1.manifest"
  diff -u "$setup_dir/snapshot.manifest" "$WORK/$1.manifest" >&2 || fail "$2: the files differ from the snapshot"
  same_exports "$snap" "$WORK/$1" >&2 || fail "$2: the registry differs from the snapshot"
}

if [ "$part" = badroot ]; then
  mkdir -p "$WORK/bk/bad"
  : > "$WORK/bk/bad/Smart Scan"
  rc=0
  run remove "$FAKEAPP\\FakeApp.exe" --backup-root 'D:\bad' > "$WORK/out.json" 2> "$WORK/err.txt" || rc=$?
  [ "$rc" = 1 ] || { cat "$WORK/err.txt" >&2; fail "remove exited $rc, not 1"; }
  grep -q '^uninstall-cli: removing .*nothing was deleted' "$WORK/err.txt" || { cat "$WORK/err.txt" >&2; fail "no error line"; }
  # ... and says what to do about it.
  grep -q -- '--no-reg-backup --no-file-backup removes without a backup; or name a --backup-root you can write to' \
    "$WORK/err.txt" || { cat "$WORK/err.txt" >&2; fail "no advice"; }
  unchanged after "a failed remove"
  echo "e2e_uninstall.sh badroot: nothing removed without a backup folder"
  exit 0
fi

if [ "$part" = entry ]; then
  held="$FAKEAPP\\data\\settings.ini"
  app_unix="$WINEPREFIX/drive_c/Program Files (x86)/FakeApp"
  held_unix="$app_unix/data/settings.ini"
  entry='HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeApp'
  wine 'C:\progtest\hold_open.exe' "$held" 'E:\ready' 'E:\release' &
  holder_pid=$!
  for _ in $(seq 1 600); do [ -e "$WORK/scratch/ready" ] && break; sleep 0.05; done
  [ -e "$WORK/scratch/ready" ] || fail "the holder did not start"
  rc=0
  run remove "$FAKEAPP\\FakeApp.exe" --backup-root 'D:\' --in-use continue > "$WORK/first.raw" 2> "$WORK/first.err" || rc=$?
  : > "$WORK/scratch/release"
  wait "$holder_pid" || true
  [ "$rc" = 2 ] || { cat "$WORK/first.raw" "$WORK/first.err" >&2; fail "the first remove exited $rc, not 2"; }
  tr -d '\r' < "$WORK/first.raw" | HELD="$held" APP="$FAKEAPP" /usr/bin/python3 -c '
import json, os, sys
d = json.load(sys.stdin)
held, app = os.environ["HELD"], os.environ["APP"]
def fail(m):
    sys.exit("first remove: %s\n%s" % (m, json.dumps(d, indent=1)))
kept = {k["path"]: k["reason"] for k in d["kept"]}
if kept != {held: "in use", app + "\\data": "not empty", app: "not empty"}: fail("kept is not the held file and its folders")
entry = [k for k in d["registry_kept"] if k["path"].endswith("\\Uninstall\\FakeApp")]
if len(d["registry_kept"]) != 1 or len(entry) != 1: fail("registry_kept is not the Uninstall entry alone")
if not entry[0]["reason"].startswith("the program\x27s files in %s stay" % app): fail("the entry is kept without its reason")
if d["services_deleted"] != ["FakeAppSvc"] or d["registry_removed"] < 10: fail("the rest of the registry stayed")
' || fail "the first removal's result is wrong"
  reg_found "$entry" || fail "the Uninstall entry went while a file of FakeApp stays"
  [ -f "$held_unix" ] && [ ! -e "$app_unix/FakeApp.exe" ] || fail "the held file went, or the rest stayed"

  rc=0
  run remove "$FAKEAPP" --backup-root 'D:\' > "$WORK/second.raw" 2> "$WORK/second.err" || rc=$?
  [ "$rc" = 0 ] || { cat "$WORK/second.raw" "$WORK/second.err" >&2; fail "the second remove exited $rc, not 0"; }
  reg_found "$entry" && fail "the Uninstall entry stays after the last file went"
  [ ! -e "$app_unix" ] || fail "FakeApp's folder is still there"
  reg_found 'HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeAppPro' ||
    fail "the decoy's Uninstall entry went"
  echo "e2e_uninstall.sh entry: the Uninstall entry stayed while a held file stayed, and went with the last"
  exit 0
fi

zip=()
[ "$part" = zip ] && zip=(--zip)
held='C:\users\Public\Desktop\FakeApp.lnk'
held_unix="$WINEPREFIX/drive_c/users/Public/Desktop/FakeApp.lnk"
held_sum=$(sha256sum "$held_unix" | cut -d' ' -f1)
wine 'C:\progtest\hold_open.exe' "$held" 'E:\ready' 'E:\release' &
holder_pid=$!
for _ in $(seq 1 600); do [ -e "$WORK/scratch/ready" ] && break; sleep 0.05; done
[ -e "$WORK/scratch/ready" ] || fail "the holder did not start"

rc=0
run remove "$FAKEAPP\\FakeApp.exe" --backup-root 'D:\' --in-use continue "${zip[@]}" > "$WORK/remove.raw" 2> "$WORK/remove.err" || rc=$?
: > "$WORK/scratch/release"
wait "$holder_pid" || true
[ "$rc" = 2 ] || { cat "$WORK/remove.raw" "$WORK/remove.err" >&2; fail "remove exited $rc, not 2 (the held shortcut kept)"; }
[ "$(sha256sum "$held_unix" | cut -d' ' -f1)" = "$held_sum" ] || fail "the held shortcut changed"

tr -d '\r' < "$WORK/remove.raw" | PART="$part" WORK="$WORK" HELD="$held" /usr/bin/python3 -c '
import json, os, re, sys, zipfile
d = json.load(sys.stdin)
part, work, held = os.environ["PART"], os.environ["WORK"], os.environ["HELD"]
def fail(m):
    sys.exit("remove: %s\n%s" % (m, json.dumps(d, indent=1)))
if d["in_use"] != [held]: fail("in_use is not the held shortcut")
if d["kept"] != [{"path": held, "reason": "in use"}]: fail("more than the held shortcut kept")
if d["registry_kept"]: fail("registry items kept")
if d["registry_removed"] < 10: fail("too few registry lines removed")
if d["services_deleted"] != ["FakeAppSvc"]: fail("FakeAppSvc not deleted")
group = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\FakeApp"
if group not in d["removed"]: fail("the emptied Start-menu group was not removed as one folder")
base = d["backup_base"]
name = base.rsplit("\\", 1)[1]
if not re.fullmatch(r"FakeApp \([^\\/:*?\"<>|]+\)", name): fail("set name " + name)
smart = os.path.join(work, "bk", "Smart Scan")
if part in ("move", "crossdrive"):
    if base != "D:\\Smart Scan\\%s\\%s" % (name, name): fail("base " + base)
    folder = os.path.join(smart, name)
    info = open(os.path.join(folder, name + ".Info"), "rb").read()
    if info[:2] != b"\xff\xfe": fail("index without its BOM")
    lines = info[2:].decode("utf-16-le").split("\r\n")
    if lines[-1] != "": fail("index not ending in CR LF")
    for line in lines[:-1]:
        if not re.fullmatch(r"\"[^\"\\/:*?<>|]+\"=\"[A-Za-z]:\\[^\"]*\"", line): fail("index line " + line)
        if "Desktop\\FakeApp.lnk" in line: fail("the held shortcut is in the index")
        backup = line.split("\"")[1]
        if not os.path.exists(os.path.join(folder, backup)): fail("no backup " + backup)
    if not os.path.isfile(os.path.join(folder, name + ".Reg")): fail("no .Reg")
    record = open(os.path.join(work, "bk", "FileDelBk", "BackupRecord.ini"), "rb").read()
    if record[:2] != b"\xff\xfe": fail("BackupRecord.ini is not UTF-16")
    if ("%s.Info=1" % base) not in record[2:].decode("utf-16-le"): fail("no BackupRecord.ini key")
else:
    if base != "D:\\Smart Scan\\" + name: fail("base " + base)
    if sorted(os.listdir(smart)) != [name + ".Reg", name + ".zip"]: fail("not one loose pair: %s" % os.listdir(smart))
    z = zipfile.ZipFile(os.path.join(smart, name + ".zip"))
    if z.testzip() is not None: fail("damaged archive")
    names = set(z.namelist())
    for p in d["removed"]:
        entry = p.replace("\\", "/")
        if entry not in names and not any(n.startswith(entry + "/") for n in names): fail("not in the archive: " + p)
    if "C:/Program Files (x86)/FakeApp/logs/" not in names: fail("the empty folder is not in the archive")
    if not any(n.startswith(group.replace("\\", "/") + "/") for n in names): fail("the Start-menu group is not in the archive")
print(name)
' > "$WORK/setname" || fail "the removal's result is wrong"
set_name=$(cat "$WORK/setname")

# Gone: the program's keys, service and files; the decoys are all there.
# One line per check: "<what> 1" when the query finds it, "<what> 0" when not
# (a line's exit code is read on the next; Wine's cmd would send an echo
# after "&&" to the query's own redirection).
found=$(batch \
  'reg query "HKLM\SOFTWARE\Wow6432Node\FakeApp" >nul 2>&1' 'echo key %errorlevel%' \
  'reg query "HKLM\SOFTWARE\Classes\.fakedoc" >nul 2>&1' 'echo doc %errorlevel%' \
  'reg query "HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeApp" >nul 2>&1' 'echo uninstall %errorlevel%' \
  'reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v FakeApp >nul 2>&1' 'echo run %errorlevel%' \
  'sc query FakeAppSvc >nul 2>&1' 'echo service %errorlevel%' \
  'sc query FakeAppProSvc >nul 2>&1' 'echo decoy-service %errorlevel%' \
  'reg query "HKLM\SOFTWARE\Wow6432Node\FakeAppPro" >nul 2>&1' 'echo decoy-key %errorlevel%' \
  'reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v FakeAppPro >nul 2>&1' 'echo decoy-run %errorlevel%' | awk '{ print $1, ($2 == 0) }')
expected='key 0
doc 0
uninstall 0
run 0
service 0
decoy-service 1
decoy-key 1
decoy-run 1'
# A reg that Wine failed to start inside the batch reads as "not found": a
# registry line that differs from what is expected is asked again on its
# own, by reg_found, which tells a failed start from a missing key.
if [ "$found" != "$expected" ]; then
  recheck=(
    'key|HKLM\SOFTWARE\Wow6432Node\FakeApp'
    'doc|HKLM\SOFTWARE\Classes\.fakedoc'
    'uninstall|HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeApp'
    'run|HKCU\Software\Microsoft\Windows\CurrentVersion\Run|FakeApp'
    'decoy-key|HKLM\SOFTWARE\Wow6432Node\FakeAppPro'
    'decoy-run|HKCU\Software\Microsoft\Windows\CurrentVersion\Run|FakeAppPro')
  for r in "${recheck[@]}"; do
    IFS='|' read -r what key value <<<"$r"
    line=$(grep "^$what " <<<"$found")
    [ "$line" = "$(grep "^$what " <<<"$expected")" ] && continue
    if reg_found "$key" ${value:+"$value"}; then now=1; else now=0; fi
    [ "$line" = "$what $now" ] || echo "e2e_uninstall.sh: '$line' read again as '$what $now'" >&2
    found=$(sed "s/^$what [01]\$/$what $now/" <<<"$found")
  done
fi
[ "$found" = "$expected" ] || fail "after the removal, found (1) or not (0):
$found
expected:
$expected"
[ ! -e "$WINEPREFIX/drive_c/Program Files (x86)/FakeApp" ] || fail "FakeApp's folder is still there"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/FakeApp" ] ||
  fail "the Start-menu group its shortcuts left empty is still there"
manifest "$WORK/removed.manifest"
ours='(Program Files \(x86\)/FakeApp|Start Menu/Programs/FakeApp)(/| |$)'
grep -E -v "$ours" "$setup_dir/snapshot.manifest" > "$WORK/decoys.expected" || true
grep -E -v "$ours" "$WORK/removed.manifest" > "$WORK/decoys.now" || true
diff -u "$WORK/decoys.expected" "$WORK/decoys.now" >&2 || fail "files other than FakeApp's changed"
grep -q 'Program Files (x86)/FakeAppPro/FakeAppPro.exe' "$WORK/removed.manifest" || fail "the decoy's files are gone"

# Restore: everything back as it was, the set gone.
rc=0
run restore --backup-root 'D:\' "$set_name" > "$WORK/restore.raw" 2> "$WORK/restore.err" || rc=$?
[ "$rc" = 0 ] || { cat "$WORK/restore.raw" "$WORK/restore.err" >&2; fail "restore exited $rc"; }
tr -d '\r' < "$WORK/restore.raw" | /usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["set_removed"] is True and d["kept"] == [] and d["import"] == "complete" and d["restored"], d
assert d["services_restored"] == ["FakeAppSvc"] and d["services_after_restart"] == [], d' ||
  fail "the restore result is wrong"
[ -z "$(ls -A "$WORK/bk/Smart Scan")" ] || fail "the set is still there: $(ls "$WORK/bk/Smart Scan")"
svc=$(batch 'sc query FakeAppSvc >nul 2>&1' 'echo service %errorlevel%')
[ "$svc" = "service 0" ] || fail "the service manager does not know FakeAppSvc after the restore: $svc"
unchanged restored "after the restore"
echo "e2e_uninstall.sh $part: removed with backup, held file kept, restored to the snapshot"
