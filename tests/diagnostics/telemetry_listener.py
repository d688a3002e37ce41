#!/usr/bin/env python3
"""A profiling listener for the telemetry tests, with an AMF3 codec of its own.

Listens on 127.0.0.1 at a free port and prints "PORT <n>" first. Every top-level value the
runtime sends becomes one JSON line on standard output: {"record": <tree>, "texthex": <canonical
text, hex-encoded>}; the first 64 bytes of a connection also come as {"event": "head", "hex": ...}, where objects are {"$class": name, member: value, ...}. Standard input takes JSON lines:
{"send": {"method": m, "params": [...], "id": n}} writes a ".request" (id absent or null means no
reply wanted; "split": true sends it in two writes); {"close": true} closes the connection.
"""

import json
import math
import os
import selectors
import socket
import struct
import sys


class NeedData(Exception):
    pass


class Decoder:
    def __init__(self):
        self.strings = []
        self.traits = []
        self.objects = []
        self.data = b""
        self.pos = 0

    def byte(self):
        if self.pos >= len(self.data):
            raise NeedData()
        b = self.data[self.pos]
        self.pos += 1
        return b

    def take(self, n):
        if self.pos + n > len(self.data):
            raise NeedData()
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u29(self):
        value = 0
        for i in range(4):
            b = self.byte()
            if i == 3:
                return (value << 8) | b
            value = (value << 7) | (b & 0x7F)
            if not b & 0x80:
                return value
        return value

    def string_body(self):
        h = self.u29()
        if not h & 1:
            return self.strings[h >> 1]
        n = h >> 1
        if n == 0:
            return ""
        text = self.take(n).decode("utf-8", "replace")
        self.strings.append(text)
        return text

    def ref(self, h):
        return self.objects[h >> 1]

    def value(self):
        m = self.byte()
        if m in (0, 1):
            return None
        if m in (2, 3):
            return m == 3
        if m == 4:
            v = self.u29()
            return v - (1 << 29) if v & (1 << 28) else v
        if m == 5:
            return struct.unpack(">d", self.take(8))[0]
        if m == 6:
            return self.string_body()
        h = self.u29()
        if m == 10:
            return self.object(h)
        if not h & 1:
            return self.ref(h)
        n = h >> 1
        if m in (7, 11):
            node = {"$xml" if m == 11 else "$doc": self.take(n).decode("utf-8", "replace")}
        elif m == 8:
            node = {"$date": struct.unpack(">d", self.take(8))[0]}
        elif m == 12:
            node = {"$bytes": list(self.take(n))}
        elif m == 9:
            node = {"$dense": [], "$assoc": []}
            self.objects.append(node)
            while True:
                name = self.string_body()
                if not name:
                    break
                node["$assoc"].append([name, self.value()])
            for _ in range(n):
                node["$dense"].append(self.value())
            return node
        elif m in (13, 14, 15, 16):
            node = {"$vector": m, "fixed": bool(self.byte()), "items": []}
            self.objects.append(node)
            if m == 16:
                node["type"] = self.string_body()
                for _ in range(n):
                    node["items"].append(self.value())
            else:
                fmt, width = {13: (">i", 4), 14: (">I", 4), 15: (">d", 8)}[m]
                for _ in range(n):
                    node["items"].append(struct.unpack(fmt, self.take(width))[0])
            return node
        elif m == 17:
            node = {"$dict": [], "weak": bool(self.byte())}
            self.objects.append(node)
            for _ in range(n):
                node["$dict"].append([self.value(), self.value()])
            return node
        else:
            raise ValueError("marker %d" % m)
        self.objects.append(node)
        return node

    def object(self, h):
        if not h & 1:
            return self.ref(h)
        if (h & 3) == 1:
            traits = self.traits[h >> 2]
        else:
            name = self.string_body()
            members = [self.string_body() for _ in range(h >> 4)]
            traits = (name, members, bool(h & 8))
            self.traits.append(traits)
        name, members, dynamic = traits
        node = {"$class": name, "$members": [], "$dynamic": [] if dynamic else None}
        self.objects.append(node)
        for member in members:
            node["$members"].append([member, self.value()])
        if dynamic:
            while True:
                key = self.string_body()
                if not key:
                    break
                node["$dynamic"].append([key, self.value()])
        return node

    def messages(self, chunk):
        """Every complete top-level value; strings and traits stay, objects go after each."""
        self.data = self.data[self.pos:] + chunk
        self.pos = 0
        out = []
        while self.pos < len(self.data):
            start = self.pos
            saved = (len(self.strings), len(self.traits))
            try:
                out.append(self.value())
            except NeedData:
                self.pos = start
                del self.strings[saved[0]:]
                del self.traits[saved[1]:]
                break
            finally:
                self.objects = []
        return out


