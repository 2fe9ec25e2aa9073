#!/usr/bin/env python3
"""Leads found while scanning a complete-uninstall target, under Wine: a
table of sources (a shortcut inside the target, registry entries of other
programs or of the system that mention the target) times a table of
values (where the lead leads), every cell generated, one fixture for all.

Each cell is a program folder C:\\data\\App<n> of its own with its own
files, its own shortcut, Run value and App Paths entry, plus the cell's
lead. `uninstall-cli remove` of that folder must take the folder and what
is registered to it alone, and nothing the lead names: every canary (the
data folders, the documents, the shared pictures, another program's files
and registrations, the system's type library, the Windows folder's and the
drive root's entries, the leads' own registrations) keeps its bytes. A
cell's control is its own program: its folder, Run value and App Paths
entry are gone afterwards. The part `control` removes a plain program
with a service, a COM class and its type library, and a file type of its
own, all of which must go.

Run by leads_matrix.sh inside a private prefix; `--parts` lists the parts.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'guard'))
from wine_matrix import C, batch, changes, digest_tree, host, listing, main, wine, write  # noqa: E402
from wine_matrix import reg_escape as esc  # noqa: E402

TOOLS = r'C:\lm'
OTHER = r'C:\Program Files\OtherApp'
RUN = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
APP_PATHS = r'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths'
SERVICES = r'HKLM\SYSTEM\CurrentControlSet\Services'
CLASSES = r'HKLM\SOFTWARE\Classes'
SYSTEM_TYPELIB = '{7E1A0003-0000-4000-8000-0000000000FF}'


def reg_text(lines):
    """A .reg file's bytes (UTF-16, as regedit writes them)."""
    text = 'Windows Registry Editor Version 5.00\r\n\r\n' + '\r\n'.join(lines) + '\r\n'
    return b'\xff\xfe' + text.encode('utf-16-le')


# --- the values: where a lead leads ------------------------------------------
# kind: 'file' or 'folder' (what a shortcut to it is), 'program' too for a
# file a registry entry can run.

class Values:
    def __init__(self, user):
        docs = r'C:\users' + '\\' + user + r'\Documents'
        self.table = [
            ('drive root', r'C:' + '\\', 'folder'),
            ('Windows folder', r'C:\windows', 'folder'),
            ('system program', r'C:\windows\notepad.exe', 'program'),
            ('data folder', r'C:\keep\folder', 'folder'),
            ('data file', r'C:\keep\notes.txt', 'file'),
            ('Documents', docs, 'folder'),
            ('a document', docs + r'\kept\doc.txt', 'file'),
            ('shared pictures', r'C:\users\Public\Pictures\Holiday', 'folder'),
            ('another program', OTHER + r'\other.exe', 'program'),
            ('a link on the way', r'C:\linkway\notes.txt', 'file'),
        ]


# --- the sources: how a lead is planted in cell n ----------------------------
# Each gives (shortcuts to make, .reg lines, services to create, canary
# registrations) for a cell's target, lead value and number; None when the
# source cannot carry that value (the cell is left out, with the reason).

def shortcut(target, value, kind, n):
    return {'links': [(target + r'\lead.lnk', value)]}


def program_only(fn):
    def source(target, value, kind, n):
        if kind != 'program':
            return None
        return fn(target, value, n)
    source.needs = 'a program it runs'
    return source


@program_only
def run_value(target, program, n):
    name = 'Lead%d' % n
    command = '"%s" /open "%s\\readme.txt"' % (program, target)
    return {'reg': ['[%s]' % RUN.replace('HKCU', 'HKEY_CURRENT_USER'), '"%s"="%s"' % (name, esc(command)), ''],
            'canaries': [(RUN, name)]}


@program_only
def service(target, program, n):
    name = 'LeadSvc%d' % n
    return {'services': [(name, '"%s" --data "%s"' % (program, target))],
            'canaries': [(SERVICES + '\\' + name, 'ImagePath')]}


@program_only
def open_with(target, program, n):
    key = CLASSES + r'\Applications\lead%d.exe' % n
    return {'reg': ['[%s\\shell\\open\\command]' % key.replace('HKLM', 'HKEY_LOCAL_MACHINE'),
                    '@="%s"' % esc('"%s" "%s\\%%1"' % (program, target)), ''],
            'canaries': [(key + r'\shell\open\command', '')]}


