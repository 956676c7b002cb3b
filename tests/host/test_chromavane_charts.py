"""Chromavane with charts as the chart library may describe them: a last page
with fewer lines than the others (the chart library stand-in's fault
"chart=shortpage" leaves out the last line of chart 3's second page). The
program starts, writes the chart information with the cells no patch fills
as code 0, and measures the chart with the hand-held i1Pro3 up to its CID."""
import re
import unittest

import hostlib

PROGRAM = "Chromavane"
SEP = "\\" if hostlib.IS_WINDOWS else "/"
TIMEOUT = 120
CHART = 3  # two pages of 5 lines of 10 patches
LINES, PATCHES = 5, 10
# Code 0 of the colour table.
ZERO_CELL = b"101010"


def init_line(work):
    folder = hostlib.percent_encode(hostlib.to_program_path(work))
    return "Init,8,%d,0,2,0,101,0,0,%s" % (CHART, folder)


def pages_of(chart_info):
    """(index, line count, patches per line, cells) of each page of a chart
    information file."""
    fields = chart_info.split(b"\r")
    assert fields.pop() == b"", "the file ends with a page's codes"
    pages = []
    for i in range(0, len(fields), 4):
        index, lines, patches, codes = fields[i:i + 4]
        cells = codes.split(b",")
        assert cells.pop() == b""
        pages.append((int(index), int(lines), int(patches), cells))
    return pages


class ShortLastPage(unittest.TestCase):
    def chart_information(self, faults, scenario="stop"):
        """A session started with the chart library's faults, and the pages
        of its chart information file."""
        work = hostlib.work_folder(self)
        env = {"TESK1_SIM_FAULTS": faults, "I1PRO3SIM_SCENARIO": "chart %d;%s" % (CHART, scenario)}
        session = hostlib.start_chromavane(self, init_line(work), env, timeout=TIMEOUT)
        answer = session.ask("GetChartInfo", timeout=TIMEOUT)[0]
        match = re.fullmatch(r"0,GetChartInfo,(.*)", answer)
        self.assertIsNotNone(match, answer)
        files = list(work.glob("chart*.dat"))
        self.assertEqual(len(files), 1)
        return session, work, pages_of(files[0].read_bytes())

    def test_cells_no_patch_fills_are_code_zero(self):
        whole_session, _, whole = self.chart_information("")
        whole_session.kill()
        _, _, short = self.chart_information("chart=shortpage")
        self.assertEqual([page[:3] for page in short],
                         [(0, LINES, PATCHES), (1, LINES, PATCHES)])
        self.assertEqual(short[0], whole[0])
        # Cell of line l at position n: (n - first) * lines + l.
        for n in range(PATCHES):
            for line in range(LINES):
                cell = n * LINES + line
                expected = ZERO_CELL if line == LINES - 1 else whole[1][3][cell]
                self.assertEqual(short[1][3][cell], expected, (n, line))
        self.assertNotEqual([whole[1][3][n * LINES + LINES - 1] for n in range(PATCHES)],
                            [ZERO_CELL] * PATCHES)

    def test_the_chart_is_measured_to_its_cid(self):
        session, work, _ = self.chart_information("chart=shortpage", scenario="all")
        self.assertEqual(session.ask("OpenDevice", timeout=TIMEOUT), ["0,OpenDevice"])
        self.assertEqual(session.ask("Calibration", timeout=TIMEOUT), ["0,Calibration"])
        expected = ["0,StartScan,1"]
        for page in range(2):
            expected += ["0,ScanLineResult,%d,1,1" % (page * LINES + line)
                         for line in range(LINES)]
            expected.append("0,ScanPageResult,%d" % page)
        self.assertEqual(session.ask("StartScan", len(expected), timeout=TIMEOUT), expected)
        prefix = hostlib.percent_encode(hostlib.to_program_path(work) + SEP)
        self.assertRegex(session.read_line(TIMEOUT),
                         "^0,ScanComplete," + re.escape(prefix) + r"cid[0-9]+\.dat$")
        session.send("Exit")
        self.assertEqual(session.close(TIMEOUT), 0)
        self.assertNotIn("Coordinate error", session.stderr)


if __name__ == "__main__":
    unittest.main()
