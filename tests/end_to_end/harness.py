"""What every end-to-end module shares: the settings of the run, the files
that cases are made of, the texts the tool prints, and the runner that runs
the built tool in a fresh folder per case and compares its standard output,
standard error, exit status and files byte for byte.

The settings are given once, by run.py, before any module of cases is
imported: a module reads them as it defines its cases, since some are
skipped on one kind of build or another.
"""

import dataclasses
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    import pty
    import resource
except ImportError:  # not on Windows
    pty = resource = None

try:
    import jsonschema
except ImportError:  # python3-jsonschema is not there
    jsonschema = None


@dataclasses.dataclass(frozen=True)
class Settings:
    """How the tool under test is run and what it is expected to show.

    `wrapper` runs the binary through another program (an emulator,
    valgrind), one word of its command line at a time; `windows` expects
    what a Windows build shows: console lines that end in CR LF, as text
    streams do there, and the answers of its file system; `sanitized` tells
    that the binary carries the sanitizers' runtime, which needs the whole
    address space and can't run under strace; `build_programs` maps "make",
    "ninja" and "cmake" to the build programs that the dependency-file cases
    build with; `version` is the version the build gave the tool.
    """
    binary: str
    version: str
    wrapper: tuple = ()
    windows: bool = False
    sanitized: bool = False
    build_programs: dict = dataclasses.field(default_factory=dict)

    @property
    def wrapped(self):
        """Whether the tool runs under another program."""
        return bool(self.wrapper)

    @property
    def own_process(self):
        """Whether the tool runs as a plain process of its own, as the cases
        that limit its memory or fail its calls need: no emulator, no
        valgrind, no sanitizers."""
        return not self.wrapped and not self.sanitized


settings = None


def configure(chosen):
    """Sets the settings that the modules of cases read."""
    global settings
    settings = chosen


def tool(*args):
    """The command line that runs the tool with `args`."""
    return list(settings.wrapper) + [settings.binary] + list(args)


# A case that runs longer has hung: it is ended, with every process it
# started.
TIMEOUT = 300


def start(command, **options):
    """Starts `command` as the leader of a session of its own, so that a
    case that times out can end it together with what it started (strace
    and the tool under it, a shell and its children)."""
    return subprocess.Popen(command, start_new_session=True, **options)


def stop(process):
    """Kills `process`'s whole process group if the process still runs,
    and waits for it."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def finish(process, stdin=None, timeout=None):
    """Gives `process` its standard input and waits for its standard output
    and error, as `communicate` does; after `timeout` seconds (TIMEOUT by
    default) it is killed with its group and the case fails."""
    timeout = TIMEOUT if timeout is None else timeout
    try:
        return process.communicate(stdin, timeout=timeout)
    except subprocess.TimeoutExpired:
        stop(process)
        raise AssertionError("%s ran for more than %d s: it was ended with "
                             "its process group" % (process.args[0], timeout))


PROG = bytes((i * 7 + 3) & 0xFF for i in range(0x20000))
DATA = bytes((i * 13 + 1) & 0xFF for i in range(0x8000))
TYPICAL_AUTO = (b"echo building the demo\r\n"
                b"local dload prog.bin 80010000\r\n"
                b"set x 1\r\n"
                b"local dload data.bin 80090000\r\n"
                b"go\r\n")
TYPICAL_FILES = {"auto.txt": TYPICAL_AUTO, "prog.bin": PROG, "data.bin": DATA}
TYPICAL_LINES = (b"Processing: prog.bin   Address: 0x80010000 Len:0x20000\n"
                 b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "examples")

MAP_SCHEMA = os.path.join(EXAMPLES, "..", "share", "nimbrel", "map.schema.json")


def example_files():
    """The example's auto file and data files, by name."""
    files = {}
    for name in ("demo.auto", "prog.bin", "data.bin"):
        with open(os.path.join(EXAMPLES, name), "rb") as f:
            files[name] = f.read()
    return files


def reference():
    """The reference page, which quotes the example's runs and recipes."""
    with open(os.path.join(EXAMPLES, "..", "doc", "reference.md"), "rb") as f:
        return f.read()

