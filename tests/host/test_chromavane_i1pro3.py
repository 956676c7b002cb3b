"""Chromavane measuring a chart by hand with the i1Pro3 (instrument type 8),
driven the way the host drives it, against the instrument library stand-in
and its simulated operator (scenario in I1PRO3SIM_SCENARIO, see
sim/README.md) and the chart library stand-in."""
import datetime
import re
import struct
import time
import unittest

import hostlib

PROGRAM = "Chromavane"
SEP = "\\" if hostlib.IS_WINDOWS else "/"
TIMEOUT = 120

# Chart number: (lines per page, pages, CID bytes) of the chart stand-in.
ONE_PAGE = 1
THREE_PAGES = 2
CHARTS = {ONE_PAGE: (2, 1, 128), THREE_PAGES: (10, 3, 2936)}


def init_line(chart, work):
    folder = hostlib.percent_encode(hostlib.to_program_path(work))
    return "Init,8,%d,0,2,0,101,0,0,%s" % (chart, folder)


def scan_answers(chart, first_line_answers=()):
    """The answers from StartScan to the last ScanPageResult, with the given
    refused answers before the first accepted line."""
    lines, pages, _ = CHARTS[chart]
    out = ["0,StartScan,1"] + list(first_line_answers)
    total = 0
    for page in range(pages):
        for _ in range(lines):
            out.append("0,ScanLineResult,%d,1,1" % total)
            total += 1
        out.append("0,ScanPageResult,%d" % page)
    return out


class I1Pro3Case(unittest.TestCase):
    def setUp(self):
        self.work = hostlib.work_folder(self)
        self.trace = self.work / "i1pro3-trace.txt"

    def start(self, scenario, chart=ONE_PAGE, env=None):
        """Starts the program with the scenario (statements separated by ";")
        and answers its Init."""
        text = "trace %s;%s" % (hostlib.to_program_path(self.trace), scenario)
        session = hostlib.Session(PROGRAM, env=dict(env or {}, I1PRO3SIM_SCENARIO=text))
        self.addCleanup(session.kill)
        session.send(init_line(chart, self.work))
        self.assertEqual(session.read_line(TIMEOUT), "0,Init")
        return session

    def ask(self, session, request, count=1):
        session.send(request)
        return session.read_lines(count, TIMEOUT)

    def open_and_calibrate(self, session):
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "Calibration"), ["0,Calibration"])

    def cid_path_pattern(self):
        prefix = hostlib.percent_encode(hostlib.to_program_path(self.work) + SEP)
        return re.escape(prefix) + r"cid([0-9]+)\.dat"

    def trace_lines(self):
        return self.trace.read_text().splitlines()

    def assert_device_closed_at_the_end(self):
        """Every device opened and kept was closed again, and the library
        was reset last."""
        calls = [line for line in self.trace_lines() if line.startswith("I1PRO3_")]
        open_devices = set()
        for call in calls:
            words = call.split()
            if words[0] == "I1PRO3_OpenDevice" and words[-1] == "0":
                open_devices.add(words[1])
            elif words[0] == "I1PRO3_CloseDevice" and words[-1] == "0":
                open_devices.discard(words[1])
        self.assertEqual(open_devices, set())
        self.assertEqual(calls[-1], "I1PRO3_SetGlobalOption Reset=All -> 0")

    def exit_cleanly(self, session):
        session.send("Exit")
        self.assertEqual(session.close(TIMEOUT), 0)
        self.assertEqual(session.remaining_lines(), [])
        self.assert_device_closed_at_the_end()


class WholeChart(I1Pro3Case):
    def measure_chart(self, chart):
        session = self.start("chart %d" % chart, chart)
        answer = self.ask(session, "GetChartInfo")[0]
        self.assertRegex(answer, r"^0,GetChartInfo,.*chart[0-9]{14}\.dat$")
        self.open_and_calibrate(session)
        before = datetime.datetime.now().replace(microsecond=0)
        expected = scan_answers(chart)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        complete = session.read_line(TIMEOUT)
        after = datetime.datetime.now()
        match = re.fullmatch("0,ScanComplete," + self.cid_path_pattern(), complete)
        self.assertIsNotNone(match, complete)
        self.exit_cleanly(session)

        cid = (self.work / ("cid%s.dat" % match.group(1))).read_bytes()
        self.assertEqual(len(cid), CHARTS[chart][2])
        stamp = datetime.datetime(*struct.unpack("<6i", cid[:24]))
        self.assertTrue(before <= stamp <= after, "CID date %s" % stamp)

    def test_one_page_chart(self):
        self.measure_chart(ONE_PAGE)

    def test_three_page_chart(self):
        self.measure_chart(THREE_PAGES)


