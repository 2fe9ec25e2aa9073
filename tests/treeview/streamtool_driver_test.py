#!/usr/bin/python3
"""treeview_streamtool from outside, natively and under Wine: the driver
surface, each exit code, an existing output kept unless --force, and
messages in UTF-8."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'treeview_streamtool')
p = d.path
d.write('existing.bin', b'keep me')
d.write('bad.bin', struct.pack('<6H', 0x2045, 0x56, 0x54, 2, 0x20, 0x2046)[:11])
unchanged, absent = d.unchanged, d.absent

d.run_table(usage_cases(d, 'treeview_streamtool') + [
    d.check('make', ['make', '3', p('three.bin')], 0, out='', err=''),
    d.check('make over an existing file is refused', ['make', '3', p('existing.bin')], 3, out='',
            err=r'treeview_streamtool: writing .*existing\.bin: the file exists \(--force replaces it\)\n',
            after=unchanged('existing.bin', b'keep me')),
    d.check('load of a missing file', ['load', p('caf\u00e9.bin')], 1, out='',
            err='treeview_streamtool: loading .*caf\u00e9\\.bin: .+\n'),
    d.check('load of a damaged stream', ['load', p('bad.bin')], 1, out='',
            err=r'treeview_streamtool: loading .*bad\.bin: .+ \[20\d\d\]\n'),
    d.check('resave of a damaged stream writes nothing', ['resave', p('bad.bin'), p('out.bin')], 1, out='',
            err=r'treeview_streamtool: loading .*: .+ \[20\d\d\]\n', after=absent('out.bin')),
    d.check('make with a bad count', ['make', 'x', p('x.bin')], 64, out='',
            err=usage_error('treeview_streamtool', r'make needs a count .*'), after=absent('x.bin')),
    d.check('load with two files', ['load', p('a'), p('b')], 64, out=''),
])
d.run_table([
    d.check('load', ['load', p('three.bin')], 0, out='nodes=3 top=3\n', err=''),
    d.check('make --force replaces', ['make', '--force', '2', p('existing.bin')], 0, out='', err=''),
])
d.run_table([d.check('the replaced file loads', ['load', p('existing.bin')], 0, out='nodes=2 top=2\n', err='')])
d.finish()
