"""One chart from print to measurement: Sheetforge prints a chart of the chart
library stand-in (the spectrometer named by the chart library's data set
folder "2", value 5 the chart's number), the printed page is rendered as a
printer would put it on paper (Ghostscript), and Chromavane measures that
sheet with the simulated hand-held i1Pro3, RM-40 or i1iSis reader, whose
operator holds the raster ("chart N printed=FILE", see sim/README.md). A
print that went wrong measures wrong and the chart check refuses its lines;
the picture of the measurement shows where."""
import pathlib
import re
import shutil
import subprocess
import unittest
import urllib.parse

import hostlib

TIMEOUT = 120
# A sheet's answers come within a second or two; a print that cannot be
# measured leaves the program waiting, which this much waiting shows.
SCAN_TIMEOUT = 30
CHART_FOLDER = hostlib.BIN_DIR / "Spectrometer" / "2"


def chart_file(number):
    """The chart file's layout: {(page, line, position): code}, the colour
    of each code, the printed layout (page size, left, top, pitch, line pitch,
    side)."""
    patches, colours, layout = {}, {}, None
    for line in (CHART_FOLDER / ("chart%d.txt" % number)).read_text().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "printed":
            layout = tuple(int(w) for w in words[1:])
        elif words[0] == "colour":
            colours[int(words[1])] = tuple(int(w) for w in words[2:5])
        elif words[0] == "patch":
            patches[(int(words[1]), int(words[2]), int(words[3]))] = int(words[4])
    return patches, colours, layout


def create_chart(folder, chart):
    """Sheetforge's printer data of the chart: i1Pro3 (key 8), device kind 3,
    A4, the chart library's data set "2", value 5 the chart, glossy."""
    fields = ["CreateChart", "8", "3", "1", "2", str(chart), "1",
              hostlib.to_program_path(folder), "Chart %d" % chart, "one", "two", "three", "four"]
    result = hostlib.run("Sheetforge", [",".join(hostlib.percent_encode(f) for f in fields)])
    code, _, path = result.lines[0].split(",", 2)
    if code != "0":
        raise AssertionError("Sheetforge answered " + result.lines[0])
    path = urllib.parse.unquote(path)
    if hostlib.IS_WINDOWS:
        path = path[2:].replace("\\", "/")
    return pathlib.Path(path)


def cut_before_patch(data, index):
    """The printer data up to the line that draws patch index (0-based, in
    the order drawn)."""
    at = 0
    for _ in range(index + 1):
        at = data.index(b" setrgbcolor ", at + 1)
    return data[:data.rindex(b"\n", 0, at) + 1]


def lose_red(raster):
    """The raster of a printer whose cyan ink ran out: nothing takes red
    away anywhere on the page."""
    data = bytearray(raster.read_bytes())
    # Header: "P6", width, height, maximum, each after blanks or comments.
    fields, at = [], 2
    while len(fields) < 3:
        match = re.compile(rb"(?:\s|#[^\n]*\n)*(\d+)").match(bytes(data), at)
        fields.append(int(match.group(1)))
        at = match.end()
    width, height, _ = fields
    start = at + 1
    data[start:start + 3 * width * height:3] = b"\xff" * (width * height)
    raster.write_bytes(bytes(data))
    return raster


