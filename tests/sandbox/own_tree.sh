# Sourced by the tests that start sandboxes of their own (label own-tree),
# never run:
#   . tests/sandbox/own_tree.sh BUILD_DIR NAME
# Gives the test a build tree of its own, TREE (BUILD_DIR/test-tmp/own-NAME),
# that scripts/sandbox and scripts/wine-run take for a build tree as they
# take BUILD_DIR: its CMakeCache.txt, its bin/ (hard links to BUILD_DIR's
# programs) and a prefix of its own, copied from the tree's template prefix
# (scripts/wine-test-template) with T: leading to TREE. A sandbox locks the
# tree it shows, so tests on trees of their own run side by side, and beside
# the shared sandbox of scripts/wine-ctest, which holds BUILD_DIR.
# TREE is removed when the test's shell exits with 0 (a failed test keeps it
# to look into).
_ot_build=$(realpath "$1")
_ot_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
TREE=$_ot_build/test-tmp/own-$2
_ot_template=$_ot_build/test-tmp/prefix-template
# The template is made once per tree, in a sandbox of the tree (scripts/wine-ctest
# makes it before the first test; a test run alone makes it here).
if [ ! -e "$_ot_template/.modules-read-only" ]; then
  "$_ot_scripts/sandbox" "$_ot_build" "$_ot_scripts/wine-test-template" "$_ot_build" </dev/null >/dev/null 2>&1
  [ -e "$_ot_template/.modules-read-only" ] || { echo "own_tree: no template prefix in $_ot_build"; exit 1; }
fi
rm -rf "$TREE"
mkdir -p "$TREE/test-tmp" || exit 1
# T: is the tree.
cp "$_ot_build/CMakeCache.txt" "$TREE/" && cp -al "$_ot_build/bin" "$TREE/bin" &&
  "$_ot_scripts/wine-prefix-copy" "$_ot_template" "$TREE/wineprefix" "T:=$TREE" ||
  { echo "own_tree: could not make $TREE"; exit 1; }
# The test's own clean-up runs first: own_tree_on_exit 'COMMANDS' (in place
# of a trap on EXIT, which would replace this one).
_ot_cleanup=
own_tree_on_exit() { _ot_cleanup+="$1"$'\n'; }
_ot_end() {
  local rc=$?
  eval "$_ot_cleanup"
  [ "$rc" = 0 ] && rm -rf "$TREE"
  return "$rc"
}
trap _ot_end EXIT
