"""Per-line latency of Chromavane with the simulated RM-40 over the
three-page chart, as the host sees it: from the stand-in's mark line on
standard error (written just before it delivers the trigger event 0xC2) to
the "ScanLineResult" answer, both read unbuffered from one pipe. In between
lie the instrument's own work (the measurement, `measure` ms, and the reply
delay, `reply` ms, of the result size and the result data) and the
program's part: starting the worker, waiting for the
measurement event, fetching and converting the spectra, booking the line.

Several programs (for example builds before and after a change) take turns
round by round, so each meets the same load of the shared machine.

usage: line_latency.py PROGRAM [PROGRAM...] [--win32] [--rounds N]"""
import argparse
import importlib.util
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

# The i1Pro3 benchmark's field encoding and unbuffered line reader.
_SPEC = importlib.util.spec_from_file_location(
    "i1pro3_line_latency", pathlib.Path(__file__).resolve().parent.parent / "i1pro3" / "line_latency.py")
_I1PRO3 = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(_I1PRO3)
encode = _I1PRO3.encode
lines_as_they_come = _I1PRO3.lines_as_they_come

MARK = "orvelio stand-in: trigger"
ANSWER = re.compile(r"^-?[0-9]+,ScanLineResult,")
MEASURE_MS = 20
REPLY_MS = 2
# The instrument's own share: the measurement (its start's reply comes
# during it) and the replies of the result size and the result data.
INSTRUMENT_MS = MEASURE_MS + 2 * REPLY_MS


def one_round(program, windows):
    work = pathlib.Path(tempfile.mkdtemp(prefix="chromavane-bench-"))
    folder = "Z:" + str(work).replace("/", "\\") if windows else str(work)
    scenario = "chart 2;mark;react 20;measure %d;reply %d;all" % (MEASURE_MS, REPLY_MS)
    env = dict(os.environ, ORVELIOSIM_SCENARIO=scenario, WINEDEBUG="-all")
    command = ["wine", program] if windows else [program]
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, bufsize=0)
    requests = ["Init,10,2,0,2,0,101,0,0," + encode(folder), "OpenDevice", "Calibration",
                "StartScan"]
    proc.stdin.write("".join(r + "\n" for r in requests).encode())
    proc.stdin.flush()
    seen = []
    marked = None
    for now, line in lines_as_they_come(proc.stdout.fileno()):
        if line.startswith(MARK):
            marked = now
        elif ANSWER.match(line) and marked is not None:
            seen.append((now - marked) * 1000)
            marked = None
        elif (line.startswith("0,ScanComplete,") or line.startswith("-1,") or
              re.match(r"^[1-9][0-9]*,(OpenDevice|Calibration|StartScan)$", line)):
            proc.stdin.write(b"Exit\n")
            proc.stdin.close()
    proc.wait(60)
    for entry in work.iterdir():
        entry.unlink()
    work.rmdir()
    return seen


def report(program, seen):
    median = statistics.median(seen)
    print("%s: trigger to ScanLineResult over %d lines: median %.2f ms, worst %.2f ms; "
          "the instrument's own %d ms included (program's part: median %.2f ms, worst %.2f ms)"
          % (program, len(seen), median, max(seen), INSTRUMENT_MS, median - INSTRUMENT_MS,
             max(seen) - INSTRUMENT_MS))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+", metavar="program")
    parser.add_argument("--win32", action="store_true")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    seen = {program: [] for program in args.programs}
    for _ in range(args.rounds):
        for program in args.programs:
            seen[program] += one_round(program, args.win32)
    for program in args.programs:
        if not seen[program]:
            sys.exit("%s: no line measured" % program)
        report(program, seen[program])


if __name__ == "__main__":
    main()
