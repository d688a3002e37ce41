#!/usr/bin/env python3
"""Three rtmfp-group processes on loopback, the second and third given only the first's peer ID
and port: all become neighbors, every member's posting reaches the other two, the third's routed
message reaches the second (its key is the second's group address, SHA-256 of its peer ID's
endpoint bytes by python3's hashlib), and 16 objects held by the first reach the other two."""
import hashlib
import subprocess
import sys

tool = sys.argv[1]
SPECIFIER = "G:010001030102"  # routing, posting, object replication
common = ["--neighbors", "2", "--postings", "2", "--timeout", "60", "--linger", "3"]


def start(*arguments):
    return subprocess.Popen([tool, SPECIFIER, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def identity(process):
    peer = process.stdout.readline().split()[1]
    port = process.stdout.readline().split()[1]
    return peer, port


processes = []
try:
    first = start("--post", "from 0", "--have", "1", "16", *common)
    processes.append(first)
    first_id, first_port = identity(first)
    second = start("--peer", first_id, "127.0.0.1", first_port, "--post", "from 1", "--want", "1", "16",
                   "--objects", "16", "--routed", "1", *common)
    processes.append(second)
    second_id, _ = identity(second)
    address = hashlib.sha256(bytes([0x21, 0x0F]) + bytes.fromhex(second_id)).hexdigest()
    third = start("--peer", first_id, "127.0.0.1", first_port, "--post", "from 2", "--want", "1", "16",
                  "--objects", "16", "--route", address, "to the second", *common)
    processes.append(third)
    outputs = []
    for process in processes:
        out, _ = process.communicate(timeout=90)
        outputs.append(out.splitlines())
    failed = any(p.returncode != 0 for p in processes)
    for i, lines in enumerate(outputs):
        postings = sorted(line[len("posting "):] for line in lines if line.startswith("posting"))
        if postings != sorted(f"from {j}" for j in range(3) if j != i):
            print(f"member {i} postings {postings}")
            failed = True
    for i in (1, 2):
        objects = sorted(int(line.split()[1]) for line in outputs[i] if line.startswith("object"))
        if objects != list(range(1, 17)):
            print(f"member {i} objects {objects}")
            failed = True
    routed = [line for line in outputs[1] if line.startswith("routed")]
    if len(routed) != 1 or not routed[0].endswith(f"{address} to the second") or " 1 " not in routed[0]:
        print(f"routed at the second: {routed}")
        failed = True
    if any(line.startswith("routed") for line in outputs[0] + outputs[2]):
        print("a routed message reached another member")
        failed = True
    if failed:
        for i, lines in enumerate(outputs):
            print(f"--- member {i}\n" + "\n".join(lines))
    sys.exit(1 if failed else 0)
finally:
    for process in processes:
        if process.poll() is None:
            process.kill()
            process.wait()