NO_SUCH_FILE = b": No such file or directory\n"
OUT_OF_MEMORY = b"Can't allocate memory!"
DIRECTORY = object()  # in a files table: make a folder by that name
FIFO = object()  # in a files table: a named pipe, with a writer behind it
LONE_FIFO = object()  # in a files table: a named pipe that no one opens to write


def schema_missing():
    """Why maps can't be held to their schema here, or None when they can."""
    if jsonschema is None:
        return "python3-jsonschema is not there"
    return None


def map_schema_errors(text):
    """What the map schema finds wrong with the JSON `text`, one message
    each; none where python3-jsonschema is missing."""
    if jsonschema is None:
        return []
    with open(MAP_SCHEMA, "rb") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    return ["%s: %s" % ("/".join(map(str, error.absolute_path)), error.message)
            for error in validator.iter_errors(json.loads(text))]


def is_map(content):
    """Whether a file's `content` is a map that the tool wrote."""
    return content is not None and content.startswith(b'{\n  "map_version": ')


def version_line():
    """What --version prints."""
    return b"Nimbrel %s\n" % settings.version.encode()


def usage():
    """The usage text, which a wrong command line prints."""
    return (b"Nimbrel %s - Korvane RAM image grabber\n" % settings.version.encode() +
            b"Written by the Nimbrel developers\n"
            b"\n"
            b"Reads a TERVOX auto file, loads all files into a virtual Korvane\n"
            b"RAM, then grabs a section of that RAM into a file.\n"
            b"Usage: NIMBREL <auto filename> <save filename> [grab start address]\n"
            b"Specify the grab start address is HEX (with no leading '0x')\n"
            b"Default grab start address is 0x80090000.\n"
            b"The tool automatically works out the largest referenced address.\n"
            b"The top 2 bits of the address are ignored. "
            b"This doesn't affect data placement.\n")


def help_text():
    """What --help prints."""
    return usage() + (
        b"\n"
        b"Options, before the auto filename:\n"
        b"  --depfile FILE     also write FILE, a make rule naming the auto file\n"
        b"                     and the data files that the save file depends on\n"
        b"  --overlap MODE     what a load does that overwrites bytes of an\n"
        b"                     earlier load, MODE one of these words:\n"
        b"                     allow      let it (the default)\n"
        b"                     warn       report it and go on\n"
        b"                     identical  report it and fail if a byte changes\n"
        b"                     error      report it and fail\n"
        b"  --map FILE         also write FILE, a JSON map of the loads and of\n"
        b"                     the load that each byte of the save file came from\n"
        b"  --data-folder DIR  open each data file whose name is relative in DIR\n"
        b"  --fill HH          make each byte of the section that no load wrote\n"
        b"                     HH, one or two hex digits (0x before them or not)\n"
        b"  --limit ADDRESS    fail a load that ends past ADDRESS (hex, with no\n"
        b"                     leading '0x'), as one that doesn't fit in RAM\n"
        b"  --summary          print the RAM used and what the section holds\n"
        b"  --inputs FILE      also write FILE, the names of the auto file and\n"
        b"                     of the data files read, one a line\n"
        b"  --declared LIST    fail a load of a data file whose name, as opened,\n"
        b"                     is no line of LIST\n"
        b"  --unused-inputs FILE\n"
        b"                     also write FILE, the lines of LIST that the run\n"
        b"                     didn't read (with --declared)\n"
        b"  --prefix-map OLD=NEW\n"
        b"                     write OLD at the start of a name in the map as\n"
        b"                     NEW; the last that fits counts (many may be given)\n"
        b"  --list-inputs      print the name by which a run would open each\n"
        b"                     data file, one a line, and load none; with the\n"
        b"                     auto filename alone (and --data-folder)\n"
        b"  --quiet            print nothing but what other options ask for, unless\n"
        b"                     a load fails\n"
        b"  --crc32            print the CRC-32 of the save file once it is written\n"
        b"  --crc32-at ADDRESS\n"
        b"                     store the CRC-32 of the rest of the section in its\n"
        b"                     4 bytes at ADDRESS (hex), little-endian; implies\n"
        b"                     --crc32\n"
        b"  --hex FILE         also write FILE, Intel HEX of the section's bytes that\n"
        b"                     loads wrote (and the CRC), without the gaps between\n"
        b"  --hex-base HHHHHHHH\n"
        b"                     add HHHHHHHH (hex, at most FFE00000) to the hex\n"
        b"                     file's addresses\n"
        b"  -h, --help         print this text\n"
        b"  -V, --version      print the name and version\n"
        b"  --                 end the options (for a name that begins with --)\n")


