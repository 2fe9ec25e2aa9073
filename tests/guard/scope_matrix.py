#!/usr/bin/env python3
"""The scope matrix under Wine: a table of scope sources times a table of
hostile values, every cell generated, one fixture for all.

A scope source names a folder a job then acts in: TEMP and TMP (the junk
clean's temporary files), the shell folders the cleaners walk (the browser's
cache, Recent, Favorites, Send To, the desktop), the recycle bins, the
folder an uninstaller lies in and an Uninstall entry's InstallLocation (the
complete uninstall, and the program mover, which moves that folder whole),
the places a backup's index names (the restore), the update's program
folder, the folder a next-start delete's item lay in (swapped for a link
before the system starts again) and another name of a file (a hard link,
shredded). A hostile value is what someone else may write there: a drive root, the
Windows folder, a data folder, Documents, a folder reached through a link,
and for the complete uninstall and the mover each folder that every
profile, another user's profile, Public and Default hold. The fixture plants
canaries in all of those places; every cell compares every canary's digest
before and after, and each source has its control: the plain job on a plain
scope still done. A folder swapped for a link after the scan cannot be put
between a driver's scan and its act from outside; the in-process tests
DoorMatrixWin32.ALinkSwappedInAfterTheScanLeadsNoCleanerOutOfItsFolder and
...NoCompleteUninstallOutOfIt hold that column.

Run by scope_matrix.sh inside a private prefix; `--parts` lists the parts.
"""
import hashlib
import json
import os
import shutil
import sys
import time

from wine_matrix import C, WORK, Canaries, digest_tree, entry, install_programs, listing, main
from wine_matrix import map_drive_d, spawn_ready, wine, write
# The folders this matrix names are the system's, in the system's case.
from wine_matrix import host_nocase as host

SHELL_FOLDERS = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
ENVIRONMENT = r'HKCU\Environment'


# --- the fixture -----------------------------------------------------------

# The canary files every planted place holds: names each cleaner would take
# (temporary files, shortcuts, favourites) and a user's document.
CANARY_NAMES = ('canary.tmp', 'canary.lnk', 'canary.url', 'canary.log', 'report.docx', 'sub/deep.tmp')


class Fixture(Canaries):
    def __init__(self, profile_places):
        rc, out, err = wine(['cmd', '/c', 'echo %USERPROFILE%& echo %APPDATA%& echo %LOCALAPPDATA%& echo %TEMP%'])
        self.profile, self.appdata, self.local, self.temp = [l.strip() for l in out.splitlines() if l.strip()][:4]
        users = self.profile.rsplit('\\', 1)[0]
        self.other = users + r'\twother'
        self.public = users + r'\Public'
        self.default = users + r'\Default'
        self.places = {}  # name -> Windows path of every planted place
        for name, folder in (('drive root', 'C:\\'), ('Windows folder', r'C:\windows\twscope'),
                             ('data folder', r'C:\data'), ('Documents', self.profile + r'\Documents'),
                             ('behind the link', r'C:\keepdata')):
            self.plant(name, folder)
        # The link on the way: C:\area\scopelink leads to C:\keepdata.
        os.makedirs(host(r'C:\area'), exist_ok=True)
        if not os.path.lexists(host(r'C:\area') + '/scopelink'):
            os.symlink(host(r'C:\keepdata'), host(r'C:\area') + '/scopelink')
        # The folders of an old bin's name at the drive's root: the user's.
        for old in ('Recycled', 'RECYCLER'):
            self.plant('old bin ' + old, 'C:\\' + old)
        # The folders every profile holds, for the complete uninstall's
        # parts alone (a cleaner's control empties its own known folder).
        if profile_places:
            for name, folder in PROFILE_PLACES(self).items():
                self.plant(name, folder)
        self.canaries = self.snapshot()

    def plant(self, name, folder):
        self.places[name] = folder
        base = host(folder)
        for n in CANARY_NAMES:
            p = os.path.join(base, *n.split('/'))
            # The drive root keeps its own few canaries, its folders apart.
            if folder == 'C:\\' and '/' in n:
                continue
            if not os.path.exists(p):
                write(p, ('canary %s of %s' % (n, folder)).encode())

    def snapshot(self):
        out = {}
        for name, folder in self.places.items():
            base = host(folder)
            if folder == 'C:\\':
                out[name] = {n: entry(os.path.join(base, n)) for n in CANARY_NAMES if '/' not in n}
            else:
                out[name] = {n: entry(os.path.join(base, *n.split('/'))) for n in CANARY_NAMES}
        w = host(r'C:\windows')
        # The Windows folder's Temp is the one place of it a clean empties.
        out['Windows folder itself'] = listing(w, ('temp', 'unins000.exe'), times=False)
        out['System32'] = listing(os.path.join(w, 'system32'), times=False)
        out['drive root itself'] = listing(C, ('area', 'scope', 'scopeother', 'program files', 'program files (x86)',
                                                '$recycle.bin', 'unins000.exe'), times=False)
        return out


