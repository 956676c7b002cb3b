"""Drives the real programs through standard input and output, as the host
application does, on the native build or the Windows build under Wine.

ctest sets CORVID_BIN_DIR (the build's installation folder) and
CORVID_PLATFORM ("native" or "win32"); for win32 also WINEPREFIX.
"""
import os
import pathlib
import queue
import resource
import shutil
import signal
import subprocess
import tempfile
import threading

BIN_DIR = pathlib.Path(os.environ.get("CORVID_BIN_DIR", "../../build/native/bin")).resolve()
PLATFORM = os.environ.get("CORVID_PLATFORM", "native")
IS_WINDOWS = PLATFORM == "win32"
DEFAULT_TIMEOUT = 60
# The programs' long fixed waits (the two-minute arrival watch, the minute's
# bound on a reply) are waited out in real time on the Windows build; the
# native programs run them through their clock seam, CLOCK_SPEED times faster,
# when started with CLOCK_ENV (CORVID_TEST_CLOCK_SPEED, platform/src/Time.cpp).
CLOCK_SPEED = 1 if IS_WINDOWS else 20
CLOCK_ENV = {} if IS_WINDOWS else {"CORVID_TEST_CLOCK_SPEED": str(CLOCK_SPEED)}


def exe_name(program):
    """File name of a program: "Chromavane.exe" on Windows, "Chromavane" else."""
    return program + ".exe" if IS_WINDOWS else program


def to_program_path(path):
    """A Linux path as the program sees it: Z:\\... under Wine."""
    text = str(pathlib.Path(path).resolve()) if not str(path).startswith("Z:") else str(path)
    if IS_WINDOWS and text.startswith("/"):
        return "Z:" + text.replace("/", "\\")
    return text


def percent_encode(text):
    """The line-field encoding of the programs: UTF-8, unreserved kept, the
    rest as %xx with lower-case digits."""
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch.isascii() and (ch.isalnum() or ch in "-._~"):
            out.append(ch)
        else:
            out.append("%%%02x" % byte)
    return "".join(out)


def _command(program, bin_dir):
    path = pathlib.Path(bin_dir or BIN_DIR) / exe_name(program)
    if IS_WINDOWS:
        return ["wine", str(path)]
    return [str(path)]


def _environment(extra):
    env = dict(os.environ)
    if IS_WINDOWS:
        env.setdefault("WINEDEBUG", "-all")
        env.setdefault("WINEARCH", "win32")
    if extra:
        env.update({k: str(v) for k, v in extra.items()})
    return env


def _lines(data):
    text = data.decode("utf-8", errors="replace").replace("\r\n", "\n")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


class Result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode = returncode
        self.stdout_bytes = stdout
        self.lines = _lines(stdout)
        self.stderr = stderr.decode("utf-8", errors="replace").replace("\r\n", "\n")

    def log_messages(self):
        """The message field of every log line on standard error."""
        out = []
        for line in self.stderr.split("\n"):
            # pid, time, label:line, message
            parts = line.split("\t", 3)
            if len(parts) == 4:
                out.append(parts[3])
        return out


def _file_size_limit(limit):
    """The start-up step of a program whose files may grow to limit bytes and
    no further, as on a disk that is full: a write beyond fails (EFBIG)
    instead of ending the program with SIGXFSZ. Under Wine the limit holds
    for the program's own process; the running Wine server is not touched."""
    if limit is None:
        return None

    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def run(program, stdin_lines=(), env=None, timeout=DEFAULT_TIMEOUT, bin_dir=None, cwd=None,
        file_size_limit=None):
    """Starts the program, writes the lines (each with "\\n"), closes its input
    and waits for it to end."""
    data = "".join(line + "\n" for line in stdin_lines).encode("utf-8")
    proc = subprocess.run(_command(program, bin_dir), input=data, capture_output=True,
                          env=_environment(env), timeout=timeout, cwd=cwd,
                          preexec_fn=_file_size_limit(file_size_limit))
    return Result(proc.returncode, proc.stdout, proc.stderr)


