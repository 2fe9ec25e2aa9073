#!/usr/bin/env bash
# Sourced by the Wine script tests of the complete uninstall, never run:
#   . tests/uninstall/fakeapp_fixture.sh BUILD_DIR
# after scripts/wine-test-prefix. Installs "FakeApp", a 32-bit program, the
# way an installer would leave it, and decoys that must never be taken for
# it: "FakeAppPro" (its folder name extends FakeApp's, with entries of every
# kind) and entries of the system. Everything lands in the test's private
# prefix:
#   C:\Program Files (x86)\FakeApp          the program's files
#   C:\Program Files (x86)\FakeAppPro       the sibling's files
#   Start menu (all users) and Public desktop shortcuts of both
#   services FakeAppSvc and FakeAppProSvc (Wine's sc)
#   Uninstall entries, file types (one known only through shell\open\command),
#   CLSIDs of both views with TypeLibs, App Paths, the HKCU Run value, a
#   SharedDLLs value, help entries and the Software key (Wine's reg import)
# Sets FAKEAPP (its folder, Windows form) and FAKEAPP_UNIX.
_faf_build=$(realpath "$1")
_faf_tool="$_faf_build/bin/uninstall_test_shortcut.exe"
[ -f "$_faf_tool" ] || { echo "fakeapp_fixture.sh: $_faf_tool missing" >&2; exit 1; }

FAKEAPP='C:\Program Files (x86)\FakeApp'
FAKEAPP_UNIX="$WINEPREFIX/drive_c/Program Files (x86)/FakeApp"
_faf_pro="$WINEPREFIX/drive_c/Program Files (x86)/FakeAppPro"
mkdir -p "$FAKEAPP_UNIX/data" "$_faf_pro"
printf 'FakeApp main program\n' > "$FAKEAPP_UNIX/FakeApp.exe"
printf 'FakeApp uninstaller\n' > "$FAKEAPP_UNIX/uninst.exe"
printf 'FakeApp COM server\n' > "$FAKEAPP_UNIX/FakeApp.dll"
printf 'FakeApp 32-bit COM server\n' > "$FAKEAPP_UNIX/fake32.dll"
printf 'FakeApp shared library\n' > "$FAKEAPP_UNIX/shared.dll"
printf '[Options]\nTray=1\n' > "$FAKEAPP_UNIX/data/settings.ini"
printf 'FakeAppPro main program\n' > "$_faf_pro/FakeAppPro.exe"
printf 'FakeAppPro COM server\n' > "$_faf_pro/pro.dll"

# Shortcuts, through the shell's link object.
_faf_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
mkdir -p "$_faf_menu/FakeApp" "$_faf_menu/FakeAppPro" "$WINEPREFIX/drive_c/users/Public/Desktop"
cp "$_faf_tool" "$WINEPREFIX/drive_c/windows/temp/mklink.exe"
_faf_link() { wine 'C:\windows\temp\mklink.exe' "$1" "$2" >/dev/null || { echo "fakeapp_fixture.sh: link $1" >&2; exit 1; }; }
_faf_m='C:\ProgramData\Microsoft\Windows\Start Menu\Programs'
_faf_link "$_faf_m\\FakeApp\\FakeApp.lnk" "$FAKEAPP\\FakeApp.exe"
_faf_link "$_faf_m\\FakeApp\\Uninstall FakeApp.lnk" "$FAKEAPP\\uninst.exe"
_faf_link "$_faf_m\\FakeAppPro\\FakeAppPro.lnk" 'C:\Program Files (x86)\FakeAppPro\FakeAppPro.exe'
_faf_link 'C:\users\Public\Desktop\FakeApp.lnk' "$FAKEAPP\\FakeApp.exe"
_faf_link 'C:\users\Public\Desktop\FakeAppPro.lnk' 'C:\Program Files (x86)\FakeAppPro\FakeAppPro.exe'
rm -f "$WINEPREFIX/drive_c/windows/temp/mklink.exe"

