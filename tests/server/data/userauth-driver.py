#!/usr/bin/python3
# A hand-driven user authentication: paramiko carries the transport, the USERAUTH requests are
# built here, one scenario per connection. Per scenario it prints one line:
#   USER REPLIES monitor=yes|no sftp=ok|none
# REPLIES has one letter per step: P (PK_OK), F (failure), p (partial success), S (success).
# "monitor" says whether the live monitor showed the user while the connection was open.
#   userauth-driver.py PORT RTMDATA KEYDIR PASSWORD USER:STEP,STEP... ...
# Steps: query:K (public key K without signature), sign:K (signed over this session's data),
# forge:K (256 random bytes as signature), pw:right, pw:wrong. K names KEYDIR/K, an RSA key.
import os
import queue
import sqlite3
import sys

import paramiko
from paramiko.common import (MSG_SERVICE_ACCEPT, MSG_USERAUTH_BANNER, MSG_USERAUTH_FAILURE, MSG_USERAUTH_PK_OK,
                             MSG_USERAUTH_SUCCESS, cMSG_SERVICE_REQUEST, cMSG_USERAUTH_REQUEST)
from paramiko.message import Message

port, rtm, keydir, password = sys.argv[1:5]
scenarios = sys.argv[5:]


class Recorder:
    """Stands in for paramiko's authentication handler: the replies go to a queue."""

    def __init__(self):
        self.replies = queue.Queue()
        self.authenticated = False

    @property
    def _handler_table(self):
        def put(kind):
            return lambda handler, message: handler.replies.put((kind, message))
        return {kind: put(kind) for kind in (MSG_SERVICE_ACCEPT, MSG_USERAUTH_FAILURE, MSG_USERAUTH_SUCCESS,
                                             MSG_USERAUTH_PK_OK, MSG_USERAUTH_BANNER)}

    def is_authenticated(self):
        return self.authenticated

    def get_username(self):
        return None

    def abort(self):
        pass

    def next(self):
        while True:
            kind, message = self.replies.get(timeout=10)
            if kind != MSG_USERAUTH_BANNER:
                return kind, message


def request(user, method):
    m = Message()
    m.add_byte(cMSG_USERAUTH_REQUEST)
    m.add_string(user)
    m.add_string("ssh-connection")
    m.add_string(method)
    return m


def signed_data(transport, user, blob):
    m = Message()
    m.add_string(transport.session_id)
    m.add_byte(cMSG_USERAUTH_REQUEST)
    m.add_string(user)
    m.add_string("ssh-connection")
    m.add_string("publickey")
    m.add_boolean(True)
    m.add_string("ssh-rsa")
    m.add_string(blob)
    return m.asbytes()


def step(transport, recorder, user, what):
    kind, arg = what.split(":")
    if kind == "pw":
        m = request(user, "password")
        m.add_boolean(False)
        m.add_string(password if arg == "right" else "not-" + password)
    else:
        key = paramiko.RSAKey.from_private_key_file(os.path.join(keydir, arg))
        blob = key.asbytes()
        m = request(user, "publickey")
        m.add_boolean(kind != "query")
        m.add_string("ssh-rsa")
        m.add_string(blob)
        if kind == "sign":
            m.add_string(key.sign_ssh_data(signed_data(transport, user, blob), "ssh-rsa").asbytes())
        elif kind == "forge":
            forged = Message()
            forged.add_string("ssh-rsa")
            forged.add_string(os.urandom(256))
            m.add_string(forged.asbytes())
    transport._send_message(m)
    reply, message = recorder.next()
    if reply == MSG_USERAUTH_PK_OK:
        return "P"
    if reply == MSG_USERAUTH_SUCCESS:
        recorder.authenticated = True
        transport._auth_trigger()
        return "S"
    message.get_text()  # the methods that can continue
    return "p" if message.get_boolean() else "F"


def monitored(user):
    db = sqlite3.connect("file:" + rtm + "?mode=ro", uri=True, timeout=10)
    try:
        return db.execute("SELECT COUNT(*) FROM SESSIONS WHERE VCUSERNAME=?", (user,)).fetchone()[0] > 0
    finally:
        db.close()


def sftp(transport):
    try:
        client = paramiko.SFTPClient.from_transport(transport)
        client.get_channel().settimeout(10)
        client.listdir("/")
        return "ok"
    except Exception as e:
        print(repr(e), file=sys.stderr)
        return "none"


for scenario in scenarios:
    user, steps = scenario.split(":", 1)
    transport = paramiko.Transport(("127.0.0.1", int(port)))
    transport.banner_timeout = 10
    transport.start_client(timeout=10)
    recorder = Recorder()
    transport.auth_handler = recorder
    m = Message()
    m.add_byte(cMSG_SERVICE_REQUEST)
    m.add_string("ssh-userauth")
    transport._send_message(m)
    assert recorder.next()[0] == MSG_SERVICE_ACCEPT
    replies = "".join(step(transport, recorder, user, what) for what in steps.split(","))
    shown = "yes" if monitored(user) else "no"
    print(user, replies, "monitor=" + shown, "sftp=" + sftp(transport), flush=True)
    transport.close()
