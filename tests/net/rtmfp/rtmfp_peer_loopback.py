#!/usr/bin/env python3
"""Two rtmfp-peer processes on 127.0.0.1 and on ::1 move 1 B, 64 KiB and 1 MiB messages; the
SHA-256 of every message must be the same on both ends."""
import subprocess
import sys

peer = sys.argv[1]
sizes = [1, 64 << 10, 1 << 20]
failures = 0
for address, column in (("127.0.0.1", 1), ("::1", 2)):
    listener = subprocess.Popen([peer, "listen", "--count", str(len(sizes)), "--timeout", "60"],
                                stdout=subprocess.PIPE, text=True)
    try:
        peer_id = listener.stdout.readline().split()[1]
        port = listener.stdout.readline().split()[column]
        sent = []
        for size in sizes:
            reach = subprocess.run([peer, "reach", peer_id, address, port, "1", str(size), "--timeout", "30"],
                                   capture_output=True, text=True, timeout=60)
            if reach.returncode != 0:
                print(f"{address}: reach of {size} bytes failed: {reach.stderr}")
                failures += 1
            sent += [line.split()[2] for line in reach.stdout.splitlines() if line.startswith("sent")]
            print(f"{address} {size}: {reach.stdout.splitlines()[-1] if reach.stdout else ''}")
        out, _ = listener.communicate(timeout=60)
        received = [line.split()[2] for line in out.splitlines() if line.startswith("message")]
        if received != sent or listener.returncode != 0:
            print(f"{address}: sent {sent} but received {received}")
            failures += 1
    finally:
        if listener.poll() is None:
            listener.kill()
            listener.wait()
sys.exit(1 if failures else 0)
