#!/usr/bin/env python3
"""Wall time of a yardstick and a program run in turn, with their output
discarded as hyperfine does, so that both meet the same load on a shared
machine; hyperfine's batches one after the other do not. A command is
written as for the shell, "[NAME=value...] program [args...] < input", and
started without one (hyperfine takes the shell's own start off instead).

    interleaved.py ROUNDS YARDSTICK_COMMAND PROGRAM_COMMAND
"""
import os
import random
import shlex
import statistics
import subprocess
import sys
import time


def parse(command):
    words = shlex.split(command)
    env = dict(os.environ)
    while words and "=" in words[0] and not words[0].startswith("="):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    stdin = None
    if "<" in words:
        at = words.index("<")
        stdin = words[at + 1]
        del words[at:at + 2]
    return words, env, stdin


def run(command):
    argv, env, stdin = command
    with open(stdin or os.devnull, "rb") as source:
        start = time.perf_counter()
        subprocess.run(argv, env=env, stdin=source, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return time.perf_counter() - start


def main():
    rounds, commands = int(sys.argv[1]), [parse(c) for c in sys.argv[2:4]]
    for command in commands:  # warm-up
        for _ in range(5):
            run(command)
    times = ([], [])
    for _ in range(rounds):
        order = [0, 1]
        random.shuffle(order)
        for i in order:
            times[i].append(run(commands[i]))
    base, prog = (statistics.median(t) for t in times)
    paired = statistics.median(p / b for b, p in zip(*times))
    print("interleaved, %d rounds: minimal median %.1f ms, Chromavane median %.1f ms; "
          "ratio of medians %.2f, median of paired ratios %.2f"
          % (rounds, base * 1000, prog * 1000, prog / base, paired))


if __name__ == "__main__":
    main()
