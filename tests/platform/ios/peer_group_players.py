#!/usr/bin/env python3
"""Three players in three network namespaces on one bridge, each running the peer fixture movie on
a serverless "rtmfp:" connection, know nothing of each other but the group's IP-multicast address.
Each joins and hears the other two connect as neighbors; A's posting reaches B and C with the
SHA-256 of its encoded bytes (python3's hashlib) as its ID; B's message to the group address of
its first neighbor reaches that player; objects 0-63 of A reach B and C; the stream A publishes
into the group is heard published by B and C, who play its data messages in order and hear it
unpublished when A closes it (from the stream's head on, so the first few may pass before); when C closes its
connection, A and B hear it leave. Skipped (77) without root or the tools. Everything made is
removed on exit, also when the run fails."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
ROLES = ["A", "B", "C"]
# Routing, multicast, posting, object replication, IP-multicast member updates, multicast address
# 239.1.30.131:30131.
SPECIFIER = "G:0100010101030102011b070aef011e83" + f"{30131:04x}"
FRAMES = 900
OBJECTS = 64


def run(*command):
    subprocess.run(command, check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


ravelmoor, moviewriter, stub = sys.argv[1:4]
if os.geteuid() != 0 or not shutil.which("ip"):
    print("skipped: namespaces need root and ip")
    sys.exit(SKIP)

tag = f"{os.getpid() % 100000}"
hub = f"rm123-{tag}-hub"
namespaces = [f"rm123-{tag}-{role}" for role in ROLES]
made = []
processes = []
folder = tempfile.mkdtemp(prefix="peer-players-")
try:
    try:
        run("ip", "netns", "add", hub)
        made.append(hub)
        run("ip", "-n", hub, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0")
        run("ip", "-n", hub, "link", "set", "br0", "up")
        for i, namespace in enumerate(namespaces):
            run("ip", "netns", "add", namespace)
            made.append(namespace)
            run("ip", "-n", hub, "link", "add", f"p{i}", "type", "veth", "peer", "name", "eth0", "netns", namespace)
            run("ip", "-n", hub, "link", "set", f"p{i}", "master", "br0", "up")
            run("ip", "-n", namespace, "addr", "add", f"198.18.123.{i + 1}/24", "dev", "eth0")
            run("ip", "-n", namespace, "link", "set", "eth0", "up")
            run("ip", "-n", namespace, "link", "set", "lo", "up")
            run("ip", "-n", namespace, "route", "add", "224.0.0.0/4", "dev", "eth0")
        # In a chroot a namespace can be made but not entered (`ip netns exec` remounts /sys).
        run("ip", "netns", "exec", namespaces[0], "true")
    except subprocess.CalledProcessError as error:
        print(f"skipped: the bridge cannot be built here ({error.stderr.decode().strip()})")
        sys.exit(SKIP)

    for role, namespace in zip(ROLES, namespaces):
        source = os.path.join(folder, f"{role}.movie")
        movie = os.path.join(folder, f"{role}.swf")
        with open(source, "w") as out:
            out.write("version 25\nstage 160 120\nrate 20\nframes 1\nattributes network script3\nbackground #000000\n"
                      f"abc file {stub}\nsymbol 0 \"PeerMain\"\nlabel {role}|{SPECIFIER}\nshowframe\n")
        subprocess.run([moviewriter, source, movie], check=True, timeout=60)
        container = os.path.join(folder, f"container-{role}")
        os.mkdir(container)
        command = ["ip", "netns", "exec", namespace, ravelmoor, "run", "--movie", movie, "--realtime", "--frames", str(FRAMES),
                   "--trace", "--container", container]
        processes.append(subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                          env=dict(os.environ, RAVELMOOR_MODE="headless")))
    traces = {}
    for role, process in zip(ROLES, processes):
        out, _ = process.communicate(timeout=150)
        traces[role] = [line[len("  trace "):] for line in out.splitlines() if line.startswith("  trace ")]
        if process.returncode != 0:
            print(f"player {role} exited {process.returncode}:\n{out[-3000:]}")
            sys.exit(1)

    def lines(role, word):
        return [line.split(" ", 1)[1] if " " in line else "" for line in traces[role] if line.split(" ", 1)[0] == word]

    # A player traces its peer ID once connected.
    peers = {role: (lines(role, "peer") or [""])[0] for role in ROLES}
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    encoded = b"\x02" + len(b"hello from A").to_bytes(2, "big") + b"hello from A"
    message_id = hashlib.sha256(encoded).hexdigest()
    for role in ROLES:
        statuses = lines(role, "status")
        check(len(peers[role]) == 64 and "NetGroup.Connect.Success" in statuses, f"{role} joined: {statuses[:3]}")
        others = {peers[other] for other in ROLES if other != role}
        check(others <= set(lines(role, "neighbor")), f"{role} neighbors {lines(role, 'neighbor')}, wanted {others}")
    check(lines("A", "posted") == [message_id], f"A posted {lines('A', 'posted')}, wanted {message_id}")
    for role in ("B", "C"):
        check(lines(role, "posting") == [f"hello from A {message_id}"], f"{role} postings {lines(role, 'posting')}")
        indexes = {int(line.split()[0]) for line in lines(role, "object")}
        check(indexes == set(range(OBJECTS)), f"{role} objects {sorted(indexes)}")
        check(all(line.split(" ", 1)[1] == f"object {line.split()[0]}" for line in lines(role, "object")), f"{role} object texts")
    route = lines("B", "route")
    check(len(route) == 1 and route[0].endswith(" sent"), f"B route {route}")
    if route:
        target = [role for role in ROLES if peers[role] == route[0].split()[0]]
        check(len(target) == 1 and any(line.startswith("to the nearest") for line in lines(target[0], "sendto")),
              f"route to {target}: {[lines(role, 'sendto') for role in ROLES]}")
    for role in ("B", "C"):
        check(lines(role, "published") == ["live"] and lines(role, "unpublished") == ["live"],
              f"{role} heard {lines(role, 'published')} published, {lines(role, 'unpublished')} unpublished")
        # A player joins the live stream at its head: the first few may pass before, the rest come in order.
        texts = lines(role, "text")
        check(len(texts) >= 15 and texts == [f"message {n}" for n in range(30 - len(texts), 30)], f"{role} texts {texts}")
    check(lines("C", "closed") == [""], "C closed")
    for role in ("A", "B"):
        check(peers["C"] in lines(role, "gone"), f"{role} heard C leave: {lines(role, 'gone')}")
    for role in ROLES:
        print(f"player {role}: {peers[role][:16]}... {len(traces[role])} trace lines")
    if failures:
        for role in ROLES:
            print(f"--- {role}\n" + "\n".join(traces[role][:80]))
        print("\n".join(failures))
        sys.exit(1)
finally:
    for process in processes:
        if process.poll() is None:
            process.kill()
            process.wait()
    for namespace in reversed(made):
        subprocess.run(["ip", "netns", "del", namespace], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(folder, ignore_errors=True)
