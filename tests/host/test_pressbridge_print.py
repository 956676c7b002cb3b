"""Pressbridge printing into the test printers' queues: what reaches the
port is byte for byte what was sent."""
import os
import subprocess
import time
import unittest

import hostlib
import pressbridge_printers as printers
from pressbridge_printers import LINE_END, request, run


HEAD_CLEANING = bytes.fromhex("1b40 1b285208 0000 52454d4f544531 434802000000 1b000000")
NOZZLE_CHECK = bytes.fromhex(
    "1b40 1b285208 0000 52454d4f544531"
    "4a5310000000004e6f7a7a6c6520436865636b00"
    "50500300000100" "4e4302000000" "1b000000" "0d0a0c1b40"
    "1b40 1b285208 0000 52454d4f544531" "4a45010000" "1b000000")


def answer(code):
    return b"%d,SendPrintfile" % code + LINE_END


class PrintTest(unittest.TestCase):
    def setUp(self):
        self.work = hostlib.work_folder(self)
        printers.cancel_held_jobs()
        self.addCleanup(printers.cancel_held_jobs)
        for _, _, _, port in printers.PRINTERS:
            if port.exists():
                port.unlink()

    def print_request(self, path, copies=1, parts=1, printer=printers.PRINTER):
        return request("SendPrintfile", printer, "Chart 1", copies,
                       hostlib.to_program_path(path), parts)

    def test_printer_list(self):
        result = run("GetPrinterList")
        self.assertEqual(result.returncode, 0)
        fields = result.stdout_bytes.decode("utf-8").split(",")
        count = int(fields[0])
        listed = [(fields[i], fields[i + 1], int(fields[i + 2]))
                  for i in range(1, 1 + 3 * count, 3)]
        self.assertEqual(len(fields), 1 + 3 * count)
        for name, driver, connection, _ in printers.PRINTERS:
            self.assertIn((name, driver, connection), listed)
        self.assertIn(result.stdout_bytes.decode("utf-8"), result.log_messages())

    def test_one_print_file(self):
        data = printers.print_data(50000) + bytes(range(256))
        path = self.work / "chart.prn"
        path.write_bytes(data)
        result = run(self.print_request(path, copies=3))
        self.assertEqual(result.stdout_bytes, answer(0), result.stderr)
        self.assertEqual(printers.wait_for_port(printers.PORT_FILE, data), data)

    def test_part_files(self):
        cases = [(2, 4, ["header", 0, 1, 0, 1, "footer"]), (0, 3, ["header", "footer"])]
        for copies, parts, order in cases:
            with self.subTest(copies=copies, parts=parts):
                contents = {"header": printers.print_data(9000), "footer": os.urandom(100)}
                for body in range(parts - 2):
                    contents[body] = os.urandom(8192 * (body + 1))
                for name, content in contents.items():
                    suffix = name if isinstance(name, str) else "body_%d" % name
                    (self.work / ("chart_%s.prn" % suffix)).write_bytes(content)
                result = run(self.print_request(self.work / "chart.prn", copies, parts))
                self.assertEqual(result.stdout_bytes, answer(0), result.stderr)
                expected = b"".join(contents[name] for name in order)
                self.assertEqual(printers.wait_for_port(printers.PORT_FILE, expected), expected)
                printers.PORT_FILE.unlink()

    def test_part_set_without_header_or_footer_prints_its_bodies(self):
        bodies = [printers.print_data(5000), os.urandom(300)]
        for body, content in enumerate(bodies):
            (self.work / ("chart_body_%d.prn" % body)).write_bytes(content)
        result = run(self.print_request(self.work / "chart.prn", 1, 4))
        self.assertEqual(result.stdout_bytes, answer(0), result.stderr)
        expected = b"".join(bodies)
        self.assertEqual(printers.wait_for_port(printers.PORT_FILE, expected), expected)

    def test_counts_the_files_cannot_bear_are_refused_and_the_program_reads_on(self):
        """A part count far beyond the part files and more copies than a print
        takes are refused before anything is spooled."""
        (self.work / "chart_header.prn").write_bytes(b"H")
        (self.work / "chart_body_0.prn").write_bytes(b"B")
        result = run(self.print_request(self.work / "chart.prn", 1, 2147483647),
                     self.print_request(self.work / "chart.prn", 10000, 3),
                     "GetPrinterVersion")
        self.assertEqual(result.stdout_bytes, answer(6) + answer(6) + b"27", result.stderr)
        self.assertEqual(result.returncode, 5)
        self.assertIsNone(printers.wait_for_port(printers.PORT_FILE, None, timeout=2))

    def test_print_file_that_is_a_folder_spools_nothing(self):
        (self.work / "chart.prn").mkdir()
        result = run(self.print_request(self.work / "chart.prn"))
        self.assertEqual(result.stdout_bytes, answer(6))
        self.assertIsNone(printers.wait_for_port(printers.PORT_FILE, None, timeout=2))

    @unittest.skipIf(hostlib.IS_WINDOWS, "Wine's AbortPrinter leaves the job to print; "
                     "the unit tests show the program asks for the cancellation")
    def test_abandoned_print_is_cancelled(self):
        """A body that fails to read once the document has started (the
        program's own memory at address 0) gives the print up: nothing of it,
        not even the header already sent, reaches the printer."""
        (self.work / "chart_header.prn").write_bytes(printers.print_data(9000))
        (self.work / "chart_body_0.prn").symlink_to("/proc/self/mem")
        (self.work / "chart_footer.prn").write_bytes(b"F")
        result = run(self.print_request(self.work / "chart.prn", 1, 3))
        self.assertEqual(result.stdout_bytes, answer(26), result.stderr)
        self.assertIn("error printResult = -9", result.log_messages())
        received = printers.wait_for_port(printers.PORT_FILE, None, timeout=5)
        self.assertIsNone(received, "the port received %d bytes" % len(received or b""))

    def test_printer_that_keeps_showing_the_job_ends_the_watch_at_its_bound(self):
        """The completion watch's bound, set short in "Pressbridge.ini": a
        printer that shows the job for ever gives 26 once it has passed."""
        install = hostlib.private_install(self)
        (install / "Pressbridge.ini").write_text("[PrintWatch]\nCompletionTimeout=6\n")
        path = self.work / "chart.prn"
        path.write_bytes(printers.print_data(1000))
        with printers.sim_printer(printers.PRINTER, job="Chart 1"):
            started = time.monotonic()
            result = hostlib.run("Pressbridge", [self.print_request(path)], env=printers.ENV,
                                 bin_dir=install, timeout=hostlib.DEFAULT_TIMEOUT)
            elapsed = time.monotonic() - started
        self.assertEqual(result.stdout_bytes, answer(26), result.stderr)
        self.assertGreaterEqual(elapsed, 6)
        messages = result.log_messages()
        self.assertIn("job still shown after 6 s", messages)
        self.assertNotIn("PrinterErrorState @ Printing", messages)

    def test_missing_print_file_spools_nothing(self):
        result = run(self.print_request(self.work / "missing.prn"))
        self.assertEqual(result.stdout_bytes, answer(6))
        self.assertEqual(result.returncode, 6)
        self.assertIn("error printResult = -10", result.log_messages())
        self.assertIsNone(printers.wait_for_port(printers.PORT_FILE, None, timeout=2))

    def test_unknown_printer(self):
        path = self.work / "chart.prn"
        path.write_bytes(b"data")
        result = run(self.print_request(path, printer="No Such Printer"))
        self.assertEqual(result.stdout_bytes, answer(33))

    def test_printer_name_too_long_for_the_system_opens_nothing(self):
        path = self.work / "chart.prn"
        path.write_bytes(b"data")
        # 260 characters or more convert to an empty name.
        result = run(self.print_request(path, printer="P" * 260),
                     request("HeadCleaning", "P" * 300, 1))
        self.assertEqual(result.stdout_bytes, answer(33) + b"33")

    def test_maintenance_sequences_reach_the_port(self):
        # Wine's job list answers nothing at all for an empty queue; that is
        # an empty queue, not a failure (26).
        for name, sequence in (("HeadCleaning", HEAD_CLEANING), ("NozzleCheck", NOZZLE_CHECK)):
            with self.subTest(name):
                result = run(request(name, printers.PRINTER, 1))
                self.assertEqual(result.stdout_bytes, b"0", result.stderr)
                self.assertEqual(printers.wait_for_port(printers.PORT_FILE, sequence), sequence)
                printers.PORT_FILE.unlink()

    def test_printer_not_ready_spools_nothing(self):
        path = self.work / "chart.prn"
        path.write_bytes(printers.print_data(100))
        with printers.sim_printer(printers.PRINTER, status="busy"):
            result = run(self.print_request(path), request("HeadCleaning", printers.PRINTER, 1))
        self.assertEqual(result.stdout_bytes, answer(30) + b"32")
        self.assertIsNone(printers.wait_for_port(printers.PORT_FILE, None, timeout=2))

    def test_error_state_while_printing(self):
        path = self.work / "chart.prn"
        data = printers.print_data(1000)
        path.write_bytes(data)
        # Shown long enough for the watch to see the printer print it.
        with printers.sim_printer(printers.PRINTER, status="error_while_printing",
                                  print_time_ms=8000):
            result = run(self.print_request(path))
        self.assertEqual(result.stdout_bytes, answer(26), result.stderr)
        self.assertIn("PrinterErrorState @ Printing", result.log_messages())
        self.assertEqual(printers.wait_for_port(printers.PORT_FILE, data), data)

    @unittest.skipIf(printers.HELD is None, "the spooler holds no jobs")
    def test_pending_job_makes_the_printer_busy(self):
        path = self.work / "chart.prn"
        path.write_bytes(b"held")
        subprocess.run(["lp", "-d", printers.HELD, "-o", "raw", str(path)], check=True,
                       env=dict(os.environ, **printers.ENV), capture_output=True)
        result = run(self.print_request(path, printer=printers.HELD),
                     request("HeadCleaning", printers.HELD, 0),
                     request("NozzleCheck", printers.HELD, 0))
        self.assertEqual(result.stdout_bytes, answer(32) + b"3232")
        self.assertEqual(result.returncode, 32)


if __name__ == "__main__":
    unittest.main()