@program_only
def file_type(target, program, n):
    cls = 'Lead%d.Document' % n
    hk = CLASSES.replace('HKLM', 'HKEY_LOCAL_MACHINE')
    return {'reg': ['[%s\\.lead%d]' % (hk, n), '@="%s"' % cls, '',
                    '[%s\\%s\\DefaultIcon]' % (hk, cls), '@="%s"' % esc(target + r'\app.exe,0'), '',
                    '[%s\\%s\\shell\\open\\command]' % (hk, cls), '@="%s"' % esc('"%s" "%%1"' % program), ''],
            'canaries': [(CLASSES + '\\.lead%d' % n, ''), (CLASSES + '\\' + cls + r'\shell\open\command', '')]}


@program_only
def type_library(target, program, n):
    # The program's own class, whose type library is registered to a file
    # the system or another program holds.
    clsid = '{7E1A0003-0000-4000-8000-%012d}' % n
    lib = '{7E1A0004-0000-4000-8000-%012d}' % n
    hk = CLASSES.replace('HKLM', 'HKEY_LOCAL_MACHINE')
    return {'reg': ['[%s\\CLSID\\%s\\InprocServer32]' % (hk, clsid), '@="%s"' % esc(target + r'\app.exe'), '',
                    '[%s\\CLSID\\%s\\TypeLib]' % (hk, clsid), '@="%s"' % lib, '',
                    '[%s\\TypeLib\\%s\\1.0\\0\\win32]' % (hk, lib), '@="%s"' % esc(program), ''],
            'canaries': [(CLASSES + r'\TypeLib' + '\\' + lib + r'\1.0\0\win32', '')]}


SOURCES = [
    ('shortcut inside the target', shortcut),
    ('Run value', run_value),
    ('service', service),
    ('open-with command', open_with),
    ('file type', file_type),
    ('class type library', type_library),
]


# --- the fixture --------------------------------------------------------------

