"""The auto file's forms: a regular file mapped a window at a time, one
that can't be mapped and is read, a pipe, a directory, the output file's
own name, and a file truncated or grown while it is scanned."""

import os
import re
import subprocess
import tempfile
import time
import unittest

from harness import (Case, DATA, DIRECTORY, Outcome, Run, TYPICAL_AUTO,
                     TYPICAL_FILES, TYPICAL_LINES, Conditions, finish,
                     first_window, grabbing, make_files, settings, tool,
                     traced)


class AutoFile(Case):
    def test_auto_file_named_as_output_file(self):
        # Refused before the output file is created (output.py has the
        # other names of it).
        auto = b"local dload data.bin 80090000\n"
        self.run_case({"data.bin": DATA, "auto.txt": auto},
                      ["auto.txt", "auto.txt"], Outcome(
            stderr=b"Error! Output file is the auto file!\n", status=1,
            output=auto, output_name="auto.txt"))

    def test_auto_file_that_is_a_directory(self):
        # Windows won't open a directory as a file; POSIX opens it but won't
        # read it.
        self.run_case({"auto": DIRECTORY}, ["auto", "out.bin"], Outcome(
            stderr=b"Can't open auto file!\n: Permission denied\n"
            if settings.windows else b"Can't read auto file!\n: Is a directory\n",
            status=1))


@unittest.skipIf(settings.windows, "Windows has no /dev/stdin")
class FromAPipe(Case):
    part = "pipe"

    def test_auto_file_from_a_pipe(self):
        self.run_case({"data.bin": DATA}, ["/dev/stdin", "out.bin"], Outcome(
            stdout=b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n" +
                   grabbing(0x90000, 0x98000),
            output=DATA), Conditions(stdin=b"local dload data.bin 80090000\n"))


# Text without a directive in front of an auto file's own, enough that the
# file is mapped: a shorter one is read.
MAPPED_PREFIX = b"echo building the demo\n" * 3000


@unittest.skipIf(traced(), traced())
class Traced(Case):
    """Cases that hold up or fail the tool's mapping of the auto file."""

    part = "traced"

    def held_at_its_first_window(self, folder):
        """Starts the tool on the folder's auto.txt, held up by strace for
        3 s right after its auto file's first window is mapped."""
        call, window = first_window(folder, ["auto.txt", "out.bin"])
        # What the traced run that found the window left.
        os.remove(os.path.join(folder, "out.bin"))
        return self.start(
            ["strace", "-o", os.devnull, "-e", "trace=" + call, "-e",
             "inject=%s:delay_exit=3000000:when=%d" % (call, window)] +
            tool("auto.txt", "out.bin"), cwd=folder,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_auto_file_truncated_while_it_is_scanned(self):
        # strace holds the tool up right after it maps the auto file's
        # first window; meanwhile the file is cut to one page, so that the
        # window's later pages are gone when the scan gets to them. The run
        # ends as a failed read does, before the output file is made.
        text = b"echo building the demo; local dload data.bin 80090000\n" * 100000
        with tempfile.TemporaryDirectory() as folder:
            auto = os.path.join(folder, "auto.txt")
            with open(auto, "wb") as f:
                f.write(text)
            process = self.held_at_its_first_window(folder)
            time.sleep(1)
            os.truncate(auto, 4096)
            stdout, stderr = finish(process)
            self.assertEqual(stdout, b"")
            self.assertEqual(stderr, b"Can't read auto file!\n: Input/output error\n")
            self.assertEqual(process.returncode, 1)
            self.assertEqual(os.listdir(folder), ["auto.txt"])

    def test_auto_file_that_grows_while_it_is_scanned(self):
        # Held up as above while the file grows by more than a page, the
        # scan goes on into what was added, as a read would.
        directive = b"local dload data.bin %08x\n"
        with tempfile.TemporaryDirectory() as folder:
            auto = os.path.join(folder, "auto.txt")
            make_files(folder, {"data.bin": DATA,
                                "auto.txt": MAPPED_PREFIX + directive % 0x80090000})
            process = self.held_at_its_first_window(folder)
            time.sleep(1)
            with open(auto, "ab") as f:
                f.write(b"x" * 8192 + directive % 0x80010000)
            stdout, stderr = finish(process)
            self.assertEqual(stdout, b"".join(
                b"Processing: data.bin   Address: 0x%08x Len:0x8000\n" % address
                for address in (0x80090000, 0x80010000)) + grabbing(0x90000, 0x98000))
            self.assertEqual(stderr, b"")
            self.assertEqual(process.returncode, 0)
            with open(os.path.join(folder, "out.bin"), "rb") as f:
                self.assertEqual(f.read(), DATA)

    def test_short_auto_file_is_read_not_mapped(self):
        # Mapping a short file would cost more calls than reading it; the
        # same text behind enough other text is mapped.
        for prefix, mapped in ((b"", False), (MAPPED_PREFIX, True)):
            with tempfile.TemporaryDirectory() as folder:
                make_files(folder, dict(TYPICAL_FILES, **{
                    "auto.txt": prefix + TYPICAL_AUTO}))
                trace = os.path.join(folder, "trace")
                Run(folder, {}, ["auto.txt", "out.bin"], Conditions(prefix=(
                    "strace", "-o", trace, "-e", "trace=openat,mmap,mmap2,read")))
                with open(trace) as f:
                    lines = f.readlines()
            opened = next(i for i, line in enumerate(lines) if '"auto.txt"' in line)
            descriptor = lines[opened].rsplit("=", 1)[1].strip()
            calls = [line.split("(")[0] for line in lines[opened:]
                     if re.match(r"read\(%s,|mmap2?\(.*, %s, \w+\)" % (
                         descriptor, descriptor), line)]
            self.assertEqual("mmap" in calls or "mmap2" in calls, mapped, calls)
            self.assertEqual("read" in calls, not mapped, calls)

    def test_auto_file_that_cannot_be_mapped(self):
        # On a file system that can't map its files, the auto file is read.
        files = dict(TYPICAL_FILES, **{"auto.txt": MAPPED_PREFIX + TYPICAL_AUTO})
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, {"auto.txt": files["auto.txt"]})
            call, window = first_window(folder, ["auto.txt", "out.bin"])
        self.run_case(files, ["auto.txt", "out.bin"], Outcome(
            stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000), output=DATA),
            Conditions(prefix=(
                "strace", "-o", os.devnull, "-e", "trace=" + call, "-e",
                "inject=%s:error=ENODEV:when=%d" % (call, window))))