def grabbing(start, end):
    return b"Grabbing from %08x to %08x\n" % (start, end)


def console(text):
    return text.replace(b"\n", b"\r\n") if settings.windows else text


class Sparse:
    """In a files table: a file of `size` bytes that takes no disk, zeros
    but for `tail` at its end."""

    def __init__(self, size, tail=b""):
        self.size = size
        self.tail = tail


class Link:
    """In a files table: another name for `target`, a hard or a symbolic
    link."""

    def __init__(self, target, symbolic):
        self.target = target
        self.symbolic = symbolic


def make_files(folder, files):
    """Makes the files of a table in `folder`; returns the writers of its
    named pipes."""
    writers = []
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is DIRECTORY:
            os.mkdir(path)
        elif content is FIFO:
            os.mkfifo(path)
            writers.append(FifoWriter(path))
        elif content is LONE_FIFO:
            os.mkfifo(path)
        elif isinstance(content, Sparse):
            with open(path, "wb") as f:
                f.truncate(content.size)
                f.seek(content.size - len(content.tail))
                f.write(content.tail)
        elif isinstance(content, Link):
            target = os.path.join(folder, content.target)
            (os.symlink if content.symbolic else os.link)(target, path)
        else:
            with open(path, "wb") as f:
                f.write(content)
    return writers


