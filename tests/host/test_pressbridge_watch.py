"""The arrival watch waited out: a job that never reaches the printer ends
SendPrintfile with 24 once 120 seconds have passed, not before. Its test
printers (tools/test-spoolers) are its own, so this slow test runs beside the
other printers' tests. The Windows program waits the two minutes in real
time; the native one through its clock seam, run faster (hostlib.CLOCK_ENV)."""
import time
import unittest

import hostlib
import pressbridge_printers as printers
from pressbridge_printers import LINE_END, request, run

ARRIVAL_WATCH_S = 120
# The watch, the program's start and the print, with room for a loaded
# machine.
TIMEOUT_S = ARRIVAL_WATCH_S + 120


class ArrivalWatchTest(unittest.TestCase):
    def test_job_that_never_reaches_the_printer(self):
        path = hostlib.work_folder(self) / "chart.prn"
        path.write_bytes(printers.print_data(1000))
        started = time.monotonic()
        result = run(request("SendPrintfile", printers.UNWATCHED, "Chart 1", 1,
                             hostlib.to_program_path(path), 1),
                     timeout=TIMEOUT_S, env=hostlib.CLOCK_ENV)
        elapsed = time.monotonic() - started
        self.assertEqual(result.stdout_bytes, b"24,SendPrintfile" + LINE_END, result.stderr)
        self.assertEqual(result.returncode, 24)
        self.assertGreaterEqual(elapsed, ARRIVAL_WATCH_S / hostlib.CLOCK_SPEED)
        if hostlib.CLOCK_SPEED > 1:
            # The watch ran on the program's faster clock, not in real time.
            self.assertLess(elapsed, ARRIVAL_WATCH_S / 2)
        messages = result.log_messages()
        self.assertIn("24,SendPrintfile", messages)
        self.assertNotIn("PrinterErrorState @ Printing", messages)


if __name__ == "__main__":
    unittest.main()
