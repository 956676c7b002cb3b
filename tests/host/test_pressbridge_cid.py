"""Chart IDs in the simulated printer's slots: a CID that Chromavane wrote,
stored with SetCID and read back with GetCID and its date, on an SNMP and on
a raw channel; slot rules, sizes, missing files and faulty replies."""
import os
import stat
import struct
import time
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

    def run_requests(self, *tokens, bin_dir=None, timeout=TIMEOUT, file_size_limit=None, env=None):
        env = dict(printers.ENV, KWAPI_SIM_JOURNAL=hostlib.to_program_path(self.journal),
                   **(env or {}))
        return hostlib.run("Pressbridge", tokens, env=env, bin_dir=bin_dir, timeout=timeout,
                           file_size_limit=file_size_limit)

    def set_slots(self, **slots):
        SLOTS.write_text("".join("%s %s\n" % (slot[-1], cid.hex())
                                 for slot, cid in sorted(slots.items())))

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
        sources = {size: self.file("%d.cid" % size, pattern(size))
                   for size in (300, 433, 434, 497, 498, 506)}
        with printers.sim_printer(PRINTER, channels=RAW):
            result = self.run_requests(self.set_cid(sources[300], 1))
            self.assertEqual(result.stdout_bytes, b"0")
            self.assertEqual(self.sent()[0][:6], b"HC\x2e\x00\x00\x01")
            self.journal.unlink()
            # A raw read-back brings at most 497 bytes of a CID in its 512:
            # a larger CID is written and cannot be checked.
            result = self.run_requests(self.set_cid(sources[497], 1),
                                       self.set_cid(sources[498], 1))
            self.assertEqual(result.stdout_bytes, b"0153", result.stderr)
            self.assertEqual(len(self.sent()), 3)
            self.assertIn("1 " + pattern(498).hex(), SLOTS.read_text().splitlines())
        self.journal.unlink()
        # Over SNMP the GetResponse around the read-back and the reply's head
        # take 79 bytes of the 512 with the default community and enterprise
        # number: a CID of 433 bytes is the largest checked. The
        # 512-byte write command frames with two-byte lengths and reaches
        # the slot whole; neither its echo nor its read-back can come in one
        # receive, and nothing waits for them.
        started = time.monotonic()
        result = self.run_requests(self.set_cid(sources[433], 1), self.set_cid(sources[434], 1),
                                   self.set_cid(sources[506], 1))
        self.assertEqual(result.stdout_bytes, b"0153153", result.stderr)
        self.assertLess(time.monotonic() - started, 30)
        sent = self.sent()
        self.assertEqual(len(sent), 4)
        self.assertEqual(sent[3][:2], b"\x30\x82")
        self.assertIn("1 " + large.hex(), SLOTS.read_text().splitlines())

    def test_replies_cut_short_write_no_file(self):
        out = self.work / "out.cid"
        # Over SNMP a slot of 434 bytes or more does not fit one receive.
        for size, answer in ((433, b"0,"), (434, b"29,"), (495, b"29,")):
            with self.subTest(size=size):
                self.set_slots(slot1=pattern(size))
                result = self.run_requests(self.get_cid(out, 1, 0))
                self.assertEqual(result.stdout_bytes, answer, result.stderr)
                self.assertEqual(out.read_bytes() if out.exists() else None,
                                 pattern(size) if answer == b"0," else None)
                if out.exists():
                    out.unlink()
        # A library that delivers the reply in pieces of 64 bytes: the first
        # is all the program takes.
        source = self.file("stored.cid", pattern(100))
        with printers.sim_printer(PRINTER, channels=RAW, receive_chunk=64):
            result = self.run_requests(self.get_cid(out, 1, 0), self.set_cid(source, 1))
            self.assertEqual(result.stdout_bytes, b"29,153", result.stderr)
            self.assertFalse(out.exists())
            self.assertIn("1 " + pattern(100).hex(), SLOTS.read_text().splitlines())
        with printers.sim_printer(PRINTER, channels=RAW, receive_chunk=115):
            result = self.run_requests(self.get_cid(out, 1, 0))
            self.assertEqual(result.stdout_bytes, b"0,", result.stderr)
            self.assertEqual(out.read_bytes(), pattern(100))

    @unittest.skipUnless(hostlib.IS_WINDOWS, "natively the CUPS client writes the queue's PPD, "
                         "larger than any CID, to a file of its own; a unit test fills the disk")
    def test_full_disk_keeps_the_earlier_file(self):
        self.set_slots(slot1=pattern(300))
        out = self.file("out.cid", b"the earlier CID")
        result = self.run_requests(self.get_cid(out, 1, 0), file_size_limit=100)
        self.assertEqual(result.stdout_bytes, b"153,", result.stderr)
        self.assertEqual(out.read_bytes(), b"the earlier CID")
        self.assertEqual([path.name for path in self.work.iterdir() if path.name != "kwapi.journal"],
                         ["out.cid"])
        result = self.run_requests(self.get_cid(out, 1, 0))
        self.assertEqual(result.stdout_bytes, b"0,", result.stderr)
        self.assertEqual(out.read_bytes(), pattern(300))

    def test_paths_that_are_no_regular_file(self):
        self.set_slots(slot1=pattern(20))
        if hostlib.IS_WINDOWS:
            # A serial port's name, in the current folder and in any other.
            blocking = ["COM1", hostlib.to_program_path(self.work) + "\\COM1"]
        else:
            fifo = self.work / "cid.fifo"
            os.mkfifo(fifo)
            blocking = [hostlib.to_program_path(fifo)]
        for path in blocking:
            with self.subTest(path=path):
                result = self.run_requests(
                    request("SetCID", PRINTER, 0, path, 1),
                    request("GetCID", PRINTER, 0, path, 1, 0), timeout=60)
                self.assertEqual(result.stdout_bytes, b"17153,", result.stderr)
        if not hostlib.IS_WINDOWS:
            self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        # A folder is no CID file either.
        result = self.run_requests(self.set_cid(self.work, 1), self.get_cid(self.work, 1, 0))
        self.assertEqual(result.stdout_bytes, b"17153,", result.stderr)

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
