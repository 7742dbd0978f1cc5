#!/usr/bin/env python3
"""End-to-end tests: run the built nimbrel in a fresh folder per case and
compare its standard output, standard error, exit status and output file
byte for byte.

usage: end_to_end.py NIMBREL [--wrapper WORD]... [--windows] [--sanitized]
                     [--make PATH] [--ninja PATH] [--cmake PATH]

--wrapper runs the binary through another program (an emulator, say), one
word of its command line at a time; --windows expects what a Windows build
shows: console lines that end in CR LF, as text streams do there, and the
answers of its file system; --sanitized tells that the binary carries the
sanitizers' runtime, which needs the whole address space and can't run
under strace. --make, --ninja and --cmake name the build programs that
the dependency-file cases build with; a case whose program isn't given is
skipped.
"""

import argparse
import os
import random
import re
import select
import shlex
import shutil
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

NIMBREL = None
WRAPPER = []
BUILD_PROGRAMS = {}
# Read before the tests are defined, since some are skipped under a wrapper.
WRAPPER_NAME = any(word.startswith("--wrapper") for word in sys.argv)
WINDOWS = "--windows" in sys.argv
# The cases that limit the tool's memory or fail its calls need a process of
# its own, plain: no emulator, no valgrind, no sanitizers.
OWN_PROCESS = not WRAPPER_NAME and "--sanitized" not in sys.argv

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

USAGE = (b"Nimbrel 1.0 - Korvane RAM image grabber\n"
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

HELP = USAGE + (
    b"\n"
    b"Options, before the auto filename:\n"
    b"  --depfile FILE  also write FILE, a make rule naming the auto file\n"
    b"                  and the data files that the save file depends on\n"
    b"  --help          print this text\n"
    b"  --version       print the name and version\n"
    b"  --              end the options (for a name that begins with --)\n")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                        "examples")

NO_SUCH_FILE = b": No such file or directory\n"
OUT_OF_MEMORY = b"Can't allocate memory!"
DIRECTORY = object()  # in a files table: make a folder by that name
FIFO = object()  # in a files table: a named pipe, with a writer behind it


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


def empty_directory_length():
    """What the system reports as the length of an empty directory here."""
    with tempfile.TemporaryDirectory() as folder:
        return os.stat(folder).st_size


def short_read_file():
    """A file whose length says more than it gives, or None."""
    path = "/sys/devices/system/cpu/online"
    if WINDOWS or not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return path if len(f.read()) < os.stat(path).st_size else None


def unprivileged():
    """The command prefix that runs the tool without privileges (none for a
    user who has none), or None and the reason why it can't be had."""
    if not hasattr(os, "geteuid") or os.geteuid() != 0:
        return (), None
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None, "running as root, and setpriv is not there to drop privileges"
    prefix = (setpriv, "--reuid=65534", "--regid=65534", "--clear-groups")
    probe = subprocess.run(list(prefix) + WRAPPER + [NIMBREL],
                           capture_output=True, cwd="/")
    if probe.stdout != console(USAGE):
        return None, "the unprivileged user can't run %s" % NIMBREL
    return prefix, None


def is_32_bit(program):
    """Whether `program` is a 32-bit ELF program."""
    with open(program, "rb") as f:
        return f.read(5) == b"\x7fELF\x01"


def small_file_system():
    """The command prefix that runs the tool with a 1 MiB file system of
    its own mounted on the folder "full" of the case's folder, and copies
    what the tool left in full/out.bin out to out.bin; or None and the
    reason why no such file system can be had."""
    if WINDOWS:
        return None, "mounting a file system is POSIX's"
    unshare = shutil.which("unshare")
    if unshare is None:
        return None, "unshare is not there to mount a file system privately"
    mount = 'mount -t tmpfs -o size=1m nimbrel full'
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "full"))
        probe = subprocess.run([unshare, "-rm", "sh", "-c", mount],
                               capture_output=True, cwd=folder)
    if probe.returncode != 0:
        return None, ("no file system can be mounted here: %s"
                      % probe.stderr.decode(errors="replace").strip())
    script = (mount + ' || exit 99; "$@"; status=$?; '
              'cp full/out.bin out.bin 2>/dev/null; exit $status')
    return (unshare, "-rm", "sh", "-c", script, "sh"), None


def grabbing(start, end):
    return b"Grabbing from %08x to %08x\n" % (start, end)


def console(text):
    return text.replace(b"\n", b"\r\n") if WINDOWS else text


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


