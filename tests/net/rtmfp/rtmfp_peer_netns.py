#!/usr/bin/env python3
"""Two rtmfp-peer processes in two network namespaces move 1 B, 64 KiB and 1 MiB messages over a
link that drops 5% of the datagrams each way and delays each by 40 ms; every message arrives, in
order, with the same SHA-256 on both ends. Skipped (77) without root or the link's tools."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import netns_link  # noqa: E402

peer = sys.argv[1]
sizes = [1, 64 << 10, 1 << 20]
reason = netns_link.missing_tools()
if reason:
    print(f"skipped: {reason}")
    sys.exit(netns_link.SKIP)

with netns_link.Link(loss_percent=5, delay_ms=40) as link:
    listener = subprocess.Popen(link.exec_in(link.far, [peer, "listen", "--count", str(len(sizes)), "--timeout", "150"]),
                                stdout=subprocess.PIPE, text=True)
    try:
        peer_id = listener.stdout.readline().split()[1]
        port = listener.stdout.readline().split()[1]
        command = [peer, "reach", peer_id, netns_link.FAR_ADDRESS, port, "1", "0", "--timeout", "60"]
        sent = []
        for size in sizes:
            command[6] = str(size)
            reach = subprocess.run(link.exec_in(link.near, command), capture_output=True, text=True, timeout=90)
            print(f"{size} B: {reach.stdout.splitlines()[-1] if reach.stdout else reach.stderr.strip()}")
            if reach.returncode != 0:
                sys.exit(1)
            sent += [line.split()[2] for line in reach.stdout.splitlines() if line.startswith("sent")]
        out, _ = listener.communicate(timeout=60)
        received = [line.split()[2] for line in out.splitlines() if line.startswith("message")]
        if received != sent or listener.returncode != 0:
            print(f"sent {sent} but received {received}")
            sys.exit(1)
    finally:
        if listener.poll() is None:
            listener.kill()
            listener.wait()
