#!/usr/bin/python3
"""Checks treeview_streamtool against streams built here, independently of
its writer: exact bytes for `make`, identical resaves of a nested stream with
user data, and exit code 1 within seconds for every bad input."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

TOOL = sys.argv[1]
HEADER = struct.pack('<6H', 0x2045, 0x56, 0x54, 2, 0x20, 0x2046)
failures = []


def record(states, kids=b'', nkids=0, user=b'', height=18, align=50, check=(0, 0)):
    base = struct.pack('<IIHBBBI', nkids, height, states, align, check[0], check[1], 0) + kids
    body = struct.pack('<ii', 2, len(base)) + base
    if user:
        body += struct.pack('<ii', 4, len(user)) + user
    return struct.pack('<ii', 1, len(body)) + body


def stream(records, count=None):
    return HEADER + struct.pack('<I', len(records) if count is None else count) + b''.join(records)


def run(*args):
    start = time.monotonic()
    p = subprocess.run([TOOL, *args], capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode(), p.stderr.decode(), time.monotonic() - start


def check(cond, what):
    if not cond:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    path = lambda name: os.path.join(tmp, name)

    # make 3: defaults save with toInitOnSave, so every node is initialised (0x81).
    rc, _, _, _ = run('make', '3', path('three.bin'))
    check(rc == 0, 'make exit code')
    with open(path('three.bin'), 'rb') as f:
        check(f.read() == stream([record(0x81)] * 3), 'make 3 bytes')
    rc, out, _, _ = run('load', path('three.bin'))
    check(rc == 0 and out.replace('\r', '') == 'nodes=3 top=3\n', 'load output: %r' % out)

    # A nested stream written elsewhere, with user data and check states.
    leaf = record(0x81, user=b'\x01\x02\x03')
    hidden = record(0x01, height=7, check=(2, 2))
    mid = record(0x10E1, leaf + hidden, 2, user=b'abcdefgh', height=30, align=10)
    top = record(0x00E1, mid + leaf, 2, check=(4, 1))
    foreign = stream([top, record(0x0081), record(0x0020)])
    with open(path('foreign.bin'), 'wb') as f:
        f.write(foreign)
    rc, out, err, _ = run('resave', path('foreign.bin'), path('again.bin'))
    check(rc == 0, 'resave exit code: ' + err)
    with open(path('again.bin'), 'rb') as f:
        check(f.read() == foreign, 'resave differs')
    rc, out, _, _ = run('load', path('foreign.bin'))
    check(out.replace('\r', '') == 'nodes=7 top=3\n', 'nested load output: %r' % out)

    good = record(0x81)
    def patched(offset, data):
        r = bytearray(good)
        r[offset:offset + len(data)] = data
        return bytes(r)
    nested = b''.join(struct.pack('<ii', 1, 8 * (100000 - 1 - i) + len(good)) for i in range(100000)) + good
    bad = {
        'eleven bytes': stream([good])[:11],
        'version 3': HEADER[:6] + struct.pack('<H', 3) + HEADER[8:] + struct.pack('<I', 1) + good,
        'wrong magic': b'\x00' + stream([good])[1:],
        'negative chunk size': stream([patched(4, struct.pack('<i', -1))]),
        'chunk past its parent': stream([patched(12, struct.pack('<i', 18))]),
        'child count in a 17-byte body': stream([patched(16, struct.pack('<I', 0xFFFFFFFF))]),
        'replaced anchor type': stream([patched(0, struct.pack('<i', 3))]),
        'stray byte in an anchor': stream([patched(4, struct.pack('<i', 26)) + b'\x00']),
        'nsDeleting in the states': stream([patched(24, struct.pack('<H', 0x90))]),
        '10^5 nested anchors': stream([nested]),
        'missing record': stream([good], count=2),
    }
    full = stream([top])
    truncated = {'truncated at %d' % cut: full[:cut] for cut in range(16, len(full), 29)}
    for name, data in list(bad.items()) + list(truncated.items()):
        with open(path('bad.bin'), 'wb') as f:
            f.write(data)
        commands = [['load', path('bad.bin')]]
        if name in bad:
            commands.append(['resave', path('bad.bin'), path('out.bin')])
        for cmd in commands:
            rc, _, err, took = run(*cmd)
            check(rc == 1, '%s: %s exit %d' % (name, cmd[0], rc))
            check(re.fullmatch(r'treeview_streamtool: loading .*: .* \[20\d\d\]\n', err) is not None,
                  '%s: message %r' % (name, err))
            check(took < 30, '%s: took %.1f s' % (name, took))  # a hang guard, not a speed figure
        check(not os.path.exists(path('out.bin')), name + ': resave wrote a file')

    rc, _, _, _ = run()
    check(rc == 64, 'usage exit code')

for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
