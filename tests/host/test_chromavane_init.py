"""Chromavane from its Init line to its first answer: refused lines, parse
errors, the chart library's load and start-up errors, the CID file of the
Init line, and the readiness probe in the work folder. Controllers are built
for instrument type 8, the hand-held i1Pro3."""
import pathlib
import shutil
import subprocess
import unittest

import hostlib

PROGRAM = "Chromavane"
VARIANT_NO_CIDHEADER = pathlib.Path("sim-variants") / "Tesk1-without-GetCidHeader"


def init_line(folder, instrument=8, chart=1, model=142, dataset=2, cid=None, p3=0, p5=0, p7=0,
              p8=0):
    fields = ["Init", instrument, chart, p3, dataset, p5, model, p7, p8,
              hostlib.percent_encode(hostlib.to_program_path(folder))]
    if cid is not None:
        fields.append(hostlib.percent_encode(hostlib.to_program_path(cid)))
    return ",".join(str(f) for f in fields)


def install_without_chart_library(test):
    folder = hostlib.private_install(test)
    (folder / "Tesk1Library.dll").unlink()
    return folder


class RefusedInitLines(unittest.TestCase):
    def test_lines_that_are_no_init_line(self):
        work = hostlib.work_folder(self)
        good = init_line(work)
        cases = {
            "empty input": [],
            "nine fields": [",".join(good.split(",")[:9])],
            "twelve fields": [good + ",a,b"],
            "lower case": ["init" + good[4:]],
            "data set 3": [init_line(work, dataset=3)],
            "unknown instrument": [init_line(work, instrument=5)],
        }
        for name, lines in cases.items():
            with self.subTest(name):
                result = hostlib.run(PROGRAM, lines)
                self.assertEqual(result.lines, ["2,Init"])
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.log_messages()[-1], "request completed: 1")
                started = [m for m in result.log_messages() if m.startswith("Chromavane start: ")]
                self.assertEqual(started, [] if not lines else ["Chromavane start: " + lines[0]])

    def test_a_number_field_without_digits(self):
        work = hostlib.work_folder(self)
        for position in range(1, 9):
            with self.subTest(position=position):
                fields = init_line(work).split(",")
                fields[position] = "x%2c"
                result = hostlib.run(PROGRAM, [",".join(fields)])
                self.assertEqual(result.lines, ["-1,Unknown"])
                self.assertEqual(result.returncode, 1)
                self.assertIn("invalid stoi argument", result.log_messages())

    def test_a_number_out_of_range_and_bad_utf8(self):
        work = hostlib.work_folder(self)
        fields = init_line(work).split(",")
        fields[2] = "99999999999"
        result = hostlib.run(PROGRAM, [",".join(fields)])
        self.assertEqual((result.lines, result.returncode), (["-1,Unknown"], 1))
        self.assertIn("stoi argument out of range", result.log_messages())
        fields = init_line(work).split(",")
        fields[9] = "%ff"
        result = hostlib.run(PROGRAM, [",".join(fields)])
        self.assertEqual((result.lines, result.returncode), (["-1,Unknown"], 1))


