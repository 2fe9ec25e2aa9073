"""What the Wine matrices share (door_matrix.py, scope_matrix.py and
tests/uninstall/leads_matrix.py): the private prefix's paths, programs run
under Wine, the canaries' digests and listings compared before and after a
cell, and the run of one part with its cells' log.

Each matrix keeps its own tables, fixture and cells; a matrix is run by its
.sh launcher inside a private prefix (WINEPREFIX and WORK set by
scripts/wine-test-prefix).
"""
import atexit
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

PREFIX = os.environ.get('WINEPREFIX', '')
WORK = os.environ.get('WORK', '')
C = os.path.join(PREFIX, 'drive_c')
WINE = '/usr/lib/wine/wine64'


# --- the prefix's files -------------------------------------------------------

def host(win):
    """The host path of a path of drive C:."""
    assert win[:3].upper() == 'C:\\', win
    return os.path.join(C, *[p for p in win[3:].split('\\') if p])


def host_nocase(win):
    """The host path of a path of drive C:, each name matched without regard
    to case as Windows does (a missing name kept as written)."""
    assert win[:3].upper() == 'C:\\', win
    at = C
    for name in [p for p in win[3:].split('\\') if p]:
        found = [n for n in os.listdir(at) if n.lower() == name.lower()] if os.path.isdir(at) else []
        at = os.path.join(at, found[0] if found else name)
    return at


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def await_path(path, seconds):
    """Whether the host path `path` came within `seconds`."""
    for _ in range(int(seconds * 10)):
        if os.path.exists(path):
            return True
        time.sleep(0.1)
    return os.path.exists(path)


def map_drive_d(prefix):
    """D: mapped onto a fresh folder of /tmp, another file system than C:
    as a second disk is, removed when the matrix ends; mapped before Wine
    first starts, which reads the drives once. Its host path."""
    folder = tempfile.mkdtemp(prefix=prefix, dir='/tmp')
    atexit.register(shutil.rmtree, folder, True)
    assert os.stat(folder).st_dev != os.stat(C).st_dev, '/tmp is on the file system of C:'
    link = os.path.join(PREFIX, 'dosdevices', 'd:')
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(folder, link)
    return folder


# --- programs under Wine ----------------------------------------------------------

