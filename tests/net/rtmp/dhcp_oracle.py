#!/usr/bin/python3
"""DHCP messages of proxy discovery read and made by scapy, for the discovery tests.

  dhcp_oracle.py read HEX    prints the message's header fields and options, one per line
  dhcp_oracle.py answers     prints named discovery answers, "name hex" per line
  dhcp_oracle.py serve PORT LOG ANSWER...
                             answers the first request on UDP PORT with each named answer, logs the
                             request's vendor information text and whether anything came back
"""

import socket
import sys
import time

from scapy.layers.dhcp import BOOTP, DHCP

CLASS = b"Quorvel Skellan Proxy Auto-Discovery"


def answer(text, message_type=5, vendor=CLASS, op=2):
    options = [("message-type", message_type), ("vendor_class_id", vendor), ("vendor_specific", text), "end"]
    return bytes(BOOTP(op=op, xid=7) / DHCP(options=options))


ANSWERS = {
    "plain": answer(b"tag=qladresp;proxyinfo=127.0.0.2:8080;affinity=3"),
    "no-port": answer(b"tag=qladresp;proxyinfo=127.0.0.2;affinity=3"),
    "nak": answer(b"tag=qladresp;proxyinfo=127.0.0.2:8080", message_type=6),
    "request": answer(b"tag=qladresp;proxyinfo=127.0.0.2:8080", op=1),
    "other-vendor": answer(b"tag=qladresp;proxyinfo=127.0.0.2:8080", vendor=b"Another Proxy Auto-Discovery"),
    "vendor-prefix": answer(b"tag=qladresp;proxyinfo=127.0.0.2:8080", vendor=b"Quorvel Skellan"),
    "legacy-vendor": answer(b"tag=qladresp;proxyinfo=127.0.0.2:8080", vendor=b"Orvandel Skellan Proxy Auto-Discovery"),
    "wrong-tag": answer(b"tag=qladreq;proxyinfo=127.0.0.2:8080"),
    "extras": answer(b"tag=qladresp;proxyinfo=[::1]:9000#x;wait=20;timestamp=500;colour=red;bad;size=2;mode=fast"),
}


def read(data):
    message = BOOTP(data)
    print("op", message.op, "htype", message.htype, "hlen", message.hlen, "xid", message.xid, "ciaddr", message.ciaddr)
    for option in message[DHCP].options:
        if isinstance(option, tuple):
            name, value = option[0], option[1]
            if isinstance(value, bytes):
                value = value.decode("latin-1")
            print(name, len(option[1]) if isinstance(option[1], bytes) else "-", value)
        else:
            print(option)


def serve(port, log_path, names):
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.bind(("0.0.0.0", port))
    print(port, flush=True)
    data, sender = receiver.recvfrom(2048)
    request = BOOTP(data)
    options = dict(option for option in request[DHCP].options if isinstance(option, tuple))
    with open(log_path, "w") as log:
        log.write("request %s\n" % options.get("vendor_specific", b"").decode("latin-1"))
        for name in names:
            text = ("tag=qladresp;" + name).encode()
            receiver.sendto(answer(text), sender)
        receiver.settimeout(1.0)
        try:
            receiver.recvfrom(2048)
            log.write("answered back\n")
        except socket.timeout:
            log.write("nothing back\n")


def main():
    if sys.argv[1] == "read":
        read(bytes.fromhex(sys.argv[2]))
    elif sys.argv[1] == "answers":
        for name, data in ANSWERS.items():
            print(name, data.hex())
    else:
        serve(int(sys.argv[2]), sys.argv[3], sys.argv[4:])


if __name__ == "__main__":
    main()
