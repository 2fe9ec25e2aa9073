#!/usr/bin/python3
"""treeview_demo from outside under Wine + Xvfb: the driver surface, the
paint self test's lines and exit code, and the ready line of --show."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'treeview_demo')
d.run_table(usage_cases(d, 'treeview_demo') + [
    d.check('a count that is not one', ['--selftest=paint', '--nodes', 'x'], 64, out='',
            err=usage_error('treeview_demo', r'not a count: x')),
    d.check('a count missing', ['--show', '--nodes'], 64, out=''),
    d.check('--hold-ms belongs to --show', ['--selftest=paint', '--hold-ms', '5'], 64, out=''),
    d.check('--keys belongs to --show', ['--selftest=input', '--keys', 'Down'], 64, out=''),
    d.check('a key without a name', ['--show', '--keys', 'Down,Sideways', '--hold-ms', '0'], 64, out='',
            err=usage_error('treeview_demo', r'not a key: Sideways')),
])
d.run_table([
    d.check('paint self test', ['--selftest=paint', '--nodes', '3000'], 0,
            out=r'(ok [a-z_]+\n)+paint_ratio \d+\.\d\d\nbottom_ratio \d+\.\d\d\n', err=''),
    d.check('an empty tree passes too', ['--selftest=paint', '--nodes', '0'], 0,
            out=r'(ok [a-z_]+\n)+paint_ratio \d+\.\d\d\nbottom_ratio \d+\.\d\d\n', err=''),
    d.check('show', ['--show', '--nodes', '50', '--hold-ms', '0'], 0,
            out=r'ready client=0,20,640,460 header=20 row=18 offset_y=0\n', err=''),
    d.check('input self test', ['--selftest=input', '--nodes', '3000'], 0,
            out=r'ok expand_collapse\nok select\nok check\nok search\nok scroll\nok wheel\nok sort\nok band\n', err=''),
    # End brings the last of 5000 rows to the bottom of the 460 px client.
    d.check('show after keys', ['--show', '--nodes', '5000', '--keys', 'End,Up,Up', '--hold-ms', '0'], 0,
            out=r'ready client=0,20,640,460 header=20 row=18 offset_y=-89540\n', err=''),
])
d.finish()
