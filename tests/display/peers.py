"""What the window is pointed at in these tests: sample drives, a settings file, releases on
offer, and a computer whose disk tool lists loop devices."""
import json
import os
import subprocess
from pathlib import Path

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
