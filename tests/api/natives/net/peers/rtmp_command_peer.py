#!/usr/bin/env python3
"""A small RTMP server for the connection core's tests.

Prints the port it listens on (a free one, or the third argument), takes one client, answers its handshake and its connect command
(after a pause, so calls queued meanwhile show whether they waited), answers every call that has
a transaction id, pings the client and makes four server calls of its own. Every command it receives goes to the log
file as one JSON line. Modes: "commands" answers with the client's own object encoding,
"encoding3" always with object encoding 3, "flood" also sends 12 MiB of audio on stream 0 before its calls,
"oddreply" names its connect reply "onStatus", follows it with an onStatus whose info is no object and a
call of greet, and answers calls whose names begin with "fail" with "_error"; "narrow" sets the client's peer
bandwidth to 1000 bytes a second (hard) with its connect reply and logs how long a "bulk" call took to come;
"servercalls" makes nine server calls instead, some of names no client may be reached by; "sharedobject"
answers a shared object's use with use success and a call of "clear", confirms a change of "a" when the
client calls confirmNow and ends the connection on a change of "b"; "streams" refuses the first
createStream, answers a play with NetStream.Play.Start and a data message "close" on stream 1, and a call
of "again" with an "onMetaData" there; "keepstreams" gives capabilities 63 (0x20 set) where the others
give 31; "orphans" sends video and sound on stream 1 and video on stream 7 before its createStream result,
and more video on stream 1 after it; "info" answers a play with NetStream.Play.Start naming the
clip and an onMetaData {duration: 12, name: clip} in the client's encoding (AMF3 behind the switch
marker for 3), "missing" with NetStream.Play.StreamNotFound, "cut" with that AMF3 value cut short and
"marker" with an AMF0 value behind the switch marker; "media" gives capabilities 95 (0x40 set: the client may
seek in its own buffer) and answers a play of an FLV file's path with NetStream.Play.Start and every tag of the
file on stream 1, at once, at the tags' times. In every mode "createStream" gets stream 1, "twice" a result and then an error, a call of "drop"
ends the connection, a "stopTransmit" is answered with an onMetaData {name: unread} on stream 1, and data and
shared-object messages are logged too. A mode followed by ",twice"
takes a second client on the same port once the first has gone, and logs "accepted" before its commands.
"""

import json
import socket
import struct
import sys
import time

HANDSHAKE = 1536


def recv_exactly(conn, count):
    data = b""
    while len(data) < count:
        piece = conn.recv(count - len(data))
        if not piece:
            raise EOFError
        data += piece
    return data


class Amf0:
    def __init__(self, data):
        self.data, self.at = data, 0

    def u8(self):
        self.at += 1
        return self.data[self.at - 1]

    def text(self, width):
        n = int.from_bytes(self.data[self.at:self.at + width], "big")
        self.at += width
        value = self.data[self.at:self.at + n].decode()
        self.at += n
        return value

    def members(self):
        out = {}
        while True:
            name = self.text(2)
            if self.data[self.at] == 9:
                self.at += 1
                return out
            out[name] = self.value()

    def value(self):
        marker = self.u8()
        if marker == 0:
            self.at += 8
            return struct.unpack(">d", self.data[self.at - 8:self.at])[0]
        if marker == 1:
            return bool(self.u8())
        if marker == 2:
            return self.text(2)
        if marker == 3:
            return self.members()
        if marker in (5, 6):
            return None if marker == 5 else "(undefined)"
        if marker == 8:
            self.at += 4
            return self.members()
        if marker == 12:
            return self.text(4)
        return "(marker %d)" % marker

    def values(self):
        out = []
        while self.at < len(self.data):
            out.append(self.value())
        return out


def encode(value):
    if value is None:
        return b"\x05"
    if isinstance(value, bool):
        return b"\x01" + bytes([value])
    if isinstance(value, (int, float)):
        return b"\x00" + struct.pack(">d", value)
    if isinstance(value, str):
        raw = value.encode()
        return b"\x02" + struct.pack(">H", len(raw)) + raw
    body = b"".join(struct.pack(">H", len(k)) + k.encode() + encode(v) for k, v in value.items())
    return b"\x03" + body + b"\x00\x00\x09"


