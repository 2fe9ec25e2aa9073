#!/usr/bin/env bash
# scope_matrix.sh BUILD_DIR PART
# Every source of a scope (TEMP, TMP, the cleaners' shell folders, the
# recycle bins, an uninstaller's folder, an InstallLocation, the folder of a
# program to move, a restore's destination, an update's program folder, a
# next-start delete, a hard link) against every hostile value it may be
# given, in a private copy of the clean prefix: the tables and the cells are
# scope_matrix.py's; PART picks the sources of one ctest entry
# (scope_matrix.py --parts lists them).
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
need=(uninstall-cli.exe cleaner-cli.exe remover-cli.exe Hexfell.dll uninstall_test_shortcut.exe)
case "$part" in
  restore|update|next_start|hard_link) need+=(update-cli.exe tools_test_holder.exe) ;;
esac
for f in "${need[@]}"; do
  [ -f "$bin/$f" ] || { echo "scope_matrix.sh: $bin/$f missing" >&2; exit 1; }
done
. "$scripts/wine-test-prefix" "$build" "scope-matrix-$part"
s="$WINEPREFIX/drive_c/scope"
mkdir -p "$s"
for f in "${need[@]}"; do
  case "$f" in
    uninstall_test_shortcut.exe) cp "$bin/$f" "$s/mkshortcut.exe" ;;
    tools_test_holder.exe) cp "$bin/$f" "$s/holder.exe" ;;
    *) cp "$bin/$f" "$s/" ;;
  esac
done
WORK="$WORK" /usr/bin/python3 "$here/scope_matrix.py" "$part"
