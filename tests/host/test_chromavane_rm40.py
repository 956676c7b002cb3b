"""Chromavane measuring a chart line by line with the maker's RM-40
(instrument type 10), driven the way the host drives it, against the
simulated RM-40 behind "orvelio.dll" with its operator (scenario in
ORVELIOSIM_SCENARIO, see sim/README.md) and the chart library stand-in. The
stand-in's trace file shows every request frame the instrument received."""
import random
import re
import struct
import time
import unittest

import hostlib

PROGRAM = "Chromavane"
SEP = "\\" if hostlib.IS_WINDOWS else "/"
TIMEOUT = 120

# Chart number: (lines per page, pages, CID bytes) of the chart stand-in.
ONE_PAGE = 1    # 2 lines of 3 patches
THREE_PAGES = 2  # 10 lines of 8 patches on each page
CHARTS = {ONE_PAGE: (2, 1, 128), THREE_PAGES: (10, 3, 2936)}

# Line 1 of reference table A (model code 101), as the instrument gets it.
TABLE_A_LINE_1 = [(44.7, 64.7, 7.6), (73.184, -24.006, -36.306), (70.023, 52.237, -15.639)]


def init_line(chart, work, model=101):
    folder = hostlib.percent_encode(hostlib.to_program_path(work))
    return "Init,10,%d,0,2,0,%d,0,0,%s" % (chart, model, folder)


def scan_answers(chart):
    """The answers from StartScan to the last page line of a whole chart."""
    lines, pages, _ = CHARTS[chart]
    out = ["0,StartScan"]
    total = 0
    for page in range(pages):
        for _ in range(lines):
            out.append("0,ScanLineResult,%d,1,1" % total)
            total += 1
        out.append("0,ScanPageResult,%d" % page)
    return out


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def next_line_mode(line_number, patches):
    """The request frame of the next-line mode with these reference colours."""
    items = bytes([0x01, 1, 5, 0x02, 1, 1, 0x04, 1, 0, 0x05, 1, 0, 0x06, 1, 2,
                   0x0A, 1, len(patches), 0x0D, 1, 0, 0x0E, 12 * len(patches)])
    for patch in patches:
        items += b"".join(struct.pack("<f", 100 * single(value)) for value in patch)
    items += bytes([0x0F, 2]) + struct.pack("<H", line_number)
    return bytes([0x00, 0x43, 0x1A, 0x13]) + struct.pack("<I", len(items)) + items


class Rm40Case(unittest.TestCase):
    def setUp(self):
        self.work = hostlib.work_folder(self)
        self.trace = self.work / "rm40-trace.txt"

    def start(self, scenario, chart=ONE_PAGE, bin_dir=None, env=None, model=101):
        """Starts the program with the instrument's scenario (statements
        separated by ";") and answers its Init."""
        text = "trace %s;chart %d;%s" % (hostlib.to_program_path(self.trace), chart, scenario)
        environment = {"ORVELIOSIM_SCENARIO": text}
        environment.update(env or {})
        return hostlib.start_chromavane(self, init_line(chart, self.work, model), environment,
                                        bin_dir=bin_dir, timeout=TIMEOUT)

    def ask(self, session, request, count=1):
        return session.ask(request, count, TIMEOUT)

    def open_and_calibrate(self, session):
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "Calibration"), ["0,Calibration"])

    def exit_cleanly(self, session):
        session.send("Exit")
        self.assertEqual(session.close(TIMEOUT), 0)
        self.assertEqual(session.remaining_lines(), [])

    def requests(self):
        """Every request frame the instrument received, as bytes."""
        out = []
        for line in self.trace.read_text().splitlines():
            if line.startswith("request "):
                out.append(bytes.fromhex(line[len("request "):]))
        return out

    def requests_of(self, code, group):
        return [r for r in self.requests() if r[2] == code and r[3] == group]

    def measure_requests(self):
        return self.requests_of(0x01, 0x12)

    def notifications(self):
        return [r[8] for r in self.requests_of(0x1C, 0x13)]

    def line_modes(self):
        return [r for r in self.requests_of(0x1A, 0x13) if r[8:11] == bytes([1, 1, 5])]

    def scan_whole_chart(self, session, chart):
        expected = scan_answers(chart)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        prefix = hostlib.percent_encode(hostlib.to_program_path(self.work) + SEP)
        complete = session.read_line(TIMEOUT)
        match = re.fullmatch("0,ScanComplete," + re.escape(prefix) + r"cid([0-9]+)\.dat",
                             complete)
        self.assertIsNotNone(match, complete)
        cid = self.work / ("cid%s.dat" % match.group(1))
        self.assertEqual(len(cid.read_bytes()), CHARTS[chart][2])