class Chunks:
    def __init__(self, conn):
        self.conn, self.size, self.streams = conn, 128, {}

    def read(self):
        while True:
            first = recv_exactly(self.conn, 1)[0]
            fmt, cs = first >> 6, first & 63
            if cs == 0:
                cs = recv_exactly(self.conn, 1)[0] + 64
            elif cs == 1:
                b = recv_exactly(self.conn, 2)
                cs = b[1] * 256 + b[0] + 64
            s = self.streams.setdefault(cs, {"len": 0, "type": 0, "sid": 0, "buf": b""})
            head = recv_exactly(self.conn, [11, 7, 3, 0][fmt])
            if fmt <= 1:
                s["len"] = int.from_bytes(head[3:6], "big")
                s["type"] = head[6]
            if fmt == 0:
                s["sid"] = int.from_bytes(head[7:11], "little")
            if fmt < 3 and head[0:3] == b"\xff\xff\xff" or fmt == 3 and s.get("ext"):
                recv_exactly(self.conn, 4)
            if fmt < 3:
                s["ext"] = head[0:3] == b"\xff\xff\xff"
            s["buf"] += recv_exactly(self.conn, min(self.size, s["len"] - len(s["buf"])))
            if len(s["buf"]) == s["len"]:
                message, s["buf"] = s["buf"], b""
                if s["type"] == 1:
                    self.size = int.from_bytes(message[0:4], "big")
                    continue
                return s["type"], message, s["sid"]

    def send(self, type_, payload, chunk_stream=3, size=128, stream=0, timestamp=0):
        header = (bytes([chunk_stream]) + timestamp.to_bytes(3, "big") + len(payload).to_bytes(3, "big") + bytes([type_])
                  + stream.to_bytes(4, "little"))
        out = [header, payload[:size]]
        for at in range(size, len(payload), size):
            out += [bytes([0xC0 | chunk_stream]), payload[at:at + size]]
        self.conn.sendall(b"".join(out))

    def command(self, *values):
        self.send(20, b"".join(encode(v) for v in values))

    def command_on(self, stream, *values):
        self.send(20, b"".join(encode(v) for v in values), chunk_stream=5, stream=stream)


def amf3_metadata(name):
    """An AMF3 dynamic object {duration: 12.0, name: name} (every length below 64)."""
    key = lambda text: bytes([len(text) << 1 | 1]) + text.encode()
    return (b"\x0a\x0b\x01" + key("duration") + b"\x05" + struct.pack(">d", 12.0)
            + key("name") + b"\x06" + key(name) + b"\x01")


def shared_object_events(type_, payload):
    """The name of a shared-object message and its events as (type, data) after the header."""
    at = 1 if type_ == 16 else 0
    size = int.from_bytes(payload[at:at + 2], "big")
    name = payload[at + 2:at + 2 + size].decode()
    at += 2 + size + 12
    events = []
    while at + 5 <= len(payload):
        kind, length = payload[at], int.from_bytes(payload[at + 1:at + 5], "big")
        events.append((kind, payload[at + 5:at + 5 + length]))
        at += 5 + length
    return name, events


def shared_object_message(name, *events):
    raw = name.encode()
    body = b"".join(bytes([kind]) + len(data).to_bytes(4, "big") + data for kind, data in events)
    return b"\x00" + len(raw).to_bytes(2, "big") + raw + bytes(12) + body


