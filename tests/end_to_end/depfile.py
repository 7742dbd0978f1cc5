"""The dependency file: its rule, with names escaped as make reads them,
written only by a run that succeeds; and the build systems that read it
(make, ninja, and CMake on the example), which make an image again exactly
when a file it was made from has changed."""

import dataclasses
import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import (Case, Conditions, DATA, DIRECTORY, EXAMPLES,
                     NO_SUCH_FILE, Outcome, PROG, TYPICAL_AUTO, TYPICAL_FILES,
                     TYPICAL_LINES, failing, grabbing, make_files, settings,
                     tool, traced)


@dataclasses.dataclass(frozen=True)
class DepfileCase:
    """A run with `--depfile` before `args` (the dependency file's name,
    the auto file's and the output file's): what it shows, the output it
    leaves, and the dependency file's content then (DIRECTORY: a directory
    that stays)."""
    what: str
    files: dict
    args: list
    stdout: bytes
    stderr: bytes = b""
    status: int = 0
    output: bytes = None
    rules: object = None


class Depfile(Case):
    def test_dependency_file(self):
        # Written only by a run that succeeds, in place of an earlier one;
        # the console shows what it shows without the option.
        run = TYPICAL_LINES + grabbing(0x90000, 0x98000)
        typical = (b"out.bin: auto.txt prog.bin data.bin\n\n"
                   b"auto.txt:\n\nprog.bin:\n\ndata.bin:\n")
        cant_write = b"Can't write dependency file!\n"
        # On Windows a backslash is the separator: it stays as it is, but
        # before a "#" it is doubled, as it would be before a blank.
        sub = b"sub\\#.bin" if settings.windows else b"b\\#.bin"
        names = dict(TYPICAL_FILES, **{
            "a$ b#.txt": b"local dload d$#.bin 80090000\n"
                         b"local dload " + sub + b" 80000000\n"
                         b"local dload d$#.bin 80090000\n"
                         b"local dload cut.bin\0junk 80000000\n",
            "d$#.bin": DATA, "cut.bin": b"c"})
        if settings.windows:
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
            DepfileCase("typical", TYPICAL_FILES, ["out.d", "auto.txt", "out.bin"],
                        run, output=DATA, rules=typical),
            DepfileCase("names escaped, each once, as opened", names,
                        ["out.d", "a$ b#.txt", "out img"], names_lines,
                        output=DATA,
                        rules=b"out\\ img: a$$\\ b\\#.txt d$$\\#.bin " + escaped +
                        b" cut.bin\n\na$$\\ b\\#.txt:\n\nd$$\\#.bin:\n\n" + escaped +
                        b":\n\ncut.bin:\n"),
            DepfileCase("an earlier one replaced",
                        dict(TYPICAL_FILES, **{"out.d": b"old"}),
                        ["out.d", "auto.txt", "out.bin"], run, output=DATA,
                        rules=typical),
            DepfileCase("a failed load keeps an earlier one",
                        dict(missing, **{"out.d": b"old"}),
                        ["out.d", "auto.txt", "out.bin"],
                        TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
                        b"Processing: nothere.bin -->nothere.bin<--\n",
                        stderr=b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                        status=1, output=b"", rules=b"old"),
            DepfileCase("a grab start beyond the end writes none", TYPICAL_FILES,
                        ["out.d", "auto.txt", "out.bin", "80098001"],
                        TYPICAL_LINES + grabbing(0x98001, 0x98000),
                        stderr=b"Grab start address is beyond the largest "
                               b"referenced address!\n",
                        status=1, output=b""),
            DepfileCase("one that can't be created",
                        dict(TYPICAL_FILES, **{"out.bin": b"keep"}),
                        ["nowhere/out.d", "auto.txt", "out.bin"], b"",
                        stderr=cant_write + NO_SUCH_FILE, status=1, output=b"keep"),
            # The output file is whole by the time the dependency file
            # would take its place.
            DepfileCase("one whose place is a directory",
                        dict(TYPICAL_FILES, **{"out.d": DIRECTORY}),
                        ["out.d", "auto.txt", "out.bin"], run,
                        stderr=cant_write + (b": Permission denied\n"
                                             if settings.windows else
                                             b": Is a directory\n"),
                        status=1, output=DATA, rules=DIRECTORY),
        ]
        if not settings.windows:
            # Windows won't open such names at all.
            for what, name in (("a line feed in a name", b"a\nb"),
                               ("a carriage return in a name", b"a\rb"),
                               ("a backslash ending a name", b"a\\")):
                cases.append(DepfileCase(
                    what, {"auto.txt": b"local dload %s 80090000\n" % name,
                           name.decode(): DATA, "out.d": b"old"},
                    ["out.d", "auto.txt", "out.bin"],
                    b"Processing: %s   Address: 0x80090000 Len:0x8000\n" % name +
                    grabbing(0x90000, 0x98000),
                    stderr=cant_write + b": Invalid argument\n", status=1,
                    output=b"", rules=b"old"))
            cases.append(DepfileCase(
                "a line feed in the output file's name", TYPICAL_FILES,
                ["out.d", "auto.txt", "out\nbin"], run,
                stderr=cant_write + b": Invalid argument\n", status=1, output=b""))
        for case in cases:
            with self.subTest(case.what):
                self.run_case(case.files, ["--depfile"] + case.args, Outcome(
                    stdout=case.stdout, stderr=case.stderr, status=case.status,
                    output=case.output, output_name=case.args[2],
                    others={} if case.rules is DIRECTORY else
                    {case.args[0]: case.rules}))


