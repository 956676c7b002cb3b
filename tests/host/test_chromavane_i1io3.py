"""Chromavane measuring a chart on the i1iO3 scanning table (instrument type
9), driven the way the host drives it, against the instrument and table
stand-ins (scenario in I1PRO3SIM_SCENARIO, see sim/README.md) and the chart
library stand-in: corner teaching, the table scan of page 0, the speed
ladder down to spot readings, End, removal and the developer switch."""
import re
import time
import unittest

import hostlib

SEP = "\\" if hostlib.IS_WINDOWS else "/"
TIMEOUT = 120

TEACHING = ["0,StartMeasurePosition", "0,MeasurePositionResult,1",
            "0,MeasurePositionResult,2", "0,MeasurePositionResult,3"]


def init_line(chart, work):
    folder = hostlib.percent_encode(hostlib.to_program_path(work))
    return "Init,9,%d,0,2,0,101,0,0,%s" % (chart, folder)


def page_answers(lines):
    return (["0,StartScan,1"] + ["0,ScanLineResult,%d,1,1" % i for i in range(lines)]
            + ["0,ScanPageResult,0"])


class TableCase(unittest.TestCase):
    def setUp(self):
        self.work = hostlib.work_folder(self)
        self.trace = self.work / "i1pro3-trace.txt"

    def start(self, scenario, chart=1, bin_dir=None):
        text = "trace %s;%s" % (hostlib.to_program_path(self.trace), scenario)
        return hostlib.start_chromavane(self, init_line(chart, self.work),
                                        {"I1PRO3SIM_SCENARIO": text}, bin_dir, TIMEOUT)

    def ask(self, session, request, count=1):
        return session.ask(request, count, TIMEOUT)

    def open_and_teach(self, session):
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "StartMeasurePosition", 4), TEACHING)

    def calls(self, name):
        """The trace lines of one table or instrument function, in order."""
        return [line for line in self.trace.read_text().splitlines()
                if line.startswith(name + " ")]

    def wait_for_call(self, name):
        limit = time.monotonic() + TIMEOUT
        while not self.trace.exists() or not self.calls(name):
            self.assertLess(time.monotonic(), limit, "no %s call" % name)
            time.sleep(0.02)

    def cid_path_pattern(self):
        prefix = hostlib.percent_encode(hostlib.to_program_path(self.work) + SEP)
        return re.escape(prefix) + r"cid([0-9]+)\.dat"

    def exit_cleanly(self, session):
        session.send("Exit")
        self.assertEqual(session.close(TIMEOUT), 0)
        self.assertEqual(session.remaining_lines(), [])
        self.assertEqual(self.trace.read_text().splitlines()[-1],
                         "I1PRO3_SetGlobalOption Reset=All -> 0")


class WholePage(TableCase):
    def test_teaching_and_a_one_page_chart(self):
        # A fourth press after the three corners is ignored.
        session = self.start("chart 1;corners;corner 0")
        self.assertRegex(self.ask(session, "GetChartInfo")[0], r"^0,GetChartInfo,")
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "Calibration"), ["0,Calibration"])
        self.assertEqual(self.ask(session, "StartScan", 4), page_answers(2))
        match = re.fullmatch("0,ScanComplete," + self.cid_path_pattern(),
                             session.read_line(TIMEOUT))
        self.assertIsNotNone(match)
        self.wait_for_call("I1PRO3_MoveToHomePosition")
        self.exit_cleanly(session)
        self.assertEqual(len((self.work / ("cid%s.dat" % match.group(1))).read_bytes()), 128)
        self.assertEqual(len(self.calls("I1PRO3_GetPosition")), 3 + 2)

    def test_a_press_too_close_to_the_previous_corner_is_dropped(self):
        session = self.start("chart 1;corner 0;near;corner 1;corner 2")
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 4), page_answers(2))
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete,")
        self.exit_cleanly(session)

    def test_a_line_is_scanned_from_the_end_nearer_the_head(self):
        # After teaching the head stands at the last corner: the first line
        # is scanned from its end, the second from its start, and both come
        # out in patch order (the table reads from the greater x).
        session = self.start("chart 1;corners")
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 4), page_answers(2))
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete,")
        self.wait_for_call("I1PRO3_MoveToHomePosition")
        self.exit_cleanly(session)
        self.assertEqual([line.split(" speed")[0] for line in self.calls("I1PRO3_Scan")],
                         ["I1PRO3_Scan 4097 80.00,80.00 60.00,80.00",
                          "I1PRO3_Scan 4097 60.00,92.00 80.00,92.00"])

    def test_scanning_again_measures_page_0_again(self):
        session = self.start("chart 3;corners", chart=3)
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 7), page_answers(5))
        self.wait_for_call("I1PRO3_MoveToHomePosition")
        self.assertEqual(self.ask(session, "StartScan", 7), page_answers(5))
        self.exit_cleanly(session)