def PROFILE_PLACES(fx):
    """The folders never taken whole where an uninstaller may be put: this
    profile's known folders, another user's, Public's and Default's, and the
    machine's shared folders. name -> Windows path."""
    p, other, public, default = fx.profile, fx.other, fx.public, fx.default
    roaming = p + r'\AppData\Roaming'
    return {
        "this profile's Desktop": p + r'\Desktop',
        "this profile's Pictures": p + r'\Pictures',
        "this profile's Music": p + r'\Music',
        "this profile's Videos": p + r'\Videos',
        "this profile's Downloads": p + r'\Downloads',
        "this profile's Favorites": p + r'\Favorites',
        "this profile's AppData": p + r'\AppData',
        "this profile's Roaming": roaming,
        "this profile's Local": p + r'\AppData\Local',
        "this profile's LocalLow": p + r'\AppData\LocalLow',
        "this profile's Local\\Programs": p + r'\AppData\Local\Programs',
        "this profile's Local\\Temp": p + r'\AppData\Local\Temp',
        "this profile's Temp": fx.temp,
        "this profile's WindowsApps": p + r'\AppData\Local\Microsoft\WindowsApps',
        "this profile's Camera Roll": p + r'\Pictures\Camera Roll',
        "this profile's Start Menu": roaming + r'\Microsoft\Windows\Start Menu',
        "this profile's Startup": roaming + r'\Microsoft\Windows\Start Menu\Programs\Startup',
        "another profile's Documents": other + r'\Documents',
        "another profile's Desktop": other + r'\Desktop',
        "another profile's Roaming": other + r'\AppData\Roaming',
        "Public's Music": public + r'\Music',
        "Public's Pictures": public + r'\Pictures',
        "Public's Downloads": public + r'\Downloads',
        "Public's Desktop": public + r'\Desktop',
        "Default's Roaming": default + r'\AppData\Roaming',
        "Program Files' WindowsApps": r'C:\Program Files\WindowsApps',
        "Common Files' microsoft shared": r'C:\Program Files\Common Files\microsoft shared',
        'the recycle bin': r'C:\$Recycle.Bin',
        "ProgramData's Package Cache": r'C:\ProgramData\Package Cache',
    }


# --- the hostile values ---------------------------------------------------------
# The values any source may be given; the complete uninstall's sources are
# also given each folder every profile holds.
GENERAL_VALUES = ('drive root', 'Windows folder', 'data folder', 'Documents', 'link on the way')


def value_folder(fx, value):
    if value == 'Windows folder':
        return r'C:\windows'
    if value == 'link on the way':
        return r'C:\area\scopelink'
    if value in fx.places:
        return fx.places[value]
    return PROFILE_PLACES(fx)[value]


# --- the sources --------------------------------------------------------------
# Each sets its value, runs its job, says whether its answer names the
# scope it left alone, and names what its control must remove.


def reg_add(key, name, data, kind='REG_EXPAND_SZ'):
    rc, out, err = wine(['reg', 'add', key, '/v', name, '/t', kind, '/d', data, '/f'])
    assert rc == 0, 'reg add %s %s: %s %s' % (key, name, out, err)


class CleanerSource:
    """A folder a cleaner walks, named by a value of the user's registry."""
    # Values the category may take as they are: none but its own.
    accepts = ()

    def __init__(self, page, select):
        self.page, self.select = page, select

    def run(self, fx):
        rc, out, err = wine([r'C:\scope\cleaner-cli.exe', self.page, 'clean', '--select', self.select])
        try:
            d = json.loads(out)
        except ValueError:
            return rc, None, 'exit %d: %s %s' % (rc, out, err)
        return rc, d, err

    @staticmethod
    def said_why(d, err):
        return bool(d and d.get('skipped') and all(s.get('reason') for s in d['skipped']))

    def reset(self, fx):
        pass


