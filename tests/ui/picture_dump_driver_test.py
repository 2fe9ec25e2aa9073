#!/usr/bin/python3
"""picture-dump from outside (native tree): the driver surface, each exit
code, and the GIF frames it prints (and writes with --raw) against
ImageMagick's coalesced frames on animations made here (transparency, local
tables, all three disposal methods); truncated and corrupted copies end in
an error or warnings, never a crash."""
import concurrent.futures
import hashlib
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_error  # noqa: E402

d = Driver(sys.argv, 'picture-dump')
p = d.path
usage = r'usage: picture-dump.*'


def make_animation(name, dispose_args):
    """Frames of its own with transparency, each with its own palette."""
    w = d.work
    subprocess.run(['convert', '-size', '20x16', 'xc:none', '-fill', 'red', '-draw', 'rectangle 2,2 12,10',
                    os.path.join(w, 'a.gif')], check=True)
    subprocess.run(['convert', '-size', '10x8', 'xc:none', '-fill', 'blue', '-draw', 'rectangle 0,0 6,5',
                    '-fill', 'white', '-draw', 'point 1,1', os.path.join(w, 'b.gif')], check=True)
    subprocess.run(['convert', '-size', '12x12', 'xc:yellow', '-fill', 'purple', '-draw', 'point 3,3',
                    os.path.join(w, 'c.gif')], check=True)
    subprocess.run(['convert'] + dispose_args(w) + ['-loop', '0', os.path.join(w, name)], check=True,
                   stderr=subprocess.DEVNULL)


