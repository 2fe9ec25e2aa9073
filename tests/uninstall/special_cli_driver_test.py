#!/usr/bin/python3
"""uninstall-cli's special-uninstall commands from outside, under Wine,
against the SMTP sink of tests/shell/smtp_sink.py (the fixture SmtpSink):
the list; a help request that arrives with every typed field and its
attachment byte for byte and is recorded in Set.ini; requests that are
refused by the server, cannot reach it, are answered before the data was
read (or after one byte of it, by a server that then hangs up), or are
incomplete, none of which
changes Set.ini; the countdown tick; and the usage mistakes."""
import configparser
import datetime
import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base'))
from console_driver import Driver, usage_error  # noqa: E402

d = Driver(sys.argv, 'uninstall-cli')
p, write, work = d.path, d.write, d.work
sink = os.path.join(d.build, 'test-tmp', 'smtp-sink')
try:
    with open(os.path.join(sink, 'ports')) as f:
        ports = dict((n, int(v)) for n, v in (line.split() for line in f if line.strip()))
except OSError:
    sys.exit('no SMTP sink in %s: tests/shell/smtp_sink.py runs as the fixture SmtpSink.start' % sink)

SET_INI = b'[General]\r\nThemes=1\r\n[Special Uninstall]\r\nLastSendTime=45000.25\r\nStatus=0\r\nProgram Name=Old\r\n'
DAY0 = datetime.datetime(1899, 12, 30)
attachment = bytes(random.Random(5).getrandbits(8) for _ in range(50001))
write('attach.bin', attachment)
run_id = '%d%d' % (os.getpid(), random.randrange(10 ** 6))


def sender(case):
    return 'c%s-%s@example.test' % (run_id, case)


def request(case, **fields):
    """A complete request to the good sink, with `fields` replaced (None drops one)."""
    r = {'name': 'Zo\u00eb \u00c5ngstr\u00f6m', 'email': sender(case), 'program': 'Caf\u00e9 Tool',
         'version': 'n', 'os': 'Windows 7', 'detail': 'line one\r\n.\r\nline three \u20ac',
         'attachment': p('attach.bin'), 'host': '127.0.0.1', 'port': ports['good'],
         'mailbox': 'support@sink.test', 'timeout_s': 5}
    for k, v in fields.items():
        if v is None:
            r.pop(k, None)
        else:
            r[k] = v
    write(case + '.json', json.dumps(r).encode('utf-8'))
    write(case + '.ini', SET_INI)
    return ['help-request', p(case + '.json'), '--set-ini', p(case + '.ini')]


def ini(name):
    with open(os.path.join(work, name), 'rb') as f:
        data = f.read()
    text = data.decode('utf-16') if data.startswith(b'\xff\xfe') else data.decode('cp1252')
    c = configparser.ConfigParser(interpolation=None, strict=False)
    c.optionxform = str
    c.read_string(text)
    return c


def mails_from(address):
    found = []
    folder = os.path.join(sink, 'mail')
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.txt'):
            continue
        with open(os.path.join(folder, name)) as f:
            mail = dict((k, bytes.fromhex(v.strip())) for k, v in (line.split(' ', 1) for line in f))
        if mail.get('mail_from') == address.encode():
            found.append(mail)
    return found


def result(code_result, saved):
    def check(out, err):
        try:
            got = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        problems = []
        if not (got.get('result') == code_result or
                (code_result.endswith('...') and got.get('result', '').startswith(code_result[:-3]))):
            problems.append('result %r, expected %r' % (got.get('result'), code_result))
        if got.get('saved') is not saved:
            problems.append('saved %r, expected %r' % (got.get('saved'), saved))
        return problems
    return check


def not_sent(out, err):
    try:
        got = json.loads(out)
    except ValueError:
        return ['no JSON on stdout: %r' % out[:200]]
    problems = []
    if got.get('result') in (None, '', 'OK'):
        problems.append('result %r, expected a failure' % got.get('result'))
    if got.get('saved') is not False:
        problems.append('saved %r, expected False' % got.get('saved'))
    return problems


def unchanged_ini(case, address):
    def check(out, err):
        problems = d.unchanged(case + '.ini', SET_INI)(out, err)
        if mails_from(address):
            problems.append('the sink took a mail from ' + address)
        return problems
    return check


def both(*checks):
    return lambda out, err: sum((c(out, err) for c in checks), [])


