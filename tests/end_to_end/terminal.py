"""Runs on a pseudo-terminal, where the standard output is line-buffered as
on a console and the terminal turns each line feed into CR LF: an error
report shows before the line it follows, each line of the standard output
as it ends, and one end of file typed ends the auto file."""

import os
import select
import subprocess
import tempfile
import time
import unittest

from harness import (Case, DATA, finish, grabbing, make_files, pty, settings,
                     tool)
from log_order import CASES, on_a_terminal


@unittest.skipIf(pty is None or settings.windows, "needs a POSIX terminal")
class OnATerminal(Case):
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
        process = self.start(tool(*args), cwd=folder, **chosen)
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

    def failed_run_shows(self, files):
        """What a run on `files`, with both output streams on the
        terminal, shows there; the run must fail."""
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, files)
            master, process = self.spawn(folder, ["auto.txt", "out.bin"],
                                         ("stdout", "stderr"))
            text = self.read_all(master, process)
            finish(process, timeout=120)
            self.assertEqual(process.returncode, 1)
            return text

    def test_error_report_shows_before_the_waiting_line(self):
        self.assertEqual(
            self.failed_run_shows({"auto.txt": b"local dload data.bin 80090000\n"
                                               b"local dload nothere.bin 0\n",
                                   "data.bin": DATA}),
            b"Processing: data.bin   Address: 0x80090000 Len:0x8000\r\n"
            b"Error! Can't open data file!\r\n: No such file or directory\r\n"
            b"Processing: nothere.bin -->nothere.bin<--\r\n")

    def test_a_name_shows_up_to_its_line_feed_before_the_error(self):
        # The line ends inside the name: what is before its line feed shows
        # before the report, and the rest after it.
        self.assertEqual(
            self.failed_run_shows({"auto.txt": b"local dload no\nthere.bin 0\n"}),
            b"Processing: no\r\n"
            b"Error! Can't open data file!\r\n: No such file or directory\r\n"
            b"there.bin -->no\r\nthere.bin<--\r\n")

    def test_each_report_at_once_and_each_line_as_it_ends(self):
        # The cases of one log's order: a refusal's reason shows before its
        # `-->NAME<--`, and the line that names a mistaken option before
        # the usage.
        for case in CASES:
            with self.subTest(case.what), tempfile.TemporaryDirectory() as folder:
                make_files(folder, case.files)
                master, process = self.spawn(folder, case.args,
                                             ("stdout", "stderr"))
                text = self.read_all(master, process)
                finish(process, timeout=120)
                self.assertEqual(text, on_a_terminal(case.writes).replace(
                    b"\n", b"\r\n"))
                self.assertEqual(process.returncode, case.status)
                output = os.path.join(folder, "out.bin")
                if case.output is None:
                    self.assertFalse(os.path.exists(output), "output file")
                else:
                    with open(output, "rb") as f:
                        self.assertEqual(f.read(), case.output, "output file")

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
                finish(process, timeout=60)
                self.fail("one end of file did not end the auto file")
            self.assertEqual((stdout, stderr, process.returncode),
                             (b"Processing: data.bin   Address: 0x80090000 "
                              b"Len:0x8000\n" + grabbing(0x90000, 0x98000),
                              b"", 0))
