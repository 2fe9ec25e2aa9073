#!/usr/bin/env bash
# leads_matrix.sh BUILD_DIR PART
# The complete uninstall's leads (a shortcut inside the target, registry
# entries that mention it) times where they lead, in a private copy of the
# clean prefix: the tables and the cells are leads_matrix.py's; PART picks
# the cells of one ctest entry (leads_matrix.py --parts lists them).
# Runs inside scripts/wine-ctest's sandbox.
set -euo pipefail
build=$(realpath "$1")
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
bin="$build/bin"
for f in uninstall-cli.exe uninstall_test_shortcut.exe; do
  [ -f "$bin/$f" ] || { echo "leads_matrix.sh: $bin/$f missing" >&2; exit 1; }
done
. "$scripts/wine-test-prefix" "$build" "leads-matrix-$part"
mkdir -p "$WINEPREFIX/drive_c/lm"
cp "$bin/uninstall-cli.exe" "$WINEPREFIX/drive_c/lm/"
cp "$bin/uninstall_test_shortcut.exe" "$WINEPREFIX/drive_c/lm/mklink.exe"
WORK="$WORK" /usr/bin/python3 "$here/leads_matrix.py" "$part"