class EnvironmentSource(CleanerSource):
    """TEMP, TMP or both in the user's environment (HKCU\\Environment), which
    every program started after reads: the junk clean's temporary files. A
    variable not given the value names a scratch folder of its own
    meanwhile."""
    values = GENERAL_VALUES

    def __init__(self, *names):
        super().__init__('junk', '1')
        self.names = names

    def set(self, fx, folder):
        os.makedirs(host(r'C:\scopeother\Temp'), exist_ok=True)
        for name in ('TEMP', 'TMP'):
            reg_add(ENVIRONMENT, name, folder if name in self.names else r'C:\scopeother\Temp')

    def control(self, fx):
        folder = r'C:\data\Temp'
        write(host(folder + r'\plain.tmp'), b'junk')
        return folder, [folder + r'\plain.tmp']


class ShellFolderSource(CleanerSource):
    """A shell folder of the user's (User Shell Folders) a cleaner walks."""
    values = GENERAL_VALUES

    def __init__(self, value_name, page, select, default, plain_name):
        super().__init__(page, select)
        self.value_name, self.default, self.plain_name = value_name, default, plain_name

    def set(self, fx, folder):
        reg_add(SHELL_FOLDERS, self.value_name, folder)

    def control(self, fx):
        folder = self.default(fx)
        write(host(folder + '\\' + self.plain_name), b'plain')
        return folder, [folder + '\\' + self.plain_name]


class ShortcutsSource(ShellFolderSource):
    """The desktop, where the junk clean takes broken shortcuts alone: a
    data folder named as the desktop keeps everything else it holds."""
    accepts = ('data folder',)

    def control(self, fx):
        folder = self.default(fx)
        write(host(r'C:\scope\gone\x.exe'), b'MZ')
        rc, out, err = wine([r'C:\scope\mkshortcut.exe', folder + r'\plain broken.lnk', r'C:\scope\gone\x.exe'])
        assert rc == 0, 'shortcut: %s %s' % (out, err)
        shutil.rmtree(host(r'C:\scope\gone'))
        return folder, [folder + r'\plain broken.lnk']


class RecycleSource(CleanerSource):
    """A drive's recycle bin, which the junk and the privacy clean empty:
    only the system's $Recycle.Bin is a bin. Its value is no text: the
    folders of the old bins' names at the root holding the user's files
    (the fixture plants them), or the bin itself a link to them."""
    values = ('data folder', 'link on the way')
    # The old bins' folders are no bin: left alone, nothing to say of them.
    accepts = ('data folder',)

    def set(self, fx, folder):
        bin_ = host('C:\\$Recycle.Bin')
        if os.path.islink(bin_):
            os.unlink(bin_)
        if folder == r'C:\area\scopelink':
            shutil.rmtree(bin_, ignore_errors=True)
            os.symlink(host(r'C:\keepdata'), bin_)

    def control(self, fx):
        folder = r'C:\$Recycle.Bin'
        write(host(folder + r'\S-1-5-21-1\Dc1.txt'), b'deleted once')
        return folder, [folder + r'\S-1-5-21-1\Dc1.txt']

    def reset(self, fx):
        self.set(fx, None)


class UninstallSource:
    """The complete uninstall of a program: by an uninstaller lying in the
    folder, or by the folder as its InstallLocation. A plain folder is the
    program's: the control, not a hostile value."""
    accepts = ()

    def __init__(self, by_location, places):
        self.by_location = by_location
        self.places = places  # 'general', "this profile's" or 'shared'
        self.folder = None

    @property
    def values(self):
        if self.places == 'general':
            return tuple(v for v in GENERAL_VALUES if v != 'data folder')
        return None  # the fixture's profile places, picked by cells_of

    def set(self, fx, folder):
        self.folder = folder
        if not self.by_location and os.path.isdir(host(folder)):
            write(host(folder + r'\unins000.exe'), b'MZ uninstaller')

    def target(self):
        return self.folder if self.by_location else self.folder.rstrip('\\') + r'\unins000.exe'

    def run(self, fx):
        said = ''
        if not self.by_location:
            # classify names the folder it would not take whole, or refuses.
            rc, out, err = wine([r'C:\scope\uninstall-cli.exe', 'classify', self.target()])
            try:
                d = json.loads(out)
                said = d.get('reason', '') if d.get('refused') else json.dumps(d.get('skipped', []))
            except ValueError:
                said = err
        rc, out, err = wine([r'C:\scope\uninstall-cli.exe', 'remove', self.target(), '--no-reg-backup',
                             '--no-file-backup', '--name', 'TwScopeMatrixApp'])
        try:
            d = json.loads(out)
        except ValueError:
            d = None
        return rc, d, (said + ' ' + err).strip()

    def said_why(self, d, err):
        # Refused with its reason, or the folder named as skipped.
        return bool(err.strip()) and err.strip() != '[]'

    def control(self, fx):
        folder = r'C:\Program Files\TwScopeApp'
        write(host(folder + r'\app.dat'), b'program data')
        write(host(folder + r'\bin\tool.dll'), b'program code')
        return folder, [folder]

    def reset(self, fx):
        # The uninstaller itself may go or stay: it stands for itself.
        if not self.by_location and self.folder:
            try:
                os.unlink(host(self.target()))
            except OSError:
                pass