class Refusals(TableCase):
    def test_start_scan_before_three_corners(self):
        session = self.start("chart 1;corner 0;corner 1")
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "StartMeasurePosition", 3), TEACHING[:3])
        self.assertEqual(self.ask(session, "StartScan"), ["6,StartScan,1"])
        self.exit_cleanly(session)

    def test_a_page_of_one_line_ends_with_one_last_answer(self):
        # One line has no third corner of its own: the operator presses beside it.
        session = self.start("chart 9;corner 0;corner 1;press 90 110", chart=9)
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan"), ["-1,Unknown"])
        self.assertEqual(session.close(TIMEOUT), 1)
        self.assertIn("Line num must greater than 1.", session.stderr)

    def test_a_scan_speed_that_is_no_number_ends_with_one_last_answer(self):
        # Raised on the worker, answered by the request loop; the head goes home.
        session = self.start("chart 1;speed fast;corners")
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 2), ["0,StartScan,1", "-1,Unknown"])
        self.assertEqual(session.close(TIMEOUT), 1)
        self.assertEqual(session.remaining_lines(), [])
        self.assertIn("invalid stoi argument", session.stderr)
        self.assertEqual(len(self.calls("I1PRO3_MoveToHomePosition")), 1)
        self.assertEqual(self.calls("I1PRO3_Scan"), [])

    def test_a_worker_error_while_the_host_waits_closes_on_the_request_thread(self):
        # The request thread is blocked in its read of standard input when
        # the worker fails; its read is cut short and it closes the
        # instrument itself, on the thread that built it. Wine cannot cut a
        # read of a pipe short: there the main thread closes it.
        journal = self.work / "i1pro3-threads.txt"
        session = self.start("threads %s;chart 1;speed fast;corners"
                             % hostlib.to_program_path(journal))
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 2), ["0,StartScan,1", "-1,Unknown"])
        self.assertEqual(session.close(TIMEOUT), 1)
        calls = [line.split(" thread ") for line in journal.read_text().splitlines()]
        builder = calls[0][1]
        self.assertEqual(calls[0][0], "I1PRO3_RegisterDeviceEventHandler")
        closing = [thread for name, thread in calls if name == "I1PRO3_CloseDevice"]
        self.assertEqual(len(closing), 1)
        self.assertEqual(calls[-1][0], "I1PRO3_SetGlobalOption")
        if not hostlib.IS_WINDOWS:
            self.assertEqual(closing, [builder])
            self.assertEqual(calls[-1][1], builder)

    def test_only_spot_scan_setting_refuses_the_device(self):
        install = hostlib.private_install(self)
        (install / "Debug.ini").write_text("[iO3]\nOnlySpotScan=1\n")
        session = self.start("chart 1;stop", bin_dir=install)
        self.assertEqual(self.ask(session, "OpenDevice"), ["110,OpenDevice"])
        self.exit_cleanly(session)

    def test_an_instrument_off_the_table_is_refused(self):
        session = self.start("device connection=3;stop")
        self.assertEqual(self.ask(session, "OpenDevice"), ["107,OpenDevice"])
        self.exit_cleanly(session)

    def test_a_failed_calibration_is_logged_with_the_raw_status(self):
        session = self.start("chart 1;fail Calibrate 54;stop")
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "Calibration"), ["101,Calibration"])
        self.exit_cleanly(session)
        self.assertRegex(session.stderr,
                         r"\tCBi1iO3::Calibration::<lambda_d774e3d6fa188347f7c84914cf3318cb>"
                         r"::operator \(\):144\terror: 54\n")


