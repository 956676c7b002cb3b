"""Chromavane's readiness probe, the file it creates and deletes in the work
folder before it answers its Init line: a folder of the probe's name takes
its place, so the probe cannot be created and Init is refused; a folder of
any other name is left alone."""
import unittest

import hostlib

PROGRAM = "Chromavane"
PROBE = "3A712ABB-9362-44C5-8D5B-CF072B9E00F9"


def init_line(folder):
    return "Init,8,1,0,2,0,142,0,0," + hostlib.percent_encode(hostlib.to_program_path(folder))


class ReadinessProbeName(unittest.TestCase):
    def test_only_a_folder_of_the_probes_name_refuses_init(self):
        cases = [
            (PROBE, "2,Init", 1),
            (PROBE[:-1] + "8", "0,Init", 0),
            ("0" + PROBE[1:], "0,Init", 0),
            (PROBE + ".tmp", "0,Init", 0),
        ]
        for name, answer, code in cases:
            with self.subTest(name):
                work = hostlib.work_folder(self)
                (work / name).mkdir()
                result = hostlib.run(PROGRAM, [init_line(work), "Exit"])
                self.assertEqual((result.lines, result.returncode), ([answer], code))
                self.assertEqual([p.name for p in work.iterdir()], [name])


if __name__ == "__main__":
    unittest.main()
