#!/usr/bin/python3
"""remover-cli from outside, under Wine: the driver surface, the usage
mistakes, the refusal of drive roots and protected folders in every written
form, the JSON of each command, the exit code of each outcome, and files
outside the arguments left as they were."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases  # noqa: E402

d = Driver(sys.argv, 'remover-cli')
p = d.path
w = d.work
d.write('keep.txt', b'keep')
# One fixture per case: the cases run side by side.
for name in ('gone.txt', 'shred0.txt', 'shred2.bin', 'mixed.txt', 'twice.txt'):
    d.write(name, name.encode() * 100)
os.makedirs(os.path.join(w, 'tree', 'sub'))
d.write(os.path.join('tree', 'sub', 'ro.txt'), b'read-only')
os.chmod(os.path.join(w, 'tree', 'sub', 'ro.txt'), 0o444)
os.makedirs(os.path.join(w, 'shredfolder'))
d.write(os.path.join('shredfolder', 'inner.txt'), b'inner')
longdir = os.path.join(w, 'l' * 120, 'm' * 120)
os.makedirs(longdir)
with open(os.path.join(longdir, 'n' * 60 + '.txt'), 'wb') as f:
    f.write(b'long')
longfile = d.arg(os.path.join(longdir, 'n' * 60 + '.txt'))
assert len(longfile) > 300
appfolder = os.path.join(w, 'app')
os.makedirs(appfolder)
badlist = os.path.join(w, 'badlist')
os.makedirs(badlist)
with open(os.path.join(badlist, 'MovedAppList'), 'wb') as f:
    f.write(b'\x00\xff[AppMovedList\r\n=1\r\nNoSuch=yes\r\n[NoSuch]\r\nProgram Size=12abc\r\n')

usage = r'remover-cli: [^\n]*\n.*'


def results(*want):
    """An `after` check: the results in order, each (done, reason pattern
    or None, passes or None)."""
    def check(out, err):
        try:
            doc = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        got = doc.get('results')
        if not isinstance(got, list) or len(got) != len(want):
            return ['results %r' % str(doc)[:300]]
        problems = []
        for i, (r, (done, reason, passes)) in enumerate(zip(got, want)):
            if r.get('done') is not done:
                problems.append('result %d done %r' % (i, r.get('done')))
            if reason is None and r.get('reason') is not None:
                problems.append('result %d reason %r, none expected' % (i, r.get('reason')))
            if reason is not None and not re.search(reason, r.get('reason') or ''):
                problems.append('result %d reason %r does not match %r' % (i, r.get('reason'), reason))
            if passes is not None and r.get('passes') != passes:
                problems.append('result %d passes %r, expected %r' % (i, r.get('passes'), passes))
        return problems
    return check


def gone(*names):
    return lambda out, err: [n + ' is still there' for n in names if os.path.lexists(os.path.join(w, n))]


def both(*checks):
    return lambda out, err: sum((c(out, err) for c in checks), [])


def mover_doc(out, err):
    try:
        doc = json.loads(out)
    except ValueError:
        return ['no JSON on stdout: %r' % out[:200]]
    if set(doc) != {'movable', 'moved', 'refused', 'interrupted'} or doc['interrupted'] is not None or \
            not all(isinstance(doc[k], list) for k in ('movable', 'moved', 'refused')):
        return ['not the mover lists: %r' % str(doc)[:200]]
    problems = ['movable %r' % m for m in doc['movable'] if set(m) != {'name', 'source', 'size'}]
    problems += ['refused %r' % m for m in doc['refused'] if set(m) != {'name', 'reason'} or not m['reason']]
    return problems + ['moved %r' % m for m in doc['moved'] if set(m) != {'name', 'source', 'move_to'}]


entire = r'Can not delete the entire disk\.'
d.run_table(usage_cases(d, 'remover-cli') + [
    d.check('help names every command', ['--help'], 0,
            out=r'usage: remover-cli .*delete \[--force \[--end-programs\]\] PATH.*shred \[--level 0\|1\|2\] \[--multi-link skip\|shred\]'
                r'.*mover list.*mover move NAME.*mover back NAME.*junction-request TARGET.*'),
    # Usage mistakes.
    d.check('delete without a path', ['delete'], 64, out='', err=usage),
    d.check('delete, unknown option', ['delete', '--recursive', p('keep.txt')], 64, out='', err=usage,
            after=d.unchanged('keep.txt', b'keep')),
    d.check('shred, level out of range', ['shred', '--level', '3', p('keep.txt')], 64, out='', err=usage,
            after=d.unchanged('keep.txt', b'keep')),
    d.check('shred, level missing', ['shred', '--level'], 64, out='', err=usage),
    d.check('shred, unknown link policy', ['shred', '--multi-link', 'all', p('keep.txt')], 64, out='', err=usage),
    d.check('shred, --force is for delete', ['shred', '--force', p('keep.txt')], 64, out='', err=usage),
    d.check('delete, ending programs needs --force', ['delete', '--end-programs', p('keep.txt')], 64, out='', err=usage,
            after=d.unchanged('keep.txt', b'keep')),
    d.check('mover without a command', ['mover'], 64, out='', err=usage),
    d.check('mover, unknown command', ['mover', 'shuffle'], 64, out='', err=usage),
    d.check('mover move without a name', ['mover', 'move'], 64, out='', err=usage),
    d.check('mover list takes no name', ['mover', 'list', 'x'], 64, out='', err=usage),
    d.check('mover, folder missing', ['mover', 'list', '--app-folder'], 64, out='', err=usage),
    d.check('junction-request without a target', ['junction-request'], 64, out='', err=usage),
    # The junction request.
    d.check('junction request', ['junction-request', 'C:\\T'], 0,
            out=r'030000a01c00000000001000120000005c003f003f005c0043003a005c00540000000000\n', err=''),
    d.check('junction request, relative target', ['junction-request', 'T'], 1, out='',
            err=r'remover-cli: junction-request T: .+\n'),
    # Roots and protected folders, however written, are refused (exit 3).
    d.check('the drive root', ['delete', '--force', 'C:\\'], 3, err=r'remover-cli: delete C:\\: ' + entire + r'\n',
            after=results((False, entire, None))),
    d.check('the drive alone', ['delete', 'C:'], 3, after=results((False, entire, None))),
    d.check('the root, long form', ['delete', '\\\\?\\C:\\'], 3, after=results((False, entire, None))),
    d.check('the root after ..', ['shred', 'C:\\windows\\..'], 3, after=results((False, entire, None, ))),
    d.check('the root through the share', ['delete', '\\\\localhost\\C$\\'], 3, after=results((False, entire, None))),
    # Through the share the long form is read back from the share's folders;
    # where the share cannot be reached (the sandbox) it is refused as well.
    d.check('the Windows folder', ['delete', '--force', 'C:\\windows\\', 'C:\\WINDOWS.', '\\\\localhost\\c$\\Windows'], 3,
            after=results(*[(False, r'^Can not delete .*system folder C:\\windows', None)] * 2,
                          (False, r'^Can not delete .*(system folder C:\\windows|cannot be established)', None))),
    d.check('a system file', ['shred', '--level', '2', 'C:\\windows\\system32\\kernel32.dll'], 3,
            after=results((False, r'^Can not shred .*lies in the system folder', None))),
    d.check('Program Files', ['delete', 'C:\\Program Files'], 3, after=results((False, r'system folder', None))),
    d.check('the users root', ['delete', 'C:\\users'], 3, after=results((False, r'system folder', None))),
    d.check("this program's folder", ['delete', d.arg(os.path.join(d.build, 'bin'))], 3,
            after=results((False, r"uninstaller's folder", None))),
    # Missing targets are errors.
    d.check('delete of a missing file', ['delete', p('missing.txt')], 1,
            err=r'remover-cli: delete .*missing\.txt: no such file or folder\n',
            after=results((False, r'^no such file or folder$', None))),
    d.check('shred of a missing file', ['shred', p('missing.txt')], 1, after=results((False, r'no such', 0))),
    # Done.
    d.check('delete of a file', ['delete', p('gone.txt')], 0, err='',
            after=both(results((True, None, None)), gone('gone.txt'))),
    d.check('delete of a tree with a read-only file', ['delete', p('tree')], 0, err='',
            after=both(results((True, None, None)), gone('tree'))),
    d.check('delete of a path over 300 characters', ['delete', '--force', longfile], 0, err='',
            after=results((True, None, None))),
    d.check('one file named twice', ['delete', p('twice.txt'), p('TWICE.TXT')], 0,
            after=both(results((True, None, None), (True, None, None)), gone('twice.txt'))),
    d.check('shred, quick', ['shred', p('shred0.txt')], 0, err='',
            after=both(results((True, None, 1)), gone('shred0.txt'))),
    d.check('shred, thorough', ['shred', '--level', '2', p('shred2.bin')], 0, err='',
            after=both(results((True, None, 7)), gone('shred2.bin'))),
    d.check('shred of a folder', ['shred', p('shredfolder')], 1, err=r'remover-cli: shred .*: a folder.*\n',
            after=both(results((False, r'a folder', 0)), d.unchanged(os.path.join('shredfolder', 'inner.txt'), b'inner'))),
    d.check('partly done', ['delete', p('mixed.txt'), p('nothere.txt'), 'C:\\'], 2,
            after=results((True, None, None), (False, r'no such', None), (False, entire, None))),
    # The mover's lists and refusals.
    d.check('mover list', ['mover', 'list', '--app-folder', d.arg(appfolder)], 0, err='', after=mover_doc),
    d.check('mover list, a damaged MovedAppList', ['mover', 'list', '--app-folder', d.arg(badlist)], 0, err='',
            after=mover_doc),
    d.check('mover list, no such folder', ['mover', 'list', '--app-folder', p('nofolder')], 1, out='',
            err=r'remover-cli: mover list: .*does not exist\n'),
    d.check('mover move of an unknown program', ['mover', 'move', 'No Such Program', '--app-folder', d.arg(appfolder)],
            1, out='', err=r'remover-cli: mover move No Such Program: no installed program of that name\n'),
    d.check('mover back of an unknown program', ['mover', 'back', 'No Such Program', '--app-folder', d.arg(appfolder)],
            1, out='', err=r'remover-cli: mover back No Such Program: no installed program of that name\n',
            after=lambda out, err: ['MovedAppList written'] if os.path.exists(os.path.join(appfolder, 'MovedAppList'))
            else []),
])
d.finish()