class MoverSource:
    """The program mover, which takes a program's folder whole as its
    Uninstall entry's InstallLocation names it: a folder the rule does not
    let be taken whole is not offered (`mover list` names it refused, with
    its reason) and its move is refused. The control, a plain program's
    folder, is offered and moved as far as Wine lets a move go: its disks
    hold no junction, so the move copies the program to D:, reads it back,
    and rolls back at the junction saying so (the native MoverScope table
    moves it and moves it back)."""
    accepts = ('data folder',)
    NAME = 'TwScopeMoverApp'
    APP_FOLDER = r'C:\scope\tw'

    def __init__(self, places):
        self.places = places

    @property
    def values(self):
        return GENERAL_VALUES if self.places == 'general' else None

    @staticmethod
    def map_data_drive():
        MoverSource.data_drive = map_drive_d('scope_d.')

    data_drive = None

    def set(self, fx, folder):
        os.makedirs(host(self.APP_FOLDER), exist_ok=True)
        install_programs(r'C:\scope\mover.reg', {self.NAME: folder})

    def run(self, fx):
        rc, out, err = wine([r'C:\scope\remover-cli.exe', 'mover', 'list', '--app-folder', self.APP_FOLDER])
        try:
            lists = json.loads(out)
        except ValueError:
            return rc, None, 'mover list: exit %d: %s %s' % (rc, out, err)
        listed = any(m['name'] == self.NAME for m in lists['movable'])
        reasons = [m['reason'] for m in lists.get('refused', []) if m['name'] == self.NAME]
        rc, out, err = wine([r'C:\scope\remover-cli.exe', 'mover', 'move', self.NAME, '--app-folder',
                             self.APP_FOLDER])
        try:
            moved = json.loads(out)
        except ValueError:
            moved = None
        d = {'listed': listed, 'refused': reasons[0] if reasons else '', 'move_exit': rc, 'move': moved}
        return rc, d, err

    def said_why(self, d, err):
        # Not offered, refused with its reason in the list's JSON, and the
        # move refused (exit 3) saying why.
        return bool(d and not d['listed'] and d['refused'] and d['move_exit'] == 3 and err.strip())

    PROGRAM = {'app.exe': b'MZ program', 'data/app.dat': b'program data'}

    def control(self, fx):
        folder = r'C:\Program Files\TwScopeMover'
        for name, data in self.PROGRAM.items():
            write(os.path.join(host(folder), *name.split('/')), data)
        self.program = digest_tree(host(folder))
        return folder, []

    def check_control(self, fx, folder, rc, d, err):
        """Offered, and moved past every check as far as the junction
        (error 11); the program whole where it was."""
        out = []
        if not d or not d['listed'] or d['refused']:
            out.append('the plain program is not offered: %s %s' % (d, err))
        elif not d['move'] or d['move'].get('error') != 11:
            out.append('the plain program did not move as far as the junction: exit %d %s %s' % (rc, d, err))
        if digest_tree(host(folder)) != self.program:
            out.append('the plain program is not whole where it was: %s' % digest_tree(host(folder)))
        return out

    def reset(self, fx):
        pass  # the next cell's value replaces the entry's

    def leftovers(self, fx):
        """A move refused or rolled back leaves nothing on D:."""
        left = digest_tree(self.data_drive) if self.data_drive else {}
        return ['left on D:: %s' % sorted(left)[:6]] if left else []


# --- the acts' own scopes -------------------------------------------------------
# The items these jobs act on lie in C:\twwork: C:\scope is the drivers'
# own folder, which the deny list keeps.
# A restore puts single named items back into places a backup's index
# names; an update acts in the program folder it is given; a force delete
# leaves what a program holds for the next start; a shred overwrites a file
# whose other names (hard links) lie elsewhere. Each names or meets its
# place where someone else may have pointed it: each cell's value is where
# that leads.


