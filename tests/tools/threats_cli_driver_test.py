#!/usr/bin/python3
"""threats-cli from outside, under Wine: the driver surface, the exit code of
each usage mistake and unknown id, and the JSON of the listing (one
document, the three pages with the groups the window shows and the fields
the driver promises). The changes themselves: tests/tools/startup.sh."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'threats-cli')

FIELDS = {
    0: [{'id', 'name', 'description', 'location', 'command_line', 'exe_path', 'incidence', 'is_registry',
         'publisher', 'product_name', 'file_version', 'comments', 'value_note'}, {'id', 'path'}],
    1: [{'id', 'display_name', 'key', 'item_name', 'value_name', 'file_path'}] * 4,
    2: [{'id', 'name', 'clsid', 'key', 'file_path'}] * 5,
}
GROUPS = {
    0: ['Startup Programs List', 'scheduling Tasks'],
    1: ['Explorer Bars', 'ToolBar', 'Menu Extensions', 'BHO'],
    2: ['Explorer Plug-ins', 'Image Hijacks', 'Embedded Explorer Com/ActiveX', 'Disk Auto Run Object',
        'Net Share Resources'],
}


def pages(expected):
    def after(out, err):
        try:
            doc = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        if list(doc) != ['pages'] or [p.get('page') for p in doc['pages']] != expected:
            return ['not the pages %r: %r' % (expected, str(doc)[:200])]
        problems = []
        for p in doc['pages']:
            names = [g['name'] for g in p['groups']]
            if p['page'] < 2 and names != GROUPS[p['page']]:
                problems.append('page %d groups %r' % (p['page'], names))
            for g in p['groups']:
                if g['name'] not in GROUPS[p['page']]:
                    problems.append('page %d: unknown group %r' % (p['page'], g['name']))
                    continue
                if not g['entries'] and p['page'] == 2:
                    problems.append('page 2 shows the empty group %r' % g['name'])
                k = GROUPS[p['page']].index(g['name'])
                for i, e in enumerate(g['entries']):
                    if set(e) != FIELDS[p['page']][k]:
                        problems.append('%s: fields %r' % (g['name'], sorted(e)))
                    if e.get('id') != '%d.%d.%d' % (p['page'], k, i):
                        problems.append('%s: id %r at %d' % (g['name'], e.get('id'), i))
        return problems
    return after


usage = usage_error('threats-cli', r'[^\n]+')
d.run_table(usage_cases(d, 'threats-cli') + [
    d.check('help names both commands', ['--help'], 0, out=r'usage: threats-cli .*list \[--page 0\|1\|2\].*remove ID.*'),
    d.check('list of every page', ['list'], 0, err='', after=pages([0, 1, 2])),
    d.check('list of page 1', ['list', '--page', '1'], 0, err='', after=pages([1])),
    d.check('list of page 2', ['list', '--page', '2'], 0, err='', after=pages([2])),
    d.check('list of a page not there', ['list', '--page', '3'], 64, out='', err=usage),
    d.check('list without the page number', ['list', '--page'], 64, out='', err=usage),
    d.check('list with an unknown option', ['list', '--all'], 64, out='', err=usage),
    d.check('remove without an id', ['remove'], 64, out='', err=usage),
    d.check('remove of an id not listed', ['remove', '0.0.99999'], 1, out='',
            err=re.escape('threats-cli: remove 0.0.99999: no such entry\n')),
    d.check('remove of a group not there', ['remove', '1.7.0'], 1, out='', err=r'threats-cli: remove 1\.7\.0: .+\n'),
    d.check('remove of a page not there', ['remove', '3.0.0'], 1, out='', err=r'threats-cli: remove 3\.0\.0: .+\n'),
    d.check('remove of a malformed id', ['remove', '0.0'], 1, out='', err=r'threats-cli: remove 0\.0: .+\n'),
    d.check('remove of a malformed id with a sign', ['remove', '0.-1.0'], 1, out='', err=r'threats-cli: .+\n'),
])
d.finish()
