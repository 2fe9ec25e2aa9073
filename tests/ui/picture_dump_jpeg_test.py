#!/usr/bin/python3
"""picture-dump's JPEG reading (the Windows build, through GDI+) from
outside, against ImageMagick's decode of the same files: the size, the raw
RGBA pixels (--raw) within a small tolerance, and the printed digest being
the SHA-256 of exactly those pixels. Full-resolution colour and greyscale
must agree to within rounding; with subsampled chroma the two decoders
upsample differently, so only a small mean difference and rare larger ones
are allowed (a swapped channel, a wrong stride or row order is far beyond
them). Also: a file that only starts like a JPEG, and --raw onto an
existing file."""
import hashlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver  # noqa: E402

d = Driver(sys.argv, 'picture-dump')
w = d.work


def magick(*args):
    subprocess.run(['/usr/bin/convert'] + list(args), check=True, stderr=subprocess.DEVNULL)


def reference(path):
    return subprocess.run(['/usr/bin/convert', path, '-depth', '8', 'rgba:-'], capture_output=True,
                          check=True).stdout


# (name, size, extra convert options, whether chroma is subsampled)
pictures = [
    ('one_pixel', '1x1', ['-sampling-factor', '4:4:4'], False),
    ('odd_444', '67x45', ['-sampling-factor', '4:4:4', '-quality', '92'], False),
    ('grey', '33x17', ['-colorspace', 'gray', '-quality', '90'], False),
    ('odd_420', '67x45', ['-sampling-factor', '4:2:0', '-quality', '85'], True),
    ('wide_422', '203x9', ['-sampling-factor', '4:2:2', '-quality', '75'], True),
    ('progressive', '64x48', ['-interlace', 'JPEG', '-quality', '75'], True),
    ('blocky', '40x40', ['-sampling-factor', '4:2:0', '-quality', '15'], True),
]
magick('-seed', '7', '-size', '256x256', 'plasma:', os.path.join(w, 'source.png'))
for name, size, options, _ in pictures:
    magick(os.path.join(w, 'source.png'), '-resize', size + '!', *options, os.path.join(w, name + '.jpg'))

failures = d.failures
for name, size, _, subsampled in pictures:
    jpg, raw = os.path.join(w, name + '.jpg'), os.path.join(w, name + '.raw')
    rc, out, err, took = d.run(['--raw', d.arg(raw), d.arg(jpg)])
    problems = []
    width, height = map(int, size.split('x'))
    ours = open(raw, 'rb').read() if os.path.exists(raw) else b''
    want_out = 'width %d\nheight %d\nframes 1\nframe 0 %s\n' % (width, height, hashlib.sha256(ours).hexdigest())
    if rc != 0 or err:
        problems.append('exit %d, stderr %r' % (rc, err[:300]))
    if out.decode('utf-8', 'replace') != want_out:
        problems.append('stdout %r, expected %r' % (out[:300], want_out))
    ref = reference(jpg)
    if len(ours) != len(ref):
        problems.append('%d bytes of pixels, ImageMagick %d' % (len(ours), len(ref)))
    else:
        diffs = sorted(abs(a - b) for a, b in zip(ours, ref))
        mean, p99, top = sum(diffs) / len(diffs), diffs[int(len(diffs) * 0.99)], diffs[-1]
        limits = (1.5, 10, 32) if subsampled else (0.5, 2, 2)
        if mean > limits[0] or p99 > limits[1] or top > limits[2]:
            problems.append('pixels differ from ImageMagick: mean %.2f, 99th percentile %d, most %d; allowed %s'
                            % (mean, p99, top, limits))
        print('%-60s mean %.2f, 99%% %d, most %d' % (name, mean, p99, top))
    for p in problems:
        failures.append('%s: %s' % (name, p))
    print('%-60s %s (%.1f s)' % (name, 'FAIL' if problems else 'ok', took))

# A file that only starts like a JPEG is an error naming it; an existing
# --raw file is kept without --force and replaced with it.
d.write('fake.jpg', b'\xff\xd8\xff\xe0' + b'not a picture at all' * 20)
d.write('kept.raw', b'keep me')
d.run_table([
    d.check('a file that only starts like a JPEG', [d.path('fake.jpg')], 1, out='',
            err=r'picture-dump: cannot load .*fake\.jpg: .+\n'),
    d.check('--raw onto an existing file', ['--raw', d.path('kept.raw'), d.path('odd_444.jpg')], 3, out='',
            err=r'picture-dump: writing .*kept\.raw: the file exists \(--force replaces it\)\n',
            after=d.unchanged('kept.raw', b'keep me')),
])
d.run_table([
    d.check('--raw --force replaces it', ['--raw', d.path('kept.raw'), '--force', d.path('one_pixel.jpg')], 0,
            err='', after=lambda out, err: [] if os.path.getsize(os.path.join(w, 'kept.raw')) == 4
            else ['kept.raw is not the one pixel']),
])
d.finish()
