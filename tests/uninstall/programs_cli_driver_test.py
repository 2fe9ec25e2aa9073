#!/usr/bin/python3
"""uninstall-cli's commands of the programs page from outside, under Wine:
the filters of programs, and the usage and lookup mistakes of find,
delete-entry, fix-entries and run-uninstaller (what they do to real entries
is entries_wine.sh)."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_error  # noqa: E402

d = Driver(sys.argv, 'uninstall-cli')


def json_list(name):
    def check(out, err):
        try:
            got = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        return [] if isinstance(got.get(name), list) else ['no list %r in %r' % (name, out[:200])]
    return check


d.run_table([
    d.check('programs with both filters', ['programs', '--hide-updates', '--hide-invalid'], 0, err='',
            after=json_list('programs')),
    d.check('programs with an unknown option', ['programs', '--hide-all'], 64, out='',
            err=usage_error('uninstall-cli', r"unknown option '--hide-all'")),
    d.check('find without a text', ['find'], 64, out=''),
    d.check('find with two texts', ['find', 'a', 'b'], 64, out=''),
    d.check('find in an unknown field', ['find', 'a', '--fields', 'name,colour'], 64, out='',
            err=usage_error('uninstall-cli', r"--fields: unknown field 'colour' .*")),
    d.check('find without a field list', ['find', 'a', '--fields'], 64, out=''),
    d.check('find of a text no program holds', ['find', 'no program holds this text', '--match',
            '--fields', 'name,company,version,desc,link,date,cmd'], 0, err='',
            after=lambda out, err: [] if json.loads(out) == {'results': []} else ['found %r' % out[:200]]),
    d.check('delete-entry without a location', ['delete-entry'], 64, out=''),
    d.check('delete-entry without its backup folder', ['delete-entry', 'HKLM\\Software\\X', '--backup-root'], 64,
            out=''),
    d.check('delete-entry of a location no program has', ['delete-entry', 'HKLM\\Software\\TwNoSuchEntry'], 1,
            out='', err=r'uninstall-cli: deleting the entry .*TwNoSuchEntry: no installed program has this location\n'),
    d.check('fix-entries of an unknown page', ['fix-entries', 'broken', 'HKCU\\X\\Y'], 64, out=''),
    d.check('fix-entries without a location', ['fix-entries', 'invalid'], 64, out=''),
    d.check('fix-entries at a pace that is no number', ['fix-entries', 'invalid', '--pace-ms', 'soon', 'HKCU\\X\\Y'],
            64, out=''),
    d.check('fix-entries of a location no row holds', ['fix-entries', 'installer', 'HKCU\\Software\\TwNoSuchEntry'],
            1, out='', err=r'uninstall-cli: fixing .*TwNoSuchEntry: no row of the installer page holds this location\n'),
    d.check('run-uninstaller without a location', ['run-uninstaller'], 64, out=''),
    d.check('run-uninstaller with no time', ['run-uninstaller', 'HKCU\\X\\Y', '--timeout-s', '0'], 64, out=''),
    d.check('run-uninstaller of a location no program has',
            ['run-uninstaller', 'HKLM\\Software\\TwNoSuchEntry'], 1, out='',
            err=r'uninstall-cli: running the uninstaller of .*: no installed program has this location\n'),
])
d.finish()
