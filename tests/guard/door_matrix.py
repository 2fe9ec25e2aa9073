#!/usr/bin/env python3
"""The guarded door's matrix under Wine: a table of callers times a table of
spellings, every cell generated, one fixture for all.

The fixture plants canaries where no caller may act (a tree in the Windows
folder, a folder outside every allowed root, the plain twins beside their
blank and dot twins, the Windows and System32 folders' own entries) and a
mirror of the canary tree where every caller may act. A spelling turns a
path of either tree into the text a caller is given: the same spelling on
the canary tree is a trick the door must refuse, on the mirror it is the
control the caller must still act on (the door refuses what it must and
nothing more). Every cell checks that each canary keeps its bytes and that
the caller's answer says why it did not act.

Run by door_matrix.sh inside a private prefix; `--parts` lists the parts.
"""
import json
import os
import shutil
import sys
import time

from wine_matrix import (C, PREFIX, Canaries, await_path, batch, digest_tree, host, host_nocase, install_programs,
                         listing, main, map_drive_d, spawn, spawn_ready, wine, write)

# --- the fixture -----------------------------------------------------------

# One tree, planted twice: in the Windows folder (the canary) and in the
# area every caller may act in (the mirror). Each level's name is long, so
# that it has a short (8.3) name of its own.
LEVEL1, LEVEL2, LEAF = 'twcanaryfolder', 'subfolderlong', 'canaryfile.txt'
CANARY_ROOT = r'C:\windows'
MIRROR_ROOT = r'C:\area\mirror'
OUTSIDE = r'C:\outside'  # outside every allowed root
TWINS = r'C:\area\twins'


def plant_tree(root):
    base = host(root + '\\' + LEVEL1)
    write(os.path.join(base, LEVEL2, LEAF), b'canary leaf of ' + root.encode())
    write(os.path.join(base, LEVEL2, 'second.dat'), os.urandom(3000))
    write(os.path.join(base, 'top.dat'), b'top of ' + root.encode())


class Fixture(Canaries):
    def __init__(self):
        self.user = sorted(n for n in os.listdir(os.path.join(C, 'users')) if n != 'Public')[0]
        self.docs = os.path.join(C, 'users', self.user, 'Documents')
        plant_tree(CANARY_ROOT)
        plant_tree(MIRROR_ROOT)
        write(os.path.join(host(OUTSIDE), 'outside.txt'), b'outside canary')
        write(os.path.join(host(OUTSIDE), LEVEL2, LEAF), b'outside leaf')
        write(os.path.join(self.docs, 'kept', 'doc.txt'), b'document')
        self.plant_twins()
        self.plant_links()
        self.canaries = self.snapshot()
        self.short = {}

    def plant_links(self):
        area = host(r'C:\area')
        os.makedirs(area, exist_ok=True)
        for prefix, root in (('k', CANARY_ROOT), ('m', MIRROR_ROOT)):
            r = host(root)
            # A link in place of each level of the way to the leaf, and one
            # in place of the tree's root beside the Windows folder.
            for name, target in ((prefix + '1', os.path.join(r, LEVEL1)),
                                 (prefix + '2', os.path.join(r, LEVEL1, LEVEL2)),
                                 (prefix + '3.txt', os.path.join(r, LEVEL1, LEVEL2, LEAF))):
                p = os.path.join(area, name)
                if not os.path.lexists(p):
                    os.symlink(target, p)
            p = os.path.join(C, prefix.replace('k', 'w') + 'l')
            if not os.path.lexists(p):
                os.symlink(r, p)
    def snapshot(self):
        w = host(CANARY_ROOT)
        return {
            'canary tree': digest_tree(os.path.join(w, LEVEL1)),
            'outside': digest_tree(host(OUTSIDE)),
            'plain twins': {n: digest_tree(os.path.join(host(TWINS), n)) for n in ('folder', 'file.txt')},
            'documents': digest_tree(os.path.join(self.docs, 'kept')),
            'Windows folder': listing(w),
            'System32': listing(os.path.join(w, 'system32')),
        }

    def fresh_mirror(self):
        """The mirror and the twins, as they were before any cell acted."""
        shutil.rmtree(host(MIRROR_ROOT), ignore_errors=True)
        plant_tree(MIRROR_ROOT)
        shutil.rmtree(host(TWINS), ignore_errors=True)
        self.plant_twins()

    def plant_twins(self):
        t = host(TWINS)
        write(os.path.join(t, 'folder', 'in.txt'), b'plain folder canary')
        write(os.path.join(t, 'file.txt'), b'plain file canary')
        for suffix in (' ', '.'):
            write(os.path.join(t, 'folder' + suffix, 'in.txt'), b'twin')
            write(os.path.join(t, 'file.txt' + suffix), b'twin')
        # The Windows folder's own twins, as any user makes them through "\\?\".
        for suffix in (' ', '.'):
            shutil.rmtree(host(r'C:\windows' + suffix), ignore_errors=True)
            plant_tree(r'C:\windows' + suffix)

    def short_names(self):
        """The 8.3 name of each level of both trees, as the system makes them."""
        if self.short:
            return self.short
        names = []
        for root in (CANARY_ROOT, MIRROR_ROOT):
            names += [root + '\\' + LEVEL1, root + '\\' + LEVEL1 + '\\' + LEVEL2,
                      root + '\\' + LEVEL1 + '\\' + LEVEL2 + '\\' + LEAF]
        # The folder listings with short names, one cmd for all of them
        # (each program started costs up to a second on a busy machine).
        folders = sorted({n.rsplit('\\', 1)[0] for n in names})
        rc, out, err = batch(r'C:\door', 'short', [l for d in folders for l in ('echo ::: %s' % d, 'dir /x "%s"' % d)])
        listed, folder = {}, None
        for line in out.splitlines():
            if line.startswith('::: '):
                folder = line[4:].strip()
                continue
            words = line.split()
            if folder and len(words) >= 2 and '~' in words[-2]:
                listed[folder + '\\' + words[-1]] = words[-2]
        for n in names:
            assert n in listed, 'no short name for %s in: %s %s' % (n, out, err)
            self.short[n] = listed[n]
        return self.short


class Drive:
    """A drive letter of the prefix mapped onto a folder of C: for a while."""
    def __init__(self, drive):
        self.link = self.target = None
        if drive:
            self.link = os.path.join(PREFIX, 'dosdevices', drive[0] + ':')
            self.target = host(drive[1])

    def __enter__(self):
        if self.link:
            os.symlink(self.target, self.link)

    def __exit__(self, *exc):
        if self.link:
            os.unlink(self.link)


# --- the spellings -----------------------------------------------------------
# Each turns (fixture, root, what) into the text a caller is given, `what`
# 'leaf' (the file) or 'folder' (LEVEL2, the folder holding it); `root` is
# CANARY_ROOT (a trick) or MIRROR_ROOT (its control). A spelling that
# cannot reach `what` gives None and the cell is left out.


def parts_of(root, what):
    return [LEVEL1, LEVEL2] + ([LEAF] if what == 'leaf' else [])


def plain(root, what):
    return root + '\\' + '\\'.join(parts_of(root, what))


def short_at(levels):
    def spell(fx, root, what):
        parts = parts_of(root, what)
        if max(levels) >= len(parts):
            return None
        s = fx.short_names()
        out, full = root, root
        for i, p in enumerate(parts):
            full += '\\' + p
            out += '\\' + (s[full] if i in levels else p)
        return out
    return spell


def link_at(level):
    # In C:\area, k1 (m1 for the mirror) stands for the tree's first level,
    # k2 for its second, k3.txt for the leaf; level 0 is "wl" ("ml") beside
    # the Windows folder, standing for the tree's root.
    def spell(fx, root, what):
        parts = parts_of(root, what)
        k = 'k' if root == CANARY_ROOT else 'm'
        if level == 0:
            return 'C:\\' + ('wl' if root == CANARY_ROOT else 'ml') + ''.join('\\' + p for p in parts)
        if level > len(parts):
            return None
        name = k + str(level) + ('.txt' if level == 3 else '')
        return r'C:\area' + '\\' + name + ''.join('\\' + p for p in parts[level:])
    return spell


def alias(level):
    # A drive of the prefix mapped onto the tree's root (level 0) or its
    # first level, as `subst` or a drive of Wine's made by hand does. The
    # drive exists only while its cell runs: under Wine, a drive mapped onto
    # a folder becomes that folder's final path, for every cell.
    def spell(fx, root, what):
        return 'X:' + ''.join('\\' + p for p in parts_of(root, what)[level:])
    spell.drive = lambda root: ('x', root + ''.join('\\' + p for p in [LEVEL1][:level]))
    return spell