class Run:
    """One run of the tool in a folder of its own. `closed` names standard
    descriptors to close in the tool's process; `memory` limits its address
    space and `file_size` the files it writes, in bytes."""

    def __init__(self, folder, files, args, stdin=b"", prefix=(), modes=None,
                 closed=(), memory=None, file_size=None):
        self.folder = folder
        writers = make_files(folder, files)
        for name, mode in (modes or {}).items():
            os.chmod(os.path.join(folder, name), mode)

        def before_start():
            if memory is not None:
                resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
            if file_size is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
            for descriptor in closed:
                os.close(descriptor)

        before = set(os.listdir(folder))
        for attempt in range(3):
            try:
                done = subprocess.run(
                    list(prefix) + WRAPPER + [NIMBREL] + args, cwd=folder,
                    input=stdin, capture_output=True, timeout=300,
                    preexec_fn=before_start
                    if closed or memory or file_size else None)
            finally:
                for writer in writers:
                    writer.finish()
            # Now and then a wine client loses its server and says so on
            # the standard error, before or instead of the tool's run: that
            # run tells nothing of the tool, so it is made again, from the
            # same files.
            if not (WINDOWS and done.stderr.startswith(b"wine client error:")):
                break
            print("wine failed the run (%r); running it again" %
                  done.stderr.splitlines()[0], file=sys.stderr)
            for name in set(os.listdir(folder)) - before:
                path = os.path.join(folder, name)
                (shutil.rmtree if os.path.isdir(path) else os.remove)(path)
            make_files(folder, {name: content for name, content in files.items()
                                if isinstance(content, (bytes, Sparse))})
        self.stdout, self.stderr, self.status = (done.stdout, done.stderr,
                                                 done.returncode)

    def read(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()


class EndToEnd(unittest.TestCase):
    def run_case(self, files, args, stdout=b"", stderr=b"", status=0,
                 output=None, output_name="out.bin", stdin=b"", prefix=(),
                 modes=None, closed=(), memory=None, file_size=None,
                 others=None):
        """Runs one case and checks everything it shows and leaves.

        `output` is the expected content of `output_name`, None where the
        run must not create it; `others` maps more names to the content
        they must have, or None. No other file may appear in the folder.
        """
        with tempfile.TemporaryDirectory() as folder:
            if prefix:
                os.chmod(folder, 0o777)
            run = Run(folder, files, args, stdin, prefix, modes, closed,
                      memory, file_size)
            self.assertEqual(run.stdout, console(stdout), "standard output")
            self.assertEqual(run.stderr, console(stderr), "standard error")
            self.assertEqual(run.status, status, "exit status")
            actual = run.read(output_name)
            if output is None or actual is None:
                self.assertIs(actual, output, "output file")
            else:
                self.assertEqual(len(actual), len(output), "output length")
                self.assertTrue(actual == output, "output bytes")
            for name, content in (others or {}).items():
                self.assertEqual(run.read(name), content, name)
            left = (set(os.listdir(folder)) - set(files) - {output_name} -
                    set(others or {}))
            self.assertEqual(left, set(), "files left behind")

    def test_wrong_argument_count_prints_usage(self):
        for args in ([], ["auto.txt"], ["a", "b", "c", "d"],
                     ["a", "b", "c", "d", "e"]):
            with self.subTest(args=args):
                self.run_case({}, args, stdout=USAGE, status=1)

    def test_options(self):
        # Options come first; the first argument that isn't one, or "--",
        # ends them, and the count is of what follows.
        run = TYPICAL_LINES + grabbing(0x90000, 0x98000)
        cases = [
            (["--help"], HELP, 0, {}),
            (["--help", "auto.txt", "out.bin"], HELP, 0, {}),
            (["--version"], b"Nimbrel 1.0\n", 0, {}),
            (["--version", "--bogus"], b"Nimbrel 1.0\n", 0, {}),
            (["--bogus"], USAGE, 1, {}),
            (["--bogus", "auto.txt", "out.bin"], USAGE, 1, {}),
            (["--depfile=d", "auto.txt", "out.bin"], USAGE, 1, {}),
            (["--depfile"], USAGE, 1, {}),
            (["--depfile", "d"], USAGE, 1, {}),
            (["--depfile", "d", "auto.txt"], USAGE, 1, {}),
            (["--depfile", "d", "auto.txt", "out.bin", "0", "x"], USAGE, 1, {}),
            (["--"], USAGE, 1, {}),
            (["--", "auto.txt"], USAGE, 1, {}),
            (["--", "auto.txt", "out.bin"], run, 0, {"out.bin": DATA}),
            (["--", "--auto", "--out"], run, 0, {"--out": DATA}),
            (["--depfile", "d", "--", "--auto", "--out"], run, 0,
             {"--out": DATA, "d": b"--out: --auto prog.bin data.bin\n\n"
                                  b"--auto:\n\nprog.bin:\n\ndata.bin:\n"}),
            (["auto.txt", "--version"], run, 0, {"--version": DATA}),
            (["auto.txt", "--help", "98000"],
             TYPICAL_LINES + grabbing(0x98000, 0x98000), 0, {"--help": b""}),
        ]
        files = dict(TYPICAL_FILES, **{"--auto": TYPICAL_AUTO})
        for args, stdout, status, left in cases:
            with self.subTest(args=args):
                # Each name the arguments give must be left as the case says.
                names = {name: left.get(name) for name in
                         ("out.bin", "d", "--out", "--version", "--help")}
                self.run_case(files, args, stdout=stdout, status=status,
                              output=names.pop("out.bin"), others=names)

    def test_dependency_file(self):
        # Written only by a run that succeeds, in place of an earlier one;
        # the console shows what it shows without the option.
        run = TYPICAL_LINES + grabbing(0x90000, 0x98000)
        typical = (b"out.bin: auto.txt prog.bin data.bin\n\n"
                   b"auto.txt:\n\nprog.bin:\n\ndata.bin:\n")
        cant_write = b"Can't write dependency file!\n"
        # On Windows a backslash is the separator: it stays as it is, but
        # before a "#" it is doubled, as it would be before a blank.
        sub = b"sub\\#.bin" if WINDOWS else b"b\\#.bin"
        names = dict(TYPICAL_FILES, **{
            "a$ b#.txt": b"local dload d$#.bin 80090000\n"
                         b"local dload " + sub + b" 80000000\n"
                         b"local dload d$#.bin 80090000\n"
                         b"local dload cut.bin\0junk 80000000\n",
            "d$#.bin": DATA, "cut.bin": b"c"})
        if WINDOWS:
            names.update({"sub": DIRECTORY, "sub/#.bin": b"s"})
        else:
            names["b\\#.bin"] = b"s"
        shown = sub.decode()
        names_lines = (
            b"Processing: d$#.bin   Address: 0x80090000 Len:0x8000\n"
            b"Processing: " + sub + b"   Address: 0x80000000 Len:0x1\n"
            b"Processing: d$#.bin   Address: 0x80090000 Len:0x8000\n"
            b"Processing: cut.bin   Address: 0x80000000 Len:0x1\n" +
            grabbing(0x90000, 0x98000))
        escaped = shown.replace("\\", "\\\\").replace("#", "\\#").encode()
        missing = dict(TYPICAL_FILES, **{"auto.txt": TYPICAL_AUTO.replace(
            b"data.bin", b"nothere.bin")})
        cases = [
            ("typical", TYPICAL_FILES, ["out.d", "auto.txt", "out.bin"], run,
             b"", 0, DATA, typical),
            ("names escaped, each once, as opened", names,
             ["out.d", "a$ b#.txt", "out img"], names_lines, b"", 0, DATA,
             b"out\\ img: a$$\\ b\\#.txt d$$\\#.bin " + escaped +
             b" cut.bin\n\na$$\\ b\\#.txt:\n\nd$$\\#.bin:\n\n" + escaped +
             b":\n\ncut.bin:\n"),
            ("an earlier one replaced", dict(TYPICAL_FILES, **{"out.d": b"old"}),
             ["out.d", "auto.txt", "out.bin"], run, b"", 0, DATA, typical),
            ("a failed load keeps an earlier one",
             dict(missing, **{"out.d": b"old"}), ["out.d", "auto.txt", "out.bin"],
             TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
             b"Processing: nothere.bin -->nothere.bin<--\n",
             b"Error! Can't open data file!\n" + NO_SUCH_FILE, 1, b"", b"old"),
            ("a grab start beyond the end writes none", TYPICAL_FILES,
             ["out.d", "auto.txt", "out.bin", "80098001"],
             TYPICAL_LINES + grabbing(0x98001, 0x98000),
             b"Grab start address is beyond the largest referenced address!\n",
             1, b"", None),
            ("one that can't be created", dict(TYPICAL_FILES, **{"out.bin": b"keep"}),
             ["nowhere/out.d", "auto.txt", "out.bin"], b"",
             cant_write + NO_SUCH_FILE, 1, b"keep", None),
            # The output file is whole by the time the dependency file
            # would take its place.
            ("one whose place is a directory",
             dict(TYPICAL_FILES, **{"out.d": DIRECTORY}),
             ["out.d", "auto.txt", "out.bin"], run, cant_write +
             (b": Permission denied\n" if WINDOWS else b": Is a directory\n"),
             1, DATA, DIRECTORY),
        ]
        if not WINDOWS:
            # Windows won't open such names at all.
            for what, name in (("a line feed in a name", b"a\nb"),
                               ("a carriage return in a name", b"a\rb"),
                               ("a backslash ending a name", b"a\\")):
                cases.append((what, {"auto.txt": b"local dload %s 80090000\n" % name,
                                     name.decode(): DATA, "out.d": b"old"},
                              ["out.d", "auto.txt", "out.bin"],
                              b"Processing: %s   Address: 0x80090000 Len:0x8000\n"
                              % name + grabbing(0x90000, 0x98000),
                              cant_write + b": Invalid argument\n", 1, b"",
                              b"old"))
            cases.append(("a line feed in the output file's name", TYPICAL_FILES,
                          ["out.d", "auto.txt", "out\nbin"], run,
                          cant_write + b": Invalid argument\n", 1, b"", None))
        for what, files, args, stdout, stderr, status, output, rules in cases:
            with self.subTest(what):
                self.run_case(files, ["--depfile"] + args, stdout=stdout,
                              stderr=stderr, status=status, output=output,
                              output_name=args[2],
                              others={} if rules is DIRECTORY else
                              {args[0]: rules})

    def test_typical_run(self):
        self.run_case(TYPICAL_FILES, ["auto.txt", "out.bin"],
                      stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000),
                      output=DATA)

    def test_existing_output_file_is_cut(self):
        files = dict(TYPICAL_FILES, **{"out.bin": b"x" * 0x10000})
        self.run_case(files, ["auto.txt", "out.bin"],
                      stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000),
                      output=DATA)

    def test_grab_start_forms(self):
        whole = (bytes(0x10000) + PROG + bytes(0x60000) + DATA)
        for start, offset in (("80097abc", 0x97abc), ("80097ABC", 0x97abc),
                              ("C0090000", 0x90000), ("00090000", 0x90000),
                              ("40090000", 0x90000),
                              ("1234580090010", 0x90010),
                              ("", 0), ("0", 0), ("98000", 0x98000)):
            with self.subTest(start=start):
                self.run_case(TYPICAL_FILES, ["auto.txt", "out.bin", start],
                              stdout=TYPICAL_LINES + grabbing(offset, 0x98000),
                              output=whole[offset:])

    def test_auto_text_forms(self):
        """Directive forms as they reach the loaded image."""
        a, b = b"A" * 16, b"B" * 8
        cases = [
            (b"local dload a.bin 80000000\nlocal dload b.bin 80000004\n",
             b"Processing: a.bin   Address: 0x80000000 Len:0x10\n"
             b"Processing: b.bin   Address: 0x80000004 Len:0x8\n",
             a[:4] + b + a[12:]),
            (b"LOCAL DLOAD a.bin 0x80000000 Local Dload b.bin 00000004",
             b"Processing: a.bin   Address: 0x80000000 Len:0x10\n"
             b"Processing: b.bin   Address: 0x00000004 Len:0x8\n",
             a[:4] + b + a[12:]),
            (b"x local  dload b.bin 0\r\nlocal\tdload b.bin 0\r\n"
             b"local dload a.bin  \r\n",
             b"Processing: a.bin   Address: 0x00000000 Len:0x10\n", a),
        ]
        for auto, lines, image in cases:
            with self.subTest(auto=auto):
                files = {"auto.txt": auto, "a.bin": a, "b.bin": b}
                self.run_case(files, ["auto.txt", "out.bin", "0"],
                              stdout=lines + grabbing(0, len(image)),
                              output=image)

    @unittest.skipIf(WINDOWS, "Windows has no /dev/stdin")
    def test_auto_file_from_a_pipe(self):
        self.run_case({"data.bin": DATA}, ["/dev/stdin", "out.bin"],
                      stdin=b"local dload data.bin 80090000\n",
                      stdout=b"Processing: data.bin   Address: 0x80090000 "
                             b"Len:0x8000\n" + grabbing(0x90000, 0x98000),
                      output=DATA)

    def test_directives_across_the_auto_file_windows(self):
        # A long auto file is taken a window at a time; a keyword, a name or
        # an address that runs over where one window ends is found whole.
        directive = b"local dload data.bin 80090000\n"
        mib = 1024 * 1024
        for start in (2 * mib - 6, 2 * mib - 16, 2 * mib - 25, 4 * mib - 4096 - 3,
                      4 * mib - 3):
            with self.subTest(start=start):
                self.run_case({"data.bin": DATA,
                               "auto.txt": b"x" * start + directive},
                              ["auto.txt", "out.bin"],
                              stdout=b"Processing: data.bin   Address: 0x80090000 "
                                     b"Len:0x8000\n" + grabbing(0x90000, 0x98000),
                              output=DATA)

    def first_window(self, folder, args):
        """The system call that maps the auto file's first window, and how
        many calls of its name the run makes up to and with it, from a
        first traced run in `folder`."""
        trace = os.path.join(folder, "trace")
        # 32-bit x86 maps with mmap2.
        Run(folder, {}, args, prefix=("strace", "-o", trace, "-e",
                                      "trace=openat,mmap,mmap2"))
        with open(trace) as f:
            lines = f.readlines()
        os.remove(trace)
        # The first mapping of the auto file's descriptor after it is
        # opened: a dynamic loader maps its cache by the same descriptor
        # before.
        opened = next(i for i, line in enumerate(lines) if '"%s"' % args[0] in line)
        descriptor = lines[opened].rsplit("=", 1)[1].strip()
        first = next(i for i in range(opened, len(lines))
                     if "PROT_READ, MAP_PRIVATE, %s, 0)" % descriptor in lines[i])
        call = lines[first].split("(")[0]
        return call, 1 + sum(1 for line in lines[:first]
                             if line.startswith(call + "("))

    @unittest.skipIf(not OWN_PROCESS or WINDOWS or not shutil.which("strace"),
                     "holding the tool up takes strace, on the tool's own, plain process")
    def test_auto_file_cut_while_it_is_scanned(self):
        # strace holds the tool up right after it maps the auto file's
        # first window; meanwhile the file is cut to one page, so that the
        # window's later pages are gone when the scan gets to them. The run
        # ends as a failed read does, before the output file is made.
        text = b"echo building the demo; local dload data.bin 80090000\n" * 100000
        with tempfile.TemporaryDirectory() as folder:
            auto = os.path.join(folder, "auto.txt")
            with open(auto, "wb") as f:
                f.write(text)
            call, window = self.first_window(folder, ["auto.txt", "out.bin"])
            os.remove(os.path.join(folder, "out.bin"))
            tool = subprocess.Popen(
                ["strace", "-o", os.devnull, "-e", "trace=" + call, "-e",
                 "inject=%s:delay_exit=3000000:when=%d" % (call, window),
                 NIMBREL, "auto.txt", "out.bin"], cwd=folder,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(1)
            os.truncate(auto, 4096)
            stdout, stderr = tool.communicate(timeout=300)
            self.assertEqual(stdout, b"")
            self.assertEqual(stderr, b"Can't read auto file!\n: Input/output error\n")
            self.assertEqual(tool.returncode, 1)
            self.assertEqual(os.listdir(folder), ["auto.txt"])

    @unittest.skipIf(not OWN_PROCESS or WINDOWS or not shutil.which("strace"),
                     "failing a call takes strace, on the tool's own, plain process")
    def test_auto_file_that_cannot_be_mapped(self):
        # On a file system that can't map its files, the auto file is read.
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, {"auto.txt": TYPICAL_AUTO})
            call, window = self.first_window(folder, ["auto.txt", "out.bin"])
        self.run_case(TYPICAL_FILES, ["auto.txt", "out.bin"],
                      stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000),
                      output=DATA, prefix=(
                          "strace", "-o", os.devnull, "-e", "trace=" + call, "-e",
                          "inject=%s:error=ENODEV:when=%d" % (call, window)))

    def test_auto_file_named_as_output_file(self):
        self.run_case({"data.bin": DATA, "auto.txt":
                       b"local dload data.bin 80090000\n"},
                      ["auto.txt", "auto.txt"],
                      stdout=b"Processing: data.bin   Address: 0x80090000 "
                             b"Len:0x8000\n" + grabbing(0x90000, 0x98000),
                      output=DATA, output_name="auto.txt")

    def test_empty_data_file_raises_largest_end(self):
        files = {"auto.txt": b"local dload data.bin 80090000\n"
                             b"local dload empty 800a0000\n",
                 "data.bin": DATA, "empty": b""}
        self.run_case(files, ["auto.txt", "out.bin"],
                      stdout=b"Processing: data.bin   Address: 0x80090000 "
                             b"Len:0x8000\n"
                             b"Processing: empty   Address: 0x800a0000 "
                             b"Len:0x0\n" + grabbing(0x90000, 0xa0000),
                      output=DATA + bytes(0x8000))

    def test_load_that_ends_at_the_top_of_ram(self):
        top = b"T" * 0x10000
        self.run_case({"auto.txt": b"local dload top.bin 801f0000\n",
                       "top.bin": top}, ["auto.txt", "out.bin", "801F0000"],
                      stdout=b"Processing: top.bin   Address: 0x801f0000 "
                             b"Len:0x10000\n" + grabbing(0x1f0000, 0x200000),
                      output=top)

    def test_grab_start_at_largest_end_writes_empty_file(self):
        self.run_case(TYPICAL_FILES, ["auto.txt", "out.bin", "80098000"],
                      stdout=TYPICAL_LINES + grabbing(0x98000, 0x98000),
                      output=b"")

    def test_command_line_failures(self):
        cases = [
            ({}, ["missing.txt", "out.bin"],
             b"Can't open auto file!\n" + NO_SUCH_FILE, None),
            ({"auto.txt": TYPICAL_AUTO}, ["auto.txt", "nowhere/out.bin"],
             b"Can't open output file!\n" + NO_SUCH_FILE, None),
        ]
        for files, args, stderr, output in cases:
            with self.subTest(args=args):
                self.run_case(files, args, stderr=stderr, status=1,
                              output=output)

    def test_auto_file_that_is_a_directory(self):
        # Windows won't open a directory as a file; POSIX opens it but won't
        # read it.
        self.run_case({"auto": DIRECTORY}, ["auto", "out.bin"],
                      stderr=b"Can't open auto file!\n: Permission denied\n"
                      if WINDOWS else
                      b"Can't read auto file!\n: Is a directory\n",
                      status=1)

    def test_data_file_failures_leave_output_empty(self):
        big = bytes(0x200001)
        cant_read = b"Error! Can't read data file!\n"
        is_output = b"Error! Data file is the output file!\n"
        cases = [
            ("missing", b"local dload data.bin 80090000\r\n"
                        b"local dload nothere.bin 80000000\r\n",
             b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n"
             b"Processing: nothere.bin ", b"nothere.bin",
             b"Error! Can't open data file!\n" + NO_SUCH_FILE),
            ("name over line end", b"local dload data.bin\r\n"
                                   b"local dload x 80000000\r\n",
             b"Processing: data.bin\r\nlocal ", b"data.bin\r\nlocal",
             b"Error! Can't open data file!\n" +
             (b": Invalid argument\n" if WINDOWS else NO_SUCH_FILE)),
            ("empty name", b"local dload  80000000\r\n", b"Processing:  ", b"",
             b"Error! Can't open data file!\n" + NO_SUCH_FILE),
            ("too big", b"local dload big.bin 80000000\n",
             b"Processing: big.bin   Address: 0x80000000 Len:0x200001\n",
             b"big.bin", b"Error! Data file doesn't fit in RAM!\n"),
            # A length past 32 bits is shown whole, not cut.
            ("over 4 GiB", b"local dload huge.bin 80000000\n",
             b"Processing: huge.bin   Address: 0x80000000 Len:0x100000010\n",
             b"huge.bin", b"Error! Data file doesn't fit in RAM!\n"),
            ("past the top", b"local dload data.bin 801f8001\n",
             b"Processing: data.bin   Address: 0x801f8001 Len:0x8000\n",
             b"data.bin", b"Error! Data file doesn't fit in RAM!\n"),
            ("outside the image", b"local dload data.bin 80200000\n",
             b"Processing: data.bin   Address: 0x80200000 Len:0x8000\n",
             b"data.bin", b"Error! Data file doesn't fit in RAM!\n"),
            ("the output file", b"local dload ./out.bin 80000000\n",
             b"Processing: ./out.bin   Address: 0x80000000 Len:0x0\n",
             b"./out.bin", is_output),
            ("the output file by a hard link", b"local dload alias 80000000\n",
             b"Processing: alias   Address: 0x80000000 Len:0x0\n",
             b"alias", is_output),
            ("the output file by a symbolic link", b"local dload link 80000000\n",
             b"Processing: link   Address: 0x80000000 Len:0x0\n",
             b"link", is_output),
        ]
        # The output file comes before the fit in RAM, which comes before
        # the kind of file and the read.
        if WINDOWS:
            cases.append(("a directory", b"local dload folder 80000000\n",
                          b"Processing: folder ", b"folder",
                          b"Error! Can't open data file!\n: Permission denied\n"))
        else:
            cases += [
                ("a directory", b"local dload folder 80000000\n",
                 b"Processing: folder   Address: 0x80000000 Len:0x%x\n"
                 % empty_directory_length(), b"folder", cant_read),
                ("a named pipe", b"local dload fifo 80000000\n",
                 b"Processing: fifo   Address: 0x80000000 Len:0x0\n",
                 b"fifo", cant_read),
                ("a device", b"local dload /dev/zero 80000000\n",
                 b"Processing: /dev/zero   Address: 0x80000000 Len:0x0\n",
                 b"/dev/zero", cant_read),
                ("a device outside the image", b"local dload /dev/zero bfffffff\n",
                 b"Processing: /dev/zero   Address: 0xbfffffff Len:0x0\n",
                 b"/dev/zero", b"Error! Data file doesn't fit in RAM!\n"),
            ]
        short = short_read_file()
        if short:
            cases.append(("a short read", b"local dload %s 80000000\n" % short.encode(),
                          b"Processing: %s   Address: 0x80000000 Len:0x%x\n"
                          % (short.encode(), os.stat(short).st_size),
                          short.encode(), cant_read))
        else:
            print("no file that reads short: that case is left out",
                  file=sys.stderr)
        for what, auto, shown, name, stderr in cases:
            with self.subTest(what):
                files = {"auto.txt": auto, "data.bin": DATA, "big.bin": big,
                         "huge.bin": Sparse(0x100000010), "folder": DIRECTORY,
                         "out.bin": b"old", "alias": Link("out.bin", False),
                         "link": Link("out.bin", True)}
                if not WINDOWS:
                    files["fifo"] = FIFO
                self.run_case(files, ["auto.txt", "out.bin"],
                              stdout=shown + b"-->" + name + b"<--\n",
                              stderr=stderr, status=1, output=b"")

    def test_grab_start_beyond_largest_end(self):
        message = b"Grab start address is beyond the largest referenced address!\n"
        cases = [(TYPICAL_FILES, ["auto.txt", "out.bin", "80098001"],
                  TYPICAL_LINES + grabbing(0x98001, 0x98000)),
                 (TYPICAL_FILES, ["auto.txt", "out.bin", "bfffffff"],
                  TYPICAL_LINES + grabbing(0x3fffffff, 0x98000)),
                 ({"auto.txt": b"no directives here\n"}, ["auto.txt", "out.bin"],
                  grabbing(0x90000, 0))]
        for files, args, stdout in cases:
            with self.subTest(args=args):
                self.run_case(files, args, stdout=stdout, stderr=message,
                              status=1, output=b"")

    def test_addresses_outside_the_image(self):
        for bit in range(21, 30):
            address = 0x80000000 | (1 << bit)
            with self.subTest(bit=bit):
                self.run_case({"auto.txt": b"local dload data.bin %08x\n" % address,
                               "data.bin": DATA}, ["auto.txt", "out.bin"],
                              stdout=b"Processing: data.bin   Address: 0x%08x "
                                     b"Len:0x8000\n-->data.bin<--\n" % address,
                              stderr=b"Error! Data file doesn't fit in RAM!\n",
                              status=1, output=b"")

    def test_auto_file_of_random_bytes(self):
        noise = random.Random(7).randbytes(256 * 1024)
        self.assertNotIn(b"local dload ", noise.lower())
        self.run_case({"auto.txt": noise}, ["auto.txt", "out.bin", "0"],
                      stdout=grabbing(0, 0), output=b"")

    def test_name_cut_at_a_nul_byte(self):
        self.run_case({"auto.txt": b"local dload data.bin\0junk 80090000\n",
                       "data.bin": DATA}, ["auto.txt", "out.bin"],
                      stdout=b"Processing: data.bin   Address: 0x80090000 "
                             b"Len:0x8000\n" + grabbing(0x90000, 0x98000),
                      output=DATA)

    @unittest.skipIf(WRAPPER_NAME, "a million runs are too slow under a wrapper")
    def test_a_million_directives(self):
        count = 1000000
        self.run_case({"auto.txt": b"local dload e 0\n" * count, "e": b""},
                      ["auto.txt", "out.bin", "0"],
                      stdout=b"Processing: e   Address: 0x00000000 Len:0x0\n"
                             * count + grabbing(0, 0),
                      output=b"")

    def test_output_file_named_as_a_data_file(self):
        self.run_case({"auto.txt": b"local dload out.bin 80090000\n"},
                      ["auto.txt", "out.bin"],
                      stdout=b"Processing: out.bin   Address: 0x80090000 "
                             b"Len:0x0\n-->out.bin<--\n",
                      stderr=b"Error! Data file is the output file!\n",
                      status=1, output=b"")

    @unittest.skipIf(WINDOWS, "file modes are POSIX's")
    def test_files_without_permission(self):
        prefix, reason = unprivileged()
        if prefix is None:
            self.skipTest(reason)
        denied = b": Permission denied\n"
        cases = [
            ("auto file", {"auto.txt": TYPICAL_AUTO}, {"auto.txt": 0},
             b"", b"Can't open auto file!\n" + denied, None),
            ("output file", dict(TYPICAL_FILES, **{"out.bin": b"keep"}),
             {"out.bin": 0o444}, b"", b"Can't open output file!\n" + denied,
             b"keep"),
            ("data file", TYPICAL_FILES, {"data.bin": 0},
             TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
             b"Processing: data.bin -->data.bin<--\n",
             b"Error! Can't open data file!\n" + denied, b""),
        ]
        for what, files, modes, stdout, stderr, output in cases:
            with self.subTest(what):
                self.run_case(files, ["auto.txt", "out.bin"], stdout=stdout,
                              stderr=stderr, status=1, output=output,
                              prefix=prefix, modes=modes)

    def test_output_that_runs_out_of_room(self):
        # The system takes the first half of the section and refuses the
        # rest: the file is left empty rather than holding part of it.
        image = random.Random(5).randbytes(0x200000)
        files = {"auto.txt": b"local dload image.bin 80000000\n",
                 "image.bin": image, "full": DIRECTORY}
        stdout = (b"Processing: image.bin   Address: 0x80000000 "
                  b"Len:0x200000\n" + grabbing(0, 0x200000))
        full, full_reason = small_file_system()
        limit_reason = ("a file-size limit is POSIX's"
                        if resource is None or WINDOWS else None)
        cases = [
            ("a full file system", full, full_reason, "full/out.bin", None,
             b": No space left on device\n"),
            ("a file-size limit", (), limit_reason, "out.bin", 0x100000,
             b": File too large\n"),
        ]
        for what, prefix, reason, output, file_size, error in cases:
            with self.subTest(what):
                if reason:
                    self.skipTest(reason)
                self.run_case(files, ["auto.txt", output, "0"], stdout=stdout,
                              stderr=b"Can't write output file!\n" + error,
                              status=1, output=b"", prefix=prefix,
                              file_size=file_size)

    @unittest.skipIf(WINDOWS, "Windows has no /dev/stdin")
    @unittest.skipIf(WRAPPER_NAME, "4 GiB of text through pipes is too slow "
                     "under a wrapper")
    def test_name_of_more_than_two_gib(self):
        # The name is printed whole, twice: the standard output is counted
        # as it passes rather than stored.
        length = 2**31 + 10
        piece = b"n" * (1 << 20)
        with tempfile.TemporaryDirectory() as folder:
            process = subprocess.Popen(
                WRAPPER + [NIMBREL, "/dev/stdin", "out.bin"], cwd=folder,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE)

            def feed():
                try:
                    process.stdin.write(b"local dload ")
                    for _ in range(length // len(piece)):
                        process.stdin.write(piece)
                    process.stdin.write(piece[:length % len(piece)] + b" 0\n")
                    process.stdin.close()
                except BrokenPipeError:
                    pass

            errors = []
            feeder = threading.Thread(target=feed, daemon=True)
            reader = threading.Thread(
                target=lambda: errors.append(process.stderr.read()),
                daemon=True)
            feeder.start()
            reader.start()
            count = names = 0
            head = tail = b""
            while True:
                block = process.stdout.read(1 << 20)
                if not block:
                    break
                if len(head) < 16:
                    head += block[:16 - len(head)]
                tail = (tail + block)[-16:]
                count += len(block)
                names += block.count(b"n")
            status = process.wait(300)
            feeder.join(60)
            reader.join(60)
            process.stdout.close()
            process.stderr.close()
            with open(os.path.join(folder, "out.bin"), "rb") as f:
                output = f.read()
            left = set(os.listdir(folder)) - {"out.bin"}
        if is_32_bit(NIMBREL):
            # The name is queued but can't be taken out whole in a 32-bit
            # address space.
            shown = (len(OUT_OF_MEMORY), OUT_OF_MEMORY.count(b"n"),
                     OUT_OF_MEMORY[:16], OUT_OF_MEMORY[-16:])
            stderr = b""
        else:
            # "Processing: NAME " and "-->NAME<--", all on one line.
            shown = (2 * length + 20,
                     2 * length + b"Processing: ".count(b"n"),
                     b"Processing: nnnn", b"nnnnnnnnnnnn<--\n")
            stderr = b"Error! Can't open data file!\n: File name too long\n"
        self.assertEqual((count, names, head, tail), shown,
                         "standard output: length, bytes of the name, "
                         "first and last bytes")
        self.assertEqual(errors, [stderr], "standard error")
        self.assertEqual(status, 1, "exit status")
        self.assertEqual((output, left), (b"", set()), "files left")

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_that_cannot_be_written(self):
        # A large section fails as it is written; a small one waits in the
        # stream's buffer and fails as the file is closed.
        small = b"s" * 16
        cases = [(TYPICAL_FILES, TYPICAL_LINES + grabbing(0x90000, 0x98000)),
                 ({"auto.txt": b"local dload s.bin 80090000\n", "s.bin": small},
                  b"Processing: s.bin   Address: 0x80090000 Len:0x10\n" +
                  grabbing(0x90000, 0x90010))]
        # With a dependency file asked for, the run shows the same, and an
        # earlier dependency file stays as it was.
        for files, stdout in cases:
            for options in ([], ["--depfile", "out.d"]):
                with self.subTest(stdout=stdout, options=options):
                    with tempfile.TemporaryDirectory() as folder:
                        run = Run(folder, dict(files, **{"out.d": b"old"}),
                                  options + ["auto.txt", "/dev/full"])
                        self.assertEqual(run.stdout, console(stdout))
                        self.assertEqual(run.stderr, console(
                            b"Can't write output file!\n: No space left on device\n"))
                        self.assertEqual(run.status, 1)
                        self.assertEqual(run.read("out.d"), b"old")
                        self.assertEqual(sorted(os.listdir(folder)),
                                         sorted(set(files) | {"out.d"}))

    @unittest.skipIf(WINDOWS, "closed descriptors are POSIX's")
    @unittest.skipIf(WRAPPER_NAME, "a wrapper may need the standard streams "
                     "itself, as valgrind does")
    def test_closed_standard_streams(self):
        # No file the tool opens may take a closed stream's place: what would
        # go there is lost, and the output file holds the section alone.
        missing = dict(TYPICAL_FILES, **{"auto.txt": TYPICAL_AUTO.replace(
            b"data.bin", b"nothere.bin")})
        # More progress than the standard output buffers, so that it is
        # written while the output file is open.
        many = {"auto.txt": b"local dload s.bin 80090000\n" * 100,
                "s.bin": b"12345678"}
        cases = [
            ("standard output", many, (1,), b"", b"", 0, b"12345678"),
            ("standard error", missing, (2,),
             TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
             b"Processing: nothere.bin -->nothere.bin<--\n", b"", 1, b""),
            ("all three", many, (0, 1, 2), b"", b"", 0, b"12345678"),
        ]
        for what, files, closed, stdout, stderr, status, output in cases:
            with self.subTest(what):
                self.run_case(files, ["auto.txt", "out.bin"], stdout=stdout,
                              stderr=stderr, status=status, output=output,
                              closed=closed)

    def smallest_address_space(self):
        """The smallest address-space limit, to a page, under which the tool
        starts and prints its usage text: what its loading, its start and
        its image take together, on this build's link."""
        def starts(memory):
            with tempfile.TemporaryDirectory() as folder:
                run = Run(folder, {}, [], memory=memory)
            return (run.stdout, run.stderr, run.status) == (USAGE, b"", 1)

        page = resource.getpagesize()
        low, high = 0, 1 << 30
        self.assertTrue(starts(high), "the tool doesn't start under 1 GiB")
        while high - low > page:
            middle = (low + high) // 2 // page * page
            if starts(middle):
                high = middle
            else:
                low = middle
        return high

    @unittest.skipIf(not OWN_PROCESS or resource is None,
                     "an address-space limit needs the tool's own, plain process")
    def test_out_of_memory(self):
        # Limits above what the tool needs to start: half the 2 MiB image
        # short of it, a name longer than what is left, and a name that fits
        # while it is scanned but not while it is taken out to be opened,
        # after the output file exists.
        mib = 1024 * 1024
        start = self.smallest_address_space()
        cases = [
            ("the image", TYPICAL_FILES, start - mib, None),
            ("the scan", {"auto.txt": b"local dload " + b"n" * (32 * mib) + b" 0\n"},
             start + 16 * mib, None),
            ("the loads", {"auto.txt": b"local dload " + b"n" * (24 * mib) + b" 0\n"},
             start + 36 * mib, b""),
        ]
        for what, files, memory, output in cases:
            with self.subTest(what):
                self.run_case(files, ["auto.txt", "out.bin"],
                              stdout=OUT_OF_MEMORY, status=1, output=output,
                              memory=memory)

    def failing(self, files, args, calls, error):
        """The prefix that runs the tool under strace so that the first of
        `calls` made on the output file after it is created fails with
        `error`. A first traced run tells which call of the run that is."""
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "trace")
            Run(folder, files, args, prefix=(
                "strace", "-o", trace, "-e", "trace=open,openat," + calls))
            with open(trace) as f:
                lines = [line for line in f if not line.startswith("+++")]
        created = next(i for i, line in enumerate(lines)
                       if '"%s"' % args[-1] in line and "O_CREAT" in line)
        descriptor = lines[created].rsplit("=", 1)[1].strip()
        made = [i for i, line in enumerate(lines) if not line.startswith("open")]
        target = next(i for i in made if i > created and re.match(
            r"\w+\(%s[,)]" % descriptor, lines[i]))
        return ("strace", "-o", os.devnull, "-e", "trace=" + calls, "-e",
                "inject=%s:error=%s:when=%d" % (calls, error, made.index(target) + 1))

    @unittest.skipIf(not OWN_PROCESS or WINDOWS or not shutil.which("strace"),
                     "failing a call takes strace, on the tool's own, plain process")
    def test_failing_calls_on_the_output_file(self):
        args = ["auto.txt", "out.bin"]
        # The section is in the file when its close fails: the file is cut
        # back all the same.
        cases = [
            ("its identity", "%fstat", b"",
             b"Can't open output file!\n: Input/output error\n", b""),
            ("its close", "close", TYPICAL_LINES + grabbing(0x90000, 0x98000),
             b"Can't write output file!\n: Input/output error\n", b""),
        ]
        # An earlier dependency file stays as it was.
        files = dict(TYPICAL_FILES, **{"out.d": b"old"})
        for what, calls, stdout, stderr, output in cases:
            for options in ([], ["--depfile", "out.d"]):
                with self.subTest(what, options=options):
                    prefix = self.failing(files, options + args, calls, "EIO")
                    self.run_case(files, options + args, stdout=stdout,
                                  stderr=stderr, status=1, output=output,
                                  prefix=prefix, others={"out.d": b"old"})

    def test_files_over_4_gib(self):
        # Sparse files: the auto file is read to its end past 4 GiB, and an
        # existing output file of that length is cut.
        directive = b"\nlocal dload data.bin 80090000\n"
        line = b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n"
        cases = [
            ("auto file", {"auto.txt": Sparse(2**32 + 4096, directive),
                           "data.bin": DATA}),
            ("output file", {"auto.txt": directive, "data.bin": DATA,
                             "out.bin": Sparse(2**32 + 4096)}),
        ]
        for what, files in cases:
            with self.subTest(what):
                self.run_case(files, ["auto.txt", "out.bin"],
                              stdout=line + grabbing(0x90000, 0x98000),
                              output=DATA)


