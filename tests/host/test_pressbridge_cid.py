"""Chart IDs in the simulated printer's slots: a CID that Chromavane wrote,
stored with SetCID and read back with GetCID and its date, on an SNMP and on
a raw channel; slot rules, sizes, missing files and faulty replies."""
import os
import struct
import unittest

import hostlib
import pressbridge_printers as printers
from pressbridge_printers import request

PRINTER = printers.PRINTER
SLOTS = printers.SIM_DIR / (PRINTER.replace(" ", "%20") + ".slots")
SNMP, RAW = "4", "0x10010003"
SLOT2_DATE = "0000/00/00 00:00:00 GMT"
TIMEOUT = 120


def measured_cid(test_case):
    """The CID Chromavane writes at the end of a scan of chart 1 with the
    simulated i1Pro3."""
    work = hostlib.work_folder(test_case)
    init = "Init,8,1,0,2,0,101,0,0,%s" % hostlib.percent_encode(hostlib.to_program_path(work))
    session = hostlib.start_chromavane(test_case, init, {"I1PRO3SIM_SCENARIO": "chart 1;all"},
                                       timeout=TIMEOUT)
    for request_name in ("OpenDevice", "Calibration"):
        session.send(request_name)
        test_case.assertEqual(session.read_line(TIMEOUT), "0," + request_name)
    session.send("StartScan")
    answers = [session.read_line(TIMEOUT) for _ in range(5)]
    test_case.assertTrue(answers[-1].startswith("0,ScanComplete,"), answers)
    session.send("Exit")
    session.close(TIMEOUT)
    cids = sorted(work.glob("cid*.dat"))
    test_case.assertEqual(len(cids), 1)
    return cids[0].read_bytes()


def date_of(cid):
    return "%04d/%02d/%02d %02d:%02d:%02d GMT" % struct.unpack_from("<6i", cid)


def pattern(size):
    return bytes((i * 31 + 7) % 256 for i in range(size))


