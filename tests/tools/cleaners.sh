#!/usr/bin/env bash
# cleaners.sh BUILD_DIR junk|evidence|registry|registry_clean|registry_backup|links|nul|reg_links|reg_link_backup
# cleaner-cli against Wine's real file system, shell links, registry and
# URL cache, each part in a private copy of the clean prefix (the parts run
# side by side):
# junk: a tree in the temporary folder is listed and removed, a file another
# process holds is never listed and stays, a Unix directory link inside the
# temporary folder leads to a canary in the sandbox's private /tmp that
# nobody walks or touches, "desktop.ini" in the browser cache and "INFO2" in
# a recycle folder are never listed, a shortcut whose target is missing is
# listed and a valid or unreadable one is not, the seeded recycle bin is
# found, the dump and prefetch folders below the Windows folder are skipped
# saying why (nothing there is touched), and a folder the user named
# "Recycled" at the drive's root stays whole;
# evidence: MUICache keeps "LangID", the tray's two streams go and its other
# values stay, each Telnet host goes with its subtree while the Telnet key
# stays, a recent document goes, the user's favourites stay;
# nul: keys and values whose names hold a NUL under HKCU are listed whole
# by a user's walk that ends; the registry clean keeps them (a .reg backup
# cannot hold such a name) and acts on no name they would be cut to, the
# evidence clean removes exactly them;
# links: a recycle bin, prefetch and recent folder that are links to a canary
# in the sandbox's private /tmp are neither walked nor listed by the junk and
# evidence cleans, and the canary stays whole;
# reg_links: registry links under the history lists lead to canary keys of
# the user and the machine: the history scan lists nothing behind them and
# the clean leaves the canaries' values whole, while the lists' own entries go;
# reg_link_backup: an Uninstall entry that is a registry link to a canary key
# of the machine, and an application path whose subkey is a link to one of
# the user, are listed (the scan reads through them) but kept by the clean,
# saying why: its backup holds none of the canaries' values, the canary keys
# are byte for byte what they were (Wine's reg export compared) and the
# links stay; the plain entry and application path beside them are backed
# up and removed; then the machine's App Paths key is itself made a link to
# a canary key of the machine: its entry is kept, naming that link, and the
# canary stays byte for byte;
# registry_backup: the prefix's own App Paths\iexplore.exe "Path" value, a
# folder list ending in ";", is kept by a clean of the settings and the
# application paths; a clean that removes an invalid value leaves a .reg
# backup in the backup tree that reg imports again, bringing back every
# value the clean removed as it was; a clean whose backup folder cannot be
# made (a file in its way) removes nothing, exits 1 and says why;
# registry: the clean removes exactly what it listed (Python compares
# snapshots of the registry before and after, reg_items.py reads them) and refuses the protected keys,
# the 32-bit view's System32 value is not taken for missing, and the stored
# estimate is the value its format says (checked with zlib.crc32); a damaged
# estimate makes the next scan start from the built-in counts times 1.2.
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "cleaners.sh: $*" >&2; exit 1; }
for f in cleaner-cli.exe uninstall_test_shortcut.exe uninstall_test_hold_open.exe tools_test_reg_nul.exe; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

. "$scripts/wine-test-prefix" "$build" "cleaners-$part"
c="$WINEPREFIX/drive_c"
mkdir -p "$c/cleanertest"
cp "$bin/cleaner-cli.exe" "$bin/uninstall_test_shortcut.exe" "$bin/uninstall_test_hold_open.exe" "$c/cleanertest/"
cd "$c"

