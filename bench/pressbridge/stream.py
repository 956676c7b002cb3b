#!/usr/bin/env python3
"""Streaming a print file of each size to a test printer with Pressbridge,
against a plain copy of the same file to the same place: wall time with the
closing pause taken off, throughput and the program's peak memory.

    stream.py BUILD_DIR native|win32 SIZE_MB...

Natively the plain copy is "lp -o raw" into the same CUPS queue (both end
when the server holds the job); under Wine a copy of the file onto the port
file that the printer's port is mapped to.
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

CLOSING_PAUSE_S = 3.0


def spool_dir(build):
    root = pathlib.Path(__file__).resolve().parents[2]
    out = subprocess.run([str(root / "tools" / "test-spoolers"), "dir", str(build)],
                         capture_output=True, text=True, check=True)
    return pathlib.Path(out.stdout.strip())


def timed(argv, env, stdin=None):
    start = time.perf_counter()
    subprocess.run(argv, env=env, input=stdin, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def wait_idle(flavour, printer, env):
    """Until the queue is empty: a job still in it makes the printer busy."""
    while flavour != "win32":
        jobs = subprocess.run(["lpstat", "-o", printer], env=env, capture_output=True,
                              text=True).stdout
        if not jobs.strip():
            return
        time.sleep(0.1)


def make_file(folder, size_mb):
    path = folder / ("print-%d.prn" % size_mb)
    block = os.urandom(1 << 20)
    with open(path, "wb") as out:
        for _ in range(size_mb):
            out.write(block)
    return path


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    flavour = sys.argv[2]
    sizes = [int(s) for s in sys.argv[3:]]
    spool = spool_dir(build)
    env = dict(os.environ)
    if flavour == "win32":
        env.update(WINEPREFIX=str(build / "wineprefix"), WINEDEBUG="-all", WINEARCH="win32")
        program = ["wine", str(build / "bin" / "Pressbridge.exe")]
        printer = "Corvid+Test+USB"
        port = spool / "ports" / "USB001.prn"
    else:
        env["CUPS_SERVER"] = str(spool / "cups.sock")
        program = [str(build / "bin" / "Pressbridge")]
        printer = "CorvidFile"
        port = None
    folder = pathlib.Path(tempfile.mkdtemp(prefix="corvid-stream-", dir="/var/tmp"))
    try:
        for size in sizes:
            path = make_file(folder, size)
            if flavour == "win32":
                wpath = "Z:" + str(path).replace("/", "%5C")
                copy = ["cp", str(path), str(port)]
            else:
                wpath = str(path).replace("/", "%2F")
                copy = ["lp", "-d", printer, "-o", "raw", str(path)]
            token = ("SendPrintfile,%s,Bench,1,%s,1\n" % (printer, wpath)).encode()
            copy_s = timed(copy, env)
            wait_idle(flavour, printer, env)
            print_s = timed(program, env, token)
            wait_idle(flavour, printer, env)
            peak_kb = child_peak(program, env, token)
            wait_idle(flavour, printer, env)
            print_s -= CLOSING_PAUSE_S
            mb = size
            print("%5d MB: Pressbridge %.2f s (%.0f MB/s), plain copy %.2f s (%.0f MB/s), "
                  "ratio %.2f, peak memory %.1f MB"
                  % (size, print_s, mb / print_s, copy_s, mb / copy_s, copy_s / print_s,
                     peak_kb / 1024))
            path.unlink()
    finally:
        for entry in folder.iterdir():
            entry.unlink()
        folder.rmdir()


def child_peak(program, env, token):
    """Peak memory of one more run, measured alone in a fresh interpreter."""
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],input=sys.stdin.buffer.read(),"
            "stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code] + program, input=token, env=env,
                         capture_output=True, check=True)
    return int(out.stdout.strip())


if __name__ == "__main__":
    main()
