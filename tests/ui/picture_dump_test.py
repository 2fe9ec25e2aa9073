#!/usr/bin/python3
"""picture-dump from outside: the driver surface, and its digests against
ImageMagick's reading (16-bit RGBA, high byte kept) of freshly made PNGs of
every colour type and depth, plain and interlaced, with and without tRNS;
damaged copies fail with exit 1 and never crash; a 65535x65535 header gives
the size text."""
import concurrent.futures
import hashlib
import os
import random
import re
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_error  # noqa: E402

d = Driver(sys.argv, 'picture-dump')
rng = random.Random(2026)
PASSES = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(name, data):
    return struct.pack('>I', len(data)) + name + data + struct.pack('>I', zlib.crc32(name + data) & 0xffffffff)


def pack_row(pixels, depth):
    if depth >= 8:
        out = bytearray()
        for px in pixels:
            for s in px:
                out += s.to_bytes(depth // 8, 'big')
        return bytes(out)
    bits, acc, out = 0, 0, bytearray()
    for px in pixels:
        acc = (acc << depth) | px[0]
        bits += depth
        if bits == 8:
            out.append(acc)
            bits, acc = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def make_png(w, h, ctype, depth, interlace, trns):
    maxv = (1 << depth) - 1
    entries = 1 << depth if ctype == 3 else 0
    img = [[tuple(rng.randrange(entries) if ctype == 3 else rng.choice([0, maxv, rng.randrange(maxv + 1)])
                  for _ in range(CHANNELS[ctype])) for _ in range(w)] for _ in range(h)]
    extra = b''
    if ctype == 3:
        extra += chunk(b'PLTE', bytes(rng.randrange(256) for _ in range(entries * 3)))
        if trns:
            extra += chunk(b'tRNS', bytes(rng.choice([0, 255, rng.randrange(256)]) for _ in range(entries)))
    elif trns and ctype in (0, 2):
        key = img[0][0]
        extra += chunk(b'tRNS', b''.join(v.to_bytes(2, 'big') for v in key))
    raw = bytearray()
    for (y0, x0, dy, dx) in (PASSES if interlace else [(0, 0, 1, 1)]):
        if x0 >= w or y0 >= h:
            continue
        for y in range(y0, h, dy):
            raw.append(0)
            raw += pack_row([img[y][x] for x in range(x0, w, dx)], depth)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, interlace)) +
            extra + chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b''))


def magick_digest(path):
    rgba16 = subprocess.run(['convert', path, '-depth', '16', '-endian', 'MSB', 'rgba:-'], capture_output=True, check=True).stdout
    out = bytearray()
    for i in range(0, len(rgba16), 8):
        px = rgba16[i:i + 8:2]  # big-endian: the high bytes
        out += px if px[3] else b'\0\0\0\0'
    return hashlib.sha256(bytes(out)).hexdigest()


def expect_digest(name, data):
    d.write(name, data)
    want = magick_digest(os.path.join(d.work, name))
    w, h = struct.unpack('>II', data[16:24])
    return d.check('matches ImageMagick: ' + name, [d.path(name)], 0,
                   out='width %d\nheight %d\nframes 1\nframe 0 %s\n' % (w, h, want), err='')


usage = r'usage: picture-dump.*'
cases = [
    d.check('--help', ['--help'], 0, out=usage, err=''),
    d.check('-h', ['-h'], 0, out=usage, err=''),
    d.check('help', ['help'], 0, out=usage, err=''),
    d.check('unknown option', ['--frobnicate'], 64, out='',
            err=usage_error('picture-dump', re.escape("unknown option '--frobnicate'"))),
    d.check('no file', [], 64, out='', err=usage_error('picture-dump', 'no file given')),
    d.check('missing file', [d.path('nosuch.png')], 1, out='', err=r'picture-dump: cannot read .*nosuch\.png: .*\n'),
]
made = []
for ctype, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
    for depth in depths:
        for interlace in (0, 1):
            for trns in ((False, True) if ctype in (0, 2, 3) else (False,)):
                w, h = rng.randrange(1, 20), rng.randrange(1, 20)
                name = 't%dd%di%d%s_%dx%d.png' % (ctype, depth, interlace, 'k' if trns else '', w, h)
                made.append((name, make_png(w, h, ctype, depth, interlace, trns)))
with concurrent.futures.ThreadPoolExecutor(8) as pool:
    cases += list(pool.map(lambda nd: expect_digest(*nd), made))

good = make_png(13, 11, 6, 8, 1, False)
damaged = {
    'truncated.png': good[:len(good) // 2],
    'no-end.png': good[:-12],
    'flipped.png': good[:45] + bytes([good[45] ^ 0x40]) + good[46:],
    'garbage.png': b'\x89PNG\r\n\x1a\n' + bytes(rng.randrange(256) for _ in range(300)),
}
for name, data in damaged.items():
    d.write(name, data)
    cases.append(d.check('fails without crashing: ' + name, [d.path(name)], 1, out='',
                         err=r'picture-dump: cannot load .*: .*\n'))
d.write('huge.png', b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 65535, 65535, 8, 6, 0, 0, 0)) +
        chunk(b'IEND', b''))
cases.append(d.check('65535x65535 header gives the size text', [d.path('huge.png')], 1, out='',
                     err=r'picture-dump: cannot load .*: .*either it\'s width or height exceeds the maximum size.*\n'))
d.run_table(cases)
d.finish()
