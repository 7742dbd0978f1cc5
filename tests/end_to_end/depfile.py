"""The dependency file: its rule, with names escaped as make reads them,
written only by a run that succeeds; and the build systems that read it
(make and ninja), which make an image again exactly when a file it was
made from has changed. recipes.py builds the examples' recipes."""

import dataclasses
import os
import shlex
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import harness

from harness import (Case, Conditions, DATA, DIRECTORY, Link,
                     NO_SUCH_FILE, Outcome, PROG, Run, TYPICAL_AUTO,
                     TYPICAL_FILES, TYPICAL_LINES, console, failing, grabbing,
                     make_files, settings, tool, traced)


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
        # On Windows a backslash is the separator, and stays as it is; a
        # colon in the middle of a name, which Windows won't have, is
        # escaped.
        sub = b"sub\\x.bin" if settings.windows else b"c:d.bin"
        names = dict(TYPICAL_FILES, **{
            "a$ b#.txt": b"local dload d$#.bin 80090000\n"
                         b"local dload " + sub + b" 80000000\n"
                         b"local dload d$#.bin 80090000\n"
                         b"local dload cut.bin\0junk 80000000\n",
            "d$#.bin": DATA, "cut.bin": b"c"})
        if settings.windows:
            names.update({"sub": DIRECTORY, "sub/x.bin": b"s"})
        else:
            names[sub.decode()] = b"s"
        names_lines = (
            b"Processing: d$#.bin   Address: 0x80090000 Len:0x8000\n"
            b"Processing: " + sub + b"   Address: 0x80000000 Len:0x1\n"
            b"Processing: d$#.bin   Address: 0x80090000 Len:0x8000\n"
            b"Processing: cut.bin   Address: 0x80000000 Len:0x1\n" +
            grabbing(0x90000, 0x98000))
        escaped = sub.replace(b":", b"\\:")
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
            # Refused before the output file is touched.
            DepfileCase("one whose place is a directory",
                        dict(TYPICAL_FILES, **{"out.d": DIRECTORY,
                                               "out.bin": b"keep"}),
                        ["out.d", "auto.txt", "out.bin"], b"",
                        stderr=cant_write + b": Is a directory\n",
                        status=1, output=b"keep", rules=DIRECTORY),
        ]
        # Names that make and ninja can't both read back as that file: the
        # run ends as the section would be written, and an earlier
        # dependency file stays.
        refused = [b"a'b", b"a&b", b"a^b", b"a`b", b"a;b", b"a%b", b"a=b",
                   b"a(b)", b"a[b]", b"~a", b".IGNORE", b".SILENT", b".c.o"]
        if not settings.windows:
            # Windows won't have these in a name at all.
            refused += [b"a\nb", b"a\rb", b"a\tb", b"a\x01b", b'a"b', b"a*b",
                        b"a?b", b"a|b", b"a<b", b"a>b", b"a:", b"a\\", b"a\\#b",
                        b"a\\:b", b"a\\$b", b"./~root", b"./.POSIX"]
        for name in refused:
            on_disk = name[2:] if name.startswith(b"./") else name
            cases.append(DepfileCase(
                "the name %r" % name,
                {"auto.txt": b"local dload %s 80090000\n" % name,
                 os.fsdecode(on_disk): DATA, "out.d": b"old"},
                ["out.d", "auto.txt", "out.bin"],
                b"Processing: %s   Address: 0x80090000 Len:0x8000\n" % name +
                grabbing(0x90000, 0x98000),
                stderr=cant_write + b": Invalid argument\n", status=1,
                output=b"", rules=b"old"))
        for what, output in (("a line feed", "out\nbin"), ("a blank at its end", "out "),
                             ("a special target", ".DEFAULT")):
            if settings.windows and what != "a special target":
                continue
            cases.append(DepfileCase(
                "%s in the output file's name" % what, TYPICAL_FILES,
                ["out.d", "auto.txt", output], run,
                stderr=cant_write + b": Invalid argument\n", status=1, output=b""))
        # Nor may it take the place of a file of the run, by whatever name:
        # the run ends before the output file is written.
        replace = b"Dependency file would replace a file of the run!\n"
        others = [("the output file", "out.bin"),
                  ("the output file by another name", "./out.bin"),
                  ("the auto file", "auto.txt"), ("a data file", "prog.bin")]
        if not settings.windows:
            others += [("a data file by a symbolic link", "link"),
                       ("a data file by a hard link", "hard")]
        for what, depfile in others:
            cases.append(DepfileCase(
                "one that is %s" % what,
                dict(TYPICAL_FILES, link=Link("prog.bin", symbolic=True),
                     hard=Link("prog.bin", symbolic=False))
                if depfile in ("link", "hard") else TYPICAL_FILES,
                [depfile, "auto.txt", "out.bin"], TYPICAL_LINES, stderr=replace,
                status=1, output=b"",
                rules=b"" if depfile.endswith("out.bin") else
                TYPICAL_AUTO if depfile == "auto.txt" else PROG))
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


