"""Sheetforge driven the way the host drives it: request lines in, answer
lines out, with our own print-data library beside it."""
import os
import pathlib
import re
import shutil
import subprocess
import time
import unittest
import urllib.parse

import hostlib

PROGRAM = "Sheetforge"
LIBRARY = "Lumo1Library.dll"
SEP = "\\" if hostlib.IS_WINDOWS else "/"

# Settings of the tests' own, so that they do not follow the sample file.
SETTINGS = """[ChartType]
7=20
8=10
9=30
[OffSet8]
1=1
44=3
[MediaKindID]
glossy=1
matte=2
canvas=300
odd=9
[MediaSizeID]
1=1
2=2
5=7
"""

SPECTROMETER = "test.spd"
TEXTS = ("Title (test)", "Line 1", "Line 2", "Line 3", "Line 4")

# Drying time of our library by media kind value.
DRYING_TIME = {"glossy": 180, "matte": 60, "canvas": 300}


def request(*fields):
    return ",".join(hostlib.percent_encode(str(field)) for field in fields)


def drying_time_request(key="8", device="3", size="1", spectrometer=SPECTROMETER, value5="0",
                        kind="glossy"):
    return request("GetDryingTime", key, device, size, spectrometer, value5, kind)


def no_version_library():
    build = pathlib.Path(os.environ.get("CORVID_BUILD_DIR", hostlib.BIN_DIR.parent))
    return build / "variants" / "lumo1-no-version" / LIBRARY


class SheetforgeCase(unittest.TestCase):
    """A private installation with our library, the tests' settings, a
    spectrometer file and a trace of every library call."""

    def setUp(self):
        self.install = hostlib.private_install(
            self, names={hostlib.exe_name(PROGRAM), LIBRARY, "Debug.ini"})
        (self.install / "Sheetforge.ini").write_text(SETTINGS)
        (self.install / "Spectrometer").mkdir()
        (self.install / "Spectrometer" / SPECTROMETER).write_text("Test spectrometer\n")
        self.work = hostlib.work_folder(self)
        self.out = self.work / "out"
        self.out.mkdir()
        self.trace_file = self.work / "trace.txt"
        self.dump_file = self.work / "dump.bin"
        self.env = {"LUMO1SIM_TRACE": hostlib.to_program_path(self.trace_file),
                    "LUMO1SIM_DUMP": hostlib.to_program_path(self.dump_file)}

    def run_program(self, *lines, env=None):
        environment = dict(self.env)
        environment.update(env or {})
        result = hostlib.run(PROGRAM, lines, env=environment, bin_dir=self.install)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def answers(self, *lines, env=None):
        return self.run_program(*lines, env=env).lines

    def create_chart(self, folder=None, texts=TEXTS, key="8", device="3", size="1",
                     spectrometer=SPECTROMETER, value5="0", kind="glossy"):
        folder = hostlib.to_program_path(self.out if folder is None else folder)
        return request("CreateChart", key, device, size, spectrometer, value5, kind, folder,
                       *texts)

    def trace(self):
        if not self.trace_file.exists():
            return []
        return self.trace_file.read_text(errors="replace").splitlines()

    def created_module(self):
        """The values the library was given by the last LUMX_CreateModule."""
        lines = [line for line in self.trace() if line.startswith("LUMX_CreateModule ")]
        self.assertTrue(lines, "LUMX_CreateModule was not called")
        return dict(re.findall(r"(\w+)=(\S*)", lines[-1].split(" path=")[0]))

    def trace_path(self):
        """The spectrometer path of the last LUMX_CreateModule."""
        lines = [line for line in self.trace() if "LUMX_CreateModule" in line]
        self.assertTrue(lines, "LUMX_CreateModule was not called")
        return lines[-1].split(" path=", 1)[1].split(" module=")[0]

    def write_debug_ini(self, text):
        (self.install / "Debug.ini").write_text(text)

    def assert_chart_path(self, answer, code, folder=None):
        """The answer names a chart file in the folder; answers the Linux
        path of that file."""
        folder = self.out if folder is None else folder
        fields = answer.split(",")
        self.assertEqual(len(fields), 3, answer)
        self.assertEqual(fields[:2], [str(code), "CreateChart"])
        path = urllib.parse.unquote(fields[2])
        prefix = hostlib.to_program_path(folder) + SEP
        self.assertTrue(path.startswith(prefix), path)
        name = path[len(prefix):]
        match = re.fullmatch(r"chart(\d+)\.prn", name)
        self.assertIsNotNone(match, name)
        self.assertLess(abs(int(match.group(1)) - time.time()), 120)
        self.assertEqual(fields[2], hostlib.percent_encode(path))
        return folder / name