cli() { run 'C:\cleanertest\cleaner-cli.exe' "$@"; }
expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
# py CODE: runs Python with the driver's last JSON as `d` (and the paths
# of this test as environment); prints what the code prints.
py() { WORK="$WORK" /usr/bin/python3 -c "import json, os, sys; d = json.load(open('$WORK/out')); $1"; }
# A Windows path of drive C: as a path of the prefix.
unix_of() { local p=${1#[Cc]:\\}; echo "$c/${p//\\//}"; }
# Both from one Wine process: each start costs up to a second on a busy machine.
{ read -r profile; read -r temp; } < <(wine cmd /c 'echo %USERPROFILE%& echo %TEMP%' | tr -d '\r')
[ -n "$profile" ] && [ -n "$temp" ] || fail "no profile or temporary folder"
link() { wine 'C:\cleanertest\uninstall_test_shortcut.exe' "$1" "$2" > /dev/null || fail "link $1"; }

junk() {
  local t cache desk canary
  t=$(unix_of "$temp")
  mkdir -p "$t/tw/sub/deeper"
  echo one > "$t/tw/a.tmp"
  echo two > "$t/tw/sub/b.tmp"
  echo three > "$t/tw/sub/deeper/c.dat"
  echo held > "$t/tw/held.tmp"
  # A name no 8-bit code page holds, and a path far over 260 characters.
  echo wide > "$t/tw/名前✓.tmp"
  deep="$t/tw/$(printf 'd%.0s' $(seq 60))/$(printf 'e%.0s' $(seq 60))/$(printf 'f%.0s' $(seq 60))/$(printf 'g%.0s' $(seq 60))"
  mkdir -p "$deep"
  echo deep > "$deep/deep.tmp"
  echo win > "$c/windows/temp/twwin.tmp"
  # A link to a folder the walk must never enter: its canary lies in the
  # sandbox's private /tmp, where a walker that followed it would delete.
  canary=$(mktemp -d /tmp/cleaners-canary.XXXXXX)
  echo canary > "$canary/canary.txt"
  ln -s "$canary" "$t/tw/link"
  cache=$(unix_of "$profile\\AppData\\Local\\Microsoft\\Windows\\INetCache")
  mkdir -p "$cache/sub"
  echo page > "$cache/page.htm"
  echo img > "$cache/sub/img.gif"
  echo ini > "$cache/desktop.ini"
  # Folders a fresh system may lack; "Recycled" is a folder of the user's.
  local bin="$c/\$Recycle.Bin/S-1-5-21-1"
  mkdir -p "$c/windows/Minidump" "$c/windows/Prefetch" "$bin" "$c/Recycled/Artwork"
  echo dump > "$c/windows/Minidump/crash.dmp"
  echo notes > "$c/windows/Minidump/notes.txt"
  echo pf > "$c/windows/Prefetch/APP.EXE-1234.pf"
  echo info > "$bin/INFO2"
  echo ini > "$bin/desktop.ini"
  echo del > "$bin/Dc1.txt"
  echo artwork > "$c/Recycled/Artwork/poster.psd"
  # Shortcuts: one to a missing file, one to a present one, one cut short.
  desk='C:\users\Public\Desktop'
  mkdir -p "$(unix_of "$desk")" "$c/twgone"
  echo x > "$c/twgone/x.exe"
  link "$desk\\broken.lnk" 'C:\twgone\x.exe'
  rm -rf "$c/twgone"
  link "$desk\\valid.lnk" 'C:\cleanertest\cleaner-cli.exe'
  head -c 40 "$(unix_of "$desk")/valid.lnk" > "$(unix_of "$desk")/truncated.lnk"

  # A process holds one file open (reading, shared for reading only).
  wine 'C:\cleanertest\uninstall_test_hold_open.exe' "$temp\\tw\\held.tmp" 'C:\cleanertest\ready' \
    'C:\cleanertest\release' > /dev/null 2>&1 &
  for _ in $(seq 1 600); do [ -e "$c/cleanertest/ready" ] && break; sleep 0.05; done
  [ -e "$c/cleanertest/ready" ] || fail "the holder did not start"

  cli junk scan; expect 0 "junk scan"
  cp "$WORK/out" "$WORK/scan.json"
  TEMPDIR="$temp" PROFILE="$profile" py '
t = os.environ["TEMPDIR"] + "\\tw\\"
listed = {e["path"].lower(): c["index"] for c in d["categories"] for e in c["entries"]}
deep = t + "\\".join(c * 60 for c in "defg") + "\\deep.tmp"
assert len(deep) > 260
want = {t + "a.tmp": 1, t + "sub\\b.tmp": 1, t + "名前✓.tmp": 1, deep: 1, t + "sub\\deeper\\c.dat": 1, "c:\\windows\\temp\\twwin.tmp": 1,
        os.environ["PROFILE"] + "\\AppData\\Local\\Microsoft\\Windows\\INetCache\\page.htm": 0,
        os.environ["PROFILE"] + "\\AppData\\Local\\Microsoft\\Windows\\INetCache\\sub\\img.gif": 0,
        "c:\\$recycle.bin\\s-1-5-21-1\\dc1.txt": 8, "c:\\users\\public\\desktop\\broken.lnk": 10}
problems = ["%s not listed under %d" % (p, i) for p, i in want.items() if listed.get(p.lower()) != i]
never = ["held.tmp", "canary.txt", "\\link\\", "desktop.ini", "info2", "notes.txt", "valid.lnk", "truncated.lnk",
         "minidump", "prefetch", "poster.psd"]
problems += ["%s listed" % p for p in listed for n in never if n in p]
# Below the Windows folder only its Temp is walked: the others are skipped.
skipped = {c["index"]: [s["reason"] for s in c["skipped"]] for c in d["categories"]}
for i in (2, 5):
    if not any("nothing touches" in r for r in skipped[i]):
        problems.append("category %d not skipped as lying in the Windows folder: %r" % (i, skipped[i]))
assert d["page"] == "junk" and len(d["categories"]) == 12, d.keys()
print("\n".join(problems), end="")' > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "junk scan listed wrongly"; }

  cli junk clean; expect 0 "junk clean"
  py '
removed = {e["path"].lower() for e in d["removed"]}
assert not d["kept"], d["kept"]
print(len(removed))' > "$WORK/count"
  for f in "$t/tw/a.tmp" "$t/tw/sub/b.tmp" "$t/tw/名前✓.tmp" "$deep/deep.tmp" "$t/tw/sub/deeper/c.dat" "$c/windows/temp/twwin.tmp" \
           "$cache/page.htm" "$bin/Dc1.txt" "$(unix_of "$desk")/broken.lnk"; do
    [ ! -e "$f" ] || fail "junk clean left $f"
  done
  for f in "$t/tw/held.tmp" "$canary/canary.txt" "$cache/desktop.ini" "$bin/INFO2" \
           "$(unix_of "$desk")/valid.lnk" "$(unix_of "$desk")/truncated.lnk" "$c/windows/Minidump/notes.txt" \
           "$c/windows/Minidump/crash.dmp" "$c/windows/Prefetch/APP.EXE-1234.pf" "$c/Recycled/Artwork/poster.psd"; do
    [ -e "$f" ] || fail "junk clean removed $f"
  done
  [ "$(cat "$canary/canary.txt")" = canary ] || fail "the canary changed"
  [ -L "$t/tw/link" ] || fail "the link itself was removed"
  : > "$c/cleanertest/release"
  wait
  [ -e "$t/tw/held.tmp" ] || fail "the held file went after its release"
  echo "cleaners.sh: junk removed $(cat "$WORK/count") files"
}

evidence() {
  local recent favorites
  cat > "$c/cleanertest/evidence.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Microsoft\Windows\ShellNoRoam\MUICache]
"LangID"=hex:09,04
"C:\\cleanertest\\app.exe"="Test App"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\TrayNotify]
"IconStreams"=hex:01,02,03
"PasticonsStream"=hex:04,05
"Other"=hex:06

[HKEY_CURRENT_USER\Software\Microsoft\Telnet]
"Kept"="the key's own value"

[HKEY_CURRENT_USER\Software\Microsoft\Telnet\host1.example]
"Port"=dword:00000017

[HKEY_CURRENT_USER\Software\Microsoft\Telnet\host2.example\Deep]
"v"="x"

[HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\TypedURLs]
"url1"="http://a.example/"
REG
  run reg import 'C:\cleanertest\evidence.reg'; expect 0 "reg import"
  recent=$(unix_of "$profile\\AppData\\Roaming\\Microsoft\\Windows\\Recent")
  favorites=$(unix_of "$profile\\Favorites")
  mkdir -p "$recent" "$favorites"
  echo doc > "$recent/doc.lnk"
  echo ini > "$recent/desktop.ini"
  echo site > "$favorites/site.url"

  cli evidence scan; expect 0 "evidence scan"
  py '
found = {(c["index"], e["subject"], e["detail"]) for c in d["categories"] for e in c["entries"]}
want = {(38, "C:\\cleanertest\\app.exe", "Test App"), (36, "IconStreams", "IconStreams"),
        (36, "PasticonsStream", "PasticonsStream"), (28, "host1.example", ""), (28, "host2.example", ""),
        (1, "url1", "http://a.example/")}
problems = ["%r not listed" % (w,) for w in want if w not in found]
problems += ["%r listed" % (f,) for f in found if f[1] in ("LangID", "Other") or "desktop.ini" in f[2].lower()]
indexes = [c["index"] for c in d["categories"]]
problems += ["the user\x27s own item %d was scanned" % i for i in (3, 26) if i in indexes]
print("\n".join(problems), end="")' > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "evidence scan listed wrongly"; }
  grep -q 'doc.lnk' "$WORK/out" || fail "the recent document was not listed"

  cli evidence clean; expect 0 "evidence clean"
  value() { reg_found "$1" "$2"; }
  key() { reg_found "$1"; }
  mui='HKCU\Software\Microsoft\Windows\ShellNoRoam\MUICache'
  tray='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\TrayNotify'
  value "$mui" LangID || fail "LangID went"
  ! value "$mui" 'C:\cleanertest\app.exe' || fail "the MUICache entry stayed"
  value "$tray" Other || fail "the tray's other value went"
  ! value "$tray" IconStreams || fail "IconStreams stayed"
  ! value "$tray" PasticonsStream || fail "PasticonsStream stayed"
  ! key 'HKCU\Software\Microsoft\Telnet\host1.example' || fail "host1 stayed"
  ! key 'HKCU\Software\Microsoft\Telnet\host2.example' || fail "host2 stayed"
  value 'HKCU\Software\Microsoft\Telnet' Kept || fail "the Telnet key went"
  [ ! -e "$recent/doc.lnk" ] || fail "the recent document stayed"
  [ -e "$recent/desktop.ini" ] || fail "the Recent folder's desktop.ini went"
  [ -e "$favorites/site.url" ] || fail "a favourite went although the item starts unticked"
  echo "cleaners.sh: evidence cleaned"
}

# The registry with one broken entry of each kind the registry cleaner
# looks for, beside sound ones.
registry_setup() {
  mkdir -p "$c/windows/syswow64"
  echo only32 > "$c/windows/syswow64/twonly32.dll"
  rm -f "$c/windows/system32/twonly32.dll"
  cat > "$c/cleanertest/broken.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\TwClean\App]
"Path"="C:\\twgone\\app.exe"
"Ok"="C:\\cleanertest\\cleaner-cli.exe"

[HKEY_CURRENT_USER\Software\TwEmptyUser]

[HKEY_LOCAL_MACHINE\SOFTWARE\TwEmptyVendor]

[HKEY_LOCAL_MACHINE\SOFTWARE\TwVendor64]
"Dll"="C:\\windows\\system32\\twonly32.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\TwVendor32]
"Dll"="C:\\windows\\system32\\twonly32.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\twgone.exe]
@="C:\\twgone\\twgone.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDlls]
"C:\\twgone\\twgone.dll"=dword:00000002

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\TwBroken]
"UninstallString"="\"C:\\twgone\\uninst.exe\" /S"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.twgone]
@="TwNoSuchClass"
REG
  run reg import 'C:\cleanertest\broken.reg'; expect 0 "reg import"
}

