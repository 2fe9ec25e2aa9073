#!/usr/bin/env bash
# door_matrix.sh BUILD_DIR PART
# Every caller of the guarded door against every spelling of a way into the
# Windows folder or out of the caller's allowed root, in a private copy of
# the clean prefix: the tables and the cells are door_matrix.py's; PART
# picks the callers of one ctest entry (door_matrix.py --parts lists them).
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
for f in remover-cli.exe sysmgr-cli.exe uninstall-cli.exe cleaner-cli.exe threats-cli.exe Hexfell.dll \
         tools_test_sleeper.exe tools_test_holder.exe tools_test_reg_nul.exe; do
  [ -f "$bin/$f" ] || { echo "door_matrix.sh: $bin/$f missing" >&2; exit 1; }
done
. "$scripts/wine-test-prefix" "$build" "door-matrix-$part"
mkdir -p "$WINEPREFIX/drive_c/door"
cp "$bin/remover-cli.exe" "$bin/sysmgr-cli.exe" "$bin/uninstall-cli.exe" "$bin/cleaner-cli.exe" \
   "$bin/threats-cli.exe" "$bin/Hexfell.dll" "$WINEPREFIX/drive_c/door/"
cp "$bin/tools_test_sleeper.exe" "$WINEPREFIX/drive_c/door/sleeper.exe"
cp "$bin/tools_test_holder.exe" "$WINEPREFIX/drive_c/door/holder.exe"
cp "$bin/tools_test_reg_nul.exe" "$WINEPREFIX/drive_c/door/"
WORK="$WORK" /usr/bin/python3 "$here/door_matrix.py" "$part"
