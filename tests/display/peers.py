"""What the window is pointed at in these tests: sample drives, a settings file, releases on
offer, and a computer whose disk tool lists loop devices."""
import json
import os
import shutil
import subprocess
import time
from pathlib import Path

from desktop import Skip

PROGRAMS = {name: os.environ.get(variable, "") for name, variable in {
    "app": "PV_TEST_APP",
    "sample": "PV_TEST_SAMPLE_DRIVE",
    "server": "PV_TEST_DEVSERVER",
    "resources": "PV_TEST_RESOURCES",
    "fixtures": "PV_TEST_FIXTURES",
}.items()}


def sample_drive(desk, name="Penvale", seed=1):
    """A drive with months of writing and three documents with histories."""
    root = desk.work / name
    subprocess.run([PROGRAMS["sample"], str(root), "--seed", str(seed)], check=True,
                   stdout=subprocess.DEVNULL)
    return root


def settings(desk, **values):
    """The stored settings the application starts with, as a person left them."""
    folder = Path(os.environ["XDG_CONFIG_HOME"], "Penvale")
    folder.mkdir(parents=True, exist_ok=True)
    lines = ["[General]"] + [f"{key}={value}" for key, value in values.items()]
    (folder / "PenvaleFlasher.conf").write_text("\n".join(lines) + "\n")


# A usable update key (the first public key of RFC 8032's examples) with which no release here
# is signed: an update that starts downloads its archive, which the server logs, and can never
# install it.
UPDATE_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"


def offer_release(desk, version="9.0.0"):
    """A releases folder for pv-devserver offering one version to the application of 1.0.0."""
    folder = desk.work / "releases"
    folder.mkdir(exist_ok=True)
    archive = f"PenvaleFlasher-{version}.zip"
    (folder / archive).write_bytes(b"not a release" * 100)
    (folder / f"{archive}.json").write_text(json.dumps({
        "platform": "linux", "channel": "stable", "version": version,
        "notes": "Faster checks.", "filename": archive, "size": 1300,
        "sha256": "ab" * 32, "signature": "cd" * 64, "mandatory": False}))
    return folder, f"/releases/{archive}"


def offered_to(server):
    """The application's environment for the server's offers."""
    return {"PV_SERVER": server.url, "PV_VERSION": "1.0.0", "PV_UPDATE_PUBKEY": UPDATE_KEY}


def downloads(server, path):
    return [line for line in server.requests() if line.startswith(f"GET {path}")]


class SlowStick:
    """A loop device the real pv-writer may write, at the pace of a slow stick: a disk tool
    (PV_DISKUTIL) that lists it as an external drive, and an elevation helper (PV_ELEVATE) that
    grants every request and puts the writer in a block-I/O group whose writes to the device
    are throttled. Needs root, losetup and the cgroup blkio controller."""

    CGROUPS = Path("/sys/fs/cgroup/blkio")

    def __init__(self, desk, size=64 << 20, bytes_per_second=8 << 20):
        if os.geteuid() != 0 or shutil.which("losetup") is None:
            raise Skip("needs root and losetup for a loop device")
        if not (self.CGROUPS / "blkio.throttle.write_bps_device").exists():
            raise Skip("no cgroup blkio controller to slow the loop device")
        backing = desk.work / "stick"
        with open(backing, "wb") as disk:
            disk.truncate(size)
        attached = subprocess.run(["losetup", "--find", "--show", str(backing)],
                                  capture_output=True, text=True)
        if attached.returncode != 0:
            raise Skip("no loop device can be attached here")
        self.path = attached.stdout.strip()
        desk.cleanups.append(lambda: subprocess.run(["losetup", "-d", self.path]))
        name = self.path.removeprefix("/dev/")

        self.group = self.CGROUPS / f"pv-display-{os.getpid()}"
        self.group.mkdir()
        desk.cleanups.append(self._remove_group)
        device = os.stat(self.path).st_rdev
        (self.group / "blkio.throttle.write_bps_device").write_text(
            f"{os.major(device)}:{os.minor(device)} {bytes_per_second}\n")

        tools = desk.work / "computer"
        tools.mkdir()
        shutil.copy(Path(PROGRAMS["fixtures"], "diskutil", "fake-diskutil"), tools)
        (tools / "list.plist").write_text(_plist(
            f"<key>WholeDisks</key><array><string>{name}</string></array>"))
        (tools / f"info-{name}.plist").write_text(_plist(
            f"<key>DeviceIdentifier</key><string>{name}</string>"
            "<key>Internal</key><false/><key>MediaName</key><string>Slow Stick</string>"
            f"<key>Size</key><integer>{size}</integer>"))
        grant = tools / "grant"
        grant.write_text(f"""#!/bin/sh
# Grants the request as an accepted password dialog does; the writer keeps this process and so
# the throttled group.
echo $$ > {self.group / "cgroup.procs"}
exec "$@"
""")
        grant.chmod(0o700)
        self.environment = {"PV_DISKUTIL": str(tools / "fake-diskutil"), "PV_ELEVATE": str(grant),
                            "PV_RESOURCES": PROGRAMS["resources"]}

    def _remove_group(self):
        """The writer leaves when its application has gone; only then can its group go."""
        procs = self.group / "cgroup.procs"
        deadline = time.monotonic() + 30
        while procs.read_text().strip() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.group.rmdir()

    def read(self, count):
        with open(self.path, "rb") as device:
            return device.read(count)


def _plist(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
            f"{body}\n</dict>\n</plist>\n")


class DevServer:
    """pv-devserver on a free loopback port, its request log kept."""

    def __init__(self, desk, *args):
        self.log = desk.work / f"server-{len(desk.processes)}.log"
        out = desk.work / f"server-{len(desk.processes)}.out"
        with open(out, "w") as stdout, open(self.log, "w") as stderr:
            desk._spawn([PROGRAMS["server"], "--port", "0", *args], stdout=stdout, stderr=stderr)
        self.url = desk.wait_for(lambda: out.read_text().strip(), "pv-devserver's address")

    def requests(self):
        """Every request so far, as "GET /path status"."""
        return self.log.read_text().splitlines()