class WholeChart(Rm40Case):
    def measure_chart(self, chart, scenario="all"):
        session = self.start(scenario, chart)
        self.open_and_calibrate(session)
        self.scan_whole_chart(session, chart)
        self.exit_cleanly(session)
        lines, pages, _ = CHARTS[chart]
        self.assertEqual(len(self.measure_requests()), lines * pages)
        self.assertEqual(self.notifications(), [1] * (lines * pages))

    def test_one_page(self):
        self.measure_chart(ONE_PAGE)

    def test_three_pages(self):
        self.measure_chart(THREE_PAGES)

    def test_every_line_armed_with_its_number_and_reference_colours(self):
        self.measure_chart(THREE_PAGES)
        modes = self.line_modes()
        # One per line and the first; after the last line nothing is armed.
        self.assertEqual(len(modes), 30)
        numbers = [struct.unpack("<H", mode[-2:])[0] for mode in modes]
        self.assertEqual(numbers, list(range(1, 11)) * 3)

    def test_trigger_at_once_after_each_arming_does_not_stall(self):
        # The operator presses as soon as the instrument is armed, so the
        # trigger travels ahead of the mode's reply or just after it.
        self.measure_chart(THREE_PAGES, "react 0;reply 15;all")


class Connecting(Rm40Case):
    def test_no_instrument_within_the_search_time(self):
        session = self.start("nodevices")
        started = time.monotonic()
        self.assertEqual(self.ask(session, "OpenDevice"), ["107,OpenDevice"])
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        # The search was stopped: a new one can start.
        self.assertEqual(self.ask(session, "OpenDevice"), ["107,OpenDevice"])
        self.exit_cleanly(session)
        self.assertEqual(self.requests(), [])

    def test_instrument_with_connection_type_1_is_ignored(self):
        session = self.start("device connection=1")
        self.assertEqual(self.ask(session, "OpenDevice"), ["107,OpenDevice"])
        self.exit_cleanly(session)

    def test_second_open_while_connected(self):
        session = self.start("")
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "OpenDevice"), ["6,OpenDevice"])
        self.exit_cleanly(session)
        connects = self.requests_of(0x19, 0x12)
        self.assertEqual([c[10] for c in connects], [1, 2])  # connect, then disconnect at Exit

    def test_refused_search_is_started_again_and_the_library_ended_once(self):
        # A fault injected keeps the stand-in's list of faults alive to its
        # end: a call into it after its state went would be seen.
        session = self.start("fail IOStartDiscovery 9 1")
        self.assertEqual(self.ask(session, "OpenDevice"), ["99,OpenDevice"])
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.exit_cleanly(session)
        self.assertNotIn("orvelio stand-in: called after its end", session.stderr)
        self.assertNotIn("orvelio stand-in: IOExit without IOInit", session.stderr)

    def test_io_library_missing(self):
        folder = hostlib.private_install(self)
        (folder / ("orvelio.dll")).unlink()
        session = hostlib.Session(PROGRAM, env={"ORVELIOSIM_SCENARIO": ""}, bin_dir=folder)
        self.addCleanup(session.kill)
        self.assertEqual(session.ask(init_line(ONE_PAGE, self.work), 3, TIMEOUT),
                         ["100100,Init", "6,Init", "0,Init"])
        self.assertEqual(self.ask(session, "OpenDevice"), ["99,OpenDevice"])
        self.assertEqual(self.ask(session, "StartScan"), ["99,StartScan"])
        self.exit_cleanly(session)


class Calibrating(Rm40Case):
    def test_status_flags_after_calibration(self):
        for flags, answer in (("47", "101,Calibration"), ("5", "0,Calibration"),
                              ("5 34", "101,Calibration"), ("", "0,Calibration")):
            with self.subTest(flags=flags):
                session = self.start("flags %s" % flags if flags else "")
                self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
                self.assertEqual(self.ask(session, "Calibration"), [answer])
                self.exit_cleanly(session)
                modes = self.requests_of(0x1A, 0x13)
                self.assertEqual(modes[0][8:], bytes([1, 1, 1, 2, 1, 1, 4, 1, 0, 5, 1, 0, 6, 1, 2]))
                self.assertEqual(modes[1][8:], bytes([1, 1, 4]))
                self.assertEqual(len(self.requests_of(0x0C, 0x12)), 1)

    def test_removed_during_calibration_releases_the_wait(self):
        # The unplug waits until the program has left the instrument alone
        # for the reaction time: a second, which only the calibration's wait
        # for its event gives, not a pause between the exchanges of the
        # open on a loaded machine.
        session = self.start("react 1000;noevent C3;unplug")
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "Calibration", 2),
                         ["107,DisconnectDevice", "107,Calibration"])
        self.exit_cleanly(session)


