#!/usr/bin/python3
"""Scriptable FTP server for the tests (pyftpdlib).

Prints its port on stdout once it listens on 127.0.0.1. The optional JSON
script changes its behaviour:

  "delays":      {"RETR": 1.5, ...}   seconds to wait before a command is handled
  "cut":         {"NAME": 1000}       stop sending NAME after that many bytes
  "cut_mode":    "data" | "control"   drop only the data connection (426 reply)
                                      or the whole session
  "cut_once":    true                 cut only the first download of each name
  "withhold_226": ["NAME", ...]       send these whole but never the final "226"
  "refuse_size": true                 SIZE answers 502 (the size is only listed)
  "refuse_rest": true                 REST answers 502: no download can be continued
  "refuse":      ["NAME", ...]        RETR of these answers 550
  "busy":        ["NAME", ...]        RETR of these answers 450 (try again later)
  "dos_listing": true                 IIS-style "12-31-97  01:00PM  1234 NAME"
  "list_sizes":  {"NAME": 999}        size to show in the listing instead of the real one
  "list_order":  ["B", "A"]           these names first, in this order, then the rest
  "rate":        65536                bytes per second of every download
  "lines":       ["raw line", ...]    extra listing lines sent before the entries
  "auth_failed_delay": 0.2            seconds before a refused login is answered
  "tls_auths":   1                    (with --tls) AUTH TLS works this many times,
                                      then answers 500 as a server without TLS

--log FILE records one JSON object per line: every command (the password
masked), logins, finished or broken downloads with their protection, and
each download's bytes sent ("event": "sent").
"""
import argparse
import json
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, DTPHandler
from pyftpdlib.servers import FTPServer

SCRIPT = {}
LOG_PATH = None
CUT_DONE = set()


def log_event(**fields):
    if not LOG_PATH:
        return
    with open(LOG_PATH, "a", encoding="utf-8") as f:
        f.write(json.dumps(fields) + "\n")


class CutError(OSError):
    pass


class ScriptedFile:
    """A file that breaks off after a given number of bytes."""

    def __init__(self, f, limit, handler):
        self._f = f
        self._left = limit
        self._handler = handler
        self.name = f.name
        self.closed = False

    def read(self, n=-1):
        if self._left <= 0:
            if SCRIPT.get("cut_mode") == "control":
                self._handler.close()
            raise CutError(5, "cut by the test script")
        if n < 0 or n > self._left:
            n = self._left
        data = self._f.read(n)
        self._left -= len(data)
        return data

    def seek(self, *args):
        return self._f.seek(*args)

    def close(self):
        self.closed = True
        self._f.close()