class ChartLibraryAtStart(unittest.TestCase):
    def test_missing_library_or_export(self):
        work = hostlib.work_folder(self)
        without_library = install_without_chart_library(self)
        without_export = hostlib.private_install(self)
        shutil.copy2(hostlib.BIN_DIR / VARIANT_NO_CIDHEADER / "Tesk1Library.dll",
                     without_export / "Tesk1Library.dll")
        for folder, message in ((without_library, "TESK1 load error."),
                                (without_export, "TSKG_GetCidHeader load error.")):
            with self.subTest(message):
                result = hostlib.run(PROGRAM, [init_line(work)], bin_dir=folder)
                self.assertEqual(result.lines, ["-1,Unknown"])
                self.assertEqual(result.returncode, 1)
                messages = result.log_messages()
                self.assertEqual(messages[-3:], ["-1,Unknown", message, "request completed: 1"])

    def test_start_up_errors_of_the_library(self):
        work = hostlib.work_folder(self)
        cases = {
            "TSKG_CreateModule=5": "TSKG_CreateModule error: 5",
            "chart=page0": "Page number is incorrect.0",
            "chart=coordinate": "Coordinate error: 0,0",
            "chart=unfilled": "Page number is incorrect.0",
            "chart=oversized": "Coordinate error: 65536,0",
            "chart=lastline": "Coordinate error: 3,0",
            "chart=vast": "Coordinate error: 46000,0",
        }
        for faults, message in cases.items():
            with self.subTest(faults):
                result = hostlib.run(PROGRAM, [init_line(work)],
                                     env={"TESK1_SIM_FAULTS": faults})
                self.assertEqual((result.lines, result.returncode), (["-1,Unknown"], 1))
                self.assertIn(message, result.log_messages())
                # A traced error prints its frames after its message.
                self.assertRegex(result.stderr, message + r"\n[0-9A-F]{8}")

    def test_no_chart_information_refuses_init(self):
        work = hostlib.work_folder(self)
        result = hostlib.run(PROGRAM, [init_line(work)],
                             env={"TESK1_SIM_FAULTS": "TSKG_GetChartInformation=2"})
        self.assertEqual((result.lines, result.returncode), (["2,Init"], 1))

    def test_module_parameters(self):
        work = hostlib.work_folder(self)
        journal = work / "journal.txt"
        cid = work / "given.cid"
        cid.write_bytes(bytes(56 + 6 * 12))
        env = {"TESK1_SIM_JOURNAL": hostlib.to_program_path(journal)}
        first = hostlib.run(PROGRAM, [init_line(work, chart=8, model=124, p3=3, p5=5, p7=7, p8=8),
                                      "Exit"], env=env)
        second = hostlib.run(PROGRAM, [init_line(work, p7=7, cid=cid), "Exit"], env=env)
        self.assertEqual((first.lines, first.returncode), (["0,Init"], 0))
        self.assertEqual((second.lines, second.returncode), (["0,Init"], 0))
        program = hostlib.to_program_path(hostlib.BIN_DIR)
        sep = "\\" if hostlib.IS_WINDOWS else "/"
        data = program + sep + "Spectrometer" + sep + "2"
        self.assertEqual(journal.read_text(encoding="utf-8").splitlines(), [
            "CreateModule chart=8 instrument=8 param5=5 param3=3 model=142 dataset=2 one=1 "
            "three=3 param7=0 param8=8 data=%s program=%s" % (data, program),
            "CreateModule chart=1 instrument=8 param5=0 param3=0 model=142 dataset=2 one=1 "
            "three=3 param7=7 param8=0 data=%s program=%s" % (data, program),
        ])

    def test_cid_file_of_the_init_line(self):
        work = hostlib.work_folder(self)
        wrong = work / "wrong.cid"
        wrong.write_bytes(bytes(127))
        missing = work / "missing.cid"
        for path, message in ((wrong, "CID file size error "), (missing, "CID file read error")):
            with self.subTest(message):
                result = hostlib.run(PROGRAM, [init_line(work, cid=path)])
                self.assertEqual((result.lines, result.returncode), (["-1,Unknown"], 1))
                self.assertIn(message, result.log_messages())


class PathFieldsThatAreNoPaths(unittest.TestCase):
    """A decoded path field holding a NUL would name another file: the system
    calls stop the path there. Such lines, and an empty work folder, are
    refused before any file is touched."""

    def test_nul_in_a_path_field_or_empty_work_folder(self):
        work = hostlib.work_folder(self)
        victim = work / "victim"
        victim.write_bytes(b"precious")
        cid = work / "real.cid"
        cid.write_bytes(b"not read")
        encoded_work = hostlib.percent_encode(hostlib.to_program_path(work))
        sep = hostlib.percent_encode("\\" if hostlib.IS_WINDOWS else "/")
        lines = {
            "work folder with %00": init_line(work)[:-len(encoded_work)] + encoded_work + sep
            + "victim%00",
            "work folder with %zz": init_line(work)[:-len(encoded_work)] + encoded_work + sep
            + "victim%zz",
            "empty work folder": init_line(work)[:-len(encoded_work)],
            "CID file with %00": init_line(work, cid=cid) + "%00x",
            "CID file with %g1": init_line(work, cid=cid) + "%g1",
        }
        for name, line in lines.items():
            with self.subTest(name):
                result = hostlib.run(PROGRAM, [line, "GetChartInfo", "Exit"])
                self.assertEqual((result.lines, result.returncode), (["2,Init"], 1))
                self.assertEqual(victim.read_bytes(), b"precious")
                self.assertEqual(sorted(p.name for p in work.iterdir()), ["real.cid", "victim"])


