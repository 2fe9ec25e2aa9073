#!/usr/bin/python3
"""sysmgr-cli from outside, under Wine: the driver surface, the exit code of
each refusal, usage mistake and missing target, and the JSON of the listing
commands (UTF-8, one document, the fields the driver promises)."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_cases, usage_error  # noqa: E402

d = Driver(sys.argv, 'sysmgr-cli')
p = d.path
d.write('keep.txt', b'keep')

SERVICE_FIELDS = ['service_name', 'display_name', 'description', 'user', 'image_path', 'type', 'start',
                  'start_text', 'state']
PROCESS_FIELDS = ['pid', 'image_name', 'image_path', 'user_name', 'cpu', 'working_set_kb', 'mem_text']


def json_doc(check):
    def after(out, err):
        try:
            doc = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        return check(doc)
    return after


def services(doc):
    if not isinstance(doc, list) or not doc:
        return ['not a list of services: %r' % str(doc)[:200]]
    problems = ['%r lacks %s' % (s.get('service_name'), f) for s in doc for f in SERVICE_FIELDS if f not in s]
    texts = {0: 'Boot', 1: 'System', 2: 'Auto', 3: 'Manual', 4: 'Disabled'}
    problems += ['%s: start %r shown as %r' % (s['service_name'], s['start'], s['start_text'])
                 for s in doc if s.get('start_text') != texts.get(s.get('start'), '(Unknown)')]
    return problems


def processes(doc):
    if not isinstance(doc, list) or not doc:
        return ['not a list of processes: %r' % str(doc)[:200]]
    problems = ['pid %r lacks %s' % (q.get('pid'), f) for q in doc for f in PROCESS_FIELDS if f not in q]
    problems += ['pid %r: cpu %r' % (q['pid'], q['cpu']) for q in doc if not 0 <= q.get('cpu', -1) <= 100]
    problems += ['pid %r: %r for %r KB' % (q['pid'], q['mem_text'], q['working_set_kb']) for q in doc
                 if q.get('mem_text') != '{:,} K'.format(q.get('working_set_kb', -1))]
    if not any(q.get('image_name', '').lower() == 'sysmgr-cli.exe' and q.get('image_path') for q in doc):
        problems.append('the driver itself is not listed with its path')
    return problems


def devices(doc):
    if set(doc) != {'error', 'devices'}:
        return ['not the devices object: %r' % str(doc)[:200]]
    if (devices_rc == 0) != bool(doc['devices']):
        return ['exit %d with %d devices' % (devices_rc, len(doc['devices']))]
    if not doc['devices']:
        return [] if doc['error'] else ['an empty list without its reason']
    return ['device %r: %r' % (x.get('index'), x) for x in doc['devices']
            if not x.get('name') or set(x) != {'index', 'name', 'hidden', 'state', 'class_image_index'}]


def unchanged_file(out, err):
    with open(os.path.join(d.work, 'keep.txt'), 'rb') as f:
        return [] if f.read() == b'keep' else ['keep.txt changed']


usage = usage_error('sysmgr-cli', r'[^\n]+')
# Wine's device set may list devices or fail its status query; the driver
# says which by its exit code, and the case holds it to the output.
devices_rc = d.run(['devices'])[0]
d.run_table(usage_cases(d, 'sysmgr-cli') + [
    d.check('help names every command', ['--help'], 0,
            out=r'usage: sysmgr-cli .*services.*service start.*devices.*device enable.*processes.*close PID'
                r'.*force-kill PID.*force-delete PATH.*'),
    d.check('services', ['services'], 0, err='', after=json_doc(services)),
    d.check('services takes nothing more', ['services', 'x'], 64, out='', err=usage),
    d.check('service without a name', ['service', 'start'], 64, out='', err=usage),
    d.check('service with an unknown action', ['service', 'pause', 'Spooler'], 64, out='', err=usage),
    d.check('start of a missing service', ['service', 'start', 'TwNoSuchService'], 1, out='',
            err=r'sysmgr-cli: service start TwNoSuchService: no such service\n'),
    d.check('delete of a missing service', ['service', 'delete', 'TwNoSuchService'], 1, out='',
            err=r'sysmgr-cli: service delete TwNoSuchService: no such service\n'),
    d.check('devices', ['devices'], devices_rc, after=json_doc(devices)),
    d.check('device index not a number', ['device', 'enable', 'first'], 64, out='', err=usage),
    d.check('device with an unknown action', ['device', 'remove', '0'], 64, out='', err=usage),
    d.check('device index not listed', ['device', 'disable', '999999'], 1, out='', err=r'sysmgr-cli: device .+\n'),
    d.check('processes', ['processes', '--samples', '2', '--interval-ms', '100'], 0, err='',
            after=json_doc(processes)),
    d.check('processes, one snapshot', ['processes', '--samples', '1'], 0, err='', after=json_doc(processes)),
    d.check('processes, no snapshot', ['processes', '--samples', '0'], 64, out='', err=usage),
    d.check('processes, number missing', ['processes', '--interval-ms'], 64, out='', err=usage),
    d.check('processes, unknown option', ['processes', '--all'], 64, out='',
            err=usage_error('sysmgr-cli', re.escape("unknown option '--all'"))),
    d.check('close of the idle process', ['close', '0'], 3, out='', err=r'sysmgr-cli: close 0: .+\n'),
    d.check('close of a system process', ['close', '4'], 3, out='', err=r'sysmgr-cli: close 4: .+\n'),
    d.check('force-kill of a system process', ['force-kill', '9'], 3, out='', err=r'sysmgr-cli: force-kill 9: .+\n'),
    d.check('close of a process not there', ['close', '4000000000'], 1, out='',
            err=r'sysmgr-cli: close 4000000000: no such process\n'),
    d.check('force-kill of a process not there', ['force-kill', '4000000000'], 1, out='',
            err=r'sysmgr-cli: force-kill 4000000000: no such process\n'),
    d.check('close with a PID not a number', ['close', '12x'], 64, out='', err=usage),
    d.check('close with a PID too large', ['close', '99999999999'], 64, out='', err=usage),
    d.check('close without a PID', ['close'], 64, out='', err=usage),
    d.check('force-delete of a missing file', ['force-delete', p('missing.txt')], 1, out='',
            err=r'sysmgr-cli: force-delete .*missing\.txt: no such file or folder\n'),
    # The remover's deny list: a system file, a system folder, the drive.
    d.check('force-delete of a system file', ['force-delete', 'C:\\windows\\system32\\kernel32.dll'], 3, out='',
            err=r'sysmgr-cli: force-delete C:\\windows\\system32\\kernel32\.dll: Can not delete .*system folder.*\n'),
    d.check('force-delete of a system folder', ['force-delete', 'C:\\windows\\system32\\drivers'], 3, out='',
            err=r'sysmgr-cli: force-delete C:\\windows\\system32\\drivers: Can not delete .+\n'),
    d.check('force-delete of the drive', ['force-delete', 'C:\\'], 3, out='',
            err=r'sysmgr-cli: force-delete C:\\: Can not delete the entire disk\.\n'),
    # The services the system cannot run without, and a name no service has.
    d.check('stop of a service the system needs', ['service', 'stop', 'RpcSs'], 3, out='',
            err=r'sysmgr-cli: service stop RpcSs: the system cannot run without this service; .+\n'),
    d.check('delete of a service the system needs', ['service', 'delete', 'plugplay'], 3, out='',
            err=r'sysmgr-cli: service delete plugplay: the system cannot run without this service; .+\n'),
    d.check('stop of a name no service has', ['service', 'stop', 'a\\b'], 1, out='',
            err=r'sysmgr-cli: service stop a\\b: no such service\n'),
    d.check('force-delete takes one path', ['force-delete', p('keep.txt'), p('keep.txt')], 64, out='', err=usage,
            after=unchanged_file),
])
d.finish()