def describe(value, seen):
    """The canonical text of the C++ tests' describe(), for the same tree."""
    if isinstance(value, dict):
        key = id(value)
        if key in seen:
            return "@%d" % seen[key]
        seen[key] = len(seen)
    if value is None:
        return "null"
    if value is True or value is False:
        return "true" if value else "false"
    if isinstance(value, int):
        return "i%d" % value
    if isinstance(value, float):
        return "d%s" % ("%.17g" % value)
    if isinstance(value, str):
        return "'%s'" % value
    if "$xml" in value:
        return "xml(%s)" % value["$xml"]
    if "$doc" in value:
        return "doc(%s)" % value["$doc"]
    if "$date" in value:
        return "date(%s)" % ("%.17g" % value["$date"])
    if "$bytes" in value:
        return "bytes(%s)" % "".join("%d." % b for b in value["$bytes"])
    if "$dense" in value:
        text = "["
        for item in value["$dense"]:
            text += describe(item, seen) + ","
        for name, item in value["$assoc"]:
            text += name + "=" + describe(item, seen) + ","
        return text + "]"
    if "$class" in value:
        text = value["$class"] + ("+{" if value["$dynamic"] is not None else "{")
        for name, item in value["$members"]:
            text += name + "=" + describe(item, seen) + ","
        for name, item in value["$dynamic"] or []:
            text += name + ":" + describe(item, seen) + ","
        return text + "}"
    if "$vector" in value:
        m = value["$vector"]
        text = "v%d%s<%s>(" % (m, "f" if value["fixed"] else "", value.get("type", ""))
        for item in value["items"]:
            if m == 16:
                text += describe(item, seen) + ","
            elif m == 15:
                text += "%d," % struct.unpack(">Q", struct.pack(">d", item))[0]
            else:
                text += "%d," % (item & 0xFFFFFFFF)
        return text + ")"
    if "$dict" in value:
        entries = {}
        for k, v in value["$dict"]:
            entries[describe(k, seen)] = describe(v, seen)
        text = "weak{" if value["weak"] else "dict{"
        for k in sorted(entries):
            text += k + "=>" + entries[k] + ","
        return text + "}"
    return "?"


def plain(value, open_objects=None):
    """The tree as JSON: objects as {"$class": name, member: value}; an object met again inside
    itself as {"$cycle": true}."""
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    if isinstance(value, dict):
        open_objects = open_objects if open_objects is not None else set()
        if id(value) in open_objects:
            return {"$cycle": True}
        open_objects.add(id(value))
        try:
            if "$class" in value:
                out = {"$class": value["$class"]}
                for name, item in value["$members"] + (value["$dynamic"] or []):
                    out[name] = plain(item, open_objects)
                return out
            if "$dense" in value:
                return [plain(item, open_objects) for item in value["$dense"]]
            return {k: plain(v, open_objects) for k, v in value.items()}
        finally:
            open_objects.discard(id(value))
    if isinstance(value, list):
        # Vector items and Dictionary entries (key, value pairs) may lead back into the tree.
        return [plain(item, open_objects) for item in value]
    return value


class Encoder:
    def __init__(self):
        self.strings = {}
        self.traits_sent = False

    @staticmethod
    def u29(v):
        v &= 0x1FFFFFFF
        if v < 0x80:
            return bytes([v])
        if v < 0x4000:
            return bytes([0x80 | (v >> 7), v & 0x7F])
        if v < 0x200000:
            return bytes([0x80 | (v >> 14), 0x80 | ((v >> 7) & 0x7F), v & 0x7F])
        return bytes([0x80 | (v >> 22), 0x80 | ((v >> 15) & 0x7F), 0x80 | ((v >> 8) & 0x7F), v & 0xFF])

    def string_body(self, text):
        if text == "":
            return b"\x01"
        if text in self.strings:
            return self.u29(self.strings[text] * 2)
        self.strings[text] = len(self.strings)
        raw = text.encode("utf-8")
        return self.u29(len(raw) * 2 + 1) + raw

    def value(self, v):
        if v is None:
            return b"\x01"
        if v is True or v is False:
            return b"\x03" if v else b"\x02"
        if isinstance(v, int) and -(1 << 28) <= v < (1 << 28):
            return b"\x04" + self.u29(v)
        if isinstance(v, (int, float)):
            return b"\x05" + struct.pack(">d", float(v))
        if isinstance(v, str):
            return b"\x06" + self.string_body(v)
        if isinstance(v, list):
            return b"\x09" + self.u29(len(v) * 2 + 1) + b"\x01" + b"".join(self.value(i) for i in v)
        if isinstance(v, dict):
            # An anonymous dynamic object: inline traits without sealed members, then the pairs.
            body = b"".join(self.string_body(k) + self.value(i) for k, i in v.items())
            return b"\x0a\x0b\x01" + body + b"\x01"
        raise ValueError(v)

    def request(self, method, params, request_id):
        out = b"\x0a"
        if self.traits_sent:
            out += self.u29(0 * 4 + 1)
        else:
            self.traits_sent = True
            out += self.u29(3 * 16 + 3) + self.string_body(".request")
            out += b"".join(self.string_body(m) for m in ("method", "params", "id"))
        out += self.value(method)
        out += self.value(params) if params is not None else b"\x01"
        out += self.value(request_id)
        return out


