"""The test printers of the build under test, as tools/test-spoolers sets
them up: a private CUPS server for the native build, printers in the Wine
prefix for the Windows build; each writes what it prints to a port file."""
import contextlib
import os
import pathlib
import subprocess
import time

import hostlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("CORVID_BUILD_DIR", hostlib.BIN_DIR.parent))
# The test printers of one group are this test's alone (ctest names it): its
# own CUPS server, its own Wine prefix (WINEPREFIX).
GROUP = os.environ.get("CORVID_SPOOLER_GROUP", "")


def spool_dir():
    command = [str(ROOT / "tools" / "test-spoolers"), "dir", str(BUILD_DIR)]
    if GROUP:
        command.append(GROUP)
    out = subprocess.run(command, capture_output=True, text=True, check=True)
    return pathlib.Path(out.stdout.strip())


SPOOL_DIR = spool_dir()
PORTS = SPOOL_DIR / "ports"
# The simulated printers behind the test printers (tools/test-spoolers).
SIM_DIR = SPOOL_DIR / "kwapi-sim"

if hostlib.IS_WINDOWS:
    # name, driver, connection, port file
    PRINTERS = [("Corvid Test USB", "Corvid Test Driver", 2, PORTS / "USB001.prn"),
                ("Corvid Test LPT", "Corvid Test Driver", 1, PORTS / "LPT3.prn"),
                ("Corvid Test x86", "Corvid Test Driver x86", 1, PORTS / "LPT5.prn"),
                ("Corvid Test No Library", "Corvid Test Driver No Library", 1, PORTS / "LPT6.prn"),
                ("Corvid Test Bad Library", "Corvid Test Driver Bad Library", 1,
                 PORTS / "LPT7.prn"),
                ("Corvid Test No Cancel", "Corvid Test Driver No Cancel", 1, PORTS / "LPT8.prn"),
                ("Corvid Test Unwatched", "Corvid Test Driver", 1, PORTS / "LPT9.prn")]
    HELD = None  # Wine's spooler holds no jobs
    ENV = {"KWAPI_SIM_DIR": hostlib.to_program_path(SIM_DIR)}
    # The folder of a driver variant, as the program sees it.
    DRIVER_FOLDERS = SPOOL_DIR / "drivers"
else:
    PRINTERS = [("CorvidFile", "Corvid Test Raw", 1, PORTS / "CorvidFile.prn"),
                ("CorvidHeld", "Corvid Test Raw", 1, PORTS / "CorvidHeld.prn"),
                ("CorvidX86", "Corvid Test Raw x86", 1, PORTS / "CorvidX86.prn"),
                ("CorvidNoLibrary", "Corvid Test Raw No Library", 1,
                 PORTS / "CorvidNoLibrary.prn"),
                ("CorvidBadLibrary", "Corvid Test Raw Bad Library", 1,
                 PORTS / "CorvidBadLibrary.prn"),
                ("CorvidNoCancel", "Corvid Test Raw No Cancel", 1, PORTS / "CorvidNoCancel.prn"),
                ("CorvidUnwatched", "Corvid Test Raw", 1, PORTS / "CorvidUnwatched.prn")]
    HELD = "CorvidHeld"  # a disabled queue: its jobs stay pending
    ENV = {"CUPS_SERVER": str(SPOOL_DIR / "cups.sock"), "KWAPI_SIM_DIR": str(SIM_DIR)}
    DRIVER_FOLDERS = SPOOL_DIR / "cups" / "drivers"

PRINTER, _, _, PORT_FILE = PRINTERS[0]
# Printers whose drivers name the library in other ways (tools/test-spoolers):
# "KWAPIB6Namex86" naming the library and "KWAPIB6Name" a file that is not
# there; a file that is not there; a file that is not a library; the library
# without one export.
X86, NO_LIBRARY, BAD_LIBRARY, NO_CANCEL = (name for name, _, _, _ in PRINTERS[2:6])
# A printer that never sees its jobs: its simulated printer watches no port.
UNWATCHED = PRINTERS[6][0]


def port_of(printer):
    return next(port for name, _, _, port in PRINTERS if name == printer)


def driver_folder(variant):
    """The folder of a driver variant (tools/test-spoolers), where the
    library it names lies, as the program sees it."""
    return hostlib.to_program_path(DRIVER_FOLDERS / variant)
LINE_END = b"\r\n" if hostlib.IS_WINDOWS else b"\n"


def request(*fields):
    return ",".join(hostlib.percent_encode(str(field)) for field in fields)


def run(*tokens, timeout=hostlib.DEFAULT_TIMEOUT, env=None):
    return hostlib.run("Pressbridge", tokens, env=dict(ENV, **(env or {})), timeout=timeout)


def print_data(size, title="Chart 1"):
    """Print data that the simulated printer names after title, as it names
    the print-data stand-in's pages."""
    return b"%%Title: " + title.encode("utf-8") + b"\n" + os.urandom(size)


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


@contextlib.contextmanager
def sim_printer(name, **settings):
    """The simulated printer behind a test printer with further settings
    (sim/README.md) for the length of the block."""
    path = SIM_DIR / (name.replace(" ", "%20") + ".ini")
    original = path.read_bytes()
    extra = "".join("%s=%s\n" % item for item in settings.items())
    path.write_bytes(original + extra.encode("utf-8"))
    try:
        yield
    finally:
        path.write_bytes(original)
