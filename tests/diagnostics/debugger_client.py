#!/usr/bin/env python3
"""The tests' debugger client: speaks the debugger framing over TCP on loopback.

Commands arrive one a line on standard input; reports leave one a line on standard output:
  listen            bind 127.0.0.1 on a free port (or PORT given after it), print "PORT n", accept
                    the player's connection and print "connected"
  connect HOST PORT dial a listening player; "connected" or "refused"
  send TYPE HEX     one message: its type and its payload as hexadecimal (may be empty)
  to SESSION TYPE HEX  the same for that session: selected first (54, its reply 61 not reported)
                    when another one is selected
  prove PASSWORD    answer the nonce the player sent with HMAC-SHA-256(PASSWORD, nonce) (type 41)
  raw HEX           bytes as they are, no framing
  close             end the connection, print "closed"
  tags hold         print "tags held", then report each tag-processed message (25) and leave it
                    unanswered; until then each is answered at once (23), as a debugger does,
                    and not reported: the answer goes to the session that asked, selected first
                    (54, its reply 61 not reported) when another one is selected
  tags answer       answer them again, the one held first
Every message received is printed as "recv TYPE HEX"; the end of the connection as "eof".
"""

import hashlib
import hmac
import select
import socket
import struct
import sys

PROVE_PASSWORD = 41
TAG_PROCESSED = 25
TAG_ANSWER = 23
SESSION_MARKER = 62
SELECT_SESSION = 54
SESSION_SELECTED = 61


class Client:
    def __init__(self):
        self.sock = None
        self.inbox = b""
        self.nonce = None
        self.answer_tags = True
        self.held_tag = False
        # The session that spoke last (its marker) and the one the player routes to.
        self.speaker = None
        self.selected = None
        # Selections the client made on its own, whose replies go unreported, oldest first.
        self.unreported_selections = []

    def report(self, text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()

    def send(self, kind, payload):
        self.sock.sendall(struct.pack("<II", len(payload), kind) + payload)

    def received(self, data):
        self.inbox += data
        while len(self.inbox) >= 8:
            length, kind = struct.unpack_from("<II", self.inbox)
            if len(self.inbox) < 8 + length:
                break
            payload = self.inbox[8:8 + length]
            self.inbox = self.inbox[8 + length:]
            if kind == SESSION_MARKER:
                self.speaker = struct.unpack_from("<I", payload)[0]
                if self.selected is None:
                    self.selected = self.speaker
            if kind == TAG_PROCESSED:
                if self.answer_tags:
                    self.answer_tag()
                    continue
                self.held_tag = True
            if kind == SESSION_SELECTED and self.unreported_selections[:1] == [struct.unpack_from("<I", payload)[0]]:
                self.unreported_selections.pop(0)
                continue
            if kind == 12:
                parts = payload.split(b"\0")
                if parts[0] == b"nonce":
                    self.nonce = parts[1]
            self.report("recv %d %s" % (kind, payload.hex()))

    def select(self, session):
        if session is not None and session != self.selected:
            self.send(SELECT_SESSION, struct.pack("<I", session))
            self.selected = session
            self.unreported_selections.append(session)

    def answer_tag(self):
        self.select(self.speaker)
        self.send(TAG_ANSWER, b"")

    def command(self, line):
        words = line.split()
        if not words:
            return True
        if words[0] == "listen":
            server = socket.socket()
            server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            server.bind(("127.0.0.1", int(words[1]) if len(words) > 1 else 0))
            server.listen(1)
            self.report("PORT %d" % server.getsockname()[1])
            self.sock, _ = server.accept()
            server.close()
            self.report("connected")
        elif words[0] == "connect":
            try:
                self.sock = socket.create_connection((words[1], int(words[2])), timeout=10)
                self.sock.settimeout(None)
                self.report("connected")
            except OSError:
                self.report("refused")
        elif words[0] == "send":
            payload = bytes.fromhex(words[2]) if len(words) > 2 else b""
            if int(words[1]) == SELECT_SESSION and len(payload) >= 4:
                self.selected = struct.unpack_from("<I", payload)[0]
            self.send(int(words[1]), payload)
        elif words[0] == "to":
            self.select(int(words[1]))
            self.send(int(words[2]), bytes.fromhex(words[3]) if len(words) > 3 else b"")
        elif words[0] == "prove":
            secret = words[1].encode() if len(words) > 1 else b""
            proof = hmac.new(secret, self.nonce or b"", hashlib.sha256).digest()
            self.send(PROVE_PASSWORD, proof)
        elif words[0] == "raw":
            self.sock.sendall(bytes.fromhex(words[1]))
        elif words[0] == "tags" and words[1:] == ["hold"]:
            self.answer_tags = False
            self.report("tags held")
        elif words[0] == "tags" and words[1:] == ["answer"]:
            self.answer_tags = True
            if self.held_tag:
                self.held_tag = False
                self.answer_tag()
        elif words[0] == "close":
            if self.sock:
                self.sock.close()
                self.sock = None
            self.report("closed")
        return True

    def run(self):
        stdin = sys.stdin.fileno()
        pending = b""
        while True:
            watched = [stdin] + ([self.sock] if self.sock else [])
            ready, _, _ = select.select(watched, [], [])
            if self.sock and self.sock in ready:
                try:
                    data = self.sock.recv(65536)
                except OSError:
                    # A reset is an end as well: the player may close with our bytes unread.
                    data = b""
                if not data:
                    self.sock.close()
                    self.sock = None
                    self.report("eof")
                else:
                    self.received(data)
            if stdin in ready:
                chunk = sys.stdin.buffer.read1(65536) if hasattr(sys.stdin.buffer, "read1") else b""
                if not chunk:
                    return
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    self.command(line.decode())


if __name__ == "__main__":
    Client().run()
