"""Libraries loaded and unloaded per request: one running Sheetforge takes
thousands of requests without running out of anything, and survives a library
that does not load at all."""
import os
import pathlib
import shutil
import threading
import unittest

import hostlib
from test_sheetforge import (DRYING_TIME, LIBRARY, PROGRAM, SheetforgeCase, drying_time_request)

REQUESTS = 3000
# Memory sampled after this many answers (start-up and first loads done) and
# again at the end. Before the libraries gave back what their runtime kept,
# each load cost about 9.6 KB (26 MB over this run) and the 1,086th load
# ended the Windows program.
EARLY_SAMPLE = 300
GROWTH_BOUND_KB = 4096


def variant_library(name):
    build = pathlib.Path(os.environ.get("CORVID_BUILD_DIR", hostlib.BIN_DIR.parent))
    return build / "variants" / name / LIBRARY


def resident_kb(pid):
    """Resident memory of a process in KB (a program under Wine runs in the
    process started as "wine")."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for process %d" % pid)


def built_with_thread_sanitizer(program):
    """ThreadSanitizer keeps about 8 KB of its own for every library load, for
    good: a build with it cannot show the program's memory staying flat."""
    with open(program, "rb") as binary:
        return b"__tsan_init" in binary.read()


class RepeatedLoadTest(SheetforgeCase):
    def test_thousands_of_loads_answer_alike_and_keep_memory_flat(self):
        kinds = list(DRYING_TIME)
        lines, expected = [], []
        for index in range(REQUESTS):
            if index % 500 == 499:
                lines.append(self.create_chart())
                expected.append(("0,CreateChart,", True))
            else:
                kind = kinds[index % len(kinds)]
                lines.append(drying_time_request(kind=kind))
                expected.append(("0,GetDryingTime,%d" % DRYING_TIME[kind], False))
        # No trace or dump: they would grow with every request. AddressSanitizer
        # keeps a record of every load's globals for good (about 50 KB) and
        # holds freed memory back: neither is the program's.
        env = {"ASAN_OPTIONS": "report_globals=0:quarantine_size_mb=0:detect_leaks=0"}
        with hostlib.Session(PROGRAM, env=env, bin_dir=self.install) as session:
            writer = threading.Thread(target=lambda: [session.send(line) for line in lines])
            writer.start()
            samples = {}
            for index, (answer, prefix) in enumerate(expected, 1):
                line = session.read_line()
                if prefix:
                    self.assertTrue(line is not None and line.startswith(answer), (index, line))
                else:
                    self.assertEqual(line, answer, "request %d" % index)
                if index in (EARLY_SAMPLE, REQUESTS):
                    samples[index] = resident_kb(session.proc.pid)
            writer.join()
            self.assertEqual(session.close(), 0, session.stderr)
        growth = samples[REQUESTS] - samples[EARLY_SAMPLE]
        print("resident memory after %d answers: %d KB, after %d: %d KB" %
              (EARLY_SAMPLE, samples[EARLY_SAMPLE], REQUESTS, samples[REQUESTS]))
        if built_with_thread_sanitizer(self.install / hostlib.exe_name(PROGRAM)):
            return
        self.assertLess(growth, GROWTH_BOUND_KB, samples)


class FailingLibraryTest(SheetforgeCase):
    """A library whose loading fails (its start-up refuses on Windows, the
    dynamic loader refuses it elsewhere) is a load error like a missing one,
    and the program reads on."""

    def test_load_error_answers_and_reading_on(self):
        shutil.copy2(variant_library("lumo1-failing-start"), self.install / LIBRARY)
        lines = [self.create_chart(), drying_time_request()] * 3
        result = self.run_program(*lines, "Foo")
        self.assertEqual(result.lines, ["99,CreateChart,", "99,GetDryingTime,0"] * 3 +
                         ["5,UnknownRequest"])
        self.assertEqual(result.log_messages().count("LUMO1 load error."), 6, result.stderr)
        # On Windows the library's static objects are made before its start-up
        # refuses and are undone right after; elsewhere none of its code runs.
        self.assertEqual(self.trace(), ["load", "unload"] * 6 if hostlib.IS_WINDOWS else [])

    def test_a_working_library_after_failed_loads(self):
        # Failed starts give back what they took, too: many of them, then the
        # real library still loads in the same process.
        shutil.copy2(variant_library("lumo1-failing-start"), self.install / LIBRARY)
        failures = 1200 if hostlib.IS_WINDOWS else 50
        with hostlib.Session(PROGRAM, env=self.env, bin_dir=self.install) as session:
            writer = threading.Thread(
                target=lambda: [session.send(drying_time_request()) for _ in range(failures)])
            writer.start()
            answers = [session.read_line() for _ in range(failures)]
            writer.join()
            self.assertEqual(answers, ["99,GetDryingTime,0"] * failures)
            shutil.copy2(hostlib.BIN_DIR / LIBRARY, self.install / LIBRARY)
            session.send(drying_time_request(kind="matte"))
            self.assertEqual(session.read_line(), "0,GetDryingTime,60")
            self.assertEqual(session.close(), 0, session.stderr)


if __name__ == "__main__":
    unittest.main()
