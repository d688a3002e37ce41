#!/usr/bin/env python3
"""Four rtmfp-group processes on loopback, three given only the first's peer ID and port: the first
publishes "live" once it has three neighbors, 200 messages 10 ms apart; each of the others plays
"live" and must hear it published, a reset before its first message, then the messages in order
with none missing from the first it played to the last (a player starts at the newest fragment it
hears of, so it may join after the first few)."""
import subprocess
import sys

tool = sys.argv[1]
SPECIFIER = "G:010001010103"  # routing, multicast, posting
COUNT = 200
common = ["--neighbors", "3", "--timeout", "60"]


def start(*arguments):
    return subprocess.Popen([tool, SPECIFIER, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def identity(process):
    peer = process.stdout.readline().split()[1]
    port = process.stdout.readline().split()[1]
    return peer, port


processes = []
try:
    publisher = start("--publish", "live", "--messages", str(COUNT), "--interval", "10", "--linger", "8", *common)
    processes.append(publisher)
    first_id, first_port = identity(publisher)
    for _ in range(3):
        processes.append(start("--peer", first_id, "127.0.0.1", first_port, "--play", "live", "--played", "50",
                               "--last", f"live {COUNT - 1}", "--linger", "2", *common))
    outputs = []
    for process in processes:
        out, _ = process.communicate(timeout=90)
        outputs.append(out.splitlines())
    failed = any(p.returncode != 0 for p in processes)
    for i, lines in enumerate(outputs[1:], 1):
        stream = [line for line in lines if line.split()[0] in ("published", "reset", "message", "event")]
        texts = [line.split(" ", 2)[2] for line in stream if line.startswith("message")]
        numbers = [int(text.split()[1]) for text in texts if text.startswith("live ")]
        print(f"player {i} played {len(numbers)} messages, from {numbers[0] if numbers else None}")
        if len(numbers) != len(texts) or numbers != list(range(COUNT - len(numbers), COUNT)) or len(numbers) < 50:
            print(f"player {i} played {texts}")
            failed = True
        if not stream or stream[0] != "published live" or "reset" not in stream \
                or stream.index("reset") > next(k for k, line in enumerate(stream) if line.startswith("message")):
            print(f"player {i} heard {stream[:4]}")
            failed = True
    if failed:
        for i, lines in enumerate(outputs):
            print(f"--- member {i}\n" + "\n".join(lines[:40]))
    sys.exit(1 if failed else 0)
finally:
    for process in processes:
        if process.poll() is None:
            process.kill()
            process.wait()
