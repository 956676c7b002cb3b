"""The host's side of the demos: starts the built programs of one build
(natively, or the Windows programs under Wine in the build's own prefix),
talks to them over standard input and output and prints the conversation as
it happens, each line stamped with the time since the demo began."""
import os
import pathlib
import subprocess
import sys
import threading
import time
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parents[1]


class Build:
    """The programs of one preset: build/<preset>/bin."""

    def __init__(self, preset):
        self.preset = preset
        self.windows = preset == "win32"
        self.dir = ROOT / "build" / preset
        self.bin = self.dir / "bin"

    def command(self, program):
        if self.windows:
            return ["wine", str(self.bin / (program + ".exe"))]
        return [str(self.bin / program)]

    def environment(self, **extra):
        env = dict(os.environ)
        if self.windows:
            env.update(WINEPREFIX=str(self.dir / "wineprefix"), WINEARCH="win32")
        env["WINEDEBUG"] = "-all"
        env.update(extra)
        return env

    def program_path(self, path):
        """A path as the program sees it: Z:\\... under Wine."""
        text = str(path)
        return "Z:" + text.replace("/", "\\") if self.windows else text

    def local_path(self, text):
        """A path the program named, as a path here."""
        if self.windows and text[:2].upper() == "Z:":
            return pathlib.Path(text[2:].replace("\\", "/"))
        return pathlib.Path(text)


def encode(text):
    """The programs' field encoding: UTF-8, unreserved kept, the rest %xx."""
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        out.append(ch if ch.isascii() and (ch.isalnum() or ch in "-._~") else "%%%02x" % byte)
    return "".join(out)


def decode(field):
    return urllib.parse.unquote(field)


class Transcript:
    """The conversation's lines: "host <" the host's requests, "<program> >"
    the program's answers."""

    def __init__(self):
        self.start = time.monotonic()

    def say(self, who, sign, text, note=""):
        stamp = "%7.3f s" % (time.monotonic() - self.start)
        print("%s  %-11s %s  %s%s" % (stamp, who, sign, text, note), flush=True)

    def request(self, text):
        self.say("host", "<", text)

    def answer(self, program, text, note=""):
        self.say(program, ">", text, note)


class LineSession:
    """A program that reads one request per line and answers in lines while
    it works (Chromavane, Sheetforge); its log goes to log_path."""

    def __init__(self, build, program, transcript, log_path, env=None, notes=None):
        self.program = program
        self.transcript = transcript
        self.notes = notes or (lambda answer: "")
        self.proc = subprocess.Popen(build.command(program), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=open(log_path, "wb"),
                                     env=env or build.environment())
        self.answers = []
        self.arrived = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.transcript.answer(self.program, line, self.notes(line))
            with self.arrived:
                self.answers.append(line)
                self.arrived.notify_all()
        with self.arrived:
            self.answers.append(None)
            self.arrived.notify_all()

    def send(self, line, until, timeout=120):
        """Writes the request, then waits for the first answer that until
        accepts (or the program's end) and returns it (None at the end)."""
        with self.arrived:
            self.answers.clear()
        self.transcript.request(line)
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        def awaited(answer):
            return answer is None or until(answer)

        with self.arrived:
            if not self.arrived.wait_for(lambda: any(map(awaited, self.answers)), timeout):
                sys.exit("%s: no answer within %d s" % (self.program, timeout))
            return next(filter(awaited, self.answers))

    def close(self, last=None, timeout=60):
        """Sends the last request, if any, ends the input and returns the
        exit code once every answer has been read."""
        if last is not None:
            self.transcript.request(last)
            self.proc.stdin.write((last + "\n").encode("utf-8"))
        self.proc.stdin.close()
        code = self.proc.wait(timeout)
        self.reader.join(10)
        return code


def answered(name):
    """Accepts the answer of the named request: "<code>,<name>..."."""
    return lambda answer: answer.split(",")[1:2] == [name]


def scan_ended(answer):
    """The end of a Chromavane scan: its CID, a refused start or a last-resort
    answer."""
    return (",ScanComplete" in answer or answer.startswith("-1,") or
            answered("StartScan")(answer) and not answer.startswith("0,"))


def chromavane_notes(build):
    """The files Chromavane names in its answers, as paths here."""
    def note(answer):
        fields = answer.split(",")
        if len(fields) >= 3 and fields[1] in ("GetChartInfo", "ScanComplete") and fields[2]:
            return "   <- %s" % build.local_path(decode(fields[2]))
        return ""
    return note


def run_request(build, program, token, transcript, log_path, env, timeout=300):
    """One request to a fresh process of a program whose answers carry no
    line end (Pressbridge): all it writes before it ends is the answer.
    Returns the answer and the exit code."""
    transcript.request(token)
    with open(log_path, "ab") as log:
        proc = subprocess.run(build.command(program), input=(token + "\n").encode("utf-8"),
                              stdout=subprocess.PIPE, stderr=log, env=env, timeout=timeout)
    answer = proc.stdout.decode("utf-8", "replace").rstrip("\r\n")
    transcript.answer(program, answer)
    return answer, proc.returncode