class Lines(Rm40Case):
    def test_mode_of_a_three_patch_line_on_page_0(self):
        session = self.start("trigger")
        self.open_and_calibrate(session)
        self.assertEqual(self.ask(session, "StartScan", 2),
                         ["0,StartScan", "0,ScanLineResult,0,1,1"])
        self.exit_cleanly(session)
        self.assertEqual(self.line_modes()[0], next_line_mode(1, TABLE_A_LINE_1))

    def test_mode_of_another_model_uses_table_b(self):
        session = self.start("pause 1", model=142)
        self.assertEqual(self.ask(session, "OpenDevice"), ["0,OpenDevice"])
        self.assertEqual(self.ask(session, "StartScan"), ["0,StartScan"])
        self.exit_cleanly(session)
        table_b_line_1 = [(58.1, 60.9, -16.2), (75.459, -22.389, -30.71), (72.57, 40.517, -16.689)]
        self.assertEqual(self.line_modes()[0], next_line_mode(1, table_b_line_1))

    def test_first_record_without_data(self):
        session = self.start("nodata 1;trigger")
        self.open_and_calibrate(session)
        self.assertEqual(self.ask(session, "StartScan", 2),
                         ["0,StartScan", "102,ScanLineResult,0,1,0"])
        self.exit_cleanly(session)
        self.assertEqual(self.notifications(), [])  # the instrument is not told

    def test_rejected_line_is_armed_again(self):
        session = self.start("attempts 2;all", env={"TESK1_SIM_FAULTS": "verdict=2"})
        self.open_and_calibrate(session)
        self.assertEqual(self.ask(session, "StartScan", 3),
                         ["0,StartScan", "104,ScanLineResult,0,1,0", "104,ScanLineResult,0,1,0"])
        self.exit_cleanly(session)
        self.assertEqual(self.notifications()[:2], [2, 2])  # failure on the wire
        modes = self.line_modes()
        self.assertGreaterEqual(len(modes), 2)
        self.assertEqual(modes[1], modes[0])  # the same line with the same colours

    def test_triggers_after_scan_complete_are_ignored(self):
        session = self.start("all;event C2;event C2;pause 200")
        self.open_and_calibrate(session)
        self.scan_whole_chart(session, ONE_PAGE)
        time.sleep(1.0)
        self.exit_cleanly(session)
        self.assertEqual(len(self.measure_requests()), 2)

    def test_trigger_while_measuring_is_ignored(self):
        session = self.start("measure 600;react 100;event C2;pause 200;event C2;pause 1000")
        self.open_and_calibrate(session)
        self.assertEqual(self.ask(session, "StartScan", 2),
                         ["0,StartScan", "0,ScanLineResult,0,1,1"])
        time.sleep(1.5)
        self.exit_cleanly(session)
        self.assertEqual(len(self.measure_requests()), 1)
        self.assertEqual(self.trace.read_text().count("event C2"), 2)

    def test_removed_while_measuring_releases_the_wait(self):
        session = self.start("noevent C1;pause 1000;event C2;pause 200;unplug")
        self.open_and_calibrate(session)
        self.assertEqual(self.ask(session, "StartScan", 3),
                         ["0,StartScan", "107,DisconnectDevice", "107,ScanLineResult,0,1,0"])
        self.exit_cleanly(session)

    def test_scan_without_a_cid_ends_with_its_last_page(self):
        # The CID is not made: the instrument is disarmed all the same, a
        # trigger after the last page measures nothing, and the host can
        # start the scan again on the connected instrument.
        session = self.start("trigger;trigger;event C2;pause 200",
                             env={"TESK1_SIM_FAULTS": "TSKG_GenerateCidBinary=5"})
        self.open_and_calibrate(session)
        expected = scan_answers(ONE_PAGE)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        self.assertEqual(session.read_line(TIMEOUT), "108,ScanComplete,")
        time.sleep(1.0)
        self.assertEqual(self.ask(session, "StartScan", 1), ["0,StartScan"])
        self.exit_cleanly(session)
        self.assertEqual(len(self.measure_requests()), 2)
        self.assertNotIn("page overflow", session.stderr)


class RandomMoments(Rm40Case):
    def test_end_exit_and_removal_at_random_moments(self):
        chance = random.Random(40)
        allowed = set(scan_answers(THREE_PAGES)) | {
            "0,End", "107,DisconnectDevice", "99,StartScan"}
        for round_number in range(6):
            with self.subTest(round=round_number):
                self.trace = self.work / ("rm40-trace-%d.txt" % round_number)
                plan = "all"
                if round_number % 3 == 2:
                    plan = "pause 800;" + "trigger;" * chance.randint(0, 12) + "unplug"
                session = self.start("react 5;" + plan, THREE_PAGES)
                self.open_and_calibrate(session)
                session.send("StartScan")
                time.sleep(chance.uniform(0, 1.5))
                if round_number % 2 == 0:
                    session.send("End")
                session.send("Exit")
                self.assertEqual(session.close(TIMEOUT), 0)
                answers = session.remaining_lines()
                for answer in answers:
                    self.assertTrue(answer in allowed or answer.startswith("0,ScanComplete,") or
                                    re.fullmatch(r"(99|107),ScanLineResult,[0-9]+,1,0", answer),
                                    answer)
                # Nothing is answered twice, and the accepted lines follow
                # each other from the first.
                self.assertEqual(len(answers), len(set(answers)), answers)
                accepted = [a for a in answers if a.startswith("0,ScanLineResult,")]
                numbers = [int(a.split(",")[2]) for a in accepted]
                self.assertEqual(numbers, list(range(len(numbers))), answers)


if __name__ == "__main__":
    unittest.main()
