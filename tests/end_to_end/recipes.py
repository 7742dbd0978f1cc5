"""The build recipes of examples/: its Makefile, its build.ninja and its
CMakeLists.txt, which uses the CMake package, each built by the real make,
ninja or CMake (with both of CMake's generators) through the edits a user
makes; after each, whether the tool ran, the build's status and the
image's bytes. The reference page quotes each recipe as it is."""

import dataclasses
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

from depfile import later_than
from harness import Case, EXAMPLES, settings


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


# The example's own files, as git tracks them: what a recipe's build starts
# from. A build run in examples/ leaves its image, dependency file and log
# there, which a copy of the whole folder would take for the recipe's own.
EXAMPLE_FILES = ("CMakeLists.txt", "Makefile", "build.ninja", "data.bin",
                 "demo.auto", "prog.bin")


AUTO = example("demo.auto")
DATA = example("data.bin")
# The example's image is data.bin alone: prog.bin lies below the default
# grab start.
CHANGED_DATA = bytes(range(0x30))
TAIL = b"tail of the image"
CHANGED_TAIL = b"another tail"
TAIL_AT = 0x90100


def with_tail(data, tail):
    return data + bytes(TAIL_AT - 0x90000 - len(data)) + tail


FAILED = object()  # the image a failed build leaves: the recipe says which


@dataclasses.dataclass(frozen=True)
class Step:
    """What the user does in the source folder (`edit(source, image)`
    holding the image's path), whether the build then runs the tool, and
    the image it leaves: its bytes, or FAILED for a build that fails."""
    what: str
    edit: object
    ran: bool
    image: object


def write(name, content):
    def edit(source, image):
        path = os.path.join(source, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    return edit


def auto_file(text):
    return write("demo.auto", text)


def rename(old, new):
    return lambda source, image: os.rename(os.path.join(source, old),
                                           os.path.join(source, new))


def remove(name):
    return lambda source, image: os.remove(os.path.join(source, name))


def remove_image(source, image):
    os.remove(image)


def nothing(source, image):
    pass


# The example's lines end in CR LF.
WITHOUT_PROG = AUTO.replace(b"local dload prog.bin 80010000\r\n", b"")
assert WITHOUT_PROG != AUTO
RENAMED = WITHOUT_PROG.replace(b"data.bin", b"data2.bin")
OVERLAPPING = RENAMED + b"local dload data2.bin 80090010\r\n"
WITH_TAIL = RENAMED + b"local dload sub/tail.bin %X\r\n" % (0x80000000 | TAIL_AT)

STEPS = [
    Step("the first build", nothing, True, DATA),
    Step("nothing to do", nothing, False, DATA),
    Step("a data file changed inside the section", write("data.bin", CHANGED_DATA),
         True, CHANGED_DATA),
    Step("a data file changed outside the section", write("prog.bin", b"other code"),
         True, CHANGED_DATA),
    Step("nothing to do after it", nothing, False, CHANGED_DATA),
    Step("a directive taken out", auto_file(WITHOUT_PROG), True, CHANGED_DATA),
    Step("the file it named changed", write("prog.bin", b"more code"),
         False, CHANGED_DATA),
    Step("the file it named deleted", remove("prog.bin"), False, CHANGED_DATA),
    Step("a file renamed with the auto file",
         lambda source, image: (rename("data.bin", "data2.bin")(source, image),
                                auto_file(RENAMED)(source, image)),
         True, CHANGED_DATA),
    Step("a file renamed without it", rename("data2.bin", "data3.bin"), True, FAILED),
    Step("built again", nothing, True, FAILED),
    Step("the file named back", rename("data3.bin", "data2.bin"), True, CHANGED_DATA),
    Step("a run failed by --overlap error", auto_file(OVERLAPPING), True, FAILED),
    Step("built again after it", nothing, True, FAILED),
    Step("the repair", auto_file(RENAMED), True, CHANGED_DATA),
    Step("a data file in a subfolder added",
         lambda source, image: (write("sub/tail.bin", TAIL)(source, image),
                                auto_file(WITH_TAIL)(source, image)),
         True, with_tail(CHANGED_DATA, TAIL)),
    Step("that file changed", write("sub/tail.bin", CHANGED_TAIL), True,
         with_tail(CHANGED_DATA, CHANGED_TAIL)),
    Step("the image deleted", remove_image, True, with_tail(CHANGED_DATA, CHANGED_TAIL)),
    Step("nothing to do at the end", nothing, False, with_tail(CHANGED_DATA, CHANGED_TAIL)),
]


class Recipe(Case):
    """Builds the example with one recipe through STEPS."""

    def program(self, name):
        path = settings.build_programs.get(name)
        if path is None:
            self.skipTest("%s is not given (--%s)" % (name, name))
        return path

    def check_steps(self, source, command, image, failed_image, env=None,
                    runs_from=None):
        """Runs `command`, the build, after each step in `source`; the build
        makes `image`, and leaves `failed_image` when it fails. From the
        step named `runs_from` on, every build runs the tool."""
        runs_always = False
        for step in STEPS:
            runs_always = runs_always or step.what == runs_from
            with self.subTest(step.what):
                if os.path.exists(image):
                    later_than(image)
                step.edit(source, image)
                done = subprocess.run(command, cwd=source, env=env,
                                      capture_output=True)
                shown = done.stdout + done.stderr
                self.assertEqual(b"Processing: " in shown, step.ran or runs_always,
                                 b"whether the tool ran: " + shown)
                self.assertEqual(done.returncode == 0, step.image is not FAILED,
                                 b"the build's status: " + shown)
                expected = failed_image if step.image is FAILED else step.image
                if os.path.exists(image):
                    with open(image, "rb") as f:
                        actual = f.read()
                else:
                    actual = None
                self.assertEqual(actual, expected, "the image's bytes")

    def copy_example(self, folder):
        source = os.path.join(folder, "source")
        os.mkdir(source)
        for name in EXAMPLE_FILES:
            shutil.copy(os.path.join(EXAMPLES, name), source)
        return source

    def tool_on_path(self, folder):
        """The environment whose PATH finds the tool as `nimbrel` first,
        with its wrapper if it has one."""
        bin_folder = os.path.join(folder, "bin")
        os.mkdir(bin_folder)
        script = os.path.join(bin_folder, "nimbrel")
        words = list(settings.wrapper) + [settings.binary]
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexec %s \"$@\"\n" %
                    " ".join(shlex.quote(word) for word in words))
        os.chmod(script, 0o755)
        return dict(os.environ, PATH=bin_folder + os.pathsep + os.environ["PATH"])


