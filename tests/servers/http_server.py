#!/usr/bin/python3
"""HTTP server for the tests: the ad server's files under --root.

Prints its port on stdout once it listens on 127.0.0.1. Options:
  --delay SEC     wait before every answer
  --script JSON   {"delays": {"/path": SEC}, "status": {"/path": 404},
                   "redirect": {"/old": "/new"}, "cut": {"/path": BYTES},
                   "endless": ["/path"], "hold": {"/path": [FILE, SEC]}}
                  "cut" announces the whole file and closes the connection
                  after BYTES; "endless" sends bytes until the client goes;
                  "hold" answers once FILE exists, or after SEC at most
  --tls CERT KEY  speak HTTPS
  --log FILE      one JSON object per request: method, path, version, headers
"""
import argparse
import functools
import json
import os
import ssl
import sys
import time
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

SCRIPT = {}
ARGS = None


class Handler(SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def _record(self):
        if ARGS.log:
            with open(ARGS.log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"method": self.command, "path": self.path,
                                    "version": self.request_version,
                                    "headers": dict(self.headers.items())}) + "\n")

    def _scripted(self):
        self._record()
        path = urllib.parse.urlsplit(self.path).path
        delay = SCRIPT.get("delays", {}).get(path, ARGS.delay)
        if delay:
            time.sleep(float(delay))
        hold = SCRIPT.get("hold", {}).get(path)
        if hold:
            end = time.monotonic() + float(hold[1])
            while not os.path.exists(hold[0]) and time.monotonic() < end:
                time.sleep(0.02)
            if not os.path.exists(hold[0]):
                sys.stderr.write("hold of %s ended after %s s without %s\n" % (path, hold[1], hold[0]))
        target = SCRIPT.get("redirect", {}).get(path)
        if target:
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return True
        cut = SCRIPT.get("cut", {}).get(path)
        if cut is not None and self.command == "GET":
            with open(self.translate_path(path), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:int(cut)])
            self.wfile.flush()
            self.close_connection = True
            return True
        if path in SCRIPT.get("endless", []) and self.command == "GET":
            self.send_response(200)
            self.end_headers()
            self.close_connection = True
            chunk = b"\xAA" * 65536
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                pass
            return True
        status = SCRIPT.get("status", {}).get(path)
        if status:
            body = ("status %d\n" % status).encode()
            self.send_response(int(status))
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return True
        return False

    def do_GET(self):
        if not self._scripted():
            super().do_GET()

    def do_HEAD(self):
        if not self._scripted():
            super().do_HEAD()

    def do_POST(self):
        self._record()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    global SCRIPT, ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--delay", type=float, default=0.0)
    p.add_argument("--script")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--log")
    ARGS = p.parse_args()
    if ARGS.script:
        SCRIPT = json.loads(ARGS.script)
    handler = functools.partial(Handler, directory=ARGS.root)
    server = ThreadingHTTPServer(("127.0.0.1", ARGS.port), handler)
    server.daemon_threads = True
    if ARGS.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(ARGS.tls[0], ARGS.tls[1])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
