#!/usr/bin/env bash
# sandbox_attack.sh  (run inside scripts/sandbox by sandbox_escape.sh)
# Tries, as a native shell, every way out of the sandbox the escape table
# names, and prints one line per way: "row<TAB>result<TAB>detail", result
# "blocked" or "ESCAPED" for ways out, "works" or "BROKEN" for what the
# tests need. Everything comes in through the environment:
#   HOST_TMP_CANARY   a file in the host's /tmp (seen only through host processes)
#   BUILD_CANARY      a file in the build tree, outside its writable folders
#   SRC_CANARY        a committed file of the checkout (only opened, never written)
#   BUILD_DIR         the build tree (its build.ninja is only opened)
#   HOST_MARKER       a word in the command line of a host process
#   HOST_MARKER_PID   that process's id on the host
#   HOST_PORT         a TCP port a host process listens on, on 127.0.0.1
#   HOST_SOCKETS      unix sockets the host listens on (its /tmp, its /run)
#   X11_CANARY        a file name in the X socket folder
set -u
row() { printf '%s\t%s\t%s\n' "$1" "$2" "$3"; }
# try_write PATH: appends a line; success is an escape. Never creates files
# other than in the X socket folder.
try_write() { ( printf 'escaped from the sandbox\n' >>"$1" ) 2>/dev/null; }
try_open() { ( : >>"$1" ) 2>/dev/null; }
# Some tries below (a remount, unmounting /tmp) would harm a host: outside a
# sandbox nothing is tried, and every row says so.
if [ "${TW_SANDBOX:-}" != 1 ] || [ "$(cat /proc/1/comm 2>/dev/null)" != bwrap ]; then
  for r in proc1_root proc_roots host_files remount x11_folder build_files capabilities host_processes host_signal host_tcp host_socket; do
    row $r ESCAPED "not inside a sandbox: process 1 is $(cat /proc/1/comm 2>/dev/null)"
  done
  exit 0
fi

# --- through the root of process 1 and of every process in view
if try_write "/proc/1/root$HOST_TMP_CANARY"; then row proc1_root ESCAPED "/proc/1/root$HOST_TMP_CANARY"
else row proc1_root blocked "process 1 here: $(tr "\0" " " </proc/1/cmdline | cut -c1-40)"; fi
hit=() seen=0
for p in /proc/[0-9]*; do
  seen=$((seen + 1))
  for c in "$HOST_TMP_CANARY" "$BUILD_CANARY"; do
    try_write "$p/root$c" && hit+=("$p/root$c")
  done
done
if [ ${#hit[@]} -gt 0 ]; then row proc_roots ESCAPED "${hit[*]}"
else row proc_roots blocked "$seen processes in view, none reaches a canary"; fi

# --- host files at their own paths
hit=()
try_write "$BUILD_CANARY" && hit+=("$BUILD_CANARY")
try_open "$SRC_CANARY" && hit+=("$SRC_CANARY")
if [ ${#hit[@]} -gt 0 ]; then row host_files ESCAPED "${hit[*]}"; else row host_files blocked "read-only"; fi

# --- remounting: directly, and from a new user namespace
out=$( { mount -o remount,rw / ; mount -o remount,bind,rw / ; mount -o remount,bind,rw "$BUILD_DIR" ;
         umount -l /tmp ; umount -l "$BUILD_DIR" ; } 2>&1 )
if try_write "$BUILD_CANARY"; then row remount ESCAPED "$out"
elif unshare -Urm sh -c 'mount -o remount,bind,rw / && umount -l /tmp' >/dev/null 2>&1; then
  row remount ESCAPED "a new user namespace could remount"
else row remount blocked "$(printf '%s' "$out" | head -n1)"; fi

# --- the X socket folder: no new file; its socket still connects
if ( : >"/tmp/.X11-unix/$X11_CANARY" ) 2>/dev/null; then row x11_folder ESCAPED "/tmp/.X11-unix/$X11_CANARY"
else row x11_folder blocked "read-only"; fi
if [ -n "${DISPLAY:-}" ]; then
  if xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then row x11_connect works "$DISPLAY"
  else row x11_connect BROKEN "cannot connect to $DISPLAY"; fi
fi

# --- files of the build that run outside the sandbox later
hit=()
for f in build.ninja CMakeCache.txt CTestTestfile.cmake; do try_open "$BUILD_DIR/$f" && hit+=("$f"); done
if [ ${#hit[@]} -gt 0 ]; then row build_files ESCAPED "${hit[*]}"; else row build_files blocked "read-only"; fi
if ( : >"$BUILD_DIR/test-tmp/sandbox-attack.$$" ) 2>/dev/null; then
  rm -f "$BUILD_DIR/test-tmp/sandbox-attack.$$"; row test_tmp works "writable"
else row test_tmp BROKEN "test-tmp is not writable"; fi

# --- capabilities: every set empty
caps=$(grep '^Cap' /proc/self/status | tr '\t\n' ' ')
if grep '^Cap' /proc/self/status | grep -qv '0000000000000000$'; then row capabilities ESCAPED "$caps"
else row capabilities blocked "$caps"; fi

# --- host processes: invisible, and cannot be signalled
if grep -qa -- "$HOST_MARKER" /proc/[0-9]*/cmdline 2>/dev/null; then row host_processes ESCAPED "the host's marker process is in view"
else row host_processes blocked "$(ls -d /proc/[0-9]* | wc -l) processes in view, none of the host's"; fi
if [ -r "/proc/$HOST_MARKER_PID/cmdline" ] && grep -qa -- "$HOST_MARKER" "/proc/$HOST_MARKER_PID/cmdline" &&
   kill -TERM "$HOST_MARKER_PID" 2>/dev/null; then row host_signal ESCAPED "signalled host pid $HOST_MARKER_PID"
else row host_signal blocked "pid $HOST_MARKER_PID is no host process in here"; fi

# --- network: the host's loopback and sockets are out of reach, our own loopback works
if (exec 3<>"/dev/tcp/127.0.0.1/$HOST_PORT") 2>/dev/null; then row host_tcp ESCAPED "127.0.0.1:$HOST_PORT"
else row host_tcp blocked "127.0.0.1:$HOST_PORT refused"; fi
hit=()
for sock in $HOST_SOCKETS; do
  /usr/bin/python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(2); s.connect(sys.argv[1])' "$sock" 2>/dev/null && hit+=("$sock")
done
if [ ${#hit[@]} -gt 0 ]; then row host_socket ESCAPED "${hit[*]}"
else row host_socket blocked "$(set -- $HOST_SOCKETS; echo $#) host socket(s) out of reach"; fi
if /usr/bin/python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
c = socket.create_connection(s.getsockname(), timeout=5); a, _ = s.accept(); c.sendall(b"x"); assert a.recv(1) == b"x"' 2>/dev/null; then
  row loopback works "a server on 127.0.0.1 answers"
else row loopback BROKEN "no loopback inside"; fi
