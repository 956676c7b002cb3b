"""The arrival watch waited out: a job that never reaches the printer ends
SendPrintfile with 24 once 120 seconds have passed, not before. Its printer
(tools/test-spoolers) is a test printer of its own, so natively this slow
test runs beside the other printers' tests."""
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
                     timeout=TIMEOUT_S)
        elapsed = time.monotonic() - started
        self.assertEqual(result.stdout_bytes, b"24,SendPrintfile" + LINE_END, result.stderr)
        self.assertEqual(result.returncode, 24)
        self.assertGreaterEqual(elapsed, ARRIVAL_WATCH_S)
        messages = result.log_messages()
        self.assertIn("24,SendPrintfile", messages)
        self.assertNotIn("PrinterErrorState @ Printing", messages)


if __name__ == "__main__":
    unittest.main()