class RequestLineTest(SheetforgeCase):
    def test_unknown_requests_and_empty_lines(self):
        result = self.run_program("", "createchart", "Foo,1,2", ",", "GetDryingTime ")
        self.assertEqual(result.lines, ["5,UnknownRequest"] * 5)
        self.assertIn("Sheetforge start: Foo,1,2", result.log_messages())
        self.assertEqual(self.trace(), [], "no request may load the library")

    def test_start_of_each_request_is_logged_as_main_401(self):
        result = self.run_program("Foo")
        starts = [line for line in result.stderr.splitlines() if "Sheetforge start: Foo" in line]
        self.assertEqual(len(starts), 1, result.stderr)
        self.assertEqual(starts[0].split("\t")[2], "main:401")

    def test_percent_encoded_request_name(self):
        self.assertEqual(self.answers("Get%44ryingTime"), ["2,GetDryingTime,0"])

    def test_line_ends_and_control_bytes(self):
        # A CR before the LF belongs to the line end and no other; 0x1A is an
        # ordinary byte, never the end of the input.
        self.write_debug_ini("[Lumo1]\nDryingTime=45\n")
        result = self.run_program("GetDryingTime\r", "Get\x1aDryingTime", "GetDryingTime\r\r",
                                  "\x1a", "GetDryingTime")
        self.assertEqual(result.lines, ["0,GetDryingTime,45"] + ["5,UnknownRequest"] * 3 +
                         ["0,GetDryingTime,45"])

    def test_end_of_input_ends_with_zero(self):
        self.assertEqual(self.run_program().lines, [])


class DryingTimeTest(SheetforgeCase):
    def test_drying_time_depends_on_media_kind(self):
        lines = [drying_time_request(kind=kind) for kind in DRYING_TIME]
        self.assertEqual(self.answers(*lines),
                         ["0,GetDryingTime,%d" % value for value in DRYING_TIME.values()])

    def test_override_answers_without_the_library(self):
        os.remove(self.install / LIBRARY)
        self.write_debug_ini("[Lumo1]\nDryingTime=45\n")
        self.assertEqual(self.answers("GetDryingTime", drying_time_request()),
                         ["0,GetDryingTime,45"] * 2)

    def test_override_of_zero_or_less_asks_the_library(self):
        for value in ("0", "-5"):
            with self.subTest(value=value):
                self.write_debug_ini("[Lumo1]\nDryingTime=%s\n" % value)
                self.assertEqual(self.answers(drying_time_request(kind="matte")),
                                 ["0,GetDryingTime,60"])

    def test_name_alone_binds_the_library_then_answers_2(self):
        # Too short for a description: the settings are not needed, so even a
        # broken settings file gives the same answer.
        for settings in (SETTINGS, SETTINGS + "[MediaSizeID\n"):
            with self.subTest(settings=settings[-14:]):
                (self.install / "Sheetforge.ini").write_text(settings)
                self.trace_file.unlink(missing_ok=True)
                self.assertEqual(self.answers("GetDryingTime"), ["2,GetDryingTime,0"])
                self.assertEqual(self.trace(), ["load", "unload"])

    def test_unknown_media_answer_2(self):
        self.assertEqual(self.answers(drying_time_request(kind="Glossy"),
                                      drying_time_request(size="3"),
                                      drying_time_request(kind="glossy", size=" 1")),
                         ["2,GetDryingTime,0"] * 3)
        self.assertNotIn("LUMX_CreateModule", " ".join(self.trace()))


