#!/usr/bin/python3
"""cleaner-cli from outside, under Wine: the driver surface, the exit code
of each usage mistake and unknown index, and the JSON of scans and of
cleans that find nothing (the cleans that remove run in cleaners.sh, in a
prefix of their own)."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'cleaner-cli')
USAGE = usage_error('cleaner-cli', r'[^\n]+')


def scan_doc(page, indexes, total=None, estimates=False):
    """An `after` check of a scan's JSON: the page, the categories scanned
    (in order) and, when given, the expected bytes or items."""
    def check(out, err):
        try:
            doc = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        problems = []
        if doc.get('page') != page:
            problems.append('page %r' % doc.get('page'))
        got = [c.get('index') for c in doc.get('categories', [])]
        if got != indexes:
            problems.append('categories %r, expected %r' % (got, indexes))
        if total is not None and doc.get('progress_total') != total:
            problems.append('progress_total %r, expected %r' % (doc.get('progress_total'), total))
        for c in doc.get('categories', []):
            if ('estimate' in c) != estimates or not c.get('name') or not isinstance(c.get('entries'), list):
                problems.append('category %r' % {k: c[k] for k in c if k != 'entries'})
            # The folders the scope rule refused, for the pages that walk folders.
            if ('skipped' in c) == (page == 'registry') or not isinstance(c.get('skipped', []), list):
                problems.append('category %r: skipped folders' % c.get('index'))
        return problems
    return check


def empty_clean(out, err):
    return [] if json.loads(out) == {'removed': [], 'kept': [], 'skipped': []} else ['clean printed %r' % out[:200]]


cases = usage_cases(d, 'cleaner-cli') + [
    d.check('page without command', ['junk'], 64, out='', err=USAGE),
    d.check('unknown page command', ['junk', 'frob'], 64, out='', err=usage_error('cleaner-cli', "unknown command 'frob'")),
    d.check('unknown option', ['junk', 'scan', '--bogus'], 64, out='', err=usage_error('cleaner-cli', "unknown option '--bogus'")),
    d.check('select without list', ['junk', 'scan', '--select'], 64, out='', err=USAGE),
    d.check('select not a number', ['junk', 'scan', '--select', '2,x'], 64, out='', err=USAGE),
    d.check('select empty item', ['junk', 'scan', '--select', '2,'], 64, out='', err=USAGE),
    d.check('junk index past the table', ['junk', 'scan', '--select', '4,12'], 1, out='',
            err=r'cleaner-cli: --select 4,12: no category 12 \(the page has 0 to 11\)\n'),
    d.check('evidence index past the table', ['evidence', 'clean', '--select', '50'], 1, out='',
            err=r'cleaner-cli: --select 50: no category 50 \(the page has 0 to 49\)\n'),
    d.check('registry index past the table', ['registry', 'scan', '--select', '17'], 1, out='', err=r'cleaner-cli: .*\n'),
    d.check('estimate without command', ['estimate'], 64, out='', err=USAGE),
    d.check('estimate unknown command', ['estimate', 'frob'], 64, out='', err=usage_error('cleaner-cli', "unknown command 'frob'")),
    d.check('estimate show extra', ['estimate', 'show', 'x'], 64, out='', err=USAGE),
    d.check('estimate show', ['estimate', 'show'], 0, out=r'\{"loaded":(true|false),"lines":\[.*\]\}\n', err=''),
    # The log files: 4 MiB expected, whatever they hold.
    d.check('junk scan of the logs', ['junk', 'scan', '--select', '4'], 0, err='',
            after=scan_doc('junk', [4], total=4194304)),
    d.check('junk scan of the whole table', ['junk', 'scan', '--select', 'all'], 0, err='',
            after=scan_doc('junk', list(range(12)))),
    # The window's initial ticks: the user's favourites and Send To left out.
    d.check('evidence scan, initial ticks', ['evidence', 'scan'], 0, err='',
            after=scan_doc('evidence', [i for i in range(50) if i not in (3, 26)])),
    d.check('registry categories that examine nothing', ['registry', 'scan', '--select', '16,13'], 0, err='',
            after=scan_doc('registry', [13, 16], estimates=True)),
    d.check('clean that finds nothing', ['junk', 'clean', '--select', '7,11'], 0, err='', after=empty_clean),
    d.check('evidence clean of the empty browsers', ['evidence', 'clean', '--select', '44,45,47,48'], 0, err='',
            after=empty_clean),
]
d.run_table(cases)
d.finish()