def coalesced_frames(name):
    """ImageMagick's coalesced frames, see-through pixels all zero."""
    path = os.path.join(d.work, name)
    size = subprocess.run(['identify', '-format', '%W %H\n', path], capture_output=True, check=True).stdout
    width, height = map(int, size.split(b'\n')[0].split())
    raw = subprocess.run(['convert', path, '-coalesce', '-depth', '8', 'rgba:-'], capture_output=True,
                         check=True).stdout
    n = width * height * 4
    frames = []
    for i in range(len(raw) // n):
        frame = bytearray(raw[i * n:(i + 1) * n])
        for j in range(0, n, 4):
            if frame[j + 3] == 0:
                frame[j:j + 4] = b'\0\0\0\0'
        frames.append(bytes(frame))
    return width, height, frames


def coalesced(name):
    width, height, frames = coalesced_frames(name)
    lines = ['width %d' % width, 'height %d' % height, 'frames %d' % len(frames)]
    lines += ['frame %d %s' % (i, hashlib.sha256(f).hexdigest()) for i, f in enumerate(frames)]
    return '\n'.join(lines) + '\n'


def raw_is(name, data):
    """The raw file holds `data` and nothing was left beside it."""
    def check(out, err):
        path = os.path.join(d.work, name)
        with open(path, 'rb') as f:
            got = f.read()
        problems = [] if got == data else ['%s holds %d bytes, not the %d expected' % (name, len(got), len(data))]
        left = [n for n in os.listdir(d.work) if n.startswith(name + '.')]
        return problems + (['left beside it: %r' % left] if left else [])
    return check


make_animation('anim1.gif', lambda w: [
    '-dispose', 'none', '-page', '24x20+0+0', os.path.join(w, 'a.gif'),
    '-dispose', 'background', '-page', '+5+4', os.path.join(w, 'b.gif'),
    '-dispose', 'previous', '-page', '+3+2', os.path.join(w, 'c.gif'),
    '-dispose', 'previous', '-page', '+9+6', os.path.join(w, 'b.gif'),
    '-dispose', 'none', '-page', '+1+1', os.path.join(w, 'c.gif')])
make_animation('anim2.gif', lambda w: [
    '-dispose', 'previous', '-page', '30x18+4+2', os.path.join(w, 'b.gif'),
    '-dispose', 'background', '-page', '+0+0', os.path.join(w, 'a.gif'),
    '-dispose', 'none', '-page', '+18+6', os.path.join(w, 'c.gif'),
    '-dispose', 'background', '-page', '+2+9', os.path.join(w, 'b.gif')])
with open(os.path.join(d.work, 'anim1.gif'), 'rb') as f:
    anim = f.read()
# Ends inside the last frame's last data sub-block.
d.write('cut.gif', anim[:-3])
d.write('head.gif', anim[:20])
d.write('text.txt', b'hello')

cases = [
    d.check('--help', ['--help'], 0, out=usage, err=''),
    d.check('-h', ['-h'], 0, out=usage, err=''),
    d.check('help', ['help'], 0, out=usage, err=''),
    d.check('unknown option', ['--frobnicate'], 64, out='',
            err=usage_error('picture-dump', re.escape("unknown option '--frobnicate'"))),
    d.check('no file', [], 64, out='', err=usage_error('picture-dump', 'no file given')),
    d.check('two files', [p('a.gif'), p('b.gif')], 64, out='', err=usage_error('picture-dump', 'one file only')),
    d.check('missing file', [p('caf\u00e9.gif')], 1, out='', err='picture-dump: cannot read .*caf\u00e9\\.gif: .+\n'),
    d.check('not a picture', [p('text.txt')], 1, out='', err=r'picture-dump: cannot (read|load) .*: .+\n'),
    d.check('header only', [p('head.gif')], 1, out='', err=r'picture-dump: cannot load .*: Premature end of data\n'),
    d.check('truncated frame data', [p('cut.gif')], 2, out=r'width 24\nheight 20\nframes \d\n(frame \d [0-9a-f]{64}\n)+',
            err=r'(picture-dump: warning in .*: .+\n)+'),
]
for name in ('anim1.gif', 'anim2.gif'):
    cases.append(d.check('frames of ' + name + ' equal the coalesced ones', [p(name)], 0,
                         out=re.escape(coalesced(name)), err=''))
# --raw writes every frame's pixels in turn, written as they are made and put
# in place only whole: an existing file is kept without --force, and one a
# failed load would have replaced stays as it was.
anim2_raw = b''.join(coalesced_frames('anim2.gif')[2])
d.write('kept.raw', b'old pixels')
d.write('replaced.raw', b'old pixels')
d.write('failed.raw', b'old pixels')
cases += [
    d.check('--raw writes the frames', ['--raw', p('new.raw'), p('anim2.gif')], 0, out=re.escape(coalesced('anim2.gif')),
            err='', after=raw_is('new.raw', anim2_raw)),
    d.check('--raw over a file without --force', ['--raw', p('kept.raw'), p('anim2.gif')], 3, out='',
            err=r'picture-dump: writing .*kept\.raw: the file exists \(--force replaces it\)\n',
            after=raw_is('kept.raw', b'old pixels')),
    d.check('--raw --force replaces it', ['--raw', p('replaced.raw'), '--force', p('anim2.gif')], 0,
            after=raw_is('replaced.raw', anim2_raw)),
    d.check('--raw --force of a picture that cannot load', ['--raw', p('failed.raw'), '--force', p('head.gif')], 1,
            out='', after=raw_is('failed.raw', b'old pixels')),
]
# Corrupted copies: every outcome but a crash is fine.
for n, i in enumerate(range(0, len(anim), max(1, len(anim) // 12))):
    for value in ((0x00, 0xFF, 0x3B)[n % 3],):
        bad = bytearray(anim)
        bad[i] = value
        d.write('bad_%d_%d.gif' % (i, value), bytes(bad))
        cases.append(d.check('byte %d set to %02x' % (i, value), [p('bad_%d_%d.gif' % (i, value))], None))
# A corrupted copy may load cleanly, with warnings, or not at all.
d.run_table([c for c in cases if c[2] is not None])
corrupt = [c for c in cases if c[2] is None]


def accept_any(case):
    name, args, _, out, err, env, after = case
    rc, o, e, took = d.run(args)
    problems = []
    if rc not in (0, 1, 2):
        problems.append('exit %d' % rc)
    for line in e.decode('utf-8', 'replace').splitlines():
        if not line.startswith('picture-dump: '):
            problems.append('stderr line %r' % line[:200])
    return name, problems


with concurrent.futures.ThreadPoolExecutor(8) as pool:
    for name, problems in pool.map(accept_any, corrupt):
        for pr in problems:
            d.failures.append('%s: %s' % (name, pr))
print('%d corrupted copies checked' % len(corrupt))
d.finish()