class ChartDescriptionTest(SheetforgeCase):
    def test_media_kind_300_is_44_for_the_library_and_the_offset(self):
        self.assertEqual(self.answers(drying_time_request(device="9", kind="canvas")),
                         ["0,GetDryingTime,300"])
        module = self.created_module()
        self.assertEqual(module["MIm2"], "44")
        self.assertEqual(module["chartType"], str(10 + 3))

    def test_offset_only_for_device_kinds_8_and_9(self):
        cases = [("8", "glossy", 11), ("9", "glossy", 11), ("7", "glossy", 10),
                 ("08", "glossy", 11), ("3", "canvas", 10)]
        for device, kind, chart_type in cases:
            with self.subTest(device=device, kind=kind):
                self.trace_file.unlink(missing_ok=True)
                self.assertEqual(self.answers(drying_time_request(device=device, kind=kind)),
                                 ["0,GetDryingTime,%d" % DRYING_TIME[kind]])
                self.assertEqual(self.created_module()["chartType"], str(chart_type))

    def test_spectrometer_key_007_is_looked_up_as_7(self):
        self.assertEqual(self.answers(drying_time_request(key="007")), ["0,GetDryingTime,180"])
        module = self.created_module()
        self.assertEqual(module["chartType"], "20")
        self.assertEqual(module["spectrometerKey"], "7")

    def test_description_values(self):
        self.assertEqual(self.answers(drying_time_request(key="9", device="4", size="5",
                                                          value5="-12", kind="matte")),
                         ["4,GetDryingTime,0"])  # our library prints no media size 7
        module = self.created_module()
        self.assertEqual(
            {k: module[k] for k in ("deviceKind", "chartType", "spectrometerKey", "value5",
                                    "mediaSize", "MIm2", "MIm3")},
            {"deviceKind": "4", "chartType": "30", "spectrometerKey": "9", "value5": "-12",
             "mediaSize": "5", "MIm2": "2", "MIm3": "7"})
        path_line = [line for line in self.trace() if line.startswith("LUMX_CreateModule ")][-1]
        expected = SEP.join([hostlib.to_program_path(self.install), "Spectrometer", SPECTROMETER])
        self.assertIn(" path=" + expected + " ", path_line)