@dataclasses.dataclass(frozen=True)
class PlaceCase:
    """A dependency file named `depfile` whose place is not a plain new or
    regular file: `files` and `links` (name: the target as the link holds
    it) make it; `kind` is what it must still be after the run (a stat
    test, or for a link what it holds); `rules_at` is where the rules must
    then be, or None where they vanish or are read from a pipe."""
    what: str
    depfile: str
    kind: object
    files: dict = dataclasses.field(default_factory=dict)
    links: dict = dataclasses.field(default_factory=dict)
    rules_at: str = None


class Places(Case):
    def test_devices_pipes_and_links(self):
        # Written through, never replaced: a device or a pipe is written
        # where it is, a link stays a link and what it leads to is
        # replaced. The device is a null device of the case's own, so that
        # a tool that replaced it would not replace the system's.
        rules = (b"out.bin: auto.txt prog.bin data.bin\n\n"
                 b"auto.txt:\n\nprog.bin:\n\ndata.bin:\n")
        if settings.windows:
            cases = [PlaceCase("the null device", "NUL", None)]
        else:
            cases = [
                PlaceCase("a named pipe", "pipe", stat.S_ISFIFO),
                PlaceCase("a link to a regular file", "out.d", "real.d",
                          files={"real.d": b"old"}, links={"out.d": "real.d"},
                          rules_at="real.d"),
                PlaceCase("a link to a file that isn't there", "out.d", "real.d",
                          links={"out.d": "real.d"}, rules_at="real.d"),
                PlaceCase("a link in a folder, to a link beside it", "sub/out.d",
                          "next.d", files={"sub": DIRECTORY, "sub/real.d": b"old"},
                          links={"sub/out.d": "next.d", "sub/next.d": "real.d"},
                          rules_at="sub/real.d"),
            ]
            if os.geteuid() == 0:
                cases.append(PlaceCase("a device node of the case's own", "null",
                                       stat.S_ISCHR))
            else:
                print("a device node of the case's own: left out, as only "
                      "root can make one", file=sys.stderr)
        for case in cases:
            with self.subTest(case.what), tempfile.TemporaryDirectory() as folder:
                files = dict(TYPICAL_FILES, **case.files)
                make_files(folder, case.files)
                for name, target in case.links.items():
                    os.symlink(target, os.path.join(folder, name))
                path = os.path.join(folder, case.depfile)
                pipe_reader = None
                if case.depfile == "null":
                    os.mknod(path, 0o666 | stat.S_IFCHR, os.stat("/dev/null").st_rdev)
                elif case.depfile == "pipe":
                    os.mkfifo(path)
                    pipe_reader = PipeReader(path)
                before = set(os.listdir(folder))
                run = Run(folder, TYPICAL_FILES, ["--depfile", case.depfile,
                                                  "auto.txt", "out.bin"])
                self.assertEqual((run.stdout, run.stderr, run.status),
                                 (console(TYPICAL_LINES + grabbing(0x90000, 0x98000)),
                                  b"", 0))
                self.assertTrue(run.read("out.bin") == DATA, "output bytes")
                if isinstance(case.kind, str):
                    self.assertEqual(os.readlink(path), case.kind, "the link")
                elif case.kind is not None:
                    self.assertTrue(case.kind(os.stat(path).st_mode), "its kind")
                if case.rules_at:
                    self.assertEqual(run.read(case.rules_at), rules)
                if pipe_reader:
                    self.assertEqual(pipe_reader.finish(), rules, "read from the pipe")
                left = {os.path.join(top, name) for top, _, names in os.walk(folder)
                        for name in names}
                made = {os.path.join(folder, name)
                        for name in set(files) | set(case.links) | before |
                        {"out.bin", case.rules_at or "out.bin"}}
                self.assertEqual(left - made, set(), "files left behind")