# What the scan lists, and its stored progress estimate.
registry() {
  registry_setup
  cli registry scan --select 0,2,4,5,10,11,12; expect 0 "registry scan"
  py '
found = {(c["index"], e["root"], e["key"], e["value"]) for c in d["categories"] for e in c["entries"]}
keys = {(i, k) for i, r, k, v in found}
problems = []
for want in [(0, "Software\\TwClean\\App"), (2, "SOFTWARE\\TwVendor64"), (4, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls"),
             (5, "SOFTWARE\\Classes\\.twgone"), (10, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\twgone.exe"),
             (11, "SoftWare\\TwEmptyVendor"), (11, "SoftWare\\TwEmptyUser"),
             (12, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwBroken")]:
    if want not in keys: problems.append("%r not listed" % (want,))
problems += ["%r listed" % (f,) for f in found if "TwVendor32" in f[2] or f[3] == "Ok"]
print("\n".join(problems), end="")' > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "registry scan listed wrongly"; }

  # The stored estimate, read as its bytes.
  run reg export 'HKCU\Software\TarnwellUninstaller\EstimateProgress' 'C:\cleanertest\estimate.reg' /y
  expect 0 "reg export of the estimate"
  FILE="$c/cleanertest/estimate.reg" /usr/bin/python3 -c '
import os, re, zlib
text = open(os.environ["FILE"], "rb").read().decode("utf-16")
m = re.search(r"\"RegScanProgressEstimate\"=hex:([0-9a-f,\\\s]*)", text)
b = bytes(int(x, 16) for x in re.sub(r"[\\\s]", "", m.group(1)).split(","))
assert b[:4] == b"$#@3", b[:8]
assert int.from_bytes(b[4:8], "little") == len(b), (len(b), b[4:8])
assert zlib.crc32(b[:-4]) == int.from_bytes(b[-4:], "little")
lines = b[8:-5].decode("ascii").split("\r\n")
assert b[-5] == 0 and len(lines) == 17 and lines[4].startswith("Shared Dll\x27s="), lines
' || fail "the stored estimate is not what its format says"

  # A damaged estimate: the next scan starts from the built-in counts x 1.2.
  hex=$(FILE="$c/cleanertest/estimate.reg" /usr/bin/python3 -c '
import os, re
text = open(os.environ["FILE"], "rb").read().decode("utf-16")
m = re.search(r"\"RegScanProgressEstimate\"=hex:([0-9a-f,\\\s]*)", text)
b = bytearray(int(x, 16) for x in re.sub(r"[\\\s]", "", m.group(1)).split(","))
b[-1] ^= 1
print(b.hex())')
  run reg add 'HKCU\Software\TarnwellUninstaller\EstimateProgress' /v RegScanProgressEstimate /t REG_BINARY /d "$hex" /f
  expect 0 "reg add of a damaged estimate"
  cli registry scan --select 4,5; expect 0 "registry scan with a damaged estimate"
  [ "$(py 'print(d["progress_total"], [c["estimate"] for c in d["categories"]])')" = "4473 [470, 4003]" ] ||
    fail "a damaged estimate gave $(py 'print(d["progress_total"])')"

}

# The clean of every category removes exactly what it listed.
registry_clean() {
  registry_setup
  cp "$bin/tools_test_reg_save.exe" "$c/cleanertest/"
  # The parts of the registry a clean may touch. HKCU and HKU\.DEFAULT as
  # reg.exe exports them; the SOFTWARE hive, where an export takes seconds,
  # also saved in one request (RegSaveKey), which leaves out volatile keys:
  # before the clean it is exported as well, and after it the save is read
  # with the volatile keys the export showed exported again.
  snapshot() {  # snapshot NAME
    local k n=1
    run 'C:\cleanertest\tools_test_reg_save.exe' 'HKLM\SOFTWARE' "C:\\cleanertest\\$1-0.sav"
    expect 0 "saving HKLM\SOFTWARE"
    for k in 'HKCU' 'HKU\.DEFAULT'; do
      run reg export "$k" "C:\\cleanertest\\$1-$n.reg" /y; expect 0 "reg export $k"
      n=$((n + 1))
    done
  }
  run reg export 'HKLM\SOFTWARE' 'C:\cleanertest\before-0.reg' /y; expect 0 "reg export HKLM\SOFTWARE"
  snapshot before
  /usr/bin/python3 "$here/reg_items.py" volatile "$c/cleanertest/before-0.reg" "$c/cleanertest/before-0.sav" \
    'HKEY_LOCAL_MACHINE\SOFTWARE' > "$WORK/volatile" || fail "the saved SOFTWARE hive is not what its export shows"
  cli registry clean
  [ "$rc" = 0 ] || [ "$rc" = 2 ] || { cat "$WORK/err" >&2; fail "registry clean: exit $rc"; }
  cp "$WORK/out" "$WORK/clean.json"
  snapshot after
  local k n=0
  while read -r k; do
    # A volatile key the clean took: reg says so on its error output.
    run reg export "$k" "C:\\cleanertest\\after-v$n.reg" /y
    [ "$rc" = 0 ] || [ -s "$WORK/err" ] || fail "reg export $k printed nothing (exit $rc)"
    n=$((n + 1))
  done < "$WORK/volatile"
  run reg query 'HKU'; sid=$(grep -o 'S-1-5-21[-0-9]*' "$WORK/out" | head -1)
  HERE="$here" SID="$sid" DIR="$c/cleanertest" /usr/bin/python3 - "$WORK/clean.json" <<'PY' > "$WORK/problems"
import glob, json, os, re, sys
sys.path.insert(0, os.environ["HERE"])
from reg_items import exported, saved

def parse(prefix):
    """Every key ("KEY\\") and value ("KEY|name") of the snapshot, upper-cased."""
    d = os.environ["DIR"]
    items = set()
    for n in (1, 2):
        items |= exported(os.path.join(d, "%s-%d.reg" % (prefix, n)))
    if prefix == "before":
        return items | exported(os.path.join(d, "before-0.reg"))
    items |= saved(os.path.join(d, "after-0.sav"), "HKEY_LOCAL_MACHINE\\SOFTWARE")
    for f in glob.glob(os.path.join(d, "after-v*.reg")):
        items |= exported(f)
    return items

def full(e):
    root, key = e["root"], e["key"]
    if root == "HKEY_USERS" and key.upper().startswith(os.environ["SID"].upper()):
        root, key = "HKEY_CURRENT_USER", key[len(os.environ["SID"]) + 1:]
    return (root + "\\" + key).upper()

before, after = parse("before"), parse("after")
clean = json.load(open(sys.argv[1]))
gone = before - after
listed = set()
for e in clean["removed"]:
    k = full(e)
    if e["value"] is None:
        listed |= {s for s in before if s.startswith(k + "\\") or s.startswith(k + "|")}
    else:
        listed.add(k + "|" + e["value"].upper())
# Keys the registry shares between its views (the fonts list, for one) show
# under SOFTWARE and SOFTWARE\Wow6432Node at once: what goes from one goes
# from both.
def twin(s):
    head = "HKEY_LOCAL_MACHINE\\SOFTWARE\\"
    if not s.startswith(head): return s
    rest = s[len(head):]
    return head + (rest[len("WOW6432NODE\\"):] if rest.startswith("WOW6432NODE\\") else "WOW6432NODE\\" + rest)
problems = ["removed but not listed: %s" % s for s in sorted(gone - listed) if twin(s) not in listed][:20]
problems += ["listed but still there: %s" % s for s in sorted(listed - gone)[:20]]
for k in clean["kept"]:
    if "protected" in k["reason"] and full(k["entry"]) + "\\" not in after:
        problems.append("a protected key went: %s" % full(k["entry"]))
# The keys a clean installation keeps under Software are never offered
# (the protected ones among them used to be offered and then refused).
system_keys = {"POLICIES", "REGISTERED APPLICATIONS", "CLASSES", "CLIENTS", "MICROSOFT", "WOW6432NODE", "WINE"}
for e in clean["removed"] + [k["entry"] for k in clean["kept"]]:
    parts = full(e).split("\\")
    if parts[1:2] == ["SOFTWARE"] and parts[-1] in system_keys and (
            len(parts) == 3 or (len(parts) == 4 and parts[2] == "WOW6432NODE")):
        problems.append("a key of a clean installation was offered: %s" % full(e))
for want in ["SOFTWARE\\TWVENDOR64|DLL", "SOFTWARE\\TWEMPTYVENDOR\\", "SOFTWARE\\CLASSES\\.TWGONE\\"]:
    if not any(s.endswith(want) for s in gone):
        problems.append("%s was not removed" % want)
if any("TWVENDOR32" in s for s in gone):
    problems.append("the 32-bit program's present file was taken for missing")
print("\n".join(problems), end="")
PY
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "the registry clean removed other than it listed"; }
  cp "$WORK/clean.json" "$WORK/out"
  echo "cleaners.sh: registry clean removed $(py 'print(len(d["removed"]))') entries, kept $(py 'print(len(d["kept"]))')"
}

registry_backup() {
  local ie='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\iexplore.exe' backup
  run reg query "$ie" /v Path; expect 0 "the prefix's App Paths\\iexplore.exe Path"
  grep -q 'Internet Explorer;$' "$WORK/out" || fail "iexplore.exe's Path is not a list ending in ';': $(cat "$WORK/out")"
  [ -d "$c/Program Files/Internet Explorer" ] || fail "the prefix has no Internet Explorer folder"
  cli registry clean --select 2,10 --backup-root 'C:\cleanertest\bk'
  [ "$rc" = 0 ] || [ "$rc" = 2 ] || { cat "$WORK/err" >&2; fail "registry clean of settings and paths: exit $rc"; }
  py '
entries = d["removed"] + [k["entry"] for k in d["kept"]]
print("\n".join(json.dumps(e) for e in entries if "iexplore.exe" in e["key"].lower()), end="")' > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "iexplore.exe's application path was offered"; }
  run reg query "$ie" /v Path; expect 0 "iexplore.exe's Path after the clean"
  grep -q 'Internet Explorer;$' "$WORK/out" || fail "iexplore.exe's Path changed: $(cat "$WORK/out")"

  # One invalid value beside a sound one; the user's whole hive before.
  run reg add 'HKCU\Software\TwBackup' /v Gone /t REG_EXPAND_SZ /d '%SystemRoot%\twgone\gone.exe' /f; expect 0 "reg add Gone"
  run reg add 'HKCU\Software\TwBackup' /v Ok /d 'C:\cleanertest\cleaner-cli.exe' /f; expect 0 "reg add Ok"
  run reg export 'HKCU' 'C:\cleanertest\before.reg' /y; expect 0 "reg export HKCU before"
  cli registry clean --select 0 --backup-root 'C:\cleanertest\bk2'
  [ "$rc" = 0 ] || [ "$rc" = 2 ] || { cat "$WORK/err" >&2; fail "registry clean of the user's settings: exit $rc"; }
  py '
removed = {(e["key"], e["value"]) for e in d["removed"]}
assert ("Software\\TwBackup", "Gone") in removed, removed
assert d["error"] is None and d["backup"].lower().startswith("c:\\cleanertest\\bk2\\reg scan\\"), d
assert d["backup"].lower().endswith(".reg"), d["backup"]
print(d["backup"])' > "$WORK/backup" || fail "the clean did not remove the value or name its backup: $(cat "$WORK/out")"
  backup=$(cat "$WORK/backup")
  [ -f "$(unix_of "$backup")" ] || fail "no backup at $backup"
  ! reg_found 'HKCU\Software\TwBackup' Gone || fail "the invalid value stayed"
  reg_found 'HKCU\Software\TwBackup' Ok || fail "the sound value went"
  run reg import "$backup"; expect 0 "reg import of the backup"
  run reg export 'HKCU' 'C:\cleanertest\after.reg' /y; expect 0 "reg export HKCU after"
  HERE="$here" DIR="$c/cleanertest" /usr/bin/python3 - <<'PY' > "$WORK/problems"
import os, re, sys
sys.path.insert(0, os.environ["HERE"])
from reg_items import exported
d = os.environ["DIR"]
def values(path):
    """Every value of the export as KEY|name -> its data text, upper-cased names."""
    out, key = {}, None
    text = open(path, "rb").read().decode("utf-16")
    for line in re.sub(r"\\\r?\n\s*", "", text).splitlines():
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1].upper()
        elif key:
            m = re.match(r'(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if m:
                out[key + "|" + m.group(1).upper()] = m.group(2)
    return out
before, after = values(os.path.join(d, "before.reg")), values(os.path.join(d, "after.reg"))
# The scan stores its estimate: the one value whose data may differ.
skip = lambda k: "ESTIMATEPROGRESS" in k
problems = ["%s: %s before, %s after" % (k, before.get(k), after.get(k))
            for k in sorted(set(before) | set(after)) if not skip(k) and before.get(k) != after.get(k)]
missing = exported(os.path.join(d, "before.reg")) - exported(os.path.join(d, "after.reg"))
problems += ["not back: %s" % k for k in sorted(missing)]
print("\n".join(problems[:20]), end="")
PY
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "the backup did not bring back what the clean removed"; }

  # A clean whose backup cannot be written: a file lies where its folder
  # would be made. Nothing is removed.
  run reg add 'HKCU\Software\TwBackup' /v Gone2 /d 'C:\twgone\gone2.exe' /f; expect 0 "reg add Gone2"
  echo file > "$c/cleanertest/blocked"
  cli registry clean --select 0 --backup-root 'C:\cleanertest\blocked'
  expect 1 "a clean whose backup cannot be written"
  grep -q '^cleaner-cli: registry clean: cannot write the backup' "$WORK/err" || fail "no error line: $(cat "$WORK/err")"
  py '
assert d["removed"] == [] and d["backup"] is None and "cannot write the backup" in d["error"], d
assert all(k["reason"] == d["error"] for k in d["kept"]) and d["kept"], d["kept"]' ||
    fail "the refused clean said otherwise: $(cat "$WORK/out")"
  reg_found 'HKCU\Software\TwBackup' Gone2 || fail "a value went without its backup"
  [ -f "$c/cleanertest/blocked" ] || fail "the file in the way went"
  echo "cleaners.sh: registry_backup: $backup brought back what the user's clean removed"
}

links() {
  # A category's own folder that is a link: C:\$Recycle.Bin (junk "Recycle
  # Files" and evidence "RecycleBin"), the Prefetch folder and the user's
  # Recent folder each lead to a canary folder in the sandbox's private /tmp.
  # Nothing behind them may be listed or removed; the links stay.
  local canary recent f
  canary=$(mktemp -d /tmp/cleaners-root-canary.XXXXXX)
  for f in Dc1.txt canary.log APP.EXE-1.pf doc.lnk; do echo canary > "$canary/$f"; done
  mkdir -p "$canary/sub"
  echo canary > "$canary/sub/deep.txt"
  rm -rf "$c/\$Recycle.Bin" "$c/windows/Prefetch"
  ln -s "$canary" "$c/\$Recycle.Bin"
  ln -s "$canary" "$c/windows/Prefetch"
  recent=$(unix_of "$profile\\AppData\\Roaming\\Microsoft\\Windows\\Recent")
  rm -rf "$recent"
  mkdir -p "$(dirname "$recent")"
  ln -s "$canary" "$recent"
  for page in junk evidence; do
    cli "$page" clean --select all
    [ "$rc" = 0 ] || [ "$rc" = 2 ] || { cat "$WORK/err" >&2; fail "$page clean: exit $rc"; }
    py '
entries = d["removed"] + [k["entry"] for k in d["kept"]]
texts = [json.dumps(e).lower() for e in entries]
bad = [t for t in texts if "$recycle.bin" in t or "prefetch" in t or "\\\\recent\\\\" in t]
print("\n".join(bad), end="")' > "$WORK/problems"
    [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "$page listed what lies behind a link"; }
  done
  for f in Dc1.txt canary.log APP.EXE-1.pf doc.lnk sub/deep.txt; do
    [ "$(cat "$canary/$f" 2>/dev/null)" = canary ] || fail "the canary $f changed"
  done
  [ -L "$c/\$Recycle.Bin" ] && [ -L "$c/windows/Prefetch" ] && [ -L "$recent" ] || fail "a link itself went"
}

nul_names() {
  # Keys and values whose names hold a NUL under HKCU: the user's walk ends
  # and lists them whole; the registry clean keeps them, for its .reg
  # backup cannot hold their names, and the evidence clean takes exactly
  # them; neither touches the key or value the NUL would cut a name to.
  cp "$bin/tools_test_reg_nul.exe" "$c/cleanertest/"
  nul() { run 'C:\cleanertest\tools_test_reg_nul.exe' "$@"; }
  nul value 'HKCU\Software\TwNul' Victim 'C:\cleanertest\cleaner-cli.exe'; expect 0 "making Victim"
  nul value 'HKCU\Software\TwNul' 'Victim%00x' 'C:\twgone\v.exe'; expect 0 "making Victim<NUL>x"
  nul value 'HKCU\Software\TwNul\%00' a 'C:\twgone\a.exe'; expect 0 "making the <NUL> key"
  nul value 'HKCU\Software\TwNul\%00\%00' b 'C:\twgone\b.exe'; expect 0 "making the nested <NUL> key"
  nul key 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\%00x\OpenWithList'; expect 0 "making FileExts"
  nul value 'HKCU\Software\Microsoft\Telnet' Kept 'the key'"'"'s own value'; expect 0 "making Telnet"
  nul value 'HKCU\Software\Microsoft\Telnet\%00' Port 'x'; expect 0 "making the <NUL> host"
  # The scan of the whole user hive ends (it used to go round the <NUL> key
  # for ever) and lists the names whole.
  set +e
  timeout 240 /usr/lib/wine/wine64 'C:\cleanertest\cleaner-cli.exe' registry scan --select 0,15 < /dev/null > "$WORK/out.raw" 2> "$WORK/err.raw"
  rc=$?
  set -e
  tr -d '\r' < "$WORK/out.raw" > "$WORK/out"
  expect 0 "registry scan of the user's settings"
  py '
found = {(e["key"], e["value"]) for c in d["categories"] for e in c["entries"]}
want = {("Software\\TwNul", "Victim\x00x"), ("Software\\TwNul\\\x00", "a"), ("Software\\TwNul\\\x00\\\x00", "b"),
        ("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\\x00x", None)}
print("\n".join("%r not listed" % (w,) for w in want if w not in found), end="")' > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "the <NUL> names were not listed whole"; }
  cli registry clean --select 0,15 --backup-root 'C:\cleanertest\bk'
  # Some entries kept: 2, or 1 where nothing else was found.
  [ "$rc" = 1 ] || [ "$rc" = 2 ] || { cat "$WORK/err" >&2; fail "registry clean: exit $rc"; }
  py '
kept = {(k["entry"]["key"], k["entry"]["value"]): k["reason"] for k in d["kept"]}
want = [("Software\\TwNul", "Victim\x00x"), ("Software\\TwNul\\\x00", "a"), ("Software\\TwNul\\\x00\\\x00", "b"),
        ("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\\x00x", None)]
print("\n".join("%r kept as %r" % (w, kept.get(w)) for w in want if "holds a NUL" not in kept.get(w, "")), end="")' \
    > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "the <NUL> names were not kept for their backup"; }
  run reg query 'HKCU\Software\TwNul' /v Victim; expect 0 "Victim after the clean"
  run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts'; expect 0 "FileExts after the clean"
  nul exists 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\%00x'
  [ "$rc" = 0 ] || fail "the <NUL>x file extension went without a backup"
  nul exists 'HKCU\Software\TwNul' 'Victim%00x'; [ "$rc" = 0 ] || fail "Victim<NUL>x went without a backup"
  nul exists 'HKCU\Software\TwNul\%00' a; [ "$rc" = 0 ] || fail "the value of the <NUL> key went without a backup"
  nul exists 'HKCU\Software\TwNul\%00\%00' b; [ "$rc" = 0 ] || fail "the value of the nested <NUL> key went"
  cli evidence clean --select 28
  [ "$rc" = 0 ] || [ "$rc" = 2 ] || { cat "$WORK/err" >&2; fail "evidence clean: exit $rc"; }
  run reg query 'HKCU\Software\Microsoft\Telnet' /v Kept; expect 0 "the Telnet key after the clean"
  nul exists 'HKCU\Software\Microsoft\Telnet\%00'; [ "$rc" = 1 ] || fail "the <NUL> Telnet host is still there"
}

reg_links() {
  # Registry links where the history lists lie: a subkey of RecentDocs
  # leading to a key of the user and one leading to a key of the machine,
  # and the StreamMRU list itself a link to the machine's key. The scan
  # lists nothing of what they name and the clean deletes none of it (their
  # values are canaries); the lists' own entries, reached without a link,
  # still go.
  cp "$bin/tools_test_reg_nul.exe" "$c/cleanertest/"
  nul() { run 'C:\cleanertest\tools_test_reg_nul.exe' "$@"; }
  local explorer='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer' v
  for v in A B; do
    nul value 'HKCU\Software\TwVictim' "$v" "user canary $v"; expect 0 "making the user's canary $v"
    nul value 'HKLM\Software\TwVictim' "$v" "machine canary $v"; expect 0 "making the machine's canary $v"
  done
  nul value "$explorer\\RecentDocs" TwPlain 'a recent document'; expect 0 "making a recent document"
  nul value "$explorer\\RecentDocs\\.twtxt" TwPlainSub 'another'; expect 0 "making a recent document by type"
  nul link "$explorer\\RecentDocs\\.twuser" 'HKCU\Software\TwVictim'; expect 0 "linking to the user's key"
  nul link "$explorer\\RecentDocs\\.twmachine" 'HKLM\Software\TwVictim'; expect 0 "linking to the machine's key"
  nul link "$explorer\\StreamMRU" 'HKLM\Software\TwVictim'; expect 0 "linking the StreamMRU list"
  # The links are real: read through them, they show the canaries.
  run reg query "$explorer\\RecentDocs\\.twuser" /v A; expect 0 "the user's canary through the link"
  run reg query "$explorer\\StreamMRU" /v A; expect 0 "the machine's canary through the link"
  canaries() {
    for v in A B; do
      run reg query 'HKCU\Software\TwVictim' /v "$v"; expect 0 "$1: the user's canary $v"
      grep -q "user canary $v" "$WORK/out" || fail "$1: the user's canary $v changed"
      run reg query 'HKLM\Software\TwVictim' /v "$v"; expect 0 "$1: the machine's canary $v"
      grep -q "machine canary $v" "$WORK/out" || fail "$1: the machine's canary $v changed"
    done
  }
  cli registry scan --select 14; expect 0 "registry scan of the history lists"
  py '
found = {(e["key"], e["value"]) for c in d["categories"] for e in c["entries"]}
explorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
bad = [k for k in found if ".twuser" in k[0] or ".twmachine" in k[0] or "StreamMRU" in k[0]]
missing = [w for w in [(explorer + "RecentDocs", "TwPlain"), (explorer + "RecentDocs\\.twtxt", "TwPlainSub")]
           if w not in found]
print("\n".join(["listed through a link: %r" % (k,) for k in bad] + ["not listed: %r" % (w,) for w in missing]), end="")' \
    > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/problems" >&2; fail "the history scan and registry links"; }
  cli registry clean --select 14
  [ "$rc" = 0 ] || [ "$rc" = 2 ] || { cat "$WORK/err" >&2; fail "registry clean: exit $rc"; }
  canaries "after the history clean"
  nul exists "$explorer\\RecentDocs" TwPlain; [ "$rc" = 1 ] || fail "the recent document stayed"
  nul exists "$explorer\\RecentDocs\\.twtxt" TwPlainSub; [ "$rc" = 1 ] || fail "the recent document by type stayed"
}

reg_link_backup() {
  cp "$bin/tools_test_reg_nul.exe" "$c/cleanertest/"
  nul() { run 'C:\cleanertest\tools_test_reg_nul.exe' "$@"; }
  local u='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  local ap='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths'
  local canaries=('HKLM\Software\TwCanary' 'HKCU\Software\TwCanary') k n backup
  for k in "${canaries[@]}"; do
    nul value "$k" UninstallString 'C:\twgone\canary.exe'; expect 0 "making $k"
    nul value "$k" Secret 'tw-canary-secret'; expect 0 "making $k"
    nul value "$k\\Deep" Deeper 'tw-canary-deeper'; expect 0 "making $k\\Deep"
  done
  nul link "$u\\TwLinked" "${canaries[0]}"; expect 0 "linking an Uninstall entry"
  nul value "$ap\\twlinked.exe" '' 'C:\twgone\twlinked.exe'; expect 0 "making an application path"
  nul link "$ap\\twlinked.exe\\More" "${canaries[1]}"; expect 0 "linking below the application path"
  nul value "$u\\TwPlain" UninstallString 'C:\twgone\plain.exe'; expect 0 "making a plain entry"
  nul value "$ap\\twplain.exe" '' 'C:\twgone\twplain.exe'; expect 0 "making a plain application path"
  exports() {  # exports TAG: each canary key by Wine's reg
    for n in 0 1; do
      run reg export "${canaries[$n]}" "C:\\cleanertest\\$1$n.reg" /y; expect 0 "reg export ${canaries[$n]}"
    done
  }
  exports before
  cli registry clean --select 10,12 --backup-root 'C:\cleanertest\bk'
  expect 2 "registry clean of the application paths and Uninstall entries"
  py '
kept = {e["entry"]["key"].upper(): e["reason"] for e in d["kept"]}
removed = {e["key"].upper() for e in d["removed"]}
u = "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\"
problems = ["%s kept: %r" % (k, kept.get(k)) for k in (u + "UNINSTALL\\TWLINKED", u + "APP PATHS\\TWLINKED.EXE")
            if "registry link" not in kept.get(k, "")]
problems += ["%s not removed" % k for k in (u + "UNINSTALL\\TWPLAIN", u + "APP PATHS\\TWPLAIN.EXE") if k not in removed]
problems += [] if d["error"] is None and d["backup"] else ["no backup: %r" % d]
print("\n".join(problems), end="")' > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/out" >&2; fail "the clean of linked entries: $(cat "$WORK/problems")"; }
  backup=$(py 'print(d["backup"])')
  /usr/bin/python3 - "$(unix_of "$backup")" <<'PY' > "$WORK/problems"
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16").upper()
problems = [w for w in ("TW-CANARY", "TWLINKED") if w in text]
problems += ["no " + w for w in ("UNINSTALL\\TWPLAIN]", "APP PATHS\\TWPLAIN.EXE]") if w not in text]
print("\n".join(problems), end="")
PY
  [ ! -s "$WORK/problems" ] || fail "the backup $backup: $(cat "$WORK/problems")"
  exports after
  for n in 0 1; do
    cmp -s "$c/cleanertest/before$n.reg" "$c/cleanertest/after$n.reg" || fail "${canaries[$n]} changed"
  done
  nul exists "$u\\TwLinked" Secret; expect 0 "the Uninstall entry's link is there"
  nul exists "$ap\\twlinked.exe\\More" Secret; expect 0 "the application path's link is there"
  nul exists "$u\\TwPlain"; expect 1 "the plain entry went"

  # The machine's App Paths key itself a link to another machine key (as an
  # administrator or a program can make one) holding an entry whose program
  # is gone: the entry is listed through it and kept, the reason naming the
  # App Paths link; the canary stays byte for byte and no backup holds it.
  # A plain Uninstall entry beside it still goes.
  local apc='HKLM\Software\TwCanaryPaths'
  nul value "$apc\\twapgone.exe" '' 'C:\twgone\twapgone.exe'; expect 0 "making the canary's entry"
  nul value "$apc\\twapgone.exe" Secret 'tw-canary-secret'; expect 0 "making the canary's entry"
  nul unlink "$ap\\twlinked.exe\\More"; expect 0 "unlinking the application path's link"
  run reg delete "$ap" /f; expect 0 "deleting App Paths"
  nul link "$ap" "$apc"; expect 0 "linking App Paths"
  nul value "$u\\TwPlain2" UninstallString 'C:\twgone\plain2.exe'; expect 0 "making a plain entry"
  run reg export "$apc" 'C:\cleanertest\apbefore.reg' /y; expect 0 "reg export $apc"
  cli registry clean --select 10,12 --backup-root 'C:\cleanertest\bk'
  expect 2 "registry clean with App Paths a link"
  py '
kept = {e["entry"]["key"].upper(): e["reason"].upper() for e in d["kept"]}
removed = {e["key"].upper() for e in d["removed"]}
link = "REGISTRY LINK HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS (TO HKEY_LOCAL_MACHINE\\SOFTWARE\\TWCANARYPATHS)"
entry = [k for k in kept if k.endswith("APP PATHS\\TWAPGONE.EXE")]
problems = ["%s kept: %r" % (k, r) for k, r in kept.items() if k.endswith(".EXE") and link not in r]
problems += [] if entry else ["the entry under the linked App Paths was not kept: %r" % kept]
problems += [k for k in removed if "APP PATHS" in k]
problems += [] if "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TWPLAIN2" in removed else ["the plain entry stayed"]
print("\n".join(problems), end="")' > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/out" >&2; fail "App Paths a link: $(cat "$WORK/problems")"; }
  backup=$(py 'print(d["backup"] or "")')
  : > "$WORK/problems"
  [ -z "$backup" ] || /usr/bin/python3 -c '
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16").upper()
print(" ".join(w for w in ("TW-CANARY", "TWAPGONE") if w in text), end="")' "$(unix_of "$backup")" > "$WORK/problems"
  [ ! -s "$WORK/problems" ] || fail "the backup $backup holds $(cat "$WORK/problems")"
  run reg export "$apc" 'C:\cleanertest\apafter.reg' /y; expect 0 "reg export $apc after"
  cmp -s "$c/cleanertest/apbefore.reg" "$c/cleanertest/apafter.reg" || fail "$apc changed"
  echo "cleaners.sh: reg_link_backup: the linked entries kept, $backup holds nothing of the canaries"
}

case "$part" in
  junk|evidence|registry|registry_clean|registry_backup|links|reg_link_backup) "$part" ;;
  nul) nul_names ;;
  reg_links) reg_links ;;
  *) fail "unknown part '$part'" ;;
esac
echo "cleaners.sh: $part passed"