class RefusedLines(I1Pro3Case):
    def measure_with(self, scenario, refused):
        session = self.start(scenario)
        self.open_and_calibrate(session)
        expected = scan_answers(ONE_PAGE, refused)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete," + self.cid_path_pattern())
        self.exit_cleanly(session)

    def test_wrong_line_is_refused_then_accepted_when_measured_again(self):
        self.measure_with("chart 1;wrong;all", ["104,ScanLineResult,0,1,0"])

    def test_too_few_patches(self):
        self.measure_with("chart 1;short;all", ["105,ScanLineResult,0,1,0"])

    def test_uncalibrated_device_is_never_read(self):
        session = self.start("chart 1;attempts 2")
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "StartScan", 3),
                         ["0,StartScan,1", "102,ScanLineResult,0,1,0",
                          "102,ScanLineResult,0,1,0"])
        self.exit_cleanly(session)


class Devices(I1Pro3Case):
    def test_open_device_answers(self):
        cases = [
            ("nodevices", "107,OpenDevice"),
            ("device type=i1Pro2", "107,OpenDevice"),
            ("device revision=a01", "107,OpenDevice"),
            ("device modes=ReflectanceSpot:M0+M1,ReflectanceScan:M0", "110,OpenDevice"),
            ("device open=20;device revision=B", "0,OpenDevice"),
        ]
        for scenario, answer in cases:
            with self.subTest(scenario=scenario):
                session = self.start(scenario + ";stop")
                self.assertEqual(self.ask(session, "OpenDevice"), [answer])
                self.exit_cleanly(session)

    def test_second_open_answers_6(self):
        session = self.start("stop")
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "OpenDevice"), ["6,OpenDevice"])
        self.exit_cleanly(session)

    def test_unplugged_device(self):
        session = self.start("unplug")
        self.assertEqual(self.ask(session, "OpenDevice", 2),
                         ["0,OpenDevice", "107,DisconnectDevice"])
        self.assertEqual(self.ask(session, "OpenDevice"), ["107,OpenDevice"])
        self.exit_cleanly(session)

    def test_end_and_exit(self):
        session = self.start("stop")
        self.open_and_calibrate(session)
        self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan,1"])
        self.assertEqual(self.ask(session, "End"), ["0,End"])
        self.assertEqual(self.ask(session, "StartMeasurePosition"), ["7,StartMeasurePosition"])
        self.exit_cleanly(session)


class OneThread(I1Pro3Case):
    def test_building_every_request_and_closing_call_the_library_on_one_thread(self):
        # With the operator idle, every call comes from the program's
        # construction, its requests or its destruction; the instrument's
        # library may keep state per thread, so all of them come from one.
        journal = self.work / "i1pro3-threads.txt"
        session = self.start("threads %s;stop" % hostlib.to_program_path(journal))
        self.open_and_calibrate(session)
        self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan,1"])
        self.assertEqual(self.ask(session, "End"), ["0,End"])
        self.exit_cleanly(session)
        calls = journal.read_text().splitlines()
        names = [line.split()[0] for line in calls]
        self.assertEqual(names[0], "I1PRO3_RegisterDeviceEventHandler")
        self.assertIn("I1PRO3_Calibrate", names)
        self.assertEqual(names[-1], "I1PRO3_SetGlobalOption")
        self.assertEqual({line.split(" thread ")[1] for line in calls}, {"1"}, calls)


class PassesAfterTheScan(I1Pro3Case):
    IGNORED = "pass after the completed scan ignored until the next StartScan"

    def wait_for_log(self, session, message):
        deadline = time.monotonic() + TIMEOUT
        while message not in session.stderr:
            self.assertLess(time.monotonic(), deadline, "no log line: " + message)
            time.sleep(0.05)

    def test_extra_swipe_after_the_last_page_is_ignored(self):
        session = self.start("chart 1;all;extra")
        self.open_and_calibrate(session)
        expected = scan_answers(ONE_PAGE)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete," + self.cid_path_pattern())
        self.wait_for_log(session, self.IGNORED)
        self.exit_cleanly(session)
        self.assertNotIn("page overflow", session.stderr)

    def test_remeasure_after_a_failed_scan_complete_is_ignored(self):
        # The CID fails, the light shows failure, the operator measures the
        # last line again.
        session = self.start("chart 1;all", env={"TESK1_SIM_FAULTS": "TSKG_GenerateCidBinary=6"})
        self.open_and_calibrate(session)
        expected = scan_answers(ONE_PAGE)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        self.assertEqual(session.read_line(TIMEOUT), "108,ScanComplete,")
        self.wait_for_log(session, self.IGNORED)
        self.exit_cleanly(session)


if __name__ == "__main__":
    unittest.main()
