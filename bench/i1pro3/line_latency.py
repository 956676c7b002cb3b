"""Per-line latency of Chromavane with the i1Pro3 stand-in: from the
library's event for a pass (the stand-in's "mark" line on standard error,
written just before it calls the program's callback) to the program's
"ScanLineResult" answer, both read from one pipe, over a three-page chart.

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

MARK = "i1Pro3 stand-in: event 1"
ANSWER = re.compile(r"^-?[0-9]+,ScanLineResult,")


def encode(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        out.append(ch if ch.isascii() and (ch.isalnum() or ch in "-._~") else "%%%02x" % byte)
    return "".join(out)


def one_round(program, windows):
    work = pathlib.Path(tempfile.mkdtemp(prefix="chromavane-bench-"))
    folder = "Z:" + str(work).replace("/", "\\") if windows else str(work)
    env = dict(os.environ, I1PRO3SIM_SCENARIO="chart 2;mark;pace 20", WINEDEBUG="-all")
    command = ["wine", program] if windows else [program]
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env)
    requests = ["Init,8,2,0,2,0,101,0,0," + encode(folder), "OpenDevice", "Calibration",
                "StartScan"]
    proc.stdin.write("".join(r + "\n" for r in requests).encode())
    proc.stdin.flush()
    latencies = []
    marked = None
    for raw in proc.stdout:
        now = time.perf_counter()
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        if line.startswith(MARK):
            marked = now
        elif ANSWER.match(line) and marked is not None:
            latencies.append(now - marked)
            marked = None
        elif line.startswith("0,ScanComplete,") or line.startswith("-1,"):
            break
    proc.stdin.write(b"Exit\n")
    proc.stdin.close()
    proc.wait(60)
    for entry in work.iterdir():
        entry.unlink()
    work.rmdir()
    return latencies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--win32", action="store_true")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    samples = []
    for _ in range(args.rounds):
        samples += one_round(args.program, args.win32)
    if not samples:
        sys.exit("no line was measured")
    ms = [s * 1000 for s in samples]
    print("lines %d  median %.3f ms  worst %.3f ms" % (len(ms), statistics.median(ms), max(ms)))


if __name__ == "__main__":
    main()
