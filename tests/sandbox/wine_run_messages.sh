#!/usr/bin/env bash
# wine_run_messages.sh BUILD_DIR SOURCE_DIR typed|found
# scripts/wine-run started by hand, as a user runs a Windows driver: the
# program's messages name each path as the user typed it (absolute, relative
# with a space and a non-ASCII name), never as the drive wine-run made of it
# for the run, and other paths on such a drive as the host paths they are;
# a program given by a relative host path is found. Runs outside the shared
# sandbox of scripts/wine-ctest (label own-sandbox), on a build tree of its
# own (own_tree.sh): each wine-run makes its own sandbox of that tree. Each wine-run costs a few seconds, so the parts run as tests of their
# own: typed (the paths of a driver's messages) and found (a path the program
# makes itself, and a program given by a relative path).
set -uo pipefail
build=$(realpath "$1") src=$(realpath "$2") part=${3:-}
case "$part" in typed|found) ;; *) echo "wine_run_messages: unknown part '$part'"; exit 1 ;; esac
. "$src/tests/sandbox/own_tree.sh" "$build" "wine-run-messages-$part"
build=$TREE
run=$src/scripts/wine-run
cli=$build/bin/uninstall-cli.exe svcprobe=$build/bin/svcprobe.exe
for exe in "$cli" "$svcprobe"; do [ -f "$exe" ] || { echo "wine_run_messages: $exe missing"; exit 1; }; done
unset WINEPREFIX
work=$(mktemp -d /tmp/tw-wine-run-messages.XXXXXX)
own_tree_on_exit 'rm -rf "$work"'
fail=0
check() { if "$@"; then :; else echo "FAILED: $*"; fail=1; fi; }
ok() { printf '%-60s %s\n' "$1" ok; }
key='HKCU\Software\TwWineRunMessages'   # never read: the files exist
mkdir -p "$work/cwd/dir with space" "$work/abs"
printf 'keep' >"$work/abs/x.reg"
printf 'keep' >"$work/cwd/dir with space/grüße.reg"
# stderr without Wine's \r, one line a message.
said() { tr -d '\r' <"$1"; }

case "$part" in
  typed)
    "$run" "$cli" export "$key" "$work/abs/x.reg" >/dev/null 2>"$work/abs.err"
    check [ $? = 3 ]
    check [ "$(said "$work/abs.err")" = "uninstall-cli: exporting to $work/abs/x.reg: the file exists (--force replaces it)" ] &&
      ok "an absolute path, as typed"
    (cd "$work/cwd" && "$run" "$cli" export "$key" "./dir with space/grüße.reg" >/dev/null 2>"$work/rel.err")
    check [ $? = 3 ]
    check [ "$(said "$work/rel.err")" = "uninstall-cli: exporting to ./dir with space/grüße.reg: the file exists (--force replaces it)" ] &&
      ok "a relative path with a space and a non-ASCII name, as typed"
    check [ "$(cat "$work/abs/x.reg" "$work/cwd/dir with space/grüße.reg")" = keepkeep ]
    ;;
  found)
    # A path the program makes itself on a mapped drive: named on the host.
    "$run" "$svcprobe" files size "$work/abs/none" >/dev/null 2>"$work/none.err"
    check [ $? = 1 ]
    check [ "$(said "$work/none.err")" = "svcprobe: size of $work/abs/none: no such folder" ] && ok "a missing folder, as typed"

    # The program given by a relative host path, from a folder elsewhere; its
    # output (data) is passed as it is.
    (cd "$work/cwd" && "$run" "$(realpath --relative-to=. "$svcprobe")" md5 "./dir with space/grüße.reg" >"$work/md5.out" 2>"$work/md5.err")
    check [ $? = 0 ]
    check [ "$(cut -d' ' -f1 <"$work/md5.out")" = "$(printf keep | md5sum | cut -d' ' -f1)" ] && ok "a program given by a relative path"
    check [ ! -s "$work/md5.err" ]
    ;;
esac
[ $fail = 0 ] && echo "wine_run_messages: $part: messages name the paths as typed"
exit $fail
