#!/usr/bin/python3
"""The mail tests' SMTP servers, all on 127.0.0.1 at free ports, in one
process started and stopped by the CTest fixture SmtpSink:

    smtp_sink.py start DIR      serve in the background; DIR/ports names them
    smtp_sink.py stop DIR       end it (by DIR/pid)

DIR/ports holds one "NAME PORT" line a server:
  good    aiosmtpd with AUTH LOGIN over plain text, login required; the
          password "Marrowdale5" passes, any other gets 535; a mail to a
          recipient "full@..." gets 552 after its data
  tiny    the same with a SIZE limit of 2000 bytes
  silent  accepts connections and never says a word
  cut     sends half a greeting line and closes
  long    greets with one 554 line of 10,000 characters
  eager   a hand-made server that answers every command until DATA, which
          it answers with 354 and 250 in one write, then closes without
          reading a byte of the data (it takes no mail)
  sip     answers like eager until DATA, which it answers with 354; then it
          reads one byte of the data, answers 250 and closes
  early   the same, but after its 250 it reads the rest of the data without
          a word and keeps the session (NOOP 250, QUIT 221); its receive
          buffer is small, so a message of a few megabytes is still going
          out when its 250 arrives
  closed  a port nobody listens on

Every mail the good servers take is parsed with Python's email package and
written to DIR/mail/NNNNNN.txt, one "KEY HEX" line a field (the field's
UTF-8 or raw bytes in hex): auth_user, auth_password, mail_from, rcpt_to,
from_name, from_address, from_count, to, subject, date, message_id,
headers (the header names, comma-separated), defects (what the parser found
wrong), body, attachments (their count), attachment_name, attachment, raw.
`start` proves the good server with swaks before it returns."""
import asyncio
import email
import email.policy
import os
import signal
import socket
import subprocess
import sys
import threading
import time

PASSWORD = b'Marrowdale5'
LIFETIME_S = 3600  # a sink left behind by an interrupted run ends itself


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.count = 0
        os.makedirs(folder, exist_ok=True)

    def write(self, fields):
        with self.lock:
            self.count += 1
            name = os.path.join(self.folder, '%06d.txt' % self.count)
        text = ''.join('%s %s\n' % (k, (v if isinstance(v, bytes) else str(v).encode('utf-8')).hex())
                       for k, v in fields.items())
        with open(name + '.tmp', 'w') as f:
            f.write(text)
        os.replace(name + '.tmp', name)


def summary(session, envelope):
    raw = envelope.original_content or envelope.content
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    auth = session.auth_data
    fields = {
        'auth_user': getattr(auth, 'login', b'') or b'',
        'auth_password': getattr(auth, 'password', b'') or b'',
        'mail_from': envelope.mail_from,
        'rcpt_to': ','.join(envelope.rcpt_tos),
        'headers': ','.join(msg.keys()),
    }
    defects = 0
    for part in msg.walk():
        defects += len(part.defects)
        for key in part.keys():
            defects += len(getattr(part[key], 'defects', ()))
    fields['defects'] = defects
    addresses = msg['From'].addresses if msg['From'] is not None else ()
    fields['from_count'] = len(addresses)
    if addresses:
        fields['from_name'] = addresses[0].display_name
        fields['from_address'] = addresses[0].addr_spec
    fields['to'] = str(msg['To'])
    fields['subject'] = str(msg['Subject'])
    fields['date'] = str(msg['Date'])
    fields['message_id'] = str(msg['Message-ID'])
    attachments = [p for p in msg.walk() if p.get_content_disposition() == 'attachment']
    body = next((p for p in msg.walk() if p.get_content_type() == 'text/plain'
                 and p.get_content_disposition() != 'attachment'), None)
    if body is not None:
        fields['body'] = body.get_content()
    fields['attachments'] = len(attachments)
    if attachments:
        fields['attachment_name'] = attachments[0].get_filename() or ''
        fields['attachment'] = attachments[0].get_payload(decode=True) or b''
    fields['raw'] = raw
    return fields


class Handler:
    def __init__(self, recorder):
        self.recorder = recorder

    async def handle_DATA(self, server, session, envelope):
        if any(r.lower().startswith('full@') for r in envelope.rcpt_tos):
            return '552 5.2.2 Mailbox full'
        self.recorder.write(summary(session, envelope))
        return '250 2.0.0 Message accepted'


def authenticator(server, session, envelope, mechanism, auth_data):
    from aiosmtpd.smtp import AuthResult
    return AuthResult(success=auth_data.password == PASSWORD, handled=False, auth_data=auth_data)


def raw_server(behaviour, receive_buffer=0):
    """A listening socket whose every connection gets `behaviour(conn)`."""
    listener = socket.socket()
    if receive_buffer:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    listener.bind(('127.0.0.1', 0))
    listener.listen(16)

    def serve():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=behaviour, args=(conn,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]


