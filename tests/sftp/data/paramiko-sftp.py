#!/usr/bin/python3
# Drives the server's SFTP subsystem with paramiko: uploads SOURCE into a new folder with
# WRITE requests of 60000 bytes (beyond the 32 KiB that clients send by default), lists, stats
# and renames it, downloads it as TARGET, then removes the file and the folder. Prints the
# sha256 of what the server listed and sent back; exits non-zero on any failure.
#   paramiko-sftp.py PORT USER PASSWORD SOURCE TARGET
import hashlib
import socket
import sys

import paramiko

port, user, password, source, target = sys.argv[1:6]
BLOCK = 60000

sock = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
transport = paramiko.Transport(sock)
transport.start_client(timeout=10)
transport.auth_password(user, password)
sftp = paramiko.SFTPClient.from_transport(transport)
sftp.get_channel().settimeout(20)

sftp.mkdir("/pk")
with open(source, "rb") as local, sftp.open("/pk/up.bin", "wb") as remote:
    remote.MAX_REQUEST_SIZE = BLOCK
    remote.set_pipelined(True)
    while True:
        chunk = local.read(BLOCK)
        if not chunk:
            break
        remote.write(chunk)
print("listed", sorted(sftp.listdir("/pk")))
sftp.rename("/pk/up.bin", "/pk/moved.bin")
print("size", sftp.stat("/pk/moved.bin").st_size)
sftp.get("/pk/moved.bin", target)
with open(target, "rb") as back:
    print("sha256", hashlib.sha256(back.read()).hexdigest())
sftp.remove("/pk/moved.bin")
sftp.rmdir("/pk")
print("left", sftp.listdir("/"))
sftp.close()
transport.close()
