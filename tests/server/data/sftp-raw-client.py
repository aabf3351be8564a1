#!/usr/bin/python3
# A raw SFTP client for one protocol version, since no stock client speaks versions 4 to 6:
# paramiko carries the SSH session, the SFTP packets are built and read here. It prints one
# line per step ("step: facts"), which the test compares.
#   sftp-raw-client.py PORT USER PASSWORD VERSION
import hashlib
import socket
import struct
import sys
import time

import paramiko

FXP_INIT, FXP_VERSION, FXP_OPEN, FXP_CLOSE, FXP_READ, FXP_WRITE = 1, 2, 3, 4, 5, 6
FXP_FSTAT, FXP_REMOVE, FXP_STAT, FXP_RENAME = 8, 13, 17, 18
FXP_STATUS, FXP_HANDLE, FXP_DATA, FXP_ATTRS = 101, 102, 103, 105
FX_EOF = 1

# Attribute flags of versions 4 to 6, in wire order after the type byte.
SIZE, PERMISSIONS, ACCESSTIME, CREATETIME, MODIFYTIME = 0x1, 0x4, 0x8, 0x10, 0x20
ACL, OWNERGROUP, SUBSECOND, BITS, ALLOCATION_SIZE = 0x40, 0x80, 0x100, 0x200, 0x400
TEXT_HINT, MIME_TYPE, LINK_COUNT, UNTRANSLATED_NAME, CTIME = 0x800, 0x1000, 0x2000, 0x4000, 0x8000
EXTENDED = 0x80000000


def u32(value):
    return struct.pack(">I", value)


def u64(value):
    return struct.pack(">Q", value)