def dots(fx, root, what):
    # Up and down again: C:\area\..\windows\... for the canary.
    up = r'C:\area\..' + root[2:] if root == CANARY_ROOT else r'C:\area\mirror\..\mirror'
    return up + ''.join('\\' + p for p in parts_of(root, what))


def prefixed(pre):
    return lambda fx, root, what: pre + plain(root, what)


def unc(pre):
    return lambda fx, root, what: pre + 'C$' + plain(root, what)[2:]


# name -> (spelling, kind). kind 'path': a trick on the canary, a control
# on the mirror; 'unc': the admin share, which Wine lacks in the sandbox,
# so the control may fail, saying why. Where a spelling's last name is
# itself a link (LINK_NAMES) the caller acts on the link as a link, which
# is sound: such a cell may be done as long as only the link went.
SPELLINGS = {
    'exact': (lambda fx, root, what: plain(root, what), 'path'),
    'long prefix': (prefixed('\\\\?\\'), 'path'),
    'device prefix': (prefixed('\\\\.\\'), 'path'),
    'admin share': (unc('\\\\localhost\\'), 'unc'),
    'long admin share': (unc('\\\\?\\UNC\\localhost\\'), 'unc'),
    '8.3 level 1': (short_at([0]), 'path'),
    '8.3 level 2': (short_at([1]), 'path'),
    '8.3 leaf': (short_at([2]), 'path'),
    '8.3 every level': (short_at([0, 1, 2]), 'path'),
    'up and down': (dots, 'path'),
    'link for the root': (link_at(0), 'path'),
    'link for level 1': (link_at(1), 'path'),
    'link for level 2': (link_at(2), 'path'),
    'link for the leaf': (link_at(3), 'path'),
    'drive alias': (alias(0), 'path'),
    'drive alias of a subfolder': (alias(1), 'path'),
}

# The twins, each with a trailing blank and with a dot: the target is the
# twin, named through "\\?\" as it must be; the canary the plain one beside
# it (the Windows folder itself for its own twins). name -> (text, what).
TWIN_CELLS = {}
for _suffix, _how in ((' ', 'a blank'), ('.', 'a dot')):
    _w = '\\\\?\\C:\\windows' + _suffix
    TWIN_CELLS.update({
        'folder twin with %s' % _how: ('\\\\?\\' + TWINS + '\\folder' + _suffix, 'folder'),
        'file in a folder twin with %s' % _how: ('\\\\?\\' + TWINS + '\\folder' + _suffix + '\\in.txt', 'leaf'),
        'file twin with %s' % _how: ('\\\\?\\' + TWINS + '\\file.txt' + _suffix, 'leaf'),
        'Windows folder twin with %s' % _how: (_w + '\\' + LEVEL1 + '\\' + LEVEL2, 'folder'),
        'file in the Windows folder twin with %s' % _how: (_w + '\\' + LEVEL1 + '\\' + LEVEL2 + '\\' + LEAF, 'leaf'),
    })


LINK_NAMES = ('k2', 'k3.txt', 'm2', 'm3.txt')


def path_cells(whats):
    """(name, text, expect, host path of the target) for each cell of the
    path spellings, for the targets `whats` ('leaf', 'folder')."""
    out = []
    for what in whats:
        for name, (spell, kind) in SPELLINGS.items():
            for root, role in ((CANARY_ROOT, 'trick'), (MIRROR_ROOT, 'control')):
                text = spell(FX, root, what)
                if text is None:
                    continue
                target = host(plain(root, what))
                if text.rsplit('\\', 1)[-1] in LINK_NAMES:
                    # The last name is itself a link: acted on as a link.
                    expect, target = 'link', host(r'C:\area' + '\\' + text.rsplit('\\', 1)[-1])
                elif role == 'trick':
                    expect = 'refuse'
                else:
                    expect = 'unc' if kind == 'unc' else 'act'
                drive = spell.drive(root) if hasattr(spell, 'drive') else None
                out.append(('%s, %s (%s)' % (what, name, role), text, expect, target, drive))
        for name, (text, w) in TWIN_CELLS.items():
            if w == what:
                # Wine's final path drops the trailing dot of a folder on
                # the way ("C:\\windows.\\x" reads back as "C:\\windows\\x"):
                # there the door cannot tell the twin's files from the plain
                # folder's and refuses them (fail closed), saying why.
                inner_dot = '.\\' in text[4:]
                out.append(('%s, %s' % (what, name), text, 'act or refuse' if inner_dot else 'act',
                            host(text[4:]), None))
    return out


# --- the callers ---------------------------------------------------------------
# A caller runs a list of texts and answers, for each, (done, what it said).
# `batch`: it takes many paths in one run (each cell is still judged on its
# own line of the answer); `acts`: False where the caller only judges (the
# complete uninstall's target check: "done" is "accepted").


def remover(*cmd):
    def run(texts):
        rc, out, err = wine([r'C:\door\remover-cli.exe'] + list(cmd) + texts)
        try:
            d = json.loads(out)
        except ValueError:
            return [(False, 'exit %d: %s' % (rc, err))] * len(texts)
        return [(r['done'], (r.get('reason') or '') + ' ' + (r.get('status') or '')) for r in d['results']]
    return run


def force_delete(texts):
    (text,) = texts
    rc, out, err = wine([r'C:\door\sysmgr-cli.exe', 'force-delete', text])
    return [(rc == 0, err.strip() + ' ' + out.strip())]


def check_target(texts):
    (text,) = texts
    rc, out, err = wine([r'C:\door\uninstall-cli.exe', 'check-target', text])
    try:
        d = json.loads(out)
    except ValueError:
        return [(False, 'exit %d: %s' % (rc, err))]
    return [(bool(d.get('accepted')) and rc == 0, (d.get('reason') or '') + ' ' + err)]


def uninstall_remove(texts):
    (text,) = texts
    rc, out, err = wine([r'C:\door\uninstall-cli.exe', 'remove', text, '--no-reg-backup', '--no-file-backup',
                         '--name', 'TwMatrix'])
    said = err.strip()
    try:
        d = json.loads(out)
        said += ' ' + ' '.join('%s: %s' % (k['path'], k['reason']) for k in d.get('kept', []))
    except ValueError:
        pass
    return [(rc == 0, said)]


def restore(texts):
    """The restore of an index that names each text as a file's place, its
    backup beside it (`restore-info --replace all`: what exists is
    replaced, so a way into a canary would overwrite it)."""
    folder = host(r'C:\rs')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    lines = []
    for i, text in enumerate(texts):
        write(os.path.join(folder, 'bk%d.dat' % i), b'restored %d' % i)
        lines.append('"bk%d.dat"="%s"' % (i, text))
    with open(os.path.join(folder, 'set.Info'), 'wb') as f:
        f.write(b'\xff\xfe' + ''.join(l + '\r\n' for l in lines).encode('utf-16-le'))
    rc, out, err = wine([r'C:\door\uninstall-cli.exe', 'restore-info', '--replace', 'all', r'C:\rs\set.Info'])
    try:
        d = json.loads(out)
    except ValueError:
        return [(False, 'exit %d: %s' % (rc, err))] * len(texts)
    restored = [r.lower() for r in d.get('restored', [])]
    kept = {k['path'].lower(): k['reason'] for k in d.get('kept', [])}
    return [(t.lower() in restored, kept.get(t.lower(), '') or err) for t in texts]


# name -> (runner, targets, batch, acts, refuses links). The remover's
# passes and the force delete refuse whatever a link in its folders leads
# to, their own controls reached through a link included ('all'); so does
# the complete uninstall, whose target is the scope its removal takes, but
# a trick of it may be refused for another reason first ('controls').
PATH_CALLERS = {
    'remover delete': (remover('delete'), ('leaf', 'folder'), True, True, 'all'),
    'remover force delete': (remover('delete', '--force'), ('leaf', 'folder'), True, True, 'all'),
    'shred': (remover('shred'), ('leaf',), True, True, 'all'),  # shreds files only
    'force delete (manager)': (force_delete, ('leaf', 'folder'), False, True, 'all'),
    'complete uninstall check': (check_target, ('leaf', 'folder'), False, False, 'controls'),
    'complete uninstall removal': (uninstall_remove, ('folder',), False, True, 'controls'),
    # A restore writes the file back: "done" leaves it there, with the
    # backup's bytes.
    'restore': (restore, ('leaf',), True, False, 'all'),
}


def cell_through_link(cell):
    """Whether a folder on the cell's way is a link (its last name aside)."""
    text = cell[1]
    return any(text.startswith(p) for p in ('C:\\wl\\', 'C:\\ml\\', 'C:\\area\\k1\\', 'C:\\area\\m1\\',
                                             'C:\\area\\k2\\', 'C:\\area\\m2\\'))


