"""Request to answer in a running Chromavane against a pipe echo.

The programs are started once and kept running; the host writes one line
and waits for the answer line. The programs take turns in batches of 100
requests (the echo, then each Chromavane named: two builds can be compared
in the same session), so that the work one does after its answer does not
fall into another's request, and every program meets the same changes of
the machine's load; ROUNDS requests each. Chromavane serves an i1Pro3 after its Init line
(scenario "stop") and answers the request "Nonsense" with
"99,UnknownRequest" (its request log line and answer log line included,
standard error to the null device); the echo answers every line with that
same text. Reported: median and 90th percentile of each, and the ratio of
each median to the echo's.

usage: request_latency.py ECHO PROGRAM [PROGRAM...] [--win32] [--rounds N]"""
import argparse
import os
import pathlib
import statistics
import subprocess
import tempfile
import time

from line_latency import encode


class Peer:
    def __init__(self, command, env):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, bufsize=0)
        self.pending = b""

    def read_line(self):
        while b"\n" not in self.pending:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise EOFError("the program ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.rstrip(b"\r").decode()

    def ask(self, line):
        """Seconds from writing the line to reading the whole answer line."""
        start = time.perf_counter()
        os.write(self.proc.stdin.fileno(), line)
        answer = self.read_line()
        elapsed = time.perf_counter() - start
        if answer != "99,UnknownRequest":
            raise RuntimeError("unexpected answer %r" % answer)
        return elapsed

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("echo")
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--win32", action="store_true")
    parser.add_argument("--rounds", type=int, default=3000)
    args = parser.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="chromavane-bench-"))
    folder = "Z:" + str(work).replace("/", "\\") if args.win32 else str(work)
    env = dict(os.environ, I1PRO3SIM_SCENARIO="stop", WINEDEBUG="-all")
    launcher = ["wine"] if args.win32 else []
    peers = [("pipe echo", Peer(launcher + [args.echo], env))]
    for program in args.programs:
        peer = Peer(launcher + [program], env)
        os.write(peer.proc.stdin.fileno(),
                 ("Init,8,2,0,2,0,101,0,0," + encode(folder) + "\n").encode())
        if peer.read_line() != "0,Init":
            raise RuntimeError("no 0,Init from " + program)
        peers.append((program, peer))
    request = b"Nonsense\n"
    batch = 100
    times = [[] for _ in peers]
    for _ in range((args.rounds + batch - 1) // batch):
        for (_, peer), spent in zip(peers, times):
            for i in range(batch + 10):
                elapsed = peer.ask(request)
                if i >= 10:  # the first ones of a turn wake the program
                    spent.append(elapsed)
    for _, peer in peers:
        peer.close()
    for entry in work.iterdir():
        entry.unlink()
    work.rmdir()
    echoed = statistics.median(times[0])
    for (name, _), spent in zip(peers, times):
        ordered = sorted(spent)
        print("%-40s median %7.1f us  90%% %7.1f us  ratio %.2f" % (
            name, statistics.median(spent) * 1e6, ordered[int(len(ordered) * 0.9)] * 1e6,
            statistics.median(spent) / echoed))


if __name__ == "__main__":
    main()