OUTPUT = []


def emit(record):
    OUTPUT.append((json.dumps(record) + "\n").encode("utf-8"))


def drain_output():
    while OUTPUT:
        try:
            written = os.write(sys.stdout.fileno(), OUTPUT[0])
        except BlockingIOError:
            return
        if written < len(OUTPUT[0]):
            OUTPUT[0] = OUTPUT[0][written:]
            return
        OUTPUT.pop(0)


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    sys.stdout.write("PORT %d\n" % server.getsockname()[1])
    sys.stdout.flush()
    os.set_blocking(sys.stdout.fileno(), False)

    selector = selectors.DefaultSelector()
    selector.register(server, selectors.EVENT_READ, "accept")
    selector.register(sys.stdin, selectors.EVENT_READ, "command")
    connection = None
    decoder = encoder = None
    pending = []
    stdin_buffer = b""
    head = b""
    waiting = []
    records = 0
    answered = {}
    while True:
        drain_output()
        for key, _ in selector.select(timeout=0.01 if OUTPUT else None):
            if key.data == "accept":
                if connection:
                    selector.unregister(connection)
                    connection.close()
                connection, _ = server.accept()
                decoder, encoder = Decoder(), Encoder()
                head = b""
                records = 0
                answered = {}
                selector.register(connection, selectors.EVENT_READ, "data")
                emit({"event": "connected"})
                for line in pending:
                    run(line, connection, encoder, selector)
                pending = []
            elif key.data == "data":
                if key.fileobj is not connection:
                    continue
                chunk = connection.recv(65536)
                if not chunk:
                    selector.unregister(connection)
                    connection.close()
                    connection = None
                    emit({"event": "closed"})
                    continue
                if len(head) < 64:
                    head += chunk[: 64 - len(head)]
                    if len(head) >= 64:
                        emit({"event": "head", "hex": head.hex()})
                for message in decoder.messages(chunk):
                    records += 1
                    if isinstance(message, dict) and message.get("$class") == ".response":
                        answered[message["$members"][2][1]] = records
                    record = {"record": plain(message), "texthex": describe(message, {}).encode("utf-8").hex()}
                    if isinstance(message, dict) and message.get("$class") == ".value":
                        record["valuehex"] = describe(message["$members"][1][1], {}).encode("utf-8").hex()
                    emit(record)
                    due = [command for command in waiting if is_due(command, records, answered)]
                    waiting = [command for command in waiting if command not in due]
                    for command in due:
                        if connection:
                            connection = run(command, connection, encoder, selector)
            else:
                chunk = os.read(sys.stdin.fileno(), 65536)
                if not chunk:
                    os.set_blocking(sys.stdout.fileno(), True)
                    drain_output()
                    return
                stdin_buffer += chunk
                while b"\n" in stdin_buffer:
                    line, stdin_buffer = stdin_buffer.split(b"\n", 1)
                    command = json.loads(line)
                    if command.get("after"):
                        waiting.append(command)
                    elif connection:
                        connection = run(command, connection, encoder, selector)
                    else:
                        pending.append(command)


def is_due(command, records, answered):
    """Due after "after" records, counted from the reply to request "since" when it names one."""
    since = command.get("since")
    if since is None:
        return command["after"] <= records
    return since in answered and command["after"] <= records - answered[since]


def run(command, connection, encoder, selector):
    if command.get("close"):
        selector.unregister(connection)
        connection.close()
        emit({"event": "closed"})
        return None
    request = command["send"]
    data = encoder.request(request.get("method"), request.get("params"), request.get("id"))
    if command.get("split"):
        connection.sendall(data[: len(data) // 2])
        connection.sendall(data[len(data) // 2:])
    else:
        connection.sendall(data)
    return connection


if __name__ == "__main__":
    main()