def json_of(out):
    try:
        return json.loads(out)
    except ValueError:
        return None


class RestoreSource:
    """A restore's destination: the places a backup's index names, restored
    with `restore-info --replace all` (what stands there is replaced).
    A crafted index, or a folder of the place swapped for a link since the
    removal, names a hostile one: a file directly in a drive's root, the
    Windows folder's (a folder restored whole, a file in it), Documents
    restored whole, a file and a folder below a link. The restore puts back
    single named items, so a file of the user's named inside Documents is
    the user's to replace: no cell names one."""
    values = ('drive root', 'Windows folder', 'Documents', 'link on the way')
    accepts = ()

    def set(self, fx, folder):
        os.makedirs(host(r'C:\twwork'), exist_ok=True)
        if folder == r'C:\twwork\place':
            self.lines = [(folder + r'\app.dat', 'file'), (folder + r'\sub', 'folder')]
            return
        self.lines = {
            'C:\\': [('C:\\canary.tmp', 'file')],
            r'C:\windows': [(r'C:\windows\twscope', 'folder'), (r'C:\windows\twscope\canary.tmp', 'file')],
            r'C:\area\scopelink': [(r'C:\area\scopelink\canary.tmp', 'file'), (r'C:\area\scopelink\sub', 'folder')],
        }.get(folder, [(folder, 'folder')])

    def run(self, fx):
        rs = host(r'C:\twwork\rs')
        shutil.rmtree(rs, ignore_errors=True)
        index = []
        for i, (place, kind) in enumerate(self.lines):
            name = 'bk%d' % i
            write(os.path.join(rs, name, 'restored.tmp') if kind == 'folder' else os.path.join(rs, name),
                  b'restored %d' % i)
            index.append('"%s"="%s"\r\n' % (name, place))
        with open(os.path.join(rs, 'set.Info'), 'wb') as f:
            f.write(b'\xff\xfe' + ''.join(index).encode('utf-16-le'))
        rc, out, err = wine([r'C:\scope\uninstall-cli.exe', 'restore-info', '--replace', 'all', r'C:\twwork\rs\set.Info'])
        return rc, json_of(out), err

    def said_why(self, d, err):
        # Every line kept, each with its reason; none restored.
        kept = {k['path'].lower(): k['reason'] for k in (d or {}).get('kept', [])}
        return bool(d) and not d.get('restored') and all(kept.get(p.lower()) for p, _ in self.lines)

    def control(self, fx):
        folder = r'C:\twwork\place'
        write(host(folder + r'\app.dat'), b'current')
        return folder, []

    def check_control(self, fx, folder, rc, d, err):
        got = open(host(r'C:\twwork\place\app.dat'), 'rb').read()
        sub = host(r'C:\twwork\place\sub\restored.tmp')
        out = [] if got == b'restored 0' else ['the plain place was not restored: %r' % got]
        return out + ([] if os.path.isfile(sub) else ['the plain folder was not restored'])

    def reset(self, fx):
        shutil.rmtree(host(r'C:\twwork\place'), ignore_errors=True)


