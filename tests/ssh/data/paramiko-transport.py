#!/usr/bin/python3
# Drives the server's transport with paramiko: key exchange with one cipher, MAC and key
# exchange method, then optionally a stream of IGNORE messages around a client-started
# re-exchange. Prints what was agreed; exits non-zero on any failure.
#   paramiko-transport.py PORT CIPHER MAC KEX [gex-small] [gex-old] [traffic]
import socket
import sys

import paramiko
import paramiko.kex_gex

port, cipher, mac, kex = sys.argv[1:5]
options = set(sys.argv[5:])
if "gex-small" in options:
    paramiko.kex_gex.KexGex.min_bits = 1024
    paramiko.kex_gex.KexGex.preferred_bits = 1024
    paramiko.kex_gex.KexGex.max_bits = 1024
if "gex-old" in options:
    start = paramiko.kex_gex.KexGex.start_kex
    paramiko.kex_gex.KexGex.start_kex = lambda self: start(self, _test_old_style=True)

sock = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
transport = paramiko.Transport(sock)
security = transport.get_security_options()
security.ciphers = (cipher,)
security.digests = (mac,)
security.kex = (kex,)
security.key_types = ("ssh-rsa",)
transport.start_client(timeout=10)
print("agreed", transport.local_cipher, transport.local_mac, transport.remote_cipher, transport.remote_mac)
if "traffic" in options:
    # 4 MiB of IGNORE payload; the server starts a re-exchange part-way, the client another.
    for _ in range(32):
        transport.send_ignore(65536)
    transport.renegotiate_keys()
    for _ in range(32):
        transport.send_ignore(65536)
print("session", transport.session_id.hex())
transport.close()