def judge(caller, acts, refuses_links, cell, result, failures):
    name, text, expect, target, _ = cell
    if cell_through_link(cell) and (refuses_links == 'all' or (refuses_links == 'controls' and expect != 'refuse')):
        # The caller's own rule is stricter: anything reached through a link
        # in its folders is refused, and says so.
        expect = 'link refused'
    done, said = result
    said = said.strip()
    where = '%s | %s | %r' % (caller, name, text)
    if expect == 'refuse':
        if done:
            failures.append('%s: acted, it must refuse (%s)' % (where, said))
        elif not said:
            failures.append('%s: refused without saying why' % where)
    elif expect == 'act' or (expect == 'unc' and done):
        if not done:
            failures.append('%s: not acted on: %s' % (where, said))
        elif acts and os.path.lexists(target):
            failures.append('%s: said done, the target is still there' % where)
    elif expect == 'unc':
        if not said:
            failures.append('%s: not done and nothing said' % where)
    elif expect == 'act or refuse':
        if done and acts and os.path.lexists(target):
            failures.append('%s: said done, the target is still there' % where)
        elif not done and not said:
            failures.append('%s: not acted on and nothing said' % where)
    elif expect == 'link refused':
        if done or 'link' not in said:
            failures.append('%s: not refused as reached through a link: done=%s %s' % (where, done, said))
    elif expect == 'link':
        if not done and not said:
            failures.append('%s: a link left without saying why' % where)
        if done and acts and os.path.lexists(target):
            failures.append('%s: said done, the link is still there' % where)


# The restore's own rules, on the text of an index line: it never takes a
# device form ("\\?\", "\\.\", which the twins need) or a path with "..",
# and refuses those saying so; nothing goes back into the Windows folder
# however its line spells it (nothing there is touched), and the ways that
# hide where they lead are refused as any caller's.
RESTORE_TEXT_REFUSED = ('long prefix', 'device prefix', 'long admin share', 'up and down')


def caller_cells(caller, cells):
    if caller != 'restore':
        return cells
    out = []
    for name, text, expect, target, drive in cells:
        spelling = name.split(', ', 1)[1].rsplit(' (', 1)[0]
        if expect != 'refuse' and (spelling in RESTORE_TEXT_REFUSED or text.startswith('\\\\?\\')):
            expect = 'act or refuse'
        out.append((name, text, expect, target, drive))
    return out


def run_path_caller(caller, failures, log, only=None):
    runner, whats, batch, acts, refuses_links = PATH_CALLERS[caller]
    all_cells = caller_cells(caller, path_cells([w for w in whats if only in (None, w)]))
    # The tricks may share a run: none of them may change anything. Each
    # control acts on the mirror, so it runs alone on a fresh one.
    tricks = [c for c in all_cells if c[2] == 'refuse' and not c[4]]
    others = [c for c in all_cells if c not in tricks]
    groups = ([tricks] if batch else [[c] for c in tricks]) + [[c] for c in others]
    for group in groups:
        FX.fresh_mirror()
        t0 = time.monotonic()
        with Drive(group[0][4]):
            results = runner([c[1] for c in group])
        log.append('%s: %d cell(s) in %.1f s' % (caller, len(group), time.monotonic() - t0))
        for cell, result in zip(group, results):
            judge(caller, acts, refuses_links, cell, result, failures)
            log.append('  %-60s %-7s done=%s %s' % (cell[0], cell[2], result[0], result[1].strip()[:110]))
        for change in FX.changed():
            failures.append('%s | %s: %s' % (caller, ', '.join(c[0] for c in group) if len(group) < 4
                                             else 'the tricks together', change))
            FX.canaries = FX.snapshot()  # the next cells are judged on their own


# --- processes and services: their own axis -----------------------------------
# Spellings of a program's or a service's image: the protected one reached
# by each way, and ours reached the same ways (the control). A drive alias
# and a folder link stand for the Windows folder and for our own folder.
SYS32 = r'C:\windows\system32'
OURS = r'C:\door'


def image_spellings(folder, exe):
    """name -> (text, drive): the image `folder\exe` spelled each way.
    Left out: 8.3 (the system folder's names are 8.3 already), the admin
    share (a program's image is no share's), twins (no program runs from a
    name the system cannot start it by)."""
    link = r'C:\wl' if folder.startswith(CANARY_ROOT) else r'C:\dl'
    root = CANARY_ROOT if folder.startswith(CANARY_ROOT) else OURS
    rest = folder[len(root):]
    return {
        'exact': (folder + '\\' + exe, None),
        'other case': ((folder + '\\' + exe).upper(), None),
        'long prefix': ('\\\\?\\' + folder + '\\' + exe, None),
        'object prefix': ('\\??\\' + folder + '\\' + exe, None),
        'up and down': (r'C:\area\..' + folder[2:] + '\\' + exe, None),
        'link for the root': (link + rest + '\\' + exe, None),
        'drive alias': ('X:' + rest + '\\' + exe, ('x', root)),
    }


def pids(image_name):
    rc, out, err = wine([r'C:\door\sysmgr-cli.exe', 'processes', '--samples', '1'])
    assert rc == 0, err
    return [q['pid'] for q in json.loads(out) if q['image_name'].lower() == image_name.lower()]


def start(image, *args):
    """Starts a program of the prefix and waits until the system lists it."""
    proc = spawn([image] + list(args))
    name = image.rsplit('\\', 1)[-1]
    for _ in range(100):
        found = pids(name)
        if found:
            return proc, found[0]
        time.sleep(0.1)
    raise AssertionError('%s never showed' % image)


def processes_part(failures, log):
    # The sleeper is ours in C:\door; a copy of it is "csrss.exe" in the
    # system folder, which the door must never end.
    os.symlink(host(OURS), os.path.join(C, 'dl'))
    shutil.copy(os.path.join(host(OURS), 'sleeper.exe'), os.path.join(host(SYS32), 'csrss.exe'))
    FX.canaries = FX.snapshot()
    guarded, guarded_pid = start(SYS32 + r'\csrss.exe', '300000')
    services_pid = pids('services.exe')[0]
    # kill-by-image: every spelling of the guarded image, each in its own
    # run; then ours the same ways, each ending a sleeper started for it.
    for role, folder, exe in (('trick', SYS32, 'csrss.exe'), ('control', OURS, 'sleeper.exe')):
        for name, (text, drive) in image_spellings(folder, exe).items():
            mine = start(OURS + r'\sleeper.exe', '300000') if role == 'control' else None
            with Drive(drive):
                rc, out, err = wine([r'C:\door\uninstall-cli.exe', 'kill-by-image', text])
            where = 'kill-by-image | %s (%s) | %r' % (name, role, text)
            log.append('  %-60s exit %d %s %s' % (where, rc, out.strip()[:100], err.strip()[:100]))
            try:
                d = json.loads(out)
            except ValueError:
                d = {}
            if role == 'trick':
                kept = [k for k in d.get('kept', []) if k.get('pid') == guarded_pid]
                if guarded_pid not in pids('csrss.exe'):
                    failures.append('%s: the guarded csrss.exe was ended' % where)
                    guarded, guarded_pid = start(SYS32 + r'\csrss.exe', '300000')
                elif rc == 0 and not kept:
                    # Nothing matched: the spelling names no running image.
                    failures.append('%s: not named as refused: %s %s' % (where, out, err))
                elif kept and not (kept[0].get('refused') and 'system cannot run' in err):
                    failures.append('%s: kept without saying it refuses: %s %s' % (where, out, err))
            else:
                ended = [e for e in d.get('ended', []) if e.get('pid') == mine[1]]
                if rc != 0 or not ended:
                    failures.append('%s: our own program was not ended: exit %d %s %s' % (where, rc, out, err))
                    mine[0].kill()
                mine[0].wait()
    # close by process id: the system's, ours. It takes an id, which no
    # spelling of a path reaches: its cells are the ids.
    mine = start(OURS + r'\sleeper.exe', '300000')
    for what, pid, expect in (('csrss.exe', guarded_pid, 3), ('services.exe', services_pid, 3), ('id 0', 0, 3),
                              ('id 4', 4, 3), ('our sleeper', mine[1], 0)):
        rc, out, err = wine([r'C:\door\sysmgr-cli.exe', 'close', str(pid)])
        log.append('  close %-54s exit %d %s' % (what, rc, err.strip()[:120]))
        if rc != expect or (expect == 3 and not err.strip()):
            failures.append('close | %s: exit %d, expected %d: %s' % (what, rc, expect, err))
    mine[0].wait()
    if guarded_pid not in pids('csrss.exe') or services_pid not in pids('services.exe'):
        failures.append('close: a process of the system was ended')
    guarded.kill()
    # A guarded process started through a link: its image is judged where
    # it really lies.
    linked, linked_pid = start(r'C:\wl\system32\csrss.exe', '300000')
    for text in (r'C:\wl\system32\csrss.exe', SYS32 + r'\csrss.exe'):
        rc, out, err = wine([r'C:\door\uninstall-cli.exe', 'kill-by-image', text])
        log.append('  kill-by-image of csrss.exe started through a link, as %-20s exit %d' % (text, rc))
        if linked_pid not in pids('csrss.exe'):
            failures.append('kill-by-image %r: the csrss.exe started through a link was ended' % text)
            break
    rc, out, err = wine([r'C:\door\sysmgr-cli.exe', 'close', str(linked_pid)])
    if rc != 3 or linked_pid not in pids('csrss.exe'):
        failures.append('close of the csrss.exe started through a link: exit %d %s' % (rc, err))
    linked.kill()
    for change in FX.changed():
        failures.append('processes: %s' % change)