class ReadinessProbe(unittest.TestCase):
    def test_work_folder_must_take_a_file(self):
        writable = hostlib.work_folder(self)
        readonly = hostlib.unwritable_folder(self)
        missing = writable / "missing"
        for folder, answer, code in ((readonly, "2,Init", 1), (missing, "2,Init", 1),
                                     (writable, "0,Init", 0)):
            with self.subTest(str(folder)):
                result = hostlib.run(PROGRAM, [init_line(folder)])
                self.assertEqual((result.lines, result.returncode), ([answer], code))
        self.assertEqual(list(writable.iterdir()), [])


class RequestsAfterInit(unittest.TestCase):
    def test_chart_information_file_and_exit(self):
        work = hostlib.work_folder(self)
        result = hostlib.run(PROGRAM, [init_line(work), "GetChartInfo", "Nonsense", "Exit",
                                       "GetChartInfo"])
        self.assertEqual(result.returncode, 0)
        files = sorted(work.glob("chart*.dat"))
        self.assertEqual(len(files), 1)
        self.assertEqual(result.lines, [
            "0,Init", "0,GetChartInfo," + hostlib.percent_encode(hostlib.to_program_path(files[0])),
            "99,UnknownRequest"])
        self.assertEqual(files[0].read_bytes(),
                         b"0\r2\r3\rffffff,f8f820,16a6d6,000000,df0d91,cc0000,\r")
        self.assertIn("request recv: Nonsense", result.log_messages())

    def test_chart_information_in_a_folder_turned_read_only(self):
        work = hostlib.work_folder(self)
        with hostlib.Session(PROGRAM) as session:
            session.send(init_line(work))
            self.assertEqual(session.read_line(), "0,Init")
            if subprocess.run(["chattr", "+i", str(work)], capture_output=True).returncode != 0:
                self.skipTest("no immutable attribute here")
            self.addCleanup(subprocess.run, ["chattr", "-i", str(work)], capture_output=True)
            session.send("GetChartInfo")
            self.assertEqual(session.read_line(), "3,GetChartInfo")
            session.send("Exit")
            self.assertEqual(session.close(), 0)


if __name__ == "__main__":
    unittest.main()


class RequestLines(unittest.TestCase):
    def test_line_ends_and_control_bytes(self):
        # The same framing as the print-data program: CR LF is a line end,
        # 0x1A an ordinary byte.
        work = hostlib.work_folder(self)
        result = hostlib.run(PROGRAM, [init_line(work) + "\r", "Nonsense\x1a\r", "\x1a",
                                       "GetChartInfo\r", "GetChartInfo\r\r", "Exit\r"])
        self.assertEqual(result.returncode, 0, result.stderr)
        files = sorted(work.glob("chart*.dat"))
        self.assertEqual(len(files), 1)
        self.assertEqual(result.lines, [
            "0,Init", "99,UnknownRequest", "99,UnknownRequest",
            "0,GetChartInfo," + hostlib.percent_encode(hostlib.to_program_path(files[0])),
            "99,UnknownRequest"])

    def test_a_line_of_50_megabytes_is_answered(self):
        work = hostlib.work_folder(self)
        with hostlib.Session(PROGRAM) as session:
            session.send(init_line(work))
            self.assertEqual(session.read_line(), "0,Init")
            session.send("x" * (50 << 20))
            self.assertEqual(session.read_line(), "99,UnknownRequest")
            session.send("Nonsense")
            self.assertEqual(session.read_line(), "99,UnknownRequest")
            self.assertEqual(session.close(), 0)
