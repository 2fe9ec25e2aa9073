#!/usr/bin/env bash
# wine_run_paths.sh BUILD_DIR SOURCE_DIR import|relative|items|bare|refused
# scripts/wine-run started by hand (outside any sandbox), as a user runs a
# Windows driver: with no WINEPREFIX it uses the build tree's prefix, and a
# host path on the command line is either reached exactly (its folder shown
# as a drive for that run) or refused with a message; nothing lands anywhere
# else. Runs outside the shared sandbox of scripts/wine-ctest (label
# own-sandbox), on a build tree of its own (own_tree.sh): each wine-run makes
# its own sandbox of that tree. Each wine-run costs a few seconds, so the
# parts run as tests of their own; each but refused imports its own key
# first:
#  import: a .reg file at a host path is read exactly, into the build tree's
#     prefix, and exported to an absolute host path;
#  relative: exported to a relative path with a space and a non-ASCII name;
#  items: an item list read from one folder and written to another;
#  bare: a bare name is read from the working folder, which is shown
#     read-only, so writing it fails and nothing lands elsewhere;
#  refused: paths that are refused, with a message and exit 125.
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2") part=${3:-}
case "$part" in import|relative|items|bare|refused) ;; *) echo "wine_run_paths: unknown part '$part'"; exit 1 ;; esac
. "$src/tests/sandbox/own_tree.sh" "$build" "wine-run-paths-$part"
build=$TREE
run=$src/scripts/wine-run
cli=$build/bin/uninstall-cli.exe
[ -f "$cli" ] || { echo "wine_run_paths: $cli missing"; exit 1; }
unset WINEPREFIX
id=$$
work=$(mktemp -d /tmp/tw-wine-run.XXXXXX)
key='HKCU\Software\TwWineRun_'$id
own_tree_on_exit 'rm -rf "$work"'
fail=0
check() { if "$@"; then :; else echo "FAILED: $*"; fail=1; fi; }
ok() { printf '%-46s %s\n' "$1" ok; }
# What any run of the part writes is newer than this stamp: no Windows
# program starts within the file system's clock tick after it.
stamp=$work/stamp
: >"$stamp"
# Nothing may appear anywhere in the build tree or its prefix (but the
# prefix's own registry files and test-tmp/).
strays() {
  find "$build" -newer "$stamp" -type f -name '*.reg' ! -path "$build/test-tmp/*" \
    ! -path "$build/wineprefix/user.reg" ! -path "$build/wineprefix/system.reg" ! -path "$build/wineprefix/userdef.reg"
}
# The key with its one value, as a .reg file; an export of the key gives
# back exactly these bytes.
mkdir -p "$work/in"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"marker"="m%s"\r\n\r\n' \
  "HKEY_CURRENT_USER\\Software\\TwWineRun_$id" "$id" | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$work/in/m.reg"
# A .reg file at a host path is read exactly, into the build tree's prefix.
import_key() {
  "$run" "$cli" import "$work/in/m.reg" >"$work/import.out" 2>&1
  check [ $? = 0 ] && ok "import from $work/in"
}

case "$part" in
  import)
    import_key
    # The registry was saved to the tree's prefix once the run ended.
    check grep -q "TwWineRun_$id" "$build/wineprefix/user.reg" && ok "default prefix: $build/wineprefix"
    "$run" "$cli" export "$key" "$work/abs.reg" >/dev/null 2>&1
    check [ $? = 0 ]
    check iconv -f UTF-16LE -t UTF-8 "$work/abs.reg" -o "$work/abs.txt"
    check grep -q "\"marker\"=\"m$id\"" "$work/abs.txt"
    check cmp -s "$work/in/m.reg" "$work/abs.reg" && ok "export to an absolute path"
    ;;
  relative)
    import_key
    mkdir -p "$work/cwd/dir with space"
    (cd "$work/cwd" && "$run" "$cli" export "$key" "./dir with space/grüße.reg" >/dev/null 2>&1)
    check [ $? = 0 ]
    check cmp -s "$work/in/m.reg" "$work/cwd/dir with space/grüße.reg" && ok "export to ./dir with space/grüße.reg"
    ;;
  items)
    # Two folders in one command: the list read from one, the export
    # written to the other.
    import_key
    mkdir -p "$work/a" "$work/b/c"
    printf '%s\n' "$key" >"$work/a/items.txt"
    "$run" "$cli" export --items "$work/a/items.txt" "$work/b/c/items.reg" >/dev/null 2>&1
    check [ $? = 0 ]
    check cmp -s "$work/in/m.reg" "$work/b/c/items.reg" && ok "items read from one folder, written to another"
    ;;
  bare)
    import_key
    mkdir -p "$work/cwd"
    (cd "$work/cwd" && "$run" "$cli" export "$key" bare.reg >/dev/null 2>&1)
    check [ $? = 1 ]
    check [ ! -e "$work/cwd/bare.reg" ]
    check [ -z "$(strays)" ] && ok "a bare name cannot be written elsewhere"
    ;;
  refused)
    for p in /usr/share/tw-wine-run-$id.reg /nonexistent-$id/x/y.reg /tw-wine-run-$id.reg "$build/tw-wine-run-$id.reg"; do
      "$run" "$cli" export "$key" "$p" >"$work/refused.out" 2>"$work/refused.err"
      rc=$?
      check [ $rc = 125 ]
      check grep -q "^wine-run: $p: " "$work/refused.err"
      check [ ! -e "$p" ]
      [ $rc = 125 ] && printf '%-46s %s\n' "refused: $p" "$(sed 's/^[^:]*: [^:]*: //' "$work/refused.err")"
    done
    ;;
esac
# Whatever the part ran left nothing in the build tree.
check [ -z "$(strays)" ]

[ $fail = 0 ] && echo "wine_run_paths: $part: every path reached exactly or refused"
exit $fail
