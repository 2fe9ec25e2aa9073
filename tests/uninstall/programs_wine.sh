#!/usr/bin/env bash
# programs_wine.sh BUILD_DIR [--print]
# The installed-program list against Wine's real registry: a private copy of
# a clean prefix, a real MSI (built here with wixl, installed with Wine's
# msiexec) and Uninstall entries in both registry views and under the user
# (written by Wine's own `reg import`). The `programs` subcommand's JSON must
# equal the expected text below. Runs inside scripts/wine-ctest's sandbox.
# --print shows the output instead of comparing it.
set -euo pipefail
build=$(realpath "$1")
mode=${2:-compare}
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
cli="$build/bin/uninstall-cli.exe"
[ -f "$cli" ] || { echo "programs_wine.sh: $cli missing" >&2; exit 1; }

# A private copy of the clean template prefix (WORK, WINEPREFIX, `wine`).
. "$here/tool_msi.sh"
. "$scripts/wine-test-prefix" "$build" programs
work=$WORK
drop="$WINEPREFIX/drive_c/progtest"
mkdir -p "$drop"
cp "$cli" "$drop/uninstall-cli.exe"

# Wine's working folder must be one it can reach without a Z: drive.
cd "$WINEPREFIX/drive_c"

# A 32-bit per-machine package with one file: its Uninstall key lands in
# the 32-bit view.
tool_msi "$work" "$drop/tool.msi" "Kestrel Tool" 2.5.1 "Kestrel Works" 3B1F5A2C-7D4E-4F60-9A81-2C3D4E5F6071 8E2D1C0B-5A49-4F36-8B27-1605F4E3D2C1 0C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E

# Entries in the three Uninstall places. REGEDIT4 text made here, imported
# by Wine's reg.exe.
{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NativeApp]\r\n'
  printf '"DisplayName"="Native App"\r\n"DisplayVersion"="1.0"\r\n"Publisher"="Native Corp"\r\n'
  printf '"UninstallString"="C:\\\\progtest\\\\uninstall-cli.exe /x"\r\n"EstimatedSize"=dword:00000010\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LegacyApp]\r\n'
  printf '"DisplayName"="Legacy App"\r\n"VersionMajor"=dword:00000003\r\n"VersionMinor"=dword:0000000c\r\n'
  printf '"EstimatedSize"="1234"\r\n"InstallLocation"="C:\\\\progtest"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserApp]\r\n'
  printf '"ParentKeyName"="OperatingSystem"\r\n"UninstallString"="RunDll32.exe advpack.dll,LaunchINFSection x.inf"\r\n\r\n'
} > "$drop/fixture.reg"

wine msiexec /i 'C:\progtest\tool.msi' /qn
wine reg import 'C:\progtest\fixture.reg' >/dev/null
# The icon file a package leaves in its own Installer folder: the entry
# takes it as its icon source (found through the Win32 file walker).
icons="$WINEPREFIX/drive_c/windows/Installer/{3B1F5A2C-7D4E-4F60-9A81-2C3D4E5F6071}"
mkdir -p "$icons"
echo icon > "$icons/ARPPRODUCTICON.exe"
wine 'C:\progtest\uninstall-cli.exe' programs > "$work/out.raw" 2> "$work/err.txt" || {
  echo "uninstall-cli programs failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
# The Installer keeps its package copy under a random name.
tr -d '\r' < "$work/out.raw" |
  sed -E 's/(C:\\\\windows\\\\Installer\\\\)[0-9A-Za-z]+\.msi/\1PACKAGE.msi/' > "$work/out.json"

if [ "$mode" = --print ]; then cat "$work/out.json"; exit 0; fi

cat > "$work/expected.json" <<'JSON'
{"programs":[
{"key":"NativeApp","DisplayName":"Native App","DisplayVersion":"1.0","Publisher":"Native Corp","UninstallString":"C:\\progtest\\uninstall-cli.exe /x","InstallLocation":"C:\\progtest\\","IconPath":"C:\\progtest\\uninstall-cli.exe","InstallerProductCode":"","EstimatedSize":16,"IsInstaller":false,"IsSystemUpdate":false,"IsPatch":false,"locations":["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NativeApp"]},
{"key":"LegacyApp","DisplayName":"Legacy App","DisplayVersion":"3.12.0","Publisher":"","UninstallString":"","InstallLocation":"C:\\progtest","IconPath":"MsiExec.exe","InstallerProductCode":"","EstimatedSize":0,"IsInstaller":false,"IsSystemUpdate":false,"IsPatch":false,"locations":["HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LegacyApp"]},
{"key":"{3B1F5A2C-7D4E-4F60-9A81-2C3D4E5F6071}","DisplayName":"Kestrel Tool","DisplayVersion":"2.5.1","Publisher":"Kestrel Works","UninstallString":"MsiExec.exe /I{3B1F5A2C-7D4E-4F60-9A81-2C3D4E5F6071}","InstallLocation":"","IconPath":"C:\\windows\\Installer\\{3B1F5A2C-7D4E-4F60-9A81-2C3D4E5F6071}\\ARPPRODUCTICON.exe","InstallerProductCode":"","EstimatedSize":0,"IsInstaller":true,"IsSystemUpdate":false,"IsPatch":false,"locations":["HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3B1F5A2C-7D4E-4F60-9A81-2C3D4E5F6071}","HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products\\C2A5F1B3E4D706F4A918C2D3E4F50617","HKEY_CLASSES_ROOT\\Installer\\Products\\C2A5F1B3E4D706F4A918C2D3E4F50617","HKEY_CLASSES_ROOT\\Installer\\Features\\C2A5F1B3E4D706F4A918C2D3E4F50617"]},
{"key":"UserApp","DisplayName":"UserApp","DisplayVersion":"","Publisher":"","UninstallString":"RunDll32.exe advpack.dll,LaunchINFSection x.inf","InstallLocation":"","IconPath":"C:\\windows\\system32\\rundll32.exe","InstallerProductCode":"","EstimatedSize":0,"IsInstaller":false,"IsSystemUpdate":true,"IsPatch":false,"locations":["HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserApp"]}
]}
JSON
if ! diff -u "$work/expected.json" "$work/out.json"; then
  echo "programs.sh: the list differs from the expected one" >&2
  exit 1
fi
echo "programs.sh: list as expected"