def serve(conn, mode, note):
    recv_exactly(conn, 1 + HANDSHAKE)
    s1 = bytes(8) + bytes(i * 7 % 256 for i in range(HANDSHAKE - 8))
    conn.sendall(b"\x03" + s1 + s1)
    c2 = recv_exactly(conn, HANDSHAKE)
    note(event="c2", sameAsS1=c2[:4] == s1[:4] and c2[8:] == s1[8:])
    chunks = Chunks(conn)
    replied = False
    narrowed = 0
    unconfirmed = []
    refused = False
    client_encoding = 0
    try:
        while True:
            type_, payload, stream = chunks.read()
            if type_ == 4:
                note(event="user control", payload=payload.hex())
                continue
            if type_ in (16, 19):
                name, events = shared_object_events(type_, payload)
                note(event="shared object", type=type_, name=name, events=[[kind, data.hex()] for kind, data in events])
                if mode != "sharedobject":
                    continue
                # Use: success and a call of the client's "clear"; a change of "a" is confirmed when
                # the client calls confirmNow; a change of "b" ends the connection unconfirmed.
                replies = []
                for kind, data in events:
                    changed = data[2:2 + int.from_bytes(data[0:2], "big")].decode() if kind == 3 else None
                    if kind == 1:
                        replies += [(11, b""), (6, bytes.fromhex("11060b636c656172"))]
                    elif changed == "a":
                        unconfirmed.append(name)
                    elif changed == "b":
                        raise EOFError
                if replies:
                    chunks.send(16, shared_object_message("room", *replies))
                continue
            if type_ == 18:
                note(event="data", stream=stream, values=Amf0(payload).values())
                continue
            if type_ not in (17, 20):
                continue
            if type_ == 17:
                payload = payload[1:]
            values = Amf0(payload).values()
            name, transaction = values[0], values[1]
            note(event="command", type=type_, name=name, transaction=transaction, values=values[2:], afterReply=replied, stream=stream)
            if name == "bulk":
                note(event="bulk", seconds=round(time.monotonic() - narrowed, 1))
            if name == "connect" and mode == "oddreply":
                chunks.command("onStatus", 1, None, {"level": "status", "code": "NetConnection.Connect.Success",
                                                      "objectEncoding": values[2].get("objectEncoding", 0)})
                chunks.command("onStatus", 0, None, "no object")
                chunks.command("greet", 6, None, "hello")
                replied = True
                note(event="sent")
            elif name == "connect":
                client_encoding = values[2].get("objectEncoding", 0)
                time.sleep(0.3)
                encoding = 3 if mode == "encoding3" else values[2].get("objectEncoding", 0)
                if mode == "narrow":
                    # Before the reply, so the client's calls after it already meet the narrow bandwidth.
                    chunks.send(6, (1000).to_bytes(4, "big") + b"\x00", chunk_stream=2)
                    narrowed = time.monotonic()
                # 0x20 (in "keepstreams") keeps a client's streams after the connection ends.
                capabilities = 63 if mode == "keepstreams" else 95 if mode == "media" else 31
                chunks.command("_result", 1, {"fmsVer": "peer/1", "capabilities": capabilities},
                               {"level": "status", "code": "NetConnection.Connect.Success", "objectEncoding": encoding})
                replied = True
                chunks.send(4, bytes.fromhex("000600003039"), chunk_stream=2)
                if mode == "flood":
                    # Messages the connection never reads: audio on its own stream, in 1 MiB chunks.
                    chunks.send(1, (1 << 20).to_bytes(4, "big"), chunk_stream=2)
                    for _ in range(12):
                        chunks.send(8, bytes(1 << 20), chunk_stream=4, size=1 << 20)
                    chunks.send(1, (128).to_bytes(4, "big"), chunk_stream=2)
                if mode == "narrow":
                    continue
                if mode == "servercalls":
                    # What a client may and may not be reached by; ids are the order.
                    for transaction, call in enumerate(["greet", "missing", "/greet", "call", "play", "PUBLISH",
                                                        "appendBytesAction", "fail", "Close"], 5):
                        chunks.command(call, transaction, None, "hello")
                    continue
                chunks.command("foo", 5, None, "bar")
                chunks.command("greet", 6, None, "hello")
                # Names of the connection's and streams' methods, which no server may call.
                chunks.command("close", 7, None)
                chunks.command("Send", 8, None, "x")
            elif name in ("_result", "_error"):
                pass
            elif name == "drop":
                raise EOFError
            elif name == "createStream" and mode == "streams" and not refused:
                refused = True
                chunks.command("_error", transaction, None, {"level": "error", "code": "NetConnection.Call.Failed"})
            elif name == "createStream" and mode == "orphans":
                chunks.send(9, b"\x12" + bytes(99), chunk_stream=6, stream=1)
                chunks.send(8, b"\x2a" + bytes(49), chunk_stream=4, stream=1)
                chunks.send(9, b"\x12" + bytes(99), chunk_stream=6, stream=7)
                chunks.command("_result", transaction, None, 1)
                chunks.send(9, b"\x22" + bytes(29), chunk_stream=6, stream=1)
            elif name == "createStream":
                chunks.command("_result", transaction, None, 1)
            elif name == "play" and mode == "streams":
                on_stream = lambda type_, *values: chunks.send(type_, b"".join(encode(v) for v in values), chunk_stream=5, stream=1)
                on_stream(20, "onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Start"})
                on_stream(18, "close", 1)
            elif name == "play" and mode == "media":
                chunks.command_on(1, "onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Start"})
                with open(values[3], "rb") as flv:
                    data = flv.read()
                at = int.from_bytes(data[5:9], "big") + 4
                while at + 11 <= len(data):
                    kind, size = data[at], int.from_bytes(data[at + 1:at + 4], "big")
                    stamp = int.from_bytes(data[at + 4:at + 7], "big") | data[at + 7] << 24
                    body = data[at + 11:at + 11 + size]
                    chunks.send(kind, body, chunk_stream={8: 4, 9: 6}.get(kind, 5), stream=1, timestamp=stamp)
                    at += 11 + size + 4
            elif name == "play" and mode == "info":
                clip = values[3]
                on_stream = lambda type_, payload: chunks.send(type_, payload, chunk_stream=5, stream=1)
                if clip == "missing":
                    on_stream(20, b"".join(encode(v) for v in ("onStatus", 0, None, {"level": "error", "code": "NetStream.Play.StreamNotFound"})))
                    continue
                on_stream(20, b"".join(encode(v) for v in ("onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Start", "details": clip})))
                if clip == "marker":
                    on_stream(18, encode("onMetaData") + b"\x11" + encode({"width": 320.0}))
                elif client_encoding == 3:
                    value = amf3_metadata(clip)
                    on_stream(15, b"\x00" + encode("onMetaData") + b"\x11" + (value[:-4] if clip == "cut" else value))
                else:
                    on_stream(18, encode("onMetaData") + encode({"duration": 12.0, "name": clip}))
            elif name == "stopTransmit":
                # The client reads nothing while it has stopped the stream: it hears this once it starts it again.
                chunks.send(18, encode("onMetaData") + encode({"duration": 12.0, "name": "unread"}), chunk_stream=5, stream=1)
            elif name == "again":
                chunks.send(18, encode("onMetaData") + encode(1), chunk_stream=5, stream=1)
            elif name == "confirmNow":
                for _ in unconfirmed:
                    chunks.send(16, shared_object_message("room", (5, b"\x00\x01a")))
                note(event="confirmed", count=len(unconfirmed))
                unconfirmed.clear()
            elif transaction and name == "twice":
                chunks.command("_result", transaction, None, 42)
                chunks.command("_error", transaction, None, {"level": "error", "code": "Call.Again"})
            elif transaction and name.startswith("fail"):
                chunks.command("_error", transaction, None, {"level": "error", "code": "Call.Refused." + name})
            elif transaction:
                chunks.command("_result", transaction, None, "answer:" + name)
    except EOFError:
        note(event="closed")


def main():
    mode, _, option = sys.argv[1].partition(",")
    log_path = sys.argv[2]
    server = socket.socket()
    # A later peer may take the same port while this one's connection is still ending.
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(sys.argv[3]) if len(sys.argv) > 3 else 0))
    server.listen(1)
    server.settimeout(30)
    print(server.getsockname()[1], flush=True)
    log = open(log_path, "w")

    def note(**record):
        log.write(json.dumps(record) + "\n")
        log.flush()

    # ",twice" takes a second client once the first has gone, on the same port.
    for client in range(2 if option == "twice" else 1):
        conn, _ = server.accept()
        conn.settimeout(30)
        if client:
            note(event="accepted")
        serve(conn, mode, note)
        conn.close()


if __name__ == "__main__":
    main()