def hold(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass
    conn.close()


def silent(conn):
    hold(conn)


def cut(conn):
    conn.sendall(b'220 sink rea')
    conn.close()


def long_greeting(conn):
    conn.sendall(b'554 ' + b'x' * 10000 + b'\r\n')
    hold(conn)


def eager(conn):
    """Answers DATA with its 354 and, at once, the 250 that belongs after the
    end of the data."""
    lines = conn.makefile('rb')
    try:
        if answer_until_data(conn, lines, b'eager.test'):
            conn.sendall(b'250 2.0.0 Queued\r\n')
    except OSError:
        pass
    lines.close()
    conn.close()


def answer_until_data(conn, lines, name=b'sip.test'):
    """Answers a session as a server called `name` up to DATA, which gets
    354; False when the client left before it."""
    replies = {b'EHLO': b'250-' + name + b'\r\n250 AUTH LOGIN\r\n', b'HELO': b'250 ' + name + b'\r\n',
               b'MAIL': b'250 2.1.0 OK\r\n', b'RCPT': b'250 2.1.5 OK\r\n', b'QUIT': b'221 Bye\r\n'}
    conn.sendall(b'220 ' + name + b' ESMTP\r\n')
    login_step = 0
    while True:
        line = lines.readline()
        if not line:
            return False
        verb = line.split(b' ', 1)[0].strip().upper()
        if login_step:
            conn.sendall(b'334 UGFzc3dvcmQ6\r\n' if login_step == 1 else b'235 2.7.0 Accepted\r\n')
            login_step = (login_step + 1) % 3
        elif verb == b'AUTH':
            conn.sendall(b'334 VXNlcm5hbWU6\r\n')
            login_step = 1
        elif verb == b'DATA':
            conn.sendall(b'354 End data with <CR><LF>.<CR><LF>\r\n')
            return True
        else:
            conn.sendall(replies.get(verb, b'500 what\r\n'))


def sip(conn):
    # Unbuffered, so that nothing of the data is read ahead of the one byte.
    lines = conn.makefile('rb', buffering=0)
    try:
        if answer_until_data(conn, lines) and conn.recv(1):
            conn.sendall(b'250 2.0.0 Queued\r\n')
    except OSError:
        pass
    lines.close()
    conn.close()


def early(conn):
    lines = conn.makefile('rb', buffering=0)
    try:
        if answer_until_data(conn, lines) and conn.recv(1):
            conn.sendall(b'250 2.0.0 Queued\r\n')
            seen = b''
            while b'\r\n.\r\n' not in seen:
                chunk = conn.recv(65536)
                if not chunk:
                    raise OSError('gone')
                seen = seen[-4:] + chunk
            rest = seen[seen.index(b'\r\n.\r\n') + 5:]
            while True:
                while b'\n' not in rest:
                    chunk = conn.recv(4096)
                    if not chunk:
                        raise OSError('gone')
                    rest += chunk
                line, rest = rest.split(b'\n', 1)
                verb = line.split(b' ', 1)[0].strip().upper()
                conn.sendall(b'221 Bye\r\n' if verb == b'QUIT' else b'250 OK\r\n')
                if verb == b'QUIT':
                    break
    except OSError:
        pass
    lines.close()
    conn.close()


def serve(folder):
    from aiosmtpd.controller import Controller
    recorder = Recorder(os.path.join(folder, 'mail'))
    ports = {}
    controllers = []
    for name, limit in (('good', 33554432), ('tiny', 2000)):
        port = free_port()
        c = Controller(Handler(recorder), hostname='127.0.0.1', port=port, authenticator=authenticator,
                       auth_require_tls=False, auth_required=True, data_size_limit=limit)
        c.start()
        controllers.append(c)
        ports[name] = port
    ports['silent'] = raw_server(silent)
    ports['cut'] = raw_server(cut)
    ports['long'] = raw_server(long_greeting)
    ports['eager'] = raw_server(eager)
    ports['sip'] = raw_server(sip)
    ports['early'] = raw_server(early, receive_buffer=4096)
    ports['closed'] = free_port()
    with open(os.path.join(folder, 'ports.tmp'), 'w') as f:
        f.write(''.join('%s %d\n' % kv for kv in ports.items()))
    os.replace(os.path.join(folder, 'ports.tmp'), os.path.join(folder, 'ports'))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    stop.wait(LIFETIME_S)
    for c in controllers:
        c.stop()


def read_ports(folder):
    with open(os.path.join(folder, 'ports')) as f:
        return dict((n, int(p)) for n, p in (line.split() for line in f if line.strip()))


def stop(folder):
    try:
        with open(os.path.join(folder, 'pid')) as f:
            pid = int(f.read())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
        for _ in range(50):
            os.kill(pid, 0)
            time.sleep(0.1)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.remove(os.path.join(folder, 'pid'))


def start(folder):
    stop(folder)
    os.makedirs(folder, exist_ok=True)
    for name in ('ports', 'ports.tmp'):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    log = open(os.path.join(folder, 'sink.log'), 'w')
    p = subprocess.Popen([sys.executable, os.path.abspath(__file__), 'serve', folder], stdin=subprocess.DEVNULL,
                         stdout=log, stderr=log, start_new_session=True)
    with open(os.path.join(folder, 'pid'), 'w') as f:
        f.write(str(p.pid))
    for _ in range(150):
        if os.path.exists(os.path.join(folder, 'ports')) or p.poll() is not None:
            break
        time.sleep(0.1)
    if not os.path.exists(os.path.join(folder, 'ports')):
        stop(folder)
        sys.exit('smtp_sink.py: the servers did not start: ' + open(os.path.join(folder, 'sink.log')).read()[-500:])
    port = read_ports(folder)['good']
    probe = subprocess.run(['swaks', '--server', '127.0.0.1', '--port', str(port), '--auth', 'LOGIN',
                            '--auth-user', 'probe@sink.test', '--auth-password', PASSWORD.decode(),
                            '--from', 'probe@sink.test', '--to', 'probe@sink.test', '--h-Subject', 'probe',
                            '--body', 'probe', '--silent', '2'], capture_output=True, text=True, timeout=30)
    if probe.returncode != 0:
        stop(folder)
        sys.exit('smtp_sink.py: swaks could not send through the sink: ' + (probe.stderr or probe.stdout)[-500:])
    print('smtp sink in %s: %s' % (folder, read_ports(folder)))


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('start', 'stop', 'serve'):
        sys.exit('usage: smtp_sink.py start|stop DIR')
    {'start': start, 'stop': stop, 'serve': serve}[sys.argv[1]](os.path.abspath(sys.argv[2]))
