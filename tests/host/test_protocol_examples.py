"""Every example conversation of docs/protocol.md, run against the real
programs on the stand-ins and compared line by line as the other host tests
compare answers, so that the reference cannot drift from the programs.

An example is an HTML comment that names the program and sets up the
stand-ins, followed by a fenced block of the conversation:

    <!-- example: Chromavane
    I1PRO3SIM_SCENARIO=chart 1;all      an environment variable
    printer: status=busy                a setting of the simulated printer
    file cid.dat: cid 2026-12-01 09:30:00   a CID of chart 1 in the work folder
    -->
    ```text
    > request line                      what the host writes
    < answer line                       what the program writes
    exit 0                              end of input; the program's exit code
    ```

Placeholders in braces stand for what differs between runs and builds
(docs/protocol.md lists them). A settings file shown in the document
(`<!-- settings: Sheetforge.ini -->` before an ini block) must read as the
one installed beside the programs. Run the module with --show to print what the
programs answer to each example's requests, for writing a new one.
"""
import pathlib
import re
import struct
import subprocess
import sys
import unittest

import hostlib

DOCUMENT = pathlib.Path(__file__).resolve().parents[2] / "docs" / "protocol.md"
TIMEOUT = 60
SEP = "\\" if hostlib.IS_WINDOWS else "/"
LINE_END = "\r\n" if hostlib.IS_WINDOWS else "\n"
PROGRAMS = ("Chromavane", "Sheetforge", "Pressbridge")

EXAMPLE = re.compile(r"<!-- example: (\w+)\n(.*?)-->\n```text\n(.*?)```", re.S)
SETTINGS = re.compile(r"<!-- settings: (\S+) -->\n```ini\n(.*?)```", re.S)
CONVERSATION_BLOCK = re.compile(r"```text\n(?:[^`]*\n)?> ", re.S)
PLACEHOLDER = re.compile(r"\{([^{}]+)\}")
# Values that vary within a run: matched by their form.
PATTERNS = {
    "YYYYMMDDhhmmss": r"[0-9]{14}",
    "seconds": r"[0-9]{9,11}",
}
# The Pressbridge answer that ends with a line end.
LINE_END_MARK = "\u21b5"


class Example:
    def __init__(self, program, setup, body, line):
        self.program = program
        self.line = line  # where it starts in the document
        self.env = {}
        self.printer = {}
        self.files = {}
        for entry in filter(None, (text.strip() for text in setup.splitlines())):
            if entry.startswith("printer:"):
                key, _, value = entry[len("printer:"):].strip().partition("=")
                self.printer[key] = value
            elif entry.startswith("file "):
                name, _, content = entry[len("file "):].partition(":")
                self.files[name.strip()] = content.strip()
            else:
                key, _, value = entry.partition("=")
                self.env[key] = value
        self.steps = []  # (kind, text): ">" request, "<" answer, "exit" code
        for text in body.splitlines():
            if text.startswith("> ") or text.startswith("< ") or text in ("<", ">"):
                self.steps.append((text[0], text[2:]))
            elif text.startswith("exit "):
                self.steps.append(("exit", text[5:]))
            else:
                raise ValueError("line %d: not a conversation line: %r" % (line, text))

    def __str__(self):
        return "%s example at line %d" % (self.program, self.line)


def settings_lines(text):
    """An INI file's sections and keys, without comments and blank lines."""
    return [line.strip() for line in text.splitlines()
            if line.strip() and not line.strip().startswith(";")]


def examples(text):
    found = []
    for match in EXAMPLE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        found.append(Example(match.group(1), match.group(2), match.group(3), line))
    return found


def cid_of_chart_1(date):
    """A CID of the chart library's format for chart 1 (6 patches), dated."""
    numbers = [int(n) for n in re.split(r"[- :]", date)]
    header = struct.pack("<6i4s3i", *numbers, b"TKC1", 1, 101, 6) + bytes(16)
    colours = b"".join(struct.pack("<3f", 0.1 * i, 0.2, 0.3) for i in range(6))
    return header + colours