class CreateChartTest(SheetforgeCase):
    def test_chart_file_holds_what_the_library_generated(self):
        texts = ("Chart 1, (a) \\ b % c", "x" * 64, "Line 2", "Line 3", "")
        answer, = self.answers(self.create_chart(texts=texts))
        chart = self.assert_chart_path(answer, 0)
        data = chart.read_bytes()
        self.assertEqual(data, self.dump_file.read_bytes())
        self.assertTrue(data.startswith(b"%!PS"))
        self.assertIn(b"(Chart 1, \\(a\\) \\\\ b % c) show\n", data)
        self.assertIn(b"(" + b"x" * 64 + b") show\n", data)
        self.assertIn(b"(Line 3) show\n", data)

    @unittest.skipUnless(shutil.which("gs"), "Ghostscript is not installed")
    def test_chart_renders_with_ghostscript(self):
        answer, = self.answers(self.create_chart())
        chart = self.assert_chart_path(answer, 0)
        image = self.work / "chart.png"
        done = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r30",
                               "-sDEVICE=png16m", "-o", str(image), str(chart)],
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        self.assertTrue(image.read_bytes().startswith(b"\x89PNG"))

    def test_seven_fields_answer_2_without_the_library(self):
        os.remove(self.install / LIBRARY)
        line = request("CreateChart", "8", "3", "1", SPECTROMETER, "0", "glossy")
        self.assertEqual(self.answers(line), ["2,CreateChart,"])

    def test_too_few_texts_answer_2_after_binding(self):
        line = self.create_chart(texts=TEXTS[:4])
        self.assertEqual(self.answers(line), ["2,CreateChart,"])
        self.assertEqual(self.trace(), ["load", "unload"])

    def test_text_of_65_bytes_answers_2_and_logs_the_error(self):
        result = self.run_program(self.create_chart(texts=("x" * 65,) + TEXTS[1:]),
                                  self.create_chart())
        self.assertEqual(result.lines[0], "2,CreateChart,")
        self.assert_chart_path(result.lines[1], 0)
        self.assertIn("Buffer size error.", result.log_messages())
        # The stack trace follows the message: lines of an address each.
        after = result.stderr.split("Buffer size error.\n", 1)[1].splitlines()
        self.assertRegex(after[0], r"^[0-9A-F]{8,16}")
        # The first request bound the library and called nothing.
        self.assertEqual(self.trace()[:3], ["load", "unload", "load"])

    def test_slot_3_is_emptied_for_device_kind_8_or_spectrometer_2(self):
        (self.install / "Spectrometer" / "2").mkdir()
        for device, spectrometer, kept in (("8", SPECTROMETER, False), ("3", "2", False),
                                           ("3", SPECTROMETER, True), ("08", SPECTROMETER, True)):
            with self.subTest(device=device, spectrometer=spectrometer):
                self.out = pathlib.Path(hostlib.work_folder(self))
                answer, = self.answers(self.create_chart(device=device,
                                                         spectrometer=spectrometer))
                chart = self.assert_chart_path(answer, 0)
                data = chart.read_bytes()
                self.assertEqual(b"(Line 3) show" in data, kept)
                self.assertIn(b"(Line 4) show", data)

    def test_charts_of_one_second_and_earlier_files_are_never_replaced(self):
        """Each chart takes the next number of seconds that no file holds."""
        now = int(time.time())
        earlier = {self.out / ("chart%d.prn" % (now + i)) for i in range(-1, 6, 2)}
        for path in earlier:
            path.write_bytes(b"earlier")
        answers = self.answers(*(self.create_chart(key=key) for key in ("7", "8", "7", "8")))
        charts = [self.assert_chart_path(answer, 0) for answer in answers]
        self.assertEqual(len(set(charts)), 4, answers)
        self.assertFalse(set(charts) & earlier, answers)
        for path in earlier:
            self.assertEqual(path.read_bytes(), b"earlier")
        for chart in charts:
            self.assertTrue(chart.read_bytes().startswith(b"%!PS"), chart)
        # The two kinds of chart differ: none was written over by another.
        self.assertEqual(charts[0].read_bytes(), charts[2].read_bytes())
        self.assertNotEqual(charts[0].read_bytes(), charts[1].read_bytes())

    def test_empty_spectrometer_file_hands_the_library_the_folder(self):
        folder = hostlib.to_program_path(self.install / "Spectrometer") + SEP
        self.assertEqual(self.answers(drying_time_request(spectrometer="")),
                         ["0,GetDryingTime,180"])
        self.assertEqual(self.trace_path(), folder)
        answer, = self.answers(self.create_chart(spectrometer=""))
        self.assertTrue(self.assert_chart_path(answer, 0).exists())
        self.assertEqual(self.trace_path(), folder)

    def test_unwritable_output_answers_3_with_the_path(self):
        for folder in (self.work / "missing", hostlib.unwritable_folder(self)):
            with self.subTest(folder=str(folder)):
                answer, = self.answers(self.create_chart(folder=folder))
                chart = self.assert_chart_path(answer, 3, folder)
                self.assertFalse(chart.exists())

    def test_full_disk_leaves_no_chart_cut_short(self):
        # The chart (10,587 bytes) stops at 8,192 on a disk that is full.
        result = hostlib.run(PROGRAM, [self.create_chart()], env=self.env, bin_dir=self.install,
                             file_size_limit=8192)
        self.assertEqual(result.returncode, 0, result.stderr)
        answer, = result.lines
        self.assertFalse(self.assert_chart_path(answer, 3).exists())
        self.assertEqual(list(self.out.iterdir()), [])

    def test_output_folder_with_spaces_commas_and_accents(self):
        folder = self.work / "Charts, été 2026"
        folder.mkdir()
        answer, = self.answers(self.create_chart(folder=folder))
        chart = self.assert_chart_path(answer, 0, folder)
        self.assertTrue(chart.read_bytes().startswith(b"%!PS"))

    def test_path_fields_with_a_nul_or_empty_answer_2_and_touch_no_file(self):
        # The system calls would stop the output folder at the NUL and replace
        # the file "keep" with the chart.
        keep = self.work / "keep"
        keep.write_bytes(b"precious")
        folder = hostlib.percent_encode(hostlib.to_program_path(keep))
        fields = self.create_chart().split(",")
        for name, index, value, answer in (
                ("output folder with %00", 7, folder + "%00", "2,CreateChart,"),
                ("output folder with %zz", 7, folder + "%zz", "2,CreateChart,"),
                ("empty output folder", 7, "", "2,CreateChart,"),
                ("spectrometer file with %00", 4, SPECTROMETER + "%00x", "2,CreateChart,")):
            with self.subTest(name):
                line = ",".join(fields[:index] + [value] + fields[index + 1:])
                drying = drying_time_request().split(",")
                if index == 4:
                    drying[4] = value
                drying = ",".join(drying)
                expected = [answer, "2,GetDryingTime,0" if index == 4 else "0,GetDryingTime,180"]
                self.assertEqual(self.answers(line, drying), expected)
                self.assertEqual(keep.read_bytes(), b"precious")
                self.assertLessEqual({p.name for p in self.work.iterdir()},
                                     {"keep", "out", "trace.txt"})
                self.assertEqual(list(self.out.iterdir()), [])

    def test_missing_spectrometer_file_answers_4(self):
        self.assertEqual(self.answers(self.create_chart(spectrometer="none.spd")),
                         ["4,CreateChart,"])

    def test_module_is_deleted_and_library_unloaded_on_every_path(self):
        chart, drying = self.create_chart(), drying_time_request()
        cases = [(chart, {}, "0,CreateChart,"),
                 (chart, {"LUMO1SIM_FAIL": "LUMX_GeneratePrnBinary=0x300000"}, "4,CreateChart,"),
                 (chart, {"LUMO1SIM_FAIL": "LUMX_GetContainerSize=0x200000"}, "2,CreateChart,"),
                 (drying, {}, "0,GetDryingTime,180"),
                 (drying, {"LUMO1SIM_FAIL": "LUMX_GetDryingTime=0x100000"}, "1,GetDryingTime,0")]
        for line, env, start in cases:
            with self.subTest(request=line.split(",")[0], env=env):
                self.trace_file.unlink(missing_ok=True)
                with hostlib.Session(PROGRAM, env=dict(self.env, **env),
                                     bin_dir=self.install) as session:
                    session.send(line)
                    answer = session.read_line()
                    self.assertTrue(answer.startswith(start), answer)
                    # Already done when the answer came.
                    trace = self.trace()
                    self.assertEqual(trace[0], "load")
                    self.assertTrue(trace[-2].startswith("LUMX_DeleteModule module=1 "), trace)
                    self.assertEqual(trace[-1], "unload")
                    self.assertEqual(session.close(), 0)


