"""Table-driven checks of a console driver from outside its process, the same
natively and under Wine: each case names the arguments, the exit code, and
what standard output and standard error must hold. Every case also checks
the surface all drivers share: stdout is UTF-8 without "\\r", every line on
stderr has the form "PROG: ...", and a usage mistake (exit 64) is exactly
one such line and the hint "Try 'PROG --help'.".

    python3 SCRIPT BUILD_DIR [EMULATOR...] -- DRIVER

Host paths inside the build tree are handed to a Windows driver as T:\\...
(the build tree is drive T: in the test prefix); `Driver.arg(path)` does it.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import time


class Driver:
    def __init__(self, argv, prog):
        build = argv[1]
        rest = argv[2:]
        split = rest.index('--')
        self.emulator = rest[:split]
        self.exe = rest[split + 1]
        self.build = os.path.realpath(build)
        self.prog = prog
        self.windows = bool(self.emulator)
        self.failures = []
        # A fresh folder inside the build tree (reachable as T: under Wine).
        self.work = os.path.join(self.build, 'test-tmp', '%s_driver_%d' % (prog, os.getpid()))
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def path(self, name):
        """A file of the work folder, as the driver must be given it."""
        return self.arg(os.path.join(self.work, name))

    def write(self, name, data):
        with open(os.path.join(self.work, name), 'wb') as f:
            f.write(data)

    def absent(self, name):
        """An `after` check: the driver wrote no such file."""
        return lambda out, err: [name + ' was written'] if os.path.exists(os.path.join(self.work, name)) else []

    def unchanged(self, name, data):
        """An `after` check: the file still holds `data`."""
        def check(out, err):
            with open(os.path.join(self.work, name), 'rb') as f:
                return [] if f.read() == data else [name + ' was changed']
        return check

    def arg(self, path):
        """A host path as the driver must be given it."""
        if not self.windows:
            return path
        rel = os.path.relpath(os.path.realpath(path), self.build)
        if rel.startswith('..'):
            raise ValueError('not inside the build tree: ' + path)
        return 'T:\\' + rel.replace('/', '\\')

    def run(self, args, env=None):
        e = dict(os.environ)
        e.update(env or {})
        start = time.monotonic()
        p = subprocess.run(self.emulator + [self.exe] + list(args), capture_output=True, timeout=120, env=e)
        return p.returncode, p.stdout, p.stderr, time.monotonic() - start

    def run_tool(self, args):
        """Another program in the driver's world (under Wine: reg.exe and the like)."""
        return subprocess.run(self.emulator + list(args), capture_output=True, timeout=120).returncode

    def check(self, name, args, code, out=None, err=None, env=None, after=None):
        """out/err: None (anything), '' (nothing), or a regular expression the
        whole text must match. `after` is called with (stdout, stderr) and
        returns a list of problems."""
        return name, args, code, out, err, env, after

    def run_table(self, cases, workers=8):
        def one(case):
            name, args, code, out, err, env, after = case
            problems = []
            rc, o, e, took = self.run(args, env)
            if rc != code:
                problems.append('exit %d, expected %d' % (rc, code))
            try:
                ot = o.decode('utf-8')
            except UnicodeDecodeError:
                problems.append('stdout is not UTF-8: %r' % o[:200])
                ot = o.decode('utf-8', 'replace')
            et = e.decode('utf-8', 'replace')
            if '\r' in ot:
                problems.append('"\\r" in stdout')
            lines = et.splitlines()
            hint = "Try '%s --help'." % self.prog
            if rc == 64 and (len(lines) != 2 or lines[1] != hint):
                problems.append('a usage mistake is not one line and %r: %r' % (hint, et[:400]))
            for n, line in enumerate(lines):
                if rc == 64 and n == 1 and line == hint:
                    continue
                if not line.startswith(self.prog + ': ') or '\t' in line:
                    problems.append('stderr line not "%s: what: why": %r' % (self.prog, line[:200]))
            for what, text, want in (('stdout', ot, out), ('stderr', et, err)):
                if want is not None and not re.fullmatch(want, text, re.S):
                    problems.append('%s %r does not match %r' % (what, text[:400], want))
            if after:
                problems += after(ot, et)
            return name, problems, took

        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for name, problems, took in pool.map(one, cases):
                for p in problems:
                    self.failures.append('%s: %s' % (name, p))
                print('%-60s %s (%.1f s)' % (name, 'FAIL' if problems else 'ok', took))

    def finish(self):
        shutil.rmtree(self.work, ignore_errors=True)
        for f in self.failures:
            print('FAIL:', f)
        sys.exit(1 if self.failures else 0)


def usage_error(prog, why):
    """The stderr of a usage mistake: "PROG: <why>" (a regular expression)
    and the hint, nothing else."""
    return re.escape(prog + ': ') + why + re.escape("\nTry '%s --help'.\n" % prog)


def usage_cases(d, prog, unknown='frobnicate'):
    """The cases every driver shares: help three ways, unknown command and
    option, none."""
    usage = r'usage: ' + re.escape(prog) + r'.*'
    return [
        d.check('--help', ['--help'], 0, out=usage, err=''),
        d.check('-h', ['-h'], 0, out=usage, err=''),
        d.check('help', ['help'], 0, out=usage, err=''),
        d.check('unknown command', [unknown], 64, out='',
                err=usage_error(prog, re.escape("unknown command '%s'" % unknown))),
        d.check('unknown option', ['--frobnicate'], 64, out='',
                err=usage_error(prog, re.escape("unknown option '--frobnicate'"))),
        d.check('no command', [], 64, out='', err=usage_error(prog, r'[^\n]+')),
    ]
