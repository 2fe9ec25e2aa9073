#!/usr/bin/python3
"""uninstall-cli's removal and restore-centre commands from outside, under
Wine: their usage errors, refusals and answers on a small backup tree (the
removal and restore themselves are e2e_uninstall.sh)."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_error  # noqa: E402

d = Driver(sys.argv, 'uninstall-cli')
p, write, work = d.path, d.write, d.work
unchanged, absent = d.unchanged, d.absent

# The removal and the restore centre: their usage errors, refusals and
# answers on an empty backup tree (the scenario is e2e_uninstall.sh).
os.makedirs(os.path.join(work, 'bk', 'Reg Scan'), exist_ok=True)
write('bk/Reg Scan/keep.Reg', b'keep me')
write('bk/plain.Info', b'')


# An index whose lines lead off the drives and onto the Windows folder.
hostile_info = b'\xff\xfe' + ('"x"="\\\\?\\unix\\tmp\\tw-cli-escape.txt"\r\n'
                               '"y"="C:\\windows"\r\n').encode('utf-16-le')
write('bk/hostile.Info', hostile_info)
write('bk/x', b'x')
write('bk/y', b'y')


def kept_both(out, err):
    try:
        got = json.loads(out)
    except ValueError:
        return ['no JSON on stdout: %r' % out[:200]]
    paths = [k['path'] for k in got['kept']]
    want = ['\\\\?\\unix\\tmp\\tw-cli-escape.txt', 'C:\\windows']
    return [] if paths == want and not got['restored'] else ['restore-info: %r' % got]


def backups_empty(out, err):
    try:
        got = json.loads(out)
    except ValueError:
        return ['no JSON on stdout: %r' % out[:200]]
    want = {'registry': [{'name': 'keep.Reg', 'path': p('bk') + '\\Reg Scan\\keep.Reg', 'is_folder': False}],
            'junk': [], 'duplicate': [], 'uninstall': []}
    return [] if got == want else ['backups: %r' % got]


d.run_table([
    d.check('remove without a target', ['remove'], 64, out=''),
    d.check('remove with two targets', ['remove', 'C:\\a', 'C:\\b'], 64, out=''),
    d.check('remove with an unknown option', ['remove', 'C:\\a', '--fast'], 64, out='',
            err=usage_error('uninstall-cli', "unknown option '--fast'")),
    d.check('remove --in-use with another word', ['remove', 'C:\\a', '--in-use', 'maybe'], 64, out=''),
    d.check('remove --zip without a file backup', ['remove', 'C:\\a', '--zip', '--no-file-backup'], 64, out=''),
    d.check('remove of a drive root is refused', ['remove', 'C:\\', '--backup-root', p('bk2')], 3,
            out=r'\{"refused":true,"reason":"it is a drive root"\}\n',
            err=r'uninstall-cli: removing C:\\: refused: it is a drive root\n', after=absent('bk2')),
    d.check('backups of a tree with one registry backup', ['backups', '--backup-root', p('bk')], 0, err='',
            after=backups_empty),
    d.check('backups with an argument', ['backups', 'x'], 64, out=''),
    d.check('restore of an unknown backup', ['restore', '--backup-root', p('bk'), 'Nope (1)'], 1, out='',
            err=r'uninstall-cli: restoring Nope \(1\): no such backup in .*Smart Scan\n'),
    d.check('restore without a name', ['restore', '--backup-root', p('bk')], 64, out=''),
    d.check('restore --replace with another word', ['restore', '--replace', 'maybe', 'x'], 64, out=''),
    d.check('restore-info of an empty index', ['restore-info', p('bk/plain.Info')], 0, err='',
            out=r'\{"restored":\[\],"kept":\[\],"import":"none","set_removed":true,'
                r'"services_restored":\[\],"services_after_restart":\[\]\}\n'),
    d.check('restore-info of lines leading off the drives or onto a system folder', ['restore-info', '--replace', 'all',
            p('bk/hostile.Info')], 1, err=r'uninstall-cli: restoring .*hostile\.Info: 2 item\(s\) not restored .*\n',
            after=lambda out, err: kept_both(out, err) + unchanged('bk/hostile.Info', hostile_info)(out, err) +
            unchanged('bk/x', b'x')(out, err)),
    d.check('remove of a target that does not exist changes nothing',
            ['remove', 'C:\\NoSuchApp\\x.exe', '--backup-root', p('bk3')], 1, out='',
            err=r'uninstall-cli: removing C:\\NoSuchApp\\x\.exe: it does not exist\n', after=absent('bk3')),
    d.check('rmbackup of an unknown page', ['rmbackup', '--page', 'other', 'x'], 64, out=''),
    d.check('rmbackup of an unknown backup', ['rmbackup', '--backup-root', p('bk'), 'x'], 1, out='',
            err=r'uninstall-cli: removing backup x: no such backup\n', after=unchanged('bk/Reg Scan/keep.Reg', b'keep me')),
    d.check('fullbackup with two folders', ['fullbackup', 'a', 'b'], 64, out=''),
])
d.run_table([
    d.check('rmbackup of a registry backup', ['rmbackup', '--backup-root', p('bk'), '--page', 'registry', 'keep.Reg'],
            0, err='', after=absent('bk/Reg Scan/keep.Reg')),
])
d.finish()
