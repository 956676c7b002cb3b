"""Chromavane reading fed sheets with the i1iSis chart reader (instrument
type 7), driven the way the host drives it, against the reader stand-in and
its simulated operator (scenario in ISISSIM_SCENARIO, see sim/README.md) and
the chart library stand-in. Every read waits at least one 3 s sheet poll."""
import random
import re
import time
import unittest

import hostlib

PROGRAM = "Chromavane"
SEP = "\\" if hostlib.IS_WINDOWS else "/"
TIMEOUT = 120

# Chart number: (reader rows, CID bytes); the installed layout files fit them.
ODD_ROWS = 1   # 2 lines of 3 patches: 2 columns, 3 rows
EVEN_ROWS = 4  # 6 lines of 8 patches: 6 columns, 8 rows
CHARTS = {ODD_ROWS: (3, 128), EVEN_ROWS: (8, 632)}
NO_LAYOUT = 2  # a chart of the chart stand-in without a layout file

LAYOUT_OF_CHART_1 = ["2", "3", "65.0", "12.5", "8.0", "65.0", "4.0", "6.0", "30.0", "2.5", "20.0"]


def init_line(chart, work):
    folder = hostlib.percent_encode(hostlib.to_program_path(work))
    return "Init,7,%d,0,2,0,101,0,0,%s" % (chart, folder)


def read_answers(rows, feeds=("0,Feed",)):
    """The answers from StartScan to the page line of a whole read."""
    out = ["0,StartScan"] + list(feeds)
    out += ["0,ScanLineResult,%d,1,1" % row for row in range(rows)]
    out.append("0,ScanPageResult,0")
    return out


class ISisCase(unittest.TestCase):
    def setUp(self):
        self.work = hostlib.work_folder(self)
        self.trace = self.work / "isis-trace.txt"

    def start(self, scenario, chart=ODD_ROWS, bin_dir=None):
        """Starts the program with the reader's scenario (statements
        separated by ";") and answers its Init."""
        text = "trace %s;feed 200;%s" % (hostlib.to_program_path(self.trace), scenario)
        session = hostlib.Session(PROGRAM, env={"ISISSIM_SCENARIO": text}, bin_dir=bin_dir)
        self.addCleanup(session.kill)
        session.send(init_line(chart, self.work))
        self.assertEqual(session.read_line(TIMEOUT), "0,Init")
        return session

    def ask(self, session, request, count=1):
        session.send(request)
        return session.read_lines(count, TIMEOUT)

    def calls(self):
        return [line for line in self.trace.read_text().splitlines()
                if line.startswith("ISIS_")]

    def cid_path_pattern(self):
        prefix = hostlib.percent_encode(hostlib.to_program_path(self.work) + SEP)
        return re.escape(prefix) + r"cid([0-9]+)\.dat"

    def wait_for_call(self, prefix, seconds):
        """Seconds until the reader was called so, or None."""
        started = time.monotonic()
        while time.monotonic() - started < seconds:
            if any(call.startswith(prefix) for call in self.calls()):
                return time.monotonic() - started
            time.sleep(0.05)
        return None

    def exit_cleanly(self, session):
        session.send("Exit")
        self.assertEqual(session.close(TIMEOUT), 0)
        self.assertEqual(session.remaining_lines(), [])

    def read_whole_sheet(self, session, chart, feeds=("0,Feed",)):
        rows, cid_bytes = CHARTS[chart]
        expected = read_answers(rows, feeds)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        complete = session.read_line(TIMEOUT)
        match = re.fullmatch("0,ScanComplete," + self.cid_path_pattern(), complete)
        self.assertIsNotNone(match, complete)
        cid = self.work / ("cid%s.dat" % match.group(1))
        self.assertEqual(len(cid.read_bytes()), cid_bytes)

    def private_layout(self, chart, lines):
        """An installation whose layout file of the chart holds the lines."""
        folder = hostlib.private_install(self)
        (folder / "ChartInfo" / ("iSis%d.ini" % chart)).write_text("\n".join(lines) + "\n")
        return folder