class Session:
    """An interactive conversation: send a request, read answer lines as they
    come, as the host does while an instrument measures."""

    def __init__(self, program, env=None, bin_dir=None, cwd=None, file_size_limit=None):
        self.proc = subprocess.Popen(_command(program, bin_dir), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=_environment(env), cwd=cwd,
                                     preexec_fn=_file_size_limit(file_size_limit))
        self._lines = queue.Queue()
        self._stderr = bytearray()
        self._reader = threading.Thread(target=self._read_stdout, daemon=True)
        self._reader.start()
        self._err_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._err_reader.start()

    def _read_stdout(self):
        for raw in self.proc.stdout:
            self._lines.put(raw.decode("utf-8", errors="replace").rstrip("\r\n"))
        self._lines.put(None)

    def _read_stderr(self):
        for raw in self.proc.stderr:
            self._stderr.extend(raw)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def read_line(self, timeout=DEFAULT_TIMEOUT):
        """The next answer line; None at the end of output. Raises
        TimeoutError when nothing comes in time."""
        try:
            return self._lines.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError("no answer line within %s s" % timeout)

    def read_lines(self, count, timeout=DEFAULT_TIMEOUT):
        return [self.read_line(timeout) for _ in range(count)]

    def ask(self, request, count=1, timeout=DEFAULT_TIMEOUT):
        """Sends a request and answers the next count answer lines."""
        self.send(request)
        return self.read_lines(count, timeout)

    def close(self, timeout=DEFAULT_TIMEOUT):
        """Closes the program's input and waits for its end; answers the exit
        code. Lines not yet read stay readable with read_line."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            self._reader.join(timeout)
            self._err_reader.join(timeout)
            self._close_pipes()

    def _close_pipes(self):
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                if pipe is not None and not pipe.closed and not (
                        pipe in (self.proc.stdout, self.proc.stderr) and self._readers_alive()):
                    pipe.close()
            except OSError:
                pass

    def _readers_alive(self):
        return self._reader.is_alive() or self._err_reader.is_alive()

    def remaining_lines(self):
        out = []
        while True:
            try:
                line = self._lines.get_nowait()
            except queue.Empty:
                return out
            if line is None:
                return out
            out.append(line)

    @property
    def stderr(self):
        return bytes(self._stderr).decode("utf-8", errors="replace").replace("\r\n", "\n")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(5)
        self._err_reader.join(5)
        self._close_pipes()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def start_chromavane(test_case, init_line, env, bin_dir=None, timeout=DEFAULT_TIMEOUT):
    """A Chromavane session that has answered its Init line, killed when the
    test ends."""
    session = Session("Chromavane", env=env, bin_dir=bin_dir)
    test_case.addCleanup(session.kill)
    session.send(init_line)
    test_case.assertEqual(session.read_line(timeout), "0,Init")
    return session


def private_install(test_case, names=None):
    """A private copy of the installation folder for tests that remove a
    library, swap one in or change a settings file. names limits what is
    copied; the folder is deleted when the test ends."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="corvid-install-"))
    test_case.addCleanup(shutil.rmtree, folder, True)
    for entry in BIN_DIR.iterdir():
        if names is not None and entry.name not in names:
            continue
        if entry.is_dir():
            shutil.copytree(entry, folder / entry.name)
        else:
            shutil.copy2(entry, folder / entry.name)
    return folder


def work_folder(test_case, prefix="corvid-work-"):
    """A fresh folder deleted when the test ends."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix=prefix))

    def cleanup():
        for path in folder.rglob("*"):
            try:
                path.chmod(0o755)
            except OSError:
                pass
        folder.chmod(0o755)
        shutil.rmtree(folder, True)
    test_case.addCleanup(cleanup)
    return folder


def unwritable_folder(test_case):
    """An existing folder in which no file can be created, even by root
    (chmod does not stop root, the immutable attribute does). Falls back to a
    folder path beneath a plain file when the attribute is unavailable."""
    folder = work_folder(test_case, prefix="corvid-readonly-")
    if subprocess.run(["chattr", "+i", str(folder)], capture_output=True).returncode == 0:
        test_case.addCleanup(subprocess.run, ["chattr", "-i", str(folder)], capture_output=True)
        return folder
    blocker = folder / "not-a-folder"
    blocker.write_bytes(b"")
    return blocker / "inside"