class SpeedLadder(TableCase):
    def test_down_to_spot_readings(self):
        session = self.start("chart 1;scanfail 1;corners")
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 4), page_answers(2))
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete,")
        self.wait_for_call("I1PRO3_MoveToHomePosition")
        self.exit_cleanly(session)
        speeds = [line.split("=")[1].split()[0]
                  for line in self.calls("I1PRO3_SetOption")
                  if " I1PRO3T_ScanSpeed=" in line]
        self.assertEqual(speeds, ["40", "20", "100", "40", "20", "100"])
        scans = [line.split(" speed ")[1] for line in self.calls("I1PRO3_Scan")]
        self.assertEqual(scans, ["100 -> 1", "40 -> 1", "100 -> 1", "40 -> 1"])
        self.assertEqual(len(self.calls("I1PRO3_TriggerMeasurement")), 6)

    def test_one_slower_scan(self):
        session = self.start("chart 1;scanfail 60;corners")
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 4), page_answers(2))
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete,")
        self.wait_for_call("I1PRO3_MoveToHomePosition")
        self.exit_cleanly(session)
        scans = [line.split(" speed ")[1] for line in self.calls("I1PRO3_Scan")]
        self.assertEqual(scans, ["100 -> 1", "40 -> 0", "100 -> 1", "40 -> 0"])
        self.assertEqual(self.calls("I1PRO3_TriggerMeasurement"), [])


class Interruptions(TableCase):
    def test_end_during_a_spot_line(self):
        session = self.start("chart 2;scanfail 1;spot 1500;corners", chart=2)
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan,1"])
        self.wait_for_call("I1PRO3_TriggerMeasurement")
        self.assertEqual(self.ask(session, "End", 2), ["0,End", "105,ScanLineResult,0,1,0"])
        self.wait_for_call("I1PRO3_MoveToHomePosition")
        self.exit_cleanly(session)
        self.assertLess(len(self.calls("I1PRO3_TriggerMeasurement")), 8)

    def test_a_speed_read_failing_on_an_unplugged_table(self):
        # The status of the read (12, the device gone) answers the line; the
        # worker ends and homes, and the program serves on.
        session = self.start("chart 2;fail GetOption:I1PRO3T_ScanSpeed 12;corners", chart=2)
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan", 2),
                         ["0,StartScan,1", "107,ScanLineResult,0,1,0"])
        self.wait_for_call("I1PRO3_MoveToHomePosition")
        self.exit_cleanly(session)
        self.assertEqual(self.calls("I1PRO3_Scan"), [])

    def test_removal_during_a_table_scan(self):
        session = self.start("chart 2;corners;pause 300;unplug", chart=2)
        self.open_and_teach(session)
        self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan,1"])
        answers = []
        while not answers or answers[-1] != "107,DisconnectDevice":
            answers.append(session.read_line(TIMEOUT))
        for answer in answers[:-1]:
            self.assertRegex(answer, r"^[0-9]+,ScanLineResult,[0-9],1,[01]$")
        self.assertLess(len(answers), 11)
        self.assertEqual(self.ask(session, "OpenDevice"), ["107,OpenDevice"])
        self.exit_cleanly(session)


if __name__ == "__main__":
    unittest.main()