class PrintedPages(unittest.TestCase):
    """The printer data of chart N draws every patch of chart N, in its
    code's colour, where the chart's layout puts it."""

    def test_every_patch_of_the_chart_is_drawn_where_the_chart_says(self):
        work = hostlib.work_folder(self)
        for chart in (1, 2, 4):
            with self.subTest(chart=chart):
                patches, colours, layout = chart_file(chart)
                width, height, left, top, pitch, line_pitch, side = layout
                text = create_chart(work, chart).read_bytes().decode("latin-1")
                pages = text.split("%%Page: ")[1:]
                self.assertEqual(len(pages), len({p for p, _, _ in patches}))
                self.assertIn("%%Title: Chart {}\n".format(chart), text)
                drawn = set()
                first = 0
                for number, page in enumerate(pages, start=1):
                    self.assertIn("<< /PageSize [%d %d] >> setpagedevice" % (width, height), page)
                    fills = re.findall(r"([0-9.]+) ([0-9.]+) ([0-9.]+) setrgbcolor "
                                       r"(-?\d+) (-?\d+) (\d+) (\d+) rectfill", page)
                    on_page = {k: v for k, v in patches.items() if k[0] == number}
                    self.assertEqual(len(fills), len(on_page))
                    for r, g, b, x, y, w, h in fills:
                        column = (int(x) - left) // pitch
                        line = (height - top - side - int(y)) // line_pitch
                        self.assertEqual((int(w), int(h)), (side, side))
                        code = on_page[(number, line, first + column)]
                        self.assertEqual(tuple(round(float(v) * 255) for v in (r, g, b)),
                                         colours[code])
                        drawn.add((number, line, first + column))
                    first = max(position for _, _, position in on_page) + 1
                self.assertEqual(drawn, set(patches))

    def test_a_chart_the_data_set_lacks_is_refused(self):
        work = hostlib.work_folder(self)
        fields = ["CreateChart", "8", "3", "1", "2", "77", "1", hostlib.to_program_path(work),
                  "t", "", "", "", ""]
        result = hostlib.run("Sheetforge", [",".join(hostlib.percent_encode(f) for f in fields)])
        self.assertEqual(result.lines, ["4,CreateChart,"])


# Per instrument: the Init line's instrument type, the stand-in's scenario
# variable, the scenario after the chart, the requests before StartScan.
INSTRUMENTS = {
    "hand-held": (8, "I1PRO3SIM_SCENARIO", "attempts 2;all", ("OpenDevice", "Calibration")),
    "RM-40": (10, "ORVELIOSIM_SCENARIO", "attempts 2;all", ("OpenDevice", "Calibration")),
    "reader": (7, "ISISSIM_SCENARIO", "feed 0", ("OpenDevice",)),
}
ACCEPTED = ["0,ScanLineResult,0,1,1", "0,ScanLineResult,1,1,1", "0,ScanPageResult,0",
            "0,ScanComplete"]


def picture_tool():
    """tools/measurement-picture, when Debian's Python has the libraries it
    uses; else None."""
    python = pathlib.Path("/usr/bin/python3")
    if not python.exists() or subprocess.run([str(python), "-c", "import colormath, matplotlib"],
                                             capture_output=True).returncode != 0:
        return None
    return pathlib.Path(__file__).resolve().parents[2] / "tools" / "measurement-picture"