def wine(args, timeout=120):
    """A program's exit code, output and errors. Its output goes through
    files, not pipes: the programs Wine starts with the prefix inherit the
    handles and would hold a pipe open long after the program ended. A
    program Wine failed to start (on a busy machine, rarely: exit 1 and not
    a word) is started again, three starts at most."""
    for _ in range(3):
        with open(os.path.join(WORK, 'out.raw'), 'w+b') as out, open(os.path.join(WORK, 'err.raw'), 'w+b') as err:
            rc = subprocess.run([WINE] + args, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            dec = lambda b: b.decode('utf-8', 'replace').replace('\r', '')
            o, e = dec(out.read()), dec(err.read())
        if rc == 0 or o.strip() or e.strip():
            break
    return rc, o, e


def spawn(args):
    """A program started under Wine and left running, its output dropped."""
    return subprocess.Popen([WINE] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def spawn_ready(args, ready, what, seconds=60):
    """A holder started under Wine and left running once it has made its
    ready file (`ready`, a host path). A start Wine failed (on a busy
    machine, rarely: the program ends without a word) is made again, three
    starts at most; a holder still running but never ready is not."""
    for _ in range(3):
        proc = spawn(args)
        for _ in range(int(seconds * 10)):
            if os.path.exists(ready):
                return proc
            if proc.poll() is not None:
                break
            time.sleep(0.1)
        if os.path.exists(ready):
            return proc
        if proc.poll() is None:
            proc.kill()
            proc.wait()
            break
    raise AssertionError('%s never came: %s' % (what, ready))


def batch(folder, name, lines):
    """The lines run by one cmd.exe from the batch file `folder`\\`name`.bat
    (one Wine start for many commands): its exit code, output and errors."""
    path = folder + '\\' + name + '.bat'
    write(host(path), ('@echo off\r\n' + '\r\n'.join(lines) + '\r\n').encode('utf-8'))
    return wine(['cmd', '/c', path])


def reg_escape(text):
    """A text as a .reg file's string holds it."""
    return text.replace('\\', '\\\\').replace('"', '\\"')


def install_programs(reg_file, entries):
    """Uninstall entries of the machine, NAME -> InstallLocation, imported
    by one regedit run from the .reg file `reg_file` (a path of C:)."""
    lines = ['REGEDIT4', '']
    for name, location in entries.items():
        lines += ['[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s]' % name,
                  '"DisplayName"="%s"' % name, '"InstallLocation"="%s"' % reg_escape(location),
                  '"EstimatedSize"=dword:00000010', '']
    write(host(reg_file), ('\r\n'.join(lines) + '\r\n').encode('utf-8'))
    rc, out, err = wine(['regedit', '/S', reg_file])
    assert rc == 0, 'regedit: %s %s' % (out, err)


# --- the canaries: before and after a cell ---------------------------------------

def entry(p):
    """One entry, a link not followed: its kind, and a file's size and digest."""
    try:
        s = os.lstat(p)
    except FileNotFoundError:
        return 'missing'
    if stat.S_ISLNK(s.st_mode):
        return 'link ' + os.readlink(p)
    if stat.S_ISDIR(s.st_mode):
        return 'dir'
    with open(p, 'rb') as f:
        return 'file %d %s' % (s.st_size, hashlib.sha256(f.read()).hexdigest())


def digest_tree(path):
    """Every entry below the folder PATH by its relative name, links not
    followed; PATH itself as '' where it is no folder (a file, a link or
    missing)."""
    if os.path.islink(path) or not os.path.isdir(path):
        return {'': entry(path)}
    out = {}
    for base, dirs, files in os.walk(path):
        for n in dirs + files:
            p = os.path.join(base, n)
            out[os.path.relpath(p, path)] = entry(p)
    return out


def listing(path, leave_out=(), times=True, folders=True):
    """A big folder's own entries by name: kind, size, change time and
    identity (the Windows folder's files are too many to read in every
    cell). `leave_out`: names (lower case) not compared; times=False: no
    change times; folders=False: a folder by its identity alone (its size
    and time change with what the system writes in it)."""
    out = {}
    for n in os.listdir(path):
        if n.lower() in leave_out:
            continue
        s = os.lstat(os.path.join(path, n))
        if not folders and stat.S_ISDIR(s.st_mode):
            out[n] = ('dir', s.st_ino)
        else:
            out[n] = (stat.S_IFMT(s.st_mode), s.st_size) + ((s.st_mtime_ns,) if times else ()) + (s.st_ino,)
    return out


def changes(before, now):
    """What differs between two snapshots (what -> {name: state}): a line
    for each `what` changed, naming six of its names at most."""
    out = []
    for k, v in before.items():
        if now[k] != v:
            diff = [n for n in set(v) | set(now[k]) if v.get(n) != now[k].get(n)]
            out.append('%s changed: %s' % (k, sorted(diff)[:6]))
    return out


class Canaries:
    """A fixture's canaries: `snapshot()` gives every canary's state,
    `canaries` holds them as a cell found them."""

    def snapshot(self):
        raise NotImplementedError

    def changed(self):
        return changes(self.canaries, self.snapshot())


# --- a part ---------------------------------------------------------------------

def main(script, parts, run):
    """A matrix's command line: `--parts` lists the names of `parts`; a
    part's name runs `run(name, failures, log)`, keeps the cells' log in
    WORK/cells.log and prints it, then the failed cells on stderr (exit 1)
    or that the part passed (exit 0)."""
    if sys.argv[1:] == ['--parts']:
        print(' '.join(parts))
        return 0
    name = sys.argv[1]
    if name not in parts:
        print('%s: unknown part %r' % (script, name), file=sys.stderr)
        return 64
    t0 = time.monotonic()
    failures, log = [], []
    run(name, failures, log)
    with open(os.path.join(WORK, 'cells.log'), 'w') as f:
        f.write('\n'.join(log) + '\n')
    print('\n'.join(log))
    print('%s %s: %.1f s' % (script, name, time.monotonic() - t0))
    if failures:
        print('\n'.join(['%s %s: %d cell(s) failed:' % (script, name, len(failures))] + failures), file=sys.stderr)
        return 1
    print('%s %s passed' % (script, name))
    return 0