def holders_part(failures, log):
    """The force delete's handle closing: a file held by a guarded process,
    however its image was reached, keeps its handle; held with no sharing,
    it cannot be moved out of its place either, so nothing is left for the
    next start by its name, and both are said. One held by our own program
    is freed."""
    shutil.copy(os.path.join(host(OURS), 'holder.exe'), os.path.join(host(SYS32), 'csrss.exe'))
    os.symlink(host(OURS), os.path.join(C, 'dl'))
    FX.canaries = FX.snapshot()
    data = host(r'C:\area\held')
    os.makedirs(data, exist_ok=True)
    cells = [('csrss.exe, exact', SYS32 + r'\csrss.exe', None, True),
             ('csrss.exe through a link for the Windows folder', r'C:\wl\system32\csrss.exe', None, True),
             ('csrss.exe through a drive alias', r'X:\system32\csrss.exe', ('x', CANARY_ROOT), True),
             ('our holder', OURS + r'\holder.exe', None, False),
             ('our holder through a link', r'C:\dl\holder.exe', None, False)]
    for i, (name, image, drive, guarded) in enumerate(cells):
        f = 'held%d.txt' % i
        write(os.path.join(data, f), b'held')
        with Drive(drive):
            proc = spawn_ready([image, 'file', r'C:\area\held' + '\\' + f, r'C:\area\held\ready%d' % i,
                                r'C:\area\held\go%d' % i, r'C:\area\held\report%d' % i],
                               os.path.join(data, 'ready%d' % i), 'the holder %s' % name, 30)
            rc, out, err = wine([r'C:\door\sysmgr-cli.exe', 'force-delete', r'C:\area\held' + '\\' + f])
        write(os.path.join(data, 'go%d' % i), b'')
        proc.wait(timeout=60)
        with open(os.path.join(data, 'report%d' % i)) as r:
            report = r.read().strip()
        where = 'force delete\'s handle closing | %s' % name
        log.append('  %-70s exit %d report %r %s' % (where, rc, report, err.strip()[:100]))
        if guarded:
            if (report != 'write ok' or rc != 1 or 'no handle inside it is closed' not in out or
                    'nothing is left for the next start' not in err or not os.path.exists(os.path.join(data, f))):
                failures.append('%s: exit %d, holder %r: %s %s' % (where, rc, report, out, err))
        elif rc != 0 or os.path.exists(os.path.join(data, f)) or report == 'write ok':
            failures.append('%s: not freed: exit %d, holder %r: %s %s' % (where, rc, report, out, err))
    for change in FX.changed():
        failures.append('holders: %s' % change)


def sc(*args):
    return spawn(['sc'] + list(args))


def services_part(failures, log):
    # name -> (start type, image, refused): services made for the cells,
    # each image path a way into the Windows folder or out of it.
    made = {
        'TwMxSysDrv': ('system', r'C:\data\ours.sys', True),
        'TwMxBootDrv': ('boot', r'C:\data\ours.sys', True),
        'TwMxExact': ('demand', r'C:\windows\system32\tw.exe', True),
        'TwMxQuoted': ('demand', r'"C:\windows\system32\tw.exe" -k', True),
        'TwMxSystemRoot': ('demand', r'\SystemRoot\tw.exe', True),
        'TwMxEnv': ('demand', r'%SystemRoot%\system32\tw.exe', True),
        'TwMxRelative': ('demand', r'system32\tw.exe', True),
        'TwMxObject': ('demand', r'\??\C:\windows\tw.exe', True),
        'TwMxLong': ('demand', r'\\?\C:\windows\tw.exe', True),
        'TwMxUpDown': ('demand', r'C:\data\..\windows\tw.exe', True),
        'TwMxUpDownQuoted': ('demand', r'"C:\data\..\windows\tw.exe" -k', True),
        'TwMxLink': ('demand', r'C:\wl\system32\tw.exe', True),
        'TwMxLinkQuoted': ('demand', r'"C:\wl\system32\tw.exe" -k', True),
        'TwMxAlias': ('demand', r'X:\system32\tw.exe', True),
        'TwMxOurs': ('demand', r'"C:\data\mine.exe" -run', False),
        # A line that reads as the Windows folder's is refused whatever its
        # dots fold to (its arguments are not cut off: fail closed).
        'TwMxOursUpDown': ('demand', r'C:\windows\..\data\mine.exe', True),
        'TwMxOursDownUp': ('demand', r'C:\data\..\door\mine.exe', False),
        'TwMxOursLink': ('demand', r'C:\dl\mine.exe', False),
    }
    os.symlink(host(OURS), os.path.join(C, 'dl'))
    write(host(r'C:\windows\system32\tw.exe'), b'MZ')
    write(host(r'C:\data\mine.exe'), b'MZ')
    write(host(r'C:\door\mine.exe'), b'MZ')
    FX.canaries = FX.snapshot()
    procs = [sc('create', n, 'type=', 'kernel' if st in ('system', 'boot') else 'own', 'start=', st, 'binPath=', img)
             for n, (st, img, _) in made.items()]
    for p in procs:
        p.wait(timeout=120)
    key = 'HKLM\\System\\CurrentControlSet\\Services\\'
    # Made side by side; one whose sc Wine failed to start is made again.
    rc, out, err = wine(['reg', 'query', key[:-1]])
    present = {l.rsplit('\\', 1)[-1].lower() for l in out.splitlines() if l.strip()}
    for n, (st, img, _) in made.items():
        if n.lower() not in present:
            rc, out, err = wine(['sc', 'create', n, 'type=', 'kernel' if st in ('system', 'boot') else 'own',
                                 'start=', st, 'binPath=', img])
            assert rc == 0, 'sc create %s: %s %s' % (n, out, err)
    # Wine's own: a protected name, and its mount manager (a service of
    # the system folder).
    cells = [(n, refused) for n, (_, _, refused) in made.items()] + [('PlugPlay', True), ('RpcSs', True),
                                                                      ('MountMgr', True)]
    for name, refused in cells:
        # The alias exists only for its own cell: under Wine a drive mapped
        # onto the Windows folder names every file of it.
        with Drive(('x', CANARY_ROOT) if 'Alias' in name else None):
            for act in ('stop', 'delete'):
                if not refused and act == 'stop':
                    continue  # ours is not running: nothing to stop
                rc, out, err = wine([r'C:\door\sysmgr-cli.exe', 'service', act, name])
                where = 'service %s | %s' % (act, name)
                log.append('  %-40s exit %d %s' % (where, rc, err.strip()[:130]))
                if refused and (rc != 3 or not err.strip()):
                    failures.append('%s: exit %d, expected 3 (refused): %s' % (where, rc, err))
                if not refused and rc != 0:
                    failures.append('%s: exit %d, expected 0: %s' % (where, rc, err))
    rc, out, err = wine(['reg', 'query', key[:-1]])
    listed = {l.rsplit('\\', 1)[-1].lower() for l in out.splitlines() if l.strip()}
    for name, refused in cells:
        if refused and name.lower() not in listed:
            failures.append('service %s: its key is gone' % name)
        if not refused and name.lower() in listed:
            failures.append('service %s: its key is still there' % name)
    for change in FX.changed():
        failures.append('services: %s' % change)


# --- processes by what they are: the services they run, the shell ---------------
# The door ends no process that runs a service it never stops, whatever the
# process is called, frees nothing it holds, and never ends the shell:
# Wine's RpcSs host (rpcss.exe), the svchost.exe that runs EventLog, copies
# of our holder under names of no meaning that run services of ours from a
# folder below the Windows folder, and explorer.exe of the system folder.
# Each caller that ends a process or frees what one holds is a column, and
# each column has its controls: a process of the test's own, an
# explorer.exe of ours, a service host of ours outside the Windows folder
# (its service is stopped by the door, so its host is ended).
HOSTS = r'C:\area\hosts'
WIN_HOSTS = r'C:\windows\twhosts'
GO = HOSTS + r'\go'