class PipeReader(threading.Thread):
    """Reads a named pipe to its end once a writer opens it."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.content = None
        self.start()

    def run(self):
        with open(self.path, "rb") as f:
            self.content = f.read()

    def finish(self):
        self.join(harness.TIMEOUT)
        return self.content


def later_than(path):
    """Waits until a file written now would be newer than `path`, by more
    than the system clock's coarsest step."""
    while time.time_ns() < os.stat(path).st_mtime_ns + 30000000:
        time.sleep(0.01)


@dataclasses.dataclass(frozen=True)
class Round:
    """A build of an image from an auto file named `auto`, which loads
    prog.bin and a data file named `data`: a name that make and ninja must
    read back, or one the tool must refuse. `beside` are more files in the
    folder, that a misread name could stand for."""
    data: bytes
    auto: bytes = b"a\\ b#$.auto"
    refused: bool = False
    beside: tuple = ()


# Names that were written as they are, or escaped, before make and ninja
# were held to reading them back, and the names that are escaped now.
ROUNDS = [Round(name) for name in (
    b"plain.bin", b"d#.bin", b"#d", b"d$.bin", b"d$$.bin", b"$d", b"-d.bin",
    b"d,e.bin", b"d!.bin", b"d\xe9\xff.bin", b"d\\e.bin", b"d@+{}]).bin",
    b"d~.bin", b"c:d.bin", b"::d", b"define", b"include", b"sub/.hidden",
    b"sub/~d")] + [
    Round(b"prog2.bin", auto=b"define"),
    Round(b"prog2.bin", auto=b" a b  c.auto"),
] + [Round(name, refused=True) for name in (
    b"%", b"d%.bin", b"=", b"d=e", b"d\tb", b"|", b"d|e", b"a(b)", b"~d",
    b".IGNORE", b".SILENT", b".PHONY", b".SECONDARY", b".DEFAULT", b".POSIX",
    b".c", b".c.o", b"'", b"*", b"?", b"&", b"^", b"`", b"d:", b"d\\#e")] + [
    Round(b"a[b]", refused=True, beside=(b"ab",)),
    Round(b"a*b", refused=True, beside=(b"a", b"b")),
]


