#!/usr/bin/python3
"""uninstall-cli from outside, under Wine: the driver surface, the exit code
of each import and export outcome (nothing imported is 1, a missing key
writes no file, an existing file is kept unless --force), line ends and
comments as the registry tools read them, and UTF-8 output (the programs
page's commands: programs_cli_driver_test.py)."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'uninstall-cli')
p, write, work = d.path, d.write, d.work
unchanged, absent = d.unchanged, d.absent
key = 'HKEY_CURRENT_USER\\Software\\TwCliDriver%d' % os.getpid()
HEAD = 'Windows Registry Editor Version 5.00\r\n\r\n'


def utf16(text):
    return b'\xff\xfe' + text.encode('utf-16-le')


body = '[%s\\Lines]\r\n"a"="1"\r\n# a comment\r\n"h"=hex:01,\\\r\n  02\r\n' % key
write('crlf.reg', utf16(HEAD + body))
write('cr.reg', utf16((HEAD + body).replace('\r\n', '\r')))
write('lf.reg', (('REGEDIT4\r\n\r\n' + body).replace('\r\n', '\n')).encode('ascii'))
write('empty.reg', b'')
write('nothing.reg', utf16(HEAD + '[HKEY_NOWHERE\\X]\r\n"a"="1"\r\n[-%s]\r\n' % key))
write('partly.reg', utf16(HEAD + '[%s\\Partly]\r\n"ok"="1"\r\n"bad"=dword:123456789\r\n' % key))
write('existing.reg', b'keep me')
# After crlf.reg made key\Lines: opening it changes nothing, making a key does.
write('opens_only.reg', utf16(HEAD + '[%s\\Lines]\r\n"bad"=dword:123456789\r\n' % key))
write('opens_clean.reg', utf16(HEAD + '[%s\\Lines]\r\n' % key))
write('new_key_only.reg', utf16(HEAD + '[%s\\NewOnly]\r\n"bad"=dword:123456789\r\n' % key))
write('items.txt', ('%s\\Lines\n%s\\caf\u00e9\u20ac\n' % (key, key)).encode('utf-8'))


def counts(**want):
    def check(out, err):
        try:
            got = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        return ['%s=%s, expected %s' % (k, got.get(k), v) for k, v in want.items() if got.get(k) != v]
    return check


def mentions(text):
    return lambda out, err: [] if text in out else ['stdout lacks %r' % text]


# Imports first (they make the keys the exports read).
d.run_table(usage_cases(d, 'uninstall-cli') + [
    d.check('help lists what import does not support', ['--help'], 0, out=r'usage: .*Not supported.*\[-KEY\].*'),
    d.check('import, CR LF', ['import', p('crlf.reg')], 0, err='', after=counts(keys=1, values=2, rejected=0)),
    d.check('import of a missing file', ['import', p('nosuch.reg')], 1, out='',
            err=r'uninstall-cli: importing .*nosuch\.reg: .+\n'),
    d.check('import of an empty file is no error', ['import', p('empty.reg')], 0, err='',
            after=counts(keys=0, values=0)),
    d.check('import where nothing is taken', ['import', p('nothing.reg')], 1,
            err=r'(uninstall-cli: importing .*nothing\.reg: line \d+: .+\n){3}', after=counts(keys=0, values=0, rejected=3)),
    d.check('import partly done', ['import', p('partly.reg')], 2,
            err=r'uninstall-cli: importing .*: line 5: dword needs 1 to 8 hex digits: .*\n',
            after=counts(values=1, rejected=1)),
    d.check('import with two files', ['import', p('a'), p('b')], 64, out=''),
    d.check('programs with an argument', ['programs', 'x'], 64, out=''),
    d.check('classify without a target', ['classify'], 64, out=''),
    d.check('classify with two targets', ['classify', 'C:\\a', 'C:\\b'], 64, out=''),
    d.check('scan without a target', ['scan'], 64, out=''),
    d.check('scan with an unknown option', ['scan', 'C:\\a', '--fast'], 64, out='',
            err=usage_error('uninstall-cli', "unknown option '--fast'")),
    d.check('scan stopping at no report', ['scan', 'C:\\a', '--stop-after', '0'], 64, out=''),
    d.check('scan stopping at a word', ['scan', 'C:\\a', '--stop-after', 'x'], 64, out=''),
    d.check('classify of a drive root is refused', ['classify', 'C:\\'], 3,
            out=r'\{"refused":true,"reason":"it is a drive root"\}\n',
            err=r'uninstall-cli: classifying C:\\: refused: it is a drive root\n'),
    d.check('scan of the Windows folder is refused', ['scan', 'C:\\windows'], 3,
            out=r'\{"refused":true,"reason":"[^"]+"\}\n', err=r'uninstall-cli: scanning C:\\windows: refused: .+\n'),
    d.check('classify of the Windows folder through the drive\'s share is refused',
            ['classify', '\\\\127.0.0.1\\c$\\windows'], 3, out=r'\{"refused":true,"reason":"[^"]+"\}\n',
            err=r'uninstall-cli: classifying \\\\127\.0\.0\.1\\c\$\\windows: refused: .+\n'),
    d.check('classify of the default profile is refused', ['classify', 'C:\\Users\\Default'], 3,
            out=r'\{"refused":true,"reason":"[^"]+"\}\n'),
    d.check('classify of a file that does not exist', ['classify', 'C:\\Program Files (x86)\\NoSuchApp\\x.exe'], 1,
            out='', err=r'uninstall-cli: classifying C:\\Program Files \(x86\)\\NoSuchApp\\x\.exe: it does not exist\n'),
    d.check('scan of a folder that does not exist lists nothing', ['scan', 'C:\\NoSuchApp'], 1, out='',
            err=r'uninstall-cli: scanning C:\\NoSuchApp: it does not exist\n'),
    d.check('check-target refuses explorer.exe in any case', ['check-target', 'C:\\WINDOWS\\Explorer.EXE'], 3,
            out=r'\{"accepted":false,"reason":"It\'s not recommended that you uninstall this program, select '
                r'another\\r\\nprogram .*C:\\\\WINDOWS\\\\Explorer\.EXE","class":-1\}\n',
            err=r'uninstall-cli: checking C:\\WINDOWS\\Explorer\.EXE: refused: .+\n'),
    d.check('check-target refuses explorer.exe reached through . and ..',
            ['check-target', 'C:\\windows\\system32\\..\\.\\explorer.exe'], 3, out=r'\{"accepted":false,.*\n'),
    d.check('check-target refuses what classify refuses', ['check-target', 'C:\\windows'], 3,
            out=r'\{"accepted":false,"reason":"[^"]+","class":-1\}\n'),
    # Nothing in the system's own folders, however spelt.
    *[d.check('check-target refuses ' + t, ['check-target', t], 3, out=r'\{"accepted":false,"reason":"It\'s not .*\n',
              err=r'uninstall-cli: checking .*: refused: .+\n')
      for t in ['C:\\windows\\notepad.exe', 'C:\\windows\\system32\\winedevice.exe', 'c:\\WINDOWS\\System32\\..\\NOTEPAD.EXE',
                '\\\\?\\C:\\windows\\notepad.exe', 'C:\\windows\\system32\\drivers']],
    d.check('check-target of a file that does not exist', ['check-target', 'C:\\NoSuchApp\\x.exe'], 1, out='',
            err=r'uninstall-cli: checking C:\\NoSuchApp\\x\.exe: .+\n'),
    d.check('check-target without a path', ['check-target'], 64, out=''),
    d.check('kill-by-image without a path', ['kill-by-image'], 64, out=''),
    d.check('kill-by-image of a document ends nothing', ['kill-by-image', 'C:\\windows\\win.ini'], 0,
            out=r'\{"ended":\[\],"kept":\[\]\}\n', err=''),
    d.check('running lists the picker\'s rows', ['running'], 0, out=r'\{"processes":\[.*\],"services":\[.*\]\}\n'),
    d.check('running with an argument', ['running', 'x'], 64, out=''),
])
d.run_table([
    d.check('import, CR alone', ['import', p('cr.reg')], 0, err='', after=counts(keys=1, values=2, rejected=0)),
])
d.run_table([
    d.check('import, REGEDIT4 with LF', ['import', p('lf.reg')], 0, err='', after=counts(keys=1, values=2, rejected=0)),
])
d.run_table([
    d.check('import opening only an existing key, a line rejected: nothing done', ['import', p('opens_only.reg')], 1,
            err=r'uninstall-cli: importing .*: line 4: dword needs 1 to 8 hex digits: .*\n',
            after=counts(keys=1, values=0, rejected=1)),
    d.check('import opening only an existing key, nothing rejected', ['import', p('opens_clean.reg')], 0, err='',
            after=counts(keys=1, values=0, rejected=0)),
    d.check('import making only a key, a line rejected: partly done', ['import', p('new_key_only.reg')], 2,
            after=counts(keys=1, values=0, rejected=1)),
])
d.run_table([
    d.check('export', ['export', key + '\\Lines', p('out.reg')], 0, err=''),
    d.check('export of a missing key writes nothing', ['export', key + '\\nosuch', p('missing.reg')], 1,
            out=r'\{"status":"failed".*"result":"key missing".*\n',
            err=r'uninstall-cli: exporting .*nosuch: key missing\n'
                r'uninstall-cli: exporting to .*missing\.reg: nothing was exported, no file written\n',
            after=absent('missing.reg')),
    d.check('export over an existing file is refused', ['export', key + '\\Lines', p('existing.reg')], 3, out='',
            err=r'uninstall-cli: exporting to .*existing\.reg: the file exists \(--force replaces it\)\n',
            after=unchanged('existing.reg', b'keep me')),
    d.check('export of a key without root', ['export', 'Software\\x', p('x.reg')], 64, out='', after=absent('x.reg')),
    d.check('export with an unknown option', ['export', '--frob', key, p('x.reg')], 64, out='',
            err=usage_error('uninstall-cli', "unknown option '--frob'")),
    d.check('export of items, one missing: UTF-8 in the report', ['export', '--items', p('items.txt'), p('items.reg')], 2,
            err='uninstall-cli: exporting .*caf\u00e9\u20ac: key missing\n',
            after=mentions('caf\u00e9\u20ac')),
])


def exported_lines(out, err):
    with open(os.path.join(work, 'forced.reg'), 'rb') as f:
        text = f.read().decode('utf-16')
    return [] if '"a"="1"' in text and '"h"=hex:01,02' in text else ['forced.reg lacks the values: %r' % text[:300]]


write('forced.reg', b'old')
d.run_table([d.check('export --force replaces a file', ['export', '--force', key + '\\Lines', p('forced.reg')], 0,
                     err='', after=exported_lines)])

d.run_tool(['reg', 'delete', key.replace('HKEY_CURRENT_USER', 'HKCU'), '/f'])
d.finish()