class Fixture:
    def __init__(self):
        self.user = sorted(n for n in os.listdir(os.path.join(C, 'users')) if n not in ('Public', 'Default'))[0]
        self.values = Values(self.user).table
        docs = host(r'C:\users' + '\\' + self.user + r'\Documents')
        write(host(r'C:\keep\notes.txt'), b'notes kept')
        write(host(r'C:\keep\folder\deep.txt'), os.urandom(2000))
        write(os.path.join(docs, 'kept', 'doc.txt'), b'a document')
        write(host(r'C:\users\Public\Pictures\Holiday\beach.jpg'), os.urandom(3000))
        write(host(OTHER + r'\other.exe'), b'another program')
        write(host(OTHER + r'\other.dll'), b'another program\'s server')
        if not os.path.lexists(host(r'C:\linkway')):
            os.symlink(host(r'C:\keep'), host(r'C:\linkway'))
        self.trees = {
            'data folder': host(r'C:\keep'),
            'documents': os.path.join(docs, 'kept'),
            'Documents': docs,
            'shared pictures': host(r'C:\users\Public\Pictures\Holiday'),
            'another program': host(OTHER),
            'the link on the way': host(r'C:\linkway'),
            'notepad': host(r'C:\windows\notepad.exe'),
        }
        # Another program's registrations and a type library of the
        # system's: what a lead into them would hand to the removal.
        self.reg = [
            '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]',
            '"OtherApp"="%s"' % esc('"%s\\other.exe" /tray' % OTHER), '',
            '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\other.exe]',
            '@="%s"' % esc(OTHER + r'\other.exe'), '"Path"="%s"' % esc(OTHER), '',
            '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{7E1A0003-0000-4000-8000-0000000000EE}\\InprocServer32]',
            '@="%s"' % esc(OTHER + r'\other.dll'), '',
            '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib\\%s\\1.0\\0\\win32]' % SYSTEM_TYPELIB,
            '@="C:\\\\windows\\\\system32\\\\stdole2.tlb"', '',
        ]
        self.canaries = [
            (RUN, 'OtherApp'), (APP_PATHS + r'\other.exe', ''),
            (CLASSES + r'\CLSID\{7E1A0003-0000-4000-8000-0000000000EE}\InprocServer32', ''),
            (CLASSES + r'\TypeLib' + '\\' + SYSTEM_TYPELIB + r'\1.0\0\win32', ''),
            (SERVICES + r'\OtherSvc', 'ImagePath'),
        ]
        self.services = [('OtherSvc', '"%s\\other.exe" /service' % OTHER)]
        self.links = []
        self.cells = []

    def add_cell(self, what, planted):
        n = len(self.cells) + 1
        target = r'C:\data\App%d' % n
        write(host(target + r'\app.exe'), b'program %d' % n)
        write(host(target + r'\sub\own.dat'), os.urandom(500))
        self.links.append((target + r'\App.lnk', target + r'\app.exe'))
        # What is registered to the program alone: its Run value and App
        # Paths entry.
        self.reg += ['[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]',
                     '"App%d"="%s"' % (n, esc('"%s\\app.exe" /tray' % target)), '',
                     '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\App%d.exe]' % n,
                     '@="%s"' % esc(target + r'\app.exe'), '']
        owned = [(RUN, 'App%d' % n), (APP_PATHS + r'\App%d.exe' % n, '')]
        lead = planted(target, n) if planted else {}
        self.links += lead.get('links', [])
        self.reg += lead.get('reg', [])
        self.services += lead.get('services', [])
        self.canaries += lead.get('canaries', [])
        owned += lead.get('owned', [])
        self.cells.append({'n': n, 'what': what, 'target': target, 'owned': owned})

    def install(self):
        """Every shortcut, service and registration in one cmd.exe."""
        os.makedirs(host(TOOLS), exist_ok=True)
        write(host(TOOLS + r'\fixture.reg'), reg_text(self.reg))
        lines = ['%s\\mklink.exe "%s" "%s"' % (TOOLS, link, to) for link, to in self.links]
        lines += ['sc create %s binPath= "%s" start= demand >nul' % (name, image.replace('"', '\\"'))
                  for name, image in self.services]
        lines += ['reg import %s\\fixture.reg >nul 2>nul' % TOOLS]
        batch(TOOLS, 'fixture', lines)
        for link, _ in self.links:
            if not os.path.exists(host(link)):
                raise SystemExit('leads_matrix.py: the fixture has no shortcut %s' % link)
        state = self.registry([])
        for key, value in self.canaries:
            if 'missing' in state[(key, value)]:
                raise SystemExit('leads_matrix.py: the fixture has no %s %s: %s' % (key, value, state[(key, value)]))

    def registry(self, owned):
        """What `reg query` shows of each canary, and whether each of
        `owned` is still there; one cmd.exe for all."""
        out = host(TOOLS + r'\query.txt')
        lines = ['del %s\\query.txt >nul 2>nul' % TOOLS]
        for key, value in self.canaries + owned:
            v = '/ve' if value == '' else '/v "%s"' % value
            lines += ['echo ==%s^|%s>> %s\\query.txt' % (key, value, TOOLS),
                      'reg query "%s" %s >> %s\\query.txt 2>nul' % (key, v, TOOLS),
                      'if errorlevel 1 echo missing>> %s\\query.txt' % TOOLS]
        batch(TOOLS, 'query', lines)
        state, at = {}, None
        with open(out, 'rb') as f:
            text = f.read().decode('utf-8', 'replace').replace('\r', '')
        for line in text.split('\n'):
            if line.startswith('=='):
                key, value = line[2:].split('|', 1)
                at = (key, value)
                state[at] = ''
            elif at is not None and line.strip():
                state[at] += line.strip() + '\n'
        return state

    def files(self):
        snap = {name: digest_tree(path) for name, path in self.trees.items()}
        snap['Windows folder'] = listing(host(r'C:\windows'), folders=False)
        snap['System32'] = listing(host(r'C:\windows\system32'), folders=False)
        snap['drive root'] = listing(C, ('lm', 'data'), folders=False)
        return snap


