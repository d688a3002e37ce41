#!/usr/bin/env python3
"""An AMF remoting gateway over HTTP for the remoting tests, written from the packet format.

Usage: amf_gateway.py LOG MODE. Prints the port it listens on and serves until its standard input
closes. Every request goes to the log as one JSON line: its path, content type, version, headers
and bodies. Modes:
  results   every body with a response URI "/N" is answered "/N/onResult" with "answer:" and its target
  status    likewise, but "/N/onStatus" with {level: "error", code: "Gateway.Refused"}
  version3  the answer's version word is 3
  short     the answer is 6 bytes
  huge      the answer is a result of 17 MiB
  calls     the answer calls the connection's own methods: greet("hello", 2) and close()
  header    the answer begins with a header "Credentials" the client must understand, then results
  fail      the answer is an HTTP 500 without a body
"""

import http.server
import json
import os
import struct
import sys
import threading


class Amf0Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError("cut short")
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def text(self):
        return self.take(self.u16()).decode("utf-8")

    def value(self):
        marker = self.take(1)[0]
        if marker == 0:
            return struct.unpack(">d", self.take(8))[0]
        if marker == 1:
            return self.take(1)[0] != 0
        if marker == 2:
            return self.text()
        if marker in (3, 8):
            if marker == 8:
                self.u32()
            result = {}
            while True:
                name = self.text()
                if name == "" and self.data[self.at] == 9:
                    self.at += 1
                    return result
                result[name] = self.value()
        if marker in (5, 6):
            return None
        if marker == 10:
            return [self.value() for _ in range(self.u32())]
        raise ValueError("marker %d" % marker)


def amf0_string(text):
    data = text.encode("utf-8")
    return b"\x02" + struct.pack(">H", len(data)) + data


def amf0_object(members):
    out = b"\x03"
    for name, value in members.items():
        out += struct.pack(">H", len(name)) + name.encode() + amf0_string(value)
    return out + b"\x00\x00\x09"


def strict_array(values):
    return b"\x0a" + struct.pack(">I", len(values)) + b"".join(
        b"\x00" + struct.pack(">d", v) if isinstance(v, (int, float)) else amf0_string(v) for v in values)


def packet(version, bodies, headers=()):
    out = struct.pack(">HH", version, len(headers))
    for name, must, value in headers:
        out += struct.pack(">H", len(name)) + name.encode() + bytes([must]) + struct.pack(">I", len(value)) + value
    out += struct.pack(">H", len(bodies))
    for target, value in bodies:
        out += struct.pack(">H", len(target)) + target.encode() + struct.pack(">H", 4) + b"null"
        out += struct.pack(">I", len(value)) + value
    return out


def main():
    log_path, mode = sys.argv[1], sys.argv[2]
    log = open(log_path, "a", buffering=1)
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *arguments):
            pass

        def do_POST(self):
            data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            reader = Amf0Reader(data)
            version = reader.u16()
            headers = []
            for _ in range(reader.u16()):
                name, must = reader.text(), reader.take(1)[0]
                reader.u32()
                headers.append([name, must, reader.value()])
            bodies = []
            for _ in range(reader.u16()):
                target, response = reader.text(), reader.text()
                reader.u32()
                bodies.append([target, response, reader.value()])
            with lock:
                log.write(json.dumps({"path": self.path, "type": self.headers.get("Content-Type"), "version": version,
                                      "headers": headers, "bodies": bodies}) + "\n")
            answers = []
            for target, response, _ in bodies:
                if response == "/":
                    continue
                if mode == "status":
                    answers.append((response + "/onStatus", amf0_object({"level": "error", "code": "Gateway.Refused"})))
                else:
                    answers.append((response + "/onResult", amf0_string("answer:" + target)))
            if mode == "calls":
                answers = [("greet", strict_array(["hello", 2])), ("close", strict_array([]))]
            if mode == "fail":
                self.send_response(500)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if mode == "huge":
                answers = [(response, b"\x0c" + struct.pack(">I", 17 << 20) + bytes(17 << 20)) for response, _ in answers]
            headers = [("Credentials", 1, amf0_string("token"))] if mode == "header" else []
            body = b"\x00" * 6 if mode == "short" else packet(3 if mode == "version3" else version, answers, headers)
            self.send_response(200)
            self.send_header("Content-Type", "application/x-amf")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