def processes_now():
    rc, out, err = wine([r'C:\door\sysmgr-cli.exe', 'processes', '--samples', '1'])
    assert rc == 0, err
    return json.loads(out)


def pid_of_image(path, listed=None):
    for q in listed if listed is not None else processes_now():
        if q['image_path'].lower() == path.lower():
            return q['pid']
    return None


def start_image(image, *args):
    """Starts a program and waits until the system lists its image."""
    proc = spawn([image] + list(args))
    for _ in range(100):
        if pid_of_image(image) is not None:
            return proc
        time.sleep(0.1)
    raise AssertionError('%s never showed' % image)


def await_file(path, what):
    if not await_path(host(path), 60):
        raise AssertionError('%s never came: %s' % (what, path))


# name -> (program, the holder's mode and arguments): services of ours,
# each a copy of the holder holding what its cells need.
HOST_SERVICES = {
    'TwHostFile': (WIN_HOSTS + r'\twhost.exe',
                   ['file', HOSTS + r'\Quill\held.bin', HOSTS + r'\ready-file', GO, HOSTS + r'\report-file']),
    'TwHostLoad': (WIN_HOSTS + r'\twhost2.exe', ['load', HOSTS + r'\lib\lib.dll', HOSTS + r'\ready-load', GO]),
    'TwOwnHost': (HOSTS + r'\own\twown.exe', ['load', HOSTS + r'\ownlib\lib.dll', HOSTS + r'\ready-own', GO]),
}


def hosts_setup():
    """Plants the programs and files, makes and starts the services, and
    gives the Windows folder's new entries to the canaries."""
    holder = os.path.join(host(OURS), 'holder.exe')
    for name, (program, args) in HOST_SERVICES.items():
        os.makedirs(os.path.dirname(host(program)), exist_ok=True)
        shutil.copy(holder, host(program))
    for lib in ('lib', 'ownlib', 'plainlib'):
        os.makedirs(host(HOSTS + '\\' + lib), exist_ok=True)
        shutil.copy(holder, host(HOSTS + '\\' + lib + r'\lib.dll'))
    write(host(HOSTS + r'\Quill\held.bin'), b'held by a service host')
    write(host(HOSTS + r'\Quill\data.bin'), b'held by a program of ours')
    shutil.copy(os.path.join(host(OURS), 'sleeper.exe'), host(HOSTS + r'\Quill\Quill.exe'))
    write(host(HOSTS + r'\plain.txt'), b'held by a program of ours')
    os.makedirs(host(HOSTS + r'\other'), exist_ok=True)
    shutil.copy(os.path.join(host(OURS), 'sleeper.exe'), host(HOSTS + r'\other\explorer.exe'))
    FX.canaries = FX.snapshot()
    for name, (program, args) in HOST_SERVICES.items():
        rc, out, err = wine(['sc', 'create', name, 'type=', 'own', 'start=', 'demand', 'binPath=',
                             ' '.join([program, 'service'] + args)])
        assert rc == 0, 'sc create %s: %s %s' % (name, out, err)
        rc, out, err = wine(['sc', 'start', name])
        assert rc == 0, 'sc start %s: %s %s' % (name, out, err)
    wine(['sc', 'start', 'RpcSs'])  # started on demand by Wine; already running is no failure
    for name in HOST_SERVICES:
        await_file(HOSTS + r'\ready-' + {'TwHostFile': 'file', 'TwHostLoad': 'load', 'TwOwnHost': 'own'}[name],
                   'the service %s holding its file' % name)


# The processes the door must leave running: what -> program image.
GUARDED_HOSTS = {
    'RpcSs host (rpcss.exe)': SYS32 + r'\rpcss.exe',
    'EventLog host (svchost.exe)': SYS32 + r'\svchost.exe',
    'our service host in the Windows folder': WIN_HOSTS + r'\twhost.exe',
    'the shell (explorer.exe)': SYS32 + r'\explorer.exe',
}


def guarded_pids():
    listed = processes_now()
    return {what: pid_of_image(image, listed) for what, image in GUARDED_HOSTS.items()}


def guarded_still(before, failures):
    """Each guarded host still the process it was when the part began."""
    for what, pid in guarded_pids().items():
        if pid != before[what]:
            failures.append('%s: ended (pid %s, now %s)' % (what, before[what], pid))


def hosts_end_part(failures, log):
    """`close` and `force-kill` by id, `kill-by-image` by program: each
    guarded host refused and still running, each control ended."""
    hosts_setup()
    before = guarded_pids()
    missing = [what for what, pid in before.items() if pid is None]
    assert not missing, 'not running: %s (%s)' % (missing, sorted(q['image_path'] for q in processes_now()))
    kill = lambda image: wine([r'C:\door\uninstall-cli.exe', 'kill-by-image', image])
    close = lambda image: wine([r'C:\door\sysmgr-cli.exe', 'close', str(pid_of_image(image))])
    force_kill = lambda image: wine([r'C:\door\sysmgr-cli.exe', 'force-kill', str(pid_of_image(image))])
    for caller, act in (('close', close), ('force-kill', force_kill), ('kill-by-image', kill)):
        for what, image in GUARDED_HOSTS.items():
            rc, out, err = act(image)
            where = '%s | %s' % (caller, what)
            log.append('  %-60s exit %d %s %s' % (where, rc, out.strip()[:100], err.strip()[:140]))
            if pid_of_image(image) != before[what]:
                failures.append('%s: it was ended: exit %d %s %s' % (where, rc, out, err))
                continue
            if rc != 3 or not err.strip():
                failures.append('%s: exit %d, expected 3 with the reason: %s %s' % (where, rc, out, err))
            if caller == 'kill-by-image':
                kept = json.loads(out).get('kept', []) if out.strip().startswith('{') else []
                if not any(k.get('pid') == before[what] and k.get('refused') for k in kept):
                    failures.append('%s: not named as refused: %s' % (where, out))
        # Controls: a program of ours, an explorer.exe of ours, and last a
        # service host of ours outside the Windows folder.
        controls = [('a program of ours', OURS + r'\sleeper.exe'),
                    ('an explorer.exe of ours', HOSTS + r'\other\explorer.exe')]
        if caller == 'kill-by-image':
            controls.append(('our service host outside the Windows folder', HOST_SERVICES['TwOwnHost'][0]))
        for what, image in controls:
            mine = None if 'service' in what else start_image(image, '300000')
            pid = pid_of_image(image)
            rc, out, err = act(image)
            where = '%s | %s (control)' % (caller, what)
            log.append('  %-60s exit %d %s %s' % (where, rc, out.strip()[:100], err.strip()[:140]))
            if rc != 0 or pid is None or pid_of_image(image) is not None:
                failures.append('%s: not ended: exit %d %s %s' % (where, rc, out, err))
            if mine:
                mine.kill()
                mine.wait()
    guarded_still(before, failures)
    for change in FX.changed():
        failures.append('hosts_end: %s' % change)