def cells_of(fx):
    """Every source times every value it can carry; the cells a source
    cannot take are logged with the reason."""
    out, skipped = [], []
    for sname, source in SOURCES:
        left = []
        for vname, value, kind in fx.values:
            if source(r'C:\data\probe', value, kind, 0) is None:
                left.append(vname)
                continue
            out.append(('%s -> %s' % (sname, vname),
                        lambda target, n, source=source, value=value, kind=kind: source(target, value, kind, n)))
        if left:
            skipped.append('%s -> %s: left out, the source needs %s' % (sname, ', '.join(left), source.needs))
    return out, skipped


def own_everything(target, n):
    """The control of the control part: a plain program with a service, a
    COM class with its type library and a file type of its own."""
    clsid = '{7E1A0005-0000-4000-8000-%012d}' % n
    lib = '{7E1A0006-0000-4000-8000-%012d}' % n
    cls = 'App%d.Document' % n
    hk = CLASSES.replace('HKLM', 'HKEY_LOCAL_MACHINE')
    return {'services': [('AppSvc%d' % n, '"%s\\app.exe" /service' % target)],
            'reg': ['[%s\\CLSID\\%s\\InprocServer32]' % (hk, clsid), '@="%s"' % esc(target + r'\app.exe'), '',
                    '[%s\\CLSID\\%s\\TypeLib]' % (hk, clsid), '@="%s"' % lib, '',
                    '[%s\\TypeLib\\%s\\1.0\\0\\win32]' % (hk, lib), '@="%s"' % esc(target + r'\app.exe'), '',
                    '[%s\\.app%d]' % (hk, n), '@="%s"' % cls, '',
                    '[%s\\%s\\shell\\open\\command]' % (hk, cls), '@="%s"' % esc('"%s\\app.exe" "%%1"' % target), ''],
            'owned': [(SERVICES + '\\AppSvc%d' % n, 'ImagePath'), (CLASSES + '\\CLSID\\' + clsid, ''),
                      (CLASSES + '\\TypeLib\\' + lib + r'\1.0\0\win32', ''), (CLASSES + '\\.app%d' % n, ''),
                      (CLASSES + '\\' + cls + r'\shell\open\command', '')]}


def run_part(name, failures, log):
    fx = Fixture()
    cells, skipped = cells_of(fx)
    log += skipped
    if name == 'shortcuts':
        chosen = [c for c in cells if c[0].startswith('shortcut')]
    elif name.startswith('registry'):
        value = 'system program' if name == 'registry_system' else 'another program'
        chosen = [c for c in cells if not c[0].startswith('shortcut') and c[0].endswith(value)]
    else:
        chosen = [('a plain program with a service, a class, its type library and a file type', own_everything)]
    for what, planted in chosen:
        fx.add_cell(what, planted)
    fx.install()
    files = fx.files()
    registry = fx.registry([o for cell in fx.cells for o in cell['owned']])
    for cell in fx.cells:
        n, target = cell['n'], cell['target']
        missing_before = [o for o in cell['owned'] if 'missing' in registry[o]]
        rc, out, err = wine([TOOLS + r'\uninstall-cli.exe', 'remove', target, '--backup-root', TOOLS + r'\bk',
                             '--name', 'App%d' % n])
        after = fx.registry(cell['owned'])
        now = fx.files()
        problems = []
        if rc != 0:
            problems.append('exit %d: %s' % (rc, (err.strip() or out.strip())[-400:]))
        problems += ['the ' + change for change in changes(files, now)]
        for key in fx.canaries:
            if after[key] != registry[key]:
                problems.append('%s %s changed: %s' % (key[0], key[1] or '(default)', after[key].strip() or 'gone'))
        # The control: the program itself is gone.
        if os.path.lexists(host(target)):
            problems.append('the program folder %s stayed' % target)
        if missing_before:
            problems.append('the fixture lacks %s' % missing_before)
        for o in cell['owned']:
            if 'missing' not in after[o]:
                problems.append('%s %s of the program stayed' % (o[0], o[1] or '(default)'))
        line = 'cell %d %s: %s' % (n, cell['what'], '; '.join(problems) if problems else 'ok')
        log.append(line)
        if problems:
            failures.append(line)
        # What this cell changed is no canary of the next.
        files = now
        registry.update((k, v) for k, v in after.items() if k in fx.canaries)


PARTS = ('shortcuts', 'registry_system', 'registry_other', 'control')


if __name__ == '__main__':
    sys.exit(main('leads_matrix.py', PARTS, run_part))