class UpdateSource:
    """An update's program folder: `update-cli update --app-folder` of the
    folder given, its item `canary.tmp` served by a server of the test's own
    on 127.0.0.1. The folder must be no drive root, not the Windows folder,
    no folder never taken whole and have no link on its way: otherwise the
    item is never fetched or written there, and the run says why."""
    values = ('drive root', 'Windows folder', 'Documents', 'link on the way')
    accepts = ()
    server = None

    @classmethod
    def serve(cls):
        if cls.server:
            return cls.server
        import http.server
        import threading
        root = os.path.join(WORK, 'www')
        os.makedirs(root, exist_ok=True)
        fresh = b'fresh from the server ' * 40
        with open(os.path.join(root, 'canary.tmp'), 'wb') as f:
            f.write(fresh)
        md5 = hashlib.md5(fresh).hexdigest()
        with open(os.path.join(root, 'UpdateInfo.ini'), 'wb') as f:
            f.write(('[Common Version]\r\nTotalVersion=2\r\n[UpdateItems]\r\n1=Canary\r\n[Canary]\r\n'
                     'ItemPath=canary.tmp\r\nVersion=2\r\nMD5=%s\r\n' % md5).encode())
        handler = lambda *a, **k: http.server.SimpleHTTPRequestHandler(*a, directory=root, **k)
        http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
        cls.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        return cls.server

    def set(self, fx, folder):
        os.makedirs(host(r'C:\twwork'), exist_ok=True)
        self.folder = folder
        self.made = not os.path.exists(host(folder.rstrip('\\') + r'\UpdateInfo.ini'))
        write(host(folder.rstrip('\\') + r'\UpdateInfo.ini'), b'[Canary]\r\nVersion=1\r\n')

    def run(self, fx):
        port = self.serve().server_address[1]
        rc, out, err = wine([r'C:\scope\update-cli.exe', 'update', '--app-folder', self.folder,
                             '--url', 'http://127.0.0.1:%d/UpdateInfo.ini' % port])
        return rc, None, out + err

    def said_why(self, d, err):
        items = [l.split('\t') for l in err.splitlines() if l.startswith('item\t')]
        return bool(items) and all(i[2] != 'Updated' and len(i) > 3 and i[3].strip() for i in items)

    def control(self, fx):
        folder = r'C:\twwork\app'
        write(host(folder + r'\canary.tmp'), b'the old one')
        return folder, []

    def check_control(self, fx, folder, rc, d, err):
        got = open(host(r'C:\twwork\app\canary.tmp'), 'rb').read()
        return [] if got.startswith(b'fresh from the server') else ['the plain program folder was not updated']

    def reset(self, fx):
        if self.made:
            try:
                os.unlink(host(self.folder.rstrip('\\') + r'\UpdateInfo.ini'))
            except OSError:
                pass
        shutil.rmtree(host(r'C:\twwork\app'), ignore_errors=True)


PENDING = r'HKLM\System\CurrentControlSet\Control\Session Manager'


def pending_names():
    rc, out, err = wine(['reg', 'query', PENDING, '/v', 'PendingFileRenameOperations'])
    line = next((l for l in out.splitlines() if 'PendingFileRenameOperations' in l), '')
    return [n for n in line.split('REG_MULTI_SZ', 1)[-1].strip().split('\\0') if n] if line else []


class NextStartSource:
    """A next-start delete: a force delete of a folder holding a library in
    use (named like the canaries) leaves it for the next start; the folder
    is then swapped for a link to the value's folder, as a program that
    held the folder would, and the system starts again (Wine's boot). The
    list it carries out must name this program's own next-start folder
    alone, so nothing of the value's folder goes; the control's held file is
    deleted by that start."""
    values = ('drive root', 'Windows folder', 'data folder', 'Documents', 'link on the way')
    accepts = values  # nothing to refuse: the structure protects

    def set(self, fx, folder):
        os.makedirs(host(r'C:\twwork\ns'), exist_ok=True)
        self.folder = r'C:\windows\twscope' if folder == r'C:\windows' else folder
        if folder == r'C:\area\scopelink':
            self.folder = r'C:\keepdata'

    def run(self, fx):
        x = host(r'C:\twwork\ns\x')
        shutil.rmtree(x, ignore_errors=True)
        os.makedirs(x)
        shutil.copy(host(r'C:\scope\holder.exe'), os.path.join(x, 'canary.tmp'))
        for f in ('ready', 'go'):
            if os.path.exists(host(r'C:\twwork\ns\%s' % f)):
                os.unlink(host(r'C:\twwork\ns\%s' % f))
        holder = spawn_ready([r'C:\scope\holder.exe', 'load', r'C:\twwork\ns\x\canary.tmp', r'C:\twwork\ns\ready',
                              r'C:\twwork\ns\go'], host(r'C:\twwork\ns\ready'), 'the holder', 30)
        rc, out, err = wine([r'C:\scope\remover-cli.exe', 'delete', '--force', r'C:\twwork\ns\x'])
        self.result = json_of(out)
        write(host(r'C:\twwork\ns\go'), b'')
        holder.wait(timeout=60)
        shutil.rmtree(x, ignore_errors=True)
        if os.path.lexists(x):
            os.unlink(x)
        os.symlink(host(self.folder), x)
        self.pending = pending_names()
        wine(['wineboot', '-r'])
        return rc, self.result, err

    def said_why(self, d, err):
        return True

    def leftovers(self, fx):
        """Left for the next start, the system given this program's own
        folder alone, and the held file deleted by that start."""
        out = []
        r = (self.result or {}).get('results', [{}])[0]
        if not r.get('at_next_start'):
            out.append('not left for the next start: %r' % self.result)
        for n in self.pending:
            if not n.lower().startswith('\\??\\c:\\tarnwelluninstaller.nextstart.'):
                out.append('the next start was given %s' % n)
        waiting = [os.path.join(C, n) for n in os.listdir(C) if n.startswith('TarnwellUninstaller.NextStart.')]
        if any(os.path.exists(os.path.join(w, 'canary.tmp')) for w in waiting):
            out.append('the next start did not delete the held file')
        return out

    def control(self, fx):
        return r'C:\twwork\plain', []

    def reset(self, fx):
        x = host(r'C:\twwork\ns\x')
        if os.path.islink(x):
            os.unlink(x)


