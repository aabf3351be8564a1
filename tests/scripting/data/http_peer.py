# A local HTTP(S) server for the web-function tests: python3 http_peer.py [CERT KEY]
# Prints "PORT n" once it listens on 127.0.0.1.
import http.server
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, code, body, ctype="text/plain", location=None):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Seen-Agent", self.headers.get("User-Agent", ""))
        if location:
            self.send_header("Location", location)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/latin":
            self.answer(200, b"caf\xe9 \x80")
        elif path == "/utf8":
            self.answer(200, "café €".encode(), "text/plain; charset=utf-8")
        elif path == "/agent":
            self.answer(200, self.headers.get("User-Agent", "").encode() + b"|" +
                        self.headers.get("Accept-Encoding", "").encode())
        elif path == "/missing":
            self.answer(404, b"not here")
        elif path == "/moved":
            self.answer(301, b"moved", location="/latin")
        elif path.startswith("/to-http/"):
            self.answer(302, b"", location="http://127.0.0.1:" + path.split("/")[2] + "/latin")
        elif path == "/loop":
            self.answer(302, b"", location="/loop")
        elif path == "/slow":
            time.sleep(5)
            self.answer(200, b"late")
        else:
            self.answer(200, b"ok")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.answer(200, self.headers.get("Content-Type", "").encode() + b"|" + body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) == 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