class WholeSheet(ISisCase):
    def read_chart(self, chart):
        session = self.start("chart %d" % chart, chart)
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.read_whole_sheet(session, chart)
        self.exit_cleanly(session)
        calls = self.calls()
        rows = CHARTS[chart][0]
        self.assertEqual(sum(call.startswith("ISIS_TriggerMeasurement 0 -> 0") for call in calls),
                         (rows + 1) // 2)
        self.assertEqual(sum(call.startswith("ISIS_GetSpectrum") for call in calls),
                         rows * (6 if chart == EVEN_ROWS else 2))
        self.assertEqual(calls[-1], "ISIS_MoveHome -> 0")

    def test_odd_row_count(self):
        self.read_chart(ODD_ROWS)

    def test_even_row_count(self):
        self.read_chart(EVEN_ROWS)

    def test_options_as_the_reader_received_them(self):
        session = self.start("nofeed")
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan"])
        self.exit_cleanly(session)
        options = [call for call in self.calls() if call.startswith("ISIS_SetOption")]
        self.assertEqual(options, [
            "ISIS_SetOption MeasurementFlow=0 -> 0",
            "ISIS_SetOption ChartType=0 -> 0",
            "ISIS_SetOption NumberOfRows=3 -> 0",
            "ISIS_SetOption NumberOfColumns=2 -> 0",
            "ISIS_SetOption ChartSizeX=65.000000 -> 0",
            "ISIS_SetOption PatchSizeX=12.500000 -> 0",
            "ISIS_SetOption PatchSizeY=8.000000 -> 0",
            "ISIS_SetOption LargeBarSizeX=65.000000 -> 0",
            "ISIS_SetOption LargeBarSizeY=4.000000 -> 0",
            "ISIS_SetOption DistToLargeBar=6.000000 -> 0",
            "ISIS_SetOption DistToFirstLineY=30.000000 -> 0",
            "ISIS_SetOption MarkerDistance=2.500000 -> 0",
            "ISIS_SetOption DistToFirstField=20.000000 -> 0",
            "ISIS_SetOption IlluminationMode=0 -> 0",
        ])

    def test_failed_pre_scan_is_answered_through_feed_and_tried_again(self):
        session = self.start("fail TriggerPreScan 4 1")
        self.read_whole_sheet(session, ODD_ROWS, ("108,Feed", "0,Feed"))
        self.exit_cleanly(session)


class StartScanAnswers(ISisCase):
    def test_layout_file_absent(self):
        session = self.start("", NO_LAYOUT)
        self.assertEqual(self.ask(session, "StartScan"), ["4,StartScan"])
        self.assertEqual(self.ask(session, "Calibration"), ["7,Calibration"])
        self.assertEqual(self.ask(session, "StartMeasurePosition"), ["7,StartMeasurePosition"])
        self.exit_cleanly(session)

    def test_reader_not_connected(self):
        session = self.start("disconnected")
        self.assertEqual(self.ask(session, "OpenDevice"), ["107,OpenDevice"])
        self.assertEqual(self.ask(session, "StartScan", 2),
                         ["107,DisconnectDevice", "107,StartScan"])
        self.exit_cleanly(session)

    def test_layout_line_that_is_not_a_number(self):
        lines = list(LAYOUT_OF_CHART_1)
        lines[3] = "wide"
        session = self.start("", bin_dir=self.private_layout(ODD_ROWS, lines))
        self.assertEqual(self.ask(session, "StartScan"), ["-1,Unknown"])
        self.assertEqual(session.close(TIMEOUT), 1)
        self.assertIn("invalid stof argument", session.stderr)


class DuringTheRead(ISisCase):
    def test_end_while_waiting_for_a_sheet_homes_the_reader_without_an_answer(self):
        session = self.start("nofeed")
        self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan"])
        time.sleep(1)
        self.assertEqual(self.ask(session, "End"), ["0,End"])
        waited = self.wait_for_call("ISIS_MoveHome", 10)
        self.assertIsNotNone(waited, "the reader was not homed")
        self.assertLess(waited, 5)  # one sheet poll, and Wine's start
        self.exit_cleanly(session)
        self.assertEqual(self.calls()[-1], "ISIS_MoveHome -> 0")
        self.assertFalse(any(call.startswith("ISIS_TriggerPreScan") for call in self.calls()))

    def test_reader_removed_during_a_read(self):
        # Row 1's first spectrum finds the reader gone.
        session = self.start("lose GetSpectrum 3")
        expected = ["0,StartScan", "0,Feed", "0,ScanLineResult,0,1,1",
                    "107,ScanLineResult,1,1,0", "107,DisconnectDevice"]
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        self.assertEqual(self.ask(session, "StartScan", 2),
                         ["107,DisconnectDevice", "107,StartScan"])
        self.exit_cleanly(session)
        self.assertEqual([c for c in self.calls() if c.startswith("ISIS_MoveHome")],
                         ["ISIS_MoveHome -> 1"])

    def test_row_past_the_last_page_ends_with_one_last_answer(self):
        lines = list(LAYOUT_OF_CHART_1)
        lines[1] = "4"
        session = self.start("", bin_dir=self.private_layout(ODD_ROWS, lines))
        expected = read_answers(3)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete,")
        self.assertEqual(session.read_line(TIMEOUT), "-1,Unknown")
        self.assertEqual(session.close(TIMEOUT), 1)
        self.assertEqual(session.remaining_lines(), [])
        self.assertIn("page overflow", session.stderr)

    def test_end_and_exit_at_random_moments(self):
        chance = random.Random(16)
        for round_number in range(4):
            with self.subTest(round=round_number):
                session = self.start("")
                self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan"])
                time.sleep(chance.uniform(0, 4))
                if round_number % 2 == 0:
                    session.send("End")
                session.send("Exit")
                self.assertEqual(session.close(TIMEOUT), 0)
                answers = session.remaining_lines()
                allowed = set(read_answers(3)) | {"0,End"}
                for answer in answers:
                    self.assertTrue(answer in allowed or answer.startswith("0,ScanComplete,"),
                                    answer)


if __name__ == "__main__":
    unittest.main()
