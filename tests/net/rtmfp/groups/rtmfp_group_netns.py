#!/usr/bin/env python3
"""Four rtmfp-group processes in four network namespaces on one bridge know nothing of each other
but the group's IP-multicast address: their announcements alone make every member a neighbor of
the other three, and a posting of each reaches the other three. Skipped (77) without root or the
tools. Everything made is removed on exit, also when the run fails."""
import os
import shutil
import subprocess
import sys

SKIP = 77
MEMBERS = 4
# Routing, posting, IP-multicast member updates, the multicast address 239.1.30.130:30130.
SPECIFIER = "G:01000103011b070aef011e82" + f"{30130:04x}"


def run(*command):
    subprocess.run(command, check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def missing():
    if os.geteuid() != 0:
        return "namespaces need root"
    if not shutil.which("ip"):
        return "missing ip"
    return None


tool = sys.argv[1]
reason = missing()
if reason:
    print(f"skipped: {reason}")
    sys.exit(SKIP)

tag = f"{os.getpid() % 100000}"
hub = f"rm130-{tag}-hub"
namespaces = [f"rm130-{tag}-{i}" for i in range(MEMBERS)]
made = []
processes = []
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
            run("ip", "-n", namespace, "addr", "add", f"198.18.130.{i + 1}/24", "dev", "eth0")
            run("ip", "-n", namespace, "link", "set", "eth0", "up")
            run("ip", "-n", namespace, "link", "set", "lo", "up")
            run("ip", "-n", namespace, "route", "add", "224.0.0.0/4", "dev", "eth0")
    except subprocess.CalledProcessError as error:
        print(f"skipped: the bridge cannot be built here ({error.stderr.decode().strip()})")
        sys.exit(SKIP)

    for i, namespace in enumerate(namespaces):
        command = ["ip", "netns", "exec", namespace, tool, SPECIFIER, "--neighbors", str(MEMBERS - 1),
                   "--post", f"from member {i}", "--postings", str(MEMBERS - 1), "--timeout", "90", "--linger", "3"]
        processes.append(subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
    failed = False
    for i, process in enumerate(processes):
        out, _ = process.communicate(timeout=120)
        lines = out.splitlines()
        neighbors = {line.split()[1] for line in lines if line.startswith("neighbor")}
        postings = sorted(line[len("posting "):] for line in lines if line.startswith("posting"))
        expected = sorted(f"from member {j}" for j in range(MEMBERS) if j != i)
        print(f"member {i}: {len(neighbors)} neighbors, postings {postings}")
        if process.returncode != 0 or len(neighbors) != MEMBERS - 1 or postings != expected:
            print(out)
            failed = True
    sys.exit(1 if failed else 0)
finally:
    for process in processes:
        if process.poll() is None:
            process.kill()
            process.wait()
    for namespace in reversed(made):
        subprocess.run(["ip", "netns", "del", namespace], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