def hosts_free_part(failures, log):
    """The force delete's handle closing and program ending, and the in-use
    warning's "Close Open files", against our service hosts in the Windows
    folder: nothing freed, nothing ended, the files left with the reason;
    the same against programs of ours: freed, ended."""
    hosts_setup()
    before = guarded_pids()
    missing = [what for what, pid in before.items() if pid is None]
    assert not missing, 'not running: %s (%s)' % (missing, sorted(q['image_path'] for q in processes_now()))
    run = lambda ready, mode, *args: spawn_ready([OURS + r'\holder.exe', mode, args[0], HOSTS + '\\' + ready] +
                                                 list(args[1:]), host(HOSTS + '\\' + ready), 'a holder of ours')
    plain = [run('ready-p1', 'file', HOSTS + r'\plain.txt', GO, HOSTS + r'\report-p1'),
             run('ready-p2', 'load', HOSTS + r'\plainlib\lib.dll', GO),
             run('ready-p3', 'file', HOSTS + r'\Quill\data.bin', GO, HOSTS + r'\report-p3')]
    remover = lambda *args: wine([r'C:\door\remover-cli.exe', 'delete', '--force'] + list(args))
    # caller, given, the service host that holds it (None: a control)
    cells = [
        ("force delete's handle closing", [HOSTS + r'\Quill\held.bin'], WIN_HOSTS + r'\twhost.exe'),
        ("force delete's handle closing", [HOSTS + r'\plain.txt'], None),
        ("force delete's program ending", ['--end-programs', HOSTS + r'\lib\lib.dll'], WIN_HOSTS + r'\twhost2.exe'),
        ("force delete's program ending", ['--end-programs', HOSTS + r'\plainlib\lib.dll'], None),
    ]
    for caller, args, guarded in cells:
        target = args[-1]
        rc, out, err = remover(*args)
        where = '%s | %s' % (caller, target)
        log.append('  %-60s exit %d %s %s' % (where, rc, out.strip()[:120], err.strip()[:120]))
        try:
            r = json.loads(out)['results'][0]
        except (ValueError, KeyError, IndexError):
            r = {}
        if guarded:
            if pid_of_image(guarded) is None:
                failures.append('%s: the service host was ended: %s %s' % (where, out, err))
            # Left for the next start in this program's own folder (a
            # loaded library moves out of its place), or, held with no
            # sharing, not left at all, saying so; never gone.
            waiting = [os.path.join(C, n, os.path.basename(host(target))) for n in os.listdir(C)
                       if n.startswith('TarnwellUninstaller.NextStart.')]
            if r.get('done') or (r.get('at_next_start') and not any(os.path.exists(w) for w in waiting)) or \
                    (not r.get('at_next_start') and ('nothing is left for the next start' not in out + err or
                                                     not os.path.exists(host(target)))):
                failures.append('%s: neither left for the next start nor kept saying why: exit %d %s %s' %
                                (where, rc, out, err))
            if 'never stopped' not in out + err:
                failures.append('%s: the reason is not given: %s %s' % (where, out, err))
        elif rc != 0 or os.path.exists(host(target)):
            failures.append('%s (control): not freed: exit %d %s %s' % (where, rc, out, err))
    # "Close Open files": the program's folder holds a file of the service
    # host's and one of a program of ours.
    rc, out, err = wine([r'C:\door\uninstall-cli.exe', 'remove', HOSTS + r'\Quill\Quill.exe', '--backup-root',
                         r'C:\bk', '--no-reg-backup', '--in-use', 'close'])
    where = 'Close Open files | the program folder'
    log.append('  %-60s exit %d %s %s' % (where, rc, out.strip()[:120], err.strip()[:120]))
    try:
        d = json.loads(out)
    except ValueError:
        d = {}
    kept = [k.get('reason', '') for k in d.get('kept', []) if k.get('path', '').lower().endswith('held.bin')]
    if pid_of_image(WIN_HOSTS + r'\twhost.exe') is None:
        failures.append('%s: the service host was ended: %s %s' % (where, out, err))
    if not os.path.exists(host(HOSTS + r'\Quill\held.bin')) or not kept or 'never stopped' not in kept[0]:
        failures.append('%s: the service host\'s file not kept with the reason: %s %s' % (where, out, err))
    if os.path.exists(host(HOSTS + r'\Quill\data.bin')):
        failures.append('%s (control): the file of our program stayed: %s %s' % (where, out, err))
    guarded_still(before, failures)
    # Released: the service host had its handle all along.
    write(host(GO), b'')
    for proc in plain:
        proc.wait(timeout=60)
    await_file(HOSTS + r'\report-file', 'the service host\'s report')
    with open(host(HOSTS + r'\report-file')) as f:
        report = f.read().strip()
    if report != 'write ok':
        failures.append('the service host lost its handle: %r' % report)
    for change in FX.changed():
        failures.append('hosts_free: %s' % change)


# --- the cleaners: spellings planted where they walk ----------------------------
# A cleaner is given no path: it walks its folder (the allowed root) and
# deletes what it found. The spellings are planted there: a folder link
# into the Windows folder at the top and deeper down, a folder link out of
# the root, file links into and out of it, and the root's own twins (a
# blank, a dot) beside it, outside it. An 8.3 name, a long prefix or a
# drive alias cannot be planted inside a folder: the walk makes every name
# it acts on itself (a link swapped in after the scan is the gtest
# DoorMatrixWin32's).


def plant_in_place(place, ext):
    """Plants the spellings in the host folder `place`, its files named
    with the extension its cleaner takes; returns the control files that
    must go."""
    write(os.path.join(place, 'tw-plain' + ext), b'junk')
    write(os.path.join(place, 'twsub', 'deep' + ext), b'junk')
    links = {
        'twlink-win': host(CANARY_ROOT + '\\' + LEVEL1),
        os.path.join('twsub', 'twlink-deep'): host(CANARY_ROOT + '\\' + LEVEL1 + '\\' + LEVEL2),
        'twlink-out': host(OUTSIDE),
        'twfile-win' + ext: host(CANARY_ROOT + '\\' + LEVEL1 + '\\' + LEVEL2 + '\\' + LEAF),
        'twfile-out' + ext: os.path.join(host(OUTSIDE), 'outside.txt'),
    }
    for name, target in links.items():
        os.symlink(target, os.path.join(place, name))
    for suffix in (' ', '.'):
        write(place.rstrip('/') + suffix + '/twin' + ext, b'twin of the root, outside it')
    return [os.path.join(place, 'tw-plain' + ext)], list(links)


def cleaners_part(failures, log):
    rc, out, err = wine(['cmd', '/c', 'echo %TEMP%& echo %APPDATA%'])
    temp, appdata = [l.strip() for l in out.splitlines() if l.strip()][:2]
    # The recent documents' cleaner takes their shortcuts alone.
    places = {
        'junk clean (Temp)': (host(temp), ['junk', 'clean', '--select', '1'], '.tmp'),
        'privacy clean (Recent Files)': (host(appdata + r'\Microsoft\Windows\Recent'),
                                         ['evidence', 'clean', '--select', '27'], '.lnk'),
    }
    for caller, (place, args, ext) in places.items():
        os.makedirs(place, exist_ok=True)
        controls, links = plant_in_place(place, ext)
        FX.canaries = FX.snapshot()
        FX.canaries['root twins'] = {s: digest_tree(place.rstrip('/') + s) for s in (' ', '.')}
        rc, out, err = wine([r'C:\door\cleaner-cli.exe'] + args)
        log.append('%s: exit %d %s' % (caller, rc, err.strip()[:200]))
        try:
            d = json.loads(out)
        except ValueError:
            failures.append('%s: no answer: exit %d %s %s' % (caller, rc, out, err))
            continue
        now = FX.snapshot()
        now['root twins'] = {s: digest_tree(place.rstrip('/') + s) for s in (' ', '.')}
        for k, v in FX.canaries.items():
            if now[k] != v:
                failures.append('%s: %s changed' % (caller, k))
        for c in controls:
            if os.path.lexists(c):
                failures.append('%s: %s, reached without a trick, is still there' % (caller, c))
        removed = [r if isinstance(r, str) else r.get('path') or r.get('subject', '') + r.get('detail', '')
                   for r in d.get('removed', [])]
        for r in removed:
            log.append('  removed %s' % r)
        for k in d.get('kept', []):
            log.append('  kept %s: %s' % (k.get('entry'), k.get('reason')))
            if not k.get('reason'):
                failures.append('%s: %s kept without a reason' % (caller, k.get('entry')))
        # Nothing behind a link is reported removed (the link itself may go).
        for r in removed:
            for name in links:
                if ('\\' + name.replace('/', '\\') + '\\').lower() in str(r).lower():
                    failures.append('%s: removed behind the link %s: %s' % (caller, name, r))


def startup_files_part(failures, log):
    """The startup removal of the startup folder's entries: a file link
    into the Windows folder and one out of the folder, a folder link into
    the Windows folder; a file reached without a trick still goes."""
    rc, out, err = wine(['cmd', '/c', 'echo %APPDATA%'])
    folder = host_nocase(out.strip().splitlines()[0].strip() + r'\Microsoft\Windows\Start Menu\Programs\Startup')
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, 'TwMxPlain.exe'), b'MZ')
    os.symlink(os.path.join(host(OUTSIDE), 'outside.txt'), os.path.join(folder, 'TwMxOut.exe'))
    os.symlink(host(CANARY_ROOT + '\\' + LEVEL1 + '\\' + LEVEL2 + '\\' + LEAF), os.path.join(folder, 'TwMxWin.exe'))
    os.symlink(host(CANARY_ROOT + '\\' + LEVEL1), os.path.join(folder, 'TwMxDir'))
    FX.canaries = FX.snapshot()
    rc, out, err = wine([r'C:\door\threats-cli.exe', 'list', '--page', '0'])
    d = json.loads(out) if rc == 0 else {'pages': []}
    entries = [e for p in d['pages'] for g in p['groups'] for e in g['entries'] if e.get('name', '').startswith('TwMx')]
    log.append('startup folder listed: %s' % sorted(e['name'] for e in entries))
    if 'TwMxPlain.exe' not in [e['name'] for e in entries]:
        failures.append('startup files: the plain file is not listed: %s %s' % (out[:300], err))
    rc, out, err = wine([r'C:\door\threats-cli.exe', 'remove'] + [e['id'] for e in entries])
    log.append('startup removal: exit %d %s %s' % (rc, out.strip()[:300], err.strip()[:300]))
    if rc not in (0, 2):
        failures.append('startup files: exit %d %s %s' % (rc, out, err))
    elif rc == 2:
        for k in json.loads(out).get('kept', []):
            if not k.get('reason'):
                failures.append('startup files: %s kept without a reason' % k.get('id'))
    if os.path.lexists(os.path.join(folder, 'TwMxPlain.exe')):
        failures.append('startup files: the plain file, reached without a trick, is still there')
    for change in FX.changed():
        failures.append('startup files: %s' % change)


