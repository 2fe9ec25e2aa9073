#!/usr/bin/env bash
# complete_reg_links_wine.sh BUILD_DIR
# The complete uninstall's registry lines against registry links. A program
# TwLinkApp whose leftover keys lead elsewhere: HKCU\Software\TwLinkApp is a
# link to the user's canary key, HKLM\Software\Wow6432Node\TwLinkApp one to
# the machine's (a machine key linking a machine key, which is none of the
# system's own links), HKLM\Software\TwLinkApp a key of its own whose subkey
# Settings is a link to the machine's canary key; beside them its App Paths
# key and Run value are plain. With the registry backup, the three linked
# keys are kept with their reason (a .reg backup cannot hold a link: read
# through one it would hold the canaries' values under the program's name),
# the backup holds no canary value and the links stay; the plain lines are
# backed up and removed. Without a backup, each link goes as the link.
# Then the machine's App Paths key itself is made a link to a canary key
# holding the program's entry: with a backup and without, the entry is kept
# with a reason naming the App Paths link, and nothing of the canary is
# backed up or deleted. Each time each canary key is byte for byte what it
# was (Wine's reg export compared).
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
fail() { echo "complete_reg_links_wine.sh: $*" >&2; exit 1; }
for f in uninstall-cli.exe tools_test_reg_nul.exe uninstall_test_hold_open.exe; do
  [ -f "$bin/$f" ] || fail "$bin/$f missing"
done

. "$scripts/wine-test-prefix" "$build" complete-reg-links
c="$WINEPREFIX/drive_c"
cd "$c"
mkdir -p "$c/progtest"
cp "$bin/uninstall-cli.exe" "$bin/tools_test_reg_nul.exe" "$c/progtest/"
cli() { run 'C:\progtest\uninstall-cli.exe' "$@"; }
nul() { run 'C:\progtest\tools_test_reg_nul.exe' "$@"; }
expect() {  # expect CODE WHAT
  [ "$rc" = "$1" ] || { cat "$WORK/out" "$WORK/err" >&2; fail "$2: exit $rc, expected $1"; }
}
py() { /usr/bin/python3 -c "import json, sys; d = json.load(open('$WORK/out')); $1"; }
# Runs the lines of a batch file in one Wine process.
batch() {
  { printf '@echo off\r\n'; printf '%s\r\n' "$@"; } > "$c/progtest/batch.bat"
  wine cmd /c 'C:\progtest\batch.bat' > /dev/null 2>&1 || true
}

app='C:\data\TwLinkApp\TwLinkApp.exe'
install() {
  mkdir -p "$c/data/TwLinkApp"
  cp "$bin/uninstall_test_hold_open.exe" "$c/data/TwLinkApp/TwLinkApp.exe"
}
canaries=('HKCU\Software\TwCanary' 'HKLM\Software\TwCanary' 'HKLM\Software\TwCanaryPaths')
# Each canary key exported by Wine's reg into C:\progtest\<tag><n>.reg.
export_canaries() {
  local n lines=()
  for n in "${!canaries[@]}"; do lines+=("reg export \"${canaries[$n]}\" C:\\progtest\\${1}$n.reg /y"); done
  batch "${lines[@]}"
  for n in "${!canaries[@]}"; do
    [ -s "$c/progtest/${1}$n.reg" ] || fail "the canary ${canaries[$n]} could not be exported ($1)"
  done
}
same_canaries() {  # same_canaries TAG WHEN
  export_canaries "$1"
  for n in "${!canaries[@]}"; do
    cmp -s "$c/progtest/before$n.reg" "$c/progtest/$1$n.reg" || fail "$2: ${canaries[$n]} changed"
  done
}
# The registry backup of the last removal, as a path of the prefix.
backup_reg_file() {
  local backup reg_file
  backup=$(py 'print(d["backup_base"])')
  reg_file="$c/${backup#[Cc]:\\}.Reg"
  echo "${reg_file//\\//}"
}

install
for k in "${canaries[@]:0:2}"; do
  nul value "$k" Secret "tw-canary-secret"; expect 0 "making $k"
  nul value "$k\\Deep" Deeper "tw-canary-deeper"; expect 0 "making $k\\Deep"
done
# The third canary is another App Paths key: the program's entry and another's.
ap_canary="${canaries[2]}"
nul value "$ap_canary\\TwLinkApp.exe" '' "$app"; expect 0 "making the canary's entry"
nul value "$ap_canary\\TwLinkApp.exe" Secret 'tw-canary-secret'; expect 0 "making the canary's entry"
nul value "$ap_canary\\Other.exe" '' 'C:\data\Other\Other.exe'; expect 0 "making the canary's other entry"
nul link 'HKCU\Software\TwLinkApp' "${canaries[0]}"; expect 0 "linking HKCU\\Software\\TwLinkApp"
nul link 'HKLM\Software\Wow6432Node\TwLinkApp' "${canaries[1]}"; expect 0 "linking the 32-bit view's key"
nul value 'HKLM\Software\TwLinkApp' Version '1.0'; expect 0 "making HKLM\\Software\\TwLinkApp"
nul link 'HKLM\Software\TwLinkApp\Settings' "${canaries[1]}"; expect 0 "linking its Settings"
nul value 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\TwLinkApp.exe' '' "$app"; expect 0 "App Paths"
nul value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' TwLinkApp "\"$app\" /tray"; expect 0 "Run value"
# The links are real: read through them, they show the canaries.
reg_found 'HKCU\Software\TwLinkApp' Secret || fail "the user's link does not lead to its canary"
reg_found 'HKLM\Software\TwLinkApp\Settings\Deep' Deeper || fail "the Settings link does not lead to its canary"
export_canaries before