def later_than(path):
    """Waits until a file written now would be newer than `path`, by more
    than the system clock's coarsest step."""
    while time.time_ns() < os.stat(path).st_mtime_ns + 30000000:
        time.sleep(0.01)


@unittest.skipIf(WINDOWS, "make and ninja run natively only")
class WithBuildSystems(unittest.TestCase):
    """Builds an image with make and with ninja, each reading the
    dependency file, and with CMake on the example: an image is made again
    exactly when a file it was made from has changed."""

    AUTO = (b"local dload prog.bin 80010000\n"
            b"local dload d$#.bin 80090000\n")
    # Only the dependency file names the auto file to the build: its name
    # holds each character that is written escaped.
    AUTO_NAME = "a\\ b#$.auto"
    FILES = {AUTO_NAME: AUTO, "prog.bin": PROG, "d$#.bin": DATA}
    BOTH = PROG + bytes(0x60000) + DATA

    def program(self, name):
        path = BUILD_PROGRAMS.get(name)
        if path is None:
            self.skipTest("%s is not given (--%s)" % (name, name))
        return path

    def build(self, command, folder):
        """Runs a build that must succeed; whether it ran the tool."""
        done = subprocess.run(command, cwd=folder, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return b"Grabbing from" in done.stdout

    def check_rebuilds(self, command, folder, image, auto):
        """Builds `image` again and again in `folder`, changing the files
        that `auto` names and `auto` itself in between."""
        def path(name):
            return os.path.join(folder, name)

        def image_bytes():
            with open(path(image), "rb") as f:
                return f.read()

        steps = [
            ("the first build", None),
            ("a build with nothing to do", False),
            ("a touched data file", "d$#.bin"),
            ("a build after it", False),
            ("a touched auto file", auto),
        ]
        for what, touched in steps:
            with self.subTest(what):
                if touched:
                    later_than(path(image))
                    os.utime(path(touched))
                self.assertEqual(self.build(command, folder), touched is not False)
                self.assertTrue(image_bytes() == self.BOTH, "image bytes")
        with self.subTest("a directive dropped and its file deleted"):
            later_than(path(image))
            with open(path(auto), "wb") as f:
                f.write(self.AUTO.split(b"\n")[0] + b"\n")
            os.remove(path("d$#.bin"))
            self.assertTrue(self.build(command, folder))
            self.assertTrue(image_bytes() == PROG, "image bytes")
            self.assertFalse(self.build(command, folder))

    def command(self, depfile, image):
        """The tool's command line for a make recipe or a ninja rule."""
        words = WRAPPER + [NIMBREL, "--depfile", depfile, self.AUTO_NAME,
                           image, "80010000"]
        return " ".join(shlex.quote(word) for word in words).replace("$", "$$")

    def test_make(self):
        make = self.program("make")
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, dict(self.FILES, **{"Makefile": (
                "demo.img:\n"
                "\t%s\n"
                "-include demo.d\n" % self.command("demo.d", "demo.img")).encode()}))
            self.check_rebuilds([make], folder, "demo.img", self.AUTO_NAME)

    def test_ninja(self):
        ninja = self.program("ninja")
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, dict(self.FILES, **{"build.ninja": (
                "rule grab\n"
                "  command = %s\n"
                "  depfile = demo.d\n"
                "  deps = gcc\n"
                "build demo.img: grab\n" % self.command("demo.d", "demo.img")).encode()}))
            self.check_rebuilds([ninja], folder, "demo.img", self.AUTO_NAME)

    @unittest.skipIf(WRAPPER_NAME, "the example runs the tool itself, "
                     "without a wrapper")
    def test_cmake_example(self):
        cmake = self.program("cmake")
        for generator, program in (("Ninja", "ninja"), ("Unix Makefiles", "make")):
            with self.subTest(generator), tempfile.TemporaryDirectory() as folder:
                source, build = (os.path.join(folder, name)
                                 for name in ("source", "build"))
                shutil.copytree(EXAMPLES, source)
                configure = subprocess.run(
                    [cmake, "-S", source, "-B", build, "-G", generator,
                     "-DCMAKE_MAKE_PROGRAM=" + self.program(program),
                     "-DNIMBREL=" + NIMBREL], capture_output=True)
                self.assertEqual(configure.returncode, 0, configure.stderr)
                command = [cmake, "--build", build]
                with open(os.path.join(source, "data.bin"), "rb") as f:
                    data = f.read()
                image = os.path.join(build, "demo.img")
                self.assertTrue(self.build(command, folder))
                self.assertFalse(self.build(command, folder))
                later_than(image)
                with open(os.path.join(source, "data.bin"), "ab") as f:
                    f.write(b"more")
                self.assertTrue(self.build(command, folder))
                with open(image, "rb") as f:
                    self.assertEqual(f.read(), data + b"more")
                self.assertFalse(self.build(command, folder))


