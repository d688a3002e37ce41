#!/usr/bin/env python3
"""An RTMP tunnel server over HTTP for the transport's tests: it relays each session's bytes to an
RTMP server on 127.0.0.1.

Usage: rtmpt_relay.py LOG UPSTREAM_PORT [options]. Prints the port it listens on. Every request
goes to the log as "<milliseconds> <path>". Options:
  --ident TEXT        the answer to "/qfv/ident2" (default 127.0.0.1)
  --session TEXT      the session id (default a fresh one per session)
  --no-line-feed      the session id is sent without its line feed
  --pipelined TEXT    the value of an X-RTMPT-Max-Pipelined-Requests header on "/open/1"
  --interval N        the interval byte of every answer (default 1)
  --end-after N       the Nth answer to "/send" or "/idle" carries the interval byte 2
  --tls CERT KEY      HTTPS with that certificate
"""

import http.server
import os
import socket
import ssl
import sys
import threading
import time


class Session:
    def __init__(self, upstream_port):
        self.upstream = socket.create_connection(("127.0.0.1", upstream_port))
        self.lock = threading.Lock()
        self.arrived = threading.Condition(self.lock)
        self.pending = b""
        threading.Thread(target=self.pump, daemon=True).start()

    def pump(self):
        while True:
            try:
                data = self.upstream.recv(65536)
            except OSError:
                data = b""
            if not data:
                return
            with self.lock:
                self.pending += data
                self.arrived.notify_all()

    def take(self, wait):
        with self.lock:
            if not self.pending and wait:
                self.arrived.wait(wait)
            data, self.pending = self.pending, b""
            return data


def main():
    log_path, upstream_port = sys.argv[1], int(sys.argv[2])
    options = sys.argv[3:]

    def option(name, default=None, count=1):
        if name not in options:
            return default
        at = options.index(name)
        values = options[at + 1:at + 1 + count]
        return values[0] if count == 1 else values

    ident = option("--ident", "127.0.0.1")
    fixed_session = option("--session")
    line_feed = "--no-line-feed" not in options
    pipelined = option("--pipelined")
    interval = int(option("--interval", "1"))
    end_after = int(option("--end-after", "0"))
    tls = option("--tls", None, 2)

    log = open(log_path, "a", buffering=1)
    sessions = {}
    state = {"answers": 0, "sessions": 0}
    state_lock = threading.Lock()
    started = time.monotonic()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *arguments):
            pass

        def answer(self, body, headers=()):
            self.send_response(200)
            self.send_header("Content-Type", "application/x-qfv")
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with state_lock:
                log.write("%d %s %s\n" % ((time.monotonic() - started) * 1000, self.path, self.headers.get("Content-Type", "")))
            parts = self.path.split("/")
            if self.path == "/qfv/ident2":
                self.answer(ident.encode() + b"\n")
            elif self.path == "/open/1":
                with state_lock:
                    state["sessions"] += 1
                    name = fixed_session or "s%d" % state["sessions"]
                    sessions[name] = Session(upstream_port)
                headers = [("x-rtmpt-max-pipelined-requests", " " + pipelined)] if pipelined else []
                self.answer(name.encode() + (b"\n" if line_feed else b""), headers)
            elif len(parts) == 4 and parts[1] in ("send", "idle") and parts[2] in sessions:
                session = sessions[parts[2]]
                if parts[1] == "send" and body:
                    session.upstream.sendall(body)
                data = session.take(0.02)
                with state_lock:
                    state["answers"] += 1
                    ends = end_after and state["answers"] >= end_after
                self.answer(bytes([2 if ends else interval]) + data)
            elif len(parts) == 4 and parts[1] == "close" and parts[2] in sessions:
                upstream = sessions.pop(parts[2]).upstream
                upstream.shutdown(socket.SHUT_RDWR)
                upstream.close()
                self.answer(b"")
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        # A client that closes before its answer was written is how tunnels end.
        def handle_error(self, request, client_address):
            pass

    server = Server(("127.0.0.1", 0), Handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Ends with its parent: the test closes the pipe it reads the port from.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
