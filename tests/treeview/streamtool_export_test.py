#!/usr/bin/python3
"""treeview_streamtool export from outside, natively and under Wine: hostile
cell texts (markup, quotes, tabs, line breaks, astral and high BMP
characters) read back equal from the HTML (html.parser), RTF (a small reader
of our own), UTF-16 and CP1252 text forms (csv); the node filters; bad
TREE.json exits 1 with nothing written."""
import csv
import html.parser
import io
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_error  # noqa: E402

d = Driver(sys.argv, 'treeview_streamtool')
p = d.path

HOSTILE = ['<b>&amp;</b>', 'say "hi"', 'a\tb', 'l1\r\nl2', 'x,y;z', '\U0001F600 astral', '\u8000\uFFFD high',
           '</td><td>', '{\\rtf}']
CP1252 = ['caf\u00e9 \u20ac', 'say "hi"', 'a\tb', 'l1\r\nl2', '<i>&</i>', '\u00fc\u00df\u2014']


def tree(texts):
    """Two columns; each text a top-level node's name and, shifted by one,
    its size, with a checked child under the checked first node."""
    nodes = [{'cells': [t, texts[(i + 1) % len(texts)]]} for i, t in enumerate(texts)]
    nodes[0]['children'] = [{'cells': ['child ' + texts[1], 'c2'], 'check': 'checked'}]
    nodes[0]['check'] = 'checked'
    return {'font': 'Tahoma', 'main': 0, 'columns': [{'text': 'Name <&>', 'width': 150},
                                                     {'text': 'Size "s"', 'width': 80}], 'nodes': nodes}


def expected_rows(t, mode='all'):
    rows = []
    for n in t['nodes']:
        if mode == 'all' or n.get('check') == 'checked':
            rows.append(n['cells'])
        for c in n.get('children', []):
            if mode == 'all' or c.get('check') == 'checked':
                rows.append(c['cells'])
    return rows


d.write('hostile.json', json.dumps(tree(HOSTILE)).encode())
d.write('cp1252.json', json.dumps(tree(CP1252)).encode())
d.write('bad.json', b'{"nodes":[{"cells":["a"]}')
d.write('shape.json', b'{"nodes":[{"cells":"a"}]}')
failures = []


def export(fmt, name, *extra):
    rc, out, err, _ = d.run(['export', fmt, p(name)] + list(extra))
    if rc != 0:
        failures.append('%s %s: exit %d: %r' % (fmt, name, rc, err[:300]))
    return out


def expect(what, got, want):
    if got != want:
        failures.append('%s:\n  got  %r\n  want %r' % (what, got, want))


class Cells(html.parser.HTMLParser):
    """Header captions and the text cells (class normalborder) per row."""
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.header = [], None, []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th') and (tag == 'th' or a.get('class') == 'normalborder'):
            self.cell = ''

    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def html_rows(data):
    c = Cells()
    c.feed(data.decode('utf-8'))
    return c.rows


def rtf_rows(data):
    """Rows of cells from the table: \\uN units (their fallback skipped),
    {\\par} as LF; control words end at one blank."""
    text = data.decode('ascii')
    body = text[text.index('\\uc1'):]
    rows, cells, cell, units = [], [], '', []
    i = 0

    def flush():
        nonlocal cell, units
        if units:
            cell += b''.join(u.to_bytes(2, 'little', signed=True) for u in units).decode('utf-16-le')
            units = []

    while i < len(body):
        ch = body[i]
        if ch == '\\':
            m = re.match(r"\\([a-z]+)(-?\d+)? ?|\\'([0-9a-f]{2})", body[i:])
            if not m:
                i += 2
                continue
            i += m.end()
            word, num = m.group(1), m.group(2)
            if word == 'u':
                units.append(int(num))
                if body[i:i + 4] == "\\'3f":
                    i += 4
            elif word == 'par' and body[i - m.end() - 1] == '{':
                flush()
                cell += '\n'
            elif word == 'cell':
                flush()
                cells.append(cell)
                cell = ''
            elif word == 'row':
                rows.append(cells)
                cells = []
        else:
            i += 1
    return rows


def text_rows(text):
    """The tab-separated form: the main column padded to the tree's depth."""
    rows = list(csv.reader(io.StringIO(text, newline=''), delimiter='\t', quotechar='"', doublequote=True))
    return [[r[0] or r[1], r[2]] for r in rows]


for name, texts in (('hostile.json', HOSTILE), ('cp1252.json', CP1252)):
    t = tree(texts)
    header = [c['text'] for c in t['columns']]
    want = [header] + expected_rows(t)
    expect(name + ' html', html_rows(export('html', name)), want)
    # RTF drops CR and keeps LF as a paragraph.
    expect(name + ' rtf', rtf_rows(export('rtf', name)), [[c.replace('\r', '') for c in r] for r in want])
    expect(name + ' unicode', text_rows(export('unicode', name).decode('utf-16-le')), want)
want1252 = [['Name <&>', 'Size "s"']] + expected_rows(tree(CP1252))
expect('cp1252 text', text_rows(export('text', 'cp1252.json').decode('cp1252')), want1252)

# The filters: checked nodes only (not for the Unicode form), selected none.
t = tree(CP1252)
expect('checked html', html_rows(export('html', 'cp1252.json', '--mode', 'checked'))[1:],
       expected_rows(t, 'checked'))
expect('checked text', text_rows(export('text', 'cp1252.json', '--mode', 'checked').decode('cp1252'))[1:],
       expected_rows(t, 'checked'))
expect('unicode ignores the mode',
       text_rows(export('unicode', 'cp1252.json', '--mode', 'checked').decode('utf-16-le'))[1:], expected_rows(t))
expect('nothing selected: the header alone',
       export('text', 'cp1252.json', '--source', 'selected', '--sep', ';'), b'Name <&>;"Size ""s"""\r\n')

# The clipboard form: the offsets frame the same fragment.
wrapped = export('clipboard-html', 'hostile.json')
fragment = export('html', 'hostile.json')
offsets = {k: int(v) for k, v in re.findall(rb'(\w+):(\d{8})\r\n', wrapped[:97])}
expect('fragment', wrapped[offsets[b'StartFragment']:offsets[b'EndFragment']], fragment)
expect('end', offsets[b'EndHTML'], len(wrapped))

for f in failures:
    print('FAIL:', f)
d.failures += failures

d.run_table([
    d.check('malformed TREE.json', ['export', 'html', p('bad.json')], 1, out='',
            err=r'treeview_streamtool: reading .*bad\.json: unterminated array at byte \d+\n'),
    d.check('wrong shape', ['export', 'text', p('shape.json')], 1, out='',
            err=r'treeview_streamtool: reading .*shape\.json: "cells" is not an array\n'),
    d.check('missing TREE.json', ['export', 'rtf', p('none.json')], 1, out=''),
    d.check('unknown format', ['export', 'pdf', p('hostile.json')], 64, out='',
            err=usage_error('treeview_streamtool', 'unknown export format pdf')),
    d.check('unknown source', ['export', 'text', p('hostile.json'), '--source', 'some'], 64, out=''),
    d.check('missing value', ['export', 'text', p('hostile.json'), '--sep'], 64, out=''),
])
d.finish()
