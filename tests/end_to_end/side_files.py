"""What the dependency file and the map share as side files: a name that
leads to a standard stream is written there, whatever that stream is; an
empty name is refused before the output file is touched; any name that
the system takes works, however long; a full device fails the run."""

import collections
import os
import socket
import subprocess
import tempfile
import threading
import unittest

from harness import (Case, DIRECTORY, NO_SUCH_FILE, Outcome, Run, TYPICAL_FILES,
                     TYPICAL_LINES, finish, grabbing, make_files, settings, tool)

RULES = (b"out.bin: auto.txt prog.bin data.bin\n\n"
         b"auto.txt:\n\nprog.bin:\n\ndata.bin:\n")
LINES = TYPICAL_LINES + grabbing(0x90000, 0x98000)
DATA = TYPICAL_FILES["data.bin"]


def map_text(output_file="out.bin"):
    """The map of a typical run into `output_file`."""
    return (b'{\n  "map_version": 1,\n'
            b'  "auto_file": "auto.txt",\n  "save_file": "%s",\n'
            b'  "grab_start": 589824,\n  "largest_end": 622592,\n'
            b'  "fill": 0,\n  "ram_used": 163840,\n'
            b'  "loads": [\n'
            b'    {"name": "prog.bin", "address": 2147549184, "start": 65536, '
            b'"end": 196608},\n'
            b'    {"name": "data.bin", "address": 2148073472, "start": 589824, '
            b'"end": 622592}\n'
            b'  ],\n  "section": [\n'
            b'    {"start": 589824, "end": 622592, "load": 1}\n  ]\n}\n'
            % output_file.encode())


class StreamReader(threading.Thread):
    """Reads the far end of a socket to its end."""

    def __init__(self, end):
        super().__init__(daemon=True)
        self.end = end
        self.content = b""
        self.start()

    def run(self):
        while True:
            chunk = self.end.recv(65536)
            if not chunk:
                break
            self.content += chunk


def longest_name():
    """The longest name of a file that a folder here holds."""
    if settings.windows:
        # A whole path has at most 260 characters there.
        return 100
    return os.pathconf(tempfile.gettempdir(), "PC_NAME_MAX")


Stream = collections.namedtuple("Stream", "what name descriptor")


@unittest.skipIf(settings.windows, "/dev/stdout and /proc are POSIX systems'")
class StandardStreams(Case):
    def test_a_side_file_named_for_a_standard_stream(self):
        # Written where the name leads, as the system follows it: a pipe or
        # a socket is no file to put a new one in place of. The side file
        # is written before the progress lines, which stdio holds until the
        # tool ends.
        streams = [Stream("/dev/stdout", "/dev/stdout", 1),
                   Stream("/proc/self/fd/1", "/proc/self/fd/1", 1),
                   Stream("/dev/fd/1", "/dev/fd/1", 1),
                   Stream("/dev/stderr", "/dev/stderr", 2)]
        sides = [("--depfile", RULES), ("--map", map_text())]
        for kind in ("pipe", "socket"):
            for stream in streams:
                for option, content in sides:
                    with self.subTest(kind=kind, name=stream.what, option=option), \
                            tempfile.TemporaryDirectory() as folder:
                        make_files(folder, TYPICAL_FILES)
                        stdout, stderr = self.run_on(kind, stream.descriptor, folder, [
                            option, stream.name, "auto.txt", "out.bin"])
                        if stream.descriptor == 1:
                            self.assertEqual((stdout, stderr), (content + LINES, b""))
                        else:
                            self.assertEqual((stdout, stderr), (LINES, content))
                        with open(os.path.join(folder, "out.bin"), "rb") as f:
                            self.assertTrue(f.read() == DATA, "output bytes")
                        self.assertEqual(sorted(os.listdir(folder)),
                                         sorted(set(TYPICAL_FILES) | {"out.bin"}),
                                         "files left behind")

    def run_on(self, kind, descriptor, folder, args):
        """Runs the tool with its standard stream `descriptor` on a `kind`
        ("pipe" or "socket") and the other one on a pipe; what each
        carried, once the run ended with status 0."""
        if kind == "pipe":
            process = self.start(tool(*args), cwd=folder, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            stdout, stderr = finish(process)
        else:
            near, far = socket.socketpair()
            streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE}
            streams["stdout" if descriptor == 1 else "stderr"] = near.fileno()
            process = self.start(tool(*args), cwd=folder, **streams)
            near.close()
            reader = StreamReader(far)
            stdout, stderr = finish(process)
            reader.join()
            far.close()
            if descriptor == 1:
                stdout = reader.content
            else:
                stderr = reader.content
        self.assertEqual(process.returncode, 0, stderr)
        return stdout, stderr


