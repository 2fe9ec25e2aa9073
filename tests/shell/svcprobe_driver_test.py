#!/usr/bin/python3
"""svcprobe from outside, natively and under Wine: the driver surface, each
exit code, digests of empty and missing files, UTF-8 output, and on Windows
the registry, folder, run and service commands saying why they fail."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'svcprobe')
# "common": the surface, digests and paths; "windows": the registry, folder,
# run and service commands. Two CTest cases, so they run side by side.
part = os.environ.get('SVCPROBE_PART', 'common')
work, p = d.work, d.path
os.makedirs(os.path.join(work, 'folder'))
files = {'abc.txt': b'abc', 'empty.txt': b'', 'caf\u00e9\u20ac.txt': b'abc', os.path.join('folder', 'f'): b'12345'}
for name, data in files.items():
    with open(os.path.join(work, name), 'wb') as f:
        f.write(data)

common = usage_cases(d, 'svcprobe') + [
    d.check('md5 of a file', ['md5', p('abc.txt')], 0,
            out=r'900150983cd24fb0d6963f7d28e17f72  .*abc\.txt\n', err=''),
    d.check('md5 of an empty file is the digest of zero bytes', ['md5', p('empty.txt')], 0,
            out=r'd41d8cd98f00b204e9800998ecf8427e  .*empty\.txt\n', err=''),
    d.check('crc32 of an empty file', ['crc32', p('empty.txt')], 0, out=r'00000000  .*empty\.txt\n', err=''),
    d.check('crc32 of a file', ['crc32', p('abc.txt')], 0, out=r'352441c2  .*\n', err=''),
    d.check('md5 of a missing file', ['md5', p('nosuch')], 1, out='',
            err=r'svcprobe: md5 of .*nosuch: no such file\n'),
    d.check('md5 of a folder', ['md5', p('folder')], 1, out='', err=r'svcprobe: md5 of .*folder: it is a folder\n'),
    d.check('md5 of one good and one missing file', ['md5', p('abc.txt'), p('nosuch')], 2,
            out=r'900150983cd24fb0d6963f7d28e17f72  .*\n', err=r'svcprobe: md5 of .*nosuch: no such file\n'),
    d.check('UTF-8 names in the output', ['md5', p('caf\u00e9\u20ac.txt')], 0,
            out='900150983cd24fb0d6963f7d28e17f72  .*caf\u00e9\u20ac\\.txt\n', err=''),
    d.check('md5 without a file', ['md5'], 64, out='', err=usage_error('svcprobe', 'md5 needs a FILE')),
    d.check('exepath with two arguments', ['exepath', 'a', 'b'], 64, out='',
            err=usage_error('svcprobe', 'exepath takes one argument')),
    d.check('unknown --view', ['--view=16', 'md5'], 64, out='',
            err=usage_error('svcprobe', "unknown option '--view=16'")),
]
# A quoted path on a drive: found under Wine (C: exists); natively no drive
# exists, and nothing may be taken for a path (once ":\x.exe\"" was).
if d.windows:
    common.append(d.check('exepath of a quoted missing program', ['exepath', '"C:\\x.exe"'], 0,
                         out='1\t2\t9\tC:\\\\x\\.exe\n', err=''))
else:
    common.append(d.check('exepath of a quoted path on no drive', ['exepath', '"C:\\x.exe"'], 0,
                         out='0\t0\t0\t\n', err=''))
    common.append(d.check('exepath with the drive mapped', ['exepath', '"C:\\abc.txt" /x'], 0,
                         out='0\t2\t11\tC:\\\\abc\\.txt\n', err='', env={'SVCPROBE_DRIVE_C': work}))

windows = []
if d.windows and part == 'windows':
    key = 'HKCU\\Software\\TwSvcprobe%d' % os.getpid()
    reg = lambda *a: d.run_tool(['reg'] + list(a))
    reg('add', key, '/v', 'q', '/t', 'REG_QWORD', '/d', '0x0102030405060708', '/f')
    reg('add', key + '\\sub', '/v', 's', '/t', 'REG_SZ', '/d', 'x', '/f')
    windows = [
        d.check('reg read with a short root', ['reg', 'read', key, 'q'], 0, out='11 0807060504030201\n', err=''),
        d.check('reg read with the long root', ['reg', 'read', key.replace('HKCU', 'HKEY_CURRENT_USER'), 'q'], 0,
                out='11 0807060504030201\n', err=''),
        d.check('reg read of a missing key', ['reg', 'read', key + '\\nosuch', 'q'], 1, out='',
                err=r'svcprobe: reading .*nosuch q: cannot open the key: .+\n'),
        d.check('reg read of a missing value', ['reg', 'read', key, 'nosuch'], 1, out='',
                err=r'svcprobe: reading .* nosuch: cannot read the value: .+\n'),
        d.check('reg read without a root', ['reg', 'read', 'Software\\x', 'q'], 1, out='',
                err=r'svcprobe: reading .*: the key does not start with a root name.*\n'),
        d.check('reg keys', ['reg', 'keys', key], 0, out='sub\n', err=''),
        d.check('reg delete of a root is refused', ['reg', 'delete', 'HKCU'], 3, out='',
                err=r'svcprobe: deleting HKCU: a whole root is never deleted\n'),
        d.check('reg delete of a missing key', ['reg', 'delete', key + '\\nosuch'], 1, out='',
                err=r'svcprobe: deleting .*nosuch: .+\n'),
        d.check('reg with an unknown command', ['reg', 'frob', key], 64, out='',
                err=usage_error('svcprobe', "unknown command 'reg frob'")),
        d.check('reg read without its value name', ['reg', 'read', key], 64, out='',
                err=usage_error('svcprobe', 'wrong number of arguments for reg read')),
        d.check('files size', ['files', 'size', p('folder')], 0, out='5\n', err=''),
        d.check('files size of a missing folder', ['files', 'size', p('nosuch')], 1, out='',
                err=r'svcprobe: size of .*nosuch: no such folder\n'),
        d.check('files size of a file', ['files', 'size', p('abc.txt')], 1, out='',
                err=r'svcprobe: size of .*abc\.txt: it is not a folder\n'),
        d.check('files deltree of a root', ['files', 'deltree', 'C:\\'], 3, out='',
                err=r'svcprobe: deleting C:\\: a drive or share root is never deleted\n'),
        d.check('run: output as UTF-8 with LF', ['run', 'cmd.exe /c echo caf\u00e9& echo two'], 0,
                out='caf\u00e9\ntwo\n', err=''),
        d.check('run of a missing program', ['run', 'C:\\nosuch\\nosuch.exe'], 1, out='',
                err=r'svcprobe: running C:\\nosuch\\nosuch\.exe: .+\n'),
        d.check('service start of a missing service', ['service', 'start', 'TwNoSuchService'], 1, out='',
                err=r'svcprobe: service start TwNoSuchService: .+\n'),
    ]

d.run_table(common if part == 'common' else windows)
if windows:
    # The copy keeps the value's type (it travels with the bytes).
    d.run_table([d.check('reg copy', ['reg', 'copy', key, 'q', key + '\\copy'], 0, out='', err='')])
    d.run_table([d.check('the copy has the type', ['reg', 'read', key + '\\copy', 'q'], 0, out='11 0807060504030201\n')])
    d.run_table([d.check('reg delete', ['reg', 'delete', key], 0, out='', err='')])
d.finish()
