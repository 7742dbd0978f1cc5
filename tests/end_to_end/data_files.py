"""Data files and their refusals: a data file that is missing, too big or
outside the image, the output file itself once the run has made it, a file
that isn't
regular or reads short, and files without permission. Each refusal leaves
the output file empty."""

import collections
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import (Case, Conditions, DATA, DIRECTORY, FIFO, LONE_FIFO, Link,
                     NO_SUCH_FILE, Outcome, Sparse, TYPICAL_AUTO, TYPICAL_FILES,
                     TYPICAL_LINES, console, settings, tool, usage)

# A run whose auto file `auto` names a data file that is refused: it
# prints `shown` and then `name` between arrows, and `stderr`.
Refusal = collections.namedtuple("Refusal", "what auto shown name stderr")

CANT_READ = b"Error! Can't read data file!\n"
IS_OUTPUT = b"Error! Data file is the output file!\n"


def empty_directory_length():
    """What the system reports as the length of an empty directory here."""
    with tempfile.TemporaryDirectory() as folder:
        return os.stat(folder).st_size


def short_read_file():
    """A file whose length says more than it gives, or None."""
    path = "/sys/devices/system/cpu/online"
    if settings.windows or not os.path.isfile(path):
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
    probe = subprocess.run(list(prefix) + tool(), capture_output=True, cwd="/")
    if probe.stdout != console(usage()):
        return None, "the unprivileged user can't run %s" % settings.binary
    return prefix, None


class Refusals(Case):
    def check_refusals(self, cases):
        for case in cases:
            with self.subTest(case.what):
                files = {"auto.txt": case.auto, "data.bin": DATA,
                         "big.bin": bytes(0x200001),
                         "huge.bin": Sparse(0x100000010), "folder": DIRECTORY,
                         "out.bin": b"old", "alias": Link("out.bin", False),
                         "link": Link("out.bin", True)}
                if not settings.windows:
                    files["fifo"] = FIFO
                    files["lone"] = LONE_FIFO
                self.run_case(files, ["auto.txt", "out.bin"], Outcome(
                    stdout=case.shown + b"-->" + case.name + b"<--\n",
                    stderr=case.stderr, status=1, output=b""))