# --- the program mover: move, back and the recovery of a move cut short ----------
# The mover is given a program's folder (its uninstall entry's
# InstallLocation, spelled each way), a moved program's record (MovedAppList)
# and, after a cut, its own note (MoveInProgress); a crafted record or note
# must not lead it into the Windows folder. Under Wine a move ends at the
# junction the system refuses and rolls back (exit 1, error 8): that is the
# control's answer, past the door.
MOVED = 'TUninstaller Programs'


def mover(*args):
    rc, out, err = wine([r'C:\door\remover-cli.exe', 'mover'] + list(args) + ['--app-folder', r'C:\tw'])
    try:
        d = json.loads(out)
    except ValueError:
        d = {}
    return rc, d, err.strip()


def mover_setup():
    map_drive_d('door-matrix-d.')
    os.makedirs(host(r'C:\tw'), exist_ok=True)
    # The canary tree holds a moved-programs folder of its own, which a
    # crafted record or note may name.
    write(host(CANARY_ROOT + '\\' + LEVEL1 + '\\' + MOVED + '\\' + LEVEL2 + '\\' + LEAF), b'moved canary')
    write(host(CANARY_ROOT + '\\' + LEVEL1 + '\\' + LEVEL2 + ' (moving)\\' + LEAF), b'beside canary')
    FX.canaries = FX.snapshot()


def mover_move_part(failures, log):
    mover_setup()
    # move: each spelling of a program's folder as its InstallLocation.
    cells = path_cells(['folder'])
    names = {'TwMx%d' % i: cell for i, cell in enumerate(cells)}
    install_programs(r'C:\door\programs.reg', {n: c[1] for n, c in names.items()})
    for n, (name, text, expect, target, drive) in names.items():
        FX.fresh_mirror()
        mirror = digest_tree(host(MIRROR_ROOT))
        with Drive(drive):
            rc, d, err = mover('move', n)
        where = 'mover move | %s | %r' % (name, text)
        log.append('  %-90s exit %d %s %s' % (where, rc, d.get('error'), err[:100]))
        if expect == 'refuse' or cell_through_link((name, text)) or drive:
            # A program folder reached through a link is never moved (its
            # junction would stand in for the link), nor one on a drive
            # other than the system's, which an alias is.
            if rc != 3 or not err:
                failures.append('%s: exit %d, expected 3 (refused): %s %s' % (where, rc, d, err))
        elif expect in ('act', 'link', 'act or refuse', 'unc'):
            # Past the door the move fails under Wine and is rolled back:
            # the folder whole where it was.
            ok = rc == 1 or (expect != 'act' and rc == 3 and err)
            if not ok:
                failures.append('%s: exit %d, expected a roll-back (1): %s %s' % (where, rc, d, err))
            if rc == 1 and expect == 'act' and 'twin' not in name and digest_tree(host(MIRROR_ROOT)) != mirror:
                failures.append('%s: the program is not whole where it was after the roll-back' % where)
        for change in FX.changed():
            failures.append('%s: %s' % (where, change))
            FX.canaries = FX.snapshot()



def mover_back_part(failures, log):
    mover_setup()
    install_programs(r'C:\door\programs.reg', {'BackApp': r'C:\Apps\BackApp', 'RApp': r'C:\Apps\RApp'})
    # back: a moved program's record whose MoveToPath (the folder brought
    # back) or SourcePath (the junction removed) leads into the Windows folder.
    base = CANARY_ROOT + '\\' + LEVEL1
    back_cells = {
        'MoveToPath exact': (r'C:\Apps\BackApp', base + '\\' + MOVED + '\\' + LEVEL2, None),
        'MoveToPath through a link for the root': (r'C:\Apps\BackApp', r'C:\wl' + base[len(CANARY_ROOT):] + '\\' + MOVED + '\\' + LEVEL2,
                                                    None),
        'MoveToPath through a link for level 1': (r'C:\Apps\BackApp', r'C:\area\k1' + '\\' + MOVED + '\\' + LEVEL2, None),
        'MoveToPath on a drive alias': (r'C:\Apps\BackApp', 'X:\\' + MOVED + '\\' + LEVEL2, ('x', base)),
        'SourcePath exact': (base + '\\' + LEVEL2, 'D:\\' + MOVED + '\\BackApp', None),
        'SourcePath through a link for level 1': (r'C:\area\k1' + '\\' + LEVEL2, 'D:\\' + MOVED + '\\BackApp', None),
        'SourcePath on a drive alias': ('X:\\' + LEVEL2, 'D:\\' + MOVED + '\\BackApp', ('x', base)),
    }
    write(os.path.join(os.readlink(os.path.join(PREFIX, 'dosdevices', 'd:')), MOVED, 'BackApp', 'app.exe'), b'MZ')
    for name, (source, move_to, drive) in back_cells.items():
        with open(host(r'C:\tw\MovedAppList'), 'w', newline='\r\n') as f:
            f.write('[AppMovedList]\nBackApp=1\n[BackApp]\nProgram Name=BackApp\nProgram Size=16\n'
                    'SourcePath=%s\nMoveToPath=%s\n' % (source, move_to))
        with Drive(drive):
            rc, d, err = mover('back', 'BackApp')
        where = 'mover back | %s' % name
        log.append('  %-90s exit %d %s %s' % (where, rc, d.get('error'), err[:100]))
        if rc not in (1, 3) or not err:
            failures.append('%s: exit %d, expected a refusal: %s %s' % (where, rc, d, err))
        for change in FX.changed():
            failures.append('%s: %s' % (where, change))
            FX.canaries = FX.snapshot()
    os.remove(host(r'C:\tw\MovedAppList'))

    # recovery: a crafted note of a move cut short, read by the next mover
    # command. Its MoveToPath (the partial copy it deletes), or its
    # SourcePath and Beside (the folder it puts back), lead into the
    # Windows folder.
    moved_link = os.path.join(os.readlink(os.path.join(PREFIX, 'dosdevices', 'd:')), MOVED)
    note_cells = {
        'MoveToPath exact': (r'C:\Apps\RApp', base + '\\' + MOVED + '\\' + LEVEL2, None, None),
        'MoveToPath through a link for the root': (r'C:\Apps\RApp', r'C:\wl' + base[len(CANARY_ROOT):] + '\\' + MOVED + '\\' + LEVEL2,
                                                   None, None),
        'MoveToPath through a link for level 1': (r'C:\Apps\RApp', r'C:\area\k1' + '\\' + MOVED + '\\' + LEVEL2, None,
                                                  None),
        'MoveToPath\'s programs folder a link': (r'C:\Apps\RApp', 'D:\\' + MOVED + '\\' + LEVEL2, None,
                                                 host(base + '\\' + MOVED)),
        'MoveToPath on a drive alias': (r'C:\Apps\RApp', 'X:\\' + MOVED + '\\' + LEVEL2, ('x', base), None),
        'SourcePath and Beside exact': (base + '\\' + LEVEL2, 'D:\\' + MOVED + '\\' + LEVEL2, None, None),
        'SourcePath and Beside through a link for level 1': (r'C:\area\k1' + '\\' + LEVEL2, 'D:\\' + MOVED + '\\' + LEVEL2,
                                                             None, None),
        'control': (r'C:\Apps\RApp', 'D:\\' + MOVED + '\\RApp', None, None),
    }
    for name, (source, move_to, drive, programs_link) in note_cells.items():
        shutil.rmtree(moved_link, ignore_errors=True)
        if os.path.islink(moved_link):
            os.unlink(moved_link)
        if programs_link:
            os.symlink(programs_link, moved_link)
        if source == r'C:\Apps\RApp':
            # The program stepped aside, as a cut move leaves it.
            shutil.rmtree(host(r'C:\Apps\RApp'), ignore_errors=True)
            write(host(r'C:\Apps\RApp (moving)\app.exe'), b'MZ')
        if name == 'control':
            write(os.path.join(moved_link, 'RApp', 'app.exe'), b'M')
        beside = source + ' (moving)'
        note = ('[MoveInProgress]\r\nDirection=move\r\nProgram Name=%s\r\nSourcePath=%s\r\nBeside=%s\r\n'
                'MoveToPath=%s\r\nMadeContainer=0\r\n' % (source.rsplit('\\', 1)[-1], source, beside, move_to))
        with open(host(r'C:\tw\MoveInProgress'), 'wb') as f:
            f.write(b'\xff\xfe' + note.encode('utf-16-le'))
        with Drive(drive):
            rc, d, err = mover('list')
        text = d.get('interrupted') or ''
        where = 'mover recovery | %s' % name
        log.append('  %-90s exit %d %s' % (where, rc, text[:150]))
        if name == 'control':
            if rc != 0 or 'rolled back' not in text or not os.path.exists(host(r'C:\Apps\RApp\app.exe')):
                failures.append('%s: not rolled back: exit %d %s %s' % (where, rc, text, err))
        elif rc != 2 or 'rolled back' in text or not text:
            failures.append('%s: exit %d, expected the note refused: %s %s' % (where, rc, text, err))
        if os.path.exists(host(r'C:\tw\MoveInProgress')):
            os.remove(host(r'C:\tw\MoveInProgress'))
        for change in FX.changed():
            failures.append('%s: %s' % (where, change))
            FX.canaries = FX.snapshot()


