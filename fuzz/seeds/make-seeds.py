#!/usr/bin/python3
# Makes the checked-in seed inputs of fuzz_sftpserver and fuzz_sshserver (fuzz/seeds/<name>/):
# the bytes real clients send, recorded from real sessions, in each fuzzer's input format.
#   sftpserver: OpenSSH sftp sessions (recorded between sftp -D and OpenSSH's sftp-server),
#               and a request of every extension the engine decodes.
#   sshserver:  a paramiko client's session (log-in, commands, a shell with a terminal, SFTP,
#               port forwarding both ways, keep-alives), its payloads as they were before
#               encryption, against a paramiko server that accepts everything.
# Needs OpenSSH's sftp and sftp-server and python3-paramiko. Run from anywhere (the recorded
# sessions hold random keys and cookies, so each run writes other bytes):
#   python3 fuzz/seeds/make-seeds.py
import logging, os, shutil, socket, struct, subprocess, tempfile, threading

HERE = os.path.dirname(os.path.abspath(__file__))
SFTP_SERVER = "/usr/lib/openssh/sftp-server"


def u32(v):
    return struct.pack(">I", v)


def u64(v):
    return struct.pack(">Q", v)


def string(b):
    b = b if isinstance(b, bytes) else b.encode()
    return u32(len(b)) + b


def packet(body):
    return u32(len(body)) + body


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- SFTP ---

# Version negotiated, bytes per read (1 + n * 97), accepted versions (0: all), other settings.
def sftp_seed(version, stream, versions=0, settings=0, chunk=255):
    return bytes([version, chunk, versions, settings]) + stream


