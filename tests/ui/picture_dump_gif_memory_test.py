#!/usr/bin/python3
"""picture-dump on a GIF of eight screen-sized frames without image data
(about 120 bytes): composing them must hold no more than the current and
the previous screen, where a screen per frame took 2.4 GB for 8192x8192.

    picture_dump_gif_memory_test.py BUILD SIDE [LIMIT_MB] -- PICTURE-DUMP...

With LIMIT_MB the whole run's peak memory must stay under it (the file of
the report: SIDE 8192, 400 MB). Without it, the peak beyond that of a run
on a one-pixel GIF must stay under two screens (SIDE x SIDE x 4 bytes each),
which a screen per frame (eight) passes by far. The digests are checked
too: the first frame is transparent, the others the table's first colour,
opaque."""
import hashlib
import os
import resource
import struct
import subprocess
import sys
import time

args = sys.argv[1:]
split = args.index('--')
build, side = args[0], int(args[1])
limit_mb = int(args[2]) if split > 2 else 0
program = args[split + 1:]
work = os.path.join(build, 'test-tmp', 'picture_dump_gif_memory')
os.makedirs(work, exist_ok=True)


def u16(v):
    return struct.pack('<H', v)


def gif_of(side, frames):
    header = b'GIF89a' + u16(side) + u16(side) + bytes([0xF0, 0, 0]) + bytes([0, 0, 0, 255, 255, 255])
    no_data = bytes([2, 0])  # minimum code size 2, no sub-block

    def frame(interlaced=False, transparent=False):
        gce = bytes([0x21, 0xF9, 4, 1, 0, 0, 0, 0]) if transparent else b''
        return gce + b',' + u16(0) + u16(0) + u16(side) + u16(side) + bytes([0x40 if interlaced else 0]) + no_data

    return header + frame(transparent=True) + b''.join(frame(interlaced=i % 2 == 1) for i in range(frames - 1)) + b';'


def run(name, data):
    """Runs picture-dump on `data`; its output, exit code, peak KB and time."""
    path = os.path.join(work, name)
    with open(path, 'wb') as f:
        f.write(data)
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.monotonic()
    done = subprocess.run(program + [path], capture_output=True)
    took = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if peak < before:
        sys.exit('the peak memory of the run cannot be told apart')
    return done, peak, took


def digest_of(pixel):
    h = hashlib.sha256()
    row = pixel * side
    for _ in range(side):
        h.update(row)
    return h.hexdigest()


problems = []
base_kb = 0
if not limit_mb:
    # The child peak only grows: the small run goes first.
    _, base_kb, _ = run('one_pixel.gif', gif_of(1, 2))
gif = gif_of(side, 8)
assert len(gif) < 130, len(gif)
done, peak_kb, took = run('empty_frames_%d.gif' % side, gif)
clear, black = digest_of(b'\0\0\0\0'), digest_of(b'\0\0\0\xff')
expected = 'width %d\nheight %d\nframes 8\n' % (side, side) + 'frame 0 %s\n' % clear + \
    ''.join('frame %d %s\n' % (i, black) for i in range(1, 8))
out = done.stdout.decode('utf-8', 'replace').replace('\r\n', '\n')
# Frames without data are read with a warning each: partly done.
if done.returncode != 2:
    problems.append('exit %d: %s' % (done.returncode, done.stderr.decode('utf-8', 'replace')[-500:]))
if out != expected:
    problems.append('printed %r, expected %r' % (out[:400], expected[:400]))
screen_kb = side * side * 4 // 1024
if limit_mb and peak_kb > limit_mb * 1000:
    problems.append('peak memory %d MB, at most %d MB' % (peak_kb // 1000, limit_mb))
if not limit_mb and peak_kb - base_kb > 2 * screen_kb:
    problems.append('peak memory %d KB over a one-pixel run, at most two screens (%d KB)' %
                    (peak_kb - base_kb, 2 * screen_kb))
print('picture-dump of %d bytes (%dx%d frames): peak memory %d MB (%d MB over a one-pixel run), %.1f s' %
      (len(gif), side, side, peak_kb // 1000, (peak_kb - base_kb) // 1000, took))
for p in problems:
    print('FAIL: ' + p)
sys.exit(1 if problems else 0)