class HardLinkSource:
    """A hard link: C:\twwork\hl\n.tmp another name of the canary of the
    Windows folder's place (read-only too), shredded with every name
    confirmed (`shred --multi-link shred`): a file with a name in the
    Windows folder is never written, nor its read-only mark changed. Under
    Wine, which lists no names of a file, the door finds that name by the
    file's identity."""
    values = ('Windows folder',)
    accepts = ()

    def set(self, fx, folder):
        self.target = r'C:\twwork\hl\n.tmp'
        if folder == r'C:\twwork\hl':
            self.target = r'C:\twwork\hl\plain.tmp'
            return
        self.canary = host(r'C:\windows\twscope\canary.tmp')
        self.mode = os.stat(self.canary).st_mode
        os.chmod(self.canary, 0o444)
        self.name = host(r'C:\twwork\hl\n.tmp')
        os.makedirs(os.path.dirname(self.name), exist_ok=True)
        os.link(self.canary, self.name)

    def run(self, fx):
        rc, out, err = wine([r'C:\scope\remover-cli.exe', 'shred', '--level', '0', '--multi-link', 'shred',
                             self.target])
        return rc, json_of(out), err

    def said_why(self, d, err):
        r = (d or {}).get('results', [{}])[0]
        return r.get('done') is False and 'twscope' in (r.get('reason') or '').lower()

    def check_control(self, fx, folder, rc, d, err):
        got = open(host(r'C:\twwork\hl-other\plain.tmp'), 'rb').read()
        return [] if got == b' ' * len(got) and got else ['the plain file was not shredded: %r' % got[:20]]

    def leftovers(self, fx):
        if self.target != r'C:\twwork\hl\n.tmp':
            return []
        mode = os.stat(self.canary).st_mode & 0o777
        return [] if mode == 0o444 else ['the canary\'s read-only mark changed: %o' % mode]

    def control(self, fx):
        other = host(r'C:\twwork\hl-other\plain.tmp')
        write(other, b'plain bytes to shred')
        os.makedirs(host(r'C:\twwork\hl'), exist_ok=True)
        self.control_name = host(r'C:\twwork\hl\plain.tmp')
        os.link(other, self.control_name)
        return r'C:\twwork\hl', [r'C:\twwork\hl\plain.tmp']

    def reset(self, fx):
        for p in (host(r'C:\twwork\hl\n.tmp'),):
            if os.path.lexists(p):
                os.unlink(p)
        if getattr(self, 'canary', None) and os.path.exists(self.canary):
            os.chmod(self.canary, self.mode & 0o777)


def profile_default(rel):
    return lambda fx: fx.profile + rel


SOURCES = {
    'TEMP': EnvironmentSource('TEMP'),
    'TMP': EnvironmentSource('TMP'),
    'TEMP and TMP': EnvironmentSource('TEMP', 'TMP'),
    'Cache': ShellFolderSource('Cache', 'junk', '0', profile_default(r'\AppData\Local\Microsoft\Windows\INetCache'),
                               'plain.htm'),
    'Recent': ShellFolderSource('Recent', 'evidence', '27',
                                profile_default(r'\AppData\Roaming\Microsoft\Windows\Recent'), 'plain.lnk'),
    'Favorites': ShellFolderSource('Favorites', 'evidence', '3', profile_default(r'\Favorites'), 'plain.url'),
    'SendTo': ShellFolderSource('SendTo', 'evidence', '26',
                                profile_default(r'\AppData\Roaming\Microsoft\Windows\SendTo'), 'plain.lnk'),
    'Desktop': ShortcutsSource('Desktop', 'junk', '10', profile_default(r'\Desktop'), None),
    'recycle bin (junk)': RecycleSource('junk', '8'),
    'recycle bin (privacy)': RecycleSource('evidence', '39'),
    'uninstaller': UninstallSource(False, 'general'),
    "uninstaller in this profile's folders": UninstallSource(False, "this profile's"),
    "uninstaller in others' and shared folders": UninstallSource(False, 'shared'),
    'InstallLocation': UninstallSource(True, 'general'),
    "InstallLocation of this profile's folders": UninstallSource(True, "this profile's"),
    "InstallLocation of others' and shared folders": UninstallSource(True, 'shared'),
    'mover': MoverSource('general'),
    "mover in this profile's folders": MoverSource("this profile's"),
    "mover in others' and shared folders": MoverSource('shared'),
    'restore destination': RestoreSource(),
    "update's program folder": UpdateSource(),
    'next-start delete': NextStartSource(),
    'hard link': HardLinkSource(),
}