def record_openssh_sftp(batch, files):
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.join(tmp, "work")
        os.makedirs(os.path.join(work, "d"))
        for name, data in files.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        record = os.path.join(tmp, "record")
        wrapper = os.path.join(tmp, "server.sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\ncd '%s' && tee '%s' | %s\n" % (work, record, SFTP_SERVER))
        os.chmod(wrapper, 0o700)
        with open(os.path.join(tmp, "batch"), "w") as f:
            f.write(batch.replace("LOCAL", tmp))
        subprocess.run(["sftp", "-D", wrapper, "-b", os.path.join(tmp, "batch")], cwd=tmp, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(record, "rb") as f:
            stream = f.read()
    # The harness sends its own INIT.
    return stream[4 + struct.unpack(">I", stream[:4])[0]:]


def extended(request_id, name, data=b""):
    return packet(bytes([200]) + u32(request_id) + string(name) + data)


def open_v3(request_id, path, flags):
    return packet(bytes([3]) + u32(request_id) + string(path) + u32(flags) + u32(0))


def handle(index):
    return string(u32(index))


def extension_stream():
    requests = [
        open_v3(1, "/f", 0x1B),  # read, write, create, truncate: handle 0
        extended(2, "check-file-name", string("/f") + string("md5,sha256") + u64(0) + u64(0) + u32(32768)),
        extended(3, "check-file-handle", handle(0) + string("sha1") + u64(100) + u64(1000) + u32(0)),
        extended(4, "space-available", string("/d")),
        extended(5, "home-directory", string("fuzz")),
        extended(6, "copy-file", string("/f") + string("/g") + b"\x01"),
        open_v3(7, "/g", 0x1B),  # handle 1
        extended(8, "copy-data", handle(0) + u64(0) + handle(1) + u64(10) + u64(500)),
        extended(9, "get-temp-folder"),
        extended(10, "make-temp-folder"),
        extended(11, "text-seek", handle(0) + u64(3)),
        extended(12, "vendor-id", string("Fuzz Vendor") + string("Fuzz Client") + string("1.0") + u64(7)),
        extended(13, "filename-translation-control", b"\x00"),
        extended(14, "posix-rename@openssh.com", string("/g") + string("/h")),
        extended(15, "version-select", string("4")),
        packet(bytes([4]) + u32(16) + handle(1)),
    ]
    return b"".join(requests)


def make_sftp_seeds(folder):
    shutil.rmtree(folder, ignore_errors=True)
    small = bytes(range(256)) * 8
    sessions = {
        "openssh-transfers": ("ls -l\nput LOCAL/up.bin up.bin\nget up.bin LOCAL/down.bin\nrename up.bin moved.bin\n"
                              "chmod 600 moved.bin\nls -la\nrm moved.bin\n"),
        "openssh-folders": ("mkdir new\ncd new\npwd\ncd ..\nrmdir new\nln -s a.txt link\nln a.txt hard\n"
                            "df -h .\nrm link\nrm hard\n-get missing LOCAL/missing\n"),
    }
    with tempfile.TemporaryDirectory() as local:
        for name, batch in sessions.items():
            with open(os.path.join(local, "up.bin"), "wb") as f:
                f.write(small)
            stream = record_openssh_sftp(batch.replace("LOCAL", local), {"a.txt": b"hello\n"})
            write(folder, name, sftp_seed(3, stream))
    stream = extension_stream()
    write(folder, "extensions-v3", sftp_seed(3, stream))
    write(folder, "extensions-v6-charsets", sftp_seed(6, stream, settings=0x07))
    write(folder, "extensions-v5-no-vendor", sftp_seed(5, stream, versions=0x38, settings=0x18))
    write(folder, "no-common-version", sftp_seed(3, b"", versions=0x70))


# --- SSH ---

class AcceptingServer:
    """A paramiko server that grants every method, channel and request."""

    def __init__(self):
        import paramiko

        class Interface(paramiko.ServerInterface):
            def check_auth_password(self, username, password):
                return paramiko.AUTH_SUCCESSFUL

            def get_allowed_auths(self, username):
                return "password,publickey,keyboard-interactive"

            def check_channel_request(self, kind, chanid):
                return paramiko.OPEN_SUCCEEDED

            def check_channel_exec_request(self, channel, command):
                channel.send(b"done\n")
                channel.send_exit_status(0)
                return True

            def check_channel_shell_request(self, channel):
                return True

            def check_channel_pty_request(self, *args):
                return True

            def check_channel_window_change_request(self, *args):
                return True

            def check_channel_env_request(self, *args):
                return True

            def check_channel_subsystem_request(self, channel, name):
                return True

            def check_channel_direct_tcpip_request(self, chanid, origin, destination):
                return paramiko.OPEN_SUCCEEDED

            def check_port_forward_request(self, address, port):
                return port or 40000

            def cancel_port_forward_request(self, address, port):
                pass

            def check_global_request(self, kind, msg):
                return True

        self.interface = Interface()


def record_paramiko_session():
    import paramiko

    dumps = []

    class Collect(logging.Handler):
        def emit(self, record):
            dumps.append(record.getMessage())

    client_sock, server_sock = socket.socketpair()
    host_key = paramiko.RSAKey.generate(1024)
    server = paramiko.Transport(server_sock)
    server.add_server_key(host_key)
    server.start_server(event=threading.Event(), server=AcceptingServer().interface)
    client = paramiko.Transport(client_sock)
    logger = logging.getLogger("seeds.client")
    logger.setLevel(logging.DEBUG)
    logger.addHandler(Collect())
    client.set_log_channel("seeds.client")
    client.set_hexdump(True)
    client.start_client(timeout=10)
    # The other methods first: the server refuses them, so the password one logs in.
    for attempt in (lambda: client.auth_publickey("fuzz", paramiko.RSAKey.generate(1024)),
                    lambda: client.auth_interactive("fuzz", lambda title, instructions, prompts: ["secret"] * len(prompts))):
        try:
            attempt()
        except paramiko.SSHException:
            pass
    client.auth_password("fuzz", "secret")
    server.accept(10)

    session = client.open_session()
    session.exec_command("ls -l")
    session.recv(100)
    session.close()

    shell = client.open_session()
    shell.get_pty("xterm", 80, 24)
    shell.set_environment_variable("LANG", "C")
    shell.invoke_shell()
    shell.resize_pty(100, 40)
    shell.send(b"echo hello\n" * 20)
    shell.shutdown_write()
    shell.close()

    sub = client.open_session()
    sub.invoke_subsystem("sftp")
    sub.send(packet(bytes([1]) + u32(3)))
    sub.send(packet(bytes([16]) + u32(1) + string(".")))
    sub.close()

    tunnel = client.open_channel("direct-tcpip", ("127.0.0.1", 22), ("127.0.0.1", 50000))
    tunnel.send(b"SSH-2.0-Through\r\n")
    tunnel.close()
    client.request_port_forward("127.0.0.1", 0)
    client.cancel_port_forward("127.0.0.1", 40000)
    client.global_request("keepalive@openssh.com", wait=True)
    client.close()
    server.close()

    # Each "Write packet" line is followed by the hex dump of the packet before encryption:
    # length, padding length, payload, padding.
    packets, current = [], None
    for line in dumps:
        if line.startswith("Write packet"):
            current = bytearray()
            packets.append(current)
        elif line.startswith("OUT: ") and current is not None:
            current.extend(bytes.fromhex(line[5:].split("   ")[0].replace(" ", "")))
    payloads = []
    for raw in packets:
        length, pad = struct.unpack(">IB", bytes(raw[:5]))
        payloads.append(bytes(raw[5:4 + length - pad]))
    return payloads


def ssh_seed(stage, payloads, chunk=255):
    return bytes([stage, chunk]) + b"".join(struct.pack(">H", len(p)) + p for p in payloads)


def make_ssh_seeds(folder):
    shutil.rmtree(folder, ignore_errors=True)
    payloads = record_paramiko_session()
    after_keys = payloads[[p[0] for p in payloads].index(21) + 1:]  # after the client's NEWKEYS
    write(folder, "paramiko-session", ssh_seed(1, after_keys))
    # Logged in with channel 0 open, as the harness leaves it: the first session channel's open
    # is the harness's own.
    codes = [p[0] for p in after_keys]
    first_open = codes.index(90)
    write(folder, "paramiko-channels", ssh_seed(2, after_keys[first_open + 1:]))
    # The clear part: the client's KEXINIT and its Diffie-Hellman or ECDH init as raw packets.
    clear = b""
    for p in payloads[:[p[0] for p in payloads].index(21)]:
        pad = 8 - (len(p) + 5) % 8
        pad += 8 if pad < 4 else 0
        clear += u32(len(p) + pad + 1) + bytes([pad]) + p + bytes(pad)
    write(folder, "paramiko-key-exchange", bytes([0, 255]) + clear)


if __name__ == "__main__":
    make_sftp_seeds(os.path.join(HERE, "sftpserver"))
    make_ssh_seeds(os.path.join(HERE, "sshserver"))
