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

    def test_requests_answered_by_the_simulated_printer(self):
        # Its default state (sim/README.md): ready, ink information naming
        # black ink 1, firmware "SB15KC;0A".
        result = run(request("GetPrinterStatus", printers.PRINTER),
                     request("GetPrinterVersion", printers.PRINTER),
                     request("SetCID", printers.PRINTER, 0, "no such cid.dat", 1))
        self.assertEqual(result.stdout_bytes,
                         b"0,4,0,1,SIM-B6 PRI,6,90,80,70,60,50,40,"
                         b"0,SB15KC;0A,20201215" b"17", result.stderr)
        self.assertEqual(result.returncode, 17)
        self.assertIn("0,SB15KC;0A,20201215", result.log_messages())

    def test_status_values_follow_the_printer(self):
        with printers.sim_printer(printers.PRINTER, status="busy", second=7, black_ink=2,
                                  identification="Made Up", identification_field="0x40",
                                  bytes="01 02"):
            result = run(request("GetPrinterStatus", printers.PRINTER))
        self.assertEqual(result.stdout_bytes, b"0,3,7,2,Made Up,2,1,2,")

    def test_library_that_does_not_initialise(self):
        result = run(request("GetPrinterStatus", printers.PRINTER),
                     request("HeadCleaning", printers.PRINTER, 1),
                     request("GetPrinterVersion", printers.PRINTER),
                     env={"KWAPI_SIM_FAULTS": "initialize=5"})
        self.assertEqual(result.stdout_bytes, b"3333" b"33,,")
        self.assertEqual(result.returncode, 33)

if __name__ == "__main__":
    unittest.main()
