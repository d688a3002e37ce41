"""Two network namespaces joined by one link: a tap in each on a VDE hub, the hubs joined by
wirefilter, which delays and limits the rate; loss is drawn by nftables in each namespace's
output. Everything made is removed on exit, also when the run fails."""
import os
import shutil
import subprocess
import tempfile
import time

# The benchmarking range: addresses no other host of this machine uses.
NEAR_ADDRESS = "198.18.129.1"
FAR_ADDRESS = "198.18.129.2"
SKIP = 77


def missing_tools():
    """The reason the link cannot be built here, or None."""
    if os.geteuid() != 0:
        return "namespaces need root"
    absent = [tool for tool in ("ip", "nft", "vde_switch", "wirefilter") if not shutil.which(tool)]
    if absent:
        return "missing " + " ".join(absent)
    if not os.path.exists("/dev/net/tun"):
        return "no /dev/net/tun"
    probe = f"rm129-probe-{os.getpid()}"
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    if subprocess.run(["ip", "netns", "add", probe], **quiet).returncode:
        return "namespaces cannot be made here"
    # In a chroot a namespace can be made but not entered (`ip netns exec` remounts /sys), and a
    # container may refuse taps: the probe makes the link's first tap as the link would.
    tapped = subprocess.run(["ip", "netns", "exec", probe, "ip", "tuntap", "add", "mode", "tap", "name", "rm129probe"],
                            **quiet).returncode == 0
    subprocess.run(["ip", "netns", "del", probe], **quiet)
    return None if tapped else "no tap can be made in a namespace here"


def run(*command):
    subprocess.run(command, check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class Link:
    def __init__(self, loss_percent=0, delay_ms=0, bytes_per_second=0):
        self.loss = loss_percent
        self.delay = delay_ms
        self.rate = bytes_per_second
        tag = f"{os.getpid() % 100000}"
        self.near = f"rm129-{tag}-a"
        self.far = f"rm129-{tag}-b"
        self.devices = (f"rm{tag}a", f"rm{tag}b")
        self.directory = None
        self.pidfiles = []

    def exec_in(self, namespace, command):
        return ["ip", "netns", "exec", namespace] + list(command)

    def __enter__(self):
        try:
            self._build()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _build(self):
        self.directory = tempfile.mkdtemp(prefix="rtmfp-netns-")
        run("ip", "netns", "add", self.near)
        run("ip", "netns", "add", self.far)
        sockets = []
        for namespace, device in zip((self.near, self.far), self.devices):
            socket = os.path.join(self.directory, device)
            pidfile = socket + ".pid"
            self.pidfiles.append(pidfile)
            run(*self.exec_in(namespace, ["vde_switch", "--hub", "--tap", device, "--sock", socket,
                                          "--daemon", "--pidfile", pidfile]))
            sockets.append(socket)
        pidfile = os.path.join(self.directory, "wirefilter.pid")
        self.pidfiles.append(pidfile)
        command = ["wirefilter", "-v", f"{sockets[0]}:{sockets[1]}", "--daemon", "--pidfile", pidfile]
        if self.delay:
            command += ["-d", str(self.delay)]
        if self.rate:
            command += ["-b", str(self.rate)]
        run(*command)
        self._wait_for_devices()
        for namespace, device, address in zip((self.near, self.far), self.devices, (NEAR_ADDRESS, FAR_ADDRESS)):
            run(*self.exec_in(namespace, ["ip", "link", "set", "lo", "up"]))
            run(*self.exec_in(namespace, ["ip", "addr", "add", address + "/30", "dev", device]))
            run(*self.exec_in(namespace, ["ip", "link", "set", device, "up"]))
            if self.loss:
                for rule in ("add table inet loss",
                             "add chain inet loss out { type filter hook output priority 0 ; }",
                             f"add rule inet loss out meta l4proto udp numgen random mod 100 < {self.loss} drop"):
                    run(*self.exec_in(namespace, ["nft", rule]))

    def _wait_for_devices(self):
        deadline = time.monotonic() + 10
        for namespace, device in zip((self.near, self.far), self.devices):
            while subprocess.run(self.exec_in(namespace, ["ip", "link", "show", device]),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"{device} did not appear")
                time.sleep(0.05)

    def __exit__(self, *exception):
        for pidfile in self.pidfiles:
            try:
                with open(pidfile) as f:
                    os.kill(int(f.read().strip()), 15)
            except (OSError, ValueError):
                pass
        for namespace in (self.near, self.far):
            subprocess.run(["ip", "netns", "del", namespace], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
        if self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)
        return False
