"""A run interrupted by a signal, while its auto file or its loads hold it
up or while it writes the section: the output file is left empty (as it
was, before the auto file is read), no new file is left behind, an earlier
dependency file and map stay as they were, and the tool ends by that same
signal; a signal that was ignored when the tool started stays ignored."""

import dataclasses
import os
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import (Case, DATA, TYPICAL_FILES, finish, make_files,
                     on_new_file, settings, tool, traced)

# One write of the whole section, held by strace once it is done.
SECTION = bytes((i * 11 + 5) & 0xFF for i in range(100000))
FILES = {"auto.txt": b"local dload big.bin 80090000\n", "big.bin": SECTION,
         "out.d": b"old"}
ARGS = ["--depfile", "out.d", "auto.txt", "out.bin"]
RULES = b"out.bin: auto.txt big.bin\n\nauto.txt:\n\nbig.bin:\n"


@dataclasses.dataclass(frozen=True)
class SignalCase:
    """A signal sent while the section's write is held; whether the tool
    started with it ignored, and then what the run leaves."""
    signal: int
    ignored: bool = False

    @property
    def what(self):
        return signal.Signals(self.signal).name + (" ignored" if self.ignored else "")


def tool_process(tracer):
    """The process that strace, `tracer`, runs the tool in."""
    with open("/proc/%d/task/%d/children" % (tracer.pid, tracer.pid)) as f:
        return int(f.read().split()[0])


HANDLED_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE)
# Loads whose progress lines fill more than a pipe holds (64 KiB on Linux,
# up to 1 MiB where it has been made larger) and stdio's buffer.
LOADS_PAST_A_PIPE = 25000


@unittest.skipIf(settings.windows, "signals are POSIX's")
class WhileALoadWaits(Case):
    def test_signal_while_the_loads_wait(self):
        # The standard output goes to a pipe that is read only once the
        # signal is sent: the loads' progress lines fill it, and the tool
        # waits in a write, once the output file has been emptied and the
        # new side files made, before its loads are done.
        lines = [b"Processing: d.bin   Address: 0x%08x Len:0x1\n" % (0x80000000 + i)
                 for i in range(LOADS_PAST_A_PIPE)]
        files = {"auto.txt": b"".join(b"local dload d.bin %08x\n" % (0x80000000 + i)
                                      for i in range(LOADS_PAST_A_PIPE)),
                 "d.bin": b"d", "out.bin": b"old", "out.d": b"old",
                 "map.json": b"old"}
        side_files = (["--depfile", "out.d"],
                      ["--depfile", "out.d", "--map", "map.json"])
        for options in side_files:
            for number in HANDLED_SIGNALS:
                with self.subTest(signal.Signals(number).name, options=options), \
                        tempfile.TemporaryDirectory() as folder:
                    make_files(folder, files)
                    output = os.path.join(folder, "out.bin")
                    process = self.start(tool(*options, "auto.txt", "out.bin"),
                                         cwd=folder, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
                    # Each side file's new file beside it.
                    ready = len(files) + len(options) // 2
                    while os.path.getsize(output) != 0 or len(os.listdir(folder)) < ready:
                        self.assertIsNone(process.poll(), "the run ended before its loads")
                        time.sleep(0.01)
                    process.send_signal(number)
                    stdout, stderr = finish(process)
                    self.assertEqual(stderr, b"")
                    self.assertEqual(process.returncode, -number, "exit status")
                    self.assertTrue(b"".join(lines).startswith(stdout), "standard output")
                    self.assertLess(len(stdout), len(b"".join(lines)), "standard output")
                    with open(output, "rb") as f:
                        self.assertEqual(f.read(), b"", "output file")
                    for name in ("out.d", "map.json"):
                        with open(os.path.join(folder, name), "rb") as f:
                            self.assertEqual(f.read(), b"old", name)
                    self.assertEqual(sorted(os.listdir(folder)), sorted(files),
                                     "files left behind")

    def test_signal_while_the_auto_file_waits(self):
        # An auto file that is a named pipe holds the tool in its read,
        # before the output file and the side files are touched: they stay
        # as they were.
        files = {"d.bin": b"d", "out.bin": b"old", "out.d": b"old",
                 "map.json": b"old"}
        for number in HANDLED_SIGNALS:
            with self.subTest(signal.Signals(number).name), \
                    tempfile.TemporaryDirectory() as folder:
                make_files(folder, files)
                auto = os.path.join(folder, "auto.txt")
                os.mkfifo(auto)
                process = self.start(
                    tool("--depfile", "out.d", "--map", "map.json", "auto.txt",
                         "out.bin"),
                    cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # The open for writing returns once the tool has opened the
                # pipe, by when it has set its handlers up; the write ends
                # no line, and the pipe stays open.
                with open(auto, "wb", buffering=0) as writer:
                    writer.write(b"local dload d.bin 80000000")
                    time.sleep(0.1)
                    process.send_signal(number)
                    stdout, stderr = finish(process)
                self.assertEqual((stdout, stderr), (b"", b""))
                self.assertEqual(process.returncode, -number, "exit status")
                for name, content in files.items():
                    with open(os.path.join(folder, name), "rb") as f:
                        self.assertEqual(f.read(), content, name)
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(set(files) | {"auto.txt"}), "files left behind")

    def test_signal_once_the_run_has_finished(self):
        # The standard output goes to a pipe that no one reads: its lines,
        # held until the tool ends, raise SIGPIPE once the run has
        # finished, and the files stay as the run left them.
        files = dict(TYPICAL_FILES, **{"out.d": b"old"})
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, files)
            unread, stdout = os.pipe()
            os.close(unread)
            process = self.start(tool("--depfile", "out.d", "auto.txt", "out.bin"),
                                 cwd=folder, stdout=stdout, stderr=subprocess.PIPE)
            os.close(stdout)
            _, stderr = finish(process)
            self.assertEqual(stderr, b"")
            self.assertEqual(process.returncode, -signal.SIGPIPE, "exit status")
            with open(os.path.join(folder, "out.bin"), "rb") as f:
                self.assertTrue(f.read() == DATA, "output file")
            with open(os.path.join(folder, "out.d"), "rb") as f:
                self.assertEqual(f.read(), b"out.bin: auto.txt prog.bin data.bin\n\n"
                                 b"auto.txt:\n\nprog.bin:\n\ndata.bin:\n")
            self.assertEqual(sorted(os.listdir(folder)), sorted(set(files) | {"out.bin"}))