class ChartIdTest(unittest.TestCase):
    def setUp(self):
        self.work = hostlib.work_folder(self)
        self.journal = self.work / "kwapi.journal"
        printers.cancel_held_jobs()
        self.clear_slots()
        self.addCleanup(self.clear_slots)

    @staticmethod
    def clear_slots():
        if SLOTS.exists():
            SLOTS.unlink()

    def file(self, name, content):
        path = self.work / name
        path.write_bytes(content)
        return path

    def run_requests(self, *tokens, bin_dir=None, env=None):
        env = dict(printers.ENV, KWAPI_SIM_JOURNAL=hostlib.to_program_path(self.journal),
                   **(env or {}))
        return hostlib.run("Pressbridge", tokens, env=env, bin_dir=bin_dir, timeout=TIMEOUT)

    def set_cid(self, path, slot):
        return request("SetCID", PRINTER, 0, hostlib.to_program_path(path), slot)

    def get_cid(self, path, slot, with_date):
        return request("GetCID", PRINTER, 0, hostlib.to_program_path(path), slot, with_date)

    def sent(self):
        """The bytes of every KWSend the simulated library saw, in order."""
        if not self.journal.exists():
            return []
        return [bytes.fromhex(line.split()[2])
                for line in self.journal.read_text().splitlines()
                if line.startswith("KWSend ")]

    def test_measured_cid_stored_and_read_back_with_its_date(self):
        cid = measured_cid(self)
        source = self.file("measured.cid", cid)
        for channels in (SNMP, RAW):
            with self.subTest(channels=channels), printers.sim_printer(PRINTER, channels=channels):
                out = self.work / ("read-%s.cid" % ("raw" if channels == RAW else "snmp"))
                result = self.run_requests(self.set_cid(source, 1), self.get_cid(out, 1, 1))
                self.assertEqual(result.stdout_bytes.decode(), "0" + "0," + date_of(cid),
                                 result.stderr)
                self.assertEqual(out.read_bytes(), cid)
                self.assertIn("CID Date:" + date_of(cid), result.log_messages())
                # The command's letters as the channel wants them: inside the
                # SNMP request's identifier, or the raw command itself.
                sent = self.sent()
                self.assertEqual(len(sent), 3)
                if channels == RAW:
                    self.assertEqual(sent[0][:6], b"HC\x82\x00\x00\x01")
                    self.assertEqual(sent[0][6:], cid)
                    self.assertEqual(sent[1], b"HC\x02\x00\x01\x01")
                else:
                    self.assertIn(b"hc\x02\x00\x01\x01", sent[1])
                self.journal.unlink()

    def test_slots(self):
        cid = pattern(120)
        source = self.file("slot.cid", cid)
        with printers.sim_printer(PRINTER, channels=RAW):
            # 0 and 5 write and read slot 0; 2 writes slot 0 but reads slot 2.
            result = self.run_requests(self.set_cid(source, 1), self.set_cid(source, 5),
                                       self.set_cid(source, 0), self.set_cid(source, 2))
            self.assertEqual(result.stdout_bytes, b"00027")
            self.assertEqual(SLOTS.read_text().splitlines(), ["0 " + cid.hex(), "1 " + cid.hex()])
            # Slot 2 holding the same bytes confirms the write.
            SLOTS.write_text(SLOTS.read_text() + "2 " + cid.hex() + "\n")
            result = self.run_requests(self.set_cid(source, 2))
            self.assertEqual(result.stdout_bytes, b"0")

    def test_sizes(self):
        large = pattern(506)
        sources = {size: self.file("%d.cid" % size, pattern(size)) for size in (300, 506)}
        with printers.sim_printer(PRINTER, channels=RAW):
            result = self.run_requests(self.set_cid(sources[300], 1))
            self.assertEqual(result.stdout_bytes, b"0")
            self.assertEqual(self.sent()[0][:6], b"HC\x2e\x00\x00\x01")
        self.journal.unlink()
        # Over SNMP the 512-byte write command frames with two-byte lengths
        # and reaches the slot whole; its read-back cannot fit the reply
        # buffer, so the slot is not confirmed once the minute's bound on the
        # reply has passed (natively on the program's faster clock).
        result = self.run_requests(self.set_cid(sources[506], 1), env=hostlib.CLOCK_ENV)
        self.assertEqual(result.stdout_bytes, b"27", result.stderr)
        self.assertEqual(self.sent()[0][:2], b"\x30\x82")
        self.assertIn("1 " + large.hex(), SLOTS.read_text().splitlines())

    def test_cid_files(self):
        empty = self.file("empty.cid", b"")
        result = self.run_requests(self.set_cid(empty, 1), self.set_cid(self.work / "none.cid", 1))
        self.assertEqual(result.stdout_bytes, b"15317")
        self.assertEqual(result.returncode, 17)
        self.assertEqual(self.sent(), [])
        # The output file's folder does not exist.
        self.file("stored.cid", pattern(20))
        result = self.run_requests(self.set_cid(self.work / "stored.cid", 1),
                                   self.get_cid(self.work / "missing" / "out.cid", 1, 0))
        self.assertEqual(result.stdout_bytes, b"0153,")

    def test_faulty_replies_write_no_file(self):
        source = self.file("stored.cid", pattern(50))
        out = self.work / "out.cid"
        self.assertEqual(self.run_requests(self.set_cid(source, 1)).stdout_bytes, b"0")
        for fault in ("length_496", "malformed", "wrong_slot"):
            with self.subTest(fault=fault), printers.sim_printer(PRINTER, cid_read=fault):
                result = self.run_requests(self.get_cid(out, 1, 1))
                self.assertEqual(result.stdout_bytes, b"29,")
                self.assertFalse(out.exists())
        # A slot whose bytes are no CID: the date cannot be read.
        result = self.run_requests(self.get_cid(out, 1, 1), self.get_cid(out, 1, 0))
        self.assertEqual(result.stdout_bytes, b"153," b"0,")
        self.assertEqual(out.read_bytes(), pattern(50))

    def test_without_the_chart_library(self):
        install = hostlib.private_install(
            self, names={entry.name for entry in hostlib.BIN_DIR.iterdir()} -
            {"Tesk1Library.dll"})
        cid = measured_cid(self)
        SLOTS.write_text("1 %s\n2 %s\n" % (cid.hex(), cid.hex()))
        out = self.work / "out.cid"
        result = self.run_requests(self.get_cid(out, 1, 1), bin_dir=install)
        self.assertEqual(result.stdout_bytes, b"153,")
        self.assertIn("TESK1 load error.", result.log_messages())
        self.assertFalse(out.exists())
        # Slot 2's date is a fixed text: no library is needed for it.
        result = self.run_requests(self.get_cid(out, 2, 1), self.get_cid(out, 1, 0),
                                   bin_dir=install)
        self.assertEqual(result.stdout_bytes.decode(), "0," + SLOT2_DATE + "0,")
        self.assertEqual(out.read_bytes(), cid)


if __name__ == "__main__":
    unittest.main()