class LibraryStatusTest(SheetforgeCase):
    def test_statuses_are_translated(self):
        cases = [
            ("LUMX_CreateModule=0x100000", "1,CreateChart,", "1,GetDryingTime,0"),
            ("LUMX_CreateModule=0x210000", "2,CreateChart,", "2,GetDryingTime,0"),
            ("LUMX_CreateModule=0x410000", "4,CreateChart,", "4,GetDryingTime,0"),
            ("LUMX_CreateModule=0x123", "99,CreateChart,", "99,GetDryingTime,0"),
            ("LUMX_GetDryingTime=0x310000", "written", "4,GetDryingTime,0"),
            ("LUMX_GetContainerSize=0x400000", 4, "0,GetDryingTime,180"),
            ("LUMX_GeneratePrnBinary=0x200000", 2, "0,GetDryingTime,180"),
            ("LUMX_GeneratePrnBinary=0x500000", 99, "0,GetDryingTime,180"),
        ]
        for fault, chart_answer, drying_answer in cases:
            with self.subTest(fault=fault):
                # Charts of the same second share a name.
                self.out = pathlib.Path(hostlib.work_folder(self))
                chart, drying = self.answers(self.create_chart(), drying_time_request(),
                                             env={"LUMO1SIM_FAIL": fault})
                self.assertEqual(drying, drying_answer)
                if isinstance(chart_answer, int):
                    # Failed after the path was chosen: it is answered, nothing
                    # is written.
                    self.assertFalse(self.assert_chart_path(chart, chart_answer).exists())
                elif chart_answer == "written":
                    self.assertTrue(self.assert_chart_path(chart, 0).exists())
                else:
                    self.assertEqual(chart, chart_answer)

    def test_empty_container_writes_an_empty_file(self):
        answer, = self.answers(self.create_chart(), env={"LUMO1SIM_CONTAINER_SIZE": "0"})
        self.assertEqual(self.assert_chart_path(answer, 0).read_bytes(), b"")


