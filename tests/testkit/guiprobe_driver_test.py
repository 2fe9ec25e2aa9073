#!/usr/bin/python3
"""guiprobe from outside, under Wine: the driver surface, usage errors, and
the exit code and one error line of a window that never appears (the
programs' own windows are driven by the framework's program tests)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'guiprobe')
nosuch = 'No window of this title %d \u00e9\u20ac' % os.getpid()

d.run_table(usage_cases(d, 'guiprobe') + [
    d.check('list', ['list'], 0, err=''),
    d.check('list with an argument', ['list', 'x'], 64, out='', err=usage_error('guiprobe', r'list takes no arguments')),
    d.check('wait without seconds', ['wait', 'x'], 64, out='', err=usage_error('guiprobe', r'wait takes .*')),
    d.check('wait, seconds not a number', ['wait', 'x', 'soon'], 64, out='',
            err=usage_error('guiprobe', r'the seconds must be .*soon')),
    d.check('wait, no such window', ['wait', nosuch, '0'], 1, out='',
            err='guiprobe: waiting for "%s": no such window within 0 s\n' % nosuch),
    d.check('close, no such window', ['close', nosuch, '1'], 1, out='',
            err='guiprobe: waiting for "%s": no such window within 1 s\n' % nosuch),
    d.check('answer without a step', ['answer', '5', 'x.exe', ''], 64, out='',
            err=usage_error('guiprobe', r'answer takes .*')),
    d.check('answer, seconds not a number', ['answer', 'soon', 'x.exe', '', 'T|Ok'], 64, out='',
            err=usage_error('guiprobe', r'the seconds must be .*soon')),
    d.check('answer, a step without its control', ['answer', '5', 'x.exe', '', 'Title'], 64, out='',
            err=usage_error('guiprobe', r'a step is .*Title')),
    d.check('answer, a step counting from nought', ['answer', '5', 'x.exe', '', 'Title|Ok#0'], 64, out='',
            err=usage_error('guiprobe', r'a step is .*Ok#0')),
])
d.finish()
