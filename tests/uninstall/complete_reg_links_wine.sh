#!/usr/bin/env bash
# complete_reg_links_wine.sh BUILD_DIR
# The complete uninstall's registry lines against registry links. A program
# TwLinkApp whose leftover keys lead elsewhere: HKCU\Software\TwLinkApp is a
# link to the user's canary key, HKLM\Software\Wow6432Node\TwLinkApp one to
# the machine's (a machine key linking a machine key, as the system's own
# links do), HKLM\Software\TwLinkApp a key of its own whose subkey Settings
# is a link to the machine's canary key; beside them its App Paths key and
# Run value are plain. With the registry backup, the three linked keys are
# kept with their reason (a .reg backup cannot hold a link: read through
# one it would hold the canaries' values under the program's name), the
# backup holds no canary value and the links stay; the plain lines are
# backed up and removed. Without a backup, each link goes as the link, but
# the machine's link, which the registry door keeps as it keeps the
# system's. Either way each canary key is byte for byte what it was (Wine's
# reg export compared).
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
canaries=('HKCU\Software\TwCanary' 'HKLM\Software\TwCanary')
# Each canary key exported by Wine's reg into C:\progtest\<tag><n>.reg.
export_canaries() {
  batch "reg export \"${canaries[0]}\" C:\\progtest\\${1}0.reg /y" "reg export \"${canaries[1]}\" C:\\progtest\\${1}1.reg /y"
  [ -s "$c/progtest/${1}0.reg" ] && [ -s "$c/progtest/${1}1.reg" ] || fail "the canaries could not be exported ($1)"
}
same_canaries() {  # same_canaries TAG WHEN
  export_canaries "$1"
  for n in 0 1; do
    cmp -s "$c/progtest/before$n.reg" "$c/progtest/$1$n.reg" || fail "$2: ${canaries[$n]} changed"
  done
}

install
for k in "${canaries[@]}"; do
  nul value "$k" Secret "tw-canary-secret"; expect 0 "making $k"
  nul value "$k\\Deep" Deeper "tw-canary-deeper"; expect 0 "making $k\\Deep"
done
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
backup=$(py 'print(d["backup_base"])')
reg_file="$c/${backup#[Cc]:\\}.Reg"
reg_file=${reg_file//\\//}
[ -s "$reg_file" ] || fail "no registry backup at $backup.Reg"
/usr/bin/python3 - "$reg_file" <<'PY' > "$WORK/problems"
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16").upper()
problems = [w for w in ("TW-CANARY", "TWLINKAPP]", "TWLINKAPP\\SETTINGS") if w in text]
problems += ["no " + w for w in ("APP PATHS\\TWLINKAPP.EXE]", '"TWLINKAPP"=') if w not in text]
print("\n".join(problems), end="")
PY
[ ! -s "$WORK/problems" ] || fail "the backup $backup.Reg: $(cat "$WORK/problems")"
same_canaries after "with a backup"
nul exists 'HKCU\Software\TwLinkApp'; expect 0 "the user's link is there"
nul exists 'HKLM\Software\TwLinkApp\Settings'; expect 0 "the Settings link is there"
nul exists 'HKLM\Software\Wow6432Node\TwLinkApp'; expect 0 "the machine's link is there"
nul exists 'HKLM\Software\TwLinkApp' Version; expect 0 "the key holding a link keeps its value"
nul exists 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\TwLinkApp.exe'; expect 1 "App Paths went"
nul exists 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' TwLinkApp; expect 1 "the Run value went"
[ ! -e "$c/data/TwLinkApp/TwLinkApp.exe" ] || fail "the program's file stayed"

# Without it, each link goes as the link and nothing through it.
install
cli remove "$app" --name TwLinkApp --no-reg-backup --no-file-backup
expect 2 "remove without a backup (the machine's link kept)"
py '
kept = [k["path"].upper() for k in d["registry_kept"]]
assert kept == ["HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432NODE\\TWLINKAPP"], d["registry_kept"]' ||
  fail "without a backup: $(cat "$WORK/out")"
same_canaries nobackup "without a backup"
nul exists 'HKCU\Software\TwLinkApp'; expect 1 "the user's link went"
nul exists 'HKLM\Software\TwLinkApp'; expect 1 "the key holding a link went"
nul exists 'HKLM\Software\Wow6432Node\TwLinkApp'; expect 0 "the machine's link stays"
echo "complete_reg_links_wine.sh: passed"