class BrokenRequestTest(SheetforgeCase):
    """Errors that break a request are answered with 99 and logged, and the
    program reads on."""

    def assert_broken(self, lines, message, env=None, traced=False):
        result = self.run_program(*lines, "Foo", env=env)
        expected = ["99,CreateChart," if line.startswith("CreateChart") else "99,GetDryingTime,0"
                    for line in lines]
        self.assertEqual(result.lines, expected + ["5,UnknownRequest"])
        self.assertEqual(result.log_messages().count(message), len(lines), result.stderr)
        if traced:
            after = result.stderr.split(message + "\n", 1)[1].splitlines()
            self.assertRegex(after[0], r"^[0-9A-F]{8,16}")
        return result

    def test_missing_library(self):
        os.remove(self.install / LIBRARY)
        self.assert_broken([self.create_chart(), "GetDryingTime"], "LUMO1 load error.")

    def test_library_without_an_export(self):
        shutil.copy2(no_version_library(), self.install / LIBRARY)
        self.assert_broken([self.create_chart(), drying_time_request()],
                           "LUMX_GetVersionNumber load error.")
        self.assertEqual(self.trace(), ["load", "unload"] * 2)

    def test_unsupported_spectrometer(self):
        self.assert_broken([self.create_chart(key="10"), drying_time_request(key="-1")],
                           "unsupported spectrometer", traced=True)

    def test_malformed_numbers(self):
        self.assert_broken([self.create_chart(device="three"), drying_time_request(value5="")],
                           "invalid stoi argument")
        self.assert_broken([self.create_chart(key="99999999999")], "stoi argument out of range")

    def test_broken_settings_files(self):
        (self.install / "Sheetforge.ini").write_text(SETTINGS + "[MediaSizeID\n")
        self.assert_broken([self.create_chart(), drying_time_request()], "ini file broken.",
                           traced=True)

    def test_broken_debug_file(self):
        self.write_debug_ini("[Lumo1\n")
        self.assert_broken(["GetDryingTime"], "ini file broken.")
        self.write_debug_ini("[Lumo1]\nDryingTime=soon\n")
        self.assert_broken(["GetDryingTime"], "invalid stoi argument")

    def test_undecodable_field(self):
        self.assert_broken([self.create_chart() + ",%ff"], "bad conversion")


class SampleSettingsTest(unittest.TestCase):
    """The settings installed beside the program work with our library."""

    def test_sample_settings_make_a_chart(self):
        work = hostlib.work_folder(self)
        line = request("CreateChart", "8", "9", "1", "i1Pro3.spd", "0", "4",
                       hostlib.to_program_path(work), *TEXTS)
        result = hostlib.run(PROGRAM, [line, drying_time_request(spectrometer="i1Pro3.spd",
                                                                 kind="4")])
        self.assertEqual(result.lines[0].split(",")[0], "0", result.stderr)
        self.assertEqual(result.lines[1], "0,GetDryingTime,300")
        self.assertEqual(len(list(work.glob("chart*.prn"))), 1)


if __name__ == "__main__":
    unittest.main()