class BuildSystem(Case):
    """Builds an image with a build program that reads the dependency file:
    an image is made again exactly when a file it was made from has
    changed, for names of every kind; a name the tool refuses fails the
    build."""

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

    def check_rounds(self, build_file):
        """Builds each round's image again and again, changing the files
        that its auto file names and the auto file itself in between.
        `build_file(command)` is the build program's command line and the
        name and content of its build file, for the tool's `command`."""
        for round in ROUNDS:
            with self.subTest(round.data if round.auto == Round.auto else round.auto), \
                    tempfile.TemporaryDirectory() as folder:
                words = tool("--depfile", "demo.d", os.fsdecode(round.auto),
                             "demo.img", "80010000")
                command = " ".join(shlex.quote(word) for word in words)
                program, name, content = build_file(command.replace("$", "$$"))
                auto = b"local dload prog.bin 80010000\nlocal dload %s 80090000\n"
                files = {os.fsdecode(round.auto): auto % round.data,
                         "prog.bin": PROG, os.fsdecode(round.data): DATA,
                         name: os.fsencode(content)}
                if b"/" in round.data:
                    files = dict({"sub": DIRECTORY}, **files)
                files.update({os.fsdecode(other): b"o" for other in round.beside})
                make_files(folder, files)
                if round.refused:
                    done = subprocess.run(program, cwd=folder, capture_output=True)
                    self.assertNotEqual(done.returncode, 0, "the build's status")
                    # ninja shows what its commands print on its standard
                    # output.
                    self.assertIn(b"Can't write dependency file!\n: Invalid argument\n",
                                  done.stdout + done.stderr)
                    with open(os.path.join(folder, "demo.img"), "rb") as f:
                        self.assertEqual(f.read(), b"", "image")
                    self.assertFalse(os.path.exists(os.path.join(folder, "demo.d")))
                else:
                    self.check_rebuilds(program, folder, os.fsdecode(round.auto),
                                        os.fsdecode(round.data), auto % round.data)

    def check_rebuilds(self, command, folder, auto, data, text):
        """Builds demo.img again and again in `folder`, changing the files
        that `auto`, holding `text`, names and `auto` itself in between."""
        def path(name):
            return os.path.join(folder, name)

        def image_bytes():
            with open(path("demo.img"), "rb") as f:
                return f.read()

        steps = [
            ("the first build", None),
            ("a build with nothing to do", False),
            ("a touched data file", data),
            ("a build after it", False),
            ("the other data file touched", "prog.bin"),
            ("a touched auto file", auto),
        ]
        for what, touched in steps:
            if touched:
                later_than(path("demo.img"))
                os.utime(path(touched))
            self.assertEqual(self.build(command, folder), touched is not False, what)
            self.assertTrue(image_bytes() == self.BOTH, "image bytes: " + what)
        later_than(path("demo.img"))
        with open(path(auto), "wb") as f:
            f.write(text.split(b"\n")[0] + b"\n")
        os.remove(path(data))
        what = "a directive dropped and its file deleted"
        self.assertTrue(self.build(command, folder), what)
        self.assertTrue(image_bytes() == PROG, "image bytes: " + what)
        self.assertFalse(self.build(command, folder), what)


@unittest.skipIf(settings.windows, "make runs natively only")
class Make(BuildSystem):
    part = "make"

    def test_make(self):
        make = self.program("make")
        self.check_rounds(lambda command: ([make], "Makefile", (
            "demo.img:\n"
            "\t%s\n"
            "-include demo.d\n" % command)))

    def test_a_special_target_hides_no_failure(self):
        # A data file named .IGNORE would have made make ignore every
        # recipe's failure: the run is refused, and so is a later one that
        # fails.
        make = self.program("make")
        words = tool("--depfile", "demo.d", "demo.auto", "demo.img")
        with tempfile.TemporaryDirectory() as folder:
            make_files(folder, {
                "demo.auto": b"local dload .IGNORE 80090000\n",
                ".IGNORE": DATA,
                "Makefile": ("demo.img: demo.auto\n\t%s\n-include demo.d\n" %
                             " ".join(shlex.quote(word) for word in words)).encode()})
            for what, auto in (("the special target", None),
                               ("a later failure", b"local dload gone.bin 80090000\n")):
                if auto:
                    later_than(os.path.join(folder, "demo.img"))
                    with open(os.path.join(folder, "demo.auto"), "wb") as f:
                        f.write(auto)
                done = subprocess.run([make], cwd=folder, capture_output=True)
                self.assertEqual(done.returncode, 2, what)
                self.assertNotIn(b"ignored", done.stderr, what)


@unittest.skipIf(settings.windows, "ninja runs natively only")
class Ninja(BuildSystem):
    part = "ninja"

    def test_ninja(self):
        ninja = self.program("ninja")
        self.check_rounds(lambda command: ([ninja], "build.ninja", (
            "rule grab\n"
            "  command = %s\n"
            "  depfile = demo.d\n"
            "  deps = gcc\n"
            "build demo.img: grab\n" % command)))