# Services.
wine sc create FakeAppSvc binPath= "\"$FAKEAPP\\FakeApp.exe\" /service" start= demand >/dev/null
wine sc create FakeAppProSvc binPath= '"C:\Program Files (x86)\FakeAppPro\FakeAppPro.exe" /service' start= demand >/dev/null

# Registry entries: REGEDIT4 text made here, imported by Wine's reg.exe.
_faf_reg="$WINEPREFIX/drive_c/windows/temp/fakeapp.reg"
{
  printf 'REGEDIT4\r\n\r\n'
  e() { printf '%s\r\n' "$@"; printf '\r\n'; }
  P='C:\\Program Files (x86)\\FakeApp'
  Q='C:\\Program Files (x86)\\FakeAppPro'
  W='HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node'
  e "[$W\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FakeApp]" '"DisplayName"="Fake App"' \
    '"DisplayVersion"="1.2"' '"Publisher"="Fake Works"' "\"UninstallString\"=\"\\\"$P\\\\uninst.exe\\\"\"" \
    "\"InstallLocation\"=\"$P\""
  e "[$W\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FakeAppPro]" '"DisplayName"="Fake App Pro"' \
    "\"UninstallString\"=\"$Q\\\\uninst.exe\""
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.fakedoc]' '@="FakeApp.Document"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeApp.Document\DefaultIcon]' "@=\"$P\\\\FakeApp.exe,0\""
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.fakeopen]' '@="FakeApp.Open"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeApp.Open\shell\open\command]' "@=\"\\\"$P\\\\FakeApp.exe\\\" \\\"%1\\\"\""
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.prodoc]' '@="FakeAppPro.Document"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeAppPro.Document\DefaultIcon]' "@=\"$Q\\\\FakeAppPro.exe,0\""
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{F0A0A0A0-0000-4000-8000-000000000001}\InprocServer32]' \
    "@=\"$P\\\\FakeApp.dll\""
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{F0A0A0A0-0000-4000-8000-000000000001}\TypeLib]' \
    '@="{F0B0B0B0-0000-4000-8000-000000000001}"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{F0B0B0B0-0000-4000-8000-000000000001}]' '@="FakeApp types"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\CLSID\{F0A0A0A0-0000-4000-8000-000000000002}\InprocServer32]' \
    "@=\"$P\\\\fake32.dll\""
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\CLSID\{F0A0A0A0-0000-4000-8000-000000000002}\TypeLib]' \
    '@="{F0B0B0B0-0000-4000-8000-000000000002}"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\TypeLib\{F0B0B0B0-0000-4000-8000-000000000002}]' \
    '@="FakeApp 32-bit types"'
  e '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{F0A0A0A0-0000-4000-8000-000000000003}\InprocServer32]' \
    "@=\"$Q\\\\pro.dll\""
  e "[$W\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FakeApp.exe]" "@=\"$P\\\\FakeApp.exe\"" "\"Path\"=\"$P\""
  e "[$W\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FakeAppPro.exe]" "@=\"$Q\\\\FakeAppPro.exe\""
  e '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]' \
    "\"FakeApp\"=\"\\\"$P\\\\FakeApp.exe\\\" /tray\"" "\"FakeAppPro\"=\"$Q\\\\FakeAppPro.exe\""
  e "[$W\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs]" "\"$P\\\\shared.dll\"=dword:00000001" \
    "\"$Q\\\\shared.dll\"=dword:00000001"
  e "[$W\\FakeApp\\Settings]" '"Tray"=dword:00000001'
  e "[$W\\FakeAppPro]"
} > "$_faf_reg"
wine reg import 'C:\windows\temp\fakeapp.reg' >/dev/null 2>&1 || { echo "fakeapp_fixture.sh: reg import failed" >&2; exit 1; }
rm -f "$_faf_reg"
