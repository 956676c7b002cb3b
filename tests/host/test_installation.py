"""An installation folder copied elsewhere, here to a folder named with
letters outside ASCII, runs on its own files alone: the libraries it binds by
import come from its own folder, not from the build tree, and the instrument
stand-in reads its chart from there."""
import pathlib
import shutil
import tempfile
import unittest

import hostlib
from test_chromavane_i1pro3 import (ONE_PAGE, PROGRAM, TIMEOUT, I1Pro3Case, init_line,
                                    scan_answers)

INSTRUMENT_LIBRARY = "i1Pro3.dll"


class CopiedInstallationTest(I1Pro3Case):
    def setUp(self):
        super().setUp()
        parent = pathlib.Path(tempfile.mkdtemp(prefix="corvid-copy-"))
        self.addCleanup(shutil.rmtree, parent, True)
        self.install = parent / "Prüfstand Ölmühle ß"
        shutil.copytree(hostlib.BIN_DIR, self.install)

    def start_copy(self, scenario):
        session = hostlib.Session(PROGRAM, env={"I1PRO3SIM_SCENARIO": scenario},
                                  bin_dir=self.install)
        self.addCleanup(session.kill)
        try:
            session.send(init_line(ONE_PAGE, self.work))
        except BrokenPipeError:
            pass  # a program that did not start
        return session

    def test_copy_measures_a_chart_from_its_own_folder(self):
        # The operator's sheet comes from the copy's chart file: a scan is
        # only accepted line by line when its spectra are that chart's.
        session = self.start_copy("trace %s;chart 1" % hostlib.to_program_path(self.trace))
        self.assertEqual(session.read_line(TIMEOUT), "0,Init")
        self.open_and_calibrate(session)
        expected = scan_answers(ONE_PAGE)
        self.assertEqual(self.ask(session, "StartScan", len(expected)), expected)
        self.assertRegex(session.read_line(TIMEOUT), "^0,ScanComplete," + self.cid_path_pattern())
        self.exit_cleanly(session)

    def test_copy_without_the_instrument_library_does_not_fall_back_on_the_build(self):
        (self.install / INSTRUMENT_LIBRARY).unlink()
        session = self.start_copy("chart 1")
        self.assertIsNone(session.read_line(TIMEOUT), "the program answered")
        self.assertNotEqual(session.close(TIMEOUT), 0)
        if not hostlib.IS_WINDOWS:
            self.assertIn(INSTRUMENT_LIBRARY, session.stderr)


if __name__ == "__main__":
    unittest.main()
