#!/usr/bin/env python3
"""Two sessions share one namespace link of 8 Mbit/s, 40 ms round trip and 1% loss for 30 s.
Goals: the two rates add up to at least 0.8 of the link and their Jain fairness index is at
least 0.95. Needs root, nftables, vde-switch and vde-wirefilter.

usage: rtmfp_congestion.py <rtmfp-peer> [seconds]"""
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/net/rtmfp"))
import netns_link  # noqa: E402

peer = sys.argv[1]
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
capacity = 1_000_000  # bytes/s
reason = netns_link.missing_tools()
if reason:
    sys.exit(f"cannot run: {reason}")

with netns_link.Link(loss_percent=1, delay_ms=20, bytes_per_second=capacity) as link:
    listener = subprocess.Popen(link.exec_in(link.far, [peer, "listen", "--timeout", str(seconds + 30)]),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        peer_id = listener.stdout.readline().split()[1]
        port = listener.stdout.readline().split()[1]
        # The listener prints a line per message: keep its pipe drained so it never blocks.
        threading.Thread(target=listener.stdout.read, daemon=True).start()
        command = [peer, "reach", peer_id, netns_link.FAR_ADDRESS, port, "0", str(16 << 10),
                   "--for", str(seconds), "--timeout", str(seconds + 20)]
        flows = [subprocess.Popen(link.exec_in(link.near, command), stdout=subprocess.PIPE, text=True)
                 for _ in range(2)]
        rates = []
        for flow in flows:
            out, _ = flow.communicate(timeout=seconds + 60)
            last = out.split()
            rates.append(float(last[last.index("rate") + 1]))
            print("flow: " + out.strip().splitlines()[-1])
    finally:
        listener.kill()
        listener.wait()

total = sum(rates)
jain = total * total / (len(rates) * sum(r * r for r in rates)) if total else 0.0
print(f"sum {total:.0f} B/s = {total / capacity:.3f} of the link (goal 0.8), Jain {jain:.3f} (goal 0.95)")