@unittest.skipIf(settings.windows, "make runs natively only")
class Make(Recipe):
    part = "make"

    def test_the_makefile(self):
        # make deletes the image of a run that fails (.DELETE_ON_ERROR).
        make = self.program("make")
        with tempfile.TemporaryDirectory() as folder:
            source = self.copy_example(folder)
            self.check_steps(source, [make], os.path.join(source, "demo.img"), None,
                             self.tool_on_path(folder))


@unittest.skipIf(settings.windows, "ninja runs natively only")
class Ninja(Recipe):
    part = "ninja"

    def test_build_ninja(self):
        # ninja keeps the empty image of a run that fails, and runs its
        # command again next time.
        ninja = self.program("ninja")
        with tempfile.TemporaryDirectory() as folder:
            source = self.copy_example(folder)
            self.check_steps(source, [ninja], os.path.join(source, "demo.img"), b"",
                             self.tool_on_path(folder))


@unittest.skipIf(settings.windows, "CMake runs natively only")
@unittest.skipIf(settings.wrapped, "the package runs the tool itself, without a wrapper")
class CMake(Recipe):
    part = "cmake"

    def test_the_cmake_package(self):
        # The package of the build folder that holds the tool, which deletes
        # the image of a run that fails. CMake's Makefiles keep every name
        # that a dependency file gave (CMake 3.25 and 3.31): a file the
        # auto file no longer names still makes the image again, and once
        # it is deleted, so does every build.
        cmake = self.program("cmake")
        generators = [("Ninja", "ninja", None),
                      ("Unix Makefiles", "make", "the file it named changed")]
        for generator, program, runs_from in generators:
            with self.subTest(generator), tempfile.TemporaryDirectory() as folder:
                source = self.copy_example(folder)
                build = os.path.join(folder, "build")
                configure = subprocess.run(
                    [cmake, "-S", source, "-B", build, "-G", generator,
                     "-DCMAKE_MAKE_PROGRAM=" + self.program(program),
                     "-DNimbrel_DIR=" + os.path.dirname(settings.binary)],
                    capture_output=True)
                self.assertEqual(configure.returncode, 0, configure.stderr)
                self.check_steps(source, [cmake, "--build", build],
                                 os.path.join(build, "demo.img"), None,
                                 runs_from=runs_from)
                # No data file was copied into the build folder.
                self.assertEqual(
                    [name for _, _, names in os.walk(build) for name in names
                     if name.endswith(".bin")], [])


    def test_the_keywords_of_the_options(self):
        # Each keyword hands its option over: FILL, LIMIT and SUMMARY beside
        # OVERLAP and MAP.
        cmake = self.program("cmake")
        ninja = self.program("ninja")
        project = ('cmake_minimum_required(VERSION 3.20)\n'
                   'project(keywords NONE)\n'
                   'find_package(Nimbrel REQUIRED)\n'
                   'nimbrel_add_image(TARGET image OUTPUT out.img AUTO_FILE fw.auto\n'
                   '                  OVERLAP error MAP out.json FILL ff\n'
                   '                  LIMIT %s SUMMARY)\n')
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "source")
            build = os.path.join(folder, "build")
            write("fw.auto", b"local dload a.bin 80090000\r\n"
                             b"local dload b.bin 80090008\r\n")(source, None)
            write("a.bin", b"AAAA")(source, None)
            write("b.bin", b"BBBB")(source, None)
            for limit, built in (("8009000C", True), ("8009000B", False)):
                with self.subTest(limit=limit):
                    write("CMakeLists.txt", (project % limit).encode())(source, None)
                    configure = subprocess.run(
                        [cmake, "-S", source, "-B", build, "-G", "Ninja",
                         "-DCMAKE_MAKE_PROGRAM=" + ninja,
                         "-DNimbrel_DIR=" + os.path.dirname(settings.binary)],
                        capture_output=True)
                    self.assertEqual(configure.returncode, 0, configure.stderr)
                    done = subprocess.run([cmake, "--build", build],
                                          capture_output=True)
                    shown = done.stdout + done.stderr
                    self.assertEqual(done.returncode == 0, built, shown)
                    image = os.path.join(build, "out.img")
                    if not built:
                        # CMake hands on the run's standard output and error
                        # as each arrives, so that one may cut into a line
                        # of the other.
                        self.assertIn(b"ends at 0009000c, 0x1 bytes past 0009000b\n",
                                      shown)
                        self.assertIn(b"Error! Data file passes the limit!\n", shown)
                        self.assertFalse(os.path.exists(image), "the image")
                        continue
                    self.assertIn(
                        b"Grabbing from 00090000 to 0009000c\n"
                        b"RAM used: 0x8 of 0x200000 bytes (0.00%), largest end 0009000c\n"
                        b"Section: 0xc bytes from 00090000 to 0009000c, 0x8 loaded, "
                        b"0x4 never loaded\n"
                        b"Limit: 0009000c of 0009000c, 0x0 bytes free\n", shown)
                    with open(image, "rb") as f:
                        self.assertEqual(f.read(), b"AAAA" + b"\xff" * 4 + b"BBBB")
                    with open(os.path.join(build, "out.json"), "rb") as f:
                        map_text = f.read()
                    self.assertIn(b'"fill": 255,\n  "limit": 589836,\n', map_text)
                    self.check_map(map_text)


class ExampleFiles(Case):
    def test_the_recipes_copy_every_tracked_file_of_the_example(self):
        git = shutil.which("git")
        if git is None:
            self.skipTest("git is not there")
        listed = subprocess.run([git, "ls-files", "-z", "."], cwd=EXAMPLES,
                                capture_output=True)
        if listed.returncode != 0:
            self.skipTest("the source is no git checkout: %s"
                          % listed.stderr.decode(errors="replace").strip())
        self.assertEqual(sorted(listed.stdout.decode().split("\0")[:-1]),
                         sorted(EXAMPLE_FILES))


class Reference(Case):
    def test_the_reference_quotes_each_recipe(self):
        with open(os.path.join(EXAMPLES, "..", "doc", "reference.md"), "rb") as f:
            reference = f.read()
        for name in ("Makefile", "build.ninja", "CMakeLists.txt"):
            with self.subTest(name):
                quoted = b"\n".join(b"    " + line if line else line
                                    for line in example(name).split(b"\n"))
                self.assertIn(quoted, reference)
