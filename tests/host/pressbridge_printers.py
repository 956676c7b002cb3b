"""The test printers of the build under test, as tools/test-spoolers sets
them up: a private CUPS server for the native build, printers in the Wine
prefix for the Windows build; each writes what it prints to a port file."""
import os
import pathlib
import subprocess
import time

import hostlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("CORVID_BUILD_DIR", hostlib.BIN_DIR.parent))


def spool_dir():
    out = subprocess.run([str(ROOT / "tools" / "test-spoolers"), "dir", str(BUILD_DIR)],
                         capture_output=True, text=True, check=True)
    return pathlib.Path(out.stdout.strip())


SPOOL_DIR = spool_dir()
PORTS = SPOOL_DIR / "ports"

if hostlib.IS_WINDOWS:
    # name, driver, connection, port file
    PRINTERS = [("Corvid Test USB", "Corvid Test Driver", 2, PORTS / "USB001.prn"),
                ("Corvid Test LPT", "Corvid Test Driver", 1, PORTS / "LPT3.prn")]
    HELD = None  # Wine's spooler holds no jobs
    ENV = {}
else:
    PRINTERS = [("CorvidFile", "Corvid Test Raw", 1, PORTS / "CorvidFile.prn"),
                ("CorvidHeld", "Corvid Test Raw", 1, PORTS / "CorvidHeld.prn")]
    HELD = "CorvidHeld"  # a disabled queue: its jobs stay pending
    ENV = {"CUPS_SERVER": str(SPOOL_DIR / "cups.sock")}

PRINTER, _, _, PORT_FILE = PRINTERS[0]
LINE_END = b"\r\n" if hostlib.IS_WINDOWS else b"\n"


def request(*fields):
    return ",".join(hostlib.percent_encode(str(field)) for field in fields)


def run(*tokens, timeout=hostlib.DEFAULT_TIMEOUT):
    return hostlib.run("Pressbridge", tokens, env=ENV, timeout=timeout)


def cancel_held_jobs():
    if HELD is not None:
        subprocess.run(["cancel", "-a", HELD], env=dict(os.environ, **ENV), capture_output=True)


def wait_for_port(path, expected, timeout=30):
    """The port file's bytes once they equal expected, or what it holds when
    the time is up. CUPS writes the file shortly after the job ends."""
    deadline = time.monotonic() + timeout
    content = None
    while time.monotonic() < deadline:
        content = path.read_bytes() if path.exists() else None
        if content == expected:
            return content
        time.sleep(0.1)
    return content