class FifoWriter(threading.Thread):
    """Writes a few bytes into a named pipe once a reader opens it."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.start()

    def run(self):
        try:
            with open(self.path, "wb") as f:
                f.write(b"from the pipe")
        except BrokenPipeError:
            pass

    def finish(self):
        # A pipe that the tool never opened holds its writer until someone
        # reads.
        if self.is_alive():
            reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
            self.join(10)
            os.close(reader)
        self.join(10)


@dataclasses.dataclass(frozen=True)
class Conditions:
    """What a run is given besides its files and arguments: its standard
    input; a file to write its standard output into (`stdout`, such as
    /dev/full), in place of the pipe that the case reads it from; a
    `prefix` command that runs the tool (strace, say); the `modes` of some
    of its files; the standard descriptors to close in the tool's process
    (`closed`); a limit of its address space (`memory`) and of the files it
    writes (`file_size`), in bytes; and whether its standard error goes to
    the pipe of its standard output (`one_pipe`), as a build log takes
    both, where the case expects the two as its standard output."""
    stdin: bytes = b""
    stdout: str = None
    one_pipe: bool = False
    prefix: tuple = ()
    modes: dict = dataclasses.field(default_factory=dict)
    closed: tuple = ()
    memory: int = None
    file_size: int = None


@dataclasses.dataclass(frozen=True)
class Outcome:
    """What a run must show and leave: its standard output and error (as the
    tool writes them, before a Windows console's CR LF), its exit status,
    the content of `output_name` (None where the run must not create it),
    and the content that more names must have (None for none). With
    `stdout_as_is`, the standard output ends its lines with a line feed
    alone on Windows too."""
    stdout: bytes = b""
    stderr: bytes = b""
    status: int = 0
    output: bytes = None
    output_name: str = "out.bin"
    others: dict = dataclasses.field(default_factory=dict)
    stdout_as_is: bool = False


def option_refused(option, value, others):
    """What a run shows and leaves whose `option` can't take `value`: the
    line that says so, the usage text, status 1, and none of the files
    `others` (names that must not be) made."""
    return Outcome(stdout=usage(),
                   stderr=b"Option %s can't take '%s'\n" % (option.encode(),
                                                          value.encode()),
                   status=1, others=others)


def wine_failure(stdout, stderr, status, conditions):
    """What tells that wine, and not the tool, failed a run that showed
    `stdout`, `stderr` and `status` under `conditions`, or None. Such a run
    tells nothing of the tool: it is made again, from the same files. A
    fault of the tool's own comes back each time, and fails the case after
    the third run.

    Now and then, on a loaded machine, a wine client loses its server, or a
    process of wine's faults, and wine says so on the standard error before,
    instead of or after the tool's own lines (a fault as the process ends
    loses the standard output it still held). No line of the tool's own
    begins as wine's do. And now and then wine can't map its shared user
    data page as it starts the process, before any of the tool's code runs
    ("failed to map the shared user data: c0000018", on its err channel,
    which WINEDEBUG=-all silences), and exits with status 1 and nothing on
    either stream. The tool never fails without saying why
    on one of them, so a run whose two streams both came to the harness's
    pipes, open, can't show that of the tool's own.
    """
    lines = (stderr + b"\n" + stdout if conditions.one_pipe else stderr).splitlines()
    for line in lines:
        if line.startswith((b"wine: ", b"wine client error:", b"wineserver: ")):
            return repr(line)
    if (status == 1 and not stdout and not stderr and not conditions.stdout
            and not conditions.closed):
        return "status 1, and nothing on either stream"
    return None


class Run:
    """One run of the tool in a folder of its own."""

    def __init__(self, folder, files, args, conditions=Conditions()):
        self.folder = folder
        writers = make_files(folder, files)
        for name, mode in conditions.modes.items():
            os.chmod(os.path.join(folder, name), mode)

        def before_start():
            if conditions.memory is not None:
                resource.setrlimit(resource.RLIMIT_AS,
                                   (conditions.memory, conditions.memory))
            if conditions.file_size is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE,
                                   (conditions.file_size, conditions.file_size))
            for descriptor in conditions.closed:
                os.close(descriptor)

        limited = (conditions.closed or conditions.memory or
                   conditions.file_size)
        before = set(os.listdir(folder))
        for attempt in range(1, 4):
            output = (open(conditions.stdout, "wb") if conditions.stdout
                      else subprocess.PIPE)
            try:
                process = start(list(conditions.prefix) + tool(*args),
                                cwd=folder, stdin=subprocess.PIPE,
                                stdout=output,
                                stderr=(subprocess.STDOUT if conditions.one_pipe
                                        else subprocess.PIPE),
                                preexec_fn=before_start if limited else None)
                stdout, stderr = finish(process, conditions.stdin)
            finally:
                if conditions.stdout:
                    output.close()
                for writer in writers:
                    writer.finish()
            stdout = stdout or b""
            stderr = stderr or b""
            failure = wine_failure(stdout, stderr, process.returncode, conditions)
            if attempt == 3 or not (settings.windows and failure):
                break
            print("wine failed the run (%s); running it again" % failure,
                  file=sys.stderr)
            for name in set(os.listdir(folder)) - before:
                path = os.path.join(folder, name)
                (shutil.rmtree if os.path.isdir(path) else os.remove)(path)
            make_files(folder, {name: content for name, content in files.items()
                                if isinstance(content, (bytes, Sparse))})
        self.stdout, self.stderr, self.status = (stdout, stderr,
                                                 process.returncode)

    def read(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()


class Case(unittest.TestCase):
    """A group of cases. `part` names a group that the system running the
    tests may not allow (a traced process, a mount, a terminal): it is a
    test of its own in CTest, end_to_end.MODULE.PART, so that its skip
    shows there; the groups without one make up end_to_end.MODULE."""

    part = None

    def run_case(self, files, args, expected, conditions=Conditions()):
        """Runs one case and checks everything it shows and leaves. No file
        but `files` and those `expected` names may be in the folder after
        it."""
        with tempfile.TemporaryDirectory() as folder:
            if conditions.prefix:
                os.chmod(folder, 0o777)
            run = Run(folder, files, args, conditions)
            # The tool says why it fails, on one stream or the other, as
            # wine_failure counts on.
            if not (conditions.stdout or conditions.closed):
                self.assertFalse(run.status == 1 and not run.stdout and not run.stderr,
                                 "exit status 1 with nothing on either stream: "
                                 "the tool says why it fails")
            # A failure shows the whole run: what went wrong on the standard
            # output may be told on the standard error.
            shown = "standard error %r, exit status %s" % (run.stderr[:400],
                                                         run.status)
            self.assertEqual(run.stdout, expected.stdout if expected.stdout_as_is
                             else console(expected.stdout),
                             "standard output; " + shown)
            self.assertEqual(run.stderr, console(expected.stderr), "standard error")
            self.assertEqual(run.status, expected.status, "exit status")
            actual = run.read(expected.output_name)
            if expected.output is None or actual is None:
                self.assertIs(actual, expected.output, "output file")
            else:
                self.assertEqual(len(actual), len(expected.output), "output length")
                self.assertTrue(actual == expected.output, "output bytes")
            for name, content in expected.others.items():
                self.assertEqual(run.read(name), content, name)
                self.check_map(run.read(name))
            left = (set(os.listdir(folder)) - set(files) -
                    {expected.output_name} - set(expected.others))
            self.assertEqual(left, set(), "files left behind")

    def check_map(self, content):
        """Holds `content`, when it is a map the tool wrote, to the map's
        schema."""
        if is_map(content):
            self.assertEqual(map_schema_errors(content), [], "the map's schema")

    def start(self, command, **options):
        """Starts `command` as start() does, to be ended with its group when
        the case ends, however it ends."""
        process = start(command, **options)
        self.addCleanup(stop, process)
        return process


def traced():
    """Why the tool's calls can't be traced here, or None when they can."""
    if settings.windows or not settings.own_process:
        return "tracing the tool takes strace, on the tool's own, plain process"
    if not shutil.which("strace"):
        return "strace is not there"
    return None


def first_window(folder, args):
    """The system call that maps the auto file's first window, and how many
    calls of its name the run makes up to and with it, from a first traced
    run in `folder`."""
    trace = os.path.join(folder, "trace")
    # 32-bit x86 maps with mmap2.
    Run(folder, {}, args, Conditions(prefix=(
        "strace", "-o", trace, "-e", "trace=openat,mmap,mmap2")))
    with open(trace) as f:
        lines = f.readlines()
    os.remove(trace)
    # The first mapping of the auto file's descriptor after it is opened: a
    # dynamic loader maps its cache by the same descriptor before.
    opened = next(i for i, line in enumerate(lines) if '"%s"' % args[0] in line)
    descriptor = lines[opened].rsplit("=", 1)[1].strip()
    first = next(i for i in range(opened, len(lines))
                 if "PROT_READ, MAP_PRIVATE, %s, 0)" % descriptor in lines[i])
    call = lines[first].split("(")[0]
    return call, 1 + sum(1 for line in lines[:first]
                         if line.startswith(call + "("))


def failing(files, args, calls, error, created=None):
    """The prefix that runs the tool under strace so that the first of
    `calls` made on a file after it is created fails with `error`: the file
    whose name, quoted, matches the pattern `created`, by default the
    output file."""
    return on_new_file(files, args, calls, "error=" + error, created)


def on_new_file(files, args, calls, injection, created=None):
    """The prefix that runs the tool under strace so that the first of
    `calls` made on a file after it is created takes strace's `injection`
    (error=EIO, delay_exit=MICROSECONDS): the file whose name, quoted,
    matches the pattern `created`, by default the output file. A first
    traced run tells which call of the run that is."""
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace")
        Run(folder, files, args, Conditions(prefix=(
            "strace", "-o", trace, "-e", "trace=open,openat," + calls)))
        with open(trace) as f:
            lines = [line for line in f if not line.startswith("+++")]
    name = created or re.escape('"%s"' % args[-1])
    created = next(i for i, line in enumerate(lines)
                   if re.search(name, line) and "O_CREAT" in line)
    descriptor = lines[created].rsplit("=", 1)[1].strip()
    target = next(i for i in range(created + 1, len(lines)) if re.match(
        r"\w+\(%s[,)]" % descriptor, lines[i]))
    # strace counts each system call on its own, even in a class such as
    # %fstat, whose calls the C library picks (fstat for a descriptor and
    # newfstatat for a name, or newfstatat for both): the fault goes on
    # the target's own call, counted by its name.
    call = lines[target].split("(")[0]
    made = sum(1 for line in lines[:target + 1] if line.startswith(call + "("))
    return ("strace", "-o", os.devnull, "-e", "trace=" + call, "-e",
            "inject=%s:%s:when=%d" % (call, injection, made))