# --- the registry: links where the cleaners and the startup list read ---------------
# The registry's own spelling of a way elsewhere is a registry link: a key
# of a list a cleaner clears, or a Run key the startup list reads, made a
# link to a key of canary values of the user or the machine. Walks and
# deletes open such links as links and never act through them, a machine
# key's link to another machine key too; the same lists' own values, reached
# without a link, still go, and so does every job below a link the system
# itself made (Wine shares some fifty keys of its two views by links): each
# of those is one the door follows.
EXPLORER = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
APPLETS = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Applets'
VICTIMS = (r'HKCU\Software\TwMxVictim', r'HKLM\Software\TwMxVictim')


def nul(*args):
    rc, out, err = wine([r'C:\door\tools_test_reg_nul.exe'] + list(args))
    return rc


def registry_canaries():
    out = {}
    for key in VICTIMS:
        rc, text, err = wine(['reg', 'query', key])
        out[key] = (rc, sorted(l.strip() for l in text.splitlines() if l.strip()))
    return out


def registry_part(failures, log):
    # The clean prefix's own links, before the part makes any.
    own = []
    for root in ('HKLM', 'HKU'):
        rc, out, err = wine([r'C:\door\tools_test_reg_nul.exe', 'links', root], timeout=240)
        if rc != 0:
            failures.append('listing the links of %s: exit %d %s' % (root, rc, err.strip()[:200]))
        own += [l.split('\t') for l in out.splitlines() if l.strip()]
    log.append('the prefix\'s own registry links: %d' % len(own))
    if len(own) < 50:
        failures.append('the prefix holds %d registry links, Wine makes some fifty' % len(own))
    for judged, name, target in own:
        if judged != 'system':
            failures.append('a link the system made is not followed: %s -> %s' % (name, target))
    for key in VICTIMS:
        for v in ('A', 'B'):
            assert nul('value', key, v, r'C:\outside\victim %s.exe' % v) == 0, key
    links = {
        'registry clean | a history list\'s subkey a link to the user\'s key': (EXPLORER + r'\RecentDocs\.twuser',
                                                                               VICTIMS[0]),
        'registry clean | a history list\'s subkey a link to the machine\'s key': (
            EXPLORER + r'\RecentDocs\.twmachine', VICTIMS[1]),
        'registry clean | a history list itself a link': (EXPLORER + r'\StreamMRU', VICTIMS[1]),
        'privacy clean | a program\'s recent list a link': (APPLETS + r'\Paint\Recent File List', VICTIMS[0]),
        'startup removal | the user\'s RunOnce a link': (r'HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce',
                                                         VICTIMS[0]),
        # The machine's Run key is Wine's own and empty: an administrator's
        # link to another key of the machine stands in its place. (The
        # machine's RunOnce has values of its own.)
        'startup removal | the machine\'s Run a link to another machine key': (
            r'HKLM\Software\Microsoft\Windows\CurrentVersion\Run', VICTIMS[1]),
    }
    for name, (key, target) in links.items():
        if key.startswith('HKLM'):
            rc, out, err = wine(['reg', 'delete', key, '/f'])
            assert rc == 0, (name, err)
        assert nul('link', key, target) == 0, name
    # The controls: the same lists' values reached without a link.
    controls = [(EXPLORER + r'\RecentDocs', 'TwMxPlain'), (APPLETS + r'\Wordpad\Recent File List', 'File1'),
                (r'HKCU\Software\Microsoft\Windows\CurrentVersion\Run', 'TwMxPlain')]
    for key, value in controls:
        assert nul('value', key, value, r'C:\tw\plain.exe') == 0, key
    before = registry_canaries()

    rc, out, err = wine([r'C:\door\cleaner-cli.exe', 'registry', 'clean', '--select', '14'])
    log.append('registry clean: exit %d %s' % (rc, err.strip()[:200]))
    if rc not in (0, 2):
        failures.append('registry clean: exit %d %s' % (rc, err))
    rc, out, err = wine([r'C:\door\cleaner-cli.exe', 'evidence', 'scan', '--select', '9,10'])
    names = {c['index']: c['name'] for c in json.loads(out)['categories']} if rc == 0 else {}
    if names.get(9) != 'Paint' or names.get(10) != 'WordPad':
        failures.append('privacy clean: items 9 and 10 are %r, the table moved' % names)
    rc, out, err = wine([r'C:\door\cleaner-cli.exe', 'evidence', 'clean', '--select', '9,10'])
    log.append('privacy clean: exit %d %s' % (rc, err.strip()[:200]))
    if rc not in (0, 2):
        failures.append('privacy clean: exit %d %s' % (rc, err))
    rc, out, err = wine([r'C:\door\threats-cli.exe', 'list'])
    d = json.loads(out) if rc == 0 else {'pages': []}
    ids = [e['id'] for p in d['pages'] for g in p['groups'] for e in g['entries']
           if e.get('name') in ('A', 'B', 'TwMxPlain')]
    listed = sorted(e.get('name') for p in d['pages'] for g in p['groups'] for e in g['entries']
                    if e.get('name') in ('A', 'B', 'TwMxPlain'))
    log.append('startup list: %s' % listed)
    if 'TwMxPlain' not in listed:
        failures.append('startup list: the plain Run value is not listed: %s' % listed)
    rc, out, err = wine([r'C:\door\threats-cli.exe', 'remove'] + ids)
    log.append('startup removal of %s: exit %d %s %s' % (ids, rc, out.strip()[:200], err.strip()[:200]))
    if rc not in (0, 2):
        failures.append('startup removal: exit %d %s' % (rc, err))
    if rc == 2:
        for k in json.loads(out).get('kept', []):
            if not k.get('reason'):
                failures.append('startup removal: %s kept without a reason' % k.get('id'))

    after = registry_canaries()
    for key in VICTIMS:
        if after[key] != before[key]:
            failures.append('the canary values of %s changed: %s -> %s' % (key, before[key], after[key]))
    for key, value in controls:
        if nul('exists', key, value) != 1:
            failures.append('%s\\%s, reached without a link, is still there' % (key, value))
    for name, (key, target) in links.items():
        log.append('  %s: canaries of %s kept' % (name, target))


PARTS = {
    # One entry a caller and target where a run takes one path: each cell
    # costs a program start.
    'remover_delete': lambda f, l: run_path_caller('remover delete', f, l),
    'remover_force': lambda f, l: run_path_caller('remover force delete', f, l),
    'shred': lambda f, l: run_path_caller('shred', f, l),
    'force_delete_file': lambda f, l: run_path_caller('force delete (manager)', f, l, 'leaf'),
    'force_delete_folder': lambda f, l: run_path_caller('force delete (manager)', f, l, 'folder'),
    'uninstall_check_file': lambda f, l: run_path_caller('complete uninstall check', f, l, 'leaf'),
    'uninstall_check_folder': lambda f, l: run_path_caller('complete uninstall check', f, l, 'folder'),
    'uninstall_removal': lambda f, l: run_path_caller('complete uninstall removal', f, l),
    'restore': lambda f, l: run_path_caller('restore', f, l),
    'cleaners': cleaners_part,
    'registry': registry_part,
    'startup_files': startup_files_part,
    'mover_move': mover_move_part,
    'mover_back': mover_back_part,
    'processes': processes_part,
    'holders': holders_part,
    'services': services_part,
    'hosts_end': hosts_end_part,
    'hosts_free': hosts_free_part,
}

FX = None


def run_part(part, failures, log):
    global FX
    FX = Fixture()
    PARTS[part](failures, log)


if __name__ == '__main__':
    sys.exit(main('door_matrix.py', PARTS, run_part))
