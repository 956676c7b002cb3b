"""The CID at the end of a scan, measured by hand with the i1Pro3 stand-in:
the temporary-CID merge of charts 8 and 9, a CID too short to merge, the Init
line's CID file as the starting bytes, and a chart library error code raised
on the instrument's thread."""
import re
import struct
import unittest

import hostlib

PROGRAM = "Chromavane"
SEP = "\\" if hostlib.IS_WINDOWS else "/"
TIMEOUT = 120
MERGED_OFFSETS = (23, 33, 43, 53, 63, 83, 93)
CARRIED = slice(40, 56)  # bytes the chart library stand-in never writes


def init_line(work, chart, model, cid=None):
    line = "Init,8,%d,0,2,0,%d,0,0,%s" % (
        chart, model, hostlib.percent_encode(hostlib.to_program_path(work)))
    if cid is not None:
        line += "," + hostlib.percent_encode(hostlib.to_program_path(cid))
    return line


class ScanToTheEnd(unittest.TestCase):
    def scan(self, work, chart, model, env=None, cid=None, lines=None, file_size_limit=None,
             chart_info="0,GetChartInfo,"):
        """Asks for the chart information and measures every line of a
        one-page chart; answers the answer after the line results and the
        exit code."""
        environment = {"I1PRO3SIM_SCENARIO": "chart %d;all" % chart}
        environment.update(env or {})
        session = hostlib.Session(PROGRAM, env=environment, file_size_limit=file_size_limit)
        self.addCleanup(session.kill)
        session.send(init_line(work, chart, model, cid))
        self.assertEqual(session.read_line(TIMEOUT), "0,Init")
        session.send("GetChartInfo")
        self.assertTrue(session.read_line(TIMEOUT).startswith(chart_info))
        for request in ("OpenDevice", "Calibration"):
            session.send(request)
            self.assertEqual(session.read_line(TIMEOUT), "0," + request)
        session.send("StartScan")
        self.assertEqual(session.read_line(TIMEOUT), "0,StartScan,1")
        for total in range(lines):
            self.assertEqual(session.read_line(TIMEOUT), "0,ScanLineResult,%d,1,1" % total)
        self.assertEqual(session.read_line(TIMEOUT), "0,ScanPageResult,0")
        last = session.read_line(TIMEOUT)
        try:
            session.send("Exit")
        except OSError:
            pass  # the program already ended with a last answer
        code = session.close(TIMEOUT)
        return last, code, session

    def cid_of(self, work, answer):
        prefix = hostlib.percent_encode(hostlib.to_program_path(work) + SEP)
        match = re.fullmatch("0,ScanComplete," + re.escape(prefix) + r"(cid[0-9]+\.dat)", answer)
        self.assertIsNotNone(match, answer)
        return (work / match.group(1)).read_bytes()

    def test_temporary_cid_merge(self):
        cases = [
            # chart, model, lines, merged, TempCID.dat removed
            (8, 142, 2, True, True),
            (8, 124, 2, True, True),
            (8, 101, 2, False, False),
            (1, 142, 2, False, False),
        ]
        for chart, model, lines, merged, removed in cases:
            with self.subTest(chart=chart, model=model):
                work = hostlib.work_folder(self)
                (work / "TempCID.dat").write_bytes(b"\xab" * 128)
                answer, code, _ = self.scan(work, chart, model, lines=lines)
                self.assertEqual(code, 0)
                cid = self.cid_of(work, answer)
                self.assertEqual(len(cid), 128)
                self.assertEqual([cid[o] == 0xab for o in MERGED_OFFSETS],
                                 [merged] * len(MERGED_OFFSETS))
                self.assertNotEqual(cid[73], 0xab)
                self.assertEqual((work / "TempCID.dat").exists(), not removed)

    def test_a_cid_too_short_to_merge_is_written_as_it_is(self):
        work = hostlib.work_folder(self)
        (work / "TempCID.dat").write_bytes(b"\xab" * 128)
        answer, code, session = self.scan(work, 9, 142, lines=1)
        self.assertEqual(code, 0)
        cid = self.cid_of(work, answer)
        self.assertEqual(len(cid), 92)
        self.assertNotIn(0xab, cid)
        self.assertFalse((work / "TempCID.dat").exists())
        self.assertTrue(any(m.startswith("TempCID.dat not merged")
                            for m in hostlib.Result(0, b"", session.stderr.encode()).log_messages()))

    def test_the_init_lines_cid_file_is_the_starting_point(self):
        work = hostlib.work_folder(self)
        first, code, _ = self.scan(work, 1, 101, lines=2)
        self.assertEqual(code, 0)
        given = bytearray(self.cid_of(work, first))
        given[CARRIED] = bytes(range(0x50, 0x60))
        old = work / "old.cid"
        old.write_bytes(bytes(given))
        second, code, _ = self.scan(work, 1, 101, cid=old, lines=2)
        self.assertEqual(code, 0)
        cid = self.cid_of(work, second)
        self.assertEqual(cid[CARRIED], bytes(range(0x50, 0x60)))
        self.assertEqual(struct.unpack("<4i", cid[24:40])[1:], (1, 101, 6))

    def test_a_full_disk_leaves_no_file_cut_short(self):
        # Files may grow to 16 bytes: the chart information (49 bytes) and the
        # CID (128) do not fit.
        work = hostlib.work_folder(self)
        last, code, _ = self.scan(work, 1, 101, lines=2, file_size_limit=16,
                                  chart_info="3,GetChartInfo")
        self.assertEqual(code, 0)
        prefix = hostlib.percent_encode(hostlib.to_program_path(work) + SEP)
        self.assertRegex(last, "^3,ScanComplete," + re.escape(prefix) + r"cid[0-9]+\.dat$")
        self.assertEqual(list(work.iterdir()), [])

    def test_a_library_error_code_on_the_instruments_thread(self):
        work = hostlib.work_folder(self)
        # The first size query (chart information) works, the CID's fails.
        last, code, session = self.scan(
            work, 1, 101, env={"TESK1_SIM_FAULTS": "TSKG_GetContainerSize=0x7f@2"}, lines=2)
        self.assertEqual((last, code), ("-1,TESK1 error 0x7f", 2))
        self.assertEqual(session.remaining_lines(), [])
        messages = hostlib.Result(0, b"", session.stderr.encode()).log_messages()
        self.assertEqual(messages[-2:], ["-1,TESK1 error 0x7f", "request completed: 2"])
        self.assertEqual(list(work.glob("cid*.dat")), [])


if __name__ == "__main__":
    unittest.main()