class Run:
    """One example against the programs: its work folder, its printer and
    the values of its placeholders."""

    def __init__(self, test_case, example):
        self.case = test_case
        self.example = example
        self.work = hostlib.work_folder(test_case)
        self.values = {
            "work": hostlib.percent_encode(hostlib.to_program_path(self.work)),
            "/": hostlib.percent_encode(SEP),
        }
        self.env = {key: self.expand(value, encoded=False)
                    for key, value in example.env.items()}
        for name, content in example.files.items():
            kind, _, argument = content.partition(" ")
            if kind != "cid":
                raise ValueError("%s: unknown file kind %r" % (example, kind))
            (self.work / name).write_bytes(cid_of_chart_1(argument))
        if example.program == "Pressbridge":
            self.set_up_printer()

    def set_up_printer(self):
        import pressbridge_printers as printers
        printer = printers.PRINTER
        self.values["printer"] = hostlib.percent_encode(printer)
        self.values["printer list"] = printer_list(printers)
        self.env = dict(printers.ENV, **self.env)
        printers.cancel_held_jobs()
        slots = printers.SIM_DIR / (printer.replace(" ", "%20") + ".slots")

        def clear_slots():
            if slots.exists():
                slots.unlink()
        clear_slots()
        self.case.addCleanup(clear_slots)
        if self.example.printer:
            block = printers.sim_printer(printer, **self.example.printer)
            block.__enter__()
            self.case.addCleanup(block.__exit__, None, None, None)

    def expand(self, text, encoded=True):
        """A request with its placeholders filled in."""
        def value(match):
            name = match.group(1)
            if name == "work" and not encoded:
                return hostlib.to_program_path(self.work)
            if name not in self.values:
                raise ValueError("%s: no value for {%s} in a request" % (self.example, name))
            return self.values[name]
        return PLACEHOLDER.sub(value, text)

    def pattern(self, text):
        """An answer as a regular expression: its placeholders by their
        value or their form."""
        out, position = [], 0
        for match in PLACEHOLDER.finditer(text):
            out.append(re.escape(text[position:match.start()]))
            name = match.group(1)
            if name in self.values:
                out.append(re.escape(self.values[name]))
            elif name in PATTERNS:
                out.append(PATTERNS[name])
            else:
                raise ValueError("%s: unknown placeholder {%s}" % (self.example, name))
            position = match.end()
        out.append(re.escape(text[position:]))
        return "".join(out)


def printer_list(printers):
    """GetPrinterList's answer on this build: its test printers, which both
    spoolers list by name, case aside."""
    entries = sorted(((name, driver, connection)
                      for name, driver, connection, _ in printers.PRINTERS),
                     key=lambda entry: entry[0].lower())
    return ",".join([str(len(entries))] + ["%s,%s,%d" % entry for entry in entries])


def show_answers(session, quiet=4):
    """Prints the answer lines that come until none has come for quiet
    seconds."""
    while True:
        try:
            answer = session.read_line(quiet)
        except TimeoutError:
            return
        if answer is None:
            return
        print("< %s" % answer)


def line_program_conversation(run, show=False):
    """Chromavane and Sheetforge: each request is sent and the answer lines
    that the example shows after it are read and compared."""
    session = hostlib.Session(run.example.program, env=run.env)
    run.case.addCleanup(session.kill)
    steps = run.example.steps
    exit_code = None
    for index, (kind, text) in enumerate(steps):
        if kind == ">":
            session.send(run.expand(text))
            if show:
                print("> " + run.expand(text))
                show_answers(session)
        elif kind == "<":
            if show:
                continue
            answer = session.read_line(TIMEOUT)
            run.case.assertIsNotNone(answer,
                                     "%s: the program ended before %r" % (run.example, text))
            if not re.fullmatch(run.pattern(text), answer):
                run.case.fail("%s, step %d:\nexpected %r\nanswered %r"
                              % (run.example, index + 1, text, answer))
        else:
            exit_code = int(text)
    code = session.close(TIMEOUT)
    rest = session.remaining_lines()
    if show:
        for answer in rest:
            print("< %s" % answer)
        print("exit %d" % code)
        return
    run.case.assertEqual(rest, [], "%s: answers the example does not show" % run.example)
    run.case.assertIsNotNone(exit_code, "%s: no exit code" % run.example)
    run.case.assertEqual(code, exit_code, "%s: exit code" % run.example)