def arrived(out, err):
    problems = []
    mails = mails_from(sender('sent'))
    if len(mails) != 1:
        return ['%d mails arrived, expected 1' % len(mails)]
    m = dict((k, v.decode('utf-8', 'replace') if k != 'attachment' else v) for k, v in mails[0].items())
    want = {'auth_user': 'support@sink.test', 'auth_password': 'Marrowdale5', 'rcpt_to': 'support@sink.test',
            'from_name': 'Zo\u00eb \u00c5ngstr\u00f6m', 'from_address': sender('sent'), 'defects': '0',
            'subject': 'Caf\u00e9 Tool: Completely Remove Help Requests', 'attachment_name': 'attach.bin'}
    for k, v in want.items():
        if m.get(k) != v:
            problems.append('%s %r, expected %r' % (k, m.get(k), v))
    body = m.get('body', '').replace('\r\n', '\n')
    expected_body = ('User Name: Zo\u00eb \u00c5ngstr\u00f6m\nEmail: %s\nProgram Name: Caf\u00e9 Tool\nVersion: n\n'
                     'OS: Windows 7\n\nline one\n.\nline three \u20ac' % sender('sent'))
    if body != expected_body:
        problems.append('body %r, expected %r' % (body, expected_body))
    if m.get('attachment') != attachment:
        problems.append('the attachment differs from the file (%d bytes arrived)' % len(m.get('attachment') or b''))
    c = ini('sent.ini')
    s = c['Special Uninstall']
    for k, v in (('Status', '1'), ('Program Name', 'Caf\u00e9 Tool'), ('Email', sender('sent')),
                 ('UserName', 'Zo\u00eb \u00c5ngstr\u00f6m'), ('ProgramVersion', 'n'), ('OSInfo', 'Windows 7')):
        if s.get(k) != v:
            problems.append('Set.ini %s=%r, expected %r' % (k, s.get(k), v))
    now = (datetime.datetime.now() - DAY0).total_seconds() / 86400
    if abs(float(s.get('LastSendTime', '0')) - now) > 1:
        problems.append('LastSendTime %r is not now (%f)' % (s.get('LastSendTime'), now))
    lines = dict(c['Special Uninstall Problem'])
    if lines != {'Line0': 'line one', 'Line1': '.', 'Line2': 'line three \u20ac'}:
        problems.append('description lines %r' % lines)
    if c['General'].get('Themes') != '1':
        problems.append('[General] was not kept')
    return problems


def status(active, time_left, label):
    def check(out, err):
        try:
            got = json.loads(out)
        except ValueError:
            return ['no JSON on stdout: %r' % out[:200]]
        problems = ['%s %r, expected %r' % (k, got.get(k), v)
                    for k, v in (('active', active), ('time_left', time_left), ('program_label', label))
                    if got.get(k) != v]
        return problems
    return check


def tick_case(case, now, active, time_left, label, after_status, after_time):
    write(case + '.ini', b'[Special Uninstall]\r\nLastSendTime=45717,5\r\nStatus=1\r\nProgram Name=Tool\r\n'
                         b'[Special Uninstall Problem]\r\nLine0=gone\r\n')

    def stored(out, err):
        s = ini(case + '.ini')['Special Uninstall']
        if (s.get('Status'), s.get('LastSendTime')) != (after_status, after_time):
            return ['Set.ini Status=%r LastSendTime=%r, expected %r %r' %
                    (s.get('Status'), s.get('LastSendTime'), after_status, after_time)]
        return []
    return d.check('help-status: ' + case, ['help-status', '--set-ini', p(case + '.ini'), '--now', now], 0,
                   err='', after=both(status(active, time_left, label), stored))


def special_list(out, err):
    rows = out.split('\n')
    if rows[-1] != '' or len(rows) != 142:
        return ['%d rows' % (len(rows) - 1)]
    problems = []
    if rows[0] != '3D Earth Screensaver(For 32bit)|3DEarth':
        problems.append('first row %r' % rows[0])
    if rows[140] != 'Yahoo! MusicMusicmatch Jukebox v10(For 32bit)|YahooMusicmatchJukebox10':
        problems.append('last row %r' % rows[140])
    return problems


missing = os.path.join(work, 'missing.txt')
write('noparse.json', b'{"name": "a",}')
write('status-missing-dir.ini', SET_INI)
TIP_VERSION = ('Please enter version of the program, if these is no version information for the program, '
               'just type in letter "n".')
ACTIVE_LABEL = 'Program Name: Tool\r\nSubmitted At: 2025-03-01 12:00:00'
IDLE_LABEL = 'No problem in process or that has been resolved'
IDLE_LEFT = '0 Hours, 0 Minutes, 0 Seconds left'

