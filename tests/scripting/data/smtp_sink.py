# A local SMTP sink for the mail-function tests:
#   python3 smtp_sink.py OUTDIR [--starttls CERT KEY | --implicit CERT KEY] [--auth USER:PASS]
# Prints "PORT n" once it listens on 127.0.0.1; writes each accepted message to OUTDIR as
# msg-N.json, numbered on from the files there (envelope, login, whether TLS was on, the message text).
import base64
import json
import os
import socketserver
import ssl
import sys

out_dir = sys.argv[1]
mode, cert, key, auth = None, None, None, None
args = sys.argv[2:]
while args:
    if args[0] in ("--starttls", "--implicit"):
        mode, cert, key = args[0], args[1], args[2]
        args = args[3:]
    elif args[0] == "--auth":
        auth = args[1]
        args = args[2:]
    else:
        sys.exit("unknown argument " + args[0])
context = None
if mode:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)


class Session(socketserver.StreamRequestHandler):
    timeout = 20

    def send(self, line):
        self.wfile.write((line + "\r\n").encode())
        self.wfile.flush()

    def read(self):
        line = self.rfile.readline()
        if not line:
            raise EOFError
        return line.decode("latin-1").rstrip("\r\n")

    def use(self, sock):
        self.connection = sock
        self.rfile = sock.makefile("rb")
        self.wfile = sock.makefile("wb")

    def handle(self):
        tls = False
        user, sender, rcpts = None, None, []
        try:
            if mode == "--implicit":
                self.use(context.wrap_socket(self.connection, server_side=True))
                tls = True
            self.send("220 sink ESMTP")
            while True:
                line = self.read()
                verb = line.split(" ")[0].upper()
                if verb in ("EHLO", "HELO"):
                    extensions = []
                    if auth:
                        extensions.append("AUTH PLAIN LOGIN")
                    if mode == "--starttls" and not tls:
                        extensions.append("STARTTLS")
                    for ext in extensions:
                        self.send("250-" + ext)
                    self.send("250 OK")
                elif verb == "STARTTLS" and mode == "--starttls" and not tls:
                    self.send("220 go ahead")
                    self.use(context.wrap_socket(self.connection, server_side=True))
                    tls = True
                elif verb == "AUTH" and auth:
                    parts = line.split(" ")
                    if parts[1].upper() == "PLAIN":
                        blob = parts[2] if len(parts) > 2 else (self.send("334 ") or self.read())
                        _, name, password = base64.b64decode(blob).decode().split("\0")
                    else:
                        self.send("334 VXNlcm5hbWU6")
                        name = base64.b64decode(self.read()).decode()
                        self.send("334 UGFzc3dvcmQ6")
                        password = base64.b64decode(self.read()).decode()
                    if name + ":" + password == auth:
                        user = name
                        self.send("235 accepted")
                    else:
                        self.send("535 refused")
                elif verb == "MAIL":
                    if auth and not user:
                        self.send("530 authentication required")
                        continue
                    sender, rcpts = line[10:].strip(), []
                    self.send("250 OK")
                elif verb == "RCPT":
                    rcpts.append(line[8:].strip())
                    self.send("250 OK")
                elif verb == "DATA":
                    self.send("354 go on")
                    lines = []
                    while True:
                        data = self.read()
                        if data == ".":
                            break
                        lines.append(data[1:] if data.startswith("..") else data)
                    # numbered on from what the folder holds: sinks of one test share it
                    number = len(os.listdir(out_dir)) + 1
                    with open(os.path.join(out_dir, "msg-%d.json" % number), "w") as f:
                        json.dump({"from": sender, "rcpt": rcpts, "user": user, "tls": tls,
                                   "data": "\n".join(lines)}, f)
                    self.send("250 stored")
                elif verb == "QUIT":
                    self.send("221 bye")
                    return
                elif verb in ("RSET", "NOOP"):
                    self.send("250 OK")
                else:
                    self.send("502 not implemented")
        except (EOFError, ssl.SSLError, ConnectionError, OSError):
            return


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Session)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