@unittest.skipIf(traced(), traced())
class FailingCalls(Case):
    part = "traced"

    def test_failed_close_of_the_new_dependency_file(self):
        # A failed close may have lost rules that were written: the run
        # fails before the output file is written, and an earlier
        # dependency file stays.
        files = dict(TYPICAL_FILES, **{"out.d": b"old"})
        args = ["--depfile", "out.d", "auto.txt", "out.bin"]
        prefix = failing(files, args, "close", "EIO",
                         created=r'"out\.d\.\d+\.0\.tmp"')
        self.run_case(files, args, Outcome(
            stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000),
            stderr=b"Can't write dependency file!\n: Input/output error\n",
            status=1, output=b"", others={"out.d": b"old"}),
            Conditions(prefix=prefix))


def later_than(path):
    """Waits until a file written now would be newer than `path`, by more
    than the system clock's coarsest step."""
    while time.time_ns() < os.stat(path).st_mtime_ns + 30000000:
        time.sleep(0.01)


class BuildSystem(Case):
    """Builds an image with a build program that reads the dependency file:
    an image is made again exactly when a file it was made from has
    changed."""

    AUTO = (b"local dload prog.bin 80010000\n"
            b"local dload d$#.bin 80090000\n")
    # Only the dependency file names the auto file to the build: its name
    # holds each character that is written escaped.
    AUTO_NAME = "a\\ b#$.auto"
    FILES = {AUTO_NAME: AUTO, "prog.bin": PROG, "d$#.bin": DATA}
    BOTH = PROG + bytes(0x60000) + DATA

    def program(self, name):
        path = settings.build_programs.get(name)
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
        words = tool("--depfile", depfile, self.AUTO_NAME, image, "80010000")
        return " ".join(shlex.quote(word) for word in words).replace("$", "$$")


@unittest.skipIf(settings.windows, "make runs natively only")
class Make(BuildSystem):
    part = "make"

    def test_make(self):
        make = self.program("make")
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, dict(self.FILES, **{"Makefile": (
                "demo.img:\n"
                "\t%s\n"
                "-include demo.d\n" % self.command("demo.d", "demo.img")).encode()}))
            self.check_rebuilds([make], folder, "demo.img", self.AUTO_NAME)


@unittest.skipIf(settings.windows, "ninja runs natively only")
class Ninja(BuildSystem):
    part = "ninja"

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


@unittest.skipIf(settings.windows, "CMake runs natively only")
@unittest.skipIf(settings.wrapped, "the example runs the tool itself, without a wrapper")
class CMakeExample(BuildSystem):
    part = "cmake"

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
                     "-DNIMBREL=" + settings.binary], capture_output=True)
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