d.run_table([
    d.check('special-list', ['special-list'], 0, err='', after=special_list),
    d.check('special-list with an argument', ['special-list', 'x'], 64, out=''),
    d.check('help-request without --set-ini', ['help-request', p('noparse.json')], 64, out=''),
    d.check('help-request with two files', ['help-request', 'a.json', 'b.json', '--set-ini', 'x.ini'], 64, out=''),
    d.check('help-request with an unknown option', ['help-request', 'a.json', '--set-ini', 'x.ini', '--fast'], 64,
            out='', err=usage_error('uninstall-cli', "unknown option '--fast'")),
    d.check('help-status without --now', ['help-status', '--set-ini', 'x.ini'], 64, out=''),
    d.check('help-status at no time', ['help-status', '--set-ini', 'x.ini', '--now', 'soon'], 64, out=''),
    d.check('help-status of a missing file', ['help-status', '--set-ini', p('none.ini'), '--now', '45717'], 1,
            out='', err=r'uninstall-cli: reading .*none\.ini: no such file\n'),
    d.check('help-request of a missing file', ['help-request', p('none.json'), '--set-ini', p('x.ini')], 1, out='',
            err=r'uninstall-cli: reading .*none\.json: .+\n'),
    d.check('help-request of text that is no request', ['help-request', p('noparse.json'), '--set-ini', p('x.ini')],
            1, out='', err=r'uninstall-cli: reading .*noparse\.json: line 1: a key is expected\n'),
    d.check('help-request into a folder that is not there',
            request('nodir')[:2] + ['--set-ini', p('nodir/Set.ini')], 1, out='',
            err=r'uninstall-cli: opening .*Set\.ini: its folder does not exist\n',
            after=lambda out, err: ['the sink took a mail'] if mails_from(sender('nodir')) else []),
    d.check('help-request sent', request('sent'), 0, err='', after=both(result('OK', True), arrived)),
    d.check('help-request to a server that is down', request('down', port=ports['closed']), 1,
            err=r'uninstall-cli: sending the request to 127\.0\.0\.1: cannot connect to .*\n',
            after=both(result('cannot connect to 127.0.0.1:%d: connection refused' % ports['closed'], False),
                       unchanged_ini('down', sender('down')))),
    d.check('help-request with the password refused', request('refused', password='wrong'), 1,
            err=r'uninstall-cli: sending the request to 127\.0\.0\.1: 535 .*\n',
            after=both(result('535 5.7.8 Authentication credentials invalid', False),
                       unchanged_ini('refused', sender('refused')))),
    d.check('help-request to a server that never answers', request('silent', port=ports['silent'], timeout_s=1), 1,
            after=both(result('no reply from 127.0.0.1:%d within 1 s' % ports['silent'], False),
                       unchanged_ini('silent', sender('silent')))),
    d.check('help-request to a server that answers the data before reading it', request('eager', port=ports['eager']),
            1, err=r'uninstall-cli: sending the request to 127\.0\.0\.1: protocol error: .*\n',
            after=both(result('protocol error: the server at 127.0.0.1:%d answered before it was asked' % ports['eager'],
                              False), unchanged_ini('eager', sender('eager')))),
    # Its 250, or its hang-up, may be what the client sees first: not sent either way.
    d.check('help-request to a server that reads a byte of the data, answers 250 and hangs up',
            request('sip', port=ports['sip']), 1, err=r'uninstall-cli: sending the request to 127\.0\.0\.1: .*\n',
            after=both(not_sent, unchanged_ini('sip', sender('sip')))),
    d.check('help-request without a version', request('noversion', version=None), 3,
            err=r'uninstall-cli: checking the request: Please enter version .*\n',
            after=both(result(TIP_VERSION, False), unchanged_ini('noversion', sender('noversion')))),
    d.check('help-request with a missing attachment', request('noattach', attachment=p('missing.txt')), 3,
            after=both(result('The attachment cannot be read: ' + p('missing.txt'), False),
                       unchanged_ini('noattach', sender('noattach')))),
    d.check('help-request with a name that carries a header',
            request('inject', name='Eve\r\nBcc: victim@example.test'), 0, err='',
            after=lambda out, err: [] if [m.get('headers') for m in mails_from(sender('inject'))] ==
            [b'Date,From,To,Subject,Message-ID,MIME-Version,Content-Type'] else ['the mail has other headers']),
    tick_case('35h59', '45718.999305555555', True, '0 Hours, 1 Munites, 0 Seconds left', ACTIVE_LABEL, '1',
              '45717,5'),
    tick_case('36h', '45719,0', False, IDLE_LEFT, IDLE_LABEL, '0', '0'),
    tick_case('clock-back', '45717.4', False, IDLE_LEFT, IDLE_LABEL, '0', '0'),
])
d.finish()