class DataFiles(Refusals):
    def test_data_file_failures_leave_output_empty(self):
        cases = [
            Refusal("missing", b"local dload data.bin 80090000\r\n"
                               b"local dload nothere.bin 80000000\r\n",
                    b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n"
                    b"Processing: nothere.bin ", b"nothere.bin",
                    b"Error! Can't open data file!\n" + NO_SUCH_FILE),
            Refusal("name over line end", b"local dload data.bin\r\n"
                                          b"local dload x 80000000\r\n",
                    b"Processing: data.bin\r\nlocal ", b"data.bin\r\nlocal",
                    b"Error! Can't open data file!\n" +
                    (b": Invalid argument\n" if settings.windows else NO_SUCH_FILE)),
            Refusal("empty name", b"local dload  80000000\r\n", b"Processing:  ",
                    b"", b"Error! Can't open data file!\n" + NO_SUCH_FILE),
            Refusal("too big", b"local dload big.bin 80000000\n",
                    b"Processing: big.bin   Address: 0x80000000 Len:0x200001\n",
                    b"big.bin", b"Error! Data file doesn't fit in RAM!\n"),
            # A length past 32 bits is shown whole, not cut.
            Refusal("over 4 GiB", b"local dload huge.bin 80000000\n",
                    b"Processing: huge.bin   Address: 0x80000000 Len:0x100000010\n",
                    b"huge.bin", b"Error! Data file doesn't fit in RAM!\n"),
            Refusal("past the top", b"local dload data.bin 801f8001\n",
                    b"Processing: data.bin   Address: 0x801f8001 Len:0x8000\n",
                    b"data.bin", b"Error! Data file doesn't fit in RAM!\n"),
            Refusal("outside the image", b"local dload data.bin 80200000\n",
                    b"Processing: data.bin   Address: 0x80200000 Len:0x8000\n",
                    b"data.bin", b"Error! Data file doesn't fit in RAM!\n"),
        ]
        # The output file comes before the fit in RAM, which comes before
        # the kind of file and the read.
        if settings.windows:
            cases.append(Refusal(
                "a directory", b"local dload folder 80000000\n",
                b"Processing: folder ", b"folder",
                b"Error! Can't open data file!\n: Permission denied\n"))
        else:
            cases += [
                Refusal("a directory", b"local dload folder 80000000\n",
                        b"Processing: folder   Address: 0x80000000 Len:0x%x\n"
                        % empty_directory_length(), b"folder", CANT_READ),
                Refusal("a named pipe", b"local dload fifo 80000000\n",
                        b"Processing: fifo   Address: 0x80000000 Len:0x0\n",
                        b"fifo", CANT_READ),
                # Refused at once, where a plain open would wait for a
                # writer for ever.
                Refusal("a named pipe that no one writes",
                        b"local dload lone 80000000\n",
                        b"Processing: lone   Address: 0x80000000 Len:0x0\n",
                        b"lone", CANT_READ),
                Refusal("a device", b"local dload /dev/zero 80000000\n",
                        b"Processing: /dev/zero   Address: 0x80000000 Len:0x0\n",
                        b"/dev/zero", CANT_READ),
                Refusal("a device outside the image",
                        b"local dload /dev/zero bfffffff\n",
                        b"Processing: /dev/zero   Address: 0xbfffffff Len:0x0\n",
                        b"/dev/zero", b"Error! Data file doesn't fit in RAM!\n"),
            ]
        self.check_refusals(cases)

    def test_output_file_named_as_a_data_file(self):
        self.run_case({"auto.txt": b"local dload out.bin 80090000\n"},
                      ["auto.txt", "out.bin"], Outcome(
            stdout=b"Processing: out.bin   Address: 0x80090000 "
                   b"Len:0x0\n-->out.bin<--\n",
            stderr=IS_OUTPUT, status=1, output=b""))


@unittest.skipUnless(short_read_file(), "no file here reads short")
class ShortRead(Refusals):
    part = "short_read"

    def test_data_file_that_reads_short(self):
        short = short_read_file().encode()
        self.check_refusals([Refusal(
            "a short read", b"local dload %s 80000000\n" % short,
            b"Processing: %s   Address: 0x80000000 Len:0x%x\n"
            % (short, os.stat(short).st_size), short, CANT_READ)])


@unittest.skipIf(settings.windows, "file modes are POSIX's")
class WithoutPermission(Case):
    part = "unprivileged"

    def test_files_without_permission(self):
        prefix, reason = unprivileged()
        if prefix is None:
            self.skipTest(reason)
        denied = b": Permission denied\n"
        Denied = collections.namedtuple("Denied", "what files modes outcome")
        cases = [
            Denied("auto file", {"auto.txt": TYPICAL_AUTO}, {"auto.txt": 0},
             Outcome(stderr=b"Can't open auto file!\n" + denied, status=1)),
            Denied("output file", dict(TYPICAL_FILES, **{"out.bin": b"keep"}),
             {"out.bin": 0o444},
             Outcome(stderr=b"Can't open output file!\n" + denied, status=1,
                     output=b"keep")),
            Denied("data file", TYPICAL_FILES, {"data.bin": 0},
             Outcome(stdout=TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
                     b"Processing: data.bin -->data.bin<--\n",
                     stderr=b"Error! Can't open data file!\n" + denied, status=1,
                     output=b"")),
        ]
        for case in cases:
            with self.subTest(case.what):
                self.run_case(case.files, ["auto.txt", "out.bin"], case.outcome,
                              Conditions(prefix=prefix, modes=case.modes))
