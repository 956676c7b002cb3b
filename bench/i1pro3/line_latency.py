"""Per-line latency of Chromavane with the i1Pro3 stand-in over a three-page
chart, two ways:
- in the process: the stand-in's own clock from calling the program's event
  callback to its return ("handled in"): reading the pass, booking the line
  (whose "ScanLineResult" answer is written on the way) and setting the LED;
- as the host sees it: from the stand-in's mark line on standard error
  (written just before the callback) to the "ScanLineResult" answer, both
  read unbuffered from one pipe.

usage: line_latency.py PROGRAM [--win32] [--rounds N]"""
import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
# The programs' field encoding lives with the demos' host side.
from demohost import encode  # noqa: E402

MARK = "i1Pro3 stand-in: event 1"
HANDLED = re.compile(r"^i1Pro3 stand-in: event 1 handled in ([0-9.]+) ms")
ANSWER = re.compile(r"^-?[0-9]+,ScanLineResult,")


def one_round(program, windows):
    work = pathlib.Path(tempfile.mkdtemp(prefix="chromavane-bench-"))
    folder = "Z:" + str(work).replace("/", "\\") if windows else str(work)
    env = dict(os.environ, I1PRO3SIM_SCENARIO="chart 2;mark;pace 20", WINEDEBUG="-all")
    command = ["wine", program] if windows else [program]
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, bufsize=0)
    requests = ["Init,8,2,0,2,0,101,0,0," + encode(folder), "OpenDevice", "Calibration",
                "StartScan"]
    proc.stdin.write("".join(r + "\n" for r in requests).encode())
    proc.stdin.flush()
    seen, handled = [], []
    marked = None
    for now, line in lines_as_they_come(proc.stdout.fileno()):
        if HANDLED.match(line):
            handled.append(float(HANDLED.match(line).group(1)))
        elif line.startswith(MARK):
            marked = now
        elif ANSWER.match(line) and marked is not None:
            seen.append((now - marked) * 1000)
            marked = None
        elif line.startswith("0,ScanComplete,") or line.startswith("-1,"):
            # The last line's "handled" mark is still to come: read on to the end.
            proc.stdin.write(b"Exit\n")
            proc.stdin.close()
    proc.wait(60)
    for entry in work.iterdir():
        entry.unlink()
    work.rmdir()
    return handled, seen


def lines_as_they_come(fd):
    """(arrival time, line) for every line, read without buffering."""
    pending = b""
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return
        now = time.perf_counter()
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            yield now, line.decode("utf-8", "replace").rstrip("\r")


def summary(name, ms):
    return "%-40s lines %3d  median %.3f ms  worst %.3f ms" % (
        name, len(ms), statistics.median(ms), max(ms))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--win32", action="store_true")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    handled, seen = [], []
    for _ in range(args.rounds):
        h, s = one_round(args.program, args.win32)
        handled += h
        seen += s
    if not handled or not seen:
        sys.exit("no line was measured")
    print(summary("event callback (in the process):", handled))
    print(summary("event to answer (as the host reads it):", seen))


if __name__ == "__main__":
    main()
