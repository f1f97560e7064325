#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 for the model download tests.

Serves a deterministic body of BODY_SIZE bytes (byte i is i % 251) in several ways, and any
file of DIR/files under /files/NAME (in twenty slices a quarter of a second apart under
/slow-files/NAME, so that a client can be watched and cancelled midway). Under /feed/NAME the update tests get a file of DIR/files
with the answer shaped by the query: type=, encoding=, status=, location= set those headers,
length= announces another Content-Length ("none": no header, the connection closes), cut=N
drops the body's last N bytes. Under /v1/ it serves DIR/files/v1/... as a mirror of the update
server would, shaped by a file beside it with ".how" appended: "slow" sends twenty slices a
quarter of a second apart, "stop" sends half the body and closes the connection; a missing
file answers 404. Writes its port to DIR/port once it listens.
Usage: model_server.py DIR CERT KEY
"""
import http.server
import os
import socketserver
import ssl
import sys
import time
import urllib.parse

BODY_SIZE = 600000
BODY = bytes(i % 251 for i in range(BODY_SIZE))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, length, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Connection", "close")
        self.end_headers()

    def do_GET(self):
        path = self.path
        try:
            if path == "/model.bin":
                self.head(len(BODY))
                self.wfile.write(BODY)
            elif path == "/redirect":
                self.send_response(302)
                self.send_header("Location", "/model.bin")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif path == "/one-more.bin":
                self.head(len(BODY) + 1)
                self.wfile.write(BODY + b"x")
            elif path == "/one-more-unannounced.bin":
                self.close_connection = True
                self.head(None)
                self.wfile.write(BODY + b"x")
            elif path == "/short.bin":
                self.close_connection = True
                self.head(len(BODY))
                self.wfile.write(BODY[:-1000])
            elif path == "/wrong.bin":
                self.head(len(BODY))
                self.wfile.write(BODY[:-1] + b"\xff")
            elif path == "/missing.bin":
                self.head(0, 404)
            elif path == "/stall-headers.bin":
                time.sleep(40)
            elif path == "/stall-body.bin":
                self.head(len(BODY))
                self.wfile.write(BODY[:100000])
                self.wfile.flush()
                time.sleep(40)
            elif path == "/slow.bin":
                self.head(len(BODY))
                for start in range(0, len(BODY), 20000):
                    self.wfile.write(BODY[start:start + 20000])
                    self.wfile.flush()
                    time.sleep(0.2)
            elif path.startswith("/feed/"):
                self.feed(path)
            elif path.startswith("/v1/") and ".." not in path:
                self.mirror(path)
            elif path.startswith("/files/"):
                name = os.path.basename(path)
                with open(os.path.join(sys.argv[1], "files", name), "rb") as f:
                    data = f.read()
                self.head(len(data))
                self.wfile.write(data)
            elif path.startswith("/slow-files/"):
                name = os.path.basename(path)
                with open(os.path.join(sys.argv[1], "files", name), "rb") as f:
                    data = f.read()
                self.head(len(data))
                step = max(1, len(data) // 20)
                for start in range(0, len(data), step):
                    self.wfile.write(data[start:start + step])
                    self.wfile.flush()
                    time.sleep(0.25)
            else:
                self.head(0, 404)
        except (BrokenPipeError, ConnectionResetError, FileNotFoundError, ssl.SSLError):
            self.close_connection = True

    def mirror(self, path):
        file = os.path.join(sys.argv[1], "files", path.lstrip("/"))
        if not os.path.isfile(file):
            self.head(0, 404)
            return
        with open(file, "rb") as f:
            data = f.read()
        how = ""
        if os.path.exists(file + ".how"):
            with open(file + ".how") as f:
                how = f.read().strip()
        self.head(len(data))
        if how == "stop":
            self.close_connection = True
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            return
        step = max(1, len(data) // 20) if how == "slow" else len(data)
        for start in range(0, len(data), step):
            self.wfile.write(data[start:start + step])
            self.wfile.flush()
            if how == "slow":
                time.sleep(0.25)

    def feed(self, path):
        address = urllib.parse.urlsplit(path)
        options = dict(urllib.parse.parse_qsl(address.query))
        name = os.path.basename(address.path)
        data = b""
        if name:
            with open(os.path.join(sys.argv[1], "files", name), "rb") as f:
                data = f.read()
        length = options.get("length", str(len(data)))
        data = data[:len(data) - int(options.get("cut", "0"))]
        self.send_response(int(options.get("status", "200")))
        default = "application/octet-stream" if name.endswith(".purrnoteupdate") else "application/json"
        self.send_header("Content-Type", options.get("type", default))
        for header, key in (("Content-Encoding", "encoding"), ("Location", "location")):
            if key in options:
                self.send_header(header, options[key])
        if length != str(len(data)):
            self.close_connection = True
            self.send_header("Connection", "close")
        if length != "none":
            self.send_header("Content-Length", length)
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    folder, cert, key = sys.argv[1:4]
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
