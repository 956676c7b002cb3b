"""Pressbridge driven the way the host drives it: request tokens in, answers
out with no separator but the one after SendPrintfile, the last result as the
exit code."""
import unittest

import hostlib
import pressbridge_printers as printers
from pressbridge_printers import LINE_END, request, run


class RequestLoopTest(unittest.TestCase):
    def test_list_then_print_answers_follow_each_other_directly(self):
        missing = hostlib.work_folder(self) / "missing.prn"
        result = run("GetPrinterList",
                     request("SendPrintfile", printers.PRINTER, "Doc", 1,
                             hostlib.to_program_path(missing), 1))
        listing = result.stdout_bytes[:-len(b"6,SendPrintfile" + LINE_END)]
        self.assertTrue(listing.startswith(b"%d," % len(printers.PRINTERS)), result.stdout_bytes)
        self.assertEqual(result.stdout_bytes, listing + b"6,SendPrintfile" + LINE_END)
        self.assertEqual(result.returncode, 6)

    def test_exit_alone_ends_the_program(self):
        result = run("Exit,1", "%45xit", "GetPrinterStatus")
        self.assertEqual(result.stdout_bytes, b"")
        self.assertEqual(result.returncode, 5)  # of "Exit,1", a name outside the table
        messages = result.log_messages()
        self.assertIn("Pressbridge start: Exit,1", messages)
        self.assertIn("Pressbridge start: %45xit", messages)
        self.assertNotIn("Pressbridge start: GetPrinterStatus", messages)
        self.assertEqual(messages.count("request completed: 5"), 1)

    def test_short_answers(self):
        tokens = ["GetPrinterStatus", "GetPrinterVersion", "HeadCleaning,P", "NozzleCheck",
                  "SetCID,P,0,x", "GetCID,P,0,x,1", "SendPrintfile,P,Doc,1,,1",
                  "SendPrintfile,P,Doc,1,x"]
        result = run(*tokens)
        self.assertEqual(result.stdout_bytes, b"2727555555")
        self.assertEqual(result.returncode, 5)
        messages = result.log_messages()
        self.assertEqual(messages.count("request completed: 5"), len(tokens))
        self.assertEqual(messages.count("5"), len(tokens))

    def test_exit_codes(self):
        cases = [
            (["GetPrinterList"], 0),
            (["NoSuchRequest", "Exit"], 5),
            (["SSHeadCleaning"], 4),
            (["getprinterlist"], 5),  # names are case-sensitive
            ([], 0),
        ]
        for tokens, code in cases:
            with self.subTest(tokens=tokens):
                result = run(*tokens)
                self.assertEqual(result.returncode, code, result.stderr)

    def test_tokens_end_at_any_white_space(self):
        result = run("GetPrinterStatus \tGetPrinterVersion\x0bSSHeadCleaning\x0cNozzleCheck")
        self.assertEqual(result.stdout_bytes, b"27275")

    def test_requests_that_need_the_printer_library(self):
        # The printer's own library is not bound yet: opening it fails.
        result = run(request("GetPrinterStatus", printers.PRINTER),
                     request("GetPrinterVersion", printers.PRINTER),
                     request("SetCID", printers.PRINTER, 0, "cid.dat", 1),
                     request("GetCID", printers.PRINTER, 0, "out.dat", 1, 0))
        self.assertEqual(result.stdout_bytes, b"3333,,3333,")
        self.assertEqual(result.returncode, 33)
        messages = result.log_messages()
        self.assertIn("33,,", messages)
        self.assertIn("33,", messages)


if __name__ == "__main__":
    unittest.main()