@unittest.skipIf(traced(), traced())
class Signals(Case):
    part = "traced"

    def test_signal_while_the_section_is_written(self):
        cases = [SignalCase(number) for number in HANDLED_SIGNALS] + [
            SignalCase(signal.SIGHUP, ignored=True)]
        # The signal waits for the end of the hold, which is far longer
        # than the time it takes to send it.
        prefix = on_new_file(FILES, ARGS, "write", "delay_exit=2000000")
        for case in cases:
            with self.subTest(case.what), tempfile.TemporaryDirectory() as folder:
                os.chmod(folder, 0o777)
                make_files(folder, FILES)
                output = os.path.join(folder, "out.bin")
                tracer = self.start(
                    list(prefix) + tool(*ARGS), cwd=folder,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=(lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
                    if case.ignored else None)
                while not (os.path.exists(output) and
                           os.path.getsize(output) == len(SECTION)):
                    self.assertIsNone(tracer.poll(), "the run ended before its write")
                    time.sleep(0.01)
                os.kill(tool_process(tracer), case.signal)
                stdout, stderr = finish(tracer)
                with open(output, "rb") as f:
                    written = f.read()
                with open(os.path.join(folder, "out.d"), "rb") as f:
                    rules = f.read()
                left = set(os.listdir(folder)) - set(FILES) - {"out.bin"}
                if case.ignored:
                    self.assertEqual(tracer.returncode, 0, stderr)
                    self.assertTrue(written == SECTION, "output bytes")
                    self.assertEqual(rules, RULES)
                else:
                    self.assertEqual((stdout, stderr), (b"", b""))
                    self.assertEqual(tracer.returncode, -case.signal, "exit status")
                    self.assertEqual(written, b"", "output file")
                    self.assertEqual(rules, b"old", "dependency file")
                self.assertEqual(left, set(), "files left behind")

    def test_signal_while_the_side_files_are_renamed(self):
        # The first rename is held once it is done: the signal waits for the
        # rest of the run, which ends by it with every file new. The
        # progress lines that stdio held go with the process.
        renames = "rename,renameat,renameat2"
        prefix = ("strace", "-o", os.devnull, "-e", "trace=" + renames, "-e",
                  "inject=%s:delay_exit=2000000:when=1" % renames)
        args = ["--map", "map.json"] + ARGS
        for number in HANDLED_SIGNALS:
            with self.subTest(signal.Signals(number).name), \
                    tempfile.TemporaryDirectory() as folder:
                os.chmod(folder, 0o777)
                make_files(folder, dict(FILES, **{"map.json": b"old"}))
                tracer = self.start(list(prefix) + tool(*args), cwd=folder,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                depfile = os.path.join(folder, "out.d")
                while True:
                    with open(depfile, "rb") as f:
                        if f.read() == RULES:
                            break
                    self.assertIsNone(tracer.poll(), "the run ended before its renames")
                    time.sleep(0.01)
                os.kill(tool_process(tracer), number)
                stdout, stderr = finish(tracer)
                self.assertEqual((stdout, stderr), (b"", b""))
                self.assertEqual(tracer.returncode, -number, "exit status")
                with open(os.path.join(folder, "out.bin"), "rb") as f:
                    self.assertTrue(f.read() == SECTION, "output bytes")
                with open(os.path.join(folder, "map.json"), "rb") as f:
                    map_text = f.read()
                self.assertTrue(map_text.startswith(b'{\n  "map_version": 1,\n'), "map")
                self.check_map(map_text)
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(set(FILES) | {"out.bin", "map.json"}),
                                 "files left behind")
