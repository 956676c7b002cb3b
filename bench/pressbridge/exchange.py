"""Request to answer in a running Pressbridge for the requests that talk to
the printer (not a test): a status read (GetPrinterStatus: connection,
status read, release; no fixed pause) and a command exchange
(GetPrinterVersion: connection, the firmware command and its reply with the
two fixed 100 ms pauses, release), against a request that needs no printer
(GetPrinterStatus without fields, answered "27") as the yardstick of the
request loop and the pipes.

One program is started and kept running; the three requests take turns,
ROUNDS rounds after WARMUP unmeasured ones. Each figure is the time from
writing the request to reading the last byte of its answer. Needs the test
printers of the build (tools/test-spoolers start BUILD).

    python3 bench/pressbridge/exchange.py BUILD native|win32 [ROUNDS] [WARMUP]
"""
import os
import pathlib
import statistics
import subprocess
import sys
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The fixed pauses of one command exchange: after the send, after the reply.
EXCHANGE_PAUSES_MS = 200
# The answers of the simulated printer in its default state (sim/README.md).
STATUS_ANSWER = b"0,4,0,1,SIM-B6 PRI,6,90,80,70,60,50,40,"
VERSION_ANSWER = b"0,SB15KC;0A,20201215"
NO_PRINTER_ANSWER = b"27"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def program_and_environment(build, flavour):
    spool = pathlib.Path(subprocess.run([str(ROOT / "tools" / "test-spoolers"), "dir", str(build)],
                                        capture_output=True, text=True, check=True).stdout.strip())
    env = dict(os.environ)
    if flavour == "win32":
        env.update(WINEPREFIX=str(build.resolve() / "wineprefix"), WINEDEBUG="-all",
                   WINEARCH="win32", KWAPI_SIM_DIR=windows_path(spool / "kwapi-sim"))
        return ["wine", str(build / "bin" / "Pressbridge.exe")], env, "Corvid Test USB"
    env.update(CUPS_SERVER=str(spool / "cups.sock"), KWAPI_SIM_DIR=str(spool / "kwapi-sim"))
    return [str(build / "bin" / "Pressbridge")], env, "CorvidFile"


class Program:
    """Pressbridge kept running; its log is read and dropped on a thread of
    its own so that it never blocks on a full pipe."""

    def __init__(self, command, env):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.log = threading.Thread(target=self.proc.stderr.read, daemon=True)
        self.log.start()

    def ask(self, token, answer):
        """Seconds from writing the request to the last byte of its answer
        (answers end with no line end: the known answer text is waited for)."""
        start = time.perf_counter()
        self.proc.stdin.write(token.encode("utf-8") + b"\n")
        self.proc.stdin.flush()
        received = b""
        while len(received) < len(answer):
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError("%s: the program ended after %r" % (token, received))
            received += chunk
        elapsed = time.perf_counter() - start
        if received != answer:
            raise RuntimeError("%s answered %r, not %r" % (token, received, answer))
        return elapsed

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(60)
        self.log.join(10)


def summary(name, values_ms, beyond_ms=None):
    values = sorted(values_ms)
    p90 = values[int(0.9 * (len(values) - 1))]
    line = "%-24s median %8.2f ms  p90 %8.2f ms  min %8.2f ms  max %8.2f ms" % (
        name, statistics.median(values), p90, values[0], values[-1])
    if beyond_ms is not None:
        line += "  beyond the pauses and the loop: %.2f ms" % beyond_ms
    return line


def main():
    build = pathlib.Path(sys.argv[1])
    flavour = sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    warmup = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    command, env, printer = program_and_environment(build, flavour)
    field = printer.replace(" ", "+")
    # name, request, answer, fixed pauses
    requests = [("no printer (yardstick)", "GetPrinterStatus", NO_PRINTER_ANSWER, 0),
                ("status read", "GetPrinterStatus," + field, STATUS_ANSWER, 0),
                ("command exchange", "GetPrinterVersion," + field, VERSION_ANSWER,
                 EXCHANGE_PAUSES_MS)]
    times = {name: [] for name, _, _, _ in requests}
    program = Program(command, env)
    try:
        for round_ in range(warmup + rounds):
            for name, token, answer, _ in requests:
                elapsed = program.ask(token, answer)
                if round_ >= warmup:
                    times[name].append(elapsed * 1000)
    finally:
        program.close()
    yardstick_name = requests[0][0]
    yardstick = statistics.median(times[yardstick_name])
    print("%s, %d rounds, printer %r" % (flavour, rounds, printer))
    print(summary(yardstick_name, times[yardstick_name]))
    for name, _, _, pauses in requests[1:]:
        beyond = statistics.median(times[name]) - pauses - yardstick
        print(summary(name, times[name], beyond))


if __name__ == "__main__":
    main()
