#!/usr/bin/python3
"""update-cli from outside, under Wine: the driver surface and the program
folder it is given. A folder that does not exist is an error before
anything is fetched, and nothing is made; `update` of a folder without its
UpdateInfo.ini is refused the same way. The fetches go to a closed port, so
no server is needed."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases  # noqa: E402

d = Driver(sys.argv, 'update-cli')
work, p = d.work, d.path
os.makedirs(os.path.join(work, 'bare'))
os.makedirs(os.path.join(work, 'installed'))
ini = b'[Version]\r\nVer=1.0\r\n'
d.write(os.path.join('installed', 'UpdateInfo.ini'), ini)
closed = 'http://127.0.0.1:1/UpdateInfo.ini'


def only(names):
    """An `after` check: the work folder holds exactly these entries."""
    def check(out, err):
        found = sorted(os.listdir(work))
        return [] if found == sorted(names) else ['the work folder holds %s' % found]
    return check


def empty(folder):
    def check(out, err):
        left = os.listdir(os.path.join(work, folder))
        return [] if not left else ['%s holds %s' % (folder, left)]
    return check


d.run_table(usage_cases(d, 'update-cli') + [
    d.check('check of a missing folder', ['check', '--app-folder', p('nosuch'), '--url', closed], 1, out='',
            err=r'update-cli: opening the program folder: .*nosuch does not exist\n',
            after=only(['bare', 'installed'])),
    d.check('update of a missing folder', ['update', '--app-folder', p('nosuch\\app'), '--url', closed], 1, out='',
            err=r'update-cli: opening the program folder: .*app does not exist\n',
            after=only(['bare', 'installed'])),
    d.check('update of a folder without UpdateInfo.ini', ['update', '--app-folder', p('bare'), '--url', closed], 1,
            out='', err=r'update-cli: updating: .*bare holds no UpdateInfo\.ini, .*\n', after=empty('bare')),
    d.check('check of a folder without UpdateInfo.ini goes on to the fetch',
            ['check', '--app-folder', p('bare'), '--url', closed], 1, out='state\t5\terror\t1024\n',
            err=r'update-cli: fetching the update description: .*\n', after=empty('bare')),
    d.check('update of an installed folder, server away', ['update', '--app-folder', p('installed'), '--url', closed],
            1, out='state\t5\tupdated\t0\tfailed\t0\n', err=r'update-cli: fetching the update description: .*\n',
            after=d.unchanged(os.path.join('installed', 'UpdateInfo.ini'), ini)),
    d.check('no --url', ['check', '--app-folder', p('installed')], 64, out='', err=r'update-cli: .*'),
    d.check('--app-folder without its value', ['update', '--app-folder'], 64, out='', err=r'update-cli: .*'),
])
d.finish()