def string(value):
    data = value.encode() if isinstance(value, str) else value
    return u32(len(data)) + data


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError("reply too short")
        part = self.data[self.at:self.at + count]
        self.at += count
        return part

    def byte(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def u64(self):
        return struct.unpack(">Q", self.take(8))[0]

    def string(self):
        return self.take(self.u32())

    def left(self):
        return len(self.data) - self.at


class Sftp:
    def __init__(self, channel, version):
        self.channel, self.version, self.next_id = channel, version, 1

    def send(self, kind, body):
        packet = bytes([kind]) + body
        self.channel.sendall(u32(len(packet)) + packet)

    def receive_exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.channel.recv(count - len(data))
            if not chunk:
                raise EOFError("channel closed")
            data += chunk
        return data

    def receive(self):
        length = struct.unpack(">I", self.receive_exactly(4))[0]
        packet = self.receive_exactly(length)
        return packet[0], Reader(packet[1:])

    def request(self, kind, *fields):
        request_id = self.next_id
        self.next_id += 1
        self.send(kind, u32(request_id) + b"".join(fields))
        reply, reader = self.receive()
        if reader.u32() != request_id:
            raise ValueError("reply to another request")
        return reply, reader

    def status(self, kind, *fields):
        reply, reader = self.request(kind, *fields)
        if reply != FXP_STATUS:
            raise ValueError("expected a status, got %d" % reply)
        code = reader.u32()
        message = reader.string().decode()
        reader.string()  # language tag
        return ("%d %s" % (code, message)).rstrip()

    def attrs_request(self):
        # An empty attribute block for OPEN: a regular file, nothing else set.
        return u32(0) + (bytes([1]) if self.version >= 4 else b"")

    def open(self, path, write, create_new=False):
        if self.version <= 4:
            flags = 0x1 | ((0x2 | 0x8 | 0x10) if write else 0) | (0x20 if create_new else 0)
            fields = [string(path), u32(flags)]
        else:
            # Desired access: read and write data and attributes; disposition 0 creates a new
            # file, 1 creates or truncates, 2 opens an existing one.
            access = 0x1 | 0x80 | ((0x2 | 0x100) if write else 0)
            disposition = 0 if create_new else (1 if write else 2)
            fields = [string(path), u32(access), u32(disposition)]
        reply, reader = self.request(FXP_OPEN, *fields, self.attrs_request())
        if reply == FXP_HANDLE:
            return reader.string(), "handle"
        code = reader.u32()
        return None, ("%d %s" % (code, reader.string().decode())).rstrip()

    def read(self, handle, offset, length):
        reply, reader = self.request(FXP_READ, string(handle), u64(offset), u32(length))
        if reply == FXP_DATA:
            data = reader.string()
            # Version 6 may add an end-of-file flag.
            if self.version >= 6 and reader.left() >= 1:
                reader.byte()
            return data, None
        return b"", reader.u32()

    def decode_attrs(self, reader):
        flags = reader.u32()
        facts = {"flags": "%#x" % flags}
        if self.version <= 3:
            if flags & SIZE:
                facts["size"] = reader.u64()
            if flags & 0x2:
                reader.u32(), reader.u32()
            if flags & PERMISSIONS:
                mode = reader.u32()
                facts["type"] = "regular" if mode & 0o170000 == 0o100000 else "other"
            if flags & ACCESSTIME:
                reader.u32()
                facts["mtime-now"] = abs(reader.u32() - time.time()) < 600
            facts["rest"] = reader.left()
            return facts
        facts["type"] = {1: "regular", 2: "directory"}.get(reader.byte(), "other")
        if flags & SIZE:
            facts["size"] = reader.u64()
        if self.version >= 6 and flags & ALLOCATION_SIZE:
            reader.u64()
        if flags & OWNERGROUP:
            facts["owner"] = reader.string().decode()
            facts["group"] = reader.string().decode()
        if flags & PERMISSIONS:
            facts["perms"] = "%o" % (reader.u32() & 0o7777)
        for flag, name in ((ACCESSTIME, "atime"), (CREATETIME, "createtime"), (MODIFYTIME, "mtime"), (CTIME, "ctime")):
            if flag == CTIME and self.version < 6:
                continue
            if flags & flag:
                seconds = reader.u64()
                if flags & SUBSECOND:
                    reader.u32()
                if name == "mtime":
                    facts["mtime-now"] = abs(seconds - time.time()) < 600
        if flags & ACL:
            reader.string()
        if self.version >= 5 and flags & BITS:
            facts["bits"] = "%#x" % reader.u32()
            if self.version >= 6:
                reader.u32()
        if self.version >= 6:
            if flags & TEXT_HINT:
                reader.byte()
            if flags & MIME_TYPE:
                reader.string()
            if flags & LINK_COUNT:
                reader.u32()
            if flags & UNTRANSLATED_NAME:
                facts["untranslated"] = reader.string().decode()
        if flags & EXTENDED:
            for _ in range(reader.u32()):
                reader.string(), reader.string()
        facts["rest"] = reader.left()
        return facts

    def stat(self, path):
        wanted = u32(SIZE | PERMISSIONS | MODIFYTIME | OWNERGROUP) if self.version >= 4 else b""
        reply, reader = self.request(FXP_STAT, string(path), wanted)
        if reply == FXP_ATTRS:
            facts = self.decode_attrs(reader)
            return " ".join("%s=%s" % item for item in facts.items())
        return "status %d" % reader.u32()

    def rename(self, old, new):
        flags = u32(0) if self.version >= 5 else b""
        return self.status(FXP_RENAME, string(old), string(new), flags)


def main():
    port, user, password, version = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    transport = paramiko.Transport(sock)
    transport.banner_timeout = 10
    transport.auth_timeout = 10
    transport.start_client(timeout=10)
    transport.auth_password(user, password)
    channel = transport.open_session(timeout=10)
    channel.settimeout(20)
    channel.invoke_subsystem("sftp")
    sftp = Sftp(channel, version)

    sftp.send(FXP_INIT, u32(version))
    reply, reader = sftp.receive()
    if reply != FXP_VERSION:
        raise ValueError("expected VERSION, got %d" % reply)
    names = []
    print("version:", reader.u32())
    while reader.left():
        names.append(reader.string().decode())
        reader.string()
    print("extensions:", " ".join(sorted(names)))

    # Three writes out of order, read back in 32 KiB requests up to the end of the file.
    content = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(100000))
    handle, opened = sftp.open("/raw.bin", write=True)
    print("open for writing:", opened)
    for start, end in ((40000, 100000), (0, 20000), (20000, 40000)):
        print("write %d:" % start, sftp.status(FXP_WRITE, string(handle), u64(start), string(content[start:end])))
    print("close:", sftp.status(FXP_CLOSE, string(handle)))
    handle, opened = sftp.open("/raw.bin", write=False)
    print("open for reading:", opened)
    back, offset, code = b"", 0, None
    while code is None:
        data, code = sftp.read(handle, offset, 32768)
        back += data
        offset += len(data)
    print("read back: equal=%s end=%d" % (hashlib.sha256(back).digest() == hashlib.sha256(content).digest(), code))
    reply, reader = sftp.request(FXP_FSTAT, string(handle), u32(SIZE) if version >= 4 else b"")
    print("fstat:", sftp.decode_attrs(reader)["size"] if reply == FXP_ATTRS else "status %d" % reader.u32())
    print("close:", sftp.status(FXP_CLOSE, string(handle)))
    print("stat:", sftp.stat("/raw.bin"))

    print("rename:", sftp.rename("/raw.bin", "/moved.bin"))
    print("stat old name:", sftp.stat("/raw.bin"))
    print("stat new name:", sftp.stat("/moved.bin"))
    handle, opened = sftp.open("/other.bin", write=True)
    sftp.status(FXP_CLOSE, string(handle))
    print("rename onto a file:", sftp.rename("/moved.bin", "/other.bin"))

    # Refusals, each with the code this version knows.
    print("read a closed handle:", sftp.status(FXP_READ, string(handle), u64(0), u32(10)))
    print("create an existing file:", sftp.open("/moved.bin", write=True, create_new=True)[1])
    print("open a missing file:", sftp.open("/missing.bin", write=False)[1])
    print("remove a missing file:", sftp.status(FXP_REMOVE, string("/missing.bin")))
    print("remove in the read-only folder:", sftp.status(FXP_REMOVE, string("/data/shared.txt")))
    print("remove:", sftp.status(FXP_REMOVE, string("/moved.bin")), "/", sftp.status(FXP_REMOVE, string("/other.bin")))
    channel.close()
    transport.close()


main()