def run_to_files(run, program, requests):
    """Runs the program on the requests with its output going to files, not
    pipes: under Wine a process that starts Wine's desktop leaves it holding
    what the process inherited for some 20 seconds after the end. Answers
    the exit code and the output."""
    stdin = run.work / "input.txt"
    stdin.write_bytes("".join(line + "\n" for line in requests).encode("utf-8"))
    stdout, stderr = run.work / "output.txt", run.work / "log.txt"
    with open(stdin, "rb") as i, open(stdout, "wb") as o, open(stderr, "wb") as e:
        proc = subprocess.Popen(hostlib._command(program, None), stdin=i, stdout=o, stderr=e,
                                env=hostlib._environment(run.env))
        try:
            returncode = proc.wait(TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    return returncode, stdout.read_bytes().decode("utf-8", errors="replace")


def pressbridge_conversation(run, show=False):
    """Pressbridge: its answers carry no line end (but SendPrintfile's), so
    every request is written, the input ends and the whole output is
    compared with the answers one after another, as the host sees it."""
    requests = [run.expand(text) for kind, text in run.example.steps if kind == ">"]
    returncode, output = run_to_files(run, "Pressbridge", requests)
    if show:
        print("\n".join("> " + token for token in requests))
        print("< " + output.replace(LINE_END, LINE_END_MARK))
        print("exit %d" % returncode)
        return
    answers = [text for kind, text in run.example.steps if kind == "<"]
    expected = "".join(run.pattern(text).replace(re.escape(LINE_END_MARK), re.escape(LINE_END))
                       for text in answers)
    if not re.fullmatch(expected, output):
        run.case.fail("%s:\nexpected %r\nanswered %r"
                      % (run.example, "".join(answers), output.replace(LINE_END, LINE_END_MARK)))
    codes = [int(text) for kind, text in run.example.steps if kind == "exit"]
    run.case.assertEqual(len(codes), 1, "%s: one exit code" % run.example)
    run.case.assertEqual(returncode, codes[0], "%s: exit code" % run.example)


def converse(test_case, example, show=False):
    run = Run(test_case, example)
    if example.program == "Pressbridge":
        pressbridge_conversation(run, show)
    else:
        line_program_conversation(run, show)


class ProtocolExamples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text = DOCUMENT.read_text(encoding="utf-8")
        cls.examples = examples(cls.text)

    def test_every_conversation_is_an_example(self):
        self.assertEqual(len(CONVERSATION_BLOCK.findall(self.text)), len(self.examples),
                         "a conversation block without its example comment")
        self.assertEqual(sorted({e.program for e in self.examples}), sorted(PROGRAMS))
        for example in self.examples:
            with self.subTest(str(example)):
                self.assertIn(example.program, PROGRAMS)
                self.assertEqual(example.steps[0][0], ">", "starts with a request")
                self.assertEqual([kind for kind, _ in example.steps].count("exit"), 1)
                self.assertEqual(example.steps[-1][0], "exit", "ends with its exit code")

    def test_settings_files_shown_as_installed(self):
        shown = SETTINGS.findall(self.text)
        self.assertTrue(shown)
        for name, block in shown:
            with self.subTest(name):
                installed = (hostlib.BIN_DIR / name).read_text(encoding="utf-8")
                self.assertEqual(settings_lines(block), settings_lines(installed))

    def run_examples(self, program):
        for example in self.examples:
            if example.program == program:
                with self.subTest(str(example)):
                    try:
                        converse(self, example)
                    finally:
                        # Each example starts from the stand-ins' defaults.
                        self.doCleanups()

    def test_chromavane(self):
        self.run_examples("Chromavane")

    def test_sheetforge(self):
        self.run_examples("Sheetforge")

    def test_pressbridge(self):
        self.run_examples("Pressbridge")


def show(numbers):
    """Prints what the programs answer to the requests of the examples (all,
    or those starting at the given document lines)."""
    case = unittest.TestCase()
    for example in examples(DOCUMENT.read_text(encoding="utf-8")):
        if numbers and example.line not in numbers:
            continue
        print("--- %s" % example)
        try:
            converse(case, example, show=True)
        finally:
            case.doCleanups()


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--show":
        show({int(n) for n in sys.argv[2:]})
    else:
        unittest.main()