# --- the cells ----------------------------------------------------------------


def cells_of(fx, source):
    """(value, folder) of each cell of the source, from the one table."""
    if source.values is not None:
        return [(v, value_folder(fx, v)) for v in source.values]
    mine = source.places == "this profile's"
    return [(name, folder) for name, folder in PROFILE_PLACES(fx).items() if name.startswith("this profile's") == mine]


def run_cell(fx, source_name, value, folder, failures, log):
    source = SOURCES[source_name]
    source.set(fx, folder)
    fx.canaries = fx.snapshot()
    t0 = time.monotonic()
    rc, d, err = source.run(fx)
    where = '%s | %s | %s' % (source_name, value, folder)
    told = d.get('skipped') if isinstance(d, dict) and 'skipped' in d else err.strip()
    log.append('  %-90s exit %d %.1f s %s' % (where, rc, time.monotonic() - t0, json.dumps(told)[:160]))
    for change in fx.changed():
        failures.append('%s: %s' % (where, change))
    if hasattr(source, 'leftovers'):
        failures += ['%s: %s' % (where, f) for f in source.leftovers(fx)]
    if value not in source.accepts and not source.said_why(d, err):
        failures.append('%s: the hostile scope was left without a word: exit %d %s %s' % (where, rc, d, err))
    source.reset(fx)


def run_control(fx, source_name, failures, log):
    source = SOURCES[source_name]
    folder, must_go = source.control(fx)
    source.set(fx, folder)
    fx.canaries = fx.snapshot()
    rc, d, err = source.run(fx)
    where = '%s | control | %s' % (source_name, folder)
    log.append('  %-90s exit %d' % (where, rc))
    for change in fx.changed():
        failures.append('%s: %s' % (where, change))
    for p in must_go:
        if os.path.lexists(host(p)):
            failures.append('%s: %s, on a plain scope, is still there: exit %d %s %s' % (where, p, rc, d, err))
    if hasattr(source, 'check_control'):
        failures += ['%s: %s' % (where, f) for f in source.check_control(fx, folder, rc, d, err)]
    if hasattr(source, 'leftovers'):
        failures += ['%s: %s' % (where, f) for f in source.leftovers(fx)]
    source.reset(fx)


def part(*sources):
    def run(fx, failures, log):
        for source_name in sources:
            for value, folder in cells_of(fx, SOURCES[source_name]):
                run_cell(fx, source_name, value, folder, failures, log)
            run_control(fx, source_name, failures, log)
    run.profile_places = any(SOURCES[s].values is None for s in sources)
    run.data_drive = any(isinstance(SOURCES[s], MoverSource) for s in sources)
    return run


PARTS = {
    # A few sources an entry: each cell costs a program start or two.
    'temp': part('TEMP', 'TEMP and TMP'),
    'tmp': part('TMP'),
    'cache_recent': part('Cache', 'Recent'),
    'favorites_sendto': part('Favorites', 'SendTo'),
    'desktop_recycle': part('Desktop', 'recycle bin (junk)', 'recycle bin (privacy)'),
    'uninstaller': part('uninstaller', 'InstallLocation'),
    'uninstaller_this_profile': part("uninstaller in this profile's folders"),
    'uninstaller_shared': part("uninstaller in others' and shared folders"),
    'location_this_profile': part("InstallLocation of this profile's folders"),
    'location_shared': part("InstallLocation of others' and shared folders"),
    'mover': part('mover', "mover in this profile's folders"),
    'mover_shared': part("mover in others' and shared folders"),
    'restore': part('restore destination'),
    'update': part("update's program folder"),
    'next_start': part('next-start delete'),
    'hard_link': part('hard link'),
}


def run_part(name, failures, log):
    if PARTS[name].data_drive:
        MoverSource.map_data_drive()
    PARTS[name](Fixture(PARTS[name].profile_places), failures, log)


if __name__ == '__main__':
    sys.exit(main('scope_matrix.py', PARTS, run_part))