@unittest.skipIf(pty is None or WINDOWS, "needs a POSIX terminal")
class OnATerminal(unittest.TestCase):
    """Runs on a pseudo-terminal, where the standard output is line-buffered
    as on a console and the terminal turns each line feed into CR LF."""

    def spawn(self, folder, args, streams):
        """Starts the tool with the terminal on the standard `streams`."""
        try:
            master, slave = pty.openpty()
        except OSError as error:  # a chroot without /dev/pts, say
            self.skipTest("no pseudo-terminal to be had: %s" % error)
        self.addCleanup(os.close, master)
        chosen = {"stdin": subprocess.DEVNULL, "stdout": subprocess.PIPE,
                  "stderr": subprocess.PIPE}
        chosen.update((name, slave) for name in streams)
        process = subprocess.Popen(WRAPPER + [NIMBREL] + args, cwd=folder,
                                   **chosen)
        os.close(slave)
        return master, process

    def read_all(self, master, process):
        text = b""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 1)
            if ready:
                try:
                    piece = os.read(master, 65536)
                except OSError:  # the terminal closed behind the tool
                    break
                if not piece:
                    break
                text += piece
            elif process.poll() is not None:
                break
        return text

    def test_error_report_shows_before_the_waiting_line(self):
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, {"auto.txt": b"local dload data.bin 80090000\n"
                                            b"local dload nothere.bin 0\n",
                                "data.bin": DATA})
            master, process = self.spawn(folder, ["auto.txt", "out.bin"],
                                         ("stdout", "stderr"))
            text = self.read_all(master, process)
            self.assertEqual(process.wait(120), 1)
            self.assertEqual(
                text,
                b"Processing: data.bin   Address: 0x80090000 Len:0x8000\r\n"
                b"Error! Can't open data file!\r\n: No such file or directory\r\n"
                b"Processing: nothere.bin -->nothere.bin<--\r\n")

    def test_one_end_of_file_ends_the_auto_file(self):
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, {"data.bin": DATA})
            master, process = self.spawn(folder, ["/dev/stdin", "out.bin"],
                                         ("stdin",))
            os.write(master, b"local dload data.bin 80090000\n\x04")
            try:
                stdout, stderr = process.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                os.write(master, b"\x04")
                process.communicate()
                self.fail("one end of file did not end the auto file")
            self.assertEqual((stdout, stderr, process.returncode),
                             (b"Processing: data.bin   Address: 0x80090000 "
                              b"Len:0x8000\n" + grabbing(0x90000, 0x98000),
                              b"", 0))


def main():
    global NIMBREL, WRAPPER
    parser = argparse.ArgumentParser()
    parser.add_argument("nimbrel")
    parser.add_argument("--wrapper", action="append", default=[])
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--sanitized", action="store_true")
    for program in ("make", "ninja", "cmake"):
        parser.add_argument("--" + program)
    options, rest = parser.parse_known_args()
    NIMBREL = os.path.abspath(options.nimbrel)
    WRAPPER = options.wrapper
    BUILD_PROGRAMS.update((program, getattr(options, program))
                          for program in ("make", "ninja", "cmake")
                          if getattr(options, program))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