@unittest.skipUnless(shutil.which("gs"), "Ghostscript is not installed")
class MeasuredPrints(unittest.TestCase):
    """Chart 1 (2 lines of 3 patches) printed well and badly, measured on the
    raster of the printed page; the hand-held's and the RM-40's operator try
    each line twice."""

    def setUp(self):
        self.work = hostlib.work_folder(self)
        self.good = create_chart(self.work, 1)

    def render(self, prn, name, cut_short=False):
        """The sheet as the printer puts it on paper: a binary PPM per page
        at 50 dpi. A job cut short ends without its page end, and the
        printer puts out what it had."""
        raster = self.work / name
        command = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r50",
                   "-o", str(raster), str(prn)]
        if cut_short:
            command += ["-c", "showpage"]
        subprocess.run(command, check=True, capture_output=True)
        return raster

    def measure(self, raster, instrument, count, measurements=None):
        """The first count answers from StartScan on (the CID's path left
        out), measured by the instrument on the raster."""
        kind, variable, plan, requests = INSTRUMENTS[instrument]
        env = {variable: "chart 1 printed=%s;%s" % (hostlib.to_program_path(raster), plan)}
        if measurements:
            env["TESK1_SIM_MEASUREMENTS"] = hostlib.to_program_path(measurements)
        folder = hostlib.percent_encode(hostlib.to_program_path(self.work))
        session = hostlib.start_chromavane(self, "Init,%d,1,0,2,0,101,0,0,%s" % (kind, folder),
                                           env, timeout=TIMEOUT)
        for request in requests:
            session.send(request)
            self.assertEqual(session.read_line(TIMEOUT), "0," + request)
        session.send("StartScan")
        answers = [re.sub(r",ScanComplete,.*", ",ScanComplete", line)
                   for line in session.read_lines(count, SCAN_TIMEOUT)]
        session.send("Exit")
        self.assertEqual(session.close(TIMEOUT), 0)
        return answers

    def test_every_instrument_accepts_a_good_print(self):
        raster = self.render(self.good, "good.ppm")
        for instrument, start, feed in (("hand-held", "0,StartScan,1", []),
                                        ("RM-40", "0,StartScan", []),
                                        ("reader", "0,StartScan", ["0,Feed"])):
            with self.subTest(instrument):
                # The reader reads the sheet's columns as its rows.
                accepted = ACCEPTED if instrument != "reader" else \
                    ACCEPTED[:2] + ["0,ScanLineResult,2,1,1"] + ACCEPTED[2:]
                expected = [start] + feed + accepted
                self.assertEqual(self.measure(raster, instrument, len(expected)), expected)

    def test_a_print_that_went_wrong_has_its_lines_refused(self):
        (self.work / "other").mkdir()
        other = create_chart(self.work / "other", 4)
        # The job cut short before the second line's patches (the fourth
        # patch drawn): the printer got the first line only.
        cut = self.work / "cut.prn"
        cut.write_bytes(cut_before_patch(self.good.read_bytes(), 3))
        lost = lose_red(self.render(self.good, "lost.ppm"))
        refused_first = ["103,ScanLineResult,0,1,0"] * 2
        cases = [
            ("another chart", "hand-held", self.render(other, "other.ppm"),
             ["0,StartScan,1"] + refused_first),
            ("job cut short", "hand-held", self.render(cut, "cut.ppm", cut_short=True),
             ["0,StartScan,1", "0,ScanLineResult,0,1,1"] + ["103,ScanLineResult,1,1,0"] * 2),
            ("cyan lost", "hand-held", lost, ["0,StartScan,1"] + refused_first),
            ("cyan lost", "RM-40", lost, ["0,StartScan"] + refused_first),
            # The first column (white, yellow) needs no cyan; the second does.
            ("cyan lost", "reader", lost,
             ["0,StartScan", "0,Feed", "0,ScanLineResult,0,1,1", "103,ScanLineResult,1,1,0"]),
        ]
        for what, instrument, raster, expected in cases:
            with self.subTest(what=what, instrument=instrument):
                self.assertEqual(self.measure(raster, instrument, len(expected)), expected)

    @unittest.skipIf(picture_tool() is None, "python3-colormath or python3-matplotlib missing")
    def test_the_picture_of_the_measurement_names_the_worst_patches(self):
        """CIEDE2000 of the spectra the chart library was given: small on a
        good print; where the cyan was lost, the cyan patch is the worst by
        far and its line is named refused."""
        chart = CHART_FOLDER / "chart1.txt"
        good, lost = self.work / "good.txt", self.work / "lost.txt"
        self.measure(self.render(self.good, "good.ppm"), "hand-held", 5, good)
        self.measure(lose_red(self.render(self.good, "lost.ppm")), "hand-held", 3, lost)
        results = {}
        for name, measured in (("good", good), ("lost", lost)):
            picture = self.work / (name + ".png")
            shown = subprocess.run([str(picture_tool()), str(chart), str(measured),
                                    str(picture)], capture_output=True, text=True, timeout=120)
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertEqual(picture.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
            results[name] = shown.stdout
        largest = re.search(r"of 6 patches: mean ([0-9.]+), largest ([0-9.]+)", results["good"])
        self.assertIsNotNone(largest, results["good"])
        self.assertLess(float(largest.group(2)), 2.0)
        worst = re.search(r"worst patches: A2 ([0-9.]+),", results["lost"])
        self.assertIsNotNone(worst, results["lost"])
        self.assertGreater(float(worst.group(1)), 20.0)
        self.assertIn("not measured: B1 B2 B3", results["lost"])
        self.assertIn("refused by the chart check: A1 A2 A3", results["lost"])


if __name__ == "__main__":
    unittest.main()
