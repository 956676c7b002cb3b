#!/usr/bin/env python3
"""Start-up of two builds of a program against the yardstick, all three in
turn in every round (random order), so that each meets the same load; the
median of each one's paired ratios to the yardstick of its round.

    before_after.py ROUNDS INIT_FILE YARDSTICK BEFORE AFTER

The programs get INIT_FILE as their input and the scenario "stop", their
output discarded (as in interleaved.py). BEFORE is a build of the earlier
state, e.g. from `git archive <commit>` built in the same preset.
"""
import os
import random
import statistics
import subprocess
import sys
import time


def run(program, init_file, env):
    with open(init_file, "rb") as source:
        start = time.perf_counter()
        subprocess.run([program], stdin=source, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env)
        return time.perf_counter() - start


def main():
    rounds, init_file, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:6]
    env = dict(os.environ, I1PRO3SIM_SCENARIO="stop")
    for program in programs:  # warm-up
        for _ in range(5):
            run(program, init_file, env)
    times = [[] for _ in programs]
    for _ in range(rounds):
        order = list(range(len(programs)))
        random.shuffle(order)
        for i in order:
            times[i].append(run(programs[i], init_file, env))
    for name, program, samples in zip(("yardstick", "before", "after"), programs, times):
        ratio = statistics.median(p / y for p, y in zip(samples, times[0]))
        print("%-9s median %.2f ms, paired ratio to the yardstick %.2f  (%s)"
              % (name, statistics.median(samples) * 1000, ratio, program))


if __name__ == "__main__":
    main()