# With the registry backup: the linked keys stay, the plain lines go.
cli remove "$app" --name TwLinkApp --backup-root 'C:\progtest\bk'
expect 2 "remove with a registry backup (three lines kept)"
py '
kept = {k["path"].upper(): k["reason"] for k in d["registry_kept"]}
want = ["HKEY_CURRENT_USER\\SOFTWARE\\TWLINKAPP", "HKEY_LOCAL_MACHINE\\SOFTWARE\\TWLINKAPP",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432NODE\\TWLINKAPP"]
bad = [w for w in want if "registry link" not in kept.get(w, "")]
bad += [k for k in kept if k not in want]
assert d["registry_removed"] >= 2, d
print("\n".join(bad), end="")' > "$WORK/problems" || fail "remove said otherwise: $(cat "$WORK/out")"
[ ! -s "$WORK/problems" ] || { cat "$WORK/out" >&2; fail "kept lines and their reasons: $(cat "$WORK/problems")"; }
reg_file=$(backup_reg_file)
[ -s "$reg_file" ] || fail "no registry backup at $reg_file"
/usr/bin/python3 - "$reg_file" <<'PY' > "$WORK/problems"
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16").upper()
problems = [w for w in ("TW-CANARY", "TWLINKAPP]", "TWLINKAPP\\SETTINGS") if w in text]
problems += ["no " + w for w in ("APP PATHS\\TWLINKAPP.EXE]", '"TWLINKAPP"=') if w not in text]
print("\n".join(problems), end="")
PY
[ ! -s "$WORK/problems" ] || fail "the backup $reg_file: $(cat "$WORK/problems")"
same_canaries after "with a backup"
nul exists 'HKCU\Software\TwLinkApp'; expect 0 "the user's link is there"
nul exists 'HKLM\Software\TwLinkApp\Settings'; expect 0 "the Settings link is there"
nul exists 'HKLM\Software\Wow6432Node\TwLinkApp'; expect 0 "the machine's link is there"
nul exists 'HKLM\Software\TwLinkApp' Version; expect 0 "the key holding a link keeps its value"
nul exists 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\TwLinkApp.exe'; expect 1 "App Paths went"
nul exists 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' TwLinkApp; expect 1 "the Run value went"
[ ! -e "$c/data/TwLinkApp/TwLinkApp.exe" ] || fail "the program's file stayed"

# Without it, each link goes as the link and nothing through it; the
# machine's link to another machine key is no link of the system's.
install
cli remove "$app" --name TwLinkApp --no-reg-backup --no-file-backup
expect 0 "remove without a backup"
py 'assert not d["registry_kept"], d["registry_kept"]' || fail "without a backup: $(cat "$WORK/out")"
same_canaries nobackup "without a backup"
nul exists 'HKCU\Software\TwLinkApp'; expect 1 "the user's link went"
nul exists 'HKLM\Software\TwLinkApp'; expect 1 "the key holding a link went"
nul exists 'HKLM\Software\Wow6432Node\TwLinkApp'; expect 1 "the machine's link went"

# The machine's App Paths key a link to the canary: the program's entry is
# listed through it, and kept by either removal, naming the link.
ap='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths'
run reg delete "$ap" /f; expect 0 "deleting App Paths"
nul link "$ap" "$ap_canary"; expect 0 "linking App Paths"
reg_found "$ap\\TwLinkApp.exe" Secret || fail "App Paths does not lead to its canary"
for how in backup nobackup; do
  install
  if [ "$how" = backup ]; then
    cli remove "$app" --name TwLinkApp --backup-root 'C:\progtest\bk'
  else
    cli remove "$app" --name TwLinkApp --no-reg-backup --no-file-backup
  fi
  expect 2 "remove with App Paths a link ($how)"
  py '
want = "REGISTRY LINK HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS (TO HKEY_LOCAL_MACHINE\\SOFTWARE\\TWCANARYPATHS)"
kept = {k["path"].upper(): k["reason"].upper() for k in d["registry_kept"]}
entry = [k for k in kept if k.endswith("APP PATHS\\TWLINKAPP.EXE")]
bad = ["%s: %s" % (k, kept[k]) for k in kept if k not in entry or want not in kept[k]]
print("\n".join(bad + ([] if entry else ["the entry was not kept"])), end="")' > "$WORK/problems" ||
    fail "remove ($how) said otherwise: $(cat "$WORK/out")"
  [ ! -s "$WORK/problems" ] || { cat "$WORK/out" >&2; fail "App Paths a link ($how): $(cat "$WORK/problems")"; }
  if [ "$how" = backup ]; then
    # Nothing else is left to back up: a backup, if any, holds no canary.
    reg_file=$(backup_reg_file)
    : > "$WORK/problems"
    [ ! -e "$reg_file" ] || /usr/bin/python3 -c '
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16").upper()
print(" ".join(w for w in ("TW-CANARY", "APP PATHS", "OTHER.EXE") if w in text), end="")' "$reg_file" > "$WORK/problems"
    [ ! -s "$WORK/problems" ] || fail "the backup $reg_file holds $(cat "$WORK/problems")"
  fi
  same_canaries "ap$how" "App Paths a link ($how)"
  nul exists "$ap"; expect 0 "the App Paths link is there ($how)"
  [ ! -e "$c/data/TwLinkApp/TwLinkApp.exe" ] || fail "the program's file stayed ($how)"
done
echo "complete_reg_links_wine.sh: passed"
