"""How Pressbridge finds the printer's bidirectional library through the
printer's driver: the Wine driver's data file, or the CUPS queue's PPD, with
the library in the driver's folder (tools/test-spoolers sets up one driver
for each case). A library that cannot be found, loaded or bound opens no
connection, and every request that needs one answers 33."""
import unittest

import hostlib
import pressbridge_printers as printers
from pressbridge_printers import LINE_END, request, run

SEPARATOR = "\\" if hostlib.IS_WINDOWS else "/"
# The simulated printer in its default state (sim/README.md).
STATUS_ANSWER = b"0,4,0,1,SIM-B6 PRI,6,90,80,70,60,50,40,"
VERSION_ANSWER = b"0,SB15KC;0A,20201215"


def requests_that_open_the_library(printer, print_file):
    return [request("GetPrinterStatus", printer),
            request("HeadCleaning", printer, 1),
            request("NozzleCheck", printer, 1),
            request("GetPrinterVersion", printer),
            request("SendPrintfile", printer, "Chart 1", 1, hostlib.to_program_path(print_file),
                    1)]


# Their answers when the printer's library opens no connection.
NO_CONNECTION_ANSWERS = b"33" b"33" b"33" b"33,," b"33,SendPrintfile" + LINE_END


def binding_messages(result):
    """The binding's log messages: every one is about finding, loading or
    binding the library."""
    return [m for m in result.log_messages()
            if m.startswith(("Prepare ", "Retry LoadLibrary", "Failed LoadLibrary"))]


class LibraryLookupTest(unittest.TestCase):
    def setUp(self):
        self.work = hostlib.work_folder(self)
        self.print_file = self.work / "chart.prn"
        self.print_file.write_bytes(printers.print_data(100))

    def assert_nothing_spooled(self, printer):
        self.assertIsNone(printers.wait_for_port(printers.port_of(printer), None, timeout=2))

    def test_x86_value_is_taken_before_the_plain_one(self):
        # The plain value names a file that the driver's folder lacks: the
        # library opens only through the x86 value.
        result = run(request("GetPrinterStatus", printers.X86),
                     request("GetPrinterVersion", printers.X86))
        self.assertEqual(result.stdout_bytes, STATUS_ANSWER + VERSION_ANSWER, result.stderr)
        self.assertEqual(binding_messages(result), ["Prepare " + printers.X86] * 2)

    def test_library_that_cannot_be_loaded_is_retried_through_the_driver_escape(self):
        # Neither driver answers the escape (CUPS has none), so the retry
        # has no path either.
        for printer, variant in ((printers.NO_LIBRARY, "nolibrary"),
                                 (printers.BAD_LIBRARY, "badlibrary")):
            with self.subTest(printer):
                port = printers.port_of(printer)
                if port.exists():
                    port.unlink()
                result = run(*requests_that_open_the_library(printer, self.print_file))
                self.assertEqual(result.stdout_bytes, NO_CONNECTION_ANSWERS, result.stderr)
                self.assertEqual(result.returncode, 33)
                named = printers.driver_folder(variant) + SEPARATOR + "KWAPI.DLL"
                self.assertEqual(binding_messages(result),
                                 ["Prepare " + printer, "Retry LoadLibrary " + named,
                                  "Failed LoadLibrary "] * 5)
                self.assert_nothing_spooled(printer)

    def test_library_without_an_export_opens_no_connection(self):
        port = printers.port_of(printers.NO_CANCEL)
        if port.exists():
            port.unlink()
        journal = self.work / "journal"
        result = run(*requests_that_open_the_library(printers.NO_CANCEL, self.print_file),
                     env={"KWAPI_SIM_JOURNAL": hostlib.to_program_path(journal)})
        self.assertEqual(result.stdout_bytes, NO_CONNECTION_ANSWERS, result.stderr)
        # Loaded at once, so no retry; initialised, then released twice,
        # and no channel opened.
        self.assertEqual(binding_messages(result), ["Prepare " + printers.NO_CANCEL] * 5)
        self.assertEqual(journal.read_text().splitlines(),
                         ["KWInitialize", "KWRelease", "KWRelease"] * 5)
        self.assert_nothing_spooled(printers.NO_CANCEL)


if __name__ == "__main__":
    unittest.main()