class Names(Case):
    def test_an_empty_name_is_refused_before_the_output_file(self):
        files = dict(TYPICAL_FILES, **{"out.bin": b"OLDOUT", "out.d": b"old",
                                       "map.json": b"old"})
        cases = [
            (["--map", ""], b"Can't write map file!\n"),
            (["--depfile", ""], b"Can't write dependency file!\n"),
            (["--depfile", "out.d", "--map", ""], b"Can't write map file!\n"),
            (["--depfile", "", "--map", "map.json"], b"Can't write dependency file!\n"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                self.run_case(files, options + ["auto.txt", "out.bin"], Outcome(
                    stderr=message + NO_SUCH_FILE, status=1, output=b"OLDOUT",
                    others={"out.d": b"old", "map.json": b"old"}))

    def test_any_name_the_system_takes(self):
        # Up to the longest name a folder holds, which has no room for an
        # ending: the new file then takes a name of the tool's own beside
        # it.
        longest = longest_name()
        cases = [("d" * longest, "m" * (longest - 1) + "p"),
                 ("d" * (longest - 6), "m" * (longest - 10)),
                 ("sub/" + "d" * longest, "sub/" + "m" * longest)]
        for depfile, map_name in cases:
            with self.subTest(length=len(depfile), folder="/" in depfile):
                self.run_case(dict(TYPICAL_FILES, sub=DIRECTORY),
                              ["--depfile", depfile, "--map", map_name, "auto.txt",
                               "out.bin"],
                              Outcome(stdout=LINES, output=DATA,
                                      others={depfile: RULES, map_name: map_text()}))

    def test_a_path_as_long_as_the_system_takes(self):
        # 4,094 bytes, a name of 2 in folders of 4,092: the new file's name,
        # and one of the tool's own in that folder, are longer than any path
        # the system takes, but it is made and renamed by its name in
        # its directory.
        if settings.windows:
            self.skipTest("a path there has at most 260 characters")
        parts = ["f" * 250] * 16 + ["f" * 75]
        folders = "".join(part + "/" for part in parts)
        for option, name, content in (("--depfile", "dd", RULES),
                                      ("--map", "mm", map_text())):
            name = folders + name
            with self.subTest(option), tempfile.TemporaryDirectory() as folder:
                here = os.open(folder, os.O_RDONLY)
                self.addCleanup(os.close, here)
                for count in range(1, len(parts) + 1):
                    os.mkdir("/".join(parts[:count]), dir_fd=here)
                run = Run(folder, TYPICAL_FILES, [option, name, "auto.txt", "out.bin"])
                self.assertEqual((run.stdout, run.stderr, run.status),
                                 (LINES, b"", 0))
                self.assertTrue(run.read("out.bin") == DATA, "output bytes")
                made = os.open(name, os.O_RDONLY, dir_fd=here)
                with os.fdopen(made, "rb") as f:
                    self.assertEqual(f.read(), content)
                deepest = os.open(folders, os.O_RDONLY, dir_fd=here)
                self.addCleanup(os.close, deepest)
                self.assertEqual(os.listdir(deepest), [name[len(folders):]],
                                 "files left behind")

    def test_a_name_refused_before_the_output_file(self):
        # One that leads to a directory, or that no file can have: the
        # output file and the earlier side files stay as they were.
        files = dict(TYPICAL_FILES, **{"out.bin": b"OLDOUT", "out.d": b"old",
                                       "map.json": b"old", "folder": DIRECTORY})
        names = [("a directory", "folder", b": Is a directory\n"),
                 ("a directory by its path", "./folder/", b": Is a directory\n")]
        if not settings.windows:
            names.append(("a name past the system's limit", "n" * 256,
                          b": File name too long\n"))
        for what, name, reason in names:
            for options, message in (
                    (["--depfile", name, "--map", "map.json"],
                     b"Can't write dependency file!\n"),
                    (["--depfile", "out.d", "--map", name],
                     b"Can't write map file!\n")):
                with self.subTest(what, option=options[0 if name == options[1] else 2]):
                    self.run_case(files, options + ["auto.txt", "out.bin"], Outcome(
                        stderr=message + reason, status=1, output=b"OLDOUT",
                        others={"out.d": b"old", "map.json": b"old"}))

    def test_the_same_long_name_twice(self):
        # The map would replace the new dependency file, by whatever path.
        name = "d" * longest_name()
        refused = b"Map file would replace a file of the run!\n"
        for map_name in (name, "./" + name, "sub/../" + name):
            with self.subTest(map_name[:8]):
                self.run_case(dict(TYPICAL_FILES, sub=DIRECTORY),
                              ["--depfile", name, "--map", map_name, "auto.txt",
                               "out.bin"],
                              Outcome(stdout=TYPICAL_LINES, stderr=refused, status=1,
                                      output=b"", others={name: None}))


@unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full here")
class FullDevice(Case):
    def test_a_side_file_that_cant_be_written_fails_the_run(self):
        # The write of the side file fails, before the section is written:
        # the output file is left empty.
        full = b": No space left on device\n"
        for option, message in (("--map", b"Can't write map file!\n"),
                                ("--depfile", b"Can't write dependency file!\n")):
            with self.subTest(option):
                self.run_case(dict(TYPICAL_FILES, **{"out.bin": b"old"}),
                              [option, "/dev/full", "auto.txt", "out.bin"],
                              Outcome(stdout=LINES, stderr=message + full, status=1,
                                      output=b""))