class ScriptedFS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        name = os.path.basename(filename)
        limit = SCRIPT.get("cut", {}).get(name)
        if limit is not None and "r" in mode and not (SCRIPT.get("cut_once") and name in CUT_DONE):
            CUT_DONE.add(name)
            return ScriptedFile(f, int(limit), self.cmd_channel)
        return f

    def format_list(self, basedir, listing, ignore_err=True):
        for line in SCRIPT.get("lines", []):
            yield (line + "\r\n").encode("utf-8", "surrogateescape")
        order = SCRIPT.get("list_order", [])
        names = [n for n in order if n in listing] + [n for n in listing if n not in order]
        sizes = SCRIPT.get("list_sizes", {})
        for name in names:
            path = os.path.join(basedir, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            size = sizes.get(name, st.st_size)
            isdir = os.path.isdir(path)
            if SCRIPT.get("dos_listing"):
                stamp = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
                middle = "%-14s" % "<DIR>" if isdir else "%14d" % size
                line = "%s %s %s" % (stamp, middle, name)
            else:
                perms = "drwxr-xr-x" if isdir else "-rw-r--r--"
                stamp = time.strftime("%b %d %H:%M", time.localtime(st.st_mtime))
                line = "%s   1 owner    group    %12d %s %s" % (perms, size, stamp, name)
            yield (line + "\r\n").encode("utf-8", "surrogateescape")


class ScriptedHandler(FTPHandler):
    abstracted_fs = ScriptedFS

    def pre_process_command(self, line, cmd, arg):
        shown = "******" if cmd == "PASS" else arg
        log_event(cmd=cmd, arg=shown, tls=bool(getattr(self, "_ssl_established", False)))
        delay = SCRIPT.get("delays", {}).get(cmd)
        if delay:
            def later():
                if not self._closed:
                    FTPHandler.pre_process_command(self, line, cmd, arg)
            self.ioloop.call_later(float(delay), later)
            return
        FTPHandler.pre_process_command(self, line, cmd, arg)

    def ftp_RETR(self, file):
        if os.path.basename(file) in SCRIPT.get("refuse", []):
            self.respond("550 Permission denied by the test script.")
            return
        if os.path.basename(file) in SCRIPT.get("busy", []):
            self.respond("450 File busy (test script).")
            return
        self._retr_name = os.path.basename(file)
        return FTPHandler.ftp_RETR(self, file)

    def ftp_SIZE(self, path):
        if SCRIPT.get("refuse_size"):
            self.respond("502 SIZE not implemented (test script).")
            return
        return FTPHandler.ftp_SIZE(self, path)

    def ftp_REST(self, line):
        if SCRIPT.get("refuse_rest"):
            self.respond("502 REST not implemented (test script).")
            return
        return FTPHandler.ftp_REST(self, line)

    def respond(self, resp, logfun=None):
        if resp.startswith("226 Transfer complete") and \
                getattr(self, "_retr_name", None) in SCRIPT.get("withhold_226", []):
            log_event(event="withheld_226", file=self._retr_name)
            return
        if logfun is None:
            return FTPHandler.respond(self, resp)
        return FTPHandler.respond(self, resp, logfun)

    def log_transfer(self, cmd, filename, receive, completed, elapsed, bytes):
        if cmd == "RETR":
            log_event(event="sent", file=os.path.basename(filename), bytes=bytes, completed=completed)
        return FTPHandler.log_transfer(self, cmd, filename, receive, completed, elapsed, bytes)

    def on_login(self, username):
        log_event(event="login", user=username)

    def on_file_sent(self, file):
        log_event(event="file_sent", file=os.path.basename(file),
                  prot=bool(getattr(self, "_prot", False)))

    def on_incomplete_file_sent(self, file):
        log_event(event="incomplete_file_sent", file=os.path.basename(file),
                  prot=bool(getattr(self, "_prot", False)))


def main():
    global SCRIPT, LOG_PATH
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--user", default="update")
    p.add_argument("--password", default="moonpetal")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--script")
    p.add_argument("--log")
    p.add_argument("--anonymous", metavar="DIR", help="anonymous logins read DIR")
    a = p.parse_args()
    if a.script:
        SCRIPT = json.loads(a.script)
    LOG_PATH = a.log

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.root, perm="elradfmw")
    if a.anonymous:
        authorizer.add_anonymous(a.anonymous, perm="elr")
    base = ScriptedHandler
    if a.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class TlsDtp(TLS_DTPHandler):
            # pyftpdlib 1.5.7 closes a protected data channel that becomes
            # readable during its handshake, before the transfer command.
            def readable(self):
                if self._ssl_requested and not self._ssl_established:
                    return True
                return super().readable()

        class TlsHandler(ScriptedHandler, TLS_FTPHandler):
            dtp_handler = TlsDtp
            auths_left = SCRIPT.get("tls_auths")

            def ftp_AUTH(self, line):
                if TlsHandler.auths_left is not None:
                    if TlsHandler.auths_left <= 0:
                        self.respond("500 Command \"AUTH\" not understood.")
                        return
                    TlsHandler.auths_left -= 1
                return TLS_FTPHandler.ftp_AUTH(self, line)
        TlsHandler.certfile = a.tls[0]
        TlsHandler.keyfile = a.tls[1]
        TlsHandler.tls_control_required = False
        TlsHandler.tls_data_required = False
        base = TlsHandler
    base.authorizer = authorizer
    base.banner = "VELTPat test server ready."
    base.passive_ports = None
    base.auth_failed_timeout = float(SCRIPT.get("auth_failed_delay", 0.2))
    if SCRIPT.get("rate"):
        dtp = type("RateDTP", (ThrottledDTPHandler, base.dtp_handler), {})
        dtp.read_limit = int(SCRIPT["rate"])
        dtp.write_limit = int(SCRIPT["rate"])
        base.dtp_handler = dtp

    server = FTPServer(("127.0.0.1", a.port), base)
    print(server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
